// The folder comparison run on a fixture pair of folders: pairing, verdicts,
// the tree, unreadable content, link loops and the roots that are refused;
// then the folder report.
#include "frmDiff/trdCompare.h"
#include "frmDiff/uDiffReports.h"
#include "Utils/uOnlineStorage.h"
#include "Utils/uSettings.h"
#include "frmDiff/uDiffText.h"
#include "platform/uPathBytes.h"
#include "platform/uMounts.h"
#include "platform/uPosixFiles.h"

#include "zmTestEnv.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <map>
#include <unistd.h>

namespace {

// The part of a pair that the tests check, compared member by member through the defaulted
// equality. ContentError comes last and has a default, so the expected tables can give three
// values and still demand that no read error was flagged.
struct TVerdict
{
    TExistenceInSide Existence;
    int CommentID;
    bool Modified;
    bool ContentError = false;
    bool operator==(const TVerdict &) const = default;
};

// Lets gtest print a readable verdict when an expectation fails. CommentID appears as one decimal
// number, so several flags set together show up as their combined value.
std::ostream &operator<<(std::ostream &out, const TVerdict &v)
{
    return out << "{existence " << int(v.Existence) << ", comment " << v.CommentID << ", modified " << v.Modified
               << ", error " << v.ContentError << "}";
}

// Key of a pair: "L|R" relative paths, "-" for a missing side.
std::string PairKey(const TFolderDiffItem &pair)
{
    // A null item means the side has no counterpart: a left-only file x gives "x|-" and a
    // right-only one gives "-|x".
    const auto side = [](const TFolderItem *item) { return item ? item->RelativePath : QStringLiteral("-"); };
    return (side(pair.FolderItem1) + QLatin1Char('|') + side(pair.FolderItem2)).toStdString();
}

// Copies the verdicts out of the result, so the map stays valid when the comparison was a
// temporary, as in Verdicts(*t.Compare(options)). Two pairs with the same key would collapse into
// one entry, because the later one overwrites the earlier.
std::map<std::string, TVerdict> Verdicts(const TDirComparison &result)
{
    std::map<std::string, TVerdict> verdicts;
    for (const auto &pair : result.Pairs)
        verdicts[PairKey(*pair)] = {pair->Existence, pair->CommentID, pair->Modified, pair->ContentError};
    return verdicts;
}

// Two folder paths below one temporary root. Names are appended without a separator, so each path
// has to end in a slash. Root must stay declared before Left and Right, which are initialised from
// it. No folder is made here for the two sides; they come into being when a test writes into them
// or calls mkpath.
struct TTrees
{
    QString Root = ZMTest::NewTempFolder(QStringLiteral("dircmp"));
    QString Left = Root + QStringLiteral("left/");
    QString Right = Root + QStringLiteral("right/");

    // Puts one name on both sides. A failing ASSERT leaves only this helper, so the calling test
    // carries on with the failure already recorded.
    void Both(const QString &name, const QByteArray &left, const QByteArray &right)
    {
        ASSERT_TRUE(ZMTest::WriteFile(Left + name, left));
        ASSERT_TRUE(ZMTest::WriteFile(Right + name, right));
    }
    // The job lives only as long as this call, so a run started here cannot be cancelled or
    // watched. The tests that need this hold a job of their own or use TTrdCompare.
    std::unique_ptr<TDirComparison> Compare(const TDirCompareOptions &options)
    {
        TZMJob job;
        return CompareFolders(Left, Right, options, job);
    }
};

// The strict settings: files of one size are read, and a difference in case counts. The date
// setting keeps its default, which matters because fixture files are written one after another and
// their times may differ.
TDirCompareOptions ContentOptions()
{
    TDirCompareOptions options;
    options.IgnoreContent = false;
    options.IgnoreNameCase = false;
    return options;
}

} // namespace

