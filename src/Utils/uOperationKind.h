#pragma once
// The kind of an operation on items, one type from the key or menu entry that
// asks for it through the routes between panes and the operation service to
// the engine, or to the location (an archive, a server) that performs it.
#include <QtGlobal>

// The ordinals 0-4 are stored in the command files of an elevated replay.
enum TOperationKind : quint8 {
    okCopy = 0,
    okMove = 1,
    okRecycle = 2,
    okKill = 3,           // delete permanently (also entries of an archive or a server)
    okCreateShortcut = 4, // a link to each item
    okExtract = 5,        // entries of archives written out to a folder
    okPack = 6,           // a new archive from a pane's selection
    okAddToArchive = 7,   // files added to an archive that exists
    okDownload = 8,       // files of a server brought to a folder of this computer
    okUpload = 9,         // files of this computer sent to a server
    okCreateFolder = 10,  // a new folder (with the folders above it)
    okRename = 11,        // one item to a new name in its folder
    okNone = 255,
};
