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

} // namespace FreedesktopThumbnails