TEST(DirCompare, PairsAndVerdictsOfAFixturePair)
{
    TTrees t;
    t.Both(QStringLiteral("same.txt"), "same", "same");
    t.Both(QStringLiteral("content.txt"), "aaaa", "bbbb");
    t.Both(QStringLiteral("size.txt"), "a", "bb");
    ASSERT_TRUE(ZMTest::WriteFile(t.Left + QStringLiteral("onlyleft.txt"), "x"));
    ASSERT_TRUE(ZMTest::WriteFile(t.Right + QStringLiteral("sub/onlyright.txt"), "x"));
    ASSERT_TRUE(ZMTest::WriteFile(t.Left + QStringLiteral("sub/both.txt"), "b"));
    ASSERT_TRUE(ZMTest::WriteFile(t.Right + QStringLiteral("sub/both.txt"), "b"));
    // Case: "a.txt" and "A.txt" are two files; the exact name pairs first.
    ASSERT_TRUE(ZMTest::WriteFile(t.Left + QStringLiteral("A.txt"), "1"));
    ASSERT_TRUE(ZMTest::WriteFile(t.Left + QStringLiteral("a.txt"), "1"));
    ASSERT_TRUE(ZMTest::WriteFile(t.Right + QStringLiteral("a.txt"), "1"));
    ASSERT_TRUE(ZMTest::WriteFile(t.Left + QStringLiteral("Readme.TXT"), "r"));
    ASSERT_TRUE(ZMTest::WriteFile(t.Right + QStringLiteral("readme.txt"), "r"));
    // A file never pairs with a folder of the same name.
    ASSERT_TRUE(ZMTest::WriteFile(t.Left + QStringLiteral("thing"), "f"));
    ASSERT_TRUE(QDir().mkpath(t.Right + QStringLiteral("thing")));
    // With these options a dot file is left out altogether: it has no entry in the expected map
    // and is not counted in the left total.
    ASSERT_TRUE(ZMTest::WriteFile(t.Left + QStringLiteral(".hidden"), "h"));

    const auto result = t.Compare(ContentOptions());
    ASSERT_FALSE(result->Aborted);
    // The whole map is compared, so a pair too many fails the test just as a missing one does.
    // Note that cidLeftPresent is set on every pair found on both sides, with the reason for a
    // difference added to it. For size.txt, 1 byte against 2, the reason is cidSize alone, without
    // cidContent.
    const std::map<std::string, TVerdict> expected = {
        {"same.txt|same.txt", {esBoth, cidLeftPresent, false}},
        {"content.txt|content.txt", {esBoth, cidLeftPresent | cidContent, true}},
        {"size.txt|size.txt", {esBoth, cidLeftPresent | cidSize, true}},
        {"onlyleft.txt|-", {esLeft, cidLeftOnly, false}},
        {"-|sub/onlyright.txt", {esRight, cidRightOnly, false}},
        {"sub|sub", {esBoth, cidLeftPresent, false}},
        {"sub/both.txt|sub/both.txt", {esBoth, cidLeftPresent, false}},
        {"a.txt|a.txt", {esBoth, cidLeftPresent, false}},
        {"A.txt|-", {esLeft, cidLeftOnly, false}},
        // Names that differ in case alone are two items where both file systems tell them apart.
        {"Readme.TXT|-", {esLeft, cidLeftOnly, false}},
        {"-|readme.txt", {esRight, cidRightOnly, false}},
        {"thing|-", {esLeft, cidLeftOnly, false}},
        {"-|thing", {esRight, cidRightOnly, false}},
    };
    EXPECT_EQ(Verdicts(*result), expected);

    // The tree: folders first, then names; children under their folder pair.
    ASSERT_FALSE(result->Roots.empty());
    EXPECT_TRUE(result->Roots.front()->IsFolder);
    // Each entry is written with its parent's name in front, so the list proves both the order and
    // the nesting. Only the first four entries are checked: "sub" with its two children, then
    // "thing", which is the right side's folder and so comes before the left side's file of that
    // name.
    QStringList order;
    for (const TFolderDiffItem *pair : result->TreeOrder())
        order << (pair->ParentItem ? pair->ParentItem->DisplayName + QLatin1Char('/') : QString()) + pair->DisplayName;
    EXPECT_EQ(order.mid(0, 4), QStringList({QStringLiteral("sub"), QStringLiteral("sub/both.txt"),
                                            QStringLiteral("sub/onlyright.txt"), QStringLiteral("thing")}));
    // Ten files were written on the left, and the hidden one does not count, which leaves nine.
    // The two right folders are "sub" and "thing".
    EXPECT_EQ(result->Totals1.Files, 9);
    EXPECT_EQ(result->Totals2.Folders, 2);

    // The default options ignore dates and case but not the content of files
    // of one size: a changed file of the same size is never called identical.
    TDirCompareOptions lenient;
    const auto relaxed = Verdicts(*t.Compare(lenient));
    EXPECT_EQ(relaxed.at("content.txt|content.txt"), (TVerdict{esBoth, cidLeftPresent | cidContent, true}));
    EXPECT_EQ(relaxed.at("same.txt|same.txt"), (TVerdict{esBoth, cidLeftPresent, false}));
    // Ignoring case affects the verdict of a pair, not the pairing itself: with both sides on a
    // file system that tells case apart, these two names stay separate items even under the
    // lenient options.
    EXPECT_EQ(relaxed.count("Readme.TXT|readme.txt"), 0u);

    // One side on a file system that ignores case: the names pair, and the
    // difference in case counts unless it is ignored.
    const QString rightMount = t.Right;
    // The made-up table places only the right tree on vfat; the left one falls under the ext4
    // root. The override holds until it is reset, so both runs are done and the table is restored
    // before the results are checked.
    SetMountTableOverride(QList<TMountEntry>{{QStringLiteral("/"), QStringLiteral("/dev/a"), "ext4"},
                                             {rightMount, QStringLiteral("/dev/b"), "vfat"}});
    const auto folded = Verdicts(*t.Compare(ContentOptions()));
    const auto foldedLenient = Verdicts(*t.Compare(lenient));
    SetMountTableOverride(std::nullopt);
    EXPECT_EQ(folded.at("Readme.TXT|readme.txt"), (TVerdict{esBoth, cidLeftPresent | cidNameCase, true}));
    EXPECT_EQ(folded.at("a.txt|a.txt"), (TVerdict{esBoth, cidLeftPresent, false})) << "the exact name still pairs first";
    EXPECT_EQ(foldedLenient.at("Readme.TXT|readme.txt"), (TVerdict{esBoth, cidLeftPresent, false}));

    // Without recursion every folder has no status.
    lenient.Recursive = false;
    // The folder still pairs by its name, but nothing below it was looked at, so its existence is
    // esUnk and its children have no pairs at all.
    const auto flat = Verdicts(*t.Compare(lenient));
    EXPECT_EQ(flat.at("sub|sub").Existence, esUnk);
    EXPECT_EQ(flat.count("sub/both.txt|sub/both.txt"), 0u);
}

