#pragma once
// The list-model contract: an ordered list of item records plus the state of
// the location shown, behind one fixed set of virtual operations. The pane
// and its views call only these operations; the controller picks the model.
//
// TCommonFrmLVModel implements what every location kind shares; the shell,
// search, archive and FTP models implement the rest. An operation a model
// leaves unimplemented raises EZMAbstractError (the controller never forwards
// such a call).
#include "Utils/libFileQueries.h"
#include "Utils/uOperationService.h"
#include "frmLV/uFSItem.h"
#include "frmLV/uFilterAttributes.h"
#include "frmLV/uLVViewIntf.h"

#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <functional>
#include <stdexcept>

class QMimeData;
class QObject;
class TCommonThreadRequest;
struct TDroppedData;

class EZMAbstractError : public std::logic_error
{
public:
    explicit EZMAbstractError(const char *operation);
};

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

// What can be done with one item, and whether its location accepts drops.
struct TItemCapabilities
{
    bool Renamable = false;
    bool Movable = false;
    bool Copiable = false;
    bool Recyclable = false;
    bool Deletable = false;
    bool ParentIsTarget = false;
};

class TBaseFrmLVModel
{
public:
    TBaseFrmLVModel() = default;
    virtual ~TBaseFrmLVModel();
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

    // Virtual operations, in the order of the contract.
    virtual void SetAlternativeView(TLVAlterView *view);
    virtual void ClearItems();
    virtual void UpdateAlternativeView();
    virtual int CompareItems(PFSItem a, PFSItem b);
    virtual void SetSortOrderAsc(bool value);
    virtual void SetbSortFolders(bool value);
    virtual void SetSortColumnIndex(int value);
    virtual void SortItems();
    virtual bool ItemPassesFilter(const FindData &data, const TFilterAttributes &filter);
    virtual QString GetSortText(PFSItem item, int column);
    virtual quint64 GetSortDate(PFSItem item, int column);
    virtual qint64 GetSortSize(PFSItem item, int column);
    virtual void ThumbGenerated(PFSItem item);
    virtual void IconGenerated(PFSItem item);
    virtual void InitFS(TLVViewSync *viewSync, QObject *callbackDestinator);
    virtual void CloseFS();
    virtual bool SetPath(const QString &path, bool silent);
    virtual bool SetPath(const ItemIdList &list, const ItemIdList &preselected, int selectPosition);
    virtual void ReReadSource();
    virtual PFSItem GetFSItemFocused();
    virtual PFSItem GetFSItem(int index);
    virtual PFSItem GetFSItem(const ItemIdList &list);
    virtual QString GetItemName(bool fullPath);
    virtual QString GetItemName(int index, bool fullPath);
    virtual QString GetItemName(PFSItem item, bool fullPath);
    virtual TColor GetItemTextColor(int index);
    virtual TSelectionStats ReturnSelectionStats();
    virtual bool ColumnIsDate(int column);
    virtual bool ColumnIsSize(int column);
    virtual bool ColumnsAreShell();
    virtual void SortList(int column);
    virtual int ComparePIDLs(int column, const ItemIdList &a, const ItemIdList &b);
    virtual bool SetFocusedItem(int index, bool scrollToIt);
    virtual bool SetFocusedByPidl(const ItemIdList &list);
    virtual bool SetFocusedByFileName(const QString &name);
    virtual bool SetFocusedByCaption(const QString &caption);
    virtual bool SetFocusedByFullPath(const QString &path);
    virtual int FindLVIndexByCaption(const QString &caption);
    virtual int FindLVIndexByFileName(const QString &name);
    virtual void DeselectAll();
    virtual void SelectAll(bool withFolders);
    virtual void InvertSelection();
    virtual void DeselectByFilter();
    virtual void SelectByFilter();
    virtual void InitFSItems(int startIndex, int endIndex);
    virtual QString ListviewGetText(int index, int column, int formatSizeSetting);
    // For column 0: the overlay index (overlay) or the icon index, and the
    // ghosted flag; other columns leave the outputs untouched.
    virtual void ListviewGetImageIndex(int index, int column, bool overlay, bool &ghosted, int &imageIndex);
    virtual void ListViewDblClick();
    virtual void ListViewKeyDown(int key, Qt::KeyboardModifiers shift);
    virtual void Back();
    virtual bool GenerateThumbnail(int index, bool allowIcons);
    virtual void CreateRightIcone(int index);
    virtual QString GetHintText(int index);
    virtual bool RenameItem(int index, const QString &newName);
    virtual bool IsItemRenamable(int index);
    virtual QString GetDisplaynameForRenaming(int index);
    // Why an item cannot be renamed, for the user.
    virtual QString RenameRefusalText(int index);
    virtual QString CreateShortcut(int senderTag, const QString &filePath, const QString &fileName);
    virtual int ContextMenuPopup(const QPoint &topLeft, bool forParentFolder, QObject *callback);
    virtual void ShowProperties(bool forParentFolder);
    virtual bool CanCreateDir();
    virtual bool CreateNewDir(const QString &newDirPath, const QString &newDirName);
    virtual bool DirSize(int index);
    virtual TItemCapabilities GetItemCapabilities(int index);
    virtual bool LaunchFileOperation(const ItemIdList &target, const TFileOpCallbacks &callbacks,
                                     const QList<ItemIdList> &items, TOperationBetweenFrames operationType,
                                     Qt::KeyboardModifiers shift, bool backGround, bool silent);
    virtual bool LaunchFileOperation(const ItemIdList &target, const TFileOpCallbacks &callbacks,
                                     TOperationBetweenFrames operationType,
                                     bool backGround, bool silent, bool srcIsParentFolder);
    virtual void GetDropEffectOnPath(const QMimeData *data, const TZMShiftState &shift, const QPoint &point,
                                     int &effect);
    virtual void GetDropEffectOnItem(const QMimeData *data, int index, const TZMShiftState &shift,
                                     const QPoint &point, int &effect);
    // The clipboard and drag operations hand out the data of the selection;
    // the view puts it on the clipboard or starts the drag.
    virtual QMimeData *CutItemsToClipboard();
    virtual QMimeData *CopyItemsToClipboard();
    virtual void PasteItemFromClipboard(const QMimeData *data);
    virtual QMimeData *BeginDrag();
    virtual void DoDrop(const QMimeData *data, const TZMShiftState &shift, const QPoint &point, int &effect,
                       bool dragDropFromThisApp, const TFileOpCallbacks &callbacks);
    // Stores dropped data that carries no item IDs (a link, file contents)
    // as files in the folder of the target; returns the files created. A
    // failure leaves its text in errorText (for the pane to show).
    virtual QStringList DoDropDataNoPIDL(const TDroppedData &data, const ItemIdList &target, QString *errorText);
    virtual int DragOverWichItem();
    virtual void DoDragOver(const QMimeData *data, const TZMShiftState &shift, const QPoint &point, int &effect);
    virtual void DoDragLeave();
    virtual bool DoDragSourceOnDrop(Qt::DropAction dragType);
    virtual bool IsThisPathRelative(QString &path, bool mayRewrite);
    virtual bool IsThisPathAbsolute(QString &path, bool mayRewrite);
    virtual bool IsPathStillAvailable();
    virtual void WMCommonThreadCallback(TCommonThreadRequest *request);
    virtual bool EnumeratePIDL(const ItemIdList &root, bool onlyFolder, bool showHidden, QList<ItemIdList> &lists);
    virtual bool EnumeratePath(const QString &rootPath, bool onlyFolder, bool sorted, bool showHidden,
                               QStringList &paths);
    virtual bool HasSubFolder(const QString &path);
    virtual void SetUpDirIcons(const QString &upIcon16, const QString &upIcon256);
    virtual void LanguageHasChanged();

    // State of the location.
    QString Filter = QStringLiteral("*.*");
    TLVViewSync *LVSync = nullptr;
    int FocusedIndex = 0;
    QString Path;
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
