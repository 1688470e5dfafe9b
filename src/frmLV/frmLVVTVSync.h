#pragma once
// The details view: a tree view over the frame's shared item model, in its two
// modes (vmReport: one row per item with the column set; vmReportLarge: one wide
// column with the thumbnail and a multi-line description).
#include "frmLV/clsZMColumnHeader.h"
#include "frmLV/uLVViewHost.h"

#include <QStyledItemDelegate>
#include <QTreeView>

class TLVItemModel;

class TZMDetailsTree : public QTreeView
{
    Q_OBJECT
public:
    TZMDetailsTree(TLVViewHost *frame, QWidget *parent);
    void keyboardSearch(const QString &) override {} // the frame's type-ahead searches

protected:
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void contextMenuEvent(QContextMenuEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void drawRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool viewportEvent(QEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    TLVViewHost *FFrame;
    QPoint FPressPos;
    Qt::MouseButton FPressButton = Qt::NoButton;
    // A menu asked for by a right press opens at the release: a right-button
    // drag paints a selection first.
    bool FContextMenuAtRelease = false;
};

// Paints the cells of both details modes by the frame's drawing rules.
class TLVDetailsDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    TLVDetailsDelegate(const TLVPaintRules *rules, QObject *parent);
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void SetRowHeight(int h) { FRowHeight = h; }
    int RowHeight() const { return FRowHeight; }
    // Left part of column 0 kept free for the check box.
    int CheckIndent() const;

private:
    void PaintReportCell(QPainter *p, const QStyleOptionViewItem &option, int row, int col,
                         const TLVItemLook &look) const;
    void PaintLargeCell(QPainter *p, const QStyleOptionViewItem &option, int row,
                        const TLVItemLook &look) const;
    const TLVPaintRules *FFrame;
    int FRowHeight = 20;
};

class TfrmLVVTVSync;

// The header of the details view as the column model sees it: columns added
// inside an update bracket reach the item model together.
class TLVHeaderColumns : public TColumnHeaderView
{
public:
    explicit TLVHeaderColumns(TfrmLVVTVSync *owner) : FOwner(owner) {}
    int ColumnCount() const override;
    int ColumnPosition(int column) const override;
    void BeginUpdate() override;
    void EndUpdate() override;
    void ClearColumns() override;
    void AddColumn(const TColumnSpec &spec) override;
    void SetColumnHidden(int column, bool hidden) override;
    int TextWidth(const QString &text) const override;
    int ScaledPx(int pixelsAt96Dpi) const override;
    bool InUpdate() const { return FUpdateCount > 0; }

private:
    void Flush();
    TfrmLVVTVSync *FOwner;
    int FUpdateCount = 0;
    bool FPendingValid = false;
    QVector<TLVColumn> FPending;
};

class TfrmLVVTVSync : public TfrmLVSyncBase
{
public:
    // The views are children of parent; frame is the frame they report to.
    TfrmLVVTVSync(TLVViewHost *frame, QWidget *parent, TLVItemModel *model);
    ~TfrmLVVTVSync() override;

    QAbstractItemView *Control() const override;
    TZMDetailsTree *Tree() const { return FTree; }
    TLVDetailsDelegate *Delegate() const { return FDelegate; }
    int FocusedItemIndex() const override;
    void SetFocusedItemIndex(int index) override;
    QPoint OffsetXY() const override;
    void SetOffsetXY(const QPoint &offset) override;
    void ApplyViewMode(TLVViewMode mode) override;
    void RepaintItem(int index) override;
    void RepaintAll() override;
    QRect GetDisplayRect(int index) const override;
    int GetItemAt(int x, int y) const override;
    void MakeVisible(int index, bool partial) override;
    void SetVertOffset(int y) override;
    void BeginUpdate() override;
    void EndUpdate() override;
    QPoint ClientToScreen(const QPoint &p) const override;
    QPoint ScreenToClient(const QPoint &p) const override;
    QRect GetLabelRect(int index) const override;

    // Re-applies the model's column set to the header (widths, visibility, order).
    void ApplyColumns();
    TLVHeaderColumns *HeaderColumns() { return &FHeaderColumns; }
    void SetColumnModel(TZMColumnHeader *columns) { FColumnModel = columns; }
    TLVItemModel *ItemModel() const { return FModel; }
    TLVViewHost *Frame() const { return FFrame; }
    int ReportRowHeight() const;
    int TotalColumnWidth() const;
    int MinimumColumnWidth(int column) const;

private:
    TLVViewHost *FFrame;
    TLVItemModel *FModel;
    TZMDetailsTree *FTree;
    TLVDetailsDelegate *FDelegate;
    TLVViewMode FMode = vmReport;
    int FUpdateCount = 0;
    TLVHeaderColumns FHeaderColumns{this};
    TZMColumnHeader *FColumnModel = nullptr;
};
