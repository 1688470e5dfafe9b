#include "Utils/libFileQueries.h"
#include "Utils/uZMJob.h"

#include "platform/uPathBytes.h"
#include "platform/uPosixFiles.h"
#include "platform/uTrash.h"
#include "zmTestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray Native(const QString &path) { return QFile::encodeName(path); }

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
    MakeLink(root, root + QStringLiteral("sub/loop"));
    MakeLink(QStringLiteral("../a.txt"), root + QStringLiteral("sub/file-link"));
    return root;
}

QStringList Relative(const QStringList &paths, const QString &root)
{
    QStringList out;
    for (const QString &p : paths)
        out << (p.startsWith(root) ? p.mid(root.size()) : p);
    return out;
}

} // namespace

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
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("file")).isFile());
}

TEST(FileQueries, SizesOfFilesFoldersLinksAndMissingPaths)
{
    const QString root = ZMTest::NewTempFolder();
    ZMTest::WriteFile(root + QStringLiteral("five"), "12345");
    QDir().mkpath(root + QStringLiteral("dir"));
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
    ASSERT_TRUE(sparse.open(QIODevice::WriteOnly) && sparse.resize(1 << 20));
    sparse.close();
    ASSERT_TRUE(GetCompressedSize(root + QStringLiteral("sparse")).has_value());
    EXPECT_EQ(*GetCompressedSize(root + QStringLiteral("sparse")), 0);
    ZMTest::WriteFile(root + QStringLiteral("dense"), QByteArray(100000, 'x'));
    EXPECT_GE(GetCompressedSize(root + QStringLiteral("dense")).value_or(0), 100000);
    EXPECT_FALSE(GetCompressedSize(root + QStringLiteral("missing")).has_value());
    EXPECT_FALSE(GetCompressedSize(root + QStringLiteral("dir")).has_value());
}

TEST(FileQueries, VolumeSpace)
{
    const QString root = ZMTest::NewTempFolder();
    qint64 total = 0, free = 0;
    ASSERT_TRUE(GetDriveSpace(root, total, free));
    EXPECT_GT(total, 0);
    EXPECT_GE(free, 0);
    EXPECT_LE(free, total);
    EXPECT_GE(GetFreeDiskBytes(root), 0);
    EXPECT_EQ(GetFreeDiskBytes(QStringLiteral("/no/such/folder")), -1);
    EXPECT_FALSE(GetDriveSpace(QStringLiteral("/no/such/folder"), total, free));
    EXPECT_TRUE(IsDriveReady(QStringLiteral("/")));
    EXPECT_FALSE(IsDriveReady(QStringLiteral("/no/such/mount")));
}

TEST(FileQueries, LinksAndHardLinks)
{
    const QString root = ZMTest::NewTempFolder();
    ZMTest::WriteFile(root + QStringLiteral("file"), "x");
    QDir().mkpath(root + QStringLiteral("dir/sub1"));
    QDir().mkpath(root + QStringLiteral("dir/sub2"));
    MakeLink(root + QStringLiteral("dir"), root + QStringLiteral("dirlink"));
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
    ASSERT_EQ(::link(Native(root + QStringLiteral("file")), Native(root + QStringLiteral("second"))), 0);
    EXPECT_TRUE(HasMultipleHardLinks(root + QStringLiteral("file")));
    QFile::remove(root + QStringLiteral("second"));
    EXPECT_FALSE(HasMultipleHardLinks(root + QStringLiteral("file")));
    EXPECT_FALSE(HasMultipleHardLinks(root + QStringLiteral("dir"))); // link count 4, still one name
    EXPECT_FALSE(IsShortNameCreationEnabled(root));
}

TEST(FileQueries, ListFolderEntries)
{
    const QString root = FlatFixture();
    struct TCase { QString Mask; bool Folders, Hidden, Files; QStringList Expected; };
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
    EXPECT_EQ(ListFolderEntries(root.chopped(1), QStringLiteral("b*"), true, nullptr, false, true, true),
              QStringList{root + QStringLiteral("b.txt")});
    EXPECT_TRUE(ListFolderEntries(root + QStringLiteral("missing"), QStringLiteral("*"), true, nullptr, true, true, true).isEmpty());

    int calls = 0;
    const QStringList stopped = ListFolderEntries(root, QStringLiteral("*"), true,
        [&](const QString &folder, int folders, int files, bool &stop) {
            EXPECT_EQ(folder, root);
            EXPECT_EQ(folders + files, ++calls);
            stop = calls == 2;
        }, false, false, true);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(stopped.size(), 2);
}

