// Writing beneath a destination: links already in the destination are never
// followed, unsafe relative paths are refused, and a temporary replaces its
// target only when committed.
#include "platform/uBeneathFolder.h"
#include "zmTestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Puts two links into the destination, "evil" to a folder outside it and "alias" to its own
// subfolder "real", then tries file and folder creation, time setting and KindOf against them.
// Both have to be refused, wherever they lead.
TEST(BeneathFolder, RefusesUnsafePathsAndLinks)
{
    const QString root = ZMTest::NewTempFolder(QStringLiteral("beneath"));
    const QString outside = ZMTest::NewTempFolder(QStringLiteral("outside"));
    const QString dest = root + QStringLiteral("dest/");
    ASSERT_TRUE(QDir().mkpath(dest + QStringLiteral("real")));
    ASSERT_EQ(symlink(outside.toUtf8().constData(), QString(dest + QStringLiteral("evil")).toUtf8().constData()), 0);
    ASSERT_EQ(symlink("real", QString(dest + QStringLiteral("alias")).toUtf8().constData()), 0);
    TZMBeneathFolder folder;
    int error = 0;
    ASSERT_TRUE(folder.Open(dest, &error));

    // A path is unsafe when a part between slashes is empty, "." or "..": "a//b", "/a" and "a/"
    // each hold an empty part. Dots within a longer name are fine, so "..a/.b" and "a/.../b" pass.
    const struct
    {
        const char *Path;
        bool Safe;
    } paths[] = {{"a", true}, {"a/b/c", true}, {"", false}, {"/a", false}, {"a//b", false}, {"./a", false},
                 {"a/..", false}, {"../a", false}, {"a/../b", false}, {"a/", false}, {".", false},
                 {"..", false}, {"a/.", false}, {"..a/.b", true}, {"a/b..", true}, {"a/.../b", true},
                 {".a", true}, {"a./b", true}, {"a/b/..", false}, {"a/b/", false}};
    for (const auto &p : paths)
        EXPECT_EQ(TZMBeneathFolder::IsSafeRelativePath(QLatin1String(p.Path)), p.Safe) << p.Path;
    // System calls end a path at the first NUL, so this one would be taken for plain "a".
    EXPECT_FALSE(TZMBeneathFolder::IsSafeRelativePath(QStringLiteral("a") + QChar(0) + QStringLiteral("b")));

    // Through a link to a folder outside, or to one inside: refused alike.
    for (const char *through : {"evil/f", "evil/deeper/f", "alias/f"}) {
        SCOPED_TRACE(through);
        QString temp;
        error = 0;
        EXPECT_LT(folder.CreateTemporary(QLatin1String(through), temp, &error), 0);
        // Linux reports a refused link in different ways: ELOOP for a link opened with O_NOFOLLOW,
        // ENOTDIR when O_DIRECTORY is given too, EXDEV when openat2 is told to stay beneath a
        // folder. Each of them counts as a refusal here.
        EXPECT_TRUE(error == ELOOP || error == EXDEV || error == ENOTDIR) << error;
        error = 0;
        EXPECT_LT(folder.CreateNewFile(QLatin1String(through), &error), 0);
        EXPECT_TRUE(error == ELOOP || error == EXDEV || error == ENOTDIR) << error;
        EXPECT_FALSE(folder.MakeFolders(QLatin1String(through), &error));
    }
    EXPECT_TRUE(QDir(outside).isEmpty());
    // The alias leads here, so a file made through it would show up even though it stayed inside
    // dest.
    EXPECT_TRUE(QDir(dest + QStringLiteral("real")).isEmpty());

    // A folder's time is set on the folder itself, never through a link.
    const qint64 stamp = qint64(981173106) * 1000000000 + 500;
    // lstat gives a link's own time rather than its target's. The result is in nanoseconds, or -1
    // when the path cannot be read.
    const auto mtimeOf = [](const QString &path) {
        struct stat st{};
        return lstat(path.toUtf8().constData(), &st) == 0 ? qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec : -1;
    };
    const qint64 outsideBefore = mtimeOf(outside);
    for (const char *link : {"evil", "alias", "evil/deeper"}) {
        EXPECT_FALSE(folder.SetFolderTime(QLatin1String(link), stamp, &error)) << link;
    }
    EXPECT_EQ(mtimeOf(outside), outsideBefore);
    // Has to come before the direct call below, which gives "real" this very time; until then a
    // match would mean that "alias" was followed.
    EXPECT_NE(mtimeOf(dest + QStringLiteral("real")), stamp);
    EXPECT_TRUE(folder.SetFolderTime(QStringLiteral("real"), stamp, &error)) << error;
    // The last 500 nanoseconds of stamp have to survive as well, so a time cut to seconds or
    // microseconds fails.
    EXPECT_EQ(mtimeOf(dest + QStringLiteral("real")), stamp);

    EXPECT_EQ(folder.KindOf(QStringLiteral("evil")), TZMBeneathFolder::TKind::Link);
    EXPECT_EQ(folder.KindOf(QStringLiteral("real")), TZMBeneathFolder::TKind::Folder);
    EXPECT_EQ(folder.KindOf(QStringLiteral("missing/x")), TZMBeneathFolder::TKind::None);
}

