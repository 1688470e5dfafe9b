// The system route through GIO, the elevated replay's command and its replay,
// and the hand-over when the user answers "Try Elevated".
#include "zmFileOpsTestKit.h"
#include "zmTestEnv.h"
#include "zmTimeLimits.h"

#include "fileops/uFileOpCommand.h"
#include "platform/uFileSystem.h"
#include "platform/uGioFileOps.h"

#include <QProcess>
#include <QTest>
#include <QTemporaryDir>
#include <QUrl>

#include <sys/stat.h>

#include <gtest/gtest.h>

using namespace ZMFileOpsTest;
using ZMFs::TFsFault;
using ZMFs::TFsOp;

namespace {

// Sets one of two switches and leaves the other off: UseSystemForFileOperations by default,
// UseSystemClipboard when dropRoute is true. Questions are answered with OK, so a confirmation on
// the drop route lets the work go on; a test that wants a refusal calls RunOperation itself.
TRun RunSystem(TOperationKind kind, const QStringList &paths, const QString &dest, bool dropRoute = false)
{
    return RunOperation(kind, paths, dest, Always(dmmrOK), [&](TtrdFileOperations &op) {
        op.UseSystemForFileOperations = !dropRoute;
        op.UseSystemClipboard = dropRoute;
    });
}

// The kind, paths and destination passed here are placeholders: with UseCmdFile set, the work
// comes from the command, so a command written for okMove moves although okCopy is given. The
// default answer is Cancel, so an unexpected question does not get agreed to unnoticed.
TRun Replay(const QByteArray &command, const TAnswerer &answer = Always(dmmrCancel))
{
    return RunOperation(okCopy, {}, {}, answer, [&](TtrdFileOperations &op) {
        op.UseCmdFile = true;
        op.CmdData = command;
    });
}

// Files of a few hundred MB cost nothing in memory as holes; in the memory
// file system where there is one.
constexpr qint64 LargeSize = 256LL << 20;

// The caller owns shm and has to keep it alive as long as the files are needed, since
// QTemporaryDir removes its folder when destroyed. Where the folder could not be made, isValid()
// is false and an ordinary temporary folder serves instead. The slash is added because callers
// append bare names.
QString LargeFilesFolder(QTemporaryDir &shm)
{
    return shm.isValid() ? shm.path() + '/' : ZMTest::NewTempFolder("giolarge");
}

// Returns void because the ASSERT macros need that. A failed one leaves this helper only, not the
// test that called it.
void MakeLargeFile(const QString &path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Four real bytes are written, then resize moves the end of the file to LargeSize without
    // writing what lies between, which is what makes the hole.
    ASSERT_TRUE(file.write("head") == 4 && file.resize(LargeSize));
}

// A system-route job started by hand. Its progress is told on the worker's
// own thread, where Act runs before the copy takes its next step.
struct TSystemJob
{
    TtrdFileOperations Op;
    // Declared after Op because it is built from Op's job, and in place before the constructor
    // body calls Start, so even a job that ends at once is recorded.
    QSignalSpy Finished{&Op.Job(), &TZMJob::Finished};

    TSystemJob(TOperationKind kind, const QStringList &paths, const QString &dest,
               const std::function<void(TZMJob &)> &act)
    {
        Op.OperationKind = kind;
        Op.ListPaths = paths;
        Op.DestPath = dest;
        Op.UseSystemForFileOperations = true;
        TZMJob &job = Op.Job();
        job.SetProgressInterval(0);
        // A direct connection runs the lambda on the thread that emits the signal. A queued one
        // would run later, when the copy could already be past the point where act wants to pause
        // or cancel it. act is copied into the lambda because the constructor's parameter is gone
        // when later reports arrive; whatever act itself captures by reference must outlive this
        // object.
        QObject::connect(&job, &TZMJob::ProgressChanged, &job, [&job, act] { act(job); }, Qt::DirectConnection);
        // Starting comes last: the kind, the paths, the route and the progress handler must all be
        // set before the worker can run.
        Op.Start(false);
    }
    // Runs also when a failed ASSERT leaves the test early. Cancelling first keeps the wait short,
    // and the wait lets the worker stop before Op and the variables used by act go away.
    ~TSystemJob()
    {
        Op.Job().Cancel();
        Op.Job().Wait(ZMTest::TimeLimit(15000));
    }
    // QSignalSpy::wait returns true only for a signal that arrives during the call, so a job that
    // ended earlier is found by looking at what the spy has already recorded.
    bool Wait() { return Finished.wait(ZMTest::TimeLimit(15000)) || !Finished.isEmpty(); }
};

// Puts the little-endian mark FF FE before the text's UTF-16 units, two bytes each and with no
// terminator. "1\r\n" is three units and gives 2 + 6 = 8 bytes. The text is not escaped, so the
// tests can write malformed entries with it.
QByteArray Utf16Command(const QString &text)
{
    QByteArray data("\xFF\xFE", 2);
    data.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    return data;
}

} // namespace

