/*
 * Builds small e-books and documents as bytes in memory and offers helpers that reduce a rendered
 * page, its text or its outline to values a test can compare. The zip-based formats share one
 * path: a list of named parts goes through a libarchive writer whose output is collected in a byte
 * array. FB2 and Palm databases are put together directly, while DjVu is made by running
 * command-line tools in a temporary folder. The builders keep no state between calls, but the DjVu
 * tools and, for XPS, a system font must be installed.
 */
#include "zmDocFixtures.h"

#include "zmTestEnv.h"
#include "zmTestImages.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QtEndian>

#include <gtest/gtest.h>

#include <functional>

#include <archive.h>
#include <archive_entry.h>

namespace ZMDocTest {

namespace {

// Write callback for libarchive; the client pointer is the byte array being filled. Returning the
// full size reports the whole block as taken.
la_ssize_t AppendTo(archive *, void *out, const void *data, size_t size)
{
    static_cast<QByteArray *>(out)->append(static_cast<const char *>(data), qsizetype(size));
    return la_ssize_t(size);
}

// Writes one entry; Content is written Repeat times.
void AddEntry(archive *writer, const QString &name, const QByteArray &content, qint64 repeat = 1)
{
    // The entry stays ours: writing the header does not take ownership, so it is freed at the end.
    archive_entry *entry = archive_entry_new();
    archive_entry_set_pathname(entry, name.toUtf8().constData());
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_entry_set_perm(entry, 0644);
    // The size must be the total over all repeats and be set before the header is written, because
    // libarchive accepts no more data for an entry than it declared.
    archive_entry_set_size(entry, content.size() * repeat);
    archive_write_header(writer, entry);
    // Repeating one block allows an entry far larger than the memory used for it. With a repeat of
    // 0 the entry exists but is empty.
    for (qint64 i = 0; i < repeat; ++i)
        archive_write_data(writer, content.constData(), size_t(content.size()));
    archive_entry_free(entry);
}

// Opens a zip writer on a local byte array, lets the callback add the entries, then closes it. The
// array must outlive the close, which still writes to it.
QByteArray WriteZip(const std::function<void(archive *)> &fill)
{
    QByteArray out;
    archive *writer = archive_write_new();
    archive_write_set_format_zip(writer);
    // Without this libarchive may pad the last block, and the result would carry extra bytes after
    // the end of the zip.
    archive_write_set_bytes_in_last_block(writer, 1);
    archive_write_open(writer, &out, nullptr, AppendTo, nullptr);
    fill(writer);
    // Closing writes the zip's central directory, without which the entries could not be found. It
    // therefore comes before the bytes are returned.
    archive_write_close(writer);
    archive_write_free(writer);
    return out;
}

// Runs the tool inside the folder, so its arguments can be plain file names. A failure marks the
// running test as failed but does not stop it; the caller carries on.
bool Run(const QString &folder, const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(program, arguments);
    // A tool that cannot be started or takes more than 30 seconds fails in waitForFinished. The
    // exit status is looked at before the exit code, since the code means nothing after a crash.
    const bool ok = process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (!ok)
        ADD_FAILURE() << program.toStdString() << ": " << process.readAllStandardError().toStdString();
    return ok;
}

const QString XpsNamespace = QStringLiteral("http://schemas.microsoft.com/xps/2005/06");

} // namespace

// Entries are stored in list order. That matters for EPUB, where the mimetype part belongs first.
QByteArray Zip(const TParts &parts)
{
    return WriteZip([&](archive *writer) {
        for (const auto &[name, content] : parts)
            AddEntry(writer, name, content);
    });
}

QByteArray ZipWithZeros(const TParts &parts, const QString &zerosName, qint64 zerosSize)
{
    return WriteZip([&](archive *writer) {
        for (const auto &[name, content] : parts)
            AddEntry(writer, name, content);
        // One block is 1 << 20 bytes, that is 1 MiB, and is held in memory once however large the
        // entry gets.
        const QByteArray block(1 << 20, '\0');
        // The division rounds down to whole blocks: a size of 1,500,000 gives one block of
        // 1,048,576 zeros, and anything under 1 MiB gives an empty entry.
        AddEntry(writer, zerosName, block, zerosSize / block.size());
    });
}

QByteArray Png(const QColor &colour, int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    // A new QImage holds undefined pixels until it is filled.
    image.fill(colour);
    return ZMTest::EncodedImage(image);
}

// Gives the share of dark pixels, from 0 to 1, as a measure of whether anything was drawn. A pixel
// counts when its grey value is below 200, so strong colours count too: red 224, 16, 16 has grey
// 87. A null image gives 0, which also avoids dividing by zero.
double InkShare(const QImage &image)
{
    if (image.isNull())
        return 0;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    qint64 ink = 0;
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x)
            if (qGray(rgb.pixel(x, y)) < 200)
                ++ink;
    // The width is widened first so that the product cannot overflow int on a large page.
    return double(ink) / (qint64(rgb.width()) * rgb.height());
}

