#include "Utils/uFindFileContent.h"

#include <QChar>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

namespace {

// Lower-case and delimiter tables, built once.
struct TCharTables
{
    std::array<unsigned char, 256> LowerByte{};
    std::array<bool, 128> AsciiDelimiter{};
    std::vector<char16_t> LowerWide = std::vector<char16_t>(65536);
    std::vector<bool> WideDelimiter = std::vector<bool>(65536);

    TCharTables()
    {
        for (int c = 0; c < 256; ++c)
            LowerByte[size_t(c)] = (c >= 'A' && c <= 'Z') ? (unsigned char)(c + 32) : (unsigned char)(c);
        for (int c = 0; c < 128; ++c)
            AsciiDelimiter[size_t(c)] = !QChar(c).isLetterOrNumber();
        for (int c = 0; c < 65536; ++c) {
            const QChar ch{char16_t(c)};
            LowerWide[size_t(c)] = ch.isSurrogate() ? char16_t(c) : ch.toLower().unicode();
            WideDelimiter[size_t(c)] = !ch.isLetterOrNumber();
        }
    }
};

const TCharTables &Tables()
{
    static const TCharTables tables;
    return tables;
}

// The 8-bit text through the lower-case table (which lowers A to Z alone),
// eight bytes at a time: a case-blind search of a large file spends its time
// here. In each byte of a word, the high bit of (low 7 bits + 0x3F) tells
// ">= 'A'", that of (low 7 bits + 0x25) "> 'Z'", and a byte with its own high
// bit set is no ASCII letter; a letter gets 0x20 added.
void FoldAsciiCase(const unsigned char *from, unsigned char *to, size_t count)
{
    constexpr quint64 ones = 0x0101010101010101ULL;
    size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        quint64 word;
        std::memcpy(&word, from + i, 8);
        const quint64 low7 = word & (0x7F * ones);
        const quint64 fromA = low7 + (0x80 - 'A') * ones;
        const quint64 aboveZ = low7 + (0x7F - 'Z') * ones;
        const quint64 letters = fromA & ~aboveZ & ~word & (0x80 * ones);
        word |= letters >> 2;
        std::memcpy(to + i, &word, 8);
    }
    const auto &lower = Tables().LowerByte;
    for (; i < count; ++i)
        to[i] = lower[from[i]];
}

bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// Whether the UTF-8 character starting at text[at] (at most end) is no letter or digit.
bool Utf8DelimiterAt(const unsigned char *text, size_t at, size_t end)
{
    const unsigned char lead = text[at];
    if (lead < 0x80)
        return Tables().AsciiDelimiter[lead];
    size_t len = 1;
    while (len < 4 && at + len < end && IsContinuation(text[at + len]))
        ++len;
    const QString decoded = QString::fromUtf8(reinterpret_cast<const char *>(text + at), qsizetype(len));
    if (decoded.isEmpty())
        return true;
    const char32_t c = decoded.size() > 1 && decoded[0].isHighSurrogate()
                           ? QChar::surrogateToUcs4(decoded[0], decoded[1])
                           : decoded[0].unicode();
    return c == 0xFFFD || !QChar::isLetterOrNumber(c);
}

// The character that ends just before text[at]: its first byte.
size_t Utf8StartBefore(const unsigned char *text, size_t at)
{
    size_t start = at - 1;
    for (int back = 0; back < 3 && start > 0 && IsContinuation(text[start]); ++back)
        --start;
    return start;
}

