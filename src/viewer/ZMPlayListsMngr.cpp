/*
 * Keeps the playlist as a flat Qt list model and fills it from playlist files. LoadFromAnyFile
 * finds the format, by the start of the file and then by its extension, and calls the matching
 * reader. A reader collects the items in file order and hands them to Take, which makes them
 * absolute against the playlist's folder and replaces the list. Text formats are taken line by
 * line, three XML ones through TXmlWalk. The current item is a plain row number, so whatever
 * removes rows must correct it as well.
 */
#include "viewer/ZMPlayListsMngr.h"

#include "platform/IconRegistry.h"
#include "platform/uPathBytes.h"
#include "platform/uPosixFiles.h"

#include <QFile>
#include <QFont>
#include <QUrl>
#include <QXmlStreamReader>

namespace {

// The semicolons let IsMMProtocolPath look for ";name;" and so match whole schemes: ";htt;" is not
// found, though "htt" occurs in the list. A scheme added here needs its semicolon also at the end
// of a source line, where the literals are joined.
const QString StreamSchemes = QStringLiteral(";bluray;cache;concat;crypto;data;file;ftp;hls+http;hls+file;http;https;mms;"
                                             "mmsh;pipe;rtmp;rtmpe;rtmps;rtmpt;rtmpte;rtmpts;sftp;rtp;rtsp;sctp;srtp;tcp;"
                                             "tls;udp;unix;");

// Blanks and control characters off both ends.
QString TrimControls(const QString &text)
{
    // Goes by the code value, so NUL and tab are cut off while a no-break space, which may belong
    // to a name, stays. In a text of blanks first runs up to last and the result is empty.
    qsizetype first = 0, last = text.size();
    while (first < last && text.at(first).unicode() <= 0x20)
        ++first;
    while (last > first && text.at(last - 1).unicode() <= 0x20)
        --last;
    return text.mid(first, last - first);
}

QString PlaylistFolderOf(const QString &path) { return path.left(path.lastIndexOf(u'/') + 1); }

// A playlist file is read through its descriptor: the path may hold any bytes.
QByteArray ReadWhole(const QString &path, qint64 limit = -1)
{
    // A file that cannot be opened gives the same empty bytes as an empty one; a negative limit
    // reads to the end.
    QFile file;
    if (!ZMPosix::OpenFile(file, path, QIODevice::ReadOnly))
        return {};
    return limit < 0 ? file.readAll() : file.read(limit);
}

// Detection looks at the start of a file only: any text file may be asked about.
constexpr qint64 DetectionHead = 64 * 1024;

// Lines of a text playlist: decoded by byte-order mark, else taken as the
// bytes of names (UTF-8, other bytes kept whole), trimmed, blanks dropped.
QString DecodeText(const QByteArray &bytes)
{
    // The mark is cut off with the decoding, else it would stick to the first line and hide a
    // header such as "#EXTM3U". At the end CR LF is replaced before a lone CR: the other order
    // would make two line ends of each CR LF.
    QString text;
    if (bytes.startsWith("\xEF\xBB\xBF"))
        text = ZMPathFromBytes(bytes.mid(3)); // a name that is not UTF-8 still names its file
    else if (bytes.startsWith("\xFF\xFE"))
        text = QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData() + 2), (bytes.size() - 2) / 2);
    else if (bytes.startsWith("\xFE\xFF")) {
        // Brought into the order fromUtf16 reads on a little-endian machine: the bytes 00 41
        // become 41 00, an "A". An odd last byte is not swapped, and the division by two then
        // drops it.
        QByteArray swapped = bytes.mid(2);
        for (qsizetype i = 0; i + 1 < swapped.size(); i += 2)
            std::swap(swapped[i], swapped[i + 1]);
        text = QString::fromUtf16(reinterpret_cast<const char16_t *>(swapped.constData()), swapped.size() / 2);
    } else
        text = ZMPathFromBytes(bytes);
    // Split by hand: a regular expression refuses text holding a name's raw
    // bytes (lone surrogates) and would leave the whole file one line.
    return text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(u'\r', u'\n');
}

QStringList ReadLines(const QString &path, qint64 limit = -1)
{
    QStringList lines;
    for (const QString &line : DecodeText(ReadWhole(path, limit)).split(u'\n')) {
        const QString trimmed = TrimControls(line);
        if (!trimmed.isEmpty())
            lines << trimmed;
    }
    return lines;
}

