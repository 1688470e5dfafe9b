#pragma once
// The archive panes of the main window: the model maker each pane's
// controller gets, with the window's dialogs as the archive pane's user
// (password, extraction dialog, questions, progress windows, opening files).
#include "frmLV/clsFrmLVControler.h"

#include <functional>

class QWidget;
class TFrame2;
struct TArchivePaneUser;

// The archive pane's user, talking through dialogs owned by window.
TArchivePaneUser ArchivePaneDialogs(QWidget *window);
// The makers of the models a pane does not build itself.
TFrmLVModelMakers ArchivePaneMakers(QWidget *window);
// The item menu of listings without a shell menu (an archive, search results):
// "Copy" to the other pane (an archive's entries through the extraction
// dialog) and the items' properties.
void BindArchiveMenuEntries(TFrame2 *pane, const std::function<void()> &extract);
