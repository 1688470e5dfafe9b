#pragma once
// Drawings made in memory: a version label, a preview section at offset 32
// and its entries, one of them a bitmap with a grey-ramp colour table.
#include <QByteArray>
#include <QList>
#include <QtEndian>

namespace ZMDwgFixture {

inline QByteArray Le32(quint32 Value)
{
    char b[4];
    qToLittleEndian(Value, b);
    return QByteArray(b, 4);
}
inline QByteArray Le16(quint16 Value)
{
    char b[2];
    qToLittleEndian(Value, b);
    return QByteArray(b, 2);
}

struct TBitmapLayout
{
    qint32 Width = 4;
    qint32 Height = 4;
    quint16 Bits = 8;
    quint32 Used = 0;
    quint32 Compression = 0;
    int TableEntries = 256;
    QByteArray Pixels;
    quint32 HeaderSize = 40;
};

// An info header, a grey-ramp colour table and the pixels.
inline QByteArray BitmapEntry(const TBitmapLayout &S)
{
    QByteArray e = Le32(S.HeaderSize) + Le32(quint32(S.Width)) + Le32(quint32(S.Height)) + Le16(1)
                   + Le16(S.Bits) + Le32(S.Compression) + Le32(quint32(S.Pixels.size()))
                   + Le32(0) + Le32(0) + Le32(S.Used) + Le32(0);
    for (int i = 0; i < S.TableEntries; ++i)
        e += QByteArray(3, char(i)) + QByteArray(1, '\0');
    return e + S.Pixels;
}

inline QByteArray EightBitPixels(int Width, int Height)
{
    QByteArray p;
    const int row = (Width + 3) / 4 * 4;
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < row; ++x)
            p += char(x < Width ? (y * 16 + x) : 0);
    return p;
}

struct TEntry
{
    int Code;
    QByteArray Payload;
};

// A drawing with its preview section at offset 32.
inline QByteArray Drawing(const QByteArray &Version, const QList<TEntry> &Entries)
{
    const int section = 32;
    const int directoryEnd = section + 21 + 9 * int(Entries.size());
    QByteArray file = Version.leftJustified(13, '\0', true) + Le32(section);
    file = file.leftJustified(section, '\0');
    QByteArray directory, body;
    for (const TEntry &e : Entries) {
        directory += char(e.Code) + Le32(quint32(directoryEnd + body.size()))
                     + Le32(quint32(e.Payload.size()));
        body += e.Payload;
    }
    return file + QByteArray(16, '\x55') + Le32(quint32(body.size()))
           + char(Entries.size()) + directory + body;
}

} // namespace ZMDwgFixture
