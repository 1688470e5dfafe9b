// Paged documents: the PDF and comic readers on files the test makes, and
// the document frame paging through them, replacing one by another, refusing
// a missing or broken file, printing to a PDF file, finding and copying text
// in every format, and following links inside a book.
#include "Utils/uSettings.h"
#include "platform/uPathBytes.h"
#include "viewer/frmDocumentHost.h"
#include "viewer/frmViewer.h"
#include "viewer/uDocFlow.h"
#include "viewer/uDocHtmlPart.h"
#include "viewer/uZMViewerDocumentFormats.h"
#include "zmDocFixtures.h"
#include "zmTestEnv.h"

#include <archive.h>
#include <archive_entry.h>

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Indexed by zero-based page number: MakePdf paints block n with colour n, and the tests compare
// page n with the same entry. The order matters, and there must be a colour for each of the three
// pages.
const QColor PageColours[] = {Qt::red, Qt::green, Qt::blue};

// A PDF of three pages, each a coloured block and its number as text.
QString MakePdf(const QString &name)
{
    const QString path = ZMTest::NewTempFolder(QStringLiteral("pdf")) + name;
    QPdfWriter writer(path);
    // At 72 dots per inch one painter unit is one point, so the coordinates below are points. An
    // A5 page is about 420 by 595 of them.
    writer.setResolution(72);
    writer.setPageSize(QPageSize(QPageSize::A5));
    // Declared after the writer, so it is destroyed first. That ends the painting and finishes the
    // PDF before the caller gets the path and opens the file.
    QPainter painter(&writer);
    for (int page = 0; page < 3; ++page) {
        // The writer already has a first page when painting begins. Calling newPage for page 0 as
        // well would leave a blank page in front and make four pages.
        if (page > 0)
            writer.newPage();
        // The block is large enough to hold the point a quarter of the way across and down the
        // page, about (105, 149), which is where BlockColour samples it.
        painter.fillRect(QRect(0, 0, 300, 400), PageColours[page]);
        painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 20));
        // The baseline at 480 lies below the block, which is 400 high, so no glyph disturbs the
        // colour check. The printed number counts from one: page index 2 reads "Page 3".
        painter.drawText(QPoint(20, 480), QStringLiteral("Page %1").arg(page + 1));
    }
    return path;
}

// Encodes a picture of one flat colour in memory. PNG loses nothing, so any pixel can later stand
// for the whole page.
QByteArray Png(const QColor &colour, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // The buffer is not opened beforehand: Qt's image writer opens a closed device for writing by
    // itself.
    image.save(&buffer, "PNG");
    return bytes;
}

// A zip holding the named entries.
QString MakeZip(const QString &path, const QList<QPair<QByteArray, QByteArray>> &entries)
{
    // libarchive wants this order: the format before the file is opened, each entry's header
    // before its data, and close before free. Entries land in the file in the order of the list,
    // which MakeComic relies on to store its pages out of order.
    archive *zip = archive_write_new();
    archive_write_set_format_zip(zip);
    archive_write_open_filename(zip, ZMPathToBytes(path).constData());
    for (const auto &[name, bytes] : entries) {
        archive_entry *entry = archive_entry_new();
        archive_entry_set_pathname(entry, name.constData());
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 0644);
        // The size belongs to the header, so it must be set before the header is written and must
        // match the bytes that follow.
        archive_entry_set_size(entry, bytes.size());
        archive_write_header(zip, entry);
        archive_write_data(zip, bytes.constData(), size_t(bytes.size()));
        archive_entry_free(entry);
    }
    // Closing writes the zip's central directory, without which readers can't list the entries.
    // Freeing then releases the handle.
    archive_write_close(zip);
    archive_write_free(zip);
    return path;
}

// The stored order is blue, green, red, and a plain string sort would give page1, page10, page2,
// so red, blue, green. Only natural order gives red, green, blue, so the colours alone tell which
// order a reader used. The red page is also the only wide one.
QString MakeComic()
{
    // Natural order puts page2 before page10; the text file is no page.
    return MakeZip(ZMTest::NewTempFolder(QStringLiteral("cbz")) + QStringLiteral("story.cbz"),
                   {{"pages/page10.png", Png(Qt::blue, {60, 90})},
                    {"pages/page2.png", Png(Qt::green, {60, 90})},
                    {"info.txt", "not a page"},
                    {"pages/page1.png", Png(Qt::red, {120, 90})}});
}

