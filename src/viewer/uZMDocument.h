#pragma once
// One interface for every paged document the viewer's document host shows
// (PDF, comic archives, XPS, DjVu, e-books, ...). A reader opens one file and
// answers questions about its pages; the host decides what is shown.
//
// Threads: a document is opened and used by one thread at a time. The host
// opens it on its page worker and renders there; nothing here touches widgets.
// Every size a reader hands out is bounded by the limits below, so a hostile
// file cannot make it allocate without end.
#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPair>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

struct TZMDocOutlineItem
{
    QString Title;
    int Page = -1; // 0-based; -1 when the entry points nowhere in the document
    int Level = 0; // 0 for the top level
};

// A run of text on a page and its box in page points (1/72 inch, origin top left).
struct TZMDocTextBox
{
    QString Text;
    QRectF Box;
};

// A place on a page that leads to another page of the same document.
struct TZMDocLink
{
    QRectF Box;    // in page points
    int Page = -1; // 0-based
};

namespace ZMDocLimits {
inline constexpr int MaxPages = 100000;
inline constexpr qint64 MaxImagePixels = 16384LL * 16384LL;   // one rendered page or embedded picture
inline constexpr qint64 MaxPartBytes = 256LL * 1024 * 1024;   // one decompressed part of a container
} // namespace ZMDocLimits

class TZMDocument
{
public:
    virtual ~TZMDocument() = default;

    virtual int PageCount() const = 0;
    // The page's size in points; an empty size for a page out of range.
    virtual QSizeF PageSize(int page) const = 0;
    // The page drawn at Scale pixels per point; a null image and Error() set on failure.
    virtual QImage RenderPage(int page, double scale) = 0;
    virtual QList<TZMDocTextBox> PageText(int page) = 0;
    virtual QList<TZMDocOutlineItem> Outline() { return {}; }
    // The page's links within the document (a help file's topics, an
    // e-book's notes and cross references); none where the format has none.
    virtual QList<TZMDocLink> PageLinks(int page)
    {
        Q_UNUSED(page);
        return {};
    }
    // Title, author and the like, in the order the format keeps them.
    virtual QList<QPair<QString, QString>> Metadata() { return {}; }
    // Which library or reader refused the file or a page, and why.
    virtual QString Error() const = 0;
};

// Opens Path (bytes, as read from the disk); null with *Error set when the
// reader cannot.
using TZMDocumentOpener = std::function<std::unique_ptr<TZMDocument>(const QByteArray &path, QString *error)>;

// Readers register the lower-case extensions they take ("pdf", "fb2.zip").
// Registering an extension again replaces the earlier reader.
void ZMRegisterDocumentFormat(const QStringList &extensions, TZMDocumentOpener opener);
// The reader for Path's extension (the longest registered one that ends the
// name), or null when none takes it.
TZMDocumentOpener ZMDocumentOpenerFor(const QByteArray &path);
std::unique_ptr<TZMDocument> ZMOpenDocument(const QByteArray &path, QString *error);
QStringList ZMDocumentExtensions();
