/*
 * Posts hash lookups and file uploads over HTTP and turns the JSON answers into plain values. Both
 * requests check the key, share one client and leave the rest to a lambda on the reply's Finished
 * signal, so a true return means that a request was started, not that it succeeded. The latest
 * reply is remembered for Abort, which the destructor also calls. Hashes and any other host must
 * be set before the request that uses them.
 */
#include "hashdup/uVirusTotal.h"

#include "platform/uPosixFiles.h"
#include "platform/uZMHttp.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QUrlQuery>

namespace {

VTObject ParseReportObject(const QJsonObject &json)
{
    VTObject object;
    // A missing code reads as 0, the same as unknown. Hashes, counts and link are filled in for
    // code 1 alone, so positives being 0 means nothing unless response_code is 1.
    object.response_code = json.value("response_code").toInt();
    if (object.response_code == 1) {
        object.sha256 = json.value("sha256").toString();
        object.md5 = json.value("md5").toString();
        object.total = json.value("total").toInt();
        object.positives = json.value("positives").toInt();
        object.permalink = json.value("permalink").toString();
    }
    object.verbose_msg = json.value("verbose_msg").toString();
    object.resource = json.value("resource").toString();
    return object;
}

} // namespace

TVirusTotal::TVirusTotal(const QString &apiKey, QObject *parent)
    : QObject(parent), FApiKey(apiKey), FHost(DefaultApiHost())
{
}

TZMHttpClient *TVirusTotal::Network()
{
    if (!FNetwork)
        FNetwork = ZMNewHttpClient(this);
    return FNetwork;
}

TVirusTotal::~TVirusTotal() { Abort(); }

QUrl TVirusTotal::DefaultApiHost() { return QUrl(QStringLiteral("https://www.virustotal.com")); }

bool TVirusTotal::IsValidApiKey(const QString &key)
{
    if (key.size() != 64)
        return false;
    for (const QChar c : key)
        if (!c.isDigit() && !(c.toLower() >= u'a' && c.toLower() <= u'f'))
            return false;
    return true;
}

void TVirusTotal::AddHashResource(const QString &hashResource)
{
    // Adding "a" and then "b" gives "a,b". Execute does not empty the list, so hashes added later
    // are sent along with the earlier ones.
    if (!FResource.isEmpty())
        FResource += u',';
    FResource += hashResource;
}

QUrl TVirusTotal::Endpoint(const QString &path) const
{
    QUrl url = FHost;
    url.setPath(path);
    return url;
}

bool TVirusTotal::Execute()
{
    if (!IsValidApiKey(FApiKey) || FResource.isEmpty())
        return false;
    QUrlQuery form;
    form.addQueryItem(QStringLiteral("apikey"), FApiKey);
    form.addQueryItem(QStringLiteral("resource"), FResource);
    TZMHttpRequest request;
    request.Url = Endpoint(QStringLiteral("/vtapi/v2/file/report"));
    request.Headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
    FReply = Network()->Post(request, form.toString(QUrl::FullyEncoded).toUtf8());
    // The lambda holds its own pointer because FReply may already point to a later request when
    // this one finishes.
    TZMHttpReply *reply = FReply;
    connect(reply, &TZMHttpReply::Finished, this, [this, reply] {
        // The reply is still emitting its signal here, so its deletion is put off until control
        // returns to the event loop.
        reply->deleteLater();
        FResponse.VTResponseCode = reply->HttpStatus();
        // Any status but 200 counts as failure, and VTObjects then keeps what it held before. A
        // 200 whose body is not JSON still reports true, with an empty list.
        const bool ok = reply->Ok() && FResponse.VTResponseCode == 200;
        if (ok)
            FResponse.VTObjects = ParseReport(reply->ReadAll());
        emit ReportDone(ok);
    });
    return true;
}

QList<VTObject> TVirusTotal::ParseReport(const QByteArray &body)
{
    QList<VTObject> objects;
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (document.isArray()) {
        for (const QJsonValue &value : document.array())
            objects.append(ParseReportObject(value.toObject()));
    } else if (document.isObject()) {
        objects.append(ParseReportObject(document.object()));
    }
    return objects;
}

