#include "frmDiff/Diff.h"

#include <QLocale>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <type_traits>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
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

// One code unit of a line: false when it is not ASCII; else written to
// widened (when given) and, folded, to folded[n] unless it is white space to
// drop.
template <bool IgnoreCase, bool IgnoreWhiteSpace, typename TUnit>
inline bool FoldAsciiUnitInto(TUnit unit, unsigned char *folded, int &n, char16_t *&widened)
{
    char16_t u = char16_t(static_cast<std::make_unsigned_t<TUnit>>(unit));
    if (u >= 0x80)
        return false;
    if (widened)
        *widened++ = u;
    const bool kept = FoldAsciiUnit<IgnoreCase, IgnoreWhiteSpace>(u);
    folded[n] = static_cast<unsigned char>(u);
    n += kept;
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

// Upper-cases the letters among sixteen ASCII bytes (with IgnoreCase) and
// gives the mask of those that are white space (with IgnoreWhiteSpace).
template <bool IgnoreCase, bool IgnoreWhiteSpace>
inline unsigned FoldSixteenAsciiBytes(__m128i &v)
{
    if constexpr (IgnoreCase) {
        const __m128i lower =
            _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8('a' - 1)), _mm_cmplt_epi8(v, _mm_set1_epi8('z' + 1)));
        v = _mm_sub_epi8(v, _mm_and_si128(lower, _mm_set1_epi8(0x20)));
    }
    if constexpr (IgnoreWhiteSpace) {
        const __m128i controls =
            _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(0x08)), _mm_cmplt_epi8(v, _mm_set1_epi8(0x0E)));
        return unsigned(_mm_movemask_epi8(_mm_or_si128(controls, _mm_cmpeq_epi8(v, _mm_set1_epi8(0x20)))));
    }
    return 0;
}

// Folds eight code units into folded[n..], one byte each: false when one of
// them is not ASCII.
template <bool IgnoreCase, bool IgnoreWhiteSpace>
inline bool FoldEightAsciiUnits(__m128i v, unsigned char *folded, int &n)
{
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(v, _mm_set1_epi16(short(0xFF80))), _mm_setzero_si128())) !=
        0xFFFF)
        return false;
    __m128i bytes = _mm_packus_epi16(v, v);
    const unsigned blanks = FoldSixteenAsciiBytes<IgnoreCase, IgnoreWhiteSpace>(bytes) & 0xFF;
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
        if (!FoldAsciiUnitInto<IgnoreCase, IgnoreWhiteSpace>(*p, folded, n, widened))
            return false;
        if (n == Block) {
            crc = Crc32UpdateAsciiAsWide(crc, folded, Block);
            n = 0;
        }
    }
    hash = ~Crc32UpdateAsciiAsWide(crc, folded, std::size_t(n));
    return true;
}

#if defined(__x86_64__) && defined(__GNUC__)
#define ZM_WIDE_ASCII_HASH 1
#define ZM_WIDE_ASCII_TARGET __attribute__((target("ssse3,pclmul,popcnt")))

// Where the processor has them, the same hash sixteen characters a step:
// byte shuffles drop the white space, and the CRC runs over the widened
// characters by carry-less multiplication.
bool WideAsciiHashAvailable()
{
    static const bool available =
        __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("popcnt");
    return available;
}

// For each mask of eight bytes to drop, the shuffle that packs the others
// to the front.
using TPackShuffles = std::array<std::array<unsigned char, 8>, 256>;

constexpr TPackShuffles MakePackShuffles()
{
    TPackShuffles t{};
    for (int mask = 0; mask < 256; ++mask) {
        int kept = 0;
        for (int i = 0; i < 8; ++i)
            if (!((mask >> i) & 1))
                t[std::size_t(mask)][std::size_t(kept++)] = static_cast<unsigned char>(i);
        for (; kept < 8; ++kept)
            t[std::size_t(mask)][std::size_t(kept)] = 0x80;
    }
    return t;
}

constexpr TPackShuffles PackShuffles = MakePackShuffles();

// Byte shuffles that move 16 bytes up or down: the 16 bytes from at on
// take lane j from byte j + at - 16 where that lies within 0..15, else zero.
constexpr std::array<unsigned char, 48> MakeShiftWindows()
{
    std::array<unsigned char, 48> t{};
    for (std::size_t i = 0; i < t.size(); ++i)
        t[i] = i >= 16 && i < 32 ? static_cast<unsigned char>(i - 16) : 0x80;
    return t;
}

constexpr std::array<unsigned char, 48> ShiftWindows = MakeShiftWindows();

