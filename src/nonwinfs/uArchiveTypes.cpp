// Recognition of archive formats by their signatures. Every test sees the
// head of the file (at most HeadSize bytes, zero past what was read) and n,
// the number of bytes actually read, so no test matches bytes the file lacks.
#include "nonwinfs/uArchiveTypes.h"

#include <algorithm>
#include <cstring>
#include <vector>

// The position in the list is the enum value, so a new type needs its name at the same place here
// and its byte at the same place in FormatClassByte.
const std::array<const char *, ArchiveTypeCount> ArchiveTypeNames = {
    "Unk", "rar", "zip", "7z", "z", "tar", "cab", "arj", "lzh", "gz", "bz2", "iso", "chm", "deb", "rpm",
    "cpio", "nsis", "wim", "compound", "lzma", "pe", "elf", "machO", "udf", "xar", "mub", "hfs", "dmg", "bkf",
    "split", "xz", "lzma86", "mslz", "squashfs", "cramfs", "swf", "swfc", "flv", "mbr",
};

int FormatClassByte(TArchiveType type)
{
    // Also laid out in enum order: at7z is 3 and picks the fourth entry, 0x07. An entry left out
    // at the end would become 0 without a compile error, which differs from the -1 that marks
    // atUnk.
    static constexpr std::array<int, ArchiveTypeCount> bytes = {
        -1,   0x03, 0x01, 0x07, 0x05, 0xEE, 0x08, 0x04, 0x06, 0xEF, 0x02, 0xE7, 0xE9, 0xEC, 0xEB,
        0xED, 0x09, 0xE6, 0xE5, 0x0A, 0xDD, 0xDE, 0xDF, 0xE0, 0xE1, 0xE2, 0xE3, 0xE4, 0xE8,
        0xEA, 0x0C, 0x0B, 0xD5, 0xD2, 0xD3, 0xD7, 0xD8, 0xD6, 0xDB,
    };
    return bytes[type];
}

