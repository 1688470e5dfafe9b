#include "platform/uLocalChannel.h"

#include "platform/uPathBytes.h"

#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QTimer>
#include <QtEndian>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <sys/prctl.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

QString ZMChannelFolder()
{
    QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.startsWith(u'/'))
        runtime = QStringLiteral("/tmp");
    const QString folder = runtime + (runtime.endsWith(u'/') ? "" : "/") + QStringLiteral("zelmarosh-")
                           + QString::number(ZMCurrentUid());
    const QByteArray native = ZMPathToBytes(folder);
    ::mkdir(native.constData(), 0700);
    // Ours, a real folder, and no one else's way in.
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        return {};
    if ((st.st_mode & 0077) && ::chmod(native.constData(), 0700) != 0)
        return {};
    return folder + u'/';
}

bool IsValidChannelName(const QString &name)
{
    static const QRegularExpression valid(QStringLiteral("^[A-Za-z0-9_][A-Za-z0-9_.]{0,63}$"));
    return valid.match(name).hasMatch();
}

qint64 ZMPeerUid(qintptr socketDescriptor)
{
    struct ucred cred {};
    socklen_t len = sizeof(cred);
    if (socketDescriptor < 0 || ::getsockopt(int(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0)
        return -1;
    return cred.uid;
}

qint64 ZMCurrentUid() { return ::getuid(); }

QString ZMRandomToken()
{
    unsigned char bytes[16];
    size_t got = 0;
    while (got < sizeof(bytes)) {
        const ssize_t n = ::getrandom(bytes + got, sizeof(bytes) - got, 0);
        if (n > 0)
            got += size_t(n);
        else if (errno != EINTR)
            throw std::runtime_error("no random numbers from the kernel");
    }
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(bytes), 16).toHex());
}

bool ZMSignalProcess(qint64 pid, int signal)
{
    if (pid <= 0)
        return false;
    const int fd = int(::syscall(SYS_pidfd_open, pid_t(pid), 0));
    if (fd < 0)
        return false;
    const bool sent = ::syscall(SYS_pidfd_send_signal, fd, signal, nullptr, 0) == 0;
    ::close(fd);
    return sent;
}

void ZMDieWithParent() { ::prctl(PR_SET_PDEATHSIG, SIGKILL); }

// --- connection -------------------------------------------------------------

TZMChannelConnection::TZMChannelConnection(QLocalSocket *socket, QObject *parent) : QObject(parent), FSocket(socket)
{
    FSocket->setParent(this);
    if (ZMPeerUid(FSocket->socketDescriptor()) != ZMCurrentUid()) {
        FSocket->abort();
        return;
    }
    connect(FSocket, &QLocalSocket::readyRead, this, &TZMChannelConnection::OnReadyRead);
    connect(FSocket, &QLocalSocket::disconnected, this, &TZMChannelConnection::Closed);
}

TZMChannelConnection::~TZMChannelConnection() = default;

TZMChannelConnection *TZMChannelConnection::ConnectTo(const QString &name, int timeoutMs, QObject *parent)
{
    const QString folder = ZMChannelFolder();
    if (folder.isEmpty() || !IsValidChannelName(name))
        return nullptr;
    auto *socket = new QLocalSocket;
    socket->connectToServer(folder + name);
    if (!socket->waitForConnected(timeoutMs)) {
        delete socket;
        return nullptr;
    }
    auto *connection = new TZMChannelConnection(socket, parent);
    if (!connection->IsOpen()) {
        delete connection;
        return nullptr;
    }
    return connection;
}

bool TZMChannelConnection::IsOpen() const { return FSocket->state() == QLocalSocket::ConnectedState; }

void TZMChannelConnection::Send(TKind kind, const QByteArray &payload)
{
    if (!IsOpen())
        return;
    QByteArray frame(5, '\0');
    qToBigEndian<quint32>(quint32(payload.size() + 1), frame.data());
    frame[4] = kind;
    FSocket->write(frame + payload);
    FSocket->flush();
}

