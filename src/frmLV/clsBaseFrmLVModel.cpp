#include "frmLV/clsBaseFrmLVModel.h"

#include <utility>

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
