/*
 * Answers each cell query by looking the row up in the pane model at the time of the call, keeping
 * no copy of its own.
 */
#include "frmLV/uModelCells.h"

#include "frmLV/clsCommonFrmLVModel.h"
#include "platform/IconRegistry.h"
#include "Utils/uColorWord.h"

// The size format is read on each call, so a changed setting shows at the next query.
QString TModelCells::QueryText(int index, int column) { return FModel.ListviewGetText(index, column, FModel.SizeFormat); }

int TModelCells::QueryImageIndex(int index, int column, bool overlay, bool *ghosted)
{
    // Stays -1 for a row out of range (index 5 of 5 rows), which ImagePixmap turns into a null
    // pixmap.
    int image = -1;
    bool g = false;
    if (index >= 0 && index < FModel.Count())
        FModel.ListviewGetImageIndex(index, column, overlay, g, image);
    // Written even for a row out of range, so the caller's flag never keeps an old value.
    if (ghosted)
        *ghosted = g;
    return image;
}

QPixmap TModelCells::ImagePixmap(int imageIndex, int size)
{
    return imageIndex < 0 ? QPixmap() : IconRegistry::Instance().Pixmap(imageIndex, size);
}

bool TModelCells::QuerySelected(int index)
{
    // A row without an item counts as not selected.
    const PFSItem item = FModel.GetFSItem(index);
    return item && item->Selected;
}

bool TModelCells::QueryBolded(int index)
{
    const PFSItem item = FModel.GetFSItem(index);
    return item && item->Bolded;
}

bool TModelCells::QueryFolder(int index)
{
    const PFSItem item = FModel.GetFSItem(index);
    return item && item->IsFolder;
}

bool TModelCells::QueryUpDir(int index)
{
    const PFSItem item = FModel.GetFSItem(index);
    return item && item->IsUpDir;
}

bool TModelCells::QueryCompressed(int index)
{
    const PFSItem item = FModel.GetFSItem(index);
    return item && item->IsNTFSCompressed;
}

QColor TModelCells::QueryCustomColor(int index)
{
    if (index < 0 || index >= FModel.Count())
        return {};
    // clNone must be caught before the conversion: the invalid QColor tells the caller that the
    // row has no colour of its own.
    const TColor value = FModel.GetItemTextColor(index);
    return value == clNone ? QColor() : ColorWordToQColor(value);
}

void TModelCells::QueryInitItem(int index) { FModel.InitFSItems(index, index); }

const void *TModelCells::QueryRowRecord(int index) { return FModel.GetFSItem(index); }
