// Deleting for good is confirmed first; a volume without a usable Trash asks
// to delete for good instead; a failed or refused operation says why as a
// typed cause next to its text.
#include "zmFileOpsTestKit.h"
#include "zmTestEnv.h"

#include "fileops/uFileOperationService.h"
#include "lang/uLang.h"
#include "platform/uTrash.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <unistd.h>

using namespace ZMFileOpsTest;
using ZMFs::TFsOp;

namespace {

QStringList Paths(const QString &root, const QStringList &names)
{
    QStringList paths;
    for (const QString &name : names)
        paths << root + name;
    return paths;
}

bool InTrash(const QString &path)
{
    for (const TTrashItem &item : ListTrash(HomeTrashDir()))
        if (item.OriginalPath == path)
            return true;
    return false;
}

TEST(PermanentDeletion, IsConfirmedWithCountAndFirstNamesNoByDefault)
{
    struct TCase
    {
        const char *Name;
        bool Confirm;
        int Answer;
        int Files;
        bool Deleted;
        TZMJobCode Code;
        TZMErrorCause Cause;
    };
    const TCase cases[] = {
        {"No keeps everything", true, dmmrNo, 2, false, TZMJobCode::Cancelled, TZMErrorCause::RefusedByUser},
        {"closing the question keeps everything", true, dmmrCancel, 2, false, TZMJobCode::Cancelled,
         TZMErrorCause::RefusedByUser},
        {"Yes deletes", true, dmmrYes, 2, true, TZMJobCode::Done, TZMErrorCause::None},
        {"seven items show five names", true, dmmrNo, 7, false, TZMJobCode::Cancelled, TZMErrorCause::RefusedByUser},
        {"a silent caller is not asked", false, dmmrNo, 2, true, TZMJobCode::Done, TZMErrorCause::None},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        const QString root = ZMTest::NewTempFolder("kill");
        QStringList names;
        TTree tree;
        for (int i = 0; i < c.Files; ++i) {
            names << QStringLiteral("f%1.txt").arg(i);
            tree[names.last().toUtf8()] = "file:x";
        }
        MakeTree(root, tree);
        const TRun run = RunOperation(okKill, Paths(root, names), {}, Always(c.Answer),
                                      [&](TtrdFileOperations &op) { op.ConfirmPermanentDeletion = c.Confirm; });
        EXPECT_EQ(run.Result.Code, c.Code);
        EXPECT_EQ(run.Result.Cause, c.Cause);
        EXPECT_EQ(ReadTree(root).isEmpty(), c.Deleted);
        ASSERT_EQ(run.Questions.size(), c.Confirm ? 1 : 0);
        if (!c.Confirm)
            continue;
        const TZMQuestion &q = run.Questions[0];
        EXPECT_EQ(q.Buttons, quint32(Btn(btYes) | Btn(btNo)));
        EXPECT_EQ(q.DefaultButton, int(btNo));
        EXPECT_TRUE(q.Text.startsWith(ZMText("ZMOpsTrdConfirmKill").section(u'%', 0, 0) + QString::number(c.Files)))
            << q.Text.toStdString();
        EXPECT_TRUE(q.Text.contains(root + "f0.txt"));
        EXPECT_EQ(q.Text.contains(root + "f5.txt"), false); // five names at most
        EXPECT_EQ(q.Text.endsWith(QStringLiteral("...")), c.Files > 5);
    }
}

// The service asks for the confirmation on a command of the user, not on a
// step of a route nor after a tool's own dialog.
TEST(PermanentDeletion, TheServiceConfirmsForegroundKillsOnly)
{
    const struct
    {
        TOperationKind Kind;
        TZMOperationStart Start;
        bool Confirms;
    } cases[] = {
        {okKill, TZMOperationStart::Foreground, true},
        {okKill, TZMOperationStart::Silent, false},
        {okKill, TZMOperationStart::Confirmed, false}, // a tool's dialog asked already
        {okRecycle, TZMOperationStart::Foreground, false},
    };
    for (const auto &c : cases) {
        TZMOperationRequest request;
        request.Kind = c.Kind;
        request.Start = c.Start;
        request.Sources = {QStringLiteral("/nowhere/x")};
        std::unique_ptr<TtrdFileOperations> operation(NewOperationFor(request));
        EXPECT_EQ(operation->ConfirmPermanentDeletion, c.Confirms) << int(c.Kind) << " " << int(c.Start);
    }
}

// Recycling on a volume whose Trash cannot be reached asks once whether to
// delete for good; OK deletes (nothing lands in the Trash), Cancel keeps all.
TEST(PermanentDeletion, NoUsableTrashAsksToDeleteForGoodInstead)
{
    for (const int answer : {int(dmmrOK), int(dmmrCancel)}) {
        SCOPED_TRACE(answer);
        FaultGuard guard;
        const QString root = ZMTest::NewTempFolder("notrash");
        MakeTree(root, {{"a.txt", "file:a"}, {"b.txt", "file:b"}});
        ZMFs::SetFaults({{TFsOp::Trash, EXDEV, 0, -1, {}}});
        const TRun run = RunOperation(okRecycle, Paths(root, {"a.txt", "b.txt"}), {}, Always(answer));
        ASSERT_EQ(run.Questions.size(), 1);
        EXPECT_EQ(run.Questions[0].Buttons, quint32(ZMButtons::OkCancel));
        EXPECT_TRUE(run.Questions[0].Text.contains(ZMText("ZMOpsTrdNukeOnDelete").section(u'\'', 0, 0)));
        if (answer == dmmrOK) {
            EXPECT_EQ(run.Result.Code, TZMJobCode::Done);
            EXPECT_TRUE(ReadTree(root).isEmpty());
        } else {
            EXPECT_EQ(run.Result.Code, TZMJobCode::Cancelled);
            EXPECT_EQ(ReadTree(root), (TTree{{"a.txt", "file:a"}, {"b.txt", "file:b"}}));
        }
        EXPECT_FALSE(InTrash(root + "a.txt"));
    }
}

// A system error becomes the cause of the job's result; the first failure
// names it.
TEST(OperationCauses, FailuresCarryTheirCause)
{
    struct TCase
    {
        const char *Name;
        int Errno;
        TZMErrorCause Cause;
    };
    const TCase cases[] = {
        {"disk full", ENOSPC, TZMErrorCause::NoSpace},
        {"read-only volume", EROFS, TZMErrorCause::ReadOnly},
        {"access denied", EACCES, TZMErrorCause::AccessDenied},
        {"device error", EIO, TZMErrorCause::IO},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        FaultGuard guard;
        const QString root = ZMTest::NewTempFolder("cause");
        MakeTree(root, {{"src/a.txt", "file:a"}, {"dst", "dir"}});
        // Putting the finished copy in place fails; the user goes on.
        ZMFs::SetFaults({{TFsOp::Rename, c.Errno, 0, -1, {}}});
        const TRun run = RunOperation(okCopy, {root + "src/a.txt"}, root + "dst", Always(dmmrYes));
        EXPECT_EQ(run.Result.Code, TZMJobCode::Error);
        EXPECT_EQ(run.Result.Cause, c.Cause) << ErrorCauseName(run.Result.Cause);
        EXPECT_FALSE(run.Result.Text.isEmpty());
    }
    // A source gone before the copy: not found.
    {
        const QString root = ZMTest::NewTempFolder("cause");
        MakeTree(root, {{"dst", "dir"}});
        const TRun run = RunOperation(okCopy, {root + "gone.txt"}, root + "dst", Always(dmmrIgnore));
        EXPECT_EQ(run.Result.Cause, TZMErrorCause::NotFound) << ErrorCauseName(run.Result.Cause);
    }
    // Stopped by the user at an error question: cancelled.
    {
        FaultGuard guard;
        const QString root = ZMTest::NewTempFolder("cause");
        MakeTree(root, {{"src/a.txt", "file:a"}, {"dst", "dir"}});
        ZMFs::SetFaults({{TFsOp::Rename, EIO, 0, -1, {}}});
        const TRun run = RunOperation(okCopy, {root + "src/a.txt"}, root + "dst", Always(dmmrCancel));
        EXPECT_EQ(run.Result.Code, TZMJobCode::Cancelled);
        EXPECT_EQ(run.Result.Cause, TZMErrorCause::Cancelled);
    }
}

} // namespace
