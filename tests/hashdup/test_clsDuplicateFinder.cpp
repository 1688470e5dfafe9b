// The duplicate engine on a real fixture tree: the four lists, the analysis
// stages, options, pause and stop, and the SQLite binding underneath.
#include "hashdup/clsDuplicateFinder.h"
#include "Utils/uSettingsFiles.h"
#include "platform/uPathBytes.h"
#include "platform/uPosixFiles.h"
#include "platform/uSQLiteLibrary.h"
#include "zmTestEnv.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSet>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using TGroupSet = QSet<QStringList>; // each group: its sorted relative paths

// The bytes depend only on the seed and the size, so two calls with the same pair build two copies
// of one content and a different seed builds another content. DupFinderRoots uses this: seed 11 at
// 3,000 bytes fills both data/one.bin and outside/one-copy.bin.
QByteArray RandomBytes(int size, quint32 seed)
{
    QRandomGenerator random(seed);
    // The array may start uninitialised because the loop below writes every byte.
    QByteArray bytes(size, Qt::Uninitialized);
    for (char &c : bytes)
        c = char(random.bounded(256));
    return bytes;
}

// Turns the current result list into a value that can be compared whole. Sorting the paths inside
// a group and keeping the groups in a set makes the comparison independent of the order in which
// the finder lists either. The root must end with its slash, or the relative paths would begin
// with one.
TGroupSet Groups(TDuplicateFinder &finder, const QString &root)
{
    TGroupSet result;
    TDuplicateGroups *groups = finder.ResultList();
    for (int g = 0; g < groups->GetGroupCount(); ++g) {
        QStringList paths;
        for (int i = 0; i < groups->GetGroup(g)->Count(); ++i)
            paths << groups->GetGroup(g)->Item(i)->FullPath.mid(root.size());
        paths.sort();
        result.insert(paths);
    }
    return result;
}

class DupFinderTree : public ::testing::Test
{
protected:
    // Builds a tree in which name, size and content agree in some pairs and differ in others, so
    // that each list has both matches to find and near misses to leave out. The hard link can only
    // be made after the files are written, as it needs h/orig.dat to exist.
    void SetUp() override
    {
        ASSERT_TRUE(LoadSqliteLibrary());
        FRoot = ZMTest::NewTempFolder(QStringLiteral("dups"));
        const QByteArray x = RandomBytes(2000, 1), y = RandomBytes(2000, 2), w = RandomBytes(5000, 3);
        QByteArray late1 = RandomBytes(3000, 4), late2 = late1;
        // An exclusive or with a non-zero value changes the byte whatever the generator gave, so
        // the two files differ for certain; offset 2000 lies beyond the first 1,024 bytes and
        // within the 3,000.
        late2[2000] = char(late2[2000] ^ 0x5a); // differs only after the first kilobyte
        // k is exactly 1,024 bytes long, the edge case where the first kilobyte is the whole file.
        const QByteArray k = RandomBytes(1024, 5), z = RandomBytes(4096, 6);
        // Pairs meant to be told apart by name or content have equal sizes: a/photo.jpg and
        // c/photo.jpg are both 2,000 bytes, the two readme files 700, the two accented names 300.
        // Some literals are split before "c" and "d" because these are hex digits, which a
        // preceding \x escape would otherwise take in.
        const QList<QPair<QString, QByteArray>> files = {
            {"a/photo.jpg", x},            {"b/copy of photo.jpg", x},
            {"c/photo.jpg", y},            {"d/late1.bin", late1},
            {"d/late2.bin", late2},        {"e/Readme.TXT", RandomBytes(700, 7)},
            {"f/readme.txt", RandomBytes(700, 8)},
            {QString::fromUtf8("g/\xc3\x89lan.txt"), RandomBytes(300, 9)},
            {QString::fromUtf8("g2/\xc3\xa9lan.txt"), RandomBytes(300, 10)},
            {"empty1.txt", {}},            {"sub/empty1.txt", {}},
            {"h/orig.dat", z},             {"h2/z.dat", z},
            {QString::fromUtf8("q/it's \"quoted\" 50%.dat"), w},
            {QString::fromUtf8("q/\xc3\xbcn\xc3\xaf" "c\xc3\xb8" "d\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac.dat"), w},
            {"k/a1024.bin", k},            {"k/b1024.bin", k},
            {"u/gone.bin", x},             {"u/shrunk.bin", x},
        };
        for (const auto &[name, content] : files)
            ASSERT_TRUE(ZMTest::WriteFile(FRoot + name, content)) << name.toStdString();
        // Gives one file two names in the same folder. With this name the tree holds 20 names, of
        // which 2 belong to one file.
        ASSERT_EQ(::link(QFile::encodeName(FRoot + "h/orig.dat").constData(),
                         QFile::encodeName(FRoot + "h/link.dat").constData()), 0);
        ASSERT_TRUE(QDir().mkpath(FRoot + "emptydir"));
        // emptydir2 holds a folder, so it is not empty itself; only "deeper" may be listed.
        ASSERT_TRUE(QDir().mkpath(FRoot + "emptydir2/deeper"));
    }

