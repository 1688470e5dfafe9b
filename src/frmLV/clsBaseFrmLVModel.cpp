#include "frmLV/clsBaseFrmLVModel.h"

#include "lang/uLang.h"

#include <utility>

// Every operation raises here; TCommonFrmLVModel and the concrete models
// override what they implement.

EZMAbstractError::EZMAbstractError(const char *operation)
    : std::logic_error(std::string("abstract list-model operation called: ") + operation)
{
}

TBaseFrmLVModel::~TBaseFrmLVModel()
{
    FreeItems();
}

void TBaseFrmLVModel::FreeItems()
{
    const QList<PFSItem> items = std::exchange(FItems, {});
    BoldedListItem = nullptr;
    for (PFSItem item : items) {
        if (item && !item->SelfManaged)
            delete item;
    }
}

void TBaseFrmLVModel::SetAlternativeView(TLVAlterView * /*view*/)
{
    throw EZMAbstractError("SetAlternativeView");
}

void TBaseFrmLVModel::ClearItems()
{
    throw EZMAbstractError("ClearItems");
}

void TBaseFrmLVModel::UpdateAlternativeView()
{
    throw EZMAbstractError("UpdateAlternativeView");
}

int TBaseFrmLVModel::CompareItems(PFSItem /*a*/, PFSItem /*b*/)
{
    throw EZMAbstractError("CompareItems");
}

void TBaseFrmLVModel::SetSortOrderAsc(bool /*value*/)
{
    throw EZMAbstractError("SetSortOrderAsc");
}

void TBaseFrmLVModel::SetbSortFolders(bool /*value*/)
{
    throw EZMAbstractError("SetbSortFolders");
}

void TBaseFrmLVModel::SetSortColumnIndex(int /*value*/)
{
    throw EZMAbstractError("SetSortColumnIndex");
}

void TBaseFrmLVModel::SortItems()
{
    throw EZMAbstractError("SortItems");
}

bool TBaseFrmLVModel::ItemPassesFilter(const FindData &/*data*/, const TFilterAttributes &/*filter*/)
{
    throw EZMAbstractError("ItemPassesFilter");
}

QString TBaseFrmLVModel::GetSortText(PFSItem /*item*/, int /*column*/)
{
    throw EZMAbstractError("GetSortText");
}

quint64 TBaseFrmLVModel::GetSortDate(PFSItem /*item*/, int /*column*/)
{
    throw EZMAbstractError("GetSortDate");
}

qint64 TBaseFrmLVModel::GetSortSize(PFSItem /*item*/, int /*column*/)
{
    throw EZMAbstractError("GetSortSize");
}

void TBaseFrmLVModel::ThumbGenerated(PFSItem /*item*/)
{
    throw EZMAbstractError("ThumbGenerated");
}

void TBaseFrmLVModel::IconGenerated(PFSItem /*item*/)
{
    throw EZMAbstractError("IconGenerated");
}

void TBaseFrmLVModel::InitFS(TLVViewSync * /*viewSync*/, QObject * /*callbackDestinator*/)
{
    throw EZMAbstractError("InitFS");
}

void TBaseFrmLVModel::CloseFS()
{
    throw EZMAbstractError("CloseFS");
}

bool TBaseFrmLVModel::SetPath(const QString &/*path*/, bool /*silent*/)
{
    throw EZMAbstractError("SetPath");
}

bool TBaseFrmLVModel::SetPath(const ItemIdList &/*list*/, const ItemIdList &/*preselected*/, int /*selectPosition*/)
{
    throw EZMAbstractError("SetPath");
}

void TBaseFrmLVModel::ReReadSource()
{
    throw EZMAbstractError("ReReadSource");
}

PFSItem TBaseFrmLVModel::GetFSItemFocused()
{
    throw EZMAbstractError("GetFSItemFocused");
}

PFSItem TBaseFrmLVModel::GetFSItem(int /*index*/)
{
    throw EZMAbstractError("GetFSItem");
}