TEST(DirCompare, UnreadableContentIsAnErrorNeverIdentical)
{
    TTrees t;
    ASSERT_TRUE(QDir().mkpath(t.Left) && QDir().mkpath(t.Right));
    // Reading the start of a process's memory file fails with an I/O error.
    ASSERT_TRUE(QFile::link(QStringLiteral("/proc/self/mem"), t.Left + QStringLiteral("mem")));
    // Both links lead to the same file, so neither size nor target can explain a difference. A
    // verdict of modified can come only from the failed read.
    ASSERT_TRUE(QFile::link(QStringLiteral("/proc/self/mem"), t.Right + QStringLiteral("mem")));
    TDirCompareOptions options = ContentOptions();
    // Links have to be followed here, or the content behind them would not be read and no error
    // could arise.
    options.IgnoreReparse = false;
    const auto verdicts = Verdicts(*t.Compare(options));
    const TVerdict &mem = verdicts.at("mem|mem");
    EXPECT_TRUE(mem.ContentError);
    EXPECT_TRUE(mem.Modified);
    // A path that does not exist gives ccError as well, not a verdict that the contents differ.
    EXPECT_EQ(CompareFileContents(t.Left + QStringLiteral("none"), t.Left + QStringLiteral("mem")), ccError);
    // Root can read a file whatever its permissions say, so the locked file proves nothing when
    // the tests run as root.
    if (geteuid() != 0) {
        t.Both(QStringLiteral("locked"), "12", "12");
        // Contents and sizes are equal on purpose: only the refused read can set the error.
        QFile::setPermissions(t.Right + QStringLiteral("locked"), {});
        EXPECT_TRUE(Verdicts(*t.Compare(options)).at("locked|locked").ContentError);
    }
}

