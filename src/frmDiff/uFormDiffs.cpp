/*
 * Runs the window of the comparison tool: one of two frames, for texts or for folders, is shown
 * according to the mode, and the toolbar actions act on the frame in use. On the first show the
 * command line is queued; once the event loop runs, it picks the mode, passes the two paths on and
 * starts the comparison, whose end the frames report through OnCompared. The mode has to be set
 * before the paths, because a path goes to the frame of the current mode. Settings are read in the
 * constructor and written once on closing, while the destructor deletes copies that were handed
 * over to this window.
 */
#include "frmDiff/uFormDiffs.h"

#include "Utils/uWebAddresses.h"
#include "frmDiff/frmDiffDir.h"
#include "frmDiff/frmDiffText.h"
#include "Utils/libFileUtils.h"
#include "Utils/libShellExecute.h"
#include "Utils/uSettings.h"
#include "Utils/uSettingsFiles.h"
#include "Utils/uSettingsLists.h"
#include "UtilsUI/libFolderPickers.h"
#include "UtilsUI/uDarkStyle.h"
#include "UtilsUI/uFormPlacement.h"
#include "UtilsUI/uSkins.h"
#include "UtilsUI/uZMCommons.h"
#include "lang/uLang.h"
#include "platform/TZMIniFile.h"
#include "platform/uOSServices.h"
#include "platform/uPaths.h"
#include "platform/uPosixFiles.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>

namespace {

const QString SecComparison = QStringLiteral("Comparison");
const QString SecFolderComparison = QStringLiteral("FolderComparison");
constexpr int DefaultColorMissing = 0xBBBBFF; // blue-green-red order, as stored
constexpr int DefaultColorModified = 0xDDDDFF;

// The lowest byte is red: 0xBBBBFF gives red 255, green 187, blue 187, a light red. Reading the
// number as the usual RRGGBB would swap red and blue.
QColor StoredColor(int value) { return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF); }

// The [FolderComparison] keys with the frame's setters and getters.
struct TFolderOption
{
    // The name of the key in the settings file, used for reading and for writing, so renaming it
    // loses the value users have stored.
    const char *Key;
    // A pointer to the setter, called on the window's folder frame by ReadSettings; Get is its
    // counterpart for WriteSettings, so an entry needs both to survive a restart.
    void (TFrameDiffDir::*Set)(bool);
    std::function<bool(const TFrameDiffDir &)> Get;
    bool Default = true; // when the settings do not have it
};

// The one table that both ReadSettings and WriteSettings walk: an option added here is loaded and
// saved without further code. It is built on the first call and then kept.
const std::vector<TFolderOption> &FolderOptions()
{
    static const std::vector<TFolderOption> options = {
        {"IgnoreNameCase", &TFrameDiffDir::SetIgnoreNameCase, [](const TFrameDiffDir &f) { return f.Options().IgnoreNameCase; }},
        {"Recursive", &TFrameDiffDir::SetRecursive, [](const TFrameDiffDir &f) { return f.Options().Recursive; }},
        {"IgnoreDate", &TFrameDiffDir::SetIgnoreDate, [](const TFrameDiffDir &f) { return f.Options().IgnoreDate; }},
        // Compared by default: a changed file of the same size is not identical.
        {"IgnoreContent", &TFrameDiffDir::SetIgnoreContent, [](const TFrameDiffDir &f) { return f.Options().IgnoreContent; },
         TDirCompareOptions().IgnoreContent},
        {"IgnoreReparsePoints", &TFrameDiffDir::SetIgnoreReparse, [](const TFrameDiffDir &f) { return f.Options().IgnoreReparse; }},
        {"IgnoreHardLinks", &TFrameDiffDir::SetIgnoreHardLinks, [](const TFrameDiffDir &f) { return f.Options().IgnoreHardLinks; }},
        {"IgnoreOnlineOnlyFiles", &TFrameDiffDir::SetIgnoreOnlineOnly,
         [](const TFrameDiffDir &f) { return f.Options().IgnoreOnlineOnly; }},
        {"ShowDiffOnBoth", &TFrameDiffDir::SetShowDiffOnBoth, [](const TFrameDiffDir &f) { return f.ShowDiffOnBoth(); }},
        {"ShowDiffOnLeft", &TFrameDiffDir::SetShowDiffOnLeft, [](const TFrameDiffDir &f) { return f.ShowDiffOnLeft(); }},
        {"ShowDiffOnRight", &TFrameDiffDir::SetShowDiffOnRight, [](const TFrameDiffDir &f) { return f.ShowDiffOnRight(); }},
        {"ShowSimilar", &TFrameDiffDir::SetShowSimilar, [](const TFrameDiffDir &f) { return f.ShowSimilar(); }},
    };
    return options;
}