TEST(FileOpCommand, RoundTripKeepsAwkwardNamesAndWritesFailedEntriesAsToDo)
{
    // The names hold what the format itself uses: the bar between fields, line breaks, and the
    // backslash that starts an escape. The size 1LL << 40 does not fit in 32 bits, and the
    // statuses include some that are not kept as they are.
    const QList<TOperationItem> items{
        {"/a/pipe|name", "/b/pipe|name", 12, osDone},
        {"/a/line\nbreak\r", "/b/line\nbreak\r", 0, osElevate},
        {"/a/back\\slash\\p", "/b/back\\slash\\p", 7, osElevateDelSrc},
        {QString::fromUtf8("/a/été ✓"), QString::fromUtf8("/b/été ✓"), 1LL << 40, osSkipped},
        {"/a/failed", "/b/failed", 3, osErrorCancel},
        {"/a/retry", "/b/retry", 3, osRetryItem},
    };
    const QByteArray data = WriteOperationCommand(okMove, items);
    ASSERT_TRUE(data.startsWith("\xFF\xFE"));
    // Skips the two bytes of the mark and halves the remaining byte count, because the length is
    // wanted in UTF-16 units.
    const QString text = QString::fromUtf16(reinterpret_cast<const char16_t *>(data.constData() + 2), (data.size() - 2) / 2);
    EXPECT_EQ(text.count(QLatin1String("\r\n")), items.size() + 2); // kind, entries, count: each line ends CR LF
    EXPECT_TRUE(text.startsWith(QLatin1String("1\r\n")));
    EXPECT_TRUE(text.endsWith(QLatin1String("\r\n6\r\n")));

    TOperationCommand back;
    ASSERT_TRUE(ReadOperationCommand(data, back));
    EXPECT_EQ(back.Kind, okMove);
    ASSERT_EQ(back.Items.size(), items.size());
    // Done, skipped and osElevateDelSrc come back unchanged. osElevate, osErrorCancel and
    // osRetryItem all come back as osPending, so the process that reads the list tries those
    // entries again from the start.
    const TOperationStatus expected[] = {osDone, osPending, osElevateDelSrc, osSkipped, osPending, osPending};
    for (int i = 0; i < items.size(); ++i) {
        EXPECT_EQ(back.Items[i].SrcItem, items[i].SrcItem) << i;
        EXPECT_EQ(back.Items[i].DstItem, items[i].DstItem) << i;
        EXPECT_EQ(back.Items[i].Size, items[i].Size) << i;
        EXPECT_EQ(back.Items[i].OperationStatus, expected[i]) << i;
    }
    // The total covers the whole list, done and skipped entries included. The second entry has
    // size 0 and is left out of the sum.
    EXPECT_EQ(back.VolTotal, 12 + 7 + (1LL << 40) + 3 + 3);
}

