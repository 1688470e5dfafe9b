// Paged documents: the PDF and comic readers on files the test makes, and
// the document frame paging through them, replacing one by another, refusing
// a missing or broken file, and printing to a PDF file.
#include "platform/uPathBytes.h"
#include "viewer/frmDocumentHost.h"
#include "viewer/frmViewer.h"
#include "viewer/uZMViewerDocumentFormats.h"
#include "zmTestEnv.h"

#include <archive.h>
#include <archive_entry.h>

#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

const QColor PageColours[] = {Qt::red, Qt::green, Qt::blue};

// A PDF of three pages, each a coloured block and its number as text.
QString MakePdf(const QString &name)
{
    const QString path = ZMTest::NewTempFolder(QStringLiteral("pdf")) + name;
    QPdfWriter writer(path);
    writer.setResolution(72);
    writer.setPageSize(QPageSize(QPageSize::A5));
    QPainter painter(&writer);
    for (int page = 0; page < 3; ++page) {
        if (page > 0)
            writer.newPage();
        painter.fillRect(QRect(0, 0, 300, 400), PageColours[page]);
        painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 20));
        painter.drawText(QPoint(20, 480), QStringLiteral("Page %1").arg(page + 1));
    }
    return path;
}

QByteArray Png(const QColor &colour, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    image.save(&buffer, "PNG");
    return bytes;
}

// A zip holding the named entries.
QString MakeZip(const QString &path, const QList<QPair<QByteArray, QByteArray>> &entries)
{
    archive *zip = archive_write_new();
    archive_write_set_format_zip(zip);
    archive_write_open_filename(zip, ZMPathToBytes(path).constData());
    for (const auto &[name, bytes] : entries) {
        archive_entry *entry = archive_entry_new();
        archive_entry_set_pathname(entry, name.constData());
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 0644);
        archive_entry_set_size(entry, bytes.size());
        archive_write_header(zip, entry);
        archive_write_data(zip, bytes.constData(), size_t(bytes.size()));
        archive_entry_free(entry);
    }
    archive_write_close(zip);
    archive_write_free(zip);
    return path;
}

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

bool SameColour(const QColor &a, const QColor &b)
{
    return qAbs(a.red() - b.red()) < 40 && qAbs(a.green() - b.green()) < 40 && qAbs(a.blue() - b.blue()) < 40;
}

class DocumentReaders : public ::testing::Test
{
protected:
    void SetUp() override { ZMRegisterViewerDocumentFormats(); }
};

TEST_F(DocumentReaders, APdfGivesItsPagesTextAndPictures)
{
    QString error;
    const std::unique_ptr<TZMDocument> pdf = ZMOpenDocument(ZMPathToBytes(MakePdf("three.PDF")), &error);
    ASSERT_NE(pdf, nullptr) << error.toStdString();
    ASSERT_EQ(pdf->PageCount(), 3);
    EXPECT_NEAR(pdf->PageSize(1).width(), QPageSize(QPageSize::A5).sizePoints().width(), 1.0);
    EXPECT_TRUE(pdf->PageSize(3).isEmpty());
    for (int page = 0; page < 3; ++page) {
        const QImage image = pdf->RenderPage(page, 0.5);
        ASSERT_FALSE(image.isNull()) << page;
        EXPECT_NEAR(image.width(), pdf->PageSize(page).width() * 0.5, 1.0);
        EXPECT_TRUE(SameColour(BlockColour(image), PageColours[page])) << page;
        QString text;
        for (const TZMDocTextBox &box : pdf->PageText(page))
            text += box.Text;
        EXPECT_TRUE(text.contains(QStringLiteral("%1").arg(page + 1))) << text.toStdString();
    }
    EXPECT_TRUE(pdf->RenderPage(7, 1.0).isNull());
    EXPECT_FALSE(pdf->Error().isEmpty());
}

