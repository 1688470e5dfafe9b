#include "app/uSingleInst.h"

#include "app/uCommandLineSwitches.h"
#include "app/uStartup.h"
#include "Utils/uSettingsFiles.h"
#include "platform/clsCEVersionInfo.h"
#include "platform/uLocalChannel.h"
#include "platform/uPathBytes.h"
#include "platform/uPosixFiles.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QtEndian>

#include <memory>

namespace {

void AppendField(QByteArray &message, const QByteArray &field)
{
    char length[4];
    qToBigEndian<quint32>(quint32(field.size()), length);
    message.append(length, 4);
    message.append(field);
}

// Reads one field at the position, advancing it; false when the message ends early.
bool TakeField(const QByteArray &message, qsizetype &position, QByteArray &field)
{
    if (message.size() - position < 4)
        return false;
    const quint32 length = qFromBigEndian<quint32>(message.constData() + position);
    position += 4;
    if (quint64(message.size() - position) < length)
        return false;
    field = message.mid(position, length);
    position += length;
    return true;
}

} // namespace

QByteArray EncodeForwardedStart(quint32 tag, const TForwardedStart &start)
{
    QByteArray message(4, '\0');
    qToBigEndian<quint32>(tag, message.data());
    AppendField(message, ZMPathToBytes(start.WorkingFolder));
    AppendField(message, start.ActivationToken.toUtf8());
    AppendField(message, QByteArray::number(start.Arguments.size()));
    for (const QString &argument : start.Arguments)
        AppendField(message, ZMPathToBytes(argument));
    return message;
}

std::optional<TForwardedStart> DecodeForwardedStart(quint32 tag, const QByteArray &message)
{
    if (message.size() < 4 || qFromBigEndian<quint32>(message.constData()) != tag)
        return std::nullopt;
    qsizetype position = 4;
    QByteArray folder, token, countText;
    if (!TakeField(message, position, folder) || !TakeField(message, position, token)
        || !TakeField(message, position, countText))
        return std::nullopt;
    bool numeric = false;
    const int count = countText.toInt(&numeric);
    // Each argument needs at least its length: a count beyond that is a lie.
    if (!numeric || count < 0 || count > (message.size() - position) / 4)
        return std::nullopt;
    TForwardedStart start;
    start.WorkingFolder = ZMPathFromBytes(folder);
    start.ActivationToken = QString::fromUtf8(token);
    for (int i = 0; i < count; ++i) {
        QByteArray argument;
        if (!TakeField(message, position, argument))
            return std::nullopt;
        start.Arguments << ZMPathFromBytes(argument);
    }
    if (position != message.size())
        return std::nullopt;
    return start;
}

TSingleInst::TSingleInst(QObject *parent) : QObject(parent) {}

TSingleInst::~TSingleInst() = default;

QString TSingleInst::GetMainWindowClassName() const
{
    // The running executable by its own link: a second start asks before any application object exists.
    const TCEVersionInfo version(QStringLiteral("/proc/self/exe"));
    return QStringLiteral("Zelmarosh.") + version.ProductVersion;
}

quint32 TSingleInst::GetCopyDataTag() const { return 0x5A4D5349; } // "ZMSI"

bool TSingleInst::CanStartApp(const TForwardedStart &start)
{
    // No running window, a stale socket of one that ended, or no answer in
    // time: this start goes on alone.
    QByteArray answer;
    return !ZMChannelRequest(GetMainWindowClassName(), EncodeForwardedStart(GetCopyDataTag(), start), answer,
                             HandOverTimeoutMs)
           || answer != "1";
}

bool TSingleInst::Listen()
{
    if (FServer)
        return true;
    const QString name = GetMainWindowClassName();
    // A window of this version that still answers keeps the channel; a
    // socket nobody listens on is a leftover and is replaced.
    if (ZMChannelFolder().isEmpty())
        return false;
    if (std::unique_ptr<TZMChannelConnection>(TZMChannelConnection::ConnectTo(name, 200)))
        return false;
    auto *server = new TZMChannelServer(this);
    server->SetMaxFrame(MaxMessage);
    if (!server->Listen(name)) {
        delete server;
        return false;
    }
    FServer = server;
    connect(FServer, &TZMChannelServer::NewConnection, this, [this](TZMChannelConnection *connection) {
        connect(connection, &TZMChannelConnection::RequestReceived, this,
                [this, connection](const QByteArray &payload) { HandleRequest(connection, payload); });
    });
    return true;
}

void TSingleInst::HandleRequest(TZMChannelConnection *connection, const QByteArray &payload)
{
    const std::optional<TForwardedStart> start = DecodeForwardedStart(GetCopyDataTag(), payload);
    const bool accepted = start && OnProcessParam;
    // The answer goes first: the sender is waiting, the window's work is not its concern.
    connection->Send(TZMChannelConnection::Answer, accepted ? QByteArray("1") : QByteArray("0"));
    if (accepted)
        OnProcessParam(*start);
}

QStringList StartArguments()
{
    const QStringList raw = ZMPosix::ProcessArguments();
    if (!QCoreApplication::instance())
        return raw; // before the application object: Qt has taken nothing out yet
    const QStringList qt = QCoreApplication::arguments();
    return raw.size() == qt.size() ? raw : qt;
}

TForwardedStart CurrentStart()
{
    TForwardedStart start;
    start.WorkingFolder = ZMPosix::CurrentFolder();
    start.Arguments = StartArguments();
    // Wayland launchers hand a token for xdg-activation, X11 ones a startup id.
    start.ActivationToken = qEnvironmentVariable("XDG_ACTIVATION_TOKEN");
    if (start.ActivationToken.isEmpty())
        start.ActivationToken = qEnvironmentVariable("DESKTOP_STARTUP_ID");
    return start;
}

TSingleInst &GetSingleInst()
{
    static TSingleInst *instance = new TSingleInst(QCoreApplication::instance());
    return *instance;
}

bool HandedOverToRunningInstance(bool runOnce, const QStringList &arguments)
{
    // "-New" opens a window of its own only as the first argument: further on
    // it is a value (a folder of that name after "-ZMLeft").
    if (FirstProgramArgument(arguments).compare(QLatin1String("-New"), Qt::CaseInsensitive) == 0)
        return false;
    if (!runOnce)
        return false;
    TSingleInst gate;
    return !gate.CanStartApp(CurrentStart());
}

bool HandedOverBeforeGui()
{
    const QStringList arguments = ZMPosix::ProcessArguments();
    // A tool role is never handed over. Qt has not yet taken its own options
    // (such as "-platform") out of the command line: the role is read as it
    // will be once they are gone. A tool's switch without the argument it
    // needs starts the main window, which passes the gate.
    if (RequestedRole(ProgramArguments(arguments)))
        return false;
    // Without a settings file "one instance" is off: nothing to read, and no
    // settings folder made for the question (a start without a display ends
    // right after it, having written nothing).
    if (!SettingsFileExists())
        return false;
    InitSettingsPaths();
    const auto ini = OpenIniWithRetry(SettingsFilePath);
    const bool runOnce = ini && ini->ReadBool(QStringLiteral("General"), QStringLiteral("RunOnce"), false);
    return HandedOverToRunningInstance(runOnce, arguments);
}
