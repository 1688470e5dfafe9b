#pragma once
// Questions about files, folders and volumes (existence, sizes, free space,
// links, cloud placeholders), folder listings flat and recursive, a byte-wise
// comparison of two files.
#include "Utils/uOperationKind.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <stdexcept>

class QObject;
class TZMJob;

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

// Content.
// Same bytes in both files (sizes compared first). Raises EZMFileError when a
// file cannot be opened; a read error gives false.
bool FilesHaveSameContent(const QString &file1, const QString &file2);
