// The archive pane over real archives made by zip, 7z and tar: entering one
// through the pane's controller like a folder, browsing, going back out,
// typed paths into it; extraction of a selection and of whole archives with
// the dialog's answers; the files it hands to the clipboard and to drags;
// running an entry from a private folder; encrypted names; capabilities.
#include "../frmLV/zmFakeModel.h"
#include "../frmLV/zmLocationWrites.h"
#include "Utils/libFileUtils.h"
#include "Utils/libShellExecute.h"
#include "Utils/libShellNew.h"
#include "Utils/uPIDL.h"
#include "Utils/uSettingsLists.h"
#include "frmLV/clsCommonFrmLVModel.h"
#include "frmLV/clsFrmLVControler.h"
#include "frmLV/uNonFSModelIntf.h"
#include "frmLV/clsIShellFolderList.h"
#include "frmLV/uFileClipboard.h"
#include "fileops/uFileOperationService.h"
#include "lang/uLang.h"
#include "nonwinfs/frmLVNonFSModel.h"
#include "platform/uPathBytes.h"
#include "zmArchiveKit.h"
#include "zmTestEnv.h"
#include "zmTestProcess.h"

#include <QDir>
#include <QMimeData>
#include <QUrl>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <optional>

namespace {

using namespace ZMArchiveKit;
using ZMFakeModel::TFakeViewSync;

// The program's operation service while it lives, whose located jobs run
// unwatched: nothing here asks a question.
struct TUnwatchedOperations : TFileOperationService
{
    TUnwatchedOperations()
    {
        WatchLocatedJob = [](TZMJob &, const TZMOperationRequest &) { return false; };
        SetOperationService(this);
    }
    ~TUnwatchedOperations() override { SetOperationService(FPrevious); }
    TZMOperationService *FPrevious = OperationService();
};

// A pane's controller whose archive model is the program's, with a user
// that answers from the test.
struct TArchivePane
{
    TUnwatchedOperations Operations;
    TFakeViewSync View;
    TNonFSFolderList *Archive = nullptr;       // the location
    TCommonFrmLVModel *ArchiveModel = nullptr; // the pane's model showing it
    std::unique_ptr<TFrmLVControler> Controler;
    QStringList Errors;
    QStringList TitledErrors; // the instruction, a line break, the text
    QStringList Warnings;
    QStringList OpenedFiles;
    int Beeps = 0;
    QString PasswordGiven;
    int PasswordAsked = 0;
    std::optional<TExtractChoice> DialogAnswer; // none: the dialog is cancelled
    int DialogShown = 0;
    QStringList ProgramQuestions; // names asked about before running
    bool RunProgram = false;      // the answer to them

    TArchivePane()
    {
        TFrmLVModelMakers makers;
        makers.NewArchiveModel = [this] {
            auto location = std::make_unique<TNonFSFolderList>();
            Archive = location.get();
            TArchivePaneUser &user = location->User;
            user.Error = [this](const QString &text) { Errors << text; };
            user.TitledError = [this](const QString &instruction, const QString &text) {
                TitledErrors << instruction + u'\n' + text;
            };
            user.Warning = [this](const QString &text) { Warnings << text; };
            user.Beep = [this] { ++Beeps; };
            user.AskPassword = [this](const QString &, QString &password) {
                ++PasswordAsked;
                password = PasswordGiven;
                return !PasswordGiven.isEmpty();
            };
            user.OpenFile = [this](const QString &path) {
                OpenedFiles << path;
                return true;
            };
            // "Extract and open" answered Yes once and for all.
            user.ConfirmRemembered = [](const QString &, const QString &, bool) { return true; };
            user.ConfirmRunProgram = [this](const QString &name, std::function<void()> run) {
                ProgramQuestions << name;
                if (RunProgram)
                    run();
            };
            user.AskExtraction = [this](const TExtractChoice &preset, bool, auto accepted, auto cancelled) {
                ++DialogShown;
                if (!DialogAnswer)
                    return cancelled();
                TExtractChoice choice = *DialogAnswer;
                if (choice.Destination.isEmpty())
                    choice.Destination = preset.Destination;
                accepted(choice);
            };
            auto model = NonFSModel(std::move(location));
            ArchiveModel = model.get();
            return model;
        };
        Controler = std::make_unique<TFrmLVControler>(&View, nullptr, makers);
    }
    bool InArchive() const { return Controler->ModelInUse() == ArchiveModel; }
    QStringList Names() const
    {
        QStringList names;
        for (PFSItem item : Controler->ModelInUse()->Items())
            names << item->DisplayName;
        return names;
    }
    PFSItem Find(const QString &name) const
    {
        for (PFSItem item : Controler->ModelInUse()->Items())
            if (item->DisplayName == name)
                return item;
        return nullptr;
    }
    void Select(const QStringList &names)
    {
        for (PFSItem item : Controler->ModelInUse()->Items())
            item->Selected = names.contains(item->DisplayName);
    }
    void Focus(const QString &name) { Controler->ModelInUse()->SetFocusedByCaption(name); }
    // Runs an operation of the model and waits for its job.
    TZMJobResult Launch(const ItemIdList &target, TOperationKind kind, bool silent,
                        const QList<ItemIdList> &items = {})
    {
        std::optional<TZMJobResult> result;
        TFileOpCallbacks callbacks;
        callbacks.OnFinished = [&](const TZMJobResult &r) { result = r; };
        TCommonFrmLVModel *model = Controler->ModelInUse();
        const bool ok =
            model->MakeJob({.Kind = kind, .Target = target, .Items = items, .Silent = silent, .Callbacks = callbacks});
        if (!ok)
            return TZMJobResult::Error(model->LastRefusal);
        EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 60000));
        QTest::qWait(0);
        return result.value_or(TZMJobResult::Error(QStringLiteral("no end")));
    }
};

class ArchivePane : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitSpecialFolderPIDLs();
        Dir = ZMTest::NewTempFolder(QStringLiteral("arcpane"));
        ASSERT_EQ(Shell(Dir, QStringLiteral("mkdir -p src/docs/sub src/empty && printf 'readme' > src/readme.txt"
                                            " && printf 'notes' > src/docs/notes.txt && printf 'deep' > src/docs/sub/deep.md"
                                            " && head -c 300000 /dev/urandom > src/docs/data.bin"
                                            " && cd src && zip -qr ../a.zip . && 7z a -bd ../b.7z . >/dev/null"
                                            " && tar cf ../c.tar . && 7z a -bd -mhe=on -pSecret ../enc.7z . >/dev/null")),
                  0);
        Out = Dir + QStringLiteral("out/");
        QDir().mkpath(Out);
    }
    ItemIdList ListOf(const QString &path) const { return AbsoluteListOfPath(path, true); }

    QString Dir, Out;
};

