#pragma once
// What the Qt item model of a pane's list area asks about the items, cell by
// cell. The view frame implements it (answering from the pane's list model);
// the model knows only this interface, not the frame widget. Indexes out of
// range answer false, -1, an invalid colour or an empty text.
#include <QColor>
#include <QPixmap>
#include <QString>

class TLVItemQueries
{
public:
    virtual ~TLVItemQueries() = default;

    virtual QString QueryText(int index, int column) const = 0;
    virtual QString QueryTooltip(int index) const = 0;
    // Index in the shared image lists; the overlay's when overlay is set.
    virtual int QueryImageIndex(int index, int column, bool overlay, bool *ghosted) const = 0;
    virtual QPixmap ImagePixmap(int imageIndex, int size) const = 0;
    virtual bool QuerySelected(int index) const = 0;
    virtual bool QueryBolded(int index) const = 0;
    virtual bool QueryFolder(int index) const = 0;
    virtual bool QueryUpDir(int index) const = 0;
    virtual bool QueryCompressed(int index) const = 0;
    virtual QColor QueryCustomColor(int index) const = 0;
};
