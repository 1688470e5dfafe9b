/*
 * Presents a list of files and their computed hash values as a two-level Qt item tree. An entry of
 * FInputs is a top-level row and its Hashes are the child rows; a child's internal id carries the
 * file index + 1, from which parent, data and FileIndexOf find the file. Reset starts a run,
 * SetFileResults fills in one file, and Sort reorders FInputs itself, so file indexes held
 * elsewhere go stale after it. Changes of rows sit between Qt's begin and end calls, which views
 * need to stay in step.
 */
#include "hashdup/uHashResultsModel.h"

#include "hashdup/uHashFiles.h"
#include "lang/uLang.h"

#include <algorithm>

namespace {
// Internal id of a child row: its file index + 1; top-level rows have 0.
constexpr quintptr TopLevel = 0;
} // namespace

THashResultsModel::THashResultsModel(QObject *parent) : QAbstractItemModel(parent) {}

void THashResultsModel::Reset(const QList<THashAlgo> &tableOrderColumns, const QStringList &files)
{
    beginResetModel();
    FColumns = tableOrderColumns;
    FInputs.clear();
    for (const QString &path : files) {
        THashInput input;
        input.FileToHash = path;
        FInputs.append(input);
    }
    FVirusTotalFetched = false;
    endResetModel();
}

void THashResultsModel::Clear() { Reset(FColumns, {}); }

void THashResultsModel::SetFileResults(int index, const THashResultArray &results, const QString &error)
{
    if (index < 0 || index >= FInputs.size())
        return;
    const QModelIndex parentIndex = this->index(index, 0);
    // Old rows are removed and new ones inserted as two steps, each skipped when there is nothing
    // to do, because a range from 0 to -1 is not valid for Qt.
    if (!FInputs[index].Hashes.isEmpty()) {
        beginRemoveRows(parentIndex, 0, int(FInputs[index].Hashes.size()) - 1);
        FInputs[index].Hashes.clear();
        endRemoveRows();
    }
    FInputs[index].ErrorMsg = error;
    if (!results.isEmpty()) {
        beginInsertRows(parentIndex, 0, int(results.size()) - 1);
        FInputs[index].Hashes = results;
        endInsertRows();
    }
    // The file's own row shows the values in its algorithm columns and the error as a tooltip, so
    // it is repainted as well.
    FileChanged(index);
}

void THashResultsModel::FileChanged(int index)
{
    if (index >= 0 && index < FInputs.size())
        emit dataChanged(this->index(index, 0), this->index(index, columnCount() - 1));
}

void THashResultsModel::SetVirusTotalFetched(bool fetched)
{
    // The flag decides whether data hands out the column's pictures, hence the repaint of that
    // column for all files.
    FVirusTotalFetched = fetched;
    if (!FInputs.isEmpty())
        emit dataChanged(index(0, colVirusTotal), index(int(FInputs.size()) - 1, colVirusTotal));
}

int THashResultsModel::FileIndexOf(const QModelIndex &index) const
{
    if (!index.isValid())
        return -1;
    // A child with id 3 belongs to file 2.
    return index.internalId() == TopLevel ? index.row() : int(index.internalId()) - 1;
}

void THashResultsModel::Sort(int column, bool descending)
{
    // Gives a result below, equal to or above zero. An algorithm column compares the values as
    // text, so files without a value come first in ascending order.
    const auto compare = [&](const THashInput &a, const THashInput &b) -> int {
        const QString nameA = HashFileNamePart(a.FileToHash), nameB = HashFileNamePart(b.FileToHash);
        const QString folderA = HashFolderPart(a.FileToHash), folderB = HashFolderPart(b.FileToHash);
        if (column == colName) {
            const int byName = nameA.compare(nameB);
            return byName != 0 ? byName : folderA.localeAwareCompare(folderB);
        }
        if (column == colPath) {
            const int byFolder = folderA.compare(folderB);
            return byFolder != 0 ? byFolder : nameA.compare(nameB);
        }
        // The response code decides first, from queued (-2) up to reported (1); detections count
        // only between files with the same code.
        if (column == colVirusTotal) {
            if (a.VTResponseCode != b.VTResponseCode)
                return a.VTResponseCode < b.VTResponseCode ? -1 : 1;
            return a.VTPositives - b.VTPositives;
        }
        const QString name = QLatin1String(HashAlgoInfo(FColumns.value(column - colFirstHash)).Name);
        return a.ValueOf(name).compare(b.ValueOf(name));
    };
    if (column < 0 || column >= columnCount())
        return;
    // A full reset, since child indexes contain the file's position and would point to other files
    // after the move.
    beginResetModel();
    // Descending swaps the test instead of reversing the list, so files that compare equal keep
    // their order both ways.
    std::stable_sort(FInputs.begin(), FInputs.end(), [&](const THashInput &a, const THashInput &b) {
        const int result = compare(a, b);
        return descending ? result > 0 : result < 0;
    });
    endResetModel();
}

