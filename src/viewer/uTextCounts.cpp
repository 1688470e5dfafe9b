#include "viewer/uTextCounts.h"

#include <QtEndian>
#include <QtAlgorithms>

#include <cstring>
#include <string_view>

namespace {

constexpr qint64 FirstLookBytes = 65536;

bool IsBlankByte(uchar c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

constexpr quint64 HighBits = 0x8080808080808080ull; // the high bit of each of eight bytes

// Eight bytes as one number, the first in its lowest byte on any processor:
// a byte's neighbour before it is then a shift by 8 away.
quint64 EightAt(const uchar *p) { return qFromLittleEndian<quint64>(p); }

// The bytes of eight, as one word, whose high bit marks those that part words
// (a space, or a tab to a carriage return). Each byte is tested on its own: no
// carry crosses from one byte to the next.
quint64 BlankBytesOfEight(quint64 eight)
{
    constexpr quint64 Low7 = 0x7F7F7F7F7F7F7F7Full;
    const quint64 low = eight & Low7;
    // 9 to 13: at least 9 (adding 0x77 reaches the high bit) and below 14
    // (adding 0x72 does not); a byte with its own high bit set is neither.
    const quint64 tabToReturn = (low + 0x7777777777777777ull) & ~(low + 0x7272727272727272ull) & ~eight;
    const quint64 other = eight ^ 0x2020202020202020ull; // zero where a space
    const quint64 space = ~(((other & Low7) + Low7) | other | Low7);
    return (tabToReturn | space) & HighBits;
}

qint64 CountWords(const uchar *p, const uchar *end)
{
    // A word begins at each byte that is not blank after one that is (or at
    // the start): counted eight bytes at a time.
    qint64 words = 0;
    quint64 blankBefore = 0x80; // the start counts as after a blank
    for (; end - p >= 8; p += 8) {
        const quint64 blank = BlankBytesOfEight(EightAt(p));
        const quint64 before = (blank << 8) | blankBefore;
        words += qPopulationCount(~blank & before & HighBits);
        blankBefore = blank >> 56;
    }
    bool inWord = blankBefore == 0;
    for (; p < end; ++p) {
        const bool blank = IsBlankByte(*p);
        words += !blank && !inWord;
        inWord = !blank;
    }
    return words;
}

const uchar *NextHighByte(const uchar *p, const uchar *end)
{
    while (end - p >= 8 && !(EightAt(p) & HighBits))
        p += 8; // eight bytes of ASCII at a time
    while (p < end && *p < 0x80)
        ++p;
    return p;
}

} // namespace

int ZMUtf8Kind(QByteArrayView bytes, bool cutAtEnd)
{
    const uchar *p = reinterpret_cast<const uchar *>(bytes.data());
    const uchar *const end = p + bytes.size();
    p = NextHighByte(p, end);
    if (p == end)
        return 0;
    int kind = 1;
    while (p < end) {
        const uchar lead = *p++;
        if (lead < 0xC2 || lead >= 0xF8)
            return -1;
        const int more = lead < 0xE0 ? 1 : (lead < 0xF0 ? 2 : 3);
        if (more == 3)
            kind = 2;
        if (end - p < more)
            return cutAtEnd ? kind : -1;
        for (int i = 0; i < more; ++i)
            if (p[i] < 0x80 || p[i] > 0xBF)
                return -1;
        const uchar next = p[0];
        if (more == 2) {
            // Overlong forms, surrogates, and U+FFFE / U+FFFF.
            if ((lead == 0xE0 && (next & 0xE0) == 0x80) || (lead == 0xED && (next & 0xE0) == 0xA0)
                || (lead == 0xEF && next == 0xBF && (p[1] & 0xFE) == 0xBE))
                return -1;
        } else if ((lead == 0xF0 && (next & 0xF0) == 0x80) || (lead == 0xF4 && next > 0x8F) || lead > 0xF4) {
            return -1;
        }
        p = NextHighByte(p + more, end);
    }
    return kind;
}

namespace {

bool HasC1Byte(const uchar *p, const uchar *end)
{
    for (; p < end; ++p)
        if (*p >= 0x80 && *p <= 0x9F)
            return true;
    return false;
}

const uchar *FindSeparator(const uchar *p, const uchar *end, QByteArrayView separator)
{
    if (separator.size() == 1) {
        const void *at = std::memchr(p, separator[0], size_t(end - p));
        return at ? static_cast<const uchar *>(at) : nullptr;
    }
    const std::string_view haystack(reinterpret_cast<const char *>(p), size_t(end - p));
    const size_t at = haystack.find(std::string_view(separator.data(), size_t(separator.size())));
    return at == std::string_view::npos ? nullptr : p + at;
}

} // namespace

TZMTextCounts ZMCountTextFile(QByteArrayView data, QByteArrayView firstNewline, QByteArrayView firstEncoding)
{
    TZMTextCounts counts;
    counts.Newline = firstNewline.toByteArray();
    counts.Encoding = firstEncoding.toByteArray();
    const uchar *const begin = reinterpret_cast<const uchar *>(data.data());
    const uchar *const end = begin + data.size();
    counts.Words = CountWords(begin, end);

    const QByteArrayView separator = firstNewline.isEmpty() ? QByteArrayView("\n") : firstNewline;
    int utf8 = counts.Encoding == "us-ascii" ? 0 : (counts.Encoding == "utf-8" ? 1 : -1);
    for (const uchar *record = begin; record < end;) {
        const uchar *const at = FindSeparator(record, end, separator);
        const uchar *const recordEnd = at ? at + separator.size() : end;
        ++counts.Lines;
        if (counts.Newline.isEmpty()) {
            const qint64 length = recordEnd - record;
            if (recordEnd[-1] == '\n')
                counts.Newline = length >= 2 && recordEnd[-2] == '\r' ? "\r\n" : "\n";
            else if (recordEnd[-1] == '\r')
                counts.Newline = "\r";
        }
        if (recordEnd - begin >= FirstLookBytes) {
            if (utf8 >= 0) {
                utf8 = ZMUtf8Kind(QByteArrayView(record, recordEnd - record));
                if (utf8 > 0)
                    counts.Encoding = "utf-8";
                else if (utf8 < 0)
                    counts.Encoding = HasC1Byte(record, recordEnd) ? "unknown-8bit" : "iso-8859-1";
            } else if (counts.Encoding == "iso-8859-1" && HasC1Byte(record, recordEnd)) {
                counts.Encoding = "unknown-8bit";
            }
        }
        record = recordEnd;
    }
    return counts;
}

bool ZMTextWorthCounting(QByteArrayView head, qint64 size, const QString &fileName)
{
    if (size <= FirstLookBytes || size > ZMTextCountLimit || fileName.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive))
        return false;
    if (head.startsWith("\xEF\xBB\xBF"))
        head = head.sliced(3);
    // The bytes the reader's test for text allows (a UTF-16 or UTF-32 mark is not among them).
    for (const char c : head) {
        const uchar b = uchar(c);
        if (!((b >= 0x07 && b <= 0x0D) || (b >= 0x20 && b <= 0x7E) || (b >= 0x80 && b <= 0xFE)))
            return false;
    }
    return true;
}
