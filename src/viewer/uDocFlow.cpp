/*
 * Lays a whole book out as one tall QTextDocument and serves it page by page: page n, counted from
 * 0, is the strip of the layout that starts at n * PageHeight. ZMCreateFlowDocument makes the
 * document and its Open does the layout, then counts the pages, then maps anchors to pages, then
 * resolves the outline; each step uses the one before. Words and links are gathered together on
 * the first request for either and kept. The ZMFlow helpers produce the HTML pieces and decoded
 * text that book readers put into a TZMFlowBook.
 */
#include "viewer/uDocFlow.h"

#include "platform/uCodePages.h"
#include "viewer/uDocPages.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QStringDecoder>
#include <QTextLayout>
#include <QUrl>
#include <QtMath>

#include <cmath>

namespace {

constexpr auto BookScheme = "zmbook";

// A QTextDocument that takes pictures only from the book.
class TBookTextDocument : public QTextDocument
{
public:
    std::function<QByteArray(const QString &name)> FetchImage;

protected:
    // Called by Qt when the layout needs a resource. An invalid QVariant means no picture, and
    // that is the answer to any type but images, any scheme but the book's own and any name the
    // fetch function has no bytes for.
    QVariant loadResource(int type, const QUrl &name) override
    {
        if (type != QTextDocument::ImageResource || name.scheme() != QLatin1String(BookScheme) || !FetchImage)
            return {};
        QByteArray bytes = FetchImage(name.path(QUrl::FullyDecoded));
        if (bytes.isEmpty())
            return {};
        QBuffer buffer(&bytes);
        QImageReader reader(&buffer);
        // The size is read before the pixels are decoded, so a huge picture is refused before
        // memory is spent on it. The product is taken in 64 bits because two int sides can
        // overflow an int.
        const QSize size = reader.size();
        if (!size.isValid() || qint64(size.width()) * size.height() > ZMDocLimits::MaxImagePixels)
            return {};
        QImage image = reader.read();
        if (image.isNull())
            return {};
        // A picture never runs off the page.
        const QSizeF room(ZMFlow::PageWidth - 2 * ZMFlow::Margin, (ZMFlow::PageHeight - 2 * ZMFlow::Margin) * 0.95);
        // The room is 360 by 547.2 points, so a 720x400 picture becomes 360x200. Smaller pictures
        // keep their size.
        if (image.width() > room.width() || image.height() > room.height())
            image = image.scaled(room.toSize(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
        return image;
    }
};

class TFlowDocument : public TZMDocument
{
public:
    bool Open(TZMFlowBook book, QString *error);

    int PageCount() const override { return FPageCount; }
    QSizeF PageSize(int page) const override
    {
        return page >= 0 && page < FPageCount ? QSizeF(ZMFlow::PageWidth, ZMFlow::PageHeight) : QSizeF();
    }
    QImage RenderPage(int page, double scale) override;
    QList<TZMDocTextBox> PageText(int page) override;
    QList<TZMDocOutlineItem> Outline() override { return FOutline; }
    QList<TZMDocLink> PageLinks(int page) override;
    QList<QPair<QString, QString>> Metadata() override { return FMetadata; }
    // A failed RenderPage hides the book's own fault until the next render clears FError.
    QString Error() const override { return FError.isEmpty() ? FFault : FError; }

private:
    // The strip number of a layout height: y = 1300 gives 1300 / 648, so page 2. Heights outside
    // the book go to the first or last page, which keeps the result usable as an index into FWords
    // and FLinks. The inner max keeps the upper bound from falling below 0, which std::clamp does
    // not allow.
    int PageOfY(qreal y) const { return std::clamp(int(y / ZMFlow::PageHeight), 0, std::max(0, FPageCount - 1)); }
    QHash<QString, int> AnchorPages() const;
    // The page of an anchor; an anchor lost with its element falls back to its part.
    int PageOfAnchor(const QString &anchor) const
    {
        // For "a.html#n5" the second lookup tries "a.html"; -1 means neither is known.
        return FAnchorPages.value(anchor, FAnchorPages.value(anchor.section(QLatin1Char('#'), 0, 0), -1));
    }
    void IndexLinks(const QTextBlock &block, const QRectF &blockBox);
    void IndexPages();

    QImage FDevice; // the layout's paint device: 72 dots per inch, so units are points
    // Declared after FDevice so that it is destroyed first: its layout holds a pointer to that
    // image.
    TBookTextDocument FText;
    int FPageCount = 0;
    QList<TZMDocOutlineItem> FOutline;
    QList<QPair<QString, QString>> FMetadata;
    QString FError;
    QString FFault;
    bool FWordsIndexed = false;
    QList<QList<TZMDocTextBox>> FWords; // per page, in the coordinates of that page
    QList<QList<TZMDocLink>> FLinks;    // the same
    QHash<QString, int> FAnchorPages;
};

bool TFlowDocument::Open(TZMFlowBook book, QString *error)
{
    FDevice = QImage(1, 1, QImage::Format_RGB32);
    constexpr int dotsPerMeterAt72 = 2835; // 72 / 0.0254
    FDevice.setDotsPerMeterX(dotsPerMeterAt72);
    FDevice.setDotsPerMeterY(dotsPerMeterAt72);
    FText.documentLayout()->setPaintDevice(&FDevice);
    // Must be set before the text, since laying the text out asks for the pictures.
    FText.FetchImage = std::move(book.FetchImage);
    FText.setUndoRedoEnabled(false);
    QFont font(QStringLiteral("serif"));
    font.setPointSizeF(11);
    FText.setDefaultFont(font);
    FText.setDocumentMargin(ZMFlow::Margin);
    FText.setPageSize(QSizeF(ZMFlow::PageWidth, ZMFlow::PageHeight));
    if (book.PlainText)
        FText.setPlainText(book.Html);
    else
        FText.setHtml(book.Html);
    book.Html.clear();
    // Asking for the count forces the layout of the whole book, so the limit is known before any
    // page is shown.
    const int pages = FText.pageCount();
    if (pages > ZMDocLimits::MaxPages) {
        if (error)
            *error = QStringLiteral("The book is longer than %1 pages.").arg(ZMDocLimits::MaxPages);
        return false;
    }
    // An empty book still has one page. The count must be set before AnchorPages, because PageOfY
    // clamps against it.
    FPageCount = std::max(1, pages);
    FAnchorPages = AnchorPages();
    // An entry whose anchor is not found stays in the outline with page -1.
    for (const TZMFlowOutlineEntry &entry : book.Outline)
        FOutline << TZMDocOutlineItem{entry.Title, PageOfAnchor(entry.Anchor), entry.Level};
    FMetadata = std::move(book.Metadata);
    FFault = book.Fault;
    return true;
}

// Walks every text fragment and files its anchor names under the page of the line it stands on.
// When a name occurs twice, the first place wins.
QHash<QString, int> TFlowDocument::AnchorPages() const
{
    QHash<QString, int> pages;
    QAbstractTextDocumentLayout *layout = FText.documentLayout();
    for (QTextBlock block = FText.begin(); block.isValid(); block = block.next()) {
        const QRectF blockBox = layout->blockBoundingRect(block);
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QStringList names = fragment.charFormat().anchorNames();
            if (names.isEmpty())
                continue;
            qreal y = blockBox.top();
            // Fragment positions count from the start of the document, line lookups from the start
            // of the block. Without a valid line the top of the block is used.
            if (QTextLine line = block.layout()->lineForTextPosition(fragment.position() - block.position());
                line.isValid())
                y += line.y();
            for (const QString &name : names)
                if (!pages.contains(name))
                    pages.insert(name, PageOfY(y + 1));
        }
    }
    return pages;
}

QImage TFlowDocument::RenderPage(int page, double scale)
{
    FError.clear();
    // PixelsAt returns an empty size for a bad scale or too many pixels, so the check below comes
    // before the image is allocated.
    const QSize size = ZMDocPages::PixelsAt(QSizeF(ZMFlow::PageWidth, ZMFlow::PageHeight), scale);
    if (page < 0 || page >= FPageCount || size.isEmpty()) {
        FError = QStringLiteral("No page %1 at this scale.").arg(page + 1);
        return {};
    }
    QImage image(size, QImage::Format_RGB32);
    // A new QImage holds undefined pixels.
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    painter.scale(scale, scale);
    // The shift follows the scaling, so it is in points: page 2 moves the layout up by 1296.
    painter.translate(0, -page * ZMFlow::PageHeight);
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette.setColor(QPalette::Text, Qt::black);
    // The clip is in layout coordinates, like everything drawn after the shift. The layout uses it
    // to skip blocks outside the page, and the painter's clip below cuts off what crosses the
    // edge.
    context.clip = QRectF(0, page * ZMFlow::PageHeight, ZMFlow::PageWidth, ZMFlow::PageHeight);
    painter.setClipRect(context.clip);
    FText.documentLayout()->draw(&painter, context);
    return image;
}

// Every word and link of the book with its box, filed under its page, made once.
void TFlowDocument::IndexPages()
{
    FWordsIndexed = true;
    FWords.resize(FPageCount);
    FLinks.resize(FPageCount);
    QAbstractTextDocumentLayout *layout = FText.documentLayout();
    for (QTextBlock block = FText.begin(); block.isValid(); block = block.next()) {
        QTextLayout *textLayout = block.layout();
        if (!textLayout)
            continue;
        const QRectF blockBox = layout->blockBoundingRect(block);
        IndexLinks(block, blockBox);
        const QString text = block.text();
        for (int i = 0; i < textLayout->lineCount(); ++i) {
            const QTextLine line = textLayout->lineAt(i);
            const int end = line.textStart() + line.textLength();
            const qreal top = blockBox.top() + line.y();
            // The middle of the line decides its page, so a small rounding error at the top edge
            // cannot file it under the page before.
            const int page = PageOfY(top + line.height() / 2);
            const qreal pageTop = page * ZMFlow::PageHeight;
            int start = line.textStart();
            // Cuts the line at white space: "Hello world" gives the ranges 0 to 5 and 6 to 11. A
            // word broken over two lines yields one box for each piece.
            while (start < end) {
                while (start < end && text.at(start).isSpace())
                    ++start;
                int stop = start;
                while (stop < end && !text.at(stop).isSpace())
                    ++stop;
                // A picture stands in the text as one object character; it is no word.
                const QString word = text.mid(start, stop - start).remove(QChar::ObjectReplacementCharacter);
                if (!word.isEmpty()) {
                    // In right-to-left text the end of a word lies left of its start, hence the
                    // min here and the abs for the width.
                    const qreal x1 = line.cursorToX(start), x2 = line.cursorToX(stop);
                    FWords[page] << TZMDocTextBox{
                        word, QRectF(blockBox.left() + std::min(x1, x2), top - pageTop, std::abs(x2 - x1), line.height())};
                }
                start = stop;
            }
        }
    }
}

// Each internal link of the block, one box per line it runs over.
void TFlowDocument::IndexLinks(const QTextBlock &block, const QRectF &blockBox)
{
    QTextLayout *textLayout = block.layout();
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        const QString href = fragment.charFormat().anchorHref();
        if (!href.startsWith(QLatin1Char('#')))
            continue;
        const int target = PageOfAnchor(href.mid(1));
        if (target < 0)
            continue;
        int start = fragment.position() - block.position();
        const int end = start + fragment.length();
        while (start < end) {
            const QTextLine line = textLayout->lineForTextPosition(start);
            if (!line.isValid())
                break;
            const int stop = std::min(end, line.textStart() + line.textLength());
            const qreal top = blockBox.top() + line.y();
            const int page = PageOfY(top + line.height() / 2);
            const qreal x1 = line.cursorToX(start), x2 = line.cursorToX(stop);
            FLinks[page] << TZMDocLink{QRectF(blockBox.left() + std::min(x1, x2), top - page * ZMFlow::PageHeight,
                                              std::abs(x2 - x1), line.height()),
                                       target};
            // Moves on by at least one character, so the loop ends even if a line reports no text
            // past start.
            start = std::max(stop, start + 1);
        }
    }
}

QList<TZMDocLink> TFlowDocument::PageLinks(int page)
{
    if (page < 0 || page >= FPageCount)
        return {};
    if (!FWordsIndexed)
        IndexPages();
    return FLinks.value(page);
}

QList<TZMDocTextBox> TFlowDocument::PageText(int page)
{
    if (page < 0 || page >= FPageCount)
        return {};
    if (!FWordsIndexed)
        IndexPages();
    return FWords.value(page);
}

} // namespace

