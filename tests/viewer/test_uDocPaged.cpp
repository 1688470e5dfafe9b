// The readers of documents with pages of their own, on files made here:
// DjVu by djvulibre's tools, XPS written as a package of fixed-page XML, a
// help file compiled once and kept with the fixtures; each also cut short.
#include "viewer/uDocBookFormats.h"
#include "zmDocFixtures.h"
#include "zmTestEnv.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

using namespace ZMDocTest;

namespace {

bool Run(const QString &folder, const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(program, arguments);
    const bool ok = process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (!ok)
        ADD_FAILURE() << program.toStdString() << ": " << process.readAllStandardError().toStdString();
    return ok;
}

std::unique_ptr<TZMDocument> OpenFile(const QByteArray &path)
{
    ZMRegisterBookDocumentFormats();
    QString error;
    std::unique_ptr<TZMDocument> document = ZMOpenDocument(path, &error);
    EXPECT_NE(document, nullptr) << path.constData() << ": " << error.toStdString();
    return document;
}

// A copy cut to half its size either refuses to open or refuses some page,
// always naming the library.
void ExpectCutCopyRefused(const QByteArray &whole, const QString &name, const QString &library)
{
    ZMRegisterBookDocumentFormats();
    QString error;
    const QByteArray path = WriteTemp(name, whole.left(whole.size() / 2));
    std::unique_ptr<TZMDocument> document = ZMOpenDocument(path, &error);
    if (document) {
        error.clear();
        for (int page = 0; page < document->PageCount() && error.isEmpty(); ++page)
            if (document->RenderPage(page, 0.5).isNull())
                error = document->Error();
    }
    EXPECT_TRUE(error.startsWith(library)) << name.toStdString() << ": \"" << error.toStdString() << '"';
}

// Two pages of 300 x 200 pixels at 100 dpi: a bitonal one with a hidden text
// layer and a colour one; bookmarks and a title.
QByteArray MakeDjvu(QString *folderOut = nullptr)
{
    const QString folder = ZMTest::NewTempFolder(QStringLiteral("djvu"));
    QByteArray pbm = "P1\n300 200\n";
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 300; ++x)
            pbm += (x > 20 && x < 280 && y > 30 && y < 60) || (y > 100 && y < 110) ? "1 " : "0 ";
        pbm += '\n';
    }
    QByteArray ppm = "P6\n300 200\n255\n";
    for (int i = 0; i < 300 * 200; ++i)
        ppm += i % 300 < 150 ? QByteArray("\xE6\x10\x10", 3) : QByteArray("\xFF\xFF\xFF", 3);
    ZMTest::WriteFile(folder + "p1.pbm", pbm);
    ZMTest::WriteFile(folder + "p2.ppm", ppm);
    ZMTest::WriteFile(folder + "text.txt",
                      "(page 0 0 300 200 (line 10 140 290 170 (word 10 140 120 170 \"Lantern\") "
                      "(word 130 140 290 170 \"keeper\")))\n");
    ZMTest::WriteFile(folder + "outline.txt", "(bookmarks (\"Cover\" \"#1\") (\"Second\" \"#2\" (\"Inner\" \"#2\")))\n");
    ZMTest::WriteFile(folder + "meta.txt", "Title \"Tide tables\"\n");
    Run(folder, "cjb2", {"-dpi", "100", "p1.pbm", "p1.djvu"});
    Run(folder, "c44", {"-dpi", "100", "p2.ppm", "p2.djvu"});
    Run(folder, "djvm", {"-c", "book.djvu", "p1.djvu", "p2.djvu"});
    Run(folder, "djvused", {"book.djvu", "-e", "select 1; set-txt text.txt; select; set-outline outline.txt; set-meta meta.txt",
                            "-s"});
    if (folderOut)
        *folderOut = folder;
    return ZMTest::ReadFile(folder + "book.djvu");
}

TEST(DjvuReader, PagesTextBookmarksAndTitleOfABundledDocument)
{
    QString folder;
    const QByteArray data = MakeDjvu(&folder);
    ASSERT_FALSE(data.isEmpty());
    auto document = OpenFile((folder + "book.djvu").toUtf8());
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->PageCount(), 2);
    EXPECT_EQ(document->PageSize(0), QSizeF(216, 144));
    EXPECT_EQ(PageWords(*document, 0), "Lantern keeper");
    const QList<TZMDocTextBox> words = document->PageText(0);
    ASSERT_EQ(words.size(), 2);
    // 10..120 pixels across, 170 pixels up from the bottom of 200, at 100 dpi.
    EXPECT_NEAR(words[0].Box.left(), 7.2, 0.01);
    EXPECT_NEAR(words[0].Box.top(), 21.6, 0.01);
    EXPECT_NEAR(words[0].Box.width(), 79.2, 0.01);
    EXPECT_TRUE(document->PageText(1).isEmpty());
    EXPECT_EQ(OutlineLines(*document), QStringList({"0:Cover@0", "0:Second@1", "1:Inner@1"}));
    EXPECT_TRUE(document->Metadata().contains(qMakePair(QStringLiteral("Title"), QStringLiteral("Tide tables"))));

    const QImage bitonal = document->RenderPage(0, 2.0);
    EXPECT_EQ(bitonal.size(), QSize(432, 288));
    EXPECT_GT(InkShare(bitonal), 0.05);
    EXPECT_TRUE(HasColour(document->RenderPage(1, 1.0), QColor(230, 16, 16)));
    EXPECT_TRUE(document->RenderPage(2, 1.0).isNull());
    EXPECT_TRUE(document->Error().startsWith("DjVuLibre")) << document->Error().toStdString();
    EXPECT_TRUE(document->RenderPage(0, 1e6).isNull()) << "a page over the pixel limit is never allocated";
}

