// The path calls of the file-operation engine inside a folder walk: below a
// held folder nothing passes through a link, and a process with more rights
// than its user reaches the held folders only through links nobody else made.
#include "platform/uFileSystem.h"
#include "platform/uPathBytes.h"
#include "zmTestEnv.h"

#include <QFile>
#include <QSet>
#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace ZMFs;

namespace {

QByteArray B(const QString &path) { return ZMPathToBytes(path); }

// base/in/sub/f, base/in/lsub -> ../out, base/out/f
QString MakeFolders()
{
    const QString base = ZMTest::NewTempFolder("walk");
    EXPECT_TRUE(ZMTest::WriteFile(base + "in/sub/f", "in"));
    EXPECT_TRUE(ZMTest::WriteFile(base + "out/f", "out"));
    EXPECT_EQ(symlink("../out", B(base + "in/lsub").constData()), 0);
    return base;
}

// The folders of MakeFolders, base/in held, the calls made inside the walk.
class HeldFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Base = MakeFolders();
        Walk.AddAnchor(Base + "in");
        Scope.emplace(Walk);
    }
    QString Base;
    TFolderWalk Walk;
    std::optional<TWalkScope> Scope;
};

TEST_F(HeldFolder, BelowItNoCallPassesThroughALink)
{
    EXPECT_TRUE(Entry(Base + "in/sub/f").IsFile());
    EXPECT_TRUE(Entry(Base + "in/lsub").IsLink());
    struct TCase
    {
        const char *Path;
        int Errno;
    };
    const TCase refused[] = {
        {"in/lsub/f", ENOTDIR},        // the linked folder itself
        {"in/sub/../../out/f", EINVAL}, // climbing out by name
    };
    for (const TCase &c : refused) {
        const QString path = Base + c.Path;
        EXPECT_FALSE(Entry(path).Exists) << c.Path;
        EXPECT_EQ(OpenRead(path), -1) << c.Path;
        errno = 0;
        EXPECT_FALSE(Unlink(path)) << c.Path;
        EXPECT_EQ(errno, c.Errno) << c.Path;
        EXPECT_FALSE(MakeDir(path + "x", 0755)) << c.Path;
        EXPECT_FALSE(Rename(Base + "in/sub/f", path, true)) << c.Path;
    }
    EXPECT_TRUE(QFile::exists(Base + "out/f"));
    EXPECT_TRUE(QFile::exists(Base + "in/sub/f"));

    // A folder the user named is followed as the user's path leads.
    EXPECT_TRUE(IsFolder(Base + "in"));
    EXPECT_FALSE(IsFolder(Base + "in/lsub"));
    EXPECT_FALSE(MakePath(Base + "in/lsub/new"));
    EXPECT_TRUE(MakePath(Base + "in/sub/a/b"));
    EXPECT_TRUE(IsFolder(Base + "in/sub/a/b"));
}

// A folder's listing with each name's entry, as the copy's count of sizes
// reads it: the entry of a link is the link, and a linked folder below the
// held one is not listed at all.
TEST_F(HeldFolder, AListingGivesEachNameItsOwnEntryWithoutFollowingLinks)
{
    QList<QByteArray> names;
    QList<TEntry> entries;
    ASSERT_TRUE(ListNames(Base + "in", names, nullptr, &entries));
    ASSERT_EQ(names.size(), 2);
    ASSERT_EQ(entries.size(), names.size());
    for (qsizetype i = 0; i < names.size(); ++i) {
        const TEntry expected = Entry(Base + "in/" + ZMPathFromBytes(names[i]));
        EXPECT_TRUE(entries[i].Exists) << names[i].constData();
        EXPECT_EQ(entries[i].St.st_ino, expected.St.st_ino) << names[i].constData();
        EXPECT_EQ(entries[i].IsLink(), names[i] == "lsub") << names[i].constData();
        EXPECT_EQ(entries[i].IsDir(), names[i] == "sub") << names[i].constData();
    }
    ASSERT_TRUE(ListNames(Base + "in/sub", names, nullptr, &entries));
    ASSERT_EQ(entries.size(), 1);
    EXPECT_TRUE(entries[0].IsFile());
    EXPECT_EQ(entries[0].St.st_size, 2);

    EXPECT_FALSE(ListNames(Base + "in/lsub", names, nullptr, &entries));
    EXPECT_TRUE(names.isEmpty());
    EXPECT_TRUE(entries.isEmpty());
}