    // Scans the whole tree and waits for the end. The root goes in without its trailing slash. A
    // failed assertion leaves only this helper, not the test that called it.
    void Scan(TDuplicateFinder &finder)
    {
        finder.ScanDirectory({FRoot.chopped(1)});
        ASSERT_TRUE(finder.WaitForTask(20000));
        ASSERT_TRUE(finder.DirAreScanned());
    }

    // Starts one of the finder's lists, given as a member pointer, and waits for it. The result
    // code is checked besides the wait, so a list that ended with an error fails here with the
    // worker's own text.
    void List(TDuplicateFinder &finder, void (TDuplicateFinder::*list)())
    {
        (finder.*list)();
        ASSERT_TRUE(finder.WaitForTask(20000));
        ASSERT_EQ(finder.Thread()->Result().Code, TZMJobCode::Done) << finder.Thread()->Result().Text.toStdString();
    }

    // Ends with a slash: the tests append relative names directly and chop one character to get
    // the folder's path.
    QString FRoot;
};

// Runs the four lists one after another on a single scan, so it also shows that each list replaces
// the groups of the one before and needs no new scan.
TEST_F(DupFinderTree, EachListGivesExactlyTheExpectedGroups)
{
    TDuplicateFinder finder(QStringLiteral(":memory:"));
    Scan(finder);
    EXPECT_EQ(finder.ScanInfo().TotalFilesFound, 18u); // 20 files less the two links of one file
    // The file vanishes and the other shrinks after the scan: neither can be read to its end.
    ASSERT_TRUE(QFile::remove(FRoot + "u/gone.bin"));
    // At 1,500 bytes the file still holds the whole first kilobyte it shares with a/photo.jpg;
    // only reading on towards the 2,000 bytes seen by the scan can show that it shrank.
    ASSERT_TRUE(QFile::resize(FRoot + "u/shrunk.bin", 1500));

    List(finder, &TDuplicateFinder::ListDuplicatesByContent);
    // The late1 and late2 pair is missing because it differs at byte 2000, and h2/z.dat is alone
    // because the scan left out both names of its hard-linked twin.
    EXPECT_EQ(Groups(finder, FRoot),
              (TGroupSet{{"a/photo.jpg", "b/copy of photo.jpg"},
                         {"k/a1024.bin", "k/b1024.bin"},
                         {QString::fromUtf8("q/it's \"quoted\" 50%.dat"),
                          QString::fromUtf8("q/\xc3\xbcn\xc3\xaf" "c\xc3\xb8" "d\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac.dat")}}));
    // Counts every file in a group, the first one included: three groups of two give 6.
    EXPECT_EQ(finder.ScanInfo().FoundDupByContent, 6u);
    EXPECT_EQ(finder.ScanInfo().UnreadableFiles, 2u);
    EXPECT_EQ(finder.ResultList()->GetGroup(0)->Item(0)->Hash.size(), 32);

    List(finder, &TDuplicateFinder::ListDuplicatesByName);
    // Case is ignored for ASCII letters only: Readme.TXT meets readme.txt, while the two accented
    // names, which differ in the case of their first letter, stay apart. Empty files do take part
    // in this list.
    EXPECT_EQ(Groups(finder, FRoot), (TGroupSet{{"a/photo.jpg", "c/photo.jpg"},
                                                {"e/Readme.TXT", "f/readme.txt"},
                                                {"empty1.txt", "sub/empty1.txt"}}));

    List(finder, &TDuplicateFinder::ListEmptyFiles);
    EXPECT_EQ(Groups(finder, FRoot), (TGroupSet{{"empty1.txt", "sub/empty1.txt"}}));
    EXPECT_EQ(finder.ResultList()->GetGroup(0)->Name(), QStringLiteral("Empty files"));

    List(finder, &TDuplicateFinder::ListEmptyFolders);
    EXPECT_EQ(Groups(finder, FRoot), (TGroupSet{{"emptydir", "emptydir2/deeper"}}));
    EXPECT_EQ(finder.ScanInfo().FoundEmptyFolders, 2u);
}

