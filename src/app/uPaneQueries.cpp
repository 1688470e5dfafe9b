#include "app/uPaneQueries.h"

#include "frmLV/frmFrame2.h"

QString FocusedPath(TFrame2 *pane)
{
    const PFSItem item = pane ? pane->FocusedItem() : PFSItem();
    return item && !item->IsUpDir ? pane->QueryFocusedFilePath() : QString();
}
