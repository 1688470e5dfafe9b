#pragma once
// What a view of a pane's list area needs of the frame that holds it, and the
// adapter the frame drives each view through. The views know the frame only
// through these interfaces: the painting rules every view shares (colours,
// fonts, icons, check boxes, the cells' texts) and the input they hand over.
#include "frmLV/uLVViewTypes.h"

#include <QColor>
#include <QFont>
#include <QPoint>
#include <QRect>
#include <QString>

class QAbstractItemView;
class QKeyEvent;
class QMouseEvent;
class QPainter;
class TLVItemModel;

// Adapter over one control: hides the differences of the views from the frame.
// Coordinates are client coordinates of the control (its viewport).
class TfrmLVSyncBase
{
public:
    virtual ~TfrmLVSyncBase() = default;
    virtual QAbstractItemView *Control() const = 0;
    virtual int FocusedItemIndex() const = 0;
    virtual void SetFocusedItemIndex(int index) = 0;
    virtual QPoint OffsetXY() const = 0;
    virtual void SetOffsetXY(const QPoint &offset) = 0;
    virtual void ApplyViewMode(TLVViewMode mode) = 0;
    virtual void RepaintItem(int index) = 0;
    virtual void RepaintAll() = 0;
    virtual QRect GetDisplayRect(int index) const = 0;
    virtual int GetItemAt(int x, int y) const = 0;
    virtual void MakeVisible(int index, bool partial) = 0;
    virtual void SetVertOffset(int y) = 0;
    virtual void BeginUpdate() = 0;
    virtual void EndUpdate() = 0;
    virtual QPoint ClientToScreen(const QPoint &p) const = 0;
    virtual QPoint ScreenToClient(const QPoint &p) const = 0;
    // Rectangle for the rename editor, in the control's widget coordinates.
    virtual QRect GetLabelRect(int index) const = 0;
};

// How one item is drawn.
struct TLVItemLook
{
    QColor Background; // invalid: leave the control's background
    QColor Text;
    QFont Font;
};

// The painting rules every view shares, and the cells they paint.
class TLVPaintRules
{
public:
    virtual ~TLVPaintRules() = default;
    virtual TLVItemModel *ItemModel() const = 0;
    virtual TLVViewMode ViewMode() const = 0;
    virtual bool IsViewModeWithThumbs() const = 0;
    virtual bool ShowGridLines() const = 0;
    virtual int ThumbnailSize() const = 0;
    virtual int ScaledPx(int px) const = 0;
    // Width a row of the large details mode takes.
    virtual int RowWidth() const = 0;
    // Folders are underlined in the name column only (withUnderline).
    virtual TLVItemLook ItemLook(int index, bool oddRow, const QFont &baseFont, bool withUnderline = true) const = 0;
    // Draws an image of the shared image lists; ghosted images are blended.
    virtual void DrawImage(QPainter *p, const QRect &r, int imageIndex, int overlayIndex, bool ghosted) const = 0;
    virtual void DrawCheckBox(QPainter *p, const QRect &displayRect, int index) const = 0;
    // The thumbnail of an item, and what the pane paints over a cell.
    virtual void DrawThumbnail(int index, const QRect &square, QPainter *p) const = 0;
    virtual void DrawAfterCell(int index, QPainter *p, const QRect &cell, int column) const = 0;
    virtual QString QueryText(int index, int column) const = 0;
    // The item's description the pane gives for the large details rows; empty: none.
    virtual QString QueryTooltip(int index) const = 0;
    virtual int QueryImageIndex(int index, int column, bool overlay, bool *ghosted) const = 0;
    virtual void QueryInitItem(int index) const = 0;
};

// The input a view hands to its frame (true = consumed).
class TLVViewInput
{
public:
    virtual ~TLVViewInput() = default;
    virtual bool ViewMouseDown(QMouseEvent *e) = 0;
    virtual bool ViewMouseMove(QMouseEvent *e) = 0;
    virtual bool ViewMouseUp(QMouseEvent *e) = 0;
    // The pointer left the view's client area.
    virtual void ViewMouseLeave() = 0;
    virtual bool ViewClick(const QPoint &pos, Qt::KeyboardModifiers mods) = 0;
    virtual bool ViewDblClick(const QPoint &pos, Qt::KeyboardModifiers mods) = 0;
    virtual bool ViewContextPopup(const QPoint &pos, Qt::KeyboardModifiers mods) = 0;
    virtual bool ViewKeyDown(QKeyEvent *e) = 0;
    virtual bool ViewCharInput(const QString &text) = 0;
    virtual void ViewFocusIn() = 0;
    virtual void ViewFocusOut() = 0;
    virtual void ViewFocusChanged(int oldIndex, int newIndex) = 0;
    virtual void ViewHeaderClicked(int column, Qt::MouseButton button, Qt::KeyboardModifiers mods,
                                   const QPoint &pos) = 0;
    virtual void ViewColumnResized(int column, int newWidth) = 0;
    virtual void ViewInfotip(int index) = 0;
    // A wheel step scrolled the view.
    virtual void ViewWheelScrolled() = 0;
};

// The frame as a view sees it.
class TLVViewHost : public TLVPaintRules, public TLVViewInput
{
};
