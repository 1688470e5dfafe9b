#pragma once
// The pane controller: sits between one pane and its list models. It owns the
// model of the shell namespace, which shows whatever no location kind claims,
// and one list of models of the kinds it offers, each under its kind's name
// and a key: one for each registered kind once shown, and those a kind keeps
// itself (the kinds of the program's modules: one per connection, under the
// connection's name). It decides which model shows a location, forwards the
// pane's queries and commands to the model in use, applies the pane's
// settings to all its models and routes background results to the model that
// asked. The pane never calls into a model directly: it asks the controller,
// and binds its callbacks to every model through BindEveryModel.
#include "frmLV/clsCommonFrmLVModel.h"
#include "frmLV/clsIShellFolderList.h"
#include "frmLV/uLocationRegistry.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

class TFrmSearchFS;

enum class TPointerType { ptModelObject, ptItemIDList, ptWideString };
// A connection a kind keeps was opened or closed: its name and its place
// among the open ones of its kind.
enum class TConnectionAction { Opened, Closed };
using TOnConnectionChange = std::function<void(QObject *sender, const QString &name, int index, TConnectionAction action)>;

// Raised by operations the model in use cannot do (the text is for the user).
class EZMControlerError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class TFrmLVControler
{
public:
    TFrmLVControler(TLVViewSync *views, QObject *callbackDestinator, TFrmLVModelMakers makers = {});
    ~TFrmLVControler();
    TFrmLVControler(const TFrmLVControler &) = delete;
    TFrmLVControler &operator=(const TFrmLVControler &) = delete;

    // ---- the models
    TCommonFrmLVModel *ModelInUse() const { return FModel; }
    // The model of the shell namespace, and the location it shows.
    TCommonFrmLVModel *ModelInUseForThisFS() const { return FShellModel.get(); }
    TIShellFolderList *ShellLocation() const { return FShellLocation; }
    // The model of a kind under a key (empty for kinds with one model), or none.
    TCommonFrmLVModel *KindModel(const QString &kind, const QString &key = QString()) const;
    int KindModelCount(const QString &kind) const;
    // The models of a kind, in the order made.
    std::vector<TCommonFrmLVModel *> KindModels(const QString &kind) const;
    // The model of a kind that keeps several shown last, while it is kept
    // (TLocationKind::Current); none for other kinds.
    TCommonFrmLVModel *KindModelShown(const QString &kind) const;
    // The first model whose location can do need (the file system's, then
    // each kind's in the order made), or none.
    TCommonFrmLVModel *ModelThatCan(bool TLocationCapabilities::*need) const;
    // The location kinds this pane offers.
    const TLocationRegistry &Kinds() const { return FKinds; }
    // Calls bind on every model there is and on each one made later (a
    // connection, search results, a registered kind's first visit).
    void BindEveryModel(std::function<void(TCommonFrmLVModel &model)> bind);

    // ---- for the kinds that keep models of their own (TLocationKind::OpenText,
    // OpenItem, Leave): the models they keep and show
    // Shows a model (the views follow; nothing is listed).
    void UseModel(TCommonFrmLVModel *model);
    // Initialises a new model of a kind, gives it the pane's settings and
    // bindings and watches it for leaving; KeepKindModel then keeps it under
    // its key (a connection's model is kept only once it has connected).
    void PrepareKindModel(const QString &kind, TCommonFrmLVModel &model);
    TCommonFrmLVModel &KeepKindModel(const QString &kind, const QString &key, std::unique_ptr<TCommonFrmLVModel> model);
    // Both at once.
    TCommonFrmLVModel &AddKindModel(const QString &kind, const QString &key, std::unique_ptr<TCommonFrmLVModel> model);
    // Closes a kept model of a kind, which goes.
    void DropKindModel(TCommonFrmLVModel *model);
    bool IsKindModel(const TCommonFrmLVModel *model, const QString &kind) const;
    bool OwnsModel(const TCommonFrmLVModel *model) const;
    // Tells the user something (message-box flags, see OnMessage), or that a
    // location text cannot be shown (see OnPathUnreachable).
    int Tell(const QString &text, unsigned flags);
    void TellUnreachable(const QString &location);