// The colour in the middle of the page's coloured block.
QColor BlockColour(const QImage &image) { return image.pixelColor(image.width() / 4, image.height() / 4); }

// Allows each channel to be off by up to 39, since rendering may shift a colour slightly. Pure
// red, green and blue differ by 255 in two channels, so they can't be taken for one another.
bool SameColour(const QColor &a, const QColor &b)
{
    return qAbs(a.red() - b.red()) < 40 && qAbs(a.green() - b.green()) < 40 && qAbs(a.blue() - b.blue()) < 40;
}

// GoogleTest builds a new fixture for each test, so the formats are registered again before every
// one of them. The registration therefore has to bear being repeated in one process.
class DocumentReaders : public ::testing::Test
{
protected:
    void SetUp() override { ZMRegisterViewerDocumentFormats(); }
};

TEST_F(DocumentReaders, APdfGivesItsPagesTextAndPictures)
{
    QString error;
    // The upper-case suffix is deliberate input: the file has to open whatever the case of its
    // extension.
    const std::unique_ptr<TZMDocument> pdf = ZMOpenDocument(ZMPathToBytes(MakePdf("three.PDF")), &error);
    ASSERT_NE(pdf, nullptr) << error.toStdString();
    ASSERT_EQ(pdf->PageCount(), 3);
    EXPECT_NEAR(pdf->PageSize(1).width(), QPageSize(QPageSize::A5).sizePoints().width(), 1.0);
    // Pages count from 0, so 3 is one past the last. Asking for its size must give an empty size.
    EXPECT_TRUE(pdf->PageSize(3).isEmpty());
    for (int page = 0; page < 3; ++page) {
        const QImage image = pdf->RenderPage(page, 0.5);
        ASSERT_FALSE(image.isNull()) << page;
        EXPECT_NEAR(image.width(), pdf->PageSize(page).width() * 0.5, 1.0);
        EXPECT_TRUE(SameColour(BlockColour(image), PageColours[page])) << page;
        QString text;
        // A page's text may come in several boxes, and they are joined here without spaces. The
        // check below therefore looks only for the page's digit, not for the whole "Page 1".
        for (const TZMDocTextBox &box : pdf->PageText(page))
            text += box.Text;
        EXPECT_TRUE(text.contains(QStringLiteral("%1").arg(page + 1))) << text.toStdString();
    }
    // A page out of range gives a null image, and the document must also keep a reason that Error
    // returns.
    EXPECT_TRUE(pdf->RenderPage(7, 1.0).isNull());
    EXPECT_FALSE(pdf->Error().isEmpty());
}

TEST_F(DocumentReaders, AComicsPicturesAreItsPagesInNaturalOrder)
{
    QString error;
    const std::unique_ptr<TZMDocument> comic = ZMOpenDocument(ZMPathToBytes(MakeComic()), &error);
    ASSERT_NE(comic, nullptr) << error.toStdString();
    ASSERT_EQ(comic->PageCount(), 3);
    // One pixel of the picture is one unit of page size, so the first page in natural order
    // measures 120 by 90. At scale 2.0 below it renders as 240 by 180.
    EXPECT_EQ(comic->PageSize(0), QSizeF(120, 90));
    const QColor expected[] = {Qt::red, Qt::green, Qt::blue};
    for (int page = 0; page < 3; ++page) {
        const QImage image = comic->RenderPage(page, 2.0);
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), (comic->PageSize(page) * 2).toSize());
        EXPECT_TRUE(SameColour(image.pixelColor(5, 5), expected[page])) << page;
    }
}

