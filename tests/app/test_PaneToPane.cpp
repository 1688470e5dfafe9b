// Copies, moves, archiving and unarchiving between two panes: real folders
// on one side or both, archives held in memory behind the non-folder source
// contract on the others, through the panes' controllers. The archive side
// works as a real archive or FTP worker does: each step runs as a job on a
// thread of its own and asks the user a question before it works, answered
// here on the UI thread. The operation service's route picks each step.
#include "zmTestEnv.h"
#include "../frmLV/zmFakeModel.h"
#include "../nonwinfs/zmMemoryNonWinFS.h"

#include "Utils/libFileUtils.h"
#include "Utils/uPIDL.h"
#include "app/uFrame2OperationManager.h"
#include "fileops/uFileOperationService.h"
#include "frmLV/clsFrmLVControler.h"
#include "frmLV/uNonFSModelIntf.h"
#include "lang/uLang.h"
#include "nonwinfs/frmLVNonFSModel.h"
#include "../nonwinfs/zmArchiveKit.h"
#include "fileops/uFileOpTypes.h"
#include "platform/ShellFolder.h"

#include <algorithm>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>

namespace {

using ZMMemoryNonWinFS::TMemoryNonWinFS;

// A fake archive file: one "name=content" line per file.
QByteArray PackedText(const QMap<QString, QByteArray> &files)
{
    QByteArray text;
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        text += it.key().toUtf8() + '=' + it.value() + '\n';
    return text;
}

// The archive location of a pane over an in-memory handler. Into its own
// folder it adds files; into a folder it extracts, packs a new
// "Archive.mem" or unpacks ".mem" files.
class TMemoryArchiveLocation : public TNonFSLocation, public TLocationRows
{
public:
    TMemoryArchiveLocation() : TLocationRows(this) {}
    TLocationRows *Rows() override { return this; }
    TMemoryNonWinFS Handler{TNonWinFSCapBits::Modify | TNonWinFSCapBits::NewArchives};
    QString Source;
    bool CreatesFolders = true;
    bool SingleFileFormat = false;
    bool FailPacking = false;
    bool ThrowOnLaunch = false;
    // How the test answers the questions the steps' jobs ask, in order; Yes
    // once the list has run out.
    QList<int> StepAnswers;
    QStringList StepQuestions;
    // Folders the location was asked to work in, with their permissions then.
    QList<QPair<QString, QFileDevice::Permissions>> FoldersSeen;
    // The selection's operations, each with how it was to run.
    struct TLaunch
    {
        TOperationKind Kind;
        bool BackGround;
        bool Silent;
        bool operator==(const TLaunch &) const = default;
    };
    QList<TLaunch> Launches;

    bool DoYouHandleThisNonFSAndKeepHandler(const ItemIdList &file, bool) override
    {
        const QString path = PathOfAbsoluteList(file);
        if (!path.endsWith(QLatin1String(".mem")))
            return false;
        Source = path;
        return true;
    }
    QString SourceName() const override { return Source; }
    bool Connect(const TFTPSettings &, QStringList *) override { return false; }
    // Nothing is handed to the operation service to perform here.
    bool PerformOperation(const TZMOperationRequest &, const TZMJobAttach &) override { return false; }
    bool OpenFolderID(const ItemIdList &, ItemIdList &) override { return OpenFolder(QString()); }
    bool OpenFolder(const QString &path) override
    {
        Handler.SetPath(path);
        return true;
    }
    QString FolderText() const override { return Handler.Path(); }
    // The entries belong to the handler on the UI thread: the list gets
    // copies, which the work only hands over.
    TZMJob::TWork ListingWork(TLocationBatchSink sink) override
    {
        QList<PFSItem> entries;
        for (int i = 0; i < Handler.ItemCount(); ++i)
            entries << new TFSItem(*Handler.GetPArcZMItem(i));
        return [sink, entries](TZMJob &) mutable {
            sink(std::move(entries));
            return TZMJobResult::Done();
        };
    }
    // Its entries are copied out (extracted); a format of one file renames it;
    // new "Archive.mem" files are packed, ".mem" files unpacked.
    TLocationCapabilities Capabilities() const override
    {
        TLocationCapabilities caps;
        caps.CopyOut = true;
        caps.CreateFolder = CreatesFolders;
        caps.Rename = SingleFileFormat;
        caps.PacksFiles = true;
        return caps;
    }
    QString ItemText(PFSItem item, int column, int) override { return column == 0 ? item->DisplayName : QString(); }
    QString SortText(PFSItem item, int) override { return item->DisplayName; }
    bool IsStillAvailable() override { return true; }

