#pragma once
// The results tree of the hash tool: one top-level row per file (the window's
// list order), one child row per computed value. Columns: Name, Path,
// VirusTotal, then one per chosen algorithm in table order.
#include "hashdup/uHashInput.h"

#include <QAbstractItemModel>
#include <QIcon>

#include <functional>

class THashResultsModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    enum TColumn { colName = 0, colPath = 1, colVirusTotal = 2, colFirstHash = 3 };

    explicit THashResultsModel(QObject *parent = nullptr);

    // A new run: the algorithm columns and the files, no values yet.
    void Reset(const QList<THashAlgo> &tableOrderColumns, const QStringList &files);
    void Clear();
    void SetFileResults(int index, const THashResultArray &results, const QString &error);
    // Rows follow the list; call after changing VirusTotal fields.
    void FileChanged(int index);
    void SetVirusTotalFetched(bool fetched);

    THashInputList &Inputs() { return FInputs; }
    const THashInputList &Inputs() const { return FInputs; }
    QList<THashAlgo> HashColumns() const { return FColumns; }
    // The file of a row (a child row stands for its file); -1 for none.
    int FileIndexOf(const QModelIndex &index) const;

    // Sorts the list: Name (then folder), Path (then name), or an algorithm
    // column by its values; the VirusTotal column by detections.
    void Sort(int column, bool descending);

    // Pictures: a file's icon and the VirusTotal column's pictures.
    void SetIconProviders(std::function<QIcon(const QString &path)> fileIcon, std::function<QIcon(int vtIcon)> vtIcon);

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QList<THashAlgo> FColumns;
    THashInputList FInputs;
    bool FVirusTotalFetched = false;
    std::function<QIcon(const QString &)> FFileIcon;
    std::function<QIcon(int)> FVTIcon;
    mutable QHash<QString, QIcon> FIconCache;
};
