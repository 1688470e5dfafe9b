// PalmDOC books built here: stored and compressed text records, the code
// page, and the ways a damaged database is refused.
#include "viewer/uDocBookFormats.h"
#include "viewer/uDocPalm.h"
#include "zmDocFixtures.h"


#include <gtest/gtest.h>

using namespace ZMDocTest;

namespace {

TEST(PalmDocReader, StoredAndCompressedRecordsReadAlike)
{
    const QByteArray text = "Tide rises.\r\nTide falls \x93softly\x94.";
    // "Tide rises.\r\n" literally; "Tide" copied from 13 back; " f" as one
    // byte; "alls "; each code-page byte in a literal run of one.
    const int copy = (13 << 3) | (4 - 3);
    // copy is (13 << 3) | 1 = 105, so the pair goes out as 0x80 0x69: the top two bits mark a
    // copy, the next eleven hold the distance and the low three the length less three. 'f' ^ 0x80
    // sets the high bit, which reads back as a blank and the letter.
    const QByteArray compressed = QByteArray("Tide rises.\r\n") + char(0x80 | (copy >> 8)) + char(copy & 0xFF)
                                  + char('f' ^ 0x80) + "alls " + QByteArray("\x01\x93", 2) + "softly"
                                  + QByteArray("\x01\x94", 2) + ".";
    QByteArray decompressed;
    ASSERT_TRUE(ZMPalm::Decompress(compressed, 4096, decompressed));
    EXPECT_EQ(decompressed, text);

    // The stored book is split after 20 bytes, between "Tide fa" and "lls", so its two records
    // must be joined with nothing added. Type 1 means stored and 2 compressed; the length passed
    // is that of the plain text in both.
    for (const QByteArray &book : {PalmDatabase("TEXtREAd", 1, {text.left(20), text.mid(20)}, text.size()),
                                   PalmDatabase("TEXtREAd", 2, {compressed}, text.size())}) {
        QString error;
        auto document = ZMPalm::Open(book, &error);
        ASSERT_NE(document, nullptr) << error.toStdString();
        EXPECT_EQ(document->PageCount(), 1);
        EXPECT_EQ(PageWords(*document, 0), QStringLiteral("Tide rises. Tide falls \u201Csoftly\u201D."));
        EXPECT_GT(InkShare(document->RenderPage(0, 1.0)), 0.001);
        EXPECT_TRUE(document->Metadata().contains(qMakePair(QStringLiteral("Title"), QStringLiteral("Harbour \u201Clog\u201D"))));
    }
}

TEST(PalmDocReader, DamagedDatabasesAreRefusedWithTheReason)
{
    const QByteArray good = PalmDatabase("TEXtREAd", 1, {"Some text."}, 10);
    QByteArray recordOutside = good;
    // The database header takes 78 bytes and each entry of the record list 8, so this overwrites
    // the offset of record 1, the first one with text. 900000 lies far past the end of this small
    // file.
    recordOutside.replace(78 + 8, 4, Be32(900000));
    struct Case { const char *what; QByteArray data; const char *reason; };
    // 60 bytes end inside the 78-byte header; 80 leave two bytes of the record list. 0x80 0x41
    // asks for four bytes from 8 back while nothing is written yet. 0x08 announces eight literal
    // bytes but two follow; its string is split because "a" and "b" would otherwise count as hex
    // digits of the escape.
    const Case cases[] = {
        {"too short", good.left(60), "too short"},
        {"a record list longer than the file", good.left(80), "record list"},
        {"a record reaching beyond the end", recordOutside, "damaged"},
        {"another database type", PalmDatabase("DATAappl", 1, {"x"}, 1), "not a PalmDOC"},
        {"unknown compression", PalmDatabase("TEXtREAd", 17480, {"x"}, 1), "compression 17480"},
        {"a copy from before the text", PalmDatabase("TEXtREAd", 2, {QByteArray("\x80\x41", 2)}, 3), "damaged"},
        {"a literal run past the record", PalmDatabase("TEXtREAd", 2, {QByteArray("\x08" "ab", 3)}, 3), "damaged"},
    };
    for (const Case &c : cases) {
        QString error;
        EXPECT_EQ(ZMPalm::Open(c.data, &error), nullptr) << c.what;
        EXPECT_TRUE(error.startsWith("PalmDOC reader") && error.contains(QLatin1String(c.reason)))
            << c.what << ": " << error.toStdString();
    }
    QByteArray endless;
    // Each 'a' stands for itself, so 5000 bytes would come out where 4096 are allowed.
    EXPECT_FALSE(ZMPalm::Decompress(QByteArray(5000, 'a'), 4096, endless)) << "more out than a record may give";
}

// .pdb and .prc hold PalmDOC text or Mobipocket books; the file's type
// decides which reader takes it. A Mobipocket book's HTML goes through
// libmobi and keeps no picture from outside the book.
TEST(PalmDocReader, DatabaseNamesGoToTheReaderOfTheirType)
{
    ZMRegisterBookDocumentFormats();
    QString error;
    auto text = ZMOpenDocument(WriteTemp("log.prc", PalmDatabase("TEXtREAd", 1, {"Logbook <b>x</b>"}, 16)), &error);
    ASSERT_NE(text, nullptr) << error.toStdString();
    EXPECT_EQ(PageWords(*text, 0), "Logbook <b>x</b>") << "PalmDOC is plain text";

    const QByteArray html = "<html><body><p>Mobi <b>bold</b> words.</p><img src=\"../../../red.png\"/>"
                            "<mbp:pagebreak/><p>Next page.</p></body></html>";
    const QByteArray mobi = PalmDatabase("BOOKMOBI", 1, {html}, html.size());
    for (const char *name : {"book.mobi", "book.pdb", "book.azw"}) {
        auto book = ZMOpenDocument(WriteTemp(name, mobi), &error);
        ASSERT_NE(book, nullptr) << name << ": " << error.toStdString();
        EXPECT_EQ(book->PageCount(), 2) << name;
        EXPECT_EQ(PageWords(*book, 0), "Mobi bold words.") << name;
        EXPECT_EQ(PageWords(*book, 1), "Next page.") << name;
    }
    // 70 bytes still hold the type, at 60 to 67, but not the whole header.
    EXPECT_EQ(ZMOpenDocument(WriteTemp("cut.mobi", mobi.left(70)), &error), nullptr);
    EXPECT_TRUE(error.startsWith("libmobi")) << error.toStdString();
}

} // namespace