// One search over units of one width: the window keeps what was read and not
// yet ruled out, already mapped through the case table.
template <typename TUnit> class TUnitSearch
{
public:
    TUnitSearch(std::vector<TUnit> phrase, bool wholeWord) : FPhrase(std::move(phrase)), FWholeWord(wholeWord) {}

    // Appends mapped units; returns true once an occurrence counts.
    bool Feed(const TUnit *units, size_t count, bool atEnd)
    {
        if (!FWholeWord)
            return FeedAnywhere(units, count);
        FWindow.insert(FWindow.end(), units, units + count);
        const size_t len = FPhrase.size();
        while (FFrom + len <= FWindow.size()) {
            const size_t at = Find(FFrom);
            if (at == NotFound) {
                FFrom = FWindow.size() - len + 1;
                break;
            }
            if (!FWholeWord)
                return true;
            // The character after the occurrence may still be on its way.
            if (at + len + LookAhead > FWindow.size() && !atEnd) {
                FFrom = at;
                break;
            }
            if (DelimitedBefore(at) && DelimitedAfter(at + len))
                return true;
            FFrom = at + 1;
        }
        Trim();
        return false;
    }

private:
    static constexpr size_t NotFound = size_t(-1);

    // Any occurrence counts: the block is searched where it lies, and only
    // its last units, the start of an occurrence across the next edge, are
    // kept (most files are one block, which so is never copied).
    bool FeedAnywhere(const TUnit *units, size_t count)
    {
        const size_t keep = FPhrase.size() - 1;
        if (!FWindow.empty()) {
            // The units kept before this block, then this block's start.
            FWindow.insert(FWindow.end(), units, units + std::min(count, keep));
            if (Find(0) != NotFound)
                return true;
        }
        if (count >= FPhrase.size() && FindIn(units, count) != nullptr)
            return true;
        if (count >= keep) {
            FWindow.assign(units + count - keep, units + count);
        } else {
            if (FWindow.empty())
                FWindow.assign(units, units + count);
            if (FWindow.size() > keep)
                FWindow.erase(FWindow.begin(), FWindow.end() - qsizetype(keep));
        }
        return false;
    }

    const TUnit *FindIn(const TUnit *begin, size_t size) const
    {
        if constexpr (sizeof(TUnit) == 1) {
            return static_cast<const TUnit *>(memmem(begin, size, FPhrase.data(), FPhrase.size()));
        } else {
            const TUnit *end = begin + size;
            const TUnit *hit = std::search(begin, end, FPhrase.begin(), FPhrase.end());
            return hit == end ? nullptr : hit;
        }
    }
    // Units kept before a candidate for the test of the character before it,
    // and read after it for the test of the one after.
    static constexpr size_t Context = sizeof(TUnit) == 1 ? 4 : 1;
    static constexpr size_t LookAhead = sizeof(TUnit) == 1 ? 4 : 1;

    size_t Find(size_t from) const
    {
        const TUnit *hit = FindIn(FWindow.data() + from, FWindow.size() - from);
        return hit ? size_t(hit - FWindow.data()) : NotFound;
    }

    bool DelimitedBefore(size_t at) const
    {
        if (at == 0)
            return FWindowAtFileStart;
        if constexpr (sizeof(TUnit) == 1)
            return Utf8DelimiterAt(FWindow.data(), Utf8StartBefore(FWindow.data(), at), at);
        else
            return Tables().WideDelimiter[FWindow[at - 1]];
    }

    bool DelimitedAfter(size_t at) const
    {
        if (at >= FWindow.size())
            return true; // the end of the file
        if constexpr (sizeof(TUnit) == 1)
            return Utf8DelimiterAt(FWindow.data(), at, FWindow.size());
        else
            return Tables().WideDelimiter[FWindow[at]];
    }

    // Drops what no candidate needs any more.
    void Trim()
    {
        const size_t keepFrom = FFrom > Context ? FFrom - Context : 0;
        if (keepFrom == 0)
            return;
        FWindow.erase(FWindow.begin(), FWindow.begin() + qsizetype(keepFrom));
        FFrom -= keepFrom;
        FWindowAtFileStart = false;
    }

    std::vector<TUnit> FPhrase;
    bool FWholeWord;
    std::vector<TUnit> FWindow;
    size_t FFrom = 0;
    bool FWindowAtFileStart = true;
};

// Reads the next block; false on a read error, which readError then tells.
bool ReadBlock(const TContentReader &read, char *block, qint64 &got, bool *readError)
{
    got = read(block, ContentBlockSize);
    if (got >= 0)
        return true;
    if (readError)
        *readError = true;
    return false;
}

enum class TTextForm { Utf8, Utf16LE, Utf16BE };

TTextForm FormOf(const char *start, qint64 size, int &bomSize)
{
    const auto *b = reinterpret_cast<const unsigned char *>(start);
    bomSize = 0;
    if (size >= 2 && b[0] == 0xFF && b[1] == 0xFE) {
        bomSize = 2;
        return TTextForm::Utf16LE;
    }
    if (size >= 2 && b[0] == 0xFE && b[1] == 0xFF) {
        bomSize = 2;
        return TTextForm::Utf16BE;
    }
    if (size >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF)
        bomSize = 3;
    return TTextForm::Utf8;
}

// Feeds the block at hand from skip on, then each next block, to feed(bytes,
// count, atEnd) until it reports a match or the file ends.
template <typename TFeed>
bool ForEachBlock(const TContentReader &read, std::unique_ptr<char[]> &block, qint64 got, qint64 skip,
                  bool *readError, TFeed &&feed)
{
    for (;;) {
        const bool atEnd = got < ContentBlockSize;
        if (feed(reinterpret_cast<const unsigned char *>(block.get()) + skip, size_t(got - skip), atEnd))
            return true;
        if (atEnd)
            return false;
        skip = 0;
        if (!ReadBlock(read, block.get(), got, readError))
            return false;
    }
}

