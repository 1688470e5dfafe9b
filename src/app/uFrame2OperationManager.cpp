#include "app/uFrame2OperationManager.h"

#include "Utils/libFileUtils.h"
#include "Utils/libShellLink.h"
#include "Utils/uOperationService.h"
#include "UtilsUI/uZMCommons.h"
#include "frmLV/clsFrmLVControler.h"
#include "frmLV/uNonFSModelIntf.h"
#include "frmLV/clsIShellFolderList.h"
#include "fileops/trdFileOperations.h"
#include "frmLV/frmFrame2.h"
#include "fileops/uDeletionQuestion.h"
#include "Utils/uPIDL.h"
#include "lang/uLang.h"
#include "platform/ShellFolder.h"
#include "platform/uZMRemoval.h"

#include <QApplication>
#include <QFileInfo>
#include <QGuiApplication>

#include <QPointer>

#include <stdexcept>

// ------------------------------------------------------------ controller pane

namespace {

// Yes or No with No as the default: a stray Enter deletes nothing.
bool AskYesDefaultNo(const QString &text)
{
    PlayIconSound(tiQuestion);
    TTaskDialog dialog;
    dialog.WindowCaption = ApplicationTitle();
    dialog.BodyText = text;
    TTaskDialogOptions options;
    options.Buttons = CommonButton(cbYes) | CommonButton(cbNo);
    options.MainIcon = tiQuestion;
    options.DefaultButton = mrNo;
    return ShowTaskDialog(dialog, options) == mrYes;
}

// One step's end, reported once whatever reports it.
struct TStepEnd
{
    TStepDone Done;
    bool Started = false; // the call started a job: its end is the result
    void Report(const TZMJobResult &result)
    {
        if (TStepDone done = std::exchange(Done, nullptr))
            done(result);
    }
};

// Runs a model or service call as a step. A call that starts a job says so
// through OnCreated and ends with OnFinished; any other call worked at once
// and its answer is the result.
void RunStep(const std::function<bool(const TFileOpCallbacks &)> &launch, TStepDone done)
{
    auto end = std::make_shared<TStepEnd>();
    end->Done = std::move(done);
    TFileOpCallbacks callbacks;
    callbacks.OnCreated = [end](QObject *) { end->Started = true; };
    callbacks.OnFinished = [end](const TZMJobResult &result) { end->Report(result); };
    const bool ok = launch(callbacks);
    if (!ok || !end->Started)
        end->Report(ok ? TZMJobResult::Done() : TZMJobResult::Error({}));
}

// Has a pane's model make the request's job, as a step.
void RunRequest(TCommonFrmLVModel *model, TLocationRequest request, TStepDone done)
{
    RunStep([&](const TFileOpCallbacks &callbacks) {
        request.Callbacks = callbacks;
        return model && model->MakeJob(request);
    }, std::move(done));
}

} // namespace

TCommonFrmLVModel *TControlerOperationPane::Shown() const { return FControler->ModelInUse(); }

bool TControlerOperationPane::InNonFSModel() const { return !LocalPaths(); }

bool TControlerOperationPane::LocalPaths() const { return FControler->Can(&TLocationCapabilities::LocalPaths); }

QString TControlerOperationPane::LocationText() const { return FControler->LocationText(); }

ItemIdList TControlerOperationPane::Folder() const { return FControler->FolderID(); }

QList<ItemIdList> TControlerOperationPane::SelectedItems(bool srcIsParentFolder) const
{
    TCommonFrmLVModel *model = Shown();
    if (srcIsParentFolder)
        return {model->FullPIDL};
    QList<ItemIdList> items;
    for (PFSItem item : model->Items())
        if (item->Selected && !item->IsUpDir)
            items << item->FullID();
    if (items.isEmpty())
        if (PFSItem focused = model->GetFSItemFocused(); focused && !focused->IsUpDir)
            items << focused->FullID();
    return items;
}

