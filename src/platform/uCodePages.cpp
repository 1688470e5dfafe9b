/*
 * Turns bytes of a named code page into Unicode and text back into bytes, and lists the code pages
 * on offer. A TZMTextDecoder settles how its page is read once, in its constructor: UTF-8 and
 * UTF-16 are decoded here by hand, other pages through iconv, and pages iconv lacks through a
 * table taken from Qt. Decode then steps through the data with Next, which answers from the
 * 256-entry table where one byte is enough and asks iconv only for longer characters. Bytes that
 * cannot be read become U+FFFD, while text that iconv or the table cannot encode gives an empty
 * result.
 */
#include "platform/uCodePages.h"

#include <QStringDecoder>

#include <algorithm>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <iconv.h>
#include <langinfo.h>

namespace {

// Marks a table entry whose byte only begins a character. The value lies above U+10FFFF, so it
// cannot be mistaken for a decoded character.
constexpr char32_t LeadByte = 0xFFFFFFFF;
constexpr char32_t Replacement = 0xFFFD;
// iconv_open reports failure with this value and not with null, so a null FIconv is free to mean
// that no descriptor is held.
const iconv_t NoIconv = reinterpret_cast<iconv_t>(-1);

// One iconv conversion of a whole buffer; false when it stopped early.
bool Convert(iconv_t cd, const char *in, size_t inSize, QByteArray &out)
{
    // Puts the descriptor back in its initial state, so that a conversion that failed halfway
    // cannot colour the next one on the same descriptor.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // Four bytes of UTF-32 for each input byte, with 16 to spare for what a short input may add: a
    // single byte gets room for 20.
    out.resize(qsizetype(inSize * 4 + 16));
    char *inPtr = const_cast<char *>(in);
    char *outPtr = out.data();
    size_t outLeft = size_t(out.size());
    // The second call has no input and writes what the converter still holds, such as the closing
    // escape sequence of a page with shift states. When either call fails, errno says why, and the
    // callers that probe bytes go by it.
    const bool done = iconv(cd, &inPtr, &inSize, &outPtr, &outLeft) != size_t(-1)
                      && iconv(cd, nullptr, nullptr, &outPtr, &outLeft) != size_t(-1);
    // Cuts off the unused tail. After a failure out still holds what was converted up to that
    // point, so the return value has to be checked first.
    out.resize(out.size() - qsizetype(outLeft));
    return done;
}

char32_t Utf32At(const QByteArray &bytes)
{
    // Least significant byte first, to match the UTF-32LE asked of iconv: E9 00 00 00 gives
    // U+00E9. The caller makes sure there are four bytes.
    const auto *b = reinterpret_cast<const uchar *>(bytes.constData());
    return char32_t(b[0]) | char32_t(b[1]) << 8 | char32_t(b[2]) << 16 | char32_t(b[3]) << 24;
}

// Reads one character and returns the bytes it took; avail must be at least 1. Malformed input
// gives U+FFFD and takes a single byte, so reading resumes at the very next one and a good
// character after a stray lead byte is not lost.
int NextUtf8(const uchar *d, qint64 avail, char32_t &ch)
{
    const uchar b = d[0];
    int len = 0;
    // The smallest value that needs this length, used below to refuse overlong forms.
    char32_t min = 0;
    if (b < 0x80) {
        ch = b;
        return 1;
    }
    if ((b & 0xE0) == 0xC0) {
        len = 2, ch = b & 0x1F, min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
        len = 3, ch = b & 0x0F, min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
        len = 4, ch = b & 0x07, min = 0x10000;
    } else {
        ch = Replacement;
        return 1;
    }
    if (avail < len) {
        ch = Replacement;
        return 1;
    }
    for (int i = 1; i < len; ++i) {
        if ((d[i] & 0xC0) != 0x80) {
            ch = Replacement;
            return 1;
        }
        // Each continuation byte adds six bits: E2 82 AC goes from 0x02 to 0x82 to 0x20AC, the
        // euro sign.
        ch = ch << 6 | (d[i] & 0x3F);
    }
    // Refuses overlong forms (C0 80 yields 0, below 0x80), values past U+10FFFF and surrogates,
    // none of which is valid UTF-8.
    if (ch < min || ch > 0x10FFFF || (ch >= 0xD800 && ch < 0xE000))
        ch = Replacement, len = 1;
    return len;
}

int NextUtf16(const uchar *d, qint64 avail, char32_t &ch, bool bigEndian)
{
    // An odd byte at the end is half a unit: it is taken alone as U+FFFD.
    if (avail < 2) {
        ch = Replacement;
        return int(avail);
    }
    auto unit = [&](int i) { return bigEndian ? char16_t(d[i] << 8 | d[i + 1]) : char16_t(d[i + 1] << 8 | d[i]); };
    const char16_t u = unit(0);
    // The test of avail must come before unit(2), which reads the third and fourth bytes. D83D
    // followed by DE00 makes U+1F600; a surrogate without its partner becomes U+FFFD and takes
    // only its own two bytes.
    if (QChar::isHighSurrogate(u) && avail >= 4 && QChar::isLowSurrogate(unit(2))) {
        ch = QChar::surrogateToUcs4(u, unit(2));
        return 4;
    }
    ch = QChar::isSurrogate(u) ? Replacement : u;
    return 2;
}

} // namespace

