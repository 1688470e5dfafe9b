#include "nonwinfs/uFTPSession.h"

#include "platform/uPathBytes.h"

#include <QDeadlineTimer>
#include <QLocale>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpServer>

#include <algorithm>
#include <utility>

namespace {

// Transfers move data in blocks of this size; an upload keeps at most
// UploadBacklog bytes queued on the socket.
constexpr qint64 TransferBlock = 256 * 1024;
constexpr qint64 UploadBacklog = 4 * 1024 * 1024;
// Waits are cut into slices so that a cancel is seen quickly.
constexpr int WaitSliceMs = 100;
// An aborted transfer waits this long for the server's last replies.
constexpr int AbortReplyMs = 3000;
// Replies read after ABOR before the NOOP's: the transfer's, ABOR's, a spare.
constexpr int MaxAbortReplies = 3;
// An upload over TLS 1.3 waits at most this long for the server's session
// ticket before it closes (servers that send none cost this much per file).
constexpr int TicketWaitMs = 250;
constexpr const char *TicketSeenProperty = "zmTicketSeen";
// Far above any real folder's listing and any real reply line: a server
// that goes on past them is refused before it can fill the memory.
constexpr qint64 MaxListingBytes = 256 * 1024 * 1024;
constexpr qint64 MaxListingLines = 4 * 1000 * 1000;
constexpr qint64 MaxReplyLine = 64 * 1024;

// Accepts data connections for active mode; the socket is made by the
// client so that it can carry TLS.
class TDataListener : public QTcpServer
{
public:
    QList<qintptr> Pending;

protected:
    void incomingConnection(qintptr descriptor) override { Pending << descriptor; }
};

QString HandshakeErrors(const QSslSocket &socket)
{
    QStringList texts;
    for (const QSslError &error : socket.sslHandshakeErrors())
        texts << error.errorString();
    if (texts.isEmpty())
        texts << socket.errorString();
    return texts.join(QStringLiteral("; "));
}

} // namespace

TZMFTPSession::TZMFTPSession(TFTPConnectOptions options) : TZMFTPSend(std::move(options)) {}

TZMFTPSession::~TZMFTPSession() { Abandon(); }

void TZMFTPSession::Log(QChar direction, const QString &text)
{
    if (OnLog)
        OnLog(direction + FOptions.UserName + u'@' + FOptions.Host + u' ' + LogTime() + QStringLiteral(" : ") + text);
}

bool TZMFTPSession::Fail(const QString &text)
{
    FLastError = text;
    return false;
}

bool TZMFTPSession::IsConnected() const
{
    return FControl && FControl->state() == QAbstractSocket::ConnectedState;
}

void TZMFTPSession::Abandon()
{
    FListener.reset();
    if (FControl) {
        FControl->abort();
        FControl.reset();
    }
    FProtected = false;
}

bool TZMFTPSession::WaitFor(const std::function<bool(int sliceMs)> &step)
{
    QDeadlineTimer deadline(FOptions.TimeoutMs);
    while (!step(WaitSliceMs)) {
        if (IsCancelled())
            return Fail(QStringLiteral("Cancelled"));
        if (deadline.hasExpired())
            return Fail(QStringLiteral("Timed out after %1 s").arg(FOptions.TimeoutMs / 1000.0));
    }
    return true;
}

// ---------------------------------------------------------------- control connection

bool TZMFTPSession::ConnectControl()
{
    Abandon();
    FControl = std::make_unique<QSslSocket>();
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    for (const QByteArray &pem : std::as_const(FOptions.ExtraCAs))
        config.addCaCertificates(QSslCertificate::fromData(pem, QSsl::Pem));
    config.setPeerVerifyMode(QSslSocket::VerifyPeer);
    // Keep the session so that data connections resume it (servers such as
    // vsftpd refuse data connections that do not).
    config.setSslOption(QSsl::SslOptionDisableSessionPersistence, false);
    FControl->setSslConfiguration(config);
    // The socket reads no further than one reply line can reach.
    FControl->setReadBufferSize(MaxReplyLine + 1);
    FControl->connectToHost(FOptions.Host, FOptions.Port);
    QSslSocket *s = FControl.get();
    const bool connected = WaitFor([s](int ms) {
        return s->waitForConnected(ms) || s->state() == QAbstractSocket::UnconnectedState;
    });
    if (!connected || FControl->state() != QAbstractSocket::ConnectedState) {
        const QString reason = connected ? FControl->errorString() : FLastError;
        Abandon();
        return Fail(reason);
    }
    return true;
}

