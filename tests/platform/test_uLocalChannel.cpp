// The channel folder after a crash: sockets nothing is bound to any more go
// when the next server listens; live sockets and other files stay.
#include "platform/uLocalChannel.h"
#include "platform/uPathBytes.h"

#include "zmTestEnv.h"

#include <QFileInfo>
#include <QLocalSocket>

#include <gtest/gtest.h>

#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

bool IsSocket(const QString &path)
{
    struct stat st {};
    return ::lstat(ZMPathToBytes(path).constData(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// A socket file as a crashed server leaves it: bound, listened on, never removed.
bool LeaveSocketFile(const QString &path)
{
    const QByteArray native = ZMPathToBytes(path);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, native.constData(), sizeof address.sun_path - 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const bool made = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 && ::listen(fd, 1) == 0;
    if (fd >= 0)
        ::close(fd);
    return made;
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
    QLocalSocket client;
    client.connectToServer(live.SocketPath());
    EXPECT_TRUE(client.waitForConnected(3000)) << "the live server still answers";
}

} // namespace
