/*
 * Shows XPS documents by reading the same file in two ways. Sizes, drawing, outline and properties
 * come from libgxps objects that Open creates and the destructor releases, so Open must succeed
 * before the other methods are used. Text comes from the package's own XML: the first PageText
 * call loads the package and lists its page parts, and GlyphWords then turns a page's glyph runs
 * into words with boxes. Both ways use the package's first document and convert XPS units to
 * points, so that word boxes can be laid over the drawn page.
 */
#include "viewer/uDocXps.h"

#include "viewer/uDocBookFormats.h"
#include "viewer/uDocContainer.h"
#include "viewer/uDocPages.h"

#include <QHash>
#include <QRawFont>
#include <QTransform>
#include <QXmlStreamReader>
#include <QtMath>

#include <cairo.h>
// GLib names a struct member "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <libgxps/gxps.h>
#pragma pop_macro("signals")

namespace {

// XPS measures in 1/96 inch, points are 1/72 inch: a page of 816 by 1056 units is 612 by 792
// points.
constexpr double PointsPerXpsUnit = 72.0 / 96.0;

// Takes over the error and frees it, so the caller must not use it afterwards. The message is
// copied into a QString first. Null is allowed and gives the fallback text.
QString GxpsError(GError *error, const QString &fallback)
{
    const QString text = error && error->message ? QString::fromUtf8(error->message) : fallback;
    if (error)
        g_error_free(error);
    return QStringLiteral("libgxps: ") + text;
}

// Anything but six numbers gives the identity, which also covers an element without the attribute.
// The last two numbers are the shift: "1,0,0,1,10,20" moves by 10 and 20.
QTransform MatrixOf(const QString &text)
{
    const QStringList numbers = text.split(QLatin1Char(','));
    if (numbers.size() != 6)
        return {};
    double v[6];
    for (int i = 0; i < 6; ++i)
        v[i] = numbers[i].trimmed().toDouble();
    return QTransform(v[0], v[1], v[2], v[3], v[4], v[5]);
}

// The fixed pages of the package's first document, in order: from the
// package relationships to the document sequence, its first document and
// that document's page list.
QStringList PageParts(const TZMDocContainer &package)
{
    // Collects one attribute of each matching element, resolved against the part it was read from.
    // Broken XML ends the loop and keeps what was found before the fault.
    auto targets = [&package](const QString &part, const char *element, const char *attribute) {
        QStringList found;
        QXmlStreamReader reader(package.Part(part));
        while (!reader.atEnd() && found.size() < ZMDocLimits::MaxPages) {
            reader.readNext();
            if (reader.isStartElement() && reader.name() == QLatin1String(element)) {
                const QString name = TZMDocContainer::Resolve(part, ZMXmlAttribute(reader, attribute));
                if (!name.isEmpty())
                    found << name;
            }
        }
        return found;
    };
    QString sequence;
    QXmlStreamReader rels(package.Part(QStringLiteral("_rels/.rels")));
    while (!rels.atEnd() && sequence.isEmpty()) {
        rels.readNext();
        // Only the end of the type is compared, because XPS and OpenXPS put different namespaces
        // in front of it.
        if (rels.isStartElement() && ZMXmlAttribute(rels, "Type").endsWith(QLatin1String("/fixedrepresentation")))
            sequence = TZMDocContainer::Resolve(QStringLiteral("_rels/.rels"), QLatin1Char('/') + ZMXmlAttribute(rels, "Target"));
    }
    const QStringList documents = targets(sequence, "DocumentReference", "Source");
    // The later documents of a sequence are left out, as in Open, which asks libgxps for document
    // 0; PageText uses the viewer's page number as an index into this list.
    return documents.isEmpty() ? QStringList() : targets(documents.first(), "PageContent", "Source");
}

class TXpsDocument : public TZMDocument
{
public:
    ~TXpsDocument() override;
    bool Open(const QByteArray &path, QString *error);

    int PageCount() const override { return FPageCount; }
    QSizeF PageSize(int page) const override;
    QImage RenderPage(int page, double scale) override;
    QList<TZMDocTextBox> PageText(int page) override;
    QList<TZMDocOutlineItem> Outline() override;
    QList<QPair<QString, QString>> Metadata() override;
    QString Error() const override { return FError; }

private:
    void AddOutline(GXPSOutlineIter *iter, int level, QList<TZMDocOutlineItem> &items);

