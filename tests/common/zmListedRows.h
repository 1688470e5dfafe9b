#pragma once
// Where a list shows a file, for tests that wait for an item to come or go.
// The model's own look-ups answer with the focused row when no item matches,
// which a wait for "listed" cannot tell from a match; these answer -1.
#include "frmLV/clsCommonFrmLVModel.h"

#include <QString>

namespace ZMTest {

// The first row whose file name is the one given (the up-folder row included,
// as the model compares), or -1.
inline int ListedRowOfFile(TCommonFrmLVModel *model, const QString &name)
{
    const QList<PFSItem> &items = model->ShownItems();
    for (qsizetype i = 0; i < items.size(); ++i)
        if (items.at(i)->FileData.cFileName == name)
            return int(i);
    return -1;
}

// The first row whose caption (the name shown) is the one given, or -1.
inline int ListedRowOfCaption(TCommonFrmLVModel *model, const QString &caption)
{
    const QList<PFSItem> &items = model->ShownItems();
    for (qsizetype i = 0; i < items.size(); ++i)
        if (items.at(i)->DisplayName == caption)
            return int(i);
    return -1;
}

} // namespace ZMTest
