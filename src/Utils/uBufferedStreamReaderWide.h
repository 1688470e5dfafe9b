#pragma once
// Line-by-line reading of text files of unknown encoding: the byte-order mark
// chooses UTF-16 (either byte order) or UTF-8, anything else is read as 8-bit
// text of the locale's encoding and tested for binary content. Lines come out
// as QString without their line break; the line-break convention is recorded.
#include <QByteArray>
#include <QString>

#include <vector>

class QIODevice;

enum TStreamCharSet { csAnsi, csUnicode, csUnicodeSwapped, csUtf8 };
enum TEOLStyle { esUnknown, esDos, esUnix, esMac, esMixed };
enum TFileTypeFamily { ftfBinary, ftfText };

// A byte reader over a device with its own buffer; bytes read can be given
// back (most recent first) and are read again.
class TBufferedStreamReader
{
public:
    TBufferedStreamReader(QIODevice *stream, bool owned, int bufSize);
    virtual ~TBufferedStreamReader();
    TBufferedStreamReader(const TBufferedStreamReader &) = delete;
    TBufferedStreamReader &operator=(const TBufferedStreamReader &) = delete;

    int ReadByte();            // 0..255, or -1 at the end of the data
    void UnreadByte(int byte); // gives back a byte that was read
    qint64 Position() const;   // offset of the next byte in the device
    void Seek(qint64 position);

protected:
    // Appends the buffered bytes before the next CR or LF (at most max) and
    // returns how many; none while bytes given back wait or the buffer is
    // spent, where ReadByte() takes over.
    qsizetype ReadUntilLineBreak(QByteArray &line, qsizetype max);

    QIODevice *FStream;

private:
    bool Fill();
    bool FOwned;
    int FBufSize;
    QByteArray FBuffer;
    int FPointer = 0;
    std::vector<unsigned char> FGivenBack;
    qint64 FBufferStart = 0;
};

class TWideBufferedStreamReader : public TBufferedStreamReader
{
public:
    static constexpr int MaxAllowedLineLength = 2048;

    // Detects the character set from the start of the device and, for 8-bit
    // text, whether it is binary; the device's position is kept.
    TWideBufferedStreamReader(QIODevice *stream, bool owned = false, int bufSize = 65536);

    // The next line without its line break; its length in characters, or -1
    // when there are no more lines. Lines longer than MaxLineLength() - 1
    // characters come in pieces, never splitting a character.
    int GetWideLine(QString &line);
    // The same as 8-bit text (for csAnsi and csUtf8).
    int GetLine(QByteArray &line);

    // The character set the first three bytes of a text say (-1: no byte).
    static TStreamCharSet CharsetOfMark(int b0, int b1, int b2);
    // The length of UTF-8 text cut at the longest a line may be, less the
    // bytes of a character the cut split (they begin the next piece).
    static qsizetype CutOnCharacter(const char *line, qsizetype size);
    // One line of 8-bit text (csAnsi or csUtf8) as GetWideLine gives it.
    static QString DecodeLine(QByteArrayView bytes, TStreamCharSet charset);

    TStreamCharSet Charset() const { return FCharSet; }
    TEOLStyle EOLStyle() const { return FEOLStyle; }
    TFileTypeFamily FileTypeFamily() const { return FFileTypeFamily; }
    int MaxLineLength() const { return FMaxLineLength; }
    // Raises std::invalid_argument above MaxAllowedLineLength.
    void SetMaxLineLength(int length);

private:
    void DetectCharSet();
    void DetectBinary();
    void SkipMark();
    void ReadLineBreak(int breakChar, int (TWideBufferedStreamReader::*next)(), void (TWideBufferedStreamReader::*giveBack)(int));
    void RecordStyle(TEOLStyle style);
    int ReadUnit(); // one UTF-16 code unit in the file's byte order, -1 at the end
    void UnreadUnit(int unit);
    int GetUtf16Line(QString &line);
    int EndOfData(qsizetype length);

    bool FLastLineWithEOL = false;
    TStreamCharSet FCharSet = csAnsi;
    int FMaxLineLength = MaxAllowedLineLength;
    TEOLStyle FEOLStyle = esUnknown;
    TFileTypeFamily FFileTypeFamily = ftfText;
    QByteArray FLineBytes; // the 8-bit line being read, reused line after line
};