// The first line ReadLines would give. Most first lines end within a few
// KiB: the rest of the head is read only when the line goes on past them.
QString FirstLine(const QString &path, qint64 limit)
{
    constexpr qint64 Glance = 4096;
    QFile file;
    if (!ZMPosix::OpenFile(file, path, QIODevice::ReadOnly))
        return {};
    QByteArray bytes = file.read(qMin(Glance, limit));
    // Takes two rounds for a first line of 5000 bytes in a file of 9000: the first sees 4096 bytes
    // without a line end, the second adds the other 4904. The text is decoded again from its
    // start, so a character cut at the border comes out whole. At the end of the file or the limit
    // the last piece counts as a line even without a line end.
    for (;;) {
        const bool wholeHead = bytes.size() >= limit || file.atEnd();
        const QString text = DecodeText(bytes);
        for (qsizetype start = 0; start < text.size();) {
            const qsizetype end = text.indexOf(u'\n', start);
            if (end < 0 && !wholeHead)
                break; // the line may go on past what was read
            const QString trimmed = TrimControls(text.mid(start, (end < 0 ? text.size() : end) - start));
            if (!trimmed.isEmpty())
                return trimmed;
            start = end < 0 ? text.size() : end + 1;
        }
        if (wholeHead)
            return {};
        bytes += file.read(limit - bytes.size());
    }
}

// An XML playlist element by element. The reader never loads a DTD or an
// external entity: a reference it cannot resolve from the document itself
// stays unresolved, so no other file and no network is read.
class TXmlWalk
{
public:
    explicit TXmlWalk(const QByteArray &bytes) : FReader(bytes) {}
    // Calls onElement(path, reader) for each start element, path like "/playlist/trackList".
    template <typename F> bool Walk(F onElement)
    {
        // Holds the names of the open elements, so the same name at another depth has another
        // path. A document found malformed halfway has already had its earlier elements reported:
        // callers must hold their items back until Walk returns true.
        QStringList stack;
        while (!FReader.atEnd()) {
            switch (FReader.readNext()) {
            case QXmlStreamReader::StartElement:
                stack << FReader.name().toString();
                // When the handler reads the text, the loop does not meet this element's end any
                // more; without the removal below, the paths that follow would keep its name.
                onElement(QLatin1Char('/') + stack.join(QLatin1Char('/')), FReader);
                // A handler that read the element's text stands on its end already.
                if (FReader.isEndElement())
                    stack.removeLast();
                break;
            case QXmlStreamReader::EndElement:
                if (!stack.isEmpty())
                    stack.removeLast();
                break;
            default:
                break;
            }
        }
        return !FReader.hasError();
    }
    // The element's text up to its end, without unresolved references.
    static QString Text(QXmlStreamReader &reader)
    {
        // Leaves the reader on the element's end, which Walk checks for. Child elements are passed
        // over instead of raising an error.
        return reader.readElementText(QXmlStreamReader::SkipChildElements);
    }

private:
    QXmlStreamReader FReader;
};

bool XmlHasRoot(const QByteArray &bytes, const QString &root)
{
    // Stops at the first start element, so the head of a file is enough as long as it reaches the
    // root; the cut further on is not met.
    QXmlStreamReader reader(bytes);
    while (!reader.atEnd())
        if (reader.readNext() == QXmlStreamReader::StartElement)
            return !reader.hasError() && reader.name() == root;
    return false;
}

} // namespace

bool IsMMProtocolPath(const QString &path)
{
    // What stands before the first colon must be a listed scheme in lower case. "/music/a:b.mp3"
    // gives ";/music/a;", which is not listed, so a file name with a colon stays a file.
    const qsizetype colon = path.indexOf(u':');
    if (colon < 0)
        return false;
    return StreamSchemes.contains(QLatin1Char(';') + path.left(colon) + QLatin1Char(';'), Qt::CaseSensitive);
}

// Turns an item as written in a playlist into something to open: a file URL becomes a plain path,
// streams and absolute paths stay, and the rest is put behind the folder. In "/music/lists" the
// item "../a.mp3" becomes "/music/lists/../a.mp3"; the ".." is left for the file system to
// resolve.
QString MakeAbsolutePath(const QString &playlistFolder, const QString &itemPath)
{
    QString path = TrimControls(itemPath);
    if (path.startsWith(QLatin1String("file://"), Qt::CaseInsensitive)) {
        // The ASX reader works on plain text, so an ampersand in its URLs may still be in its XML
        // escape.
        path.replace(QLatin1String("&amp;"), QLatin1String("&"));
        const QUrl url(path);
        // The path is taken with its escapes, which then turn into single bytes: "/A%20B.mp3"
        // gives "/A B.mp3", and "%FF", not valid UTF-8, still reaches the name as that byte. A URL
        // not converted here is left alone below, as "file" is a listed scheme.
        if (url.isValid() && url.isLocalFile()) {
            // Percent escapes are the bytes of the name.
            const QString local = ZMPathFromBytes(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()));
            if (!local.isEmpty())
                path = local;
        }
    }
    if (!IsMMProtocolPath(path) && !path.startsWith(u'/')) {
        QString folder = playlistFolder;
        if (!folder.endsWith(u'/'))
            folder += u'/';
        path = folder + path;
    }
    return path;
}