    // Both are owned references, null until Open has got that far.
    GXPSFile *FFile = nullptr;
    GXPSDocument *FDocument = nullptr;
    int FPageCount = 0;
    QByteArray FPath;
    TZMDocContainer FPackage; // read on the first text request
    QStringList FPageParts;
    bool FPackageRead = false;
    // Set by RenderPage alone, which clears it at the start of each call.
    QString FError;
};

TXpsDocument::~TXpsDocument()
{
    if (FDocument)
        g_object_unref(FDocument);
    if (FFile)
        g_object_unref(FFile);
}

// On failure the objects made so far stay in their fields, and the destructor releases them. The
// error pointer is written without a test, so it must not be null.
bool TXpsDocument::Open(const QByteArray &path, QString *error)
{
    FPath = path;
    GFile *file = g_file_new_for_path(path.constData());
    GError *failure = nullptr;
    FFile = gxps_file_new(file, &failure);
    g_object_unref(file);
    if (!FFile) {
        *error = GxpsError(failure, QStringLiteral("the file is no XPS document."));
        return false;
    }
    if (gxps_file_get_n_documents(FFile) == 0) {
        *error = GxpsError(nullptr, QStringLiteral("the package holds no document."));
        return false;
    }
    FDocument = gxps_file_get_document(FFile, 0, &failure);
    if (!FDocument) {
        *error = GxpsError(failure, QStringLiteral("the first document cannot be read."));
        return false;
    }
    // Pages above the limit do not exist for the viewer: the range checks and the outline go by
    // this count, not by that of libgxps.
    FPageCount = int(std::min<guint>(gxps_document_get_n_pages(FDocument), ZMDocLimits::MaxPages));
    if (FPageCount == 0) {
        *error = GxpsError(nullptr, QStringLiteral("the document has no pages."));
        return false;
    }
    return true;
}

QSizeF TXpsDocument::PageSize(int page) const
{
    if (page < 0 || page >= FPageCount)
        return {};
    // The document's page list may leave the size to the page itself.
    gdouble width = 0, height = 0;
    // The page itself is loaded only when the list gives no usable size, which keeps the usual
    // case cheap.
    if (!gxps_document_get_page_size(FDocument, guint(page), &width, &height) || width <= 0 || height <= 0) {
        GXPSPage *xpsPage = gxps_document_get_page(FDocument, guint(page), nullptr);
        if (!xpsPage)
            return {};
        gxps_page_get_size(xpsPage, &width, &height);
        g_object_unref(xpsPage);
    }
    return QSizeF(width, height) * PointsPerXpsUnit;
}

QImage TXpsDocument::RenderPage(int page, double scale)
{
    FError.clear();
    const QSizeF points = PageSize(page);
    const QSize pixels = ZMDocPages::PixelsAt(points, scale);
    if (pixels.isEmpty()) {
        FError = GxpsError(nullptr, QStringLiteral("page %1 cannot be drawn at this size.").arg(page + 1));
        return {};
    }
    GError *failure = nullptr;
    GXPSPage *xpsPage = gxps_document_get_page(FDocument, guint(page), &failure);
    if (!xpsPage) {
        FError = GxpsError(failure, QStringLiteral("page %1 cannot be read.").arg(page + 1));
        return {};
    }
    // This format has the same memory layout as cairo's ARGB32, so cairo draws straight into the
    // image without a copy. The image must therefore outlive the surface.
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    // A page need not paint its own background, and without the fill its bare areas would be
    // undefined memory.
    image.fill(Qt::white);
    cairo_surface_t *surface = cairo_image_surface_create_for_data(image.bits(), CAIRO_FORMAT_ARGB32, pixels.width(),
                                                                   pixels.height(), int(image.bytesPerLine()));
    cairo_t *cairo = cairo_create(surface);
    // The page draws in XPS units while scale is pixels per point. At scale 2 one unit becomes 1.5
    // pixels, so 816 units fill 1224 pixels.
    cairo_scale(cairo, scale * PointsPerXpsUnit, scale * PointsPerXpsUnit);
    const bool drawn = gxps_page_render(xpsPage, cairo, &failure);
    cairo_destroy(cairo);
    // Finishing flushes pending drawing and ends cairo's use of the pixels before the image is
    // handed out.
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
    // Released before the result is looked at, so that the failing path frees it too.
    g_object_unref(xpsPage);
    if (!drawn) {
        FError = GxpsError(failure, QStringLiteral("page %1 cannot be drawn.").arg(page + 1));
        return {};
    }
    return image;
}

QList<TZMDocTextBox> TXpsDocument::PageText(int page)
{
    if (page < 0 || page >= FPageCount)
        return {};
    if (!FPackageRead) {
        // Set before the attempt, so a package that cannot be read is not loaded again for each
        // page. The page list then stays empty and pages simply have no words.
        FPackageRead = true;
        QByteArray package;
        if (ZMReadDocumentFile(FPath, package, nullptr) && FPackage.Load(package, nullptr))
            FPageParts = PageParts(FPackage);
    }
    if (page >= FPageParts.size())
        return {};
    const QString pagePart = FPageParts[page];
    // Font names are relative to the page part, not to the package root. The lambda refers to a
    // local variable, which is fine because GlyphWords does not keep it beyond the call.
    return ZMXps::GlyphWords(FPackage.Part(pagePart), [this, &pagePart](const QString &fontUri) {
        return FPackage.Part(TZMDocContainer::Resolve(pagePart, fontUri));
    });
}

// Walks depth first and appends each entry before its children, so the flat list together with the
// levels describes the tree. The iterator must already stand on an entry, since the loop reads
// before it advances.
void TXpsDocument::AddOutline(GXPSOutlineIter *iter, int level, QList<TZMDocOutlineItem> &items)
{
    do {
        // Bounds the length of the list and the depth of the recursion, both of which the file
        // dictates.
        if (items.size() >= ZMDocLimits::MaxPages || level > 64)
            return;
        int page = -1;
        if (GXPSLinkTarget *target = gxps_outline_iter_get_target(iter);
            target && gxps_link_target_is_internal(target))
            page = gxps_document_get_page_for_anchor(FDocument, gxps_link_target_get_anchor(target));
        const char *title = gxps_outline_iter_get_description(iter);
        // A page of -1 marks an entry without a place to go: an external target, an unknown anchor
        // or a page above the limit.
        items << TZMDocOutlineItem{QString::fromUtf8(title ? title : ""), page < FPageCount ? page : -1, level};
        GXPSOutlineIter child;
        if (gxps_outline_iter_children(&child, iter))
            AddOutline(&child, level + 1, items);
    } while (gxps_outline_iter_next(iter));
}

QList<TZMDocOutlineItem> TXpsDocument::Outline()
{
    QList<TZMDocOutlineItem> items;
    GXPSDocumentStructure *structure = gxps_document_get_structure(FDocument);
    if (!structure)
        return items;
    GXPSOutlineIter iter;
    // Having an outline is not enough: the iterator must also have been set up on a first entry
    // before AddOutline may use it.
    if (gxps_document_structure_has_outline(structure) && gxps_document_structure_outline_iter_init(&iter, structure))
        AddOutline(&iter, 0, items);
    g_object_unref(structure);
    return items;
}

QList<QPair<QString, QString>> TXpsDocument::Metadata()
{
    QList<QPair<QString, QString>> metadata;
    GXPSCoreProperties *properties = gxps_file_get_core_properties(FFile, nullptr);
    if (!properties)
        return metadata;
    const QPair<const char *, const gchar *(*)(GXPSCoreProperties *)> fields[] = {
        {"Title", gxps_core_properties_get_title},       {"Author", gxps_core_properties_get_creator},
        {"Subject", gxps_core_properties_get_subject},   {"Keywords", gxps_core_properties_get_keywords},
        {"Description", gxps_core_properties_get_description}, {"Language", gxps_core_properties_get_language},
    };
    // Properties that are missing or empty get no row, so the list may be shorter than the table.
    for (const auto &[label, get] : fields)
        if (const gchar *value = get(properties); value && *value)
            metadata << qMakePair(QString::fromLatin1(label), QString::fromUtf8(value));
    g_object_unref(properties);
    return metadata;
}

} // namespace

