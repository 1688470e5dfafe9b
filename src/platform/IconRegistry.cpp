/*
 * Gives out small integer indexes for icons and turns them into QIcon and QPixmap objects on
 * demand. The IndexFor functions reduce a MIME type, icon key, file name or path to a list of
 * theme names plus a built-in fallback, which IndexOf registers. That registry is guarded by
 * FLock, so indexes can be obtained on any thread. Icon() and Pixmap() resolve an index later, on
 * the UI thread only, and keep their results in maps that have no lock. Entries are appended and
 * not removed, so an index stays valid even after the picture caches are cleared.
 */
#include "platform/IconRegistry.h"

#include "platform/uPathBytes.h"
#include "platform/uThemeIcon.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QMimeType>
#include <QThread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Stands outside any namespace because Q_INIT_RESOURCE declares a function that must be found at
// global scope.
static void InitIconResources() { Q_INIT_RESOURCE(zmicons); }

namespace {

// Before an application object exists, any thread passes as the UI thread.
bool OnUiThread()
{
    return !QCoreApplication::instance()
           || QThread::currentThread() == QCoreApplication::instance()->thread();
}

QString StandardThemeName(TFallbackIcon Kind)
{
    switch (Kind) {
    case TFallbackIcon::Folder: return QStringLiteral("folder");
    case TFallbackIcon::Text: return QStringLiteral("text-x-generic");
    case TFallbackIcon::Image: return QStringLiteral("image-x-generic");
    case TFallbackIcon::Archive: return QStringLiteral("package-x-generic");
    case TFallbackIcon::Link: return QStringLiteral("emblem-symbolic-link");
    case TFallbackIcon::Up: return QStringLiteral("go-up");
    case TFallbackIcon::File: break;
    }
    return QStringLiteral("application-x-generic");
}

} // namespace

IconRegistry &IconRegistry::Instance()
{
    static IconRegistry registry;
    return registry;
}

// The clean-up routine is added only if the application object exists at the first call of
// Instance(), which runs this constructor.
IconRegistry::IconRegistry()
{
    InitIconResources();
    // Icons and pixmaps must go while the GUI still exists, not at static
    // destruction.
    if (QCoreApplication::instance())
        qAddPostRoutine([] { Instance().ClearPixmapCache(); });
}

QString IconRegistry::FallbackResource(TFallbackIcon Kind)
{
    switch (Kind) {
    case TFallbackIcon::Folder: return QStringLiteral(":/zmicons/folder.svg");
    case TFallbackIcon::Text: return QStringLiteral(":/zmicons/text.svg");
    case TFallbackIcon::Image: return QStringLiteral(":/zmicons/image.svg");
    case TFallbackIcon::Archive: return QStringLiteral(":/zmicons/archive.svg");
    case TFallbackIcon::Link: return QStringLiteral(":/zmicons/link.svg");
    case TFallbackIcon::Up: return QStringLiteral(":/zmicons/up.svg");
    case TFallbackIcon::File: break;
    }
    return QStringLiteral(":/zmicons/file.svg");
}

// The order decides where types overlap. SVG is an image that also descends from plain text
// through XML, so images are tested before text. Inheritance catches scripts whose names do not
// start with "text/".
TFallbackIcon IconRegistry::FallbackForMimeType(const QMimeType &Type)
{
    const QString name = Type.name();
    if (name == QLatin1String("inode/directory"))
        return TFallbackIcon::Folder;
    if (name == QLatin1String("inode/symlink"))
        return TFallbackIcon::Link;
    if (name.startsWith(QLatin1String("image/")))
        return TFallbackIcon::Image;
    if (Type.genericIconName() == QLatin1String("package-x-generic"))
        return TFallbackIcon::Archive;
    if (name.startsWith(QLatin1String("text/")) || Type.inherits(QStringLiteral("text/plain")))
        return TFallbackIcon::Text;
    return TFallbackIcon::File;
}

int IconRegistry::IndexOf(const QStringList &ThemeNames, TFallbackIcon Fallback)
{
    // The fallback is part of the key: the same names with another fallback get an index of their
    // own. The order of the names counts too, as it is the order in which the theme is asked.
    QString key = ThemeNames.join(QLatin1Char('|'));
    key += QLatin1Char('#') + QString::number(int(Fallback));
    // Held over both search and append, so two threads asking for the same new key cannot register
    // it twice.
    QMutexLocker lock(&FLock);
    const auto found = FIndexByKey.constFind(key);
    if (found != FIndexByKey.constEnd())
        return found.value();
    FEntries.append({ThemeNames, Fallback});
    const int index = int(FEntries.size()) - 1;
    FIndexByKey.insert(key, index);
    return index;
}

