#pragma once
// Small questions the main window asks its panes.
#include <QString>

class TFrame2;

// The focused item's path; none for ".." or without a focused item.
QString FocusedPath(TFrame2 *pane);

// The pane's folder as the user reads it: a virtual folder by its name (not
// its "::{...}" parsing name), any other by its path, a name that is no
// UTF-8 in its escaped form.
QString PaneDisplayPath(TFrame2 *pane);

// Hands the pane's last search that ran (its words and options) to the
// viewers started next, which look for it in the file they show; a pane that
// never searched hands none.
void CopyLastValidSearch(TFrame2 *pane);
