#pragma once
// Auto-selection over duplicate groups: which items of each group are marked
// to go. Whatever the rule, at least one item of every group stays unmarked.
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
};