// Looks into the finder's own database after a content list. A hash column left empty is the
// evidence that the file was not read at that stage.
TEST_F(DupFinderTree, StagesReadOnlyWhatTheyMust)
{
    TDuplicateFinder finder(QStringLiteral(":memory:"));
    Scan(finder);
    List(finder, &TDuplicateFinder::ListDuplicatesByContent);
    TSQLiteDatabase &db = finder.Database();
    // Gives the first-kilobyte hash at index 0 and the full hash at index 1 for one relative path.
    auto hashes = [&](const QString &relative) {
        TSQLiteTable row = db.GetTable(QStringLiteral("SELECT hash1kb, hashFull FROM files WHERE fullPath = ?"),
                                       {FRoot + relative});
        EXPECT_EQ(row.Count(), 1) << relative.toStdString();
        return row.Count() ? QStringList{row.FieldAsString(0), row.FieldAsString(1)} : QStringList{};
    };
    // Same size, different first kilobyte: never fully read.
    EXPECT_FALSE(hashes("c/photo.jpg").at(0).isEmpty());
    EXPECT_TRUE(hashes("c/photo.jpg").at(1).isEmpty());
    // A 1,024-byte file gets its full hash from the first step.
    EXPECT_EQ(hashes("k/a1024.bin").at(0), hashes("k/a1024.bin").at(1));
    // Same first kilobyte and size: both read to the end, and found different.
    EXPECT_NE(hashes("d/late1.bin").at(1), hashes("d/late2.bin").at(1));
    // The inequality above would also hold if one of the two hashes were empty, so this checks
    // that the full read took place.
    EXPECT_FALSE(hashes("d/late1.bin").at(1).isEmpty());
    // Unique sizes are never hashed; empty files take no part in content.
    EXPECT_TRUE(hashes("h2/z.dat").at(0).isEmpty());
    EXPECT_TRUE(hashes("empty1.txt").at(0).isEmpty());
    // The one row the hard links leave is the copy; the folder still counts both links.
    EXPECT_EQ(db.GetTable(QStringLiteral("SELECT id FROM files WHERE fullPath LIKE ?"), {FRoot + "h/%"}).Count(), 0);
    // The folder's count has to include the links that got no file row. Counted from the rows, h
    // would come to 0 and pass for an empty folder.
    TSQLiteTable h = db.GetTable(QStringLiteral("SELECT NumberOfFilesDirect FROM folders WHERE fullPath = ?"), {FRoot + "h"});
    ASSERT_EQ(h.Count(), 1);
    EXPECT_EQ(h.FieldAsInteger(0), 2);
    EXPECT_EQ(finder.ScanInfo().Stage, fcsThreadTerminated);
    // The content stages read whole tables and build no index; the first
    // list that reads by name, size or folder counts builds those, once.
    auto indexes = [&] {
        // SQLite stores no SQL text for the indexes it makes itself for UNIQUE and PRIMARY KEY
        // constraints, so the condition leaves only those created by a statement.
        QStringList names;
        for (TSQLiteTable t = db.GetTable(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND sql "
                                                         "IS NOT NULL ORDER BY name"));
             !t.Eof(); t.Next())
            names << t.FieldAsString(0);
        return names;
    };
    EXPECT_EQ(indexes(), QStringList());
    // Written in the order the query returns: SQLite compares bytes by default, so the names with
    // a capital after "files_" come before "filename" and "filesize".
    const QStringList byNameSizeAndFolder{"files_NameAndSizeAreUnique_idx", "files_NumberOfFilesDirect_idx",
                                          "files_NumberOfSubFoldersDirect_idx", "files_filename_idx",
                                          "files_filesize_idx"};
    List(finder, &TDuplicateFinder::ListEmptyFolders);
    EXPECT_EQ(indexes(), byNameSizeAndFolder);
    List(finder, &TDuplicateFinder::ListDuplicatesByName);
    EXPECT_EQ(indexes(), byNameSizeAndFolder);
}

