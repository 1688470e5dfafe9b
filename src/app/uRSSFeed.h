#pragma once
// The web site's news feed (RSS 2.0): fetched and read once per process, on
// the UI thread's event loop. A failed download or a document that is not
// well-formed XML publishes nothing, for the rest of the process.
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

class TZMHttpClient;

struct TRSSFeedEntryRec
{
    QString Title, Link, PubDate;
};
using TRSSFeedRec = QList<TRSSFeedEntryRec>;

// The items of the first "channel" under the document element, in feed
// order; "title", "link" and "pubDate" are empty where an item has none.
// False for XML that is not well-formed and for any document type
// declaration (no DTD, no entities of its own).
bool ParseRSSFeed(const QByteArray &xml, TRSSFeedRec &entries);

class TRSSFeedFetcher : public QObject
{
    Q_OBJECT
public:
    TRSSFeedFetcher(const QUrl &url, QObject *parent);

    // Starts the download unless it was started already.
    void StartFetch();
    bool IsFetchCompleted() const { return FFetchCompleted; }
    // The published entries; they do not change once completed.
    const TRSSFeedRec &Entries() const { return FEntries; }

signals:
    void FetchCompleted();

private:
    QUrl FUrl;
    TZMHttpClient *FNetwork = nullptr;
    bool FStarted = false;
    bool FFetchCompleted = false;
    TRSSFeedRec FEntries;
};