PFSItem TBaseFrmLVModel::GetFSItem(const ItemIdList &/*list*/)
{
    throw EZMAbstractError("GetFSItem");
}

QString TBaseFrmLVModel::GetItemName(bool /*fullPath*/)
{
    throw EZMAbstractError("GetItemName");
}

QString TBaseFrmLVModel::GetItemName(int /*index*/, bool /*fullPath*/)
{
    throw EZMAbstractError("GetItemName");
}

QString TBaseFrmLVModel::GetItemName(PFSItem /*item*/, bool /*fullPath*/)
{
    throw EZMAbstractError("GetItemName");
}

TColor TBaseFrmLVModel::GetItemTextColor(int /*index*/)
{
    throw EZMAbstractError("GetItemTextColor");
}

TSelectionStats TBaseFrmLVModel::ReturnSelectionStats()
{
    throw EZMAbstractError("ReturnSelectionStats");
}

bool TBaseFrmLVModel::ColumnIsDate(int /*column*/)
{
    throw EZMAbstractError("ColumnIsDate");
}

bool TBaseFrmLVModel::ColumnIsSize(int /*column*/)
{
    throw EZMAbstractError("ColumnIsSize");
}

bool TBaseFrmLVModel::ColumnsAreShell()
{
    throw EZMAbstractError("ColumnsAreShell");
}

void TBaseFrmLVModel::SortList(int /*column*/)
{
    throw EZMAbstractError("SortList");
}

int TBaseFrmLVModel::ComparePIDLs(int /*column*/, const ItemIdList &/*a*/, const ItemIdList &/*b*/)
{
    throw EZMAbstractError("ComparePIDLs");
}

bool TBaseFrmLVModel::SetFocusedItem(int /*index*/, bool /*scrollToIt*/)
{
    throw EZMAbstractError("SetFocusedItem");
}

bool TBaseFrmLVModel::SetFocusedByPidl(const ItemIdList &/*list*/)
{
    throw EZMAbstractError("SetFocusedByPidl");
}

bool TBaseFrmLVModel::SetFocusedByFileName(const QString &/*name*/)
{
    throw EZMAbstractError("SetFocusedByFileName");
}

bool TBaseFrmLVModel::SetFocusedByCaption(const QString &/*caption*/)
{
    throw EZMAbstractError("SetFocusedByCaption");
}

bool TBaseFrmLVModel::SetFocusedByFullPath(const QString &/*path*/)
{
    throw EZMAbstractError("SetFocusedByFullPath");
}

int TBaseFrmLVModel::FindLVIndexByCaption(const QString &/*caption*/)
{
    throw EZMAbstractError("FindLVIndexByCaption");
}

int TBaseFrmLVModel::FindLVIndexByFileName(const QString &/*name*/)
{
    throw EZMAbstractError("FindLVIndexByFileName");
}

void TBaseFrmLVModel::DeselectAll()
{
    throw EZMAbstractError("DeselectAll");
}

void TBaseFrmLVModel::SelectAll(bool /*withFolders*/)
{
    throw EZMAbstractError("SelectAll");
}

void TBaseFrmLVModel::InvertSelection()
{
    throw EZMAbstractError("InvertSelection");
}

void TBaseFrmLVModel::DeselectByFilter()
{
    throw EZMAbstractError("DeselectByFilter");
}

void TBaseFrmLVModel::SelectByFilter()
{
    throw EZMAbstractError("SelectByFilter");
}

void TBaseFrmLVModel::InitFSItems(int /*startIndex*/, int /*endIndex*/)
{
    throw EZMAbstractError("InitFSItems");
}

QString TBaseFrmLVModel::ListviewGetText(int /*index*/, int /*column*/, int /*formatSizeSetting*/)
{
    throw EZMAbstractError("ListviewGetText");
}

