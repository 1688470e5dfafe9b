#pragma once
// The pane controller: sits between one pane and its list models. It owns a
// model for the shell namespace, one for archives, one per open FTP
// connection and, once asked, one for search results; it decides which model
// shows a location, forwards the pane's queries and commands to the model in
// use, applies the pane's settings to all its models and routes background
// results to the model that asked. The pane never calls into a model
// directly: it asks the controller. It may hold the models to tell which one
// is in use and to bind its callbacks to them.
#include "frmLV/clsIShellFolderList.h"
#include "frmLV/uLocationRegistry.h"
#include "frmLV/uNonFSModelIntf.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

enum class TPointerType { ptModelObject, ptItemIDList, ptWideString };
enum class TFTPConnectionAction { ftpcaConnect, ftpcaDisconnect };
using TOnFTPConnectionStatusChange =
    std::function<void(QObject *sender, const QString &ftpName, int index, TFTPConnectionAction action)>;

// Raised by operations the model in use cannot do (the text is for the user).
class EZMControlerError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// How the controller makes the models it does not build itself: the archive
// and FTP models over the non-Windows handlers and the search model. A
// missing maker means that kind of location is not offered.
struct TFrmLVModelMakers
{
    std::function<std::unique_ptr<TNonFSFolderModel>()> NewArchiveModel;
    std::function<std::unique_ptr<TNonFSFolderModel>()> NewFTPModel;
    std::function<std::unique_ptr<TBaseFrmLVModel>()> NewSearchModel;
    // Whether the TLS library that FTPS needs is there.
    std::function<bool()> TlsAvailable;
    // Registers the pane's own location kinds (after the built-in ones and
    // those of TLocationRegistry::StartUp, so it may replace them).
    std::function<void(TLocationRegistry &kinds)> RegisterKinds;
};

class TFrmLVControler
{
public:
    TFrmLVControler(TLVViewSync *views, QObject *callbackDestinator, TFrmLVModelMakers makers = {});
    ~TFrmLVControler();
    TFrmLVControler(const TFrmLVControler &) = delete;
    TFrmLVControler &operator=(const TFrmLVControler &) = delete;

    // ---- the models
    TBaseFrmLVModel *ModelInUse() const { return FModel; }
    // The model of the shell namespace, and the location it shows.
    TCommonFrmLVModel *ModelInUseForThisFS() const { return FShellModel.get(); }
    TIShellFolderList *ShellLocation() const { return FShellLocation; }
    TNonFSFolderModel *ModelInUseForNonWinFS() const { return FNonFSModel.get(); }
    TNonFSFolderModel *ModelInUseForNonWinFSFTP() const;
    TBaseFrmLVModel *SearchModel() const { return FSearchModel.get(); }
    // The location kinds this pane offers.
    const TLocationRegistry &Kinds() const { return FKinds; }
    int FTPModelCount() const { return int(FarrNonFSModelFTP.size()); }

    // ---- navigation
    void SetPath(const QString &text, bool silent);
    void SetPath(const ItemIdList &list, const ItemIdList &preselected, int selectPosition);
    void EnterOrDblClickPressed(int index);
    void KeyDown(int key, Qt::KeyboardModifiers shift);
    void Back();
    void ReReadSource();
    void ForceInArchive();
    // Chooses the model for a location and, with goToPath, shows it there.
    void UpdateModelForThisPath(int itemIndex, TBaseFrmLVModel *model, bool goToPath);
    void UpdateModelForThisPath(const ItemIdList &list, bool goToPath);
    void UpdateModelForThisPath(const QString &text, bool goToPath);
    bool SetPathFTP(const TFTPSettings &settings);
    void RemoveFTPModel(int index);
    void NonFSNeedToQuit(TBaseFrmLVModel *sender);

    // ---- settings, applied to the models
    bool ShowHiddenAndSystem() const { return FShowHiddenAndSystem; }
    void SetShowHiddenAndSystem(bool value);
    bool UseShellNameSpacesIfPossible() const { return FUseShellNS; }
    void SetUseShellNameSpacesIfPossible(bool value);
    bool FolderMustBeSorted() const { return FFolderMustBeSorted; }
    void SetFolderMustBeSorted(bool value);
    bool SortWithLogicalOrder() const { return FSortWithLogicalOrder; }
    void SetSortWithLogicalOrder(bool value);
    bool SortOrderAsc() const { return FSortOrderAsc; }
    void SetSortOrderAsc(bool value);
    int SortColumn() const { return FSortColumn; }
    void SetSortColumn(int value);
    void SetImageSortAscIdx(int value);
    void SetImageSortDescIdx(int value);
    void SetAlternativeView(TLVAlterView *view);
    // Size format of the size column's texts.
    void SetSizeFormat(int value);
    TFilterAttributes FilterAttrs() const { return FModel->FilterAttrs; }
    void SetFilterAttrs(const TFilterAttributes &value) { FModel->FilterAttrs = value; }
    TFilterAttributes SelectionAttrs() const { return FModel->SelectionAttrs; }
    void SetSelectionAttrs(const TFilterAttributes &value) { FModel->SelectionAttrs = value; }

