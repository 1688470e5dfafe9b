#pragma once
// The list view (vmList): names with their small icons flowing top to bottom
// in columns, no header. Every entry is painted from the frame's queries; the
// Qt view keeps only the current row.
#include "frmLV/clsLVItemViewSync.h"
#include "frmLV/uLVHostedView.h"

#include <QListView>
#include <QStyledItemDelegate>

class TfrmLVListViewSync;

class TZMListView : public TLVHostedView<QListView>
{
public:
    TZMListView(TfrmLVListViewSync *owner, TLVViewHost *frame, QWidget *parent);

protected:
    bool OwnKey(QKeyEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void timerEvent(QTimerEvent *e) override;

private:
    TfrmLVListViewSync *FOwner;
};

class TLVListDelegate : public QStyledItemDelegate
{
public:
    TLVListDelegate(const TfrmLVListViewSync *owner, QObject *parent);
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    const TfrmLVListViewSync *FOwner;
};

class TfrmLVListViewSync : public TLVItemViewSync
{
public:
    TfrmLVListViewSync(TLVViewHost *frame, QWidget *parent, TLVItemModel *model);

    TZMListView *List() const { return FList; }
    void ApplyViewMode(TLVViewMode mode) override;
    QRect GetLabelRect(int index) const override;
    void MakeVisible(int index, bool partial) override;

    // Completes the records of the items first .. last before they are shown;
    // nothing when the range is not inside the list.
    void DataHint(int first, int last) const;
    // The entries' indentation in small-icon widths (the check box's room); at least 1.
    void SetIndentation(int steps);
    int Indentation() const { return FIndentation; }
    int IndentWidth() const;
    int RowHeight() const;
    // An entry's own width: indentation, icon and name in the font.
    int EntryWidth(int index, const QFont &font) const;
    // Scrolls by pixels, as Ctrl and an arrow key do.
    void ScrollBy(int dx, int dy);
    // The entry asked to be brought into sight before the layout reached it
    // is scrolled to once it has a place.
    void ShowAwaitedEntry();

private:
    // The entry's label: its bounds past the indentation and the icon.
    QRect LabelBounds(int index) const;
    TZMListView *FList;
    TLVListDelegate *FDelegate;
    int FIndentation = 2;
    int FAwaitedVisible = -1;
};