bool SearchUtf8(const TContentReader &read, std::unique_ptr<char[]> &block, qint64 got, int skip,
                const TStringVariants &phrase, bool caseSensitive, bool wholeWord, bool *readError)
{
    const auto &lower = Tables().LowerByte;
    std::vector<unsigned char> mapped(phrase.Utf8.begin(), phrase.Utf8.end());
    if (!caseSensitive)
        for (auto &b : mapped)
            b = lower[b];
    TUnitSearch<unsigned char> search(std::move(mapped), wholeWord);
    // Most files a search reads are small: no buffer is cleared for nothing.
    const auto units = caseSensitive ? nullptr : std::make_unique_for_overwrite<unsigned char[]>(ContentBlockSize);
    return ForEachBlock(read, block, got, skip, readError, [&](const unsigned char *bytes, size_t count, bool atEnd) {
        if (caseSensitive)
            return search.Feed(bytes, count, atEnd);
        FoldAsciiCase(bytes, units.get(), count);
        return search.Feed(units.get(), count, atEnd);
    });
}

bool SearchUtf16(const TContentReader &read, std::unique_ptr<char[]> &block, qint64 got, bool bigEndian,
                 const TStringVariants &phrase, bool caseSensitive, bool wholeWord, bool *readError)
{
    const auto &lower = Tables().LowerWide;
    std::vector<char16_t> mapped = phrase.Unicode;
    if (!caseSensitive)
        for (auto &u : mapped)
            u = lower[u];
    TUnitSearch<char16_t> search(std::move(mapped), wholeWord);
    const auto units = std::make_unique_for_overwrite<char16_t[]>(ContentBlockSize / 2 + 1);
    int carry = -1; // an odd byte left from the block before
    return ForEachBlock(read, block, got, 2, readError, [&](const unsigned char *bytes, size_t size, bool atEnd) {
        size_t count = 0, i = 0;
        if (carry >= 0 && i < size) {
            const unsigned char first = (unsigned char)carry, second = bytes[i++];
            units[count++] = bigEndian ? char16_t(first << 8 | second) : char16_t(second << 8 | first);
            carry = -1;
        }
        for (; i + 1 < size; i += 2)
            units[count++] = bigEndian ? char16_t(bytes[i] << 8 | bytes[i + 1]) : char16_t(bytes[i + 1] << 8 | bytes[i]);
        if (i < size)
            carry = bytes[i];
        if (!caseSensitive)
            for (size_t k = 0; k < count; ++k)
                units[k] = lower[units[k]];
        return search.Feed(units.get(), count, atEnd);
    });
}

} // namespace

TStringVariants TStringVariants::FromText(const QString &phrase)
{
    TStringVariants v;
    v.Utf8 = phrase.toUtf8();
    v.Unicode.assign(phrase.utf16(), phrase.utf16() + phrase.size());
    return v;
}

TStringVariants TStringVariants::FromBytes(const QByteArray &bytes)
{
    TStringVariants v;
    v.Utf8 = bytes;
    QString text = QString::fromUtf8(bytes);
    if (text.contains(QChar::ReplacementCharacter) || text.toUtf8() != bytes)
        text = QString::fromLatin1(bytes);
    v.Unicode.assign(text.utf16(), text.utf16() + text.size());
    return v;
}

bool FileContainsPhrase(const TContentReader &read, const TStringVariants &phrase, TContentSearchOptions options,
                        bool *readError)
{
    if (readError)
        *readError = false;
    // One block per thread, kept: a search reads many small files, one after the other.
    thread_local std::unique_ptr<char[]> block;
    if (!block)
        block = std::make_unique_for_overwrite<char[]>(ContentBlockSize);
    qint64 got = 0;
    if (!ReadBlock(read, block.get(), got, readError))
        return false;
    const bool caseSensitive = options & csoCaseSensitive;
    const bool wholeWord = options & csoWholeWord;
    int bom = 0;
    switch (FormOf(block.get(), got, bom)) {
    case TTextForm::Utf16LE:
        return !phrase.Unicode.empty() && SearchUtf16(read, block, got, false, phrase, caseSensitive, wholeWord, readError);
    case TTextForm::Utf16BE:
        return !phrase.Unicode.empty() && SearchUtf16(read, block, got, true, phrase, caseSensitive, wholeWord, readError);
    case TTextForm::Utf8:
        break;
    }
    return !phrase.Utf8.isEmpty() && SearchUtf8(read, block, got, bom, phrase, caseSensitive, wholeWord, readError);
}

bool ParseHexPhrase(const QString &text, QByteArray &bytes)
{
    QString digits = text;
    digits.remove(u' ');
    if (digits.isEmpty() || digits.size() % 2 != 0)
        return false;
    QByteArray out;
    out.reserve(digits.size() / 2);
    for (qsizetype i = 0; i < digits.size(); i += 2) {
        bool ok = false;
        const QString pair = digits.mid(i, 2);
        const bool hexDigits = std::all_of(pair.begin(), pair.end(), [](QChar c) {
            return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
        });
        const int value = pair.toInt(&ok, 16);
        if (!hexDigits || !ok)
            return false;
        out.append(char(value));
    }
    bytes = out;
    return true;
}
