#include "frmLV/uLocationSource.h"

#include "lang/uLang.h"

QString TLocationSource::NotSupportedText() { return ZMText("ZMLocationNotSupported"); }

bool TLocationSource::OpenFolderID(const ItemIdList & /*list*/, ItemIdList & /*focus*/) { return OpenFolder(QString()); }

ItemIdList TLocationSource::FolderID() const { return {}; }

bool TLocationSource::OpenFallbackFolder(ItemIdList & /*focus*/) { return false; }

TLocationFolderView TLocationSource::FolderView()
{
    TLocationFolderView view;
    view.DisplayName = view.Address = FolderText();
    return view;
}

QString TLocationSource::ItemHint(PFSItem /*item*/) { return {}; }

int TLocationSource::ItemIconIndex(PFSItem /*item*/) { return -1; }

TLocationColumnKind TLocationSource::ColumnKind(int /*column*/) { return TLocationColumnKind::Text; }

QString TLocationSource::SortText(PFSItem item, int column)
{
    return column == 0 ? item->DisplayName : ItemText(item, column, 0);
}

quint64 TLocationSource::SortDate(PFSItem item, int /*column*/) { return item->FileData.ftLastWriteTime; }

qint64 TLocationSource::SortSize(PFSItem item, int /*column*/)
{
    return item->IsFolder ? LVSizeFolder : qint64(item->FileData.nFileSize);
}

QString TLocationSource::ParentFolder() const { return {}; }

TLocationAnswer TLocationSource::Rename(PFSItem /*item*/, const QString & /*newName*/)
{
    return TLocationAnswer::Refused(NotSupportedText());
}

QString TLocationSource::NameForRenaming(PFSItem item) { return item->DisplayName; }

TLocationAnswer TLocationSource::CreateFolder(const QString & /*name*/)
{
    return TLocationAnswer::Refused(NotSupportedText());
}

TLocationAnswer TLocationSource::RunItem(PFSItem /*item*/) { return TLocationAnswer::Refused(NotSupportedText()); }

TLocationAnswer TLocationSource::LaunchOperation(const TLocationOperation & /*operation*/,
                                                const TFileOpCallbacks & /*callbacks*/)
{
    return TLocationAnswer::Refused(NotSupportedText());
}