// Takes an ordinary file and a link through the same steps: create the temporary, write, set mode
// and time, close, commit. The target is read before and after the commit to see when it changes.
TEST(BeneathFolder, TemporaryReplacesTargetOnlyWhenCommitted)
{
    const QString dest = ZMTest::NewTempFolder(QStringLiteral("commit"));
    ASSERT_TRUE(ZMTest::WriteFile(dest + QStringLiteral("sub/t.txt"), "old"));
    // A link at the target is replaced, not followed.
    const QString outside = ZMTest::NewTempFolder(QStringLiteral("out")) + QStringLiteral("victim");
    ASSERT_TRUE(ZMTest::WriteFile(outside, "victim"));
    ASSERT_EQ(symlink(outside.toUtf8().constData(), QString(dest + QStringLiteral("sub/l")).toUtf8().constData()), 0);
    TZMBeneathFolder folder;
    int error = 0;
    ASSERT_TRUE(folder.Open(dest, &error));
    for (const char *target : {"sub/t.txt", "sub/l"}) {
        SCOPED_TRACE(target);
        const QByteArray before = ZMTest::ReadFile(dest + QLatin1String(target));
        QString temp;
        int fd = folder.CreateTemporary(QLatin1String(target), temp, &error);
        ASSERT_GE(fd, 0);
        // The temporary sits in the target's own folder under a dot name; Commit requires the same
        // folder for both.
        EXPECT_TRUE(temp.startsWith(QStringLiteral("sub/.")));
        ASSERT_EQ(write(fd, "new", 3), 3);
        // Done after the write, which would otherwise set the file's time anew. The time is in
        // nanoseconds: 1000000000 * 1700000000 is 1.7e18, which needs the LL and fits in 64 bits.
        ASSERT_TRUE(TZMBeneathFolder::SetModeAndTime(fd, 04755, 1000000000LL * 1700000000, &error));
        ASSERT_TRUE(TZMBeneathFolder::CloseFile(fd, &error));
        EXPECT_EQ(ZMTest::ReadFile(dest + QLatin1String(target)), before);
        ASSERT_TRUE(folder.Commit(temp, QLatin1String(target), &error));
        EXPECT_EQ(ZMTest::ReadFile(dest + QLatin1String(target)), QByteArray("new"));
        const QFileInfo info(dest + QLatin1String(target));
        // Checked along with the content, since reading alone would also give "new" had the link
        // been followed and the outside file overwritten.
        EXPECT_FALSE(info.isSymLink());
        EXPECT_EQ(info.lastModified().toSecsSinceEpoch(), 1700000000);
        struct stat st{};
        ASSERT_EQ(lstat(QString(dest + QLatin1String(target)).toUtf8().constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0755u); // permission bits only, no set-user-id
    }
    EXPECT_EQ(ZMTest::ReadFile(outside), QByteArray("victim"));
    // A discarded temporary leaves nothing.
    QString temp;
    const int fd = folder.CreateTemporary(QStringLiteral("sub/t.txt"), temp, &error);
    ASSERT_GE(fd, 0);
    TZMBeneathFolder::CloseFile(fd, &error);
    folder.Discard(temp);
    // Hidden matters here: a temporary left behind would have a dot name and be missed without it.
    // "l" and "t.txt" are the targets committed above.
    EXPECT_EQ(QDir(dest + QStringLiteral("sub")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral("l"), QStringLiteral("t.txt")}));
    // Temporary and target in different folders are refused.
    EXPECT_FALSE(folder.Commit(QStringLiteral("sub/.x"), QStringLiteral("t.txt"), &error));
    // No "sub/.x" exists, so a rename attempt would have given ENOENT; EINVAL shows that the
    // differing folders decide.
    EXPECT_EQ(error, EINVAL);
}

