// How the engine walks a tree: a folder swapped for a link by another process
// while an operation runs never leads it outside the tree, paths longer than
// PATH_MAX are handled, a destination that is the source under another name
// is refused, and long names get temporary names the file system accepts.
#include "zmFileOpsTestKit.h"
#include "zmTestEnv.h"
#include "zmTimeLimits.h"

#include "fileops/uFileOpCommand.h"
#include "lang/uLang.h"
#include "platform/uZMRemoval.h"

#include <QProcess>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace ZMFileOpsTest;
using ZMFs::TFsFault;
using ZMFs::TFsOp;

namespace {

constexpr int KFilesPerFolder = 60;

// src/t/a and src/t/sub/f<i>, and an outside tree holding the same names
// with other content: what a followed link would reach.
struct TRaceTree
{
    QString Src, Dst, Outside;
    TTree Inside, OutsideTree;
    QString Root;
};

TRaceTree MakeRaceTree(const QString &hint)
{
    const QString root = ZMTest::NewTempFolder(hint);
    TRaceTree t{root + "src/", root + "dst/", root + "outside/", {{"t", "dir"}, {"t/sub", "dir"}}, {}, root};
    for (int i = 0; i < KFilesPerFolder; ++i) {
        const QByteArray name = "f" + QByteArray::number(i);
        t.Inside["t/sub/" + name] = "file:inside " + name;
        t.Inside["t/" + name] = "file:inside top " + name;
        t.OutsideTree[name] = "file:outside " + name;
    }
    MakeTree(t.Src, t.Inside);
    MakeTree(t.Dst, {});
    MakeTree(t.Outside, t.OutsideTree);
    return t;
}

bool HoldsOutsideContent(const TTree &tree)
{
    return std::any_of(tree.cbegin(), tree.cend(), [](const QByteArray &v) { return v.startsWith("file:outside"); });
}

// A second process that swaps each folder for a link to the target and back,
// as fast as it can, until it is killed.
class TSwapper
{
public:
    TSwapper(const QStringList &folders, const QString &target)
    {
        // Everything the child needs is prepared before fork: it only makes
        // system calls.
        for (const QString &f : folders)
            FPaths.push_back({B(f), B(f) + ".real"});
        const QByteArray to = B(target);
        FPid = fork();
        if (FPid != 0)
            return;
        for (;;) {
            for (const auto &[folder, aside] : FPaths) {
                if (rename(folder.constData(), aside.constData()) != 0)
                    continue;
                if (symlink(to.constData(), folder.constData()) == 0) {
                    usleep(100);
                    unlink(folder.constData());
                }
                rename(aside.constData(), folder.constData());
            }
        }
    }
    ~TSwapper()
    {
        kill(FPid, SIGKILL);
        waitpid(FPid, nullptr, 0);
    }
    TSwapper(const TSwapper &) = delete;
    TSwapper &operator=(const TSwapper &) = delete;

private:
    std::vector<std::pair<QByteArray, QByteArray>> FPaths;
    pid_t FPid = -1;
};

// The work list the first process hands to the elevated one for the tree:
// folders before their content, the files still to do, the folders done or
// not as the first process left them.
QByteArray ReplayCommand(TOperationKind kind, const TRaceTree &t, TOperationStatus folders = osPending)
{
    QList<TOperationItem> items;
    for (auto it = t.Inside.cbegin(); it != t.Inside.cend(); ++it) {
        const QString rel = QString::fromLatin1(it.key());
        const bool folder = it.value() == "dir";
        items.append({t.Src + rel, t.Dst + rel, folder ? 0 : it.value().size() - 5, folder ? folders : osPending});
    }
    return WriteOperationCommand(kind, items);
}

struct TRaceCase
{
    const char *Name;
    TOperationKind Kind;
    bool Replay;      // the elevated role's replay of a handed-over list
    bool SystemRoute; // the desktop's file-operation service
};

void PrintTo(const TRaceCase &c, std::ostream *out) { *out << c.Name; }

class FileOpSwapRace : public testing::TestWithParam<TRaceCase>
{
};

// Run a few hundred times in all: each run lands the swap at another moment.
TEST_P(FileOpSwapRace, TouchesNothingOutsideTheTree)
{
    const TRaceCase c = GetParam();
    for (int round = 0; round < 40; ++round) {
        const TRaceTree t = MakeRaceTree(QStringLiteral("race"));
        // A move between file systems (copy, then removal of each source), a
        // recycle that cannot take the folder whole: item by item.
        if (c.Kind == okMove)
            ZMFs::SetFaults({{TFsOp::Rename, EXDEV, 0, -1, t.Src}});
        if (c.Kind == okRecycle)
            ZMFs::SetFaults({{TFsOp::Trash, EXDEV, 0, 1, {}}});
        TRun run;
        {
            const TSwapper swapper({t.Src + "t/sub", t.Dst + "t/sub"}, t.Outside);
            usleep(round % 7 * 150);
            run = RunOperation(c.Kind, {t.Src + "t"}, t.Dst, Always(dmmrYes), [&](TtrdFileOperations &op) {
                op.Policies.ActOnCannotDelete = aqConfirmOnce;
                op.Policies.ActOnCannotReadFile = aqConfirmOnce;
                op.Policies.ActOnExistingDestination = aqSilent;
                op.UseSystemForFileOperations = c.SystemRoute;
                if (c.Replay) {
                    op.UseCmdFile = true;
                    op.CmdData = ReplayCommand(c.Kind, t);
                }
            });
        }
        ZMFs::ClearFaults();
        ASSERT_TRUE(run.Finished) << "round " << round;
        ASSERT_TRUE(c.SystemRoute || !run.Items.isEmpty()) << run.Result.Text.toStdString();
        ASSERT_EQ(ReadTree(t.Outside), t.OutsideTree) << "round " << round;
        ASSERT_FALSE(HoldsOutsideContent(ReadTree(t.Dst))) << "round " << round;
        RemoveTreeNoFollow(t.Root);
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, FileOpSwapRace,
                         testing::Values(TRaceCase{"Delete", okKill, false, false},
                                         TRaceCase{"Recycle", okRecycle, false, false},
                                         TRaceCase{"Copy", okCopy, false, false},
                                         TRaceCase{"MoveAcrossFileSystems", okMove, false, false},
                                         TRaceCase{"ReplayedDelete", okKill, true, false},
                                         TRaceCase{"ReplayedCopy", okCopy, true, false},
                                         TRaceCase{"ReplayedMove", okMove, true, false},
                                         TRaceCase{"SystemRouteDelete", okKill, false, true}),
                         [](const testing::TestParamInfo<TRaceCase> &info) { return info.param.Name; });

// The elevated role itself, started as the program: the list names a folder
// the first process had done with, which is a link to the outside tree by the
// time the role runs.
TEST(FileOpSwapRace, ElevatedRoleRemovesTheLinkNotWhatItPointsTo)
{
    const TRaceTree t = MakeRaceTree(QStringLiteral("racerole"));
    const QByteArray command = ReplayCommand(okKill, t, osDone);
    const QByteArray sub = B(t.Src + "t/sub");
    ASSERT_EQ(rename(sub.constData(), B(t.Src + "aside").constData()), 0);
    ASSERT_EQ(symlink(B(t.Outside).constData(), sub.constData()), 0);

    QProcess process;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    process.setProcessEnvironment(env);
    process.start(ZMTest::ExecutablePath(), {"-ZMOperation", "-"});
    ASSERT_TRUE(process.waitForStarted(ZMTest::TimeLimit(10000)));
    process.write(command);
    process.closeWriteChannel();
    ASSERT_TRUE(process.waitForFinished(ZMTest::TimeLimit(5000))) << process.readAllStandardError().toStdString();
    EXPECT_EQ(ReadTree(t.Outside), t.OutsideTree);
    EXPECT_EQ(process.exitCode(), 0);
    // What could not be reached stays, and so do the link and the folder
    // that holds it; the folder set aside is not the tree's.
    const TTree left = ReadTree(t.Src);
    EXPECT_EQ(left.value("t/sub"), "link:" + B(t.Outside));
    EXPECT_FALSE(left.contains("t/f0"));
    EXPECT_EQ(left.value("aside/f0"), "file:inside f0");
}

// A folder that became a link after the work list was made is left alone,
// and the question and the result say so rather than giving no reason.
TEST(FileOpSwapRace, AFolderTurnedIntoALinkIsNamedAsSuch)
{
    for (const TOperationKind kind : {okKill, okCopy}) {
        SCOPED_TRACE(int(kind));
        const TRaceTree t = MakeRaceTree(QStringLiteral("turned"));
        const QByteArray command = ReplayCommand(kind, t);
        const QByteArray sub = B(t.Src + "t/sub");
        ASSERT_EQ(rename(sub.constData(), B(t.Src + "aside").constData()), 0);
        ASSERT_EQ(symlink(B(t.Outside).constData(), sub.constData()), 0);
        const TRun run = RunOperation(kind, {}, t.Dst, Always(dmmrIgnore), [&](TtrdFileOperations &op) {
            op.Policies.ActOnCannotDelete = aqConfirmAll;
            op.Policies.ActOnCannotReadFile = aqConfirmAll;
            op.Policies.ActOnExistingDestination = aqSilent;
            op.UseCmdFile = true;
            op.CmdData = command;
        });
        ASSERT_TRUE(run.Finished);
        EXPECT_EQ(ReadTree(t.Outside), t.OutsideTree);
        EXPECT_FALSE(HoldsOutsideContent(ReadTree(t.Dst)));
        ASSERT_FALSE(run.Questions.isEmpty());
        // The text after the name the question starts with.
        const QString turned = ZMText("ZMOpsTrdErrTurnedIntoLink").section(QStringLiteral("%s"), 1).trimmed();
        for (const TZMQuestion &q : run.Questions) {
            EXPECT_TRUE(q.Text.contains(turned)) << q.Text.toStdString();
            EXPECT_FALSE(q.Text.contains(QStringLiteral("Invalid argument"))) << q.Text.toStdString();
        }
        EXPECT_EQ(run.Result.Code, TZMJobCode::Error);
        EXPECT_TRUE(run.Result.Text.contains(QStringLiteral("t/sub"))) << run.Result.Text.toStdString();
        RemoveTreeNoFollow(t.Root);
    }
}

// --- Paths longer than PATH_MAX ------------------------------------------------

const QByteArray KLongName(200, 'd');
constexpr int KDepth = 24; // 24 * 201 bytes: beyond the 4096 a path may have

// Creates root/<deep>/.../leaf.txt folder by folder; the descriptor-relative
// calls need no path of that length.
void MakeDeepTree(const QString &root)
{
    int fd = open(B(root).constData(), O_PATH | O_DIRECTORY);
    for (int i = 0; i < KDepth; ++i) {
        mkdirat(fd, KLongName.constData(), 0755);
        const int next = openat(fd, KLongName.constData(), O_PATH | O_DIRECTORY);
        close(fd);
        fd = next;
    }
    const int file = openat(fd, "leaf.txt", O_WRONLY | O_CREAT, 0644);
    (void)!write(file, "leaf", 4);
    close(file);
    close(fd);
}

QByteArray DeepLeaf(const QString &root)
{
    int fd = open(B(root).constData(), O_PATH | O_DIRECTORY);
    for (int i = 0; i < KDepth && fd >= 0; ++i) {
        const int next = openat(fd, KLongName.constData(), O_PATH | O_DIRECTORY);
        close(fd);
        fd = next;
    }
    const int file = fd >= 0 ? openat(fd, "leaf.txt", O_RDONLY) : -1;
    char buffer[16] = {};
    const ssize_t n = file >= 0 ? read(file, buffer, sizeof buffer) : -1;
    close(file);
    close(fd);
    return QByteArray(buffer, int(qMax<ssize_t>(0, n)));
}

TEST(FileOpLongPaths, CopiesAndDeletesTreesDeeperThanPathMax)
{
    const QString src = ZMTest::NewTempFolder("deepsrc"), dst = ZMTest::NewTempFolder("deepdst");
    MakeDeepTree(src);
    ASSERT_EQ(DeepLeaf(src), "leaf");
    const QString top = src + QString::fromLatin1(KLongName);

    TRun run = RunOperation(okCopy, {top}, dst, Always(dmmrCancel));
    EXPECT_EQ(run.Result.Code, TZMJobCode::Done) << run.Result.Text.toStdString();
    EXPECT_EQ(DeepLeaf(dst), "leaf");

    run = RunOperation(okKill, {top}, {}, Always(dmmrYes));
    EXPECT_EQ(run.Result.Code, TZMJobCode::Done) << run.Result.Text.toStdString();
    EXPECT_EQ(ReadTree(src), TTree{});
    EXPECT_TRUE(RemoveTreeNoFollow(dst));
}

// --- Destinations that are the source by another name -----------------------------

TEST(FileOpIntoItself, RefusesAFolderCopiedOrMovedIntoItselfThroughALink)
{
    for (const TOperationKind kind : {okCopy, okMove}) {
        const QString root = ZMTest::NewTempFolder("itself");
        const TTree tree{{"t", "dir"}, {"t/f", "file:f"}, {"t/in", "dir"}, {"lt", "link:t"}, {"lin", "link:t/in"}};
        MakeTree(root, tree);
        for (const QString &dest : {root + "lt", root + "lin"}) {
            const TRun run = RunOperation(kind, {root + "t"}, dest, Always(dmmrOK));
            EXPECT_EQ(run.Result.Code, TZMJobCode::Error) << kind << " " << dest.toStdString();
            ASSERT_EQ(run.Questions.size(), 1);
            EXPECT_EQ(ReadTree(root), tree) << kind << " " << dest.toStdString();
        }
    }
}

// --- Names near the limit of 255 bytes --------------------------------------------

TEST(FileOpLongNames, CopiesNamesOfUpTo255BytesInManyCharacters)
{
    // The temporary name adds 17 bytes; it is cut in bytes, on a character
    // boundary, also where a character of three bytes straddles the cut.
    const QString names[] = {QString(120, QChar(0xE9)), QString(80, QChar(0x20AC)),
                             QString(253, 'x') + QString(QChar(0xE9)), QString::fromUtf8("\xF0\x9F\x93\x81").repeated(63)};
    const QString src = ZMTest::NewTempFolder("namesrc"), dst = ZMTest::NewTempFolder("namedst");
    QStringList paths;
    TTree expected;
    for (const QString &name : names) {
        ASSERT_LE(name.toUtf8().size(), 255);
        ASSERT_GT(name.toUtf8().size(), 238);
        expected[name.toUtf8()] = "file:" + name.toUtf8();
        paths << src + name;
    }
    MakeTree(src, expected);
    ASSERT_EQ(ReadTree(src), expected);

    const TRun run = RunOperation(okCopy, paths, dst, Always(dmmrCancel));
    EXPECT_EQ(run.Result.Code, TZMJobCode::Done) << run.Result.Text.toStdString();
    EXPECT_TRUE(run.Questions.isEmpty());
    EXPECT_EQ(ReadTree(dst), expected);
}

} // namespace