    // Shows a folder of the archive (after the test changed its entries).
    void List(const QString &folder) { Host()->ShowFolder(folder, true); }

    // Files given: into this archive, or packed/unpacked into a folder; the
    // selection: extracted into a folder, or deleted.
    TLocationAnswer MakeJob(const TLocationRequest &request) override
    {
        if (request.Items.isEmpty())
            Launches << TLaunch{request.Kind, request.BackGround, request.Silent};
        if (std::exchange(ThrowOnLaunch, false))
            throw std::runtime_error("the archive library failed");
        const QString folder = PathOfAbsoluteList(request.Target);
        Note(folder);
        const bool started = request.Items.isEmpty() ? LaunchOnSelection(folder, request.Kind, request.Callbacks)
                                                     : LaunchOnFiles(request, folder, request.Callbacks);
        return started ? TLocationAnswer::Done() : TLocationAnswer::Refused(QString());
    }
    bool LaunchOnFiles(const TLocationRequest &launch, const QString &folder, const TFileOpCallbacks &callbacks)
    {
        QStringList paths;
        for (const ItemIdList &item : launch.Items)
            paths << PathOfAbsoluteList(item);
        const bool intoSelf = launch.Target == Host()->HostState().FolderID;
        const TOperationKind operation = launch.Kind;
        return RunAsJob(callbacks, intoSelf, [this, paths, folder, intoSelf, operation] {
            return PutOrPack(paths, folder, intoSelf, operation);
        });
    }
    bool PutOrPack(const QStringList &paths, const QString &folder, bool intoSelf, TOperationKind operation)
    {
        bool done = false;
        if (intoSelf && (operation == okCopy || operation == okMove || operation == okPack)) {
            done = Handler.PutFiles(paths, Handler.Path(), {}, {}, {}, false);
            if (done && operation == okMove)
                for (const QString &path : paths)
                    QFile::remove(path);
        } else if (operation == okPack) {
            QMap<QString, QByteArray> files;
            for (const QString &path : paths)
                files[QFileInfo(path).fileName()] = ZMTest::ReadFile(path);
            done = !std::exchange(FailPacking, false)
                   && ZMTest::WriteFile(QDir(folder).filePath(QStringLiteral("Archive.mem")), PackedText(files));
        } else if (operation == okExtract) {
            for (const QString &path : paths)
                for (const QByteArray &line : ZMTest::ReadFile(path).split('\n'))
                    if (const int equal = line.indexOf('='); equal > 0)
                        done = ZMTest::WriteFile(QDir(folder).filePath(QString::fromUtf8(line.left(equal))),
                                                 line.mid(equal + 1));
        }
        return done;
    }
    bool LaunchOnSelection(const QString &folder, TOperationKind operation, const TFileOpCallbacks &callbacks)
    {
        QStringList paths;
        for (PFSItem item : Host()->ShownItems())
            if (item->Selected)
                paths << item->FullPath();
        if (operation != okCopy && operation != okKill)
            return false;
        if (operation == okCopy)
            return RunAsJob(callbacks, false, [this, paths, folder] {
                return Handler.GetFiles(paths, Handler.Path(), folder, {}, {}, {}, false, true);
            });
        // The entries belong to the handler on the UI thread: the step only
        // decides, the entries go once it has ended. The rows are the pane's,
        // which lists them again meanwhile: the entries are named by path.
        return RunAsJob(callbacks, true, [this] { return !std::exchange(Handler.FailNextOperation, false); },
                        [this, paths] {
                            std::vector<TFSItem> named(size_t(paths.size()));
                            QList<PArcZMItem> entries;
                            for (qsizetype i = 0; i < paths.size(); ++i) {
                                named[size_t(i)].SetFullPath(paths[i]);
                                entries << &named[size_t(i)];
                            }
                            Handler.DeleteItems(entries, {}, {}, false);
                        });
    }

private:
    // The step on a worker thread: it asks first, then works; the listing
    // follows on the UI thread once a job that changed the archive has ended
    // (the selection stays on rows that were not listed again).
    bool RunAsJob(const TFileOpCallbacks &callbacks, bool changesArchive, std::function<bool()> work,
                  std::function<void()> thenOnUI = {})
    {
        auto *job = new TZMJob;
        if (callbacks.OnCreated)
            callbacks.OnCreated(job);
        QObject::connect(job, &TZMJob::QuestionAsked, job, [this, job](const TZMQuestion &question) {
            StepQuestions << question.Text;
            job->Answer({StepAnswers.isEmpty() ? int(dmmrYes) : StepAnswers.takeFirst(), {}});
        });
        const auto finished = callbacks.OnFinished;
        QObject::connect(job, &TZMJob::Finished, job, [this, job, finished, thenOnUI, changesArchive](const TZMJobResult &result) {
            if (result.IsDone() && thenOnUI)
                thenOnUI();
            if (Host() && changesArchive)
                Host()->ListAgain();
            if (finished)
                finished(result);
            job->deleteLater();
        });
        return job->Start([work = std::move(work)](TZMJob &self) {
            TZMQuestion question;
            question.Text = QStringLiteral("Go on with the archive?");
            if (self.Ask(question).Code != dmmrYes)
                return TZMJobResult::Cancelled();
            return work() ? TZMJobResult::Done() : TZMJobResult::Error(QStringLiteral("the archive step failed"));
        });
    }

