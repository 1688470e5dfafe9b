#include "frmDiff/Diff.h"

#include <QLocale>
#include <QtEndian>

#include <zlib.h>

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

std::uint32_t Crc32OfWideChars(const char16_t *buffer, qsizetype n)
{
    if (n <= 0)
        return 0;
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    const auto *bytes = reinterpret_cast<const Bytef *>(buffer);
    uLong crc = crc32(0L, Z_NULL, 0);
    // zlib takes at most 4 GiB per call.
    qsizetype left = n * 2;
    while (left > 0) {
        const uInt chunk = uInt(std::min<qsizetype>(left, 0x40000000));
        crc = crc32(crc, bytes, chunk);
        bytes += chunk;
        left -= chunk;
    }
    return std::uint32_t(crc);
#else
    uLong crc = crc32(0L, Z_NULL, 0);
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t le = qToLittleEndian(buffer[i]);
        crc = crc32(crc, reinterpret_cast<const Bytef *>(&le), 2);
    }
    return std::uint32_t(crc);
#endif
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

// The common case without allocation: a line of ASCII characters.
bool HashAsciiLine(const QString &line, bool ignoreCase, bool ignoreWhiteSpace, std::uint32_t &hash)
{
    constexpr qsizetype Room = 1024;
    if (line.size() > Room || (ignoreCase && !AsciiCasingIsPlain()))
        return false;
    char16_t units[Room];
    qsizetype n = 0;
    for (const QChar ch : line) {
        char16_t u = ch.unicode();
        if (u >= 0x80)
            return false;
        if (ignoreWhiteSpace && ((u >= 0x09 && u <= 0x0D) || u == 0x20))
            continue;
        if (ignoreCase && u >= 'a' && u <= 'z')
            u = char16_t(u - 'a' + 'A');
        units[n++] = u;
    }
    hash = Crc32OfWideChars(units, n);
    return true;
}
} // namespace

std::uint32_t HashLine(const QString &line, bool ignoreCase, bool ignoreWhiteSpace)
{
    if (!ignoreCase && !ignoreWhiteSpace) // the line as it stands: no copy to make
        return Crc32OfWideChars(reinterpret_cast<const char16_t *>(line.constData()), line.size());
    std::uint32_t hash = 0;
    if (HashAsciiLine(line, ignoreCase, ignoreWhiteSpace, hash))
        return hash;
    QString text = line;
    if (ignoreWhiteSpace)
        text.removeIf(IsHashWhiteSpace);
    if (ignoreCase)
        text = StartupLocale().toUpper(text);
    return Crc32OfWideChars(reinterpret_cast<const char16_t *>(text.constData()), text.size());
}
