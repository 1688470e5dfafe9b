/*
 * Checks the file queries against real files, folders and links, built anew in a temporary folder
 * for each test. Most tests run a table of cases through one function and name the failing case in
 * the message. The two fixtures give the listing tests a flat folder and a tree, and Relative
 * shortens the full paths so the expected lists stay readable. Results are compared as ordered
 * lists, so the sort order is tested along with the contents. Nothing here starts QApplication or
 * sets up folders for the whole run; the helpers of ZMTest supply the paths.
 */
#include "Utils/libFileQueries.h"

#include "platform/uPathBytes.h"
#include "platform/uPosixFiles.h"
#include "zmTestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The system calls below want bytes in the file name encoding. The array converts to a char
// pointer by itself and lives until the call that uses it has ended.
QByteArray Native(const QString &path) { return QFile::encodeName(path); }

// The target is stored as written and need not exist. A relative one is read from the folder the
// link lies in, not from the process folder. False if the link's name is already taken.
bool MakeLink(const QString &target, const QString &link) { return ::symlink(Native(target), Native(link)) == 0; }

// b.txt, A.txt, folder Z, hidden .h, folder "notes.txt", link lz -> Z
QString FlatFixture()
{
    const QString root = ZMTest::NewTempFolder(QStringLiteral("flat"));
    ZMTest::WriteFile(root + QStringLiteral("b.txt"), "b");
    ZMTest::WriteFile(root + QStringLiteral("A.txt"), "a");
    ZMTest::WriteFile(root + QStringLiteral(".h"), "h");
    ZMTest::WriteFile(root + QStringLiteral("c.log"), "c");
    QDir().mkpath(root + QStringLiteral("Z"));
    // A folder named like a text file shows whether a mask is applied to folders as well as to
    // files.
    QDir().mkpath(root + QStringLiteral("notes.txt"));
    MakeLink(root + QStringLiteral("Z"), root + QStringLiteral("lz"));
    return root;
}

// a.txt, sub/b.txt, sub/d.log, sub/deep/c.TXT, .hid/e.txt,
// link -> sub, sub/loop -> root (would never end if followed), sub/file-link -> a.txt
QString TreeFixture()
{
    const QString root = ZMTest::NewTempFolder(QStringLiteral("tree"));
    ZMTest::WriteFile(root + QStringLiteral("a.txt"), "a");
    ZMTest::WriteFile(root + QStringLiteral("sub/b.txt"), "b");
    ZMTest::WriteFile(root + QStringLiteral("sub/d.log"), "d");
    ZMTest::WriteFile(root + QStringLiteral("sub/deep/c.TXT"), "c");
    ZMTest::WriteFile(root + QStringLiteral(".hid/e.txt"), "e");
    MakeLink(root + QStringLiteral("sub"), root + QStringLiteral("link"));
    // This link leads back up to the root, so a listing that followed it would find
    // sub/loop/sub/loop and so on.
    MakeLink(root, root + QStringLiteral("sub/loop"));
    MakeLink(QStringLiteral("../a.txt"), root + QStringLiteral("sub/file-link"));
    return root;
}

// A path outside the root is kept whole, so a stray result shows up in the comparison instead of
// being cut to something plausible. With root "/t/", "/t/sub/b.txt" becomes "sub/b.txt".
QStringList Relative(const QStringList &paths, const QString &root)
{
    QStringList out;
    for (const QString &p : paths)
        out << (p.startsWith(root) ? p.mid(root.size()) : p);
    return out;
}

} // namespace

// The result is a code: 0 for a folder made now, with its missing parents, 1 for one already
// there, 2 when the name belongs to a file, and 3 when it cannot be made, here because a parent is
// a file.
TEST(FileQueries, EnsureFolderExists)
{
    const QString root = ZMTest::NewTempFolder();
    ZMTest::WriteFile(root + QStringLiteral("file"), "x");
    struct TCase { QString Path; int Expected; };
    const TCase cases[] = {
        {root + QStringLiteral("file"), 2},
        {root, 1},
        {root + QStringLiteral("new/deeper/still"), 0},
        {root + QStringLiteral("file/below"), 3},
    };
    for (const auto &c : cases)
        EXPECT_EQ(EnsureFolderExists(c.Path), c.Expected) << c.Path.toStdString();
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("new/deeper/still")).isDir());
    // The refused cases must not have replaced the file that stood in the way.
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("file")).isFile());
}