TEST_F(ArchivePane, EntersBrowsesAndLeavesEachFormat)
{
    for (const auto &[name, handler] : {std::pair{"a.zip", "Plugin/7zdll-zip"}, std::pair{"b.7z", "Plugin/7zdll-7z"},
                                        std::pair{"c.tar", "Plugin/7zdll-tar"}}) {
        SCOPED_TRACE(name);
        TArchivePane pane;
        const QString archive = Dir + QString::fromLatin1(name);
        pane.Controler->SetPath(archive, false);
        ASSERT_TRUE(pane.InArchive());
        EXPECT_EQ(pane.Names(), (QStringList{"..", "docs", "empty", "readme.txt"}));
        EXPECT_EQ(pane.Controler->ModelInUse()->Path, archive);
        EXPECT_EQ(pane.View.Count, 4);
        EXPECT_EQ(pane.ArchiveModel->NbrOfFolders, 2); // ".." is no folder of the archive
        EXPECT_EQ(pane.ArchiveModel->NbrOfFiles, 1);
        // The parent row's type names the handler that reads the archive.
        EXPECT_EQ(pane.ArchiveModel->Cells()->QueryText(pane.Find(QStringLiteral(".."))->IndexInList, 2),
                  ZMText("ZMListUpDirType") + u' ' + QString::fromLatin1(handler));

        pane.Focus(QStringLiteral("docs"));
        pane.Controler->EnterOrDblClickPressed(pane.Controler->GetFocusedItemIndex());
        EXPECT_EQ(pane.Controler->ModelInUse()->Path, archive + QStringLiteral("/docs"));
        EXPECT_EQ(pane.Names(), (QStringList{"..", "sub", "data.bin", "notes.txt"}));
        EXPECT_EQ(pane.ArchiveModel->Cells()->QueryText(pane.Find(QStringLiteral("notes.txt"))->IndexInList, 1),
                  FormatFileSize(0, 5));

        // Back goes up, focusing the folder left; at the root it leaves the archive.
        pane.Controler->Back();
        EXPECT_EQ(pane.Controler->ModelInUse()->Path, archive);
        EXPECT_EQ(pane.Controler->ModelInUse()->GetFSItemFocused()->DisplayName, QStringLiteral("docs"));
        pane.Controler->Back();
        EXPECT_FALSE(pane.InArchive());
        EXPECT_EQ(pane.Controler->ModelInUse()->GetFSItemFocused()->DisplayName, QString::fromLatin1(name));
        EXPECT_EQ(pane.View.Count, pane.Controler->ModelInUse()->Count()); // the folder's rows are shown
        EXPECT_TRUE(pane.Errors.isEmpty()) << pane.Errors.join(u'\n').toStdString();
    }
}

// The rows are the pane's own records: what the archive's handler does with
// its entries once they are listed reaches no row, and the pane frees its
// rows alone.
TEST_F(ArchivePane, RowsOutliveTheHandlersEntries)
{
    TArchivePane pane;
    pane.Controler->SetPath(Dir + QStringLiteral("a.zip"), false);
    ASSERT_TRUE(pane.InArchive());
    const QStringList listed{"..", "docs", "empty", "readme.txt"};
    ASSERT_EQ(pane.Names(), listed);
    TBaseNonWinFS *handler = pane.Archive->Handler();
    ASSERT_GT(handler->ItemCount(), 0);
    for (int i = 0; i < handler->ItemCount(); ++i)
        handler->GetPArcZMItem(i)->DisplayName = QStringLiteral("changed");
    EXPECT_EQ(pane.Names(), listed);
    // The handler goes with its entries, the rows with the pane's list.
    pane.Archive->CloseNonWinFSHandler();
    EXPECT_EQ(pane.ArchiveModel->Count(), 0);
    pane.Controler->SetPath(Dir + QStringLiteral("a.zip"), false);
    EXPECT_EQ(pane.Names(), listed);
}

// The CRC column reads as a number in decimal, a folder's too; it sorts by
// that number, but only the size columns (unpacked and packed) count as sizes.
TEST_F(ArchivePane, CrcReadsInDecimalAndSortsAsANumberThatIsNoSize)
{
    // CRC-32 of "readme" is 2268432115, of "notes" 18589324: by their CRCs
    // b.txt comes before a.txt.
    ASSERT_EQ(Shell(Dir, QStringLiteral("mkdir -p crc/sub && printf 'readme' > crc/a.txt && printf 'notes' > crc/b.txt"
                                        " && cd crc && zip -qr ../crc.zip . && 7z a -bd ../crc.7z . >/dev/null")),
              0);
    for (const char *name : {"crc.zip", "crc.7z"}) {
        SCOPED_TRACE(name);
        TArchivePane pane;
        pane.Controler->SetPath(Dir + QString::fromLatin1(name), false);
        ASSERT_TRUE(pane.InArchive());
        TCommonFrmLVModel *model = pane.ArchiveModel;
        EXPECT_EQ(model->Cells()->QueryText(pane.Find(QStringLiteral("a.txt"))->IndexInList, 4), QStringLiteral("2268432115"));
        EXPECT_EQ(model->Cells()->QueryText(pane.Find(QStringLiteral("b.txt"))->IndexInList, 4), QStringLiteral("18589324"));
        EXPECT_EQ(model->Cells()->QueryText(pane.Find(QStringLiteral("sub"))->IndexInList, 4), QStringLiteral("0"));
        EXPECT_EQ(model->Cells()->QueryText(pane.Find(QStringLiteral(".."))->IndexInList, 4), QString());
        for (int column = 0; column < 8; ++column)
            EXPECT_EQ(model->ColumnIsSize(column), column == 1 || column == 3) << column;
        model->SetSortOrderAsc(true);
        model->SortList(4);
        EXPECT_EQ(pane.Names(), (QStringList{"..", "sub", "b.txt", "a.txt"}));
    }
}

TEST_F(ArchivePane, TypedPaths)
{
    TArchivePane pane;
    const QString archive = Dir + QStringLiteral("a.zip");
    const struct
    {
        QString Typed;
        QString Shown; // the pane's location afterwards
    } cases[] = {
        {archive + QStringLiteral("/docs/sub"), archive + QStringLiteral("/docs/sub")},
        {QStringLiteral(".."), archive + QStringLiteral("/docs")},
        {QStringLiteral("sub"), archive + QStringLiteral("/docs/sub")},      // relative to the folder shown
        {QStringLiteral("../../empty"), archive + QStringLiteral("/empty")}, // dots resolved
        {QStringLiteral("docs"), archive + QStringLiteral("/docs")},         // from the root when not below
        {archive + QStringLiteral("/docs/missing/x"), archive + QStringLiteral("/docs")}, // nearest existing folder
        {Dir + QStringLiteral("src"), Dir + QStringLiteral("src/")},         // out again, to a folder
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Typed.toStdString());
        pane.Controler->UpdateModelForThisPath(c.Typed, true);
        EXPECT_EQ(pane.Controler->ModelInUse()->Path.toStdString(), c.Shown.toStdString());
    }
}