QByteArray TVirusTotal::MultipartBody(const QString &boundary, const QString &apiKey, const QString &fileName,
                                      const QByteArray &content)
{
    // Percent-encode what would end the quoted name or the header line.
    QByteArray safeName;
    // A name like a"b.txt becomes a%22b.txt. The percent sign is encoded too, so a name that
    // already contains %22 turns into %2522 and stays distinct. Other bytes pass as UTF-8.
    for (const char c : fileName.toUtf8()) {
        if (c == '"' || c == '\r' || c == '\n' || c == '%' || c == '\\')
            safeName += '%' + QByteArray::number(quint8(c), 16).toUpper().rightJustified(2, '0');
        else
            safeName += c;
    }
    const QByteArray b = boundary.toLatin1();
    QByteArray body;
    body += "--" + b + "\r\ncontent-disposition: form-data; name=\"apikey\"\r\nContent-Type: text/plain\r\n\r\n";
    body += apiKey.toUtf8() + "\r\n";
    body += "--" + b + "\r\ncontent-disposition: form-data; name=\"file\";\r\n\tfilename=\"" + safeName + "\"\r\n";
    body += "Content-Type: application/octet-string\r\n\r\n";
    body += content;
    // The line break before the closing boundary belongs to the boundary, so the file's bytes
    // arrive without an addition.
    body += "\r\n--" + b + "--\r\n";
    return body;
}

bool TVirusTotal::SubmitFile(const QString &filePath)
{
    if (!IsValidApiKey(FApiKey))
        return false;
    QFile file;
    // The size is checked before reading because the whole file is held in memory; a file of
    // exactly VTMaxUploadSize passes.
    if (!ZMPosix::OpenFile(file, filePath, QIODevice::ReadOnly) || file.size() > VTMaxUploadSize)
        return false;
    const QByteArray content = file.readAll();
    // Catches a read that stopped short and a file whose size changed meanwhile.
    if (content.size() != file.size())
        return false;
    // Eight hexadecimal digits padded with zeros: 255 gives "000000FF_ZM_BOUNDARY". The header and
    // the body must carry the same string.
    const QString boundary =
        QStringLiteral("%1_ZM_boundary").arg(QRandomGenerator::global()->bounded(0x7FFFFFFF), 8, 16, QChar(u'0')).toUpper();
    TZMHttpRequest request;
    request.Url = Endpoint(QStringLiteral("/vtapi/v2/file/scan"));
    request.Headers = {{"Content-Type", "multipart/form-data; boundary=" + boundary.toLatin1()}};
    // Sends the name without its folders. With no slash, lastIndexOf gives -1 and the whole string
    // is kept.
    FReply = Network()->Post(request, MultipartBody(boundary, FApiKey, filePath.mid(filePath.lastIndexOf(u'/') + 1), content));
    TZMHttpReply *reply = FReply;
    connect(reply, &TZMHttpReply::UploadProgress, this, [this](qint64 sent, qint64 total) {
        if (total > 0)
            emit UploadProgress(quint32(sent), quint32(total));
    });
    connect(reply, &TZMHttpReply::Finished, this, [this, reply] {
        reply->deleteLater();
        const int status = reply->HttpStatus();
        // These defaults are what SubmitDone carries when the body is not a JSON object, so
        // receivers need to look at the HTTP status as well as the code.
        int code = 0;
        QString permalink, message;
        const QJsonDocument document = QJsonDocument::fromJson(reply->ReadAll());
        if (document.isObject()) {
            const QJsonObject json = document.object();
            code = json.value("response_code").toInt();
            permalink = json.value("permalink").toString();
            message = json.value("verbose_msg").toString();
        }
        emit SubmitDone(status, code, permalink, message);
    });
    return true;
}

void TVirusTotal::Abort()
{
    if (FReply) {
        // Disconnecting first keeps the abort from triggering ReportDone or SubmitDone. FReply
        // turns null by itself once the reply is deleted, so a late Abort does nothing.
        FReply->disconnect(this);
        FReply->Abort();
        FReply->deleteLater();
    }
}

bool TVirusTotal::IsTrustedLink(const QUrl &apiHost, const QUrl &url)
{
    // Port -1 means that none is written. The host must match in full, so a subdomain is refused,
    // as is port 8443.
    return url.isValid() && url.scheme() == QLatin1String("https") && url.host().compare(apiHost.host(), Qt::CaseInsensitive) == 0
           && url.userInfo().isEmpty() && (url.port() == -1 || url.port() == 443);
}

QUrl TVirusTotal::GuessedReportUrl(const QUrl &apiHost, const QString &sha256)
{
    QUrl url = apiHost;
    // Forcing https and dropping the port lets the result meet the scheme and port tests of
    // IsTrustedLink even when the API host is set to plain http or another port.
    url.setScheme(QStringLiteral("https"));
    url.setPort(-1);
    url.setPath(QStringLiteral("/en/file/") + sha256.toLower() + QStringLiteral("/analysis/"));
    return url;
}
