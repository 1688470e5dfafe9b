#include "zmFuzzEntries.h"

#include "Utils/uDWGView.h"
#include "Utils/uQoiImage.h"

#include <QBuffer>

#include <cstdlib>

namespace ZMFuzz {

namespace {
// Pictures beyond this are legal but only cost the fuzzer memory and time.
constexpr qint64 MaxFuzzPixels = qint64(1) << 16;
} // namespace

int Qoi(const uint8_t *Data, size_t Size)
{
    const auto *bytes = reinterpret_cast<const uchar *>(Data);
    ::Qoi::THeader header;
    if (::Qoi::ReadHeader(bytes, Size, header) && ::Qoi::SizeAllowed(header)
        && header.Width * header.Height > MaxFuzzPixels)
        return 0;
    const TQoiImageRec rec =
        TQoiImage::Decode(QByteArray::fromRawData(reinterpret_cast<const char *>(Data),
                                                  qsizetype(Size)));
    if (qint64(rec.Pixels.size()) != qint64(rec.Width) * rec.Height)
        std::abort();
    const TQoiImageRec again = TQoiImage::Decode(TQoiImage::Encode(rec));
    if (again.Width != rec.Width || again.Height != rec.Height || again.Pixels != rec.Pixels)
        std::abort();
    return 0;
}

int Dwg(const uint8_t *Data, size_t Size)
{
    QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char *>(Data), qsizetype(Size));
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return 0;
    const TDWGPreview preview = DWG::Read(buffer);
    if (!preview.Preview.isNull() && (preview.Preview.width() <= 0 || preview.Preview.height() <= 0))
        std::abort();
    return 0;
}

} // namespace ZMFuzz