// With ZeroForFolders set, a folder and a missing path both give 0, so only the other form can
// tell an empty file from no file.
TEST(FileQueries, SizesOfFilesFoldersLinksAndMissingPaths)
{
    const QString root = ZMTest::NewTempFolder();
    ZMTest::WriteFile(root + QStringLiteral("five"), "12345");
    QDir().mkpath(root + QStringLiteral("dir"));
    // A link's own size is the length of its target text: "five" has 4 characters, while the file
    // it names holds 5 bytes.
    MakeLink(QStringLiteral("five"), root + QStringLiteral("ln"));
    struct TCase { QString Name; bool ZeroForFolders; qint64 Expected; };
    const TCase cases[] = {
        {"five", false, 5}, {"five", true, 5},
        {"dir", false, -1}, {"dir", true, 0},
        {"missing", false, -1}, {"missing", true, 0},
        {"ln", false, 4}, // the link's own size
    };
    for (const auto &c : cases)
        EXPECT_EQ(GetFileSizeByName(root + c.Name, c.ZeroForFolders), c.Expected) << c.Name.toStdString();

    // A sparse file occupies nothing: 0 is a real answer, not a failure.
    QFile sparse(root + QStringLiteral("sparse"));
    // Growing the file by resize writes no data, so its 1 MiB is a hole and takes no blocks.
    ASSERT_TRUE(sparse.open(QIODevice::WriteOnly) && sparse.resize(1 << 20));
    sparse.close();
    ASSERT_TRUE(GetCompressedSize(root + QStringLiteral("sparse")).has_value());
    EXPECT_EQ(*GetCompressedSize(root + QStringLiteral("sparse")), 0);
    ZMTest::WriteFile(root + QStringLiteral("dense"), QByteArray(100000, 'x'));
    // Space is given out in whole blocks, so the answer may exceed the length. A missing answer
    // becomes 0 and fails the check.
    EXPECT_GE(GetCompressedSize(root + QStringLiteral("dense")).value_or(0), 100000);
    EXPECT_FALSE(GetCompressedSize(root + QStringLiteral("missing")).has_value());
    EXPECT_FALSE(GetCompressedSize(root + QStringLiteral("dir")).has_value());
}

TEST(FileQueries, VolumeSpace)
{
    const QString root = ZMTest::NewTempFolder();
    qint64 total = 0, free = 0;
    // A volume that has not answered within the short wait is "not ready" and
    // answers the next question from its late answer: a loaded machine may
    // need a second question.
    ASSERT_TRUE(QTest::qWaitFor([&] { return GetDriveSpace(root, total, free); }, 10000));
    EXPECT_GT(total, 0);
    EXPECT_GE(free, 0);
    EXPECT_LE(free, total);
    EXPECT_TRUE(QTest::qWaitFor([&] { return GetFreeDiskBytes(root) >= 0; }, 10000));
    // Failure is -1 and not 0, since a full volume really has 0 bytes free. That is why the wait
    // above accepts 0.
    EXPECT_EQ(GetFreeDiskBytes(QStringLiteral("/no/such/folder")), -1);
    EXPECT_FALSE(GetDriveSpace(QStringLiteral("/no/such/folder"), total, free));
    EXPECT_TRUE(QTest::qWaitFor([] { return IsDriveReady(QStringLiteral("/")); }, 10000));
    EXPECT_FALSE(IsDriveReady(QStringLiteral("/no/such/mount")));
}