namespace ZMXps {

std::unique_ptr<TZMDocument> Open(const QByteArray &path, QString *error)
{
    return ZMDocPages::OpenWith<TXpsDocument>(path, error);
}

namespace {

constexpr double AverageAdvance = 0.55; // of the em size, where nothing better is known

// The advance of each character of a glyph run in XPS units: the run's own
// advances where Indices gives them, else the font's, else the average.
class TRunAdvances
{
public:
    explicit TRunAdvances(const ZMXps::TFontBytes &fontBytes) : FFontBytes(fontBytes) {}

    QList<double> Of(const QString &text, double em, const QString &fontUri, const QString &indices)
    {
        // Starts with the estimate for each character; the font and then Indices overwrite what
        // they know better, so no character is left without a width.
        QList<double> advances(text.size(), em * AverageAdvance);
        if (const QRawFont font = FontOf(fontUri); font.isValid()) {
            const QList<quint32> glyphs = font.glyphIndexesForString(text);
            // One glyph a character; a font that maps otherwise keeps the average.
            if (glyphs.size() == text.size()) {
                // The font is loaded once at a reference size and its widths are scaled to the
                // run: 56 at size 100 becomes 6.72 for an em of 12.
                const QList<QPointF> measured = font.advancesForGlyphIndexes(glyphs);
                for (qsizetype i = 0; i < measured.size(); ++i)
                    advances[i] = measured[i].x() * em / ReferenceSize;
            }
        }
        // "index,advance;..." with advances in hundredths of the em; a cluster
        // map ("(2:1)") ties glyphs to characters otherwise, and is not followed.
        const QStringList entries = indices.split(QLatin1Char(';'));
        // Entry i belongs to character i. With "43,50;44" and an em of 12 the first character gets
        // 6, and the second, having no advance, keeps its earlier value. Surplus entries are
        // ignored.
        for (qsizetype i = 0; !indices.isEmpty() && i < entries.size() && i < advances.size(); ++i) {
            // From the first cluster on, entries no longer line up with characters. Advances
            // already taken stay, the rest keep the font's or the average width.
            if (entries[i].contains(QLatin1Char('(')))
                break;
            const QStringList fields = entries[i].split(QLatin1Char(','));
            bool ok = false;
            const double advance = fields.value(1).trimmed().toDouble(&ok);
            if (ok && advance >= 0)
                advances[i] = advance * em / 100;
        }
        return advances;
    }

private:
    static constexpr double ReferenceSize = 100;

