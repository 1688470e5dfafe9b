#pragma once
// What a pane asks of the context menu: the items, up to three commands of
// the program shown on top, and whether the menu offers renaming. A model
// fills it; the context-menu manager shows it.
#include "platform/ItemIdList.h"

#include <QList>
#include <QPoint>
#include <QString>

#include <array>

// Result codes of a context menu.
enum : int {
    ZMCtxtCmdNone = -1,
    ZMCtxtCmdProgram0 = 0x7000,
    ZMCtxtCmdProgram1 = 0x7001,
    ZMCtxtCmdProgram2 = 0x7002,
    ZMCtxtCmdRename = 0x7003,
    ZMCtxtCmdFind = 0x7004,
    ZMCtxtCmdDelete = 0x7005,
    ZMCtxtCmdOpenContaining = 0x7006,
    ZMCtxtCmdNewShortcut = 0x7007, // New > Shortcut: the pane links its focused item
    ZMCtxtLastShellCmd = 0x6FFF,
};

struct TZMContextMenuRequest
{
    QList<ItemIdList> Items; // absolute lists, all in one folder
    std::array<QString, 3> StringsToAdd;
    bool NoRenameInMenu = false;
    bool ForParentFolder = false;
    // New > Shortcut is handed back (ZMCtxtCmdNewShortcut): the pane links its focused item.
    bool NewShortcutByOwner = false;
    QPoint TopLeft; // screen position
};