namespace ZMDocPages {

QSize PixelsAt(const QSizeF &points, double scale)
{
    // Written as !(scale > 0) so that NaN is refused too. The 1e9 bound keeps each side within int
    // before qCeil converts it. A 432x648 page at scale 2 gives 864x1296.
    if (points.isEmpty() || !(scale > 0) || points.width() * scale > 1e9 || points.height() * scale > 1e9)
        return {};
    const QSize pixels(qCeil(points.width() * scale), qCeil(points.height() * scale));
    if (qint64(pixels.width()) * pixels.height() > ZMDocLimits::MaxImagePixels)
        return {};
    return pixels;
}

} // namespace ZMDocPages

namespace ZMFlow {

QString ImageSource(const QString &name)
{
    // Slashes stay, other special characters are encoded, so a "#" or "?" in a name cannot end the
    // path: "img/a b.png" becomes "zmbook:img/a%20b.png". TBookTextDocument::loadResource decodes
    // it again.
    return QLatin1String(BookScheme) + QLatin1Char(':') + QString::fromLatin1(QUrl::toPercentEncoding(name, "/"));
}

QString Escaped(const QString &text) { return text.toHtmlEscaped(); }

QString AnchorHtml(const QString &name) { return QStringLiteral("<a name=\"%1\"></a>").arg(name.toHtmlEscaped()); }

QString DecodeText(const QByteArray &bytes)
{
    // Stateless makes a sequence cut off at the end count as an error. The result must be a
    // QString, not auto, because the decoding happens in that conversion and hasError is only
    // meaningful after it.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString asUtf8 = utf8.decode(bytes);
    if (!utf8.hasError())
        return asUtf8;
    return TZMTextDecoder(QByteArrayLiteral("CP1252")).Decode(bytes);
}

QString SectionBreak() { return QStringLiteral("<div style=\"page-break-before: always\"></div>"); }

} // namespace ZMFlow

// Takes the book by value, so a caller moves it in. The picture function moves on into the
// document and stays there, with whatever it has captured, for the document's lifetime.
std::unique_ptr<TZMDocument> ZMCreateFlowDocument(TZMFlowBook book, QString *error)
{
    auto document = std::make_unique<TFlowDocument>();
    if (!document->Open(std::move(book), error))
        return nullptr;
    return document;
}
