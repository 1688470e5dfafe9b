#include "platform/uLocalChannel.h"

#include "platform/uPathBytes.h"

#include <QDeadlineTimer>
#include <QSocketNotifier>
#include <QTimer>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// A frame: its length (kind and payload) as 32 bits, big-endian, the kind, the payload.
QByteArray Frame(char kind, const QByteArray &payload)
{
    QByteArray frame(5, '\0');
    qToBigEndian<quint32>(quint32(payload.size() + 1), frame.data());
    frame[4] = kind;
    return frame + payload;
}

enum class TFrameRead { Incomplete, Taken, Foreign };

// Takes the first whole frame off the buffer; Foreign when the bytes are not
// our protocol (an empty frame, or one longer than the limit).
TFrameRead TakeFrame(QByteArray &buffer, qint64 maxFrame, char &kind, QByteArray &payload)
{
    if (buffer.size() < 4)
        return TFrameRead::Incomplete;
    const quint32 length = qFromBigEndian<quint32>(buffer.constData());
    if (length == 0 || length > maxFrame)
        return TFrameRead::Foreign;
    if (buffer.size() < qsizetype(4 + length))
        return TFrameRead::Incomplete;
    kind = buffer.at(4);
    payload = buffer.mid(5, length - 1);
    buffer.remove(0, 4 + length);
    return TFrameRead::Taken;
}

// A file descriptor closed with its scope.
struct TOwnedFd
{
    int Fd;
    ~TOwnedFd()
    {
        if (Fd >= 0)
            ::close(Fd);
    }
};