TEST_F(ArchivePane, ExtractsTheSelectionThroughTheDialog)
{
    const struct
    {
        const char *Name;
        QStringList Selected;
        TExtractChoice Answer;
        QStringList Expected; // below Out
    } cases[] = {
        {"two entries", {"readme.txt", "docs"}, {}, {"docs", "docs/data.bin", "docs/notes.txt", "docs/sub", "docs/sub/deep.md", "readme.txt"}},
        {"a folder per archive", {"readme.txt"}, {QString(), "*.*", {}, true}, {"a.zip", "a.zip/readme.txt"}},
        {"a mask", {"docs"}, {QString(), "*.md", {}, false}, {"docs", "docs/sub", "docs/sub/deep.md"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        QDir(Out).removeRecursively();
        QDir().mkpath(Out);
        TArchivePane pane;
        pane.Controler->SetPath(Dir + QStringLiteral("a.zip"), false);
        pane.Select(c.Selected);
        pane.DialogAnswer = c.Answer;
        const TZMJobResult result = pane.Launch(ListOf(Out), okCopy, false);
        EXPECT_TRUE(result.IsDone()) << result.Text.toStdString();
        EXPECT_EQ(pane.DialogShown, 1);
        EXPECT_EQ(TreeOf(Out), c.Expected);
    }
    EXPECT_EQ(ZMTest::ReadFile(Out + QStringLiteral("docs/sub/deep.md")), QByteArray("deep"));

    // Cancel in the dialog ends the step without extracting anything.
    QDir(Out).removeRecursively();
    QDir().mkpath(Out);
    TArchivePane pane;
    pane.Controler->SetPath(Dir + QStringLiteral("a.zip"), false);
    pane.Select({QStringLiteral("readme.txt")});
    const TZMJobResult cancelled = pane.Launch(ListOf(Out), okCopy, false);
    EXPECT_EQ(cancelled.Code, TZMJobCode::Cancelled);
    EXPECT_TRUE(TreeOf(Out).isEmpty());
    // Nothing chosen, ".." focused: refused with the reason.
    pane.Select({});
    pane.Focus(QStringLiteral(".."));
    EXPECT_EQ(pane.Launch(ListOf(Out), okCopy, true).Text, ZMText("ZMErrNoItemSelected"));
    EXPECT_TRUE(pane.Warnings.isEmpty()) << "silent";
    // Not silent: a warning, not an error.
    EXPECT_EQ(pane.Launch(ListOf(Out), okCopy, false).Text, ZMText("ZMErrNoItemSelected"));
    EXPECT_EQ(pane.Warnings, QStringList{ZMText("ZMErrNoItemSelected")});
    EXPECT_TRUE(pane.Errors.isEmpty()) << pane.Errors.join(u'\n').toStdString();
}

// Entries a caller names by their paths (the comparison of listed folders)
// come out silently, whatever the pane has selected; other kinds are refused.
TEST_F(ArchivePane, NamedEntriesComeOutWithoutTheSelection)
{
    TArchivePane pane;
    pane.Controler->SetPath(Dir + QStringLiteral("a.zip"), false);
    pane.Select({QStringLiteral("docs")});
    const PFSItem readme = pane.Find(QStringLiteral("readme.txt"));
    ASSERT_TRUE(readme);
    std::optional<TZMJobResult> result;
    TLocationRequest request{.Kind = okCopy, .Target = ListOf(Out), .Entries = {readme->FullPath()}, .Silent = true};
    request.Callbacks.OnFinished = [&](const TZMJobResult &r) { result = r; };
    ASSERT_TRUE(pane.ArchiveModel->MakeJob(request)) << pane.ArchiveModel->LastRefusal.toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 60000));
    EXPECT_TRUE(result->IsDone()) << result->Text.toStdString();
    EXPECT_EQ(TreeOf(Out), QStringList{"readme.txt"});
    EXPECT_EQ(ZMTest::ReadFile(Out + QStringLiteral("readme.txt")), QByteArray("readme"));
    EXPECT_EQ(pane.DialogShown, 0);

    request.Kind = okKill;
    EXPECT_FALSE(pane.ArchiveModel->MakeJob(request));
    EXPECT_TRUE(pane.Find(QStringLiteral("readme.txt")));
}

// Archives among items that are none: the failures are shown first, and the
// answer, which comes after the call returned, decides whether anything starts.
TEST_F(ArchivePane, ExtractsWholeArchivesEachIntoAFolder)
{
    QDir().mkpath(Dir + QStringLiteral("afolder"));
    ZMTest::WriteFile(Dir + QStringLiteral("plain.txt"), "not an archive");
    TArchivePane pane;
    QStringList log;
    bool goOn = false;
    pane.Controler->SetPath(Dir + QStringLiteral("a.zip"), false); // the archive model exists from here
    pane.Archive->User.ConfirmWithLog = [&](const QString &text, const QStringList &lines, std::function<void(bool)> answered) {
        EXPECT_EQ(text, ZMText("ZMConfirmContinueWhenErrors"));
        log = lines;
        QTimer::singleShot(0, [&goOn, answered] { answered(goOn); });
    };
    pane.DialogAnswer = TExtractChoice{QString(), QStringLiteral("*.*"), {}, true};
    QList<ItemIdList> items;
    for (const char *name : {"a.zip", "b.7z", "c.tar", "afolder", "plain.txt"})
        items << ListOf(Dir + QString::fromLatin1(name));

    // Cancel: nothing is extracted.
    const TZMJobResult refused = pane.Launch(ListOf(Out), okExtract, false, items);
    EXPECT_EQ(refused.Code, TZMJobCode::Cancelled) << refused.Text.toStdString();
    EXPECT_EQ(log.size(), 2); // the folder and the plain file
    EXPECT_TRUE(TreeOf(Out).isEmpty()) << TreeOf(Out).join(u' ').toStdString();

    goOn = true;
    log.clear();
    const TZMJobResult result = pane.Launch(ListOf(Out), okExtract, false, items);
    EXPECT_TRUE(result.IsDone()) << result.Text.toStdString();
    ASSERT_EQ(log.size(), 2);
    EXPECT_TRUE(log[0].startsWith(QStringLiteral("afolder -- "))) << log[0].toStdString();
    EXPECT_TRUE(log[1].endsWith(QStringLiteral("plain.txt -- ") + ZMText("ZMArcUnkFormatCaption"))) << log[1].toStdString();
    for (const char *folder : {"a", "b", "c"})
        EXPECT_EQ(ZMTest::ReadFile(Out + QString::fromLatin1(folder) + QStringLiteral("/docs/notes.txt")),
                  QByteArray("notes"))
            << folder;
}

