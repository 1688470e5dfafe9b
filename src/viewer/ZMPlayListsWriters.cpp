// The playlist writers and the tags they read: M3U (locale encoding) or M3U8
// (UTF-8), optionally extended with each song's length, artist and title;
// XSPF; and a plain list of names in a chosen encoding.
#include "viewer/MMTagWrapper.h"
#include "viewer/ZMPlayListsMngr.h"

#include "Utils/libFileQueries.h"
#include "lang/uLang.h"
#include "platform/uCodePages.h"
#include "platform/uFileContent.h"
#include "platform/uPathBytes.h"
#include "platform/uPosixFiles.h"

#include <QXmlStreamWriter>

namespace {

// Text in the locale's 8-bit encoding. Under a UTF-8 locale a path's bytes
// are written back exactly as they were read.
QByteArray EncodeAnsi(const QString &text)
{
    return ZMSystemCodePage() == "UTF-8" ? ZMPathToBytes(text) : text.toLocal8Bit();
}

// The result opens with the byte-order mark. Shifting each code unit apart, instead of copying
// memory, makes the byte order independent of the machine: U+20AC becomes 20 AC in big-endian
// order and AC 20 in little-endian. A character beyond U+FFFF goes out as its two surrogate units.
QByteArray EncodeUtf16(const QString &text, bool bigEndian)
{
    // Undecodable name bytes cannot travel in UTF-16: they show as U+FFFD.
    const QString shown = ZMPathForDisplay(text);
    QByteArray bytes(bigEndian ? "\xFE\xFF" : "\xFF\xFE", 2);
    for (const QChar c : shown) {
        const char16_t unit = c.unicode();
        const char high = char(unit >> 8), low = char(unit & 0xFF);
        bytes.append(bigEndian ? high : low).append(bigEndian ? low : high);
    }
    return bytes;
}

// Turns the error number of a failed write into an EZMFileError that carries the path. As it
// throws, a caller's lines after it run on success alone, which keeps FPlaylistPath unchanged when
// a save fails.
void WriteOrThrow(const QString &path, const QByteArray &content)
{
    int error = 0;
    if (!ZMPosix::WriteWholeFile(path, content, &error))
        throw EZMFileError(QStringLiteral("%1: %2").arg(ZMPathForDisplay(path), ZMPosix::ErrorText(error)).toStdString());
}

QString NameWithoutExtension(const QString &path)
{
    const QString name = path.mid(path.lastIndexOf(u'/') + 1);
    // A dot in first place does not count as the start of an extension: ".xspf" stays whole, while
    // "mix.old.xspf" gives "mix.old".
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot > 0 ? name.left(dot) : name;
}

// A local path as a file URL (its bytes percent-escaped); anything else, a
// stream for one, as it stands.
QString LocationOf(const QString &path)
{
    if (!path.startsWith(u'/'))
        return path;
    return QLatin1String("file://") + QString::fromLatin1(ZMPathToBytes(path).toPercentEncoding("/"));
}

// The item's AudioFile must be set, so call this after LoadTags has returned true. An artist or a
// title alone is enough to replace the file name. The number goes in first and the text last, so a
// "%2" inside a title is not taken for a place to fill.
QString M3UInfoLine(const TZMPlayListItem &item)
{
    const TZMAudioFiles &tags = *item.AudioFile;
    QString shown = item.Filename;
    if (!tags.Artist().trimmed().isEmpty() || !tags.Title().trimmed().isEmpty())
        shown = tags.Artist() + QLatin1String(" - ") + tags.Title();
    return QStringLiteral("#EXTINF:%1,%2").arg(tags.DurationSec()).arg(shown);
}

} // namespace

QString PlaylistNameWithExtension(const QString &filePath, const QString &extension)
{
    return filePath.endsWith(extension, Qt::CaseInsensitive) ? filePath : filePath + extension;
}

// Tags are read on first demand and kept in the item. IsTagsLoaded is set after a failure too, so
// a file without readable tags is not opened again by later calls; AudioFile then stays null and
// the answer is false.
bool TZMPlaylistManager::LoadTags(int index)
{
    if (index < 0 || index >= FItems.size())
        return false;
    TZMPlayListItem &item = FItems[index];
    if (!item.IsTagsLoaded) {
        try {
            auto tags = std::make_shared<TZMAudioFiles>(item.FilePath);
            if (tags->HasAudioFile())
                item.AudioFile = std::move(tags);
        } catch (...) {
            // A file TagLib chokes on has no tags; the list goes on.
        }
        item.IsTagsLoaded = true;
    }
    return item.AudioFile != nullptr;
}

