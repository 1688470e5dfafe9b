/*
 * Checks how a byte stream is cut into lines, and which charset, line-break style and file family
 * the reader reports for it. A helper reads a byte array to its end through a buffer of a chosen
 * size and gathers lines and findings in one result. The tests compare these results for small
 * tables, both UTF-16 byte orders, overlong lines and generated data read with several buffer
 * sizes.
 */
#include "Utils/uBufferedStreamReaderWide.h"
#include "zmTestEnv.h"

#include <QBuffer>
#include <QStringList>
#include <gtest/gtest.h>

#include <stdexcept>

namespace {
struct ReadResult
{
    QStringList lines;
    TEOLStyle style;
    TStreamCharSet charset;
    TFileTypeFamily family;
};

// Charset and family are taken before any line is read, since the reader knows them once
// constructed; the break style is taken after the last line, when all breaks have been seen. The
// small default size makes even short samples need several refills.
ReadResult ReadAll(QByteArray data, int bufSize = 7)
{
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    TWideBufferedStreamReader reader(&buffer, false, bufSize);
    ReadResult result{{}, esUnknown, reader.Charset(), reader.FileTypeFamily()};
    QString line;
    // The return value is the line's length, so 0 is a blank line and only a negative value means
    // the end.
    while (reader.GetWideLine(line) >= 0)
        result.lines << line;
    result.style = reader.EOLStyle();
    return result;
}

} // namespace

TEST(WideTextReader, LineBreakStylesAndCharsets)
{
    struct Case { const char *name; QByteArray data; QStringList lines; TEOLStyle style; TStreamCharSet charset; };
    // A single break at the end opens no new line: "a\r\nb\r\n" is two lines. "a\n\n" gives "a"
    // and two empty ones. LF CR counts as one break and leaves the style at esUnix.
    const Case cases[] = {
        {"dos", "a\r\nb\r\n", {"a", "b"}, esDos, csAnsi},
        {"mixed", "a\r\nb\nc", {"a", "b", "c"}, esMixed, csAnsi},
        {"mac", "a\rb\r", {"a", "b"}, esMac, csAnsi},
        {"unix with LF CR as one break", "a\n\rb\n", {"a", "b"}, esUnix, csAnsi},
        {"blank lines", "a\n\nb", {"a", "", "b"}, esUnix, csAnsi},
        {"ends with a blank line", "a\n\n", {"a", "", ""}, esUnix, csAnsi},
        {"utf8 mark", "\xEF\xBB\xBF" "caf\xC3\xA9\r\nx", {QString::fromUtf8("café"), "x"}, esDos, csUtf8},
        {"empty", "", {}, esUnknown, csAnsi},
    };
    for (const Case &c : cases) {
        const ReadResult r = ReadAll(c.data);
        EXPECT_EQ(r.lines, c.lines) << c.name;
        EXPECT_EQ(r.style, c.style) << c.name;
        EXPECT_EQ(r.charset, c.charset) << c.name;
    }
}

TEST(WideTextReader, Utf16BothByteOrdersReadTheSameLines)
{
    // One CR LF and one lone LF make the style mixed. The last character of the second line takes
    // a surrogate pair, so swapping bytes must work on both of its units.
    const QString text = QStringLiteral("first\r\nz\u00FC\u20AC \U0001F600\nlast");
    const ReadResult le = ReadAll(ZMTest::Utf16WithMark(text, false));
    const ReadResult be = ReadAll(ZMTest::Utf16WithMark(text, true));
    EXPECT_EQ(le.charset, csUnicode);
    EXPECT_EQ(be.charset, csUnicodeSwapped);
    EXPECT_EQ(le.lines, (QStringList{"first", QStringLiteral("z\u00FC\u20AC \U0001F600"), "last"}));
    EXPECT_EQ(be.lines, le.lines);
    EXPECT_EQ(le.style, esMixed);
}