TEST(DirCompare, LinkLoopsEndAndLinksAreOnlyFollowedWhenAsked)
{
    TTrees t;
    t.Both(QStringLiteral("d/f.txt"), "1", "1");
    // The link inside "d" points back at "d", so a walk that followed it blindly would go on
    // through d/loop/loop without end.
    ASSERT_TRUE(QFile::link(t.Left + QStringLiteral("d"), t.Left + QStringLiteral("d/loop")));
    ASSERT_TRUE(QFile::link(t.Right + QStringLiteral("d"), t.Right + QStringLiteral("d/loop")));

    TDirCompareOptions options; // links are not descended into
    auto verdicts = Verdicts(*t.Compare(options));
    EXPECT_EQ(verdicts.at("d/loop|d/loop").Existence, esUnk);
    EXPECT_EQ(verdicts.count("d/loop/f.txt|d/loop/f.txt"), 0u);

    options.IgnoreReparse = false; // followed, but every folder is visited once
    verdicts = Verdicts(*t.Compare(options));
    EXPECT_EQ(verdicts.at("d/f.txt|d/f.txt").Existence, esBoth);
    // The folder behind the link is "d" itself, which was already visited under its own name, so
    // its file is listed once and not again below "loop".
    EXPECT_EQ(verdicts.count("d/loop/f.txt|d/loop/f.txt"), 0u);
}

TEST(DirCompare, RootsThatCannotBeCompared)
{
    TTrees t;
    ASSERT_TRUE(QDir().mkpath(t.Left + QStringLiteral("inner")) && QDir().mkpath(t.Right));
    ASSERT_TRUE(QFile::link(t.Left, t.Root + QStringLiteral("leftlink")));
    // The roots are compared as the folders they lead to, not as text: a path through ".." and a
    // link to the left folder both count as the same folder. Nesting is refused in either
    // direction.
    const struct
    {
        QString A, B;
        TRootsCheck Expected;
    } cases[] = {
        {t.Left, t.Right, rcOk},
        {t.Left, t.Left + QStringLiteral("../left/"), rcSame},
        {t.Root + QStringLiteral("leftlink"), t.Left, rcSame},
        {t.Left, t.Left + QStringLiteral("inner"), rcNested},
        {t.Left + QStringLiteral("inner"), t.Left, rcNested},
        {t.Root + QStringLiteral("missing"), t.Right, rcLeftInvalid},
        {t.Left, t.Root + QStringLiteral("missing"), rcRightInvalid},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CheckCompareRoots(c.A, c.B), c.Expected) << c.A.toStdString() << " / " << c.B.toStdString();
    // "/left" is not inside "/left-2".
    ASSERT_TRUE(QDir().mkpath(t.Root + QStringLiteral("left-2")));
    // A check on the bare prefix would call this pair nested, since one path's text begins with
    // the other's; the separator has to be part of the test.
    EXPECT_EQ(CheckCompareRoots(t.Left, t.Root + QStringLiteral("left-2")), rcOk);
}

