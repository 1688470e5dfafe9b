#pragma once
// What the Qt item model of a pane's list area asks about the items, cell by
// cell. The pane's list model answers (from its items and its location); the
// item model knows only this interface. Indexes out of range answer false, -1,
// an invalid colour or an empty text. A query may complete an item's record
// the first time it is shown, hence not const.
#include <QColor>
#include <QPixmap>
#include <QString>

class TLVItemQueries
{
public:
    virtual ~TLVItemQueries() = default;

    virtual QString QueryText(int index, int column) = 0;
    // Index in the shared image lists; the overlay's when overlay is set.
    virtual int QueryImageIndex(int index, int column, bool overlay, bool *ghosted) = 0;
    virtual QPixmap ImagePixmap(int imageIndex, int size) = 0;
    virtual bool QuerySelected(int index) = 0;
    virtual bool QueryBolded(int index) = 0;
    virtual bool QueryFolder(int index) = 0;
    virtual bool QueryUpDir(int index) = 0;
    virtual bool QueryCompressed(int index) = 0;
    virtual QColor QueryCustomColor(int index) = 0;
    // Completes the records of the items about to be painted.
    virtual void QueryInitItem(int index) = 0;
    // What stands at a row, the same wherever the rows are ordered (null:
    // out of range or not told): work that goes on over several events sees
    // by it that the rows were ordered anew meanwhile.
    virtual const void *QueryRowRecord(int /*index*/) { return nullptr; }
};
