#pragma once
// The kind of an operation on files, one type from the key or menu entry that
// asks for it through the routes between panes and the operation service to
// the engine or the archive and FTP handlers that do it.
#include <QtGlobal>

// The ordinals 0-4 are stored in the command files of an elevated replay.
enum TOperationKind : quint8 {
    okCopy = 0,
    okMove = 1,
    okRecycle = 2,
    okKill = 3,           // delete permanently
    okCreateShortcut = 4, // a link to each item
    // Archive and FTP operations (jobs of the archive and FTP handlers).
    okExtract = 5,
    okPack = 6,           // a new archive from a pane's selection
    okArcInsert = 7,      // items added to an archive or uploaded
    okArcDelete = 8,
    okArcRename = 9,
    okArcCreateDir = 10,
    okRename = 11,        // one item to a new name in its folder
    okNone = 255,
};