    // ---- navigation
    void SetPath(const QString &text, bool silent);
    void SetPath(const ItemIdList &list, const ItemIdList &preselected, int selectPosition);
    void EnterOrDblClickPressed(int index);
    void KeyDown(int key, Qt::KeyboardModifiers shift);
    void Back();
    // Reads the folder shown again; a kind's folder that is gone is left (TLocationKind::Gone).
    void ReReadSource();
    // The next item opened is offered to the kinds as forced (the user asked
    // to open it as one of them, TLocationKind::ClaimsItem): a kind opens it,
    // or nothing does.
    void ForceItemKind();
    // Chooses the model for a location and, with goToPath, shows it there.
    void UpdateModelForThisPath(int itemIndex, TCommonFrmLVModel *model, bool goToPath);
    void UpdateModelForThisPath(const ItemIdList &list, bool goToPath);
    void UpdateModelForThisPath(const QString &text, bool goToPath);
    // A model asks to be left (its location's OnLeave): its kind says where
    // the pane goes (TLocationKind::Leave), else the file system's folder.
    void Leave(TCommonFrmLVModel *sender);
    // A model of any kind is left when its location asks (OnLeave).
    void WatchLeaving(TCommonFrmLVModel &model);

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

    // The location shown as the user reads it: the folder's path, after the
    // place it is in (TLocationSource::SourceName) where the path does not name it.
    QString LocationText() const;
    // The folder shown, by its item-ID list (none for a location without them).
    ItemIdList FolderID() const;
    // The files of the folder shown (its listing's count).
    qint64 FilesShown() const;

    // ---- the model in use (the views and commands ask ModelInUse() itself)
    bool SetFocusedByParenthood(const ItemIdList &child);
    bool CreateNewDir(const QString &name);
    void AbortCalcDirSize() { FModel->CalcDirSizeContinue = false; }
    int ItemImageIndex(int i);
    // Starts an operation on the selection (or the focused item) of the model
    // in use; false when it did not start (LastRefusal says why, when it refused).
    bool LaunchOnSelection(TOperationKind operation, const TFileOpCallbacks &callbacks)
    {
        TLocationRequest request;
        request.Kind = operation;
        request.Callbacks = callbacks;
        return FModel->MakeJob(request);
    }
    // Starts an operation on items of the file system into a folder of it (a
    // drop on a folder that is not the one shown).
    bool LaunchShellOperation(const ItemIdList &target, const QList<ItemIdList> &items, TOperationKind operation,
                              Qt::KeyboardModifiers shift, bool backGround, const TFileOpCallbacks &callbacks)
    {
        TLocationRequest request;
        request.Kind = operation;
        request.Target = target;
        request.Items = items;
        request.Shift = shift;
        request.BackGround = backGround;
        request.Callbacks = callbacks;
        return FShellModel->MakeJob(request);
    }
    // Shows an error text the way the shell model shows its own.
    void ShowShellError(const QString &text)
    {
        if (FShellModel->OnErrorMessage)
            FShellModel->OnErrorMessage(text);
    }
    void WMCommonThreadCallback(TCommonThreadRequest *request);

    int IndexOfItem(PFSItem item) const { return int(FModel->Items().indexOf(item)); }
    int GetFocusedItemIndex();

