// Writing a file's whole content at once: a reader sees the old file or the
// new one, a replaced file keeps its mode, and a failure leaves nothing.
#include "platform/uFileContent.h"
#include "platform/uPathBytes.h"

#include "zmTestEnv.h"

#include <QDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

mode_t ModeOf(const QByteArray &path)
{
    struct stat st {};
    return ::lstat(path.constData(), &st) == 0 ? st.st_mode : 0;
}

TEST(WriteWholeFile, WritesReplacesAndFailsCleanly)
{
    const QString folder = ZMTest::NewTempFolder(QStringLiteral("whole"));
    const QByteArray raw = ZMPathToBytes(folder) + "sums\xE9.md5";

    // New, under a name that is not UTF-8: the usual mode for a new file.
    ASSERT_TRUE(ZMPosix::WriteWholeFile(ZMPathFromBytes(raw), "first"));
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(ModeOf(raw) & 0777, 0666 & ~mask);

    // Replaced: the new content, the old mode.
    ASSERT_EQ(::chmod(raw.constData(), 0640), 0);
    ASSERT_TRUE(ZMPosix::WriteWholeFile(ZMPathFromBytes(raw), "second, longer"));
    FILE *file = ::fopen(raw.constData(), "rb");
    ASSERT_NE(file, nullptr);
    char buffer[64] = {};
    EXPECT_EQ(::fread(buffer, 1, sizeof buffer, file), 14u);
    ::fclose(file);
    EXPECT_STREQ(buffer, "second, longer");
    EXPECT_EQ(ModeOf(raw) & 0777, 0640u);

    // A link at the target is replaced by the file, its target left alone.
    ASSERT_TRUE(ZMTest::WriteFile(folder + "target.txt", "untouched"));
    ASSERT_EQ(::symlink("target.txt", (ZMPathToBytes(folder) + "link.md5").constData()), 0);
    ASSERT_TRUE(ZMPosix::WriteWholeFile(folder + "link.md5", "own file"));
    EXPECT_TRUE(S_ISREG(ModeOf(ZMPathToBytes(folder) + "link.md5")));
    EXPECT_EQ(ZMTest::ReadFile(folder + "target.txt"), "untouched");

    // Failures: a relative name, a missing folder, a folder at the name.
    ASSERT_TRUE(QDir().mkpath(folder + "adir"));
    for (const QString &bad : {QStringLiteral("relative.md5"), folder + "missing/x.md5", folder + "adir"}) {
        int error = 0;
        EXPECT_FALSE(ZMPosix::WriteWholeFile(bad, "x", &error)) << bad.toStdString();
        EXPECT_NE(error, 0) << bad.toStdString();
    }
    QList<QByteArray> left; // by the names' bytes (QDir drops the one that is not UTF-8)
    DIR *dir = ::opendir(ZMPathToBytes(folder).constData());
    ASSERT_NE(dir, nullptr);
    while (const dirent *entry = ::readdir(dir))
        if (QByteArray name(entry->d_name); name != "." && name != "..")
            left << name;
    ::closedir(dir);
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (QList<QByteArray>{"adir", "link.md5", "sums\xE9.md5", "target.txt"})); // no temporary
}

} // namespace