// True as soon as one pixel is near the colour, each channel less than 30 away. The margin allows
// for lossy compression and smoothing: for a red of 20, a value of 49 still matches and 50 does
// not. A null image has no rows, so the answer is false.
bool HasColour(const QImage &image, const QColor &colour)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x) {
            const QRgb pixel = rgb.pixel(x, y);
            if (std::abs(qRed(pixel) - colour.red()) < 30 && std::abs(qGreen(pixel) - colour.green()) < 30
                && std::abs(qBlue(pixel) - colour.blue()) < 30)
                return true;
        }
    return false;
}

// Joins the text boxes with single spaces in the order the reader returns them, so a comparison
// also covers reading order. A page without text gives an empty string.
QString PageWords(TZMDocument &document, int page)
{
    QStringList words;
    for (const TZMDocTextBox &box : document.PageText(page))
        words << box.Text;
    return words.join(QLatin1Char(' '));
}

QStringList OutlineLines(TZMDocument &document)
{
    QStringList lines;
    // Writes an entry as level:title@page. One at level 1 titled "Keeper" that leads to page 2
    // becomes "1:Keeper@2".
    for (const TZMDocOutlineItem &item : document.Outline())
        lines << QStringLiteral("%1:%2@%3").arg(item.Level).arg(item.Title).arg(item.Page);
    return lines;
}

QByteArray WriteTemp(const QString &name, const QByteArray &data)
{
    // A new folder for each call lets the file keep its exact name, extension included, which
    // matters because the extension chooses the reader.
    const QString path = ZMTest::NewTempFolder(QStringLiteral("doc")) + name;
    ZMTest::WriteFile(path, data);
    return path.toUtf8();
}

QByteArray Chapter(const QString &title, const QString &body)
{
    // The body is inserted as markup and must be well-formed. The head holds a title, a style and
    // a script, none of which belongs to the text of the page. Both values are filled in by one
    // call, so a "%1" inside the title is not replaced again.
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                          "<!DOCTYPE html>\n<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>x</title>"
                          "<style>p { color: red }</style><script>alert(1)</script></head>"
                          "<body><h1>%1</h1>%2</body></html>")
        .arg(title, body)
        .toUtf8();
}