// A section of the toolbar file, not of the settings file. SecComparison is used in both files:
// for placement and colours in the settings, for the window's toolbar state in the toolbar file.
const QString SecFolderFrameBars = QStringLiteral("ComparisonFolderFrame");

// Set for the windows this tool opens on files of the folders it compares:
// they may lie in a copy this window deletes when it goes.
constexpr char kBorrowedCopies[] = "ZM_DIFF_BORROWED_COPIES";

} // namespace

// The order of the steps matters: BuildActions comes before ReadSettings, since restoring the
// toolbar state needs the toolbar to exist, and before SetDiffMode, which looks the actions up by
// name. The arguments are taken as program, switch, left path, right path and an optional skin
// name, hence the tests for more than 3 and more than 4 entries.
TFormDiffs::TFormDiffs(const QStringList &arguments, QWidget *parent) : QMainWindow(parent), FArguments(arguments)
{
    setObjectName(QStringLiteral("FormDiffs"));
    // Set directly and not through SetMessageHandler, so the two frames keep their own handlers
    // until someone installs a common one.
    FMessage = [](const QString &text, unsigned flags) { return TaskMessageBox(text, flags); };
    setWindowIcon(QApplication::windowIcon());
    auto *client = new QWidget(this);
    auto *layout = new QVBoxLayout(client);
    layout->setContentsMargins(2, 2, 2, 2);
    FrameDiffTxt1 = new TFrameDiffTxt(client);
    FrameDiffDir1 = new TFrameDiffDir(client);
    FrameDiffTxt1->hide();
    FrameDiffDir1->hide();
    layout->addWidget(FrameDiffTxt1, 1);
    layout->addWidget(FrameDiffDir1, 1);
    auto *bottom = new QHBoxLayout;
    auto *btnHelp = new QPushButton(ZMText("ZMDiffHelp"), client);
    auto *btnCancel = new QPushButton(ZMText("ZMDiffCancel"), client);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    // The room no frame takes (image mode shows none) stays above the
    // buttons, which keep to the window's bottom.
    layout->addStretch(0);
    bottom->addStretch(1);
    bottom->addWidget(btnHelp);
    bottom->addWidget(btnCancel);
    layout->addLayout(bottom);
    setCentralWidget(client);
    connect(btnHelp, &QPushButton::clicked, this, &TFormDiffs::OpenHelp);
    connect(btnCancel, &QPushButton::clicked, this, &QWidget::close);

    connect(FrameDiffDir1, &TFrameDiffDir::OnQuickViewWanted, this, &TFormDiffs::QuickViewFile);
    connect(FrameDiffDir1, &TFrameDiffDir::OnEditWanted, this, &TFormDiffs::EditFile);
    connect(FrameDiffDir1, &TFrameDiffDir::OnFileCompareWanted, this, &TFormDiffs::CompareFilesInNewWindow);
    connect(FrameDiffDir1, &TFrameDiffDir::OnCompared, this, &TFormDiffs::OnCompared);
    connect(FrameDiffTxt1, &TFrameDiffTxt::OnCompared, this, &TFormDiffs::OnCompared);
    // With this window as the context object the connection ends with it, so the application
    // cannot call into a destroyed frame.
    connect(qApp, &QApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            FrameDiffTxt1->OnActivateInternal();
    });

    // Defaults given before ReadSettings, which returns early when there is no settings file and
    // then leaves these colours in force. Lines missing on either side share one colour.
    const QColor missing = StoredColor(DefaultColorMissing), modified = StoredColor(DefaultColorModified);
    FrameDiffTxt1->SetColorAdded(missing);
    FrameDiffTxt1->SetColorDeleted(missing);
    FrameDiffTxt1->SetColorModified(modified);
    BuildActions();
    QStringList history;
    AddToFilterHistory(QString(), &history);
    FrameDiffDir1->SetMaskHistory(history);
    ReadSettings();
    // A skin named after the two paths is this window's (an unknown or
    // empty name gives the default one); without it the settings' skin stays.
    if (FArguments.size() > 4)
        TZMSkinManager::Instance().SetCurrentSkin(FArguments.at(4));
    // The mode until ApplyCommandLine has looked at the paths, and the one that stays when they
    // are not two files or two folders.
    SetDiffMode(dmFiles);
    // Copies the main window made of archive or server entries for this
    // window are its own to delete; a window this tool opened on files of a
    // copied folder only borrows them.
    if (FArguments.size() > 3 && FArguments.at(1).compare(QStringLiteral("-ZMDiff"), Qt::CaseInsensitive) == 0
        && qEnvironmentVariableIsEmpty(kBorrowedCopies))
        for (int i : {2, 3})
            if (const QString &path = FArguments.at(i); IsHandedOverCopy(path, true))
                FHandedOverCopies << path;
}

