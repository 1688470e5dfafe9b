#pragma once
// The viewer's list of files: the paths handed to the viewer, a playlist file
// read from disk, or files the user dropped or added. The viewer steps through
// it with Prev and Next and shows it in its playlist pane (this is the pane's
// model). Readers for the common playlist formats fill it; every item path is
// made absolute against the playlist's folder.
//
// Thread rules: UI thread. The readers touch no widget.
#include <QAbstractListModel>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class TZMAudioFiles;

enum TZMPlaylistType { ptUnk, ptM3U, ptASX, ptPLS, ptXSPF, ptWPL, ptMPCPL, ptLAP, ptiTunesXML };

struct TZMPlayListItem
{
    QString Filename; // the name part, or the whole text of a streaming URL
    QString FilePath; // exactly as given
    bool IsMMProtocol = false;
    bool IsTagsLoaded = false;
    bool Selected = false;
    std::shared_ptr<TZMAudioFiles> AudioFile; // once the tags are loaded, when the file has them
};

// What the player shows of a song: its artist and title line, its album
// line and its cover (null when it has none).
struct TZMSongTexts
{
    QString ArtistTitle;
    QString Album;
    QImage Cover;
};

// The text encodings of a plain list; "ANSI" is the locale's 8-bit encoding.
enum TZMListEncoding { leAnsi, leUtf8, leUtf16LE, leUtf16BE };

// The name a writer that forces its extension writes to: the extension is
// appended (never replaced) when the name does not end in it, in any case.
QString PlaylistNameWithExtension(const QString &filePath, const QString &extension);

// A path whose scheme (the text before the first ":") names a streaming
// protocol; the scheme compares case-sensitively.
bool IsMMProtocolPath(const QString &path);
// An item path of a playlist made absolute: file URLs become local paths, a
// name not starting with "/" joins the playlist's folder; streams stay.
QString MakeAbsolutePath(const QString &playlistFolder, const QString &itemPath);

class TZMPlaylistManager : public QAbstractListModel
{
    Q_OBJECT
public:
    explicit TZMPlaylistManager(QObject *parent = nullptr);

    int Count() const { return int(FItems.size()); }
    QString PlaylistPath() const { return FPlaylistPath; }
    const TZMPlayListItem *PlayListItem(int index) const;
    // The position of an item PlayListItem gave; -1 for any other.
    int IndexOfItem(const TZMPlayListItem *item) const;
    void SetSelected(int index, bool selected);

    int AddPlaylistItemPath(const QString &filePath); // -1 for a blank path
    void AssignList(const QStringList &filePaths);
    void ClearPlaylist();
    void RemovePlaylistItem(int index);
    QStringList FileNamesAsStrings() const;
    QStringList FilePathsAsStrings() const;
    // The item drawn as the one shown (-1 for none).
    void SetCurrentIndex(int index);
    int CurrentIndex() const { return FCurrentIndex; }

    static TZMPlaylistType DetectPlaylistType(const QString &filePath);
    bool LoadFromAnyFile(const QString &filePath);
    bool LoadFromM3U(const QString &filePath);
    bool LoadFromASX(const QString &filePath);
    bool LoadFromPLS(const QString &filePath);
    bool LoadFromXSPF(const QString &filePath);
    bool LoadFromWPL(const QString &filePath);
    bool LoadFromMPCPL(const QString &filePath);
    bool LoadFromLAP(const QString &filePath);
    bool LoadFromiTunesXML(const QString &filePath);

    // Reads the item's tags once; true when the item has an audio file.
    bool LoadTags(int index);
    // The song's lines for the player; false (texts untouched) when the item
    // has no tags to show.
    bool SongTexts(int index, TZMSongTexts &texts);

    // The writers. Each writes the whole file at once and throws
    // EZMFileError when it cannot; M3U and XSPF remember the path written.
    // Extended lists read every item's tags.
    bool SaveToM3U(const QString &filePath, bool asUtf8, bool withBom, bool asExtended, bool forceExtension);
    bool SaveToXSPF(const QString &filePath, bool forceExtension);
    // The items' names (without folders), one a line.
    bool SaveToFile(const QString &filePath, TZMListEncoding encoding);

    // QAbstractListModel
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    // Collected item paths replace the list when there is at least one.
    void Take(const QString &playlistPath, const QStringList &itemPaths);

    QList<TZMPlayListItem> FItems;
    QString FPlaylistPath;
    int FCurrentIndex = -1;
};

// The process-wide list of a viewer process.
TZMPlaylistManager &GetPlaylistManager();
