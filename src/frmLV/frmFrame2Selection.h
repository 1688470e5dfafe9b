#pragma once
// A pane's selection: the commands that select, and the selection kept
// across a re-read of the folder (saved by name before, given back after).
#include "frmLV/uFilterAttributes.h"

#include <memory>

class TCommonFrmLVModel;
class TFrame2;
struct TSavedSelection;

class TPaneSelection
{
public:
    explicit TPaneSelection(TFrame2 &pane);
    ~TPaneSelection();

    void SelectAll(bool withFolders);
    void DeselectAll();
    void Inverserlaselection();
    // The select-by-filter rule; a name mask of only "*" (or "*.*") counts as no name rule.
    void ResetSelFilter(const TFilterAttributes &filter);
    void SelectByFilter();
    void DeSelectByFilter();

    // Saves the selection's names and deselects every row; false when none
    // was selected. rowsLeave: the rows are let go of next (the folder is read
    // again), so a big selection's names are read on a pool thread.
    bool SaveCurrentSelection(bool rowsLeave = false);
    // Gives the saved selection back: a big list's in slices between events
    // (IsRestoringSelection meanwhile), finished at once before user input
    // or a command that reads or changes the selection.
    void RestoreSelection();
    bool IsRestoringSelection() const { return FRestoring != nullptr; }
    void FinishSelectionRestore();
    // Rows of a selection given back per turn of the event loop: as many as
    // this many milliseconds allow (256 at least).
    static inline int SelectionRestoreSliceMs = 8;
    // From this many selected items the names of a saved selection are read on a pool thread.
    static inline int SelectionNamesOnPoolFrom = 5000;

private:
    struct TSelectionRestore;
    void GiveSelectionBack(bool whole);
    // Gives the rows from the restore's next row on their saved states (a
    // slice of them unless whole); the row after the last one given.
    int GiveStates(TSelectionRestore &restore, TCommonFrmLVModel *shown, bool whole);
    // The rows show their new states, and the status bar their figures.
    void Changed();

    TFrame2 &FPane;
    // The names selected before a re-read or an operation, and the folder they
    // were in; their set is built off the UI thread while the folder is read.
    std::shared_ptr<TSavedSelection> FSaved;
    std::shared_ptr<TSelectionRestore> FRestoring; // a selection being given back
};

// "*" and "*.*" name no files the list would not show anyway.
TFilterAttributes WithoutEmptyMask(TFilterAttributes filter);