int IconRegistry::StandardIndex(TFallbackIcon Kind)
{
    return IndexOf({StandardThemeName(Kind)}, Kind);
}

int IconRegistry::IndexForMimeType(const QMimeType &Type)
{
    if (!Type.isValid())
        return StandardIndex(TFallbackIcon::File);
    // From specific to general: application/zip gives "application-zip", then "package-x-generic",
    // with the archive picture as fallback.
    QStringList names{Type.iconName()};
    const QString generic = Type.genericIconName();
    if (!generic.isEmpty() && !names.contains(generic))
        names.append(generic);
    return IndexOf(names, FallbackForMimeType(Type));
}

int IconRegistry::IndexForIconKey(const QString &Key)
{
    if (Key.isEmpty() || Key == QLatin1String("unknown"))
        return StandardIndex(TFallbackIcon::File);
    if (Key == QLatin1String("folder"))
        return StandardIndex(TFallbackIcon::Folder);
    // A MIME type's icon name is its name with "-" for "/".
    static const QMimeDatabase db;
    // Only the first dash stands for the slash: "text-x-python" is looked up as "text/x-python".
    const int dash = int(Key.indexOf(QLatin1Char('-')));
    if (dash > 0) {
        const QMimeType type = db.mimeTypeForName(Key.left(dash) + QLatin1Char('/') + Key.mid(dash + 1));
        // An alias leads to a type whose icon name differs from the key; the key is then used as a
        // theme name further down.
        if (type.isValid() && type.iconName() == Key)
            return IndexForMimeType(type);
    }
    static const QStringList folderLike{QStringLiteral("folder"), QStringLiteral("user-"),
                                        QStringLiteral("computer"), QStringLiteral("network"),
                                        QStringLiteral("drive")};
    // "drive-harddisk" yields the names "drive-harddisk" and "folder", so a theme without the
    // special icon still shows its own folder before the built-in one is used.
    for (const QString &prefix : folderLike)
        if (Key.startsWith(prefix))
            return IndexOf({Key, QStringLiteral("folder")}, TFallbackIcon::Folder);
    TFallbackIcon fallback = TFallbackIcon::File;
    if (Key.startsWith(QLatin1String("text-")))
        fallback = TFallbackIcon::Text;
    else if (Key.startsWith(QLatin1String("image-")))
        fallback = TFallbackIcon::Image;
    else if (Key.startsWith(QLatin1String("package-")))
        fallback = TFallbackIcon::Archive;
    return IndexOf({Key}, fallback);
}

// Judges by name alone and does not touch the disk, so the file need not exist.
int IconRegistry::IndexForFileName(const QString &FileName, bool IsFolder, bool Open)
{
    if (IsFolder)
        return Open ? IndexOf({QStringLiteral("folder-open"), QStringLiteral("folder")},
                              TFallbackIcon::Folder)
                    : StandardIndex(TFallbackIcon::Folder);
    static const QMimeDatabase db; // thread-safe
    return IndexForMimeType(db.mimeTypeForFile(FileName, QMimeDatabase::MatchExtension));
}