    void Note(const QString &folder)
    {
        if (!folder.isEmpty())
            FoldersSeen.append({folder, QFileInfo(folder).permissions()});
    }
};

// One pane: a controller over a real folder or over an archive in memory.
struct TPaneUnderTest
{
    ZMFakeModel::TFakeViewSync View;
    std::unique_ptr<TFrmLVControler> Controler;
    TMemoryArchiveLocation *Archive = nullptr;
    std::shared_ptr<TControlerOperationPane> Pane;
    int Deletions = 0;

    // realArchives: the program's archive model over real archive files.
    explicit TPaneUnderTest(const QString &location, bool realArchives = false)
    {
        TFrmLVModelMakers makers;
        makers.NewArchiveModel = [this, realArchives]() -> std::unique_ptr<TCommonFrmLVModel> {
            if (realArchives)
                return NonFSModel(std::make_unique<TNonFSFolderList>());
            auto location = std::make_unique<TMemoryArchiveLocation>();
            Archive = location.get();
            return NonFSModel(std::move(location));
        };
        Controler = std::make_unique<TFrmLVControler>(&View, nullptr, makers);
        Controler->SetPath(location, false);
        View.Count = int(Controler->ModelInUse()->Count());
        Pane = std::make_shared<TControlerOperationPane>(Controler.get());
        Pane->ConfirmDeletion = [this](const QString &) {
            ++Deletions;
            return true;
        };
    }
    void Select(const QString &name)
    {
        TCommonFrmLVModel *model = Controler->ModelInUse();
        for (PFSItem item : model->Items())
            item->Selected = item->DisplayName == name;
    }
    QStringList Names() const
    {
        QStringList names;
        for (PFSItem item : Controler->ModelInUse()->Items())
            if (!item->IsUpDir)
                names << item->DisplayName;
        names.sort();
        return names;
    }
};

// The user: answers every question with the given answer and records it.
struct TRecordingUser
{
    bool Answer = true;
    QStringList Questions;
    QStringList Errors;
    int Beeps = 0;
    TOperationUser User()
    {
        return {[this](const QString &text, bool) {
                    Questions << text;
                    return Answer;
                },
                [this](const QString &text) { Errors << text; }, [this] { ++Beeps; }};
    }
};

// The program's operation service with the dialog's OK already pressed:
// every request runs on the real engine.
class TEngineOperations : public TFileOperationService
{
public:
    TEngineOperations() { SetOperationService(this); }
    ~TEngineOperations() override { SetOperationService(nullptr); }
    bool StartOperation(const TZMOperationRequest &request) override
    {
        TZMOperationRequest confirmed = request;
        if (confirmed.Start == TZMOperationStart::Dialog)
            confirmed.Start = TZMOperationStart::Foreground;
        return TFileOperationService::StartOperation(confirmed);
    }
};

class PaneToPane : public ::testing::Test
{
protected:
    TEngineOperations Engine;