void THashResultsModel::SetIconProviders(std::function<QIcon(const QString &)> fileIcon, std::function<QIcon(int)> vtIcon)
{
    FFileIcon = std::move(fileIcon);
    FVTIcon = std::move(vtIcon);
}

QModelIndex THashResultsModel::index(int row, int column, const QModelIndex &parent) const
{
    if (row < 0 || column < 0 || column >= columnCount())
        return {};
    if (!parent.isValid())
        return row < FInputs.size() ? createIndex(row, column, TopLevel) : QModelIndex();
    // Only top-level rows have children, so a child given as parent yields no index.
    if (parent.internalId() != TopLevel || parent.row() >= FInputs.size() || row >= FInputs[parent.row()].Hashes.size())
        return {};
    return createIndex(row, column, quintptr(parent.row()) + 1);
}

QModelIndex THashResultsModel::parent(const QModelIndex &child) const
{
    if (!child.isValid() || child.internalId() == TopLevel)
        return {};
    // Column 0, as rowCount gives children to that column only.
    return createIndex(int(child.internalId()) - 1, 0, TopLevel);
}

int THashResultsModel::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return int(FInputs.size());
    if (parent.internalId() == TopLevel && parent.column() == 0 && parent.row() < FInputs.size())
        return int(FInputs[parent.row()].Hashes.size());
    return 0;
}

int THashResultsModel::columnCount(const QModelIndex &) const { return colFirstHash + int(FColumns.size()); }

QVariant THashResultsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    const int column = index.column();
    if (index.internalId() != TopLevel) {
        // A child row shows the value's name under Name and the value itself under Path, where it
        // is the tooltip too.
        const THashResult &result = FInputs[int(index.internalId()) - 1].Hashes[index.row()];
        if (role == Qt::DisplayRole || (role == Qt::ToolTipRole && column == colPath))
            return column == colName ? result.HashName : column == colPath ? result.HashValue : QString();
        return {};
    }
    const THashInput &input = FInputs[index.row()];
    switch (role) {
    case Qt::DisplayRole:
        if (column == colName)
            return HashFileNamePart(input.FileToHash);
        if (column == colPath)
            return HashFolderPart(input.FileToHash);
        if (column == colVirusTotal)
            return input.VTColText;
        return input.ValueOf(QLatin1String(HashAlgoInfo(FColumns[column - colFirstHash]).Name));
    case Qt::ToolTipRole:
        return column == colName && !input.ErrorMsg.isEmpty() ? input.ErrorMsg : QVariant();
    case Qt::DecorationRole:
        if (column == colName && FFileIcon) {
            // Fetched when a view first asks and then kept by path, not by row, so the icons
            // outlast Reset and Sort.
            auto cached = FIconCache.find(input.FileToHash);
            if (cached == FIconCache.end())
                cached = FIconCache.insert(input.FileToHash, FFileIcon(input.FileToHash));
            return *cached;
        }
        if (column == colVirusTotal && FVirusTotalFetched && FVTIcon)
            return FVTIcon(input.VTColIcon);
        return {};
    default:
        return {};
    }
}

QVariant THashResultsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case colName: return ZMText("ZMHashColName");
    case colPath: return ZMText("ZMHashColPath");
    case colVirusTotal: return ZMText("ZMHashColVirusTotal");
    // value() returns a default for a section past the list, where operator[] would not be
    // allowed.
    default: return QLatin1String(HashAlgoInfo(FColumns.value(section - colFirstHash)).Name);
    }
}