// The CRC register over 16-byte blocks: the blocks so far folded into 128
// bits whose CRC from a zero register is the register's value.
class TFoldedCrc
{
public:
    ZM_WIDE_ASCII_TARGET void Add(__m128i block)
    {
        if (!FStarted) {
            FFolded = _mm_xor_si128(block, _mm_cvtsi32_si128(-1)); // the register's start value
            FStarted = true;
            return;
        }
        FFolded = _mm_xor_si128(MovedOn(FFolded), block);
    }
    // The last bytes of the text (fewer than 16, after at least one block):
    // the folded bits and the tail as 32 bytes whose first are zeros, which
    // leave the CRC from a zero register as it is; the two 16-byte windows
    // of the 48 bytes n on are taken by byte shuffles.
    ZM_WIDE_ASCII_TARGET void AddTail(__m128i tail, int n)
    {
        const auto window = [](int at) {
            return _mm_loadu_si128(reinterpret_cast<const __m128i *>(ShiftWindows.data() + at));
        };
        const __m128i up = window(n); // lane j takes byte j - (16 - n), zero below
        FFolded = _mm_xor_si128(MovedOn(_mm_shuffle_epi8(FFolded, up)),
                                _mm_or_si128(_mm_shuffle_epi8(FFolded, window(16 + n)), _mm_shuffle_epi8(tail, up)));
    }
    bool Started() const { return FStarted; }
    // The register (pre-inverted, as Crc32Update takes it): the CRC of the
    // 128 bits from a zero register, reduced by carry-less multiplication
    // (to 64 bits by x^96 and to 32 by x^64 modulo the polynomial, then
    // Barrett's reduction by the polynomial and its quotient of x^64),
    // all bit-reflected.
    ZM_WIDE_ASCII_TARGET std::uint32_t Register() const
    {
        if (!FStarted)
            return 0xFFFFFFFFu;
        const __m128i low32 = _mm_setr_epi32(-1, 0, 0, 0);
        const __m128i k = _mm_set_epi64x(0x0ccaa009eLL, 0x1751997d0LL);
        __m128i x = _mm_xor_si128(_mm_srli_si128(FFolded, 8), _mm_clmulepi64_si128(FFolded, k, 0x10));
        x = _mm_xor_si128(_mm_srli_si128(x, 4),
                          _mm_clmulepi64_si128(_mm_and_si128(x, low32), _mm_set_epi64x(0, 0x163cd6124LL), 0x00));
        const __m128i poly = _mm_set_epi64x(0x1f7011641LL, 0x1db710641LL);
        __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x, low32), poly, 0x10);
        t = _mm_clmulepi64_si128(_mm_and_si128(t, low32), poly, 0x00);
        return std::uint32_t(_mm_cvtsi128_si32(_mm_srli_si128(_mm_xor_si128(x, t), 4)));
    }

private:
    // The bits' equal moved 128 bits on (multiplied by x^128): the constants
    // are x^160 and x^96 modulo the polynomial, bit-reflected.
    ZM_WIDE_ASCII_TARGET static __m128i MovedOn(__m128i bits)
    {
        const __m128i k = _mm_set_epi64x(0x0ccaa009eLL, 0x1751997d0LL);
        return _mm_xor_si128(_mm_clmulepi64_si128(bits, k, 0x00), _mm_clmulepi64_si128(bits, k, 0x11));
    }

    __m128i FFolded = _mm_setzero_si128();
    bool FStarted = false;
};

// Sixteen code units as bytes; false when one is not ASCII.
ZM_WIDE_ASCII_TARGET inline bool LoadSixteenAscii(const char *p, __m128i &v, char16_t *widened)
{
    v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    if (_mm_movemask_epi8(v) != 0)
        return false;
    if (widened) {
        _mm_storeu_si128(reinterpret_cast<__m128i *>(widened), _mm_unpacklo_epi8(v, _mm_setzero_si128()));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(widened + 8), _mm_unpackhi_epi8(v, _mm_setzero_si128()));
    }
    return true;
}

ZM_WIDE_ASCII_TARGET inline bool LoadSixteenAscii(const char16_t *p, __m128i &v, char16_t *widened)
{
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 8));
    const __m128i high = _mm_and_si128(_mm_or_si128(a, b), _mm_set1_epi16(short(0xFF80)));
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(high, _mm_setzero_si128())) != 0xFFFF)
        return false;
    if (widened) {
        _mm_storeu_si128(reinterpret_cast<__m128i *>(widened), a);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(widened + 8), b);
    }
    v = _mm_packus_epi16(a, b);
    return true;
}