TZMPlaylistManager::TZMPlaylistManager(QObject *parent) : QAbstractListModel(parent) {}

const TZMPlayListItem *TZMPlaylistManager::PlayListItem(int index) const
{
    // The pointer reaches into FItems, so adding or removing items may leave it dangling: use it
    // at once, do not keep it. The range test also covers row -1, which an invalid model index
    // hands in from data().
    return index >= 0 && index < FItems.size() ? &FItems.at(index) : nullptr;
}

int TZMPlaylistManager::IndexOfItem(const TZMPlayListItem *item) const
{
    // Compares addresses, not contents: two entries for the same file are told apart, and a copy
    // of an item is not found.
    for (int i = 0; i < FItems.size(); ++i)
        if (&FItems.at(i) == item)
            return i;
    return -1;
}

void TZMPlaylistManager::SetSelected(int index, bool selected)
{
    // No dataChanged here, as nothing data() returns depends on Selected.
    if (index >= 0 && index < FItems.size())
        FItems[index].Selected = selected;
}

int TZMPlaylistManager::AddPlaylistItemPath(const QString &filePath)
{
    // A blank path is refused with -1; any other is kept as given, its outer blanks included.
    if (TrimControls(filePath).isEmpty())
        return -1;
    TZMPlayListItem item;
    item.FilePath = filePath;
    item.IsMMProtocol = IsMMProtocolPath(filePath);
    // A stream is named by its whole address, a file by what follows the last slash: in
    // "/music/a.mp3" that slash is at 6, which leaves "a.mp3". Without a slash, -1 + 1 takes the
    // whole text.
    item.Filename = item.IsMMProtocol ? filePath : filePath.mid(filePath.lastIndexOf(u'/') + 1);
    const int row = int(FItems.size());
    // Qt needs the new row announced before the list grows and closed after it; in another order
    // attached views lose step with the model.
    beginInsertRows({}, row, row);
    FItems.append(item);
    endInsertRows();
    return row;
}

void TZMPlaylistManager::AssignList(const QStringList &filePaths)
{
    ClearPlaylist();
    for (const QString &path : filePaths)
        AddPlaylistItemPath(path);
}

void TZMPlaylistManager::ClearPlaylist()
{
    beginResetModel();
    FItems.clear();
    // Dropped inside the reset, so views reading the model afterwards find no current row left
    // over from the old list.
    FCurrentIndex = -1;
    endResetModel();
}

void TZMPlaylistManager::RemovePlaylistItem(int index)
{
    if (index < 0 || index >= FItems.size())
        return;
    beginRemoveRows({}, index, index);
    FItems.removeAt(index);
    // Corrected before endRemoveRows, after which views may ask data() for the bold row. With row
    // 5 current, removing row 2 makes it 4, removing row 5 leaves none and removing row 7 changes
    // nothing.
    if (FCurrentIndex == index)
        FCurrentIndex = -1;
    else if (FCurrentIndex > index)
        --FCurrentIndex;
    endRemoveRows();
}

QStringList TZMPlaylistManager::FileNamesAsStrings() const
{
    QStringList names;
    for (const TZMPlayListItem &item : FItems)
        names << item.Filename;
    return names;
}

QStringList TZMPlaylistManager::FilePathsAsStrings() const
{
    QStringList paths;
    for (const TZMPlayListItem &item : FItems)
        paths << item.FilePath;
    return paths;
}

void TZMPlaylistManager::SetCurrentIndex(int index)
{
    // The old row has to lose its bold font and the new one to gain it, so both are announced. -1
    // stands for no current item: the range test skips it and only the old row is drawn again.
    const int old = FCurrentIndex;
    FCurrentIndex = index;
    for (const int row : {old, index})
        if (row >= 0 && row < FItems.size())
            emit dataChanged(this->index(row), this->index(row));
}

