/*
 * Turns a device's bytes into lines in two layers. The lower one holds the buffer and a stack of
 * bytes given back, which lets the upper one read past a line break or a cut and undo it. The
 * constructor settles the character set; GetWideLine then reads UTF-16 units or, through GetLine,
 * bytes that DecodeLine converts. Both paths finish in ReadLineBreak or EndOfData, which share the
 * flag for a last empty line. The device's own position runs ahead of Position() by what is
 * buffered, so moves must go through Seek.
 */
#include "Utils/uBufferedStreamReaderWide.h"

#include "lang/uLang.h"

#include <QIODevice>
#include <QStringDecoder>

#include <cstring>
#include <stdexcept>
#include <utility>

TBufferedStreamReader::TBufferedStreamReader(QIODevice *stream, bool owned, int bufSize)
    : FStream(stream)
    , FOwned(owned)
    , FBufSize(qMax(bufSize, 16))
{
    FBufferStart = FStream->pos();
}

TBufferedStreamReader::~TBufferedStreamReader()
{
    if (FOwned)
        delete FStream;
}

bool TBufferedStreamReader::Fill()
{
    // Called with the old block used up, so its whole size moves the start; at the end of the data
    // the block is empty and further calls add nothing.
    FBufferStart += FBuffer.size();
    // One buffer for the reader's life: a new block per fill would touch
    // fresh memory for every block of a big file.
    FBuffer.resize(FBufSize);
    const qint64 got = FStream->read(FBuffer.data(), FBufSize);
    FBuffer.resize(got > 0 ? got : 0);
    FPointer = 0;
    // No bytes is an error only while an open device says there is more; otherwise it is the end
    // of the data.
    if (FBuffer.isEmpty() && !FStream->atEnd() && FStream->isOpen())
        throw std::runtime_error(FStream->errorString().toStdString());
    return !FBuffer.isEmpty();
}

int TBufferedStreamReader::ReadByte()
{
    if (!FGivenBack.empty()) {
        const int byte = FGivenBack.back();
        FGivenBack.pop_back();
        return byte;
    }
    if (FPointer >= FBuffer.size() && !Fill())
        return -1;
    return static_cast<unsigned char>(FBuffer.constData()[FPointer++]);
}

qsizetype TBufferedStreamReader::ReadUntilLineBreak(QByteArray &line, qsizetype max)
{
    // Bytes given back come before the buffer, so they must be taken first or the line would be
    // out of order.
    if (!FGivenBack.empty())
        return 0;
    const char *data = FBuffer.constData() + FPointer;
    const qsizetype available = std::min<qsizetype>(FBuffer.size() - FPointer, max);
    if (available <= 0)
        return 0;
    // Two library scans beat one loop testing both bytes.
    const auto *lf = static_cast<const char *>(std::memchr(data, '\n', size_t(available)));
    const qsizetype untilLf = lf ? lf - data : available;
    // The CR is sought only before the LF found: for ab CR cd LF the first scan gives 5, the
    // second 2, and two bytes are taken.
    const auto *cr = static_cast<const char *>(std::memchr(data, '\r', size_t(untilLf)));
    const qsizetype n = cr ? cr - data : untilLf;
    line.append(data, n);
    FPointer += int(n);
    return n;
}

void TBufferedStreamReader::UnreadByte(int byte)
{
    if (byte >= 0)
        FGivenBack.push_back(static_cast<unsigned char>(byte));
}

qint64 TBufferedStreamReader::Position() const
{
    return FBufferStart + FPointer - qint64(FGivenBack.size());
}

void TBufferedStreamReader::Seek(qint64 position)
{
    FStream->seek(position);
    FBuffer.clear();
    FPointer = 0;
    FGivenBack.clear();
    FBufferStart = position;
}

TWideBufferedStreamReader::TWideBufferedStreamReader(QIODevice *stream, bool owned, int bufSize)
    : TBufferedStreamReader(stream, owned, bufSize)
{
    const qint64 kept = Position();
    Seek(0);
    DetectCharSet();
    // The zero bytes of UTF-16 text would count as binary, so text with a mark keeps the default
    // ftfText.
    if (FCharSet == csAnsi)
        DetectBinary();
    Seek(kept);
}

