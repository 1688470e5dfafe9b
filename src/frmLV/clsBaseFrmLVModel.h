#pragma once
// The list-model contract: an ordered list of item records plus the state of
// the location shown, behind one fixed set of operations. The pane and its
// views call only these operations; the controller picks the model.
//
// TCommonFrmLVModel, the shared pane model, implements every operation once:
// the item-level ones itself, the rest through the location it shows
// (TLocationSource), whose defaults refuse what a location cannot do. The
// model answers the views' cell queries itself (TLVItemQueries).
#include "Utils/libFileQueries.h"
#include "Utils/uOperationService.h"
#include "frmLV/uFSItem.h"
#include "frmLV/uFilterAttributes.h"
#include "frmLV/uLVItemQueries.h"
#include "frmLV/uLVViewIntf.h"
#include "frmLV/uLocationSource.h"

#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <functional>

class QMimeData;
class QObject;
class TCommonThreadRequest;
struct TDroppedData;

// Counters of ReturnSelectionStats.
struct TSelectionStats
{
    qint64 NbShellItems = 0;
    qint64 NbFiles = 0;
    qint64 NbFolders = 0;
    qint64 NbVirtuals = 0;
    qint64 SizeFiles = 0;
    qint64 SizeFolders = 0;
};

class TBaseFrmLVModel : public TLVItemQueries
{
public:
    TBaseFrmLVModel() = default;
    ~TBaseFrmLVModel() override;
    TBaseFrmLVModel(const TBaseFrmLVModel &) = delete;
    TBaseFrmLVModel &operator=(const TBaseFrmLVModel &) = delete;

    // The list itself: item i is element i.
    int Count() const { return int(FItems.size()); }
    PFSItem Item(int index) const { return FItems.at(index); }
    QList<PFSItem> &Items() { return FItems; }
    const QList<PFSItem> &Items() const { return FItems; }

    // Properties.
    bool SortOrderAsc() const { return FSortOrderAsc; }
    int SortColumnIndex() const { return FSortColumnIndex; }
    bool bSortFolders() const { return FbSortFolders; }
    bool SortWithLogicalOrder() const { return FSortWithLogicalOrder; }
    void SetSortWithLogicalOrder(bool value) { FSortWithLogicalOrder = value; }
    int ImageSortAscIdx() const { return FImageSortAscIdx; }
    void SetImageSortAscIdx(int value) { FImageSortAscIdx = value; }
    int ImageSortDescIdx() const { return FImageSortDescIdx; }
    void SetImageSortDescIdx(int value) { FImageSortDescIdx = value; }
    bool IsWindowsFS() const { return FIsWindowsFS; }
    void SetIsWindowsFS(bool value) { FIsWindowsFS = value; }
    bool CanCalcDirSize() const { return FCanCalcDirSize; }
    TLVAlterView *AlternativeView() const { return FAlternativeView; }
    QObject *ThreadCallbackDestinator() const { return FThreadCallbackDestinator; }