// A three-chapter book with a navigation document, a picture and the
// chapters in a subfolder; Extra parts are added or replace the defaults.
QByteArray Epub(const QString &chapter1Body, const TParts &extra)
{
    // A reader goes from container.xml to content.opf and on through the spine to the chapters.
    // Links are relative to the part that holds them: "../images/blue.png" in text/c2.xhtml means
    // OEBPS/images/blue.png. The "Nowhere" entry points above the root of the book, to a part that
    // does not exist.
    TParts parts = {
        {"mimetype", "application/epub+zip"},
        {"META-INF/container.xml",
         "<?xml version=\"1.0\"?><container version=\"1.0\" xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">"
         "<rootfiles><rootfile full-path=\"OEBPS/content.opf\" media-type=\"application/oebps-package+xml\"/>"
         "</rootfiles></container>"},
        {"OEBPS/content.opf",
         "<?xml version=\"1.0\"?><package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\">"
         "<metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title>Quiet Lanterns</dc:title>"
         "<dc:creator>Ana Velloso</dc:creator><dc:language>en</dc:language></metadata>"
         "<manifest><item id=\"nav\" href=\"nav.xhtml\" media-type=\"application/xhtml+xml\" properties=\"nav\"/>"
         "<item id=\"c1\" href=\"text/c1.xhtml\" media-type=\"application/xhtml+xml\"/>"
         "<item id=\"c2\" href=\"text/c2.xhtml\" media-type=\"application/xhtml+xml\"/>"
         "<item id=\"c3\" href=\"text/c3.xhtml\" media-type=\"application/xhtml+xml\"/>"
         "<item id=\"pic\" href=\"images/blue.png\" media-type=\"image/png\"/></manifest>"
         "<spine><itemref idref=\"c1\"/><itemref idref=\"c2\"/><itemref idref=\"c3\"/></spine></package>"},
        {"OEBPS/nav.xhtml",
         "<?xml version=\"1.0\"?><html xmlns=\"http://www.w3.org/1999/xhtml\" "
         "xmlns:epub=\"http://www.idpf.org/2007/ops\"><body><nav epub:type=\"toc\"><ol>"
         "<li><a href=\"text/c1.xhtml\">Harbour</a></li>"
         "<li><a href=\"text/c2.xhtml\">Lighthouse</a><ol><li><a href=\"text/c3.xhtml#keeper\">Keeper</a></li>"
         "<li><a href=\"../../outside.xhtml\">Nowhere</a></li></ol></li>"
         "</ol></nav></body></html>"},
        {"OEBPS/text/c1.xhtml", Chapter("Harbour", chapter1Body)},
        {"OEBPS/text/c2.xhtml", Chapter("Lighthouse", "<p>Beacon&nbsp;light over <a href=\"c3.xhtml#keeper\">the keeper</a>.</p>"
                                                      "<p><img src=\"../images/blue.png\" alt=\"\"/></p>")},
        {"OEBPS/text/c3.xhtml", Chapter("Storm", "<p>Rain.</p><p id=\"keeper\">The keeper waits.</p>")},
        {"OEBPS/images/blue.png", Png(QColor(20, 40, 230))},
    };
    for (const auto &part : extra) {
        // The old part is removed first, so no name is stored twice. The replacement goes to the
        // end of the archive, and of two extra parts with the same name the later one stays.
        parts.removeIf([&part](const auto &p) { return p.first == part.first; });
        parts << part;
    }
    return Zip(parts);
}

QByteArray Fb2(const QString &body, const QString &encoding)
{
    // The encoding given is both written into the XML declaration and used for the bytes below, so
    // the two agree. The cover picture is embedded as base64 and found through its id, and the
    // second body holds the note that links to "#n1" lead to.
    const QString xml = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"%1\"?>\n"
        "<FictionBook xmlns=\"http://www.gribuser.ru/xml/fictionbook/2.0\" xmlns:l=\"http://www.w3.org/1999/xlink\">"
        "<description><title-info><genre>sf</genre><author><first-name>Ilse</first-name><last-name>Marrow</last-name>"
        "</author><book-title>Salt Roads</book-title><coverpage><image l:href=\"#cover.png\"/></coverpage>"
        "<lang>en</lang></title-info></description>"
        "<body>%2</body>"
        "<body name=\"notes\"><section id=\"n1\"><title><p>1</p></title><p>A note.</p></section></body>"
        "<binary id=\"cover.png\" content-type=\"image/png\">%3</binary></FictionBook>")
                            .arg(encoding, body, QString::fromLatin1(Png(QColor(10, 160, 30)).toBase64()));
    // Exactly "utf-8" in small letters selects UTF-8; any other name takes the windows-1251 path.
    if (encoding == QLatin1String("utf-8"))
        return xml.toUtf8();
    QByteArray bytes; // windows-1251 by hand: Cyrillic letters only
    // U+0410 to U+044F map in order to 0xC0 to 0xFF; U+043F, for example, becomes 0xC0 + 0x2F =
    // 0xEF. Other characters are cut to their low byte, which is right for ASCII, so the body
    // should hold nothing else.
    for (const QChar c : xml)
        bytes += c.unicode() >= 0x410 && c.unicode() <= 0x44F ? char(0xC0 + c.unicode() - 0x410) : char(c.unicode());
    return bytes;
}