TEST(DjvuReader, DamagedFilesAreRefusedByName)
{
    ExpectCutCopyRefused(MakeDjvu(), "cut.djvu", "DjVuLibre");
    QString error;
    EXPECT_EQ(ZMOpenDocument(WriteTemp("words.djvu", "not a djvu file at all"), &error), nullptr);
    EXPECT_TRUE(error.startsWith("DjVuLibre")) << error.toStdString();
}

const QString XpsNamespace = QStringLiteral("http://schemas.microsoft.com/xps/2005/06");

QByteArray FixedPage(const QString &content)
{
    return QStringLiteral("<FixedPage Width=\"816\" Height=\"1056\" xmlns=\"%1\" xml:lang=\"en\">%2</FixedPage>")
        .arg(XpsNamespace, content)
        .toUtf8();
}

// Two letter-size pages: words in a glyph run (one moved by its canvas),
// then a red square; an outline entry for the second page and a title.
QByteArray MakeXps()
{
    QFile font(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    EXPECT_TRUE(font.open(QIODevice::ReadOnly)) << "fonts-dejavu-core is needed";
    const QString glyphs = QStringLiteral(
        "<Glyphs FontUri=\"/Resources/font.ttf\" FontRenderingEmSize=\"24\" OriginX=\"96\" OriginY=\"192\" "
        "Fill=\"#FF000000\" UnicodeString=\"Harbour lights\"/>"
        "<Canvas RenderTransform=\"1,0,0,1,0,96\"><Glyphs FontUri=\"/Resources/font.ttf\" FontRenderingEmSize=\"24\" "
        "OriginX=\"96\" OriginY=\"192\" Fill=\"#FF000000\" UnicodeString=\"{}{tide}\"/></Canvas>");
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

TEST(XpsReader, PagesGlyphWordsOutlineAndTitle)
{
    const QByteArray path = WriteTemp("charts.xps", MakeXps());
    auto document = OpenFile(path);
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->PageCount(), 2);
    EXPECT_EQ(document->PageSize(0), QSizeF(612, 792));
    EXPECT_EQ(PageWords(*document, 0), "Harbour lights {tide}");
    const QList<TZMDocTextBox> words = document->PageText(0);
    ASSERT_EQ(words.size(), 3);
    // 96 units to the inch: the origin at one inch across and two down, the
    // canvas moving the third word an inch further down.
    EXPECT_NEAR(words[0].Box.left(), 72, 0.01);
    EXPECT_NEAR(words[0].Box.bottom(), 144 + 0.2 * 18, 0.01);
    EXPECT_NEAR(words[2].Box.bottom() - words[0].Box.bottom(), 72, 0.01);
    EXPECT_EQ(OutlineLines(*document), QStringList({"0:Squares@1"}));
    EXPECT_TRUE(document->Metadata().contains(qMakePair(QStringLiteral("Title"), QStringLiteral("Harbour charts"))));

    EXPECT_GT(InkShare(document->RenderPage(0, 1.0)), 0.002);
    const QImage squares = document->RenderPage(1, 0.5);
    EXPECT_EQ(squares.size(), QSize(306, 396));
    EXPECT_TRUE(HasColour(squares, QColor(224, 16, 16)));

    // OpenXPS goes by its own name.
    EXPECT_NE(OpenFile(WriteTemp("charts.oxps", MakeXps())), nullptr);
}

TEST(XpsReader, DamagedFilesAreRefusedByName)
{
    ExpectCutCopyRefused(MakeXps(), "cut.xps", "libgxps");
}

QByteArray HelpFixture() { return ZMTest::ReadFile(ZMTest::FixturesFolder() + "/docs/book.chm"); }

// The fixture is compiled from tests/fixtures/docs/chm by "chmcmd book.hhp".
TEST(ChmReader, TopicsInContentsOrderWithOutlineAndPictures)
{
    auto document = OpenFile(WriteTemp("tools.chm", HelpFixture()));
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->PageCount(), 2);
    const QString first = PageWords(*document, 0);
    EXPECT_TRUE(first.startsWith("Introduction Spades dig gardens well.")) << first.toStdString();
    EXPECT_FALSE(first.contains("scripted"));
    EXPECT_TRUE(PageWords(*document, 1).contains("Blades cut twigs."));
    EXPECT_EQ(OutlineLines(*document), QStringList({"0:Introduction@0", "1:Shears & Blades@1"}));
    const QList<TZMDocLink> links = document->PageLinks(0);
    ASSERT_EQ(links.size(), 1) << "the link to another topic; none to outside the file";
    EXPECT_EQ(links[0].Page, 1);
    EXPECT_GT(InkShare(document->RenderPage(0, 1.0)), 0.002);
    EXPECT_TRUE(HasColour(document->RenderPage(1, 1.0), QColor(230, 120, 0)));
}

TEST(ChmReader, DamagedFilesAreRefusedByName)
{
    ExpectCutCopyRefused(HelpFixture(), "cut.chm", "chmlib");
    QString error;
    EXPECT_EQ(ZMOpenDocument(WriteTemp("plain.chm", QByteArray(4096, 'x')), &error), nullptr);
    EXPECT_TRUE(error.startsWith("chmlib")) << error.toStdString();
}

} // namespace
