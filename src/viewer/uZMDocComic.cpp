// Comic book archives (cbz, cbr, cb7, cbt): the pictures of the archive,
// in natural name order, are the pages. libarchive reads them as a stream:
// a page is found again by its place in the archive, and only its own bytes
// are kept while it is drawn.
#include "viewer/uZMViewerDocumentFormats.h"

#include <archive.h>
#include <archive_entry.h>

#include <QBuffer>
#include <QImageReader>

#include <algorithm>

namespace {

// Enough of a picture for its reader to tell the size.
constexpr qint64 HeaderBytes = 256 * 1024;
constexpr int PointsPerPixel = 1; // a picture's pixel is drawn as one point at scale 1

// The test goes by the text after the last dot, in any letter case. In a name without a dot
// lastIndexOf gives -1, so the whole name is compared and an entry called just "jpg" passes.
bool IsPicture(const QString &name)
{
    static const QStringList extensions = {QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
                                           QStringLiteral("gif"), QStringLiteral("bmp"),  QStringLiteral("webp"),
                                           QStringLiteral("tif"), QStringLiteral("tiff")};
    return extensions.contains(name.mid(name.lastIndexOf(u'.') + 1).toLower());
}

// The last digit always stays, so "000" becomes "0" and "007" becomes "7".
QStringView WithoutLeadingZeros(QStringView digits)
{
    qsizetype k = 0;
    while (k + 1 < digits.size() && digits[k] == u'0')
        ++k;
    return digits.mid(k);
}

// Names compared with their runs of digits as numbers ("page2" before
// "page10"), letters without case; the collator's numeric mode needs ICU.
bool NaturalLess(const QString &a, const QString &b)
{
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            const qsizetype si = i, sj = j;
            while (i < a.size() && a[i].isDigit())
                ++i;
            while (j < b.size() && b[j].isDigit())
                ++j;
            // Leading zeros aside, the longer run is the larger number.
            const QStringView nx = WithoutLeadingZeros(QStringView(a).mid(si, i - si));
            const QStringView ny = WithoutLeadingZeros(QStringView(b).mid(sj, j - sj));
            if (nx.size() != ny.size())
                return nx.size() < ny.size();
            if (const int c = nx.compare(ny); c != 0)
                return c < 0;
            // The numbers are equal and both indices stand past their runs, so the text behind
            // decides: "p01a" comes before "p1b".
            continue;
        }
        const QChar ca = a[i].toCaseFolded(), cb = b[j].toCaseFolded();
        if (ca != cb)
            return ca < cb;
        ++i;
        ++j;
    }
    // At least one name is used up here, and the one with less left goes first: "page" before
    // "page1". Equal remainders give false both ways, as a sort's comparison must, so "p01" and
    // "p1" count as equal.
    return a.size() - i < b.size() - j;
}

// Owns one libarchive handle and walks it forward only. Next has to deliver an entry before Read
// can fetch its bytes; going back takes a new reader.
class TArchiveReader
{
public:
    explicit TArchiveReader(const QByteArray &path) : FArchive(archive_read_new())
    {
        archive_read_support_filter_all(FArchive);
        archive_read_support_format_all(FArchive);
        FOpen = archive_read_open_filename(FArchive, path.constData(), 64 * 1024) == ARCHIVE_OK;
    }
    ~TArchiveReader() { archive_read_free(FArchive); }
    // A copy would free the same handle a second time.
    TArchiveReader(const TArchiveReader &) = delete;
    TArchiveReader &operator=(const TArchiveReader &) = delete;

    bool IsOpen() const { return FOpen; }
    QString Error() const
    {
        const char *text = archive_error_string(FArchive);
        return text ? QString::fromLocal8Bit(text) : QStringLiteral("The archive cannot be read.");
    }
    // The next entry; false at the end or on an error (Failed tells).
    bool Next(archive_entry *&entry)
    {
        const int result = archive_read_next_header(FArchive, &entry);
        // A warning still delivers a usable entry, and the end of the archive is no failure. Only
        // Next sets this flag; a failed Read shows in its own return value.
        FFailed = result != ARCHIVE_OK && result != ARCHIVE_WARN && result != ARCHIVE_EOF;
        return result == ARCHIVE_OK || result == ARCHIVE_WARN;
    }
    bool Failed() const { return FFailed; }
    // Up to limit bytes of the current entry; false on a read error.
    bool Read(QByteArray &data, qint64 limit)
    {
        data.clear();
        char block[65536];
        while (data.size() < limit) {
            // Asking for no more than is left keeps data from growing past limit. With a limit of
            // 100000 the second request is for at most 34464 bytes if the first filled the block.
            const la_ssize_t n = archive_read_data(FArchive, block, size_t(qMin<qint64>(sizeof block, limit - data.size())));
            if (n < 0)
                return false;
            if (n == 0)
                break;
            data.append(block, qsizetype(n));
        }
        return true;
    }

private:
    archive *FArchive;
    bool FOpen = false;
    bool FFailed = false;
};