TEST_F(DocumentReaders, WhatNoReaderCanReadIsRefusedWithAReason)
{
    const QString folder = ZMTest::NewTempFolder(QStringLiteral("bad"));
    ZMTest::WriteFile(folder + "broken.pdf", "%PDF-1.4\nnot really\n");
    // Only the four signature bytes of a zip entry are right, the rest is no archive. The space
    // after \x04 also ends the escape, as a hex digit there would be read as part of it.
    ZMTest::WriteFile(folder + "broken.cbz", "PK\x03\x04 truncated");
    // A sound zip, but with no picture in it: a comic without pages is refused like a damaged one.
    MakeZip(folder + "words.cbz", {{"a.txt", "no pictures"}});
    for (const char *name : {"broken.pdf", "broken.cbz", "words.cbz", "missing.pdf"}) {
        // A fresh string for each file, so the reason given for one can't satisfy the check for
        // the next.
        QString error;
        EXPECT_EQ(ZMOpenDocument(ZMPathToBytes(folder + name), &error), nullptr) << name;
        EXPECT_FALSE(error.isEmpty()) << name;
    }
}

// Adds a visible document frame of a known size to the registered formats. The base SetUp runs
// first, so the readers are in place before a test opens anything. The size matters because the
// tests compare page pictures with the viewport.
class DocumentFrame : public DocumentReaders
{
protected:
    void SetUp() override
    {
        DocumentReaders::SetUp();
        Host.resize(500, 700);
        Host.show();
    }
    bool OpenAndWait(const QString &path)
    {
        // The spy must exist before open is called, as Opened may be emitted during the call. wait
        // only notices signals that arrive while it runs, hence the count is looked at first. The
        // result is false when open refuses the file or nothing comes within ten seconds.
        QSignalSpy opened(&Host, &TfrmDocumentHost::Opened);
        return Host.open(path) && (opened.count() > 0 || opened.wait(10000));
    }
    QImage ShownPage()
    {
        const int page = Host.CurrentPage();
        // Pictures arrive while the event loop runs, so this spins it until the page has one. It
        // is an EXPECT because a GoogleTest ASSERT can't be used in a function that returns a
        // value; after a time-out the test has failed and a null image is returned.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !Host.PageImage(page).isNull(); }, 10000));
        return Host.PageImage(page);
    }
    TfrmDocumentHost Host;
};

TEST_F(DocumentFrame, PagesThroughAPdfAndReplacesItByAComic)
{
    ASSERT_TRUE(OpenAndWait(MakePdf("three.pdf")));
    ASSERT_EQ(Host.PageCount(), 3);
    EXPECT_TRUE(SameColour(BlockColour(ShownPage()), PageColours[0]));
    const int order[] = {1, 2, 2, 1, 0, 0}; // next, next, next (stays), previous, previous, previous (stays)
    for (int step = 0; step < 6; ++step) {
        if (step < 3)
            Host.NextPage();
        else
            Host.PrevPage();
        ASSERT_EQ(Host.CurrentPage(), order[step]) << step;
        EXPECT_TRUE(SameColour(BlockColour(ShownPage()), PageColours[order[step]])) << step;
    }
    // The page fits the window's width, or all of it after AdjustWindow.
    EXPECT_NEAR(ShownPage().width(), Host.ScrollArea()->viewport()->width(), 60);
    // A window lower than the page scrolls down, never sideways.
    Host.resize(500, 300);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Host.ScrollArea()->verticalScrollBar()->isVisible(); }, 5000));
    // The scroll bar's appearance narrows the viewport and may cause another layout. The absence
    // of the horizontal bar can't be waited for, so the layout gets a moment to settle before it
    // is checked.
    QTest::qWait(50);
    EXPECT_FALSE(Host.ScrollArea()->horizontalScrollBar()->isVisible());
    EXPECT_NEAR(ShownPage().width(), Host.ScrollArea()->viewport()->width(), 60);
    Host.AdjustWindow();
    EXPECT_LE(ShownPage().height(), Host.ScrollArea()->viewport()->height());
    Host.resize(500, 700);

    Host.Continuous();
    ASSERT_TRUE(Host.IsContinuous());
    // The paging above ended on page 0, so two steps lead to page 2, the last one.
    Host.NextPage();
    Host.NextPage();
    EXPECT_EQ(Host.CurrentPage(), 2);
    EXPECT_TRUE(SameColour(BlockColour(ShownPage()), PageColours[2]));

    ASSERT_TRUE(OpenAndWait(MakeComic()));
    EXPECT_EQ(Host.PageCount(), 3);
    // The PDF was left on page 2, so a new document must start again at its first page.
    EXPECT_EQ(Host.CurrentPage(), 0);
    EXPECT_TRUE(SameColour(ShownPage().pixelColor(3, 3), Qt::red));
}