    // Operations, in the order of the contract.
    virtual void SetAlternativeView(TLVAlterView *view) = 0;
    virtual void ClearItems() = 0;
    virtual void UpdateAlternativeView() = 0;
    virtual int CompareItems(PFSItem a, PFSItem b) = 0;
    virtual void SetSortOrderAsc(bool value) = 0;
    virtual void SetbSortFolders(bool value) = 0;
    virtual void SetSortColumnIndex(int value) = 0;
    virtual void SortItems() = 0;
    virtual bool ItemPassesFilter(const FindData &data, const TFilterAttributes &filter) = 0;
    virtual QString GetSortText(PFSItem item, int column) = 0;
    virtual quint64 GetSortDate(PFSItem item, int column) = 0;
    virtual qint64 GetSortSize(PFSItem item, int column) = 0;
    virtual void ThumbGenerated(PFSItem item) = 0;
    virtual void IconGenerated(PFSItem item) = 0;
    virtual void InitFS(TLVViewSync *viewSync, QObject *callbackDestinator) = 0;
    virtual void CloseFS() = 0;
    virtual bool SetPath(const QString &path, bool silent) = 0;
    virtual bool SetPath(const ItemIdList &list, const ItemIdList &preselected, int selectPosition) = 0;
    virtual void ReReadSource() = 0;
    virtual PFSItem GetFSItemFocused() = 0;
    virtual PFSItem GetFSItem(int index) = 0;
    virtual PFSItem GetFSItem(const ItemIdList &list) = 0;
    virtual QString GetItemName(bool fullPath) = 0;
    virtual QString GetItemName(int index, bool fullPath) = 0;
    virtual QString GetItemName(PFSItem item, bool fullPath) = 0;
    virtual TColor GetItemTextColor(int index) = 0;
    virtual TSelectionStats ReturnSelectionStats() = 0;
    virtual bool ColumnIsDate(int column) = 0;
    virtual bool ColumnIsSize(int column) = 0;
    virtual bool ColumnsAreShell() = 0;
    virtual void SortList(int column) = 0;
    virtual int ComparePIDLs(int column, const ItemIdList &a, const ItemIdList &b) = 0;
    virtual bool SetFocusedItem(int index, bool scrollToIt) = 0;
    virtual bool SetFocusedByPidl(const ItemIdList &list) = 0;
    virtual bool SetFocusedByFileName(const QString &name) = 0;
    virtual bool SetFocusedByCaption(const QString &caption) = 0;
    virtual bool SetFocusedByFullPath(const QString &path) = 0;
    virtual int FindLVIndexByCaption(const QString &caption) = 0;
    virtual int FindLVIndexByFileName(const QString &name) = 0;
    virtual void DeselectAll() = 0;
    virtual void SelectAll(bool withFolders) = 0;
    virtual void InvertSelection() = 0;
    virtual void DeselectByFilter() = 0;
    virtual void SelectByFilter() = 0;
    virtual void InitFSItems(int startIndex, int endIndex) = 0;
    virtual QString ListviewGetText(int index, int column, int formatSizeSetting) = 0;
    // For column 0: the overlay index (overlay) or the icon index, and the
    // ghosted flag; other columns leave the outputs untouched.
    virtual void ListviewGetImageIndex(int index, int column, bool overlay, bool &ghosted, int &imageIndex) = 0;
    virtual void ListViewDblClick() = 0;
    virtual void ListViewKeyDown(int key, Qt::KeyboardModifiers shift) = 0;
    virtual void Back() = 0;
    virtual bool GenerateThumbnail(int index, bool allowIcons) = 0;
    virtual void CreateRightIcone(int index) = 0;
    virtual QString GetHintText(int index) = 0;
    virtual bool RenameItem(int index, const QString &newName) = 0;
    virtual bool IsItemRenamable(int index) = 0;
    virtual QString GetDisplaynameForRenaming(int index) = 0;
    // Why an item cannot be renamed, for the user.
    virtual QString RenameRefusalText(int index) = 0;
    virtual QString CreateShortcut(int senderTag, const QString &filePath, const QString &fileName) = 0;
    virtual int ContextMenuPopup(const QPoint &topLeft, bool forParentFolder, QObject *callback) = 0;
    virtual void ShowProperties(bool forParentFolder) = 0;
    virtual bool CanCreateDir() = 0;
    // Whether the "New" menu's files and folders can be made in a location
    // other than a real folder (which the pane checks itself).
    virtual bool CanCreateNewItems() { return false; }
    virtual bool CreateNewDir(const QString &newDirPath, const QString &newDirName) = 0;
    virtual bool DirSize(int index) = 0;
    virtual TItemCapabilities GetItemCapabilities(int index) = 0;
    virtual bool LaunchFileOperation(const ItemIdList &target, const TFileOpCallbacks &callbacks,
                                     const QList<ItemIdList> &items, TOperationKind operationType,
                                     Qt::KeyboardModifiers shift, bool backGround, bool silent) = 0;
    virtual bool LaunchFileOperation(const ItemIdList &target, const TFileOpCallbacks &callbacks,
                                     TOperationKind operationType,
                                     bool backGround, bool silent, bool srcIsParentFolder) = 0;
    virtual void GetDropEffectOnPath(const QMimeData *data, const TZMShiftState &shift, const QPoint &point,
                                     int &effect) = 0;
    virtual void GetDropEffectOnItem(const QMimeData *data, int index, const TZMShiftState &shift,
                                     const QPoint &point, int &effect) = 0;
    // The clipboard and drag operations hand out the data of the selection;
    // the view puts it on the clipboard or starts the drag.
    virtual QMimeData *CutItemsToClipboard() = 0;
    virtual QMimeData *CopyItemsToClipboard() = 0;
    virtual void PasteItemFromClipboard(const QMimeData *data) = 0;
    virtual QMimeData *BeginDrag() = 0;
    virtual void DoDrop(const QMimeData *data, const TZMShiftState &shift, const QPoint &point, int &effect,
                       bool dragDropFromThisApp, const TFileOpCallbacks &callbacks) = 0;
    // Stores dropped data that carries no item IDs (a link, file contents)
    // as files in the folder of the target; returns the files created. A
    // failure leaves its text in errorText (for the pane to show).
    virtual QStringList DoDropDataNoPIDL(const TDroppedData &data, const ItemIdList &target, QString *errorText) = 0;
    virtual int DragOverWichItem() = 0;
    virtual void DoDragOver(const QMimeData *data, const TZMShiftState &shift, const QPoint &point, int &effect) = 0;
    virtual void DoDragLeave() = 0;
    virtual bool DoDragSourceOnDrop(Qt::DropAction dragType) = 0;
    virtual bool IsThisPathRelative(QString &path, bool mayRewrite) = 0;
    virtual bool IsThisPathAbsolute(QString &path, bool mayRewrite) = 0;
    virtual bool IsPathStillAvailable() = 0;
    virtual void WMCommonThreadCallback(TCommonThreadRequest *request) = 0;
    virtual bool EnumeratePIDL(const ItemIdList &root, bool onlyFolder, bool showHidden, QList<ItemIdList> &lists) = 0;
    virtual bool EnumeratePath(const QString &rootPath, bool onlyFolder, bool sorted, bool showHidden,
                               QStringList &paths) = 0;
    virtual bool HasSubFolder(const QString &path) = 0;
    virtual void SetUpDirIcons(const QString &upIcon16, const QString &upIcon256) = 0;
    virtual void LanguageHasChanged() = 0;

