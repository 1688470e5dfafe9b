/*
 * Reads and writes pictures in the QOI format and converts them to and from QImage. Pixels are
 * kept row after row without padding as 0xAARRGGBB numbers in FQoi, the one record that the
 * methods of TQoiImage share. Loading checks the header, then its size limits, reserves the pixels
 * and only then runs DecodePixels; saving passes the record to Encode. Both directions keep a
 * 64-entry table of recent pixels and the previous pixel, and the two must stay in step or later
 * chunks decode to wrong colours. Pictures from QImage pass through PrepareImage, which settles
 * whether alpha is kept.
 */
#include "Utils/uQoiImage.h"
#include "platform/uAtomicFile.h"

#include <QFile>
#include <QIODevice>
#include <QMimeData>
#include <QPainter>

#include <algorithm>
#include <limits>

namespace Qoi {

namespace {
constexpr uchar OpRgb = 0xFE;
constexpr uchar OpRgba = 0xFF;
constexpr uchar OpIndex = 0x00;
constexpr uchar OpDiff = 0x40;
constexpr uchar OpLuma = 0x80;
constexpr uchar OpRun = 0xC0;
constexpr quint32 OpaqueBlack = 0xFF000000u;
constexpr int EndMarkerSize = 8;
constexpr uchar EndMarker[EndMarkerSize] = {0, 0, 0, 0, 0, 0, 0, 1};
// Run lengths are stored less one in six bits, but the two top values would give the bytes 0xFE
// and 0xFF, which are OpRgb and OpRgba. The longest run is thus 62, written as 0xC0 | 61 = 0xFD.
constexpr int MaxRun = 62;

inline quint32 Red(quint32 Px) { return (Px >> 16) & 0xFF; }
inline quint32 Green(quint32 Px) { return (Px >> 8) & 0xFF; }
inline quint32 Blue(quint32 Px) { return Px & 0xFF; }
inline quint32 Alpha(quint32 Px) { return Px >> 24; }
inline quint32 Pack(quint32 R, quint32 G, quint32 B, quint32 A)
{
    return (A << 24) | ((R & 0xFF) << 16) | ((G & 0xFF) << 8) | (B & 0xFF);
}
// The weights and the modulus are fixed by the format, so they cannot be tuned. Opaque black gives
// 255 * 11 = 2805, and 2805 % 64 is slot 53.
inline int Hash(quint32 Px)
{
    return int((Red(Px) * 3 + Green(Px) * 5 + Blue(Px) * 7 + Alpha(Px) * 11) % 64);
}
inline quint32 BigEndian32(const uchar *P)
{
    return (quint32(P[0]) << 24) | (quint32(P[1]) << 16) | (quint32(P[2]) << 8) | quint32(P[3]);
}
inline void PutBigEndian32(uchar *P, quint32 Value)
{
    P[0] = uchar(Value >> 24);
    P[1] = uchar(Value >> 16);
    P[2] = uchar(Value >> 8);
    P[3] = uchar(Value);
}
} // namespace

bool HasMagic(const uchar *Data, size_t Size)
{
    return Size >= 4 && Data[0] == 'q' && Data[1] == 'o' && Data[2] == 'i' && Data[3] == 'f';
}

bool ReadHeader(const uchar *Data, size_t Size, THeader &Header)
{
    if (Size < size_t(HeaderSize + EndMarkerSize) || !HasMagic(Data, Size))
        return false;
    Header.Width = BigEndian32(Data + 4);
    Header.Height = BigEndian32(Data + 8);
    Header.Channels = Data[12];
    Header.ColourSpace = Data[13];
    return true;
}

bool SizeAllowed(const THeader &Header)
{
    constexpr qint64 maxSide = std::numeric_limits<qint32>::max();
    // The sides are limited before they are multiplied, which keeps the product below 2^62.
    return Header.Width <= maxSide && Header.Height <= maxSide
           && Header.Width * Header.Height <= MaxPixels;
}

// A header that fails here can still have an allowed size: Decode then returns a picture of that
// size with every pixel 0 and reads no chunks.
bool ChunksReadable(const THeader &Header)
{
    return Header.Width > 0 && Header.Height > 0 && (Header.Channels == 3 || Header.Channels == 4)
           && (Header.ColourSpace == 0 || Header.ColourSpace == 1);
}

qint64 DecodePixels(const uchar *Data, size_t Size, quint32 *Pixels, qint64 Count,
                  bool &HasTransparency, bool &LostAlpha)
{
    quint32 index[64] = {};
    // The channels are kept apart: most chunks change them one by one.
    uint8_t r = 0, g = 0, b = 0, a = 255;
    size_t p = HeaderSize;
    qint64 pos = 0;
    bool transparent = false;
    bool lost = false;
    while (pos < Count && p < Size) {
        const uchar b1 = Data[p];
        if (b1 < OpDiff) { // index
            const quint32 px = index[b1];
            r = uint8_t(Red(px));
            g = uint8_t(Green(px));
            b = uint8_t(Blue(px));
            a = uint8_t(Alpha(px));
            // Alpha below 255 can come from a slot that no chunk has filled, since those hold 0.
            // If no RGBA chunk brings such an alpha as well, LostAlpha reports it and
            // HasTransparency stays false.
            lost |= a < 255;
            p += 1;
        } else if (b1 < OpLuma) {
            // Two bits per channel hold a change of -2 to 1, and the 8-bit channels wrap: red 0
            // with a change of -2 becomes 254.
            r += ((b1 >> 4) & 3) - 2;
            g += ((b1 >> 2) & 3) - 2;
            b += (b1 & 3) - 2;
            p += 1;
        } else if (b1 < OpRun) {
            if (Size - p < 2)
                break;
            const uchar b2 = Data[p + 1];
            // Green's change is stored plus 32, and those of red and blue relative to it plus 8.
            // The bytes 0xA1 0x97 give green +1, red 1 - 8 + 9 = +2 and blue 1 - 8 + 7 = 0.
            const int vg = (b1 & 0x3F) - 32;
            r += vg - 8 + (b2 >> 4);
            g += vg;
            b += vg - 8 + (b2 & 0x0F);
            p += 2;
        } else if (b1 < OpRgb) { // run of the previous pixel
            const quint32 px = Pack(r, g, b, a);
            // Cutting the run to the pixels left keeps a run that is too long from writing past
            // the buffer.
            const qint64 n = std::min<qint64>((b1 & 0x3F) + 1, Count - pos);
            std::fill_n(Pixels + pos, n, px);
            pos += n;
            // A run at the start repeats opaque black, which no earlier chunk has put in the
            // table, so it is stored here. The continue skips the single-pixel store below.
            index[Hash(px)] = px;
            p += 1;
            continue;
        } else if (b1 == OpRgb) {
            if (Size - p < 4)
                break;
            r = Data[p + 1];
            g = Data[p + 2];
            b = Data[p + 3];
            p += 4;
        } else {
            if (Size - p < 5)
                break;
            r = Data[p + 1];
            g = Data[p + 2];
            b = Data[p + 3];
            a = Data[p + 4];
            transparent |= a < 255;
            p += 5;
        }
        const quint32 px = Pack(r, g, b, a);
        index[(r * 3 + g * 5 + b * 7 + a * 11) & 63] = px;
        Pixels[pos++] = px;
    }
    HasTransparency = transparent;
    LostAlpha = lost && !transparent;
    // A stream that ends early gives fewer than Count; pixels from pos on keep what the caller put
    // there, which is 0 in Decode.
    return pos;
}

QByteArray Encode(const quint32 *Pixels, int Width, int Height, bool HasTransparency)
{
    const qint64 count = qint64(std::max(Width, 0)) * std::max(Height, 0);
    QByteArray out;
    // Five bytes a pixel is the worst case, an RGBA chunk each, so the loop needs no bounds
    // checks; truncate cuts off what was not used.
    out.resize(qsizetype(HeaderSize + count * 5 + EndMarkerSize));
    uchar *const begin = reinterpret_cast<uchar *>(out.data());
    uchar *o = begin;
    *o++ = 'q';
    *o++ = 'o';
    *o++ = 'i';
    *o++ = 'f';
    PutBigEndian32(o, quint32(std::max(Width, 0)));
    PutBigEndian32(o + 4, quint32(std::max(Height, 0)));
    o += 8;
    *o++ = HasTransparency ? 4 : 3;
    *o++ = 0;

    quint32 index[64] = {};
    quint32 prev = OpaqueBlack;
    int run = 0;
    for (qint64 i = 0; i < count; ++i) {
        const quint32 px = Pixels[i];
        if (px == prev) {
            if (++run == MaxRun) {
                *o++ = uchar(OpRun | (run - 1));
                run = 0;
            }
            continue;
        }
        // The pending run has to go out before the chunk of the pixel that ends it, or the order
        // of the pixels would change.
        if (run > 0) {
            *o++ = uchar(OpRun | (run - 1));
            run = 0;
        }
        const int h = Hash(px);
        if (index[h] == px) {
            *o++ = uchar(OpIndex | h);
        } else {
            index[h] = px;
            if (Alpha(px) == Alpha(prev)) {
                // The cast to qint8 takes the difference modulo 256, so red going from 255 to 0
                // counts as +1 and still fits the small chunk; the decoder wraps the same way.
                const int vr = qint8(Red(px) - Red(prev));
                const int vg = qint8(Green(px) - Green(prev));
                const int vb = qint8(Blue(px) - Blue(prev));
                const int vgR = vr - vg;
                const int vgB = vb - vg;
                if (vr >= -2 && vr <= 1 && vg >= -2 && vg <= 1 && vb >= -2 && vb <= 1) {
                    *o++ = uchar(OpDiff | ((vr + 2) << 4) | ((vg + 2) << 2) | (vb + 2));
                } else if (vgR >= -8 && vgR <= 7 && vg >= -32 && vg <= 31 && vgB >= -8
                           && vgB <= 7) {
                    *o++ = uchar(OpLuma | (vg + 32));
                    *o++ = uchar(((vgR + 8) << 4) | (vgB + 8));
                } else {
                    *o++ = OpRgb;
                    *o++ = uchar(Red(px));
                    *o++ = uchar(Green(px));
                    *o++ = uchar(Blue(px));
                }
            } else {
                *o++ = OpRgba;
                *o++ = uchar(Red(px));
                *o++ = uchar(Green(px));
                *o++ = uchar(Blue(px));
                *o++ = uchar(Alpha(px));
            }
        }
        prev = px;
    }
    if (run > 0)
        *o++ = uchar(OpRun | (run - 1));
    o = std::copy(EndMarker, EndMarker + EndMarkerSize, o);
    out.truncate(qsizetype(o - begin));
    return out;
}

QImage PrepareImage(const QImage &Source, bool &HasTransparency)
{
    HasTransparency = false;
    if (qint64(Source.width()) * Source.height() > MaxPixels)
        return QImage();
    QImage image = Source.convertToFormat(Source.hasAlphaChannel() ? QImage::Format_ARGB32
                                                                   : QImage::Format_RGB32);
    // The encoder reads the rows as one array: a picture over foreign memory
    // with padded rows is copied into one of its own.
    if (image.bytesPerLine() != qsizetype(image.width()) * 4)
        image = image.copy();
    if (image.format() == QImage::Format_RGB32)
        return image;
    // The non-const bits() detaches image from Source when they share data, so the writes below
    // leave the caller's picture unchanged.
    auto *pixels = reinterpret_cast<quint32 *>(image.bits());
    const qint64 count = qint64(image.width()) * image.height();
    bool partial = false, clear = false, opaque = false;
    for (qint64 i = 0; i < count && !partial; ++i) {
        const quint32 a = Alpha(pixels[i]);
        partial |= a > 0 && a < 255;
        clear |= a == 0;
        opaque |= a == 255;
    }
    // Alpha counts as transparency only if some pixel is partly clear or if clear and opaque
    // pixels are mixed. A picture that is clear throughout is made opaque, and with alpha 255
    // everywhere Encode never needs an RGBA chunk.
    HasTransparency = count == 0 || partial || (clear && opaque);
    if (!HasTransparency)
        for (qint64 i = 0; i < count; ++i)
            pixels[i] |= 0xFF000000u;
    return image;
}

} // namespace Qoi