bool TZMPlaylistManager::SongTexts(int index, TZMSongTexts &texts)
{
    if (!LoadTags(index))
        return false;
    const TZMPlayListItem &item = FItems.at(index);
    const TZMAudioFiles &tags = *item.AudioFile;
    // The title decides: with an artist it becomes "Artist -- Title", alone it stands by itself.
    // An artist without a title is not shown, and the file name takes the line.
    texts.ArtistTitle = tags.Title();
    if (!tags.Title().isEmpty() && !tags.Artist().isEmpty())
        texts.ArtistTitle = tags.Artist() + QLatin1String(" -- ") + tags.Title();
    if (texts.ArtistTitle.isEmpty())
        texts.ArtistTitle = ZMPathForDisplay(item.Filename);
    // An empty album gives an empty line, not a label with nothing after it.
    texts.Album = tags.Album().isEmpty() ? QString() : ZMTextWithName("ZMViewMMAlbum", tags.Album());
    texts.Cover = tags.GetPicture(0);
    return true;
}

bool TZMPlaylistManager::SaveToM3U(const QString &filePath, bool asUtf8, bool withBom, bool asExtended,
                                   bool forceExtension)
{
    QString path = filePath;
    // The encoding picks the extension, and a different one is kept in front: "list.m3u" saved as
    // UTF-8 becomes "list.m3u.m3u8".
    if (forceExtension)
        path = PlaylistNameWithExtension(path, asUtf8 ? QStringLiteral(".m3u8") : QStringLiteral(".m3u"));
    QStringList lines;
    if (asExtended)
        lines << QStringLiteral("#EXTM3U");
    for (int i = 0; i < FItems.size(); ++i) {
        // The info line goes directly before the path it describes. An item without tags gets its
        // path alone, even in an extended list.
        if (asExtended && LoadTags(i))
            lines << M3UInfoLine(FItems.at(i));
        lines << FItems.at(i).FilePath;
    }
    QString text;
    for (const QString &line : lines)
        text += line + QLatin1String("\r\n");
    QByteArray content = asUtf8 ? ZMPathToBytes(text) : EncodeAnsi(text);
    if (asUtf8 && withBom)
        content.prepend("\xEF\xBB\xBF");
    WriteOrThrow(path, content);
    // Remembers the name really written, with a forced extension included.
    FPlaylistPath = path;
    return true;
}

bool TZMPlaylistManager::SaveToXSPF(const QString &filePath, bool forceExtension)
{
    const QString path = forceExtension ? PlaylistNameWithExtension(filePath, QStringLiteral(".xspf")) : filePath;
    // The XML is built in memory, so the target is not touched until the document is complete.
    QByteArray content;
    QXmlStreamWriter xml(&content);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("playlist"));
    // The namespace and the version belong to the playlist start tag, so both must be written
    // before the first child element closes that tag.
    xml.writeDefaultNamespace(QStringLiteral("http://xspf.org/ns/0/"));
    xml.writeAttribute(QStringLiteral("version"), QStringLiteral("1"));
    xml.writeTextElement(QStringLiteral("title"), ZMPathForDisplay(NameWithoutExtension(path)));
    xml.writeStartElement(QStringLiteral("trackList"));
    for (int i = 0; i < FItems.size(); ++i) {
        const TZMPlayListItem &item = FItems.at(i);
        xml.writeStartElement(QStringLiteral("track"));
        xml.writeTextElement(QStringLiteral("location"), LocationOf(item.FilePath.trimmed()));
        const QString shownName = ZMPathForDisplay(item.Filename);
        if (LoadTags(i)) {
            // The length is held in seconds and XSPF counts milliseconds, so 245 becomes 245000;
            // it is widened to 64 bits before the multiplication.
            const TZMAudioFiles &tags = *item.AudioFile;
            xml.writeTextElement(QStringLiteral("title"), tags.Title().isEmpty() ? shownName : tags.Title());
            if (!tags.Artist().isEmpty())
                xml.writeTextElement(QStringLiteral("creator"), tags.Artist());
            if (!tags.Album().isEmpty())
                xml.writeTextElement(QStringLiteral("album"), tags.Album());
            // A length nobody knows is left out rather than written as 0.
            if (tags.DurationSec() > 0)
                xml.writeTextElement(QStringLiteral("duration"), QString::number(qint64(tags.DurationSec()) * 1000));
        } else {
            xml.writeTextElement(QStringLiteral("title"), shownName);
        }
        xml.writeEndElement();
    }
    // Also closes the trackList and playlist elements, which are still open here.
    xml.writeEndDocument();
    WriteOrThrow(path, content);
    FPlaylistPath = path;
    return true;
}

// Leaves FPlaylistPath alone, unlike the other two writers: a list of bare names has no folders to
// load the files from again.
bool TZMPlaylistManager::SaveToFile(const QString &filePath, TZMListEncoding encoding)
{
    QString text;
    for (const TZMPlayListItem &item : FItems)
        text += item.Filename + QLatin1String("\r\n");
    QByteArray content;
    switch (encoding) {
    case leAnsi:
        content = EncodeAnsi(text);
        break;
    case leUtf8:
        // Plain UTF-8 gets no byte-order mark here, whereas EncodeUtf16 adds one.
        content = ZMPathToBytes(text);
        break;
    case leUtf16LE:
    case leUtf16BE:
        content = EncodeUtf16(text, encoding == leUtf16BE);
        break;
    }
    WriteOrThrow(filePath, content);
    return true;
}
