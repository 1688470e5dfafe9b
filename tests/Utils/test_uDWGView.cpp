// Drawing previews: version labels, the bitmap made of the preview entry, and
// crafted files whose offsets, sizes and counts lie.
#include "Utils/uDWGView.h"
#include "Utils/uThumbnails.h"
#include "zmDwgFixture.h"
#include "zmTestEnv.h"

#include <QBuffer>
#include <QtEndian>
#include <gtest/gtest.h>

using namespace ZMDwgFixture;

namespace {

// Reads a drawing held in memory. QBuffer needs a byte array it may modify, hence the copy of the
// constant argument.
TDWGPreview ReadBytes(const QByteArray &Data)
{
    QByteArray copy = Data;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    return DWG::Read(buffer);
}

} // namespace

TEST(DWGView, EightBitPreviewWithoutUsedCountGetsTheFullColourTable)
{
    TBitmapLayout layout;
    layout.Pixels = EightBitPixels(4, 4);
    const QByteArray entry = BitmapEntry(layout);
    // An entry of another type comes first, so the reader has to walk the directory to find type
    // 2, the bitmap.
    QByteArray data = Drawing("AC1015", {{1, "other"}, {2, entry}});
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    // Searching for the entry's own bytes gives its offset without repeating the layout of the
    // drawing's header here.
    const qint64 start = data.indexOf(entry);
    const QByteArray bmp = DWG::PreviewBitmapFile(buffer, start, entry.size());
    // The entry is stored without the 14-byte file header that a BMP file needs, so exactly that
    // much is added in front.
    ASSERT_EQ(bmp.size(), entry.size() + 14);
    EXPECT_EQ(bmp.left(2), "BM");
    EXPECT_EQ(qFromLittleEndian<quint32>(bmp.constData() + 2), quint32(entry.size() + 14));
    // The pixel offset is 14 for the file header, 40 for the bitmap header and 256 * 4 = 1024 for
    // the colours: 1078. A used count of zero has to be taken as all 256 colours, or the pixels
    // would be sought too early.
    EXPECT_EQ(qFromLittleEndian<quint32>(bmp.constData() + 10), 1078u);

    const TDWGPreview preview = ReadBytes(data);
    EXPECT_EQ(preview.Version, "AC1015");
    ASSERT_EQ(preview.Preview.size(), QSize(4, 4));
    // Bottom-up rows: the first stored row is the picture's last.
    EXPECT_EQ(qGray(preview.Preview.pixel(2, 3)), 2);
    // The top row was stored last, as row 3, and its pixel in column 1 has the value 3 * 16 + 1 =
    // 49.
    EXPECT_EQ(qGray(preview.Preview.pixel(1, 0)), 3 * 16 + 1);
}

TEST(DWGView, VersionLabelsAndTheFileSetterFeedTheReceivers)
{
    // The last two rows cover a signature not in the table and an empty one: both get the bare
    // product name.
    const QList<QPair<const char *, const char *>> labels{
        {"AC1009", "AutoCAD R12"},       {"AC1012", "AutoCAD R13 - > R2000"},
        {"AC1014", "AutoCAD R14 - > R2000"}, {"AC1015", "AutoCAD R2000"},
        {"AC1018", "AutoCAD R2004"},     {"AC1021", "AutoCAD R2007"},
        {"AC1024", "AutoCAD R2010"},     {"AC1027", "AutoCAD R2013"},
        {"AC1032", "AutoCAD R2018"},     {"AC1099", "AutoCAD"},
        {"", "AutoCAD"},
    };
    for (const auto &[signature, label] : labels)
        EXPECT_EQ(DWG::VersionLabel(QLatin1String(signature)), QLatin1String(label)) << signature;

    TBitmapLayout layout;
    layout.Pixels = EightBitPixels(4, 4);
    const QString folder = ZMTest::NewTempFolder();
    ASSERT_TRUE(ZMTest::WriteFile(folder + "a.dwg", Drawing("AC1032", {{2, BitmapEntry(layout)}})));
    // Types 1 and 3 only, so there is a valid directory but no bitmap in it.
    ASSERT_TRUE(ZMTest::WriteFile(folder + "none.dwg", Drawing("AC1009", {{1, "abc"}, {3, "de"}})));

    TDWGView view;
    QString label;
    // Starts as a picture of another size, so the 4 x 4 check below can hold only if the receiver
    // was called.
    QImage image(1, 1, QImage::Format_RGB32);
    // The receivers have to be set before SetDWGFile, which calls them while it loads.
    view.VersionLable = [&](const QString &Text) { label = Text; };
    view.ImageCtrl = [&](const QImage &Image) { image = Image; };
    view.SetDWGFile(folder + "a.dwg");
    EXPECT_EQ(view.DWGVersion(), "AC1032");
    EXPECT_EQ(label, "AutoCAD R2018");
    EXPECT_EQ(image.size(), QSize(4, 4));

    // Without a bitmap entry the picture is emptied, the version still named.
    view.SetDWGFile(folder + "none.dwg");
    EXPECT_EQ(label, "AutoCAD R12");
    EXPECT_TRUE(image.isNull());
    // An unset receiver must be skipped. The missing file also has to clear what the drawing
    // before it left behind.
    view.VersionLable = nullptr;
    view.SetDWGFile(folder + "missing.dwg");
    EXPECT_TRUE(view.DWGVersion().isEmpty());
    EXPECT_TRUE(view.Preview().isNull());
}