// The copies are deleted when the window object ends, not when it closes: a closed window may
// still exist, and closeEvent has by then handed the folder frame empty paths.
TFormDiffs::~TFormDiffs() { DeleteHandedOverCopies(FHandedOverCopies, true); }

// Makes the actions from a table. An entry without a function to run still gets its button, but is
// marked with the zmNoBehaviour property, by which UpdateToolbarActions keeps it disabled.
void TFormDiffs::BuildActions()
{
    tbMainDiff = addToolBar(QStringLiteral("tbMainDiff"));
    tbMainDiff->setObjectName(QStringLiteral("tbMainDiff"));
    const struct
    {
        // Becomes the object name, which is the key for Action(); a name changed here must change
        // in each lookup too, as those use the result without a null check.
        const char *Name;
        const char *Caption;
        QKeySequence Shortcut;
        // The functions read FDiffMode when they run, not when the table is built, so one action
        // serves both frames: outside folder mode the text frame gets the call.
        std::function<void()> Run;
    } actions[] = {
        {"actFileMode", "ZMDiffActFileMode", {}, [this] { SetDiffMode(dmFiles); }},
        {"actFolderMode", "ZMDiffActFolderMode", {}, [this] { SetDiffMode(dmFolders); }},
        {"actImageMode", "ZMDiffActImageMode", {}, [this] { SetDiffMode(dmImages); }},
        {"actSelectFileA", "ZMDiffActSelectFileA", {}, [this] { SelectFile(true); }},
        {"actSelectFileB", "ZMDiffActSelectFileB", {}, [this] { SelectFile(false); }},
        {"actSelectFolderA", "ZMDiffActSelectFolderA", {}, [this] { SelectFolder(true); }},
        {"actSelectFolderB", "ZMDiffActSelectFolderB", {}, [this] { SelectFolder(false); }},
        {"actSelectImageA", "ZMDiffActSelectImageA", {}, nullptr},
        {"actSelectImageB", "ZMDiffActSelectImageB", {}, nullptr},
        {"actSaveCurrent", "ZMDiffActSaveCurrent", {}, nullptr},
        {"actSaveBoth", "ZMDiffActSaveBoth", {}, nullptr},
        {"actSaveDiffReport", "ZMDiffActSaveDiffReport", QKeySequence(Qt::CTRL | Qt::Key_S), [this] { SaveDiffReport(); }},
        {"actCompare", "ZMDiffActCompare", QKeySequence(Qt::Key_F5), [this] { Compare(); }},
        {"actGotoNextDiff", "ZMDiffActGotoNextDiff", QKeySequence(Qt::ALT | Qt::Key_Down),
         [this] { FDiffMode == dmFolders ? FrameDiffDir1->FocusNextDiff() : FrameDiffTxt1->FocusNextDiff(); }},
        {"actGotoPrevDiff", "ZMDiffActGotoPrevDiff", QKeySequence(Qt::ALT | Qt::Key_Up),
         [this] { FDiffMode == dmFolders ? FrameDiffDir1->FocusPrevDiff() : FrameDiffTxt1->FocusPrevDiff(); }},
        {"actGotoLastDiff", "ZMDiffActGotoLastDiff", QKeySequence(Qt::ALT | Qt::Key_End),
         [this] { FDiffMode == dmFolders ? FrameDiffDir1->FocusLastDiff() : FrameDiffTxt1->FocusLastDiff(); }},
        {"actGotoFirstDiff", "ZMDiffActGotoFirstDiff", QKeySequence(Qt::ALT | Qt::Key_Home),
         [this] { FDiffMode == dmFolders ? FrameDiffDir1->FocusFirstDiff() : FrameDiffTxt1->FocusFirstDiff(); }},
        {"actCopyLTR", "ZMDiffActCopySelLTR", {},
         [this] { FDiffMode == dmFolders ? FrameDiffDir1->CopyDiffLTR(true) : FrameDiffTxt1->CopyDiffLTR(true); }},
        {"actCopyRTL", "ZMDiffActCopySelRTL", {},
         [this] { FDiffMode == dmFolders ? FrameDiffDir1->CopyDiffRTL(true) : FrameDiffTxt1->CopyDiffRTL(true); }},
        {"actCopyAllLTR", "ZMDiffActCopyAllLTR", {},
         [this] { FDiffMode == dmFolders ? FrameDiffDir1->CopyDiffLTR(false) : FrameDiffTxt1->CopyDiffLTR(false); }},
        {"actCopyAllRTL", "ZMDiffActCopyAllRTL", {},
         [this] { FDiffMode == dmFolders ? FrameDiffDir1->CopyDiffRTL(false) : FrameDiffTxt1->CopyDiffRTL(false); }},
        {"actFind", "ZMDiffActFind", QKeySequence(Qt::CTRL | Qt::Key_F), nullptr},
        {"actFindNext", "ZMDiffActFindNext", QKeySequence(Qt::Key_F3), nullptr},
    };
    for (const auto &entry : actions) {
        auto *action = new QAction(ZMText(entry.Caption), this);
        action->setObjectName(QLatin1String(entry.Name));
        action->setShortcut(entry.Shortcut);
        if (entry.Run)
            connect(action, &QAction::triggered, this, entry.Run);
        else
            action->setProperty("zmNoBehaviour", true);
        tbMainDiff->addAction(action);
        // Added to the window as well as the toolbar, so that the shortcuts go on working while
        // the toolbar is hidden.
        addAction(action);
    }
    // Belongs to the window alone. As it is not among the toolbar's actions, UpdateToolbarActions
    // never touches it and Escape closes the window in every mode.
    auto *exit = new QAction(this);
    exit->setObjectName(QStringLiteral("actExit"));
    exit->setShortcut(QKeySequence(Qt::Key_Escape));
    connect(exit, &QAction::triggered, this, &QWidget::close);
    addAction(exit);
}

