// A file of a walked folder read block by block: the reads end at the file's
// end as it is when read, whatever size it had when it was opened.
#include "platform/uFolderScan.h"
#include "platform/uPathBytes.h"

#include "zmTestEnv.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

TEST(ReadFileOfAFolder, ReadsToTheEndAsItIsWhenRead)
{
    const QString folder = ZMTest::NewTempFolder(QStringLiteral("readfile"));
    const QByteArray hundred(100, 'a');
    struct TCase
    {
        const char *What;
        qint64 Piece;          // bytes asked per read
        QByteArray AfterOpen;  // appended after the open; "-" cuts the file to 40 bytes
        QByteArray Expected;
    };
    const TCase cases[] = {
        {"one read", 4096, {}, hundred},
        {"in pieces", 30, {}, hundred},
        {"grown after the open", 4096, QByteArray(50, 'b'), hundred + QByteArray(50, 'b')},
        {"grown, read in pieces", 30, QByteArray(50, 'b'), hundred + QByteArray(50, 'b')},
        {"cut after the open", 4096, "-", QByteArray(40, 'a')},
    };
    auto scan = TZMFolderScan::Open(ZMPathToBytes(folder), false);
    ASSERT_TRUE(scan);
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.What);
        ASSERT_TRUE(ZMTest::WriteFile(folder + QStringLiteral("f.txt"), hundred));
        TZMReadFile file = scan->OpenFile("f.txt");
        ASSERT_TRUE(file.IsOpen());
        const QByteArray path = ZMPathToBytes(folder + QStringLiteral("f.txt"));
        if (c.AfterOpen == "-") {
            ASSERT_EQ(::truncate(path.constData(), 40), 0);
        } else if (!c.AfterOpen.isEmpty()) {
            const int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::write(fd, c.AfterOpen.constData(), size_t(c.AfterOpen.size())), c.AfterOpen.size());
            ::close(fd);
        }
        QByteArray read;
        QByteArray buffer(c.Piece, '\0');
        qint64 got = 0;
        do {
            got = file.Read(buffer.data(), c.Piece);
            ASSERT_GE(got, 0);
            read += buffer.left(got);
        } while (got == c.Piece);
        EXPECT_EQ(read, c.Expected);
        EXPECT_EQ(file.Read(buffer.data(), c.Piece), 0) << "nothing after the end";
    }
}

} // namespace