void TBaseFrmLVModel::ListviewGetImageIndex(int /*index*/, int /*column*/, bool /*overlay*/, bool &/*ghosted*/, int &/*imageIndex*/)
{
    throw EZMAbstractError("ListviewGetImageIndex");
}

void TBaseFrmLVModel::ListViewDblClick()
{
    throw EZMAbstractError("ListViewDblClick");
}

void TBaseFrmLVModel::ListViewKeyDown(int /*key*/, Qt::KeyboardModifiers /*shift*/)
{
    throw EZMAbstractError("ListViewKeyDown");
}

void TBaseFrmLVModel::Back()
{
    throw EZMAbstractError("Back");
}

bool TBaseFrmLVModel::GenerateThumbnail(int /*index*/, bool /*allowIcons*/)
{
    throw EZMAbstractError("GenerateThumbnail");
}

void TBaseFrmLVModel::CreateRightIcone(int /*index*/)
{
    throw EZMAbstractError("CreateRightIcone");
}

QString TBaseFrmLVModel::GetHintText(int /*index*/)
{
    throw EZMAbstractError("GetHintText");
}

bool TBaseFrmLVModel::RenameItem(int /*index*/, const QString &/*newName*/)
{
    throw EZMAbstractError("RenameItem");
}

bool TBaseFrmLVModel::IsItemRenamable(int /*index*/)
{
    throw EZMAbstractError("IsItemRenamable");
}

QString TBaseFrmLVModel::GetDisplaynameForRenaming(int /*index*/)
{
    throw EZMAbstractError("GetDisplaynameForRenaming");
}

QString TBaseFrmLVModel::RenameRefusalText(int index)
{
    const PFSItem item = GetFSItem(index);
    return ZMText("ZMListCannotRename").arg(item ? item->DisplayName : QString());
}

QString TBaseFrmLVModel::CreateShortcut(int /*senderTag*/, const QString &/*filePath*/, const QString &/*fileName*/)
{
    throw EZMAbstractError("CreateShortcut");
}

int TBaseFrmLVModel::ContextMenuPopup(const QPoint &/*topLeft*/, bool /*forParentFolder*/, QObject * /*callback*/)
{
    throw EZMAbstractError("ContextMenuPopup");
}

void TBaseFrmLVModel::ShowProperties(bool /*forParentFolder*/)
{
    throw EZMAbstractError("ShowProperties");
}

bool TBaseFrmLVModel::CanCreateDir()
{
    throw EZMAbstractError("CanCreateDir");
}

bool TBaseFrmLVModel::CreateNewDir(const QString &/*newDirPath*/, const QString &/*newDirName*/)
{
    throw EZMAbstractError("CreateNewDir");
}

bool TBaseFrmLVModel::DirSize(int /*index*/)
{
    throw EZMAbstractError("DirSize");
}

TItemCapabilities TBaseFrmLVModel::GetItemCapabilities(int /*index*/)
{
    throw EZMAbstractError("GetItemCapabilities");
}

bool TBaseFrmLVModel::LaunchFileOperation(const ItemIdList &/*target*/, const TFileOpCallbacks &/*callbacks*/, const QList<ItemIdList> &/*items*/, TOperationBetweenFrames /*operationType*/, Qt::KeyboardModifiers /*shift*/, bool /*backGround*/, bool /*silent*/)
{
    throw EZMAbstractError("LaunchFileOperation");
}

bool TBaseFrmLVModel::LaunchFileOperation(const ItemIdList &/*target*/, const TFileOpCallbacks &/*callbacks*/, TOperationBetweenFrames /*operationType*/, bool /*backGround*/, bool /*silent*/, bool /*srcIsParentFolder*/)
{
    throw EZMAbstractError("LaunchFileOperation");
}

void TBaseFrmLVModel::GetDropEffectOnPath(const QMimeData * /*data*/, const TZMShiftState &/*shift*/, const QPoint &/*point*/, int &/*effect*/)
{
    throw EZMAbstractError("GetDropEffectOnPath");
}