// The list is built on the first call and the reference stays good until the program ends. A name
// in it need not be known to this system; ZMCodePageShowable tells.
const QList<TZMCodePageInfo> &ZMCodePages()
{
    static const QList<TZMCodePageInfo> pages = {
        {"UTF-8", ""},
        {"US-ASCII", ""},
        {"ISO-8859-1", ""},
        {"CP1252", ""},
        {"ASMO-708", "Arabic"},
        {"DOS-720", "Arabic", true},
        {"CP864", "Arabic", true},
        {"CP1256", "Arabic"},
        {"x-mac-arabic", "Arabic"},
        {"IBM420", "Arabic"},
        {"ISO-8859-6", "Arabic"},
        {"CP775", "Baltic", true},
        {"CP1257", "Baltic"},
        {"ISO-8859-4", "Baltic"},
        {"ISO-8859-13", "Baltic"},
        {"CP852", "Central European", true},
        {"IBM870", "Central European"},
        {"CP1250", "Central European"},
        {"MAC-CENTRALEUROPE", "Central European"},
        {"x-mac-croatian", "Central European"},
        {"x-mac-romanian", "Central European"},
        {"ISO-8859-2", "Central European"},
        {"CP936", "Chinese Simplified"},
        {"GB2312", "Chinese Simplified"},
        {"EUC-CN", "Chinese Simplified"},
        {"GB18030", "Chinese Simplified"},
        {"x-mac-chinesesimp", "Chinese Simplified"},
        {"ISO-2022-CN", "Chinese Simplified", false, true},
        {"HZ-GB-2312", "Chinese Simplified", false, true},
        {"CP950", "Chinese Traditional"},
        {"x-mac-chinesetrad", "Chinese Traditional"},
        {"x-Chinese-CNS", "Chinese Traditional"},
        {"x-cp20001", "Chinese Traditional"},
        {"x-Chinese-Eten", "Chinese Traditional"},
        {"x-cp20003", "Chinese Traditional"},
        {"x-cp20004", "Chinese Traditional"},
        {"x-cp20005", "Chinese Traditional"},
        {"CP855", "Cyrillic", true},
        {"CP866", "Cyrillic", true},
        {"CP1251", "Cyrillic"},
        {"MAC-CYRILLIC", "Cyrillic"},
        {"MAC-UK", "Cyrillic"},
        {"KOI8-R", "Cyrillic"},
        {"KOI8-U", "Cyrillic"},
        {"IBM880", "Cyrillic"},
        {"IBM1025", "Cyrillic"},
        {"ISO-8859-5", "Cyrillic"},
        {"CP737", "Greek", true},
        {"CP869", "Greek", true},
        {"IBM875", "Greek"},
        {"CP1253", "Greek"},
        {"x-mac-greek", "Greek"},
        {"IBM423", "Greek"},
        {"ISO-8859-7", "Greek"},
        {"CP862", "Hebrew", true},
        {"CP1255", "Hebrew"},
        {"x-mac-hebrew", "Hebrew"},
        {"IBM424", "Hebrew"},
        {"ISO-8859-8", "Hebrew"},
        {"ISO-8859-8-I", "Hebrew"},
        {"x-iscii-de", "Indian"},
        {"x-iscii-be", "Indian"},
        {"x-iscii-ta", "Indian"},
        {"x-iscii-te", "Indian"},
        {"x-iscii-as", "Indian"},
        {"x-iscii-or", "Indian"},
        {"x-iscii-ka", "Indian"},
        {"x-iscii-ma", "Indian"},
        {"x-iscii-gu", "Indian"},
        {"x-iscii-pa", "Indian"},
        {"CP932", "Japanese"},
        {"EUC-JP", "Japanese"},
        {"EUC-JP-MS", "Japanese"},
        {"IBM290", "Japanese"},
        {"x-mac-japanese", "Japanese"},
        {"ISO-2022-JP", "Japanese", false, true},
        {"CSISO2022JP", "Japanese", false, true},
        {"ISO-2022-JP-3", "Japanese", false, true},
        {"CP949", "Korean"},
        {"EUC-KR", "Korean"},
        {"x-cp20949", "Korean"},
        {"JOHAB", "Korean"},
        {"x-mac-korean", "Korean"},
        {"x-EBCDIC-KoreanExtended", "Korean"},
        {"ISO-2022-KR", "Korean", false, true},
        {"CP874", "Thai"},
        {"x-mac-thai", "Thai"},
        {"IBM-Thai", "Thai"},
        {"CP857", "Turkish", true},
        {"IBM1026", "Turkish"},
        {"CP1254", "Turkish"},
        {"x-mac-turkish", "Turkish"},
        {"IBM905", "Turkish"},
        {"ISO-8859-9", "Turkish"},
        {"ISO-8859-3", "Turkish"},
        {"CP1258", "Vietnamese"},
        {"CP437", "Western European", true},
        {"CP850", "Western European", true},
        {"CP858", "Western European", true},
        {"CP860", "Western European", true},
        {"CP861", "Western European", true},
        {"CP863", "Western European", true},
        {"CP865", "Western European", true},
        {"MACINTOSH", "Western European"},
        {"MAC-IS", "Western European"},
        {"x-IA5", "Western European"},
        {"DIN_66003", "Western European"},
        {"SEN_850200_B", "Western European"},
        {"NS_4551-1", "Western European"},
        {"T.61-8BIT", "Western European"},
        {"ISO_6937", "Western European"},
        {"ISO-8859-15", "Western European"},
        {"x-Europa", "Western European"},
        {"IBM037", "EBCDIC"},
        {"IBM500", "EBCDIC"},
        {"IBM1047", "EBCDIC"},
        {"IBM1140", "EBCDIC"},
        {"IBM1141", "EBCDIC"},
        {"IBM1142", "EBCDIC"},
        {"IBM1143", "EBCDIC"},
        {"IBM1144", "EBCDIC"},
        {"IBM1145", "EBCDIC"},
        {"IBM1146", "EBCDIC"},
        {"IBM1147", "EBCDIC"},
        {"IBM1148", "EBCDIC"},
        {"IBM1149", "EBCDIC"},
        {"IBM273", "EBCDIC"},
        {"IBM277", "EBCDIC"},
        {"IBM278", "EBCDIC"},
        {"IBM280", "EBCDIC"},
        {"IBM284", "EBCDIC"},
        {"IBM285", "EBCDIC"},
        {"IBM297", "EBCDIC"},
        {"IBM871", "EBCDIC"},
        {"IBM924", "EBCDIC"},
        {"UTF-7", "Unicode", false, true},
        {"UTF-32LE", "Unicode"},
        {"UTF-32BE", "Unicode"},
    };
    return pages;
}