    QRawFont FontOf(const QString &uri)
    {
        if (!FFontBytes || uri.isEmpty())
            return {};
        // An invalid font is kept as well, so a font that is missing or cannot be read is asked
        // for only once per page.
        if (auto kept = FFonts.constFind(uri); kept != FFonts.cend())
            return *kept;
        const QByteArray bytes = FFontBytes(uri);
        return *FFonts.insert(uri, bytes.isEmpty() ? QRawFont() : QRawFont(bytes, ReferenceSize));
    }

    ZMXps::TFontBytes FFontBytes;
    QHash<QString, QRawFont> FFonts;
};

} // namespace

QList<TZMDocTextBox> GlyphWords(const QByteArray &pageXml, const TFontBytes &fontBytes)
{
    TRunAdvances runAdvances(fontBytes);
    QList<TZMDocTextBox> words;
    // Each entry combines an element's transform with those of all elements around it. The
    // identity at the bottom is never removed.
    QList<QTransform> transforms{QTransform()};
    QXmlStreamReader reader(pageXml);
    while (!reader.atEnd() && words.size() < 1000000) {
        reader.readNext();
        if (reader.isStartElement()) {
            const QTransform own = MatrixOf(ZMXmlAttribute(reader, "RenderTransform"));
            // Pushed for every element, with or without a transform, because every end element
            // pops one. Qt applies the left factor first, so the element's own transform comes
            // before its parents': doubling inside a shift by 100 takes 10 to 20, then to 120.
            transforms << own * transforms.last();
            if (reader.name() != QLatin1String("Glyphs"))
                continue;
            QString text = ZMXmlAttribute(reader, "UnicodeString");
            // A leading "{}" is XPS's escape for text that may start with a brace. Left in, it
            // would show up in the word and push every advance two characters along.
            if (text.startsWith(QLatin1String("{}")))
                text.remove(0, 2);
            const double em = ZMXmlAttribute(reader, "FontRenderingEmSize").toDouble();
            const QPointF origin(ZMXmlAttribute(reader, "OriginX").toDouble(), ZMXmlAttribute(reader, "OriginY").toDouble());
            const QTransform toPoints = transforms.last() * QTransform::fromScale(PointsPerXpsUnit, PointsPerXpsUnit);
            const QList<double> advances =
                runAdvances.Of(text, em, ZMXmlAttribute(reader, "FontUri"), ZMXmlAttribute(reader, "Indices"));
            // One entry longer than the text, so a word ending at the last character still has an
            // end offset. Advances of 6, 6 and 3 give 0, 6, 12 and 15.
            QList<double> offsets{0}; // of each character from the origin
            for (const double advance : advances)
                offsets << offsets.last() + advance;
            qsizetype start = 0;
            // Words are split at blanks within one run and are never joined across runs. Blanks
            // make no box, but their advances still move the words after them.
            while (start < text.size()) {
                while (start < text.size() && text.at(start).isSpace())
                    ++start;
                qsizetype stop = start;
                while (stop < text.size() && !text.at(stop).isSpace())
                    ++stop;
                if (stop > start) {
                    // The origin lies on the baseline, so the box reaches 0.8 em above it and 0.2
                    // em below: with an em of 10 and a baseline at 100 it spans 92 to 102.
                    const QRectF box(origin.x() + offsets[start], origin.y() - em * 0.8, offsets[stop] - offsets[start], em);
                    // A turned or slanted word gets the upright rectangle around its mapped box.
                    words << TZMDocTextBox{text.mid(start, stop - start), toPoints.mapRect(box)};
                }
                start = stop;
            }
        } else if (reader.isEndElement() && transforms.size() > 1) {
            transforms.removeLast();
        }
    }
    return words;
}

} // namespace ZMXps
