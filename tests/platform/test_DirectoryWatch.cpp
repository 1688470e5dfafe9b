// The folder watch on a real folder: each kind of change reaches Changed,
// writes to a file are gathered, a folder named by bytes that are not UTF-8
// is watched, and nothing is reported while inactive.
#include "platform/uDirectoryWatch.h"
#include "platform/uPathBytes.h"
#include "zmTestEnv.h"

#include <QSignalSpy>
#include <functional>
#include <QTest>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void WriteBytes(const QByteArray &path, const QByteArray &data, int flags)
{
    const int fd = ::open(path.constData(), flags | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << path.constData();
    ASSERT_EQ(::write(fd, data.constData(), size_t(data.size())), data.size());
    ::close(fd);
}

} // namespace

TEST(DirectoryWatch, EachKindOfChangeIsReported)
{
    const QString root = ZMTest::NewTempFolder(QStringLiteral("watch"));
    const QByteArray dir = ZMPathToBytes(root);
    WriteBytes(dir + "old.txt", "x", O_CREAT);
    struct Case
    {
        const char *what;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"create", [&] { WriteBytes(dir + "new.txt", "n", O_CREAT); }},
        {"append", [&] { WriteBytes(dir + "old.txt", QByteArray(5000, 'a'), O_APPEND); }},
        {"chmod", [&] { ::chmod((dir + "old.txt").constData(), 0600); }},
        {"rename", [&] { ::rename((dir + "new.txt").constData(), (dir + "renamed.txt").constData()); }},
        {"delete", [&] { ::unlink((dir + "renamed.txt").constData()); }},
    };
    TDirectoryWatch watch;
    watch.SetDirectory(root);
    watch.SetActive(true);
    for (const Case &c : cases) {
        QSignalSpy changed(&watch, &TDirectoryWatch::Changed);
        c.change();
        EXPECT_TRUE(changed.wait(1000)) << c.what;
    }
}

TEST(DirectoryWatch, WritesAreGatheredAndInactiveIsSilent)
{
    const QString root = ZMTest::NewTempFolder(QStringLiteral("watch"));
    const QByteArray file = ZMPathToBytes(root) + "log.txt";
    WriteBytes(file, "start\n", O_CREAT);
    TDirectoryWatch watch;
    watch.SetDirectory(root);
    watch.SetActive(true);
    QSignalSpy changed(&watch, &TDirectoryWatch::Changed);
    // A program appending a line every few milliseconds for about a second.
    for (int i = 0; i < 200; ++i) {
        WriteBytes(file, "line\n", O_APPEND);
        QTest::qWait(5);
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return changed.count() >= 1; }, 5000));
    QTest::qWait(2 * TDirectoryWatch::ContentQuietMs); // what else the burst brings
    EXPECT_LE(changed.count(), 10);

    watch.SetActive(false);
    changed.clear();
    WriteBytes(ZMPathToBytes(root) + "quiet.txt", "q", O_CREAT);
    QTest::qWait(2 * TDirectoryWatch::ContentQuietMs);
    EXPECT_EQ(changed.count(), 0);
}

TEST(DirectoryWatch, FolderNamedByRawBytesAndReplacedFolder)
{
    const QString root = ZMTest::NewTempFolder(QStringLiteral("watch"));
    const QByteArray raw = ZMPathToBytes(root) + "caf\xE9";
    ASSERT_EQ(::mkdir(raw.constData(), 0755), 0);
    TDirectoryWatch watch;
    watch.SetDirectory(ZMPathFromBytes(raw));
    watch.SetActive(true);
    QSignalSpy changed(&watch, &TDirectoryWatch::Changed);
    WriteBytes(raw + "/in.txt", "i", O_CREAT);
    EXPECT_TRUE(changed.wait(1000));

    // The folder deleted and made again: reported, and followed after Rearm.
    ::unlink((raw + "/in.txt").constData());
    ::rmdir(raw.constData());
    EXPECT_TRUE(QTest::qWaitFor([&] { return changed.count() >= 2; }, 1000));
    ASSERT_EQ(::mkdir(raw.constData(), 0755), 0);
    watch.Rearm();
    changed.clear();
    WriteBytes(raw + "/again.txt", "a", O_CREAT);
    EXPECT_TRUE(changed.wait(1000));

    // Moved away and replaced by another folder of that name: the new one is watched.
    ASSERT_EQ(::rename(raw.constData(), (raw + ".old").constData()), 0);
    ASSERT_EQ(::mkdir(raw.constData(), 0755), 0);
    QTest::qWait(100);
    watch.Rearm();
    changed.clear();
    WriteBytes(raw + "/third.txt", "t", O_CREAT);
    EXPECT_TRUE(changed.wait(1000));
}
