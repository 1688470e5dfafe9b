// A mapped file that another program shortens: reads of the pages past its
// new end give zeros instead of a bus error, only for maps of this class.
#include "platform/uMappedFile.h"

#include "zmTestEnv.h"

#include <QFile>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr qint64 MiB = 1024 * 1024;

QString FileOf(qint64 size, char fill)
{
    const QString path = ZMTest::NewTempFolder() + "f.bin";
    ZMTest::WriteFile(path, QByteArray(size, fill));
    return path;
}

void Shorten(const QString &path, qint64 size) { ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), size), 0); }

TEST(MappedFile, PagesPastTheEndOfAShortenedFileReadAsZerosUntilMappedAnew)
{
    const QString path = FileOf(MiB, 'x');
    TZMMappedFile file;
    ASSERT_TRUE(file.Open(path));
    const volatile uchar *data = file.Data();
    EXPECT_EQ(data[MiB / 2], 'x'); // touched while there: the page is in memory
    Shorten(path, 4096);
    EXPECT_EQ(data[100], 'x') << "the bytes still in the file";
    EXPECT_EQ(data[MiB / 2], 0) << "a page that was read before";
    EXPECT_EQ(data[MiB - 1], 0) << "a page never read";
    EXPECT_TRUE(file.ZeroedPastEnd());
    EXPECT_FALSE(file.Unreadable()) << "the pages are past the end, not unreadable";
    EXPECT_EQ(file.CurrentSize(), 4096);
    char tail[16];
    EXPECT_EQ(file.ReadAt(4090, sizeof tail, tail), 6) << "reads through the file see the new end";
    ASSERT_TRUE(file.Refresh());
    EXPECT_EQ(file.Size(), 4096);
    EXPECT_EQ(file.Data()[4095], 'x');
    EXPECT_FALSE(file.ZeroedPastEnd());
}

TEST(MappedFile, AFileShortenedAndGrownBackToItsSizeIsMappedAnewWithItsNewBytes)
{
    const QString path = FileOf(MiB, 'x');
    TZMMappedFile file;
    ASSERT_TRUE(file.Open(path));
    Shorten(path, 4096);
    EXPECT_EQ(static_cast<const volatile uchar *>(file.Data())[MiB - 1], 0);
    ASSERT_TRUE(ZMTest::WriteFile(path, QByteArray(MiB, 'w')));
    ASSERT_EQ(file.CurrentSize(), MiB);
    EXPECT_TRUE(file.Refresh()) << "same size, but zeros in the map";
    EXPECT_EQ(file.Data()[MiB - 1], 'w');
    EXPECT_FALSE(file.Refresh()) << "nothing changed since";
}

TEST(MappedFile, EveryMapOfAFileIsGuardedAndAClosedOneNoLonger)
{
    const QString path = FileOf(MiB, 'y');
    TZMMappedFile first, second, third;
    ASSERT_TRUE(first.Open(path));
    ASSERT_TRUE(second.Open(path));
    ASSERT_TRUE(third.Open(path));
    third.Close();
    Shorten(path, 0);
    EXPECT_EQ(static_cast<const volatile uchar *>(first.Data())[MiB - 1], 0);
    EXPECT_EQ(static_cast<const volatile uchar *>(second.Data())[0], 0);
}

using MappedFileDeathTest = ::testing::Test;

// Killed by the signal, or ended by a sanitizer that reports it (exit code 1);
// a read that found zeros exits with 0.
bool EndedByTheBusFault(int status)
{
    return (WIFSIGNALED(status) && WTERMSIG(status) == SIGBUS) || (WIFEXITED(status) && WEXITSTATUS(status) == 1);
}

TEST_F(MappedFileDeathTest, ABusFaultOutsideTheMapsStillEndsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const QString path = FileOf(MiB, 'z');
    TZMMappedFile guarded; // the handler is in place
    ASSERT_TRUE(guarded.Open(path));
    EXPECT_EXIT(
        {
            const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
            void *raw = ::mmap(nullptr, size_t(MiB), PROT_READ, MAP_SHARED, fd, 0);
            if (::ftruncate(::open(QFile::encodeName(path).constData(), O_WRONLY), 0) != 0)
                ::_exit(3);
            const volatile uchar byte = static_cast<const volatile uchar *>(raw)[MiB / 2];
            ::_exit(byte);
        },
        EndedByTheBusFault, "");
}

// Runs body in a forked child and gives its wait status: a child that dies
// of a bus fault cannot take the test executable with it.
int StatusOfMappedFileChild(const std::function<int()> &body)
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(body());
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

int ExitCodeOf(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status); }