int IconRegistry::IndexForPath(const QString &Path, bool Open)
{
    // With the slash left on, lstat() would follow a link to a folder instead of examining the
    // link itself.
    QString path = Path;
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    // Asked by the system's own bytes: a name that is not UTF-8 reaches its
    // entry too (Qt's file classes would miss it and give a file's icon).
    const QByteArray bytes = ZMPathToBytes(path);
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    struct stat entry {};
    struct stat target {};
    const bool listed = ::lstat(bytes.constData(), &entry) == 0;
    const bool reached = ::stat(bytes.constData(), &target) == 0;
    if (listed && S_ISLNK(entry.st_mode) && !reached)
        return StandardIndex(TFallbackIcon::Link); // a link whose target is gone
    // Nothing can be examined, so the slash at the end of the original Path, cut from the local
    // copy, is the remaining hint that a folder is meant.
    if (!reached)
        return IndexForFileName(name, Path.endsWith(QLatin1Char('/')), Open);
    if (S_ISDIR(target.st_mode)) {
        if (QDir::cleanPath(path) == QDir::homePath())
            return IndexOf({QStringLiteral("user-home"), QStringLiteral("folder")},
                           TFallbackIcon::Folder);
        // The name is left empty because IndexForFileName ignores it for folders.
        return IndexForFileName(QString(), true, Open);
    }
    static const QMimeDatabase db;
    if (!ZMPathHasRawBytes(path))
        return IndexForMimeType(db.mimeTypeForFile(QFileInfo(path)));
    // The content of a file whose name the text form cannot carry, through its descriptor.
    if (S_ISREG(target.st_mode)) {
        // O_NONBLOCK keeps the open from hanging if the regular file seen by stat() has since been
        // replaced by a pipe.
        const int fd = ::open(bytes.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        QFile file;
        // Once opened, the QFile owns the descriptor and closes it; the close below serves only
        // the case where QFile refused it.
        if (fd >= 0 && file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
            return IndexForMimeType(db.mimeTypeForFileNameAndData(name, &file));
        if (fd >= 0)
            ::close(fd);
    }
    // Reached by names with raw bytes when the entry is no regular file or could not be opened;
    // the extension alone decides.
    return IndexForMimeType(db.mimeTypeForFile(name, QMimeDatabase::MatchExtension));
}

int IconRegistry::Count() const
{
    QMutexLocker lock(&FLock);
    return int(FEntries.size());
}

QStringList IconRegistry::ThemeNames(int Index) const
{
    QMutexLocker lock(&FLock);
    // Returned by value, so the list stays usable after the lock is released, even if another
    // thread appends entries.
    return Index >= 0 && Index < FEntries.size() ? FEntries[Index].Names : QStringList();
}

TFallbackIcon IconRegistry::Fallback(int Index) const
{
    QMutexLocker lock(&FLock);
    return Index >= 0 && Index < FEntries.size() ? FEntries[Index].Fallback : TFallbackIcon::File;
}

// Holds no lock itself, since Count(), ThemeNames() and Fallback() each take FLock for their own
// access. An index out of range gives a null icon that is not cached.
QIcon IconRegistry::Icon(int Index)
{
    Q_ASSERT(OnUiThread());
    if (Index < 0 || Index >= Count())
        return QIcon();
    const auto found = FIcons.constFind(Index);
    if (found != FIcons.constEnd())
        return found.value();
    QIcon icon;
    for (const QString &name : ThemeNames(Index))
        if (!name.isEmpty() && ZMHasThemeIcon(name)) {
            icon = ZMThemeIcon(name);
            break;
        }
    // Also true when the theme claimed to have a name but delivered a null icon, so the built-in
    // picture steps in there as well.
    const bool fallback = icon.isNull();
    if (fallback)
        icon = QIcon(FallbackResource(Fallback(Index)));
    // Both maps are filled together; UsesFallback relies on finding its answer after a call of
    // Icon().
    FIcons.insert(Index, icon);
    FFallbackUsed.insert(Index, fallback);
    return icon;
}

bool IconRegistry::UsesFallback(int Index)
{
    // Called for its side effect of filling FFallbackUsed; an invalid index leaves no entry there
    // and answers false.
    Icon(Index);
    return FFallbackUsed.value(Index, false);
}

QPixmap IconRegistry::Pixmap(int Index, int Size)
{
    Q_ASSERT(OnUiThread());
    if (Size <= 0)
        return QPixmap();
    // Index in the high half, size in the low: index 3 at size 16 gives 3 * 4294967296 + 16 =
    // 12884901904. The quint32 casts keep a negative index from spreading its sign bits.
    const quint64 key = (quint64(quint32(Index)) << 32) | quint32(Size);
    const auto found = FPixmaps.constFind(key);
    if (found != FPixmaps.constEnd())
        return found.value();
    const QIcon icon = Icon(Index);
    if (icon.isNull())
        return QPixmap();
    QPixmap pixmap = icon.pixmap(QSize(Size, Size));
    // A theme that ships only small raster sizes: grow it to the asked size so
    // every icon of a list has the list's size.
    if (!pixmap.isNull() && pixmap.width() < Size && pixmap.height() < Size)
        pixmap = pixmap.scaled(Size, Size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // Stored after the enlargement, so the smooth scaling is done once for each index and size.
    FPixmaps.insert(key, pixmap);
    return pixmap;
}

// Uses the locked registry but none of the unlocked picture maps, hence no UI-thread assertion as
// in Pixmap().
void IconRegistry::PixmapAhead(int Index, int Size)
{
    // The names are tried as Icon() tries them; one of the fallback set has
    // none the theme has, and nothing is read. A picture drawn already is not
    // read again (the theme's look-up keeps it).
    if (Size > 0 && Index >= 0 && Index < Count())
        ZMReadThemeIconAhead(ThemeNames(Index), Size);
}

void IconRegistry::ClearPixmapCache()
{
    Q_ASSERT(OnUiThread());
    // The three maps go together, since a pixmap or fallback flag left behind would describe an
    // icon from before the clearing. The next Icon() call asks the theme anew.
    FIcons.clear();
    FFallbackUsed.clear();
    FPixmaps.clear();
}
