#pragma once
// Thin POSIX layer for the file helpers: entry status without following
// links, volume space, private temporary folders and exclusive file creation,
// error texts and mount sources.
#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QString>
#include <QStringList>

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

// The object a path names (links followed) and when its content or status
// last changed: equal versions taken at two moments say the file is the one
// it was and nothing has been written to it in between.
struct TZMFileVersion
{
    TZMFileId Id;
    qint64 Size = 0;
    qint64 ChangedNs = 0; // the status change time, moved by every write
    bool operator==(const TZMFileVersion &other) const = default;
};
std::optional<TZMFileVersion> FileVersion(const QString &path);

// The status of what a path names, links followed: its mode (type and
// permission bits as stat(2) gives them), size, and the times of its last
// access, content change and status change (seconds since the epoch).
struct TZMFileStatus
{
    quint32 Mode = 0;
    qint64 Size = 0;
    qint64 AccessTime = 0, ModifyTime = 0, ChangeTime = 0;
    bool IsRegular() const { return (Mode & 0170000) == 0100000; }
};
std::optional<TZMFileStatus> FileStatus(const QString &path);
// Sets a file's access and content change times (whole seconds).
bool SetFileTimes(const QString &path, qint64 accessTime, qint64 modifyTime);
// A moment in local time: formatted by strftime(3) in the C library's
// current locale, and its distance from UTC in seconds.
QString FormatLocalTime(qint64 seconds, const char *format);
int LocalUtcOffset(qint64 seconds);

// Byte comparison of two files (links followed): 1 same bytes, 0 different,
// -1 when either cannot be opened or a read fails. When sameFile is given,
// two opened files that are one (same device and inode) set it and count as
// the same bytes without being read.
int CompareFileBytes(const QString &path1, const QString &path2, bool *sameFile = nullptr);

struct TZMVolumeSpace
{
    qint64 Total = 0;
    qint64 AvailableToUser = 0;
    // The raw statvfs figures behind them (the disk properties show them).
    quint64 FragmentSize = 0;
    quint64 Blocks = 0;
    quint64 BlocksFree = 0;
    quint64 BlocksAvailable = 0;
};
std::optional<TZMVolumeSpace> VolumeSpace(const QString &path);

// Creates a 0700 folder, or accepts an existing one when it is a real folder
// (not a link) owned by us with no access for others. False otherwise, with
// the reason, naming the folder, in *why.
bool EnsurePrivateFolder(const QString &path, QString *why = nullptr);
// The program's temporary folder, one per user and shared by all the
// program's processes (a tool started from the main window finds the main
// window's copies there): "ZMTmp" in the session's runtime folder
// ($XDG_RUNTIME_DIR), else (no runtime folder, or its "ZMTmp" refused)
// "ZMTmp-<uid>" in the temporary folder. Each is made 0700, or taken as
// EnsurePrivateFolder takes it; never a folder of a name of its own.
// Without a slash at the end; empty with the reason in *why when refused.
QString ProgramTempFolder(QString *why = nullptr);
// mkdtemp in the given folder with the given name prefix; empty on failure.
QString MakeUniqueFolder(const QString &parent, const QString &prefix);
// Creates a new folder (mode 0700); false when it exists or cannot be made.
bool MakeFolderExclusive(const QString &path);
// Creates and opens a new file of a free name "<prefix>XXXXXX" in the folder
// (mkostemp, mode 0600); its path, or empty with errno in *error.
QString CreateTempFile(QFile &file, const QString &folder, const QString &prefix, int *error = nullptr);
// Creates a new empty file (O_EXCL, mode 0600); false when it exists or fails.
bool CreateFileExclusive(const QString &path);

// The process's current folder by its bytes (getcwd); a relative path is
// taken against it, an absolute one returned as it is.
QString CurrentFolder();
QString AbsoluteFromCurrent(const QString &path);
// The path by its text alone, nothing on disk asked: "." and ".." parts,
// doubled and trailing slashes taken out ("/a/./b/../c/" is "/a/c").
QString CleanPath(const QString &path);
// The process's command line by its bytes (/proc/self/cmdline), program first.
QStringList ProcessArguments();

// Whether the path names something, and whether it is a folder, following links.
bool Exists(const QString &path);
// Adds the bytes at the end of the file, made (0600) when missing; false when
// it cannot be opened or not all of them were written.
bool AppendToFile(const QString &path, const QByteArray &bytes);
// Size of what the path names, following links; none when it cannot be read.
std::optional<qint64> FileSize(const QString &path);
bool IsFolder(const QString &path);
bool IsRegularFile(const QString &path);
// access(2) for reading and for executing (search, for a folder).
bool CanRead(const QString &path);
bool CanExecute(const QString &path);
// symlink(2), never replacing anything; errno in *error.
bool MakeSymLink(const QString &target, const QString &link, int *error = nullptr);
// The absolute, cleaned path a symbolic link points to (relative targets taken
// from the link's folder); empty when the path is no link.
QString SymLinkTarget(const QString &link);
// The real path (realpath(3)), links resolved; empty when it cannot be resolved.
QString CanonicalPath(const QString &path);
// CanonicalPath of a symbolic link, for the many links of a folder: the folder
// a link's text leads to is resolved once per text (kept in folders, by that
// text) and the link's target is found there, where realpath(3) would resolve
// every part of both paths again for each link; a chain of links is followed
// a link at a time so. A target that does not exist and a text ending in "/",
// "." or ".." are resolved whole.
QString CanonicalLinkTarget(const QString &link, QHash<QByteArray, QByteArray> &folders);
// mkdir(2) with the usual mode (0777 less the umask); errno in *error.
bool MakeFolder(const QString &path, int *error = nullptr);
// Creates a folder and its missing parents; true when it is a folder afterwards.
bool MakePath(const QString &path);
// rmdir(2): removes an empty folder.
bool RemoveEmptyFolder(const QString &path);
// Opens the file named by any path of ours (QFile alone cannot open names that
// are not valid UTF-8); the QFile owns the descriptor. errno in *error.
bool OpenFile(QFile &file, const QString &path, QIODevice::OpenMode mode, int *error = nullptr);
// pread(2) of an open file (a QFile's handle()): up to size bytes at offset,
// the file's own position left as it is; -1 with errno set.
qint64 ReadAt(int fd, void *buffer, qint64 size, qint64 offset);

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
