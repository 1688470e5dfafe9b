/*
 * Builds the tree of groups and items, each level owning the next through unique_ptr, and works
 * out folders and item totals on demand.
 */
#include "hashdup/uDuplicateGroupsList.h"

QString TDuplicateItem::Folder() const
{
    const int slash = FullPath.lastIndexOf(QLatin1Char('/'));
    // Catches a slash at index 0, as in "/a.txt", and a path with none (-1).
    if (slash <= 0)
        return QStringLiteral("/");
    return FullPath.left(slash);
}

TDuplicateItem *TDuplicateGroup::AddItem(std::unique_ptr<TDuplicateItem> item)
{
    // Set before the move, which leaves item null.
    item->ParentGroup = this;
    FItems.push_back(std::move(item));
    return FItems.back().get();
}

TDuplicateGroup *TDuplicateGroups::AddGroup(const QString &groupName)
{
    FGroups.push_back(std::make_unique<TDuplicateGroup>(groupName));
    return FGroups.back().get();
}

int TDuplicateGroups::ItemCount() const
{
    int count = 0;
    for (const auto &group : FGroups)
        count += group->Count();
    return count;
}