// The listing a copy's walk reads, names in one block: every name of a
// folder too large for one read from the system, each with its own entry,
// as ListNames gives them; a name that is not UTF-8 keeps its bytes.
TEST_F(HeldFolder, AListingInOneBlockHasEveryNameOfALargeFolder)
{
    const QString folder = Base + "in/many";
    ASSERT_TRUE(MakeDir(folder, 0755));
    QSet<QByteArray> made;
    for (int i = 0; i < 600; ++i) {
        const QByteArray name = QByteArray("a-long-name-so-that-the-folder-needs-several-reads-") + QByteArray::number(i);
        ASSERT_TRUE(ZMTest::WriteFile(folder + '/' + QString::fromLatin1(name), QByteArray::number(i)));
        made.insert(name);
    }
    const QByteArray raw("caf\xe9");
    const int rawFile = open(B(folder + '/').append(raw).constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(rawFile, 0);
    close(rawFile);
    made.insert(raw);
    ASSERT_TRUE(MakeDir(folder + "/sub", 0755));
    made.insert("sub");

    TFolderListing listing;
    ASSERT_TRUE(ListFolder(folder, listing));
    QList<QByteArray> names;
    QList<TEntry> entries;
    ASSERT_TRUE(ListNames(folder, names, nullptr, &entries));
    ASSERT_EQ(listing.Count(), made.size());
    ASSERT_EQ(listing.Entries.size(), listing.Count());
    ASSERT_EQ(names.size(), made.size());
    QSet<QByteArray> listed;
    for (qsizetype i = 0; i < listing.Count(); ++i) {
        const QByteArray name = listing.Name(i).toByteArray();
        listed.insert(name);
        EXPECT_EQ(name, names[i]);
        const TEntry expected = Entry(folder + '/' + ZMPathFromBytes(name));
        EXPECT_TRUE(listing.Entries[i].Exists) << name.constData();
        EXPECT_EQ(listing.Entries[i].St.st_ino, expected.St.st_ino) << name.constData();
        EXPECT_EQ(listing.Entries[i].IsDir(), name == "sub") << name.constData();
        EXPECT_EQ(entries[i].St.st_ino, expected.St.st_ino) << name.constData();
    }
    EXPECT_EQ(listed, made);

    EXPECT_FALSE(ListFolder(Base + "in/lsub", listing));
    EXPECT_EQ(listing.Count(), 0);
}

// Paths in the folders asked for last are resolved from what was held for
// them: a folder the walk renamed or removed is looked up anew afterwards.
TEST_F(HeldFolder, AFolderRenamedOrRemovedInTheWalkIsLookedUpAgain)
{
    ASSERT_TRUE(Entry(Base + "in/sub/f").IsFile());
    ASSERT_TRUE(Rename(Base + "in/sub", Base + "in/old", true));
    ASSERT_TRUE(ZMTest::WriteFile(Base + "in/sub/g", "new"));
    EXPECT_FALSE(Entry(Base + "in/sub/f").Exists);
    EXPECT_TRUE(Entry(Base + "in/sub/g").IsFile());
    EXPECT_TRUE(Entry(Base + "in/old/f").IsFile());

    ASSERT_TRUE(Unlink(Base + "in/old/f"));
    ASSERT_TRUE(RemoveDir(Base + "in/old"));
    ASSERT_TRUE(ZMTest::WriteFile(Base + "in/old/h", "again"));
    EXPECT_TRUE(Entry(Base + "in/old/h").IsFile());
}

TEST(FolderWalk, ElevatedWalkFollowsOnlyLinksOfRootOrItsUser)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "giving a link to another user needs root";
    const QString base = MakeFolders();
    const QByteArray link = B(base + "viaother");
    ASSERT_EQ(symlink("in/sub", link.constData()), 0);
    const uid_t stranger = 4242, user = 4343;
    struct TCase
    {
        uid_t Owner;
        bool Reached;
    };
    for (const TCase c : {TCase{stranger, false}, TCase{user, true}, TCase{0, true}}) {
        ASSERT_EQ(fchownat(AT_FDCWD, link.constData(), c.Owner, c.Owner, AT_SYMLINK_NOFOLLOW), 0);
        TFolderWalk walk;
        walk.TrustLinksOnlyOf(user);
        walk.AddAnchor(base + "viaother");
        const TWalkScope scope(walk);
        EXPECT_EQ(Entry(base + "viaother/f").IsFile(), c.Reached) << c.Owner;
    }
    EXPECT_TRUE(QFile::exists(base + "in/sub/f"));
}

} // namespace
