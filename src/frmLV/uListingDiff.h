#pragma once
// What changed in a folder between the records shown and a fresh listing of
// it, so that a re-read touches only the rows that changed. Records are
// matched by their exact file name (the system's bytes: names differing only
// in case are different files; a renamed file is one gone and one new) and
// count as changed when their size, modification time, attributes or mode
// differ.
// Thread rules: runs on a worker; it only reads the shown records' find data,
// which nothing writes while it runs (a rename in place stops it first).
#include "frmLV/uFSItem.h"

#include <QList>

#include <utility>
#include <vector>

struct TListingDiff
{
    std::vector<PFSItem> Removed;                     // shown records whose file is gone
    std::vector<std::pair<PFSItem, PFSItem>> Changed; // a shown record and its fresh record
    std::vector<PFSItem> Added;                       // fresh records of names not shown

    bool IsEmpty() const { return Removed.empty() && Changed.empty() && Added.empty(); }
};

// shown: the records on screen (".." is left out of the comparison); fresh:
// the new listing, whose records the caller gives up: those of unchanged
// files are freed here, the others are in the result.
TListingDiff DiffListings(const std::vector<PFSItem> &shown, QList<PFSItem> fresh);