TEST_F(DupFinderTree, MasksOptionsAndRecursion)
{
    TDuplicateFinder finder(QStringLiteral(":memory:"));
    finder.SetMaskToInclude(QStringLiteral("*.jpg"));
    Scan(finder);
    // The three are a/photo.jpg, b/copy of photo.jpg and c/photo.jpg.
    EXPECT_EQ(finder.ScanInfo().TotalFilesFound, 3u);
    // Folders whose files the mask left out still count them: not empty.
    List(finder, &TDuplicateFinder::ListEmptyFolders);
    EXPECT_EQ(Groups(finder, FRoot), (TGroupSet{{"emptydir", "emptydir2/deeper"}}));

    // The same value keeps the scan; a new one drops it.
    finder.SetRecursiveScan(true);
    EXPECT_TRUE(finder.DirAreScanned());
    finder.SetRecursiveScan(false);
    EXPECT_FALSE(finder.DirAreScanned());
    // With the scan dropped there is nothing to list from, so the call is refused until
    // ScanDirectory has run again.
    EXPECT_THROW(finder.ListDuplicatesByName(), std::runtime_error);

    // The include mask has to be cleared first. No .jpg lies directly in the root, so with the old
    // mask the count of 0 below would come out whatever the exclude mask did.
    finder.SetMaskToInclude({});
    finder.SetMaskToExclude(QStringLiteral("*.txt"));
    Scan(finder);
    TSQLiteTable folders = finder.Database().GetTable(QStringLiteral("SELECT NumberOfSubFoldersDirect FROM folders"));
    ASSERT_EQ(folders.Count(), 1); // not recursive: one row, no sub-folders counted
    EXPECT_EQ(folders.FieldAsInteger(0), 0);
    EXPECT_EQ(finder.ScanInfo().TotalFilesFound, 0u); // only empty1.txt lies in the root, and it is excluded

    // Hard links taken in when asked: the file is one row under one of its
    // two names, grouped with the real copy, never with itself.
    finder.SetRecursiveScan(true);
    finder.SetIgnoreHardLinks(false);
    finder.SetMaskToExclude({});
    Scan(finder);
    List(finder, &TDuplicateFinder::ListDuplicatesByContent);
    const TGroupSet groups = Groups(finder, FRoot);
    // Which of the two names gets the row depends on the order in which the folder is read, so
    // either is accepted.
    EXPECT_TRUE(groups.contains(QStringList{"h/link.dat", "h2/z.dat"}) || groups.contains(QStringList{"h/orig.dat", "h2/z.dat"}));
    EXPECT_FALSE(groups.contains(QStringList{"h/link.dat", "h/orig.dat", "h2/z.dat"}));

    // The name the mask takes is the one listed, whichever name comes first.
    TDuplicateFinder masked(QStringLiteral(":memory:"));
    masked.SetIgnoreHardLinks(false);
    // Only one of the two hard-linked names passes this mask. If link.dat were met first and used
    // up the file's single row before the mask was asked, orig.dat would be lost and no group
    // would form.
    masked.SetMaskToInclude(QStringLiteral("*orig.dat;*z.dat"));
    Scan(masked);
    List(masked, &TDuplicateFinder::ListDuplicatesByContent);
    EXPECT_EQ(Groups(masked, FRoot), (TGroupSet{{"h/orig.dat", "h2/z.dat"}}));
}

// Covers the control calls in the states where they could go wrong: a list before any scan, a
// pause without a worker, a second task during the first, and a stop while paused.
TEST_F(DupFinderTree, OneTaskAtATimeAndStopEndsAPausedTask)
{
    TDuplicateFinder finder(QStringLiteral(":memory:"));
    EXPECT_THROW(finder.ListDuplicatesByContent(), std::runtime_error); // no scan yet
    // Set up before the scan starts, so that no signal of its end can be missed.
    QSignalSpy ended(&finder, &TDuplicateFinder::TaskEnded);
    finder.Pause(); // no worker yet: nothing happens
    finder.ScanDirectory({FRoot.chopped(1)});
    // The pause keeps the task alive for the next check; a scan of so small a tree might otherwise
    // be over before the second ScanDirectory call.
    finder.Pause();
    EXPECT_THROW(finder.ScanDirectory({FRoot}), std::runtime_error);
    finder.Stop(); // returns although the worker was paused
    EXPECT_TRUE(finder.Thread()->IsFinished());
    // The spy's wait succeeds only on a signal that arrives while it waits, so TaskEnded has to
    // come through the event loop here and not from inside Stop().
    ASSERT_TRUE(ended.wait(5000));
    EXPECT_EQ(ended.first().first().value<TDupScanInfo>().Stage, fcsThreadTerminated);
}

// --- One file, one row ---------------------------------------------------------------

QByteArray Bytes(const QString &path) { return ZMPathToBytes(path); }

