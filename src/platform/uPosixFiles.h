#pragma once
// Thin POSIX layer for the file helpers: entry status without following
// links, volume space, private temporary folders and exclusive file creation,
// error texts and mount sources.
#include <QString>

#include <optional>

namespace ZMPosix {

struct TZMEntryStat
{
    bool IsFolder = false;    // a folder, or a symbolic link to one
    bool IsSymLink = false;   // the entry itself is a symbolic link
    qint64 Size = 0;          // bytes of the entry (of the link itself for a link)
    qint64 AllocatedBytes = 0; // blocks on the device, in bytes
    quint64 HardLinks = 0;    // link count of the entry
};

// Status of the entry named by the path, not following a final symbolic link
// (a link to a folder still reports IsFolder). None when it does not exist.
std::optional<TZMEntryStat> EntryStat(const QString &path);

// Device and inode of the folder or file a path names, following links: two
// paths name the same object exactly when these are equal.
struct TZMFileId
{
    quint64 Device = 0;
    quint64 Inode = 0;
    bool operator==(const TZMFileId &other) const = default;
};
std::optional<TZMFileId> FileIdentity(const QString &path);

// Byte comparison of two files (links followed): 1 same bytes, 0 different,
// -1 when either cannot be opened or a read fails.
int CompareFileBytes(const QString &path1, const QString &path2);

struct TZMVolumeSpace
{
    qint64 Total = 0;
    qint64 AvailableToUser = 0;
};
std::optional<TZMVolumeSpace> VolumeSpace(const QString &path);

// Creates a 0700 folder, or accepts an existing one when it is a real folder
// (not a link) owned by us with no access for others. False otherwise.
bool EnsurePrivateFolder(const QString &path);
// mkdtemp in the given folder with the given name prefix; empty on failure.
QString MakeUniqueFolder(const QString &parent, const QString &prefix);
// Creates a new folder (mode 0700); false when it exists or cannot be made.
bool MakeFolderExclusive(const QString &path);
// Creates a new empty file (O_EXCL, mode 0600); false when it exists or fails.
bool CreateFileExclusive(const QString &path);

// Copies one entry without following it: a file's content, mode and times,
// or a symbolic link as a link. The target must not exist. errno in *error.
bool CopyEntryNoFollow(const QString &source, const QString &target, int *error = nullptr);
// rename(2); with noReplace an existing target makes it fail (EEXIST).
bool RenameEntry(const QString &from, const QString &to, bool noReplace, int *error = nullptr);

// errno code of the last failing call in this thread, and the text of a code.
int LastError();
QString ErrorText(int code);

bool IsSuperUser();

// Source of the file system mounted exactly at the folder when it is a network
// file system (nfs, cifs, smb3, sshfs, ...); empty otherwise.
QString NetworkMountSource(const QString &mountPoint);

} // namespace ZMPosix
