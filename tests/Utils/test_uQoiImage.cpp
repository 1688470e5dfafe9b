// QOI images: the codec's byte layout, its refusals of hostile headers, round
// trips of a table of pictures through the codec and through Qt's image I/O
// by the format name, and drawing.
#include "Utils/uQoiImage.h"
#include "Utils/uThumbnails.h"
#include "zmTestEnv.h"

#include <QBuffer>
#include <QDir>
#include <QImageReader>
#include <QImageWriter>
#include <QMimeData>
#include <QPainter>
#include <QRandomGenerator>
#include <QtEndian>
#include <gtest/gtest.h>

namespace {

// The length is given because the literal begins with a zero byte: built from a plain C string,
// the array would be empty.
const QByteArray EndMarker("\0\0\0\0\0\0\0\1", 8);

// Builds the 14 header bytes: four of magic, width and height as big-endian 32-bit numbers,
// channels and colour space. Nothing is range-checked, so tests can ask for a width of 0xFFFFFFFF
// or 5 channels.
QByteArray Header(quint32 Width, quint32 Height, int Channels, int ColourSpace = 0)
{
    QByteArray h("qoif");
    char size[8];
    qToBigEndian<quint32>(Width, size);
    qToBigEndian<quint32>(Height, size + 4);
    h.append(size, 8);
    h.append(char(Channels));
    h.append(char(ColourSpace));
    return h;
}

// Photo-like content: smooth gradients with noise, so every chunk kind occurs.
QImage PhotoLike(int Width, int Height, bool WithAlpha, quint32 Seed = 7)
{
    // The fixed seed makes equal arguments give equal pictures. The clipboard test relies on this
    // when it builds its expected picture a second time.
    QRandomGenerator rng(Seed);
    QImage image(Width, Height, WithAlpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x) {
            // bounded(7) gives 0 to 6, so the noise runs from -3 to 3.
            const int n = int(rng.bounded(7)) - 3;
            // Alpha climbs from 0 in the left column to 255 in the right one; at width 33, x = 16
            // gives 127. The max avoids a division by zero for one column, whose alpha is then 0.
            const int a = WithAlpha ? (x * 255 / std::max(1, Width - 1)) : 255;
            // The clamp matters at the edges: at x = 0 the noise alone can give -3, which qRgba
            // would wrap to 253.
            image.setPixel(x, y, qRgba(std::clamp(x * 3 + n, 0, 255), std::clamp(y * 2 + n, 0, 255),
                                       (x ^ y) & 0xFF, a));
        }
    return image;
}

QImage LongRuns()
{
    QImage image(500, 3, QImage::Format_RGB32);
    image.fill(qRgb(10, 200, 30));
    // Red pixels at x = 0, 97, 194, 291, 388 and 485 of the middle row. The gaps of 96 pixels are
    // longer than one run chunk holds, and the last run goes on over the row end into row 2.
    for (int x = 0; x < 500; x += 97)
        image.setPixel(x, 1, qRgb(255, 0, 0));
    return image;
}

QImage ReadThroughQt(const QByteArray &Data)
{
    QBuffer buffer;
    buffer.setData(Data);
    buffer.open(QIODevice::ReadOnly);
    // The format is named, so the reader does not have to recognise the bytes first. A picture
    // that cannot be read comes back as a null image.
    QImageReader reader(&buffer, "qoi");
    return reader.read();
}

// Compares pixel values, ignoring how the formats store them.
bool SamePixels(const QImage &A, const QImage &B)
{
    if (A.size() != B.size())
        return false;
    // Both sides go to ARGB32 first, so an RGB32 pixel counts as alpha 255 and a wrong alpha is
    // seen as well as a wrong colour.
    const QImage a = A.convertToFormat(QImage::Format_ARGB32);
    const QImage b = B.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < a.height(); ++y)
        if (memcmp(a.constScanLine(y), b.constScanLine(y), size_t(a.width()) * 4) != 0)
            return false;
    return true;
}

} // namespace

