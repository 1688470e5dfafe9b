#include "frmDiff/Diff.h"

#include <QLocale>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <type_traits>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

template <typename TRun>
bool TDiff::Run(TDiffAlgorithm algorithm, TRun run)
{
    if (FExecuting.exchange(true))
        return false;
    FCancelled = false;
    FDiffAlgorithm = algorithm;
    TDiffEngine &engine = Engine();
    run(engine);
    if (engine.Cancelled())
        FCancelled = true;
    FExecuting = false;
    return true;
}

bool TDiff::Execute(const std::vector<std::uint32_t> &list1, const std::vector<std::uint32_t> &list2,
                    TDiffAlgorithm algorithm)
{
    return Run(algorithm, [&](TDiffEngine &engine) { engine.Execute(list1, list2); });
}

bool TDiff::Execute(const QString &s1, const QString &s2, TDiffAlgorithm algorithm, bool ignoreCase)
{
    return Run(algorithm, [&](TDiffEngine &engine) { engine.Execute(s1, s2, ignoreCase); });
}

void TDiff::Cancel()
{
    FCancelled = true;
    Engine().Cancel();
}

void TDiff::SetCheckPoint(const TDiffEngine::TCheckPoint &checkPoint)
{
    FDiff_ND.SetCheckPoint(checkPoint);
    FDiff_NP.SetCheckPoint(checkPoint);
}

namespace {
// CRC-32 eight bytes a step (slicing by 8): table k gives the register's
// change from a byte followed by k zero bytes. ASCII text as UTF-16 takes
// sixteen bytes a step, half of them zero, and so needs sixteen tables.
using TCrc32Tables = std::array<std::array<std::uint32_t, 256>, 16>;

constexpr TCrc32Tables MakeCrc32Tables()
{
    TCrc32Tables t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[0][i] = c;
    }
    for (std::size_t k = 1; k < 16; ++k)
        for (std::size_t i = 0; i < 256; ++i)
            t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
    return t;
}

constexpr TCrc32Tables Crc32Tables = MakeCrc32Tables();

// Runs the (pre-inverted) CRC register over n bytes.
std::uint32_t Crc32Update(std::uint32_t crc, const unsigned char *p, std::size_t n)
{
    const TCrc32Tables &t = Crc32Tables;
    for (; n >= 8; p += 8, n -= 8) {
        const std::uint64_t w = qFromLittleEndian<quint64>(p) ^ crc;
        crc = t[7][w & 0xFF] ^ t[6][(w >> 8) & 0xFF] ^ t[5][(w >> 16) & 0xFF] ^ t[4][(w >> 24) & 0xFF] ^
              t[3][(w >> 32) & 0xFF] ^ t[2][(w >> 40) & 0xFF] ^ t[1][(w >> 48) & 0xFF] ^ t[0][w >> 56];
    }
    for (; n > 0; ++p, --n)
        crc = (crc >> 8) ^ t[0][(crc ^ *p) & 0xFF];
    return crc;
}

// ASCII characters given as bytes, each run over as its UTF-16 code unit
// (the byte, then a zero byte): eight characters a step, where the zero
// bytes past the register's width need no table.
std::uint32_t Crc32UpdateAsciiAsWide(std::uint32_t crc, const unsigned char *p, std::size_t n)
{
    const TCrc32Tables &t = Crc32Tables;
    for (; n >= 8; p += 8, n -= 8) {
        const std::uint64_t w = qFromLittleEndian<quint64>(p);
        crc = t[15][(w ^ crc) & 0xFF] ^ t[14][(crc >> 8) & 0xFF] ^ t[13][((w >> 8) ^ (crc >> 16)) & 0xFF] ^
              t[12][crc >> 24] ^ t[11][(w >> 16) & 0xFF] ^ t[9][(w >> 24) & 0xFF] ^ t[7][(w >> 32) & 0xFF] ^
              t[5][(w >> 40) & 0xFF] ^ t[3][(w >> 48) & 0xFF] ^ t[1][w >> 56];
    }
    for (; n > 0; ++p, --n) {
        crc = (crc >> 8) ^ t[0][(crc ^ *p) & 0xFF];
        crc = (crc >> 8) ^ t[0][crc & 0xFF];
    }
    return crc;
}

