#pragma once
// The pane model's part that answers the views' cell queries: a painted cell
// asks the model's row (its text, icon, states and colour) through it, and
// the views hold it, not the model.
#include "frmLV/uLVItemQueries.h"

class TCommonFrmLVModel;

class TModelCells final : public TLVItemQueries
{
public:
    explicit TModelCells(TCommonFrmLVModel &model) : FModel(model) {}

    QString QueryText(int index, int column) override;
    int QueryImageIndex(int index, int column, bool overlay, bool *ghosted) override;
    QPixmap ImagePixmap(int imageIndex, int size) override;
    bool QuerySelected(int index) override;
    bool QueryBolded(int index) override;
    bool QueryFolder(int index) override;
    bool QueryUpDir(int index) override;
    bool QueryCompressed(int index) override;
    QColor QueryCustomColor(int index) override;
    void QueryInitItem(int index) override;
    const void *QueryRowRecord(int index) override;

private:
    TCommonFrmLVModel &FModel;
};
