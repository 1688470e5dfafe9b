// Recognition of archives by content: real archives made by the archivers,
// crafted heads for the formats no Debian tool writes, and the handler name
// and cache that the handler selection relies on.
#include "nonwinfs/clsArcSevenZipNonWinFS.h"
#include "nonwinfs/uArchiveTypes.h"
#include "zmArchiveKit.h"
#include "zmTestEnv.h"

#include <QtEndian>

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <utility>

namespace {

using ZMArchiveKit::Shell;

QByteArray Zeros(int n) { return QByteArray(n, '\0'); }

// Writes four bytes in place, whatever the host byte order, with no bounds check, so the array
// must already reach at + 4. The other Put helpers work the same way.
void Put32(QByteArray &b, int at, quint32 v) { qToLittleEndian(v, b.data() + at); }
void Put16(QByteArray &b, int at, quint16 v) { qToLittleEndian(v, b.data() + at); }
void PutBE32(QByteArray &b, int at, quint32 v) { qToBigEndian(v, b.data() + at); }
void PutBE64(QByteArray &b, int at, quint64 v) { qToBigEndian(v, b.data() + at); }

// Zeros of that size with the bytes put at their offsets.
QByteArray Sample(int size, std::initializer_list<std::pair<int, QByteArray>> parts)
{
    // The size is fixed up front, so that replacing bytes by the same number of bytes leaves the
    // length alone. A part that ran past the end would make the array longer, so each part must
    // end within size.
    QByteArray b = QByteArray(size, '\0');
    // Parts are applied in order, so a later one overwrites an earlier one where they overlap. A
    // plain literal becomes a QByteArray that stops at its first zero byte, which is why
    // signatures with a zero inside are passed with an explicit length.
    for (const auto &[at, bytes] : parts)
        b.replace(at, bytes.size(), bytes);
    return b;
}

// A minimal PE executable head: "MZ", e_lfanew = 0x80, "PE\0\0" there.
QByteArray Executable(int size = 4096)
{
    QByteArray b = Zeros(size);
    b[0] = 'M';
    b[1] = 'Z';
    Put32(b, 60, 0x80);
    // The explicit length keeps the two zero bytes. With a bare literal, four bytes would be
    // replaced by two and everything behind them would move. The size passed in must be at least
    // 0x84, or 132, bytes to hold this mark.
    b.replace(0x80, 4, QByteArray("PE\0\0", 4));
    return b;
}

// Runs the real 7z in a folder of its own and returns the archive as bytes, so that a test can use
// it alone or append it to other data. EXPECT is used since ASSERT returns without a value and
// does not compile in a function that returns one.
QByteArray SevenZipBytes()
{
    const QString dir = ZMTest::NewTempFolder(QStringLiteral("sfx"));
    EXPECT_EQ(Shell(dir, QStringLiteral("echo hello > f.txt && 7z a -bd -y a.7z f.txt >/dev/null")), 0);
    return ZMTest::ReadFile(dir + QStringLiteral("a.7z"));
}

// Goes through a real file because detection takes a path. Each call asks for a new folder and
// uses the same neutral file name, so only the bytes tell one sample from another.
TArchiveType DetectBytes(const QByteArray &bytes)
{
    const QString path = ZMTest::NewTempFolder(QStringLiteral("det")) + QStringLiteral("f.bin");
    EXPECT_TRUE(ZMTest::WriteFile(path, bytes));
    return DetectArchiveTypeOfFile(path);
}

// One row of the detection tables. Make is a function and not ready bytes, so the sample is built
// inside the loop, where a failure while building it, such as 7z not running, is reported under
// Name.
struct TCraftedCase
{
    const char *Name;
    std::function<QByteArray()> Make;
    TArchiveType Expected;
};

// Covers precedence and near misses. The same 4096-byte executable gives atPe alone, atArj with
// six bytes of text at 200, and at7z with an archive behind it.
TEST(ArchiveDetect, CraftedHeadsAndEdgeCases)
{
    const TCraftedCase cases[] = {
        {"empty file", [] { return QByteArray(); }, atUnk},
        {"empty zip of 22 bytes", [] { return QByteArray("PK\x05\x06", 4) + Zeros(18); }, atZip},
        {"zip end record in a longer file", [] { return QByteArray("PK\x05\x06", 4) + Zeros(40); }, atZip},
        {"rar 5 is left to detection by others", [] { return QByteArray("Rar!\x1A\x07\x01\x00", 8) + Zeros(40); }, atUnk},
        {"rar 4", [] {
             QByteArray b = QByteArray("Rar!\x1A\x07\x00", 7) + Zeros(40);
             // Offset 9 lies past the 7-byte signature and two more bytes, which stay zero here.
             b[9] = 0x73;
             return b;
         }, atRar},
        {"plain executable", [] { return Executable(); }, atPe},
        {"arj self-extractor text", [] { return Executable().replace(200, 6, "aRJsfX"); }, atArj},
        {"7z appended to an executable", [] { return Executable() + SevenZipBytes(); }, at7z},
        {"nsis header beats the scan", [] {
             QByteArray b = Executable(8192) + SevenZipBytes();
             // The mark starts at 4 + 512 * 3 = 1540, four bytes into a 512-byte block. The file
             // also carries a complete 7z archive after byte 8192, so atNsis shows that this mark
             // is preferred to the appended archive.
             b.replace(4 + 512 * 3, 16, QByteArray("\xEF\xBE\xAD\xDE" "NullsoftInst", 16));
             return b;
         }, atNsis},
        {"nsis header off the 512-byte grid is ignored", [] {
             QByteArray b = Executable(8192);
             // At 1541, one byte further than in the case above, the same mark no longer counts
             // and the file is just an executable.
             b.replace(5 + 512 * 3, 16, QByteArray("\xEF\xBE\xAD\xDE" "NullsoftInst", 16));
             return b;
         }, atPe},
        {"tape backup with SPAD", [] {
             QByteArray b = QByteArray("TAPE") + Zeros(200);
             // The 16-bit value at offset 8 points to the next block, so it must equal the offset
             // where SPAD is put below. Such backups are reported as atCab.
             Put16(b, 8, 100);
             b.replace(100, 4, "SPAD");
             return b;
         }, atCab},
        {"mbr with empty first partition", [] {
             // Exactly one sector. The partition table stays all zero, so the two closing bytes at
             // 510 and 511 are all there is to recognise.
             QByteArray b = Zeros(512);
             b[510] = char(0x55);
             b[511] = char(0xAA);
             return b;
         }, atMBR},
        {"lzma86 head with byte 14 set is nothing", [] {
             // The leading filter byte moves the plain lzma layout on by one: properties at 1,
             // dictionary size at 2 to 5, unpacked size at 6 to 13. Byte 14 is then the first byte
             // of the packed stream, which has to be 0.
             QByteArray b = Zeros(64);
             b[0] = 1;          // filter
             b[1] = 0x5D;       // properties
             Put32(b, 2, 1u << 16);
             b[14] = 1;
             return b;
         }, atUnk},
        {"lzma86", [] {
             QByteArray b = Zeros(64);
             b[0] = 0;
             b[1] = 0x5D;
             Put32(b, 2, 1u << 16);
             b[13] = 1; // not plain: byte 13 of a plain header must be 0
             return b;
         }, atLzma86},
        {"plain lzma", [] {
             QByteArray b = Zeros(64);
             b[0] = 0x5D;
             // The dictionary size takes bytes 1 to 4, here 8 MiB, and the unpacked size starts at
             // byte 5, here 16. Byte 13 stays 0, as a plain header needs.
             Put32(b, 1, 1u << 23);
             b[5] = 0x10;
             return b;
         }, atLzma},
        {"xz needs its footer", [] { return QByteArray("\xFD" "7zXZ\0", 6) + Zeros(20); }, atUnk},
        {"xz with footer", [] { return QByteArray("\xFD" "7zXZ\0", 6) + Zeros(20) + "YZ"; }, atXz},
        {"squashfs", [] { return QByteArray("hsqs") + Zeros(100); }, atSquashFS},
        {"elf", [] {
             // The literal is split because E is a hex digit and would otherwise be read as part
             // of the \x7F escape. The xz and iso signatures are split for the same reason.
             QByteArray b = QByteArray("\x7F" "ELF\x02\x01\x01", 7) + Zeros(60);
             return b;
         }, atElf},
        {"wim", [] { return QByteArray("MSWIM\0\0\0", 8) + Zeros(100); }, atWim},
        {"cpio without its trailer is nothing", [] { return QByteArray("070701") + Zeros(200); }, atUnk},
        {"short binary cpio takes what the file has", [] {
             // The file is only 2 + 20 + 10 = 32 bytes and the trailer name ends on its last byte,
             // so the search for it must cope with a short read and a match at the very end.
             QByteArray b = QByteArray("\xC7\x71", 2) + Zeros(20) + "TRAILER!!!";
             return b;
         }, atCpio},
    };
    for (const TCraftedCase &c : cases) {
        SCOPED_TRACE(c.Name);
        // The casts make a failure print plain numbers. EXPECT lets the remaining cases run after
        // one has failed.
        EXPECT_EQ(int(DetectBytes(c.Make())), int(c.Expected));
    }
}

// Every result detection can give, each from the smallest sample that holds
// its signature and passes the tests before it in the chain.
TEST(ArchiveDetect, EachResultFromAMinimalSample)
{
    const TCraftedCase cases[] = {
        {"rar", [] { return Sample(40, {{0, QByteArray("Rar!\x1A\x07\x00", 7)}, {9, "\x73"}}); }, atRar},
        {"zip", [] { return QByteArray("PK\x05\x06", 4) + Zeros(18); }, atZip},
        {"7z", [] { return SevenZipBytes(); }, at7z},
        {"z", [] { return QByteArray("\x1F\x9D\x90\x00", 4); }, atZ},
        {"tar", [] { return Sample(512, {{0, "a.txt"}, {100, "0000644"}, {136, "00000000000"}}); }, atTar},
        {"cab", [] {
             // The numbers must agree with each other: the stated size is the real 64 bytes, and
             // the first file entry at 44 follows the 36-byte header and one 8-byte folder record.
             QByteArray b = Sample(64, {{0, "MSCF"}, {25, "\x01"}});
             Put32(b, 8, 64);  // cabinet size
             Put32(b, 16, 44); // first file entry
             Put16(b, 26, 1);  // one folder
             return b;
         }, atCab},
        {"arj", [] {
             QByteArray b = Sample(48, {{0, "\x60\xEA"}, {7, "\x01"}, {10, "\x02"}});
             Put16(b, 2, 30); // header size
             // The checksum covers the 30 header bytes from 4 to 33 and is stored right behind
             // them at 34. It must be computed last, since the bytes set at 7 and 10 lie inside
             // that range.
             Put32(b, 34, ArchiveCrc32(b.constData() + 4, 30));
             return b;
         }, atArj},
        {"lzh", [] { return Sample(32, {{0, QByteArray("\x1A\x00-lh5-", 7)}}); }, atLzh},
        {"gz", [] { return Sample(20, {{0, "\x1F\x8B\x08"}}); }, atGz},
        {"bz2", [] { return Sample(20, {{0, "BZh91AY&SY"}}); }, atBz2},
        {"iso", [] { return Sample(34816, {{32768, "\x01" "CD001\x01"}}); }, atIso},
        {"chm", [] {
             // The two 16-byte identifiers differ only in their first byte. Both contain a zero
             // byte, so without the explicit length each would be cut to 10 bytes.
             return Sample(96, {{0, "ITSF"}, {4, "\x03"}, {12, "\x01"},
                                {24, QByteArray("\x10\xFD\x01\x7C\xAA\x7B\xD0\x11\x9E\x0C\x00\xA0\xC9\x22\xE6\xEC", 16)},
                                {40, QByteArray("\x11\xFD\x01\x7C\xAA\x7B\xD0\x11\x9E\x0C\x00\xA0\xC9\x22\xE6\xEC", 16)}});
         }, atChm},
        {"deb", [] { return Sample(68, {{0, "!<arch>\ndebian-binary   "}, {66, "`\n"}}); }, atDeb},
        {"rpm", [] { return Sample(96, {{0, "\xED\xAB\xEE\xDB\x03"}, {9, "\x01"}, {10, "name"}, {77, "\x01"}}); }, atRpm},
        {"cpio", [] { return Sample(110, {{0, "070701"}}) + "TRAILER!!!" + Zeros(20); }, atCpio},
        {"nsis", [] {
             QByteArray b = Executable(2048);
             // Offset 516 is the same place within a block as in the larger sample above, one
             // block into the file.
             b.replace(4 + 512, 16, QByteArray("\xEF\xBE\xAD\xDE" "NullsoftInst", 16));
             return b;
         }, atNsis},
        {"wim", [] { return Sample(16, {{0, QByteArray("MSWIM\0\0\0", 8)}}); }, atWim},
        {"compound", [] {
             QByteArray b = Sample(512, {{0, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"}});
             Put16(b, 28, 0xFFFE);
             // The sector size is given as a power of two, so 9 means 512 bytes.
             Put16(b, 30, 9);
             return b;
         }, atComp},
        {"lzma", [] {
             QByteArray b = Sample(16, {{0, "\x5D"}});
             Put32(b, 1, 1u << 23);
             return b;
         }, atLzma},
        {"pe", [] { return Executable(); }, atPe},
        {"elf", [] { return Sample(64, {{0, "\x7F" "ELF\x02\x01\x01"}}); }, atElf},
        {"mach-o", [] { return Sample(32, {{0, "\xCF\xFA\xED\xFE"}}); }, atMach_O},
        {"udf", [] {
             // The three descriptors sit in consecutive 2048-byte sectors, 16 to 18, and the file
             // ends with the last one: 36864 + 6 = 36870. Each begins with a zero byte, so a
             // literal without a length would come out empty.
             return Sample(36870, {{32768, QByteArray("\0BEA01", 6)}, {34816, QByteArray("\0NSR02", 6)},
                                   {36864, QByteArray("\0TEA01", 6)}});
         }, atUdf},
        {"xar", [] { return Sample(28, {{0, QByteArray("xar!\0\x1C\0\x01", 8)}}); }, atXar},
        {"universal mach-o", [] {
             QByteArray b = Sample(48, {{0, "\xCA\xFE\xBA\xBE"}});
             // Big-endian, unlike most fields here. The sample size follows from the count: 8 + 2
             // * 20 = 48.
             PutBE32(b, 4, 2); // two architectures of 20 bytes each
             return b;
         }, atMub},
        {"hfs", [] { return Sample(1536, {{1024, QByteArray("H+\x00\x04", 4)}}); }, atHfs},
        {"dmg", [] {
             QByteArray b = Zeros(2048);
             // Here t is 1568, and the three big-endian fields below are placed relative to it,
             // not to the start of the file.
             const int t = 2048 - 480; // the trailer read from there
             PutBE64(b, t, 0x100);
             PutBE64(b, t + 184, 0x100);
             PutBE64(b, t + 192, 0x200);
             return b;
         }, atDmg},
        {"tape", [] {
             QByteArray b = Sample(64, {{0, "TAPE"}, {56, "MAP2"}});
             // Points at MAP2, which is put at 56, so the two numbers must change together.
             Put16(b, 8, 56);
             return b;
         }, atCab},
        {"xz", [] { return QByteArray("\xFD" "7zXZ\0", 6) + Zeros(20) + "YZ"; }, atXz},
        {"lzma86", [] {
             QByteArray b = Sample(16, {{1, "\x5D"}, {13, "\x01"}});
             Put32(b, 2, 1u << 16);
             return b;
         }, atLzma86},
        {"mslz", [] { return Sample(16, {{0, "SZDD\x88\xF0\x27\x33\x41"}}); }, atMSLZ},
        {"squashfs", [] { return Sample(16, {{0, "sqsh"}}); }, atSquashFS},
        {"cramfs", [] { return Sample(64, {{0, "\x45\x3D\xCD\x28"}, {16, "Compressed ROMFS"}}); }, atCramFS},
        {"swf", [] { return Sample(16, {{0, "FWS\x0A"}}); }, atSWF},
        {"compressed swf", [] { return Sample(16, {{0, "CWS\x0A"}}); }, atSWFc},
        {"flv", [] {
             QByteArray b = Sample(16, {{0, "FLV\x01\x05"}});
             // The header length is big-endian at bytes 5 to 8, and 9 is exactly where the header
             // ends.
             PutBE32(b, 5, 9);
             return b;
         }, atFLV},
        {"mbr", [] { return Sample(512, {{510, "\x55\xAA"}}); }, atMBR},
    };
    for (const TCraftedCase &c : cases) {
        SCOPED_TRACE(c.Name);
        // Comparing names makes a failure readable, and it also ties each detected type to its
        // entry in ArchiveTypeNames.
        EXPECT_STREQ(ArchiveTypeNames[DetectBytes(c.Make())], ArchiveTypeNames[c.Expected]);
    }
}

TEST(ArchiveDetect, ArchivesMadeByTheArchivers)
{
    const QString dir = ZMTest::NewTempFolder(QStringLiteral("made"));
    // The random 3000 bytes do not compress, so the split archive below really needs several 1 KiB
    // volumes. ASSERT stops here because the commands below all need src.
    ASSERT_EQ(Shell(dir, QStringLiteral("mkdir -p src/sub && echo one > src/a.txt && head -c 3000 /dev/urandom > src/sub/b.bin")), 0);
    // Compressed tars are expected as their outer format, since that is what the first bytes show.
    // The two cpio rows cover the text header and the default binary one, and the split row checks
    // that the first volume alone is enough.
    const struct
    {
        const char *Command;
        const char *File;
        TArchiveType Expected;
    } cases[] = {
        {"7z a -bd -tzip a.zip src >/dev/null", "a.zip", atZip},
        {"7z a -bd -t7z a.7z src >/dev/null", "a.7z", at7z},
        {"tar cf a.tar src", "a.tar", atTar},
        {"tar czf a.tgz src", "a.tgz", atGz},
        {"tar cjf a.tbz src", "a.tbz", atBz2},
        {"tar cJf a.txz src", "a.txz", atXz},
        {"find src | cpio -o -H newc > a.cpio 2>/dev/null", "a.cpio", atCpio},
        {"find src | cpio -o 2>/dev/null > a.bcpio", "a.bcpio", atCpio},
        {"7z a -bd -tzip -v1k split.zip src >/dev/null", "split.zip.001", atZip},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Command);
        // A failed command leaves no file worth checking, so the test stops.
        ASSERT_EQ(Shell(dir, QLatin1String(c.Command)), 0);
        EXPECT_EQ(int(DetectArchiveTypeOfFile(dir + QLatin1String(c.File))), int(c.Expected));
    }
}

TEST(ArchiveDetect, HandlerNameCacheAndUnreadableFile)
{
    // One handler serves all the steps, because what is tested is how each check replaces the name
    // and type kept from the one before. Their order matters.
    TArcSevenZipNonWinFS handler;
    const QString dir = ZMTest::NewTempFolder(QStringLiteral("name"));
    ASSERT_TRUE(ZMTest::WriteFile(dir + QStringLiteral("e.zip"), QByteArray("PK\x05\x06", 4) + Zeros(18)));
    ASSERT_TRUE(ZMTest::WriteFile(dir + QStringLiteral("e.txt"), QByteArray()));

    EXPECT_TRUE(handler.CanYouHandleThis(dir + QStringLiteral("e.zip")));
    // The name ends in the type found by the latest check, so it changes to Unk below once the
    // empty file has been refused.
    EXPECT_EQ(handler.GetPluginName(), QStringLiteral("Plugin/7zdll-zip"));
    EXPECT_EQ(handler.FLastCheckedFilename, dir + QStringLiteral("e.zip"));

    EXPECT_FALSE(handler.CanYouHandleThis(dir + QStringLiteral("e.txt")));
    EXPECT_EQ(handler.GetPluginName(), QStringLiteral("Plugin/7zdll-Unk"));

    // An unreadable file throws, yet the cache must already hold its name with atUnk, so that no
    // type of an earlier file can be taken for it.
    EXPECT_THROW(handler.DetectArchiveType(dir + QStringLiteral("missing")), EZMNonWinFSError);
    EXPECT_EQ(handler.bLastCheckedArcType, atUnk);
    EXPECT_EQ(handler.FLastCheckedFilename, dir + QStringLiteral("missing"));
}

// The type found for a file serves its opening, and only its own: two names
// that differ only by case are two files here, each opened as what it is.
TEST(ArchiveDetect, TheOpenTakesTheTypeFoundForTheSameNameOnly)
{
    const QString dir = ZMTest::NewTempFolder(QStringLiteral("case"));
    // The second archive is a 7z in spite of its extension, so neither the name nor a type
    // remembered from x.zip would give the right answer.
    ASSERT_EQ(Shell(dir, QStringLiteral("echo one > f.txt && 7z a -bd -tzip x.zip f.txt >/dev/null"
                                        " && 7z a -bd -t7z X.ZIP f.txt >/dev/null")), 0);
    TArcSevenZipNonWinFS handler;
    EXPECT_TRUE(handler.CanYouHandleThis(dir + QStringLiteral("x.zip")));
    EXPECT_EQ(handler.GetPluginName(), QStringLiteral("Plugin/7zdll-zip"));
    // No check is made for this name first, so the open has to detect the type itself and not
    // reuse the zip found above. Finding f.txt afterwards shows that the archive was really read.
    handler.OpenNonWinFS(dir + QStringLiteral("X.ZIP"));
    EXPECT_EQ(handler.GetPluginName(), QStringLiteral("Plugin/7zdll-7z"));
    EXPECT_TRUE(handler.FileExistsInArc(QStringLiteral("f.txt")));
}

// The result must be wider than a signed byte: -1 means no class, while 0xEE has to come back as
// 238 and not as -18.
TEST(ArchiveDetect, FormatClassTable)
{
    EXPECT_EQ(FormatClassByte(atUnk), -1);
    EXPECT_EQ(FormatClassByte(atZip), 0x01);
    EXPECT_EQ(FormatClassByte(at7z), 0x07);
    EXPECT_EQ(FormatClassByte(atTar), 0xEE);
    EXPECT_EQ(FormatClassByte(atMBR), 0xDB);
    EXPECT_STREQ(ArchiveTypeNames[atComp], "compound");
    EXPECT_STREQ(ArchiveTypeNames[atMach_O], "machO");
}

} // namespace