TEST(FileQueries, ListFilesRecursiveDescendsEveryFolderButNoLink)
{
    const QString root = TreeFixture();
    EXPECT_EQ(Relative(ListFilesRecursive(root, QStringLiteral("*.txt"), false, nullptr, false, true), root),
              (QStringList{"a.txt", "sub/b.txt", "sub/deep/c.TXT"}));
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
            if (folders == 0 && files == 0)
                announced << folder;
            stop = announced.size() == 2;
        }, false, true);
    EXPECT_EQ(announced, (QStringList{root, root + QStringLiteral("sub/")}));
    EXPECT_EQ(Relative(stopped, root), QStringList{"a.txt"});
}

TEST(FileQueries, FilesHaveSameContent)
{
    const QString root = ZMTest::NewTempFolder();
    QByteArray big(3 * 1024 * 1024 + 17, '\0');
    for (int i = 0; i < big.size(); ++i)
        big[i] = char(i * 7 + i / 1000);
    QByteArray changed = big;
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
    EXPECT_THROW(FilesHaveSameContent(root + QStringLiteral("big"), root + QStringLiteral("missing")), EZMFileError);
    // A folder cannot be read as a file: never "the same".
    QDir().mkpath(root + QStringLiteral("d1"));
    QDir().mkpath(root + QStringLiteral("d2"));
    bool same = true;
    try {
        same = FilesHaveSameContent(root + QStringLiteral("d1"), root + QStringLiteral("d2"));
    } catch (const EZMFileError &) {
        same = false;
    }
    EXPECT_FALSE(same);
}

// --- shell file operation ----------------------------------------------------

class ShellOperation : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FRoot = ZMTest::NewTempFolder(QStringLiteral("op"));
        FSrc = FRoot + QStringLiteral("src/");
        FDst = FRoot + QStringLiteral("dst/");
        ZMTest::WriteFile(FSrc + QStringLiteral("one.txt"), "one");
        ZMTest::WriteFile(FSrc + QStringLiteral("tree/inner/deep.txt"), "deep");
        ZMTest::WriteFile(FSrc + QStringLiteral("tree/.hidden"), "h");
        MakeLink(QStringLiteral("inner"), FSrc + QStringLiteral("tree/rel-link"));
        QDir().mkpath(FDst);
        SetShellOperationQuestion([this](const QString &text, unsigned) {
            FAsked << text;
            return FAnswer;
        });
    }
    void TearDown() override { SetShellOperationQuestion(nullptr); }

    QString FRoot, FSrc, FDst;
    QStringList FAsked;
    int FAnswer = 6;
};

