/*
 * Answers questions about entries and volumes, lists folders and compares two files. The
 * single-entry questions mostly rest on one ZMPosix::EntryStat call and fold failure into their
 * return value, while the comparison throws when a file cannot be opened. Both public listings go
 * through ListOneFolder, which filters the entries, reports progress and keeps links to folders
 * apart from real folders; the recursive one feeds the real folders back into its own queue.
 */
#include "Utils/libFileQueries.h"

#include "Utils/libFileUtils.h"
#include "Utils/uOnlineStorage.h"
#include "Utils/uSettingsLists.h"
#include "platform/FindData.h"
#include "platform/uPathBytes.h"
#include "platform/uPosixFiles.h"
#include "platform/uVolumeSpace.h"
#include "platform/uPaths.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace {

void SortWithoutCase(QStringList &list)
{
    // Names that differ only in case compare equal in the first step, so the case-sensitive second
    // step decides: "A" comes before "a". Without it their order could change from one listing to
    // the next.
    std::sort(list.begin(), list.end(), [](const QString &a, const QString &b) {
        const int c = QString::compare(a, b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    });
}

} // namespace

// ---------------------------------------------------------------------------
// Existence, sizes and volumes

int EnsureFolderExists(const QString &path)
{
    // The entry is looked at before anything is created, so 2 stands for anything that exists and
    // is not a folder, not just for regular files.
    const auto st = ZMPosix::EntryStat(path);
    if (st && st->IsFolder)
        return 1;
    if (st)
        return 2;
    return ZMPosix::MakePath(path) ? 0 : 3;
}

qint64 GetFileSizeByName(const QString &path, bool zeroForFolders)
{
    const auto st = ZMPosix::EntryStat(path);
    // A folder and a missing path give the same answer. With zeroForFolders that answer is 0,
    // which a caller cannot tell from an empty file.
    if (!st || st->IsFolder)
        return zeroForFolders ? 0 : -1;
    return st->Size;
}

std::optional<qint64> GetCompressedSize(const QString &path)
{
    const auto st = ZMPosix::EntryStat(path);
    if (!st || st->IsFolder)
        return std::nullopt;
    return st->AllocatedBytes;
}

bool IsDriveReady(const QString &mountPoint)
{
    return !mountPoint.isEmpty() && ZMVolumeSpace::Query(IncludeTrailingSlash(mountPoint)).has_value();
}

qint64 GetFreeDiskBytes(const QString &path)
{
    const auto space = path.isEmpty() ? std::nullopt : ZMVolumeSpace::Query(path);
    return space ? space->AvailableToUser : -1;
}

bool GetDriveSpace(const QString &path, qint64 &total, qint64 &free)
{
    // On failure total and free keep the values the caller had in them.
    const auto space = path.isEmpty() ? std::nullopt : ZMVolumeSpace::Query(IncludeTrailingSlash(path));
    if (!space)
        return false;
    total = space->Total;
    free = space->AvailableToUser;
    return true;
}

// ---------------------------------------------------------------------------
// Links and special files

bool IsReparsePoint(const QString &path)
{
    const auto st = ZMPosix::EntryStat(path);
    return st && st->IsSymLink;
}

quint32 GetReparseTag(const QString &path) { return IsReparsePoint(path) ? IO_REPARSE_TAG_SYMLINK : 0; }

bool IsSymbolicLink(const QString &path) { return GetReparseTag(path) == IO_REPARSE_TAG_SYMLINK; }

// GetReparseTag yields only the symbolic link tag or 0, so this is false for every path.
bool IsJunctionPoint(const QString &path) { return GetReparseTag(path) == IO_REPARSE_TAG_MOUNT_POINT; }

bool HasMultipleHardLinks(const QString &path)
{
    // A folder's link count counts its sub-folders, not extra names.
    const auto st = ZMPosix::EntryStat(path);
    return st && !st->IsFolder && !st->IsSymLink && st->HardLinks > 1;
}

bool IsShortNameCreationEnabled(const QString &) { return false; }

bool IsCloudOnlyFile(const QString &path)
{
    switch (OnlineStorageState(path)) {
    case ossiNothing:
    case ossiAvailOnDevice:
    case ossiAvailOnDeviceAlways:
    case ossiSyncPendingUpload:
    case ossiExcluded:
        return false;
    // A state not listed above counts as cloud-only, so a new state whose content is on the device
    // has to be added to the cases.
    default:
        return true;
    }
}

bool FileIsUnderSyncRoot(const QString &path) { return IsUnderSyncRoot(path); }

// ---------------------------------------------------------------------------
// Listing

