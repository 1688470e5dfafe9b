#pragma once
// The "Open with" drop-downs of the main window's "Open item" buttons and
// menu entries: the applications for the focused pane's focused file (its
// type's default first, in bold), then "Choose...". Filled as a drop-down
// opens, so it never shows another file's list; a chosen one runs only when
// that file still exists.
class QMenu;
class TfrmMainGui;

// Fills the menu for the focused file; empty for a folder or nothing.
void FillOpenWithMenu(QMenu *menu, TfrmMainGui *window);
// Gives every button and menu showing "Open item" its drop-down.
void AttachOpenWithDropDowns(TfrmMainGui *window);
// The drop-downs shown for an existing file focused only, hidden otherwise.
void UpdateOpenWithDropDowns(TfrmMainGui *window);