// ---------------------------------------------------------------------------
// TQoiImage

void TQoiImage::SetSize(int AWidth, int AHeight)
{
    FQoi = TQoiImageRec();
    if (AWidth < 0 || AHeight < 0 || qint64(AWidth) * AHeight > Qoi::MaxPixels)
        return;
    FQoi.Width = AWidth;
    FQoi.Height = AHeight;
    FQoi.Pixels.assign(size_t(qint64(AWidth) * AHeight), 0);
}

TQoiImageRec TQoiImage::Decode(const QByteArray &Data)
{
    TQoiImageRec rec;
    const auto *bytes = reinterpret_cast<const uchar *>(Data.constData());
    Qoi::THeader header;
    if (!Qoi::ReadHeader(bytes, size_t(Data.size()), header) || !Qoi::SizeAllowed(header))
        return rec;
    rec.Width = int(header.Width);
    rec.Height = int(header.Height);
    rec.Pixels.assign(size_t(header.Width * header.Height), 0);
    if (Qoi::ChunksReadable(header)) {
        bool lostAlpha = false;
        Qoi::DecodePixels(bytes, size_t(Data.size()), rec.Pixels.data(),
                          qint64(rec.Pixels.size()), rec.HasTransparency, lostAlpha);
    }
    return rec;
}

