#include "platform/uThemeIcon.h"

#include "platform/uFolderScan.h"
#include "platform/uPathBytes.h"
#include "platform/uThreadPriority.h"
#include "platform/uUiThread.h"

#include <QByteArrayView>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QIconEngine>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>

#include <QtMath>

#include <algorithm>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

namespace {

// One folder of a theme as its index.theme describes it.
struct TThemeDir
{
    enum TKind { Fixed, Scalable, Threshold };
    QString Path;
    int Size = 0, MinSize = 0, MaxSize = 0, ThresholdSize = 2, Scale = 1;
    TKind Kind = Threshold;
};

// The icon-theme.cache that gtk-update-icon-cache writes beside index.theme:
// which folders of the theme hold an icon, without a look at each of them.
// Trusted only when newer than the theme's folders (the same rule as Qt's).
class TGtkIconCache
{
public:
    explicit TGtkIconCache(const QString &themeFolder)
    {
        const QFileInfo info(themeFolder + QStringLiteral("/icon-theme.cache"));
        if (!info.exists() || info.lastModified() < QFileInfo(themeFolder).lastModified())
            return;
        FFile.setFileName(info.absoluteFilePath());
        if (!FFile.open(QIODevice::ReadOnly) || FFile.size() < 12)
            return;
        FSize = quint32(qMin<qint64>(FFile.size(), UINT_MAX));
        FData = FFile.map(0, FSize);
        if (!FData || Read16(0) != 1)
            return;
        FValid = true;
        const QDateTime written = info.lastModified();
        const quint32 dirList = Read32(8);
        const quint32 dirCount = Read32(dirList);
        for (quint32 i = 0; i < dirCount && FValid; ++i) {
            const quint32 offset = Read32(dirList + 4 + 4 * i);
            if (!FValid || offset >= FSize || !Terminated(offset)
                || written < QFileInfo(themeFolder + u'/' + QString::fromUtf8(Text(offset))).lastModified())
                FValid = false;
        }
    }

    bool IsValid() const { return FValid; }

    // The theme's folders holding Name, in the cache's order.
    QStringList Lookup(const QString &name)
    {
        QStringList folders;
        if (!FValid || name.isEmpty())
            return folders;
        const QByteArray key = name.toUtf8();
        const quint32 hashTable = Read32(4);
        const quint32 buckets = Read32(hashTable);
        if (!FValid || buckets == 0) {
            FValid = false;
            return folders;
        }
        quint32 bucket = Read32(hashTable + 4 + (Hash(key.constData()) % buckets) * 4);
        while (FValid && bucket > 0 && bucket <= FSize - 12) {
            const quint32 nameOffset = Read32(bucket + 4);
            if (nameOffset < FSize && Terminated(nameOffset) && std::strcmp(Text(nameOffset), key.constData()) == 0) {
                const quint32 dirList = Read32(8);
                const quint32 dirCount = Read32(dirList);
                const quint32 images = Read32(bucket + 8);
                const quint32 imageCount = Read32(images);
                if (!FValid || quint64(images) + 4 + 8ull * imageCount > FSize) {
                    FValid = false;
                    return {};
                }
                for (quint32 j = 0; j < imageCount && FValid; ++j) {
                    const quint32 dirIndex = Read16(images + 4 + 8 * j);
                    const quint32 dirOffset = Read32(dirList + 4 + dirIndex * 4);
                    if (!FValid || dirIndex >= dirCount || dirOffset >= FSize || !Terminated(dirOffset)) {
                        FValid = false;
                        return {};
                    }
                    folders << QString::fromUtf8(Text(dirOffset));
                }
                return folders;
            }
            bucket = Read32(bucket);
        }
        return folders;
    }

private:
    // GTK's hash of an icon name (its characters signed, as gchar is here).
    static quint32 Hash(const char *p)
    {
        quint32 h = quint32(static_cast<signed char>(*p));
        if (h)
            for (++p; *p; ++p)
                h = (h << 5) - h + quint32(static_cast<signed char>(*p));
        return h;
    }
    quint16 Read16(quint32 offset)
    {
        if (quint64(offset) + 2 > FSize) {
            FValid = false;
            return 0;
        }
        return quint16(FData[offset] << 8 | FData[offset + 1]);
    }
    quint32 Read32(quint32 offset)
    {
        if (quint64(offset) + 4 > FSize) {
            FValid = false;
            return 0;
        }
        return quint32(FData[offset]) << 24 | quint32(FData[offset + 1]) << 16 | quint32(FData[offset + 2]) << 8
               | quint32(FData[offset + 3]);
    }
    bool Terminated(quint32 offset) const { return std::memchr(FData + offset, 0, FSize - offset) != nullptr; }
    const char *Text(quint32 offset) const { return reinterpret_cast<const char *>(FData + offset); }