// A file written in place is made only where nothing is: an existing file,
// a link (even one pointing nowhere) or a folder there is left untouched.
TEST(BeneathFolder, NewFileOnlyWhereNothingIs)
{
    const QString dest = ZMTest::NewTempFolder(QStringLiteral("newfile"));
    const QString outside = ZMTest::NewTempFolder(QStringLiteral("out")) + QStringLiteral("victim");
    ASSERT_TRUE(ZMTest::WriteFile(outside, "victim"));
    ASSERT_TRUE(ZMTest::WriteFile(dest + QStringLiteral("sub/old.txt"), "old"));
    ASSERT_TRUE(QDir().mkpath(dest + QStringLiteral("sub/folder")));
    ASSERT_EQ(symlink(outside.toUtf8().constData(), QString(dest + QStringLiteral("sub/l")).toUtf8().constData()), 0);
    // A plain create follows a dangling link and makes the file it names, here "sub/gone"; that
    // file is looked for further down.
    ASSERT_EQ(symlink("gone", QString(dest + QStringLiteral("sub/dangling")).toUtf8().constData()), 0);
    TZMBeneathFolder folder;
    int error = 0;
    ASSERT_TRUE(folder.Open(dest, &error));
    for (const char *taken : {"sub/old.txt", "sub/folder", "sub/l", "sub/dangling"}) {
        SCOPED_TRACE(taken);
        error = 0;
        EXPECT_LT(folder.CreateNewFile(QLatin1String(taken), &error), 0);
        EXPECT_EQ(error, EEXIST);
    }
    EXPECT_EQ(ZMTest::ReadFile(outside), QByteArray("victim"));
    EXPECT_EQ(ZMTest::ReadFile(dest + QStringLiteral("sub/old.txt")), QByteArray("old"));
    EXPECT_FALSE(QFileInfo::exists(dest + QStringLiteral("sub/gone")));

    // Its missing parents are made; mode and time are set on the descriptor.
    const int fd = folder.CreateNewFile(QStringLiteral("new/deeper/n.txt"), &error);
    ASSERT_GE(fd, 0) << error;
    ASSERT_EQ(write(fd, "new", 3), 3);
    // A mode set on the descriptor is not cut by the umask, so exactly 0640 is expected below.
    ASSERT_TRUE(TZMBeneathFolder::SetModeAndTime(fd, 0640, 1000000000LL * 1700000000, &error));
    ASSERT_TRUE(TZMBeneathFolder::CloseFile(fd, &error));
    EXPECT_EQ(ZMTest::ReadFile(dest + QStringLiteral("new/deeper/n.txt")), QByteArray("new"));
    struct stat st{};
    ASSERT_EQ(lstat(QString(dest + QStringLiteral("new/deeper/n.txt")).toUtf8().constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_mtim.tv_sec, 1700000000);
    // One not written whole is removed again.
    const int dropped = folder.CreateNewFile(QStringLiteral("new/deeper/partial"), &error);
    ASSERT_GE(dropped, 0);
    TZMBeneathFolder::CloseFile(dropped, &error);
    // Discard takes the file's own path here, not a temporary's name. The folder stays, with the
    // earlier n.txt in it.
    folder.Discard(QStringLiteral("new/deeper/partial"));
    EXPECT_EQ(QDir(dest + QStringLiteral("new/deeper")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral("n.txt")}));
}

} // namespace

namespace {

// Linux lists the open descriptors of the process there. Reading the list can itself need a
// descriptor, so the number is useful just for comparing two calls.
int OpenDescriptors() { return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size()); }

} // namespace