bool TZMChannelConnection::TakeFrames()
{
    FBuffer += FSocket->readAll();
    while (FBuffer.size() >= 4) {
        const quint32 length = qFromBigEndian<quint32>(FBuffer.constData());
        if (length == 0 || length > FMaxFrame) {
            FSocket->abort(); // not our protocol
            FBuffer.clear();
            return false;
        }
        if (FBuffer.size() < qsizetype(4 + length))
            break;
        const char kind = FBuffer.at(4);
        const QByteArray payload = FBuffer.mid(5, length - 1);
        FBuffer.remove(0, 4 + length);
        if (kind == Answer)
            FAnswers << payload;
        else
            FQueued.append({kind, payload});
    }
    return true;
}

void TZMChannelConnection::OnReadyRead()
{
    if (!TakeFrames() || FInCall)
        return;
    DeliverQueued();
}

void TZMChannelConnection::DeliverQueued()
{
    while (!FQueued.isEmpty() && !FInCall) {
        const auto [kind, payload] = FQueued.takeFirst();
        if (kind == Request)
            emit RequestReceived(payload);
        else if (kind == Notification)
            emit NotificationReceived(payload);
    }
}

bool TZMChannelConnection::Call(const QByteArray &request, QByteArray &answer, int timeoutMs)
{
    FAnswers.clear();
    Send(Request, request);
    FInCall = true;
    const QDeadlineTimer deadline(timeoutMs);
    while (FAnswers.isEmpty() && IsOpen() && !deadline.hasExpired()) {
        if (FSocket->bytesAvailable() == 0 && !FSocket->waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
            break;
        if (!TakeFrames())
            break;
    }
    FInCall = false;
    // What came meanwhile is handled once the caller has its answer.
    if (!FQueued.isEmpty())
        QTimer::singleShot(0, this, &TZMChannelConnection::DeliverQueued);
    if (FAnswers.isEmpty())
        return false;
    answer = FAnswers.takeFirst();
    return true;
}

// --- server -----------------------------------------------------------------

TZMChannelServer::TZMChannelServer(QObject *parent) : QObject(parent), FServer(new QLocalServer(this))
{
    FServer->setSocketOptions(QLocalServer::UserAccessOption);
    connect(FServer, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = FServer->nextPendingConnection()) {
            auto *connection = new TZMChannelConnection(socket, this);
            connection->SetMaxFrame(FMaxFrame);
            if (!connection->IsOpen()) {
                connection->deleteLater(); // another user: nothing is read or answered
                continue;
            }
            connect(connection, &TZMChannelConnection::Closed, connection, &QObject::deleteLater);
            emit NewConnection(connection);
        }
    });
}

TZMChannelServer::~TZMChannelServer() { FServer->close(); }

namespace {

// Whether nothing listens on the socket file any more (its program
// crashed): a connection is refused. A live server sees one connection that
// closes at once, unread.
bool IsStaleSocket(const QByteArray &path)
{
    sockaddr_un address {};
    if (size_t(path.size()) >= sizeof address.sun_path)
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool refused = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 && errno == ECONNREFUSED;
    ::close(fd);
    return refused;
}

// Removes the socket files of the folder that nothing listens on any more,
// left by programs that crashed.
void RemoveStaleSockets(const QString &folder)
{
    const QByteArray native = ZMPathToBytes(folder);
    DIR *dir = ::opendir(native.constData());
    if (!dir)
        return;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray path = native + entry->d_name;
        struct stat st {};
        if (::lstat(path.constData(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == ::getuid() && IsStaleSocket(path))
            ::unlink(path.constData());
    }
    ::closedir(dir);
}

} // namespace

bool TZMChannelServer::Listen(const QString &name)
{
    const QString folder = ZMChannelFolder();
    if (folder.isEmpty() || !IsValidChannelName(name))
        return false;
    RemoveStaleSockets(folder);
    QLocalServer::removeServer(folder + name);
    FName = name;
    return FServer->listen(folder + name);
}

QString TZMChannelServer::SocketPath() const { return FServer->fullServerName(); }
