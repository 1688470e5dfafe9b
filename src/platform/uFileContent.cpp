#include "platform/uFileContent.h"

#include "platform/uPathBytes.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ZMPosix {

bool ReadFileBlocks(const QString &path, char *buffer, qint64 bufferSize, qint64 limit,
                    const std::function<bool(const char *, qint64)> &onBlock, qint64 *fileSize, int *error)
{
    auto fail = [error](int code) {
        if (error)
            *error = code;
        return false;
    };
    const int fd = ::open(ZMPathToBytes(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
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
        if (!onBlock(buffer, got))
            break;
    }
    ::close(fd);
    return true;
}

} // namespace ZMPosix