// Little-endian code units, as the hash takes them.
std::uint32_t Crc32UpdateWide(std::uint32_t crc, const char16_t *units, std::size_t n)
{
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    return Crc32Update(crc, reinterpret_cast<const unsigned char *>(units), n * 2);
#else
    constexpr std::size_t Block = 256;
    char16_t le[Block];
    while (n > 0) {
        const std::size_t chunk = std::min(n, Block);
        for (std::size_t i = 0; i < chunk; ++i)
            le[i] = qToLittleEndian(units[i]);
        crc = Crc32Update(crc, reinterpret_cast<const unsigned char *>(le), chunk * 2);
        units += chunk;
        n -= chunk;
    }
    return crc;
#endif
}
} // namespace

std::uint32_t Crc32OfWideChars(const char16_t *buffer, qsizetype n)
{
    if (n <= 0)
        return 0;
    return ~Crc32UpdateWide(0xFFFFFFFFu, buffer, std::size_t(n));
}

namespace {
bool IsHashWhiteSpace(QChar c)
{
    const char16_t u = c.unicode();
    if (u <= 0xFF)
        return (u >= 0x09 && u <= 0x0D) || u == 0x20 || u == 0x85 || u == 0xA0;
    const QChar::Category cat = c.category();
    return cat == QChar::Separator_Space || cat == QChar::Separator_Line || cat == QChar::Separator_Paragraph;
}

const QLocale &StartupLocale()
{
    static const QLocale locale = QLocale::system();
    return locale;
}

// Whether upper-casing ASCII letters in the start-up locale gives ASCII
// letters (not so where a small i has a dotted capital).
bool AsciiCasingIsPlain()
{
    static const bool plain = StartupLocale().language() != QLocale::Turkish &&
                              StartupLocale().language() != QLocale::Azerbaijani;
    return plain;
}

// Folds one ASCII code unit; false when it is white space to drop.
template <bool IgnoreCase, bool IgnoreWhiteSpace>
inline bool FoldAsciiUnit(char16_t &u)
{
    if constexpr (IgnoreCase)
        u = char16_t(u - ((unsigned(u - 'a') < 26u) << 5));
    if constexpr (IgnoreWhiteSpace)
        return !(unsigned(u - 0x09) <= 0x0D - 0x09 || u == 0x20);
    return true;
}

#ifdef __SSE2__
// Eight code units from UTF-16 text or from 8-bit text (widened).
inline __m128i LoadEightUnits(const char16_t *units)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(units));
}

inline __m128i LoadEightUnits(const char *bytes)
{
    return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(bytes)), _mm_setzero_si128());
}

// Folds eight code units into folded[n..], one byte each: false when one of
// them is not ASCII.
template <bool IgnoreCase, bool IgnoreWhiteSpace>
inline bool FoldEightAsciiUnits(__m128i v, unsigned char *folded, int &n)
{
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(v, _mm_set1_epi16(short(0xFF80))), _mm_setzero_si128())) !=
        0xFFFF)
        return false;
    if constexpr (IgnoreCase) {
        const __m128i lower =
            _mm_and_si128(_mm_cmpgt_epi16(v, _mm_set1_epi16('a' - 1)), _mm_cmplt_epi16(v, _mm_set1_epi16('z' + 1)));
        v = _mm_sub_epi16(v, _mm_and_si128(lower, _mm_set1_epi16(0x20)));
    }
    unsigned blanks = 0;
    if constexpr (IgnoreWhiteSpace) {
        const __m128i controls =
            _mm_and_si128(_mm_cmpgt_epi16(v, _mm_set1_epi16(0x08)), _mm_cmplt_epi16(v, _mm_set1_epi16(0x0E)));
        const __m128i blank = _mm_or_si128(controls, _mm_cmpeq_epi16(v, _mm_set1_epi16(0x20)));
        blanks = unsigned(_mm_movemask_epi8(_mm_packs_epi16(blank, blank))) & 0xFF;
    }
    const __m128i bytes = _mm_packus_epi16(v, v);
    if (blanks == 0) {
        _mm_storel_epi64(reinterpret_cast<__m128i *>(folded + n), bytes);
        n += 8;
        return true;
    }
    alignas(16) unsigned char eight[16];
    _mm_store_si128(reinterpret_cast<__m128i *>(eight), bytes);
    for (int i = 0; i < 8; ++i) {
        folded[n] = eight[i];
        n += !((blanks >> i) & 1);
    }
    return true;
}
#endif