QByteArray TQoiImage::Encode(const TQoiImageRec &Rec)
{
    // A record with fewer pixels than its sides call for would make the encoder read past the end.
    if (qint64(Rec.Pixels.size()) < qint64(Rec.Width) * Rec.Height)
        return QByteArray();
    return Qoi::Encode(Rec.Pixels.data(), Rec.Width, Rec.Height, Rec.HasTransparency);
}

bool TQoiImage::CanLoadFromStream(QIODevice &Stream)
{
    // peek leaves the stream where it is, so LoadFromStream can read from the same place
    // afterwards.
    const QByteArray head = Stream.peek(4);
    return Qoi::HasMagic(reinterpret_cast<const uchar *>(head.constData()), size_t(head.size()));
}

bool TQoiImage::LoadFromStream(QIODevice &Stream)
{
    FQoi = Decode(Stream.readAll());
    return !Empty();
}

bool TQoiImage::SaveToStream(QIODevice &Stream) const
{
    const QByteArray data = Encode(FQoi);
    return !data.isEmpty() && Stream.write(data) == data.size();
}

bool TQoiImage::LoadFromFile(const QString &Path)
{
    QFile file(Path);
    if (!file.open(QIODevice::ReadOnly)) {
        FQoi = TQoiImageRec();
        return false;
    }
    return LoadFromStream(file);
}