    QFile FFile;
    const uchar *FData = nullptr;
    quint32 FSize = 0;
    bool FValid = false;
};

// A theme found in the search paths: its folders in each search path, the
// description of its sub-folders and the themes it inherits.
struct TTheme
{
    bool Valid = false;
    QStringList ContentFolders;
    std::vector<std::unique_ptr<TGtkIconCache>> Caches; // one per content folder
    QList<TThemeDir> Dirs;
    QStringList Parents;
    // Per content folder without a valid cache: the names in each of Dirs,
    // read on the first look-up there. A theme without a cache names many
    // folders (hicolor hundreds, most of them absent), and a look-up would
    // otherwise try two files in each. Like a cache, it holds what was there
    // when the theme was read.
    std::vector<std::optional<std::vector<QSet<QString>>>> Listed;
};

// The names in a folder that a check for a file there finds: entries that
// exist, a link's target included.
QSet<QString> ThemeFolderNames(const QString &folder)
{
    QSet<QString> names;
    if (folder.startsWith(u':')) { // the program's resources
        for (QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot); it.hasNext();)
            names.insert(it.nextFileInfo().fileName());
        return names;
    }
    const std::unique_ptr<TZMFolderScan> scan = TZMFolderScan::Open(ZMPathToBytes(folder), true);
    const char *name = nullptr;
    TZMFolderScan::TKind kind = TZMFolderScan::ekUnknown;
    while (scan && scan->Next(name, kind))
        if ((kind != TZMFolderScan::ekLink && kind != TZMFolderScan::ekUnknown) || scan->Reaches(name))
            names.insert(ZMPathFromBytes(QByteArray(name)));
    return names;
}

// The names in each of the theme's folders under one content folder (Root
// ends with a slash). A folder is read only when each folder on its way is
// in the one above it: most that an index names are absent.
std::vector<QSet<QString>> ListDirs(const QString &root, const QList<TThemeDir> &dirs)
{
    QHash<QString, QSet<QString>> read; // by the path under Root
    const auto names = [&root, &read](const QString &path) -> const QSet<QString> & {
        auto found = read.find(path);
        if (found == read.end())
            found = read.insert(path, ThemeFolderNames(root + path));
        return found.value();
    };
    std::vector<QSet<QString>> listed(size_t(dirs.size()));
    for (qsizetype k = 0; k < dirs.size(); ++k) {
        const QString &path = dirs.at(k).Path;
        bool onTheWay = true;
        qsizetype start = 0;
        while (onTheWay) {
            const qsizetype slash = path.indexOf(u'/', start);
            const QStringView part = QStringView(path).sliced(start, (slash < 0 ? path.size() : slash) - start);
            // "." and ".." are never listed: such a path is read as it stands.
            if (part == u"." || part == u"..")
                break;
            if (!part.isEmpty())
                onTheWay = names(path.first(start).chopped(start > 0 ? 1 : 0)).contains(part.toString());
            if (slash < 0)
                break;
            start = slash + 1;
        }
        if (onTheWay)
            listed[size_t(k)] = names(path);
    }
    return listed;
}

// What index.theme says of the theme and of each folder (only the keys the
// lookup uses): "[section]" and "key=value" lines, read as bytes. The values
// are views into the file's text, kept beside them.
struct TIndexSection
{
    QByteArrayView Size, Type, Threshold, MinSize, MaxSize, Scale, Inherits;
};

struct TThemeIndex
{
    QByteArray Text;
    QList<std::pair<QString, TIndexSection>> Sections; // each name once, in the order first met
    QHash<QString, qsizetype> SectionAt;

    const TIndexSection *Section(const QString &name) const
    {
        const auto found = SectionAt.constFind(name);
        return found == SectionAt.constEnd() ? nullptr : &Sections.at(found.value()).second;
    }
};

// One pass over the text, a line at a time, without copying lines: only a
// section's name is made a string.
TThemeIndex ReadIndex(const QString &fileName)
{
    TThemeIndex index;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return index;
    index.Text = file.readAll();
    static constexpr std::pair<QByteArrayView, QByteArrayView TIndexSection::*> Keys[] = {
        {"Size", &TIndexSection::Size},       {"Type", &TIndexSection::Type},
        {"Threshold", &TIndexSection::Threshold}, {"MinSize", &TIndexSection::MinSize},
        {"MaxSize", &TIndexSection::MaxSize}, {"Scale", &TIndexSection::Scale},
        {"Inherits", &TIndexSection::Inherits},
    };
    qsizetype current = -1;
    const char *p = index.Text.constData();
    const char *const end = p + index.Text.size();
    while (p < end) {
        const char *newline = static_cast<const char *>(std::memchr(p, '\n', size_t(end - p)));
        const char *lineEnd = newline ? newline : end;
        const QByteArrayView line = QByteArrayView(p, lineEnd - p).trimmed();
        p = newline ? newline + 1 : end;
        if (line.isEmpty())
            continue;
        if (line.front() == '[' && line.back() == ']') {
            const QString name = QString::fromUtf8(line.sliced(1, line.size() - 2).trimmed());
            auto found = index.SectionAt.constFind(name);
            if (found == index.SectionAt.constEnd()) {
                found = index.SectionAt.insert(name, index.Sections.size());
                index.Sections.append({name, TIndexSection()});
            }
            current = found.value();
            continue;
        }
        if (current < 0 || line.front() == '#' || line.front() == ';')
            continue;
        const void *equals = std::memchr(line.data(), '=', size_t(line.size()));
        const qsizetype at = equals ? static_cast<const char *>(equals) - line.data() : -1;
        if (at <= 0)
            continue;
        const QByteArrayView key = line.first(at).trimmed();
        for (const auto &[name, field] : Keys)
            if (key == name) {
                index.Sections[current].second.*field = line.sliced(at + 1).trimmed();
                break;
            }
    }
    return index;
}