TEST(FileQueries, LinksAndHardLinks)
{
    const QString root = ZMTest::NewTempFolder();
    ZMTest::WriteFile(root + QStringLiteral("file"), "x");
    QDir().mkpath(root + QStringLiteral("dir/sub1"));
    QDir().mkpath(root + QStringLiteral("dir/sub2"));
    MakeLink(root + QStringLiteral("dir"), root + QStringLiteral("dirlink"));
    // The target is never made. The link must still be reported, which works only if the query
    // looks at the link itself and does not follow it.
    MakeLink(root + QStringLiteral("gone"), root + QStringLiteral("broken"));
    struct TCase { const char *Name; bool Link; };
    const TCase cases[] = {{"file", false}, {"dir", false}, {"dirlink", true}, {"broken", true}, {"missing", false}};
    for (const auto &c : cases) {
        const QString path = root + QString::fromLatin1(c.Name);
        EXPECT_EQ(IsReparsePoint(path), c.Link) << c.Name;
        EXPECT_EQ(IsSymbolicLink(path), c.Link) << c.Name;
        EXPECT_EQ(GetReparseTag(path), c.Link ? IO_REPARSE_TAG_SYMLINK : 0u) << c.Name;
        EXPECT_FALSE(IsJunctionPoint(path)) << c.Name;
    }
    EXPECT_FALSE(HasMultipleHardLinks(root + QStringLiteral("file")));
    // A hard link is a second name for the same file, so the count rises to 2 and both names are
    // equal. Removing either brings it back to 1.
    ASSERT_EQ(::link(Native(root + QStringLiteral("file")), Native(root + QStringLiteral("second"))), 0);
    EXPECT_TRUE(HasMultipleHardLinks(root + QStringLiteral("file")));
    QFile::remove(root + QStringLiteral("second"));
    EXPECT_FALSE(HasMultipleHardLinks(root + QStringLiteral("file")));
    // A folder's count can rise through its own "." and the ".." of each subfolder, here 2 + 2, so
    // the count alone must not decide.
    EXPECT_FALSE(HasMultipleHardLinks(root + QStringLiteral("dir"))); // link count 4, still one name
    EXPECT_FALSE(IsShortNameCreationEnabled(root));
}