// Takes the path as bytes so that a test can create names that are not valid UTF-8, such as
// "report\xE9.txt".
void WriteRaw(const QByteArray &path, const QByteArray &content)
{
    QFile file;
    ASSERT_TRUE(ZMPosix::OpenFile(file, ZMPathFromBytes(path), QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(file.write(content), content.size());
}

// The target is stored as given: a relative one such as ".." is resolved from the folder that
// holds the link, not from the process's folder.
void Symlink(const QByteArray &target, const QByteArray &link)
{
    ASSERT_EQ(::symlink(target.constData(), link.constData()), 0) << link.toStdString();
}

// data/ holds three different files and a link "loop" back to data/; data2
// is a link to data/, outside/ lies beside the roots with a copy of one.bin.
class DupFinderRoots : public ::testing::Test
{
protected:
    // The three files under data/ have the same size but different seeds, so only one-copy.bin can
    // form a group with one of them, and from data/ it is reachable only through the link
    // "linked".
    void SetUp() override
    {
        ASSERT_TRUE(LoadSqliteLibrary());
        FRoot = ZMTest::NewTempFolder(QStringLiteral("roots"));
        ASSERT_TRUE(ZMTest::WriteFile(FRoot + "data/one.bin", RandomBytes(3000, 11)));
        ASSERT_TRUE(ZMTest::WriteFile(FRoot + "data/sub/two.bin", RandomBytes(3000, 12)));
        ASSERT_TRUE(ZMTest::WriteFile(FRoot + "data/sub/deep/three.bin", RandomBytes(3000, 13)));
        ASSERT_TRUE(ZMTest::WriteFile(FRoot + "outside/one-copy.bin", RandomBytes(3000, 11)));
        Symlink("..", Bytes(FRoot + "data/sub/loop"));
        Symlink(Bytes(FRoot + "data"), Bytes(FRoot + "data2"));
        Symlink(Bytes(FRoot + "outside"), Bytes(FRoot + "data/linked"));
    }

    // Scans the roots; the paths of the rows, relative to FRoot, sorted.
    QStringList Rows(TDuplicateFinder &finder, const QStringList &roots)
    {
        QStringList absolute;
        for (const QString &root : roots)
            absolute << FRoot + root;
        finder.ScanDirectory(absolute);
        // The method returns a value, and googletest's fatal assertions work only in void
        // functions, so this check cannot end the test.
        EXPECT_TRUE(finder.WaitForTask(20000));
        QStringList rows;
        for (TSQLiteTable t = finder.Database().GetTable(QStringLiteral("SELECT fullPath FROM files")); !t.Eof(); t.Next())
            rows << t.FieldAsString(0).mid(FRoot.size());
        rows.sort();
        return rows;
    }

    QString FRoot;
};

// Runs every way of reaching the files twice, by nesting, repetition, links or "..", and expects
// one row per file each time, whatever the order of the roots.
TEST_F(DupFinderRoots, EachFileIsOneRowHoweverItIsReached)
{
    const QStringList data = {"data/one.bin", "data/sub/deep/three.bin", "data/sub/two.bin"};
    // Roots and expected rows are relative to FRoot. Rows carry real paths even when the root is a
    // link: data2 yields "data/...". A link met inside a root keeps its place in the path, as in
    // data/linked/one-copy.bin.
    struct TCase
    {
        const char *What;
        QStringList Roots;
        bool FollowLinks;
        QStringList Expected;
    } cases[] = {
        {"a folder and its subfolder", {"data", "data/sub"}, false, data},
        {"the subfolder first", {"data/sub/deep", "data/sub", "data"}, false, data},
        {"the same folder twice", {"data", "data/"}, false, data},
        {"a folder and a link to it", {"data", "data2"}, false, data},
        {"a path through ..", {"data/sub/../", "data"}, false, data},
        {"links followed, with a loop", {"data", "data2"}, true,
         {"data/linked/one-copy.bin", "data/one.bin", "data/sub/deep/three.bin", "data/sub/two.bin"}},
        {"only a link to the folder", {"data2"}, false, data},
    };
    for (const TCase &c : cases) {
        TDuplicateFinder finder(QStringLiteral(":memory:"));
        // The option is the opposite of the case's field: ignoring links means not following them.
        finder.SetIgnoreReparsePoints(!c.FollowLinks);
        EXPECT_EQ(Rows(finder, c.Roots), c.Expected) << c.What;
        // The total must match the rows, so a file reached twice is not counted twice either: 4
        // with links followed, 3 otherwise.
        EXPECT_EQ(finder.ScanInfo().TotalFilesFound, quint64(c.Expected.size())) << c.What;
    }
}

// The second argument tells whether the scan is recursive. If it is, a root inside another is
// dropped, as the outer one covers it; if not, both stay, because scanning data/ alone would not
// reach data/sub. The results come out sorted, not in the order given.
TEST_F(DupFinderRoots, RootsAreRealPathsWithNoneInsideAnother)
{
    const QString real = FRoot + "data";
    EXPECT_EQ(DupScanRoots({FRoot + "data2", FRoot + "data/sub", real + "/"}, true), QStringList{real});
    EXPECT_EQ(DupScanRoots({FRoot + "data/sub", FRoot + "data2"}, false), (QStringList{real, real + "/sub"}));
    // "/" already ends with the separator, so a check that appended another would look for "//"
    // and find nothing inside it.
    EXPECT_EQ(DupScanRoots({"/", FRoot + "data"}, true), QStringList{"/"});
    // A name that only starts like another folder is not inside it.
    ASSERT_TRUE(QDir().mkpath(FRoot + "data b"));
    EXPECT_EQ(DupScanRoots({FRoot + "data b", real}, true), (QStringList{real, FRoot + "data b"}));
}

// Scans the same root twice with one finder, first with links ignored and then followed; the copy
// in outside/ turns up only the second time.
TEST_F(DupFinderRoots, TheLinkOptionFollowsFolderLinksOnlyWhenAsked)
{
    TDuplicateFinder finder(QStringLiteral(":memory:"));
    finder.ScanDirectory({FRoot + "data"});
    ASSERT_TRUE(finder.WaitForTask(20000));
    finder.ListDuplicatesByContent();
    ASSERT_TRUE(finder.WaitForTask(20000));
    EXPECT_EQ(finder.ResultList()->GetGroupCount(), 0); // the copy lies behind a link

    finder.SetIgnoreReparsePoints(false);
    finder.ScanDirectory({FRoot + "data"});
    ASSERT_TRUE(finder.WaitForTask(20000));
    finder.ListDuplicatesByContent();
    ASSERT_TRUE(finder.WaitForTask(20000));
    ASSERT_EQ(finder.ResultList()->GetGroupCount(), 1);
    EXPECT_EQ(Groups(finder, FRoot), (TGroupSet{{"data/linked/one-copy.bin", "data/one.bin"}}));
    // The loop back to data/ was listed once: data/ has one folder row.
    EXPECT_EQ(finder.Database().GetTable(QStringLiteral("SELECT id FROM folders")).Count(), 4);
}

// "report?.txt" is what a lossy conversion could make of the undecodable name. It has the same
// length but another content, so mixing up the two names would show in the groups.
TEST(DupRawNames, NamesDifferingInOneUndecodableByteStayTwoFiles)
{
    ASSERT_TRUE(LoadSqliteLibrary());
    const QString root = ZMTest::NewTempFolder(QStringLiteral("raw"));
    const QByteArray raw = Bytes(root) + "report\xE9.txt", question = Bytes(root) + "report?.txt";
    const QByteArray copy = Bytes(root) + "old/report\xE9.txt";
    ASSERT_TRUE(QDir().mkpath(root + "old"));
    WriteRaw(raw, RandomBytes(2000, 21));
    WriteRaw(question, RandomBytes(2000, 22));
    WriteRaw(copy, RandomBytes(2000, 21));
    TDuplicateFinder finder(QStringLiteral(":memory:"));
    finder.ScanDirectory({root});
    ASSERT_TRUE(finder.WaitForTask(20000));
    finder.ListDuplicatesByContent();
    ASSERT_TRUE(finder.WaitForTask(20000));
    ASSERT_EQ(finder.ResultList()->GetGroupCount(), 1);
    const TDuplicateGroup *group = finder.ResultList()->GetGroup(0);
    ASSERT_EQ(group->Count(), 2);
    // Compared as bytes and as a set: the order of the items does not matter, but each path must
    // lead back to exactly the bytes on the disk.
    QSet<QByteArray> paths = {Bytes(group->Item(0)->FullPath), Bytes(group->Item(1)->FullPath)};
    EXPECT_EQ(paths, (QSet<QByteArray>{raw, copy}));
    EXPECT_TRUE(ZMPathHasRawBytes(group->Item(0)->FileName));

    finder.ListDuplicatesByName();
    ASSERT_TRUE(finder.WaitForTask(20000));
    ASSERT_EQ(finder.ResultList()->GetGroupCount(), 1); // the two "report\xE9.txt", not "report?.txt"
    EXPECT_EQ(finder.ResultList()->GetGroup(0)->Count(), 2);
}

// Two paths to one file are not two copies, since removing the file behind one would lose the
// content of both. The answer is therefore false for the same path, a hard link and a symbolic
// link, and also when one file is missing.
TEST(DupRawNames, SameFileUnderTwoNamesIsNeverTheSameContent)
{
    const QString root = ZMTest::NewTempFolder(QStringLiteral("same"));
    ASSERT_TRUE(ZMTest::WriteFile(root + "a.txt", "content"));
    ASSERT_TRUE(ZMTest::WriteFile(root + "b.txt", "content"));
    ASSERT_EQ(::link(Bytes(root + "a.txt").constData(), Bytes(root + "hard.txt").constData()), 0);
    Symlink(Bytes(root + "a.txt"), Bytes(root + "soft.txt"));
    EXPECT_TRUE(DupSameContent(root + "a.txt", root + "b.txt"));
    EXPECT_FALSE(DupSameContent(root + "a.txt", root + "a.txt"));
    EXPECT_FALSE(DupSameContent(root + "hard.txt", root + "a.txt"));
    EXPECT_FALSE(DupSameContent(root + "a.txt", root + "soft.txt"));
    EXPECT_FALSE(DupSameContent(root + "a.txt", root + "gone.txt"));
}

// Checks that values travel as bound parameters, how text is compared, and that errors, dates and
// result codes come out as expected.
TEST(DupDatabase, ValuesAreBoundAndDatesRoundTrip)
{
    ASSERT_TRUE(LoadSqliteLibrary());
    TSQLiteDatabase db(QStringLiteral(":memory:"));
    db.ExecSQL(QStringLiteral("CREATE TABLE t (name TEXT COLLATE NOCASE, n INTEGER)"));
    // Each name would break a statement built by joining strings or a careless comparison: a quote
    // followed by SQL, a percent sign with double quotes, and letters outside ASCII.
    const QStringList names = {QStringLiteral("O'Brien'); DROP TABLE t; --"), QStringLiteral("100% \"x\""),
                               QString::fromUtf8("\xc3\x89t\xc3\xa9 \xe6\x97\xa5")};
    // 5,000,000,000 does not fit in 32 bits, so a binding or a read that narrowed the number would
    // change it.
    for (const QString &name : names)
        db.ExecSQL(QStringLiteral("INSERT INTO t VALUES (?, ?)"), {name, Q_INT64_C(5000000000)});
    for (const QString &name : names) {
        TSQLiteTable row = db.GetTable(QStringLiteral("SELECT name, n FROM t WHERE name = ?"), {name});
        ASSERT_EQ(row.Count(), 1) << name.toStdString();
        // The column is declared as "name": looking up a field by its name ignores case.
        EXPECT_EQ(row.FieldAsString(QStringLiteral("NAME")), name);
        EXPECT_EQ(row.FieldAsInteger(1), Q_INT64_C(5000000000));
    }
    // NOCASE folds ASCII only.
    EXPECT_EQ(db.GetTable(QStringLiteral("SELECT 1 FROM t WHERE name = ?"), {QStringLiteral("o'brien'); drop table t; --")}).Count(), 1);
    // Only the first letter differs in case, and as it is not ASCII the row is not found.
    EXPECT_EQ(db.GetTable(QStringLiteral("SELECT 1 FROM t WHERE name = ?"), {QString::fromUtf8("\xc3\xa9t\xc3\xa9 \xe6\x97\xa5")}).Count(), 0);
    // Names that are not UTF-8 are kept by their bytes, apart from look-alikes.
    const QString raw = ZMPathFromBytes("report\xE9.txt"), lookAlike = QStringLiteral("report?.txt");
    db.ExecSQL(QStringLiteral("INSERT INTO t VALUES (?, 1)"), {raw});
    db.ExecSQL(QStringLiteral("INSERT INTO t VALUES (?, 2)"), {lookAlike});
    TSQLiteTable rawRow = db.GetTable(QStringLiteral("SELECT name FROM t WHERE name = ?"), {raw});
    ASSERT_EQ(rawRow.Count(), 1);
    EXPECT_EQ(ZMPathToBytes(rawRow.FieldAsString(0)), QByteArray("report\xE9.txt"));
    // The look-alike has its own number, so reading 2 shows that the two names did not fall
    // together into one row.
    EXPECT_EQ(db.GetTable(QStringLiteral("SELECT n FROM t WHERE name = ?"), {lookAlike}).FieldAsInteger(0), 2);
    try {
        db.ExecSQL(QStringLiteral("INSERT INTO missing VALUES (1)"));
        FAIL() << "no error raised";
    } catch (const ESQLiteException &e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("SQL error or missing database")));
    }

    const QDateTime moment(QDate(2024, 2, 29), QTime(23, 5, 9, 750), Qt::LocalTime);
    EXPECT_EQ(DupDateTimeToStr(moment), QStringLiteral("20240229230509"));
    // The text has 14 digits, year to second, so the 750 milliseconds are lost on the way and must
    // be taken off before comparing.
    EXPECT_EQ(StrToDupDateTime(DupDateTimeToStr(moment)), moment.addMSecs(-750));
    // In turn: 13 digits, 15 digits, a month 13, and letters where the month belongs. Each must be
    // refused, not read as some other date.
    for (const char *bad : {"2024022923050", "202402292305091", "20241329230509", "2024ab29230509"})
        EXPECT_THROW(StrToDupDateTime(QString::fromLatin1(bad)), std::invalid_argument) << bad;
    EXPECT_EQ(SqliteResultCodeText(101), QStringLiteral("sqlite3_step() has finished executing"));
    EXPECT_EQ(SqliteResultCodeText(77), QStringLiteral("Unknown SQLite Error Code \"77\""));
}