// A document opens in the display mode the options chose: the continuous
// ones show the pages one under another, the others page by page.
TEST_F(DocumentFrame, ADocumentOpensInTheDisplayModeOfTheOptions)
{
    // The setting is shared by the whole process. Its value is kept here and put back after the
    // loop, so later tests don't open their documents in the last mode tried.
    const int saved = ZMSettings::SumatraPDFDefaultDisplayMode;
    const QString pdf = MakePdf("modes.pdf");
    // The same file is opened anew for each mode in the same frame, so the mode has to be taken up
    // at opening. The final 0 comes after a continuous mode to show that the frame also goes back
    // to single pages.
    const struct
    {
        int Mode;
        bool Continuous;
    } cases[] = {{0, false}, {1, false}, {3, false}, {4, true}, {6, true}, {0, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Mode);
        ZMSettings::SumatraPDFDefaultDisplayMode = c.Mode;
        ASSERT_TRUE(OpenAndWait(pdf));
        EXPECT_EQ(Host.IsContinuous(), c.Continuous);
    }
    ZMSettings::SumatraPDFDefaultDisplayMode = saved;
}

TEST_F(DocumentFrame, AMissingOrBrokenFileShowsWhy)
{
    const QString folder = ZMTest::NewTempFolder(QStringLiteral("bad"));
    EXPECT_FALSE(Host.open(folder + "missing.pdf"));
    EXPECT_FALSE(Host.ErrorText().isEmpty());
    EXPECT_FALSE(Host.IsLoaded());

    ZMTest::WriteFile(folder + "broken.pdf", "%PDF-1.4\nnot really\n");
    QSignalSpy failed(&Host, &TfrmDocumentHost::OpenFailed);
    // Unlike a missing file, which open refuses at once, a broken one is accepted here and fails
    // later through OpenFailed. The wait below has no count check, so it relies on the signal
    // coming after open has returned.
    ASSERT_TRUE(Host.open(folder + "broken.pdf"));
    ASSERT_TRUE(failed.wait(10000));
    EXPECT_FALSE(Host.IsLoaded());
    EXPECT_EQ(Host.PageCount(), 0);
    Host.NextPage(); // nothing to page through: no effect
    EXPECT_EQ(Host.CurrentPage(), 0);
    // The view modes too wait for a document: the next one opens as before.
    Host.resize(500, 300); // a whole page would be far narrower than the window here
    Host.Continuous();
    Host.AdjustWindow();
    EXPECT_FALSE(Host.IsContinuous());
    ASSERT_TRUE(OpenAndWait(MakePdf("after.pdf")));
    EXPECT_FALSE(Host.IsContinuous());
    // In a window 300 high a whole A5 page would be only about 300 * 420 / 595 = 212 pixels wide.
    // That is far outside the tolerance of 60 around a viewport nearly 500 wide, so the two fits
    // can't be confused.
    EXPECT_NEAR(ShownPage().width(), Host.ScrollArea()->viewport()->width(), 60); // the width, not the whole page
}

TEST_F(DocumentFrame, PrintsEveryPageToAPdfFile)
{
    ASSERT_TRUE(OpenAndWait(MakeComic()));
    const QString printed = ZMTest::NewTempFolder(QStringLiteral("print")) + "printed.pdf";
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(printed);
    QSignalSpy done(&Host, &TfrmDocumentHost::Printed);
    // The printer's ownership passes to the frame, so it must be fully set up before this call and
    // not touched after it. The end is reported by Printed, with success first and a message
    // second.
    Host.PrintTo(std::move(printer));
    ASSERT_TRUE(done.wait(20000));
    EXPECT_TRUE(done.first().at(0).toBool()) << done.first().at(1).toString().toStdString();

    QString error;
    const std::unique_ptr<TZMDocument> pdf = ZMOpenDocument(ZMPathToBytes(printed), &error);
    ASSERT_NE(pdf, nullptr) << error.toStdString();
    ASSERT_EQ(pdf->PageCount(), 3);
    const QColor expected[] = {Qt::red, Qt::green, Qt::blue};
    for (int page = 0; page < 3; ++page) {
        const QImage image = pdf->RenderPage(page, 0.3);
        // Ten pixels down at scale 0.3 is about 33 points below the top edge. The middle of the
        // width meets both the wide first picture and the two narrow ones, so one sampling point
        // serves all pages.
        EXPECT_TRUE(SameColour(image.pixelColor(image.width() / 2, 10), expected[page])) << page;
    }
}

