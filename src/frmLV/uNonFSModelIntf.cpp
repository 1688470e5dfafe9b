#include "frmLV/uNonFSModelIntf.h"

#include "frmLV/clsCommonFrmLVModel.h"

#include "lang/uLang.h"
#include "platform/uPathBytes.h"

namespace {

// Scheme length of an FTP location ("ftp://" or "ftps://"), or 0.
int FtpSchemeLength(const QString &text, bool *tls)
{
    if (text.startsWith(QLatin1String("ftps://"), Qt::CaseInsensitive)) {
        *tls = true;
        return 7;
    }
    *tls = false;
    return text.startsWith(QLatin1String("ftp://"), Qt::CaseInsensitive) ? 6 : 0;
}

qsizetype AuthorityEnd(const QString &rest)
{
    const qsizetype slash = rest.indexOf(u'/');
    return slash < 0 ? rest.size() : slash;
}

// The percent-encoded triplets of a part of a location decoded, as bytes: a
// name that is not UTF-8 ("%E9", or a byte a listing gave) stays those bytes.
QString Decoded(const QString &part) { return ZMPathFromBytes(QByteArray::fromPercentEncoding(ZMPathToBytes(part))); }

// The client sends user, password and folder as lines of its own: a line break
// inside one would end that command and start another.
bool HoldsLineBreak(const QString &text) { return text.contains(u'\r') || text.contains(u'\n'); }

} // namespace

std::optional<TFTPSettings> ParseFTPLocation(const QString &text)
{
    bool tls = false;
    const int scheme = FtpSchemeLength(text, &tls);
    if (scheme == 0)
        return std::nullopt;
    TFTPSettings s;
    s.AutoTLS = tls;
    const QString rest = text.mid(scheme);
    qsizetype slash = AuthorityEnd(rest);
    const qsizetype at = rest.left(slash).lastIndexOf(u'@');
    const qsizetype hostStart = at >= 0 ? at + 1 : 0;
    if (at >= 0) {
        const QString user = rest.left(at);
        const qsizetype colon = user.indexOf(u':');
        s.UserName = Decoded(colon >= 0 ? user.left(colon) : user);
        if (colon >= 0)
            s.Password = Decoded(user.mid(colon + 1));
    }
    if (s.UserName.isEmpty())
        s.UserName = QStringLiteral("anonymous");
    QString host = rest.mid(hostStart, slash - hostStart);
    // "host:port" or "[v6 address]:port".
    const qsizetype close = host.startsWith(u'[') ? host.indexOf(u']') : -1;
    const qsizetype portColon = host.indexOf(u':', close >= 0 ? close : 0);
    if (portColon >= 0) {
        const QString port = host.mid(portColon + 1);
        bool ok = false;
        const int value = port.toInt(&ok);
        if (!ok || value <= 0 || value > 65535)
            return std::nullopt;
        s.TargetPort = QString::number(value);
        host.truncate(portColon);
    }
    if (close >= 0)
        host = host.mid(1, close - 1);
    s.TargetHost = Decoded(host);
    if (s.TargetHost.isEmpty())
        return std::nullopt;
    if (slash < rest.size())
        s.InitDir = Decoded(rest.mid(slash)); // "/" alone: the root
    if (HoldsLineBreak(s.UserName) || HoldsLineBreak(s.Password) || HoldsLineBreak(s.InitDir))
        return std::nullopt;
    return s;
}

QString LocationWithoutPassword(const QString &text)
{
    bool tls = false;
    const int scheme = FtpSchemeLength(text, &tls);
    if (scheme == 0)
        return text;
    const QString rest = text.mid(scheme);
    const qsizetype authorityEnd = AuthorityEnd(rest);
    qsizetype at = rest.left(authorityEnd).lastIndexOf(u'@');
    // A text that is no location may still hold a password, typed with a "/"
    // that ended the authority early: its user part then runs to the last "@".
    if (at < 0 && !ParseFTPLocation(text))
        at = rest.lastIndexOf(u'@');
    if (at < 0)
        return text;
    const qsizetype colon = rest.left(qMin(at, authorityEnd)).indexOf(u':');
    if (colon < 0)
        return text;
    return text.left(scheme) + rest.left(colon) + rest.mid(at);
}

bool IsOnFTPConnection(const QString &text, const QString &name)
{
    const auto place = ParseFTPLocation(text);
    const auto connection = ParseFTPLocation(name);
    if (!place || !connection)
        return false;
    return place->AutoTLS == connection->AutoTLS && place->TargetPort == connection->TargetPort
           && place->TargetHost.compare(connection->TargetHost, Qt::CaseInsensitive) == 0
           && place->UserName.compare(connection->UserName, Qt::CaseInsensitive) == 0;
}

TLocationAnswer TPerformingLocation::StartPerformed(TZMOperationRequest request, const TFileOpCallbacks &callbacks)
{
    request.Location = this;
    request.Callbacks = callbacks;
    FRefusal.clear();
    if (StartOperation(request))
        return TLocationAnswer::Done();
    return TLocationAnswer::Refused(FRefusal.isEmpty() ? ZMText("ZMOpsTrdErrUnk") : FRefusal);
}

bool TPerformingLocation::RefusePerforming(const QString &reason)
{
    FRefusal = reason.isEmpty() ? TLocationSource::NotSupportedText() : reason;
    return false;
}

TNonFSLocation *NonFSLocationOf(const TCommonFrmLVModel *model)
{
    return model ? dynamic_cast<TNonFSLocation *>(model->Location()) : nullptr;
}

QString NonFSSourceName(const TCommonFrmLVModel *model)
{
    const TNonFSLocation *location = NonFSLocationOf(model);
    return location ? location->SourceName() : QString();
}

std::unique_ptr<TCommonFrmLVModel> NonFSModel(std::unique_ptr<TNonFSLocation> location)
{
    return std::make_unique<TCommonFrmLVModel>(std::move(location));
}
