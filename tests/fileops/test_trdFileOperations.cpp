// The operation engine on real temporary trees: what each operation leaves on
// disk, what each collision answer does, and that no injected failure or
// cancel loses a byte of an existing destination or of a moved source.
#include "zmFileOpsTestKit.h"
#include "zmTestEnv.h"

#include "fileops/frmConfirmationdlg.h"
#include "lang/uLang.h"
#include "platform/uMounts.h"
#include "platform/uProcessLocks.h"
#include "platform/uTrash.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QCheckBox>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTest>
#include <QScopeGuard>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <cerrno>
#include <thread>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace ZMFileOpsTest;
using ZMFs::TFsFault;
using ZMFs::TFsOp;

namespace {

const QByteArray KBadName = QByteArray("caf\xe9-latin1.txt"); // not valid UTF-8

TTree SampleTree()
{
    return {
        {"top", "dir"},
        {"top/a.txt", "file:alpha"},
        {"top/ ", "file:a name of one blank"},
        {"top/sub", "dir"},
        {"top/sub/b.bin", "file:" + QByteArray(300000, 'b')},
        {"top/sub/empty", "file:"},
        {"top/link", "link:../outside/target"},
    };
}

TTree Under(const TTree &tree, const QByteArray &prefix)
{
    TTree out;
    for (auto it = tree.cbegin(); it != tree.cend(); ++it)
        if (it.key().startsWith(prefix))
            out[it.key()] = it.value();
    return out;
}

TEST(FileOpsEngine, CopyKeepsContentLinksNamesAndAttributes)
{
    const QString src = ZMTest::NewTempFolder("src"), dst = ZMTest::NewTempFolder("dst");
    MakeTree(src, SampleTree());
    const QByteArray a = ZMPathToBytes(src + "top/a.txt");
    chmod(a.constData(), 0640);
    ASSERT_EQ(setxattr(a.constData(), "user.note", "kept", 4, 0), 0);
    const struct timespec times[2] = {{1000000, 5}, {1234567890, 123456789}};
    utimensat(AT_FDCWD, a.constData(), times, 0);
    utimensat(AT_FDCWD, ZMPathToBytes(src + "top/sub").constData(), times, 0);

    ZMFs::ClearFaults(); // counts the calls from here
    const TRun run = RunOperation(okCopy, {src + "top"}, dst, Always(dmmrCancel));
    EXPECT_EQ(run.Result.Code, TZMJobCode::Done) << run.Result.Text.toStdString();
    EXPECT_TRUE(run.Questions.isEmpty());
    EXPECT_EQ(ReadTree(dst), ReadTree(src));
    // A file of data is copied in one kernel call, with none to find its
    // end; only the empty one is read until it says so.
    EXPECT_EQ(ZMFs::CallCount(TFsOp::CopyRange), 4);
    // Every entry counted once, every byte once.
    EXPECT_EQ(run.Progress.DoneItems, run.Progress.TotalItems);
    EXPECT_EQ(run.Progress.TotalItems, run.Items.size());
    EXPECT_EQ(run.Progress.DoneBytes, run.Progress.TotalBytes);
    EXPECT_EQ(run.Progress.TotalBytes, 5 + 19 + 300000);

    struct stat st{};
    const QByteArray copied = ZMPathToBytes(dst + "top/a.txt");
    ASSERT_EQ(stat(copied.constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_mtim.tv_sec, 1234567890);
    EXPECT_EQ(st.st_mtim.tv_nsec, 123456789);
    char value[8] = {};
    EXPECT_EQ(getxattr(copied.constData(), "user.note", value, sizeof value), 4);
    EXPECT_STREQ(value, "kept");
    ASSERT_EQ(stat(ZMPathToBytes(dst + "top/sub").constData(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, 1234567890) << "folder times are set after their content";
}

TEST(FileOpsEngine, ReadWriteLoopServesWhereTheKernelCopyIsRefused)
{
    FaultGuard guard;
    const QString src = ZMTest::NewTempFolder("src"), dst = ZMTest::NewTempFolder("dst");
    MakeTree(src, SampleTree());
    ZMFs::SetFaults({{TFsOp::Clone, EOPNOTSUPP, 0, -1, {}}, {TFsOp::CopyRange, EXDEV, 0, -1, {}}});
    const TRun run = RunOperation(okCopy, {src + "top"}, dst, Always(dmmrCancel));
    EXPECT_EQ(run.Result.Code, TZMJobCode::Done);
    EXPECT_EQ(ReadTree(dst), ReadTree(src));
    EXPECT_GT(ZMFs::CallCount(TFsOp::Read), 0);
}

// One collision, each answer: what is left at the destination.
TEST(FileOpsEngine, EachCollisionAnswerDoesWhatItSays)
{
    struct Case
    {
        const char *Name;
        int Answer;
        QByteArray ExpectedDst;  // content at dst/f.txt afterwards
        TZMJobCode Code;
        bool RenamedCopy;        // the source landed at dst/renamed.txt
    };
    const Case cases[] = {
        {"yes", dmmrYes, "new", TZMJobCode::Done, false},
        {"yes to all", dmmrYesToAll, "new", TZMJobCode::Done, false},
        {"no", dmmrNo, "old", TZMJobCode::Skipped, false},
        {"no to all", dmmrNoToAll, "old", TZMJobCode::Skipped, false},
        {"cancel", dmmrCancel, "old", TZMJobCode::Cancelled, false},
        {"rename", dmmrRename, "old", TZMJobCode::Done, true},
        // Ignore comes from the question after a cancelled rename: this file is left.
        {"ignore", dmmrIgnore, "old", TZMJobCode::Skipped, false},
        {"ignore for all", dmmrIgnoreAll, "old", TZMJobCode::Skipped, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        const QString src = ZMTest::NewTempFolder("src"), dst = ZMTest::NewTempFolder("dst");
        MakeTree(src, {{"f.txt", "file:new"}});
        MakeTree(dst, {{"f.txt", "file:old"}});
        const TRun run = RunOperation(okCopy, {src + "f.txt"}, dst, [&](const TZMQuestion &q, TZMJob &) {
            return TZMAnswer{c.Answer, QString(q.FileToRenameIfNeeded).replace("f.txt", "renamed.txt")};
        });
        ASSERT_EQ(run.Questions.size(), 1);
        EXPECT_EQ(run.Questions[0].Buttons, ZMButtons::YesNoCancelAllRename);
        EXPECT_EQ(run.Result.Code, c.Code);
        EXPECT_EQ(ZMTest::ReadFile(dst + "f.txt"), c.ExpectedDst);
        EXPECT_EQ(QFile::exists(dst + "renamed.txt"), c.RenamedCopy);
        EXPECT_TRUE(PartFiles(dst).isEmpty());
    }
}

TEST(FileOpsEngine, RememberedAnswersHoldForTheRestOfTheOperationOnly)
{
    for (const int answer : {int(dmmrYesToAll), int(dmmrNoToAll), int(dmmrIgnoreAll)}) {
        const QString src = ZMTest::NewTempFolder("src"), dst = ZMTest::NewTempFolder("dst");
        MakeTree(src, {{"d", "dir"}, {"d/1", "file:new"}, {"d/2", "file:new"}, {"d/3", "file:new"}});
        MakeTree(dst, {{"d", "dir"}, {"d/1", "file:old"}, {"d/2", "file:old"}, {"d/3", "file:old"}});
        TRun run = RunOperation(okCopy, {src + "d"}, dst, Always(answer));
        EXPECT_EQ(run.Questions.size(), 1) << "one question, then the policy answers";
        const QByteArray expected = answer == dmmrYesToAll ? "new" : "old";
        for (const char *n : {"d/1", "d/2", "d/3"})
            EXPECT_EQ(ZMTest::ReadFile(dst + n), expected);
        // A new operation asks again.
        run = RunOperation(okCopy, {src + "d/1"}, dst + "d", Always(dmmrNo));
        EXPECT_EQ(run.Questions.size(), 1);
    }
}

TEST(FileOpsEngine, ARenamedDestinationThatExistsIsAskedAboutAgain)
{
    const QString src = ZMTest::NewTempFolder("src"), dst = ZMTest::NewTempFolder("dst");
    MakeTree(src, {{"f", "file:new"}});
    MakeTree(dst, {{"f", "file:old"}, {"g", "file:other"}});
    const TRun run = RunOperation(okCopy, {src + "f"}, dst, [&](const TZMQuestion &q, TZMJob &) {
        return q.FileToRenameIfNeeded.endsWith("/f") ? TZMAnswer{dmmrRename, dst + "g"} : TZMAnswer{dmmrNo, {}};
    });
    EXPECT_EQ(run.Questions.size(), 2);
    EXPECT_EQ(ZMTest::ReadFile(dst + "f"), "old");
    EXPECT_EQ(ZMTest::ReadFile(dst + "g"), "other");
}

TEST(FileOpsEngine, RefusesCopyingOntoItselfAndAFolderIntoItself)
{
    const QString src = ZMTest::NewTempFolder("src");
    MakeTree(src, {{"f", "file:data"}, {"d", "dir"}, {"d/x", "file:x"}});
    TRun run = RunOperation(okCopy, {src + "f"}, src, Always(dmmrIgnore));
    ASSERT_EQ(run.Questions.size(), 1);
    EXPECT_EQ(run.Questions[0].Buttons, ZMButtons::CancelIgnoreRename);
    EXPECT_EQ(run.Result.Code, TZMJobCode::Error);
    EXPECT_EQ(ZMTest::ReadFile(src + "f"), "data");

    for (TOperationKind kind : {okCopy, okMove}) {
        run = RunOperation(kind, {src + "d"}, src + "d/inner", Always(dmmrOK));
        EXPECT_NE(run.Result.Code, TZMJobCode::Done);
        EXPECT_EQ(ReadTree(src + "d"), (TTree{{"inner", "dir"}, {"x", "file:x"}}));
    }
}

TEST(FileOpsEngine, SameDeviceMoveIsOneRenameAndNeverReplacesSilently)
{
    ZMFs::ClearFaults();
    const QString src = ZMTest::NewTempFolder("src"), dst = ZMTest::NewTempFolder("dst");
    MakeTree(src, SampleTree());
    MakeTree(dst, {{"f", "file:old"}});
    MakeTree(src, {{"f", "file:new"}});
    const TTree before = Under(ReadTree(src), "top");
    const TRun run = RunOperation(okMove, {src + "top", src + "f"}, dst, Always(dmmrNo));
    EXPECT_EQ(ZMFs::CallCount(TFsOp::CopyRange) + ZMFs::CallCount(TFsOp::Read), 0);
    EXPECT_EQ(Under(ReadTree(dst), "top"), before);
    EXPECT_FALSE(QFileInfo::exists(src + "top"));
    ASSERT_EQ(run.Questions.size(), 1);
    EXPECT_EQ(ZMTest::ReadFile(dst + "f"), "old");
    EXPECT_EQ(ZMTest::ReadFile(src + "f"), "new") << "left alone: skipped, not lost";
    EXPECT_EQ(run.Result.Code, TZMJobCode::Skipped);
}

TEST(FileOpsEngine, AnItemLeftAloneIsSkippedEvenWhenItsNameExistsAtTheDestination)
{
    FaultGuard guard;
    const QString src = ZMTest::NewTempFolder("src"), dst = ZMTest::NewTempFolder("dst");
    MakeTree(src, {{".hidden", "file:mine"}});
    MakeTree(dst, {{".hidden", "file:theirs"}});
    ZMFs::SetFaults({{TFsOp::Rename, EXDEV, 0, -1, src}});
    const TRun run = RunOperation(okMove, {src + ".hidden"}, dst, Always(dmmrNo));
    ASSERT_EQ(run.Questions.size(), 1); // the hidden-item question, answered No
    EXPECT_EQ(run.Result.Code, TZMJobCode::Skipped);
    ASSERT_EQ(run.Items.size(), 1);
    EXPECT_EQ(run.Items[0].OperationStatus, osSkipped);
    EXPECT_EQ(ZMTest::ReadFile(src + ".hidden"), "mine");
    EXPECT_EQ(ZMTest::ReadFile(dst + ".hidden"), "theirs");
}

TEST(FileOpsEngine, MoveAcrossDevicesCompletesOrLeavesTheSourceWhole)
{
    FaultGuard guard;
    // Complete: every rename reports another device.
    QString src = ZMTest::NewTempFolder("src"), dst = ZMTest::NewTempFolder("dst");
    MakeTree(src, SampleTree());
    const TTree tree = Under(ReadTree(src), "top");
    ZMFs::SetFaults({{TFsOp::Rename, EXDEV, 0, -1, src}});
    TRun run = RunOperation(okMove, {src + "top"}, dst, Always(dmmrYes));
    EXPECT_EQ(run.Result.Code, TZMJobCode::Done) << run.Result.Text.toStdString();
    EXPECT_EQ(Under(ReadTree(dst), "top"), tree);
    EXPECT_FALSE(QFileInfo::exists(src + "top"));

    // A write failure half-way: what was not copied stays at the source.
    src = ZMTest::NewTempFolder("src");
    dst = ZMTest::NewTempFolder("dst");
    MakeTree(src, SampleTree());
    ZMFs::SetFaults({{TFsOp::Rename, EXDEV, 0, -1, src}, {TFsOp::CopyRange, EIO, 0, 1, "b.bin"}});
    run = RunOperation(okMove, {src + "top"}, dst, Always(dmmrYes));
    EXPECT_EQ(run.Result.Code, TZMJobCode::Error);
    EXPECT_EQ(ZMTest::ReadFile(src + "top/sub/b.bin"), QByteArray(300000, 'b'));
    EXPECT_FALSE(QFileInfo::exists(dst + "top/sub/b.bin"));
    EXPECT_TRUE(QFileInfo::exists(dst + "top/a.txt"));
    EXPECT_TRUE(PartFiles(dst).isEmpty());
}

// A file written to by another program while it is moved across devices is
// not deleted once copied: what was written after the copy began is only in
// the source. The change lands right as the copy is put in place; the user
// is asked, the end report names the file and why, the rest is moved.
TEST(FileOpsEngine, AMovedFileChangedWhileItWasCopiedStays)
{
    const struct
    {
        const char *Name;
        QIODevice::OpenMode Mode; // NotOpen: another file of the same size and time takes its name
        QByteArray Written;
        QByteArray Left; // the source's content afterwards
    } cases[] = {
        {"grown", QIODevice::Append, " and more", "alpha and more"},
        {"rewritten at the same size", QIODevice::ReadWrite, "ALPHA", "ALPHA"},
        {"replaced by a file of the same size and time", QIODevice::NotOpen, {}, "omega"},
    };
    const struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        const QString src = ZMTest::NewTempFolder("src"), dst = ZMTest::NewTempFolder("dst");
        MakeTree(src, {{"top", "dir"}, {"top/a.txt", "file:alpha"}, {"top/b.txt", "file:bravo"}, {"spare", "file:omega"}});
        const QString file = src + "top/a.txt", spare = src + "spare";
        for (const QString &path : {file, spare})
            ASSERT_EQ(utimensat(AT_FDCWD, ZMPathToBytes(path).constData(), old, 0), 0);
        FaultGuard guard({{TFsOp::Rename, EXDEV, 0, -1, src},
                          {TFsOp::Rename, 0, 0, 1, "a.txt", 0, [&] {
                               QFile f(file);
                               if (c.Mode == QIODevice::NotOpen)
                                   EXPECT_EQ(::rename(B(spare).constData(), B(file).constData()), 0);
                               else if (f.open(c.Mode))
                                   f.write(c.Written);
                           }}});
        const TRun run = RunOperation(okMove, {src + "top"}, dst, Always(dmmrIgnore));
        ASSERT_EQ(run.Questions.size(), 1);
        EXPECT_EQ(run.Questions[0].Text, ZMText("ZMOpsTrdErrSourceChanged").replace("%s", file));
        EXPECT_EQ(run.Result.Code, TZMJobCode::Error);
        EXPECT_TRUE(run.Result.Text.split('\n').contains(ZMText("ZMOpsTrdSourceChangedKept").replace("%s", file)))
            << run.Result.Text.toStdString();
        EXPECT_EQ(ZMTest::ReadFile(file), c.Left);
        EXPECT_EQ(ZMTest::ReadFile(dst + "top/a.txt"), "alpha") << "the copy holds the file as it was";
        EXPECT_EQ(ReadTree(src + "top/"), (TTree{{"a.txt", "file:" + c.Left}}));
        EXPECT_EQ(ZMTest::ReadFile(dst + "top/b.txt"), "bravo");
    }
}

// A move across devices asks about a hidden source before it deletes it, and
// says so in the question's log line; No leaves the source where it is.
TEST(FileOpsEngine, AMovesHiddenSourceIsAskedAboutAsTheSourceToDelete)
{
    FaultGuard guard;
    const QString src = ZMTest::NewTempFolder("src"), dst = ZMTest::NewTempFolder("dst");
    MakeTree(src, {{".hidden", "file:h"}});
    ZMFs::SetFaults({{TFsOp::Rename, EXDEV, 0, -1, src}});
    const TRun run = RunOperation(okMove, {src + ".hidden"}, dst, Always(dmmrNo));
    ASSERT_EQ(run.Questions.size(), 1);
    EXPECT_TRUE(run.Questions[0].Text.contains(".hidden"));
    EXPECT_EQ(run.Questions[0].Title, ZMText("ZMOpsTrdDeleteSrcFile"));
    EXPECT_EQ(ReadTree(src), (TTree{{".hidden", "file:h"}}));
    EXPECT_EQ(ReadTree(dst), TTree{});
}

// Deleting a chosen folder that is not empty asks first, while the list is
// gathered; an empty one and a file are not asked about. No leaves the folder
// whole, No to all every later one too, Yes to all asks no more, and Cancel
// stops before anything is deleted.
TEST(FileOpsEngine, EachAnswerAboutDeletingAFolderThatIsNotEmpty)
{
    const struct
    {
        QList<int> Answers;
        QStringList Asked;
        TTree Left;
        TZMJobCode Code;
    } cases[] = {
        {{dmmrYes, dmmrYes}, {"A", "B"}, {}, TZMJobCode::Done},
        {{dmmrNo, dmmrYes}, {"A", "B"}, {{"A", "dir"}, {"A/a", "file:a"}}, TZMJobCode::Skipped},
        {{dmmrNoToAll}, {"A"}, {{"A", "dir"}, {"A/a", "file:a"}, {"B", "dir"}, {"B/b", "file:b"}}, TZMJobCode::Skipped},
        {{dmmrYesToAll}, {"A"}, {}, TZMJobCode::Done},
        {{dmmrYes, dmmrCancel}, {"A", "B"},
         {{"A", "dir"}, {"A/a", "file:a"}, {"B", "dir"}, {"B/b", "file:b"}, {"C", "dir"}, {"f", "file:f"}},
         TZMJobCode::Cancelled},
    };
    const QString asks = ZMText("ZMOpsTrdDeleteNonEmptyDir").section("%s", 1).trimmed();
    for (const auto &c : cases) {
        const QString root = ZMTest::NewTempFolder("nonempty");
        MakeTree(root, {{"A", "dir"}, {"A/a", "file:a"}, {"B", "dir"}, {"B/b", "file:b"}, {"C", "dir"}, {"f", "file:f"}});
        QList<int> answers = c.Answers;
        QStringList asked;
        const TRun run = RunOperation(okKill, {root + "A", root + "B", root + "C", root + "f"}, {},
                                      [&](const TZMQuestion &q, TZMJob &) {
                                          EXPECT_TRUE(q.Text.contains(asks)) << q.Text.toStdString();
                                          asked << q.Text.section('/', -1).section('\r', 0, 0).section('\n', 0, 0);
                                          return TZMAnswer{answers.isEmpty() ? int(dmmrCancel) : answers.takeFirst(), {}};
                                      });
        EXPECT_EQ(asked, c.Asked) << asked.join(", ").toStdString();
        EXPECT_EQ(ReadTree(root), c.Left) << c.Asked.join(", ").toStdString();
        EXPECT_EQ(run.Result.Code, c.Code);
    }
}

// Deleting asks about a read-only item first, then about a hidden one (both
// for an item that is both), and each answer does what it says: No leaves
// the item, No to all and Yes to all answer the rest of that question
// without asking, Cancel stops. Permissions do not stop root: a plain user's test.
TEST(FileOpsEngine, ReadOnlyAndHiddenItemsAreAskedAboutInTurn)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "read-only does not hold for root; run again as a plain user";
    // The questions' words after the item's path.
    const QString ro = ZMText("ZMOpsTrdConfirmReadOnly").section("%s", 1).trimmed();
    const QString hid = ZMText("ZMOpsTrdConfirmSystemHidden").section("%s", 1).trimmed();
    const struct
    {
        QList<int> Answers;
        QStringList Asked; // "name kind" in the order asked
        QByteArrayList Left;
    } cases[] = {
        {{dmmrNo, dmmrNo, dmmrNo}, {"r1 ro", "r2 ro", ".h ro"}, {".h", "r1", "r2"}},
        // ".h" is read-only too: left as the answer for read-only items says.
        {{dmmrNoToAll}, {"r1 ro"}, {".h", "r1", "r2"}},
        {{dmmrYesToAll, dmmrYes}, {"r1 ro", ".h hid"}, {}},
        {{dmmrYes, dmmrYes, dmmrYes, dmmrNo}, {"r1 ro", "r2 ro", ".h ro", ".h hid"}, {".h"}},
        {{dmmrCancel}, {"r1 ro"}, {".h", "r1", "r2", "w"}},
    };
    for (const auto &c : cases) {
        const QString root = ZMTest::NewTempFolder("attrs");
        MakeTree(root, {{"r1", "file:1"}, {"r2", "file:2"}, {".h", "file:3"}, {"w", "file:4"}});
        for (const char *name : {"r1", "r2", ".h"})
            ASSERT_EQ(::chmod(QFile::encodeName(root + name).constData(), 0444), 0);
        QList<int> answers = c.Answers;
        QStringList asked;
        const TRun run = RunOperation(okKill, {root + "r1", root + "r2", root + ".h", root + "w"}, {},
                                      [&](const TZMQuestion &q, TZMJob &) {
                                          const QString name = q.Text.section('/', -1).section('\r', 0, 0).section('\n', 0, 0);
                                          asked << name + (q.Text.contains(ro) ? " ro" : q.Text.contains(hid) ? " hid" : " ?");
                                          return TZMAnswer{answers.isEmpty() ? int(dmmrCancel) : answers.takeFirst(), {}};
                                      });
        EXPECT_EQ(asked, c.Asked) << asked.join(", ").toStdString();
        QByteArrayList left = ReadTree(root).keys();
        for (const char *name : {"r1", "r2", ".h"})
            ::chmod(QFile::encodeName(root + name).constData(), 0644);
        EXPECT_EQ(left, c.Left) << left.join(", ").toStdString();
        EXPECT_EQ(run.Result.Code, c.Answers.last() == dmmrCancel ? TZMJobCode::Cancelled : c.Left.isEmpty() ? TZMJobCode::Done : TZMJobCode::Skipped);
    }
}

// Inside a folder being deleted, the items are found by what the folder
// tells of them and each is looked at once as it goes: a read-only file
// there is still asked about, and No keeps it and its folders. A plain
// user's test, as the one above.
TEST(FileOpsEngine, ReadOnlyItemsInsideADeletedFolderAreAskedAbout)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "read-only does not hold for root; run again as a plain user";
    const QString ro = ZMText("ZMOpsTrdConfirmReadOnly").section("%s", 1).trimmed();
    const struct
    {
        int Answer;
        QByteArrayList Left;
    } cases[] = {
        {dmmrNo, {"box", "box/sub", "box/sub/ro"}},
        {dmmrYes, {}},
    };
    for (const auto &c : cases) {
        const QString root = ZMTest::NewTempFolder("nested-ro");
        MakeTree(root, {{"box", "dir"}, {"box/a", "file:a"}, {"box/sub", "dir"}, {"box/sub/ro", "file:r"},
                        {"box/sub/b", "file:b"}});
        ASSERT_EQ(::chmod(QFile::encodeName(root + "box/sub/ro").constData(), 0444), 0);
        QStringList asked;
        const TRun run = RunOperation(okKill, {root + "box"}, {}, [&](const TZMQuestion &q, TZMJob &) {
            if (!q.Text.contains(ro))
                return TZMAnswer{dmmrYes, {}}; // the folder that is not empty
            asked << q.Text.section('/', -1).section('\r', 0, 0).section('\n', 0, 0);
            return TZMAnswer{c.Answer, {}};
        });
        EXPECT_EQ(asked, QStringList{"ro"});
        EXPECT_EQ(ReadTree(root).keys(), c.Left) << ReadTree(root).keys().join(", ").toStdString();
        EXPECT_EQ(run.Result.Code, c.Left.isEmpty() ? TZMJobCode::Done : TZMJobCode::Skipped);
    }
}

// An existing destination under every failure the copy can meet, answered
// each way: it keeps every byte, and no partial file is left.
TEST(FileOpsEngine, NoInjectedFailureTouchesAnExistingDestination)
{
    FaultGuard guard;
    const QList<TFsFault> faults = {
        {TFsOp::Open, EACCES, 1, 1, {}},     // the temporary file
        {TFsOp::Open, EACCES, 0, 1, {}},     // the source
        {TFsOp::Allocate, ENOSPC, 0, 1, {}},
        {TFsOp::Allocate, EIO, 0, 1, {}},
        {TFsOp::CopyRange, ENOSPC, 0, 1, {}},
        {TFsOp::CopyRange, EIO, 1, 1, {}},   // after a first block of 16 MiB
        {TFsOp::SetMeta, EIO, 0, 1, {}},
        {TFsOp::Rename, EBUSY, 0, 1, {}},
    };
    // Longer than one kernel copy call, so that a failure can come after data was written.
    const QByteArray content((16 << 20) + 4096, 'n');
    for (const TFsFault &fault : faults) {
        for (const int answer : {int(dmmrCancel), int(dmmrYes), int(dmmrIgnore)}) {
            SCOPED_TRACE(QStringLiteral("op %1 errno %2 answer %3").arg(int(fault.Op)).arg(fault.Errno).arg(answer).toStdString());
            const QString src = ZMTest::NewTempFolder("src"), dst = ZMTest::NewTempFolder("dst");
            MakeTree(src, {{"f", "file:" + content}});
            MakeTree(dst, {{"f", "file:old content"}});
            ZMFs::SetFaults({{TFsOp::Clone, EOPNOTSUPP, 0, -1, {}}, fault});
            bool collisionAnswered = false;
            const TRun run = RunOperation(okCopy, {src + "f"}, dst, [&](const TZMQuestion &, TZMJob &) {
                if (!collisionAnswered) {
                    collisionAnswered = true;
                    return TZMAnswer{dmmrYes, {}}; // overwrite
                }
                return TZMAnswer{answer, {}};
            });
            ASSERT_TRUE(run.Finished);
            if (run.Result.Code == TZMJobCode::Done) {
                // "Try all the same" after a failed reservation: complete or nothing.
                EXPECT_EQ(fault.Op, TFsOp::Allocate);
                EXPECT_EQ(ZMTest::ReadFile(dst + "f"), content);
            } else {
                EXPECT_EQ(ZMTest::ReadFile(dst + "f"), "old content");
            }
            EXPECT_TRUE(PartFiles(dst).isEmpty());
            ZMFs::ClearFaults();
        }
    }
}

// The question window turns Yes into "Yes to all" when its apply box is
// ticked, even on a question that remembers nothing (Yes, Cancel, Try
// elevated): that Yes still means "skip this file and go on".
TEST(FileOpsEngine, YesWithTheApplyBoxOnAFailureThatRemembersNothingGoesOn)
{
    FaultGuard guard;
    const QList<TFsFault> faults = {
        {TFsOp::CopyRange, EIO, 0, 1, "a.bin"},
        {TFsOp::SetMeta, EIO, 0, 1, "a.bin"},
    };
    for (const TFsFault &fault : faults) {
        SCOPED_TRACE(int(fault.Op));
        const QString src = ZMTest::NewTempFolder("src"), dst = ZMTest::NewTempFolder("dst");
        MakeTree(src, {{"a.bin", "file:first"}, {"b.bin", "file:second"}});
        ZMFs::SetFaults({{TFsOp::Clone, EOPNOTSUPP, 0, -1, {}}, fault});
        // Answered in the question window, as the user does: the box ticked, then Yes.
        const TRun run = RunOperation(okCopy, {src + "a.bin", src + "b.bin"}, dst, [](const TZMQuestion &q, TZMJob &) {
            auto *dialog = new TfrmConfirmDialog;
            dialog->Design(q.Buttons, TDlgType(q.Type), q.Text);
            dialog->open();
            QSignalSpy answered(dialog, &TfrmConfirmDialog::Answered);
            EXPECT_TRUE(dialog->ApplyToAll()->isVisible());
            dialog->ApplyToAll()->setChecked(true);
            dialog->Button(btYes)->click();
            return answered.isEmpty() ? TZMAnswer{dmmrCancel, {}} : answered[0][0].value<TZMAnswer>();
        });
        ASSERT_TRUE(run.Finished);
        ASSERT_EQ(run.Questions.size(), 1);
        EXPECT_EQ(run.Questions[0].Buttons & ~Btn(btElevate), ZMButtons::YesCancelElevate & ~Btn(btElevate));
        EXPECT_NE(run.Result.Code, TZMJobCode::Cancelled);
        EXPECT_EQ(ZMTest::ReadFile(dst + "b.bin"), "second");
        EXPECT_FALSE(QFileInfo::exists(dst + "a.bin"));
        EXPECT_TRUE(PartFiles(dst).isEmpty());
        ZMFs::ClearFaults();
    }
}

// The locked-file window answers Ignore with its apply box ticked as "Ignore
// all": the next file in use is left without a question.
TEST(FileOpsEngine, IgnoreAllOnALockedFileLeavesTheNextLockedFileWithoutAsking)
{
    FaultGuard guard;
    const QString root = ZMTest::NewTempFolder("locked");
    MakeTree(root, {{"l1", "file:1"}, {"l2", "file:2"}});
    QProcess holder;
    holder.start(QStringLiteral("/bin/sh"), {"-c", "exec 3<\"$0\" 4<\"$1\"; exec sleep 30", root + "l1", root + "l2"});
    ASSERT_TRUE(holder.waitForStarted());
    const auto stop = qScopeGuard([&] {
        holder.kill();
        holder.waitForFinished(5000);
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ProcessesHoldingFile(root + "l2").isEmpty(); }, 5000));
    ZMFs::SetFaults({{TFsOp::Unlink, EBUSY, 0, -1, {}}});
    const TRun run = RunOperation(okKill, {root + "l1", root + "l2"}, {}, Always(dmmrIgnoreAll));
    ASSERT_TRUE(run.Finished);
    ASSERT_EQ(run.Questions.size(), 1);
    EXPECT_EQ(run.Questions[0].Type, int(dtLockedFile));
    EXPECT_TRUE(QFileInfo::exists(root + "l1"));
    EXPECT_TRUE(QFileInfo::exists(root + "l2"));
    EXPECT_NE(run.Result.Code, TZMJobCode::Cancelled);
}

TEST(FileOpsEngine, CancelDuringACopyLeavesTheOldDestinationAndNoPartialFile)
{
    FaultGuard guard;
    const QString src = ZMTest::NewTempFolder("src"), dst = ZMTest::NewTempFolder("dst");
    MakeTree(src, {{"big", "file:" + QByteArray(64 << 20, 'n')}});
    MakeTree(dst, {{"big", "file:old"}});
    ZMFs::SetFaults({{TFsOp::Clone, EOPNOTSUPP, 0, -1, {}}});
    TtrdFileOperations op;
    op.OperationKind = okCopy;
    op.ListPaths = {src + "big"};
    op.DestPath = dst;
    TZMJob &job = op.Job();
    job.SetProgressInterval(0);
    QObject::connect(&job, &TZMJob::QuestionAsked, &job, [&](const TZMQuestion &) { job.Answer({dmmrYes, {}}); });
    QObject::connect(&job, &TZMJob::ProgressChanged, &job, [&] {
        if (job.Progress().DoneBytes > 0)
            job.Cancel();
    });
    QSignalSpy finished(&job, &TZMJob::Finished);
    op.Start(false);
    ASSERT_TRUE(finished.wait(15000));
    EXPECT_EQ(job.Result().Code, TZMJobCode::Cancelled);
    EXPECT_EQ(ZMTest::ReadFile(dst + "big"), "old");
    EXPECT_TRUE(PartFiles(dst).isEmpty());
}

TEST(FileOpsEngine, DeleteNeverFollowsLinksAndKeepsWhatTheUserLeftAlone)
{
    const QString root = ZMTest::NewTempFolder("del");
    MakeTree(root, {{"outside", "dir"}, {"outside/keep", "file:precious"},
                    {"doomed", "dir"}, {"doomed/a", "file:a"}, {"doomed/.hidden", "file:h"},
                    {"doomed/sub", "dir"}, {"doomed/sub/b", "file:b"}, {"doomed/tolink", "link:../outside"}});
    // Yes to the non-empty folder, No to the hidden file.
    const TRun run = RunOperation(okKill, {root + "doomed"}, {}, [](const TZMQuestion &q, TZMJob &) {
        return TZMAnswer{q.Text.contains(".hidden") ? dmmrNo : dmmrYes, {}};
    });
    EXPECT_EQ(run.Result.Code, TZMJobCode::Skipped);
    EXPECT_EQ(ReadTree(root), (TTree{{"outside", "dir"}, {"outside/keep", "file:precious"},
                                     {"doomed", "dir"}, {"doomed/.hidden", "file:h"}}));
}

TEST(FileOpsEngine, RecycleGoesToTheTrashAndAFailureIsNotCountedDone)
{
    FaultGuard guard;
    const QString root = ZMTest::NewTempFolder("rec");
    MakeTree(root, {{"file one", "file:1"}, {"folder", "dir"}, {"folder/x", "file:x"}, {"stays", "file:s"}});
    ZMFs::SetFaults({{TFsOp::Trash, EIO, 0, -1, "stays"}});
    const TRun run = RunOperation(okRecycle, {root + "file one", root + "folder", root + "stays"}, {}, Always(dmmrYes));
    // The failed item answered "go on" is an error and stays where it was.
    EXPECT_EQ(run.Result.Code, TZMJobCode::Error);
    EXPECT_EQ(ReadTree(root), (TTree{{"stays", "file:s"}}));
    QList<QByteArray> trashed;
    for (const TTrashItem &item : ListTrash(HomeTrashDir()))
        if (item.OriginalPath.startsWith(root))
            trashed << item.Name;
    std::sort(trashed.begin(), trashed.end());
    EXPECT_EQ(trashed, (QList<QByteArray>{"file one", "folder"}));
}

// Items renamed or sent to the Trash whole, before any gathering, count
// against the number chosen: the window shows how many of them are left and
// which one goes where, and for the Trash the overall bar moves with them.
TEST(FileOpsEngine, ChosenItemsDoneWholeCountAgainstTheNumberChosen)
{
    for (const TOperationKind kind : {okRecycle, okMove}) {
        const QString root = ZMTest::NewTempFolder("quick"), dst = ZMTest::NewTempFolder("to");
        MakeTree(root, {{"a", "file:1"}, {"b", "file:22"}, {"c", "dir"}, {"c/d", "file:333"}});
        QList<TZMJobProgress> seen;
        std::mutex lock;
        const TRun run = RunOperation(kind, {root + "a", root + "b", root + "c"}, dst, Always(dmmrCancel),
                                      [&](TtrdFileOperations &op) {
                                          TZMJob *job = &op.Job();
                                          QObject::connect(job, &TZMJob::ProgressChanged, job, [&, job] {
                                              const std::lock_guard<std::mutex> held(lock);
                                              seen << job->Progress();
                                          }, Qt::DirectConnection);
                                      });
        ASSERT_EQ(run.Result.Code, TZMJobCode::Done) << int(kind);
        EXPECT_EQ(ReadTree(root), TTree{}) << int(kind);
        const auto midway = std::find_if(seen.cbegin(), seen.cend(),
                                         [](const TZMJobProgress &p) { return p.DoneItems == 1; });
        ASSERT_NE(midway, seen.cend()) << int(kind);
        EXPECT_EQ(midway->TotalItems, 3) << int(kind);
        if (kind == okRecycle)
            EXPECT_EQ(midway->TotalBytes, 3) << "one for each item";
        // The window names the item on its way and where it goes.
        const QString shown = midway->CurrentItem.mid(root.size());
        EXPECT_TRUE(shown == "a" || shown == "b" || shown == "c") << shown.toStdString();
        EXPECT_EQ(midway->CurrentTarget, kind == okRecycle ? ZMText("ZMOpsTrdRecycleBin") : dst + shown);
        EXPECT_EQ(run.Progress.DoneItems, run.Progress.TotalItems) << int(kind);
        EXPECT_EQ(run.Progress.DoneBytes, run.Progress.TotalBytes) << int(kind);
    }
}

// Names are the raw bytes of the disk: one that is not valid UTF-8 is
// copied, moved, recycled and deleted under its own name.
TEST(FileOpsEngine, NamesThatAreNotUtf8AreHandledLikeAnyOther)
{
    if (ZMPathToBytes(ZMPathFromBytes("/x/" + KBadName)) != "/x/" + KBadName)
        GTEST_SKIP() << "the path conversion does not keep such names yet";
    const QString root = ZMTest::NewTempFolder("raw");
    MakeTree(root, {{"a", "dir"}, {"a/" + KBadName, "file:raw"}, {"b", "dir"}});
    const QString inA = ZMPathFromBytes(ZMPathToBytes(root) + "a/" + KBadName);
    EXPECT_EQ(RunOperation(okCopy, {inA}, root + "b", Always(dmmrCancel)).Result.Code, TZMJobCode::Done);
    EXPECT_EQ(ReadTree(root + "b"), (TTree{{KBadName, "file:raw"}}));
    ZMFs::SetFaults({{TFsOp::Rename, EXDEV, 0, -1, "/a/"}});
    EXPECT_EQ(RunOperation(okMove, {inA}, root, Always(dmmrCancel)).Result.Code, TZMJobCode::Done);
    ZMFs::ClearFaults();
    EXPECT_EQ(ReadTree(root + "a"), TTree{});
    const QString atRoot = ZMPathFromBytes(ZMPathToBytes(root) + KBadName);
    EXPECT_EQ(RunOperation(okRecycle, {atRoot}, {}, Always(dmmrCancel)).Result.Code, TZMJobCode::Done);
    const QString inB = ZMPathFromBytes(ZMPathToBytes(root) + "b/" + KBadName);
    EXPECT_EQ(RunOperation(okKill, {inB}, {}, Always(dmmrCancel)).Result.Code, TZMJobCode::Done);
    EXPECT_EQ(ReadTree(root), (TTree{{"a", "dir"}, {"b", "dir"}}));
}

TEST(FileOpsEngine, RelativeDestinationResolvesAgainstTheRequestsFolder)
{
    const QString root = ZMTest::NewTempFolder("rel");
    MakeTree(root, {{"f", "file:1"}, {"out", "dir"}});
    const QString cwd = QDir::currentPath();
    const TRun run = RunOperation(okCopy, {"f"}, "out/new", Always(dmmrOK),
                                  [&](TtrdFileOperations &op) { op.SetCurDir(root); });
    EXPECT_EQ(run.Result.Code, TZMJobCode::Done);
    ASSERT_EQ(run.Questions.size(), 1); // create the missing destination?
    EXPECT_EQ(run.Questions[0].Buttons, ZMButtons::OkCancel);
    EXPECT_EQ(ZMTest::ReadFile(root + "out/new/f"), "1");
    EXPECT_EQ(QDir::currentPath(), cwd);
}

// A destination that is not set, not a folder of the file system, or cannot be
// made: the operation ends untouched, and its end report names the refusal
// the user was shown.
TEST(FileOpsEngine, EmptyOrVirtualDestinationEndsWithoutTouchingAnything)
{
    const QString root = ZMTest::NewTempFolder("nodst");
    MakeTree(root, {{"f", "file:1"}});
    const struct
    {
        QString Dest;
        int Questions;
        const char *Refusal;
    } cases[] = {
        {QStringLiteral("  "), 1, "ZMErrDestPathNotSet"},
        {QStringLiteral("::{20D04FE0}"), 1, "ZMErrDestPathVirtual"},
        // Asked whether to make it, then told it cannot be made (a file is in its way).
        {root + "f/new", 2, "ZMErrDestPathCannotCreate"},
    };
    for (const auto &c : cases) {
        const TRun run = RunOperation(okMove, {root + "f"}, c.Dest, Always(dmmrOK));
        EXPECT_EQ(run.Result.Code, TZMJobCode::Error) << c.Refusal;
        ASSERT_EQ(run.Questions.size(), c.Questions) << c.Refusal;
        EXPECT_EQ(run.Questions.last().Text, ZMText(c.Refusal));
        EXPECT_EQ(run.Result.Text, ZMText(c.Refusal));
        EXPECT_EQ(ReadTree(root), (TTree{{"f", "file:1"}}));
    }
}

// Too little space for more than one entry is asked about before anything is
// written, on a local volume only: a share's free space is not judged in
// advance, and a single file is asked about as it is copied.
TEST(FileOpsEngine, TooLittleSpaceIsAskedFirstOnlyForSeveralEntriesOnALocalVolume)
{
    const auto restore = qScopeGuard([] {
        ZMFs::ClearFaults();
        SetMountTableOverride(std::nullopt);
    });
    const struct
    {
        QByteArray FsType;
        bool Several;
        bool Asked;
    } cases[] = {{"ext4", true, true}, {"tmpfs", true, true}, {"nfs4", true, false},
                 {"iso9660", true, false}, {"ext4", false, false}};
    for (const auto &c : cases) {
        const QString src = ZMTest::NewTempFolder("src"), dst = ZMTest::NewTempFolder("dst");
        MakeTree(src, {{"a", "file:" + QByteArray(8192, 'a')}, {"b", "file:" + QByteArray(8192, 'b')}});
        SetMountTableOverride(std::nullopt);
        QList<TMountEntry> mounts = CurrentMounts();
        mounts.append({dst, QStringLiteral("server:/share"), c.FsType, 0, false});
        SetMountTableOverride(mounts);
        ZMFs::SetAvailableSpaceLimit(4096);
        const QStringList paths = c.Several ? QStringList{src + "a", src + "b"} : QStringList{src + "a"};
        const TRun run = RunOperation(okCopy, paths, dst, Always(dmmrCancel));
        const bool asked = std::any_of(run.Questions.cbegin(), run.Questions.cend(),
                                       [](const TZMQuestion &q) { return q.Type == dtDiskFull; });
        EXPECT_EQ(asked, c.Asked) << c.FsType.constData() << " " << c.Several;
        if (asked)
            EXPECT_EQ(ReadTree(dst), TTree{}) << "cancelled before anything is written";
        else
            EXPECT_EQ(ReadTree(dst), c.Several ? ReadTree(src) : (TTree{{"a", ReadTree(src)["a"]}}))
                << c.FsType.constData();
    }
}

// A large file's copy reports how far it is, and looks at Cancel, at least
// every 5,000,000 bytes, whichever way the data is copied.
TEST(FileOpsEngine, ALargeFileReportsItsProgressAtLeastEveryFiveMillionBytes)
{
    constexpr qint64 KSize = 12000000;
    constexpr qint64 KMostBetween = 5000000;
    const QList<QList<TFsFault>> routes = {
        {{TFsOp::Clone, EOPNOTSUPP, 0, -1}},                                       // the kernel's range copy
        {{TFsOp::Clone, EOPNOTSUPP, 0, -1}, {TFsOp::CopyRange, EXDEV, 0, -1}},     // reads and writes
    };
    for (const QList<TFsFault> &faults : routes) {
        FaultGuard guard;
        const QString src = ZMTest::NewTempFolder("src"), dst = ZMTest::NewTempFolder("dst");
        MakeTree(src, {{"big", "file:" + QByteArray(KSize, 'z')}});
        ZMFs::SetFaults(faults);
        QList<qint64> seen{0};
        std::mutex lock;
        const TRun run = RunOperation(okCopy, {src + "big"}, dst, Always(dmmrCancel), [&](TtrdFileOperations &op) {
            TZMJob *job = &op.Job();
            QObject::connect(job, &TZMJob::ProgressChanged, job, [&, job] {
                const std::lock_guard<std::mutex> held(lock);
                seen << job->Progress().DoneBytes;
            }, Qt::DirectConnection);
        });
        ASSERT_EQ(run.Result.Code, TZMJobCode::Done) << faults.size();
        seen << run.Progress.DoneBytes;
        EXPECT_EQ(seen.last(), KSize);
        for (qsizetype i = 1; i < seen.size(); ++i)
            EXPECT_LE(seen[i] - seen[i - 1], KMostBetween) << "route " << faults.size() << ": " << seen[i - 1]
                                                            << " -> " << seen[i];
        EXPECT_EQ(ZMTest::ReadFile(dst + "big").size(), KSize);
    }
}

// A short seeded run of the randomized scenario (a separate program runs a
// thousand seeds).
TEST(FileOpsEngine, SeededFaultsNeverLoseData)
{
    for (quint32 seed = 1; seed <= 12; ++seed) {
        const TSeedOutcome outcome = RunSeededScenario(seed);
        EXPECT_TRUE(outcome.Finished) << seed;
        EXPECT_TRUE(outcome.Lost.isEmpty()) << seed << ": " << outcome.Lost.join(", ").toStdString();
        EXPECT_TRUE(outcome.Leftovers.isEmpty()) << seed;
    }
}

} // namespace

