/*
 * Finds and stores thumbnails and failure marks as PNG files in the desktop's shared cache. A path
 * is cleaned, turned into a URI and hashed to get the entry's file name, so readers and writers
 * must take the same steps. Lookup and HasFailure accept an entry only through ReadValid; Store
 * and StoreFailure both write through WriteEntry. Nothing is kept in memory between calls: the
 * cache folder is the only state.
 */
#include "platform/FreedesktopThumbnails.h"

#include "platform/uPathBytes.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryFile>
#include <QUrl>

#include "platform/uPosixFiles.h"

#include <sys/stat.h>

#include <array>

namespace FreedesktopThumbnails {

namespace {
struct TCacheSize
{
    const char *Folder;
    int Size;
};
// Ascending order matters: SizeFolderFor takes the first that is large enough and the last as its
// fallback, and Lookup builds its preference from the positions.
constexpr std::array<TCacheSize, 4> CacheSizes{
    {{"normal", 128}, {"large", 256}, {"x-large", 512}, {"xx-large", 1024}}};

// The set shapes the URI and through it the MD5 name; changing one character makes entries with
// that character in their path unfindable under this form.
bool IsUnescapedInPath(uchar c)
{
    static const QByteArray allowed("!$&'()*+,-./:=@_~");
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
           || allowed.contains(char(c));
}

// Gives a null image for an unreadable, foreign or stale entry. Comparing decoded paths instead of
// URIs accepts entries from programs that escape differently, such as "%5B" and "[".
QImage ReadValid(const QString &ThumbPath, const QString &Path, qint64 MTime)
{
    QImageReader reader(ThumbPath, "png");
    if (!reader.canRead())
        return QImage();
    // The keys hold "::", which QImageReader::text() cannot tell apart from
    // its own "key: value" form; the decoded image keeps them intact.
    const QImage image = reader.read();
    const QString uri = image.text(QStringLiteral("Thumb::URI"));
    // Decoded to bytes ourselves: QUrl would read the escapes as UTF-8.
    if (!uri.startsWith(QLatin1String("file://"))
        || ZMPathFromBytes(QByteArray::fromPercentEncoding(uri.mid(7).toLatin1())) != Path)
        return QImage();
    // Without ok, a missing or garbled time would read as 0 and match a file dated 0.
    bool ok = false;
    const qint64 stored = image.text(QStringLiteral("Thumb::MTime")).toLongLong(&ok);
    if (!ok || stored != MTime)
        return QImage();
    return image;
}
// Creates the cache's folders down to Folder (below the cache root), each
// private to the user.
bool MakeCacheFolders(const QString &Folder)
{
    const QString root = CacheFolder();
    // The root ends in "/", which is cut so that absolutePath() gives the parent:
    // "/home/u/.cache/thumbnails" leads to "/home/u/.cache". The parent is created plainly; the
    // private folders start at the root itself.
    if (!QDir().mkpath(QFileInfo(root.chopped(1)).absolutePath()))
        return false;
    QString path = root;
    if (!ZMPosix::EnsurePrivateFolder(path.chopped(1)))
        return false;
    // "fail/app" is made level by level, so that each level is private and not just the last.
    for (const QString &part : Folder.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        path += part + QLatin1Char('/');
        if (!ZMPosix::EnsurePrivateFolder(path.chopped(1)))
            return false;
    }
    return true;
}

// Writes a PNG with the cache's keys into the folder under the file's name.
bool WriteEntry(const QString &Folder, const QString &Path, qint64 MTime, QImage Image)
{
    if (!MakeCacheFolders(Folder))
        return false;
    const QString uri = FileUri(Path);
    Image.setText(QStringLiteral("Thumb::URI"), uri);
    Image.setText(QStringLiteral("Thumb::MTime"), QString::number(MTime));
    const QString target = CacheFolder() + Folder + QLatin1Char('/') + ThumbnailFileName(uri);
    // Placed beside the target, so the rename stays within one file system and an unfinished PNG
    // never bears the entry's name.
    QTemporaryFile temp(target + QStringLiteral(".XXXXXX")); // 0600
    if (!temp.open() || !QImageWriter(&temp, "png").write(Image) || !temp.flush())
        return false;
    temp.close();
    if (!ZMPosix::RenameEntry(temp.fileName(), target, false))
        return false;
    // Until this point the destructor removes the temporary file, which cleans up after a failed
    // write or rename.
    temp.setAutoRemove(false);
    return true;
}
} // namespace

// Follows links, so a link has its target's time. Times before 1970 are negative as well, and
// Lookup treats them like a failure.
qint64 FileMTime(const QString &Path)
{
    struct stat st {};
    if (::stat(ZMPathToBytes(Path).constData(), &st) != 0)
        return -1;
    return qint64(st.st_mtim.tv_sec);
}

QString SizeFolderFor(int WantedSize, int &Size)
{
    for (const TCacheSize &s : CacheSizes)
        if (s.Size >= WantedSize) {
            Size = s.Size;
            return QLatin1String(s.Folder);
        }
    Size = CacheSizes.back().Size;
    return QLatin1String(CacheSizes.back().Folder);
}

// MTime is stored as given: a time taken before the file was read leaves the entry stale if the
// file changes meanwhile.
bool Store(const QString &Path, qint64 MTime, const QImage &Image, int WantedSize)
{
    if (Image.isNull())
        return false;
    int size = 0;
    const QString folder = SizeFolderFor(WantedSize, size);
    QImage image = Image;
    // For a wanted size of 200 the folder is "large", and a 4000 x 3000 picture shrinks to 256 x
    // 192. Smaller pictures are stored unenlarged.
    if (image.width() > size || image.height() > size)
        image = image.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return WriteEntry(folder, QDir::cleanPath(Path), MTime, image);
}

// A mark made for another modification time does not count, so a changed file may be tried again.
bool HasFailure(const QString &Path, qint64 MTime, const QString &Program)
{
    const QString path = QDir::cleanPath(Path);
    const QString entry = CacheFolder() + QStringLiteral("fail/") + Program + QLatin1Char('/')
                          + ThumbnailFileName(FileUri(path));
    return QFileInfo::exists(entry) && !ReadValid(entry, path, MTime).isNull();
}

bool StoreFailure(const QString &Path, qint64 MTime, const QString &Program)
{
    // The single pixel only carries the two text keys; it has to decode to an image that is not
    // null for ReadValid to accept it.
    QImage mark(1, 1, QImage::Format_ARGB32);
    mark.fill(Qt::transparent);
    return WriteEntry(QStringLiteral("fail/") + Program, QDir::cleanPath(Path), MTime, mark);
}

QString CacheFolder()
{
    QString root = qEnvironmentVariable("XDG_CACHE_HOME");
    // A relative XDG_CACHE_HOME is ignored, as the base directory convention asks.
    if (root.isEmpty() || !QDir::isAbsolutePath(root))
        root = QDir::homePath() + QStringLiteral("/.cache");
    if (!root.endsWith(QLatin1Char('/')))
        root += QLatin1Char('/');
    return root + QStringLiteral("thumbnails/");
}

QString FileUri(const QString &Path)
{
    const QByteArray bytes = ZMPathToBytes(QDir::cleanPath(Path));
    QByteArray out("file://");
    static const char hex[] = "0123456789ABCDEF";
    for (const char ch : bytes) {
        // Unsigned, because a negative char would give a negative index into hex. A space becomes
        // "%20", and the UTF-8 bytes C3 A9 become "%C3%A9".
        const uchar c = uchar(ch);
        if (IsUnescapedInPath(c)) {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return QString::fromLatin1(out);
}

QString ThumbnailFileName(const QString &Uri)
{
    return QString::fromLatin1(
               QCryptographicHash::hash(Uri.toUtf8(), QCryptographicHash::Md5).toHex())
           + QStringLiteral(".png");
}

// The image comes in its stored size, so the caller has to scale it to WantedSize.
QImage Lookup(const QString &Path, int WantedSize)
{
    const QString path = QDir::cleanPath(Path);
    if (!QDir::isAbsolutePath(path))
        return QImage();
    const qint64 mtime = FileMTime(path);
    if (mtime < 0)
        return QImage();
    // Thumbnailers do not all escape alike: try ours, then Qt's form.
    QStringList names{ThumbnailFileName(FileUri(path))};
    const QString qtName =
        ThumbnailFileName(QString::fromLatin1(QUrl::fromLocalFile(path).toEncoded()));
    if (!names.contains(qtName))
        names.append(qtName);

    // Sizes in order of preference: the smallest large enough, then larger,
    // then the smaller ones from the largest down.
    QList<int> order;
    // For a wanted size of 300 the two loops give 512, 1024, 256, 128.
    for (int i = 0; i < int(CacheSizes.size()); ++i)
        if (CacheSizes[i].Size >= WantedSize)
            order.append(i);
    for (int i = int(CacheSizes.size()) - 1; i >= 0; --i)
        if (CacheSizes[i].Size < WantedSize)
            order.append(i);

    const QString root = CacheFolder();
    for (const int i : order)
        for (const QString &name : names) {
            const QString thumbPath =
                root + QLatin1String(CacheSizes[i].Folder) + QLatin1Char('/') + name;
            if (!QFileInfo::exists(thumbPath))
                continue;
            // An invalid entry does not end the search; the other name and the remaining sizes are
            // still tried.
            const QImage image = ReadValid(thumbPath, path, mtime);
            if (!image.isNull())
                return image;
        }
    return QImage();
}

} // namespace FreedesktopThumbnails