TEST(FileOpCommand, RefusesMalformedCommands)
{
    // A well-formed command is a line with the kind, a line of source|destination|size|status for
    // each entry, and a line with the number of entries. Each case departs from that in one place.
    // "cut short" has the right count but lacks the last CR LF, so a list that lost its end is not
    // taken for a whole one.
    const struct
    {
        const char *Name;
        QString Text;
    } cases[] = {
        {"count says 3, two entries", "0\r\n/a|/b|1|0\r\n/c|/d|1|0\r\n3\r\n"},
        {"size -1", "0\r\n/a|/b|-1|0\r\n1\r\n"},
        {"status 7", "0\r\n/a|/b|1|7\r\n1\r\n"},
        {"kind 5", "5\r\n/a|/b|1|0\r\n1\r\n"},
        {"empty source", "0\r\n|/b|1|0\r\n1\r\n"},
        {"empty destination", "0\r\n/a||1|0\r\n1\r\n"},
        {"size not a number", "0\r\n/a|/b|x|0\r\n1\r\n"},
        {"cut short", "0\r\n/a|/b|1|0\r\n1"},
        {"no entries", "0\r\n0\r\n"},
        {"unknown escape", "0\r\n/a\\q|/b|1|0\r\n1\r\n"},
        {"extra field", "0\r\n/a|/b|1|0|9\r\n1\r\n"},
    };
    for (const auto &c : cases) {
        TOperationCommand command;
        EXPECT_FALSE(ReadOperationCommand(Utf16Command(c.Text), command)) << c.Name;
    }
    TOperationCommand command;
    // The control: the same shape without a defect is accepted, so the refusals above come from
    // the defects. The next line passes the same text as plain bytes, and the missing mark alone
    // is enough to refuse it.
    EXPECT_TRUE(ReadOperationCommand(Utf16Command("3\r\n/a|/b|1|0\r\n1\r\n"), command));
    EXPECT_FALSE(ReadOperationCommand("3\r\n/a|/b|1|0\r\n1\r\n", command)) << "not UTF-16 with its mark";
}

TEST(FileOpReplay, MovePassesOverDoneEntriesDeletesHandedSourcesAndFinishesTheRest)
{
    const QString root = ZMTest::NewTempFolder("replay");
    const QString src = root + "src/", dst = root + "dst/";
    // a was moved before the hand-over, b copied but its source stayed, c untouched.
    MakeTree(src, {{"b.txt", "file:bb"}, {"c.txt", "file:ccc"}, {"sub", "dir"}, {"sub/d", "file:d"}});
    MakeTree(dst, {{"a.txt", "file:a"}, {"b.txt", "file:bb"}});
    // The statuses must agree with the two trees above. a has no source any more, so its entry has
    // to be passed over; b needs nothing but the removal of its source. The folder sub stands
    // before sub/d so that it exists in the destination when its file arrives.
    const QList<TOperationItem> items{
        {src + "a.txt", dst + "a.txt", 1, osDone},
        {src + "b.txt", dst + "b.txt", 2, osElevateDelSrc},
        {src + "c.txt", dst + "c.txt", 3, osPending},
        {src + "sub", dst + "sub", 0, osPending},
        {src + "sub/d", dst + "sub/d", 1, osPending},
    };
    const TRun run = Replay(WriteOperationCommand(okMove, items));
    ASSERT_TRUE(run.Finished);
    EXPECT_TRUE(run.Result.IsDone()) << run.Result.Text.toStdString();
    // b.txt already exists in the destination, so no question here also means that its entry was
    // not treated as a new copy meeting an existing file.
    EXPECT_TRUE(run.Questions.isEmpty());
    EXPECT_EQ(ReadTree(src), TTree{});
    EXPECT_EQ(ReadTree(dst), (TTree{{"a.txt", "file:a"}, {"b.txt", "file:bb"}, {"c.txt", "file:ccc"},
                                    {"sub", "dir"}, {"sub/d", "file:d"}}));
}

TEST(FileOpReplay, MalformedCommandAsksOnceAndDoesNothing)
{
    const QString root = ZMTest::NewTempFolder("replaybad");
    MakeTree(root, {{"keep", "file:k"}});
    // Two entries with a count of 3. Both name the real file keep, so a replay that acted on the
    // entries before it checked the count would show in the tree.
    const TRun run = Replay(Utf16Command("3\r\n" + root + "keep|/x|1|0\r\n" + root + "keep|/x|1|0\r\n3\r\n"));
    ASSERT_TRUE(run.Finished);
    EXPECT_EQ(run.Result.Code, TZMJobCode::Error);
    ASSERT_EQ(run.Questions.size(), 1);
    EXPECT_EQ(run.Questions[0].Type, dtError);
    EXPECT_EQ(run.Questions[0].Buttons, ZMButtons::Ok);
    EXPECT_EQ(ReadTree(root), (TTree{{"keep", "file:k"}}));
}

