/*
 * Turns a drop into a new file of a folder and finds the items a drag carries. DroppedLinkFromMime
 * and DroppedContentsFromMime fill a TDroppedData from the mime data; StoreDroppedData writes it,
 * a stream if there is one, else the link. Both ways end in WriteNewFile, which gives the file its
 * final name only once it is fully written. A stream points into a buffer held by its
 * TDroppedContents, which must therefore live until the data is stored.
 */
#include "frmLV/uDroppedData.h"

#include "Utils/libFileUtils.h"
#include "Utils/uPIDL.h"
#include "frmLV/uFileClipboard.h"
#include "frmLV/uLVDragDrop.h"
#include "platform/uPathBytes.h"
#include "platform/uPaths.h"
#include "platform/uPosixFiles.h"
#include "platform/uZMRemoval.h"

#include <QBuffer>
#include <QFile>
#include <QIODevice>
#include <QMimeData>
#include <QMimeDatabase>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <functional>

namespace {

constexpr int MaxLinkNameLength = 128;
constexpr int MaxUniqueTries = 10000;
constexpr qint64 CopyBufferSize = 1024 * 1024;

// "name.ext", then "name (2).ext", "name (3).ext" ...
QString CandidateName(const QString &name, int attempt)
{
    if (attempt == 1)
        return name;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A leading dot starts no extension: ".profile" becomes ".profile (2)", while "a.tar.gz"
    // becomes "a.tar (2).gz".
    const bool hasExtension = dot > 0;
    const QString stem = hasExtension ? name.left(dot) : name;
    const QString extension = hasExtension ? name.mid(dot) : QString();
    return QStringLiteral("%1 (%2)%3").arg(stem).arg(attempt).arg(extension);
}

// Writes through a temporary file in the folder, then moves it to the first
// free candidate name (the move never replaces a file). Returns the path.
QString WriteNewFile(const QString &folder, const QString &name,
                     const std::function<bool(QIODevice &, QString &)> &write, QString *errorText)
{
    // Made on the folder's own bytes: its name need not be UTF-8.
    QFile temporary;
    int code = 0;
    // Made in the target folder, so that the rename below stays on one file system.
    const QString temporaryPath = ZMPosix::CreateTempFile(temporary, folder, QStringLiteral(".zm-drop-"), &code);
    QString error;
    if (temporaryPath.isEmpty()) {
        error = ZMPosix::ErrorText(code);
    } else if (!write(temporary, error) || !temporary.flush()) {
        // The writer's own message wins; a failed write or flush without one takes the file's.
        if (error.isEmpty())
            error = temporary.errorString();
    } else {
        temporary.close();
        for (int attempt = 1; attempt <= MaxUniqueTries; ++attempt) {
            const QString target = folder + CandidateName(name, attempt);
            if (ZMPosix::RenameEntry(temporaryPath, target, true, &code))
                return target;
            if (code != EEXIST) { // not a name clash: give up
                error = ZMPosix::ErrorText(code);
                break;
            }
        }
        if (error.isEmpty())
            error = ZMPosix::ErrorText(EEXIST);
    }
    // Only failures get here; after a successful rename the temporary name is gone.
    if (!temporaryPath.isEmpty())
        RemoveFileNoFollow(temporaryPath);
    if (errorText)
        *errorText = error;
    return QString();
}

QString StoreLink(const TDroppedData &data, const QString &folder, QString *errorText)
{
    // A line break left in the URL would start another line in the shortcut file.
    const QString url = StripControlCharacters(data.Url).trimmed();
    if (url.isEmpty())
        return QString();
    QString name = StripControlCharacters(data.Title).trimmed();
    if (name.isEmpty())
        name = url.left(MaxLinkNameLength);
    name = MakeValidFileName(name) + QStringLiteral(".url");
    const QByteArray content = "[InternetShortcut]\r\nURL=" + url.toUtf8() + "\r\n";
    return WriteNewFile(folder, name,
                        [&](QIODevice &file, QString &) { return file.write(content) == content.size(); },
                        errorText);
}

QString StoreStream(const TDroppedStream &stream, const QString &folder, QString *errorText)
{
    QString name = SafeBaseName(stream.Name);
    if (name.isEmpty())
        name = QStringLiteral("ZM_dropped");
    return WriteNewFile(folder, name, [&](QIODevice &file, QString &error) {
        if (!stream.Device)
            return true;
        QByteArray buffer;
        while (true) {
            buffer = stream.Device->read(CopyBufferSize);
            if (buffer.isEmpty())
                break;
            if (file.write(buffer) != buffer.size())
                return false;
        }
        // An empty read means either the end or a failure; atEnd tells them apart, so that a
        // stream broken off midway does not pass for a complete file.
        if (!stream.Device->atEnd()) {
            error = stream.Device->errorString();
            return false;
        }
        return true;
    }, errorText);
}

} // namespace

QString StripControlCharacters(const QString &text)
{
    QString result;
    result.reserve(text.size());
    for (QChar c : text) {
        if (c.category() != QChar::Other_Control)
            result.append(c);
    }
    return result;
}

