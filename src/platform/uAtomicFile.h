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
#include <QByteArray>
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

// A whole file written in place of another, or nothing. Every write is
// checked (a buffered writer may lose a failed flush and still report
// success), the new file reaches the disk before it takes the target's name,
// and after any failure the target keeps its old content and the temporary
// file is gone. A final symbolic link at the target is followed, so a link
// stays a link and its target gets the new content.
class TZMFileReplacement
{
public:
    explicit TZMFileReplacement(const QString &target);
    // False once any write has failed; later writes then do nothing.
    bool Write(const char *data, qint64 size);
    bool Write(const QByteArray &bytes) { return Write(bytes.constData(), bytes.size()); }
    // Puts the new file in place; false (and the old file kept) when any
    // write, the flush to the disk or the rename failed.
    bool Commit();
    // errno of the first failure, 0 while none.
    int Error() const { return FError; }
    // The reason of the first failure as the user reads it ("no space left...").
    QString ErrorText() const;

private:
    bool Fail(int code);

    TZMAtomicFile FFile;
    int FError = 0;
};

// The one-shot form: content in place of target. False with the reason in
// *errorText, and target untouched, when it could not be written whole.
bool ZMReplaceFile(const QString &target, const QByteArray &content, QString *errorText = nullptr);
// The file a write to path lands in: the last target of a chain of symbolic
// links (also one that does not exist yet), path itself otherwise. Empty with
// errno in *error for a loop or a link that cannot be read.
QString ZMFinalLinkTarget(const QString &path, int *error = nullptr);
