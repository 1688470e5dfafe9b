/*
 * Moves files into the freedesktop trash folders of the home and of mounted volumes, lists what
 * they hold and puts items back. An item is a pair: an entry under files/ and an info file of the
 * same name plus a suffix under info/, which records the original path. Trashing creates the info
 * file first to claim the name, then renames the item in; restoring renames it out first and drops
 * the info file last. Nothing is cached: each call reads the folders again, and reading an info
 * file is the common check that listing, path lookup and restoring go through. Folder strings
 * carry a trailing slash, since paths are built by plain joining.
 */
#include "platform/uTrash.h"

#include "platform/uFileSystem.h"
#include "platform/uMounts.h"
#include "platform/uPathBytes.h"
#include "platform/uPosixFiles.h"
#include "platform/uXdgDirs.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Kept as bytes because names in a trash folder are raw bytes that need not be valid text.
const QByteArray KInfoSuffix = ".trashinfo";

// Uses lstat, so a link to a folder does not count when the path has no trailing slash. The
// optional out is filled even on a false result, with zeros if lstat failed, so test the result
// before using it.
bool IsRealDir(const QString &path, struct stat *out = nullptr)
{
    struct stat st{};
    const bool ok = lstat(ZMPathToBytes(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
    if (out)
        *out = st;
    return ok;
}

bool MakePrivateDir(const QString &path)
{
    if (IsRealDir(path))
        return true;
    // EEXIST can mean that another process made the folder since the check above, which is fine as
    // long as it is a folder.
    return mkdir(ZMPathToBytes(path).constData(), 0700) == 0 || (errno == EEXIST && IsRealDir(path));
}

// The data folder of a new user may not exist yet: its missing parts are made
// private, as the base directory rules ask.
bool MakePrivatePath(const QString &path)
{
    if (IsRealDir(path))
        return true;
    // The path is cleaned first because the parent of "/a/b/" would otherwise come out as "/a/b"
    // instead of "/a".
    const QString parent = QFileInfo(QDir::cleanPath(path)).path();
    // The root is its own parent, so the first test ends the recursion there; parents are made
    // before the folder itself.
    return parent != QDir::cleanPath(path) && MakePrivatePath(parent) && MakePrivateDir(path);
}

bool PrepareTrashDir(const QString &trashDir)
{
    return MakePrivateDir(trashDir) && MakePrivateDir(trashDir + "files") && MakePrivateDir(trashDir + "info");
}

// The volume's top folder of a per-volume trash folder; empty for the home trash.
QString TopDirOf(const QString &trashDir)
{
    // For user 1000, "/mnt/usb/.Trash-1000/" and "/mnt/usb/.Trash/1000/" both give "/mnt/usb/",
    // trailing slash kept. The match is on text alone.
    const QString uid = QString::number(getuid());
    if (trashDir.endsWith("/.Trash-" + uid + "/"))
        return trashDir.left(trashDir.size() - QString(".Trash-" + uid + "/").size());
    if (trashDir.endsWith("/.Trash/" + uid + "/"))
        return trashDir.left(trashDir.size() - QString(".Trash/" + uid + "/").size());
    return {};
}

// Matches whole path parts only, so a name such as "a..b" passes.
bool HasDotSegments(const QString &path)
{
    const QStringList parts = path.split('/');
    return parts.contains(".") || parts.contains("..");
}

// The per-volume trash to use for a top folder, created when needed.
QString VolumeTrashFor(const QString &topDir)
{
    const QString uid = QString::number(getuid());
    struct stat shared{};
    // $topdir/.Trash only counts when an administrator made it: a real folder with the sticky bit.
    if (IsRealDir(topDir + ".Trash", &shared) && (shared.st_mode & S_ISVTX)) {
        const QString dir = topDir + ".Trash/" + uid + "/";
        // A failure here is not final: the user's own .Trash-$uid folder below is tried next.
        if (PrepareTrashDir(dir))
            return dir;
    }
    const QString dir = topDir + ".Trash-" + uid + "/";
    struct stat st{};
    // The owner is compared because on a volume where everybody may write, another user could have
    // made a folder with this name.
    if (PrepareTrashDir(dir) && IsRealDir(dir, &st) && st.st_uid == getuid())
        return dir;
    return {};
}

// Splits at the last dot: "a.tar.gz" gives "a.tar" and ".gz". A name with no dot, or only a
// leading one like ".bashrc", stays whole with an empty ext.
QByteArray SplitName(const QByteArray &name, QByteArray &ext)
{
    const int dot = int(name.lastIndexOf('.'));
    if (dot <= 0) {
        ext.clear();
        return name;
    }
    ext = name.mid(dot);
    return name.left(dot);
}

// Claims a free name by creating its info file exclusively; returns its fd.
int ClaimName(const QString &trashDir, const QByteArray &baseName, QByteArray &chosen)
{
    QByteArray ext;
    const QByteArray stem = SplitName(baseName, ext);
    for (int n = 1; n < 100000; ++n) {
        // The first try keeps the plain name; later ones put the number before the extension:
        // "photo.jpg", "photo.2.jpg", "photo.3.jpg".
        chosen = n == 1 ? baseName : stem + '.' + QByteArray::number(n) + ext;
        struct stat st{};
        // An entry may sit in files/ without an info file, so a free info name alone does not
        // prove that the name is free.
        if (lstat((ZMPathToBytes(trashDir) + "files/" + chosen).constData(), &st) == 0)
            continue;
        const QByteArray info = ZMPathToBytes(trashDir) + "info/" + chosen + KInfoSuffix;
        // O_EXCL makes the check and the creation one step, so two processes trashing the same
        // name cannot both claim it; the loser gets EEXIST and tries the next number.
        const int fd = open(info.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0)
            return fd;
        // Other errors, such as a full disk or a missing permission, would not go away with
        // another number. The caller reads errno.
        if (errno != EEXIST)
            return -1;
    }
    errno = EEXIST;
    return -1;
}

// write may take fewer bytes than asked, so the loop carries on from the part already written.
bool WriteAll(int fd, const QByteArray &data)
{
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = write(fd, data.constData() + done, size_t(data.size() - done));
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// The first bytes of a regular file, never following a link or blocking on a pipe.
QByteArray ReadHead(const QByteArray &path, qsizetype limit)
{
    // O_NONBLOCK keeps the open from waiting for a writer on a pipe; the fstat below then turns
    // away whatever is not a regular file.
    const int fd = open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return {};
    QByteArray data;
    struct stat st{};
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        data.resize(limit);
        qsizetype done = 0;
        for (ssize_t n; done < limit && (n = read(fd, data.data() + done, size_t(limit - done))) != 0;) {
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                break;
            done += n;
        }
        // Cuts the buffer to what was read, as the file is often shorter than limit. After a read
        // error the bytes so far are still returned.
        data.truncate(done);
    }
    close(fd);
    return data;
}

// The raw names in one folder, without "." and "..".
QList<QByteArray> NamesIn(const QString &folder)
{
    QList<QByteArray> names;
    DIR *dir = opendir(ZMPathToBytes(folder).constData());
    if (!dir)
        return names;
    while (const dirent *e = readdir(dir)) {
        const QByteArray name(e->d_name);
        if (name != "." && name != "..")
            names << name;
    }
    closedir(dir);
    return names;
}

// The names of the items a trash folder has info files for.
QList<QByteArray> InfoItemNames(const QString &trashDir)
{
    // A file named just ".trashinfo" is left out, since it would give an empty item name.
    QList<QByteArray> names;
    for (const QByteArray &file : NamesIn(trashDir + "info"))
        if (file.endsWith(KInfoSuffix) && file.size() > KInfoSuffix.size())
            names << file.chopped(KInfoSuffix.size());
    return names;
}

// The kernel refuses with EEXIST if the target exists, leaving no gap between a check and the
// rename. It does not copy across file systems: that fails with EXDEV.
bool RenameNoReplace(const QByteArray &from, const QByteArray &to)
{
    return renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0;
}

} // namespace

QString TTrashItem::FilesPath() const { return TrashDir + "files/" + ZMPathFromBytes(Name); }
QString TTrashItem::InfoPath() const { return TrashDir + "info/" + ZMPathFromBytes(Name + KInfoSuffix); }

QString HomeTrashDir() { return XdgDataHome() + "Trash/"; }

QStringList VolumeTrashDirs(const QString &mountPoint)
{
    // Only trash folders the freedesktop rules let us trust: $topdir/.Trash
    // made by an administrator (a real folder with the sticky bit) holding our
    // own folder, or our own $topdir/.Trash-$uid; never one reached through a link.
    const QString uid = QString::number(getuid());
    QStringList dirs;
    struct stat shared{};
    struct stat own{};
    const QString sharedDir = mountPoint + ".Trash/" + uid + "/";
    // The slash is chopped because lstat follows a link when the path ends in one, and a link must
    // not pass here.
    if (IsRealDir(mountPoint + ".Trash", &shared) && (shared.st_mode & S_ISVTX) && IsRealDir(sharedDir.chopped(1), &own)
        && own.st_uid == getuid())
        dirs << sharedDir;
    const QString ownDir = mountPoint + ".Trash-" + uid + "/";
    if (IsRealDir(ownDir.chopped(1), &own) && own.st_uid == getuid())
        dirs << ownDir;
    return dirs;
}

QStringList ExistingTrashDirs()
{
    QStringList dirs;
    if (IsRealDir(HomeTrashDir()))
        dirs << HomeTrashDir();
    for (const TMountEntry &m : VisibleMounts()) {
        if (IsNetworkFsType(m.FsType)) // a dead server must not stall the listing
            continue;
        // The same mount point can be listed more than once, hence the duplicate test. A folder
        // without info/ has no items to list.
        for (const QString &dir : VolumeTrashDirs(m.MountPoint))
            if (!dirs.contains(dir) && IsRealDir(dir + "info"))
                dirs << dir;
    }
    return dirs;
}

// Fills item only on success, so a false result leaves it as it was. A missing or unreadable info
// file gives empty data, which fails the header test.
bool ReadTrashInfo(const QString &trashDir, const QByteArray &name, TTrashItem &item)
{
    // The name becomes part of a file path, so it must be a single part that cannot lead out of
    // info/ or files/.
    if (name.isEmpty() || name.contains('/') || name == "." || name == "..")
        return false;
    const QList<QByteArray> lines = ReadHead(ZMPathToBytes(trashDir) + "info/" + name + KInfoSuffix, 64 * 1024).split('\n');
    if (lines.isEmpty() || lines.first().trimmed() != "[Trash Info]")
        return false;
    QByteArray path, date;
    for (const QByteArray &line : lines) {
        // The first non-empty value of each key wins; 5 and 13 are the lengths of "Path=" and
        // "DeletionDate=".
        if (line.startsWith("Path=") && path.isEmpty())
            path = line.mid(5).trimmed();
        else if (line.startsWith("DeletionDate=") && date.isEmpty())
            date = line.mid(13).trimmed();
    }
    // Dot segments are looked for after decoding, so that "%2E%2E" is caught too, and before
    // cleanPath below, which would fold them away.
    QString original = ZMPathFromBytes(QByteArray::fromPercentEncoding(path));
    if (original.isEmpty() || HasDotSegments(original))
        return false;
    const QString topDir = TopDirOf(trashDir);
    // Relative paths count from the volume's top folder: "docs/a.txt" in "/mnt/usb/.Trash-1000/"
    // becomes "/mnt/usb/docs/a.txt". The home trash has no such base, so a relative path there is
    // refused.
    if (!original.startsWith('/')) {
        if (topDir.isEmpty())
            return false;
        original = topDir + original;
    }
    if (!topDir.isEmpty() && !original.startsWith(topDir))
        return false; // a volume's trash restores only onto that volume
    item.TrashDir = trashDir;
    item.Name = name;
    item.OriginalPath = QDir::cleanPath(original);
    // A missing or malformed date gives an invalid QDateTime but does not reject the item.
    item.DeletionDate = QDateTime::fromString(QString::fromLatin1(date), Qt::ISODate);
    return true;
}

QList<TTrashItem> ListTrash(const QString &trashDir)
{
    QList<TTrashItem> items;
    for (const QByteArray &name : InfoItemNames(trashDir)) {
        TTrashItem item;
        struct stat st{};
        // lstat looks at the entry itself, so a trashed link whose target is gone is still listed.
        if (ReadTrashInfo(trashDir, name, item)
            && lstat(ZMPathToBytes(item.FilesPath()).constData(), &st) == 0)
            items.append(item);
    }
    return items;
}

QList<TTrashItem> ListAllTrash()
{
    QList<TTrashItem> items;
    for (const QString &dir : ExistingTrashDirs())
        items += ListTrash(dir);
    return items;
}

namespace {

// The trash folders a path may lie in: the home trash and those of its volume.
QStringList TrashDirsAround(const QString &path)
{
    QStringList dirs{HomeTrashDir()};
    if (const auto mount = MountOfPath(CurrentMounts(), path))
        dirs += VolumeTrashDirs(mount->MountPoint);
    return dirs;
}

bool IsInsideTrash(const QString &cleanPath)
{
    const QStringList dirs = TrashDirsAround(cleanPath);
    // The added slash makes the trash folder itself count as inside, while a neighbour such as
    // "Trash2" does not.
    const QString withSlash = cleanPath + '/';
    return std::any_of(dirs.cbegin(), dirs.cend(), [&](const QString &dir) { return withSlash.startsWith(dir); });
}

} // namespace

bool MoveToTrash(const QString &path, TTrashItem *item, int *error)
{
    const QString clean = QDir::cleanPath(path);
    // What the Trash holds is deleted or restored, never trashed a second time.
    if (!clean.startsWith('/') || clean == "/" || IsInsideTrash(clean))
        return ZMFs::FailWith(error, EINVAL);
    // Inside an operation the item is reached below the folders it holds,
    // never through a folder swapped for a link.
    ZMFs::TPathAt source;
    struct stat st{};
    // A link is examined, and later moved, as itself and not as what it points to.
    if (!ZMFs::ResolveAt(clean, source) || fstatat(source.Dir, source.Name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return ZMFs::FailWith(error, errno);

    QString trashDir;
    QString infoPath = clean;
    struct stat home{};
    // A rename works only within one file system, so the home trash is taken only when it is on
    // the same device as the item; otherwise the item's volume is used.
    if (MakePrivatePath(XdgDataHome()) && PrepareTrashDir(HomeTrashDir())
        && stat(ZMPathToBytes(HomeTrashDir()).constData(), &home) == 0 && home.st_dev == st.st_dev) {
        trashDir = HomeTrashDir();
    } else {
        const QString parent = QFileInfo(clean).absolutePath();
        // Only the parent is resolved: that finds the volume the item really lies on, while an
        // item that is itself a link keeps its own name.
        const QString real = ZMPosix::CanonicalPath(parent);
        const auto mount = MountOfPath(CurrentMounts(), real.isEmpty() ? parent : real);
        if (!mount)
            return ZMFs::FailWith(error, EXDEV);
        trashDir = VolumeTrashFor(mount->MountPoint);
        const QString inVolume = (real.isEmpty() ? parent : real) + "/" + QFileInfo(clean).fileName();
        // Volume trashes record the path relative to the top folder, so it holds wherever the
        // volume is mounted next: "/mnt/usb/docs/a.txt" under "/mnt/usb/" becomes "docs/a.txt".
        infoPath = QDir::cleanPath(inVolume).mid(mount->MountPoint.size());
    }
    if (trashDir.isEmpty())
        return ZMFs::FailWith(error, EACCES);

    QByteArray chosen;
    const int fd = ClaimName(trashDir, ZMPathToBytes(QFileInfo(clean).fileName()), chosen);
    if (fd < 0)
        return ZMFs::FailWith(error, errno);
    // Percent encoding keeps slashes readable and turns a line break in a name into "%0A", so that
    // it cannot split the Path line. The 19 characters are the length of yyyy-MM-ddTHH:mm:ss.
    const QByteArray info = "[Trash Info]\nPath=" + ZMPathToBytes(infoPath).toPercentEncoding("/")
                            + "\nDeletionDate="
                            + QDateTime::currentDateTime().toString(Qt::ISODate).left(19).toLatin1() + "\n";
    const bool written = WriteAll(fd, info);
    close(fd);
    const QByteArray infoFile = ZMPathToBytes(trashDir) + "info/" + chosen + KInfoSuffix;
    const QByteArray target = ZMPathToBytes(trashDir) + "files/" + chosen;
    if (!written
        || renameat2(source.Dir, source.Name.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) != 0) {
        // The code is saved before unlink, which may change errno. Removing the info file gives
        // the claimed name back.
        const int code = written ? errno : EIO;
        unlink(infoFile.constData());
        return ZMFs::FailWith(error, code);
    }
    if (item && !ReadTrashInfo(trashDir, chosen, *item))
        return ZMFs::FailWith(error, EIO);
    return true;
}

// Has to accept every folder shape used here, because TrashDirHolding gives up on a path that
// fails this test.
bool MayBeNearTrash(QStringView path)
{
    return path.contains(QLatin1String("/files/"))
           && (path.contains(QLatin1String("/Trash/")) || path.contains(QLatin1String("/.Trash")));
}

QString TrashDirHolding(const QString &path)
{
    // Most paths are nowhere near a trash folder: no mount lookup for them.
    if (!MayBeNearTrash(path))
        return {};
    for (const QString &dir : TrashDirsAround(path)) {
        const QString files = dir + "files/";
        // The size test leaves out the files/ folder itself. The comparison is on text, so the
        // path should be cleaned beforehand.
        if (path.startsWith(files) && path.size() > files.size())
            return dir;
    }
    return {};
}

bool AreInsideTrash(const QStringList &paths)
{
    // all_of is true for an empty list, hence the separate test.
    return !paths.isEmpty()
           && std::all_of(paths.cbegin(), paths.cend(), [](const QString &p) { return !TrashDirHolding(p).isEmpty(); });
}

bool TrashItemOfPath(const QString &path, TTrashItem &item)
{
    const QString clean = QDir::cleanPath(path);
    const QString trashDir = TrashDirHolding(clean);
    if (trashDir.isEmpty())
        return false;
    // 6 is the length of "files/". What remains is "a.txt" for a direct entry but "dir/a.txt" for
    // something deeper, which the slash test refuses.
    const QString name = clean.mid(trashDir.size() + 6);
    return !name.contains('/') && ReadTrashInfo(trashDir, ZMPathToBytes(name), item);
}

bool ForgetTrashItem(const TTrashItem &item)
{
    struct stat st{};
    // Only ENOENT proves that the entry is gone; after any other error the info file stays, as it
    // may still be needed to restore the item.
    if (lstat(ZMPathToBytes(item.FilesPath()).constData(), &st) == 0 || errno != ENOENT)
        return false;
    return unlink(ZMPathToBytes(item.InfoPath()).constData()) == 0 || errno == ENOENT;
}

QStringList TrashEntryPaths()
{
    QStringList paths;
    for (const QString &dir : ExistingTrashDirs())
        for (const QByteArray &name : NamesIn(dir + "files"))
            paths << dir + "files/" + ZMPathFromBytes(name);
    return paths;
}

QStringList OrphanedTrashInfos()
{
    QStringList infos;
    for (const QString &dir : ExistingTrashDirs()) {
        for (const QByteArray &name : InfoItemNames(dir)) {
            struct stat st{};
            if (lstat((ZMPathToBytes(dir) + "files/" + name).constData(), &st) != 0 && errno == ENOENT)
                infos << dir + "info/" + ZMPathFromBytes(name + KInfoSuffix);
        }
    }
    return infos;
}

bool RestoreFromTrash(const TTrashItem &given, int *error)
{
    TTrashItem item;
    // Only the folder and name are taken from the caller; the original path is read afresh, so a
    // stale item cannot send the entry elsewhere.
    if (!ReadTrashInfo(given.TrashDir, given.Name, item))
        return ZMFs::FailWith(error, ENOENT);
    const QString parent = QFileInfo(item.OriginalPath).absolutePath();
    if (!ZMPosix::MakePath(parent))
        return ZMFs::FailWith(error, EACCES);
    if (!RenameNoReplace(ZMPathToBytes(item.FilesPath()), ZMPathToBytes(item.OriginalPath)))
        return ZMFs::FailWith(error, errno);
    // Comes last, so a failed rename leaves the item complete and still restorable.
    unlink(ZMPathToBytes(item.InfoPath()).constData());
    return true;
}
