/*
 * Replaces files by way of a temporary file in the same folder, which lets the last step be a
 * rename within one file system. TZMAtomicFile owns the descriptor and any temporary name: Open,
 * writes to Fd, then Commit or Abandon. TZMFileReplacement resolves links first, drives that
 * sequence and remembers the first error, and ZMReplaceFile runs it for a single block of bytes.
 */
#include "platform/uAtomicFile.h"

#include "platform/uErrorReason.h"
#include "platform/uFileSystem.h"
#include "platform/uPathBytes.h"

#include <QByteArray>
#include <QRandomGenerator>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray RandomTempName()
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray name("ZM");
    for (int i = 0; i < 6; ++i)
        name += letters[QRandomGenerator::global()->bounded(int(sizeof(letters) - 1))];
    return name;
}

// "/home/a" gives "/home"; for "/a" the slash is at 0, and the root is returned rather than an
// empty string.
QString FolderOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

} // namespace

TZMAtomicFile::~TZMAtomicFile() { Abandon(); }

bool TZMAtomicFile::Open(const QString &target, int *error)
{
    // Reusing the object first drops a file still pending from an earlier Open.
    Abandon();
    FTarget = target;
    FFolder = FolderOf(target);
    const QByteArray folder = ZMPathToBytes(FFolder);
    if (ZMFs::InjectedFailure(ZMFs::TFsOp::Open, target))
        return ZMFs::FailWith(error, errno);
    FFd = ::open(folder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    FUnnamed = FFd >= 0;
    if (FFd < 0) {
        // These codes mean that O_TMPFILE is not supported here; others, such as a full disk or
        // denied access, would stop a named file too.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            return ZMFs::FailWith(error, errno);
        // A file system without unnamed files: a named one, removed on failure.
        QByteArray pattern = folder + "/ZMXXXXXX";
        FFd = ::mkostemp(pattern.data(), O_CLOEXEC);
        if (FFd < 0)
            return ZMFs::FailWith(error, errno);
        // mkostemp has written the chosen name into pattern, so it is read only after the call.
        FTempName = ZMPathFromBytes(pattern);
        // The mask can be read only by setting it, so it is put back at once; mkostemp creates the
        // file as 0600, hence the explicit mode.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(FFd, 0666 & ~mask);
    }
    // The permissions (and owner, where allowed) of the file replaced.
    struct stat old{};
    if (::stat(ZMPathToBytes(target).constData(), &old) == 0 && S_ISREG(old.st_mode)) {
        // When the owner may not be changed, the group alone is tried. The mode is set last
        // because a change of owner can clear the set-user-ID and set-group-ID bits.
        if (::fchown(FFd, old.st_uid, old.st_gid) != 0)
            (void)::fchown(FFd, uid_t(-1), old.st_gid);
        ::fchmod(FFd, old.st_mode & 07777);
    }
    return true;
}

bool TZMAtomicFile::Commit(int *error)
{
    if (FFd < 0)
        return ZMFs::FailWith(error, EBADF);
    // The data must reach the disk before the rename, or a crash could leave the target's name on
    // an incomplete file.
    if (::fsync(FFd) != 0)
        return ZMFs::FailWith(error, errno);
    if (FUnnamed) {
        for (int attempt = 0;; ++attempt) {
            const QString name = FFolder + u'/' + ZMPathFromBytes(RandomTempName());
            if (ZMFs::LinkUnnamed(FFd, name)) {
                FTempName = name;
                break;
            }
            // Only a name already taken is worth another try: attempts 0 to 100 draw a new name,
            // attempt 101 gives up.
            if (errno != EEXIST || attempt > 100)
                return ZMFs::FailWith(error, errno);
        }
    }
    if (!ZMFs::Rename(FTempName, FTarget, false)) {
        // Saved first, since the removal may change errno.
        const int code = errno;
        ZMFs::RemoveQuietly(FTempName);
        FTempName.clear();
        return ZMFs::FailWith(error, code);
    }
    // The temporary name no longer exists after the rename; clearing it keeps Abandon from trying
    // to remove it.
    FTempName.clear();
    ::close(FFd);
    FFd = -1;
    // The rename itself reaches the disk with the folder.
    const int folder = ::open(ZMPathToBytes(FFolder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The target is already replaced here, so a failure to sync the folder is not reported.
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return true;
}

// Safe to call repeatedly: the name and descriptor are reset, so a second call does nothing.
void TZMAtomicFile::Abandon()
{
    if (!FTempName.isEmpty())
        ZMFs::RemoveQuietly(FTempName);
    FTempName.clear();
    if (FFd >= 0)
        ::close(FFd);
    FFd = -1;
}

QString ZMFinalLinkTarget(const QString &path, int *error)
{
    QByteArray current = ZMPathToBytes(path);
    for (int depth = 0; depth < 40; ++depth) {
        struct stat st{};
        // A failed lstat also ends the walk, which is how a link to a file not yet created yields
        // that file's path.
        if (::lstat(current.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
            return ZMPathFromBytes(current);
        QByteArray target(4096, '\0');
        const ssize_t n = ::readlink(current.constData(), target.data(), size_t(target.size()));
        if (n < 0) {
            ZMFs::FailWith(error, errno);
            return {};
        }
        target.truncate(n);
        // A relative target counts from the link's own folder: "/a/b" pointing to "c" continues at
        // "/a/c".
        if (!target.startsWith('/'))
            target = current.left(current.lastIndexOf('/') + 1) + target;
        current = target;
    }
    ZMFs::FailWith(error, ELOOP);
    return {};
}

TZMFileReplacement::TZMFileReplacement(const QString &target)
{
    int code = 0;
    const QString file = ZMFinalLinkTarget(target, &code);
    // A failure that left no code is recorded as EINVAL, so the object cannot pass for an open
    // one.
    if (file.isEmpty() || !FFile.Open(file, &code))
        Fail(code ? code : EINVAL);
}

// Keeps the first error, drops the temporary file and returns false for callers to pass on. A code
// of 0 becomes EIO, because FError of 0 means success.
bool TZMFileReplacement::Fail(int code)
{
    if (FError == 0)
        FError = code ? code : EIO;
    FFile.Abandon();
    return false;
}

bool TZMFileReplacement::Write(const char *data, qint64 size)
{
    if (FError != 0)
        return false;
    if (size > 0 && !ZMFs::WriteAll(FFile.Fd(), data, size_t(size)))
        return Fail(errno);
    return true;
}

bool TZMFileReplacement::Commit()
{
    if (FError != 0)
        return false;
    int code = 0;
    if (!FFile.Commit(&code))
        return Fail(code);
    return true;
}

QString TZMFileReplacement::ErrorText() const { return FError ? ErrorReasonText(FError) : QString(); }

bool ZMReplaceFile(const QString &target, const QByteArray &content, QString *errorText)
{
    // An error from the constructor needs no check of its own: Write then returns false and
    // ErrorText gives the reason.
    TZMFileReplacement file(target);
    if (file.Write(content) && file.Commit())
        return true;
    if (errorText)
        *errorText = file.ErrorText();
    return false;
}