// Whether the settings key "<a>/Size" sorts before "<b>/Size", without making them.
bool SizeKeyLess(QStringView a, QStringView b)
{
    static constexpr char16_t Suffix[] = u"/Size";
    const auto at = [](QStringView folder, qsizetype i) {
        return i < folder.size() ? folder[i].unicode() : Suffix[i - folder.size()];
    };
    const qsizetype length = qMin(a.size(), b.size()) + 5;
    for (qsizetype i = 0; i < length; ++i)
        if (const char16_t x = at(a, i), y = at(b, i); x != y)
            return x < y;
    return a.size() < b.size();
}

int IntValue(QByteArrayView value, int fallback)
{
    bool ok = false;
    const int number = value.toInt(&ok);
    return ok ? number : fallback;
}

// The theme called name in the search paths; fallback is the fallback theme's name.
TTheme LoadTheme(const QString &name, const QStringList &searchPaths, const QString &fallback)
{
    TTheme theme;
    QString index;
    for (const QString &root : searchPaths) {
        const QString folder = QDir(root).path() + u'/' + name;
        if (QFileInfo(folder).isDir()) {
            theme.ContentFolders << folder;
            theme.Caches.push_back(std::make_unique<TGtkIconCache>(folder));
            theme.Listed.emplace_back();
        }
        if (!theme.Valid && QFileInfo::exists(folder + QStringLiteral("/index.theme"))) {
            theme.Valid = true;
            index = folder + QStringLiteral("/index.theme");
        }
    }
    if (!theme.Valid)
        return theme;
    const TThemeIndex read = ReadIndex(index);
    // Qt takes the folders in the order of their settings keys ("<folder>/Size").
    QList<std::pair<QString, const TIndexSection *>> folders;
    for (const auto &[name, section] : read.Sections)
        if (IntValue(section.Size, 0) != 0)
            folders.append({name, &section});
    std::sort(folders.begin(), folders.end(), [](const auto &a, const auto &b) { return SizeKeyLess(a.first, b.first); });
    theme.Dirs.reserve(folders.size());
    for (const auto &[path, values] : folders) {
        TThemeDir dir;
        dir.Path = path;
        dir.Size = IntValue(values->Size, 0);
        dir.Kind = values->Type == "Fixed"      ? TThemeDir::Fixed
                   : values->Type == "Scalable" ? TThemeDir::Scalable
                                                : TThemeDir::Threshold;
        dir.ThresholdSize = IntValue(values->Threshold, 2);
        dir.MinSize = IntValue(values->MinSize, dir.Size);
        dir.MaxSize = IntValue(values->MaxSize, dir.Size);
        dir.Scale = IntValue(values->Scale, 1);
        theme.Dirs << dir;
    }
    if (const TIndexSection *about = read.Section(QStringLiteral("Icon Theme")))
        for (QByteArrayView rest = about->Inherits; !rest.isEmpty();) {
            const void *comma = std::memchr(rest.data(), ',', size_t(rest.size()));
            const qsizetype length = comma ? static_cast<const char *>(comma) - rest.data() : rest.size();
            if (const QByteArrayView parent = rest.first(length).trimmed(); !parent.isEmpty())
                theme.Parents << QString::fromUtf8(parent);
            rest = comma ? rest.sliced(length + 1) : QByteArrayView();
        }
    if (theme.Parents.isEmpty() && !fallback.isEmpty())
        theme.Parents << fallback;
    if (!theme.Parents.contains(QLatin1String("hicolor")))
        theme.Parents << QStringLiteral("hicolor");
    return theme;
}

// A file of an icon in one folder of a theme.
struct TIconFile
{
    TThemeDir Dir;
    QString FileName;
    bool Scalable = false; // SVG
};

// Every file of one icon, PNG files first (the order Qt's loader keeps).
struct TIconInfo
{
    QString FoundName; // the name, or the shorter form the files are named by
    QList<TIconFile> Files;
};

bool DirMatchesSize(const TThemeDir &dir, int size, int scale)
{
    if (dir.Scale != scale)
        return false;
    switch (dir.Kind) {
    case TThemeDir::Fixed:
        return dir.Size == size;
    case TThemeDir::Scalable:
        return size <= dir.MaxSize && size >= dir.MinSize;
    case TThemeDir::Threshold:
        return size >= dir.Size - dir.ThresholdSize && size <= dir.Size + dir.ThresholdSize;
    }
    return false;
}