TEST(QoiCodec, OnePixelIsHeaderOneChunkAndEndMarker)
{
    QImage image(1, 1, QImage::Format_RGB32);
    image.setPixel(0, 0, qRgb(10, 20, 30));
    TQoiImage qoi;
    qoi.Assign(image);
    const QByteArray data = TQoiImage::Encode(qoi.FQoi);
    // 0xFE starts a chunk with three full colour bytes. From the starting black, green rises by 20
    // and red by only 10, a gap too wide for the shorter difference chunks.
    EXPECT_EQ(data, Header(1, 1, 3) + QByteArray("\xFE\x0A\x14\x1E", 4) + EndMarker);
}

TEST(QoiCodec, RunsSplitAtSixtyTwo)
{
    // A red pixel, then 101 blue ones: blue is written once and repeated 100
    // times, as a run of 62 and one of 38.
    QImage image(102, 1, QImage::Format_RGB32);
    image.fill(qRgb(0, 0, 255));
    image.setPixel(0, 0, qRgb(255, 0, 0));
    TQoiImage qoi;
    qoi.Assign(image);
    const QByteArray data = TQoiImage::Encode(qoi.FQoi);
    // Cuts off the 14 header bytes and the 8 bytes of the end marker.
    const QByteArray chunks = data.mid(14, data.size() - 14 - 8);
    // One byte each for red, blue and the two runs. Red and blue fit one-byte difference chunks
    // because channel differences wrap: 0 to 255 counts as -1.
    ASSERT_EQ(chunks.size(), 4);
    // A run is stored as its length less one, so 62 becomes 61 and 38 becomes 37.
    EXPECT_EQ(uchar(chunks[2]), 0xC0 | 61);
    EXPECT_EQ(uchar(chunks[3]), 0xC0 | 37);
    EXPECT_EQ(TQoiImage::Decode(data).Pixels, qoi.FQoi.Pixels);
}

TEST(QoiCodec, EncoderMatchesAnIndependentEncoderByteForByte)
{
    // The seed files were written by a separate encoder (tests/fuzz/make_seeds.py).
    const QString folder =
        QDir::cleanPath(ZMTest::FixturesFolder() + QStringLiteral("/../fuzz/corpus/qoi/")) + "/";
    for (const char *name : {"gradient.qoi", "alpha.qoi", "one.qoi", "runs.qoi"}) {
        SCOPED_TRACE(name);
        const QByteArray file = ZMTest::ReadFile(folder + QLatin1String(name));
        // Stops here when a seed file is missing, so the failure names the file and not the codec.
        ASSERT_FALSE(file.isEmpty());
        const TQoiImageRec rec = TQoiImage::Decode(file);
        ASSERT_GT(rec.Width, 0);
        // The record is encoded straight after decoding, so the header fields have to survive the
        // decoder too, not just the pixels.
        EXPECT_EQ(TQoiImage::Encode(rec), file);
    }
}

TEST(QoiCodec, TransparencyFollowsTheAlphasNotTheHeader)
{
    // Channels 3 but an RGBA chunk with alpha 128: transparent.
    QByteArray data = Header(1, 1, 3) + QByteArray("\xFF\x01\x02\x03\x80", 5) + EndMarker;
    TQoiImageRec rec = TQoiImage::Decode(data);
    EXPECT_TRUE(rec.HasTransparency);
    // A pixel is held as 0xAARRGGBB, whereas the chunk carries red, green, blue, alpha.
    EXPECT_EQ(rec.Pixels.at(0), 0x80010203u);
    // Channels 4 but every alpha 255: opaque.
    data = Header(1, 1, 4) + QByteArray("\xFF\x01\x02\x03\xFF", 5) + EndMarker;
    EXPECT_FALSE(TQoiImage::Decode(data).HasTransparency);

    struct TCase
    {
        const char *Name;
        QList<QRgb> Alphas;
        bool Transparent;
    };
    const QList<TCase> cases{
        {"all clear is a picture without alpha", {qRgba(1, 2, 3, 0), qRgba(4, 5, 6, 0)}, false},
        {"all opaque", {qRgba(1, 2, 3, 255), qRgba(4, 5, 6, 255)}, false},
        {"clear and opaque", {qRgba(1, 2, 3, 0), qRgba(4, 5, 6, 255)}, true},
        {"partial", {qRgba(1, 2, 3, 255), qRgba(4, 5, 6, 77)}, true},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        QImage image(2, 1, QImage::Format_ARGB32);
        image.setPixel(0, 0, c.Alphas[0]);
        image.setPixel(1, 0, c.Alphas[1]);
        TQoiImage qoi;
        qoi.Assign(image);
        EXPECT_EQ(qoi.Transparent(), c.Transparent);
        const QImage back = qoi.AssignTo();
        EXPECT_EQ(back.hasAlphaChannel(), c.Transparent);
        // Every opaque case starts with the colour 1, 2, 3, so one expectation serves them all.
        // qRgb sets alpha 255, which is what the all-clear case has to come back with.
        if (!c.Transparent) // colours kept, alpha made opaque
            EXPECT_EQ(back.pixel(0, 0), qRgb(1, 2, 3));
    }
}