    // ---- forwarded to the model in use
    void DeselectAll() { FModel->DeselectAll(); }
    void SelectAll(bool withFolders) { FModel->SelectAll(withFolders); }
    void InvertSelection() { FModel->InvertSelection(); }
    void SelectByFilter() { FModel->SelectByFilter(); }
    void DeSelectByFilter() { FModel->DeselectByFilter(); }
    TSelectionStats ReturnSelectionStats() { return FModel->ReturnSelectionStats(); }
    bool ColumnIsDate(int column) { return FModel->ColumnIsDate(column); }
    bool ColumnIsSize(int column) { return FModel->ColumnIsSize(column); }
    void SortList(int column) { FModel->SortList(column); }
    bool SetFocusedItem(int index) { return FModel->SetFocusedItem(index, false); }
    bool SetFocusedByFileName(const QString &name) { return FModel->SetFocusedByFileName(name); }
    bool SetFocusedByPIDL(const ItemIdList &list) { return FModel->SetFocusedByPidl(list); }
    bool SetFocusedByDisplayName(const QString &name) { return FModel->SetFocusedByCaption(name); }
    bool SetFocusedByFullPath(const QString &path) { return FModel->SetFocusedByFullPath(path); }
    bool SetFocusedByParenthood(const ItemIdList &child);
    bool RenameItem(int index, const QString &name) { return FModel->RenameItem(index, name); }
    QString CreateShortCut(int tag, const QString &path, const QString &name)
    {
        return FModel->CreateShortcut(tag, path, name);
    }
    bool CanCreateDir() { return FModel->CanCreateDir(); }
    bool CreateNewDir(const QString &name);
    bool DirSize(int index) { return FModel->DirSize(index); }
    bool CanCalcDirSize() const { return FModel->CanCalcDirSize(); }
    bool CanCreateNewItems() { return FModel->CanCreateNewItems(); }
    void AbortCalcDirSize() { FModel->CalcDirSizeContinue = false; }
    int ContextMenuPopUp(const QPoint &at, bool forParent, QObject *cb) { return FModel->ContextMenuPopup(at, forParent, cb); }
    void ShowProperties(bool forParent) { FModel->ShowProperties(forParent); }
    QMimeData *CutItemsToClipboard() { return FModel->CutItemsToClipboard(); }
    QMimeData *CopyItemsToClipboard() { return FModel->CopyItemsToClipboard(); }
    void PasteItemFromClipboard(const QMimeData *data) { FModel->PasteItemFromClipboard(data); }
    QMimeData *BeginDrag() { return FModel->BeginDrag(); }
    void GetDropEffectOnPath(const QMimeData *d, const TZMShiftState &s, const QPoint &p, int &e)
    {
        FModel->GetDropEffectOnPath(d, s, p, e);
    }
    void GetDropEffectOnItem(const QMimeData *d, int i, const TZMShiftState &s, const QPoint &p, int &e)
    {
        FModel->GetDropEffectOnItem(d, i, s, p, e);
    }
    void DoDrop(const QMimeData *d, const TZMShiftState &s, const QPoint &p, int &e, bool fromThisApp,
                const TFileOpCallbacks &cb)
    {
        FModel->DoDrop(d, s, p, e, fromThisApp, cb);
    }
    QStringList DoDropDataNoPIDL(const TDroppedData &d, const ItemIdList &t, QString *err)
    {
        return FModel->DoDropDataNoPIDL(d, t, err);
    }
    void DoDragOver(const QMimeData *d, const TZMShiftState &s, const QPoint &p, int &e) { FModel->DoDragOver(d, s, p, e); }
    void DoDragLeave() { FModel->DoDragLeave(); }
    int DragOverWichItem() { return FModel->DragOverWichItem(); }
    bool DoDragSourceOnDrop(Qt::DropAction type, bool /*dragFromThisApp*/) { return FModel->DoDragSourceOnDrop(type); }
    TItemCapabilities GetItemCapabilities(int index) { return FModel->GetItemCapabilities(index); }
    QString GetNodeHintText(int i) { return FModel->GetHintText(i); }
    bool ItemRenamable(int i) { return FModel->IsItemRenamable(i); }
    QString ItemRenameRefusalText(int i) { return FModel->RenameRefusalText(i); }
    QString ItemDisplayNameForRenaming(int i) { return FModel->GetDisplaynameForRenaming(i); }
    QString ItemFileName(int i) { return FModel->GetItemName(i, false); }
    QString ItemFullName(int i) { return FModel->GetItemName(i, true); }
    QString ItemFullName(PFSItem item) { return FModel->GetItemName(item, true); }
    int ItemImageIndex(int i);
    // Starts an operation on the selection (or the focused item) of the model
    // in use; false when it did not start (LastRefusal says why, when it refused).
    bool LaunchOnSelection(TOperationKind operation, const TFileOpCallbacks &callbacks)
    {
        return FModel->LaunchFileOperation(ItemIdList(), callbacks, operation, true, false, false);
    }
    QString LastRefusal() const { return FModel->LastRefusal; }
    // Starts an operation on items of the file system into a folder of it (a
    // drop on a folder that is not the one shown).
    bool LaunchShellOperation(const ItemIdList &target, const QList<ItemIdList> &items, TOperationKind operation,
                              Qt::KeyboardModifiers shift, bool backGround)
    {
        return FShellModel->LaunchFileOperation(target, {}, items, operation, shift, backGround, false);
    }
    // Shows an error text the way the shell model shows its own.
    void ShowShellError(const QString &text)
    {
        if (FShellModel->OnErrorMessage)
            FShellModel->OnErrorMessage(text);
    }
    bool GenerateThumbnails(int i, bool allowIcons) { return FModel->GenerateThumbnail(i, allowIcons); }
    void LanguageHasChanged() { FModel->LanguageHasChanged(); }
    void WMCommonThreadCallback(TCommonThreadRequest *request);

