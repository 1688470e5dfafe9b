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

namespace {

using ZMArchiveKit::Shell;

QByteArray Zeros(int n) { return QByteArray(n, '\0'); }

void Put32(QByteArray &b, int at, quint32 v) { qToLittleEndian(v, b.data() + at); }
void Put16(QByteArray &b, int at, quint16 v) { qToLittleEndian(v, b.data() + at); }

// A minimal PE executable head: "MZ", e_lfanew = 0x80, "PE\0\0" there.
QByteArray Executable(int size = 4096)
{
    QByteArray b = Zeros(size);
    b[0] = 'M';
    b[1] = 'Z';
    Put32(b, 60, 0x80);
    b.replace(0x80, 4, QByteArray("PE\0\0", 4));
    return b;
}

QByteArray SevenZipBytes()
{
    const QString dir = ZMTest::NewTempFolder(QStringLiteral("sfx"));
    EXPECT_EQ(Shell(dir, QStringLiteral("echo hello > f.txt && 7z a -bd -y a.7z f.txt >/dev/null")), 0);
    return ZMTest::ReadFile(dir + QStringLiteral("a.7z"));
}

TArchiveType DetectBytes(const QByteArray &bytes)
{
    const QString path = ZMTest::NewTempFolder(QStringLiteral("det")) + QStringLiteral("f.bin");
    EXPECT_TRUE(ZMTest::WriteFile(path, bytes));
    return DetectArchiveTypeOfFile(path);
}

struct TCraftedCase
{
    const char *Name;
    std::function<QByteArray()> Make;
    TArchiveType Expected;
};

TEST(ArchiveDetect, CraftedHeadsAndEdgeCases)
{
    const TCraftedCase cases[] = {
        {"empty file", [] { return QByteArray(); }, atUnk},
        {"empty zip of 22 bytes", [] { return QByteArray("PK\x05\x06", 4) + Zeros(18); }, atZip},
        {"zip end record in a longer file", [] { return QByteArray("PK\x05\x06", 4) + Zeros(40); }, atZip},
        {"rar 5 is left to detection by others", [] { return QByteArray("Rar!\x1A\x07\x01\x00", 8) + Zeros(40); }, atUnk},
        {"rar 4", [] {
             QByteArray b = QByteArray("Rar!\x1A\x07\x00", 7) + Zeros(40);
             b[9] = 0x73;
             return b;
         }, atRar},
        {"plain executable", [] { return Executable(); }, atPe},
        {"arj self-extractor text", [] { return Executable().replace(200, 6, "aRJsfX"); }, atArj},
        {"7z appended to an executable", [] { return Executable() + SevenZipBytes(); }, at7z},
        {"nsis header beats the scan", [] {
             QByteArray b = Executable(8192) + SevenZipBytes();
             b.replace(4 + 512 * 3, 16, QByteArray("\xEF\xBE\xAD\xDE" "NullsoftInst", 16));
             return b;
         }, atNsis},
        {"nsis header off the 512-byte grid is ignored", [] {
             QByteArray b = Executable(8192);
             b.replace(5 + 512 * 3, 16, QByteArray("\xEF\xBE\xAD\xDE" "NullsoftInst", 16));
             return b;
         }, atPe},
        {"tape backup with SPAD", [] {
             QByteArray b = QByteArray("TAPE") + Zeros(200);
             Put16(b, 8, 100);
             b.replace(100, 4, "SPAD");
             return b;
         }, atCab},
        {"mbr with empty first partition", [] {
             QByteArray b = Zeros(512);
             b[510] = char(0x55);
             b[511] = char(0xAA);
             return b;
         }, atMBR},
        {"lzma86 head with byte 14 set is nothing", [] {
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
             Put32(b, 1, 1u << 23);
             b[5] = 0x10;
             return b;
         }, atLzma},
        {"xz needs its footer", [] { return QByteArray("\xFD" "7zXZ\0", 6) + Zeros(20); }, atUnk},
        {"xz with footer", [] { return QByteArray("\xFD" "7zXZ\0", 6) + Zeros(20) + "YZ"; }, atXz},
        {"squashfs", [] { return QByteArray("hsqs") + Zeros(100); }, atSquashFS},
        {"elf", [] {
             QByteArray b = QByteArray("\x7F" "ELF\x02\x01\x01", 7) + Zeros(60);
             return b;
         }, atElf},
        {"wim", [] { return QByteArray("MSWIM\0\0\0", 8) + Zeros(100); }, atWim},
        {"cpio without its trailer is nothing", [] { return QByteArray("070701") + Zeros(200); }, atUnk},
        {"short binary cpio takes what the file has", [] {
             QByteArray b = QByteArray("\xC7\x71", 2) + Zeros(20) + "TRAILER!!!";
             return b;
         }, atCpio},
    };
    for (const TCraftedCase &c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(int(DetectBytes(c.Make())), int(c.Expected));
    }
}

TEST(ArchiveDetect, ArchivesMadeByTheArchivers)
{
    const QString dir = ZMTest::NewTempFolder(QStringLiteral("made"));
    ASSERT_EQ(Shell(dir, QStringLiteral("mkdir -p src/sub && echo one > src/a.txt && head -c 3000 /dev/urandom > src/sub/b.bin")), 0);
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
        ASSERT_EQ(Shell(dir, QLatin1String(c.Command)), 0);
        EXPECT_EQ(int(DetectArchiveTypeOfFile(dir + QLatin1String(c.File))), int(c.Expected));
    }
}

TEST(ArchiveDetect, HandlerNameCacheAndUnreadableFile)
{
    TArcSevenZipNonWinFS handler;
    const QString dir = ZMTest::NewTempFolder(QStringLiteral("name"));
    ASSERT_TRUE(ZMTest::WriteFile(dir + QStringLiteral("e.zip"), QByteArray("PK\x05\x06", 4) + Zeros(18)));
    ASSERT_TRUE(ZMTest::WriteFile(dir + QStringLiteral("e.txt"), QByteArray()));

    EXPECT_TRUE(handler.CanYouHandleThis(dir + QStringLiteral("e.zip")));
    EXPECT_EQ(handler.GetPluginName(), QStringLiteral("Plugin/7zdll-zip"));
    EXPECT_EQ(handler.FLastCheckedFilename, dir + QStringLiteral("e.zip"));

    EXPECT_FALSE(handler.CanYouHandleThis(dir + QStringLiteral("e.txt")));
    EXPECT_EQ(handler.GetPluginName(), QStringLiteral("Plugin/7zdll-Unk"));

    EXPECT_THROW(handler.DetectArchiveType(dir + QStringLiteral("missing")), EZMNonWinFSError);
    EXPECT_EQ(handler.bLastCheckedArcType, atUnk);
    EXPECT_EQ(handler.FLastCheckedFilename, dir + QStringLiteral("missing"));
}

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
