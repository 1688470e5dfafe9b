#pragma once
// Reading a file's content from its start, block by block, with plain
// system calls: for tools that read many files once (hashing, comparing);
// and writing a file's whole content at once, for the files tools save.
#include <QByteArray>
#include <QString>

#include <functional>

namespace ZMPosix {

// Reads the regular file at the path (a final symbolic link is not followed;
// pipes and devices are refused) into the buffer, block by block, and hands
// each block to onBlock, which returns false to stop. Reads at most limit
// bytes when limit is not negative. *fileSize gets the size found at open.
// False when the file cannot be opened or a read fails; errno in *error.
bool ReadFileBlocks(const QString &path, char *buffer, qint64 bufferSize, qint64 limit,
                    const std::function<bool(const char *data, qint64 size)> &onBlock, qint64 *fileSize = nullptr,
                    int *error = nullptr);
// The same for a path given as the system's bytes (uPathBytes.h), for
// callers that keep the paths they read many files by in that form.
bool ReadFileBlocks(const QByteArray &path, char *buffer, qint64 bufferSize, qint64 limit,
                    const std::function<bool(const char *data, qint64 size)> &onBlock, qint64 *fileSize = nullptr,
                    int *error = nullptr);

// Writes the content as the file at the absolute path: into a new hidden
// file beside it, then renamed over it, so a reader sees the old file or the
// new one, never a part. A replaced file keeps its mode; a new one gets the
// usual mode (0666 less the umask). A final symbolic link is replaced, not
// followed. False with errno in *error; nothing is left behind then.
bool WriteWholeFile(const QString &path, const QByteArray &content, int *error = nullptr);

} // namespace ZMPosix
