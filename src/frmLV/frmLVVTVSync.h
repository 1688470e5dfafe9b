#pragma once
// The details view: a tree view over the frame's shared item model, in its two
// modes (vmReport: one row per item with the column set; vmReportLarge: one wide
// column with the thumbnail and a multi-line description).
#include "frmLV/clsLVItemViewSync.h"
#include "frmLV/clsZMColumnHeader.h"
#include "frmLV/uLVHostedView.h"
#include "frmLV/uLVViewHost.h"

#include <QHeaderView>
#include <QStyledItemDelegate>
#include <QTreeView>

class TLVItemModel;

// The details view's column captions: the caption under the pointer is drawn
// hot and the one held down by the left button pressed (the style gives
// both looks from the states set here).
class TZMDetailsHeader : public QHeaderView
{
public:
    explicit TZMDetailsHeader(QWidget *parent);

protected:
    void initStyleOptionForIndex(QStyleOptionHeader *option, int logicalIndex) const override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    bool viewportEvent(QEvent *e) override;

private:
    // The caption at the point; -1 on a divider (where a press resizes) and past the last one.
    int CaptionAt(const QPoint &pos) const;
    void SetLook(int &field, int section);

    int FHot = -1;
    int FPressed = -1;
};

class TZMDetailsTree : public TLVHostedView<QTreeView>
{
public:
    TZMDetailsTree(TLVViewHost *frame, QWidget *parent);

protected:
    void drawRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void resizeEvent(QResizeEvent *e) override;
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
    // Room a cell of the column keeps before its text.
    int TextIndent(int col) const;
    // The text beside a large row's thumbnail, one line per "\n".
    QString LargeDescription(int row) const;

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

class TfrmLVVTVSync : public TLVItemViewSync
{
public:
    // The views are children of parent; frame is the frame they report to.
    TfrmLVVTVSync(TLVViewHost *frame, QWidget *parent, TLVItemModel *model);
    ~TfrmLVVTVSync() override;

    TZMDetailsTree *Tree() const { return FTree; }
    TLVDetailsDelegate *Delegate() const { return FDelegate; }
    void ApplyViewMode(TLVViewMode mode) override;
    void RepaintItem(int index) override;
    QRect GetDisplayRect(int index) const override;
    int GetItemAt(int x, int y) const override;
    void MakeVisible(int index, bool partial) override;
    QRect GetLabelRect(int index) const override;

    // Re-applies the model's column set to the header (widths, visibility, order).
    void ApplyColumns();
    TLVHeaderColumns *HeaderColumns() { return &FHeaderColumns; }
    void SetColumnModel(TZMColumnHeader *columns) { FColumnModel = columns; }
    int ReportRowHeight() const;
    int TotalColumnWidth() const;
    int MinimumColumnWidth(int column) const;

private:
    TZMDetailsTree *FTree;
    TLVDetailsDelegate *FDelegate;
    TLVViewMode FMode = vmReport;
    TLVHeaderColumns FHeaderColumns{this};
    TZMColumnHeader *FColumnModel = nullptr;
};
