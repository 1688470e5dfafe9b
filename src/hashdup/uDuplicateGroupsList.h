#pragma once
// The result of a duplicate list: named groups of items, one item per file
// (or folder, for empty folders), each with the flag that marks it to go.
#include "Utils/uThumbnails.h"
#include "frmLV/uFSItem.h" // TThumbExtractionStatus, shared with the panes' items

#include <QDateTime>
#include <QString>

#include <memory>
#include <vector>

class TDuplicateGroup;

class TDuplicateItem
{
public:
    QString FileName;   // name part (a folder's name for empty folders)
    QString FullPath;
    QString Hash;       // the group's content hash (content lists only)
    QDateTime LastModified, LastAccessed, Created; // local time
    qint64 FileSize = 0;
    bool Selected = false; // marked to go
    TThumbExtractionStatus ThumbExtractionStatus = tesNothing;
    TThumbRequestFormats ThumbRqstFrmt; // receives the thumbnail
    TDuplicateGroup *ParentGroup = nullptr;

    // The folder holding the item: its path without the last component, "/"
    // for an item directly in the root.
    QString Folder() const;
};

class TDuplicateGroup
{
public:
    explicit TDuplicateGroup(const QString &name) : FName(name) {}
    const QString &Name() const { return FName; }
    int Count() const { return int(FItems.size()); }
    TDuplicateItem *Item(int index) const { return FItems.at(index).get(); }
    TDuplicateItem *AddItem(std::unique_ptr<TDuplicateItem> item);

private:
    QString FName;
    std::vector<std::unique_ptr<TDuplicateItem>> FItems;
};

// Groups in list order; duplicate names are allowed. Owns groups and items.
class TDuplicateGroups
{
public:
    TDuplicateGroup *AddGroup(const QString &groupName);
    TDuplicateGroup *GetGroup(int index) const { return FGroups.at(index).get(); }
    int GetGroupCount() const { return int(FGroups.size()); }
    int ItemCount() const;
    void Clear() { FGroups.clear(); }

private:
    std::vector<std::unique_ptr<TDuplicateGroup>> FGroups;
};
