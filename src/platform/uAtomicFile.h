#pragma once
// A file that replaces its target only once it is complete. The data goes
// into an unnamed file (O_TMPFILE) in the target's folder; Commit flushes it
// to the disk, gives it a temporary name beside the target and renames that
// over the target in one step. Until then the target is untouched, and a
// process killed before Commit leaves nothing behind (the unnamed file goes
// with its last descriptor). Where the file system refuses O_TMPFILE the
// file is created under a temporary name ("ZM" and six random characters,
// mkstemp) and removed again when it is abandoned.
//
// The new file gets the permissions of the file it replaces (the owner too
// where we may set it), or 0666 less the umask for a new target.
//
// Writes and the rename go through the fault layer (uFileSystem.h), so tests
// can make them fail. One object per thread.
#include <QString>

class TZMAtomicFile
{
public:
    TZMAtomicFile() = default;
    ~TZMAtomicFile();
    TZMAtomicFile(const TZMAtomicFile &) = delete;
    TZMAtomicFile &operator=(const TZMAtomicFile &) = delete;

    // Opens the unnamed file for target; false with errno in *error.
    bool Open(const QString &target, int *error);
    // The descriptor to write (read/write, seekable); -1 when not open.
    int Fd() const { return FFd; }
    const QString &Target() const { return FTarget; }
    // True when the file system took O_TMPFILE (no name exists before Commit).
    bool Unnamed() const { return FUnnamed; }
    // fsync, name, rename over the target, fsync of the folder; false with
    // errno in *error, and the target untouched.
    bool Commit(int *error);
    // Drops the new file; the target stays as it was.
    void Abandon();

private:
    QString FTarget;
    QString FFolder;
    QString FTempName; // the named temporary (fallback, or after linking)
    int FFd = -1;
    bool FUnnamed = false;
};