TEST(DWGView, OnlyTheFirstBitmapEntryIsUsed)
{
    TBitmapLayout small;
    small.Width = 2;
    small.Height = 2;
    small.Pixels = EightBitPixels(2, 2);
    TBitmapLayout large;
    large.Pixels = EightBitPixels(4, 4);
    // The type 3 entry is passed over and the first type 2 entry wins, although a larger bitmap
    // follows; the sizes differ to tell the two apart.
    const TDWGPreview preview =
        ReadBytes(Drawing("AC1018", {{3, "x"}, {2, BitmapEntry(small)}, {2, BitmapEntry(large)}}));
    EXPECT_EQ(preview.Preview.size(), QSize(2, 2));
}

TEST(DWGView, TruncatedAndLyingFilesGiveNoPreview)
{
    TBitmapLayout good;
    good.Pixels = EightBitPixels(4, 4);
    const QByteArray sound = Drawing("AC1015", {{2, BitmapEntry(good)}});
    // The unchanged drawing must give a preview; otherwise the cases below could fail for some
    // reason other than their damage.
    ASSERT_FALSE(ReadBytes(sound).Preview.isNull());
    // The entry has its type in the first byte, its start in the four bytes from +1 and its size
    // in the four from +5. The offset of the section itself is at byte 13.
    const int entryAt = 32 + 21; // the one directory entry

    // Overwrites four bytes, little-endian, in a copy. The file keeps its length, so just the one
    // number lies.
    auto patched = [&](int Offset, quint32 Value) {
        QByteArray d = sound;
        const QByteArray v = Le32(Value);
        d.replace(Offset, 4, v);
        return d;
    };
    // Changes the bitmap's description before the drawing is built around it, so directory offsets
    // and sizes stay true and only the bitmap header is wrong.
    auto withBitmap = [](auto Change) {
        TBitmapLayout s;
        s.Pixels = EightBitPixels(4, 4);
        Change(s);
        return Drawing("AC1015", {{2, BitmapEntry(s)}});
    };

    // The values sit on different limits. Cutting at entryAt + 4 leaves the type and three of the
    // four start bytes; a size of 20 is less than the 40-byte header; 40 + 100 holds the header
    // but not the 1024 bytes of colours. Starts and sizes near 0xFFFFFFFF would wrap around if
    // added in 32 bits.
    const QList<QPair<const char *, QByteArray>> cases{
        {"shorter than the signature", "AC10"},
        {"cut inside the directory", sound.left(entryAt + 4)},
        {"cut inside the bitmap", sound.left(sound.size() - 3)},
        {"section beyond the end", patched(13, 0x7FFFFFF0)},
        {"section at the very end", patched(13, quint32(sound.size() - 2))},
        {"entry start beyond the end", patched(entryAt + 1, 0xFFFFFFF0)},
        {"entry size beyond the end", patched(entryAt + 5, 0xFFFFFFFF)},
        {"entry smaller than its header", patched(entryAt + 5, 20)},
        {"entry smaller than its colour table", patched(entryAt + 5, 40 + 100)},
        {"header size not 40", withBitmap([](TBitmapLayout &s) { s.HeaderSize = 12; })},
        {"more colours than 8 bits allow", withBitmap([](TBitmapLayout &s) { s.Used = 0x10000000; })},
        {"bit count 7", withBitmap([](TBitmapLayout &s) { s.Bits = 7; })},
        {"zero width", withBitmap([](TBitmapLayout &s) { s.Width = 0; })},
        {"pixels short of the rows", withBitmap([](TBitmapLayout &s) { s.Height = 400000; })},
        {"huge run-length picture",
         withBitmap([](TBitmapLayout &s) {
             // Run-length data can describe any picture in few bytes, so the check of pixel bytes
             // against rows cannot stop this one; its 900 million pixels must be refused by their
             // number.
             s.Compression = 1;
             s.Width = 30000;
             s.Height = 30000;
         })},
        {"unknown compression", withBitmap([](TBitmapLayout &s) { s.Compression = 4; })},
    };
    for (const auto &[name, data] : cases) {
        SCOPED_TRACE(name);
        const TDWGPreview preview = ReadBytes(data);
        EXPECT_TRUE(preview.Preview.isNull());
    }
    // The signature stands at the front and is read on its own, so a broken directory does not
    // cost the version.
    EXPECT_EQ(ReadBytes(patched(13, 0x7FFFFFF0)).Version, "AC1015");
}

