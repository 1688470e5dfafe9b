#pragma once
// Questions about files, folders and volumes (existence, sizes, free space,
// links, cloud placeholders), folder listings flat and recursive, a byte-wise
// comparison of two files and a small shell-style file operation.
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <stdexcept>

class QObject;
class TZMJob;

// The kind of an operation between two panes.
enum TOperationBetweenFrames : quint8 {
    opNone,
    opCopy,
    opMoveRename,
    opRecycle,
    opKill,
    opLink,
    opArchive,
    opUnarchive
};

// Raised when a file cannot be opened for a comparison.
class EZMFileError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Existence, sizes and volumes.
// 2 an existing file, 1 an existing folder, 0 created with its parents, 3 failed.
int EnsureFolderExists(const QString &path);
// Size of the entry (a link's own size); a folder gives -1, a missing path -1;
// with zeroForFolders both give 0.
qint64 GetFileSizeByName(const QString &path, bool zeroForFolders);
// Bytes the file occupies on its device (sparse or compressed size); none when
// it cannot be read or is not a file.
std::optional<qint64> GetCompressedSize(const QString &path);
// Whether the volume mounted at (or holding) the path answers within a short
// time-out (a hanging network mount is not ready).
bool IsDriveReady(const QString &mountPoint);
// Bytes available to us on the path's volume; -1 on failure.
qint64 GetFreeDiskBytes(const QString &path);
bool GetDriveSpace(const QString &path, qint64 &total, qint64 &free);

// Links and special files. A symbolic link is this system's only reparse
// point; there are no junctions.
constexpr quint32 IO_REPARSE_TAG_MOUNT_POINT = 0xA0000003;
constexpr quint32 IO_REPARSE_TAG_SYMLINK = 0xA000000C;
bool IsReparsePoint(const QString &path);
quint32 GetReparseTag(const QString &path);
bool IsSymbolicLink(const QString &path);
bool IsJunctionPoint(const QString &path);
// A file (not a folder) with more than one name.
bool HasMultipleHardLinks(const QString &path);
// No volume here makes 8.3 names: always false.
bool IsShortNameCreationEnabled(const QString &path);
bool IsCloudOnlyFile(const QString &path);
bool FileIsUnderSyncRoot(const QString &path);

// Listing. The callback gets the folder being listed, the folders and files
// accepted so far in it, and may set stop.
using TListProgressCallback = std::function<void(const QString &folder, int folders, int files, bool &stop)>;

// Entries of one folder matching the mask (folders too), folders first then
// files, each sorted without regard to case. Hidden = name starting with ".".
QStringList ListFolderEntries(const QString &folder, const QString &mask, bool includeFolders,
                              const TListProgressCallback &callback, bool includeHidden, bool fullPaths,
                              bool includeFiles);
// Full paths of everything below root, breadth first, sorted. The mask applies
// to files only, so every sub-folder is descended; symbolic links are listed
// as items and never followed.
QStringList ListFilesRecursive(const QString &root, const QString &mask, bool includeFolders,
                               const TListProgressCallback &callback, bool includeHidden, bool includeFiles);

// Content and shell operations.
// Same bytes in both files (sizes compared first). Raises EZMFileError when a
// file cannot be opened; a read error gives false.
bool FilesHaveSameContent(const QString &file1, const QString &file2);

// Shell file operation codes and flags.
constexpr int FO_MOVE = 1;
constexpr int FO_COPY = 2;
constexpr int FO_DELETE = 3;
constexpr int FO_RENAME = 4;
constexpr quint32 FOF_MULTIDESTFILES = 0x1;
constexpr quint32 FOF_SILENT = 0x4;
constexpr quint32 FOF_RENAMEONCOLLISION = 0x8;
constexpr quint32 FOF_NOCONFIRMATION = 0x10;
constexpr quint32 FOF_ALLOWUNDO = 0x40; // delete = move to the Trash
constexpr quint32 FOF_FILESONLY = 0x80;
constexpr quint32 FOF_NOCONFIRMMKDIR = 0x200;
constexpr quint32 FOF_NOERRORUI = 0x400;

// Moves, copies, deletes or renames the items. Copy and move go into the
// destination folder, or to the destination name for a single item that does
// not name an existing folder; with FOF_MULTIDESTFILES each item has its own
// target. Without FOF_NOCONFIRMATION the user confirms a delete and each
// replacement; unless FOF_NOERRORUI each failure is shown.
//
// StartShellFileOperation runs it as a job on a thread of its own: the job
// counts the items, holds at its check points while paused, stops when
// cancelled, and asks through TZMJob::Ask with the codes of the file-operation
// question protocol (a replacement: confirmation, Yes/No/Cancel; a delete:
// Yes/No; a failure: error, OK). Its result is Done, Skipped (the user kept
// some targets), Cancelled, or Error with the failures' texts. The caller owns
// the job (or gives it a parent); any progress window listens to it.
TZMJob *StartShellFileOperation(const QStringList &sources, const QStringList &destinations, int operation,
                                quint32 flags, QObject *parent = nullptr);
// The same on the calling thread, without progress: true when every item was
// done and nothing was cancelled. Questions go to the hook below, else to the
// user-interface layer's message boxes (uUserQuestions.h).
bool ShellFileOperation(const QStringList &sources, const QStringList &destinations, int operation, quint32 flags);

// How ShellFileOperation asks the user: the text and message-box flags,
// answering 6 Yes, 7 No, 2 Cancel. Tests install their own; nullptr restores
// the message boxes.
using TShellOperationQuestion = std::function<int(const QString &text, unsigned flags)>;
void SetShellOperationQuestion(const TShellOperationQuestion &question);
