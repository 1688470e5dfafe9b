/*
 * Reads regular files in blocks through a caller's buffer, and replaces whole files by way of a
 * temporary one. Both readers end in the byte-path overload, which owns the descriptor until it
 * returns. The writer keeps the first failure in one code variable: after the temporary is open,
 * each step but closing it runs only while the code is zero, and the cleanup at the end goes by
 * it.
 */
#include "platform/uFileContent.h"

#include "platform/uPathBytes.h"

#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ZMPosix {

bool ReadFileBlocks(const QString &path, char *buffer, qint64 bufferSize, qint64 limit,
                    const std::function<bool(const char *, qint64)> &onBlock, qint64 *fileSize, int *error)
{
    return ReadFileBlocks(ZMPathToBytes(path), buffer, bufferSize, limit, onBlock, fileSize, error);
}

bool ReadFileBlocks(const QByteArray &path, char *buffer, qint64 bufferSize, qint64 limit,
                    const std::function<bool(const char *, qint64)> &onBlock, qint64 *fileSize, int *error)
{
    auto fail = [error](int code) {
        if (error)
            *error = code;
        return false;
    };
    // Without O_NONBLOCK, opening a pipe that has no writer would hang here, before the type check
    // below could refuse it.
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return fail(errno);
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int code = errno ? errno : EINVAL;
        ::close(fd);
        return fail(S_ISREG(st.st_mode) ? code : EINVAL);
    }
    if (fileSize)
        *fileSize = st.st_size;
    qint64 done = 0;
    for (;;) {
        // With a buffer of 4096 and a limit of 10000, full reads ask for 4096, 4096 and 1808
        // bytes, then want is 0. A limit of 0 reads nothing and still succeeds.
        const qint64 want = limit < 0 ? bufferSize : std::min(bufferSize, limit - done);
        if (want <= 0)
            break;
        const ssize_t got = ::read(fd, buffer, size_t(want));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            const int code = errno;
            ::close(fd);
            return fail(code);
        }
        if (got == 0)
            break;
        done += got;
        // Stopping early counts as success, so the caller must remember that its own onBlock asked
        // for it.
        if (!onBlock(buffer, got))
            break;
    }
    ::close(fd);
    return true;
}

bool WriteWholeFile(const QString &path, const QByteArray &content, int *error)
{
    const QByteArray target = ZMPathToBytes(path);
    const qsizetype slash = target.lastIndexOf('/');
    if (!target.startsWith('/') || slash + 1 >= target.size()) {
        if (error)
            *error = EINVAL; // never a name relative to wherever the process runs
        return false;
    }
    // The same folder keeps both names on one file system; rename() cannot cross to another.
    const QByteArray folder = target.left(slash + 1);
    QByteArray temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = folder + ".zmsave-" + QByteArray::number(QRandomGenerator::global()->generate64(), 36);
        fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    int code = fd < 0 ? errno : 0;
    struct stat old {};
    if (fd >= 0 && ::lstat(target.constData(), &old) == 0 && S_ISREG(old.st_mode) && ::fchmod(fd, old.st_mode & 07777) != 0)
        code = errno;
    for (qsizetype done = 0; fd >= 0 && code == 0 && done < content.size();) {
        const ssize_t put = ::write(fd, content.constData() + done, size_t(content.size() - done));
        if (put < 0 && errno != EINTR)
            code = errno;
        else if (put > 0)
            done += put;
    }
    // Flushed before the rename, or a crash could leave the target name on a file whose data never
    // reached the disk.
    if (fd >= 0 && code == 0 && ::fsync(fd) != 0)
        code = errno;
    if (fd >= 0 && ::close(fd) != 0 && code == 0)
        code = errno;
    if (code == 0 && ::rename(temp.constData(), target.constData()) != 0)
        code = errno;
    if (code != 0) {
        // The descriptor is closed by now; its number only tells that the temporary was created.
        if (fd >= 0)
            ::unlink(temp.constData());
        if (error)
            *error = code;
        return false;
    }
    return true;
}

} // namespace ZMPosix