namespace {

// PATH for one test: a folder holding only a stand-in "pkexec" (or nothing).
class TPathWith
{
public:
    explicit TPathWith(bool pkexec) : FSaved(qgetenv("PATH"))
    {
        const QString bin = ZMTest::NewTempFolder("bin");
        if (pkexec) {
            ZMTest::WriteFile(bin + "pkexec", "#!/bin/sh\nexit 127\n");
            // The execute permission is needed for the file to count as a program when PATH is
            // searched.
            QFile::setPermissions(bin + "pkexec", QFile::ReadOwner | QFile::ExeOwner);
        }
        qputenv("PATH", QFile::encodeName(bin.chopped(1)));
    }
    ~TPathWith() { qputenv("PATH", FSaved); }

private:
    QByteArray FSaved;
};

} // namespace

TEST(FileOpReplay, TryElevatedHandsTheRestOverAndTheReplayFinishesIt)
{
    const QString root = ZMTest::NewTempFolder("elevate");
    const QString src = root + "src/", dst = root + "dst/";
    MakeTree(src, {{"a.txt", "file:a"}, {"b.txt", "file:bb"}, {"c.txt", "file:ccc"}});
    MakeTree(dst, {});
    TRun first;
    QByteArray command;
    {
        // b crosses devices (copy, then delete the source) and its source refuses to go.
        const TPathWith path(true);
        // Both faults name src/b.txt, so a and c are not affected by them. The guard ends with
        // this block; were the faults still set during the replay, removing b's source would fail
        // there again.
        FaultGuard faults({{TFsOp::Rename, EXDEV, 0, -1, "src/b.txt"}, {TFsOp::Unlink, EACCES, 0, -1, "src/b.txt"}});
        TtrdFileOperations *kept = nullptr;
        first = RunOperation(okMove, {src + "a.txt", src + "b.txt", src + "c.txt"}, dst,
                             [](const TZMQuestion &q, TZMJob &) {
                                 // Chooses elevation only if the question has that button and
                                 // otherwise cancels, so a question without it ends the run and
                                 // fails the checks below.
                                 return TZMAnswer{q.Buttons & Btn(btElevate) ? dmmrTryElevated : dmmrCancel, {}};
                             },
                             [&](TtrdFileOperations &op) {
                                 op.OfferElevation = true;
                                 kept = &op;
                                 // The command is fetched while Finished is being handled because
                                 // the operation belongs to RunOperation, and kept must not be
                                 // used after that call has returned.
                                 QObject::connect(&op.Job(), &TZMJob::Finished, &op.Job(), [&] {
                                     EXPECT_TRUE(kept->HandedToElevation());
                                     command = kept->ElevationCommand();
                                 });
                             });
    }
    ASSERT_TRUE(first.Finished);
    ASSERT_EQ(first.Questions.size(), 1);
    EXPECT_TRUE(first.Questions[0].Buttons & Btn(btElevate));
    // The handing process reports Cancelled, not Done, because part of its list is still to do
    // when it stops.
    EXPECT_EQ(first.Result.Code, TZMJobCode::Cancelled);
    TOperationCommand parsed;
    ASSERT_TRUE(ReadOperationCommand(command, parsed));
    QMap<QString, TOperationStatus> statuses;
    // Cuts the source folder off the front of each path, so the map is keyed by names such as
    // "b.txt".
    for (const TOperationItem &item : parsed.Items)
        statuses[item.SrcItem.mid(src.size())] = item.OperationStatus;
    // This status, unlike osPending, tells the replay that the copy exists and that just the
    // source is left to delete.
    EXPECT_EQ(statuses.value("b.txt"), osElevateDelSrc);
    EXPECT_EQ(ReadTree(dst).value("b.txt"), "file:bb"); // the copy is complete

    const TRun replay = Replay(command);
    EXPECT_TRUE(replay.Result.IsDone()) << replay.Result.Text.toStdString();
    EXPECT_EQ(ReadTree(src), TTree{});
    EXPECT_EQ(ReadTree(dst), (TTree{{"a.txt", "file:a"}, {"b.txt", "file:bb"}, {"c.txt", "file:ccc"}}));
}