// Items have no children. A valid parent must give 0, or a tree view would show the whole list
// again under each row.
int TZMPlaylistManager::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(FItems.size()); }

QVariant TZMPlaylistManager::data(const QModelIndex &index, int role) const
{
    const TZMPlayListItem *item = PlayListItem(index.row());
    if (!item)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return ZMPathForDisplay(item->Filename);
    case Qt::ToolTipRole:
        return ZMPathForDisplay(item->FilePath);
    case Qt::DecorationRole: {
        // This runs whenever a view asks for the icon, the check on the disk included, so the
        // ghosting follows the file's state at that time. A stream passes on its flag, without
        // that check.
        IconRegistry &icons = IconRegistry::Instance();
        const QIcon icon = icons.Icon(icons.IndexForPath(item->FilePath));
        // A path that is not there shows its icon ghosted.
        if (item->IsMMProtocol || ZMPosix::IsRegularFile(item->FilePath))
            return icon;
        return QIcon(icon.pixmap(16, QIcon::Disabled));
    }
    case Qt::FontRole:
        if (index.row() == FCurrentIndex) {
            QFont font;
            font.setBold(true);
            return font;
        }
        return {};
    default:
        return {};
    }
}

// --- detection --------------------------------------------------------------

TZMPlaylistType TZMPlaylistManager::DetectPlaylistType(const QString &filePath)
{
    // Content goes before the name: an M3U list named "a.pls" is still read as M3U. The line is
    // lowered so that headers match in any case. An empty or unreadable file, or a first line not
    // known here, leaves the choice to the extension.
    if (const QString first = FirstLine(filePath, DetectionHead).toLower(); !first.isEmpty()) {
        if (first.startsWith(QLatin1String("<asx ")))
            return ptASX;
        if (first.startsWith(QLatin1String("#extm3u")))
            return ptM3U;
        if (first.startsWith(QLatin1String("mpcplaylist")))
            return ptMPCPL;
        if (first.startsWith(QLatin1String("[playlist]")))
            return ptPLS;
        if (first.startsWith(QLatin1String("<?wpl")) || first.startsWith(QLatin1String("<?zpl")))
            return ptWPL;
        if (first.startsWith(QLatin1String("<?xml"))) {
            // An XML declaration does not tell the format, so the root element decides. With
            // another root the extension is asked, which is how a "wpl" file with such a
            // declaration is still recognised.
            const QByteArray bytes = ReadWhole(filePath, DetectionHead);
            if (XmlHasRoot(bytes, QStringLiteral("playlist")))
                return ptXSPF;
            if (XmlHasRoot(bytes, QStringLiteral("plist")))
                return ptiTunesXML;
        }
    }
    const QString ext = filePath.mid(filePath.lastIndexOf(u'.') + 1).toLower();
    // The last dot must follow the last slash: "/a.m3u/list" has them at 2 and 6, so it has no
    // extension. A name without a dot gives -1 and ends here too.
    if (filePath.lastIndexOf(u'.') <= filePath.lastIndexOf(u'/'))
        return ptUnk;
    if (ext == QLatin1String("asx") || ext == QLatin1String("wax"))
        return ptASX;
    if (ext == QLatin1String("bsl") || ext == QLatin1String("m3u") || ext == QLatin1String("m3u8"))
        return ptM3U;
    if (ext == QLatin1String("mpcpl"))
        return ptMPCPL;
    if (ext == QLatin1String("pls"))
        return ptPLS;
    if (ext == QLatin1String("wpl") || ext == QLatin1String("zpl"))
        return ptWPL;
    if (ext == QLatin1String("xspf"))
        return ptXSPF;
    // No header is tested for this format above, so the extension alone tells it.
    if (ext == QLatin1String("lap"))
        return ptLAP;
    return ptUnk;
}

bool TZMPlaylistManager::LoadFromAnyFile(const QString &filePath)
{
    if (!ZMPosix::IsRegularFile(filePath))
        return false;
    bool loaded = false;
    switch (DetectPlaylistType(filePath)) {
    case ptM3U: loaded = LoadFromM3U(filePath); break;
    case ptASX: loaded = LoadFromASX(filePath); break;
    case ptPLS: loaded = LoadFromPLS(filePath); break;
    case ptXSPF: loaded = LoadFromXSPF(filePath); break;
    case ptWPL: loaded = LoadFromWPL(filePath); break;
    case ptMPCPL: loaded = LoadFromMPCPL(filePath); break;
    case ptLAP: loaded = LoadFromLAP(filePath); break;
    case ptiTunesXML: loaded = LoadFromiTunesXML(filePath); break;
    case ptUnk: break;
    }
    // A reader that returns false has not reached Take, so the old list is still there and keeps
    // its path.
    if (loaded)
        FPlaylistPath = filePath;
    return loaded;
}

