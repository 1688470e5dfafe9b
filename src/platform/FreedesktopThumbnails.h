#pragma once
// Reading the freedesktop thumbnail cache ($XDG_CACHE_HOME/thumbnails): a
// thumbnail is the PNG named after the MD5 of the file's URI, in the folder of
// its size (normal 128, large 256, x-large 512, xx-large 1024). It is valid
// only when its Thumb::URI names the file and its Thumb::MTime equals the
// file's modification time. Safe on any thread.
#include <QImage>
#include <QString>

namespace FreedesktopThumbnails {

// The cache's root folder, with a trailing "/".
QString CacheFolder();
// The file URI of an absolute path, escaped the way the desktop's thumbnailers
// write it.
QString FileUri(const QString &Path);
// The cache file name of a URI: lower-case hex MD5 + ".png".
QString ThumbnailFileName(const QString &Uri);
// The best valid cached thumbnail of a file for a wanted size in pixels (the
// smallest cached size that is at least as large, else the largest smaller
// one); a null image when there is none or it is stale.
QImage Lookup(const QString &Path, int WantedSize);

// Modification time in whole seconds as the cache stores it; -1 when the file
// cannot be examined.
qint64 FileMTime(const QString &Path);
// The cache folder name ("normal", "large", ...) for a wanted size: the
// smallest at least as large, else the largest; its pixel size in Size.
QString SizeFolderFor(int WantedSize, int &Size);
// Stores a thumbnail of Path made for its modification time MTime, as other
// desktop programs do: scaled down to the folder's size when larger, with
// Thumb::URI and Thumb::MTime, private to the user, written under a temporary
// name and renamed into place.
bool Store(const QString &Path, qint64 MTime, const QImage &Image, int WantedSize);
// Failures of a program's thumbnailing, kept in fail/<Program>/ so that a
// file is not tried again until it changes.
bool HasFailure(const QString &Path, qint64 MTime, const QString &Program);
bool StoreFailure(const QString &Path, qint64 MTime, const QString &Program);

} // namespace FreedesktopThumbnails