// No "Try Elevated" for a process with all rights, nor where pkexec is missing.
TEST(FileOpReplay, ElevationIsOfferedOnlyWhereItCanHelp)
{
    // Each case removes one of the two conditions and keeps the other: first pkexec is there but
    // the process counts as having all rights, then the rights are lacking but pkexec is not
    // there. Either one alone must be enough to withhold the button.
    const struct
    {
        bool AllRights, Pkexec;
    } cases[] = {{true, true}, {false, false}};
    for (const auto &c : cases) {
        const TPathWith path(c.Pkexec);
        const QString root = ZMTest::NewTempFolder("noelev");
        MakeTree(root, {{"a", "file:a"}});
        // Matches the hint used for the temporary folder's name, so deleting root + "a" is refused
        // with EACCES, the kind of failure for which elevation could otherwise be offered.
        FaultGuard faults({{TFsOp::Unlink, EACCES, 0, -1, "noelev"}});
        const TRun run = RunOperation(okKill, {root + "a"}, {}, Always(dmmrCancel),
                                      [&](TtrdFileOperations &op) { op.OfferElevation = !c.AllRights; });
        // Without this check the loop below would pass when no question was asked at all.
        ASSERT_FALSE(run.Questions.isEmpty());
        for (const TZMQuestion &q : run.Questions)
            EXPECT_FALSE(q.Buttons & Btn(btElevate)) << c.AllRights << c.Pkexec;
    }
}

TEST(FileOpReplay, RoleReadsItsCommandOnStandardInput)
{
    const QString root = ZMTest::NewTempFolder("role");
    MakeTree(root, {{"x|y\nz", "file:1"}, {"keep", "file:2"}});
    // A deletion has no use for a destination, but the reader refuses an entry whose destination
    // is empty, so "/x" fills the field. The name with a bar and a line break shows that the
    // escaping also holds across the process boundary.
    const QByteArray command = WriteOperationCommand(okKill, {{root + "x|y\nz", "/x", 0, osPending}});
    QProcess process;
    process.setProcessEnvironment([] {
        auto env = QProcessEnvironment::systemEnvironment();
        // The offscreen platform lets the child start its Qt application without a display.
        env.insert("QT_QPA_PLATFORM", "offscreen");
        return env;
    }());
    process.start(ZMTest::ExecutablePath(), {"-ZMOperation", "-"});
    ASSERT_TRUE(process.waitForStarted(ZMTest::TimeLimit(10000)));
    process.write(command);
    // Closing the channel gives the child the end of its input. A child that reads its command up
    // to the end would otherwise keep waiting until the time limit.
    process.closeWriteChannel();
    ASSERT_TRUE(process.waitForFinished(ZMTest::TimeLimit(20000)));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    EXPECT_EQ(ReadTree(root), (TTree{{"keep", "file:2"}}));
}

// Locations with a scheme take the desktop's route; paths, even odd ones, never.
TEST(FileOpSystemRoute, OnlyLocationsWithASchemeAreUris)
{
    const struct
    {
        const char *Location;
        bool Uri;
    } table[] = {
        {"sftp://host/dir", true}, {"file:///tmp/x", true}, {"a+b.c-d://x", true}, {"S3://bucket", true},
        {"/tmp/x://y", false},     {"1http://x", false},    {"ht tp://x", false},  {"http:/x", false},
        {"http:", false},          {"", false},             {"://x", false},       {"dir/http://x", false},
    };
    for (const auto &row : table)
        EXPECT_EQ(ZMGio::IsUri(QString::fromUtf8(row.Location)), row.Uri) << row.Location;
}