void TZMPlaylistManager::Take(const QString &playlistPath, const QStringList &itemPaths)
{
    // Without items the current list stays as it is. The text readers report true even then, while
    // the XML readers return false before coming here when their elements are missing.
    if (itemPaths.isEmpty())
        return;
    QStringList absolute;
    for (const QString &item : itemPaths)
        absolute << MakeAbsolutePath(PlaylistFolderOf(playlistPath), item);
    AssignList(absolute);
}

// --- text readers -----------------------------------------------------------

bool TZMPlaylistManager::LoadFromM3U(const QString &filePath)
{
    // Lines starting with "#" are directives and comments, never items.
    QStringList items;
    for (const QString &line : ReadLines(filePath))
        if (!line.startsWith(u'#'))
            items << line;
    Take(filePath, items);
    return true;
}

bool TZMPlaylistManager::LoadFromASX(const QString &filePath)
{
    // Each line is cut at ">", so a tag ends its piece and has lost that bracket; the tests below
    // therefore look for "<entry" or "</asx" without it.
    QStringList pieces;
    for (const QString &line : ReadLines(filePath))
        for (const QString &piece : line.split(u'>'))
            pieces << TrimControls(piece);
    // Only the href of a <ref> inside an <entry> is media; the href of a
    // "moreinfo" or other element is a link to show, not an item.
    bool inAsx = false, inEntry = false;
    QStringList items;
    for (const QString &piece : pieces) {
        if (piece.isEmpty())
            continue;
        const QString lower = piece.toLower();
        if (lower.contains(QLatin1String("<asx")))
            inAsx = true;
        if (!inAsx)
            continue;
        if (lower.contains(QLatin1String("</asx")))
            break;
        if (lower.startsWith(QLatin1String("<entry")))
            inEntry = true;
        // "<refresh" begins with "<ref" as well and has to be kept out by name.
        if (inEntry && lower.startsWith(QLatin1String("<ref")) && !lower.startsWith(QLatin1String("<refresh"))) {
            const qsizetype at = lower.indexOf(QLatin1String("href"));
            if (at >= 0) {
                // Cut from piece, as lower has lost the capitals of the name. With href = "Song
                // One.mp3" the text after "href" is trimmed, the equals sign and the opening quote
                // are taken off, and the next quote, at 12, ends the item "Song One.mp3".
                QString value = TrimControls(piece.mid(at + 4));
                if (value.startsWith(u'=')) {
                    value = TrimControls(value.mid(1));
                    if (value.startsWith(u'"')) {
                        value = TrimControls(value.mid(1));
                        const qsizetype quote = value.indexOf(u'"');
                        if (quote >= 0 && !TrimControls(value.left(quote)).isEmpty())
                            items << TrimControls(value.left(quote));
                    }
                }
            }
        }
        // Searched for anywhere in the piece, since text may stand before a closing tag.
        if (inEntry && lower.contains(QLatin1String("</entry")))
            inEntry = false;
    }
    Take(filePath, items);
    return true;
}

bool TZMPlaylistManager::LoadFromPLS(const QString &filePath)
{
    QStringList items;
    for (const QString &line : ReadLines(filePath)) {
        // The first "=" splits the line, so "File1=/music/a=b.mp3" gives "/music/a=b.mp3" whole.
        // The number after "File" is not read: items keep the order of their lines. Lines with
        // other keys, such as titles and lengths, are passed over.
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0 || !line.left(4).toLower().startsWith(QLatin1String("file")))
            continue;
        const QString value = TrimControls(line.mid(eq + 1));
        if (!value.isEmpty())
            items << value;
    }
    Take(filePath, items);
    return true;
}