bool TZMFTPSession::ReadLine(QByteArray &line)
{
    QSslSocket *s = FControl.get();
    if (!s)
        return Fail(QStringLiteral("Not connected"));
    auto overlong = [s] { return !s->canReadLine() && s->bytesAvailable() > MaxReplyLine; };
    const bool ready = WaitFor([s, &overlong](int ms) {
        if (s->canReadLine() || overlong())
            return true;
        if (s->state() != QAbstractSocket::ConnectedState && !s->canReadLine())
            return true; // closed: nothing more comes
        s->waitForReadyRead(ms);
        return s->canReadLine() || overlong();
    });
    if (!ready || !s->canReadLine()) {
        const QString reason = !ready      ? FLastError
                               : overlong() ? QStringLiteral("The server sent a reply line longer than %1 KiB")
                                                  .arg(MaxReplyLine / 1024)
                                            : QStringLiteral("Connection closed by the server");
        Abandon();
        return Fail(reason);
    }
    line = s->readLine();
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    return true;
}

bool TZMFTPSession::ReadReply(TFTPReply &reply)
{
    reply = {};
    QByteArray line;
    if (!ReadLine(line))
        return false;
    static const QRegularExpression start(QStringLiteral("^(\\d{3})([ -])"));
    QString text = ZMPathFromBytes(line);
    Log(u'<', text);
    QRegularExpressionMatch m = start.match(text);
    if (!m.hasMatch() && !(text.size() == 3 && text.toInt() > 0)) {
        Abandon();
        return Fail(QStringLiteral("Not an FTP reply: ") + text);
    }
    reply.Code = text.left(3).toInt();
    reply.Lines << text;
    // A multi-line reply ends with the code followed by a space.
    if (m.hasMatch() && m.captured(2) == u'-') {
        const QString end = text.left(3) + u' ';
        for (;;) {
            if (!ReadLine(line)) {
                reply.Code = 0;
                return false;
            }
            text = ZMPathFromBytes(line);
            Log(u'<', text);
            reply.Lines << text;
            if (text.startsWith(end) || text == end.trimmed())
                break;
        }
    }
    FLastReply = reply;
    FLastError = reply.Text();
    return true;
}

bool TZMFTPSession::SendLine(const QByteArray &line, const QByteArray &logged)
{
    if (!IsConnected()) {
        Abandon();
        return Fail(QStringLiteral("Not connected"));
    }
    Log(u'>', ZMPathFromBytes(logged));
    FControl->write(line + "\r\n");
    QSslSocket *s = FControl.get();
    return WaitFor([s](int ms) {
        if (s->bytesToWrite() == 0 || s->state() != QAbstractSocket::ConnectedState)
            return true;
        s->waitForBytesWritten(ms);
        return s->bytesToWrite() == 0;
    });
}

bool TZMFTPSession::Command(const QByteArray &verb, const QString &argument, TFTPReply &reply)
{
    reply = {};
    if (!IsSafeArgument(argument))
        return Fail(QStringLiteral("A name holding a line break or NUL cannot be sent: ") + ZMPathForDisplay(argument));
    QByteArray line = verb;
    if (!argument.isEmpty())
        line += ' ' + ZMPathToBytes(argument);
    const QByteArray logged = verb == "PASS" ? QByteArray("PASS <hidden>") : line;
    if (!SendLine(line, logged))
        return false;
    return ReadReply(reply);
}