// Runs one prepared statement many times, with a failure in between, and then reads everything
// back in the order of insertion.
TEST(DupDatabase, PreparedStatementsKeepBytesEmptyTextAndErrors)
{
    ASSERT_TRUE(LoadSqliteLibrary());
    TSQLiteDatabase db(QStringLiteral(":memory:"));
    // The UNIQUE column is there to make a later insert fail on purpose.
    db.ExecSQL(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT, n INTEGER UNIQUE)"));
    {
        TSQLiteStatement insert(db, "INSERT INTO t (name, n) VALUES (?, ?)");
        const QList<QByteArray> names = {"report\xE9.txt", "", "O'Brien'); DROP TABLE t; --"};
        for (int i = 0; i < names.size(); ++i) {
            // Parameters are numbered from 1, while the columns read further down are numbered
            // from 0.
            insert.Bind(1, names.at(i));
            insert.Bind(2, qint64(i));
            insert.Run();
        }
        insert.BindNull(1);
        insert.Bind(2, qint64(3));
        insert.Run();
        // A failed step says which statement failed, and the statement runs again.
        insert.Bind(2, qint64(1));
        // The value 1 already belongs to the second row, so the UNIQUE constraint fails this step
        // and no row is added.
        try {
            insert.Run();
            FAIL() << "no error raised";
        } catch (const ESQLiteException &e) {
            EXPECT_TRUE(e.Message().contains(QStringLiteral("INSERT INTO t"))) << e.Message().toStdString();
        }
        // Only the number is bound again. The name keeps its NULL from before the failure, which
        // is why the last two entries of the expected nulls are 1.
        insert.Bind(2, qint64(4));
        insert.Run();
    }
    // NULL is asked for in SQL because the text of a NULL column reads as empty too, so the name
    // alone could not tell the two apart.
    TSQLiteStatement read(db, "SELECT name, n, name IS NULL FROM t ORDER BY id");
    QList<QByteArray> names;
    QList<qint64> numbers, nulls;
    while (read.NextRow()) {
        // Copied at once, as SQLite keeps a column's text only until the next step.
        names << read.ColumnText(0).toByteArray();
        numbers << read.ColumnInt(1);
        nulls << read.ColumnInt(2);
    }
    EXPECT_EQ(names, (QList<QByteArray>{"report\xE9.txt", "", "O'Brien'); DROP TABLE t; --", "", ""}));
    EXPECT_EQ(numbers, (QList<qint64>{0, 1, 2, 3, 4}));
    EXPECT_EQ(nulls, (QList<qint64>{0, 0, 0, 1, 1})); // an empty text is not NULL
    // The statement is compiled in the constructor, so a missing table is reported there and not
    // at the first run.
    EXPECT_THROW(TSQLiteStatement(db, "SELECT * FROM missing"), ESQLiteException);
}