void TWideBufferedStreamReader::SetMaxLineLength(int length)
{
    if (length > MaxAllowedLineLength)
        throw std::invalid_argument(ZMText("ZMErrMaxLineLength").toStdString());
    // At least 2, as the line readers stop at one less and GetUtf16Line looks at the last
    // character once that limit is reached.
    FMaxLineLength = qMax(length, 2);
}

TStreamCharSet TWideBufferedStreamReader::CharsetOfMark(int b0, int b1, int b2)
{
    if (b0 == 0xFF && b1 == 0xFE)
        return csUnicode;
    if (b0 == 0xFE && b1 == 0xFF)
        return csUnicodeSwapped;
    return (b0 == 0xEF && b1 == 0xBB && b2 == 0xBF) ? csUtf8 : csAnsi;
}

void TWideBufferedStreamReader::DetectCharSet()
{
    // Separate declarators run in order; as arguments of one call the reads could happen in any
    // order.
    const int b0 = ReadByte(), b1 = ReadByte(), b2 = ReadByte();
    FCharSet = CharsetOfMark(b0, b1, b2);
}

void TWideBufferedStreamReader::DetectBinary()
{
    Seek(0);
    FFileTypeFamily = ftfText;
    for (int i = 0; i < 2048; ++i) {
        const int b = ReadByte();
        if (b < 0)
            break;
        if (b < 32 && b != 9 && b != 10 && b != 13) {
            FFileTypeFamily = ftfBinary;
            break;
        }
    }
}

void TWideBufferedStreamReader::SkipMark()
{
    // Runs before each line but moves only at the start, since the constructor put the position
    // back in front of the mark.
    const qint64 pos = Position();
    if ((FCharSet == csUnicode || FCharSet == csUnicodeSwapped) && pos == 0)
        Seek(2);
    else if (FCharSet == csUtf8 && pos < 3)
        Seek(3);
}

void TWideBufferedStreamReader::RecordStyle(TEOLStyle style)
{
    // esMixed differs from any style passed in, so once set it stays.
    if (FEOLStyle == esUnknown)
        FEOLStyle = style;
    else if (FEOLStyle != style)
        FEOLStyle = esMixed;
}

int TWideBufferedStreamReader::ReadUnit()
{
    const int first = ReadByte();
    if (first < 0)
        return -1;
    int second = ReadByte();
    if (second < 0)
        second = 0; // a single byte left at the end: high byte 0
    return FCharSet == csUnicode ? (first | second << 8) : (second | first << 8);
}

void TWideBufferedStreamReader::UnreadUnit(int unit)
{
    if (unit < 0)
        return;
    const int lo = unit & 0xFF, hi = unit >> 8;
    // Given back most recent first: the second byte of the file goes back first.
    if (FCharSet == csUnicode) {
        UnreadByte(hi);
        UnreadByte(lo);
    } else {
        UnreadByte(lo);
        UnreadByte(hi);
    }
}

// After a CR or LF: a LF followed by CR, or a CR followed by LF, is one break.
void TWideBufferedStreamReader::ReadLineBreak(int breakChar, int (TWideBufferedStreamReader::*next)(),
                                              void (TWideBufferedStreamReader::*giveBack)(int))
{
    // The unit after the break has to be read to tell the pairs apart. In a LF CR LF b the first
    // two make one break, and the last LF ends an empty line of its own.
    const int following = (this->*next)();
    if (breakChar == '\n') {
        RecordStyle(esUnix);
        if (following != '\r')
            (this->*giveBack)(following);
    } else if (following == '\n') {
        RecordStyle(esDos);
    } else {
        (this->*giveBack)(following);
        RecordStyle(esMac);
    }
}

// A line that ended with the data: after a line holding only its break one
// empty line still follows; nothing read and no such line means the end.
int TWideBufferedStreamReader::EndOfData(qsizetype length)
{
    // Cleared as it is read, so the extra line comes once: a LF LF gives a, an empty line, another
    // empty line and then -1, whereas a LF gives a and then -1.
    const bool emptyLineDue = std::exchange(FLastLineWithEOL, false);
    if (length > 0)
        return int(length);
    return emptyLineDue ? 0 : -1;
}

