#pragma once
// What a copy keeps besides the bytes of plain files, as cp -a keeps it: the
// holes of sparse files, second names of one file (hard links), FIFOs, sockets
// and device nodes; and the lock that tells a temporary copy in progress from
// one a crashed process left behind.
//
// Like the calls of uFileSystem.h these return false with errno set on
// failure and take paths through ZMPathToBytes. Creating a node or a second
// name counts as TFsOp::Open for injected failures, reserving space as
// TFsOp::Allocate.
#include <QList>
#include <QString>

#include <sys/stat.h>

namespace ZMFs {

struct TDataRange
{
    qint64 Offset = 0;
    qint64 Length = 0;
};

// The parts of a file (st: its fstat) that hold data, in order, up to its
// size (SEEK_DATA/SEEK_HOLE); holes are left out. A file whose blocks cover
// its size, or one on a file system that cannot tell holes, is one range.
// Leaves the file offset at the start. The ranges replace what the list
// held, in the room it had: a list kept from file to file allocates nothing.
void DataRanges(int fd, const struct stat &st, QList<TDataRange> &ranges);
// Reserves the ranges in a new file (posix_fallocate), so that running out of
// space shows before the copy; a file system without it is not an error.
bool AllocateRanges(int fd, const QList<TDataRange> &ranges, const QString &path);
// Sets the offset of both files, or of one.
bool SeekBoth(int fdIn, int fdOut, qint64 offset);
bool SeekTo(int fd, qint64 offset);

// FIFOs, sockets and device nodes: entries that are neither file, folder nor link.
bool IsSpecialNode(const struct stat &st);
// A node of the same kind and device number as source (device nodes need the
// right to make them); its mode is set afterwards with the other attributes.
bool MakeNode(const QString &path, const struct stat &source);
// A second name for an existing file; never follows a link at existing.
bool HardLink(const QString &existing, const QString &linkPath);

// Takes an exclusive lock on a new temporary copy, held while it is written:
// the lock ends with the process, so an unlocked temporary belongs to no live
// copy. A sweep in another process may still remove the name between its
// creation and the lock (or after the copy closed it): the rename that puts
// the copy in place then fails with ENOENT, and the caller copies again. A
// file system without locks is no failure.
bool LockTemporary(int fd);
// Removes the file at path when it is a regular file of ours (our user's) with
// one name, that no process holds locked. True when it was removed.
bool RemoveUnlockedFile(const QString &path);

} // namespace ZMFs