// Archiving items of the file system: the creation dialog opens on the target
// folder with a name drawn from the items; its Cancel starts nothing.
TEST_F(ArchivePane, ArchiveCreationDialogIsPresetFromTheItems)
{
    const struct
    {
        const char *Name;
        QStringList Items; // below Dir, or absolute
        QString NameMask, GroupedNameBody;
        bool Multiple, AnyFolder;
    } cases[] = {
        {"one file", {"src/readme.txt"}, "readme.txt", "src", false, false},
        {"a file and a folder", {"src/readme.txt", "src/docs"}, "src.*", "src", true, true},
        {"an item at the root", {"/tmp"}, "tmp", ZMText("ZMArcRootName"), false, true},
    };
    TArchivePane pane;
    pane.Controler->SetPath(Dir + QStringLiteral("a.zip"), false);
    std::optional<TCreationPreset> shown;
    pane.Archive->User.AskCreation = [&](const TCreationPreset &preset, auto, auto cancelled) {
        shown = preset;
        cancelled();
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        shown.reset();
        QList<ItemIdList> items;
        for (const QString &item : c.Items)
            items << ListOf(item.startsWith(u'/') ? item : Dir + item);
        EXPECT_EQ(pane.Launch(ListOf(Out), okPack, false, items).Code, TZMJobCode::Cancelled);
        ASSERT_TRUE(shown.has_value());
        EXPECT_EQ(shown->Destination, Out);
        EXPECT_EQ(shown->NameMask, c.NameMask);
        EXPECT_EQ(shown->GroupedNameBody, c.GroupedNameBody);
        EXPECT_EQ(shown->ForMultipleItems, c.Multiple);
        EXPECT_EQ(shown->ForAtLeastOneFolder, c.AnyFolder);
    }
    EXPECT_TRUE(TreeOf(Out).isEmpty()) << TreeOf(Out).join(u' ').toStdString();
}

// No private folder to extract into: a drag or a copy warns at once and
// offers nothing.
TEST_F(ArchivePane, NoTemporaryFolderWarnsAndOffersNothing)
{
    TArchivePane pane;
    pane.Controler->SetPath(Dir + QStringLiteral("a.zip/docs"), false);
    ASSERT_TRUE(pane.InArchive());
    pane.Select({QStringLiteral("notes.txt")});
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray tmp = qgetenv("TMPDIR");
    const auto restore = qScopeGuard([&] {
        qputenv("XDG_RUNTIME_DIR", runtime);
        qputenv("TMPDIR", tmp);
    });
    // A file where the temporary folder should be: nothing can be made in
    // it, whoever runs the test.
    ZMTest::WriteFile(Dir + QStringLiteral("not-a-folder"), "x");
    qunsetenv("XDG_RUNTIME_DIR");
    qputenv("TMPDIR", QFile::encodeName(Dir + QStringLiteral("not-a-folder")));
    ASSERT_TRUE(CreateUniqueTempFolder().isEmpty());
    for (bool drag : {false, true}) {
        SCOPED_TRACE(drag ? "drag" : "clipboard");
        pane.Warnings.clear();
        std::unique_ptr<QMimeData> data(drag ? pane.Controler->ModelInUse()->BeginDrag()
                                             : pane.Controler->ModelInUse()->CopyItemsToClipboard());
        EXPECT_FALSE(data);
        // The message says so, and names the folder that could not be made.
        ASSERT_EQ(pane.Warnings.size(), 1);
        EXPECT_TRUE(pane.Warnings.first().startsWith(ZMText("ZMOpsMngrErrTmpFolderFailed")));
        EXPECT_TRUE(pane.Warnings.first().contains(Dir + QStringLiteral("not-a-folder/ZMTmp-"))) << qPrintable(pane.Warnings.first());
    }
}

TEST_F(ArchivePane, ClipboardAndDragDataIsExtractedWhenFirstAsked)
{
    TArchivePane pane;
    pane.Controler->SetPath(Dir + QStringLiteral("a.zip/docs"), false);
    ASSERT_TRUE(pane.InArchive());
    pane.Select({QStringLiteral("notes.txt"), QStringLiteral("sub")});
    for (bool drag : {false, true}) {
        SCOPED_TRACE(drag ? "drag" : "clipboard");
        std::unique_ptr<QMimeData> data(drag ? pane.Controler->ModelInUse()->BeginDrag() : pane.Controler->ModelInUse()->CopyItemsToClipboard());
        ASSERT_TRUE(data);
        auto *entries = qobject_cast<TArchiveEntriesMimeData *>(data.get());
        ASSERT_TRUE(entries);
        EXPECT_FALSE(entries->Extracted()) << "extracted before anybody asked";
        EXPECT_TRUE(TreeOf(entries->Folder()).isEmpty());
        const TZMClipFiles files = ReadFileMimeData(data.get());
        ASSERT_EQ(files.Paths.size(), 2);
        EXPECT_FALSE(files.Cut);
        const QString folder = entries->Folder();
        EXPECT_TRUE(folder.startsWith(GetProgramTempFolder()));
        EXPECT_EQ(TreeOf(folder), (QStringList{"notes.txt", "sub", "sub/deep.md"}));
        QStringList offered;
        for (const QByteArray &path : files.Paths)
            offered << ZMPathFromBytes(path);
        offered.sort();
        EXPECT_EQ(offered, (QStringList{folder + QStringLiteral("notes.txt"), folder + QStringLiteral("sub")}));
        EXPECT_EQ(ZMTest::ReadFile(folder + QStringLiteral("notes.txt")), QByteArray("notes"));
        EXPECT_EQ(QFileInfo(folder).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
        EXPECT_TRUE(data->data(QString::fromLatin1(ZMMimeGnomeCopiedFiles)).startsWith("copy\n"));
    }
    std::unique_ptr<QMimeData> cut(pane.Controler->ModelInUse()->CutItemsToClipboard());
    EXPECT_TRUE(ReadFileMimeData(cut.get()).Cut);
    // The archive is never changed by a cut.
    EXPECT_EQ(TreeOf(Out), QStringList());
}

// Copied entries are extracted when the paste asks for them: when that
// fails (the archive went meanwhile), the paste says the unarchiving failed,
// not that the clipboard holds no files.
TEST_F(ArchivePane, APasteOfEntriesThatCannotBeExtractedSaysTheUnarchivingFailed)
{
    TArchivePane pane;
    pane.Controler->SetPath(Dir + QStringLiteral("a.zip/docs"), false);
    ASSERT_TRUE(pane.InArchive());
    pane.Select({QStringLiteral("notes.txt")});
    std::unique_ptr<QMimeData> data(pane.Controler->ModelInUse()->CopyItemsToClipboard());
    ASSERT_TRUE(data);
    ASSERT_TRUE(QFile::rename(Dir + QStringLiteral("a.zip"), Dir + QStringLiteral("a.moved")));

    TCommonFrmLVModel target{std::make_unique<TIShellFolderList>()};
    QStringList errors;
    target.OnErrorMessage = [&](const QString &text) { errors << text; };
    ASSERT_TRUE(target.SetPath(Out, false));
    target.PasteItemFromClipboard(data.get());
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].startsWith(ZMText("ZMOpsMngrErrUnArcFailed"))) << errors[0].toStdString();
    EXPECT_EQ(TreeOf(Out), QStringList());
}