bool TZMPlaylistManager::LoadFromMPCPL(const QString &filePath)
{
    // The header is the file's very first line, in capitals.
    const QStringList lines = DecodeText(ReadWhole(filePath)).split(u'\n');
    // The split gives at least one string even for an empty file, so first() is valid.
    if (TrimControls(lines.first()) != QLatin1String("MPCPLAYLIST"))
        return true;
    QStringList items;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        // "1,filename,Song, live.mp3" is cut at its first comma, then at the comma after
        // "filename"; later commas stay, giving "Song, live.mp3". The leading number is not used
        // for ordering, and a line such as "1,type,0" is no item.
        const qsizetype comma = lines[i].indexOf(u',');
        if (comma < 0)
            continue;
        const QString rest = TrimControls(lines[i].mid(comma + 1));
        const qsizetype second = rest.indexOf(u',');
        if (rest.left(8).toLower() == QLatin1String("filename") && second >= 0) {
            const QString value = TrimControls(rest.mid(second + 1));
            if (!value.isEmpty())
                items << value;
        }
    }
    Take(filePath, items);
    return true;
}

bool TZMPlaylistManager::LoadFromLAP(const QString &filePath)
{
    QStringList items;
    // Lines starting with ">" are no items; all others are taken whole.
    for (const QString &line : ReadLines(filePath))
        if (!line.startsWith(u'>'))
            items << line;
    Take(filePath, items);
    return true;
}

// --- XML readers ------------------------------------------------------------

bool TZMPlaylistManager::LoadFromXSPF(const QString &filePath)
{
    const QByteArray bytes = ReadWhole(filePath);
    if (!XmlHasRoot(bytes, QStringLiteral("playlist")))
        return false;
    QStringList items;
    // Tells a list without any location element, which fails, from one whose locations are all
    // blank, which loads without changing the current list.
    bool any = false;
    const bool ok = TXmlWalk(bytes).Walk([&](const QString &path, QXmlStreamReader &reader) {
        if (path == QLatin1String("/playlist/trackList/track/location")) {
            any = true;
            const QString text = TrimControls(TXmlWalk::Text(reader));
            if (!text.isEmpty())
                items << text;
        }
    });
    // Items found before an XML error are given up as well, so a damaged file never replaces the
    // list with a part of itself.
    if (!ok || !any)
        return false;
    Take(filePath, items);
    return true;
}

bool TZMPlaylistManager::LoadFromWPL(const QString &filePath)
{
    const QByteArray bytes = ReadWhole(filePath);
    // A WPL file starts with a <?wpl ...?> processing instruction, not an XML declaration.
    if (!XmlHasRoot(bytes, QStringLiteral("smil")))
        return false;
    QStringList items;
    bool any = false;
    const bool ok = TXmlWalk(bytes).Walk([&](const QString &path, QXmlStreamReader &reader) {
        // Only media directly inside the sequence has this path. Its address is an attribute, so
        // the reader is not moved and Walk meets the end tag itself.
        if (path == QLatin1String("/smil/body/seq/media")) {
            any = true;
            // The value is copied by toString in the same expression, before the temporary
            // attribute list it refers to is gone.
            const QString src = TrimControls(reader.attributes().value(QLatin1String("src")).toString());
            if (!src.isEmpty())
                items << src;
        }
    });
    if (!ok || !any)
        return false;
    Take(filePath, items);
    return true;
}

bool TZMPlaylistManager::LoadFromiTunesXML(const QString &filePath)
{
    const QByteArray bytes = ReadWhole(filePath);
    if (!XmlHasRoot(bytes, QStringLiteral("plist")))
        return false;
    // One dictionary per track; its "Location" key is followed by the URL string.
    QStringList items;
    QString lastKey;
    bool any = false;
    const bool ok = TXmlWalk(bytes).Walk([&](const QString &path, QXmlStreamReader &reader) {
        // The three levels are the library, its table of tracks and one track. The key is
        // forgotten at each new track, so it cannot pair with a string of the next one.
        if (path == QLatin1String("/plist/dict/dict/dict"))
            any = true, lastKey.clear();
        else if (path == QLatin1String("/plist/dict/dict/dict/key"))
            lastKey = TXmlWalk::Text(reader);
        else if (path == QLatin1String("/plist/dict/dict/dict/string")) {
            // The value is an item only when the last key read was "Location". Clearing the key
            // afterwards keeps a second string from being taken under it. Percent escapes in a
            // file URL are resolved later, by MakeAbsolutePath.
            const QString value = TXmlWalk::Text(reader);
            if (lastKey == QLatin1String("Location") && !value.isEmpty())
                items << value;
            lastKey.clear();
        }
    });
    // Stricter than the two readers above: tracks without a single location also fail the load.
    if (!ok || !any || items.isEmpty())
        return false;
    Take(filePath, items);
    return true;
}

TZMPlaylistManager &GetPlaylistManager()
{
    // Made on the first call and kept until the process ends, without a parent object to delete
    // it.
    static TZMPlaylistManager manager;
    return manager;
}
