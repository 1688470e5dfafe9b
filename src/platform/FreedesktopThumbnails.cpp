#include "platform/FreedesktopThumbnails.h"

#include "platform/uPathBytes.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QUrl>

#include <sys/stat.h>

#include <array>

namespace FreedesktopThumbnails {

namespace {
struct TCacheSize
{
    const char *Folder;
    int Size;
};
constexpr std::array<TCacheSize, 4> CacheSizes{
    {{"normal", 128}, {"large", 256}, {"x-large", 512}, {"xx-large", 1024}}};

bool IsUnescapedInPath(uchar c)
{
    static const QByteArray allowed("!$&'()*+,-./:=@_~");
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
           || allowed.contains(char(c));
}

// Modification time in whole seconds as the cache stores it; -1 when the file
// cannot be examined.
qint64 FileMTime(const QString &Path)
{
    struct stat st {};
    if (::stat(ZMPathToBytes(Path).constData(), &st) != 0)
        return -1;
    return qint64(st.st_mtim.tv_sec);
}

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
    bool ok = false;
    const qint64 stored = image.text(QStringLiteral("Thumb::MTime")).toLongLong(&ok);
    if (!ok || stored != MTime)
        return QImage();
    return image;
}
} // namespace

QString CacheFolder()
{
    QString root = qEnvironmentVariable("XDG_CACHE_HOME");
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
            const QImage image = ReadValid(thumbPath, path, mtime);
            if (!image.isNull())
                return image;
        }
    return QImage();
}

} // namespace FreedesktopThumbnails