// Keeps the path and a sorted page list, not an open archive. Scan fills the list once; each
// RenderPage opens the archive anew through ReadEntry.
class TZMComicDocument : public TZMDocument
{
public:
    static std::unique_ptr<TZMDocument> Open(const QByteArray &path, QString *error)
    {
        auto document = std::unique_ptr<TZMComicDocument>(new TZMComicDocument(path));
        if (!document->Scan(error))
            return nullptr;
        return document;
    }

    int PageCount() const override { return int(FPages.size()); }

    QSizeF PageSize(int page) const override
    {
        return page >= 0 && page < FPages.size() ? QSizeF(FPages[page].Size * PointsPerPixel) : QSizeF();
    }

    QImage RenderPage(int page, double scale) override
    {
        if (page < 0 || page >= FPages.size()) {
            FError = QStringLiteral("There is no page %1.").arg(page + 1);
            return {};
        }
        QByteArray bytes;
        if (!ReadEntry(FPages[page].Index, bytes))
            return {};
        QBuffer buffer(&bytes);
        QImageReader reader(&buffer);
        reader.setAutoTransform(true);
        // This is the size as stored, before the automatic rotation that read() applies last. A
        // 4000x3000 picture with a quarter turn is scaled at 0.5 to 2000x1500 and comes out as
        // 1500x2000, in line with the page size Scan noted.
        const QSize size = reader.size();
        const QSize wanted = (QSizeF(size) * scale).toSize();
        // Source and result are both limited, and the products are taken in 64 bits because two
        // int sides can overflow an int.
        if (!size.isValid() || qint64(wanted.width()) * wanted.height() > ZMDocLimits::MaxImagePixels
            || qint64(size.width()) * size.height() > ZMDocLimits::MaxImagePixels) {
            FError = QStringLiteral("Page %1 is not a picture of a size that can be shown.").arg(page + 1);
            return {};
        }
        if (wanted != size && !wanted.isEmpty())
            reader.setScaledSize(wanted);
        QImage image = reader.read();
        if (image.isNull())
            FError = QStringLiteral("Page %1: %2").arg(page + 1).arg(reader.errorString());
        return image;
    }

    QList<TZMDocTextBox> PageText(int) override { return {}; }
    QString Error() const override { return FError; }

private:
    struct TPage
    {
        QString Name;
        // Counts all entries, folders and other files included, so Scan and ReadEntry must number
        // them alike.
        int Index = 0; // the entry's place in the archive
        QSize Size;
    };

    explicit TZMComicDocument(const QByteArray &path) : FPath(path) {}

    bool Scan(QString *error)
    {
        TArchiveReader archive(FPath);
        if (!archive.IsOpen()) {
            if (error)
                *error = archive.Error();
            return false;
        }
        archive_entry *entry = nullptr;
        // The index also advances over entries that are skipped with continue.
        for (int index = 0; archive.Next(entry); ++index) {
            const char *name = archive_entry_pathname(entry);
            if (archive_entry_filetype(entry) != AE_IFREG || !name || !IsPicture(QString::fromUtf8(name)))
                continue;
            QByteArray head;
            if (!archive.Read(head, HeaderBytes))
                break;
            QBuffer buffer(&head);
            QImageReader reader(&buffer);
            reader.setAutoTransform(true);
            QSize size = reader.size();
            // The quarter-turn bit is also set in the 270 degree and the mirrored quarter-turn
            // values, so this one test finds each case where width and height swap.
            if (reader.transformation() & QImageIOHandler::TransformationRotate90)
                size.transpose();
            if (size.isValid())
                FPages.append({QString::fromUtf8(name), index, size});
            // The limit applies in archive order, before the sort.
            if (FPages.size() >= ZMDocLimits::MaxPages)
                break;
        }
        if (archive.Failed() || FPages.isEmpty()) {
            if (error)
                *error = archive.Failed() ? archive.Error() : QStringLiteral("The archive holds no pictures.");
            return false;
        }
        // Sorting moves the pages but each keeps its Index, which still leads to its entry. The
        // stable sort leaves names that compare equal in archive order.
        std::stable_sort(FPages.begin(), FPages.end(), [](const TPage &a, const TPage &b) { return NaturalLess(a.Name, b.Name); });
        return true;
    }

    // Reads from the start of the archive up to the wanted entry, so late entries take longer to
    // reach. An entry larger than MaxPartBytes is cut there and still counts as read.
    bool ReadEntry(int wanted, QByteArray &bytes)
    {
        TArchiveReader archive(FPath);
        archive_entry *entry = nullptr;
        for (int index = 0; archive.IsOpen() && archive.Next(entry); ++index) {
            if (index != wanted)
                continue;
            if (archive.Read(bytes, ZMDocLimits::MaxPartBytes))
                return true;
            break;
        }
        // Reached when the archive did not open, ended too early or failed in a read. The text is
        // copied while the reader still lives.
        FError = archive.Error();
        return false;
    }

    QByteArray FPath;
    QList<TPage> FPages;
    QString FError;
};

} // namespace

// Returns null on failure; the reason goes to error, which may itself be null.
std::unique_ptr<TZMDocument> ZMOpenComicDocument(const QByteArray &path, QString *error)
{
    return TZMComicDocument::Open(path, error);
}