// Gives null for an unknown name. Callers use the pointer at once, so they may ask only for names
// that BuildActions has set.
QAction *TFormDiffs::Action(const QString &name) const { return findChild<QAction *>(name); }

// Replaces the handler here and in both frames, so that no message of theirs escapes it. The last
// receiver takes the handler by move, which is why that line has to stay last.
void TFormDiffs::SetMessageHandler(TMessageHandler handler)
{
    FMessage = handler;
    FrameDiffDir1->SetMessageHandler(handler);
    FrameDiffTxt1->SetMessageHandler(std::move(handler));
}

// Without a handler the answer is 0 and nothing is shown.
int TFormDiffs::Message(const QString &text, unsigned flags) { return FMessage ? FMessage(text, flags) : 0; }

// --- Mode and paths ---------------------------------------------------------

void TFormDiffs::SetDiffMode(TDiffMode mode)
{
    // Set first, because UpdateToolbarActions at the end derives the enabled state from it.
    FDiffMode = mode;
    // Both frames are hidden before one is shown again; image mode shows neither and leaves the
    // area above the buttons empty.
    FrameDiffTxt1->hide();
    FrameDiffDir1->hide();
    const auto show = [this](const char *name, bool visible) { Action(QLatin1String(name))->setVisible(visible); };
    const bool files = mode == dmFiles, folders = mode == dmFolders, images = mode == dmImages;
    show("actSelectFileA", files);
    show("actSelectFileB", files);
    show("actSelectFolderA", folders);
    show("actSelectFolderB", folders);
    show("actSelectImageA", images);
    show("actSelectImageB", images);
    // These four are hidden in folder mode and visible in the other two.
    for (const char *name : {"actSaveCurrent", "actSaveBoth", "actFind", "actFindNext"})
        show(name, !folders);
    if (files)
        FrameDiffTxt1->show();
    else if (folders)
        FrameDiffDir1->show();
    UpdateToolbarActions();
}