QString TControlerOperationPane::DeleteForGoodQuestion(bool srcIsParentFolder) const
{
    // The items SelectedItems gives, by their names in the list.
    TCommonFrmLVModel *model = Shown();
    QStringList names;
    qsizetype count = 0;
    const auto take = [&](PFSItem item) {
        if (++count <= DeletionQuestionNames)
            names << item->DisplayName;
    };
    if (srcIsParentFolder) {
        count = 1;
        names << GetPIDLDisplayName(model->FullPIDL);
    } else {
        for (PFSItem item : model->Items())
            if (item->Selected && !item->IsUpDir)
                take(item);
        if (count == 0)
            if (PFSItem focused = model->GetFSItemFocused(); focused && !focused->IsUpDir)
                take(focused);
    }
    return PermanentDeletionQuestion(count, names);
}

void TControlerOperationPane::QueryFileOpFromOuterFrame(TOperationSide &target, TOperationKind operation,
                                                        const TStepOptions &options, TStepDone done)
{
    // Into an archive or a server, the target's location takes the files.
    if (!InNonFSModel() && !target.LocalPaths()) {
        target.TakeItems(target.Folder(), SelectedItems(options.SrcIsParentFolder), operation, options,
                         std::move(done));
        return;
    }
    QueryFileOpFromOuterFrame(target.Folder(), operation, options, std::move(done));
}

void TControlerOperationPane::TakeItems(const ItemIdList &target, const QList<ItemIdList> &items,
                                        TOperationKind operation, const TStepOptions &options, TStepDone done)
{
    TLocationRequest request;
    request.Kind = operation;
    request.Target = target;
    request.Items = items;
    request.Shift = QGuiApplication::queryKeyboardModifiers();
    request.BackGround = options.BackGround;
    request.Silent = options.PartOfSerie;
    RunRequest(items.isEmpty() ? nullptr : Shown(), request, std::move(done));
}

void TControlerOperationPane::QueryFileOpFromOuterFrame(const ItemIdList &target, TOperationKind operation,
                                                        const TStepOptions &options, TStepDone done)
{
    // An archive or a server has no Trash: what goes to the Trash elsewhere
    // is deleted for good, and the question says so and names the items.
    if ((operation == okKill || operation == okRecycle) && !FControler->Can(&TLocationCapabilities::MoveToTrash)
        && ConfirmDeletion
        && !ConfirmDeletion(DeleteForGoodQuestion(options.SrcIsParentFolder))) {
        done(TZMJobResult::Refused());
        return;
    }
    // A command between folders is confirmed in the operation dialog, also
    // when it is to run in the background (the engine's own launcher starts
    // background requests, drops and pastes, without it).
    TCommonFrmLVModel *model = Shown();
    if (!options.PartOfSerie && !InNonFSModel()
        && (operation == okCopy || operation == okMove || operation == okCreateShortcut)) {
        TZMOperationRequest request;
        request.Kind = operation;
        request.Start = TZMOperationStart::Dialog;
        request.BackGround = options.BackGround;
        // A folder of the disk by its path, a virtual one (the Trash, which
        // the dialog offers as a deletion) by its parsing name.
        request.Target = PathOfAbsoluteList(target);
        if (request.Target.isEmpty() && !target.IsNone())
            request.Target = PIDLToPath(target);
        request.CurrentDirectory = model->PathIsVirtualFolder ? QString() : model->Path;
        // A shortcut is made to a virtual folder too (the Trash), by its parsing name.
        for (const ItemIdList &item : SelectedItems(options.SrcIsParentFolder))
            if (const QString path = operation == okCreateShortcut ? ShortcutTargetOf(item) : PathOfAbsoluteList(item);
                !path.isEmpty())
                request.Sources << path;
        // A list no folder watch follows (search results) is read again once
        // a move is over: the items moved away leave it.
        if (operation == okMove && OnListAgain && !FControler->Can(&TLocationCapabilities::BrowseFolders))
            request.Callbacks.OnFinished = [listAgain = OnListAgain](const TZMJobResult &) { listAgain(); };
        // Handed to the dialog, the operation is the user's from here on:
        // the route ends once it is open.
        if (StartOperation(request)) {
            done(TZMJobResult::Done());
            return;
        }
    }
    TLocationRequest request;
    request.Kind = operation;
    request.Target = target;
    request.BackGround = options.BackGround;
    request.Silent = options.PartOfSerie;
    request.SourceIsParentFolder = options.SrcIsParentFolder;
    RunRequest(model, request, std::move(done));
}

