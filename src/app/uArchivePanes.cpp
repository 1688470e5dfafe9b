/*
 * Fills a set of callbacks through which an archive model asks, reports and opens files, and
 * provides the maker that gives each new model its own set. Some callbacks wait and return the
 * answer, such as the password and the remembered question. Others open a dialog, return at once
 * and answer later through the functions handed to them. All of them run after ArchivePaneDialogs
 * has returned, so they capture by value. BindArchiveMenuEntries works apart from this, on menu
 * entries the pane already has.
 */
#include "app/uArchivePanes.h"

#include "Utils/libShellExecute.h"
#include "Utils/uSettingsFiles.h"
#include "UtilsUI/uTaskDialog.h"
#include "UtilsUI/uZMCommons.h"
#include "fileops/frmConfirmationdlg.h"
#include "fileops/frmGetPassWord.h"
#include "frmLV/frmFrame2.h"
#include "lang/uLang.h"
#include "nonwinfs/frmLVNonFSModel.h"
#include "nonwinfs/frmCreateArchive.h"
#include "nonwinfs/frmUnArchive.h"
#include "fileops/trdFileOperations.h"
#include "nonwinfs/trdNonFS.h"

#include <QAction>
#include <QApplication>
#include <QPointer>

TArchivePaneUser ArchivePaneDialogs(QWidget *window)
{
    TArchivePaneUser user;
    // Turns null when the window is destroyed, so a callback running later opens a dialog without
    // a parent instead of using a dangling pointer.
    QPointer<QWidget> owner(window);
    user.AskPassword = [owner](const QString &archive, QString &password) {
        // Asked while the archive opens, before anything is listed.
        TformGetPassword dialog(owner);
        dialog.ArcPathName = archive;
        // On cancel the caller's password stays untouched; only the return value tells.
        if (dialog.exec() != QDialog::Accepted)
            return false;
        password = dialog.Password();
        return true;
    };
    user.ConfirmRemembered = [](const QString &key, const QString &text, bool warning) {
        // Only an explicit Yes confirms; any other result counts as a refusal.
        return MessageDlgRemembered(key, text, ZMText("ZMMsgRememberChoice"), warning ? tiWarning : tiQuestion,
                                    CommonButton(cbYes) | CommonButton(cbNo))
               == mrYes;
    };
    user.ConfirmWithLog = [owner](const QString &text, const QStringList &log, std::function<void(bool)> answered) {
        // The failures wait behind "View log"; only OK goes on.
        auto *dialog = new TfrmConfirmDialog(owner);
        dialog->setObjectName(QStringLiteral("frmConfirmWhenErrors"));
        // open() returns while the dialog is still in use, so it lives on the heap and deletes
        // itself once closed.
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->Design(Btn(btOK) | Btn(btCancel) | Btn(btViewLog), dtInformation, text);
        dialog->SetLog(log.join(u'\n'));
        // Closing the dialog in any way emits finished, so the caller gets an answer on refusal
        // too, as false.
        QObject::connect(dialog, &QDialog::finished, dialog,
                         [answered = std::move(answered)](int code) { answered(code == dmmrOK); });
        dialog->open();
    };
    user.Error = [](const QString &text) { TaskMessageBox(text, MB_OK | MB_ICONERROR); };
    user.TitledError = [](const QString &instruction, const QString &text) {
        // The two texts change places: the callback takes the instruction first, TaskMessageDlg
        // takes it second.
        TaskMessageDlg(text, instruction, CommonButton(cbOK), tiError);
    };
    user.Warning = [](const QString &text) { TaskMessageBox(text, MB_OK | MB_ICONWARNING); };
    user.Information = [](const QString &text) { TaskMessageBox(text, MB_OK | MB_ICONINFORMATION); };
    user.AskExtraction = [owner](const TExtractChoice &preset, bool /*severalArchives*/,
                                 std::function<void(const TExtractChoice &)> accepted, std::function<void()> cancelled) {
        // The same dialog for one archive and for several.
        OpenExtractDialog(owner, preset, false, std::move(accepted), std::move(cancelled));
    };
    user.AskCreation = [owner](const TCreationPreset &preset, std::function<void(const TCompressionInfo &)> accepted,
                               std::function<void()> cancelled) {
        auto *dialog = new TformCreateArchive(owner);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        // The preset goes in before open(), so the dialog first appears with its values in place.
        dialog->SetDstPath(preset.Destination);
        dialog->BaseFolder = preset.Destination;
        dialog->GroupedNameBody = preset.GroupedNameBody;
        dialog->SetDstFilenameMask(preset.NameMask);
        dialog->SetFilter(QStringLiteral("*.*"));
        dialog->EnabledCreateOneArcPerItem = preset.ForMultipleItems;
        dialog->ForMultipleItems = preset.ForMultipleItems;
        dialog->ForAtLeastOneFolder = preset.ForAtLeastOneFolder;
        // Exactly one of the two functions runs. The dialog can still be read here, because
        // deletion on close is deferred until control is back in the event loop.
        QObject::connect(dialog, &QDialog::finished, dialog, [dialog, accepted, cancelled](int code) {
            if (code != QDialog::Accepted)
                return cancelled();
            accepted(dialog->CompressionInfo());
        });
        dialog->open();
    };
    user.OpenFile = [owner](const QString &path) { return ShellExecuteFile(owner, path, QString()); };
    user.ConfirmRunProgram = [owner](const QString &name, std::function<void()> run) {
        TTaskDialog dialog;
        dialog.WindowCaption = ZMText("ZMTitle");
        dialog.BodyText = ZMText("ZMArcConfirmRunProgram").replace(QLatin1String("%s"), name);
        TTaskDialogOptions options;
        options.Parent = owner;
        options.Buttons = CommonButton(cbYes) | CommonButton(cbNo);
        // No is the default, so a hasty Enter does not start the program.
        options.DefaultButton = mrNo;
        options.MainIcon = tiWarning;
        // Only Yes calls run. A refusal is not reported, so the caller must not wait for one.
        OpenTaskDialog(dialog, options, [run](int result) {
            if (result == mrYes)
                run();
        });
    };
    user.Beep = [] { QApplication::beep(); };
    return user;
}

TFrmLVModelMakers ArchivePaneMakers(QWidget *window)
{
    TFrmLVModelMakers makers;
    // Each call builds a separate model with its own callbacks. The maker keeps the plain window
    // pointer, so the window has to outlive it.
    makers.NewArchiveModel = [window]() -> std::unique_ptr<TCommonFrmLVModel> {
        auto archive = std::make_unique<TNonFSFolderList>();
        archive->SettingsFile = SettingsFilePath;
        archive->User = ArchivePaneDialogs(window);
        // The user callbacks are set before this line, since ownership passes on here and archive
        // is empty afterwards.
        return NonFSModel(std::move(archive));
    };
    return makers;
}

// Call it once per pane: each further call would connect the entries again, and one click would
// then run the action several times. An entry the pane does not have is skipped.
void BindArchiveMenuEntries(TFrame2 *pane, const std::function<void()> &extract)
{
    if (QAction *get = pane->findChild<QAction *>(QStringLiteral("NonFSGet"))) {
        get->setEnabled(true);
        QObject::connect(get, &QAction::triggered, pane, extract);
    }
    if (QAction *infos = pane->findChild<QAction *>(QStringLiteral("NonFSGetInfos"))) {
        infos->setEnabled(true);
        // The model is asked for at the click, so the entry acts on whatever the pane lists then.
        QObject::connect(infos, &QAction::triggered, pane, [pane] { pane->Controler()->ModelInUse()->ShowProperties(false); });
    }
}