// The common case, folded and hashed in one pass without allocation: a line
// of ASCII characters, as UTF-16 or as 8-bit text (an ASCII byte is the code
// unit of the same value). The folded characters pass through a small block
// that stays in the first-level cache, eight at a time where the processor
// can; no branch depends on the text but the bail-out at the first other
// character.
template <bool IgnoreCase, bool IgnoreWhiteSpace, typename TUnit>
bool HashAsciiUnits(const TUnit *p, const TUnit *end, std::uint32_t &hash, char16_t *widened)
{
    constexpr int Block = 64;
    unsigned char folded[Block + 8];
    std::uint32_t crc = 0xFFFFFFFFu;
    int n = 0;
#ifdef __SSE2__
    for (; end - p >= 8; p += 8) {
        const __m128i units = LoadEightUnits(p);
        if (!FoldEightAsciiUnits<IgnoreCase, IgnoreWhiteSpace>(units, folded, n))
            return false;
        if (widened) {
            _mm_storeu_si128(reinterpret_cast<__m128i *>(widened), units);
            widened += 8;
        }
        if (n >= Block) {
            crc = Crc32UpdateAsciiAsWide(crc, folded, std::size_t(n));
            n = 0;
        }
    }
#endif
    for (; p != end; ++p) {
        char16_t u = char16_t(static_cast<std::make_unsigned_t<TUnit>>(*p));
        if (u >= 0x80)
            return false;
        if (widened)
            *widened++ = u;
        const bool kept = FoldAsciiUnit<IgnoreCase, IgnoreWhiteSpace>(u);
        folded[n] = static_cast<unsigned char>(u);
        n += kept;
        if (n == Block) {
            crc = Crc32UpdateAsciiAsWide(crc, folded, Block);
            n = 0;
        }
    }
    hash = ~Crc32UpdateAsciiAsWide(crc, folded, std::size_t(n));
    return true;
}

template <typename TUnit>
bool HashAsciiUnits(const TUnit *p, qsizetype n, bool ignoreCase, bool ignoreWhiteSpace, std::uint32_t &hash,
                    char16_t *widened = nullptr)
{
    if (ignoreCase && !AsciiCasingIsPlain())
        return false;
    const TUnit *end = p + n;
    if (ignoreCase)
        return ignoreWhiteSpace ? HashAsciiUnits<true, true>(p, end, hash, widened)
                                : HashAsciiUnits<true, false>(p, end, hash, widened);
    return ignoreWhiteSpace ? HashAsciiUnits<false, true>(p, end, hash, widened)
                            : HashAsciiUnits<false, false>(p, end, hash, widened);
}
} // namespace

bool HashAsciiLine(QByteArrayView line, bool ignoreCase, bool ignoreWhiteSpace, std::uint32_t &hash, char16_t *widened)
{
    return HashAsciiUnits(line.data(), line.size(), ignoreCase, ignoreWhiteSpace, hash, widened);
}

std::uint32_t HashLine(const QString &line, bool ignoreCase, bool ignoreWhiteSpace)
{
    if (!ignoreCase && !ignoreWhiteSpace) // the line as it stands: no copy to make
        return Crc32OfWideChars(reinterpret_cast<const char16_t *>(line.constData()), line.size());
    std::uint32_t hash = 0;
    if (HashAsciiUnits(reinterpret_cast<const char16_t *>(line.constData()), line.size(), ignoreCase,
                       ignoreWhiteSpace, hash))
        return hash;
    QString text = line;
    if (ignoreWhiteSpace)
        text.removeIf(IsHashWhiteSpace);
    if (ignoreCase)
        text = StartupLocale().toUpper(text);
    return Crc32OfWideChars(reinterpret_cast<const char16_t *>(text.constData()), text.size());
}
