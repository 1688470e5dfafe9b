/*
 * Reads folders and files through descriptors held open, so an entry is looked up by its name
 * alone. A scan starts from a path, and both that start and a descent into a subfolder end in
 * FromDescriptor, which wraps the descriptor in a directory stream. Next then hands out names that
 * the caller passes back for find data, a link check, a deeper scan or an open file. The
 * lookup-only handle shares the find data call with the scan but has no stream to list names from.
 * Each object closes its own descriptor when it ends.
 */
#include "platform/uFolderScan.h"

#include <cerrno>
#include <climits>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

TZMReadFile &TZMReadFile::operator=(TZMReadFile &&other) noexcept
{
    if (this != &other) {
        if (FFd >= 0)
            close(FFd);
        FFd = other.FFd;
        FSizeAtOpen = other.FSizeAtOpen;
        FOffset = other.FOffset;
        // The source gives up its descriptor, otherwise both destructors would close the same
        // number, and the second close could hit an unrelated file opened meanwhile.
        other.FFd = -1;
    }
    return *this;
}

TZMReadFile::~TZMReadFile()
{
    if (FFd >= 0)
        close(FFd);
}

qint64 TZMReadFile::Read(char *buffer, qint64 size)
{
    qint64 got = 0;
    while (got < size) {
        const ssize_t n = read(FFd, buffer + got, size_t(size - got));
        if (n < 0) {
            // A signal that interrupts the read is no error; the same range is asked for again, as
            // got has not moved.
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (n == 0)
            break;
        got += n;
        FOffset += n;
        // With a 100-byte file and a 4096-byte buffer, the first read gives 100, FOffset reaches
        // 100 and the loop ends without a second system call. A size of 0 at open turns this
        // shortcut off, so such a file is read until read returns 0.
        if (got < size && FSizeAtOpen > 0 && FOffset >= FSizeAtOpen)
            break;
    }
    return got;
}

namespace {

TZMFolderScan::TKind KindOf(unsigned char type)
{
    switch (type) {
    case DT_REG:
        return TZMFolderScan::ekFile;
    case DT_DIR:
        return TZMFolderScan::ekFolder;
    case DT_LNK:
        return TZMFolderScan::ekLink;
    case DT_UNKNOWN:
        return TZMFolderScan::ekUnknown;
    default:
        return TZMFolderScan::ekOther;
    }
}

} // namespace

bool TZMFolderHandle::Open(const QByteArray &path)
{
    Close();
    // O_PATH gives a descriptor that serves only as a starting point for lookups, so the folder
    // needs no read permission.
    constexpr int flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
    // PATH_MAX counts the terminating null, hence "less than": with 4096, a path of 4095 bytes
    // still goes in one call.
    if (path.size() < PATH_MAX) {
        FFd = open(path.constData(), flags);
        return FFd >= 0;
    }
    // Too long for one call: opened up to a "/" that keeps each part under
    // the limit, the rest relative to what is open.
    int at = AT_FDCWD;
    qsizetype from = 0;
    while (from < path.size()) {
        qsizetype to = path.size();
        if (to - from >= PATH_MAX) {
            // With a limit of 4096 and from at 0, the search runs backwards from index 4094, so
            // the part has at most 4094 bytes and fits with its null.
            to = path.lastIndexOf('/', from + PATH_MAX - 2);
            if (to <= from) // a single name longer than the limit
                break;
        }
        const QByteArray part = path.mid(from, to - from);
        const int next = openat(at, part.constData(), flags);
        // The previous folder is needed only to resolve this part, so it is closed whether or not
        // the open worked. AT_FDCWD is a marker, not a descriptor to close.
        if (at != AT_FDCWD)
            close(at);
        at = next;
        if (at < 0)
            return false;
        from = to;
        // A part starting with "/" would be absolute, and openat would then ignore the folder
        // reached so far.
        while (from < path.size() && path[from] == '/')
            ++from;
    }
    if (from < path.size()) {
        if (at != AT_FDCWD)
            close(at);
        return false;
    }
    FFd = at == AT_FDCWD ? -1 : at;
    return FFd >= 0;
}

void TZMFolderHandle::Close()
{
    if (FFd >= 0)
        close(FFd);
    FFd = -1;
}

bool TZMFolderHandle::Stat(const char *name, FindData &data) const { return FFd >= 0 && GetFindDataAt(FFd, name, data); }

// FFd is borrowed from the stream: closedir in the destructor closes it too, so it must not be
// closed separately.
TZMFolderScan::TZMFolderScan(void *dir) : FDir(dir), FFd(dirfd(static_cast<DIR *>(dir))) {}

TZMFolderScan::~TZMFolderScan() { closedir(static_cast<DIR *>(FDir)); }

std::unique_ptr<TZMFolderScan> TZMFolderScan::Open(const QByteArray &path, bool followLink)
{
    // A trailing "/" would make the system follow a final link whatever the flags say.
    QByteArray native = path;
    // The size check keeps the root folder "/" from becoming an empty path.
    while (native.size() > 1 && native.endsWith('/'))
        native.chop(1);
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW);
    return FromDescriptor(open(native.constData(), flags));
}

std::unique_ptr<TZMFolderScan> TZMFolderScan::FromDescriptor(int fd)
{
    if (fd < 0)
        return nullptr;
    // On success the stream owns fd; on failure it is still ours and has to be closed here.
    DIR *dir = fdopendir(fd);
    if (!dir) {
        close(fd);
        return nullptr;
    }
    return std::unique_ptr<TZMFolderScan>(new TZMFolderScan(dir));
}

bool TZMFolderScan::Next(const char *&name, TKind &kind)
{
    while (const dirent *e = readdir(static_cast<DIR *>(FDir))) {
        const char *n = e->d_name;
        if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)))
            continue;
        name = n;
        kind = KindOf(e->d_type);
        return true;
    }
    return false;
}

bool TZMFolderScan::Stat(const char *name, FindData &data) const { return GetFindDataAt(FFd, name, data); }

bool TZMFolderScan::Reaches(const char *name) const
{
    struct stat target;
    // Flags of 0 make fstatat follow a link, so a dangling one fails here although Stat still
    // finds it.
    return fstatat(FFd, name, &target, 0) == 0;
}

std::unique_ptr<TZMFolderScan> TZMFolderScan::OpenChild(const char *name) const
{
    return FromDescriptor(openat(FFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

TZMReadFile TZMFolderScan::OpenFile(const char *name, FindData *data) const
{
    // Non-blocking, so that a FIFO never holds the walk; refused below.
    const int fd = openat(FFd, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return TZMReadFile();
    if (data) { // the whole find data in the one look the open takes anyway
        // The type is checked on the opened descriptor rather than by name, so an entry replaced
        // after Next reported it cannot pass for a regular file.
        if (!GetFindDataOfOpenFile(fd, name, *data) || (data->dwUnixMode & S_IFMT) != S_IFREG) {
            close(fd);
            return TZMReadFile();
        }
        return TZMReadFile(fd, qint64(data->nFileSize));
    }
    struct stat st{};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return TZMReadFile();
    }
    // O_NONBLOCK stays: reads of a regular file ignore it, and a search
    // opens many small files, where every system call saved counts.
    return TZMReadFile(fd, st.st_size);
}
