#pragma once
// The desktop's own file-operation service (GIO): copy, move, trash and
// delete whole items, on local paths and on the locations the desktop mounts
// for us (sftp://, smb://, trash:///, ...). Each call handles one item
// completely or reports why not; nothing is overwritten: an existing
// destination file is an error. Folders are walked without following links.
// Calls block; run them on a worker thread. The work is done in the gio
// module (uModules.h): GIO and the libraries under it stay unmapped in a
// process that never hands an item to the desktop; when the module is
// missing, Run says so and nothing is a folder.
#include <QString>

#include <functional>

namespace ZMGio {

enum class TGioOp { Copy, Move, Trash, Delete };

// Checked between files; returning false stops the call with a "cancelled" error.
using TKeepGoing = std::function<bool()>;

// "scheme://..." rather than a path.
bool IsUri(const QString &location);
// True when the location is a folder the POSIX layer reaches by its path.
bool IsLocalFolder(const QString &location);
// True when the location is a folder GIO can write into (local or mounted).
bool IsFolder(const QString &location);

// Source and destination folder are paths or URIs; the item keeps its name
// in the destination folder unless a target name is given (the folder is
// ignored for Trash and Delete). False with a readable reason in error when
// the item was not handled.
bool Run(TGioOp op, const QString &source, const QString &destFolder, QString *error,
         const TKeepGoing &keepGoing = {}, const QString &targetName = {});

} // namespace ZMGio

// The module's entries, the calls above with their arguments by address.
extern "C" {
bool ZMGioIsLocalFolder(const QString *location);
bool ZMGioIsFolder(const QString *location);
bool ZMGioRun(int op, const QString *source, const QString *destFolder, QString *error, const ZMGio::TKeepGoing *keepGoing,
              const QString *targetName);
}
