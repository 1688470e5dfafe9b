// PDF documents through poppler, read from a file we opened ourselves so any
// name of the disk works.
#include "viewer/uZMViewerDocumentFormats.h"

#include "platform/uPathBytes.h"
#include "platform/uPosixFiles.h"

#include <poppler/qt6/poppler-qt6.h>

#include <QFile>
#include <QtMath>

namespace {

// Open is the one way in: it hands out an object only once poppler has loaded an unlocked
// document, so the other methods use FPoppler without a null check. Each page method goes through
// PageAt and has to handle the null it gives for a bad index.
class TZMPdfDocument : public TZMDocument
{
public:
    static std::unique_ptr<TZMDocument> Open(const QByteArray &path, QString *error)
    {
        auto document = std::unique_ptr<TZMPdfDocument>(new TZMPdfDocument);
        int code = 0;
        if (!ZMPosix::OpenFile(document->FFile, ZMPathFromBytes(path), QIODevice::ReadOnly, &code)) {
            if (error)
                *error = ZMPosix::ErrorText(code);
            return nullptr;
        }
        // poppler keeps reading from this device after the call, so the file is a member of the
        // heap object, whose address stays the same when the pointer is returned.
        document->FPoppler = Poppler::Document::load(&document->FFile);
        // A document that needs a password still loads, as a locked object, so both states are
        // tested and the second test picks the message.
        if (!document->FPoppler || document->FPoppler->isLocked()) {
            if (error)
                *error = document->FPoppler ? QStringLiteral("The document is protected by a password.")
                                            : QStringLiteral("This is not a PDF document poppler can read.");
            return nullptr;
        }
        document->FPoppler->setRenderHint(Poppler::Document::Antialiasing);
        document->FPoppler->setRenderHint(Poppler::Document::TextAntialiasing);
        return document;
    }

    // With 150000 pages in the file this gives 100000, and PageAt then refuses index 100000 and
    // above.
    int PageCount() const override { return qMin(FPoppler->numPages(), ZMDocLimits::MaxPages); }

    QSizeF PageSize(int page) const override
    {
        const std::unique_ptr<Poppler::Page> p = PageAt(page);
        return p ? p->pageSizeF() : QSizeF();
    }

    QImage RenderPage(int page, double scale) override
    {
        const std::unique_ptr<Poppler::Page> p = PageAt(page);
        if (!p) {
            FError = QStringLiteral("There is no page %1.").arg(page + 1);
            return {};
        }
        const QSizeF size = p->pageSizeF();
        // A page drawn larger than the limit is drawn at the largest scale the limit allows.
        const double pixels = size.width() * size.height() * scale * scale;
        // Pixels grow with the square of the scale, hence the root. A page of 1000 x 1000 points
        // at scale 32 would need 1024 million pixels; the scale drops to 16.384 and the image to
        // 16384 x 16384.
        if (pixels > double(ZMDocLimits::MaxImagePixels))
            scale *= qSqrt(double(ZMDocLimits::MaxImagePixels) / pixels);
        // poppler takes dots per inch and a point is 1/72 inch, so scale 1 means 72 dpi and scale
        // 2 means 144.
        QImage image = p->renderToImage(72.0 * scale, 72.0 * scale);
        if (image.isNull())
            FError = QStringLiteral("poppler could not draw page %1.").arg(page + 1);
        return image;
    }

    QList<TZMDocTextBox> PageText(int page) override
    {
        QList<TZMDocTextBox> boxes;
        if (const std::unique_ptr<Poppler::Page> p = PageAt(page))
            for (const std::unique_ptr<Poppler::TextBox> &box : p->textList())
                boxes.append({box->text(), box->boundingBox()});
        return boxes;
    }

    QList<TZMDocOutlineItem> Outline() override
    {
        QList<TZMDocOutlineItem> items;
        AddOutline(FPoppler->outline(), 0, items);
        return items;
    }

    QList<QPair<QString, QString>> Metadata() override
    {
        QList<QPair<QString, QString>> pairs;
        for (const QString &key : FPoppler->infoKeys())
            pairs.append({key, FPoppler->info(key)});
        return pairs;
    }

    QString Error() const override { return FError; }

private:
    std::unique_ptr<Poppler::Page> PageAt(int page) const
    {
        return page >= 0 && page < PageCount() ? FPoppler->page(page) : nullptr;
    }

    // Flattens the tree depth first: each entry is followed directly by its children, and only
    // Level keeps the nesting.
    static void AddOutline(const QVector<Poppler::OutlineItem> &from, int level, QList<TZMDocOutlineItem> &to)
    {
        for (const Poppler::OutlineItem &item : from) {
            const auto destination = item.destination();
            // poppler counts pages from 1, the outline items from 0.
            to.append({item.name(), destination ? destination->pageNumber() - 1 : -1, level});
            // Bounds the recursion on deeply nested outlines: entries at level 32 are still
            // listed, their children are dropped.
            if (item.hasChildren() && level < 32)
                AddOutline(item.children(), level + 1, to);
        }
    }

    QFile FFile; // poppler reads through it while the document lives
    // Declared after FFile so that it is destroyed first, while the device it reads from still
    // exists.
    std::unique_ptr<Poppler::Document> FPoppler;
    QString FError;
};

} // namespace

std::unique_ptr<TZMDocument> ZMOpenPdfDocument(const QByteArray &path, QString *error)
{
    return TZMPdfDocument::Open(path, error);
}
