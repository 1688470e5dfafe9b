#pragma once
// The icon and thumbnail views (vmIcon, vmThumbs): equal cells in rows, each
// painted from the frame's queries: a large icon above the wrapped name, or the
// item's thumbnail with its small icon over the top right corner and the name
// on one line below.
#include "frmLV/clsLVItemViewSync.h"
#include "frmLV/uLVHostedView.h"

#include <QListView>
#include <QStyledItemDelegate>

class TfrmSmartViewSync;

class TZMSmartView : public TLVHostedView<QListView>
{
public:
    TZMSmartView(TfrmSmartViewSync *owner, TLVViewHost *frame, QWidget *parent);

protected:
    bool OwnKey(QKeyEvent *e) override;

private:
    TfrmSmartViewSync *FOwner;
};

class TLVCellDelegate : public QStyledItemDelegate
{
public:
    TLVCellDelegate(const TfrmSmartViewSync *owner, QObject *parent);
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    void PaintName(QPainter *p, const QRect &cell, const QString &text, const QFont &font) const;
    const TfrmSmartViewSync *FOwner;
};

class TfrmSmartViewSync : public TLVItemViewSync
{
public:
    TfrmSmartViewSync(TLVViewHost *frame, QWidget *parent, TLVItemModel *model);

    TZMSmartView *Cells() const { return FCells; }
    TLVViewMode Mode() const { return FMode; }
    QSize CellSize() const { return FCellSize; }
    // The cell sizes of vmIcon and vmThumbs; other modes are not this view's.
    void ApplyViewMode(TLVViewMode mode) override;
    QRect GetLabelRect(int index) const override;
    // Ctrl+Up/Down: the vertical scroll position moves by pixels, inside its range.
    void ScrollVertically(int dy);

private:
    TZMSmartView *FCells;
    TLVCellDelegate *FDelegate;
    TLVViewMode FMode = vmIcon;
    QSize FCellSize;
};

// The lines a text takes in a rectangle, word-wrapped and cut with an ellipsis
// on its last line when it does not fit.
QStringList WrappedElidedLines(const QString &text, const QFont &font, const QSize &room);
