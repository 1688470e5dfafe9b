// EPUB and FictionBook books written by the tests: pages, text, outline,
// metadata and pictures; pictures and links that point outside the book;
// truncated, broken and oversized books.
#include "viewer/uDocBookFormats.h"
#include "viewer/uDocEpub.h"
#include "viewer/uDocFb2.h"
#include "zmDocFixtures.h"
#include "zmTestEnv.h"

#include <QColor>
#include <QUrl>

#include <gtest/gtest.h>

using namespace ZMDocTest;

namespace {

// Both readers' Open functions fit this pointer type. A failed open is reported with the reader's
// own message and still returns null, because a gtest ASSERT cannot be used in a function that
// returns a value. Callers therefore need their own ASSERT_NE before they use the book.
std::unique_ptr<TZMDocument> OpenOk(std::unique_ptr<TZMDocument> (*open)(const QByteArray &, QString *),
                                    const QByteArray &data)
{
    QString error;
    std::unique_ptr<TZMDocument> document = open(data, &error);
    EXPECT_NE(document, nullptr) << error.toStdString();
    return document;
}

TEST(EpubReader, ChaptersStartPagesAndTheOutlinePointsAtThem)
{
    auto book = OpenOk(ZMEpub::Open, Epub("<p>Alpha boats rest.</p>"));
    ASSERT_NE(book, nullptr);
    EXPECT_EQ(book->PageCount(), 3);
    EXPECT_EQ(book->PageSize(0), QSizeF(432, 648));
    // Pages count from 0, so 3 is one past the last; its size is empty instead of a fault.
    EXPECT_TRUE(book->PageSize(3).isEmpty());
    const QString page1 = PageWords(*book, 0);
    EXPECT_TRUE(page1.contains("Alpha boats rest.")) << page1.toStdString();
    EXPECT_FALSE(page1.contains("alert")) << "a script's text is no page text";
    // An undeclared HTML entity is read as its character, not as a fault.
    EXPECT_EQ(PageWords(*book, 1), "Lighthouse Beacon light over the keeper.");
    // Each line reads as level, title and page index: "1:Keeper@2" is a nested entry leading to
    // the third page. An entry whose target is not found stays in the outline with page -1.
    EXPECT_EQ(OutlineLines(*book),
              QStringList({"0:Harbour@0", "0:Lighthouse@1", "1:Keeper@2", "1:Nowhere@-1"}));
    const auto metadata = book->Metadata();
    EXPECT_TRUE(metadata.contains(qMakePair(QStringLiteral("Title"), QStringLiteral("Quiet Lanterns"))));
    EXPECT_TRUE(metadata.contains(qMakePair(QStringLiteral("Author"), QStringLiteral("Ana Velloso"))));
    // This must come before the request for page 3 further down, which leaves an error in the same
    // book.
    EXPECT_TRUE(book->Error().isEmpty()) << book->Error().toStdString();

    // Words carry boxes inside their page, in reading order.
    const QList<TZMDocTextBox> words = book->PageText(0);
    ASSERT_GE(words.size(), 2);
    for (const TZMDocTextBox &word : words)
        EXPECT_TRUE(QRectF(0, 0, 432, 648).contains(word.Box)) << word.Text.toStdString();
    EXPECT_LT(words.first().Box.top(), words.last().Box.top());

    // The cross reference on page 2 leads to the keeper on page 3.
    const QList<TZMDocLink> links = book->PageLinks(1);
    ASSERT_EQ(links.size(), 1);
    EXPECT_EQ(links[0].Page, 2);
    EXPECT_TRUE(QRectF(0, 0, 432, 648).contains(links[0].Box));
    EXPECT_GT(links[0].Box.width(), 20);
    EXPECT_TRUE(book->PageLinks(0).isEmpty());

    const QImage text = book->RenderPage(0, 1.5);
    // The scale multiplies both sides of the page: 432 * 1.5 = 648 and 648 * 1.5 = 972.
    EXPECT_EQ(text.size(), QSize(648, 972));
    EXPECT_GT(InkShare(text), 0.002);
    EXPECT_TRUE(HasColour(book->RenderPage(1, 1.0), QColor(20, 40, 230))) << "the book's own picture";
    // Asking for a page past the end gives a null image and also sets Error(), which was empty
    // until then.
    EXPECT_TRUE(book->RenderPage(3, 1.0).isNull());
    EXPECT_FALSE(book->Error().isEmpty());
}

// Pictures come only from the book: neither a reference that climbs out of
// it, nor an absolute or file: path on the disk, nor a picture in a style.
TEST(EpubReader, PicturesOutsideTheBookAreNeverLoaded)
{
    // The picture really exists on the disk, so a reader that followed one of the paths would
    // paint red. With no file there, the test would pass without proving anything.
    const QString red = ZMTest::NewTempFolder() + "red.png";
    ASSERT_TRUE(ZMTest::WriteFile(red, Png(Qt::red)));
    const QString chapter = QStringLiteral("<p>Escape</p><img src=\"../../../red.png\"/><img src=\"%1\"/>"
                                           "<img src=\"file://%1\"/><img src=\"%2\"/>"
                                           "<p style=\"background-image: url(file://%1)\">styled</p>")
                                .arg(red, QString::fromUtf8(QUrl::toPercentEncoding(red, "/")));
    // The archive is given a red.png as well, so a reader that simply dropped the surplus ../
    // steps could also end up with a red picture.
    auto book = OpenOk(ZMEpub::Open, Epub(chapter, {{"red.png", Png(Qt::red)}}));
    ASSERT_NE(book, nullptr);
    // Finding the word first shows that the chapter was read, so the absence of red is not just
    // the result of a blank page.
    EXPECT_TRUE(PageWords(*book, 0).contains("Escape"));
    EXPECT_FALSE(HasColour(book->RenderPage(0, 1.0), Qt::red));
}

TEST(EpubReader, BrokenChaptersKeepWhatWasReadAndSayWhy)
{
    // The second paragraph is never closed, which is a fault in XML, where every element needs its
    // end tag.
    auto book = OpenOk(ZMEpub::Open, Epub("<p>Before the fault</p><p>unclosed"));
    ASSERT_NE(book, nullptr);
    EXPECT_TRUE(PageWords(*book, 0).contains("Before the fault"));
    // A book that opens can still carry an error, so a non-null result alone does not mean that
    // everything was read. The message names the chapter at fault.
    EXPECT_TRUE(book->Error().contains("text/c1.xhtml")) << book->Error().toStdString();
    EXPECT_TRUE(PageWords(*book, 2).contains("keeper")) << "later chapters still read";
}

TEST(EpubReader, DamagedOrOversizedBooksAreRefusedWithTheirReason)
{
    // The two cut cases are made from this sound book, so the cut is the only thing wrong with
    // them.
    const QByteArray good = Epub("<p>Alpha</p>");
    const QByteArray noPackage = Zip({{"META-INF/container.xml", "<container><rootfiles><rootfile full-path=\"../x.opf\"/>"
                                                                 "</rootfiles></container>"}});
    // The part exceeds the limit by 1 << 20 = 1048576 bytes.
    const QByteArray bomb = ZipWithZeros({}, "OEBPS/huge.xhtml", ZMDocLimits::MaxPartBytes + (1 << 20));
    struct Case { const char *what; QByteArray data; const char *reason; };
    const Case cases[] = {
        {"empty", QByteArray(), "EPUB reader"},
        {"not a zip", "plain words", "EPUB reader"},
        {"cut in half", good.left(good.size() / 2), "libarchive"},
        {"first bytes only", good.left(40), "EPUB reader"},
        {"package outside the container", noPackage, "package"},
        {"a part larger than a book may be", bomb, "larger"},
    };
    for (const Case &c : cases) {
        // A new string for each case keeps an earlier message from satisfying the check.
        QString error;
        EXPECT_EQ(ZMEpub::Open(c.data, &error), nullptr) << c.what;
        EXPECT_TRUE(error.contains(QLatin1String(c.reason))) << c.what << ": " << error.toStdString();
    }
}

TEST(Fb2Reader, SectionsBecomeChaptersAndTheOutlineWithCoverAndNotes)
{
    auto book = OpenOk(ZMFb2::Open, Fb2(Fb2Sections));
    ASSERT_NE(book, nullptr);
    // cover, two chapters, notes
    EXPECT_EQ(book->PageCount(), 4);
    EXPECT_TRUE(HasColour(book->RenderPage(0, 1.0), QColor(10, 160, 30)));
    // The 1 is the label of the note reference; it joins the word before it without a space.
    EXPECT_TRUE(PageWords(*book, 1).contains("Salt on every stone1.")) << PageWords(*book, 1).toStdString();
    EXPECT_GT(InkShare(book->RenderPage(1, 1.0)), 0.002);
    // The cover takes page 0 but gets no outline entry. Inner starts no page of its own and shares
    // page 2 with Second, its parent. The last entry is the note, whose title is "1".
    EXPECT_EQ(OutlineLines(*book), QStringList({"0:First Tide@1", "0:Second@2", "1:Inner@2", "0:1@3"}));
    const QList<TZMDocLink> notes = book->PageLinks(1);
    ASSERT_EQ(notes.size(), 1);
    EXPECT_EQ(notes[0].Page, 3) << "the note reference leads to the notes";
    const auto metadata = book->Metadata();
    EXPECT_TRUE(metadata.contains(qMakePair(QStringLiteral("Title"), QStringLiteral("Salt Roads"))));
    EXPECT_TRUE(metadata.contains(qMakePair(QStringLiteral("Author"), QStringLiteral("Ilse Marrow"))));
    EXPECT_TRUE(book->Error().isEmpty()) << book->Error().toStdString();
}

TEST(Fb2Reader, LegacyCodePageIsDecoded)
{
    // In windows-1251 each of these four Cyrillic letters is a single byte, and those bytes are
    // not valid UTF-8, so the words match only if the declared encoding is applied. The text is on
    // page 1 because the cover comes first.
    auto book = OpenOk(ZMFb2::Open, Fb2(QStringLiteral("<section><p>\u041C\u043E\u0440\u0435 wide</p></section>"),
                                        QStringLiteral("windows-1251")));
    ASSERT_NE(book, nullptr);
    EXPECT_TRUE(PageWords(*book, 1).contains(QStringLiteral("\u041C\u043E\u0440\u0435 wide")))
        << PageWords(*book, 1).toStdString();
}

// Every name the format goes by reaches the reader through the registry and
// the file on disk; the zipped forms hold the .fb2 inside.
TEST(Fb2Reader, PlainAndZippedFilesOpenByTheirNames)
{
    // ZMOpenDocument finds its reader through the registry, so the formats must be registered
    // before the first call. The tests that call Open directly do not need this.
    ZMRegisterBookDocumentFormats();
    const QByteArray plain = Fb2(Fb2Sections);
    // The text file comes first, so taking the first entry of the archive would not find the book.
    const QByteArray zipped = Zip({{"readme.txt", "x"}, {"book.fb2", plain}});
    struct Case { const char *name; QByteArray data; };
    const Case cases[] = {{"a.fb2", plain}, {"a.fb2.zip", zipped}, {"a.fb2z", zipped}, {"a.zfb2", zipped}};
    for (const Case &c : cases) {
        QString error;
        auto book = ZMOpenDocument(WriteTemp(c.name, c.data), &error);
        ASSERT_NE(book, nullptr) << c.name << ": " << error.toStdString();
        EXPECT_TRUE(PageWords(*book, 1).contains("Salt on")) << c.name;
    }
    QString error;
    // A sound archive without a .fb2 inside is refused, and the message says what was looked for.
    EXPECT_EQ(ZMOpenDocument(WriteTemp("none.fb2.zip", Zip({{"a.txt", "x"}})), &error), nullptr);
    EXPECT_TRUE(error.contains("no .fb2")) << error.toStdString();
    EXPECT_EQ(ZMOpenDocument("/nonexistent/folder/a.epub", &error), nullptr);
    EXPECT_FALSE(error.isEmpty());
}

TEST(Fb2Reader, TruncatedBookOpensWithWhatWasReadAndSaysItIsCut)
{
    const QByteArray whole = Fb2(Fb2Sections);
    // The cut falls just before "Deep water", in the middle of the document, so its closing tags
    // are lost while the first chapter is whole.
    auto book = OpenOk(ZMFb2::Open, whole.left(whole.indexOf("Deep water")));
    ASSERT_NE(book, nullptr);
    EXPECT_TRUE(PageWords(*book, 1).contains("Salt on"));
    EXPECT_TRUE(book->Error().startsWith("FB2 reader: line")) << book->Error().toStdString();

    QString error;
    // Thirty bytes hold no readable content, so here the result is null with a reason, not a
    // partly read book.
    EXPECT_EQ(ZMFb2::Open(whole.left(30), &error), nullptr);
    EXPECT_TRUE(error.startsWith("FB2 reader")) << error.toStdString();
}

} // namespace