bool ZMCodePageAvailable(const QByteArray &name)
{
    iconv_t cd = iconv_open("UTF-32LE", name.constData());
    if (cd == NoIconv)
        return false;
    iconv_close(cd);
    return true;
}

// Pages with shift states are refused because each character is converted from the initial state,
// which would forget an earlier shift. The decoder, which probes 256 bytes, is built only when
// iconv does not know the name.
bool ZMCodePageShowable(const TZMCodePageInfo &page)
{
    return !page.Shifts && (ZMCodePageAvailable(page.Name) || TZMTextDecoder(page.Name).IsValid());
}

namespace {

// The C locale names plain ASCII; files on Linux are UTF-8 far more often.
bool CodesetIsPlainAscii(const QByteArray &codeset)
{
    return codeset.isEmpty() || codeset == "ANSI_X3.4-1968" || codeset == "ASCII";
}

} // namespace

QByteArray ZMSystemCodePage()
{
    // Describes the locale in force now, so a call to setlocale changes the answer. The name is
    // copied at once because the C library may overwrite its own string later.
    const QByteArray codeset(nl_langinfo(CODESET));
    if (CodesetIsPlainAscii(codeset))
        return QByteArrayLiteral("UTF-8");
    return codeset;
}

// Only the character type changes, so number and date formats stay as they were. Since setlocale
// acts on the whole process, this belongs before other threads start.
void ZMPreferUtf8CharacterType()
{
    // Started without a locale (a service, a bare environment), the C library
    // and what converts names through it (the archive library) would take
    // every byte above 127 for an error and drop it from a name.
    if (CodesetIsPlainAscii(QByteArray(nl_langinfo(CODESET))))
        std::setlocale(LC_CTYPE, "C.UTF-8");
}

