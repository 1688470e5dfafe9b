/*
 * Answers questions about a pane, where a null pane gives an empty text, and passes a pane's last
 * search on through the global settings.
 */
#include "app/uPaneQueries.h"

#include "Utils/uPIDL.h"
#include "Utils/uSettingsLists.h"
#include "frmLV/frmFrame2.h"
#include "frmLV/frmSearchPanel.h"
#include "platform/uPathBytes.h"

QString FocusedPath(TFrame2 *pane)
{
    const PFSItem item = pane ? pane->FocusedItem() : PFSItem();
    return item && !item->IsUpDir ? pane->QueryFocusedFilePath() : QString();
}

QString PaneDisplayPath(TFrame2 *pane)
{
    if (!pane || pane->ReturnPath().isEmpty())
        return QString();
    // A location without an item-ID list (a server) goes by its path.
    const ItemIdList folder = pane->FullPIDL();
    // A virtual folder whose display name comes back empty falls through to its path below.
    const QString named = pane->ReturnIsPathVirtual() && !folder.IsNone() ? GetPIDLDisplayName(folder) : QString();
    return named.isEmpty() ? ZMPathForDisplay(pane->ReturnPath()) : named;
}

void CopyLastValidSearch(TFrame2 *pane)
{
    const TfrmSearchPanel *panel = pane ? pane->SearchPanel() : nullptr;
    // Written without a pane or panel too, so the words and options of an earlier search do not
    // linger.
    ZMSettings::LastSearchContent = panel ? panel->LastValidSearchExpression : QString();
    ZMSettings::LastSearchWholeWord = panel && panel->LastValidSearchWholeWord;
    ZMSettings::LastSearchCaseSensitive = panel && panel->LastValidSearchCaseSensitive;
    ZMSettings::LastSearchHexa = panel && panel->LastValidSearchHexa;
}
