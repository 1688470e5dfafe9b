#pragma once
// A shell item's small picture as the views draw it, for lists outside the
// panes' views (the drop-down folder list, the operation dialog's items).
#include <QIcon>

class ItemIdList;
class QWidget;

// The item's icon ghosted as the shell says (a hidden item), with the link
// overlay, or the shared one where [General] ForceSharedOverlay asks; at the
// widget's small icon size and pixel ratio. Null when the item cannot be
// bound to its folder.
QIcon ShellItemSmallPicture(const ItemIdList &pidl, const QWidget *widget);