    void SetUp() override
    {
        InitSpecialFolderPIDLs();
        Root = ZMTest::NewTempFolder(QStringLiteral("p2p"));
        QDir(Root).mkpath(QStringLiteral("L"));
        QDir(Root).mkpath(QStringLiteral("R"));
        ZMTest::WriteFile(Root + "L/a.txt", "A");
        ZMTest::WriteFile(Root + "L/pack.mem", PackedText({{"in.txt", "IN"}}));
        ZMTest::WriteFile(Root + "m1.mem", "");
        ZMTest::WriteFile(Root + "m2.mem", "");
        // Earlier tests of the process may still be clearing their own.
        TempFoldersBefore = TempFolders();
    }

    // A folder pane on L or R, or an archive pane: m1 holds doc.txt and a
    // packed arc.mem, m2 starts empty.
    std::unique_ptr<TPaneUnderTest> NewPane(bool folder, bool source)
    {
        if (folder)
            return std::make_unique<TPaneUnderTest>(Root + (source ? "L" : "R"));
        auto pane = std::make_unique<TPaneUnderTest>(Root + (source ? "m1.mem" : "m2.mem"));
        if (source) {
            pane->Archive->Handler.AddEntry(QStringLiteral("doc.txt"), false, 0, 0, "DOC");
            pane->Archive->Handler.AddEntry(QStringLiteral("arc.mem"), false, 0, 0, PackedText({{"x.txt", "X"}}));
            pane->Archive->List(QString());
        }
        return pane;
    }
    // Starts the route, then lets the event loop run it to its end. No job
    // question is answered before the start returns: nothing in it waits.
    static bool Run(TPaneUnderTest &source, TPaneUnderTest &target, TOperationKind operation,
                    TRecordingUser &user)
    {
        std::optional<bool> done;
        const int askedBefore = StepQuestions(source) + StepQuestions(target);
        EXPECT_TRUE(StartRoute({.Source = source.Pane,
                                .Target = target.Pane,
                                .Kind = operation,
                                .User = user.User(),
                                .Finished = [&done](bool result) { done = result; }}));
        EXPECT_EQ(StepQuestions(source) + StepQuestions(target), askedBefore);
        EXPECT_TRUE(QTest::qWaitFor([&] { return done.has_value(); }, 5000)) << "the route never ended";
        return done.value_or(false);
    }
    static int StepQuestions(const TPaneUnderTest &pane)
    {
        return pane.Archive ? int(pane.Archive->StepQuestions.size()) : 0;
    }
    static QStringList TempFolders()
    {
        return QDir(GetProgramTempFolder()).entryList({QStringLiteral("Tmp*")}, QDir::Dirs | QDir::Hidden);
    }
    // Whether every temporary folder made since SetUp is gone: a route removes
    // its own as its last step ends, before both panes show that end.
    bool OwnTempFoldersGone() const
    {
        const QStringList now = TempFolders();
        return std::all_of(now.begin(), now.end(), [this](const QString &f) { return TempFoldersBefore.contains(f); });
    }
    QStringList TempFoldersBefore;