TEST_F(DocumentReaders, AComicsPicturesAreItsPagesInNaturalOrder)
{
    QString error;
    const std::unique_ptr<TZMDocument> comic = ZMOpenDocument(ZMPathToBytes(MakeComic()), &error);
    ASSERT_NE(comic, nullptr) << error.toStdString();
    ASSERT_EQ(comic->PageCount(), 3);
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
    ZMTest::WriteFile(folder + "broken.cbz", "PK\x03\x04 truncated");
    MakeZip(folder + "words.cbz", {{"a.txt", "no pictures"}});
    for (const char *name : {"broken.pdf", "broken.cbz", "words.cbz", "missing.pdf"}) {
        QString error;
        EXPECT_EQ(ZMOpenDocument(ZMPathToBytes(folder + name), &error), nullptr) << name;
        EXPECT_FALSE(error.isEmpty()) << name;
    }
}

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
        QSignalSpy opened(&Host, &TfrmDocumentHost::Opened);
        return Host.open(path) && (opened.count() > 0 || opened.wait(10000));
    }
    QImage ShownPage()
    {
        const int page = Host.CurrentPage();
        QTest::qWaitFor([&] { return !Host.PageImage(page).isNull(); }, 10000);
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
    Host.AdjustWindow();
    EXPECT_LE(ShownPage().height(), Host.ScrollArea()->viewport()->height());

    Host.Continuous();
    ASSERT_TRUE(Host.IsContinuous());
    Host.NextPage();
    Host.NextPage();
    EXPECT_EQ(Host.CurrentPage(), 2);
    EXPECT_TRUE(SameColour(BlockColour(ShownPage()), PageColours[2]));

    ASSERT_TRUE(OpenAndWait(MakeComic()));
    EXPECT_EQ(Host.PageCount(), 3);
    EXPECT_EQ(Host.CurrentPage(), 0);
    EXPECT_TRUE(SameColour(ShownPage().pixelColor(3, 3), Qt::red));
}

TEST_F(DocumentFrame, AMissingOrBrokenFileShowsWhy)
{
    const QString folder = ZMTest::NewTempFolder(QStringLiteral("bad"));
    EXPECT_FALSE(Host.open(folder + "missing.pdf"));
    EXPECT_FALSE(Host.ErrorText().isEmpty());
    EXPECT_FALSE(Host.IsLoaded());

    ZMTest::WriteFile(folder + "broken.pdf", "%PDF-1.4\nnot really\n");
    QSignalSpy failed(&Host, &TfrmDocumentHost::OpenFailed);
    ASSERT_TRUE(Host.open(folder + "broken.pdf"));
    ASSERT_TRUE(failed.wait(10000));
    EXPECT_FALSE(Host.IsLoaded());
    EXPECT_EQ(Host.PageCount(), 0);
    Host.NextPage(); // nothing to page through: no effect
    EXPECT_EQ(Host.CurrentPage(), 0);
}

TEST_F(DocumentFrame, PrintsEveryPageToAPdfFile)
{
    ASSERT_TRUE(OpenAndWait(MakeComic()));
    const QString printed = ZMTest::NewTempFolder(QStringLiteral("print")) + "printed.pdf";
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(printed);
    QSignalSpy done(&Host, &TfrmDocumentHost::Printed);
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
    EXPECT_TRUE(frame.DocumentHost()->IsLoaded() || opened.wait(10000));

    // A name no reader takes is no document; Text shows the same file as text.
    const QString notes = ZMTest::NewTempFolder() + "notes.djvu";
    ZMTest::WriteFile(notes, "plain words");
    ASSERT_TRUE(frame.OpenPath(notes));
    EXPECT_NE(frame.CurrentMode(), vZMmodeSumatra);
    ASSERT_TRUE(frame.OpenPath(MakeComic()));
    EXPECT_EQ(frame.CurrentMode(), vZMmodeSumatra);
    frame.ShowMode(vZMmodeHex);
    EXPECT_EQ(frame.CurrentMode(), vZMmodeHex);
    EXPECT_FALSE(frame.DocumentHost()->IsLoaded()) << "the document is let go";
}

} // namespace