// Starts afresh from the property on every call and then adjusts the actions that depend on the
// mode. In file mode, for example, actFileMode is disabled, the other two mode actions are
// enabled, and the folder choosers are disabled. The names set explicitly below must have a
// function to run, since they override the first loop.
void TFormDiffs::UpdateToolbarActions()
{
    // An action without the property yields an invalid variant, which reads as false, and so it is
    // enabled.
    for (QAction *action : tbMainDiff->actions())
        action->setEnabled(!action->property("zmNoBehaviour").toBool());
    Action(QStringLiteral("actFileMode"))->setEnabled(FDiffMode != dmFiles);
    Action(QStringLiteral("actFolderMode"))->setEnabled(FDiffMode != dmFolders);
    Action(QStringLiteral("actImageMode"))->setEnabled(FDiffMode != dmImages);
    for (const char *name : {"actSelectFileA", "actSelectFileB"})
        Action(QLatin1String(name))->setEnabled(FDiffMode == dmFiles);
    for (const char *name : {"actSelectFolderA", "actSelectFolderB"})
        Action(QLatin1String(name))->setEnabled(FDiffMode == dmFolders);
}

// The path is remembered in any mode but opened only by the frame of the current one; in image
// mode nothing is opened. Callers therefore set the mode first.
void TFormDiffs::SetPathA(const QString &path)
{
    FPathA = path;
    if (FDiffMode == dmFiles)
        FrameDiffTxt1->OpenFile1(path);
    else if (FDiffMode == dmFolders)
        FrameDiffDir1->OpenFolder1(path);
}

void TFormDiffs::SetPathB(const QString &path)
{
    FPathB = path;
    if (FDiffMode == dmFiles)
        FrameDiffTxt1->OpenFile2(path);
    else if (FDiffMode == dmFolders)
        FrameDiffDir1->OpenFolder2(path);
}

// Needs both paths; otherwise it reports an error and leaves title and frames alone. In file and
// folder mode it sets the title and starts the frame's comparison, whose end is announced by
// OnCompared.
void TFormDiffs::Compare()
{
    if (FPathA.isEmpty() || FPathB.isEmpty()) {
        Message(ZMText("ZMDiffSelectTwo"), MB_OK | MB_ICONERROR);
        return;
    }
    switch (FDiffMode) {
    case dmFiles:
        // The " <> " in the title is more than decoration: the snapshot run in RunDiffToolRole
        // looks for it to tell whether a comparison was started.
        setWindowTitle(QFileInfo(FrameDiffTxt1->File1()).fileName() + QStringLiteral(" <> ")
                       + QFileInfo(FrameDiffTxt1->File2()).fileName());
        FrameDiffTxt1->show();
        FrameDiffTxt1->DoCompare();
        break;
    case dmFolders:
        setWindowTitle(QDir(FrameDiffDir1->Folder1()).dirName() + QStringLiteral(" <> ")
                       + QDir(FrameDiffDir1->Folder2()).dirName());
        FrameDiffDir1->show();
        FrameDiffDir1->ResetAndCompare();
        break;
    case dmImages: Message(ZMText("ZMDiffNotImplemented"), MB_OK | MB_ICONWARNING); break;
    }
    UpdateToolbarActions();
}

// Acts only on -ZMDiff, in any letter case, followed by two paths of the same kind. A file paired
// with a folder, or a path that is neither, leaves the window empty in file mode, with no message.
void TFormDiffs::ApplyCommandLine()
{
    if (FArguments.size() <= 3 || FArguments.at(1).compare(QStringLiteral("-ZMDiff"), Qt::CaseInsensitive) != 0)
        return;
    // Absolute already: start-up took them against the starting folder.
    const QString &a = FArguments.at(2);
    const QString &b = FArguments.at(3);
    if (ZMPosix::IsRegularFile(a) && ZMPosix::IsRegularFile(b))
        SetDiffMode(dmFiles);
    else if (ZMPosix::IsFolder(a) && ZMPosix::IsFolder(b))
        SetDiffMode(dmFolders);
    else
        return;
    if (FDiffMode == dmFiles) {
        FPathA = GetLongPathOf(a);
        FPathB = GetLongPathOf(b);
        FrameDiffTxt1->OpenFiles(FPathA, FPathB); // both read side by side
    } else {
        // Relies on SetDiffMode above having chosen folder mode; otherwise the paths would go to
        // the text frame.
        SetPathA(GetLongPathOf(a));
        SetPathB(GetLongPathOf(b));
    }
    Compare();
}

// --- Choosers, report, help -------------------------------------------------