TEST(FileOpSystemRoute, CopiesMovesAndDeletesWholeTreesOnFileLocations)
{
    const QString root = ZMTest::NewTempFolder("gio");
    const QString src = root + "src/", dst = root + "dst/new/"; // the destination is created
    // The tree has a nested folder, a link and a file at the top, so a single comparison shows
    // that folders are followed down and that t/l arrives as a link with the same target, not as a
    // copy of f.
    const TTree tree{{"t", "dir"}, {"t/f", "file:f"}, {"t/d", "dir"}, {"t/d/g", "file:gg"}, {"t/l", "link:f"},
                     {"solo", "file:s"}};
    MakeTree(src, tree);

    TRun run = RunSystem(okCopy, {src + "t", src + "solo"}, dst);
    ASSERT_TRUE(run.Result.IsDone()) << run.Result.Text.toStdString();
    EXPECT_EQ(ReadTree(dst), tree);
    EXPECT_EQ(ReadTree(src), tree);

    const QString moved = root + "moved/";
    MakeTree(moved, {});
    run = RunSystem(okMove, {src + "t"}, moved);
    ASSERT_TRUE(run.Result.IsDone()) << run.Result.Text.toStdString();
    EXPECT_EQ(ReadTree(src), (TTree{{"solo", "file:s"}}));
    EXPECT_EQ(ReadTree(moved).value("t/d/g"), "file:gg");

    // Naming the folder t is enough to delete what it holds. The two items lie in different
    // folders, so the list need not share one parent.
    run = RunSystem(okKill, {moved + "t", src + "solo"}, {});
    ASSERT_TRUE(run.Result.IsDone()) << run.Result.Text.toStdString();
    EXPECT_EQ(ReadTree(moved), TTree{});
    EXPECT_EQ(ReadTree(src), TTree{});
    EXPECT_TRUE(run.Questions.isEmpty());
}

TEST(FileOpSystemRoute, StopsAtTheFirstFailureAndNeverReplaces)
{
    const QString root = ZMTest::NewTempFolder("gioerr");
    MakeTree(root + "src/", {{"a", "file:new"}, {"b", "file:b"}});
    MakeTree(root + "dst/", {{"a", "file:old"}});
    TRun run = RunSystem(okCopy, {root + "src/a", root + "src/b"}, root + "dst/");
    EXPECT_EQ(run.Result.Code, TZMJobCode::Error);
    EXPECT_TRUE(run.Result.Text.contains("dst/a")) << run.Result.Text.toStdString();
    // One look at the tree covers both rules: a keeps its old content, and b is absent because the
    // run ended at a, which stands before it in the list.
    EXPECT_EQ(ReadTree(root + "dst/"), (TTree{{"a", "file:old"}}));

    // An item that cannot be handed over is a failure, not a success.
    run = RunSystem(okKill, {root + "src/missing"}, {});
    EXPECT_EQ(run.Result.Code, TZMJobCode::Error);
}

// Source and destination pairs: each item arrives under the name it was
// given, and a name that would leave the folder is refused.
TEST(FileOpSystemRoute, PairsArriveUnderTheirGivenNames)
{
    const QString root = ZMTest::NewTempFolder("giopairs");
    MakeTree(root + "src/", {{"a.txt", "file:a"}, {"b.txt", "file:b"}});
    MakeTree(root + "dst/", {{"a.txt", "file:taken"}});
    // With SrcAndDstPopulatedByCaller the list alternates source and destination, so these four
    // strings are two items. a.txt is to arrive as "a (2).txt", which leaves the file already
    // called a.txt alone.
    TRun run = RunOperation(okMove, {root + "src/a.txt", root + "dst/a (2).txt", root + "src/b.txt", root + "dst/b.txt"},
                            root + "dst/", Always(dmmrOK), [](TtrdFileOperations &op) {
                                op.UseSystemForFileOperations = true;
                                op.SrcAndDstPopulatedByCaller = true;
                            });
    ASSERT_TRUE(run.Result.IsDone()) << run.Result.Text.toStdString();
    EXPECT_EQ(ReadTree(root + "src/"), TTree{});
    EXPECT_EQ(ReadTree(root + "dst/"), (TTree{{"a.txt", "file:taken"}, {"a (2).txt", "file:a"}, {"b.txt", "file:b"}}));

    QString error;
    MakeTree(root + "src/", {{"c", "file:c"}});
    // The last argument is the name wanted in the destination folder. "../escaped" would resolve
    // to root + "escaped", one level above dst, and the next line checks that nothing was put
    // there.
    EXPECT_FALSE(ZMGio::Run(ZMGio::TGioOp::Copy, root + "src/c", root + "dst/", &error, {}, QStringLiteral("../escaped")));
    EXPECT_FALSE(QFileInfo::exists(root + "escaped"));
}

