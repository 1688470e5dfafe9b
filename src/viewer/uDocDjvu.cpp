/*
 * Shows DjVu documents through DjVuLibre's ddjvuapi. Open creates the context and the document and
 * waits until the document is decoded; the other methods rely on both handles. The library works
 * asynchronously, so a request without an answer yet is repeated after HandleMessages has waited
 * for the next message. PageSize turns pixels into points and caches size and resolution; drawing
 * and text extraction go through it first. Text, bookmarks and metadata arrive as s-expressions,
 * are copied into Qt types and then released.
 */
#include "viewer/uDocDjvu.h"
#include "viewer/uDocPages.h"

#include <QHash>
#include <QtMath>

#include <libdjvu/ddjvuapi.h>
#include <libdjvu/miniexp.h>

#include <cstdlib>

namespace {

QString DjvuError(const QString &detail) { return QStringLiteral("DjVuLibre: ") + detail; }

// Pages are counted from 0 here, but from 1 in messages and bookmark targets.
class TDjvuDocument : public TZMDocument
{
public:
    ~TDjvuDocument() override;
    bool Open(const QByteArray &path, QString *error);

    int PageCount() const override { return FPageCount; }
    QSizeF PageSize(int page) const override;
    QImage RenderPage(int page, double scale) override;
    QList<TZMDocTextBox> PageText(int page) override;
    QList<TZMDocOutlineItem> Outline() override;
    QList<QPair<QString, QString>> Metadata() override;
    QString Error() const override { return FError; }

private:
    // Handles the library's messages; waits for one first when Wait is set.
    // The last error it reported is kept in FLibraryError.
    void HandleMessages(bool wait) const;
    // An s-expression of the document once it is decoded; null on failure.
    template <typename TGet> miniexp_t Await(TGet get) const;
    void AddOutline(miniexp_t list, int level, QList<TZMDocOutlineItem> &items) const;
    void AddWords(miniexp_t expression, double toPoints, double pageHeight, QList<TZMDocTextBox> &words) const;