// The address of a socket file. A path longer than the address holds (a
// deep runtime folder) is given through a descriptor of its folder:
// /proc/self/fd/N/name names the same file and always fits, whatever the
// folder's length, so the socket stays in the private folder.
class TSocketAddress
{
public:
    explicit TSocketAddress(const QByteArray &path)
    {
        FAddress.sun_family = AF_UNIX;
        if (path.size() < qsizetype(sizeof(FAddress.sun_path))) {
            FValid = Fill(path);
            return;
        }
        const qsizetype slash = path.lastIndexOf('/');
        if (slash < 0)
            return;
        FFolder.Fd = ::open(path.left(slash + 1).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (FFolder.Fd < 0)
            return;
        FValid = Fill("/proc/self/fd/" + QByteArray::number(FFolder.Fd) + path.mid(slash));
    }
    TSocketAddress(const TSocketAddress &) = delete;
    TSocketAddress &operator=(const TSocketAddress &) = delete;

    bool Valid() const { return FValid; }
    const sockaddr *Address() const { return reinterpret_cast<const sockaddr *>(&FAddress); }
    static constexpr socklen_t Size() { return sizeof(sockaddr_un); }

private:
    bool Fill(const QByteArray &path)
    {
        if (path.size() >= qsizetype(sizeof(FAddress.sun_path))) {
            errno = ENAMETOOLONG;
            return false;
        }
        std::memcpy(FAddress.sun_path, path.constData(), size_t(path.size()));
        return true;
    }

    sockaddr_un FAddress{};
    TOwnedFd FFolder{-1}; // open while the address is used
    bool FValid = false;
};

// Connects to the socket path with the time-out as the send bound (a Unix
// socket's connect waits on it when the server's queue is full).
int ConnectUnix(const QByteArray &path, int timeoutMs)
{
    const TSocketAddress address(path);
    if (!address.Valid())
        return -1;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    const timeval bound{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof(bound));
    int result;
    do
        result = ::connect(fd, address.Address(), address.Size());
    while (result != 0 && errno == EINTR);
    if (result != 0) {
        const int error = errno; // why it failed, for the caller
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

bool SetNonBlocking(int fd)
{
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

bool SendAll(int fd, const QByteArray &bytes)
{
    for (qsizetype sent = 0; sent < bytes.size();) {
        const ssize_t n = ::send(fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (n > 0)
            sent += n;
        else if (n < 0 && errno == EINTR)
            continue;
        else
            return false;
    }
    return true;
}

} // namespace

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

// Checked by hand: every start of the program asks, and a pattern compiled
// for it cost more than the check.
bool IsValidChannelName(const QString &name)
{
    if (name.isEmpty() || name.size() > 64 || name.at(0) == u'.')
        return false;
    return std::all_of(name.cbegin(), name.cend(), [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'_' || u == u'.';
    });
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

bool ZMChannelRequest(const QString &name, const QByteArray &request, QByteArray &answer, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    const QString folder = ZMChannelFolder();
    if (folder.isEmpty() || !IsValidChannelName(name))
        return false;
    const TOwnedFd socket{ConnectUnix(ZMPathToBytes(folder + name), timeoutMs)};
    if (socket.Fd < 0 || ZMPeerUid(socket.Fd) != ZMCurrentUid())
        return false;
    if (!SendAll(socket.Fd, Frame(TZMChannelConnection::Request, request)))
        return false;
    QByteArray buffer;
    for (;;) {
        char kind = 0;
        QByteArray payload;
        switch (TakeFrame(buffer, TZMChannelConnection::MaxFrame, kind, payload)) {
        case TFrameRead::Foreign:
            return false;
        case TFrameRead::Taken:
            if (kind != TZMChannelConnection::Answer)
                continue; // a notification is not for a caller without a window
            answer = payload;
            return true;
        case TFrameRead::Incomplete:
            break;
        }
        pollfd readable{socket.Fd, POLLIN, 0};
        const int ready = ::poll(&readable, 1, int(qMax<qint64>(0, deadline.remainingTime())));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false; // time-out
        char chunk[4096];
        const ssize_t n = ::recv(socket.Fd, chunk, sizeof(chunk), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false; // the server closed without an answer
        buffer.append(chunk, n);
    }
}

// --- connection -------------------------------------------------------------

TZMChannelConnection::TZMChannelConnection(int socketFd, QObject *parent) : QObject(parent), FFd(socketFd)
{
    if (FFd < 0)
        return;
    if (ZMPeerUid(FFd) != ZMCurrentUid() || !SetNonBlocking(FFd)) {
        ::close(FFd);
        FFd = -1;
        return;
    }
    FReadNotifier = new QSocketNotifier(FFd, QSocketNotifier::Read, this);
    connect(FReadNotifier, &QSocketNotifier::activated, this, &TZMChannelConnection::OnReadyRead);
    FWriteNotifier = new QSocketNotifier(FFd, QSocketNotifier::Write, this);
    FWriteNotifier->setEnabled(false);
    connect(FWriteNotifier, &QSocketNotifier::activated, this, &TZMChannelConnection::FlushOutgoing);
}

TZMChannelConnection::~TZMChannelConnection()
{
    // The notifiers go before the descriptor they watch.
    delete FReadNotifier;
    delete FWriteNotifier;
    if (FFd >= 0)
        ::close(FFd);
}

TZMChannelConnection *TZMChannelConnection::ConnectTo(const QString &name, int timeoutMs, QObject *parent)
{
    const QString folder = ZMChannelFolder();
    if (folder.isEmpty() || !IsValidChannelName(name))
        return nullptr;
    const int fd = ConnectUnix(ZMPathToBytes(folder + name), timeoutMs);
    if (fd < 0)
        return nullptr;
    auto *connection = new TZMChannelConnection(fd, parent);
    if (!connection->IsOpen()) {
        delete connection;
        return nullptr;
    }
    return connection;
}

bool TZMChannelConnection::IsOpen() const { return FFd >= 0; }

void TZMChannelConnection::Abort()
{
    if (FFd < 0)
        return;
    delete FReadNotifier;
    delete FWriteNotifier;
    FReadNotifier = FWriteNotifier = nullptr;
    ::close(FFd);
    FFd = -1;
    FOutgoing.clear();
    emit Closed();
}

void TZMChannelConnection::FlushOutgoing()
{
    while (FFd >= 0 && !FOutgoing.isEmpty()) {
        const ssize_t n = ::send(FFd, FOutgoing.constData(), size_t(FOutgoing.size()), MSG_NOSIGNAL);
        if (n > 0) {
            FOutgoing.remove(0, n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break; // the rest when the socket takes more
        Abort(); // the peer is gone
        return;
    }
    if (FWriteNotifier)
        FWriteNotifier->setEnabled(!FOutgoing.isEmpty());
}

void TZMChannelConnection::Send(TKind kind, const QByteArray &payload)
{
    if (!IsOpen())
        return;
    FOutgoing += Frame(kind, payload);
    FlushOutgoing();
}

bool TZMChannelConnection::ReadAvailable()
{
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::recv(FFd, chunk, sizeof(chunk), 0);
        if (n > 0) {
            FBuffer.append(chunk, n);
            if (FBuffer.size() > FMaxFrame + 5)
                return true; // enough to judge the frame; the rest waits
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return true;
        return false; // end of stream or a failed socket
    }
}

bool TZMChannelConnection::TakeFrames()
{
    const bool open = ReadAvailable();
    char kind = 0;
    QByteArray payload;
    for (;;) {
        const TFrameRead read = TakeFrame(FBuffer, FMaxFrame, kind, payload);
        if (read == TFrameRead::Incomplete)
            break;
        if (read == TFrameRead::Foreign) {
            FBuffer.clear();
            Abort(); // not our protocol
            return false;
        }
        if (kind == Answer)
            FAnswers << payload;
        else
            FQueued.append({kind, payload});
    }
    if (!open) {
        // What the peer sent before it closed is delivered before the end
        // (during a call, once the call is over).
        const QPointer<TZMChannelConnection> alive(this);
        if (!FInCall)
            DeliverQueued();
        if (alive)
            Abort();
        return false;
    }
    return true;
}

void TZMChannelConnection::OnReadyRead()
{
    if (FFd < 0 || !TakeFrames() || FInCall)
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
        pollfd ready{FFd, short(POLLIN | (FOutgoing.isEmpty() ? 0 : POLLOUT)), 0};
        const int n = ::poll(&ready, 1, int(qMax<qint64>(1, deadline.remainingTime())));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        if (ready.revents & POLLOUT)
            FlushOutgoing();
        if ((ready.revents & (POLLIN | POLLHUP | POLLERR)) && IsOpen() && !TakeFrames())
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

TZMChannelServer::TZMChannelServer(QObject *parent) : QObject(parent) {}

TZMChannelServer::~TZMChannelServer()
{
    if (FFd < 0)
        return;
    delete FNotifier;
    ::close(FFd);
    ::unlink(ZMPathToBytes(FPath).constData());
}

void TZMChannelServer::Accept()
{
    for (;;) {
        const int fd = ::accept4(FFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return; // EAGAIN: all taken
        }
        auto *connection = new TZMChannelConnection(fd, this);
        connection->SetMaxFrame(FMaxFrame);
        if (!connection->IsOpen()) {
            connection->deleteLater(); // another user: nothing is read or answered
            continue;
        }
        connect(connection, &TZMChannelConnection::Closed, connection, &QObject::deleteLater);
        emit NewConnection(connection);
    }
}

namespace {

// Whether nothing listens on the socket file any more (its program
// crashed): a connection is refused. A live server sees one connection that
// closes at once, unread.
bool IsStaleSocket(const QByteArray &path)
{
    const TOwnedFd socket{ConnectUnix(path, 100)};
    return socket.Fd < 0 && errno == ECONNREFUSED;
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
    if (FFd >= 0)
        return false;
    const QString folder = ZMChannelFolder();
    if (folder.isEmpty() || !IsValidChannelName(name))
        return false;
    RemoveStaleSockets(folder);
    const QByteArray path = ZMPathToBytes(folder + name);
    const TSocketAddress address(path);
    if (!address.Valid())
        return false;
    ::unlink(path.constData()); // a socket of that name that is left over
    TOwnedFd socket{::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)};
    if (socket.Fd < 0 || ::bind(socket.Fd, address.Address(), address.Size()) != 0)
        return false;
    // Only this user may connect, whatever the folder allows.
    if (::chmod(path.constData(), 0700) != 0 || ::listen(socket.Fd, SOMAXCONN) != 0) {
        ::unlink(path.constData());
        return false;
    }
    FFd = socket.Fd;
    socket.Fd = -1;
    FName = name;
    FPath = folder + name;
    FNotifier = new QSocketNotifier(FFd, QSocketNotifier::Read, this);
    connect(FNotifier, &QSocketNotifier::activated, this, &TZMChannelServer::Accept);
    return true;
}