// The progress of a large file: the bytes of the whole list are known before
// the first is written, each file is named with its size while it is the
// current one, and Pause holds the copy inside the file.
TEST(FileOpSystemRoute, CountsTheBytesOfEachFileAndPausesInsideOne)
{
    QTemporaryDir shm(QStringLiteral("/dev/shm/zmtest-XXXXXX"));
    const QString root = LargeFilesFolder(shm);
    MakeTree(root + "src/", {{"t", "dir"}, {"t/small", "file:12345"}, {"t/link", "link:small"}});
    MakeLargeFile(root + "src/t/big");
    // The 5 is the content "12345" of t/small. The folder and the link add no bytes, so the total
    // is 268435456 + 5 = 268435461.
    const qint64 total = LargeSize + 5;
    bool pausedOnce = false; // read and written on the worker's thread only
    TSystemJob run(okCopy, {root + "src/t"}, root + "dst/", [&pausedOnce](TZMJob &job) {
        const TZMJobProgress p = job.Progress();
        // More than 5 bytes done means that part of big is counted, whether small was copied
        // before it or not. The exchange makes the pause happen once; otherwise the next report
        // after the test resumes the job would pause it again, and it would not finish.
        if (p.CurrentItem.endsWith("/big") && p.DoneBytes > 5 && !std::exchange(pausedOnce, true))
            job.SetPaused(true);
    });
    TZMJob &job = run.Op.Job();
    // Also stops waiting when the job has finished, so a copy that was never paused fails at the
    // next line at once instead of using up the time limit.
    ASSERT_TRUE(QTest::qWaitFor([&] { return job.IsPaused() || job.IsFinished(); }, ZMTest::TimeLimit(15000)));
    ASSERT_FALSE(job.IsFinished()) << "no byte of the large file was counted";
    TZMJobProgress p = job.Progress();
    EXPECT_EQ(p.TotalBytes, total);
    EXPECT_EQ(p.CurrentItem, root + "src/t/big");
    EXPECT_EQ(p.CurrentTarget, root + "dst/t/big");
    EXPECT_EQ(p.CurrentSize, LargeSize);
    EXPECT_GT(p.DoneBytes, 5);
    EXPECT_LT(p.DoneBytes, total);
    // Items are counted by the list given to the operation, not by file. The list holds just t, so
    // the count stays 0 until the whole tree is copied and is 1 at the end.
    EXPECT_EQ(p.DoneItems, 0);
    EXPECT_LT(QFileInfo(root + "dst/t/big").size(), LargeSize) << "the copy goes on while paused";

    job.SetPaused(false);
    ASSERT_TRUE(run.Wait());
    ASSERT_TRUE(job.Result().IsDone()) << job.Result().Text.toStdString();
    // p is a copy taken during the pause, so the progress has to be read again for the final
    // figures.
    p = job.Progress();
    EXPECT_EQ(p.DoneBytes, total);
    EXPECT_EQ(p.DoneItems, 1);
    EXPECT_EQ(QFileInfo(root + "dst/t/big").size(), LargeSize);
    EXPECT_EQ(ReadTree(root + "dst/t/").value("small"), "file:12345");
    EXPECT_EQ(ReadTree(root + "dst/t/").value("link"), "link:small");
}

// Cancel in the middle of a large file stops it there: the part written is
// removed, the source stays whole, and the result says cancelled.
TEST(FileOpSystemRoute, CancelInsideALargeFileLeavesNoPartOfIt)
{
    QTemporaryDir shm(QStringLiteral("/dev/shm/zmtest-XXXXXX"));
    const QString src = LargeFilesFolder(shm);
    const QString dst = ZMTest::NewTempFolder("giocancel");
    // A move copies only between file systems; on one it is a rename.
    struct stat a {}, b {};
    // Both stat calls must succeed and give different devices; if not, only the copy is tested.
    // This happens, for example, when the large file had to go to an ordinary temporary folder on
    // the same file system as dst.
    const bool moveCopies = stat(B(src).constData(), &a) == 0 && stat(B(dst).constData(), &b) == 0 && a.st_dev != b.st_dev;
    for (const TOperationKind kind : {okCopy, okMove}) {
        if (kind == okMove && !moveCopies)
            continue;
        SCOPED_TRACE(kind == okCopy ? "copy" : "move");
        MakeLargeFile(src + "big");
        bool cancelledInside = false;
        TSystemJob run(kind, {src + "big"}, dst, [&](TZMJob &job) {
            // The second condition keeps a report that comes after the cancel from overwriting
            // cancelledInside. That variable is declared before run, so it outlives the worker
            // that writes to it.
            if (job.Progress().DoneBytes > 0 && !job.IsCancelled()) {
                cancelledInside = job.Progress().DoneBytes < LargeSize;
                job.Cancel();
            }
        });
        ASSERT_TRUE(run.Wait());
        EXPECT_TRUE(cancelledInside);
        EXPECT_EQ(run.Op.Job().Result().Code, TZMJobCode::Cancelled) << run.Op.Job().Result().Text.toStdString();
        // An empty destination is also what the move needs, since it uses the same folder after
        // the copy.
        EXPECT_EQ(ReadTree(dst), TTree{});
        EXPECT_EQ(QFileInfo(src + "big").size(), LargeSize);
    }
}