bool TQoiImage::SaveToFile(const QString &Path) const
{
    const QByteArray data = Encode(FQoi);
    return !data.isEmpty() && ZMReplaceFile(Path, data);
}

void TQoiImage::Assign(const QImage &Source)
{
    FQoi = TQoiImageRec();
    const QImage image = Qoi::PrepareImage(Source, FQoi.HasTransparency);
    if (image.isNull())
        return;
    FQoi.Width = image.width();
    FQoi.Height = image.height();
    const auto *bits = reinterpret_cast<const quint32 *>(image.constBits());
    FQoi.Pixels.assign(bits, bits + qint64(FQoi.Width) * FQoi.Height);
}

QImage TQoiImage::AssignTo() const
{
    if (Empty() || qint64(FQoi.Pixels.size()) < qint64(FQoi.Width) * FQoi.Height)
        return QImage();
    QImage image(FQoi.Width, FQoi.Height,
                 FQoi.HasTransparency ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (image.isNull())
        return image;
    const quint32 *in = FQoi.Pixels.data();
    for (int y = 0; y < FQoi.Height; ++y, in += FQoi.Width) {
        auto *line = reinterpret_cast<quint32 *>(image.scanLine(y));
        if (FQoi.HasTransparency)
            std::copy(in, in + FQoi.Width, line);
        else
            for (int x = 0; x < FQoi.Width; ++x)
                line[x] = in[x] | 0xFF000000u;
    }
    return image;
}

void TQoiImage::Draw(QPainter &Canvas, const QRect &Rect) const
{
    const QImage image = AssignTo();
    if (image.isNull())
        return;
    if (!FQoi.HasTransparency) {
        Canvas.drawImage(Rect, image);
        return;
    }
    // A picture with transparency is not scaled but cut to the rectangle: 100 x 50 drawn into 80 x
    // 80 shows the left 80 x 50. An opaque one is stretched to Rect above.
    const QRect clip(0, 0, std::min(image.width(), Rect.width()),
                     std::min(image.height(), Rect.height()));
    Canvas.save();
    Canvas.setCompositionMode(QPainter::CompositionMode_SourceOver);
    Canvas.setOpacity(1.0);
    Canvas.drawImage(Rect.topLeft(), image, clip);
    Canvas.restore();
}

bool TQoiImage::LoadFromClipboardFormat(const QMimeData &Data)
{
    // Without an image in the data the current picture stays, unlike in LoadFromFile, which
    // empties it when the file does not open.
    if (!Data.hasImage())
        return false;
    Assign(qvariant_cast<QImage>(Data.imageData()));
    return !Empty();
}

void TQoiImage::SaveToClipboardFormat(QMimeData &Data) const
{
    Data.setImageData(AssignTo());
}