namespace {

bool MaskAccepts(const QString &name, const QString &mask) { return mask.isEmpty() || MatchesMask(name, mask); }

struct TFolderListing
{
    // ListOneFolder fills these in the order the entries are read; sorting is left to the callers.
    QStringList Folders;
    QStringList Files;
    QStringList LinkedFolders; // symbolic links to folders (never descended)
    bool Stopped = false;
};

// One folder's entries. folderMask applies to folders, fileMask to files.
TFolderListing ListOneFolder(const QString &folder, const QString &folderMask, const QString &fileMask,
                             bool includeFolders, const TListProgressCallback &callback, bool includeHidden,
                             bool fullPaths, bool includeFiles)
{
    TFolderListing result;
    if (folder.isEmpty())
        return result; // names no folder (never the current one)
    const QString base = IncludeTrailingSlash(folder);
    // The lambda returns true to go on and false to end the reading. Skipped entries return early,
    // so the callback runs only after an accepted entry, with counts that include it; in a folder
    // where nothing matches it is not called here at all.
    ReadFolderEntries(base, false, [&](const QByteArray &, const FindData &d) {
        const QString &name = d.cFileName;
        if (!includeHidden && name.startsWith(u'.'))
            return true;
        const QString text = fullPaths ? base + name : name;
        if (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            if (!includeFolders || !MaskAccepts(name, folderMask))
                return true;
            (d.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT ? result.LinkedFolders : result.Folders) << text;
        } else {
            if (!includeFiles || !MaskAccepts(name, fileMask))
                return true;
            result.Files << text;
        }
        if (callback)
            callback(folder, int(result.Folders.size() + result.LinkedFolders.size()), int(result.Files.size()),
                     result.Stopped);
        return !result.Stopped;
    });
    return result;
}

} // namespace

QStringList ListFolderEntries(const QString &folder, const QString &mask, bool includeFolders,
                              const TListProgressCallback &callback, bool includeHidden, bool fullPaths,
                              bool includeFiles)
{
    TFolderListing listing =
        ListOneFolder(folder, mask, mask, includeFolders, callback, includeHidden, fullPaths, includeFiles);
    // Links were kept apart only for the recursive listing; here they sort in among the real
    // folders.
    listing.Folders += listing.LinkedFolders;
    SortWithoutCase(listing.Folders);
    SortWithoutCase(listing.Files);
    return listing.Folders + listing.Files;
}

QStringList ListFilesRecursive(const QString &root, const QString &mask, bool includeFolders,
                               const TListProgressCallback &callback, bool includeHidden, bool includeFiles)
{
    QStringList result;
    // The queue grows while it is walked, hence the index instead of an iterator. If root holds a
    // and b, and a holds c, the folders are read in the order root, a, b, c. With includeHidden
    // off, a hidden folder never enters the queue, so its contents are left out too.
    QStringList queue{IncludeTrailingSlash(root)};
    for (qsizetype next = 0; next < queue.size(); ++next) {
        const QString folder = queue[next];
        bool stop = false;
        // This call before each folder lets the user stop even where no entry is accepted and
        // ListOneFolder would stay silent.
        if (callback) {
            callback(folder, 0, 0, stop);
            if (stop)
                break;
        }
        // Folders are always listed (to descend them); the mask filters files only.
        const TFolderListing listing =
            ListOneFolder(folder, QString(), mask, true, callback, includeHidden, true, includeFiles);
        result += listing.Files;
        if (includeFolders)
            result += listing.Folders + listing.LinkedFolders;
        for (const QString &sub : listing.Folders)
            queue << IncludeTrailingSlash(sub);
        // A stop keeps what was found so far; the partial list is still sorted and returned, with
        // nothing to mark it as incomplete.
        if (listing.Stopped)
            break;
    }
    SortWithoutCase(result);
    return result;
}

// ---------------------------------------------------------------------------
// Content comparison

bool FilesHaveSameContent(const QString &file1, const QString &file2)
{
    QFile a, b;
    int error = 0;
    if (!ZMPosix::OpenFile(a, file1, QIODevice::ReadOnly, &error))
        throw EZMFileError(QStringLiteral("%1: %2").arg(file1, ZMPosix::ErrorText(error)).toStdString());
    if (!ZMPosix::OpenFile(b, file2, QIODevice::ReadOnly, &error))
        throw EZMFileError(QStringLiteral("%1: %2").arg(file2, ZMPosix::ErrorText(error)).toStdString());
    if (a.size() != b.size())
        return false;
    constexpr qint64 kBlock = 1 << 20;
    const std::unique_ptr<char[]> bufferA(new char[kBlock]), bufferB(new char[kBlock]);
    for (;;) {
        // Both files advance by the same block of 1 MiB, so two files of 2.5 MiB are compared in
        // three rounds and a fourth read of 0 bytes ends the loop. Two empty files end in the
        // first round as equal.
        const qint64 readA = a.read(bufferA.get(), kBlock);
        const qint64 readB = b.read(bufferB.get(), kBlock);
        if (readA < 0 || readB < 0 || readA != readB)
            return false; // a read error never passes for equal content
        // Both reads gave 0 bytes here; the files count as equal only if both also report their
        // end.
        if (readA == 0)
            return a.atEnd() && b.atEnd();
        if (std::memcmp(bufferA.get(), bufferB.get(), size_t(readA)) != 0)
            return false;
    }
}
