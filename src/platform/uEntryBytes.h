#pragma once
// Entry operations on paths given as the system's own bytes, for actions on
// listed items: their item-ID lists keep the raw name, which a text form may
// not carry unchanged.
#include <QByteArray>

#include <optional>

namespace ZMEntryBytes {

struct TZMEntryIdentity
{
    quint64 Device = 0;
    quint64 Inode = 0;
    bool IsFolder = false; // the entry itself (a link to a folder is no folder)
    bool operator==(const TZMEntryIdentity &o) const { return Device == o.Device && Inode == o.Inode; }
};

// Identity of the entry, not following a final symbolic link; none when absent.
std::optional<TZMEntryIdentity> Identity(const QByteArray &path);
// rename(2); with noReplace an existing target makes it fail (EEXIST). errno in *error.
bool Rename(const QByteArray &from, const QByteArray &to, bool noReplace, int *error = nullptr);
// Whether we may create entries in the folder.
bool FolderWritable(const QByteArray &folder);
// Whether the folder can be opened for listing; errno in *error.
bool FolderReadable(const QByteArray &folder, int *error = nullptr);

} // namespace ZMEntryBytes