bool TZMFTPSession::Expect2xx(const QByteArray &verb, const QString &argument)
{
    TFTPReply reply;
    return Command(verb, argument, reply) && reply.Complete();
}

bool TZMFTPSession::Secure()
{
    FControl->setPeerVerifyName(FOptions.Host);
    FControl->startClientEncryption();
    QSslSocket *s = FControl.get();
    const bool done = WaitFor([s](int ms) {
        return s->waitForEncrypted(ms) || s->isEncrypted() || s->state() != QAbstractSocket::ConnectedState;
    });
    if (!done || !FControl->isEncrypted()) {
        const QString reason = done ? HandshakeErrors(*FControl) : FLastError;
        Abandon();
        return Fail(QStringLiteral("TLS refused: ") + reason);
    }
    return true;
}

bool TZMFTPSession::Login()
{
    FLoggedIn = false;
    FHasMLSD = false;
    FCanResume = false;
    FEpsvRefused = false;
    if (FOptions.Host.trimmed().isEmpty())
        return Fail(QStringLiteral("No server specified"));
    if (!IsSafeArgument(FOptions.UserName) || !IsSafeArgument(FOptions.Password))
        return Fail(QStringLiteral("The user name or password holds a line break"));
    if (!ConnectControl())
        return false;
    TFTPReply reply;
    if (!ReadReply(reply))
        return false;
    auto refuse = [this](const QString &what) {
        const QString reason = what + QStringLiteral(": ") + FLastReply.Text();
        Abandon();
        return Fail(reason);
    };
    if (reply.Code != 220)
        return refuse(QStringLiteral("The server does not accept connections"));
    if (FOptions.AutoTLS) {
        if (!Command("AUTH", QStringLiteral("TLS"), reply))
            return false;
        if (reply.Code != 234)
            return refuse(QStringLiteral("The server refused TLS"));
        if (!Secure())
            return false;
    }
    if (!Command("USER", FOptions.UserName, reply))
        return false;
    if (reply.Code == 331 || reply.Code == 332) {
        if (!Command("PASS", FOptions.Password, reply))
            return false;
    }
    if (reply.Code != 230 && reply.Code != 202)
        return refuse(QStringLiteral("LOGIN FAILED"));
    FLoggedIn = true;
    if (FOptions.AutoTLS) {
        if (!Command("PBSZ", QStringLiteral("0"), reply))
            return false;
        if (!reply.Complete())
            return refuse(QStringLiteral("The server refused PBSZ"));
        if (!Command("PROT", QStringLiteral("P"), reply))
            return false;
        if (!reply.Complete())
            return refuse(QStringLiteral("The server refused protected data connections"));
        FProtected = true;
    }
    if (!Command("SYST", {}, reply))
        return false;
    FSystemType = reply.Code == 215 ? reply.Lines.value(0).mid(4) : QString();
    if (!Command("FEAT", {}, reply))
        return false;
    // RFC 3659 servers announce MLST, which brings MLSD with it.
    if (reply.Code == 211)
        for (const QString &feature : reply.Lines.mid(1, reply.Lines.size() - 2)) {
            const QString name = feature.trimmed().section(u' ', 0, 0).toUpper();
            if (name == QLatin1String("MLSD") || name == QLatin1String("MLST"))
                FHasMLSD = true;
            if (name == QLatin1String("REST"))
                FCanResume = true;
        }
    return Expect2xx("TYPE", QStringLiteral("I")) || Fail(QStringLiteral("Binary mode refused: ") + FLastReply.Text());
}

void TZMFTPSession::Logout()
{
    // A session the server accepted ends with a line in the log, also when
    // QUIT got no answer.
    const bool session = std::exchange(FLoggedIn, false);
    bool quit = false;
    if (IsConnected()) {
        TFTPReply reply;
        const int saved = FOptions.TimeoutMs;
        FOptions.TimeoutMs = qMin(saved, 3000);
        quit = Command("QUIT", {}, reply) && reply.Complete();
        FOptions.TimeoutMs = saved;
    }
    Abandon();
    if (session && OnLog)
        OnLog(LogTime() + (quit ? QStringLiteral(" : LOGOUT from ") + FOptions.UserName + u'@' + FOptions.Host
                                : QStringLiteral(" : LOGOUT FAILED!")));
}