TEST(MappedFile, MapsPastTheFirstFewHundredAreGuardedToo)
{
    const QString path = FileOf(64 * 1024, 'm');
    const int status = StatusOfMappedFileChild([&path] {
        std::vector<std::unique_ptr<TZMMappedFile>> maps;
        for (int i = 0; i < 600; ++i) {
            maps.push_back(std::make_unique<TZMMappedFile>());
            if (!maps.back()->Open(path))
                return 3;
        }
        if (::truncate(QFile::encodeName(path).constData(), 0) != 0)
            return 4;
        int sum = 0;
        for (const auto &map : maps)
            sum += static_cast<const volatile uchar *>(map->Data())[100];
        return sum == 0 ? 0 : 5;
    });
    EXPECT_EQ(ExitCodeOf(status), 0) << "every one of 600 maps reads zeros past the new end";
}

TEST(MappedFile, ABusSignalAnotherProcessSendsEndsTheProcessAsWithoutTheGuard)
{
    const QString path = FileOf(MiB, 's');
    int ready[2], sent[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(sent), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        TZMMappedFile file;
        if (!file.Open(path))
            ::_exit(3);
        char byte = 'r';
        if (::write(ready[1], &byte, 1) != 1)
            ::_exit(4);
        // The signal arrives while this read waits: it is pending before the
        // parent writes, so a child that lives past the read swallowed it.
        while (::read(sent[0], &byte, 1) < 0 && errno == EINTR) {
        }
        ::_exit(0);
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ASSERT_EQ(::kill(child, SIGBUS), 0);
    ASSERT_EQ(::write(sent[1], &byte, 1), 1);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    for (const int fd : {ready[0], ready[1], sent[0], sent[1]})
        ::close(fd);
    EXPECT_TRUE(EndedByTheBusFault(status)) << "exit code " << ExitCodeOf(status);
}

TEST_F(MappedFileDeathTest, AnIgnoredBusSignalFromAnotherProcessLeavesTheGuardInPlace)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe"); // a fresh process: the guard is put in place below
    EXPECT_EXIT(
        {
            ::signal(SIGBUS, SIG_IGN);
            const QString path = FileOf(MiB, 'i');
            TZMMappedFile file;
            if (!file.Open(path))
                ::_exit(3);
            const pid_t sender = ::fork();
            if (sender == 0) {
                ::kill(::getppid(), SIGBUS);
                ::_exit(0);
            }
            int status = 0;
            while (::waitpid(sender, &status, 0) < 0 && errno == EINTR) {
            }
            if (::truncate(QFile::encodeName(path).constData(), 0) != 0)
                ::_exit(4);
            ::_exit(static_cast<const volatile uchar *>(file.Data())[MiB / 2] == 0 ? 0 : 5);
        },
        ::testing::ExitedWithCode(0), "");
}

// A sparse file on a full memory file system of the child's own: its holes
// cannot be given pages, so reading one through the map faults inside the
// file's size, as a failing disk does.
int ReadAHoleOfAFullFileSystem(const QString &mountPoint)
{
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
        return 77;
    const auto put = [](const char *file, const QByteArray &text) {
        const int fd = ::open(file, O_WRONLY);
        const bool done = fd >= 0 && ::write(fd, text.constData(), size_t(text.size())) == text.size();
        if (fd >= 0)
            ::close(fd);
        return done;
    };
    put("/proc/self/setgroups", "deny");
    if (!put("/proc/self/uid_map", "0 " + QByteArray::number(uid) + " 1")
        || !put("/proc/self/gid_map", "0 " + QByteArray::number(gid) + " 1"))
        return 77;
    const QByteArray at = QFile::encodeName(mountPoint);
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
        || ::mount("zmtest", at.constData(), "tmpfs", 0, "size=64k") != 0)
        return 77;
    const int fill = ::open((at + "/fill").constData(), O_CREAT | O_WRONLY, 0600);
    const QByteArray page(4096, 'f');
    while (::write(fill, page.constData(), size_t(page.size())) == page.size()) {
    }
    ::close(fill);
    const int sparse = ::open((at + "/sparse").constData(), O_CREAT | O_WRONLY, 0600);
    if (sparse < 0 || ::ftruncate(sparse, MiB) != 0)
        return 3;
    ::close(sparse);
    TZMMappedFile file;
    if (!file.Open(mountPoint + "/sparse"))
        return 4;
    if (static_cast<const volatile uchar *>(file.Data())[8192] != 0)
        return 5;
    if (!file.Unreadable() || file.ZeroedPastEnd())
        return 6;
    return file.Refresh() ? 0 : 7; // a new map tries the read again
}

TEST(MappedFile, APageInsideTheFileThatCannotBeReadIsToldFromOnePastItsEnd)
{
    const QString mountPoint = ZMTest::NewTempFolder();
    const int code = ExitCodeOf(StatusOfMappedFileChild([&mountPoint] { return ReadAHoleOfAFullFileSystem(mountPoint); }));
    if (code == 77)
        GTEST_SKIP() << "no private mount namespace for a small file system here";
    EXPECT_EQ(code, 0) << "6: the page was not told unreadable";
}

} // namespace
