#pragma once
// Auto-selection over duplicate groups: which items of each group are marked
// to go. In groups of copies (the duplicate lists) at least one item of every
// group stays unmarked, whatever the rule: the last copy of a content is never
// offered for removal. The empty files and empty folders are no copies of one
// another: there a rule marks every item it matches.
#include "hashdup/uDuplicateGroupsList.h"

#include <QStringList>

#include <stdexcept>

enum TAutoSelectMode : int {
    asmKeepOldest = 1,
    asmKeepMostRecent = 2,
    asmKeepFirst = 3,
    asmKeepLast = 4,
    asmSelectByMask = 5,
    asmSelectByFolder = 6,
};

enum TDeleteMode { dmKill, dmRecycle };

// MoveSelected to a folder that does not exist.
class EDuplicateTargetFolder : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class TDuplicateManager
{
public:
    explicit TDuplicateManager(TDuplicateGroups *groups) : FGroups(groups) {}

    QString Mask() const { return FMask; }
    void SetMask(const QString &mask) { FMask = mask; }
    // Folders for selection by folder (without trailing "/", the root as "/").
    const QStringList &Folders() const { return FFolders; }
    void SetFolders(const QStringList &folders);
    // 1 last modification, 2 last access, 3 creation.
    int DateToUse() const { return FDateToUse; }
    void SetDateToUse(int date) { FDateToUse = date; }

    // Whether the groups are copies of one another (true unless told otherwise).
    bool GroupsAreCopies() const { return FGroupsAreCopies; }
    void SetGroupsAreCopies(bool copies) { FGroupsAreCopies = copies; }
    // Groups of copies in which the last AutoSelect matched every item and
    // left the first one unmarked.
    int GroupsKeptOneOfAllMatched() const { return FGroupsKeptOneOfAllMatched; }

    void ClearSelection();
    // Clears the selection, then applies the rule of the mode; any other
    // value leaves everything unselected.
    void AutoSelect(int mode);

    // Direct work on the selected items, in group order, as one operation
    // of the operation service with no confirmation of ours; false when
    // nothing was started (nothing selected, or no service).
    bool DeleteSelected(TDeleteMode mode);
    // Each selected item into the folder under its own name; a name taken
    // there already leaves the item where it is. Throws
    // EDuplicateTargetFolder when the folder does not exist.
    bool MoveSelected(const QString &targetFolder);

private:
    QList<const TDuplicateItem *> SelectedItems() const;
    void KeepByDate(bool oldest);
    QDateTime DateOf(const TDuplicateItem &item) const;
    void KeepOnePerGroup();

    TDuplicateGroups *FGroups;
    QString FMask;
    QStringList FFolders; // sorted
    int FDateToUse = 1;
    bool FGroupsAreCopies = true;
    int FGroupsKeptOneOfAllMatched = 0;
};