TEST_F(ArchivePane, RunsAnEntryFromAPrivateFolder)
{
    TArchivePane pane;
    pane.Controler->SetPath(Dir + QStringLiteral("b.7z/docs"), false);
    pane.Focus(QStringLiteral("notes.txt"));
    pane.Controler->EnterOrDblClickPressed(pane.Controler->GetFocusedItemIndex());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pane.OpenedFiles.isEmpty(); }, 30000));
    const QString file = pane.OpenedFiles.first();
    EXPECT_TRUE(file.startsWith(GetProgramTempFolder())) << file.toStdString();
    EXPECT_TRUE(file.endsWith(QStringLiteral("/notes.txt")));
    EXPECT_EQ(ZMTest::ReadFile(file), QByteArray("notes"));
    EXPECT_EQ(QFileInfo(QFileInfo(file).path()).permissions() & (QFileDevice::ReadOther | QFileDevice::WriteOther), 0);
}

// An entry whose mode bits say executable but whose type is a document
// opens as that document; a program asks each time, however "extract and
// open" was answered, and runs only on Yes.
TEST_F(ArchivePane, ADocumentOpensAsItsTypeAndAProgramAsksFirst)
{
    ASSERT_EQ(Shell(Dir, QStringLiteral("mkdir hostile && cd hostile"
                                        " && printf '#!/bin/sh\\necho ran > \\\"$HOME/ran\\\"\\n' > invoice.pdf"
                                        " && cp invoice.pdf run.sh && chmod 755 invoice.pdf run.sh"
                                        " && zip -q ../hostile.zip invoice.pdf run.sh")),
              0);
    TArchivePane pane;
    pane.Controler->SetPath(Dir + QStringLiteral("hostile.zip"), false);
    ASSERT_TRUE(pane.InArchive());
    pane.Focus(QStringLiteral("invoice.pdf"));
    pane.Controler->EnterOrDblClickPressed(pane.Controler->GetFocusedItemIndex());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pane.OpenedFiles.isEmpty(); }, 30000));
    const QString document = pane.OpenedFiles.first();
    EXPECT_TRUE(pane.ProgramQuestions.isEmpty());
    EXPECT_FALSE(IsProgramFile(document));
    EXPECT_NE(PlanShellExecute(document, QString()).Program, document) << "the script itself would run";

    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes);
        pane.RunProgram = yes;
        const qsizetype asked = pane.ProgramQuestions.size();
        pane.OpenedFiles.clear();
        pane.Focus(QStringLiteral("run.sh"));
        pane.Controler->EnterOrDblClickPressed(pane.Controler->GetFocusedItemIndex());
        ASSERT_TRUE(QTest::qWaitFor([&] { return pane.ProgramQuestions.size() == asked + 1; }, 30000));
        EXPECT_EQ(pane.ProgramQuestions.last(), QStringLiteral("run.sh"));
        EXPECT_EQ(pane.OpenedFiles.size(), yes ? 1 : 0);
    }
}

// An entry's hint is made once and kept. One kept for a tool tip only is made
// anew when the large details rows ask for it, not in the other view modes.
TEST_F(ArchivePane, HintsAreKeptAndTheLargeRowsMakeAToolTipOnlyHintAnew)
{
    TArchivePane pane;
    pane.Controler->SetPath(Dir + QStringLiteral("a.zip"), false);
    ASSERT_TRUE(pane.InArchive());
    const PFSItem readme = pane.Find(QStringLiteral("readme.txt"));
    ASSERT_TRUE(readme);
    const QString made = pane.ArchiveModel->GetHintText(readme->IndexInList);
    EXPECT_TRUE(made.contains(QStringLiteral("readme.txt"))) << made.toStdString();
    EXPECT_EQ(pane.ArchiveModel->GetHintText(pane.Find(QStringLiteral(".."))->IndexInList), ZMText("ZMListParentFolder"));

    const QString shortTip = QStringLiteral("for the tool tip");
    struct TCase
    {
        TLVViewMode Mode;
        QString Expected;
    };
    for (const TCase &c : {TCase{vmReport, shortTip}, TCase{vmThumbs, shortTip}, TCase{vmReportLarge, made}}) {
        SCOPED_TRACE(int(c.Mode));
        readme->ExtraToWrite().sInfoTip = shortTip;
        readme->sInfoTipOnlyForToolTip = true;
        pane.View.Mode = c.Mode;
        EXPECT_EQ(pane.ArchiveModel->GetHintText(readme->IndexInList), c.Expected);
        EXPECT_EQ(readme->Extra().sInfoTip, c.Expected) << "the answer is the cache";
    }
    EXPECT_FALSE(readme->sInfoTipOnlyForToolTip);
}

