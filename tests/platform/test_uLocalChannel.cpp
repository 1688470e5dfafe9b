// The channel folder after a crash: sockets nothing is bound to any more go
// when the next server listens; live sockets and other files stay.
#include "platform/uLocalChannel.h"
#include "platform/uPathBytes.h"

#include "zmTestEnv.h"
#include "zmTestProcess.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QThread>
#include <memory>

#include <gtest/gtest.h>

#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <poll.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

bool IsSocket(const QString &path)
{
    struct stat st {};
    return ::lstat(ZMPathToBytes(path).constData(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// A socket file as a crashed server leaves it: bound, listened on, never
// removed. Bound by its name from inside its folder, so that a folder of
// any depth takes one.
bool LeaveSocketFile(const QString &path)
{
    const QByteArray native = ZMPathToBytes(path);
    const qsizetype slash = native.lastIndexOf('/');
    const QString previous = QDir::currentPath();
    if (slash < 0 || ::chdir(native.left(slash + 1).constData()) != 0)
        return false;
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, native.constData() + slash + 1, sizeof address.sun_path - 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const bool made = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 && ::listen(fd, 1) == 0;
    if (fd >= 0)
        ::close(fd);
    return QDir::setCurrent(previous) && made;
}

// A name becomes a file name in the channel folder: nothing that could
// leave it, hide the file or reach another folder passes.
TEST(ChannelName, OnlyLettersDigitsUnderscoresAndLaterDotsUpTo64Pass)
{
    const struct
    {
        QString Name;
        bool Valid;
    } cases[] = {
        {QStringLiteral("zelmarosh_1234.view"), true},
        {QStringLiteral("_"), true},
        {QStringLiteral("a."), true},
        {QString(64, u'x'), true},
        {QString(65, u'x'), false},
        {QString(), false},
        {QStringLiteral(".hidden"), false},
        {QStringLiteral(".."), false},
        {QStringLiteral("a/b"), false},
        {QStringLiteral("../a"), false},
        {QStringLiteral("a b"), false},
        {QStringLiteral("a-b"), false},
        {QStringLiteral("a\nb"), false},
        {QString::fromUtf8("caf\xc3\xa9"), false},
        {QStringLiteral("a\u0000b"), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(IsValidChannelName(c.Name), c.Valid) << qPrintable(c.Name);
}

TEST(ChannelServer, SocketsLeftByACrashGoWhenTheNextServerListens)
{
    const QString folder = ZMChannelFolder();
    ASSERT_FALSE(folder.isEmpty());
    ASSERT_TRUE(LeaveSocketFile(folder + "ZM_crashed"));
    ASSERT_TRUE(IsSocket(folder + "ZM_crashed"));
    ZMTest::WriteFile(folder + "exiftool-1.lock", "");
    TZMChannelServer live;
    ASSERT_TRUE(live.Listen("ZM_live"));

    TZMChannelServer next;
    ASSERT_TRUE(next.Listen("ZM_next"));
    EXPECT_FALSE(QFileInfo::exists(folder + "ZM_crashed"));
    EXPECT_TRUE(QFileInfo::exists(folder + "exiftool-1.lock")) << "only sockets are swept";
    ASSERT_TRUE(IsSocket(folder + "ZM_live"));
    EXPECT_EQ(live.SocketPath(), folder + "ZM_live");
    const std::unique_ptr<TZMChannelConnection> client(TZMChannelConnection::ConnectTo("ZM_live", 3000));
    EXPECT_TRUE(client && client->IsOpen()) << "the live server still answers";
}

// The far end on a thread of its own, so that a Call may block this one: it
// answers a request with the request itself after a notification, and
// closes the connection on the notification "bye" after a last one.
class TEchoServer
{
public:
    explicit TEchoServer(const QString &name)
    {
        FContext.moveToThread(&FThread);
        FThread.start();
        QMetaObject::invokeMethod(&FContext, [this, name] {
            FServer = new TZMChannelServer;
            QObject::connect(FServer, &TZMChannelServer::NewConnection, FServer, [](TZMChannelConnection *connection) {
                QObject::connect(connection, &TZMChannelConnection::RequestReceived, connection,
                                 [connection](const QByteArray &payload) {
                                     connection->Send(TZMChannelConnection::Notification, "before " + payload.left(8));
                                     connection->Send(TZMChannelConnection::Answer, payload);
                                 });
                QObject::connect(connection, &TZMChannelConnection::NotificationReceived, connection,
                                 [connection](const QByteArray &payload) {
                                     if (payload != "bye")
                                         return;
                                     connection->Send(TZMChannelConnection::Notification, "last words");
                                     connection->deleteLater();
                                 });
            });
            FListening = FServer->Listen(name);
        }, Qt::BlockingQueuedConnection);
    }
    ~TEchoServer()
    {
        QMetaObject::invokeMethod(&FContext, [this] { delete FServer; }, Qt::BlockingQueuedConnection);
        FThread.quit();
        FThread.wait();
    }
    bool Listening() const { return FListening; }

private:
    QThread FThread;
    QObject FContext;
    TZMChannelServer *FServer = nullptr;
    bool FListening = false;
};

TEST(ChannelConnection, LargeFramesCrossWholeAndNotificationsWaitForTheCallsEnd)
{
    TEchoServer server("ZM_echo");
    ASSERT_TRUE(server.Listening());
    const std::unique_ptr<TZMChannelConnection> client(TZMChannelConnection::ConnectTo("ZM_echo", 3000));
    ASSERT_TRUE(client && client->IsOpen());
    QSignalSpy notes(client.get(), &TZMChannelConnection::NotificationReceived);
    QSignalSpy closed(client.get(), &TZMChannelConnection::Closed);

    // Far more than a socket buffer holds, both ways.
    QByteArray big(3 * 1024 * 1024, '\0');
    for (qsizetype i = 0; i < big.size(); ++i)
        big[i] = char(i * 7 + i / 4096);
    QByteArray answer;
    ASSERT_TRUE(client->Call(big, answer, 20000));
    EXPECT_EQ(answer.size(), big.size());
    EXPECT_TRUE(answer == big);
    EXPECT_EQ(notes.size(), 0) << "a notification that came during the call waits for its end";
    ASSERT_TRUE(notes.wait(5000));
    EXPECT_EQ(notes.first().first().toByteArray(), "before " + big.left(8));

    ASSERT_TRUE(client->Call("small", answer, 5000));
    EXPECT_EQ(answer, "small");
    ASSERT_TRUE(notes.wait(5000));
    EXPECT_EQ(notes.last().first().toByteArray(), "before small");

    QStringList events;
    QObject::connect(client.get(), &TZMChannelConnection::NotificationReceived, client.get(),
                     [&](const QByteArray &payload) { events << QString::fromLatin1(payload); });
    QObject::connect(client.get(), &TZMChannelConnection::Closed, client.get(), [&] { events << "closed"; });
    client->Send(TZMChannelConnection::Notification, "bye");
    ASSERT_TRUE(closed.wait(5000)) << "the peer's end is seen";
    EXPECT_EQ(events, QStringList({"last words", "closed"})) << "what came before the end comes first";
    EXPECT_FALSE(client->IsOpen());
    EXPECT_FALSE(client->Call("after", answer, 200));
}

// A runtime folder so deep that a socket's path in it is longer than a
// socket address holds: the channel still listens, connects and answers
// there, both ways of asking, and the sockets a crash left there still go.
TEST(ChannelServer, ARuntimeFolderTooDeepForASocketAddressStillCarriesTheChannel)
{
    const QString runtime = ZMTest::NewTempFolder(QString(120, u'd'));
    const ZMTest::TScopedEnv deep("XDG_RUNTIME_DIR", ZMPathToBytes(runtime));
    const QString folder = ZMChannelFolder();
    ASSERT_TRUE(folder.startsWith(runtime)) << folder.toStdString();
    ASSERT_GT(ZMPathToBytes(folder + "ZM_deep").size(), qsizetype(sizeof(sockaddr_un::sun_path)));
    ASSERT_TRUE(LeaveSocketFile(folder + "ZM_crashed"));
    ASSERT_TRUE(IsSocket(folder + "ZM_crashed"));

    TEchoServer server("ZM_deep");
    ASSERT_TRUE(server.Listening());
    EXPECT_TRUE(IsSocket(folder + "ZM_deep")) << "the socket is in the private folder";
    EXPECT_FALSE(QFileInfo::exists(folder + "ZM_crashed"));
    const std::unique_ptr<TZMChannelConnection> client(TZMChannelConnection::ConnectTo("ZM_deep", 3000));
    ASSERT_TRUE(client && client->IsOpen());
    QByteArray answer;
    EXPECT_TRUE(client->Call("connected", answer, 5000));
    EXPECT_EQ(answer, "connected");
    EXPECT_TRUE(ZMChannelRequest("ZM_deep", "without a loop", answer, 5000));
    EXPECT_EQ(answer, "without a loop");
}

TEST(ChannelServer, BytesOfAnotherProtocolEndTheConnection)
{
    TEchoServer server("ZM_foreign");
    ASSERT_TRUE(server.Listening());
    const QByteArray path = ZMPathToBytes(ZMChannelFolder() + "ZM_foreign");
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.constData(), sizeof address.sun_path - 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    // A zero length is no frame of ours.
    ASSERT_EQ(::send(fd, "\0\0\0\0GET / HTTP/1.0\r\n", 20, MSG_NOSIGNAL), 20);
    pollfd readable{fd, POLLIN, 0};
    ASSERT_EQ(::poll(&readable, 1, 10000), 1);
    char byte;
    EXPECT_EQ(::recv(fd, &byte, 1, 0), 0) << "closed without an answer";
    ::close(fd);
}

} // namespace