void TBaseFrmLVModel::GetDropEffectOnItem(const QMimeData * /*data*/, int /*index*/, const TZMShiftState &/*shift*/, const QPoint &/*point*/, int &/*effect*/)
{
    throw EZMAbstractError("GetDropEffectOnItem");
}

QMimeData *TBaseFrmLVModel::CutItemsToClipboard()
{
    throw EZMAbstractError("CutItemsToClipboard");
}

QMimeData *TBaseFrmLVModel::CopyItemsToClipboard()
{
    throw EZMAbstractError("CopyItemsToClipboard");
}

void TBaseFrmLVModel::PasteItemFromClipboard(const QMimeData * /*data*/)
{
    throw EZMAbstractError("PasteItemFromClipboard");
}

QMimeData *TBaseFrmLVModel::BeginDrag()
{
    throw EZMAbstractError("BeginDrag");
}

void TBaseFrmLVModel::DoDrop(const QMimeData * /*data*/, const TZMShiftState &/*shift*/, const QPoint &/*point*/, int &/*effect*/, bool /*dragDropFromThisApp*/, const TFileOpCallbacks &/*callbacks*/)
{
    throw EZMAbstractError("DoDrop");
}

QStringList TBaseFrmLVModel::DoDropDataNoPIDL(const TDroppedData &/*data*/, const ItemIdList &/*target*/, QString * /*errorText*/)
{
    throw EZMAbstractError("DoDropDataNoPIDL");
}

int TBaseFrmLVModel::DragOverWichItem()
{
    throw EZMAbstractError("DragOverWichItem");
}

void TBaseFrmLVModel::DoDragOver(const QMimeData * /*data*/, const TZMShiftState &/*shift*/, const QPoint &/*point*/, int &/*effect*/)
{
    throw EZMAbstractError("DoDragOver");
}

void TBaseFrmLVModel::DoDragLeave()
{
    throw EZMAbstractError("DoDragLeave");
}

bool TBaseFrmLVModel::DoDragSourceOnDrop(Qt::DropAction /*dragType*/)
{
    throw EZMAbstractError("DoDragSourceOnDrop");
}

bool TBaseFrmLVModel::IsThisPathRelative(QString &/*path*/, bool /*mayRewrite*/)
{
    throw EZMAbstractError("IsThisPathRelative");
}

bool TBaseFrmLVModel::IsThisPathAbsolute(QString &/*path*/, bool /*mayRewrite*/)
{
    throw EZMAbstractError("IsThisPathAbsolute");
}

bool TBaseFrmLVModel::IsPathStillAvailable()
{
    throw EZMAbstractError("IsPathStillAvailable");
}

void TBaseFrmLVModel::WMCommonThreadCallback(TCommonThreadRequest * /*request*/)
{
    throw EZMAbstractError("WMCommonThreadCallback");
}

bool TBaseFrmLVModel::EnumeratePIDL(const ItemIdList &/*root*/, bool /*onlyFolder*/, bool /*showHidden*/, QList<ItemIdList> &/*lists*/)
{
    throw EZMAbstractError("EnumeratePIDL");
}

bool TBaseFrmLVModel::EnumeratePath(const QString &/*rootPath*/, bool /*onlyFolder*/, bool /*sorted*/, bool /*showHidden*/, QStringList &/*paths*/)
{
    throw EZMAbstractError("EnumeratePath");
}

bool TBaseFrmLVModel::HasSubFolder(const QString &/*path*/)
{
    throw EZMAbstractError("HasSubFolder");
}

void TBaseFrmLVModel::SetUpDirIcons(const QString &/*upIcon16*/, const QString &/*upIcon256*/)
{
    throw EZMAbstractError("SetUpDirIcons");
}

void TBaseFrmLVModel::LanguageHasChanged()
{
    throw EZMAbstractError("LanguageHasChanged");
}