// Names that are not UTF-8, in the roots, in the tree and behind a followed
// link, are compared as the files they name; text loading reads them too.
TEST(DirCompare, NamesThatAreNotUtf8AreComparedByTheirBytes)
{
    // Paths are put together as bytes and turned into strings only at the calls that need them. A
    // lone E9 or FF byte is not valid UTF-8. In these literals the escape is followed by a
    // character that is no hex digit, because a hex escape takes in every hex digit after it.
    const QByteArray root = ZMPathToBytes(ZMTest::NewTempFolder(QStringLiteral("rawcmp")));
    const QByteArray left = root + "left\xE9/", right = root + "right\xE9/";
    // The file closes when the lambda returns, so the content is on disk before the comparison
    // reads it.
    const auto write = [](const QByteArray &path, const QByteArray &content) {
        QFile file;
        ASSERT_TRUE(ZMPosix::OpenFile(file, ZMPathFromBytes(path), QIODevice::WriteOnly)) << path.constData();
        ASSERT_EQ(file.write(content), content.size());
    };
    for (const QByteArray &folder : {left, right, left + "sub\xFF/", right + "sub\xFF/", root + "elsewhere/"})
        ASSERT_TRUE(ZMPosix::MakePath(ZMPathFromBytes(folder)));
    write(left + "caf\xE9.txt", "one");
    write(right + "caf\xE9.txt", "one");
    write(left + "caf?.txt", "two"); // the look-alike stays a file of its own
    // Four bytes on each side, so only reading the content can tell the two apart.
    write(left + "sub\xFF/f.txt", "deep");
    write(right + "sub\xFF/f.txt", "DEEP");
    write(root + "elsewhere/t\xE9.bin", "12345");
    write(right + "ln.bin", "12345");
    // The left "ln.bin" is a link to a file outside both trees and the right one is a plain file,
    // both with the content 12345. They are equal only if the link's target is measured and read,
    // not the link.
    ASSERT_EQ(::symlink((root + "elsewhere/t\xE9.bin").constData(), (left + "ln.bin").constData()), 0);

    EXPECT_EQ(CheckCompareRoots(ZMPathFromBytes(left), ZMPathFromBytes(right)), rcOk);
    TDirCompareOptions options = ContentOptions();
    options.IgnoreDate = true;
    options.IgnoreReparse = false;
    TZMJob job;
    const auto result = CompareFolders(ZMPathFromBytes(left), ZMPathFromBytes(right), options, job);
    // Verdicts() is no use here: its keys pass through toStdString, which writes UTF-8 and would
    // not give back the original bytes.
    std::map<QByteArray, TVerdict> verdicts; // keyed by the names' bytes
    const auto side = [](const TFolderItem *item) { return item ? ZMPathToBytes(item->RelativePath) : QByteArray("-"); };
    for (const auto &pair : result->Pairs)
        verdicts[side(pair->FolderItem1) + '|' + side(pair->FolderItem2)] = {pair->Existence, pair->CommentID,
                                                                             pair->Modified, pair->ContentError};
    const std::map<QByteArray, TVerdict> expected = {
        {"caf\xE9.txt|caf\xE9.txt", {esBoth, cidLeftPresent, false}},
        {"caf?.txt|-", {esLeft, cidLeftOnly, false}},
        {"sub\xFF|sub\xFF", {esBoth, cidLeftPresent, false}},
        {"sub\xFF/f.txt|sub\xFF/f.txt", {esBoth, cidLeftPresent | cidContent, true}},
        {"ln.bin|ln.bin", {esBoth, cidLeftPresent, false}}, // the target's size and content count
    };
    EXPECT_EQ(verdicts, expected);

    TDiffTextFile text;
    QString error;
    ASSERT_TRUE(LoadDiffTextFile(ZMPathFromBytes(left + "sub\xFF/f.txt"), text, error)) << error.toStdString();
    EXPECT_EQ(text.Lines, QStringList{"deep"});
}

// An online-only file (its size, none of its blocks on the device) is not
// read for the content check, but only where a sync root covers it.
TEST(DirCompare, OnlineOnlyFilesSkipTheContentCheckUnderASyncRoot)
{
    TTrees t;
    ASSERT_TRUE(ZMTest::WriteFile(t.Right + QStringLiteral("cloud/file.dat"), QByteArray(8192, 'x')));
    ASSERT_TRUE(QDir().mkpath(t.Left + QStringLiteral("cloud")));
    {
        QFile placeholder(t.Left + QStringLiteral("cloud/file.dat"));
        // Growing an empty file sets its size without writing data, so it has 8192 bytes but no
        // blocks. The right file has the same size but is full of x, so a content check that does
        // run must find a difference.
        ASSERT_TRUE(placeholder.open(QIODevice::WriteOnly) && placeholder.resize(8192));
    }
    // Changing the setting alone is not enough; LoadSyncRoots has to run for the new roots to take
    // effect. Both outlive the test, hence the reset after the loop.
    const auto useRoots = [](const QString &setting) {
        ZMSettings::CloudSyncRoots = setting;
        LoadSyncRoots();
    };
    const struct
    {
        QString SyncRoots;
        int CommentID;
    } cases[] = {
        {QString(), cidLeftPresent | cidContent},
        {t.Root, cidLeftPresent | cidContentSkipped},                             // covers both trees
        {t.Left + QStringLiteral("cloud"), cidLeftPresent | cidContentSkipped},   // inside the left tree
        {t.Right, cidLeftPresent | cidContent},                                   // the right file is on the device
        {t.Root + QStringLiteral("lef"), cidLeftPresent | cidContent},            // not a whole folder name
    };
    for (const auto &c : cases) {
        useRoots(c.SyncRoots);
        const auto verdicts = Verdicts(*t.Compare(ContentOptions()));
        EXPECT_EQ(verdicts.at("cloud/file.dat|cloud/file.dat").CommentID, c.CommentID) << c.SyncRoots.toStdString();
    }
    useRoots(QString());
}

