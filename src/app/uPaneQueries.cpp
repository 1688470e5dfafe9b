#include "app/uPaneQueries.h"

#include "Utils/uSettingsLists.h"
#include "frmLV/frmFrame2.h"
#include "frmLV/frmSearchPanel.h"

QString FocusedPath(TFrame2 *pane)
{
    const PFSItem item = pane ? pane->FocusedItem() : PFSItem();
    return item && !item->IsUpDir ? pane->QueryFocusedFilePath() : QString();
}

void CopyLastValidSearch(TFrame2 *pane)
{
    const TfrmSearchPanel *panel = pane ? pane->SearchPanel() : nullptr;
    ZMSettings::LastSearchContent = panel ? panel->LastValidSearchExpression : QString();
    ZMSettings::LastSearchWholeWord = panel && panel->LastValidSearchWholeWord;
    ZMSettings::LastSearchCaseSensitive = panel && panel->LastValidSearchCaseSensitive;
    ZMSettings::LastSearchHexa = panel && panel->LastValidSearchHexa;
}