// Eight folded characters (bytes) as their UTF-16LE block.
ZM_WIDE_ASCII_TARGET inline __m128i WidenedEight(const unsigned char *p)
{
    return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(p)), _mm_setzero_si128());
}

template <bool IgnoreCase, bool IgnoreWhiteSpace, typename TUnit>
ZM_WIDE_ASCII_TARGET bool HashAsciiUnitsWide(const TUnit *p, const TUnit *end, std::uint32_t &hash,
                                             char16_t *widened)
{
    constexpr int Block = 64;
    alignas(16) unsigned char folded[Block + 32];
    TFoldedCrc crc;
    int n = 0;
    // Sixteen folded characters (bytes) to folded[n..], those blanks marks dropped.
    const auto append = [&](__m128i v, unsigned blanks) ZM_WIDE_ASCII_TARGET {
        if (blanks == 0) {
            _mm_storeu_si128(reinterpret_cast<__m128i *>(folded + n), v);
            n += 16;
            return;
        }
        const unsigned low = blanks & 0xFF, high = blanks >> 8;
        const auto shuffle = [](unsigned mask) {
            return _mm_loadl_epi64(reinterpret_cast<const __m128i *>(PackShuffles[mask].data()));
        };
        _mm_storel_epi64(reinterpret_cast<__m128i *>(folded + n), _mm_shuffle_epi8(v, shuffle(low)));
        n += 8 - _mm_popcnt_u32(low);
        _mm_storel_epi64(reinterpret_cast<__m128i *>(folded + n), _mm_shuffle_epi8(_mm_srli_si128(v, 8), shuffle(high)));
        n += 8 - _mm_popcnt_u32(high);
    };
    const bool overlapTail = end - p >= 16;
    for (; end - p >= 16; p += 16) {
        __m128i v;
        if (!LoadSixteenAscii(p, v, widened))
            return false;
        if (widened)
            widened += 16;
        append(v, FoldSixteenAsciiBytes<IgnoreCase, IgnoreWhiteSpace>(v));
        if (n >= Block) {
            for (int i = 0; i < Block; i += 8)
                crc.Add(WidenedEight(folded + i));
            n -= Block;
            _mm_store_si128(reinterpret_cast<__m128i *>(folded),
                            _mm_loadu_si128(reinterpret_cast<const __m128i *>(folded + Block)));
        }
    }
    if (const int rest = int(end - p); rest > 0 && overlapTail) {
        // The last sixteen units of a line of sixteen or more, moved down
        // past those already taken (written again, unchanged, where widened).
        __m128i v;
        if (!LoadSixteenAscii(end - 16, v, widened ? widened - (16 - rest) : nullptr))
            return false;
        v = _mm_shuffle_epi8(v, _mm_loadu_si128(reinterpret_cast<const __m128i *>(ShiftWindows.data() + 32 - rest)));
        append(v, FoldSixteenAsciiBytes<IgnoreCase, IgnoreWhiteSpace>(v) | (0xFFFFu << rest & 0xFFFFu));
        p = end;
    }
    for (; p != end; ++p)
        if (!FoldAsciiUnitInto<IgnoreCase, IgnoreWhiteSpace>(*p, folded, n, widened))
            return false;
    int i = 0;
    for (; n - i >= 8; i += 8)
        crc.Add(WidenedEight(folded + i));
    if (!crc.Started()) { // a short line: the tables
        hash = ~Crc32UpdateAsciiAsWide(0xFFFFFFFFu, folded, std::size_t(n));
        return true;
    }
    if (n > i)
        crc.AddTail(WidenedEight(folded + i), 2 * (n - i));
    hash = ~crc.Register();
    return true;
}
#endif

template <typename TUnit>
bool HashAsciiUnits(const TUnit *p, qsizetype n, bool ignoreCase, bool ignoreWhiteSpace, std::uint32_t &hash,
                    char16_t *widened = nullptr)
{
    if (ignoreCase && !AsciiCasingIsPlain())
        return false;
    const TUnit *end = p + n;
#ifdef ZM_WIDE_ASCII_HASH
    if (WideAsciiHashAvailable()) {
        if (ignoreCase)
            return ignoreWhiteSpace ? HashAsciiUnitsWide<true, true>(p, end, hash, widened)
                                    : HashAsciiUnitsWide<true, false>(p, end, hash, widened);
        return ignoreWhiteSpace ? HashAsciiUnitsWide<false, true>(p, end, hash, widened)
                                : HashAsciiUnitsWide<false, false>(p, end, hash, widened);
    }
#endif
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