// Meant as the body of Fb2, which declares the "l" prefix and holds the note "n1". It has a title
// of two paragraphs, a word in emphasis and a section nested in another, so the outline gets a
// second level.
const QString Fb2Sections = QStringLiteral(
    "<section><title><p>First</p><p>Tide</p></title><p>Salt on <emphasis>every</emphasis> stone<a l:href=\"#n1\" type=\"note\">1</a>.</p></section>"
    "<section><title><p>Second</p></title><section><title><p>Inner</p></title><p>Deep water.</p></section></section>");

// Two pages of 300 x 200 pixels at 100 dpi: a bitonal one with a hidden text
// layer and a colour one; bookmarks and a title.
QByteArray MakeDjvu(QString *folderOut)
{
    const QString folder = ZMTest::NewTempFolder(QStringLiteral("djvu"));
    QByteArray pbm = "P1\n300 200\n";
    for (int y = 0; y < 200; ++y) {
        // In a plain PBM 1 is black. This draws a bar over columns 21 to 279 and rows 31 to 59,
        // and a line across the full width in rows 101 to 109.
        for (int x = 0; x < 300; ++x)
            pbm += (x > 20 && x < 280 && y > 30 && y < 60) || (y > 100 && y < 110) ? "1 " : "0 ";
        pbm += '\n';
    }
    QByteArray ppm = "P6\n300 200\n255\n";
    // A single index runs over the pixels, and i % 300 is the column: the left half is red, the
    // right half white.
    for (int i = 0; i < 300 * 200; ++i)
        ppm += i % 300 < 150 ? QByteArray("\xE6\x10\x10", 3) : QByteArray("\xFF\xFF\xFF", 3);
    ZMTest::WriteFile(folder + "p1.pbm", pbm);
    ZMTest::WriteFile(folder + "p2.ppm", ppm);
    // DjVu measures text from the bottom of the page. The words at heights 140 to 170 therefore
    // lie at rows 200 - 170 = 30 to 200 - 140 = 60 from the top, right on the black bar.
    ZMTest::WriteFile(folder + "text.txt",
                      "(page 0 0 300 200 (line 10 140 290 170 (word 10 140 120 170 \"Lantern\") "
                      "(word 130 140 290 170 \"keeper\")))\n");
    // "#1" and "#2" are page targets. "Inner" is nested in "Second" and leads to the same page.
    ZMTest::WriteFile(folder + "outline.txt", "(bookmarks (\"Cover\" \"#1\") (\"Second\" \"#2\" (\"Inner\" \"#2\")))\n");
    ZMTest::WriteFile(folder + "meta.txt", "Title \"Tide tables\"\n");
    // The order matters: both pages are encoded first, the bitonal one by cjb2 and the colour one
    // by c44, then djvm bundles them into one book.
    Run(folder, "cjb2", {"-dpi", "100", "p1.pbm", "p1.djvu"});
    Run(folder, "c44", {"-dpi", "100", "p2.ppm", "p2.djvu"});
    Run(folder, "djvm", {"-c", "book.djvu", "p1.djvu", "p2.djvu"});
    // "select 1" ties the hidden text to the first page. The bare "select" goes back to the whole
    // document for the outline and the title, and -s saves the changes into book.djvu.
    Run(folder, "djvused", {"book.djvu", "-e", "select 1; set-txt text.txt; select; set-outline outline.txt; set-meta meta.txt",
                            "-s"});
    // The folder is handed out on request, for tests that want the single pages or the book as
    // files.
    if (folderOut)
        *folderOut = folder;
    return ZMTest::ReadFile(folder + "book.djvu");
}