TEST_F(DocumentReaders, TheViewerShowsDocumentsInTheDocumentMode)
{
    TFrmViewer frame;
    frame.resize(700, 600);
    frame.show();
    ASSERT_TRUE(frame.OpenPath(MakePdf("a.pdf")));
    EXPECT_EQ(frame.CurrentMode(), vZMmodeSumatra);
    EXPECT_EQ(frame.CurrentViewer(), frame.DocumentHost());
    QSignalSpy opened(frame.DocumentHost(), &TfrmDocumentHost::Opened);
    // This spy was made after OpenPath, so Opened may already have been emitted. IsLoaded is asked
    // first and the wait only runs when the document isn't there yet.
    EXPECT_TRUE(frame.DocumentHost()->IsLoaded() || opened.wait(10000));

    // A file its reader refuses stays in the Document mode and says why, never a blank page.
    const QString notes = ZMTest::NewTempFolder() + "notes.djvu";
    ZMTest::WriteFile(notes, "plain words");
    QSignalSpy failed(frame.DocumentHost(), &TfrmDocumentHost::OpenFailed);
    // OpenPath succeeds even though the reader will refuse the content: the suffix leads to the
    // Document mode, and the failure shows there as the error text.
    ASSERT_TRUE(frame.OpenPath(notes));
    EXPECT_EQ(frame.CurrentMode(), vZMmodeSumatra);
    EXPECT_TRUE(!frame.DocumentHost()->ErrorText().isEmpty() || failed.wait(10000));
    EXPECT_FALSE(frame.DocumentHost()->IsLoaded());
    EXPECT_TRUE(frame.DocumentHost()->ErrorText().contains(QStringLiteral("DjVu"), Qt::CaseInsensitive))
        << frame.DocumentHost()->ErrorText().toStdString();
    ASSERT_TRUE(frame.OpenPath(MakeComic()));
    EXPECT_EQ(frame.CurrentMode(), vZMmodeSumatra);
    frame.ShowMode(vZMmodeHex);
    EXPECT_EQ(frame.CurrentMode(), vZMmodeHex);
    EXPECT_FALSE(frame.DocumentHost()->IsLoaded()) << "the document is let go";
}

// --- finding, copying, links ---------------------------------------------------

class DocumentText : public DocumentFrame
{
protected:
    // Find's answer: found, wrapped.
    std::pair<bool, bool> FindAndWait(const QString &value, bool backward = false, bool caseSensitive = false,
                                      bool wholeWord = false)
    {
        QSignalSpy result(&Host, &TfrmDocumentHost::FindResult);
        Host.Find(value, backward, caseSensitive, wholeWord);
        // The answer may come inside Find or later from the event loop, and both are covered. No
        // answer within 20 seconds reads as neither found nor wrapped.
        if (result.isEmpty() && !result.wait(20000))
            return {false, false};
        return {result.first().at(0).toBool(), result.first().at(1).toBool()};
    }
    // The words and links of the page shown have come with its picture.
    void ShowPageAndWait(int page)
    {
        // Goes forward only, and the page must exist: NextPage stays on the last page, so a number
        // beyond it would keep this loop running for ever.
        while (Host.CurrentPage() < page)
            Host.NextPage();
        ShownPage();
    }
    QPoint PixelOf(int page, const QPointF &point)
    {
        // Turns a point in page units into a pixel of the scrolled widget. With the page's corner
        // at (10, 20) and a scale of 2, the point (30, 40) becomes (70, 100).
        return Host.PageRect(page).topLeft() + (point * Host.Scale()).toPoint();
    }
};