TEST_F(ArchivePane, EncryptedNamesAskThePassword)
{
    const struct
    {
        const char *Name;
        QString Given;
        bool Entered;
    } cases[] = {{"right password", QStringLiteral("Secret"), true}, {"refused", QString(), false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        TArchivePane pane;
        pane.PasswordGiven = c.Given;
        pane.Controler->SetPath(Dir + QStringLiteral("enc.7z"), false);
        EXPECT_EQ(pane.PasswordAsked, 1);
        EXPECT_EQ(pane.InArchive(), c.Entered);
        if (c.Entered)
            EXPECT_EQ(pane.Names(), (QStringList{"..", "docs", "empty", "readme.txt"}));
        else
            EXPECT_TRUE(pane.Errors.isEmpty()) << "a refused password is no error";
    }
    // The password known, the extraction asks nothing more.
    TArchivePane pane;
    pane.PasswordGiven = QStringLiteral("Secret");
    pane.Controler->SetPath(Dir + QStringLiteral("enc.7z"), false);
    pane.Select({QStringLiteral("readme.txt")});
    EXPECT_TRUE(pane.Launch(ListOf(Out), okCopy, true).IsDone());
    EXPECT_EQ(ZMTest::ReadFile(Out + QStringLiteral("readme.txt")), QByteArray("readme"));
}

TEST_F(ArchivePane, CapabilitiesAndRefusals)
{
    TArchivePane pane;
    pane.Controler->SetPath(Dir + QStringLiteral("c.tar"), false);
    const int up = 0;
    const int entry = pane.Find(QStringLiteral("readme.txt"))->IndexInList;
    const TItemCapabilities onUp = pane.Controler->ModelInUse()->GetItemCapabilities(up);
    const TItemCapabilities onEntry = pane.Controler->ModelInUse()->GetItemCapabilities(entry);
    EXPECT_FALSE(onUp.Copiable || onUp.Deletable || onUp.Renamable);
    EXPECT_TRUE(onEntry.Copiable);
    EXPECT_FALSE(onEntry.Recyclable);
    // Delete with nothing chosen and ".." focused: a beep, and the archive untouched.
    pane.Select({});
    pane.Focus(QStringLiteral(".."));
    EXPECT_FALSE(pane.ArchiveModel->MakeJob({.Kind = okKill}));
    EXPECT_EQ(pane.Beeps, 1);
    EXPECT_TRUE(pane.Errors.isEmpty()) << pane.Errors.join(u'\n').toStdString();
    EXPECT_TRUE(pane.Find(QStringLiteral("readme.txt")));
    // A format the library reads only: no changes offered.
    TArchivePane iso;
    ASSERT_EQ(Shell(Dir, QStringLiteral("printf 'src/readme.txt\\n' | cpio -o -H newc > x.cpio 2>/dev/null")), 0);
    iso.Controler->SetPath(Dir + QStringLiteral("x.cpio"), false);
    ASSERT_TRUE(iso.InArchive());
    const TItemCapabilities readOnly = iso.Controler->ModelInUse()->GetItemCapabilities(1);
    EXPECT_FALSE(readOnly.Deletable || readOnly.Renamable || readOnly.ParentIsTarget);
    EXPECT_FALSE(iso.Controler->ModelInUse()->CanCreateDir());
    iso.Select({QStringLiteral("src")});
    ASSERT_TRUE(iso.Find(QStringLiteral("src")));
    EXPECT_FALSE(iso.ArchiveModel->MakeJob({.Kind = okKill}));
    EXPECT_EQ(iso.ArchiveModel->LastRefusal, ZMText("ZMErrNonFSReadOnly"));

    // A file that is no archive is not entered.
    ZMTest::WriteFile(Dir + QStringLiteral("fake.zip"), "plain text");
    TArchivePane fake;
    fake.Controler->SetPath(Dir + QStringLiteral("fake.zip"), false);
    EXPECT_FALSE(fake.InArchive());
}

// Whoever hears of a change's end (the pane's status bar) finds it listed.
TEST_F(ArchivePane, AChangeIsListedWhenItsEndIsHeard)
{
    TArchivePane pane;
    pane.Controler->SetPath(Dir + QStringLiteral("a.zip"), false);
    pane.Select({QStringLiteral("readme.txt")});
    QStringList namesAtEnd;
    qint64 filesAtEnd = -1;
    TFileOpCallbacks callbacks;
    callbacks.OnFinished = [&](const TZMJobResult &) {
        namesAtEnd = pane.Names();
        filesAtEnd = pane.ArchiveModel->NbrOfFiles;
    };
    ASSERT_TRUE(pane.ArchiveModel->MakeJob({.Kind = okKill, .Silent = true, .Callbacks = callbacks}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return filesAtEnd >= 0; }, 60000));
    EXPECT_EQ(namesAtEnd, (QStringList{"..", "docs", "empty"}));
    EXPECT_EQ(filesAtEnd, 0);
}

// Files dropped onto a folder entry go into that folder, dropped beside the
// entries into the folder shown; the pane stays on the folder it showed.
TEST_F(ArchivePane, ADropGoesIntoTheFolderEntryItLandsOn)
{
    TArchivePane pane;
    pane.Controler->SetPath(Dir + QStringLiteral("a.zip"), false);
    ASSERT_TRUE(pane.InArchive());
    const struct
    {
        const char *File;
        const char *Onto; // the row under the drop point; empty: none
        const char *Entry;
    } cases[] = {
        {"onto.txt", "docs", "docs/onto.txt"},
        {"beside.txt", "", "beside.txt"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.File);
        const QString file = Out + QString::fromUtf8(c.File);
        ZMTest::WriteFile(file, c.File);
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(file)});
        TCommonFrmLVModel *model = pane.Controler->ModelInUse();
        const PFSItem onto = pane.Find(QString::fromUtf8(c.Onto));
        pane.View.HitIndex = onto ? int(model->Items().indexOf(onto)) : -1;
        std::optional<TZMJobResult> result;
        TFileOpCallbacks callbacks;
        callbacks.OnFinished = [&](const TZMJobResult &r) { result = r; };
        int effect = DROPEFFECT_COPY;
        model->DoDrop(&data, {}, QPoint(5, 5), effect, true, callbacks);
        ASSERT_NE(effect, int(DROPEFFECT_NONE)) << model->LastRefusal.toStdString();
        ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 60000));
        EXPECT_TRUE(result->IsDone()) << result->Text.toStdString();
        EXPECT_EQ(Shell(Dir, QStringLiteral("unzip -p a.zip '%1' | grep -qx '%2'").arg(QString::fromUtf8(c.Entry), QString::fromUtf8(c.File))), 0);
        EXPECT_TRUE(pane.Find(QStringLiteral("docs")) && pane.Find(QStringLiteral("readme.txt"))) << pane.Names().join(u' ').toStdString();
    }
    EXPECT_TRUE(pane.Find(QStringLiteral("beside.txt")));
    EXPECT_FALSE(pane.Find(QStringLiteral("onto.txt")));
}

// Names in an archive compare with case, as paths do here.
TEST_F(ArchivePane, NamesDifferingInCaseAreTwoEntries)
{
    ASSERT_EQ(Shell(Dir, QStringLiteral("mkdir -p cased/Docs cased/docs && printf x > cased/Docs/x.txt"
                                        " && printf y > cased/docs/y.txt && cd cased && zip -qr ../cased.zip Docs docs")),
              0);
    TArchivePane pane;
    const QString archive = Dir + QStringLiteral("cased.zip");
    pane.Controler->SetPath(archive, false);
    ASSERT_TRUE(pane.InArchive());
    EXPECT_EQ(pane.Names(), (QStringList{"..", "Docs", "docs"}));
    for (const auto &[folder, file] : {std::pair{"Docs", "x.txt"}, std::pair{"docs", "y.txt"}}) {
        SCOPED_TRACE(folder);
        pane.Controler->UpdateModelForThisPath(archive + u'/' + QLatin1String(folder), true);
        EXPECT_EQ(pane.Names(), (QStringList{"..", QLatin1String(file)}));
    }
    // x.txt extracted from Docs is the only file written, and under its own folder's name.
    pane.Controler->UpdateModelForThisPath(archive + QStringLiteral("/Docs"), true);
    pane.Select({QStringLiteral("x.txt")});
    const TZMJobResult result = pane.Launch(ListOf(Out), okCopy, true);
    EXPECT_TRUE(result.IsDone()) << result.Text.toStdString();
    EXPECT_EQ(TreeOf(Out), QStringList{"x.txt"});
    EXPECT_EQ(ZMTest::ReadFile(Out + QStringLiteral("x.txt")), QByteArray("x"));

    // A typed folder whose first element does not exist: the pane stays, with a beep.
    pane.Controler->UpdateModelForThisPath(archive + QStringLiteral("/docs"), true);
    EXPECT_EQ(pane.Beeps, 0);
    pane.ArchiveModel->SetPath(QStringLiteral("/DOCS/y.txt"), true);
    EXPECT_EQ(pane.Controler->ModelInUse()->Path, archive + QStringLiteral("/docs"));
    EXPECT_EQ(pane.Names(), (QStringList{"..", "y.txt"}));
    EXPECT_EQ(pane.Beeps, 1);
    // A missing folder below an existing one still shows that one.
    pane.ArchiveModel->SetPath(QStringLiteral("/Docs/missing"), true);
    EXPECT_EQ(pane.Controler->ModelInUse()->Path, archive + QStringLiteral("/Docs"));
    EXPECT_EQ(pane.Beeps, 1);
}

