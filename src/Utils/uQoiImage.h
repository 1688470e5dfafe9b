#pragma once
// QOI images ("Quite OK Image" format, 2021): a 14-byte header ("qoif",
// big-endian width and height, channels, colour space), the RGB, RGBA, INDEX,
// DIFF, LUMA and RUN chunks over a 64-entry colour index, and an 8-byte end
// marker. The codec works on raw 32-bit pixels stored blue, green, red, alpha
// in memory (QImage::Format_ARGB32 on little-endian machines), so the Qt
// image-format plug-in decodes straight into a QImage's buffer.
// Every field of a file is untrusted: sizes are checked before anything is
// allocated and no chunk writes past the pixel array. Safe on any thread.
#include <QByteArray>
#include <QImage>
#include <QRect>

#include <cstddef>
#include <cstdint>
#include <vector>

class QIODevice;
class QMimeData;
class QPainter;

namespace Qoi {

// The largest picture we decode (width x height), the reference decoder's.
constexpr qint64 MaxPixels = 400000000;
constexpr int HeaderSize = 14;

struct THeader
{
    qint64 Width = 0;
    qint64 Height = 0;
    int Channels = 0;
    int ColourSpace = 0;
};

// True when the data starts with "qoif".
bool HasMagic(const uchar *Data, size_t Size);
// The header of the data; false when it is shorter than a header plus the end
// marker or lacks the magic.
bool ReadHeader(const uchar *Data, size_t Size, THeader &Header);
// True when the header's size may be decoded: both sides within 32-bit signed
// range and at most MaxPixels pixels.
bool SizeAllowed(const THeader &Header);
// True when the header's chunks are decoded: a non-empty size, channels 3 or 4
// and colour space 0 or 1. Otherwise the picture stays blank at its size.
bool ChunksReadable(const THeader &Header);
// Decodes the chunks after the header into Pixels (Count entries) and returns
// how many were written: decoding stops at the end of the data, and the caller
// leaves the rest zero. HasTransparency is set when an RGBA chunk carried
// alpha below 255; LostAlpha when some pixel came out with alpha below 255
// without that (an index slot never filled).
qint64 DecodePixels(const uchar *Data, size_t Size, quint32 *Pixels, qint64 Count,
                  bool &HasTransparency, bool &LostAlpha);
// Encodes Width x Height pixels; channels byte 4 when HasTransparency else 3.
QByteArray Encode(const quint32 *Pixels, int Width, int Height, bool HasTransparency);
// A picture as 32-bit pixels ready for Encode (ARGB32 or RGB32 with every
// alpha 255). One with an alpha channel keeps its transparency unless its
// alphas are all 0 or all 255: all 0 is taken for a picture without alpha
// information, and both become opaque. Null when it is too large.
QImage PrepareImage(const QImage &Source, bool &HasTransparency);

} // namespace Qoi

struct TQoiImageRec
{
    int Width = 0;
    int Height = 0;
    bool HasTransparency = false;
    std::vector<quint32> Pixels; // Width x Height, rows top to bottom, BGRA bytes
};

// A QOI picture held in memory: load, save, convert from and to QImage, draw.
class TQoiImage
{
public:
    TQoiImageRec FQoi;

    int Width() const { return FQoi.Width; }
    int Height() const { return FQoi.Height; }
    void SetWidth(int Value) { SetSize(Value, FQoi.Height); }
    void SetHeight(int Value) { SetSize(FQoi.Width, Value); }
    bool Empty() const { return qint64(FQoi.Width) * FQoi.Height == 0; }
    bool Transparent() const { return FQoi.HasTransparency; }

    // New dimensions, all pixels zero, no transparency. A size beyond
    // Qoi::MaxPixels (or negative) leaves an empty picture.
    void SetSize(int AWidth, int AHeight);

    // The record of encoded data; an empty picture for a short or foreign
    // header or one that is too large.
    static TQoiImageRec Decode(const QByteArray &Data);
    static QByteArray Encode(const TQoiImageRec &Rec);

    // True when the next four bytes are "qoif"; the position is kept.
    static bool CanLoadFromStream(QIODevice &Stream);
    // Reads everything from the current position to the end and decodes it.
    bool LoadFromStream(QIODevice &Stream);
    bool SaveToStream(QIODevice &Stream) const;
    bool LoadFromFile(const QString &Path);
    bool SaveToFile(const QString &Path) const;

    void Assign(const TQoiImage &Source) { FQoi = Source.FQoi; }
    // From a picture, by the rules of Qoi::PrepareImage.
    void Assign(const QImage &Source);
    // The picture as a QImage: ARGB32 with transparency, else RGB32.
    QImage AssignTo() const;

    // Without transparency the picture is stretched into the rectangle; with
    // it, blended at the rectangle's top-left corner, clipped, not stretched.
    void Draw(QPainter &Canvas, const QRect &Rect) const;

    // Clipboard data: through its image, as any bitmap.
    bool LoadFromClipboardFormat(const QMimeData &Data);
    void SaveToClipboardFormat(QMimeData &Data) const;
};