    QString Root;
};

// Every operation between every pair of pane kinds: what lands in the
// target, what stays in the source, what is asked, and that no temporary
// folder is left.
TEST_F(PaneToPane, DispatchTable)
{
    enum { FS = true, Mem = false };
    struct TCase
    {
        TOperationKind Operation;
        bool SourceIsFolder;
        bool TargetIsFolder;
        const char *Selected;
        QStringList TargetAfter;
        bool SourceKeeps;
        int Questions;
        int DeletionQuestions;
    };
    const TCase cases[] = {
        {okCopy, FS, FS, "a.txt", {"a.txt"}, true, 0, 0},
        {okMove, FS, FS, "a.txt", {"a.txt"}, false, 0, 0},
        {okPack, FS, FS, "a.txt", {"Archive.mem"}, true, 0, 0},
        {okExtract, FS, FS, "pack.mem", {"in.txt"}, true, 0, 0},
        {okCopy, FS, Mem, "a.txt", {"a.txt"}, true, 1, 0},
        {okMove, FS, Mem, "a.txt", {"a.txt"}, false, 1, 0},
        {okPack, FS, Mem, "a.txt", {"Archive.mem"}, true, 1, 0},
        {okExtract, FS, Mem, "pack.mem", {"in.txt"}, true, 1, 0},
        {okCopy, Mem, FS, "doc.txt", {"doc.txt"}, true, 0, 0},
        {okMove, Mem, FS, "doc.txt", {"doc.txt"}, false, 0, 1},
        {okPack, Mem, FS, "doc.txt", {"Archive.mem"}, true, 1, 0},
        {okExtract, Mem, FS, "arc.mem", {"x.txt"}, true, 1, 0},
        {okCopy, Mem, Mem, "doc.txt", {"doc.txt"}, true, 1, 0},
        {okMove, Mem, Mem, "doc.txt", {"doc.txt"}, false, 1, 1},
        {okPack, Mem, Mem, "doc.txt", {"Archive.mem"}, true, 1, 0},
        {okExtract, Mem, Mem, "arc.mem", {"x.txt"}, true, 1, 0},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(testing::Message() << "operation " << int(c.Operation) << (c.SourceIsFolder ? " folder" : " archive")
                                        << (c.TargetIsFolder ? " to folder" : " to archive"));
        SetUp(); // fresh folders and archives each time
        auto source = NewPane(c.SourceIsFolder, true);
        auto target = NewPane(c.TargetIsFolder, false);
        source->Select(QString::fromLatin1(c.Selected));
        TRecordingUser user;
        const bool done = Run(*source, *target, c.Operation, user);
        // Between folders the engine runs on: wait for its end.
        EXPECT_TRUE(QTest::qWaitFor([&] {
            target->Controler->ReReadSource();
            source->Controler->ReReadSource();
            return target->Names() == c.TargetAfter
                   && source->Names().contains(QString::fromLatin1(c.Selected)) == c.SourceKeeps;
        }, 5000)) << "both panes show the operation's end";
        EXPECT_TRUE(done);
        EXPECT_EQ(target->Names(), c.TargetAfter);
        EXPECT_EQ(source->Names().contains(QString::fromLatin1(c.Selected)), c.SourceKeeps);
        EXPECT_EQ(user.Questions.size(), c.Questions);
        EXPECT_EQ(source->Deletions, c.DeletionQuestions);
        EXPECT_TRUE(user.Errors.isEmpty()) << user.Errors.join(u'\n').toStdString();
        EXPECT_TRUE(OwnTempFoldersGone());
        // Every step on an archive side ran as a job that asked mid-step.
        const bool engineOnly = c.SourceIsFolder && c.TargetIsFolder
                                && (c.Operation == okCopy || c.Operation == okMove);
        EXPECT_EQ(StepQuestions(*source) + StepQuestions(*target) > 0, !engineOnly);
    }
}

// Out of an archive, a copy's extraction runs in the background and a move's
// in the foreground, both with their questions; the move's deletion follows
// in the background once the items are out.
TEST_F(PaneToPane, AnArchivesStepsRunAsTheirRouteSays)
{
    using TLaunch = TMemoryArchiveLocation::TLaunch;
    const struct
    {
        TOperationKind Operation;
        QList<TLaunch> Launches;
    } cases[] = {
        {okCopy, {{okCopy, true, false}}},
        {okMove, {{okCopy, false, false}, {okKill, true, false}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.Operation));
        SetUp();
        auto source = NewPane(false, true);
        auto target = NewPane(true, false);
        source->Select(QStringLiteral("doc.txt"));
        TRecordingUser user;
        EXPECT_TRUE(Run(*source, *target, c.Operation, user));
        EXPECT_EQ(source->Archive->Launches, c.Launches);
    }
}

// A step the user cancels in its job ends the route quietly: no later step
// runs, nothing is reported as failed, the temporary folder is gone.
TEST_F(PaneToPane, CancelledStepEndsTheRoute)
{
    struct TCase
    {
        const char *Name;
        TOperationKind Operation;
        bool TargetIsFolder;
        QList<int> SourceAnswers;
        QList<int> TargetAnswers;
        QStringList TargetAfter;
    };
    const TCase cases[] = {
        {"extraction cancelled", okPack, true, {dmmrCancel}, {}, {}},
        {"packing cancelled after the extraction", okPack, true, {dmmrYes, dmmrCancel}, {}, {}},
        {"adding cancelled after the extraction", okCopy, false, {}, {dmmrCancel}, {}},
        {"move: deletion cancelled after the copy", okMove, false, {dmmrYes, dmmrCancel}, {}, {"doc.txt"}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        SetUp();
        auto source = NewPane(false, true);
        auto target = NewPane(c.TargetIsFolder, false);
        source->Select(QStringLiteral("doc.txt"));
        source->Archive->StepAnswers = c.SourceAnswers;
        if (target->Archive)
            target->Archive->StepAnswers = c.TargetAnswers;
        TRecordingUser user;
        EXPECT_FALSE(Run(*source, *target, c.Operation, user));
        target->Controler->ReReadSource();
        source->Controler->ReReadSource();
        EXPECT_EQ(target->Names(), c.TargetAfter);
        EXPECT_TRUE(source->Names().contains(QStringLiteral("doc.txt")));
        EXPECT_TRUE(user.Errors.isEmpty()) << user.Errors.join(u'\n').toStdString();
        EXPECT_TRUE(OwnTempFoldersGone());
    }
}

// A folder pane's step hands its work to the engine: the step ends when the
// engine's job has ended, not when it started.
TEST_F(PaneToPane, AFolderStepEndsWithItsEngineJob)
{
    auto source = NewPane(true, true);
    auto target = NewPane(true, false);
    source->Select(QStringLiteral("a.txt"));
    QList<TZMJobResult> results;
    bool copiedWhenDone = false;
    source->Pane->QueryFileOpFromOuterFrame(target->Pane->Folder(), okCopy, {.PartOfSerie = true},
                                            [&](const TZMJobResult &result) {
                                                results << result;
                                                copiedWhenDone = QFile::exists(Root + "R/a.txt");
                                            });
    EXPECT_TRUE(results.isEmpty()) << "the step ended before its job ran";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !results.isEmpty(); }, 5000));
    QTest::qWait(50); // a second report would arrive now
    ASSERT_EQ(results.size(), 1);
    EXPECT_TRUE(results[0].IsDone()) << results[0].Text.toStdString();
    EXPECT_TRUE(copiedWhenDone);
}