int DirSizeDistance(const TThemeDir &dir, int size, int scale)
{
    const int scaled = size * scale;
    switch (dir.Kind) {
    case TThemeDir::Fixed:
        return qAbs(dir.Size * dir.Scale - scaled);
    case TThemeDir::Scalable:
        if (scaled < dir.MinSize * dir.Scale)
            return dir.MinSize * dir.Scale - scaled;
        if (scaled > dir.MaxSize * dir.Scale)
            return scaled - dir.MaxSize * dir.Scale;
        return 0;
    case TThemeDir::Threshold:
        if (scaled < (dir.Size - dir.ThresholdSize) * dir.Scale)
            return dir.MinSize * dir.Scale - scaled;
        if (scaled > (dir.Size + dir.ThresholdSize) * dir.Scale)
            return scaled - dir.MaxSize * dir.Scale;
        return 0;
    }
    return INT_MAX;
}

// The file drawn at a size: one of its folder's size, else the nearest.
const TIconFile *FileForSize(const TIconInfo &info, const QSize &size, int scale = 1)
{
    const int wanted = qMin(size.width(), size.height());
    for (const TIconFile &file : info.Files)
        if (DirMatchesSize(file.Dir, wanted, scale))
            return &file;
    const TIconFile *nearest = nullptr;
    int best = INT_MAX;
    for (const TIconFile &file : info.Files) {
        const int distance = DirSizeDistance(file.Dir, wanted, scale);
        if (distance >= 0 && distance < best) {
            best = distance;
            nearest = &file;
        }
    }
    return nearest;
}

// A theme as Theme() takes it: the fallback theme stands for one that is not there.
TTheme LoadThemeOrFallback(const QString &name, const QStringList &searchPaths, const QString &fallback)
{
    TTheme theme = LoadTheme(name, searchPaths, fallback);
    if (!theme.Valid && !fallback.isEmpty())
        theme = LoadTheme(fallback, searchPaths, fallback);
    return theme;
}

// The folders of a theme without a valid cache, listed ahead of the first
// look-up there (ListDirs' result for each content folder, with the folders
// it was made for).
struct TListedAhead
{
    QStringList DirPaths;
    std::vector<QSet<QString>> Listed;
};

// What a worker lists of the themes a look-up would walk, for the search
// paths and fallback theme it was started with.
struct TThemesAhead
{
    QStringList SearchPaths;
    QString Fallback;
    std::future<std::map<QString, TListedAhead>> Listed; // by content folder ("<root>/<theme>/")
};

std::map<QString, TListedAhead> ListThemesAhead(const QStringList &names, const QStringList &searchPaths,
                                                const QString &fallback)
{
    std::map<QString, TListedAhead> result;
    QStringList pending = names, visited;
    while (!pending.isEmpty()) {
        const QString name = pending.takeFirst();
        if (name.isEmpty() || visited.contains(name))
            continue;
        visited << name;
        const TTheme theme = LoadThemeOrFallback(name, searchPaths, fallback);
        if (!theme.Valid)
            continue;
        for (int i = 0; i < theme.ContentFolders.size(); ++i) {
            const QString root = theme.ContentFolders.at(i) + u'/';
            if (theme.Caches[size_t(i)]->IsValid() || result.count(root))
                continue;
            TListedAhead &ahead = result[root];
            for (const TThemeDir &dir : theme.Dirs)
                ahead.DirPaths << dir.Path;
            ahead.Listed = ListDirs(root, theme.Dirs);
        }
        pending << theme.Parents;
    }
    return result;
}

// A raster file's picture at its full size and, when a worker drew it ahead
// at a smaller size, as drawn there.
struct TPictureRead
{
    QImage Full;
    QSize DrawnSize;
    QImage Drawn;
};

// The picture as an icon holding the pixmap draws it at a smaller size: its
// size fitted into the size, the aspect kept, and scaled smoothly. (A pixmap
// made off the user-interface thread is null where the platform cannot.)
QImage DrawnSmaller(const QPixmap &pixmap, const QSize &size)
{
    QSize fitted = pixmap.size();
    if (fitted.width() > size.width() || fitted.height() > size.height())
        fitted.scale(size, Qt::KeepAspectRatio);
    if (fitted == pixmap.size())
        return pixmap.toImage();
    return pixmap.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).toImage();
}

// The themes read so far and the icons looked up, forgotten when the theme
// or its search paths change. Used on the user-interface thread, which alone
// follows the theme's changes; a worker may only start reading ahead, in the
// themes as that thread last found them. Each entry takes the lock.
class TThemeLookup
{
public:
    static TThemeLookup &Instance()
    {
        static TThemeLookup lookup;
        return lookup;
    }

    std::shared_ptr<const TIconInfo> Find(const QString &name)
    {
        const std::lock_guard lock(FLock);
        Refresh();
        return FindLooked(name);
    }

