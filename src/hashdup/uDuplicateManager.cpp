/*
 * Marks items of the duplicate groups by a chosen rule and hands the marked ones to the operation
 * service for deletion or moving. AutoSelect wipes the old marks, lets one rule set new ones and
 * ends with KeepOnePerGroup, which restores an unmarked item to groups of copies that were matched
 * completely. The marks live in the items themselves, so DeleteSelected and MoveSelected act on
 * the Selected flags as they stand when called. The mask, folders and date choice must be set
 * before AutoSelect runs.
 */
#include "hashdup/uDuplicateManager.h"

#include "Utils/uOperationService.h"
#include "Utils/uZMMask.h"
#include "lang/uLang.h"
#include "platform/uPosixFiles.h"

#include <algorithm>

void TDuplicateManager::SetFolders(const QStringList &folders)
{
    FFolders = folders;
    // The folder rule in AutoSelect uses binary_search, which gives wrong answers on an unsorted
    // list.
    std::sort(FFolders.begin(), FFolders.end());
}

void TDuplicateManager::ClearSelection()
{
    for (int g = 0; g < FGroups->GetGroupCount(); ++g) {
        const TDuplicateGroup *group = FGroups->GetGroup(g);
        for (int i = 0; i < group->Count(); ++i)
            group->Item(i)->Selected = false;
    }
}

QDateTime TDuplicateManager::DateOf(const TDuplicateItem &item) const
{
    switch (FDateToUse) {
    case 2:
        return item.LastAccessed;
    case 3:
        return item.Created;
    default:
        return item.LastModified;
    }
}

// Carries the index of the best date through one scan of the group, then marks every other item.
// With dates 5, 3, 3 and oldest set, keeper moves from 0 to 1 and stays there, so items 0 and 2
// are marked. A date choice outside 1 to 3 skips the scan and keeps item 0.
void TDuplicateManager::KeepByDate(bool oldest)
{
    const bool validDate = FDateToUse >= 1 && FDateToUse <= 3;
    for (int g = 0; g < FGroups->GetGroupCount(); ++g) {
        const TDuplicateGroup *group = FGroups->GetGroup(g);
        if (group->Count() == 0)
            continue;
        int keeper = 0;
        // Strict comparisons: among equal extreme dates the topmost item stays.
        for (int i = 1; validDate && i < group->Count(); ++i) {
            const QDateTime date = DateOf(*group->Item(i));
            const QDateTime best = DateOf(*group->Item(keeper));
            if (oldest ? date < best : date > best)
                keeper = i;
        }
        for (int i = 0; i < group->Count(); ++i)
            group->Item(i)->Selected = i != keeper;
    }
}

void TDuplicateManager::KeepOnePerGroup()
{
    FGroupsKeptOneOfAllMatched = 0;
    // Items that are not copies of one another may all be marked, so a full match stands and the
    // count remains 0.
    if (!FGroupsAreCopies)
        return;
    for (int g = 0; g < FGroups->GetGroupCount(); ++g) {
        const TDuplicateGroup *group = FGroups->GetGroup(g);
        bool anyKept = false;
        // Stops at the first unmarked item; one is enough to leave the group as the rule set it.
        for (int i = 0; i < group->Count() && !anyKept; ++i)
            anyKept = !group->Item(i)->Selected;
        if (!anyKept && group->Count() > 0) {
            group->Item(0)->Selected = false;
            ++FGroupsKeptOneOfAllMatched;
        }
    }
}

void TDuplicateManager::AutoSelect(int mode)
{
    ClearSelection();
    FGroupsKeptOneOfAllMatched = 0;
    switch (mode) {
    case asmKeepOldest:
    case asmKeepMostRecent:
        KeepByDate(mode == asmKeepOldest);
        break;
    case asmKeepFirst:
    case asmKeepLast:
        for (int g = 0; g < FGroups->GetGroupCount(); ++g) {
            const TDuplicateGroup *group = FGroups->GetGroup(g);
            // For an empty group asmKeepLast gives -1, which is never used because the loop below
            // has no items.
            const int keeper = mode == asmKeepFirst ? 0 : group->Count() - 1;
            for (int i = 0; i < group->Count(); ++i)
                group->Item(i)->Selected = i != keeper;
        }
        break;
    case asmSelectByMask: {
        // An empty mask marks nothing and is not passed to TZMMask.
        if (FMask.isEmpty())
            break;
        const TZMMask mask(FMask);
        for (int g = 0; g < FGroups->GetGroupCount(); ++g) {
            const TDuplicateGroup *group = FGroups->GetGroup(g);
            for (int i = 0; i < group->Count(); ++i)
                group->Item(i)->Selected = mask.Matches(group->Item(i)->FileName);
        }
        break;
    }
    case asmSelectByFolder:
        for (int g = 0; g < FGroups->GetGroupCount(); ++g) {
            const TDuplicateGroup *group = FGroups->GetGroup(g);
            // Whole folder paths are compared, so choosing "/a" does not mark an item in "/a/b".
            for (int i = 0; i < group->Count(); ++i)
                group->Item(i)->Selected =
                    std::binary_search(FFolders.cbegin(), FFolders.cend(), group->Item(i)->Folder());
        }
        break;
    default:
        // An unknown mode has marked nothing, so there is nothing for KeepOnePerGroup to restore.
        return;
    }
    KeepOnePerGroup();
}

QList<const TDuplicateItem *> TDuplicateManager::SelectedItems() const
{
    QList<const TDuplicateItem *> items;
    for (int g = 0; g < FGroups->GetGroupCount(); ++g) {
        const TDuplicateGroup *group = FGroups->GetGroup(g);
        for (int i = 0; i < group->Count(); ++i)
            if (group->Item(i)->Selected)
                items << group->Item(i);
    }
    return items;
}

bool TDuplicateManager::DeleteSelected(TDeleteMode mode)
{
    TZMOperationRequest request;
    request.Kind = mode == dmRecycle ? okRecycle : okKill;
    request.Start = TZMOperationStart::Silent;
    for (const TDuplicateItem *item : SelectedItems())
        request.Sources << item->FullPath;
    return !request.Sources.isEmpty() && StartOperation(request);
}

bool TDuplicateManager::MoveSelected(const QString &targetFolder)
{
    if (!ZMPosix::IsFolder(targetFolder))
        throw EDuplicateTargetFolder(ZMText("ZMDupTargetFolderNotFound").arg(targetFolder).toStdString());
    // Both "/t" and "/t/" become "/t/", so a file name can be appended directly.
    const QString folder = targetFolder.endsWith(QLatin1Char('/')) ? targetFolder : targetFolder + QLatin1Char('/');
    TZMOperationRequest request;
    request.Kind = okMove;
    request.Target = folder;
    request.OnExistingDestination = TZMExistingDestination::Skip;
    request.Start = TZMOperationStart::Silent;
    for (const TDuplicateItem *item : SelectedItems()) {
        // Both lists grow in step: each destination belongs to the source at the same index.
        request.Sources << item->FullPath;
        request.Destinations << folder + item->FileName;
    }
    return !request.Sources.isEmpty() && StartOperation(request);
}
