/*
 * Asks the kernel directly about entries and folders, and renames them, with paths passed as raw
 * bytes and no state kept between calls.
 */
#include "platform/uEntryBytes.h"

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ZMEntryBytes {

std::optional<TZMEntryIdentity> Identity(const QByteArray &path)
{
    struct stat st{};
    // Any lstat failure gives none, so an entry below a folder we may not search looks the same as
    // an absent one.
    if (path.isEmpty() || ::lstat(path.constData(), &st) != 0)
        return std::nullopt;
    return TZMEntryIdentity{quint64(st.st_dev), quint64(st.st_ino), S_ISDIR(st.st_mode)};
}

bool Rename(const QByteArray &from, const QByteArray &to, bool noReplace, int *error)
{
    const int rc = ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), noReplace ? RENAME_NOREPLACE : 0);
    if (rc != 0 && error)
        *error = errno;
    return rc == 0;
}

// Creating an entry needs search permission as well as write; access() judges by the real user id,
// not the effective one.
bool FolderWritable(const QByteArray &folder) { return ::access(folder.constData(), W_OK | X_OK) == 0; }

bool FolderReadable(const QByteArray &folder, int *error)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        if (error)
            *error = errno;
        return false;
    }
    ::close(fd);
    return true;
}

} // namespace ZMEntryBytes
