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

// Checked between files and while a file's bytes are written; returning
// false stops the call with a "cancelled" error. It may block (a pause): the
// copy waits with it.
using TKeepGoing = std::function<bool()>;

// Told of every file whose bytes are written: the file, where it goes, its
// size and how many of its bytes are done, first 0, then as they arrive.
using TOnBytes = std::function<void(const QString &file, const QString &target, qint64 size, qint64 done)>;

// "scheme://..." rather than a path.
bool IsUri(const QString &location);
// True when the location is a folder the POSIX layer reaches by its path.
bool IsLocalFolder(const QString &location);
// True when the location is a folder GIO can write into (local or mounted).
bool IsFolder(const QString &location);

// The bytes of the files an item holds (folders walked without following
// links; links and folders count nothing); what cannot be read counts 0.
qint64 BytesOf(const QString &location, const TKeepGoing &keepGoing = {});

// Source and destination folder are paths or URIs; the item keeps its name
// in the destination folder unless a target name is given (the folder is
// ignored for Trash and Delete). False with a readable reason in error when
// the item was not handled. A file whose copy stopped part way (cancelled or
// failed) is removed from the destination; files completed before it stay.
bool Run(TGioOp op, const QString &source, const QString &destFolder, QString *error,
         const TKeepGoing &keepGoing = {}, const QString &targetName = {}, const TOnBytes &onBytes = {});

} // namespace ZMGio

// The module's entries, the calls above with their arguments by address.
extern "C" {
bool ZMGioIsLocalFolder(const QString *location);
bool ZMGioIsFolder(const QString *location);
qint64 ZMGioBytesOf(const QString *location, const ZMGio::TKeepGoing *keepGoing);
bool ZMGioRun(int op, const QString *source, const QString *destFolder, QString *error, const ZMGio::TKeepGoing *keepGoing,
              const QString *targetName, const ZMGio::TOnBytes *onBytes);
}
