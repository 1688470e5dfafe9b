/*
 * Downloads the feed with a 4 MiB limit and reads it in one forward pass. StartFetch hands the
 * body to ParseRSSFeed; entries reach FEntries, and the signal goes out, only after the whole
 * document has parsed.
 */
#include "app/uRSSFeed.h"

#include "app/uWebFetch.h"
#include "platform/uZMHttp.h"

#include <QXmlStreamReader>

namespace {

constexpr qint64 MaxFeedBytes = 4 * 1024 * 1024;

// Reads the texts of one item; the reader stands on its start.
TRSSFeedEntryRec ReadItem(QXmlStreamReader &xml)
{
    TRSSFeedEntryRec entry;
    while (xml.readNextStartElement()) {
        const QStringView name = xml.qualifiedName();
        // Names are compared with their prefix, so "media:title" is skipped and leaves the title
        // alone. A repeated element overwrites the earlier text.
        QString *field = name == u"title" ? &entry.Title : name == u"link" ? &entry.Link
                       : name == u"pubDate" ? &entry.PubDate : nullptr;
        // Markup inside a title is read as plain text; by default a child element would be an
        // error here.
        if (field)
            *field = xml.readElementText(QXmlStreamReader::IncludeChildElements);
        else
            xml.skipCurrentElement();
    }
    return entry;
}

} // namespace

bool ParseRSSFeed(const QByteArray &xml, TRSSFeedRec &entries)
{
    QXmlStreamReader reader(xml);
    TRSSFeedRec found;
    bool channelRead = false;
    int depth = 0;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::DTD:
            return false;
        case QXmlStreamReader::StartElement:
            ++depth;
            // depth 2: a child of the document element.
            if (depth == 2 && !channelRead && reader.qualifiedName() == u"channel") {
                channelRead = true;
                while (reader.readNextStartElement()) {
                    if (reader.qualifiedName() == u"item")
                        found << ReadItem(reader);
                    else
                        reader.skipCurrentElement();
                }
                // The inner loop has consumed the channel's end tag, so the EndElement case does
                // not see it: depth goes from 2 back to 1 here.
                --depth; // the reader stands on the channel's end
            }
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        default:
            break;
        }
    }
    // An error met inside ReadItem also ends the loop and shows here; the caller's entries are
    // still untouched.
    if (reader.hasError())
        return false;
    entries = found;
    return true;
}

TRSSFeedFetcher::TRSSFeedFetcher(const QUrl &url, QObject *parent) : QObject(parent), FUrl(url) {}

void TRSSFeedFetcher::StartFetch()
{
    if (FStarted)
        return;
    FStarted = true;
    FNetwork = ZMNewHttpClient(this);
    FetchWebBytes(*FNetwork, FUrl, MaxFeedBytes, this, [this](const TWebFetchResult &result) {
        TRSSFeedRec entries;
        if (!result.Ok() || result.Body.isEmpty() || !ParseRSSFeed(result.Body, entries))
            return;
        FEntries = entries;
        // Set before the signal, so a slot already finds the flag and the entries in place.
        FFetchCompleted = true;
        emit FetchCompleted();
    });
}
