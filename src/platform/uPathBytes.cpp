#include "platform/uPathBytes.h"

#include <QFile>

#include <algorithm>

namespace {

constexpr char16_t KRawByteBase = 0xDC00;

bool IsRawByteUnit(char16_t unit) { return unit >= 0xDC80 && unit <= 0xDCFF; }

// Length of the valid UTF-8 sequence starting at p (0 when not valid) and its code point.
int ValidSequence(const uchar *p, const uchar *end, char32_t &cp)
{
    const uchar b0 = p[0];
    int len;
    char32_t min;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2, min = 0x80, cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3, min = 0x800, cp = b0 & 0x0F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4, min = 0x10000, cp = b0 & 0x07;
    } else {
        return 0;
    }
    if (end - p < len)
        return 0;
    for (int i = 1; i < len; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}

// Writes the UTF-8 of cp at out; the position after it.
char *PutUtf8(char *out, char32_t cp)
{
    if (cp < 0x80) {
        *out++ = char(cp);
    } else if (cp < 0x800) {
        *out++ = char(0xC0 | (cp >> 6));
        *out++ = char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *out++ = char(0xE0 | (cp >> 12));
        *out++ = char(0x80 | ((cp >> 6) & 0x3F));
        *out++ = char(0x80 | (cp & 0x3F));
    } else {
        *out++ = char(0xF0 | (cp >> 18));
        *out++ = char(0x80 | ((cp >> 12) & 0x3F));
        *out++ = char(0x80 | ((cp >> 6) & 0x3F));
        *out++ = char(0x80 | (cp & 0x3F));
    }
    return out;
}

} // namespace

QByteArray ZMPathToBytes(const QString &path) { return ZMPathToBytes(QStringView(path)); }

QByteArray ZMPathToBytes(QStringView path)
{
    // Paths are converted for every system call: measured first, then
    // written in place.
    const qsizetype n = path.size();
    const char16_t *const in = path.utf16();
    // Most paths are all ASCII: copied in one pass into a string of their size.
    qsizetype ascii = 0;
    while (ascii < n && in[ascii] < 0x80)
        ++ascii;
    if (ascii == n) {
        QByteArray out(n, Qt::Uninitialized);
        char *const at = out.data();
        for (qsizetype i = 0; i < n; ++i)
            at[i] = char(in[i]);
        return out;
    }
    qsizetype bytes = ascii;
    for (qsizetype i = ascii; i < n; ++i) {
        const char16_t u = in[i];
        if (u < 0x80 || IsRawByteUnit(u)) {
            bytes += 1;
        } else if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(in[i + 1])) {
            bytes += 4;
            ++i;
        } else {
            bytes += u < 0x800 ? 2 : 3; // a lone surrogate becomes U+FFFD
        }
    }
    QByteArray out(bytes, Qt::Uninitialized);
    char *const start = out.data();
    char *at = start;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = in[i];
        if (u < 0x80) {
            *at++ = char(u);
        } else if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(in[i + 1])) {
            at = PutUtf8(at, QChar::surrogateToUcs4(u, in[i + 1]));
            ++i;
        } else if (IsRawByteUnit(u)) {
            *at++ = char(u - KRawByteBase);
        } else if (QChar::isSurrogate(u)) {
            at = PutUtf8(at, 0xFFFD);
        } else {
            at = PutUtf8(at, u);
        }
    }
    Q_ASSERT(at - start == bytes);
    return out;
}

QString ZMPathFromBytes(const QByteArray &bytes)
{
    const auto *p = reinterpret_cast<const uchar *>(bytes.constData());
    const uchar *end = p + bytes.size();
    // Most names are all ASCII: converted in one go, in a string of their size.
    if (p != end && std::all_of(p, end, [](uchar c) { return c < 0x80; }))
        return QString::fromLatin1(bytes);
    QString out;
    out.reserve(bytes.size());
    while (p < end) {
        if (*p < 0x80) {
            out += QChar(char16_t(*p++));
            continue;
        }
        char32_t cp = 0;
        const int len = ValidSequence(p, end, cp);
        if (len == 0) {
            out += QChar(char16_t(KRawByteBase + *p++));
            continue;
        }
        if (QChar::requiresSurrogates(cp)) {
            out += QChar(QChar::highSurrogate(cp));
            out += QChar(QChar::lowSurrogate(cp));
        } else {
            out += QChar(char16_t(cp));
        }
        p += len;
    }
    return out;
}

namespace {

// A low surrogate that is not the second half of a pair carries a raw byte.
bool IsRawByteAt(const QString &path, qsizetype i)
{
    return IsRawByteUnit(path.at(i).unicode()) && (i == 0 || !path.at(i - 1).isHighSurrogate());
}

} // namespace

bool ZMPathHasRawBytes(const QString &path)
{
    for (qsizetype i = 0; i < path.size(); ++i)
        if (IsRawByteAt(path, i))
            return true;
    return false;
}

QString ZMPathForDisplay(const QString &path)
{
    if (!ZMPathHasRawBytes(path))
        return path;
    QString out = path;
    for (qsizetype i = 0; i < path.size(); ++i)
        if (IsRawByteAt(path, i))
            out[i] = QChar(QChar::ReplacementCharacter);
    return out;
}

QString ZMPathFromDialog(const QString &chosen)
{
    return ZMPathFromBytes(QFile::encodeName(chosen));
}