TEST(QoiCodec, HostileHeadersAreRefusedOrLeftBlank)
{
    struct TCase
    {
        const char *Name;
        QByteArray Data;
        // The size the decoded record must report. Its pixel count must be their product, all
        // zero.
        int Width, Height;
    };
    // A refused header gives 0 x 0, while bad channels or colour space keep the size over blank
    // pixels. 20001 x 20000 is 400,020,000, just past the limit. Zero width keeps its height of 5
    // but has no pixels.
    const QList<TCase> cases{
        {"short", Header(2, 2, 3), 0, 0},
        {"wrong magic", QByteArray("qoix") + Header(2, 2, 3).mid(4) + EndMarker, 0, 0},
        {"sides beyond 32-bit signed", Header(0xFFFFFFFF, 0xFFFFFFFF, 4) + EndMarker, 0, 0},
        {"over 400 million pixels", Header(20001, 20000, 4) + EndMarker, 0, 0},
        {"channels 5 stays blank", Header(4, 4, 5) + QByteArray("\xFE\x01\x02\x03") + EndMarker,
         4, 4},
        {"colour space 2 stays blank", Header(3, 2, 3, 2) + QByteArray("\xFE\x01\x02\x03") + EndMarker,
         3, 2},
        {"zero width", Header(0, 5, 3) + EndMarker, 0, 5},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        const TQoiImageRec rec = TQoiImage::Decode(c.Data);
        EXPECT_EQ(rec.Width, c.Width);
        EXPECT_EQ(rec.Height, c.Height);
        EXPECT_EQ(qint64(rec.Pixels.size()), qint64(c.Width) * c.Height);
        for (const quint32 px : rec.Pixels)
            ASSERT_EQ(px, 0u);
    }
    // Through Qt: the blank picture keeps its header's size.
    const QImage blank = ReadThroughQt(Header(4, 4, 5) + EndMarker);
    EXPECT_EQ(blank.size(), QSize(4, 4));
    // The decoded pixels are 0, alpha included. A picture with every alpha at 0 counts as having
    // no alpha, so Qt must show opaque black.
    EXPECT_EQ(blank.pixel(3, 3), qRgb(0, 0, 0));
    EXPECT_TRUE(ReadThroughQt(Header(0xFFFFFFFF, 2, 3) + EndMarker).isNull());
}

TEST(QoiCodec, ChunksNeverWritePastThePictureAndShortDataLeavesZeros)
{
    // A 2 x 2 picture whose data runs 62 pixels, then indexes and colours.
    QByteArray data = Header(2, 2, 3) + QByteArray("\xFE\x09\x08\x07\xFD\x05\xFE\x01\x01\x01", 10)
                      + EndMarker;
    // 0xFD is a run of 62 while only three pixels are left, so the run has to stop at the fourth
    // pixel and the chunks after it must change nothing.
    TQoiImageRec rec = TQoiImage::Decode(data);
    ASSERT_EQ(rec.Pixels.size(), 4u);
    for (const quint32 px : rec.Pixels)
        EXPECT_EQ(px, 0xFF090807u);
    // A 3 x 1 picture whose second chunk lacks its last byte: the rest stays
    // zero.
    data = Header(3, 1, 3) + QByteArray("\xFE\x09\x08\x07\xFF\x01\x02\x03", 8);
    // The data has no end marker either, so the missing alpha byte cannot be taken from there.
    rec = TQoiImage::Decode(data);
    ASSERT_EQ(rec.Pixels.size(), 3u);
    EXPECT_EQ(rec.Pixels[0], 0xFF090807u);
    EXPECT_EQ(rec.Pixels[1], 0u);
    EXPECT_EQ(rec.Pixels[2], 0u);
}