void TFormDiffs::SelectFile(bool sideA)
{
    const QString current = sideA ? FPathA : FPathB;
    // The chooser opens beside the file now chosen for this side, or in the general start folder
    // when the side is still empty.
    const QString start = current.isEmpty() ? ChooserStartFolder() : ParentFolderOf(current);
    QFileDialog::Options options;
    QFileDialog dialog(this, Action(QLatin1String(sideA ? "actSelectFileA" : "actSelectFileB"))->text(), start);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (ZMSettings::ShowHiddenSystem)
        dialog.setFilter(dialog.filter() | QDir::Hidden);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString file = dialog.selectedFiles().first();
    // Goes through the setters so that the frame opens the file too; a cancelled dialog has
    // returned above and left the old path in place.
    sideA ? SetPathA(file) : SetPathB(file);
}

void TFormDiffs::SelectFolder(bool sideA)
{
    const QString current = sideA ? FPathA : FPathB;
    // Both input and result: it goes in as the place to start from, the parent of the current
    // folder, and holds the chosen folder when BrowseForFolder returns true.
    QString folder = current.isEmpty() ? QString() : ParentFolderOf(current);
    if (BrowseForFolder(Action(QLatin1String(sideA ? "actSelectFolderA" : "actSelectFolderB"))->text(), folder, false, this))
        sideA ? SetPathA(folder) : SetPathB(folder);
}

