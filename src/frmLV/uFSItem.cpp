#include "frmLV/uFSItem.h"

void PrepareHandlerEntryForListing(TFSItem &item, const QString &nameText)
{
    if (item.FileData.dwFileAttributes == 0)
        item.FileData.dwFileAttributes = FILE_ATTRIBUTE_NORMAL;
    item.FileData.nFileSize = quint64(std::max<qint64>(item.UnpSize, 0));
    item.FileData.cFileName = nameText;
    item.FullID = ItemIdList();
}