TEST(QoiCodec, TableOfPicturesRoundTripsThroughCodecAndQt)
{
    const QString folder = ZMTest::NewTempFolder();
    const QList<QPair<const char *, QImage>> pictures{
        {"opaque photo", PhotoLike(64, 48, false)},
        {"transparent photo", PhotoLike(33, 17, true)},
        {"one pixel", PhotoLike(1, 1, false)},
        {"odd sizes", PhotoLike(7, 3, true, 3)},
        {"one row", PhotoLike(13, 1, false, 5)},
        {"long runs", LongRuns()},
    };
    // The later reads and writes go by this format name, so a missing registration is reported
    // here, before any picture.
    ASSERT_TRUE(QImageWriter::supportedImageFormats().contains("qoi"));
    for (const auto &[name, image] : pictures) {
        SCOPED_TRACE(name);
        TQoiImage qoi;
        qoi.Assign(image);
        const TQoiImageRec back = TQoiImage::Decode(TQoiImage::Encode(qoi.FQoi));
        EXPECT_EQ(back.Pixels, qoi.FQoi.Pixels);
        EXPECT_TRUE(SamePixels(qoi.AssignTo(), image));

        const QString path = folder + QLatin1String(name).toString().replace(' ', '_') + ".qoi";
        QImageWriter writer(path, "qoi");
        ASSERT_TRUE(writer.write(image)) << writer.errorString().toStdString();
        QImageReader reader(path); // found by content and extension, no format given
        EXPECT_EQ(reader.format(), "qoi");
        EXPECT_EQ(reader.size(), image.size());
        const QImage read = reader.read();
        EXPECT_TRUE(SamePixels(read, image));
        // The alpha pictures in the table run from alpha 0 to 255 and so count as transparent. One
        // that is a single pixel wide would be all clear and come back opaque.
        EXPECT_EQ(read.hasAlphaChannel(), image.hasAlphaChannel());
        // Our file object reads what Qt wrote.
        TQoiImage fromFile;
        ASSERT_TRUE(fromFile.LoadFromFile(path));
        EXPECT_EQ(fromFile.FQoi.Pixels, qoi.FQoi.Pixels);
    }
}

TEST(QoiImage, StreamsSizesAndClipboard)
{
    QBuffer buffer;
    buffer.setData(QByteArray("xxqoif"));
    buffer.open(QIODevice::ReadOnly);
    EXPECT_FALSE(TQoiImage::CanLoadFromStream(buffer));
    buffer.seek(2);
    EXPECT_TRUE(TQoiImage::CanLoadFromStream(buffer));
    // The check must leave the position where it was, so that a load can follow from the same
    // place.
    EXPECT_EQ(buffer.pos(), 2);

    TQoiImage qoi;
    qoi.SetSize(5, 4);
    // Changing the width keeps the height of 4, hence 6 x 4 = 24 pixels below.
    qoi.SetWidth(6);
    EXPECT_EQ(qoi.Width(), 6);
    EXPECT_EQ(qoi.Height(), 4);
    EXPECT_EQ(qoi.FQoi.Pixels.size(), 24u);
    EXPECT_FALSE(qoi.Empty());
    // 800 million pixels. The refusal also drops the 6 x 4 picture held before.
    qoi.SetSize(40000, 20000); // beyond the limit: nothing allocated
    EXPECT_TRUE(qoi.Empty());

    QMimeData mime;
    mime.setImageData(PhotoLike(9, 9, true));
    ASSERT_TRUE(qoi.LoadFromClipboardFormat(mime));
    QMimeData out;
    qoi.SaveToClipboardFormat(out);
    EXPECT_TRUE(SamePixels(qvariant_cast<QImage>(out.imageData()), PhotoLike(9, 9, true)));
}

