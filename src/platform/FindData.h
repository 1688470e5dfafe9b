#pragma once
// Find data of a folder entry, with the attribute bits and 64-bit file times
// (100 ns units since 1 January 1601, UTC) that the rest of the program keeps.
#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>

enum : quint32 {
    FILE_ATTRIBUTE_READONLY = 0x1,
    FILE_ATTRIBUTE_HIDDEN = 0x2,
    FILE_ATTRIBUTE_SYSTEM = 0x4,
    FILE_ATTRIBUTE_DIRECTORY = 0x10,
    FILE_ATTRIBUTE_ARCHIVE = 0x20,
    FILE_ATTRIBUTE_DEVICE = 0x40,
    FILE_ATTRIBUTE_NORMAL = 0x80,
    FILE_ATTRIBUTE_TEMPORARY = 0x100,
    FILE_ATTRIBUTE_SPARSE_FILE = 0x200,
    FILE_ATTRIBUTE_REPARSE_POINT = 0x400,
    FILE_ATTRIBUTE_COMPRESSED = 0x800,
    FILE_ATTRIBUTE_OFFLINE = 0x1000,
    FILE_ATTRIBUTE_NOT_CONTENT_INDEXED = 0x2000,
    FILE_ATTRIBUTE_ENCRYPTED = 0x4000,
    FILE_ATTRIBUTE_PINNED = 0x80000,
    FILE_ATTRIBUTE_UNPINNED = 0x100000,
    FILE_ATTRIBUTE_RECALL_ON_DATA_ACCESS = 0x400000,
};

struct FindData
{
    quint32 dwFileAttributes = 0;
    quint64 ftCreationTime = 0;   // birth time where the file system keeps it, else the oldest known
    quint64 ftLastAccessTime = 0;
    quint64 ftLastWriteTime = 0;
    quint64 nFileSize = 0;        // a symlink's own size; 0 for folders
    quint32 nNumberOfLinks = 0;   // hard links of the entry itself
    quint32 dwUnixMode = 0;       // st_mode: the entry's type and permission bits
    QString cFileName;
};

// 64-bit file time <-> Unix time and UTC date-times; 0 stands for "no time".
quint64 UnixTimeToFileTime(qint64 seconds, quint32 nanoseconds);
quint64 DateTimeToFileTime(const QDateTime &utc);
QDateTime FileTimeToUtcDateTime(quint64 fileTime); // invalid for 0

// Whether a process with this identity may write a file of this mode and owner.
bool ModeWritableBy(quint32 mode, quint32 owner, quint32 group, quint32 euid, const QList<quint32> &groups);

// Find data of one path, not following a final symlink; false when it cannot be read.
bool GetFindData(const QString &path, FindData &data);
// The same for a path given as the system's bytes (names that are not UTF-8).
bool GetFindDataOfBytes(const QByteArray &path, FindData &data);
// The same for an entry of an open folder (a file descriptor); cFileName is left alone.
bool GetFindDataAt(int folderFd, const char *name, FindData &data);
// The same for a file open as fd (named name in its folder), read from the
// descriptor: what was opened, in the one look a reader takes anyway.
bool GetFindDataOfOpenFile(int fd, const char *name, FindData &data);

// Lists a folder (readdir + statx relative to the folder, no symlink followed)
// and calls onEntry for every entry but "." and ".."; onEntry returns false to
// stop. volumeReadOnly marks every entry read-only. False when the folder
// cannot be opened; errno-style code in *error.
using TFolderEntryCallback = std::function<bool(const QByteArray &rawName, const FindData &data)>;
bool ReadFolderEntries(const QString &folder, bool volumeReadOnly, const TFolderEntryCallback &onEntry,
                       int *error = nullptr);
// The same for big folders: the names are read first, then cut into up to
// `parts` runs whose statx are made side by side, each on a thread of its
// own (part 0 on the caller's). onEntry is called on those threads with the
// run's number, in folder order within a run; once it returns false the
// other runs stop too.
using TFolderPartEntryCallback = std::function<bool(int part, const QByteArray &rawName, const FindData &data)>;
bool ReadFolderEntriesInParts(const QString &folder, bool volumeReadOnly, int parts,
                              const TFolderPartEntryCallback &onEntry, int *error = nullptr);