// The name is put in upper case, so the comparisons below hold for any spelling such as "utf-8".
TZMTextDecoder::TZMTextDecoder(const QByteArray &codePage) : FCodePage(codePage.toUpper())
{
    if (FCodePage == "UTF-8" || FCodePage == "UTF8") {
        FKind = TKind::Utf8;
        return;
    }
    if (FCodePage == "UTF-16LE" || FCodePage == "UTF-16BE") {
        FKind = FCodePage == "UTF-16LE" ? TKind::Utf16LE : TKind::Utf16BE;
        return;
    }
    iconv_t cd = iconv_open("UTF-32LE", FCodePage.constData());
    if (cd == NoIconv) {
        TakeTableFromQt();
        return;
    }
    FIconv = cd;
    FKind = TKind::SingleByte;
    QByteArray out;
    // Tries each byte alone. In CP1252 E9 gives U+00E9; in CP932 81 is only the start of a
    // character, which iconv reports as EINVAL. One such lead byte is enough to make the whole
    // page multi-byte.
    for (int b = 0; b < 256; ++b) {
        const char byte = char(b);
        if (Convert(cd, &byte, 1, out) && out.size() == 4) {
            FTable[b] = Utf32At(out);
        } else if (errno == EINVAL) {
            FTable[b] = LeadByte;
            FKind = TKind::MultiByte;
        } else {
            FTable[b] = Replacement;
        }
    }
}

void TZMTextDecoder::TakeTableFromQt()
{
    // Qt's converters (ICU's tables) know some single-byte code pages this
    // system's iconv lacks; each byte is read alone, as in a view.
    if (!QStringDecoder(FCodePage.constData()).isValid())
        return;
    // FIconv is not set on this path, and that is how Encode knows to search the table instead.
    FKind = TKind::SingleByte;
    for (int b = 0; b < 256; ++b) {
        const char byte = char(b);
        // A decoder of its own for each byte: resetting one keeps the error
        // count of the bytes before.
        QStringDecoder decoder(FCodePage.constData(), QStringConverter::Flag::Stateless);
        const QString text = decoder.decode(QByteArrayView(&byte, 1));
        const QList<uint> units = text.toUcs4();
        // Counted in whole characters, not UTF-16 units. A byte that gives none or several does
        // not fit a table entry and is marked unreadable.
        FTable[b] = decoder.hasError() || units.size() != 1 ? Replacement : char32_t(units.first());
    }
}

// The table read backwards: the index of the first entry holding the character is its byte. One
// character without a byte empties the whole result.
QByteArray TZMTextDecoder::EncodeByTable(const QString &text) const
{
    QByteArray out;
    for (const uint ch : text.toUcs4()) {
        const auto byte = std::find(FTable.begin(), FTable.end(), char32_t(ch));
        // U+FFFD fills the entries of unreadable bytes, so looking it up would find one of those
        // and write a meaningless byte.
        if (ch == Replacement || byte == FTable.end())
            return {};
        out += char(byte - FTable.begin());
    }
    return out;
}