// The pane may close while a job of its archive runs: the job's end then
// calls nothing of it.
TEST_F(ArchivePane, AJobEndingAfterItsPaneWentCallsNothingOfIt)
{
    bool finished = false;
    {
        TArchivePane pane;
        pane.Controler->SetPath(Dir + QStringLiteral("b.7z"), false);
        ASSERT_TRUE(pane.InArchive());
        pane.Select({QStringLiteral("docs")});
        TFileOpCallbacks callbacks;
        callbacks.OnFinished = [&](const TZMJobResult &) { finished = true; };
        ASSERT_TRUE(pane.ArchiveModel->MakeJob(
            {.Kind = okCopy, .Target = ListOf(Out), .Silent = true, .Callbacks = callbacks}));
    }
    // The waiting caller still hears of the end; the thread object goes after it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }, 60000));
    QTest::qWait(50);
    EXPECT_EQ(ZMTest::ReadFile(Out + QStringLiteral("docs/notes.txt")), QByteArray("notes"));
}

TEST_F(ArchivePane, PackerPluginOfTheHandlerTableOpensItsExtension)
{
    TArchivePane pane;
    pane.Controler->SetPath(Dir + QStringLiteral("a.zip"), false); // the model has read its handler table
    const QList<TNonWinFSIniRecord> table = ZMSettings::NonWinFSHandlers;
    const auto restore = qScopeGuard([&] { ZMSettings::NonWinFSHandlers = table; });
    // A line for an extension of the test plug-in's own format, and one whose plug-in is missing.
    ZMSettings::NonWinFSHandlers.prepend(
        ParseNonWinFSHandlerLine(QStringLiteral("zta"), QStringLiteral("68," ZM_BIN_DIR "/testplugins/full.wcx")));
    ZMSettings::NonWinFSHandlers.prepend(
        ParseNonWinFSHandlerLine(QStringLiteral("zta;zip"), QStringLiteral("68,") + Dir + QStringLiteral("gone.wcx")));
    ASSERT_TRUE(ZMTest::WriteFile(Dir + QStringLiteral("t.zta"), "ZMTESTARC\ndocs/notes.txt\t-\t0\t0\t0\tnotes\n"
                                                               "readme.txt\t-\t0\t0\t0\treadme\n"));

    pane.Controler->SetPath(Dir + QStringLiteral("t.zta"), false);
    ASSERT_TRUE(pane.InArchive());
    EXPECT_EQ(pane.Names(), (QStringList{"..", "docs", "readme.txt"}));
    const TItemCapabilities entry = pane.Controler->ModelInUse()->GetItemCapabilities(pane.Find(QStringLiteral("readme.txt"))->IndexInList);
    EXPECT_TRUE(entry.Copiable);
    EXPECT_FALSE(entry.Deletable || entry.Renamable || entry.ParentIsTarget); // read through the plug-in only
    pane.Select({QStringLiteral("docs")});
    pane.DialogAnswer = TExtractChoice{};
    const TZMJobResult result = pane.Launch(ListOf(Out), okCopy, false);
    EXPECT_TRUE(result.IsDone()) << result.Text.toStdString();
    EXPECT_EQ(ZMTest::ReadFile(Out + QStringLiteral("docs/notes.txt")), QByteArray("notes"));

    // The missing plug-in leaves .zip to the built-in handler.
    pane.Controler->SetPath(Dir + QStringLiteral("a.zip"), false);
    ASSERT_TRUE(pane.InArchive());
    EXPECT_EQ(pane.Names(), (QStringList{"..", "docs", "empty", "readme.txt"}));
    EXPECT_TRUE(pane.Errors.isEmpty()) << pane.Errors.join(u'\n').toStdString();
}

// A file no program opens is looked at by its content: an archive without an
// extension opens as one until an application takes its type.
TEST_F(ArchivePane, AFileNoProgramOpensIsTriedAsAnArchiveByItsContent)
{
    // Applications only from folders of this test: none at first.
    const QString xdg = Dir + QStringLiteral("xdg/");
    QDir().mkpath(xdg + QStringLiteral("data/applications"));
    QDir().mkpath(xdg + QStringLiteral("system"));
    QFile::link(QStringLiteral("/usr/share/mime"), xdg + QStringLiteral("system/mime"));
    ZMTest::TScopedEnv data("XDG_DATA_HOME", QFile::encodeName(xdg + QStringLiteral("data")));
    ZMTest::TScopedEnv system("XDG_DATA_DIRS", QFile::encodeName(xdg + QStringLiteral("system")));
    ZMTest::TScopedEnv config("XDG_CONFIG_HOME", QFile::encodeName(xdg + QStringLiteral("config")));
    ZMTest::TScopedEnv configDirs("XDG_CONFIG_DIRS", QFile::encodeName(xdg + QStringLiteral("etc")));
    ASSERT_TRUE(QFile::copy(Dir + QStringLiteral("a.zip"), Dir + QStringLiteral("packed")));
    ASSERT_TRUE(ZMTest::WriteFile(Dir + QStringLiteral("plain"), "no archive at all\n"));

    TArchivePane pane;
    pane.Controler->SetPath(Dir + QStringLiteral("packed"), false);
    ASSERT_TRUE(pane.InArchive());
    EXPECT_EQ(pane.Names(), (QStringList{"..", "docs", "empty", "readme.txt"}));
    // Content that no handler reads shows the file in its folder.
    pane.Controler->SetPath(Dir + QStringLiteral("plain"), false);
    EXPECT_FALSE(pane.InArchive());
    EXPECT_EQ(pane.Controler->ModelInUse()->GetFSItemFocused()->DisplayName, QStringLiteral("plain"));

    // An application for zip files: the file is its document now.
    ASSERT_TRUE(ZMTest::WriteFile(xdg + QStringLiteral("data/applications/zm-zip-reader.desktop"),
                                  "[Desktop Entry]\nType=Application\nName=Zip Reader\nExec=true %f\n"
                                  "MimeType=application/zip;\n"));
    pane.Controler->SetPath(Dir + QStringLiteral("packed"), false);
    EXPECT_FALSE(pane.InArchive());
    EXPECT_EQ(pane.Controler->ModelInUse()->GetFSItemFocused()->DisplayName, QStringLiteral("packed"));
    EXPECT_TRUE(pane.Errors.isEmpty()) << pane.Errors.join(u'\n').toStdString();
}