TEST(FileQueries, ListFolderEntries)
{
    const QString root = FlatFixture();
    struct TCase { QString Mask; bool Folders, Hidden, Files; QStringList Expected; };
    // Folders come before files, and each group is sorted without regard to case: "notes.txt"
    // stands before "Z". The mask "*.*" also takes names without a dot, such as "lz", and a link
    // to a folder counts as a folder.
    const TCase cases[] = {
        {"*", true, false, true, {"lz", "notes.txt", "Z", "A.txt", "b.txt", "c.log"}},
        {"*.*", true, true, true, {"lz", "notes.txt", "Z", ".h", "A.txt", "b.txt", "c.log"}},
        {"*.TXT", true, false, true, {"notes.txt", "A.txt", "b.txt"}}, // the mask filters folders here
        {"*", false, false, true, {"A.txt", "b.txt", "c.log"}},
        {"*", true, false, false, {"lz", "notes.txt", "Z"}},
        {"?.txt", true, false, true, {"A.txt", "b.txt"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ListFolderEntries(root, c.Mask, c.Folders, nullptr, c.Hidden, false, c.Files), c.Expected)
            << c.Mask.toStdString();
    // The sixth argument asks for full paths instead of names. The folder is given without its
    // final slash here, and the result must still have exactly one between folder and name.
    EXPECT_EQ(ListFolderEntries(root.chopped(1), QStringLiteral("b*"), true, nullptr, false, true, true),
              QStringList{root + QStringLiteral("b.txt")});
    EXPECT_TRUE(ListFolderEntries(root + QStringLiteral("missing"), QStringLiteral("*"), true, nullptr, true, true, true).isEmpty());

    int calls = 0;
    const QStringList stopped = ListFolderEntries(root, QStringLiteral("*"), true,
        [&](const QString &folder, int folders, int files, bool &stop) {
            EXPECT_EQ(folder, root);
            // The two counts are running totals, and the callback comes once for each entry taken,
            // so their sum grows by one per call.
            EXPECT_EQ(folders + files, ++calls);
            stop = calls == 2;
        }, false, false, true);
    EXPECT_EQ(calls, 2);
    // The entry reported in the call that sets stop is still part of the result: stopping at call
    // 2 leaves two entries.
    EXPECT_EQ(stopped.size(), 2);
}

TEST(FileQueries, ListFilesRecursiveDescendsEveryFolderButNoLink)
{
    const QString root = TreeFixture();
    // The mask ignores case, so "c.TXT" is found, and it does not keep the search out of "sub",
    // whose name does not match.
    EXPECT_EQ(Relative(ListFilesRecursive(root, QStringLiteral("*.txt"), false, nullptr, false, true), root),
              (QStringList{"a.txt", "sub/b.txt", "sub/deep/c.TXT"}));
    // Unlike in ListFolderEntries, folders are listed here even if the mask does not fit them.
    // Both folder links appear as items, but nothing below them does.
    EXPECT_EQ(Relative(ListFilesRecursive(root, QStringLiteral("*.txt"), true, nullptr, true, true), root),
              (QStringList{".hid", ".hid/e.txt", "a.txt", "link", "sub", "sub/b.txt", "sub/deep", "sub/deep/c.TXT", "sub/loop"}));
    // A link to a file is a file item; a link to a folder a folder item.
    EXPECT_EQ(Relative(ListFilesRecursive(root, QStringLiteral("*"), false, nullptr, false, true), root),
              (QStringList{"a.txt", "sub/b.txt", "sub/d.log", "sub/deep/c.TXT", "sub/file-link"}));
    EXPECT_EQ(Relative(ListFilesRecursive(root, QStringLiteral("*"), true, nullptr, false, false), root),
              (QStringList{"link", "sub", "sub/deep", "sub/loop"}));

    QStringList announced;
    const QStringList stopped = ListFilesRecursive(root, QStringLiteral("*"), false,
        [&](const QString &folder, int folders, int files, bool &stop) {
            // Both counts at zero mark the entry into a folder, before any of its items. Root and
            // "sub/" are announced once each.
            if (folders == 0 && files == 0)
                announced << folder;
            stop = announced.size() == 2;
        }, false, true);
    EXPECT_EQ(announced, (QStringList{root, root + QStringLiteral("sub/")}));
    // Stopping on entry to "sub/" keeps what was found before it and takes nothing from it.
    EXPECT_EQ(Relative(stopped, root), QStringList{"a.txt"});
}

TEST(FileQueries, FilesHaveSameContent)
{
    const QString root = ZMTest::NewTempFolder();
    // The 17 bytes beyond 3 MiB make the length odd, so reading in blocks of any even size ends
    // with a short block.
    QByteArray big(3 * 1024 * 1024 + 17, '\0');
    // The first term alone repeats every 256 bytes. The second shifts the pattern every 1000
    // bytes, so blocks mixed up or read twice would be noticed.
    for (int i = 0; i < big.size(); ++i)
        big[i] = char(i * 7 + i / 1000);
    QByteArray changed = big;
    // One byte past the first MiB differs while the length stays the same, so only comparing the
    // content can find it.
    changed[1024 * 1024 + 5] = char(changed[1024 * 1024 + 5] + 1);
    const struct { const char *Name; QByteArray Content; } files[] = {
        {"empty1", {}}, {"empty2", {}}, {"big", big}, {"copy", big}, {"changed", changed}, {"longer", big + 'x'},
    };
    for (const auto &f : files)
        ZMTest::WriteFile(root + QString::fromLatin1(f.Name), f.Content);
    struct TCase { const char *A, *B; bool Same; };
    const TCase cases[] = {
        {"empty1", "empty2", true}, {"big", "copy", true}, {"big", "changed", false},
        {"big", "longer", false}, {"longer", "big", false}, {"empty1", "big", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FilesHaveSameContent(root + c.A, root + c.B), c.Same) << c.A << " " << c.B;
    // A file that cannot be opened is an error for the caller, not an answer of "different".
    EXPECT_THROW(FilesHaveSameContent(root + QStringLiteral("big"), root + QStringLiteral("missing")), EZMFileError);
    // A folder cannot be read as a file: never "the same".
    QDir().mkpath(root + QStringLiteral("d1"));
    QDir().mkpath(root + QStringLiteral("d2"));
    // Starting from true means that only a returned false or the exception can make the test pass;
    // either is accepted.
    bool same = true;
    try {
        same = FilesHaveSameContent(root + QStringLiteral("d1"), root + QStringLiteral("d2"));
    } catch (const EZMFileError &) {
        same = false;
    }
    EXPECT_FALSE(same);
}