// Every format with text: a phrase of its first page with text, and one of
// a later page, which the search moves to.
TEST_F(DocumentText, FindsAndCopiesAPhraseInEveryFormatAndMovesToItsPage)
{
    using namespace ZMDocTest;
    // The tag splits the phrase "bold words", so finding it shows that a match can run across a
    // change of style. The page break puts "Next page." on page 1.
    const QByteArray mobiHtml = "<html><body><p>Mobi <b>bold</b> words.</p><mbp:pagebreak/><p>Next page.</p></body></html>";
    // The phrase searched for is "Tide falls", so the search must pass over the first "Tide",
    // which is followed by another word.
    const QByteArray palmText = "Tide rises. Tide falls.";
    QString djvuFolder;
    MakeDjvu(&djvuFolder);
    struct Case
    {
        QString path;
        int firstPage;
        QString first;
        // -1 marks a file with no second phrase to look for; the loop then goes on to the next
        // case.
        int laterPage;
        QString later;
    };
    const Case cases[] = {
        {MakePdf("three.pdf"), 0, "Page 1", 2, "Page 3"},
        {djvuFolder + "book.djvu", 0, "Lantern keeper", -1, {}},
        {QString::fromUtf8(WriteTemp("charts.xps", MakeXps())), 0, "Harbour lights", -1, {}},
        {QString::fromUtf8(WriteTemp("book.epub", Epub("<p>Alpha boats rest.</p>"))), 0, "Alpha boats", 2,
         "keeper waits"},
        {QString::fromUtf8(WriteTemp("book.fb2", Fb2(Fb2Sections))), 1, "every stone", 2, "Deep water"},
        {QString::fromUtf8(WriteTemp("tools.chm", HelpFixture())), 0, "Spades dig", 1, "Blades cut"},
        {QString::fromUtf8(WriteTemp("book.mobi", PalmDatabase("BOOKMOBI", 1, {mobiHtml}, mobiHtml.size()))), 0,
         "bold words", 1, "Next page"},
        {QString::fromUtf8(WriteTemp("log.pdb", PalmDatabase("TEXtREAd", 1, {palmText}, palmText.size()))), 0,
         "Tide falls", -1, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        ASSERT_TRUE(OpenAndWait(c.path));
        // The query is in lower case while the expected selection keeps the document's capitals.
        // So the search ignores case by default, and the selected text comes from the page, not
        // from the query.
        const auto [found, wrapped] = FindAndWait(c.first.toLower());
        ASSERT_TRUE(found);
        EXPECT_FALSE(wrapped);
        EXPECT_EQ(Host.CurrentPage(), c.firstPage);
        EXPECT_EQ(Host.MarkedPage(), c.firstPage);
        EXPECT_EQ(Host.SelectedText(), c.first);
        ASSERT_FALSE(Host.MarkedBoxes().isEmpty());
        // PageRect is in pixels and the marked boxes are in page units, so the size is divided by
        // the scale before they are compared. One unit of slack on each side allows for rounding.
        const QRectF page(QPointF(0, 0), Host.PageRect(c.firstPage).size() / Host.Scale());
        for (const QRectF &box : Host.MarkedBoxes())
            EXPECT_TRUE(page.adjusted(-1, -1, 1, 1).contains(box)) << "the mark lies on its page";
        Host.CopySelection();
        EXPECT_EQ(QApplication::clipboard()->text(), c.first);
        if (c.laterPage < 0)
            continue;
        EXPECT_TRUE(FindAndWait(c.later).first);
        EXPECT_EQ(Host.CurrentPage(), c.laterPage);
        EXPECT_EQ(Host.SelectedText(), c.later);
    }
    // A comic has pictures only: nothing to find, and nothing marked.
    ASSERT_TRUE(OpenAndWait(MakeComic()));
    // The word does occur in the names of the comic's entries, but those are not text of its
    // pages.
    EXPECT_FALSE(FindAndWait("page").first);
    EXPECT_EQ(Host.MarkedPage(), -1);
}

TEST_F(DocumentText, FindsOnAndOnRoundTheDocumentAndMarksTheMatch)
{
    ASSERT_TRUE(OpenAndWait(MakePdf("three.pdf")));
    Host.Continuous();
    // Forward from the first page, round to it again; then backward.
    const struct
    {
        bool backward;
        int page;
        bool wrapped;
    } steps[] = {{false, 0, false}, {false, 1, false}, {false, 2, false}, {false, 0, true},
                 {true, 2, true},   {true, 1, false}};
    // The word stands once on each page, so each search moves by one page. Forward goes 0, 1, 2
    // and wraps to 0; backward from there wraps to 2 and then reaches 1 without wrapping.
    for (const auto &step : steps) {
        const auto [found, wrapped] = FindAndWait("page", step.backward);
        ASSERT_TRUE(found);
        EXPECT_EQ(Host.CurrentPage(), step.page);
        EXPECT_EQ(wrapped, step.wrapped) << step.page;
    }
    EXPECT_FALSE(FindAndWait("PAGE", false, true).first) << "case matters when asked";
    EXPECT_FALSE(FindAndWait("Pag", false, false, true).first) << "whole words when asked";
    const auto [found, wrapped] = FindAndWait("lighthouse");
    EXPECT_FALSE(found);
    EXPECT_TRUE(wrapped) << "it went round the whole document";

    // The match is shown in view, tinted over the page's picture.
    ASSERT_TRUE(FindAndWait("Page 3").first);
    ShownPage();
    QRectF marked;
    // A match may be made up of several boxes, so they are united to get the centre of the whole
    // mark.
    for (const QRectF &box : Host.MarkedBoxes())
        marked |= box;
    const QPoint centre = PixelOf(2, marked.center());
    // The viewport's corner is mapped into the scrolled widget, which gives the part in view in
    // the same coordinates as PixelOf. Scrolled down by 800 pixels, the view starts at (0, 800).
    const QRect view(Host.ScrollArea()->widget()->mapFrom(Host.ScrollArea()->viewport(), QPoint(0, 0)),
                     Host.ScrollArea()->viewport()->size());
    EXPECT_TRUE(view.contains(centre));
    const QImage shown = Host.ScrollArea()->widget()->grab().toImage();
    // The page's own picture tells paper from glyph: a gray value above 200 counts as paper. The
    // same spot is then read from the grabbed widget, where plain white would have a lightness of
    // 255 and fail the check. If no paper is near, the centre itself is used.
    QPoint ink = centre;
    for (int dx = -20; dx <= 20; ++dx) // a pixel of the page's background near the centre, not a glyph
        if (qGray(Host.PageImage(2).pixel(centre - Host.PageRect(2).topLeft() + QPoint(dx, 0))) > 200) {
            ink = centre + QPoint(dx, 0);
            break;
        }
    const QColor tinted = shown.pixelColor(ink);
    EXPECT_LT(tinted.lightness(), 240) << "the white page is tinted where the match is";
}

// A picture whose source lies outside the book is left out of the page.
TEST(HtmlPart, PicturesOnlyFromInsideTheBook)
{
    const auto inside = [](const QString &part) { return part == QLatin1String("pic.png"); };
    // Of the three pictures, one has a source that climbs out of the book, one is known to the
    // callback and one has no source. Only the second may stay, with its source rewritten to the
    // form ImageSource gives.
    const QString html = ZMHtmlPart::ToHtml(QStringLiteral("<p>Map <img src=\"../../etc/x.png\" alt=\"x\"> "
                                                           "<img src=\"pic.png\"><img alt=\"none\"></p>"),
                                            QStringLiteral("topic.html"), inside);
    EXPECT_EQ(html.count(QLatin1String("<img")), 1) << html.toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral("<img src=\"%1\"").arg(ZMFlow::ImageSource("pic.png")))) << html.toStdString();
}