void TControlerOperationPane::ArchiveStep(const ItemIdList &target, const QList<ItemIdList> &items,
                                          TOperationKind operation, const TStepOptions &options, bool givenItems,
                                          TStepDone done)
{
    TCommonFrmLVModel *model = Shown();
    TCommonFrmLVModel *packer = FControler->ModelThatCan(&TLocationCapabilities::PacksFiles);
    if (InNonFSModel()) {
        // An archive or server pane packs nothing of its own selection; given
        // files are added to its location.
        if (!givenItems) {
            if (model == packer)
                throw std::runtime_error(ZMText(operation == okPack ? "ZMListErrDoArcFromNonFS"
                                                                       : "ZMListErrUnArcFromNonFS").toStdString());
            packer = nullptr;
        } else {
            packer = model;
        }
    }
    TLocationRequest request;
    request.Kind = operation;
    request.Target = target;
    request.Items = items;
    request.BackGround = options.BackGround;
    request.Silent = options.PartOfSerie;
    RunRequest(items.isEmpty() ? nullptr : packer, request, std::move(done));
}

void TControlerOperationPane::DoArchiveSelected(const ItemIdList &target, const TStepOptions &options,
                                                TStepDone done)
{
    ArchiveStep(target, SelectedItems(options.SrcIsParentFolder), okPack, options, false, std::move(done));
}

void TControlerOperationPane::UnArchiveSelected(const ItemIdList &target, const TStepOptions &options,
                                                TStepDone done)
{
    ArchiveStep(target, SelectedItems(false), okExtract, options, false, std::move(done));
}

namespace {

QList<ItemIdList> ListsOfPaths(const QStringList &paths)
{
    QList<ItemIdList> lists;
    for (const QString &path : paths) {
        const ItemIdList list = AbsoluteListOfPath(path, true);
        if (!list.IsNone())
            lists << list;
    }
    return lists;
}

} // namespace

void TControlerOperationPane::DoArchiveItems(const ItemIdList &target, const QStringList &items,
                                             const TStepOptions &options, TStepDone done)
{
    ArchiveStep(target, ListsOfPaths(items), okPack, options, true, std::move(done));
}

void TControlerOperationPane::UnArchiveItems(const ItemIdList &target, const QStringList &items,
                                             const TStepOptions &options, TStepDone done)
{
    ArchiveStep(target, ListsOfPaths(items), okExtract, options, true, std::move(done));
}

bool TControlerOperationPane::CanCreateDir() const { return FControler->Can(&TLocationCapabilities::CreateFolder); }
bool TControlerOperationPane::RenamesItems() const { return FControler->Can(&TLocationCapabilities::Rename); }
qint64 TControlerOperationPane::NbrOfFiles() const { return FControler->FilesShown(); }

void TControlerOperationPane::RefreshListIfChangeInFolder()
{
    if (OnRefresh)
        OnRefresh();
    else
        FControler->ReReadSource();
}

TFrame2OperationPane::TFrame2OperationPane(TFrame2 *pane) : TControlerOperationPane(pane->Controler())
{
    // A route may end after its pane was closed.
    OnRefresh = [pane = QPointer<TFrame2>(pane)] {
        if (pane)
            pane->RefreshListIfChangeInFolder();
    };
    OnListAgain = [pane = QPointer<TFrame2>(pane)] {
        if (pane && pane->Controler())
            pane->Controler()->ReReadSource();
    };
    ConfirmDeletion = [](const QString &text) { return AskYesDefaultNo(text); };
}

// ------------------------------------------------------------------ the user

TOperationUser DialogOperationUser()
{
    TOperationUser user;
    user.Confirm = [](const QString &text, bool okCancel) {
        const int answer = TaskMessageBox(text, (okCancel ? MB_OKCANCEL : MB_YESNO) | MB_ICONQUESTION);
        return answer == mrYes || answer == mrOk;
    };
    user.Error = [](const QString &text) { TaskMessageBox(text, MB_OK | MB_ICONERROR); };
    user.Beep = [] { QApplication::beep(); };
    return user;
}

bool StartPaneRoute(TFrame2 *source, TFrame2 *target, TOperationKind kind)
{
    return StartRoute({.Source = std::make_shared<TFrame2OperationPane>(source),
                       .Target = std::make_shared<TFrame2OperationPane>(target),
                       .Kind = kind,
                       .User = DialogOperationUser()});
}
