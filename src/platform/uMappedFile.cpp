#include "platform/uMappedFile.h"

#include "platform/uPathBytes.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

TZMMappedFile::~TZMMappedFile() { Close(); }

bool TZMMappedFile::Open(const QString &path)
{
    Close();
    FPath = path;
    FError = 0;
    FFd = ::open(ZMPathToBytes(path).constData(), O_RDONLY | O_CLOEXEC);
    if (FFd < 0) {
        FError = errno;
        return false;
    }
    struct stat st {};
    if (::fstat(FFd, &st) != 0 || !S_ISREG(st.st_mode)) {
        FError = S_ISDIR(st.st_mode) ? EISDIR : (errno ? errno : EINVAL);
        Close();
        return false;
    }
    FSize = st.st_size;
    if (!Map()) {
        Close();
        return false;
    }
    return true;
}

bool TZMMappedFile::Map()
{
    if (FSize == 0)
        return true;
    void *p = ::mmap(nullptr, size_t(FSize), PROT_READ, MAP_SHARED, FFd, 0);
    if (p == MAP_FAILED) {
        FError = errno;
        FSize = 0;
        return false;
    }
    FData = static_cast<const uchar *>(p);
    return true;
}

void TZMMappedFile::Unmap()
{
    if (FData)
        ::munmap(const_cast<uchar *>(FData), size_t(FSize));
    FData = nullptr;
    FSize = 0;
}

void TZMMappedFile::Close()
{
    Unmap();
    if (FFd >= 0)
        ::close(FFd);
    FFd = -1;
}

bool TZMMappedFile::Refresh()
{
    if (FFd < 0)
        return false;
    struct stat st {};
    if (::fstat(FFd, &st) != 0 || st.st_size == FSize)
        return false;
    Unmap();
    FSize = st.st_size;
    if (!Map())
        FSize = 0;
    return true;
}

qint64 TZMMappedFile::ReadAt(qint64 pos, qint64 length, char *out) const
{
    if (FFd < 0 || pos < 0 || length < 0)
        return -1;
    qint64 done = 0;
    while (done < length) {
        const ssize_t n = ::pread(FFd, out + done, size_t(length - done), off_t(pos + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break; // the file ends here now
        done += n;
    }
    return done;
}

qint64 TZMMappedFile::CurrentSize() const
{
    struct stat st {};
    return FFd >= 0 && ::fstat(FFd, &st) == 0 ? qint64(st.st_size) : -1;
}

QString TZMMappedFile::ErrorText() const { return FError ? QString::fromLocal8Bit(std::strerror(FError)) : QString(); }

qint64 TZMMappedFile::NextData(qint64 pos) const
{
    if (FFd < 0 || pos >= FSize)
        return FSize;
    const off_t at = ::lseek(FFd, off_t(pos), SEEK_DATA);
    if (at < 0)
        return errno == ENXIO ? FSize : pos;
    return qMin<qint64>(at, FSize);
}

qint64 TZMMappedFile::NextHole(qint64 pos) const
{
    if (FFd < 0 || pos >= FSize)
        return FSize;
    const off_t at = ::lseek(FFd, off_t(pos), SEEK_HOLE);
    return at < 0 ? FSize : qMin<qint64>(at, FSize);
}