    ddjvu_context_t *FContext = nullptr;
    ddjvu_document_t *FDocument = nullptr;
    int FPageCount = 0;
    // An empty size is stored too, for a page the library could not describe, so it is not asked
    // again.
    mutable QHash<int, QSizeF> FSizes;
    // Filled by PageSize for pages with a usable size only; a missing entry reads as 0.
    mutable QHash<int, int> FDpi;
    mutable QString FLibraryError;
    QString FError;
};

TDjvuDocument::~TDjvuDocument()
{
    // The document belongs to the context, so it is released first.
    if (FDocument)
        ddjvu_document_release(FDocument);
    if (FContext)
        ddjvu_context_release(FContext);
}

void TDjvuDocument::HandleMessages(bool wait) const
{
    if (wait)
        ddjvu_message_wait(FContext);
    // The message stays the library's until it is popped, so its text is copied before that.
    while (const ddjvu_message_t *message = ddjvu_message_peek(FContext)) {
        if (message->m_any.tag == DDJVU_ERROR && message->m_error.message)
            FLibraryError = QString::fromUtf8(message->m_error.message);
        ddjvu_message_pop(FContext);
    }
}

template <typename TGet> miniexp_t TDjvuDocument::Await(TGet get) const
{
    miniexp_t result;
    // miniexp_dummy means the answer is not there yet; waiting for a message keeps the loop from
    // spinning.
    while ((result = get()) == miniexp_dummy)
        HandleMessages(true);
    HandleMessages(false);
    // Nil takes the place of the failure symbol, and the callers read it as an empty list.
    if (miniexp_symbolp(result)) // failed or stopped
        return miniexp_nil;
    return result;
}

bool TDjvuDocument::Open(const QByteArray &path, QString *error)
{
    FContext = ddjvu_context_create("zelmarosh");
    if (FContext)
        FDocument = ddjvu_document_create_by_filename(FContext, path.constData(), 1);
    // FDocument is still null when the context failed, so one test covers both calls.
    if (!FDocument) {
        *error = DjvuError(QStringLiteral("the file cannot be opened."));
        return false;
    }
    while (!ddjvu_document_decoding_done(FDocument))
        HandleMessages(true);
    HandleMessages(false);
    if (ddjvu_document_decoding_error(FDocument)) {
        *error = DjvuError(FLibraryError.isEmpty() ? QStringLiteral("the file is no DjVu document.") : FLibraryError);
        return false;
    }
    FPageCount = ddjvu_document_get_pagenum(FDocument);
    if (FPageCount <= 0 || FPageCount > ZMDocLimits::MaxPages) {
        *error = DjvuError(QStringLiteral("the document says it has %1 pages.").arg(FPageCount));
        return false;
    }
    return true;
}

QSizeF TDjvuDocument::PageSize(int page) const
{
    if (page < 0 || page >= FPageCount)
        return {};
    if (const auto it = FSizes.constFind(page); it != FSizes.constEnd())
        return *it;
    ddjvu_pageinfo_t info{};
    ddjvu_status_t status;
    // States below DDJVU_JOB_OK mean the job has not finished; those above it are failures and end
    // the loop too.
    while ((status = ddjvu_document_get_pageinfo(FDocument, page, &info)) < DDJVU_JOB_OK)
        HandleMessages(true);
    HandleMessages(false);
    QSizeF size;
    if (status == DDJVU_JOB_OK && info.dpi > 0 && info.width > 0 && info.height > 0) {
        // A point is 1/72 inch: 2550 x 3300 pixels at 300 dpi give 612 x 792 points.
        size = QSizeF(info.width * 72.0 / info.dpi, info.height * 72.0 / info.dpi);
        // Rotation counts quarter turns, so 1 and 3 swap the sides: 612 x 792 becomes 792 x 612.
        if (info.rotation % 2)
            size.transpose();
        FDpi.insert(page, info.dpi);
    }
    FSizes.insert(page, size);
    return size;
}

QImage TDjvuDocument::RenderPage(int page, double scale)
{
    FError.clear();
    const QSizeF points = PageSize(page);
    const QSize pixels = ZMDocPages::PixelsAt(points, scale);
    if (pixels.isEmpty()) {
        FError = DjvuError(FLibraryError.isEmpty() ? QStringLiteral("page %1 cannot be drawn at this size.").arg(page + 1)
                                                   : FLibraryError);
        return {};
    }
    ddjvu_page_t *djvuPage = ddjvu_page_create_by_pageno(FDocument, page);
    if (!djvuPage) {
        FError = DjvuError(QStringLiteral("page %1 cannot be read.").arg(page + 1));
        return {};
    }
    // An older error must not be blamed on this page.
    FLibraryError.clear();
    while (!ddjvu_page_decoding_done(djvuPage))
        HandleMessages(true);
    HandleMessages(false);
    QImage image;
    if (ddjvu_page_decoding_error(djvuPage)) {
        FError = DjvuError(FLibraryError.isEmpty() ? QStringLiteral("page %1 is damaged.").arg(page + 1) : FLibraryError);
    } else {
        // RGB888 and RGB24 both store red, green and blue bytes in that order, so the library can
        // write straight into the image. QImage pads its rows to 4 bytes, 101 pixels taking 304
        // bytes and not 303, hence bytesPerLine as the row size below.
        image = QImage(pixels, QImage::Format_RGB888);
        image.fill(Qt::white);
        ddjvu_format_t *format = ddjvu_format_create(DDJVU_FORMAT_RGB24, 0, nullptr);
        // Rows and y coordinates both run from the top, as in QImage; the library's default is
        // bottom up.
        ddjvu_format_set_row_order(format, 1);
        ddjvu_format_set_y_direction(format, 1);
        // The same rectangle serves as the page and as the part to draw, so the whole page is
        // scaled to the image.
        ddjvu_rect_t rect{0, 0, unsigned(pixels.width()), unsigned(pixels.height())};
        // A page without any layer draws nothing; it stays white.
        ddjvu_page_render(djvuPage, DDJVU_RENDER_COLOR, &rect, &rect, format, unsigned(image.bytesPerLine()),
                          reinterpret_cast<char *>(image.bits()));
        ddjvu_format_release(format);
        HandleMessages(false);
    }
    ddjvu_page_release(djvuPage);
    return image;
}

// Hidden text is a tree of (kind x0 y0 x1 y1 children-or-text...) in the
// page's pixels, counted from the bottom edge.
void TDjvuDocument::AddWords(miniexp_t expression, double toPoints, double pageHeight, QList<TZMDocTextBox> &words) const
{
    // Kind, four coordinates and at least one child make six elements; the test also ends the
    // recursion at children that are no lists.
    if (!miniexp_consp(expression) || miniexp_length(expression) < 6)
        return;
    const miniexp_t x0 = miniexp_nth(1, expression), y0 = miniexp_nth(2, expression), x1 = miniexp_nth(3, expression),
                    y1 = miniexp_nth(4, expression);
    if (!miniexp_numberp(x0) || !miniexp_numberp(y0) || !miniexp_numberp(x1) || !miniexp_numberp(y1))
        return;
    for (miniexp_t rest = miniexp_cddr(miniexp_cdddr(expression)); miniexp_consp(rest); rest = miniexp_cdr(rest)) {
        const miniexp_t child = miniexp_car(rest);
        if (miniexp_stringp(child)) {
            const QString text = QString::fromUtf8(miniexp_to_str(child)).simplified();
            if (!text.isEmpty() && words.size() < 1000000) {
                const double left = miniexp_to_int(x0), right = miniexp_to_int(x1);
                const double bottom = miniexp_to_int(y0), top = miniexp_to_int(y1);
                // The y axis is flipped to count from the top. At 300 dpi toPoints is 0.24, so on
                // a page 792 points high a word from y 2950 to 3000 starts at 792 - 720 = 72 and
                // is 12 points high.
                words << TZMDocTextBox{text, QRectF(left * toPoints, pageHeight - top * toPoints,
                                                    (right - left) * toPoints, (top - bottom) * toPoints)};
            }
        } else {
            AddWords(child, toPoints, pageHeight, words);
        }
    }
}

QList<TZMDocTextBox> TDjvuDocument::PageText(int page)
{
    // This call also fills FDpi, so it must come before the lookup.
    const QSizeF size = PageSize(page);
    if (size.isEmpty() || FDpi.value(page) <= 0)
        return {};
    const miniexp_t text = Await([this, page] { return ddjvu_document_get_pagetext(FDocument, page, "word"); });
    QList<TZMDocTextBox> words;
    AddWords(text, 72.0 / FDpi.value(page), size.height(), words);
    ddjvu_miniexp_release(FDocument, text);
    return words;
}

// Bookmarks: (bookmarks ("title" "#target" children...) ...), the target a
// page number from 1 or a page's name.
void TDjvuDocument::AddOutline(miniexp_t list, int level, QList<TZMDocOutlineItem> &items) const
{
    // Limits the recursion; bookmarks nested deeper are left out.
    if (level > 64)
        return;
    for (; miniexp_consp(list) && items.size() < ZMDocLimits::MaxPages; list = miniexp_cdr(list)) {
        const miniexp_t entry = miniexp_car(list);
        if (!miniexp_consp(entry) || !miniexp_stringp(miniexp_car(entry)))
            continue;
        int page = -1;
        const miniexp_t target = miniexp_cadr(entry);
        if (miniexp_stringp(target)) {
            const QByteArray link(miniexp_to_str(target));
            if (link.startsWith('#')) {
                bool isNumber = false;
                const int number = link.mid(1).toInt(&isNumber);
                // "#12" gives index 11, while "#" and a name is looked up by the library.
                page = isNumber ? number - 1 : ddjvu_document_search_pageno(FDocument, link.constData() + 1);
            }
        }
        // A target outside the document leaves a title without a page.
        items << TZMDocOutlineItem{QString::fromUtf8(miniexp_to_str(miniexp_car(entry))),
                                   page >= 0 && page < FPageCount ? page : -1, level};
        // Children follow right behind their parent, so the flat list with its levels still
        // describes the tree.
        AddOutline(miniexp_cddr(entry), level + 1, items);
    }
}

QList<TZMDocOutlineItem> TDjvuDocument::Outline()
{
    const miniexp_t outline = Await([this] { return ddjvu_document_get_outline(FDocument); });
    QList<TZMDocOutlineItem> items;
    // The first element is the symbol bookmarks, so the entries start at the cdr; nil means there
    // is no outline.
    if (miniexp_consp(outline))
        AddOutline(miniexp_cdr(outline), 0, items);
    ddjvu_miniexp_release(FDocument, outline);
    return items;
}

QList<QPair<QString, QString>> TDjvuDocument::Metadata()
{
    // The 1 lets the library fall back to shared annotations when the file has no document-wide
    // ones.
    const miniexp_t annotations = Await([this] { return ddjvu_document_get_anno(FDocument, 1); });
    QList<QPair<QString, QString>> metadata;
    // The array ends with a null entry and is the caller's to free; the values stay with the
    // annotations, so they are copied before the release.
    if (miniexp_t *keys = ddjvu_anno_get_metadata_keys(annotations)) {
        for (miniexp_t *key = keys; *key; ++key)
            if (const char *value = ddjvu_anno_get_metadata(annotations, *key))
                metadata << qMakePair(QString::fromUtf8(miniexp_to_name(*key)), QString::fromUtf8(value));
        std::free(keys);
    }
    ddjvu_miniexp_release(FDocument, annotations);
    return metadata;
}

} // namespace

namespace ZMDjvu {

std::unique_ptr<TZMDocument> Open(const QByteArray &path, QString *error)
{
    return ZMDocPages::OpenWith<TDjvuDocument>(path, error);
}

} // namespace ZMDjvu
