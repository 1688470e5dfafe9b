/*
 * Serves list cells and headers to Qt views from a row count and a column set, fetching each cell
 * value from the query interface when a view asks for it. Changes of the count are announced as
 * rows added or removed, while a new column set resets the model. As no cell value is cached here,
 * a changed item needs only a dataChanged signal, after which the views ask again.
 */
#include "frmLV/clsLVItemModel.h"

#include "frmLV/uLVItemQueries.h"
#include "platform/uPathBytes.h"

#include <QIcon>

TLVItemModel::TLVItemModel(TLVItemQueries *queries, QObject *parent)
    : QAbstractTableModel(parent), FQueries(queries)
{
}

// The row count is left as it was, so a source with another number of items also needs
// SetItemsCount; until then the views ask it for the old rows.
void TLVItemModel::SetQueries(TLVItemQueries *queries)
{
    FQueries = queries;
    AllChanged();
}

int TLVItemModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : FCount;
}

int TLVItemModel::columnCount(const QModelIndex &parent) const
{
    // At least one column is reported even before SetColumns, so index(row, 0) stays valid and the
    // dataChanged ranges, which end at columnCount() - 1, end at 0 and not at -1.
    return parent.isValid() ? 0 : qMax<int>(1, FColumns.size());
}

QVariant TLVItemModel::data(const QModelIndex &index, int role) const
{
    // A row at or past the count is answered empty and never reaches the queries.
    if (!index.isValid() || index.row() >= FCount || !FQueries)
        return {};
    const int row = index.row();
    const int col = index.column();
    switch (role) {
    case Qt::DisplayRole: // undecodable bytes of a name show as the replacement character
        return ZMPathForDisplay(FQueries->QueryText(row, col));
    case Qt::EditRole:
        // The text exactly as the queries give it, without the replacement made for display, so a
        // name with undecodable bytes can still be read unaltered through this role.
        return FQueries->QueryText(row, col);
    case Qt::DecorationRole: {
        if (col != 0)
            return {};
        const int image = FQueries->QueryImageIndex(row, 0, false, nullptr);
        const QPixmap pm = FQueries->ImagePixmap(image, 16);
        return pm.isNull() ? QVariant() : QVariant(QIcon(pm));
    }
    case Qt::TextAlignmentRole:
        // The single column reported while FColumns is empty has no entry to read, hence the bound
        // check.
        return col < FColumns.size() ? QVariant(int(FColumns[col].Alignment | Qt::AlignVCenter)) : QVariant();
    case ZMRole::Selected:
        return FQueries->QuerySelected(row);
    case ZMRole::Bolded:
        return FQueries->QueryBolded(row);
    case ZMRole::Folder:
        return FQueries->QueryFolder(row);
    case ZMRole::UpDir:
        return FQueries->QueryUpDir(row);
    case ZMRole::Compressed:
        return FQueries->QueryCompressed(row);
    case ZMRole::CustomColor:
        return FQueries->QueryCustomColor(row);
    case ZMRole::ImageIndex:
        return FQueries->QueryImageIndex(row, col, false, nullptr);
    case ZMRole::OverlayIndex:
        return FQueries->QueryImageIndex(row, col, true, nullptr);
    case ZMRole::Ghosted: {
        // The state comes back through the last argument and the image index is dropped; false is
        // the answer if the query leaves it alone.
        bool ghosted = false;
        FQueries->QueryImageIndex(row, col, false, &ghosted);
        return ghosted;
    }
    default:
        return {};
    }
}

QVariant TLVItemModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= FColumns.size())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return FColumns[section].Caption;
    case Qt::TextAlignmentRole:
        return int(FColumns[section].Alignment | Qt::AlignVCenter);
    case Qt::DecorationRole:
        // The sort picture takes the place of the column's own image. With FSortColumn 2 and
        // FSortImage 5, section 2 shows image 5 and the others their own; a negative index or a
        // null pixmap falls back to the column's image.
        if (section == FSortColumn && FSortImage >= 0 && FQueries) {
            const QPixmap pm = FQueries->ImagePixmap(FSortImage, 16);
            if (!pm.isNull())
                return QIcon(pm);
        }
        return FColumns[section].Image.isNull() ? QVariant() : QVariant(FColumns[section].Image);
    default:
        return {};
    }
}

Qt::ItemFlags TLVItemModel::flags(const QModelIndex &index) const
{
    // Selection belongs to the pane's items; the views only keep a current row.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemNeverHasChildren : Qt::NoItemFlags;
}

void TLVItemModel::SetItemsCount(int count)
{
    count = qMax(0, count);
    // Rows are added or removed at the end rather than the model reset: the
    // views keep their columns, and a list that grows keeps focus and scroll.
    const int kept = qMin(FCount, count);
    // Going from 10 to 7 removes rows 7 to 9, going from 7 to 10 inserts them; both then report
    // rows 0 to 6 as changed. FCount has to change between the begin and end calls, because views
    // read rowCount() when the end call signals them.
    if (count < FCount) {
        beginRemoveRows({}, count, FCount - 1);
        FCount = count;
        endRemoveRows();
    } else if (count > FCount) {
        beginInsertRows({}, FCount, count - 1);
        FCount = count;
        endInsertRows();
    }
    if (kept > 0)
        emit dataChanged(index(0, 0), index(kept - 1, columnCount() - 1));
}

// The queries must already know the new items, since views may ask for them as soon as the rows
// are announced. A first equal to the count appends; a position outside the list is ignored.
void TLVItemModel::InsertItems(int first, int count)
{
    if (count <= 0 || first < 0 || first > FCount)
        return;
    beginInsertRows({}, first, first + count - 1);
    FCount += count;
    endInsertRows();
}

void TLVItemModel::RemoveItems(int first, int count)
{
    if (count <= 0 || first < 0 || first + count > FCount)
        return;
    beginRemoveRows({}, first, first + count - 1);
    FCount -= count;
    endRemoveRows();
}

void TLVItemModel::SetColumns(const QVector<TLVColumn> &columns)
{
    beginResetModel();
    FColumns = columns;
    // The old sort section means nothing in the new set, so SetSortingHeaderIcon has to be called
    // after this, not before.
    FSortColumn = -1;
    endResetModel();
}

// Only the stored column record changes here, as in the two setters below; no signal goes out, so
// a view does not follow by itself.
void TLVItemModel::SetColumnWidth(int column, int width)
{
    if (column >= 0 && column < FColumns.size())
        FColumns[column].Width = width;
}

void TLVItemModel::SetColumnVisible(int column, bool visible)
{
    if (column >= 0 && column < FColumns.size())
        FColumns[column].Visible = visible;
}

void TLVItemModel::SetColumnPosition(int column, int position)
{
    if (column >= 0 && column < FColumns.size())
        FColumns[column].Position = position;
}

void TLVItemModel::SetSortingHeaderIcon(int column, int imageIndex)
{
    FSortColumn = column;
    FSortImage = imageIndex;
    // All sections are announced, because the previous sort column has to lose its picture as
    // well.
    if (!FColumns.isEmpty())
        emit headerDataChanged(Qt::Horizontal, 0, FColumns.size() - 1);
}

void TLVItemModel::ItemChanged(int index)
{
    if (index < 0 || index >= FCount)
        return;
    emit dataChanged(this->index(index, 0), this->index(index, columnCount() - 1));
}

void TLVItemModel::AllChanged()
{
    if (FCount > 0)
        emit dataChanged(index(0, 0), index(FCount - 1, columnCount() - 1));
}
