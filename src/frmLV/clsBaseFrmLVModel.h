#pragma once
// The list itself: an ordered list of item records plus the state of the
// location shown. TCommonFrmLVModel, the one pane model, does every operation
// on it: the item-level ones itself, the rest through the location it shows
// (TLocationSource), whose defaults refuse what a location cannot do. Its
// part TModelCells answers the views' cell queries (TLVItemQueries).
//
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
#include <memory>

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

class TBaseFrmLVModel
{
public:
    // While the token lives no record of any list is freed, so that a pool
    // thread may read records the UI thread has let go of (their fields that
    // nothing changes then, such as their names).
    static std::shared_ptr<void> HoldRecords();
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
    bool CanCalcDirSize() const { return FCanCalcDirSize; }
    TLVAlterView *AlternativeView() const { return FAlternativeView; }
    QObject *ThreadCallbackDestinator() const { return FThreadCallbackDestinator; }

    // The answers of a location without a menu of its own: the pane shows
    // its own menu, with or without the entries that change items.
    static constexpr int CtxtNonFSChangeable = 0xFFFF;
    static constexpr int CtxtNonFSReadOnly = 0xFFFD;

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
    // Empties the list, freeing its records.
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
    TLVAlterView *FAlternativeView = nullptr;
    int FDraggingOverListDropEffect = -1;
    TZMShiftState FDraggingOverListShiftState;
    // The drop effect on BoldedListItem and the keys and buttons it was asked with.
    int FBoldedDropEffect = -1;
    TZMShiftState FBoldedShiftState;
    int FImageSortAscIdx = -1;
    int FImageSortDescIdx = -1;
};