// Two letter-size pages: words in a glyph run (one moved by its canvas),
// then a red square; an outline entry for the second page and a title.
QByteArray FixedPage(const QString &content)
{
    // XPS counts in units of 1/96 inch, so 816 by 1056 is 8.5 by 11 inches. The content is
    // inserted as markup.
    return QStringLiteral("<FixedPage Width=\"816\" Height=\"1056\" xmlns=\"%1\" xml:lang=\"en\">%2</FixedPage>")
        .arg(XpsNamespace, content)
        .toUtf8();
}

QByteArray MakeXps()
{
    QFile font(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    // A missing font marks the test as failed, but the package is still built, with an empty font
    // part.
    EXPECT_TRUE(font.open(QIODevice::ReadOnly)) << "fonts-dejavu-core is needed";
    // Both runs have the same origin, but the canvas moves the second one 96 units down, so its
    // baseline is at 192 + 96 = 288. The leading "{}" is the XPS escape for text that starts with
    // a brace; the text itself is "{tide}".
    const QString glyphs = QStringLiteral(
        "<Glyphs FontUri=\"/Resources/font.ttf\" FontRenderingEmSize=\"24\" OriginX=\"96\" OriginY=\"192\" "
        "Fill=\"#FF000000\" UnicodeString=\"Harbour lights\"/>"
        "<Canvas RenderTransform=\"1,0,0,1,0,96\"><Glyphs FontUri=\"/Resources/font.ttf\" FontRenderingEmSize=\"24\" "
        "OriginX=\"96\" OriginY=\"192\" Fill=\"#FF000000\" UnicodeString=\"{}{tide}\"/></Canvas>");
    // The package is followed from _rels/.rels to the sequence, the document and its pages.
    // Content types go by extension, so a part with a new extension needs a Default line as well.
    // The outline entry finds page two through the link target "squares", and its path is relative
    // to the Structure folder.
    return Zip({
        {"[Content_Types].xml",
         "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
         "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
         "<Default Extension=\"fdseq\" ContentType=\"application/vnd.ms-package.xps-fixeddocumentsequence+xml\"/>"
         "<Default Extension=\"fdoc\" ContentType=\"application/vnd.ms-package.xps-fixeddocument+xml\"/>"
         "<Default Extension=\"fpage\" ContentType=\"application/vnd.ms-package.xps-fixedpage+xml\"/>"
         "<Default Extension=\"ttf\" ContentType=\"application/vnd.ms-opentype\"/>"
         "<Default Extension=\"struct\" ContentType=\"application/vnd.ms-package.xps-documentstructure+xml\"/>"
         "<Default Extension=\"xml\" ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/></Types>"},
        {"_rels/.rels",
         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"r1\" Type=\"http://schemas.microsoft.com/xps/2005/06/fixedrepresentation\" Target=\"/FixedDocSeq.fdseq\"/>"
         "<Relationship Id=\"r2\" Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties\" "
         "Target=\"/docProps/core.xml\"/></Relationships>"},
        {"docProps/core.xml",
         "<coreProperties xmlns=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
         "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title>Harbour charts</dc:title></coreProperties>"},
        {"FixedDocSeq.fdseq", QStringLiteral("<FixedDocumentSequence xmlns=\"%1\"><DocumentReference Source=\"Documents/1/FixedDoc.fdoc\"/>"
                                             "</FixedDocumentSequence>").arg(XpsNamespace).toUtf8()},
        {"Documents/1/FixedDoc.fdoc",
         QStringLiteral("<FixedDocument xmlns=\"%1\"><PageContent Source=\"Pages/1.fpage\"/><PageContent Source=\"Pages/2.fpage\">"
                        "<PageContent.LinkTargets><LinkTarget Name=\"squares\"/></PageContent.LinkTargets></PageContent>"
                        "</FixedDocument>").arg(XpsNamespace).toUtf8()},
        {"Documents/1/_rels/FixedDoc.fdoc.rels",
         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"s\" Type=\"http://schemas.microsoft.com/xps/2005/06/documentstructure\" "
         "Target=\"Structure/DocStructure.struct\"/></Relationships>"},
        {"Documents/1/Structure/DocStructure.struct",
         "<DocumentStructure xmlns=\"http://schemas.microsoft.com/xps/2005/06/documentstructure\"><DocumentStructure.Outline>"
         "<DocumentOutline xml:lang=\"en\"><OutlineEntry OutlineLevel=\"1\" OutlineTarget=\"../FixedDoc.fdoc#squares\" "
         "Description=\"Squares\"/></DocumentOutline></DocumentStructure.Outline></DocumentStructure>"},
        {"Documents/1/Pages/1.fpage", FixedPage(glyphs)},
        {"Documents/1/Pages/2.fpage", FixedPage("<Path Data=\"M 96,96 L 480,96 L 480,480 L 96,480 Z\" Fill=\"#FFE01010\"/>")},
        {"Resources/font.ttf", font.readAll()},
    });
}

// Help files are not built here but read from a stored fixture.
QByteArray HelpFixture() { return ZMTest::ReadFile(ZMTest::FixturesFolder() + "/docs/book.chm"); }


// Palm databases store numbers with the high byte first: 4096 becomes the bytes 10 00. Values
// above 65535 lose their upper bits.
QByteArray Be16(int v) { QByteArray b(2, '\0'); qToBigEndian<quint16>(quint16(v), b.data()); return b; }
QByteArray Be32(quint32 v) { QByteArray b(4, '\0'); qToBigEndian<quint32>(v, b.data()); return b; }

// A Palm database of the type and creator given with these records after
// the PalmDOC header record.
QByteArray PalmDatabase(const QByteArray &typeCreator, int compression, const QList<QByteArray> &textRecords,
                        qint64 textLength)
{
    QList<QByteArray> records;
    // This record is 16 bytes: compression, an unused field, the length of the unpacked text, the
    // number of text records, the largest record size of 4096, and a reading position of 0. The
    // text length is taken from the caller and not compared with the records.
    records << Be16(compression) + Be16(0) + Be32(quint32(textLength)) + Be16(int(textRecords.size())) + Be16(4096)
                   + Be32(0);
    records << textRecords;
    // The name field is 32 bytes, filled up with zeros. The bytes 0x93 and 0x94 are curly quotes
    // in windows-1252 and would not be valid as UTF-8.
    QByteArray data = QByteArray("Harbour \x93log\x94").leftJustified(32, '\0');
    // Type and creator together must be exactly 8 bytes. The header is then 32 + 28 + 8 + 4 + 4 +
    // 2 = 78 bytes long, and any other length would shift the fields after it.
    data += QByteArray(28, '\0') + typeCreator + Be32(0) + Be32(0) + Be16(int(records.size()));
    // The first record starts after the header, 8 bytes of table per record and 2 bytes of
    // padding. With two records that is 78 + 16 + 2 = 96, and the second starts at 96 + 16 = 112.
    quint32 offset = quint32(data.size() + records.size() * 8 + 2);
    for (int i = 0; i < records.size(); ++i) {
        // A table entry is the 4-byte offset, one byte of attributes and a 3-byte id, which is the
        // index without its top byte.
        data += Be32(offset) + QByteArray(1, '\0') + Be32(quint32(i)).mid(1);
        offset += quint32(records[i].size());
    }
    // These are the 2 bytes already counted in the first offset; leaving them out would make every
    // offset wrong.
    data += QByteArray(2, '\0');
    for (const QByteArray &record : records)
        data += record;
    return data;
}

} // namespace ZMDocTest
