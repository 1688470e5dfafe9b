#pragma once
// The process-wide registry of file icons, standing in for the system image
// lists: every distinct icon gets a stable index, valid for all four sizes and
// for the life of the process. Indexes are looked up from any thread (the
// request engine's worker asks for them); icons and pixmaps are made on the
// user-interface thread only.
//
// An icon is named by the icon theme (QMimeType::iconName, then its generic
// icon name); when the theme has none of its names, a shipped fallback picture
// stands in, so runs without an icon theme (offscreen, minimal desktops) still
// show icons.
#include <QHash>
#include <QIcon>
#include <QList>
#include <QMutex>
#include <QPixmap>
#include <QString>
#include <QStringList>

class QMimeType;

// The shipped fallback pictures.
enum class TFallbackIcon : quint8 { File, Folder, Text, Image, Archive, Link, Up };

class IconRegistry
{
public:
    static IconRegistry &Instance();

    // --- any thread -------------------------------------------------------
    // The index of an icon named by theme names (first found wins), with the
    // fallback picture used when the theme has none of them.
    int IndexOf(const QStringList &ThemeNames, TFallbackIcon Fallback);
    // The plain picture of a fallback kind (folder, file, up-folder...).
    int StandardIndex(TFallbackIcon Kind);
    int IndexForMimeType(const QMimeType &Type);
    // The icon of an existing file or folder (content-sniffed type, home and
    // open folders, broken links). A path that does not exist gets the icon of
    // its name's type.
    int IndexForPath(const QString &Path, bool Open = false);
    // The icon named by an icon key of the shell folders: a MIME icon name
    // ("text-plain"), a folder icon ("folder", "user-home") or any theme name.
    int IndexForIconKey(const QString &Key);
    // The icon of a type from the name alone (no file access).
    int IndexForFileName(const QString &FileName, bool IsFolder = false, bool Open = false);

    int Count() const;
    QStringList ThemeNames(int Index) const;
    TFallbackIcon Fallback(int Index) const;
    // Starts reading on a worker the picture Pixmap(Index, Size) is made
    // from, for a window that draws it soon (see ZMReadThemeIconAhead).
    void PixmapAhead(int Index, int Size);

    // --- user-interface thread only --------------------------------------
    QIcon Icon(int Index);
    // A square pixmap of the icon at Size pixels (device-independent); a null
    // pixmap for an unknown index.
    QPixmap Pixmap(int Index, int Size);
    // Whether the icon comes from the shipped fallback set.
    bool UsesFallback(int Index);
    // Forgets the made icons (after a change of icon theme); indexes stay.
    void ClearPixmapCache();

    static QString FallbackResource(TFallbackIcon Kind);
    static TFallbackIcon FallbackForMimeType(const QMimeType &Type);

private:
    IconRegistry();
    struct TEntry
    {
        QStringList Names;
        TFallbackIcon Fallback;
    };
    mutable QMutex FLock;
    QList<TEntry> FEntries;
    QHash<QString, int> FIndexByKey;

    // UI thread only.
    QHash<int, QIcon> FIcons;
    QHash<int, bool> FFallbackUsed;
    QHash<quint64, QPixmap> FPixmaps;
};