// Entries keep the folders their parents share open from one to the next:
// each still lands where its path says, whatever order the folders come in,
// a folder swapped for a link meanwhile is never written through, and no
// folder stays open once the object is gone.
TEST(BeneathFolder, EntriesMovingBetweenFoldersLandWhereTheirPathsSay)
{
    const QString dest = ZMTest::NewTempFolder(QStringLiteral("chain"));
    const QString outside = ZMTest::NewTempFolder(QStringLiteral("chain-outside"));
    const int before = OpenDescriptors();
    {
        TZMBeneathFolder folder;
        int error = 0;
        ASSERT_TRUE(folder.Open(dest, &error));
        QString deep;
        // Makes "d0/d1/" and so on to "d69/", 270 characters, which is why the traces below show
        // just the first 40.
        for (int level = 0; level < 70; ++level) // deeper than the folders kept open
            deep += QStringLiteral("d%1/").arg(level);
        // The steps move in different ways: f2 goes to a sibling folder, f3 up, f4 down, f5 to an
        // unrelated tree, f6 to the root, and f7 back to a folder used before. The deep path is
        // taken up again for f10 after a visit to "a/b".
        const QStringList order = {QStringLiteral("a/b/c/f1"), QStringLiteral("a/b/d/f2"), QStringLiteral("a/f3"),
                                   QStringLiteral("a/b/c/e/f4"), QStringLiteral("x/f5"), QStringLiteral("f6"),
                                   QStringLiteral("a/b/c/f7"), deep + QStringLiteral("f8"), QStringLiteral("a/b/f9"),
                                   deep + QStringLiteral("g/f10"), QStringLiteral("a/b/c/e/f11")};
        for (const QString &path : order) {
            SCOPED_TRACE(qPrintable(path.left(40)));
            const int fd = folder.CreateNewFile(path, &error);
            ASSERT_GE(fd, 0) << error;
            // Each file holds its own path, so the reading loop below notices a file that landed
            // in another's place.
            ASSERT_EQ(write(fd, path.toUtf8().constData(), size_t(path.toUtf8().size())), path.toUtf8().size());
            ASSERT_TRUE(TZMBeneathFolder::CloseFile(fd, &error));
        }
        for (const QString &path : order) {
            QFile file(dest + path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << qPrintable(path.left(40));
            EXPECT_EQ(file.readAll(), path.toUtf8());
        }
        EXPECT_EQ(folder.KindOf(QStringLiteral("a/b/d")), TZMBeneathFolder::TKind::Folder);
        EXPECT_EQ(folder.KindOf(QStringLiteral("a/b/c/e/f4")), TZMBeneathFolder::TKind::File);

        // "a/b" walked, then moved aside and replaced by a link to a folder
        // outside: the next entries below it never reach that folder.
        ASSERT_EQ(rename(QString(dest + QStringLiteral("a/b")).toUtf8().constData(),
                         QString(dest + QStringLiteral("aside")).toUtf8().constData()),
                  0);
        ASSERT_EQ(symlink(outside.toUtf8().constData(), QString(dest + QStringLiteral("a/b")).toUtf8().constData()), 0);
        // f11 was the last entry, so folders down to "a/b/c/e" may still be held open although
        // they now lie under "aside". The paths cover folders known before, a new one and the
        // swapped folder itself.
        for (const char *path : {"a/b/c/f12", "a/b/n/f13", "a/b/f14", "a/b/c/e/f15"}) {
            const int fd = folder.CreateNewFile(QLatin1String(path), &error);
            // Success and refusal are both accepted, since a file may land in the folder moved
            // aside; what counts is that nothing shows up outside. An open descriptor has to be
            // closed, or the count at the end is off.
            if (fd >= 0)
                TZMBeneathFolder::CloseFile(fd, &error);
            folder.MakeFolders(QLatin1String(path) + QStringLiteral("-folder"), &error);
        }
        EXPECT_TRUE(QDir(outside).isEmpty()) << qPrintable(QDir(outside).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).join(u' '));
    }
    // Compared after the inner block, where the object has been destroyed and should have closed
    // its folders, the root included.
    EXPECT_EQ(OpenDescriptors(), before);
}
