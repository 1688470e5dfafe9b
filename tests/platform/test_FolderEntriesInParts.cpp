// A big folder read in parts side by side: every entry once, with the same
// find data as the plain read, and an early stop ends every part.
#include "platform/FindData.h"
#include "platform/uPathBytes.h"
#include "zmTestEnv.h"

#include <QHash>
#include <QMutex>
#include <QSet>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

QString MakeFolder(int files)
{
    const QString folder = ZMTest::NewTempFolder(QStringLiteral("parts"));
    const QByteArray base = ZMPathToBytes(folder);
    for (int i = 0; i < files; ++i) {
        // One name that is not UTF-8 among them; sizes differ.
        const QByteArray name = i == 7 ? QByteArray("caf\xe9") : "f" + QByteArray::number(i);
        const int fd = ::open((base + name).constData(), O_CREAT | O_WRONLY, 0644);
        if (fd < 0 || ::write(fd, "xxxxxxxx", size_t(i % 8)) < 0 || ::close(fd) != 0)
            return {};
    }
    return folder;
}

} // namespace

TEST(FolderEntriesInParts, EveryEntryOnceWithItsFindData)
{
    constexpr int files = 20000; // enough for several parts
    const QString folder = MakeFolder(files);
    ASSERT_FALSE(folder.isEmpty());
    QHash<QByteArray, FindData> plain;
    ASSERT_TRUE(ReadFolderEntries(folder, false, [&](const QByteArray &raw, const FindData &d) {
        plain.insert(raw, d);
        return true;
    }));
    ASSERT_EQ(plain.size(), files);

    QMutex lock;
    QHash<QByteArray, FindData> parted;
    QSet<int> parts;
    int repeated = 0;
    ASSERT_TRUE(ReadFolderEntriesInParts(folder, false, 4, [&](int part, const QByteArray &raw, const FindData &d) {
        QMutexLocker locker(&lock);
        parts << part;
        repeated += parted.contains(raw);
        parted.insert(raw, d);
        return true;
    }));
    EXPECT_EQ(repeated, 0);
    EXPECT_EQ(parts.size(), 4);
    ASSERT_EQ(parted.size(), files);
    for (auto it = plain.cbegin(); it != plain.cend(); ++it) {
        const FindData &p = parted.value(it.key());
        EXPECT_EQ(p.cFileName, it->cFileName);
        EXPECT_EQ(p.nFileSize, it->nFileSize);
        EXPECT_EQ(p.dwFileAttributes, it->dwFileAttributes);
        EXPECT_EQ(p.ftLastWriteTime, it->ftLastWriteTime);
    }
    EXPECT_EQ(parted.value("caf\xe9").cFileName, ZMPathFromBytes("caf\xe9"));

    // Stopping in one part stops the others soon after.
    QAtomicInt seen = 0;
    EXPECT_TRUE(ReadFolderEntriesInParts(folder, false, 4, [&](int, const QByteArray &, const FindData &) {
        return seen.fetchAndAddRelaxed(1) < 100;
    }));
    EXPECT_LT(seen.loadRelaxed(), files / 2);

    int error = 0;
    EXPECT_FALSE(ReadFolderEntriesInParts(folder + QStringLiteral("missing/"), false, 4,
                                          [](int, const QByteArray &, const FindData &) { return true; }, &error));
    EXPECT_EQ(error, ENOENT);
}