TEST(FileOpSystemRoute, DropRouteConfirmsDeletionsAndTrashesThem)
{
    const QString root = ZMTest::NewTempFolder("giodrop");
    MakeTree(root, {{"a", "file:a"}, {"b", "file:b"}});
    // RunSystem would answer OK, so the refusal is run directly. Both files must still be there
    // after it, and the second run then deletes them.
    TRun run = RunOperation(okKill, {root + "a"}, {}, Always(dmmrCancel),
                            [](TtrdFileOperations &op) { op.UseSystemClipboard = true; });
    EXPECT_EQ(run.Result.Code, TZMJobCode::Cancelled);
    ASSERT_EQ(run.Questions.size(), 1);
    EXPECT_TRUE(run.Questions[0].Text.contains("1"));
    EXPECT_EQ(ReadTree(root).size(), 2);

    run = RunSystem(okKill, {root + "a", root + "b"}, {}, true);
    ASSERT_TRUE(run.Result.IsDone()) << run.Result.Text.toStdString();
    EXPECT_EQ(ReadTree(root), TTree{});
    EXPECT_TRUE(ZMGio::IsUri("sftp://host/x"));
    EXPECT_FALSE(ZMGio::IsUri("/tmp/x:y"));
}

// Copies and moves on the desktop's service for what lies outside the disk's
// folders are agreed to first, with the count and the destination named.
TEST(FileOpSystemRoute, DropRouteConfirmsCopiesAndMovesNamingCountAndDestination)
{
    // SourceAfter is what tells the two kinds apart once they have run: a copy leaves both files
    // in src, a move leaves the folder empty. The destination must look the same for both.
    const struct
    {
        TOperationKind Kind;
        const char *Start;
        TTree SourceAfter;
    } cases[] = {
        {okCopy, "Copy of 2 item(s) to ", {{"a", "file:a"}, {"b", "file:b"}}},
        {okMove, "Move of 2 item(s) to ", {}},
    };
    for (const auto &c : cases) {
        const QString root = ZMTest::NewTempFolder("giovirt");
        MakeTree(root + "src/", {{"a", "file:a"}, {"b", "file:b"}});
        MakeTree(root + "dst/", {});
        const QString dest = QUrl::fromLocalFile(root + "dst/").toString();
        const QStringList sources{root + "src/a", root + "src/b"};
        TRun run = RunOperation(c.Kind, sources, dest, Always(dmmrCancel),
                                [](TtrdFileOperations &op) { op.UseSystemClipboard = true; });
        EXPECT_EQ(run.Result.Code, TZMJobCode::Cancelled) << int(c.Kind);
        ASSERT_EQ(run.Questions.size(), 1) << int(c.Kind);
        EXPECT_TRUE(run.Questions[0].Text.startsWith(QString::fromUtf8(c.Start) + dest + QStringLiteral("\r\n")))
            << run.Questions[0].Text.toStdString();
        EXPECT_EQ(ReadTree(root + "dst/"), TTree{}) << "nothing moves before the answer";

        // Uses the same folders again, which works because the cancelled run changed nothing. The
        // single question counted below covers both items; they are not confirmed one by one.
        run = RunSystem(c.Kind, sources, dest, true);
        ASSERT_TRUE(run.Result.IsDone()) << run.Result.Text.toStdString();
        EXPECT_EQ(run.Questions.size(), 1);
        EXPECT_EQ(ReadTree(root + "dst/"), (TTree{{"a", "file:a"}, {"b", "file:b"}})) << int(c.Kind);
        EXPECT_EQ(ReadTree(root + "src/"), c.SourceAfter) << int(c.Kind);
    }
}