    // The model in use shows the shell namespace (no location of a kind).
    bool InShellModel() const { return FModel == FShellModel.get(); }
    bool IsListingInProgress() const;
    // What the location shown can do: callers ask this (Can(&TLocationCapabilities::MoveToTrash)),
    // never which kind of location it is.
    TLocationCapabilities Capabilities() const;
    bool Can(bool TLocationCapabilities::*capability) const { return Capabilities().*capability; }
    // The folder shown is still being read by the shell list, which tells the
    // pane its end (OnListingComplete): what needs its items waits for it.
    bool ListingEndIsAwaited() const { return InShellModel() && IsListingInProgress(); }
    // The last rename the user was asked about was cancelled (nothing to report).
    bool LastRenameCancelled() const
    {
        return InShellModel() && FShellLocation->LastRenameOutcome == TIShellFolderList::TRenameOutcome::Cancelled;
    }
    // Sizes of folders are still being computed (they are computed on the disk).
    bool IsCalcDirSizeRunning() const { return FShellLocation->IsCalcDirSizeRunning(); }
    void AbortCalcDirSizeOnDisk() { FShellLocation->AbortCalcDirSize(); }

    // ---- search
    // Shows the search results (the pane's "search" kind), made on the first call.
    void SearchFrameShow();
    // The results' search: started with the engine's criteria, stopped, left.
    // Each throws EZMControlerError while another model is in use.
    void SearchFrameStart();
    void SearchFrameAbort();
    void SearchFrameQuit();
    // The results shown by the search model, once there is one.
    TFrmSearchFS *SearchResults() const;

    // Tells the user something (message-box flags) and asks (answers 6 Yes, 7 No).
    std::function<int(const QString &text, unsigned flags)> OnMessage;
    // A location text that cannot be shown (the text for the user): told as
    // "Path unreachable". Unset: told through OnMessage.
    std::function<void(const QString &text)> OnPathUnreachable;
    // A connection a kind keeps was opened or closed.
    TOnConnectionChange OnConnectionChange;
    // The exchange of the connection being opened or shown, for the pane's log.
    QStringList ConnectionLog;
    // Lines were added to ConnectionLog.
    std::function<void()> OnConnectionLogChanged;
    // A location was left (Back at its root, a connection closed or lost):
    // the model in use now shows the folder the pane showed before. It may
    // come after the command that asked for it has returned (a location that
    // leaves once its question is answered).
    std::function<void()> OnLocationLeft;

private:
    void RegisterBuiltInKinds();
    // Tells the pane a location was left (OnLocationLeft).
    void Left();
    // Shows a text or an item of a kind that has no models of its own, in
    // the kind's one model over its location.
    bool ShowInKindModel(const TLocationKind &kind, const QString &text, const ItemIdList &item);
    void ItemIdListRoute(const ItemIdList &list, const QString &innerPath, int openIndex, bool goToPath);
    void InitModel(TCommonFrmLVModel &model);
    // The kind whose model this is; none for the shell's.
    const TLocationKind *KindOf(const TCommonFrmLVModel &model) const;
    // The results of the search model in use; throws EZMControlerError when
    // another model is in use.
    TFrmSearchFS &SearchInUse() const;
    template <typename F> void ForEachListModel(F f);

    TLVViewSync *FViews;
    QObject *FThreadCallbackDestinator;
    TFrmLVModelMakers FMakers;
    TCommonFrmLVModel *FModel = nullptr;
    TIShellFolderList *FShellLocation; // owned by FShellModel
    std::unique_ptr<TCommonFrmLVModel> FShellModel; // the fallback: what no kind claims
    TLocationRegistry FKinds;
    // Every model but the shell's, by kind name and key, in the order made.
    struct TKindModel
    {
        QString Kind;
        QString Key;
        std::unique_ptr<TCommonFrmLVModel> Model;
    };
    std::vector<TKindModel> FKindModels;
    std::function<void(TCommonFrmLVModel &model)> FBindModel;
    bool FShowHiddenAndSystem = false;
    bool FFolderMustBeSorted = true;
    bool FSortOrderAsc = true;
    bool FUseShellNS = false;
    int FSortColumn = 0;
    bool FForceItemKind = false;
    bool FSortWithLogicalOrder = true;
    int FImageSortAscIdx = -1;
    int FImageSortDescIdx = -1;
    int FSizeFormat = 0;
    TLVAlterView *FAlternativeView = nullptr;
};