    // The picture of one file for drawing at a size, read once. A PNG file
    // more than twice as big as the size (a theme's 512 px picture drawn as a
    // 100 px thumbnail) is kept as drawn at that size, and at its full size
    // only among the last few read so: the same picture is often drawn at
    // two such sizes in a row (a folder's placeholder in the Thumb Flow, then
    // its icon as the thumbnail), and reading it again costs as much as the
    // first time. A picture a worker drew ahead at a smaller size is kept
    // as drawn there too, so drawing it there scales nothing.
    QIcon Picture(const TIconFile &file, const QSize &size)
    {
        const std::lock_guard lock(FLock);
        if (const QIcon *drawn = DrawnAhead(file.FileName, size))
            return *drawn;
        const bool shrunk = Shrunk(file, size);
        const QString key = PictureKey(file, size);
        if (const auto found = FPictures.constFind(key); found != FPictures.constEnd())
            return found.value();
        QIcon picture;
        if (file.Scalable) {
            picture = QIcon(file.FileName); // the SVG icon engine, as the theme's own icons use
        } else {
            const TPictureRead read = FullPicture(file.FileName, shrunk, size);
            const auto full = [&read] {
                QIcon icon;
                icon.addPixmap(QPixmap::fromImage(read.Full));
                return icon;
            };
            if (!read.Drawn.isNull()) {
                const QIcon drawn(QPixmap::fromImage(read.Drawn));
                FDrawnAhead[file.FileName].append({size, drawn});
                if (!shrunk)
                    FPictures.insert(key, full()); // drawn at other sizes
                return drawn;
            }
            if (!read.Full.isNull())
                // Scaled as Qt scales the full picture, so it draws the same.
                picture = shrunk ? QIcon(full().pixmap(size, 1.0)) : full();
        }
        FPictures.insert(key, picture);
        return picture;
    }

    // The picture a worker drew ahead from the file at the size, or none.
    const QIcon *DrawnAhead(const QString &fileName, const QSize &size) const
    {
        if (const auto drawn = FDrawnAhead.constFind(fileName); drawn != FDrawnAhead.constEnd())
            for (const auto &[drawnSize, icon] : *drawn)
                if (drawnSize == size)
                    return &icon;
        return nullptr;
    }

    // How many pictures read at their full size for drawing smaller are kept.
    static constexpr int KeptFullPictures = 2;

    // A raster file much bigger than the size (a theme's 512 px picture drawn
    // as a 100 px thumbnail) is kept as drawn at that size.
    static bool Shrunk(const TIconFile &file, const QSize &size)
    {
        return !file.Scalable && file.Dir.Size * file.Dir.Scale > 2 * qMax(size.width(), size.height());
    }

    static QString PictureKey(const TIconFile &file, const QSize &size)
    {
        return Shrunk(file, size) ? file.FileName + QStringLiteral("@%1x%2").arg(size.width()).arg(size.height())
                                  : file.FileName;
    }

    static constexpr int KeptReadsAhead = 4;

    static QImage ReadPng(const QString &fileName)
    {
        QImageReader reader(fileName, "png");
        reader.setAutoDetectImageFormat(false);
        return reader.read();
    }

    // On a worker: the file's picture (read unless kept) as a pixmap holds
    // it, so making the pixmap of it copies nothing; and drawn at the size
    // when one is given.
    static TPictureRead ReadAndDraw(const QString &fileName, const QImage &kept, const QSize &drawnSize)
    {
        const QImage image = kept.isNull() ? ReadPng(fileName) : kept;
        const QPixmap pixmap = QPixmap::fromImage(image);
        if (pixmap.isNull())
            return {image, QSize(), QImage()};
        return {pixmap.toImage(), drawnSize, drawnSize.isValid() ? DrawnSmaller(pixmap, drawnSize) : QImage()};
    }

    // One of the pictures kept at their full size, or none.
    const QImage *KeptFullPicture(const QString &fileName) const
    {
        for (const auto &[name, image] : FFullPictures)
            if (name == fileName)
                return &image;
        return nullptr;
    }