bool TZMFTPSession::PrintDir(QString &path)
{
    TFTPReply reply;
    if (!Command("PWD", {}, reply) || reply.Code != 257)
        return false;
    // 257 "/the ""quoted"" path" comment
    const QString text = reply.Lines.value(0).mid(4);
    const qsizetype open = text.indexOf(u'"');
    if (open < 0)
        return Fail(QStringLiteral("Unreadable PWD reply: ") + text);
    path.clear();
    for (qsizetype i = open + 1; i < text.size(); ++i) {
        if (text[i] == u'"') {
            if (i + 1 < text.size() && text[i + 1] == u'"') {
                path += u'"';
                ++i;
                continue;
            }
            return true;
        }
        path += text[i];
    }
    return Fail(QStringLiteral("Unreadable PWD reply: ") + text);
}

bool TZMFTPSession::Rename(const QString &from, const QString &to)
{
    TFTPReply reply;
    if (!Command("RNFR", from, reply) || reply.Code != 350)
        return false;
    return Expect2xx("RNTO", to);
}

qint64 TZMFTPSession::FileSize(const QString &path)
{
    TFTPReply reply;
    if (!Command("SIZE", path, reply) || reply.Code != 213)
        return -1;
    bool ok = false;
    const qint64 size = reply.Lines.value(0).mid(4).trimmed().toLongLong(&ok);
    return ok ? size : -1;
}

// ---------------------------------------------------------------- data connections

quint16 TZMFTPSession::PassivePort(bool &epsvRefused)
{
    TFTPReply reply;
    if (!epsvRefused) {
        if (!Command("EPSV", {}, reply))
            return 0;
        static const QRegularExpression epsv(QStringLiteral("\\(([!-~])\\1\\1(\\d+)\\1\\)"));
        const QRegularExpressionMatch m = epsv.match(reply.Text());
        if (reply.Code == 229 && m.hasMatch())
            return quint16(m.captured(2).toUInt());
        epsvRefused = true; // an old server: PASV from now on
    }
    if (!Command("PASV", {}, reply))
        return 0;
    // The address the server names is ignored: data goes to the control
    // connection's peer, so no reply can point the client at another host.
    static const QRegularExpression pasv(QStringLiteral("(\\d+),(\\d+),(\\d+),(\\d+),(\\d+),(\\d+)"));
    const QRegularExpressionMatch m = pasv.match(reply.Text());
    if (reply.Code != 227 || !m.hasMatch()) {
        Fail(QStringLiteral("Passive mode refused: ") + reply.Text());
        return 0;
    }
    return quint16(m.captured(5).toUInt() * 256 + m.captured(6).toUInt());
}

std::unique_ptr<QSslSocket> TZMFTPSession::ConnectData(quint16 port)
{
    auto data = std::make_unique<QSslSocket>();
    data->connectToHost(FControl->peerAddress(), port);
    QSslSocket *s = data.get();
    const bool done = WaitFor([s](int ms) {
        return s->waitForConnected(ms) || s->state() == QAbstractSocket::UnconnectedState;
    });
    if (!done || data->state() != QAbstractSocket::ConnectedState) {
        Fail(QStringLiteral("Cannot open the data connection: ") + (done ? data->errorString() : FLastError));
        return nullptr;
    }
    return data;
}

bool TZMFTPSession::StartDataTls(QSslSocket &data)
{
    QSslConfiguration config = FControl->sslConfiguration();
    // The control connection's session, resumed (TLS 1.3 tickets arrive
    // after the handshake, so it is taken afresh for every transfer).
    if (!config.sessionTicket().isEmpty())
        FSession = config.sessionTicket();
    config.setSessionTicket(FSession);
    data.setSslConfiguration(config);
    data.setPeerVerifyName(FOptions.Host);
    QSslSocket *socket = &data;
    QObject::connect(socket, &QSslSocket::newSessionTicketReceived, socket,
                     [socket] { socket->setProperty(TicketSeenProperty, true); });
    data.startClientEncryption();
    return true;
}