TEST_F(ShellOperation, NamesThatAreNotUtf8AreCopiedMovedAndTrashedUnderTheirOwnBytes)
{
    const QByteArray src = ZMPathToBytes(FSrc), dst = ZMPathToBytes(FDst);
    ASSERT_EQ(::mkdir((src + "d\xe9j\xe0").constData(), 0755), 0);
    auto write = [](const QByteArray &path, const QByteArray &content) {
        QFile file;
        return ZMPosix::OpenFile(file, ZMPathFromBytes(path), QIODevice::WriteOnly) && file.write(content) == content.size();
    };
    ASSERT_TRUE(write(src + "d\xe9j\xe0/f\xfc.txt", "inner"));
    ASSERT_TRUE(write(src + "caf\xe9", "e-acute"));
    ASSERT_TRUE(write(src + "caf\xe8", "e-grave"));
    auto read = [](const QByteArray &path) {
        QFile file;
        return ZMPosix::OpenFile(file, ZMPathFromBytes(path), QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    };
    const QStringList sources{ZMPathFromBytes(src + "d\xe9j\xe0"), ZMPathFromBytes(src + "caf\xe9")};
    ASSERT_TRUE(ShellFileOperation(sources, {FDst}, FO_COPY, FOF_SILENT | FOF_NOCONFIRMATION));
    EXPECT_EQ(read(dst + "d\xe9j\xe0/f\xfc.txt"), "inner");
    EXPECT_EQ(read(dst + "caf\xe9"), "e-acute");
    EXPECT_EQ(ListFolderEntries(FDst, QStringLiteral("caf?"), false, {}, false, false, true),
              QStringList{ZMPathFromBytes("caf\xe9")});

    ASSERT_TRUE(ShellFileOperation({ZMPathFromBytes(src + "caf\xe8")}, {FDst}, FO_MOVE, FOF_SILENT | FOF_NOCONFIRMATION));
    EXPECT_EQ(read(dst + "caf\xe8"), "e-grave");
    EXPECT_EQ(read(dst + "caf\xe9"), "e-acute"); // its one-byte neighbour untouched
    EXPECT_FALSE(ZMPosix::Exists(ZMPathFromBytes(src + "caf\xe8")));
    EXPECT_TRUE(FilesHaveSameContent(ZMPathFromBytes(src + "caf\xe9"), ZMPathFromBytes(dst + "caf\xe9")));

    ASSERT_TRUE(ShellFileOperation({ZMPathFromBytes(dst + "d\xe9j\xe0")}, {}, FO_DELETE,
                                   FOF_SILENT | FOF_NOCONFIRMATION | FOF_ALLOWUNDO));
    EXPECT_FALSE(ZMPosix::Exists(ZMPathFromBytes(dst + "d\xe9j\xe0")));
    bool trashed = false;
    for (const TTrashItem &item : ListAllTrash())
        trashed |= ZMPathToBytes(item.OriginalPath) == dst + "d\xe9j\xe0";
    EXPECT_TRUE(trashed);
    EXPECT_TRUE(FAsked.isEmpty()) << FAsked.join('|').toStdString();
}

TEST_F(ShellOperation, CopyKeepsSourcesAndLinksAsLinks)
{
    ASSERT_TRUE(ShellFileOperation({FSrc + QStringLiteral("one.txt"), FSrc + QStringLiteral("tree")}, {FDst}, FO_COPY,
                                   FOF_SILENT | FOF_NOCONFIRMATION));
    EXPECT_EQ(ZMTest::ReadFile(FDst + QStringLiteral("one.txt")), "one");
    EXPECT_EQ(ZMTest::ReadFile(FDst + QStringLiteral("tree/inner/deep.txt")), "deep");
    EXPECT_EQ(ZMTest::ReadFile(FDst + QStringLiteral("tree/.hidden")), "h");
    EXPECT_EQ(QFile::symLinkTarget(FDst + QStringLiteral("tree/rel-link")), FDst + QStringLiteral("tree/inner"));
    EXPECT_TRUE(QFileInfo::exists(FSrc + QStringLiteral("one.txt")));
    EXPECT_TRUE(FAsked.isEmpty());
    // Save-as: one item to a new name.
    ASSERT_TRUE(ShellFileOperation({FSrc + QStringLiteral("one.txt")}, {FDst + QStringLiteral("renamed.txt")}, FO_COPY, 0x14));
    EXPECT_EQ(ZMTest::ReadFile(FDst + QStringLiteral("renamed.txt")), "one");
    // A copy onto itself gets a free name.
    ASSERT_TRUE(ShellFileOperation({FSrc + QStringLiteral("one.txt")}, {FSrc}, FO_COPY, 0x14));
    EXPECT_EQ(ZMTest::ReadFile(FSrc + QStringLiteral("one (2).txt")), "one");
}

TEST_F(ShellOperation, ReplacingAsksUnlessTold)
{
    ZMTest::WriteFile(FDst + QStringLiteral("one.txt"), "old");
    struct TCase { quint32 Flags; int Answer; bool Result; QByteArray Content; int Questions; };
    const TCase cases[] = {
        {FOF_SILENT, 7, true, "old", 1},                        // No: kept, not an error
        {FOF_SILENT, 2, false, "old", 1},                       // Cancel: the operation fails
        {FOF_SILENT, 6, true, "one", 1},                        // Yes: replaced
    };
    for (const auto &c : cases) {
        ZMTest::WriteFile(FDst + QStringLiteral("one.txt"), "old");
        FAsked.clear();
        FAnswer = c.Answer;
        EXPECT_EQ(ShellFileOperation({FSrc + QStringLiteral("one.txt")}, {FDst}, FO_COPY, c.Flags), c.Result);
        EXPECT_EQ(ZMTest::ReadFile(FDst + QStringLiteral("one.txt")), c.Content);
        EXPECT_EQ(FAsked.size(), c.Questions);
    }
    ZMTest::WriteFile(FDst + QStringLiteral("one.txt"), "old");
    ASSERT_TRUE(ShellFileOperation({FSrc + QStringLiteral("one.txt")}, {FDst}, FO_COPY, FOF_SILENT | FOF_RENAMEONCOLLISION));
    EXPECT_EQ(ZMTest::ReadFile(FDst + QStringLiteral("one.txt")), "old");
    EXPECT_EQ(ZMTest::ReadFile(FDst + QStringLiteral("one (2).txt")), "one");
    EXPECT_FALSE(QFileInfo::exists(FDst + QStringLiteral("one.txt.zmpart~")));
}

TEST_F(ShellOperation, CopyNeverTouchesAFileNamedLikeItsWorkingCopy)
{
    // The copy is written under a temporary name beside the target: a user's
    // file that happens to have that name stays as it was.
    const QString bystander = FDst + QStringLiteral("one.txt.zmpart~");
    ZMTest::WriteFile(bystander, "keep me");
    ASSERT_TRUE(ShellFileOperation({FSrc + QStringLiteral("one.txt")}, {FDst}, FO_COPY, FOF_SILENT | FOF_NOCONFIRMATION));
    EXPECT_EQ(ZMTest::ReadFile(FDst + QStringLiteral("one.txt")), "one");
    EXPECT_EQ(ZMTest::ReadFile(bystander), "keep me");
    EXPECT_EQ(QDir(FDst).entryList(QDir::Files | QDir::Hidden).size(), 2); // no working copy left behind
}

TEST_F(ShellOperation, MoveMergesFoldersAndKeepsWhatWasNotReplaced)
{
    ZMTest::WriteFile(FDst + QStringLiteral("tree/inner/deep.txt"), "keep me");
    ZMTest::WriteFile(FDst + QStringLiteral("tree/other.txt"), "other");
    FAnswer = 7; // do not replace deep.txt
    EXPECT_TRUE(ShellFileOperation({FSrc + QStringLiteral("tree")}, {FDst}, FO_MOVE, FOF_SILENT));
    EXPECT_EQ(ZMTest::ReadFile(FDst + QStringLiteral("tree/inner/deep.txt")), "keep me");
    EXPECT_EQ(ZMTest::ReadFile(FDst + QStringLiteral("tree/other.txt")), "other");
    EXPECT_EQ(ZMTest::ReadFile(FDst + QStringLiteral("tree/.hidden")), "h");
    // The skipped file stays at its source; nothing is lost.
    EXPECT_EQ(ZMTest::ReadFile(FSrc + QStringLiteral("tree/inner/deep.txt")), "deep");
    EXPECT_FALSE(QFileInfo::exists(FSrc + QStringLiteral("tree/.hidden")));

    ASSERT_TRUE(ShellFileOperation({FSrc + QStringLiteral("one.txt")}, {FDst}, FO_MOVE, 0x14));
    EXPECT_FALSE(QFileInfo::exists(FSrc + QStringLiteral("one.txt")));
    EXPECT_EQ(ZMTest::ReadFile(FDst + QStringLiteral("one.txt")), "one");
}

TEST_F(ShellOperation, RefusesFolderIntoItselfAndFolderOverFile)
{
    EXPECT_FALSE(ShellFileOperation({FSrc + QStringLiteral("tree")}, {FSrc + QStringLiteral("tree/inner")}, FO_COPY, 0x14));
    EXPECT_FALSE(QFileInfo::exists(FSrc + QStringLiteral("tree/inner/tree")));
    ZMTest::WriteFile(FDst + QStringLiteral("tree"), "a file");
    EXPECT_FALSE(ShellFileOperation({FSrc + QStringLiteral("tree")}, {FDst}, FO_MOVE, 0x14));
    EXPECT_EQ(ZMTest::ReadFile(FDst + QStringLiteral("tree")), "a file");
    EXPECT_TRUE(QFileInfo(FSrc + QStringLiteral("tree/inner")).isDir());
}

TEST_F(ShellOperation, DeleteAsksThenDeletesOrTrashes)
{
    FAnswer = 7;
    EXPECT_FALSE(ShellFileOperation({FSrc + QStringLiteral("one.txt")}, {}, FO_DELETE, 0));
    EXPECT_EQ(FAsked.size(), 1);
    EXPECT_TRUE(QFileInfo::exists(FSrc + QStringLiteral("one.txt")));

    // The link inside the tree is removed as a link; its target outside survives.
    ZMTest::WriteFile(FRoot + QStringLiteral("outside/keep.txt"), "k");
    MakeLink(FRoot + QStringLiteral("outside"), FSrc + QStringLiteral("tree/out-link"));
    ASSERT_TRUE(ShellFileOperation({FSrc + QStringLiteral("tree")}, {}, FO_DELETE, 0x14));
    EXPECT_FALSE(QFileInfo::exists(FSrc + QStringLiteral("tree")));
    EXPECT_EQ(ZMTest::ReadFile(FRoot + QStringLiteral("outside/keep.txt")), "k");

    ASSERT_TRUE(ShellFileOperation({FSrc + QStringLiteral("one.txt")}, {}, FO_DELETE, 0x14 | FOF_ALLOWUNDO));
    EXPECT_FALSE(QFileInfo::exists(FSrc + QStringLiteral("one.txt")));
    bool trashed = false;
    for (const TTrashItem &item : ListAllTrash())
        trashed |= item.OriginalPath == FSrc + QStringLiteral("one.txt");
    EXPECT_TRUE(trashed);
}

TEST_F(ShellOperation, RenameAndPairwiseTargets)
{
    ASSERT_TRUE(ShellFileOperation({FSrc + QStringLiteral("one.txt")}, {FSrc + QStringLiteral("two.txt")}, FO_RENAME, 0x14));
    EXPECT_EQ(ZMTest::ReadFile(FSrc + QStringLiteral("two.txt")), "one");
    ZMTest::WriteFile(FSrc + QStringLiteral("three.txt"), "3");
    ASSERT_TRUE(ShellFileOperation({FSrc + QStringLiteral("two.txt"), FSrc + QStringLiteral("three.txt")},
                                   {FDst + QStringLiteral("a.txt"), FDst + QStringLiteral("b.txt")}, FO_COPY,
                                   0x14 | FOF_MULTIDESTFILES));
    EXPECT_EQ(ZMTest::ReadFile(FDst + QStringLiteral("a.txt")), "one");
    EXPECT_EQ(ZMTest::ReadFile(FDst + QStringLiteral("b.txt")), "3");
    EXPECT_FALSE(ShellFileOperation({FSrc + QStringLiteral("missing")}, {FDst}, FO_COPY, 0x14));
    EXPECT_FALSE(ShellFileOperation({}, {FDst}, FO_COPY, 0x14));
}

// --- the same operation as a job -----------------------------------------------

namespace {

TZMJobResult WaitForJob(TZMJob &job)
{
    QSignalSpy finished(&job, &TZMJob::Finished);
    if (!job.IsFinished())
        finished.wait(10000);
    EXPECT_TRUE(job.Wait(10000));
    return job.Result();
}

} // namespace

TEST_F(ShellOperation, JobAsksAboutAnExistingTargetThroughTheJob)
{
    struct TCase
    {
        int Answer; // file-operation answer code
        TZMJobCode Result;
        QByteArray Target;
        bool TreeCopied;
    };
    const TCase cases[] = {
        {5, TZMJobCode::Done, "one", true},      // Yes: replaced
        {6, TZMJobCode::Skipped, "old", true},   // No: kept, the rest goes on
        {2, TZMJobCode::Cancelled, "old", false}, // Cancel: nothing after it
    };
    for (const TCase &c : cases) {
        QDir(FDst).removeRecursively();
        ZMTest::WriteFile(FDst + QStringLiteral("one.txt"), "old");
        std::unique_ptr<TZMJob> job(StartShellFileOperation({FSrc + QStringLiteral("one.txt"), FSrc + QStringLiteral("tree")},
                                                            {FDst}, FO_COPY, FOF_SILENT));
        QList<TZMQuestion> questions;
        QObject::connect(job.get(), &TZMJob::QuestionAsked, job.get(), [&](const TZMQuestion &q) {
            questions << q;
            job->Answer({c.Answer, {}});
        });
        EXPECT_EQ(WaitForJob(*job).Code, c.Result) << c.Answer;
        ASSERT_EQ(questions.size(), 1) << c.Answer;
        EXPECT_EQ(questions[0].Type, 3);     // a confirmation
        EXPECT_EQ(questions[0].Buttons, 11u); // Yes, No, Cancel
        EXPECT_TRUE(questions[0].Text.contains(FDst + QStringLiteral("one.txt")));
        EXPECT_EQ(ZMTest::ReadFile(FDst + QStringLiteral("one.txt")), c.Target) << c.Answer;
        EXPECT_EQ(QFileInfo::exists(FDst + QStringLiteral("tree/inner/deep.txt")), c.TreeCopied) << c.Answer;
    }
    EXPECT_TRUE(FAsked.isEmpty()) << "a job never asks through the calling thread's hook";
}

TEST_F(ShellOperation, JobPausedMidCopyHoldsAndCancelStopsIt)
{
    const QStringList names{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")};
    QStringList sources;
    for (const QString &name : names) {
        ZMTest::WriteFile(FSrc + name, name.toUtf8());
        sources << FSrc + name;
    }
    ZMTest::WriteFile(FDst + QStringLiteral("b"), "old");
    TZMJob *job = StartShellFileOperation(sources, {FDst}, FO_COPY, FOF_SILENT);
    std::unique_ptr<TZMJob> owner(job);
    // The question about "b" is the moment to pause: the worker replaces "b"
    // and then holds at the next item.
    QObject::connect(job, &TZMJob::QuestionAsked, job, [job](const TZMQuestion &) {
        job->SetPaused(true);
        job->Answer({5, {}});
    });
    QSignalSpy asked(job, &TZMJob::QuestionAsked);
    ASSERT_TRUE(asked.wait(10000));
    for (int i = 0; i < 100 && ZMTest::ReadFile(FDst + QStringLiteral("b")) != "b"; ++i)
        QTest::qWait(20);
    QTest::qWait(100);
    EXPECT_EQ(ZMTest::ReadFile(FDst + QStringLiteral("b")), "b");
    EXPECT_FALSE(QFileInfo::exists(FDst + QStringLiteral("c"))) << "paused: the next item waits";
    EXPECT_FALSE(job->IsFinished());
    EXPECT_EQ(job->Progress().CurrentItem, FSrc + QStringLiteral("b"));

    job->Cancel();
    EXPECT_EQ(WaitForJob(*job).Code, TZMJobCode::Cancelled);
    EXPECT_EQ(ZMTest::ReadFile(FDst + QStringLiteral("a")), "a");
    EXPECT_FALSE(QFileInfo::exists(FDst + QStringLiteral("c")));
    EXPECT_FALSE(QFileInfo::exists(FDst + QStringLiteral("d")));
    const TZMJobProgress progress = job->Progress();
    EXPECT_EQ(progress.TotalItems, 4);
    EXPECT_EQ(progress.DoneItems, 2);
}

TEST_F(ShellOperation, JobFailuresEndAsAnErrorWithTheirTexts)
{
    std::unique_ptr<TZMJob> job(StartShellFileOperation({FSrc + QStringLiteral("missing"), FSrc + QStringLiteral("one.txt")},
                                                        {FDst}, FO_COPY, FOF_SILENT | FOF_NOERRORUI));
    const TZMJobResult result = WaitForJob(*job);
    EXPECT_EQ(result.Code, TZMJobCode::Error);
    EXPECT_TRUE(result.Text.contains(FSrc + QStringLiteral("missing")));
    EXPECT_EQ(ZMTest::ReadFile(FDst + QStringLiteral("one.txt")), "one") << "the other items still go";
}