TEST(WideTextReader, LongLinesComeInPiecesCutOnCharacterBoundaries)
{
    EXPECT_EQ(ReadAll(QByteArray(5000, 'x'), 4096).lines.size(), 3);
    QStringList pieces = ReadAll(QByteArray(5000, 'x') + "\n", 4096).lines;
    ASSERT_EQ(pieces.size(), 3);
    // A piece holds one character less than the limit of 2048, so 5000 splits into 2047 + 2047 +
    // 906. The closing break adds no fourth piece.
    EXPECT_EQ(pieces[0].size(), 2047);
    EXPECT_EQ(pieces[1].size(), 2047);
    EXPECT_EQ(pieces[2].size(), 906);

    // 2046 ASCII bytes then "é": the 2047-byte limit falls inside the sequence.
    const QByteArray utf8 = "\xEF\xBB\xBF" + QByteArray(2046, 'a') + "\xC3\xA9" + "b";
    pieces = ReadAll(utf8, 100).lines;
    ASSERT_EQ(pieces.size(), 2);
    // 2046 letters and the two bytes of "é" make 2048, one too many, so the cut moves back to 2046
    // and the next piece starts with the whole "é".
    EXPECT_EQ(pieces[0], QString(2046, u'a'));
    EXPECT_EQ(pieces[1], QString::fromUtf8("éb"));

    // A surrogate pair across the UTF-16 limit stays whole.
    const QString wide = QString(2046, u'w') + QStringLiteral("\U0001F600");
    pieces = ReadAll(ZMTest::Utf16WithMark(wide, false), 64).lines;
    ASSERT_EQ(pieces.size(), 2);
    EXPECT_EQ(pieces[1], QStringLiteral("\U0001F600"));
}

TEST(WideTextReader, BinaryTestAndLineLengthLimit)
{
    // The length 9 is given because the text contains a zero byte, where a plain C string would
    // end.
    EXPECT_EQ(ReadAll(QByteArray("text\0more", 9)).family, ftfBinary);
    EXPECT_EQ(ReadAll(QByteArray("tab\there\r\n\xE9t\xE9")).family, ftfText);
    QByteArray late(3000, 'a');
    late[2500] = '\0';
    EXPECT_EQ(ReadAll(late).family, ftfText) << "only the first 2048 bytes are tested";

    QByteArray data("abc");
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    TWideBufferedStreamReader reader(&buffer);
    // 2048 is the largest limit accepted; the refused call leaves the reader usable for the next
    // lines.
    EXPECT_THROW(reader.SetMaxLineLength(2049), std::invalid_argument);
    reader.SetMaxLineLength(3);
    QString line;
    // As with the default limit, one place is held back: a limit of 3 gives two characters of
    // "abc".
    EXPECT_EQ(reader.GetWideLine(line), 2);
    EXPECT_EQ(line, QStringLiteral("ab"));
}

TEST(WideTextReader, LinesDoNotDependOnWhereTheBufferEnds)
{
    // Breaks of every style, blank lines and long lines falling on every
    // buffer boundary: any buffer size reads the lines of the largest one.
    QByteArray data;
    // A fixed seed yields the same data on each run, so a failure can be repeated.
    quint32 seed = 7;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
    const char *const pieces[] = {"\r\n", "\n", "\r", "\n\r", "word", " ", "\xC3\xA9"};
    while (data.size() < 12000) {
        // About one round in 200 adds a run of 2040 to 2059 letters, on both sides of the
        // 2047-character cut.
        if (next() % 200 == 0)
            data += QByteArray(2040 + int(next() % 20), 'L');
        data += pieces[next() % 7];
    }
    // The second round puts a UTF-8 mark in front, so the same bytes are also read as UTF-8.
    for (const QByteArray &text : {data, "\xEF\xBB\xBF" + data}) {
        const ReadResult whole = ReadAll(text, 65536);
        // Guards against a comparison of two nearly empty results, which would prove little.
        ASSERT_GT(whole.lines.size(), 500);
        for (int bufSize : {16, 17, 100, 2047, 4096}) {
            const ReadResult cut = ReadAll(text, bufSize);
            EXPECT_EQ(cut.lines, whole.lines) << bufSize;
            EXPECT_EQ(cut.style, whole.style) << bufSize;
        }
    }
}
