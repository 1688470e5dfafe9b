#pragma once
// The one Qt item model of a pane's list area. It holds no items: it knows the
// item count and the column set, and answers every cell by asking its query
// interface (the pane's list model) with the item's index. Every view of the
// frame shares it, so the pane's items and their selection marks exist once,
// in the list model.
#include "frmLV/uLVViewTypes.h"

#include <QAbstractTableModel>
#include <QVector>

class TLVItemQueries;

class TLVItemModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    // The queries are not owned; none answers every cell empty.
    TLVItemModel(TLVItemQueries *queries, QObject *parent);
    void SetQueries(TLVItemQueries *queries);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // The only bulk operation: every row is asked again.
    int ItemsCount() const { return FCount; }
    void SetItemsCount(int count);
    void InsertItems(int first, int count);
    void RemoveItems(int first, int count);

    void SetColumns(const QVector<TLVColumn> &columns);
    const QVector<TLVColumn> &Columns() const { return FColumns; }
    void SetColumnWidth(int column, int width);
    void SetColumnVisible(int column, bool visible);
    void SetColumnPosition(int column, int position);
    void SetSortingHeaderIcon(int column, int imageIndex);

    // Repaint requests: the views re-query the item's cells.
    void ItemChanged(int index);
    void AllChanged();

private:
    TLVItemQueries *FQueries;
    int FCount = 0;
    QVector<TLVColumn> FColumns;
    int FSortColumn = -1;
    int FSortImage = -1;
};