TEST(QoiImage, OpaqueStretchesTransparentBlendsUnstretchedAtTheCorner)
{
    QImage canvas(8, 8, QImage::Format_RGB32);
    QImage opaque(2, 2, QImage::Format_RGB32);
    opaque.fill(qRgb(0, 0, 255));
    TQoiImage qoi;
    qoi.Assign(opaque);
    canvas.fill(Qt::white);
    {
        // The painter lives in its own block so that it has finished with the canvas before pixels
        // are read back.
        QPainter painter(&canvas);
        qoi.Draw(painter, QRect(0, 0, 8, 8));
    }
    // The far corner lies outside the 2 x 2 source, so blue there proves the stretching.
    EXPECT_EQ(canvas.pixel(7, 7), qRgb(0, 0, 255));

    QImage half(2, 2, QImage::Format_ARGB32);
    half.fill(qRgba(255, 0, 0, 128));
    half.setPixel(0, 0, qRgba(255, 0, 0, 0));
    qoi.Assign(half);
    ASSERT_TRUE(qoi.Transparent());
    canvas.fill(Qt::white);
    {
        QPainter painter(&canvas);
        qoi.Draw(painter, QRect(2, 2, 6, 6));
    }
    EXPECT_EQ(canvas.pixel(2, 2), qRgb(255, 255, 255)); // clear pixel
    const QColor blended = canvas.pixelColor(3, 3);
    EXPECT_EQ(blended.red(), 255);
    // Red at alpha 128 over white leaves 255 x 127 / 255 = 127 of the green; the tolerance covers
    // rounding.
    EXPECT_NEAR(blended.green(), 127, 2);
    // This point is inside the target rectangle but beyond the 2 x 2 pixels drawn at its corner.
    EXPECT_EQ(canvas.pixel(5, 5), qRgb(255, 255, 255)); // not stretched
}

TEST(QoiImage, ThumbnailPipelineReadsQoiFiles)
{
    const QString path = ZMTest::NewTempFolder() + "photo.qoi";
    TQoiImage qoi;
    qoi.Assign(PhotoLike(400, 300, true));
    ASSERT_TRUE(qoi.SaveToFile(path));
    TThumbRequestFormats request;
    request.Width = request.Height = 100;
    QString sizeText;
    ASSERT_TRUE(GetImageFileThumbnail(path, sizeText, request));
    EXPECT_EQ(sizeText, "400 x 300");
    // 400 x 300 fitted into 100 x 100 shrinks by four and keeps its proportions. The size text
    // above still gives the original size.
    EXPECT_EQ(request.Bitmap.size(), QSize(100, 75));
}

TEST(QoiImage, PicturesWithPaddedRowsAreWrittenRowByRow)
{
    // 3 x 2 pixels over rows of 5 pixels: the padding must not reach the file.
    std::vector<quint32> memory(10, 0xFF00FF00u);
    // Indexes 0 to 2 and 5 to 7 are the visible pixels of the two rows; 3, 4, 8 and 9 stay green
    // as padding.
    for (int i : {0, 1, 2, 5, 6, 7})
        memory[size_t(i)] = 0xFF000000u | quint32(i);
    // The stride is 20 bytes, five pixels of four bytes. The image borrows the vector's memory, so
    // the vector has to outlive it.
    const QImage padded(reinterpret_cast<const uchar *>(memory.data()), 3, 2, 20,
                        QImage::Format_RGB32);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(QImageWriter(&buffer, "qoi").write(padded));
    const QImage back = ReadThroughQt(buffer.data());
    ASSERT_EQ(back.size(), QSize(3, 2));
    // Row 1 starts at index 5. Reading the memory as one unbroken block would give the green of
    // index 3 here.
    EXPECT_EQ(back.pixel(0, 1), 0xFF000005u);
    EXPECT_EQ(back.pixel(2, 1), 0xFF000007u);
}
