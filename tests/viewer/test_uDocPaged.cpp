// The readers of documents with pages of their own, on files made here:
// DjVu by djvulibre's tools, XPS written as a package of fixed-page XML, a
// help file compiled once and kept with the fixtures; each also cut short.
#include "viewer/uDocBookFormats.h"
#include "viewer/uDocXps.h"
#include "zmDocFixtures.h"
#include "zmTestEnv.h"

#include <gtest/gtest.h>

using namespace ZMDocTest;

namespace {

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

    // The words are as wide as the font draws them: the last one ends where
    // the ink of its line ends.
    const QImage page = document->RenderPage(0, 1.0);
    EXPECT_GT(InkShare(page), 0.002);
    int inkRight = -1;
    for (int y = int(words[1].Box.top()); y < int(words[1].Box.bottom()); ++y)
        for (int x = 0; x < page.width(); ++x)
            if (qGray(page.pixel(x, y)) < 128)
                inkRight = std::max(inkRight, x);
    EXPECT_NEAR(words[1].Box.right(), inkRight, 2.5);
    EXPECT_LT(words[0].Box.right(), words[1].Box.left());
    const QImage squares = document->RenderPage(1, 0.5);
    EXPECT_EQ(squares.size(), QSize(306, 396));
    EXPECT_TRUE(HasColour(squares, QColor(224, 16, 16)));

    // OpenXPS goes by its own name.
    EXPECT_NE(OpenFile(WriteTemp("charts.oxps", MakeXps())), nullptr);
}

// A run's own advances (hundredths of the em) place its words; where a
// cluster map ties glyphs to characters, or no font is given, the widths
// fall back to the estimate.
TEST(XpsReader, GlyphRunAdvancesPlaceTheWords)
{
    const auto boxes = [](const QString &indices) {
        return ZMXps::GlyphWords(FixedPage(QStringLiteral("<Glyphs FontRenderingEmSize=\"16\" OriginX=\"0\" OriginY=\"32\" "
                                                          "UnicodeString=\"ab cd\" Indices=\"%1\"/>").arg(indices)));
    };
    // 16 units an em, 96 units to 72 points: an advance of 100 is 12 points.
    const QList<TZMDocTextBox> given = boxes(QStringLiteral(",100;,50;,100;7,200;,100"));
    ASSERT_EQ(given.size(), 2);
    EXPECT_DOUBLE_EQ(given[0].Box.left(), 0);
    EXPECT_DOUBLE_EQ(given[0].Box.width(), 18);
    EXPECT_DOUBLE_EQ(given[1].Box.left(), 30);
    EXPECT_DOUBLE_EQ(given[1].Box.width(), 36);
    const QList<TZMDocTextBox> estimated = boxes(QStringLiteral("(1:2)4;5"));
    ASSERT_EQ(estimated.size(), 2);
    EXPECT_DOUBLE_EQ(estimated[1].Box.left() / estimated[0].Box.width(), 1.5) << "every character alike";
}

TEST(XpsReader, DamagedFilesAreRefusedByName)
{
    ExpectCutCopyRefused(MakeXps(), "cut.xps", "libgxps");
}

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