    // ---- item accessors on the model in use
    bool ItemExist(int i) { return FModel->GetFSItem(i) != nullptr; }
    PFSItem GetItemFSItem(int i) { return FModel->GetFSItem(i); }
    PFSItem GetItemFSItem(const ItemIdList &list) { return FModel->GetFSItem(list); }
    int IndexOfItem(PFSItem item) const { return int(FModel->Items().indexOf(item)); }
    PFSItem GetFocusedFSItem() { return FModel->GetFSItemFocused(); }
    int GetFocusedItemIndex();

    // ---- the location shown
    QString Path() const { return FModel->Path; }
    QString Address() const { return FModel->Address; }
    QString DisplayName() const { return FModel->DisplayName; }
    ItemIdList FullPIDL() const { return FModel->FullPIDL; }
    bool PathIsVirtualFolder() const { return FModel->PathIsVirtualFolder; }
    qint64 Count() const { return FModel->Count(); }
    // The model in use shows the shell namespace (not an archive, a server or search results).
    bool InShellModel() const { return FModel == FShellModel.get(); }
    bool IsWindowsFS() const { return FModel->IsWindowsFS(); }
    bool IsListingInProgress() const;
    qint64 NbrOfFolders() const { return FModel->NbrOfFolders; }
    qint64 NbrOfFiles() const { return FModel->NbrOfFiles; }
    qint64 TotFileSize() const { return FModel->TotFileSize; }

    // ---- search
    void SearchFrameShow();
    void SearchFrameQuit();

    // Tells the user something (message-box flags) and asks (answers 6 Yes, 7 No).
    std::function<int(const QString &text, unsigned flags)> OnMessage;
    TOnFTPConnectionStatusChange OnFTPConnectAction;
    QStringList FTPLog;
    // Lines were added to FTPLog.
    std::function<void()> OnFTPLogChanged;
    // A model for a new connection was made (before it connects).
    std::function<void(TNonFSFolderModel &model)> OnFTPModelMade;

private:
    void RegisterBuiltInKinds();
    // Shows a text or an item of a kind that has no models of its own, in
    // the kind's one model over its location.
    bool ShowInKindModel(const TLocationKind &kind, const QString &text, const ItemIdList &item);
    bool OpenFTP(const QString &text);
    bool OpenArchive(const ItemIdList &list, const QString &innerPath, bool goToPath);
    void ItemIdListRoute(const ItemIdList &list, const QString &innerPath, int openIndex, bool goToPath);
    void UseModel(TBaseFrmLVModel *model);
    int Tell(const QString &text, unsigned flags);
    void InitModel(TBaseFrmLVModel &model);
    template <typename F> void ForEachListModel(F f);

    TLVViewSync *FViews;
    QObject *FThreadCallbackDestinator;
    TFrmLVModelMakers FMakers;
    TBaseFrmLVModel *FModel = nullptr;
    TBaseFrmLVModel *FLastModelBeforeFTP = nullptr;
    TIShellFolderList *FShellLocation; // owned by FShellModel
    std::unique_ptr<TCommonFrmLVModel> FShellModel;
    std::unique_ptr<TNonFSFolderModel> FNonFSModel;
    std::vector<std::unique_ptr<TNonFSFolderModel>> FarrNonFSModelFTP;
    std::unique_ptr<TBaseFrmLVModel> FSearchModel;
    TLocationRegistry FKinds;
    // The models of kinds made from their location alone, by kind name.
    std::vector<std::pair<QString, std::unique_ptr<TCommonFrmLVModel>>> FKindModels;
    int FCurrentFTPIdx = -1;
    bool FShowHiddenAndSystem = false;
    bool FFolderMustBeSorted = true;
    bool FSortOrderAsc = true;
    bool FUseShellNS = false;
    int FSortColumn = 0;
    bool FForceInArchive = false;
    bool FSortWithLogicalOrder = true;
    int FImageSortAscIdx = -1;
    int FImageSortDescIdx = -1;
    int FSizeFormat = 0;
    TLVAlterView *FAlternativeView = nullptr;
};