int TWideBufferedStreamReader::GetLine(QByteArray &line)
{
    SkipMark();
    line.resize(0); // keeps the capacity for the next line
    const int limit = FMaxLineLength - 1;
    bool sawBreak = false;
    int c = -1;
    while (line.size() < limit) {
        // Zero means a break comes next, the block is spent or bytes were given back; ReadByte
        // settles which and refills.
        if (ReadUntilLineBreak(line, limit - line.size()) > 0)
            continue;
        c = ReadByte();
        if (c < 0)
            break;
        if (c == '\r' || c == '\n') {
            sawBreak = true;
            break;
        }
        line.append(char(c));
    }
    if (sawBreak) {
        FLastLineWithEOL = line.isEmpty();
        ReadLineBreak(c, &TWideBufferedStreamReader::ReadByte, &TWideBufferedStreamReader::UnreadByte);
        return int(line.size());
    }
    if (line.size() >= limit && FCharSet == csUtf8) {
        // Cut on a character boundary: give back an unfinished sequence.
        const qsizetype kept = CutOnCharacter(line.constData(), line.size());
        // Last byte first, so that the sequence is read again in its own order.
        for (qsizetype i = line.size() - 1; i >= kept; --i)
            UnreadByte(static_cast<unsigned char>(line[i]));
        line.truncate(kept);
    }
    return EndOfData(line.size());
}

int TWideBufferedStreamReader::GetUtf16Line(QString &line)
{
    SkipMark();
    line.clear();
    const int limit = FMaxLineLength - 1;
    int c = -1;
    bool sawBreak = false;
    while (line.size() < limit) {
        c = ReadUnit();
        if (c < 0)
            break;
        if (c == '\r' || c == '\n') {
            sawBreak = true;
            break;
        }
        line.append(QChar(char16_t(c)));
    }
    if (sawBreak) {
        FLastLineWithEOL = line.isEmpty();
        ReadLineBreak(c, &TWideBufferedStreamReader::ReadUnit, &TWideBufferedStreamReader::UnreadUnit);
        return int(line.size());
    }
    if (line.size() >= limit && line.back().isHighSurrogate()) {
        UnreadUnit(line.back().unicode()); // keep the surrogate pair together
        line.chop(1);
    }
    return EndOfData(line.size());
}

int TWideBufferedStreamReader::GetWideLine(QString &line)
{
    // A byte of 10 can be half of a UTF-16 unit, as in 0x010A, so these files cannot be split as
    // bytes.
    if (FCharSet == csUnicode || FCharSet == csUnicodeSwapped)
        return GetUtf16Line(line);
    QByteArray &bytes = FLineBytes;
    if (GetLine(bytes) < 0) {
        line.clear();
        return -1;
    }
    line = DecodeLine(bytes, FCharSet);
    return int(line.size());
}

qsizetype TWideBufferedStreamReader::CutOnCharacter(const char *line, qsizetype size)
{
    // Walks back over at most three continuation bytes to the lead byte. For 61 E2 82 the lead E2
    // needs three bytes and has two, so 1 is returned; with AC added the sequence is whole and the
    // size stays 4.
    qsizetype start = size;
    while (start > 0 && (static_cast<unsigned char>(line[start - 1]) & 0xC0) == 0x80 && size - start < 3)
        --start;
    if (start == 0)
        return size;
    const auto lead = static_cast<unsigned char>(line[start - 1]);
    const int need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    return need > 1 && size - (start - 1) < need ? start - 1 : size;
}

QString TWideBufferedStreamReader::DecodeLine(QByteArrayView bytes, TStreamCharSet charset)
{
    if (charset != csUtf8)
        return QString::fromLocal8Bit(bytes);
    // A new decoder for each call carries nothing over, so pieces have to end on whole characters.
    // One bad sequence sends the whole line, but not its neighbours, to the locale's encoding.
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString line = decoder.decode(bytes);
    if (decoder.hasError())
        line = QString::fromLocal8Bit(bytes);
    return line;
}
