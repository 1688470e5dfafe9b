// A mapped file that another program shortens: reads of the pages past its
// new end give zeros instead of a bus error, only for maps of this class.
#include "platform/uMappedFile.h"

#include "zmTestEnv.h"

#include <QFile>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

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
    EXPECT_EQ(file.CurrentSize(), 4096);
    char tail[16];
    EXPECT_EQ(file.ReadAt(4090, sizeof tail, tail), 6) << "reads through the file see the new end";
    ASSERT_TRUE(file.Refresh());
    EXPECT_EQ(file.Size(), 4096);
    EXPECT_EQ(file.Data()[4095], 'x');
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

} // namespace
