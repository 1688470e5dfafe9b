#pragma once
// Small questions the main window asks its panes.
#include <QString>

class TFrame2;

// The focused item's path; none for ".." or without a focused item.
QString FocusedPath(TFrame2 *pane);