TEST_F(PaneToPane, ContentCrossesEveryRoute)
{
    auto source = NewPane(false, true);
    auto target = NewPane(false, false);
    source->Select(QStringLiteral("doc.txt"));
    TRecordingUser user;
    ASSERT_TRUE(Run(*source, *target, okCopy, user));
    EXPECT_EQ(target->Archive->Handler.Content(QStringLiteral("doc.txt")), QByteArray("DOC"));
    // The route worked in a private folder of its own.
    ASSERT_FALSE(source->Archive->FoldersSeen.isEmpty());
    const auto &[folder, permissions] = source->Archive->FoldersSeen.first();
    EXPECT_TRUE(folder.startsWith(GetProgramTempFolder())) << folder.toStdString();
    EXPECT_EQ(permissions & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                             | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther),
              QFileDevice::Permissions());
    EXPECT_FALSE(QFileInfo::exists(folder));

    // A hidden name crosses too: the temporary folder is listed whole.
    source->Archive->Handler.AddEntry(QStringLiteral(".profile"), false, 0, 0, "P");
    source->Archive->List(QString());
    source->Select(QStringLiteral(".profile"));
    ASSERT_TRUE(Run(*source, *target, okCopy, user));
    EXPECT_EQ(target->Archive->Handler.Content(QStringLiteral(".profile")), QByteArray("P"));
}

// A failing step stops the route: nothing after it runs, the user is told,
// the answer is false, and the temporary folder is gone.
TEST_F(PaneToPane, FailingStepStopsTheRoute)
{
    struct TCase
    {
        const char *Name;
        TOperationKind Operation;
        bool TargetIsFolder;
        const char *Selected;
        std::function<void(TPaneUnderTest &source)> Break;
        const char *ErrorKey; // nullptr: the exception's own text
    };
    const TCase cases[] = {
        {"extraction fails", okPack, true, "doc.txt",
         [](TPaneUnderTest &s) { s.Archive->Handler.FailNextOperation = true; }, "ZMOpsMngrErrUnArcFailed"},
        {"move: extraction fails, nothing deleted", okMove, false, "doc.txt",
         [](TPaneUnderTest &s) { s.Archive->Handler.FailNextOperation = true; }, "ZMOpsMngrErrUnArcFailed"},
        {"empty selection extracts nothing", okExtract, true, "none", [](TPaneUnderTest &) {},
         "ZMOpsMngrErrUnArcFailed"},
        {"packing fails", okPack, false, "doc.txt", [](TPaneUnderTest &s) { s.Archive->FailPacking = true; },
         "ZMOpsMngrErrTmpArcFailed"},
        {"the archive library raises", okCopy, false, "doc.txt",
         [](TPaneUnderTest &s) { s.Archive->ThrowOnLaunch = true; }, nullptr},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        SetUp();
        auto source = NewPane(false, true);
        auto target = NewPane(c.TargetIsFolder, false);
        const QStringList sourceBefore = source->Names();
        source->Select(QString::fromLatin1(c.Selected));
        c.Break(*source);
        TRecordingUser user;
        EXPECT_FALSE(Run(*source, *target, c.Operation, user));
        target->Controler->ReReadSource();
        source->Controler->ReReadSource();
        EXPECT_TRUE(target->Names().isEmpty()) << target->Names().join(u',').toStdString();
        EXPECT_EQ(source->Names(), sourceBefore);
        EXPECT_EQ(source->Deletions, 0);
        ASSERT_EQ(user.Errors.size(), 1);
        EXPECT_EQ(user.Errors[0], c.ErrorKey ? ZMText(c.ErrorKey) : QStringLiteral("the archive library failed"));
        EXPECT_TRUE(OwnTempFoldersGone());
    }
}