    // The file's picture at its full size: the one read ahead, one of those
    // kept, else read (and kept when it is drawn smaller); with the picture
    // drawn at the size, when a worker drew it there ahead. A read ahead
    // still under way is not waited for: its thread steps back, so on busy
    // processors it may wait long for one, and the one drawing (the
    // user-interface thread, under the look-up's lock) would wait with it.
    // The file is read here instead; the read ahead goes on, unwaited for.
    TPictureRead FullPicture(const QString &fileName, bool keep, const QSize &size)
    {
        TPictureRead read;
        if (const auto ahead = FReadsAhead.find(fileName); ahead != FReadsAhead.end()) {
            if (ahead->second.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
                read = ahead->second.get();
            FReadsAhead.erase(ahead);
        }
        if (read.DrawnSize != size)
            read.Drawn = QImage();
        if (read.Full.isNull()) {
            if (const QImage *kept = KeptFullPicture(fileName)) {
                read.Full = *kept;
                return read;
            }
            read.Full = ReadPng(fileName);
        }
        if (keep && !read.Full.isNull() && !KeptFullPicture(fileName)) {
            FFullPictures.prepend({fileName, read.Full});
            while (FFullPictures.size() > KeptFullPictures)
                FFullPictures.removeLast();
        }
        return read;
    }

    // Starts reading on a worker the raster file the icon of the first of
    // the names the themes have under that very name draws at a size, as
    // Picture() would read it then; Picture() takes the picture read. At most
    // a few such reads wait to be taken: a picture never drawn (the window
    // drew another size) is not kept for long. Any thread: a worker takes the
    // themes as the user-interface thread last found them, and starts a read
    // only while fewer wait than are kept (it does not know which are about
    // to be taken).
    void ReadFirstAhead(const QStringList &names, const QSize &size)
    {
        std::optional<TReadStart> start;
        {
            const std::lock_guard lock(FLock);
            const bool userInterface = ZMOnUserInterfaceThread();
            if (userInterface)
                Refresh();
            else if (FGeneration == 0) // no theme looked at yet
                return;
            for (const QString &name : names) {
                if (name.isEmpty() || QDir::isAbsolutePath(name))
                    continue;
                const std::shared_ptr<const TIconInfo> info = FindLooked(name);
                if (info->FoundName == name) {
                    start = ReadFileAhead(*info, size, userInterface);
                    break;
                }
            }
        }
        // The thread is made with the lock free: a thread that made one while
        // holding it was often set aside for milliseconds, and the
        // user-interface thread waited for the lock in the middle of a paint.
        if (start)
            StartRead(std::move(*start));
    }

    // Lists on a worker the folders of the themes a look-up walks, those
    // without a cache: the first look-up there takes them instead of listing
    // them then. Nothing to do once themes of these search paths are read or
    // being listed.
    void ListAhead()
    {
        const std::lock_guard lock(FLock);
        Refresh();
        if (!FThemes.empty() || (FAhead && FAhead->SearchPaths == FPaths && FAhead->Fallback == FFallback))
            return;
        FAheadListed.clear();
        auto ahead = std::make_unique<TThemesAhead>();
        ahead->SearchPaths = FPaths;
        ahead->Fallback = FFallback;
        // On a thread of its own, which ends with the listing: it steps back
        // for the user-interface thread.
        ahead->Listed = std::async(std::launch::async, [names = QStringList{FTheme, FFallback}, paths = FPaths,
                                                        fallback = FFallback] {
            ZMStepBackForUserInterface();
            return ListThemesAhead(names, paths, fallback);
        });
        FAhead = std::move(ahead);
        // The worker ends while the application and Qt's own data still exist.
        OnceTheApplicationEnds<&TThemeLookup::WaitForListingAhead>();
    }

    void WaitForListingAhead()
    {
        const std::lock_guard lock(FLock);
        if (FAhead && FAhead->Listed.valid())
            FAhead->Listed.wait();
    }

    // Which themes icons were looked up in; moves on when the theme, the
    // fallback theme or the search paths change.
    quint64 Generation()
    {
        const std::lock_guard lock(FLock);
        Refresh();
        return FGeneration;
    }

private:
    std::shared_ptr<const TIconInfo> FindLooked(const QString &name)
    {
        auto found = FIcons.constFind(name);
        if (found != FIcons.constEnd())
            return found.value();
        auto info = std::make_shared<TIconInfo>();
        QStringList visited;
        if (!FTheme.isEmpty())
            FindIn(FTheme, name, visited, *info);
        if (info->Files.isEmpty() && !FFallback.isEmpty())
            FindIn(FFallback, name, visited, *info);
        FIcons.insert(name, info);
        return info;
    }

    // A read of a picture to start once the lock is free: the read waiting
    // to be taken is already among the reads ahead.
    struct TReadStart
    {
        QString FileName;
        QImage Kept;
        QSize DrawnSize;
        std::promise<TPictureRead> Picture;
    };

    // Lock held: sets up reading the file the icon draws at the size; making
    // room for it among the reads that wait (the first by file name goes),
    // or else not.
    std::optional<TReadStart> ReadFileAhead(const TIconInfo &info, const QSize &size, bool makeRoom)
    {
        const TIconFile *file = FileForSize(info, size);
        if (FReadsEnded || !file || file->Scalable || FPictures.contains(PictureKey(*file, size))
            || DrawnAhead(file->FileName, size) || FReadsAhead.contains(file->FileName))
            return std::nullopt;
        // A picture drawn smaller is drawn at that size there too, from the
        // full picture kept when there is one.
        const QSize drawnSize = file->Dir.Size * file->Dir.Scale > qMax(size.width(), size.height()) ? size : QSize();
        const QImage *kept = KeptFullPicture(file->FileName);
        if (kept && !drawnSize.isValid())
            return std::nullopt;
        if (!makeRoom && FReadsAhead.size() >= KeptReadsAhead)
            return std::nullopt;
        while (FReadsAhead.size() >= KeptReadsAhead)
            FReadsAhead.erase(FReadsAhead.begin()); // its read goes on, unwaited for
        TReadStart start{file->FileName, kept ? *kept : QImage(), drawnSize, {}};
        FReadsAhead.emplace(file->FileName, start.Picture.get_future());
        ++FReadsRunning;
        // The reads end while the application still exists.
        OnceTheApplicationEnds<&TThemeLookup::DropReadsAhead>();
        return start;
    }

    // Lock free: the read on a thread of its own, which steps back for the
    // user-interface thread. A picture that could not be read is a null one,
    // which the taker reads again.
    void StartRead(TReadStart start)
    {
        const auto read = std::make_shared<TReadStart>(std::move(start));
        try {
            std::thread([this, read] {
                ZMStepBackForUserInterface();
                try {
                    read->Picture.set_value(ReadAndDraw(read->FileName, read->Kept, read->DrawnSize));
                } catch (...) {
                    read->Picture.set_value({});
                }
                ReadEnded();
            }).detach();
        } catch (const std::system_error &) { // no thread to be had: the taker reads the file itself
            read->Picture.set_value({});
            ReadEnded();
        }
    }

    void ReadEnded()
    {
        const std::lock_guard lock(FLock);
        if (--FReadsRunning == 0)
            FReadsDone.notify_all();
    }

    // Has the routine run as the application ends: added the first time only.
    template <void (TThemeLookup::*Routine)()>
    static void OnceTheApplicationEnds()
    {
        static const bool added = [] {
            qAddPostRoutine([] { (TThemeLookup::Instance().*Routine)(); });
            return true;
        }();
        Q_UNUSED(added);
    }

    // As the application ends: the reads finish, and none starts after them
    // (a worker may still ask, and a read makes pixmaps, which need the
    // application).
    void DropReadsAhead()
    {
        std::unique_lock lock(FLock);
        FReadsEnded = true;
        FReadsAhead.clear();
        FReadsDone.wait(lock, [this] { return FReadsRunning == 0; });
    }

    void Refresh()
    {
        const QString theme = QIcon::themeName(), fallback = QIcon::fallbackThemeName();
        const QStringList paths = QIcon::themeSearchPaths();
        if (theme == FTheme && fallback == FFallback && paths == FPaths)
            return;
        // The themes read and their pictures stand for the same folders: only
        // another theme chosen keeps them (the start chooses one after its
        // first icons were looked up).
        if (fallback != FFallback || paths != FPaths) {
            FThemes.clear();
            FPictures.clear();
            FDrawnAhead.clear();
            FFullPictures.clear();
            FReadsAhead.clear();
        }
        FTheme = theme;
        FFallback = fallback;
        FPaths = paths;
        ++FGeneration;
        FIcons.clear();
    }

    TTheme &Theme(const QString &name)
    {
        auto found = FThemes.find(name);
        if (found == FThemes.end()) {
            TTheme theme = LoadThemeOrFallback(name, FPaths, FFallback);
            found = FThemes.emplace(name, std::move(theme)).first;
        }
        return found->second;
    }

    // The folders under root listed ahead for these folders of the theme,
    // when they were listed for the search paths and fallback theme in use.
    std::optional<std::vector<QSet<QString>>> TakeListedAhead(const QString &root, const QList<TThemeDir> &dirs)
    {
        if (!FAhead || FAhead->SearchPaths != FPaths || FAhead->Fallback != FFallback)
            return std::nullopt;
        if (FAhead->Listed.valid())
            FAheadListed = FAhead->Listed.get();
        const auto found = FAheadListed.find(root);
        if (found == FAheadListed.end() || found->second.DirPaths.size() != dirs.size())
            return std::nullopt;
        for (qsizetype k = 0; k < dirs.size(); ++k)
            if (found->second.DirPaths.at(k) != dirs.at(k).Path)
                return std::nullopt;
        std::vector<QSet<QString>> listed = std::move(found->second.Listed);
        FAheadListed.erase(found);
        return listed;
    }

    void FindIn(const QString &themeName, const QString &name, QStringList &visited, TIconInfo &info)
    {
        visited << themeName;
        TTheme &theme = Theme(themeName);
        if (!theme.Valid)
            return;
        QString candidate = name;
        while (info.Files.isEmpty()) {
            const QString png = candidate + QStringLiteral(".png");
            const QString svg = candidate + QStringLiteral(".svg");
            for (int i = 0; i < theme.ContentFolders.size(); ++i) {
                QList<TThemeDir> dirs = theme.Dirs;
                TGtkIconCache &cache = *theme.Caches[size_t(i)];
                if (cache.IsValid()) {
                    const QStringList listed = cache.Lookup(candidate);
                    if (cache.IsValid()) {
                        dirs.clear();
                        for (const QString &path : listed)
                            for (const TThemeDir &dir : theme.Dirs)
                                if (dir.Path == path) {
                                    dirs << dir;
                                    break;
                                }
                    }
                }
                const QString root = theme.ContentFolders.at(i) + u'/';
                if (!cache.IsValid()) {
                    std::optional<std::vector<QSet<QString>>> &listed = theme.Listed[size_t(i)];
                    if (!listed)
                        listed = TakeListedAhead(root, theme.Dirs);
                    if (!listed)
                        listed = ListDirs(root, theme.Dirs);
                    for (qsizetype k = 0; k < theme.Dirs.size(); ++k) {
                        const QSet<QString> &names = (*listed)[size_t(k)];
                        if (names.isEmpty())
                            continue;
                        const TThemeDir &dir = theme.Dirs.at(k);
                        if (names.contains(png))
                            info.Files.prepend({dir, root + dir.Path + u'/' + png, false}); // PNG files go first
                        else if (names.contains(svg))
                            info.Files.append({dir, root + dir.Path + u'/' + svg, true});
                    }
                    continue;
                }
                for (const TThemeDir &dir : dirs) {
                    const QString folder = root + dir.Path + u'/';
                    if (QFile::exists(folder + png))
                        info.Files.prepend({dir, folder + png, false}); // PNG files go first
                    else if (QFile::exists(folder + svg))
                        info.Files.append({dir, folder + svg, true});
                }
            }
            if (!info.Files.isEmpty()) {
                info.FoundName = candidate;
                break;
            }
            const qsizetype dash = candidate.lastIndexOf(u'-');
            if (dash < 0)
                break;
            candidate.truncate(dash);
        }
        if (!info.Files.isEmpty())
            return;
        for (const QString &parent : theme.Parents)
            if (!visited.contains(parent)) {
                FindIn(parent, name, visited, info);
                if (!info.Files.isEmpty())
                    return;
            }
    }

    QString FTheme, FFallback;
    QStringList FPaths;
    std::unique_ptr<TThemesAhead> FAhead;
    std::map<QString, TListedAhead> FAheadListed; // taken from FAhead, each content folder at most once
    quint64 FGeneration = 0;
    std::map<QString, TTheme> FThemes;
    QHash<QString, std::shared_ptr<const TIconInfo>> FIcons;
    QHash<QString, QIcon> FPictures;
    QHash<QString, QList<std::pair<QSize, QIcon>>> FDrawnAhead; // file -> pictures drawn from it at a size
    QList<std::pair<QString, QImage>> FFullPictures; // the last read first
    std::map<QString, std::future<TPictureRead>> FReadsAhead; // file -> its picture being read
    int FReadsRunning = 0; // reads set up and not yet ended, taken or not
    std::condition_variable FReadsDone;
    bool FReadsEnded = false;
    std::mutex FLock;
};

// The icon of a name: looked up when first asked about, read when drawn.
class TThemeIconEngine : public QIconEngine
{
public:
    explicit TThemeIconEngine(const QString &name) : FName(name) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal ratio = painter->device()->devicePixelRatio();
        painter->drawPixmap(rect, scaledPixmap(rect.size() * ratio, mode, state, ratio));
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        const int integerScale = qCeil(scale);
        const TIconFile *file = FileForSize(Info(), size / integerScale, integerScale);
        if (!file)
            return QPixmap();
        return TThemeLookup::Instance().Picture(*file, size).pixmap(size, 1.0, mode, state);
    }
    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override
    {
        const TIconFile *file = FileForSize(Info(), size);
        if (!file)
            return QSize(0, 0);
        if (file->Dir.Kind == TThemeDir::Scalable)
            return size;
        const int side = qMin(file->Dir.Size, qMin(size.width(), size.height()));
        return QSize(side, side);
    }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        QList<QSize> sizes;
        for (const TIconFile &file : Info().Files)
            sizes << QSize(file.Dir.Size, file.Dir.Size);
        return sizes;
    }
    QString iconName() override { return Info().FoundName; }
    bool isNull() override { return Info().Files.isEmpty(); }
    QString key() const override { return QStringLiteral("ZMThemeIcon"); }
    QIconEngine *clone() const override { return new TThemeIconEngine(FName); }