std::unique_ptr<QSslSocket> TZMFTPSession::OpenData(const QByteArray &verb, const QString &argument, TFTPReply &reply,
                                                   const std::function<bool()> &beforeCommand)
{
    if (!IsSafeArgument(argument)) {
        Fail(QStringLiteral("A name holding a line break or NUL cannot be sent: ") + ZMPathForDisplay(argument));
        return nullptr;
    }
    std::unique_ptr<QSslSocket> data;
    if (FOptions.Passive) {
        const quint16 port = PassivePort(FEpsvRefused);
        if (port == 0)
            return nullptr;
        data = ConnectData(port);
        if (!data)
            return nullptr;
        if (FProtected)
            StartDataTls(*data);
    } else {
        auto listener = std::make_unique<TDataListener>();
        const QHostAddress local = FControl->localAddress();
        if (!listener->listen(local, 0)) {
            Fail(QStringLiteral("Cannot listen for the data connection: ") + listener->errorString());
            return nullptr;
        }
        const bool v4 = local.protocol() == QAbstractSocket::IPv4Protocol;
        const quint16 port = listener->serverPort();
        QString argumentText;
        if (v4) {
            argumentText = local.toString().replace(u'.', u',') + QStringLiteral(",%1,%2").arg(port / 256).arg(port % 256);
        } else {
            argumentText = QStringLiteral("|2|%1|%2|").arg(local.toString()).arg(port);
        }
        if (!Command(v4 ? "PORT" : "EPRT", argumentText, reply) || !reply.Complete()) {
            Fail(QStringLiteral("Active mode refused: ") + reply.Text());
            return nullptr;
        }
        FListener = std::move(listener);
    }
    if ((beforeCommand && !beforeCommand()) || !Command(verb, argument, reply)) {
        FListener.reset();
        return nullptr;
    }
    if (reply.Code < 100 || reply.Code >= 200) {
        FListener.reset();
        return nullptr;
    }
    if (!FOptions.Passive) {
        auto *listener = static_cast<TDataListener *>(FListener.get());
        const QHostAddress peer = FControl->peerAddress();
        // Only the server may connect; anyone else is turned away.
        const bool accepted = WaitFor([&](int ms) {
            while (!listener->Pending.isEmpty()) {
                auto socket = std::make_unique<QSslSocket>();
                socket->setSocketDescriptor(listener->Pending.takeFirst());
                if (socket->peerAddress().isEqual(peer, QHostAddress::TolerantConversion)) {
                    data = std::move(socket);
                    return true;
                }
                socket->abort();
            }
            listener->waitForNewConnection(ms);
            return false;
        });
        FListener.reset();
        if (!accepted)
            return nullptr;
        if (FProtected)
            StartDataTls(*data);
    }
    if (FProtected) {
        QSslSocket *s = data.get();
        const bool done = WaitFor([s](int ms) {
            return s->waitForEncrypted(ms) || s->isEncrypted() || s->state() != QAbstractSocket::ConnectedState;
        });
        if (!done || !data->isEncrypted()) {
            Fail(QStringLiteral("TLS refused on the data connection: ") + (done ? HandshakeErrors(*data) : FLastError));
            AbortTransfer(*data);
            return nullptr;
        }
    }
    return data;
}