// The complement on entry undoes the one on exit, so passing the result for one block as crc for
// the next gives the checksum of both blocks joined. With size 0 the crc comes back unchanged.
quint32 ArchiveCrc32(const void *data, qint64 size, quint32 crc)
{
    // Built on the first call and shared afterwards; the language makes the initialisation of a
    // local static thread-safe.
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 i = 0; i < 256; ++i) {
            quint32 c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    const auto *p = static_cast<const quint8 *>(data);
    crc = ~crc;
    for (qint64 i = 0; i < size; ++i)
        crc = table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

namespace {

// 131073 bytes covers the farthest fixed offset, 36864 in the UDF test, as well as a 16-bit offset
// of up to 65535 plus a four-byte name.
constexpr qint64 HeadSize = 0x20001;
constexpr qint64 ScanChunk = 131072;
// 4 MiB plus one 40-byte window: 4194304 + 40.
constexpr qint64 ScanLimit = 4194344;
constexpr qint64 NsisLimit = 16777216;
constexpr qint64 CpioTail = 512;

// A view of bytes with its valid length; reads past Size are zero only
// within the buffer the view was made from (the tests stay below HeadSize).
struct THead
{
    // Borrowed, not owned: the buffer must outlive the view. Indexing is unchecked, so each test
    // has to compare N itself.
    const quint8 *B;
    qint64 N;
    quint8 operator[](qint64 i) const { return B[i]; }
    // Assembled byte by byte, so neither the host's byte order nor alignment matters: bytes 34 12
    // read as 0x1234.
    quint16 U16(qint64 i) const { return quint16(B[i] | B[i + 1] << 8); }
    quint32 U32(qint64 i) const { return quint32(U16(i)) | quint32(U16(i + 2)) << 16; }
    quint32 U32BE(qint64 i) const { return quint32(B[i]) << 24 | quint32(B[i + 1]) << 16 | quint32(B[i + 2]) << 8 | B[i + 3]; }
    quint64 U64BE(qint64 i) const { return quint64(U32BE(i)) << 32 | U32BE(i + 4); }
    bool Is(qint64 i, const char *bytes, qint64 count) const { return std::memcmp(B + i, bytes, size_t(count)) == 0; }
};

// Takes the length from the literal and drops its closing zero: "MSCF" has N = 5 and compares 4
// bytes. Zeros written inside a literal still count.
template <size_t N> bool Is(const THead &h, qint64 i, const char (&text)[N]) { return h.Is(i, text, N - 1); }

// Reads exactly the bytes there are; throws on a read error.
qint64 ReadSome(TDetectSource &source, qint64 offset, char *data, qint64 size)
{
    // A short count is not an error here; callers that need a full block compare the count
    // themselves.
    const qint64 got = source.ReadAt(offset, data, size);
    if (got < 0)
        throw EArchiveDetectError("read error");
    return got;
}

bool IsRar(const THead &h)
{
    return h.N >= 31
           && ((Is(h, 0, "\x52\x45\x7E\x5E") && Is(h, 28, "\x52\x53\x46\x58"))
               || (h.Is(0, "\x52\x61\x72\x21\x1A\x07\x00", 7) && h[9] == 0x73));
}

bool IsZip(const THead &h)
{
    // An archive may begin with a four-byte "PK00" mark, in which case the fields below all shift
    // by 4.
    const qint64 s = Is(h, 0, "PK00") ? 4 : 0;
    // An empty zip is just the 22-byte end record. It has to be accepted before the length test
    // below, which asks for 30.
    if (h.N == 22 && Is(h, 0, "PK\x05\x06"))
        return true;
    if (h.N < s + 30)
        return false;
    if (Is(h, s, "PK\x05\x06"))
        return true;
    if (!Is(h, s, "PK\x03\x04"))
        return false;
    const quint16 method = h.U16(s + 8);
    // Four signature bytes turn up easily by chance in the sliding scan, so the method and the low
    // version byte must be plausible too.
    return (method < 20 || method == 98 || method == 99) && (h.U16(s + 4) & 0xFF) != 0xFF;
}

bool Is7z(const THead &h)
{
    // The checksum at offset 8 covers the 20 bytes from 12 to 31, which is why 32 bytes are the
    // minimum.
    return h.N >= 32 && h.Is(0, "7z\xBC\xAF\x27\x1C", 6) && ArchiveCrc32(h.B + 12, 20) == h.U32(8);
}

bool IsCab(const THead &h)
{
    return h.N >= 21 && Is(h, 0, "MSCF") && h.U32(8) > 36 && h.U32(16) > 36 && h.U32(16) < 65535 && h[25] >= 1
           && h[25] <= 15 && h.U16(26) != 0;
}

bool IsArj(const THead &h)
{
    if (h.N < 35)
        return false;
    const qint64 size = h.U16(2);
    // The size limit and the length test stand before the checksum, so the sum runs only over
    // bytes that were read. With size 30 it covers bytes 4 to 33 and is compared with the value at
    // 34.
    return h.N >= size + 4 && h[0] == 0x60 && h[1] == 0xEA && size <= 2600 && h[7] < 16 && h[10] == 2
           && ArchiveCrc32(h.B + 4, size) == h.U32(4 + size);
}

// Printable text up to the first zero, from..last inclusive.
bool IsTarText(const THead &h, qint64 from, qint64 last)
{
    // An empty field fails, because its first byte is zero. Bytes from 0x80 up pass, so names need
    // not be ASCII.
    if (h[from] < 0x20)
        return false;
    for (qint64 i = from + 1; i <= last && h[i] != 0; ++i)
        if (h[i] < 0x20)
            return false;
    return true;
}

bool IsTar(const THead &h)
{
    // Matches on the shape of the header fields and asks for no magic text, so tars without one
    // are found too. The fields are the name (0-99), the mode (100-107) and the time (136-147).
    if (h.N < 500 || !IsTarText(h, 0, 99) || !IsTarText(h, 136, 147))
        return false;
    for (qint64 i = 100; i <= 107; ++i)
        if (!((h[i] >= '0' && h[i] <= '7') || h[i] == 0 || h[i] == ' '))
            return false;
    return true;
}

bool IsCpio(const THead &h, TDetectSource &source)
{
    // The binary magic is octal 070707, which is 0x71C7; the other value is the same number in the
    // opposite byte order.
    const bool binary = (h.U16(0) == 0xC771 || h.U16(0) == 0x71C7) && h.N >= 22;
    const bool text = h.N >= 110 && Is(h, 0, "07070") && (h[5] == '1' || h[5] == '2' || h[5] == '7');
    if (!binary && !text)
        return false;
    // The trailer sits before the zero padding that fills cpio's last
    // 512-byte block; a short file gives what it has.
    const qint64 size = source.Size();
    // At most CpioTail bytes remain from start to the end, so the read below fits the array.
    const qint64 start = std::max<qint64>(0, size - CpioTail);
    char tail[CpioTail] = {};
    const qint64 got = ReadSome(source, start, tail, size - start);
    // If 512 bytes were read and 400 of them are closing zeros, end becomes 112 and the name is
    // compared at 102 to 111.
    qint64 end = got;
    while (end > 0 && tail[end - 1] == 0)
        --end;
    return end >= 10 && std::memcmp(tail + end - 10, "TRAILER!!!", 10) == 0;
}

bool IsLzmaHeader(const THead &h, qint64 p)
{
    // Called with p 0 for a bare header and p 1 for one that has a leading byte, which must then
    // be 0 or 1.
    if (p == 1 && h[0] > 1)
        return false;
    // The property byte packs three values as 9 * 5 * 5 combinations, so 224 is the largest valid
    // one.
    if (h[p] >= 225)
        return false;
    const quint32 dict = h.U32(p + 1);
    if (dict == 0xFFFFFFFFu)
        return true;
    // Accepts dictionary sizes of the form 2^n or 3 * 2^n from 4 bytes up. 16 MiB matches as 2 <<
    // 23, and the largest, 3 << 30, still fits 32 bits.
    for (int i = 1; i <= 30; ++i)
        if (dict == (quint32(2) << i) || dict == (quint32(3) << i))
            return true;
    return false;
}

enum class TLzmaKind { None, Plain, Lzma86 };
// The byte tested for zero follows the 13-byte header, hence 13 or 14. A header found at offset 1
// settles the answer: if byte 14 is not zero, offset 0 is not tried.
TLzmaKind LzmaMatch(const THead &h)
{
    if (IsLzmaHeader(h, 1))
        return h[14] == 0 ? TLzmaKind::Lzma86 : TLzmaKind::None;
    return IsLzmaHeader(h, 0) && h[13] == 0 ? TLzmaKind::Plain : TLzmaKind::None;
}

bool IsDmg(const THead &h, TDetectSource &source)
{
    if (h.N < 480)
        return false;
    const qint64 t = source.Size() - 480;
    if (t < 0)
        return false;
    quint8 tail[480] = {};
    if (ReadSome(source, t, reinterpret_cast<char *>(tail), 480) < 480)
        return false;
    const THead k{tail, 480};
    const quint64 a = k.U64BE(0), b = k.U64BE(184), c = k.U64BE(192);
    // The block described by b and c must end before the 480-byte trailer: with t = 1000000 and b
    // = 900000, c may be at most 100000. Bounding b and c first keeps their sum from overflowing.
    return a == b && c > 0 && c < 0x7FFFC000u && b < quint64(t) && b + c <= quint64(t);
}

bool IsMbr(const THead &h)
{
    if (h.N < 512 || h[510] != 0x55 || h[511] != 0xAA)
        return false;
    if (h[450] == 0)
        return true;
    // The sector takes the low six bits, and the top two bits extend the cylinder: bytes C1 05
    // give sector 1, cylinder 3 * 256 + 5 = 773.
    const int startSector = h[448] & 0x3F, endSector = h[452] & 0x3F;
    const int startCyl = (h[448] >> 6) << 8 | h[449], endCyl = (h[452] >> 6) << 8 | h[453];
    const quint32 first = h.U32(454), count = h.U32(458);
    // The subtraction checks that first + count fits 32 bits without computing a sum that could
    // wrap.
    return (h[446] == 0x00 || h[446] == 0x80) && startSector > 0 && endSector > 0 && startCyl != endCyl
           && h[447] != h[451] && startSector != endSector && count > 0 && 0xFFFFFFFFu - first >= count;
}

bool IsChm(const THead &h)
{
    static const quint8 guid1[16] = {0x10, 0xFD, 0x01, 0x7C, 0xAA, 0x7B, 0xD0, 0x11,
                                     0x9E, 0x0C, 0x00, 0xA0, 0xC9, 0x22, 0xE6, 0xEC};
    // The second identifier differs from the first only in its first byte.
    quint8 guid2[16];
    std::memcpy(guid2, guid1, 16);
    guid2[0] = 0x11;
    return Is(h, 0, "ITSF") && h.N >= 40 && h.U32(12) <= 1 && std::memcmp(h.B + 24, guid1, 16) == 0
           && std::memcmp(h.B + 40, guid2, 16) == 0;
}

// The first match wins, so the order of the tests is part of the result. The source is passed
// along for the tests that must read the end of the file.
TArchiveType Chain(const THead &h, TDetectSource &source)
{
    if (IsRar(h))
        return atRar;
    if (IsZip(h))
        return atZip;
    if (Is7z(h))
        return at7z;
    if (h.N >= 4 && h[0] == 0x1F && h[1] == 0x9D)
        return atZ;
    // cpio before tar: a cpio header's hex digits pass the tar test.
    if (IsCpio(h, source))
        return atCpio;
    if (IsTar(h))
        return atTar;
    if (IsCab(h))
        return atCab;
    if (IsArj(h))
        return atArj;
    if (h.N >= 21
        && ((h[2] == 0x2D && h[3] == 0x6C && (h[4] == 0x68 || h[4] == 0x7A) && h[5] >= '0' && h[5] <= '9')
            || ((h[5] == 0x64 || h[5] == 0x73) && h[6] == 0x2D && h[20] <= 2)))
        return atLzh;
    if (h.N >= 10 && h[0] == 0x1F && h[1] == 0x8B && h[2] <= 8 && (h[9] < 14 || h[9] == 0xFF))
        return atGz;
    if (h.N >= 14 && Is(h, 0, "BZh") && h[3] >= '1' && h[3] <= '9' && Is(h, 4, "1AY&SY"))
        return atBz2;
    // The descriptor starts at sector 16 of 2048 bytes, 32768, and its text one byte later; six
    // bytes from there end at 32775.
    if (h.N >= 32775 && Is(h, 32769, "CD001\x01"))
        return atIso;
    if (IsChm(h))
        return atChm;
    // An 8-byte signature and a 60-byte member header put the header's closing two bytes at 66 and
    // 67. No member name is examined.
    if (h.N >= 68 && Is(h, 0, "!<arch>\n") && h[66] == 0x60 && h[67] == 0x0A)
        return atDeb;
    if (h.N >= 96 && Is(h, 0, "\xED\xAB\xEE\xDB") && h[7] <= 1 && h[9] >= 1 && h[9] <= 7 && h[77] >= 1 && h[77] <= 8)
        return atRpm;
    if (h.Is(0, "MSWIM\0\0\0", 8))
        return atWim;
    if (h.N >= 512 && Is(h, 0, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1") && h.U16(28) == 0xFFFE && h.U16(30) == 9
        && h.U16(34) == 0 && h.U32(36) == 0 && h.U32(40) == 0 && h.U16(52) == 0 && h.U16(54) == 0)
        return atComp;
    // Computed once but used twice: the plain form is reported here, the form with a leading byte
    // only after the tests for stronger signatures below.
    const TLzmaKind lzma = LzmaMatch(h);
    if (lzma == TLzmaKind::Plain)
        return atLzma;
    // The literal is split because E and F are hex digits and would otherwise be taken into the \x
    // escape.
    if (h.N >= 17 && Is(h, 0, "\x7F" "ELF") && (h[4] == 1 || h[4] == 2) && (h[5] == 1 || h[5] == 2) && h[6] == 1
        && h.Is(9, "\0\0\0\0\0\0\0", 7))
        return atElf;
    // No length test is needed: the signature bytes are all nonzero, and the buffer is zero past
    // what was read.
    if (Is(h, 0, "\xFE\xED\xFA\xCE") || Is(h, 0, "\xFE\xED\xFA\xCF") || Is(h, 0, "\xCE\xFA\xED\xFE")
        || Is(h, 0, "\xCF\xFA\xED\xFE"))
        return atMach_O;
    if (h.N >= 34821 && h.Is(32768, "\0BEA01", 6) && h.Is(34816, "\0NSR0", 5) && h.Is(36864, "\0TEA01", 6))
        return atUdf;
    if (h.N >= 28 && h.Is(0, "xar!\0\x1C\0\x01", 8))
        return atXar;
    if (h.N >= 8 && Is(h, 0, "\xCA\xFE\xBA\xBE")) {
        // Java class files share this signature but hold a version number here, which is far above
        // 9. Each entry takes 20 bytes after the 8-byte header, so a count of 2 needs 48 bytes.
        const quint32 count = h.U32BE(4);
        if (count < 10 && h.N >= 20 * qint64(count) + 8)
            return atMub;
    }
    if (h.N >= 1536 && std::all_of(h.B, h.B + 1024, [](quint8 b) { return b == 0; }) && h[1024] == 0x48
        && (h[1025] == 0x2B || h[1025] == 0x58) && (h[1027] == 4 || h[1027] == 5))
        return atHfs;
    if (IsDmg(h, source))
        return atDmg;
    if (h.N >= 52 && Is(h, 0, "TAPE")) {
        // The offset is 16-bit, so the block name lies inside the head.
        const qint64 o = h.U16(8);
        for (const char *name : {"CRPT", "SPAD", "SPAR", "TSMP", "TFDD", "MAP2", "FDD2"})
            if (h.Is(o, name, 4))
                return atCab;
    }
    if (h.N >= 8 && h.Is(0, "\xFD" "7zXZ\0", 6)) {
        char last[2] = {};
        const qint64 size = source.Size();
        // The end of the file must carry the closing mark as well; otherwise the later tests still
        // get their turn.
        if (ReadSome(source, size - 2, last, 2) == 2 && last[0] == 'Y' && last[1] == 'Z')
            return atXz;
    }
    if (lzma == TLzmaKind::Lzma86)
        return atLzma86;
    if (h.N >= 9 && Is(h, 0, "SZDD\x88\xF0\x27\x33\x41"))
        return atMSLZ;
    if (h.N >= 4 && (Is(h, 0, "hsqs") || Is(h, 0, "sqsh") || Is(h, 0, "qshs")))
        return atSquashFS;
    if (h.N >= 32 && Is(h, 16, "Compressed ROMFS") && (Is(h, 0, "\x28\xCD\x3D\x45") || Is(h, 0, "\x45\x3D\xCD\x28")))
        return atCramFS;
    if (h.N >= 16 && Is(h, 0, "FWS"))
        return atSWF;
    if (h.N >= 16 && Is(h, 0, "CWS"))
        return atSWFc;
    // The mask lets only bits 0 and 2 of the flags be set. The header length must be 9, followed
    // by a zero 32-bit field.
    if (h.N >= 13 && Is(h, 0, "FLV\x01") && (h[4] & 0xFA) == 0 && h.U32BE(5) == 9 && h.U32(9) == 0)
        return atFLV;
    // Stands last because it can accept on little more than the two closing bytes of the sector.
    if (IsMbr(h))
        return atMBR;
    return atUnk;
}

bool IsExecutable(const THead &h)
{
    if (h.N < 64 || h[0] != 'M' || h[1] != 'Z')
        return false;
    // Held in 64 bits so that e + 4 cannot wrap. The PE mark must lie inside the head; an MZ file
    // without it goes through Chain instead.
    const qint64 e = h.U32(60);
    if (e == 0 || h.N < e + 4)
        return false;
    return h.Is(e, "PE\0\0", 4);
}

// An archive appended to an executable, found by sliding a 40-byte window
// over the first 4 MiB.
TArchiveType SelfExtractorScan(TDetectSource &source)
{
    char head[1000] = {};
    const qint64 got = ReadSome(source, 0, head, sizeof head);
    if (std::search(head, head + got, "aRJsfX", "aRJsfX" + 6) != head + got)
        return atArj;
    const qint64 limit = std::min(source.Size(), ScanLimit);
    std::vector<char> chunk(size_t(ScanChunk) + 40, 0);
    qint64 pos = 0;
    for (;;) {
        // Cleared on every pass, so that a short read leaves zeros behind it and not bytes of the
        // previous chunk.
        std::fill(chunk.begin(), chunk.end(), 0);
        const qint64 len = ReadSome(source, pos, chunk.data(), ScanChunk);
        const qint64 filePos = pos + len;
        const auto *bytes = reinterpret_cast<const quint8 *>(chunk.data());
        // The lowest offset wins; the order of the four tests decides only between matches at the
        // same offset.
        for (qint64 w = 0; w <= ScanChunk - 40 && w < len; ++w) {
            const THead window{bytes + w, std::min<qint64>(40, len - w)};
            if (IsRar(window))
                return atRar;
            if (Is7z(window))
                return at7z;
            if (IsCab(window))
                return atCab;
            if (IsZip(window))
                return atZip;
        }
        // Reaching the limit without a match means a plain executable.
        if (len == 0 || filePos >= limit || filePos >= limit - 40)
            return atPe;
        // Steps back by one window so that a header crossing the chunk border is seen whole: after
        // bytes 0 to 131071 the next pass starts at 131032.
        pos = filePos - 40;
    }
}

bool HasNsisHeader(TDetectSource &source)
{
    const qint64 size = source.Size();
    // Probes 4 bytes into each 512-byte block: 4, 516, 1028 and so on below 16 MiB. A source of 20
    // bytes or fewer gets no probe.
    for (qint64 offset = 4; offset < NsisLimit && offset < size - 16; offset += 512) {
        char block[16];
        if (ReadSome(source, offset, block, 16) == 16 && std::memcmp(block, "\xEF\xBE\xAD\xDE" "NullsoftInst", 16) == 0)
            return true;
    }
    return false;
}

} // namespace

TArchiveType DetectArchiveType(TDetectSource &source)
{
    // The zero fill matters: several tests read fields before or without comparing N and rely on
    // zeros there.
    std::vector<quint8> buffer(size_t(HeadSize), 0);
    const qint64 n = ReadSome(source, 0, reinterpret_cast<char *>(buffer.data()), HeadSize);
    const THead head{buffer.data(), n};
    if (IsExecutable(head)) {
        const TArchiveType found = SelfExtractorScan(source);
        // The NSIS mark overrides whatever the scan found, since an installer may also contain
        // data that looks like another archive.
        return HasNsisHeader(source) ? atNsis : found;
    }
    return Chain(head, source);
}