TEST(DupDatabase, FinderFilesAreTheirOwnAndStartEmpty)
{
    ASSERT_TRUE(LoadSqliteLibrary());
    // The paths of new databases are built below this global folder, so it is pointed at a
    // temporary one first.
    DataFolder = ZMTest::NewTempFolder(QStringLiteral("data"));
    const QString first = NewDupDatabasePath(), second = NewDupDatabasePath();
    ASSERT_TRUE(first.startsWith(DataFolder + QStringLiteral("DupFinderDB/")));
    EXPECT_NE(first, second);
    const QString root = ZMTest::NewTempFolder(QStringLiteral("one"));
    ASSERT_TRUE(ZMTest::WriteFile(root + "a.txt", "abc"));
    {
        // The inner scope destroys the finder, and with it its hold on the file, before the same
        // path is used again.
        TDuplicateFinder finder(first);
        finder.ScanDirectory({root});
        ASSERT_TRUE(finder.WaitForTask(10000));
        EXPECT_EQ(finder.Database().GetTable(QStringLiteral("SELECT id FROM files")).Count(), 1);
    }
    // Tables are dropped with the finder; a file left over is deleted first.
    ASSERT_TRUE(ZMTest::WriteFile(first, "not a database"));
    TDuplicateFinder again(first);
    again.ScanDirectory({root});
    ASSERT_TRUE(again.WaitForTask(10000));
    // One row, not two: nothing of the first finder's scan is left, and the junk written to the
    // path did not stop the new database.
    EXPECT_EQ(again.Database().GetTable(QStringLiteral("SELECT id FROM files")).Count(), 1);
    DeleteDupDatabaseFile(second);
    EXPECT_FALSE(QFile::exists(second));
}