void TZMFTPSession::AbortTransfer(QSslSocket &data)
{
    const QString reason = FLastError;
    data.abort();
    if (!IsConnected())
        return;
    const int saved = FOptions.TimeoutMs;
    FOptions.TimeoutMs = AbortReplyMs;
    const auto cancelled = std::move(Cancelled);
    Cancelled = nullptr; // the answers to ABOR are read even though the user cancelled
    // ABOR brings one reply or two, in either order: the transfer's own
    // (426 when it was cut, 226 when it had ended) and ABOR's (225/226), and
    // the transfer's may already be waiting. A NOOP marks their end: every
    // reply up to its 200 is read, so the next command reads its own.
    // A connection that does not come back in step is dropped, never used
    // with a reply left over.
    TFTPReply reply;
    bool inStep = false;
    if (Command("ABOR", {}, reply) && reply.Code != 421 && SendLine("NOOP", "NOOP"))
        for (int replies = 0; !inStep && replies < MaxAbortReplies && ReadReply(reply); ++replies)
            inStep = reply.Code == 200;
    if (!inStep)
        Abandon();
    Cancelled = cancelled;
    FOptions.TimeoutMs = saved;
    FLastError = reason;
}

bool TZMFTPSession::FinishTransfer(QSslSocket *data, bool ok)
{
    if (!ok) {
        if (data)
            AbortTransfer(*data);
        return false;
    }
    TFTPReply reply;
    if (!ReadReply(reply))
        return false;
    return reply.Complete();
}

bool TZMFTPSession::Retrieve(const QString &path, const std::function<bool(const char *, qint64)> &sink)
{
    return Receive("RETR", path, sink);
}

bool TZMFTPSession::Receive(const QByteArray &verb, const QString &argument,
                         const std::function<bool(const char *, qint64)> &sink)
{
    TFTPReply reply;
    std::unique_ptr<QSslSocket> data = OpenData(verb, argument, reply);
    if (!data)
        return false;
    QByteArray buffer(TransferBlock, Qt::Uninitialized);
    qint64 total = 0;
    bool ok = true;
    QSslSocket *s = data.get();
    // A TLS server ends the data with close_notify; the socket reports it as
    // an error but stays connected, so the end is noted here.
    bool peerClosed = false;
    QObject::connect(s, &QAbstractSocket::errorOccurred, s, [&peerClosed](QAbstractSocket::SocketError error) {
        if (error == QAbstractSocket::RemoteHostClosedError)
            peerClosed = true;
    });
    for (;;) {
        if (!GoesOn()) {
            ok = Fail(QStringLiteral("Cancelled"));
            break;
        }
        const qint64 got = s->read(buffer.data(), buffer.size());
        if (got > 0) {
            total += got;
            if (!sink(buffer.constData(), got)) {
                ok = false;
                break;
            }
            if (OnTransferProgress)
                OnTransferProgress(total);
            continue;
        }
        if (got < 0 || peerClosed || s->state() != QAbstractSocket::ConnectedState)
            break;
        const bool waited = WaitFor([s, &peerClosed](int ms) {
            return s->waitForReadyRead(ms) || s->bytesAvailable() > 0 || peerClosed
                   || s->state() != QAbstractSocket::ConnectedState;
        });
        if (!waited) {
            ok = false;
            break;
        }
    }
    if (!ok)
        return FinishTransfer(s, false);
    data.reset();
    return FinishTransfer(nullptr, true);
}

// Every upload starts at the beginning of the file. The server is told how
// much room the file needs (servers that want it ahead get it; the answer
// does not matter) and, when it can resume, that the transfer restarts at 0,
// so that no restart point left from earlier applies to this file.
bool TZMFTPSession::AnnounceUpload(qint64 size)
{
    TFTPReply reply;
    if (!Command("ALLO", QString::number(qMax<qint64>(0, size)), reply))
        return false;
    if (!FCanResume)
        return true;
    return Command("REST", QStringLiteral("0"), reply) && reply.Code >= 300 && reply.Code < 400;
}

