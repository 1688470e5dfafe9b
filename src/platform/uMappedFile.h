#pragma once
// A file seen through a read-only memory map: the viewer draws, jumps and
// searches in files of any size without reading them. Nothing is read until
// a page is touched, so opening a 5 GB file costs the same as a small one.
//
// Thread rules: Open, Close and Refresh on the owner's thread; Data() may be
// read from a worker while the owner keeps the map (a search job holds a
// shared pointer to it).
//
// A mapped file that another program shortens leaves pages past its new end
// that would fault (SIGBUS) when touched. Inside the maps of this class such a
// fault is answered with zero-filled pages, so a reader racing the change sees
// zeros there and lives; the owner calls Refresh when the file watch or
// CurrentSize says the file changed, or when ZeroedPastEnd says a reader met
// zeros, before it draws again. A page inside the file that could not be read
// (a failing medium) reads as zeros as well: Unreadable tells the owner, who
// says so instead of showing zeros as the file's bytes. Readers that must
// tell a shortened file from zeros (a worker, a copy of a selection) read with
// ReadAt, which never touches the map: a shortened file gives a short read.
#include <QString>
#include <QtGlobal>

#include <ctime>

struct TZMMapGuard;

class TZMMappedFile
{
public:
    TZMMappedFile() = default;
    ~TZMMappedFile();
    TZMMappedFile(const TZMMappedFile &) = delete;
    TZMMappedFile &operator=(const TZMMappedFile &) = delete;

    // Maps a regular file; false with Error()/ErrorText() set (errno codes).
    bool Open(const QString &path);
    void Close();
    // Maps the file anew when it changed (its size or time of change) or when
    // pages of the map were replaced by zeros; true when it did.
    bool Refresh();

    bool IsOpen() const { return FFd >= 0; }
    qint64 Size() const { return FSize; }
    // nullptr for an empty file.
    const uchar *Data() const { return FData; }
    QString Path() const { return FPath; }
    int Error() const { return FError; }
    // Reads up to length bytes at pos into out through the file, not the map:
    // the count read, fewer where the file ends now (it shrank under its
    // map); -1 when reading failed.
    qint64 ReadAt(qint64 pos, qint64 length, char *out) const;
    // The size the file has now (Size() is the size it had when mapped); -1
    // when it cannot be told.
    qint64 CurrentSize() const;
    // The first byte at or after pos that is not inside a hole of a sparse
    // file (pos itself when the file system does not tell); Size() when only
    // holes follow.
    qint64 NextData(qint64 pos) const;
    // The start of the first hole at or after pos (Size() when none).
    qint64 NextHole(qint64 pos) const;
    QString ErrorText() const;
    // A reader met pages past the end of the shortened file, which read as
    // zeros until the file is mapped anew.
    bool ZeroedPastEnd() const;
    // A reader met a page inside the file that could not be read (an I/O
    // error of the medium); it reads as zeros in this map.
    bool Unreadable() const;

private:
    bool Map();
    void Unmap();

    int FFd = -1;
    const uchar *FData = nullptr;
    qint64 FSize = 0;
    timespec FChanged{};
    TZMMapGuard *FGuard = nullptr;
    QString FPath;
    int FError = 0;
};