// A folder the copy has just made is not searched for each file before it
// is written; a file another program puts there meanwhile is still asked
// about, and kept when the answer is No.
TEST(FileOpsEngine, AFileAppearingInAFolderTheCopyMadeIsAskedAboutAndKept)
{
    FaultGuard guard;
    const QString src = ZMTest::NewTempFolder("src"), dst = ZMTest::NewTempFolder("dst");
    MakeTree(src, SampleTree());
    const QByteArray theirFolder = ZMPathToBytes(dst + "top/sub");
    ZMFs::SetSlowDown(100000); // each copy step 100 ms: the other program is first
    std::atomic<bool> written{false};
    std::thread other([&] {
        for (int i = 0; i < 5000 && !written; ++i) {
            const int fd = ::open((theirFolder + "/b.bin").constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            if (fd >= 0) {
                written = ::write(fd, "theirs", 6) == 6;
                ::close(fd);
            } else {
                ::usleep(1000);
            }
        }
    });
    const TRun run = RunOperation(okCopy, {src + "top"}, dst, Always(dmmrNo));
    other.join();
    ZMFs::SetSlowDown(0);
    ASSERT_TRUE(written);
    EXPECT_EQ(ZMTest::ReadFile(dst + "top/sub/b.bin"), "theirs");
    EXPECT_EQ(run.Questions.size(), 1);
    EXPECT_EQ(ZMTest::ReadFile(dst + "top/a.txt"), "alpha");
    EXPECT_TRUE(PartFiles(dst + "top/sub").isEmpty());
}

// The temporary beside the destination may meet another program: its name
// taken already, or removed by another copy's sweep before it was renamed
// into place (a file that replaces another is written under such a name; a
// new one goes from no name to its own). Either way the file is copied whole
// under its own name.
TEST(FileOpsEngine, ATemporaryNameTakenOrSweptAwayIsMadeAgain)
{
    const struct
    {
        const char *Name;
        TFsFault Fault;
        bool SweepWhileHanging;
        bool Replaces;
    } cases[] = {
        {"name taken", {TFsOp::Open, EEXIST, 0, 1, ".zmpart-"}, false, true},
        {"swept before the rename", {TFsOp::Rename, 0, 0, 1, ".zmpart-", 300}, true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        FaultGuard guard;
        const QString src = ZMTest::NewTempFolder("src"), dst = ZMTest::NewTempFolder("dst");
        const QByteArray content(200000, 'c');
        MakeTree(src, {{"f", "file:" + content}});
        if (c.Replaces)
            MakeTree(dst, {{"f", "file:old"}});
        ZMFs::SetFaults({c.Fault});
        std::atomic<bool> swept{false};
        std::thread sweeper;
        if (c.SweepWhileHanging)
            sweeper = std::thread([&] {
                const QDeadlineTimer deadline(10000);
                while (!swept && !deadline.hasExpired()) {
                    const QStringList parts = PartFiles(dst);
                    swept = !parts.isEmpty() && QFile::remove(dst + parts.first());
                    if (!swept)
                        usleep(1000);
                }
            });
        const TRun run = RunOperation(okCopy, {src + "f"}, dst, Always(dmmrCancel), [](TtrdFileOperations &op) {
            op.Policies.ActOnExistingDestination = aqConfirmOnce; // replaced without a question
        });
        if (sweeper.joinable())
            sweeper.join();
        EXPECT_EQ(swept.load(), c.SweepWhileHanging);
        EXPECT_EQ(run.Result.Code, TZMJobCode::Done) << run.Result.Text.toStdString();
        EXPECT_TRUE(run.Questions.isEmpty());
        EXPECT_EQ(ReadTree(dst), (TTree{{"f", "file:" + content}}));
        EXPECT_EQ(run.Progress.DoneBytes, qint64(content.size()));
    }
}

// A file that became a FIFO after the list was gathered is made anew as a
// FIFO; opening it never waits for a writer.
TEST(FileOpsEngine, AFileTurnedFifoAfterGatheringIsNotWaitedOn)
{
    const QString src = ZMTest::NewTempFolder("src"), dst = ZMTest::NewTempFolder("dst");
    MakeTree(src, {{"t", "dir"}, {"t/a", "file:a"}, {"t/b", "file:b"}});
    const QString turned = src + "t/b";
    std::atomic<bool> swapped{false};
    const TRun run = RunOperation(okCopy, {src + "t"}, dst, Always(dmmrCancel), [&](TtrdFileOperations &op) {
        TZMJob &job = op.Job();
        // Runs on the worker as the item becomes the current one, before it is opened.
        QObject::connect(&job, &TZMJob::ProgressChanged, &job, [&job, &swapped, turned] {
            if (swapped || job.Progress().CurrentItem != turned)
                return;
            const QByteArray path = ZMPathToBytes(turned);
            swapped = unlink(path.constData()) == 0 && mkfifo(path.constData(), 0600) == 0
                   && chmod(path.constData(), 0640) == 0;
        }, Qt::DirectConnection);
    });
    ASSERT_TRUE(run.Finished);
    ASSERT_TRUE(swapped);
    EXPECT_EQ(run.Result.Code, TZMJobCode::Done) << run.Result.Text.toStdString();
    EXPECT_EQ(ReadTree(dst), (TTree{{"t", "dir"}, {"t/a", "file:a"}, {"t/b", "fifo:0 640"}}));
}

// A folder made inside a folder the copy made is made in one call; when
// another process took its name meanwhile (here with a file), the copy asks
// for another name as it does for a name taken from the start, and the
// other process's file stays.
TEST(FileOpsEngine, AFolderNameTakenInAFolderTheCopyMadeIsAskedAboutAndKept)
{
    const QString src = ZMTest::NewTempFolder("src"), dst = ZMTest::NewTempFolder("dst");
    MakeTree(src, {{"t", "dir"}, {"t/sub", "dir"}, {"t/sub/x", "file:x"}});
    const QString taken = dst + "t/sub";
    std::atomic<bool> made{false};
    const TRun run = RunOperation(
        okCopy, {src + "t"}, dst,
        [&](const TZMQuestion &q, TZMJob &) {
            return q.FileToRenameIfNeeded == taken ? TZMAnswer{dmmrRename, dst + "t/sub2"} : TZMAnswer{dmmrCancel, {}};
        },
        [&](TtrdFileOperations &op) {
            TZMJob &job = op.Job();
            // Runs on the worker as the folder becomes the current item, before it is made.
            QObject::connect(&job, &TZMJob::ProgressChanged, &job, [&job, &made, src, taken] {
                if (made || job.Progress().CurrentItem != src + "t/sub")
                    return;
                made = ZMTest::WriteFile(taken, "theirs");
            }, Qt::DirectConnection);
        });
    ASSERT_TRUE(run.Finished);
    ASSERT_TRUE(made);
    ASSERT_EQ(run.Questions.size(), 1);
    EXPECT_EQ(run.Questions[0].Buttons, ZMButtons::CancelRename);
    EXPECT_EQ(run.Result.Code, TZMJobCode::Done) << run.Result.Text.toStdString();
    EXPECT_EQ(ReadTree(dst), (TTree{{"t", "dir"}, {"t/sub", "file:theirs"}, {"t/sub2", "dir"}, {"t/sub2/x", "file:x"}}));
}

// A move into a folder that exists merges the two: what the user chose not to
// replace stays at both ends, everything else arrives and nothing is lost.
TEST(FileOpsEngine, AMoveIntoAnExistingFolderMergesAndKeepsWhatWasNotReplaced)
{
    const QString src = ZMTest::NewTempFolder("src"), dst = ZMTest::NewTempFolder("dst");
    MakeTree(src, {{"tree/inner/deep.txt", "file:deep"}, {"tree/moved.txt", "file:moved"}});
    MakeTree(dst, {{"tree/inner/deep.txt", "file:keep me"}, {"tree/other.txt", "file:other"}});
    const TRun run = RunOperation(okMove, {src + "tree"}, dst, [](const TZMQuestion &q, TZMJob &) {
        return TZMAnswer{q.Text.contains(QStringLiteral("deep.txt")) ? int(dmmrNo) : int(dmmrYes), {}};
    });
    EXPECT_EQ(run.Result.Code, TZMJobCode::Skipped) << run.Result.Text.toStdString();
    EXPECT_EQ(ZMTest::ReadFile(dst + "tree/inner/deep.txt"), "keep me");
    EXPECT_EQ(ZMTest::ReadFile(dst + "tree/other.txt"), "other");
    EXPECT_EQ(ZMTest::ReadFile(dst + "tree/moved.txt"), "moved");
    EXPECT_EQ(ZMTest::ReadFile(src + "tree/inner/deep.txt"), "deep"); // the one left alone stays whole
    EXPECT_FALSE(QFileInfo::exists(src + "tree/moved.txt"));
}

// An item that fails does not stop the others; the result names it.
TEST(FileOpsEngine, AMissingSourceFailsAloneAndTheOthersStillGo)
{
    const QString src = ZMTest::NewTempFolder("src"), dst = ZMTest::NewTempFolder("dst");
    MakeTree(src, {{"one.txt", "file:one"}});
    const TRun run = RunOperation(okCopy, {src + "missing.txt", src + "one.txt"}, dst, Always(dmmrIgnore));
    EXPECT_EQ(run.Result.Code, TZMJobCode::Error);
    EXPECT_TRUE(run.Result.Text.contains(src + "missing.txt")) << run.Result.Text.toStdString();
    EXPECT_EQ(ZMTest::ReadFile(dst + "one.txt"), "one");
}
