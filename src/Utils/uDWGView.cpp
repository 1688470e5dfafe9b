/*
 * Takes the version signature and the stored preview bitmap out of a DWG file without reading the
 * drawing itself. Read keeps the first six bytes as the version, follows the offset at byte 13 to
 * a section and walks its directory to the first bitmap entry. PreviewBitmapFile checks that
 * entry's header against the entry's size and puts a file header in front, so that Qt's BMP reader
 * can load it. SetDWGFile drives this and hands the results to two callbacks.
 */
#include "Utils/uDWGView.h"

#include <QFile>
#include <QIODevice>
#include <QtEndian>

#include <array>

namespace DWG {

namespace {
constexpr qint64 SignatureSize = 6;
constexpr qint64 SectionOffsetAt = 13;
constexpr qint64 SentinelSize = 16;
// This makes 21, counted from the start of the section; the count byte is at 20.
constexpr qint64 DirectoryAt = SentinelSize + 4 + 1; // sentinel, overall size, count
constexpr qint64 EntrySize = 9;
constexpr int BitmapEntryCode = 2;
constexpr qint64 InfoHeaderSize = 40;
constexpr qint64 FileHeaderSize = 14;
// A run-length encoded byte pair expands to at most 255 pixels.
constexpr qint64 MaxRlePixelsPerByte = 128;

enum TCompression : quint32 { BiRgb = 0, BiRle8 = 1, BiRle4 = 2, BiBitfields = 3 };

// Comparing with the device size less Size needs no sum that could overflow; a Size beyond the
// device makes the difference negative and the test fails.
bool ReadAt(QIODevice &Device, qint64 Offset, char *Buffer, qint64 Size)
{
    return Offset >= 0 && Offset <= Device.size() - Size && Device.seek(Offset)
           && Device.read(Buffer, Size) == Size;
}

quint32 U32(const char *P) { return qFromLittleEndian<quint32>(P); }
quint16 U16(const char *P) { return qFromLittleEndian<quint16>(P); }

// The colour-table length of an info header, or -1 when the header breaks the
// bitmap rules or cannot fit the entry.
qint64 ColourTableEntries(const char *Info, qint64 EntryBytes)
{
    if (U32(Info) != InfoHeaderSize || U16(Info + 12) != 1)
        return -1;
    // A negative height means rows stored top down; in 64 bits even the lowest one can be negated.
    const qint64 width = qint32(U32(Info + 4));
    const qint64 height = qint32(U32(Info + 8));
    const int bits = U16(Info + 14);
    const quint32 compression = U32(Info + 16);
    const qint64 used = U32(Info + 32);
    if (width <= 0 || height == 0)
        return -1;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return -1;
    // For depths below 16 a stored count of 0 means a full table: 4 bits give 16 colours, 64
    // bytes.
    qint64 colours;
    if (bits >= 16)
        colours = 256;
    else if (used > (qint64(1) << bits))
        return -1;
    else
        colours = used != 0 ? used : qint64(1) << bits;
    const qint64 pixelBytes = EntryBytes - InfoHeaderSize - 4 * colours;
    if (pixelBytes < 0)
        return -1;

    const qint64 pixels = width * (height < 0 ? -height : height);
    switch (compression) {
    case BiRgb:
    case BiBitfields: {
        if (compression == BiBitfields && bits != 16 && bits != 32)
            return -1;
        // Rows are padded to four bytes: 10 pixels of 24 bits take 30 bytes, stored as 32.
        const qint64 rowBytes = (width * bits + 31) / 32 * 4;
        if (rowBytes * (height < 0 ? -height : height) > pixelBytes)
            return -1;
        break;
    }
    case BiRle8:
    case BiRle4:
        // Run-length data has no fixed row size, so only an upper bound is tested: 100 bytes pass
        // for up to 12800 pixels.
        if (bits != (compression == BiRle8 ? 8 : 4) || pixels > pixelBytes * MaxRlePixelsPerByte)
            return -1;
        break;
    default:
        return -1;
    }
    return colours;
}
} // namespace

QByteArray PreviewBitmapFile(QIODevice &Device, qint64 Start, qint64 Size)
{
    const qint64 fileSize = Device.size();
    if (Start < 0 || Size < InfoHeaderSize || Start > fileSize || Size > fileSize - Start)
        return QByteArray();
    std::array<char, InfoHeaderSize> info{};
    if (!ReadAt(Device, Start, info.data(), InfoHeaderSize))
        return QByteArray();
    const qint64 colours = ColourTableEntries(info.data(), Size);
    if (colours < 0)
        return QByteArray();

    // Allocated only once the header has passed; left unset because the 14 header bytes and the
    // entry overwrite all of it.
    QByteArray bmp(FileHeaderSize + Size, Qt::Uninitialized);
    char *p = bmp.data();
    p[0] = 'B';
    p[1] = 'M';
    qToLittleEndian<quint32>(quint32(Size + FileHeaderSize), p + 2);
    qToLittleEndian<quint32>(0, p + 6);
    // A full 8-bit table puts the pixels at 14 + 40 + 1024 = 1078.
    qToLittleEndian<quint32>(quint32(FileHeaderSize + InfoHeaderSize + 4 * colours), p + 10);
    // The header, the colour table and the pixels follow one another in the
    // entry just as in a bitmap file.
    if (!ReadAt(Device, Start, p + FileHeaderSize, Size))
        return QByteArray();
    return bmp;
}

TDWGPreview Read(QIODevice &Device)
{
    TDWGPreview result;
    char signature[SignatureSize];
    if (!ReadAt(Device, 0, signature, SignatureSize))
        return result;
    result.Version = QString::fromLatin1(signature, SignatureSize);

    const qint64 fileSize = Device.size();
    char word[4];
    // From here on an early return still carries the version, with a null preview.
    if (!ReadAt(Device, SectionOffsetAt, word, 4))
        return result;
    const qint64 section = U32(word);
    if (section > fileSize - DirectoryAt)
        return result;
    char count = 0;
    if (!ReadAt(Device, section + DirectoryAt - 1, &count, 1))
        return result;
    // char may be signed, where a count above 127 would turn negative and skip the loop.
    const int entries = uchar(count);
    for (int i = 0; i < entries; ++i) {
        char entry[EntrySize];
        if (!ReadAt(Device, section + DirectoryAt + i * EntrySize, entry, EntrySize))
            return result;
        if (uchar(entry[0]) != BitmapEntryCode)
            continue;
        const QByteArray bmp = PreviewBitmapFile(Device, U32(entry + 1), U32(entry + 5));
        if (!bmp.isEmpty())
            result.Preview = QImage::fromData(bmp, "BMP");
        // Only the first bitmap entry counts, even when it gave no picture.
        break;
    }
    return result;
}

QString VersionLabel(const QString &Signature)
{
    static const std::array<std::pair<const char *, const char *>, 9> labels{{
        {"AC1009", "AutoCAD R12"},
        {"AC1012", "AutoCAD R13 - > R2000"},
        {"AC1014", "AutoCAD R14 - > R2000"},
        {"AC1015", "AutoCAD R2000"},
        {"AC1018", "AutoCAD R2004"},
        {"AC1021", "AutoCAD R2007"},
        {"AC1024", "AutoCAD R2010"},
        {"AC1027", "AutoCAD R2013"},
        {"AC1032", "AutoCAD R2018"},
    }};
    for (const auto &[signature, label] : labels)
        if (Signature == QLatin1String(signature))
            return QString::fromLatin1(label);
    // Also the label for an empty signature, as after a file that could not be opened.
    return QStringLiteral("AutoCAD");
}

} // namespace DWG

void TDWGView::SetDWGFile(const QString &Path)
{
    FDWGFile = Path;
    // Cleared before opening, so a file that fails to open shows nothing of the previous one; the
    // callbacks run either way, when set.
    FDWGVersion.clear();
    FPreview = QImage();
    QFile file(Path);
    if (file.open(QIODevice::ReadOnly)) {
        TDWGPreview preview = DWG::Read(file);
        FDWGVersion = preview.Version;
        FPreview = preview.Preview;
    }
    if (ImageCtrl)
        ImageCtrl(FPreview);
    if (VersionLable)
        VersionLable(DWG::VersionLabel(FDWGVersion));
}