// Cuts at both kinds of slash, whatever system the name comes from: "C:\docs\a.txt" and "../a.txt"
// both give "a.txt". A name with a null character, one ending in a slash, and the dot names give
// an empty string, for which the callers here put a name of their own.
QString SafeBaseName(const QString &name)
{
    if (name.contains(QChar(0)))
        return QString();
    QString base = name;
    const qsizetype cut = std::max(base.lastIndexOf(QLatin1Char('/')), base.lastIndexOf(QLatin1Char('\\')));
    if (cut >= 0)
        base = base.mid(cut + 1);
    base = StripControlCharacters(base).trimmed();
    // Tested after stripping and trimming, which can themselves leave a dot name.
    if (base == QLatin1String(".") || base == QLatin1String(".."))
        return QString();
    return base;
}

TDroppedData DroppedLinkFromMime(const QMimeData *mime)
{
    TDroppedData data;
    if (!mime)
        return data;
    const QString mozFormat = QStringLiteral("text/x-moz-url");
    if (mime->hasFormat(mozFormat)) {
        const QByteArray raw = mime->data(mozFormat);
        // The format is UTF-16 with the URL on the first line and the title on the second. The
        // size counts bytes, hence the half; an odd last byte is dropped.
        const QString text = QString::fromUtf16(reinterpret_cast<const char16_t *>(raw.constData()), raw.size() / 2);
        const QStringList lines = text.split(QLatin1Char('\n'));
        data.Url = lines.value(0).trimmed();
        data.Title = lines.value(1).trimmed();
        if (!data.Url.isEmpty())
            return data;
    }
    // Local files are skipped; with no other valid URL, Url stays empty and StoreLink creates
    // nothing.
    for (const QUrl &url : mime->urls()) {
        if (!url.isLocalFile() && url.isValid()) {
            data.Url = url.toString();
            break;
        }
    }
    return data;
}

namespace {

// Formats that describe the drag rather than carry a file's contents.
bool IsContentsFormat(const QString &format)
{
    static const QStringList skipped{QStringLiteral("text/"), QStringLiteral("application/x-qt-"),
                                     QStringLiteral("application/x-moz-"), QStringLiteral("x-special/"),
                                     QStringLiteral("application/x-kde-"), QStringLiteral("application/x-zelmarosh")};
    for (const QString &prefix : skipped)
        if (format.startsWith(prefix, Qt::CaseInsensitive))
            return false;
    return format.contains(u'/');
}

} // namespace

// Looks at the format names alone, so DroppedContentsFromMime may still come back empty when the
// formats hold no bytes.
bool OffersDroppedContents(const QMimeData *mime)
{
    if (!mime || mime->hasUrls())
        return false;
    const QStringList formats = mime->formats();
    return std::any_of(formats.cbegin(), formats.cend(), IsContentsFormat);
}

TDroppedContents DroppedContentsFromMime(const QMimeData *mime)
{
    TDroppedContents contents;
    if (!mime || mime->hasUrls())
        return contents;
    // The first format with bytes wins: the formats of one drag are alternatives for the same
    // contents, so one file is enough.
    for (const QString &format : mime->formats()) {
        if (!IsContentsFormat(format))
            continue;
        const QByteArray bytes = mime->data(format);
        if (bytes.isEmpty())
            continue;
        QString name = QString::fromUtf8(mime->data(QStringLiteral("application/x-moz-file-promise-dest-filename")));
        name = SafeBaseName(name);
        if (name.isEmpty()) {
            // For image/png this gives "ZM_dropped.png"; a type without a known suffix gives the
            // bare name.
            const QString suffix = QMimeDatabase().mimeTypeForName(format).preferredSuffix();
            name = QStringLiteral("ZM_dropped") + (suffix.isEmpty() ? QString() : u'.' + suffix);
        }
        auto buffer = std::make_shared<QBuffer>();
        buffer->setData(bytes);
        buffer->open(QIODevice::ReadOnly);
        contents.Buffers << buffer;
        contents.Data.Streams << TDroppedStream{name, buffer.get()};
        break;
    }
    return contents;
}

// Creates at most one file: streams after the first are left aside. An empty list means nothing
// was created; errorText is left untouched when there was no folder or no URL.
QStringList StoreDroppedData(const TDroppedData &data, const QString &folder, QString *errorText)
{
    QStringList created;
    if (folder.isEmpty())
        return created;
    const QString target = IncludeTrailingSlash(folder);
    const QString path = data.Streams.isEmpty() ? StoreLink(data, target, errorText)
                                                : StoreStream(data.Streams.first(), target, errorText);
    if (!path.isEmpty())
        created.append(path);
    return created;
}

// Item lists in the drag come first; its paths are read only when there are none, and a path that
// yields no list is left out.
QList<ItemIdList> DraggedItems(const QMimeData *data)
{
    QList<ItemIdList> items = ItemIdListsFromMime(data);
    if (!items.isEmpty())
        return items;
    for (const QByteArray &path : ReadFileMimeData(data).Paths) {
        const ItemIdList item = AbsoluteListOfPath(ZMPathFromBytes(path), true);
        if (!item.IsNone())
            items << item;
    }
    return items;
}