// The loaded library is shared by the whole process, so the test unloads it first and loads the
// real one again at the end.
TEST(DupDatabase, AMissingLibraryOrEntryGivesAClearError)
{
    // A library that cannot be loaded: no entry point, and no database.
    QString error;
    UnloadSqliteLibrary();
    EXPECT_FALSE(LoadSqliteLibrary(QStringLiteral("/nonexistent/libsqlite3.so"), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(SqliteEntry(sqeOpen), nullptr);
    // Opening has to raise an error here; calling the empty entry point would crash the program.
    EXPECT_THROW(TSQLiteDatabase(QStringLiteral(":memory:")), ESQLiteException);
    // A library that lacks the entry points (the C library has none of them).
    ASSERT_TRUE(LoadSqliteLibrary(QStringLiteral("libc.so.6")));
    // Loading succeeds for any library that can be opened, so the entry points need this separate
    // check: both names asked for are reported missing.
    EXPECT_EQ(MissingSqliteEntries({sqeOpen, sqeStep}).size(), 2);
    try {
        TSQLiteDatabase db(QStringLiteral(":memory:"));
        FAIL() << "opened without entry points";
    } catch (const ESQLiteException &e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("sqlite3_open")));
    }
    UnloadSqliteLibrary();
    ASSERT_TRUE(LoadSqliteLibrary());
    EXPECT_NE(SqliteEntry(sqeBindInt64), nullptr);
}

} // namespace
