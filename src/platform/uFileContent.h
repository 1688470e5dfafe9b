#pragma once
// Reading a file's content from its start, block by block, with plain
// system calls: for tools that read many files once (hashing, comparing).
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

} // namespace ZMPosix