bool TZMFTPSession::Store(const QString &path, qint64 size, const std::function<qint64(char *, qint64)> &source)
{
    TFTPReply reply;
    std::unique_ptr<QSslSocket> data = OpenData("STOR", path, reply, [this, size] { return AnnounceUpload(size); });
    if (!data)
        return false;
    QByteArray buffer(TransferBlock, Qt::Uninitialized);
    qint64 total = 0;
    bool ok = true;
    QSslSocket *s = data.get();
    auto drainTo = [this, s](qint64 backlog) {
        return WaitFor([s, backlog](int ms) {
            if (s->bytesToWrite() <= backlog)
                return true;
            if (s->state() != QAbstractSocket::ConnectedState)
                return true;
            s->waitForBytesWritten(ms);
            return s->bytesToWrite() <= backlog;
        }) && s->state() == QAbstractSocket::ConnectedState;
    };
    for (;;) {
        if (!GoesOn()) {
            ok = Fail(QStringLiteral("Cancelled"));
            break;
        }
        const qint64 got = source(buffer.data(), buffer.size());
        if (got < 0) {
            ok = Fail(QStringLiteral("The local file cannot be read"));
            break;
        }
        if (got == 0)
            break;
        if (s->write(buffer.constData(), got) != got) {
            ok = Fail(QStringLiteral("The data connection was closed: ") + s->errorString());
            break;
        }
        total += got;
        if (!drainTo(UploadBacklog)) {
            ok = Fail(QStringLiteral("The data connection was closed: ") + s->errorString());
            break;
        }
        if (OnTransferProgress)
            OnTransferProgress(total - s->bytesToWrite());
    }
    if (ok && !drainTo(0))
        ok = Fail(QStringLiteral("The data connection was closed: ") + s->errorString());
    if (!ok)
        return FinishTransfer(s, false);
    // The end of the file is the end of the connection (after TLS's close
    // notify). A TLS 1.3 server sends a session ticket after the handshake;
    // closing before it is read resets the connection, and the server may
    // then lose the end of the upload. So it is waited for, briefly.
    if (s->isEncrypted() && s->sessionProtocol() == QSsl::TlsV1_3) {
        QDeadlineTimer ticketWait(TicketWaitMs);
        while (!s->property(TicketSeenProperty).toBool() && !ticketWait.hasExpired()
               && s->state() == QAbstractSocket::ConnectedState)
            s->waitForReadyRead(int(std::max<qint64>(1, ticketWait.remainingTime())));
    }
    s->disconnectFromHost();
    WaitFor([s](int ms) {
        return s->state() == QAbstractSocket::UnconnectedState || s->waitForDisconnected(ms);
    });
    data.reset();
    return FinishTransfer(nullptr, true);
}

bool TZMFTPSession::ReceiveAll(const QByteArray &verb, const QString &argument, QByteArray &raw)
{
    raw.clear();
    qint64 lines = 0;
    return Receive(verb, argument, [this, &raw, &lines](const char *data, qint64 size) {
        lines += std::count(data, data + size, '\n');
        if (raw.size() + size > MaxListingBytes || lines > MaxListingLines) {
            raw.clear();
            return Fail(QStringLiteral("The server sent a listing longer than %1 MiB or %2 lines")
                            .arg(MaxListingBytes / (1024 * 1024))
                            .arg(QLocale::c().toString(MaxListingLines)));
        }
        raw.append(data, size);
        return true;
    });
}

bool TZMFTPSession::List(const QString &path, TFTPListing &listing)
{
    const bool mlsd = FHasMLSD;
    // Without a path LIST lists the current folder; "-a" shows hidden names too.
    const QString argument = mlsd ? path : (path.isEmpty() ? QStringLiteral("-a") : path);
    QByteArray raw;
    if (!ReceiveAll(mlsd ? "MLSD" : "LIST", argument, raw))
        return false;
    listing = mlsd ? ParseMLSD(raw) : ParseLIST(raw);
    return true;
}

bool TZMFTPSession::ListLinks(QSet<QString> &names)
{
    names.clear();
    if (!FHasMLSD)
        return true;
    QByteArray raw;
    if (!ReceiveAll("LIST", QStringLiteral("-a"), raw))
        return false;
    for (const TFTPListEntry &entry : ParseLIST(raw).Entries)
        if (entry.IsLink)
            names.insert(entry.Name);
    return true;
}