TEST_F(DocumentText, AMouseDragSelectsWordsToCopy)
{
    QString folder;
    ZMDocTest::MakeDjvu(&folder);
    ASSERT_TRUE(OpenAndWait(folder + "book.djvu"));
    ShowPageAndWait(0);
    QString error;
    // The file is opened a second time beside the frame, just to learn where its words lie. The
    // boxes are in page units, which PixelOf turns into positions for the mouse.
    auto djvu = ZMOpenDocument(ZMPathToBytes(folder + "book.djvu"), &error);
    ASSERT_NE(djvu, nullptr);
    const QList<TZMDocTextBox> words = djvu->PageText(0);
    ASSERT_EQ(words.size(), 2);
    QWidget *pages = Host.ScrollArea()->widget();
    QTest::mousePress(pages, Qt::LeftButton, {}, PixelOf(0, words[0].Box.center()));
    // Built by hand so that the left button counts as held: no button caused the event, but the
    // left one is down. That is what makes the move a drag between the press and the release.
    QMouseEvent move(QEvent::MouseMove, PixelOf(0, words[1].Box.center()), pages->mapToGlobal(PixelOf(0, words[1].Box.center())),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(pages, &move);
    QTest::mouseRelease(pages, Qt::LeftButton, {}, PixelOf(0, words[1].Box.center()));
    EXPECT_EQ(Host.SelectedText(), "Lantern keeper");
    // A click elsewhere lets the selection go; Select all takes the page.
    QTest::mouseClick(pages, Qt::LeftButton, {}, Host.PageRect(0).topLeft() - QPoint(2, 2));
    // The click landed two pixels outside the page's top left corner, so it hit no word.
    EXPECT_TRUE(Host.SelectedText().isEmpty());
    Host.SelectAll();
    EXPECT_EQ(Host.SelectedText(), "Lantern keeper");
}

// A link inside a book leads to its page; nothing else moves.
TEST_F(DocumentText, AClickOnALinkGoesToItsPage)
{
    struct Case
    {
        QByteArray path;
        // The page that holds the link and the page it leads to, both counted from 0. The target
        // always differs from the page, so a link that does nothing is noticed.
        int page;
        int target;
    };
    const Case cases[] = {
        {ZMDocTest::WriteTemp("book.epub", ZMDocTest::Epub("<p>Alpha.</p>")), 1, 2},
        {ZMDocTest::WriteTemp("tools.chm", ZMDocTest::HelpFixture()), 0, 1},
        {ZMDocTest::WriteTemp("book.fb2", ZMDocTest::Fb2(ZMDocTest::Fb2Sections)), 1, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        QString error;
        auto book = ZMOpenDocument(c.path, &error);
        ASSERT_NE(book, nullptr) << error.toStdString();
        const QList<TZMDocLink> links = book->PageLinks(c.page);
        ASSERT_FALSE(links.isEmpty());
        ASSERT_TRUE(OpenAndWait(QString::fromUtf8(c.path)));
        ShowPageAndWait(c.page);
        QWidget *pages = Host.ScrollArea()->widget();
        // A press beside the link and a release on it follow nothing.
        QTest::mousePress(pages, Qt::LeftButton, {}, PixelOf(c.page, links[0].Box.bottomRight() + QPointF(0, 40)));
        QTest::mouseRelease(pages, Qt::LeftButton, {}, PixelOf(c.page, links[0].Box.center()));
        EXPECT_EQ(Host.CurrentPage(), c.page);
        QTest::mouseClick(pages, Qt::LeftButton, {}, PixelOf(c.page, links[0].Box.center()));
        // Checked without waiting, so the jump has to happen while the click is being handled.
        EXPECT_EQ(Host.CurrentPage(), c.target);
    }
}

// The viewer's own search and copy reach the document's pages.
TEST_F(DocumentReaders, TheViewersSearchAndCopyWorkOnADocument)
{
    TFrmViewer frame;
    frame.resize(700, 600);
    frame.show();
    ASSERT_TRUE(frame.OpenPath(QString::fromUtf8(ZMDocTest::WriteTemp("tools.chm", ZMDocTest::HelpFixture()))));
    TfrmDocumentHost *host = frame.DocumentHost();
    QSignalSpy opened(host, &TfrmDocumentHost::Opened);
    ASSERT_TRUE(host->IsLoaded() || opened.wait(10000));
    QSignalSpy found(host, &TfrmDocumentHost::FindResult);
    // Stores the phrase and its options in the viewer; FindNext then searches with them, as no
    // phrase is passed to it.
    frame.SetLastSearch(false, false, false, QStringLiteral("twigs"));
    frame.FindNext();
    // The spy was set up before FindNext, but wait sees only what comes while it runs. The test
    // therefore counts on the result arriving from the event loop after FindNext has returned.
    ASSERT_TRUE(found.wait(10000));
    EXPECT_TRUE(found.first().at(0).toBool());
    EXPECT_EQ(host->CurrentPage(), 1);
    frame.CopySelection();
    EXPECT_EQ(QApplication::clipboard()->text(), "twigs");
}

} // namespace
