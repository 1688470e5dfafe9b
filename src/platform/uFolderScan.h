#pragma once
// One folder of a recursive walk, held open: its names with their kind come
// first (what readdir knows), the find data of an entry only when asked, and
// subfolders and files are opened relative to it, never through a symlink.
// A walk that looks at most names only by name (a search by mask) so makes
// one system call per folder read instead of one per entry.
//
// Thread rules: an object is used by one thread at a time; any thread.
#include "platform/FindData.h"

#include <QByteArray>

#include <memory>

// A file opened for reading, closed with the object.
class TZMReadFile
{
public:
    TZMReadFile() = default;
    // sizeAtOpen: the file's size when opened; 0 when it tells nothing (the
    // files of /proc say 0 and still hold text).
    TZMReadFile(int fd, qint64 sizeAtOpen) : FFd(fd), FSizeAtOpen(sizeAtOpen) {}
    TZMReadFile(TZMReadFile &&other) noexcept
        : FFd(other.FFd), FSizeAtOpen(other.FSizeAtOpen), FOffset(other.FOffset)
    {
        other.FFd = -1;
    }
    TZMReadFile &operator=(TZMReadFile &&other) noexcept;
    TZMReadFile(const TZMReadFile &) = delete;
    TZMReadFile &operator=(const TZMReadFile &) = delete;
    ~TZMReadFile();

    bool IsOpen() const { return FFd >= 0; }
    // Fills buffer up to size bytes; fewer only at the end of the file. -1 on
    // a read error. A short read that reaches the size the file had when
    // opened counts as its end: most files a search reads are small, and
    // asking again for the empty read that says so would double their reads.
    qint64 Read(char *buffer, qint64 size);

private:
    int FFd = -1;
    qint64 FSizeAtOpen = 0;
    qint64 FOffset = 0;
};

// A folder held open for looking up entries in it by name: each look is
// relative to it, so the kernel resolves the name alone, not every folder of
// a full path again. A path longer than the system takes in one call is
// opened a part at a time.
class TZMFolderHandle
{
public:
    TZMFolderHandle() = default;
    ~TZMFolderHandle() { Close(); }
    TZMFolderHandle(const TZMFolderHandle &) = delete;
    TZMFolderHandle &operator=(const TZMFolderHandle &) = delete;

    // Opens a folder by its system bytes, links on the way followed as a
    // path's are; false when it cannot be opened. Closes the one held first.
    bool Open(const QByteArray &path);
    void Close();
    bool IsOpen() const { return FFd >= 0; }
    // The find data of an entry, not following a final symlink (cFileName is left alone).
    bool Stat(const char *name, FindData &data) const;

private:
    int FFd = -1;
};

class TZMFolderScan
{
public:
    enum TKind : quint8 { ekFile, ekFolder, ekLink, ekOther, ekUnknown };

    // Opens a folder by its system bytes. followLink: a final symlink is
    // followed (a folder the user named); null when it cannot be opened.
    static std::unique_ptr<TZMFolderScan> Open(const QByteArray &path, bool followLink);
    ~TZMFolderScan();
    TZMFolderScan(const TZMFolderScan &) = delete;
    TZMFolderScan &operator=(const TZMFolderScan &) = delete;

    // The next entry but "." and ".."; false at the end. The name stays
    // valid until the next call.
    bool Next(const char *&name, TKind &kind);
    // The find data of an entry, not following a final symlink (cFileName is left alone).
    bool Stat(const char *name, FindData &data) const;
    // Whether an entry leads to something: a symlink to nothing does not.
    bool Reaches(const char *name) const;
    // A subfolder of this one; null when it is not a folder (a symlink never is).
    std::unique_ptr<TZMFolderScan> OpenChild(const char *name) const;
    // A regular file of this folder for reading; not open when the entry is
    // no regular file (a FIFO, a device, a symlink) or cannot be read. With
    // data, the file's find data as opened go there (cFileName left alone).
    TZMReadFile OpenFile(const char *name, FindData *data = nullptr) const;

private:
    explicit TZMFolderScan(void *dir);
    // Takes over an open folder descriptor (null when it is none).
    static std::unique_ptr<TZMFolderScan> FromDescriptor(int fd);
    void *FDir; // DIR*
    int FFd;
};