private:
    const TIconInfo &Info()
    {
        TThemeLookup &lookup = TThemeLookup::Instance();
        const quint64 generation = lookup.Generation();
        if (!FInfo || FGeneration != generation) {
            FInfo = lookup.Find(FName);
            FGeneration = generation;
        }
        return *FInfo;
    }

    QString FName;
    std::shared_ptr<const TIconInfo> FInfo;
    quint64 FGeneration = 0;
};

} // namespace

QIcon ZMThemeIcon(const QString &Name)
{
    if (QDir::isAbsolutePath(Name))
        return QIcon(Name);
    return QIcon(new TThemeIconEngine(Name));
}

QIcon ZMThemeIcon(const QString &Name, const QIcon &Fallback)
{
    QIcon icon = ZMThemeIcon(Name);
    return icon.isNull() ? Fallback : icon;
}

// As QIcon::hasThemeIcon: found under the name itself, not a shorter form.
bool ZMHasThemeIcon(const QString &Name) { return !Name.isEmpty() && ZMThemeIcon(Name).name() == Name; }

void ZMListIconThemeAhead() { TThemeLookup::Instance().ListAhead(); }

void ZMReadThemeIconAhead(const QStringList &Names, int Size)
{
    // A screen of another scale draws another size: the picture read is then
    // not taken, which costs a read and nothing else.
    if (Size > 0)
        TThemeLookup::Instance().ReadFirstAhead(Names, QSize(Size, Size));
}