TEST(DirCompare, AbortedRunStopsAndRunsAsAJob)
{
    TTrees t;
    for (int i = 0; i < 50; ++i)
        t.Both(QStringLiteral("f%1").arg(i), "x", "x");
    TZMJob cancelled;
    // Cancelled before the run begins. The caller still gets a result object, marked as aborted,
    // and not a null pointer.
    cancelled.Cancel();
    EXPECT_TRUE(CompareFolders(t.Left, t.Right, {}, cancelled)->Aborted);

    TTrdCompare run(t.Left, t.Right, {});
    // The spy must be connected before Start, or a quick run could finish unseen.
    QSignalSpy finished(&run.Job(), &TZMJob::Finished);
    ASSERT_TRUE(run.Start());
    ASSERT_TRUE(finished.wait(10000));
    const auto result = run.TakeResult();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->Pairs.size(), 50u);
    // Progress counts the items of each side, not the pairs: 50 files on the left and 50 on the
    // right make 100.
    EXPECT_EQ(run.Job().Progress().DoneItems, 100);
}

TEST(DirCompare, FolderReportListsEveryPairWithItsVerdict)
{
    TTrees t;
    t.Both(QStringLiteral("same.txt"), "s", "s");
    t.Both(QStringLiteral("diff.txt"), "s", "ss");
    ASSERT_TRUE(ZMTest::WriteFile(t.Left + QStringLiteral("l.txt"), "l"));
    ASSERT_TRUE(QDir().mkpath(t.Right + QStringLiteral("rdir")));
    // Names a report must neither garble nor split: a byte that is no UTF-8
    // and a line feed that would forge a line of its own.
    const QString raw = ZMPathFromBytes("raw\xFF.txt"), feed = QStringLiteral("line\nFile only in forged");
    t.Both(raw, "r", "r");
    ASSERT_TRUE(ZMTest::WriteFile(t.Left + feed, "f"));
    const auto result = t.Compare({});
    // One time is used for the report and for the expected header lines; asking the clock twice
    // could give two different stamps.
    const QDateTime now = QDateTime::currentDateTime();
    const QString reportPath = t.Root + QStringLiteral("report.txt");
    QString error;
    ASSERT_TRUE(WriteReportFile(reportPath, BuildFolderDiffReport(*result, now), error)) << error.toStdString();
    // Splitting at the line feed leaves the carriage return at the end of each line, which is why
    // the expected lines end in one.
    const QList<QByteArray> lines = ZMTest::ReadFile(reportPath).split('\n');

    const QByteArray stamp = ReportTimeStamp(now).toUtf8();
    const QByteArray l = ZMPathToBytes(result->Root1 + QLatin1Char('/')), r = ZMPathToBytes(result->Root2 + QLatin1Char('/'));
    ASSERT_FALSE(l.contains(' ') || l.contains('"') || l.contains('\\')) << "the quoted forms below assume a plain root";
    // Names with unusual bytes appear in quotes with escapes: FF becomes \377 in octal, and the
    // line feed becomes a backslash and an n, so that name stays on one line. The header lines
    // show the roots without their final slash, hence chopped(1).
    const QList<QByteArray> expected = {
        "--- " + l.chopped(1) + ' ' + stamp + '\r',
        "+++ " + r.chopped(1) + ' ' + stamp + '\r',
        "\r",
        "Folder only in " + r + "rdir\r",
        "Files are different " + l + "diff.txt and " + r + "diff.txt\r",
        "File only in " + l + "l.txt\r",
        "Files are identical " + l + "same.txt and " + r + "same.txt\r",
        "Files are identical \"" + l + "raw\\377.txt\" and \"" + r + "raw\\377.txt\"\r",
        "File only in \"" + l + "line\\nFile only in forged\"\r",
    };
    for (const QByteArray &line : expected)
        EXPECT_EQ(lines.count(line), 1) << line.toStdString();
    // Three header lines and six pairs make nine lines; the split adds an empty tenth piece after
    // the last line feed. A forged or extra line would raise the count.
    EXPECT_EQ(lines.size(), expected.size() + 1);
    EXPECT_TRUE(lines.last().isEmpty()) << "the last line ends with CR LF too";
}
