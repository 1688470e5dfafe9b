#pragma once
// Dropped data that carries no item IDs: a web link (stored as a ".url"
// file) or file contents (stored under the stream's name). Every file is
// written under a temporary name and then moved to a name that does not exist
// yet, so an existing file is never replaced and nobody sees a half-written
// file.
#include "platform/ItemIdList.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class QIODevice;
class QMimeData;

struct TDroppedStream
{
    QString Name;                // as the source gave it; only its base name is used
    QIODevice *Device = nullptr; // open for reading; not owned
};

struct TDroppedData
{
    QString Url;
    QString Title;
    QList<TDroppedStream> Streams;
};

// A link (and its title) offered by a drag: "text/x-moz-url" first, else the
// first URL of the list that is not a local file. Streams are left empty.
TDroppedData DroppedLinkFromMime(const QMimeData *mime);

// File contents a program offers instead of files (an image from a web page, a
// part of a document): the first format carrying data that is not text, a link
// or a list of files, as one stream named after the name the program suggests
// ("application/x-moz-file-promise-dest-filename") or after its type. The
// buffers behind the streams live as long as the answer.
struct TDroppedContents
{
    TDroppedData Data;
    QList<std::shared_ptr<QIODevice>> Buffers;
};
TDroppedContents DroppedContentsFromMime(const QMimeData *mime);
// Whether the data offers such contents, from its format names alone (asking a
// program for the data itself is for the drop, not for every move of a drag).
bool OffersDroppedContents(const QMimeData *mime);

// Stores the data in folder (a path with or without trailing "/"): the first
// stream when there is one, else the link. Returns the files created; a
// failure stops there and leaves its text in errorText.
QStringList StoreDroppedData(const TDroppedData &data, const QString &folder, QString *errorText);

// The text without control characters (a URL must stay on one line).
QString StripControlCharacters(const QString &text);
// The last component of a name given by outside data; empty when nothing
// usable is left (".", "..", a NUL character).
QString SafeBaseName(const QString &name);

// The dragged items as absolute ID lists: our own format, else the local files.
QList<ItemIdList> DraggedItems(const QMimeData *data);