void TFormDiffs::SaveDiffReport()
{
    // Remembered for as long as the window lives; WriteSettings does not store it, so a new window
    // begins at the start folder again.
    if (FReportFolder.isEmpty())
        FReportFolder = ChooserStartFolder();
    QFileDialog dialog(this, Action(QStringLiteral("actSaveDiffReport"))->text(),
                       FReportFolder + QStringLiteral("/DiffReport.txt"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    if (ZMSettings::ShowHiddenSystem)
        dialog.setFilter(dialog.filter() | QDir::Hidden);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString path = dialog.selectedFiles().first();
    // Taken over before the report is written, so the next dialog opens in this folder even if the
    // writing fails.
    FReportFolder = QFileInfo(path).absolutePath();
    QString error;
    // File and image mode both go to the text frame; folder mode writes the list of pairs.
    const bool written = FDiffMode == dmFolders ? FrameDiffDir1->SaveDiffReport(path, error)
                                                : FrameDiffTxt1->SaveDiffReport(path, error);
    if (!written)
        Message(path + QLatin1Char('\n') + error, MB_OK | MB_ICONERROR);
}

void TFormDiffs::OpenHelp()
{
    OpenWebAddress(WebAddress(FDiffMode == dmFolders ? waDocDiffDirs : waDocDiffFiles));
}

// --- Requests of the folder frame -------------------------------------------

bool TFormDiffs::OwnExecutable(const QString &refusal)
{
    // The requests below rely on the main program, for instance by starting this executable again
    // with other arguments. Run under another file name, such as in a separate test program, that
    // could not work, so the refusal is shown instead. Letter case in the name does not matter.
    if (QFileInfo(QCoreApplication::applicationFilePath()).fileName().compare(QStringLiteral("zelmarosh"), Qt::CaseInsensitive) == 0)
        return true;
    Message(refusal, MB_OK);
    return false;
}

void TFormDiffs::EditFile(const QString &file)
{
    if (!OwnExecutable(QStringLiteral("No handler for Edit of \r\n") + file))
        return;
    EditFileWithEditor(this, file, false, ParentFolderOf(ZMPosix::AbsoluteFromCurrent(file)));
}

// Starts this program once more with -ZMDiff and the two files. The environment entry makes the
// new window's constructor skip its list of handed-over copies; without it, closing that window
// could delete files this one is still showing. No skin name is passed, so the new window uses the
// skin from the settings.
void TFormDiffs::CompareFilesInNewWindow(const QString &file1, const QString &file2)
{
    if (!OwnExecutable(QStringLiteral("No handler for File Comparison of \r\n") + file1 + QStringLiteral("\r\n") + file2))
        return;
    // The files' bytes reach the new window unchanged, also when they are not UTF-8.
    StartDetachedProcess(QCoreApplication::applicationFilePath(), {QStringLiteral("-ZMDiff"), file1, file2}, nullptr,
                         ParentFolderOf(ZMPosix::AbsoluteFromCurrent(file1)),
                         {QString::fromLatin1(kBorrowedCopies) + QStringLiteral("=1")});
}

void TFormDiffs::QuickViewFile(const QString &file)
{
    if (!OwnExecutable(QStringLiteral("No handler for Quick View of \r\n") + file))
        return;
    if (!StartZMViewer(file))
        ShowShellExecuteError(this, ZMText("ZMExecErrNoAssociation") + QStringLiteral("\n") + file);
}

// --- Settings ---------------------------------------------------------------

void TFormDiffs::ReadSettings()
{
    // A null result is allowed here: the placement is still worked out below, and the function
    // returns after placing the window.
    const auto ini = OpenIniWithRetry(SettingsFilePath);
    // Without a settings file yet the window still takes its default place.
    TFormPlacement placement = ini ? LoadFormPlacement(SecComparison, ini.get()) : TFormPlacement();
    const QRect desktop = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                           : QRect(0, 0, 1280, 800);
    // A width or height of zero or less counts as not stored and becomes three quarters of the
    // desktop: 960 by 600 on a desktop of 1280 by 800.
    if (placement.Width <= 0)
        placement.Width = desktop.width() * 3 / 4;
    if (placement.Height <= 0)
        placement.Height = desktop.height() * 3 / 4;
    // A window that would stick out is moved to the edge, not shrunk. With a desktop of 1280
    // starting at 0, right() is 1279, so a stored Left of 400 with a Width of 960 ends at 1360 and
    // Left becomes 0.
    if (placement.Top < desktop.top() || placement.Top + placement.Height > desktop.bottom())
        placement.Top = desktop.top();
    if (placement.Left < desktop.left() || placement.Left + placement.Width > desktop.right())
        placement.Left = desktop.left();
    PlaceWindow(this, QPoint(placement.Left, placement.Top), QSize(placement.Width, placement.Height),
                placement.Maximized);
    // The placement is done; colours, folder options and toolbar layout keep what they had before
    // the call.
    if (!ini)
        return;

    // One stored colour serves for both added and deleted entries, in both frames.
    const QColor missing = StoredColor(ini->ReadInteger(SecComparison, QStringLiteral("ColorMissing"), DefaultColorMissing));
    const QColor modified = StoredColor(ini->ReadInteger(SecComparison, QStringLiteral("ColorModified"), DefaultColorModified));
    FrameDiffTxt1->SetColorAdded(missing);
    FrameDiffTxt1->SetColorDeleted(missing);
    FrameDiffTxt1->SetColorModified(modified);
    FrameDiffDir1->SetColorAdded(missing);
    FrameDiffDir1->SetColorDeleted(missing);
    FrameDiffDir1->SetColorModified(modified);
    // Calls the setter through its member pointer; a key absent from the file gives the option's
    // own default.
    for (const TFolderOption &option : FolderOptions())
        (FrameDiffDir1->*option.Set)(ini->ReadBool(SecFolderComparison, QLatin1String(option.Key), option.Default));

    // The text frame has no toolbar of its own; the folder frame's toolbar
    // and option panels are kept beside the window's.
    if (const auto bars = OpenIniWithRetry(ToolBarsIniPath())) {
        // The state is binary, hence Base64 in a text file. It matches toolbars by object name,
        // and an empty or unusable value leaves the layout as it is.
        restoreState(QByteArray::fromBase64(bars->ReadString(SecComparison, QStringLiteral("State"), QString()).toLatin1()));
        FrameDiffDir1->RestoreToolbarLayout(
            QByteArray::fromBase64(bars->ReadString(SecFolderFrameBars, QStringLiteral("State"), QString()).toLatin1()));
    }
}

void TFormDiffs::WriteSettings()
{
    // A window can receive more than one close event; the later ones write nothing. The flag is
    // set before the files are opened, so a failed attempt is not repeated either.
    if (FSettingsWritten)
        return;
    FSettingsWritten = true;
    if (const auto ini = OpenIniWithRetry(SettingsFilePath)) {
        SaveFormPlacement(SecComparison, this, ini.get());
        // The values come from the live frame, so this has to run while the frame still exists,
        // which closeEvent ensures.
        for (const TFolderOption &option : FolderOptions())
            ini->WriteBool(SecFolderComparison, QLatin1String(option.Key), option.Get(*FrameDiffDir1));
        ini->UpdateFile();
    }
    if (const auto bars = OpenIniWithRetry(ToolBarsIniPath())) {
        bars->WriteString(SecComparison, QStringLiteral("State"), QString::fromLatin1(saveState().toBase64()));
        bars->WriteString(SecFolderFrameBars, QStringLiteral("State"),
                          QString::fromLatin1(FrameDiffDir1->ToolbarLayout().toBase64()));
        bars->UpdateFile();
    }
}

// --- Showing and closing ----------------------------------------------------

void TFormDiffs::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Show events come again whenever a hidden window is shown; skinning and the command line must
    // happen once, or the comparison would start over.
    if (FShownOnce)
        return;
    FShownOnce = true;
    ApplySkinToControlTree(this);
    FrameDiffTxt1->UpdateVTFont();
    const TDiffTxtThemeColors text{GetSkinColor(skBackground), GetSkinColor(skText), GetSkinColor(skFocusedBackground),
                                   GetSkinColor(skFocusedText), GetSkinColor(skSelectedBackground),
                                   GetSkinColor(skSelectedText), GetSkinColor(skHotText)};
    FrameDiffTxt1->SetThemeColors(text);
    FrameDiffDir1->SetThemeColors({text.BackGround, text.Text, text.FocusedBackGround, text.FocusedText,
                                   text.SelectedBackground, text.SelectedText});
    // Queued, not called: the window finishes showing first, and the comparison starts from the
    // event loop. A message box about the paths then has a visible window behind it.
    QTimer::singleShot(0, this, &TFormDiffs::ApplyCommandLine);
}

void TFormDiffs::closeEvent(QCloseEvent *event)
{
    // Comes before the folder paths are emptied, so the frame's options and toolbar are saved as
    // the user left them. The empty paths in turn precede the destructor, which may delete those
    // very folders.
    WriteSettings();
    FrameDiffDir1->OpenFolder1(QString());
    FrameDiffDir1->OpenFolder2(QString());
    QMainWindow::closeEvent(event);
}

// ---------------------------------------------------------------------------

int RunDiffToolRole(const QStringList &args)
{
    // The window lives on this function's stack, so its destructor, and with it the deletion of
    // handed-over copies, runs after the event loop has ended.
    SetApplicationTitle(ZMText("ZMTitleDiff"));
    TFormDiffs window(args);
    // Used by tests and screenshots: after the first comparison the window
    // is saved as a picture with a line of facts beside it, then closed.
    const QString snapshot = qEnvironmentVariable("ZM_DIFF_SNAPSHOT");
    if (!snapshot.isEmpty()) {
        // Messages go to a log, one after the other, and get a fixed answer, so that no box waits
        // for a user in an unattended run.
        window.SetMessageHandler([snapshot](const QString &text, unsigned) {
            QFile log(snapshot + QStringLiteral(".messages"));
            if (log.open(QIODevice::Append))
                log.write(text.toUtf8() + '\n');
            return 6;
        });
        // Connected before show(), and the comparison starts later from the event loop, so its end
        // cannot be missed. The wait of 300 ms leaves the event loop time to paint the result
        // before the picture is taken.
        QObject::connect(&window, &TFormDiffs::OnCompared, &window, [&window, snapshot] {
            QTimer::singleShot(300, &window, [&window, snapshot] {
                window.grab().save(snapshot + QStringLiteral(".png"));
                QFile facts(snapshot + QStringLiteral(".txt"));
                if (facts.open(QIODevice::WriteOnly)) {
                    const QStringList status = window.DiffMode() == dmFolders ? window.FrameDiffDir1->StatusTexts()
                                                                              : window.FrameDiffTxt1->StatusTexts();
                    // Four lines: the window title, the mode as a number, the status texts joined
                    // by a bar, and the skin name. Whatever reads the file depends on this order.
                    facts.write((window.windowTitle() + QLatin1Char('\n') + QString::number(int(window.DiffMode()))
                                 + QLatin1Char('\n') + status.join(QLatin1Char('|')) + QLatin1Char('\n')
                                 + TZMSkinManager::Instance().CurrentSkinName() + QLatin1Char('\n'))
                                    .toUtf8());
                }
                window.close();
            });
        });
        // Paths that give no comparison: the window closes by itself.
        QTimer::singleShot(1000, &window, [&window] {
            // A title with " <> " means Compare got past its path check in file or folder mode;
            // closing is then left to the OnCompared handler, even if the comparison has already
            // ended within this second.
            if (!window.FrameDiffDir1->Comparing() && !window.FrameDiffTxt1->Comparing()
                && !window.windowTitle().contains(QStringLiteral(" <> ")))
                window.close();
        });
    }
    window.show();
    const int exitCode = QApplication::exec();
    return exitCode;
}