    // State of the location.
    QString Filter = QStringLiteral("*.*");
    // Size format of the size column's texts (the pane's setting).
    int SizeFormat = 0;
    TLVViewSync *LVSync = nullptr;
    int FocusedIndex = 0;
    QString Path;
    // Why the location refused the last action that it refused (for the user).
    QString LastRefusal;
    QString Address;
    QString DisplayName;
    ItemIdList FullPIDL;
    bool EnumFileSystemTroughShell = false;
    PFSItem BoldedListItem = nullptr;
    bool PathIsVirtualFolder = false;
    bool bShowHiddenSystem = false;
    bool CalcDirSizeContinue = false;
    qint64 NbrOfFiles = 0;
    qint64 NbrOfFolders = 0;
    qint64 NbrOfSelectedItems = 0;
    qint64 TotFileSize = 0;
    qint64 TotFolderSize = 0;
    qint64 TotItemSize = 0;
    qint64 TotSelectedItemSize = 0;
    TFilterAttributes FilterAttrs;
    TFilterAttributes SelectionAttrs;

protected:
    // Empties the list, freeing every record that is not SelfManaged.
    void FreeItems();
    // Frees records taken out of the list (a big batch off the UI thread).
    static void FreeRecords(QList<PFSItem> items);

    QList<PFSItem> FItems;
    bool FCanCalcDirSize = false;
    bool FbSortFolders = false;
    bool FSortOrderAsc = true;
    int FSortColumnIndex = 0;
    bool FSortWithLogicalOrder = true;
    QObject *FThreadCallbackDestinator = nullptr;
    bool FIsWindowsFS = false;
    TLVAlterView *FAlternativeView = nullptr;
    int FDraggingOverListDropEffect = -1;
    TZMShiftState FDraggingOverListShiftState;
    int FImageSortAscIdx = -1;
    int FImageSortDescIdx = -1;
};