TEST_F(PaneToPane, RefusalsAndAnswers)
{
    // Moving into an archive asks to copy instead; No does nothing.
    {
        auto source = NewPane(true, true);
        auto target = NewPane(false, false);
        source->Select(QStringLiteral("a.txt"));
        TRecordingUser user;
        user.Answer = false;
        EXPECT_FALSE(Run(*source, *target, okMove, user));
        ASSERT_EQ(user.Questions.size(), 1);
        EXPECT_EQ(user.Questions[0], ZMText("ZMOpsMngrNoMove2NonFS").arg(Root + "m2.mem"));
        EXPECT_TRUE(target->Names().isEmpty());
        EXPECT_TRUE(QFile::exists(Root + "L/a.txt"));
    }
    // An archive that cannot take folders is read-only: refused without a question.
    {
        auto source = NewPane(true, true);
        auto target = NewPane(false, false);
        target->Archive->CreatesFolders = false;
        source->Select(QStringLiteral("a.txt"));
        TRecordingUser user;
        EXPECT_FALSE(Run(*source, *target, okPack, user));
        EXPECT_TRUE(user.Questions.isEmpty());
        EXPECT_EQ(user.Errors, QStringList{ZMText("ZMErrNonFSReadOnly")});
    }
    // A single-file archive format that already holds a file takes no second one.
    {
        auto source = NewPane(false, true);
        auto target = NewPane(false, false);
        target->Archive->Handler.AddEntry(QStringLiteral("only.bin"), false, 0, 0, "1");
        target->Archive->List(QString());
        target->Archive->CreatesFolders = false;
        target->Archive->SingleFileFormat = true;
        source->Select(QStringLiteral("doc.txt"));
        TRecordingUser user;
        EXPECT_FALSE(Run(*source, *target, okPack, user));
        EXPECT_EQ(user.Errors, QStringList{ZMText("ZMErrArcOnlyOneFile")});
        EXPECT_EQ(target->Names(), QStringList{QStringLiteral("only.bin")});
    }
    // Other operations between an archive and a folder beep and do nothing.
    {
        auto source = NewPane(false, true);
        auto target = NewPane(true, false);
        source->Select(QStringLiteral("doc.txt"));
        TRecordingUser user;
        EXPECT_FALSE(Run(*source, *target, okRecycle, user));
        EXPECT_EQ(user.Beeps, 1);
        EXPECT_EQ(source->Names(), (QStringList{"arc.mem", "doc.txt"}));
    }
    // Without a service, or without a target, nothing starts: the caller
    // hears so at once and the end is never called.
    {
        auto source = NewPane(true, true);
        auto target = NewPane(true, false);
        source->Select(QStringLiteral("a.txt"));
        bool ended = false;
        const auto start = [&](std::shared_ptr<TOperationSide> to) {
            return StartRoute({.Source = source->Pane,
                               .Target = std::move(to),
                               .Kind = okCopy,
                               .Finished = [&ended](bool) { ended = true; }});
        };
        EXPECT_FALSE(start(nullptr));
        SetOperationService(nullptr);
        EXPECT_FALSE(start(target->Pane));
        SetOperationService(&Engine);
        EXPECT_FALSE(ended);
        EXPECT_TRUE(target->Names().isEmpty());
    }
}