TZMTextDecoder::~TZMTextDecoder()
{
    if (FIconv)
        iconv_close(static_cast<iconv_t>(FIconv));
}

// Reads the character at data and returns the bytes it took. At least one byte must be there, and
// then the result is at least 1, which Decode relies on to move forward.
int TZMTextDecoder::Next(const uchar *data, qint64 avail, char32_t &ch) const
{
    switch (FKind) {
    case TKind::Utf8:
        return NextUtf8(data, avail, ch);
    case TKind::Utf16LE:
    case TKind::Utf16BE:
        return NextUtf16(data, avail, ch, FKind == TKind::Utf16BE);
    case TKind::SingleByte:
        ch = FTable[data[0]];
        return 1;
    case TKind::MultiByte:
        if (FTable[data[0]] != LeadByte) {
            ch = FTable[data[0]];
            return 1;
        }
        return NextMultiByte(data, avail, ch);
    case TKind::Invalid:
        break;
    }
    // Without a usable code page ASCII still reads as itself.
    ch = data[0] < 0x80 ? data[0] : Replacement;
    return 1;
}

// Finds the length by trying 2, 3 and 4 bytes until iconv yields exactly one character: GB18030's
// 81 30 81 30 is incomplete until the fourth. It changes the state of the shared descriptor
// although const, so one decoder must not be used by two threads at once.
int TZMTextDecoder::NextMultiByte(const uchar *data, qint64 avail, char32_t &ch) const
{
    QByteArray out;
    // Never reads past the data: with one byte left the loop is skipped and the lead byte becomes
    // U+FFFD.
    const int longest = int(qMin<qint64>(avail, 4));
    for (int len = 2; len <= longest; ++len) {
        if (Convert(static_cast<iconv_t>(FIconv), reinterpret_cast<const char *>(data), size_t(len), out)
            && out.size() == 4) {
            ch = Utf32At(out);
            return len;
        }
        // EINVAL means the character is cut short and one more byte may complete it; another
        // error, such as an illegal sequence, is not cured by more bytes.
        if (errno != EINVAL)
            break;
    }
    ch = Replacement;
    return 1;
}

QString TZMTextDecoder::Decode(const uchar *data, qint64 size) const
{
    QString text;
    text.reserve(qsizetype(size));
    for (qint64 at = 0; at < size;) {
        char32_t ch = 0;
        at += Next(data + at, size - at, ch);
        text += QString::fromUcs4(&ch, 1);
    }
    return text;
}

QByteArray TZMTextDecoder::Encode(const QString &text) const
{
    switch (FKind) {
    case TKind::Utf8:
        return text.toUtf8();
    case TKind::Utf16LE:
    case TKind::Utf16BE: {
        QByteArray out;
        // Goes by UTF-16 units, so a surrogate pair is written as its two units in order. U+20AC
        // becomes AC 20 in little endian and 20 AC in big endian, with no byte order mark.
        for (const QChar c : text) {
            const char hi = char(c.unicode() >> 8), lo = char(c.unicode() & 0xFF);
            out += FKind == TKind::Utf16LE ? QByteArray{&lo, 1} + hi : QByteArray{&hi, 1} + lo;
        }
        return out;
    }
    case TKind::SingleByte:
    case TKind::MultiByte: {
        if (!FIconv)
            return EncodeByTable(text);
        // FIconv converts only towards UTF-32, so the way back needs a descriptor of its own,
        // opened and closed in each call.
        iconv_t cd = iconv_open(FCodePage.constData(), "UTF-8");
        if (cd == NoIconv)
            return {};
        const QByteArray utf8 = text.toUtf8();
        QByteArray out;
        const bool ok = Convert(cd, utf8.constData(), size_t(utf8.size()), out);
        iconv_close(cd);
        // iconv stops at a character the page lacks; the part before it is dropped, so a caller
        // does not take a truncated text for the whole.
        return ok ? out : QByteArray();
    }
    case TKind::Invalid:
        break;
    }
    return {};
}