TEST(DWGView, SmallColourTablesAndRunLengthPreviewsAreRead)
{
    TBitmapLayout mono;
    mono.Width = 8;
    mono.Height = 1;
    mono.Bits = 1;
    mono.Used = 2;
    mono.TableEntries = 2;
    // 0xF0 sets the left four pixels to colour 1 and the right four to colour 0. The three zero
    // bytes pad the row to a multiple of four, as BMP rows require.
    mono.Pixels = QByteArray("\xF0\0\0\0", 4);
    const TDWGPreview one = ReadBytes(Drawing("AC1014", {{2, BitmapEntry(mono)}}));
    ASSERT_EQ(one.Preview.size(), QSize(8, 1));
    EXPECT_EQ(qGray(one.Preview.pixel(0, 0)), 1); // colour 1 of the ramp
    EXPECT_EQ(qGray(one.Preview.pixel(7, 0)), 0);

    TBitmapLayout rle;
    rle.Compression = 1;
    rle.Height = 2;
    // Four pixels of 7, end of line, four pixels of 9, end of bitmap. Rows run bottom-up, so the
    // 7s land in row 1 and the 9s in row 0. The length is given because of the zero bytes.
    rle.Pixels = QByteArray("\x04\x07\x00\x00\x04\x09\x00\x01", 8);
    const TDWGPreview two = ReadBytes(Drawing("AC1018", {{2, BitmapEntry(rle)}}));
    ASSERT_EQ(two.Preview.size(), QSize(4, 2));
    EXPECT_EQ(qGray(two.Preview.pixel(0, 1)), 7);
    EXPECT_EQ(qGray(two.Preview.pixel(3, 0)), 9);
}

TEST(DWGView, PipelineShowsThePreviewOfDrawingsOnly)
{
    // The setting is shared by the whole process, so the old value is kept and put back on the
    // last line.
    const int order = ThumbExtractOrder.load();
    ThumbExtractOrder = 2;
    TBitmapLayout layout;
    layout.Width = 40;
    layout.Height = 20;
    layout.Pixels = EightBitPixels(40, 20);
    const QByteArray drawing = Drawing("AC1024", {{2, BitmapEntry(layout)}});
    const QString folder = ZMTest::NewTempFolder();
    // All four files hold the same bytes, so only the extension can explain a different outcome;
    // the capital letters show that case does not matter.
    for (const char *name : {"a.dwg", "b.DXF", "c.dwf", "d.bin"})
        ASSERT_TRUE(ZMTest::WriteFile(folder + name, drawing));
    ASSERT_TRUE(ZMTest::WriteFile(folder + "none.dwg", Drawing("AC1024", {{1, "x"}})));

    for (const char *name : {"a.dwg", "b.DXF", "c.dwf"}) {
        SCOPED_TRACE(name);
        TThumbRequestFormats request;
        request.Width = request.Height = 10;
        QString sizeText;
        ASSERT_TRUE(GetImageFileThumbnail(folder + name, sizeText, request));
        EXPECT_EQ(sizeText, "40 x 20");
        // 40 x 20 fitted into 10 x 10 keeps its proportions and becomes 10 x 5, while the size
        // text still names the original.
        EXPECT_EQ(request.Bitmap.size(), QSize(10, 5));
    }
    for (const char *name : {"none.dwg", "d.bin"}) {
        SCOPED_TRACE(name);
        TThumbRequestFormats request;
        request.Width = request.Height = 10;
        // With icons allowed, one could stand in for the missing preview and the call would no
        // longer tell the cases apart.
        request.AllowIcon = false;
        EXPECT_FALSE(GetItemThumbnail(folder + name, request));
    }
    ThumbExtractOrder = order;
}