// A file whose content no handler reads, opened as an archive whatever its
// name says: "Unsupported archive type" tells why, and the pane stays on its
// folder; the archive model asked to open it by its list says the same.
TEST_F(ArchivePane, AFileForcedOpenThatNoHandlerReadsIsAnUnsupportedArchiveType)
{
    ASSERT_TRUE(ZMTest::WriteFile(Dir + QStringLiteral("src/fake.zip"), "only text\n"));
    const QStringList told{ZMText("ZMArcUnkFormatTitle") + u'\n' + ZMText("ZMArcUnkFormatCaption")};
    TArchivePane pane;
    pane.Controler->SetPath(Dir + QStringLiteral("src"), false);
    const QString folder = pane.Controler->ModelInUse()->Path;
    pane.Controler->ForceItemKind();
    pane.Controler->SetPath(Dir + QStringLiteral("src/fake.zip"), false);
    EXPECT_FALSE(pane.InArchive());
    EXPECT_EQ(pane.Controler->ModelInUse()->Path, folder);
    EXPECT_EQ(pane.TitledErrors, told);

    pane.TitledErrors.clear();
    EXPECT_FALSE(pane.ArchiveModel->SetPath(ListOf(Dir + QStringLiteral("src/fake.zip")), ItemIdList(), 0));
    EXPECT_EQ(pane.TitledErrors, told);
    EXPECT_TRUE(pane.Errors.isEmpty()) << pane.Errors.join(u'\n').toStdString();
}

TEST_F(ArchivePane, NewItemsGoIntoTheFolderShownUnderFreeNames)
{
    TArchivePane pane;
    const QString archive = Dir + QStringLiteral("b.7z");
    pane.Controler->UpdateModelForThisPath(archive + QStringLiteral("/docs"), true);
    ASSERT_TRUE(pane.InArchive());
    EXPECT_TRUE(pane.ArchiveModel->CanCreateNewItems());
    const QStringList tempsBefore = QDir(GetProgramTempFolder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    const struct
    {
        int Tag;
        const char *Wanted;
        const char *Entry; // what the archive holds afterwards, in docs/
    } cases[] = {
        {ZMNewSimpleFile, "notes.txt", "notes.txt[2]"}, // an entry has the name
        {ZMNewSimpleFile, "notes.txt", "notes.txt[3]"},
        {ZMNewSimpleFile, "sub", "sub[2]"},             // so has a folder
        {ZMNewSimpleFile, "plan", "plan"},
        {ZMNewFolder, "fresh", "fresh"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Entry);
        const QString entry = QString::fromUtf8(c.Entry);
        const QString created = pane.Controler->ModelInUse()->CreateShortcut(c.Tag, QString(), QString::fromUtf8(c.Wanted));
        EXPECT_EQ(created, archive + QStringLiteral("/docs/") + entry);
        ASSERT_TRUE(QTest::qWaitFor([&] { return pane.Find(entry) != nullptr; }, 60000));
        QTest::qWait(0);
        if (c.Tag != ZMNewFolder) {
            const PFSItem focused = pane.Controler->ModelInUse()->GetFSItemFocused();
            ASSERT_TRUE(focused);
            EXPECT_EQ(focused->DisplayName, entry);
        }
    }
    EXPECT_TRUE(pane.Errors.isEmpty()) << pane.Errors.join(u'\n').toStdString();
    // What 7z reads: the new files empty, the old notes untouched.
    ASSERT_EQ(Shell(Dir, QStringLiteral("mkdir x && cd x && 7z x -bd ../b.7z >/dev/null && test -d docs/fresh"
                                        " && test ! -s 'docs/notes.txt[2]' && test ! -s 'docs/notes.txt[3]'"
                                        " && test ! -s 'docs/sub[2]' && test -f docs/plan && test -d docs/sub"
                                        " && test \"$(cat docs/notes.txt)\" = notes")),
              0);
    EXPECT_EQ(QDir(GetProgramTempFolder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), tempsBefore);

    // A link to nowhere is not made; a read-only format offers nothing.
    EXPECT_TRUE(pane.Controler->ModelInUse()->CreateShortcut(ZMNewShortcut, QString(), QStringLiteral("l")).isEmpty());
    TArchivePane readOnly;
    ASSERT_EQ(Shell(Dir, QStringLiteral("printf 'src/readme.txt\\n' | cpio -o -H newc > x.cpio 2>/dev/null")), 0);
    readOnly.Controler->SetPath(Dir + QStringLiteral("x.cpio"), false);
    ASSERT_TRUE(readOnly.InArchive());
    EXPECT_FALSE(readOnly.ArchiveModel->CanCreateNewItems());
    EXPECT_TRUE(readOnly.Controler->ModelInUse()->CreateShortcut(ZMNewSimpleFile, QString(), QStringLiteral("n")).isEmpty());
    EXPECT_EQ(readOnly.Errors, QStringList{ZMText("ZMErrNonFSReadOnly")});
}

// What the archive location writes of the location contract.
TEST(ArchiveLocation, WhatItWrites)
{
#ifndef ZM_RESOLVES_MEMBERS
    GTEST_SKIP() << "needs the compiler to resolve virtual members";
#else
    TNonFSFolderList archive;
    EXPECT_EQ(ZMLocationWrites::Written(archive).join(u'\n').toStdString(),
              QStringList({"OpenFolder", "FolderText", "ListingWork", "Capabilities", "ItemText", "OpenFolderID",
                           "FolderView", "Crumbs", "ParentFolder", "IsRelativePath", "IsAbsolutePath",
                           "IsStillAvailable", "Enter", "LeaveRoot", "ReRead", "ItemCapabilities", "MakeJob", "Rename",
                           "CreateFolder", "Attach", "Detach", "Rows", "Extras", "Rows.ItemHint", "Rows.ItemIconIndex",
                           "Rows.ItemName", "Rows.NameForRenaming", "Rows.LanguageChanged", "Rows.ColumnKind",
                           "Rows.SortText", "Rows.SortDate", "Rows.SortSize", "Rows.PrepareItem",
                           "Extras.ShowItemProperties", "Extras.ClipboardData", "Extras.DragData", "Extras.DragEnded",
                           "Extras.Drop", "Extras.CreateNewItem", "Extras.FolderSize", "Extras.EnumeratePaths",
                           "Extras.FolderHasSubFolder"})
                  .join(u'\n')
                  .toStdString());
#endif
}

} // namespace