// Copy to or Move to while the other pane shows the Trash: the dialog is
// handed the Trash, which it offers as a deletion to the Trash.
TEST_F(PaneToPane, ACommandToThePaneShowingTheTrashHandsTheDialogTheTrash)
{
    struct TCapture : TFileOperationService
    {
        QList<TZMOperationRequest> Requests;
        bool StartOperation(const TZMOperationRequest &request) override
        {
            Requests << request;
            return true;
        }
    } capture;
    auto source = NewPane(true, true);
    source->Select(QStringLiteral("a.txt"));
    SetOperationService(&capture);
    for (const TOperationKind kind : {okCopy, okMove})
        source->Pane->QueryFileOpFromOuterFrame(PIDLRecycleBin, kind, {}, [](const TZMJobResult &) {});
    SetOperationService(&Engine);
    ASSERT_EQ(capture.Requests.size(), 2);
    for (const TZMOperationRequest &request : std::as_const(capture.Requests)) {
        EXPECT_EQ(request.Start, TZMOperationStart::Dialog);
        EXPECT_EQ(PathToPIDL(request.Target), PIDLRecycleBin) << request.Target.toStdString();
        EXPECT_EQ(request.Sources, QStringList{Root + "L/a.txt"});
    }
}

// The same routes against real zip archives read and written by the
// program's archive model: what lands in the target, what leaves the source,
// and no temporary folder behind.
TEST_F(PaneToPane, DispatchTableAgainstARealZip)
{
    enum { FS = true, Zip = false };
    struct TCase
    {
        TOperationKind Operation;
        bool SourceIsFolder;
        bool TargetIsFolder;
        const char *Selected;
        bool Done;
        QStringList TargetAfter;
        int Questions;
        QStringList SourceLeaves; // entries the operation takes out of the source
    };
    const TCase cases[] = {
        {okCopy, Zip, FS, "doc.txt", true, {"doc.txt"}, 0, {}},
        {okExtract, Zip, FS, "inner.zip", true, {"x.txt"}, 1, {}},
        {okExtract, FS, FS, "pack.zip", true, {"in.txt"}, 0, {}},
        {okMove, Zip, FS, "doc.txt", true, {"doc.txt"}, 0, {"doc.txt"}},
        {okPack, Zip, FS, "doc.txt", true, {"doc.7z"}, 1, {}},
        {okCopy, FS, Zip, "a.txt", true, {"a.txt", "old.txt"}, 1, {}},
        {okCopy, Zip, Zip, "doc.txt", true, {"doc.txt", "old.txt"}, 1, {}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(testing::Message() << "operation " << int(c.Operation) << (c.SourceIsFolder ? " folder" : " zip")
                                        << (c.TargetIsFolder ? " to folder" : " to zip"));
        SetUp();
        ASSERT_EQ(ZMArchiveKit::Shell(Root, QStringLiteral(
                      "mkdir -p z/in z/x z/old && printf DOC > z/in/doc.txt && printf X > z/x/x.txt"
                      " && printf OLD > z/old/old.txt && printf IN > z/in.txt"
                      " && (cd z/x && zip -q ../in/inner.zip x.txt) && (cd z/in && zip -q ../../m1.zip doc.txt inner.zip)"
                      " && (cd z/old && zip -q ../../m2.zip old.txt) && (cd z && zip -q ../L/pack.zip in.txt)")),
                  0);
        TPaneUnderTest source(Root + (c.SourceIsFolder ? "L" : "m1.zip"), true);
        TPaneUnderTest target(Root + (c.TargetIsFolder ? "R" : "m2.zip"), true);
        QStringList sourceBefore = source.Names();
        for (const QString &gone : c.SourceLeaves)
            sourceBefore.removeAll(gone);
        source.Select(QString::fromLatin1(c.Selected));
        TRecordingUser user;
        EXPECT_EQ(Run(source, target, c.Operation, user), c.Done);
        target.Controler->ReReadSource();
        source.Controler->ReReadSource();
        EXPECT_EQ(target.Names(), c.TargetAfter);
        EXPECT_EQ(source.Names(), sourceBefore);
        EXPECT_EQ(user.Questions.size(), c.Questions);
        // A question about the zip names it once.
        for (const QString &question : std::as_const(user.Questions))
            EXPECT_EQ(question.count(Root + "m2.zip"), c.TargetIsFolder ? 0 : 1) << question.toStdString();
        EXPECT_TRUE(OwnTempFoldersGone());
        // What came out of the zip is the entry, byte for byte.
        if (c.TargetIsFolder && c.TargetAfter == QStringList{"doc.txt"})
            EXPECT_EQ(ZMTest::ReadFile(Root + "R/doc.txt"), QByteArray("DOC"));
    }
}

} // namespace
