/*
 * These tests drive the INI class against real files in fresh temporary folders. Most of them put
 * exact bytes on disk, open an object on the path, change it, call UpdateFile and then compare the
 * raw bytes or read the values back through a new object. Changes wait in memory until UpdateFile,
 * which merges them into the file as it stands at that moment and clears the Modified flag.
 * Readers and writers are kept apart by a lock on a separate file. The remaining tests cover
 * refusals: a held lock, names the format cannot hold, a full disk and damaged content.
 */
#include "platform/TZMIniFile.h"
#include "platform/uPathBytes.h"

#include "zmFileSizeLimit.h"
#include "zmTestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <cerrno>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// One edit and the exact bytes expected around it. An empty Before means the file does not exist
// when the object is opened.
struct TRewriteCase
{
    const char *Name;
    QByteArray Before;
    std::function<void(TZMIniFile &)> Change;
    QByteArray After;
};

// Text as a UTF-16 little-endian file with its byte-order mark.
QByteArray Utf16Le(const QString &text)
{
    QByteArray bytes("\xFF\xFE");
    for (QChar c : text) {
        // The low byte goes first: é is U+00E9 and becomes E9 00. A character outside the basic
        // plane is already two QChars, so its surrogates are written one after the other.
        bytes.append(char(c.unicode() & 0xFF));
        bytes.append(char(c.unicode() >> 8));
    }
    return bytes;
}

// The section is fixed, so the same edit tests adding a key where [Main] exists and adding the
// whole section where it does not.
void WriteKey(TZMIniFile &ini) { ini.WriteString(QStringLiteral("Main"), QStringLiteral("New"), QStringLiteral("v")); }

// Some rules show only in the expected bytes. A new section gets a blank line before it when a key
// precedes it, but not right after a bare header, as the UTF-16 case shows. CR and LF in a value
// each turn into one space, so CR LF leaves two. A byte that is not valid UTF-8, such as a lone
// E9, is read as é and comes back as C3 A9, even on a line nobody edited.
const TRewriteCase RewriteCases[] = {
    {"existing key, other case, keeps its spelling and the untouched lines",
     "[Main]\n  Width  = 10\nKey=1\n",
     [](TZMIniFile &ini) { ini.WriteInteger(QStringLiteral("MAIN"), QStringLiteral("key"), 2); },
     "[Main]\n  Width  = 10\nKey=2\n"},
    {"new key goes after the last key, before the blank gap",
     "[Main]\nA=1\n\n[Other]\nB=2\n", WriteKey, "[Main]\nA=1\nNew=v\n\n[Other]\nB=2\n"},
    {"new section is appended after a blank line", "[Other]\nB=2\n", WriteKey, "[Other]\nB=2\n\n[Main]\nNew=v\n"},
    {"new file", "", WriteKey, "[Main]\nNew=v\n"},
    {"malformed lines and comments are kept",
     "stray line\n[Main]\nno equals sign\n; A=comment\n=no key\nA=1\n", WriteKey,
     "stray line\n[Main]\nno equals sign\n; A=comment\n=no key\nA=1\nNew=v\n"},
    {"values are raw", "[Main]\n",
     [](TZMIniFile &ini) { ini.WriteString(QStringLiteral("Main"), QStringLiteral(" Path "), QStringLiteral(" a=b;\\n ")); },
     "[Main]\nPath= a=b;\\n \n"},
    {"line breaks cannot smuggle in keys", "",
     [](TZMIniFile &ini) { ini.WriteString(QStringLiteral("Main"), QStringLiteral("A"), QStringLiteral("x\r\n[Evil]\nB=1")); },
     "[Main]\nA=x  [Evil] B=1\n"},
    {"delete key removes every copy, any case", "[Main]\nA=1\nB=2\na=3\n",
     [](TZMIniFile &ini) { ini.DeleteKey(QStringLiteral("main"), QStringLiteral("A")); }, "[Main]\nB=2\n"},
    {"erase section", "[Main]\nA=1\n[Other]\nB=2\n",
     [](TZMIniFile &ini) { ini.EraseSection(QStringLiteral("MAIN")); }, "[Other]\nB=2\n"},
    {"CRLF kept", "[Main]\r\nA=1\r\n", WriteKey, "[Main]\r\nA=1\r\nNew=v\r\n"},
    {"UTF-8 mark kept", "\xEF\xBB\xBF[Main]\nA=\xC3\xA9\n", WriteKey, "\xEF\xBB\xBF[Main]\nA=\xC3\xA9\nNew=v\n"},
    {"UTF-16 LE kept", Utf16Le(QStringLiteral("[M]\n")), WriteKey, Utf16Le(QStringLiteral("[M]\n[Main]\nNew=v\n"))},
    {"single-byte code page survives", "[Main]\nA=caf\xE9\n", WriteKey, "[Main]\nA=caf\xC3\xA9\nNew=v\n"},
    {"mixed line ends: each untouched line keeps its own, new lines take the first line's",
     "[Main]\r\nA=1\nB=2\r\n;note\n", WriteKey, "[Main]\r\nA=1\nB=2\r\n;note\nNew=v\r\n"},
    {"a rewritten line keeps its own end", "[Main]\nA=1\r\nB=2\n",
     [](TZMIniFile &ini) { ini.WriteInteger(QStringLiteral("Main"), QStringLiteral("A"), 5); }, "[Main]\nA=5\r\nB=2\n"},
    {"a value ending in CR keeps it", "[Main]\nA=x\r\r\nB=1\n",
     [](TZMIniFile &ini) { ini.WriteInteger(QStringLiteral("Main"), QStringLiteral("B"), 2); }, "[Main]\nA=x\r\r\nB=2\n"},
    {"a section name holding a CR is written under the name it is read by", "[A\rB]\nK=1\n",
     [](TZMIniFile &ini) {
         // The read proves that the CR is part of the section's name. The write below must then
         // find that same section; a name cleaned of its CR would miss it and append a second one.
         EXPECT_EQ(ini.ReadInteger(QStringLiteral("A\rB"), QStringLiteral("K"), 0), 1);
         ini.WriteInteger(QStringLiteral("A\rB"), QStringLiteral("K"), 2);
     },
     "[A\rB]\nK=2\n"},
    {"a last line without a break", "[Main]\nA=1", WriteKey, "[Main]\nA=1\nNew=v\n"},
    {"a stray code-page byte spoils no other line", "[Main]\nA=\xC3\xA9\nB=caf\xE9\n", WriteKey,
     "[Main]\nA=\xC3\xA9\nB=caf\xC3\xA9\nNew=v\n"},
};

} // namespace

TEST(IniFile, RewritesOnlyWhatChanged)
{
    for (const TRewriteCase &c : RewriteCases) {
        SCOPED_TRACE(c.Name);
        const QString path = ZMTest::NewTempFolder() + QStringLiteral("a.ini");
        // With no file on disk the constructor must start from an empty one, and the first save
        // must create it.
        if (!c.Before.isEmpty())
            ASSERT_TRUE(ZMTest::WriteFile(path, c.Before));
        TZMIniFile ini(path);
        c.Change(ini);
        EXPECT_TRUE(ini.Modified());
        // Nothing may reach the disk before UpdateFile, so the old bytes are checked while the
        // change is pending.
        EXPECT_EQ(ZMTest::ReadFile(path), c.Before) << "written before UpdateFile";
        ini.UpdateFile();
        // A successful save leaves nothing pending; a failed one keeps the flag set, as the
        // full-disk test checks.
        EXPECT_FALSE(ini.Modified());
        EXPECT_EQ(ZMTest::ReadFile(path), c.After);
    }
}

TEST(IniFile, AValueEndingInCrAtTheEndOfTheFileReadsTheSameAfterARewrite)
{
    // In these files no LF follows the last CR, so that CR belongs to the value. Appending B needs
    // a line end after A, and a bare LF there would pair with the CR: "x\r" plus "\n" reads back
    // as "x". Files with LF and with CR LF ends are both tried, each with one and with two CRs.
    const QByteArray files[] = {"[Main]\nA=x\r", "[Main]\nA=x\r\r", "[Main]\r\nA=x\r", "[Main]\r\nA=x\r\r"};
    for (const QByteArray &before : files) {
        // Percent encoding shows the CR as %0D in a failure message, where the raw byte would
        // garble the output.
        SCOPED_TRACE(before.toPercentEncoding().constData());
        const QString path = ZMTest::NewTempFolder() + QStringLiteral("cr.ini");
        ASSERT_TRUE(ZMTest::WriteFile(path, before));
        // The value is taken before the rewrite and serves as the reference, so the test asks for
        // the same reading and not for particular bytes.
        const QString read = TZMIniFile(path).ReadString(QStringLiteral("Main"), QStringLiteral("A"), {});
        EXPECT_TRUE(read.endsWith(QLatin1Char('\r')));
        {
            TZMIniFile ini(path);
            ini.WriteInteger(QStringLiteral("Main"), QStringLiteral("B"), 1);
            ini.UpdateFile();
        }
        const TZMIniFile reread(path);
        EXPECT_EQ(reread.ReadString(QStringLiteral("Main"), QStringLiteral("A"), {}), read);
        EXPECT_EQ(reread.ReadInteger(QStringLiteral("Main"), QStringLiteral("B"), 0), 1);
    }
}

TEST(IniFile, ReadsTypedValues)
{
    const QString path = ZMTest::NewTempFolder() + QStringLiteral("a.ini");
    // Written as UTF-16 LE with a mark, like files made by older versions.
    const QByteArray bytes = Utf16Le(QStringLiteral(
        "[Values]\r\nOne=1\r\nZero=0\r\nFive= 5 \r\nMinus=-1\r\nWord=yes\r\nHex=$1F\r\nColour=0xFF000005\r\n"
        "Empty=\r\nDot=45000.75\r\nComma=45000,75\r\nNégatif=-1.25\r\nBig=99999999999\r\n"));
    ASSERT_TRUE(ZMTest::WriteFile(path, bytes));

    const TZMIniFile ini(path);
    // The file spells the section "Values"; all lookups below use lower case, so they also rely on
    // section names matching in any case.
    const QString s = QStringLiteral("values");
    auto b = [&](const char *key, bool def) { return ini.ReadBool(s, QString::fromLatin1(key), def); };
    EXPECT_TRUE(b("One", false));
    EXPECT_FALSE(b("Zero", true));
    // Any number other than zero counts as true, and blanks around it do not matter: " 5 " is true
    // and so is -1 below.
    EXPECT_TRUE(b("Five", false));
    EXPECT_TRUE(b("Minus", false));
    EXPECT_TRUE(b("Word", true)) << "not a number: the default";
    EXPECT_FALSE(b("Word", false));
    EXPECT_FALSE(b("Missing", false));
    // A leading $ marks hexadecimal, so $1F is 1 * 16 + 15 = 31.
    EXPECT_EQ(ini.ReadInteger(s, QStringLiteral("HEX"), 0), 31);
    // Hexadecimal with the top bit set is taken as a 32-bit pattern and not refused as too large:
    // 0xFF000005 becomes -16777211. Colours with an alpha byte depend on this.
    EXPECT_EQ(ini.ReadInteger(s, QStringLiteral("Colour"), 0), static_cast<int>(0xFF000005u));
    // A key without a value has no number to give, so the integer read falls back to the default,
    // while the string read of the same key further down returns the empty text.
    EXPECT_EQ(ini.ReadInteger(s, QStringLiteral("Empty"), 7), 7);
    // 99999999999 is above the int limit of 2147483647. It is neither cut down nor wrapped, and
    // ReadInt64 reads the same text in full.
    EXPECT_EQ(ini.ReadInteger(s, QStringLiteral("Big"), 7), 7) << "out of range: the default";
    EXPECT_EQ(ini.ReadInt64(s, QStringLiteral("Big"), 7), 99999999999LL);
    EXPECT_EQ(ini.ReadString(s, QStringLiteral("Empty"), QStringLiteral("d")), QString());
    EXPECT_EQ(ini.ReadString(s, QStringLiteral("Missing"), QStringLiteral("d")), QStringLiteral("d"));
    EXPECT_DOUBLE_EQ(ini.ReadFloat(s, QStringLiteral("négatif"), 0), -1.25);

    // The whole part counts days from 30 December 1899 and the fraction is the time of day: 45000
    // is 15 March 2023, and 0.75 * 24 gives 18:00. A comma is accepted in place of the point when
    // reading.
    const QDateTime expected(QDate(2023, 3, 15), QTime(18, 0));
    EXPECT_EQ(ini.ReadDateTime(s, QStringLiteral("Dot"), {}), expected);
    EXPECT_EQ(ini.ReadDateTime(s, QStringLiteral("Comma"), {}), expected);
    // All twelve keys count, including the one with an empty value, and they come in file order,
    // so the first is One.
    EXPECT_EQ(ini.ReadSection(s).size(), 12);
    EXPECT_EQ(ini.ReadSection(s).first(), QStringLiteral("One"));
    EXPECT_TRUE(ini.SectionExists(QStringLiteral("VALUES")));
    EXPECT_TRUE(ini.ValueExists(s, QStringLiteral("empty")));
}

TEST(IniFile, DateTimesRoundTripWithADecimalPoint)
{
    // A default-constructed QLocale copies the current default, which is put back once the file is
    // written.
    const QLocale previous;
    // German writes decimals with a comma. The file must not follow the user's locale, or it would
    // read differently under another one.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QString path = ZMTest::NewTempFolder() + QStringLiteral("a.ini");
    // A leap day at its last millisecond shows any loss of precision: rounding up would move the
    // value into March.
    const QDateTime moment(QDate(2024, 2, 29), QTime(23, 59, 59, 999));
    // Before day zero the fraction still counts the time forward from midnight, but it is added to
    // the size of the number. One day before is -1 and 06:00 is 0.25, which gives -1.25 and not
    // -0.75.
    const QDateTime early(QDate(1899, 12, 29), QTime(6, 0)); // before day zero
    {
        TZMIniFile ini(path);
        ini.WriteDateTime(QStringLiteral("D"), QStringLiteral("Moment"), moment);
        ini.WriteDateTime(QStringLiteral("D"), QStringLiteral("Early"), early);
        ini.WriteFloat(QStringLiteral("D"), QStringLiteral("Real"), 0.1);
        ini.UpdateFile();
    }
    QLocale::setDefault(previous);
    const QByteArray content = ZMTest::ReadFile(path);
    EXPECT_FALSE(content.contains(',')) << content.constData();
    EXPECT_TRUE(content.contains("Early=-1.25\n")) << content.constData();
    // The shortest text that reads back as the same double is expected, with no tail of digits
    // after 0.1.
    EXPECT_TRUE(content.contains("Real=0.1\n")) << content.constData();
    const TZMIniFile ini(path);
    EXPECT_EQ(ini.ReadDateTime(QStringLiteral("D"), QStringLiteral("Moment"), {}), moment);
    EXPECT_EQ(ini.ReadDateTime(QStringLiteral("D"), QStringLiteral("Early"), {}), early);
}

TEST(IniFile, DateTimesOutOfRangeReadAsTheDefault)
{
    const QString path = ZMTest::NewTempFolder() + QStringLiteral("a.ini");
    // Huge is a proper number but far beyond any date, Nan and Inf are no usable day count, and
    // Word is no number at all. Each must give the caller's default and not an invalid date.
    ASSERT_TRUE(ZMTest::WriteFile(path, "[D]\nHuge=1e300\nNan=nan\nInf=-inf\nWord=soon\n"));
    const TZMIniFile ini(path);
    const QDateTime fallback(QDate(2020, 1, 1), QTime(8, 0));
    for (const char *key : {"Huge", "Nan", "Inf", "Word", "Missing"})
        EXPECT_EQ(ini.ReadDateTime(QStringLiteral("D"), QString::fromLatin1(key), fallback), fallback) << key;
}

TEST(IniFile, RefusesToReadWhileLockedOrUnreadable)
{
    const QString folder = ZMTest::NewTempFolder();
    const QString path = folder + QStringLiteral("a.ini");
    ASSERT_TRUE(ZMTest::WriteFile(path, "[A]\nB=1\n"));
    {
        // The test plays the other writer. The lock file may not exist yet, hence O_CREAT.
        const int lock = ::open(QFile::encodeName(TZMIniFile::LockFilePath(path)).constData(), O_RDWR | O_CREAT, 0644);
        ASSERT_GE(lock, 0);
        // flock belongs to the open file description, so this lock also blocks a second open of
        // the same file within this process. Closing the descriptor at the end of the block
        // releases it.
        ASSERT_EQ(::flock(lock, LOCK_EX), 0);
        EXPECT_THROW(TZMIniFile{path}, EZMIniFileError);
        ::close(lock);
    }
    // With the lock gone the same path opens again, so the refusal came from the lock and left
    // nothing behind.
    EXPECT_EQ(TZMIniFile(path).ReadInteger(QStringLiteral("A"), QStringLiteral("B"), 0), 1);

    // A folder in place of the file cannot be read, whatever our rights are.
    const QString notAFile = folder + QStringLiteral("dir.ini");
    ASSERT_TRUE(QDir().mkpath(notAFile));
    EXPECT_THROW(TZMIniFile{notAFile}, EZMIniFileError);
    // A missing file reads as empty and is created by the first write.
    TZMIniFile fresh(folder + QStringLiteral("missing.ini"));
    EXPECT_TRUE(fresh.ReadSections().isEmpty());
}

TEST(IniFile, NamesTheFormatCannotHoldAreRefused)
{
    struct TCase
    {
        const char *Section;
        const char *Key;
        // Whether a write under these names is accepted and the value can be read back.
        bool Stored;
    };
    // A name is refused when the written line would be read as something else. A key starting with
    // ; or # would be a comment and one starting with [ a header. The line is split at its first
    // equals sign, so key a=b with value v would come back as key a with value b=v. The same signs
    // are harmless further inside a key, apart from the equals sign.
    const TCase cases[] = {
        {"S", ";zip", false}, {"S", "#zip", false}, {"S", "[zip", false}, {"S", "a=b", false},
        {"S", " ;zip", false}, // leading blanks are dropped, then it is a comment
        {"a]b", "k", false},   {"S", "zip;rar", true}, {"S", "a#b[c]", true}, {"[x", "k", true},
        {"S", "", true},       // an empty key marks a section, as before
    };
    const QString path = ZMTest::NewTempFolder() + QStringLiteral("names.ini");
    ASSERT_TRUE(ZMTest::WriteFile(path, "[S]\na=1\n"));
    for (const TCase &c : cases) {
        SCOPED_TRACE(std::string(c.Section) + " / " + c.Key);
        const QString section = QString::fromLatin1(c.Section), key = QString::fromLatin1(c.Key);
        // The static checks must agree with what WriteString does, since callers can use them to
        // test a name before writing.
        EXPECT_EQ(TZMIniFile::IsValidSectionName(section) && TZMIniFile::IsValidKeyName(key), c.Stored);
        TZMIniFile ini(path);
        if (!c.Stored) {
            EXPECT_THROW(ini.WriteString(section, key, QStringLiteral("v")), EZMIniFileError);
            // A refused write must leave no half-made change that a later UpdateFile would save.
            EXPECT_FALSE(ini.Modified());
            continue;
        }
        ini.WriteString(section, key, QStringLiteral("v"));
        ini.UpdateFile();
        // An empty key stores no value, so there is nothing to read back.
        if (!key.isEmpty())
            EXPECT_EQ(TZMIniFile(path).ReadString(section, key, QString()), QStringLiteral("v"));
    }
    const TZMIniFile after(path);
    EXPECT_EQ(after.ReadString(QStringLiteral("S"), QStringLiteral("a"), QString()), QStringLiteral("1"));
    // The file has gathered the accepted writes of all cases. The refused name a]b must not have
    // left a section behind, and a=b must not have changed the value of a.
    EXPECT_EQ(after.ReadSections(), (QStringList{QStringLiteral("S"), QStringLiteral("[x")}));
}

TEST(IniFile, WritersKeepEachOthersChanges)
{
    const QString path = ZMTest::NewTempFolder() + QStringLiteral("shared.ini");
    ASSERT_TRUE(ZMTest::WriteFile(path, "[S]\nGone=1\nKept=1\n"));
    TZMIniFile first(path);
    // Both objects load the file before either saves, so each holds a view that the other is about
    // to make stale.
    TZMIniFile second(path);
    first.WriteString(QStringLiteral("S"), QStringLiteral("First"), QStringLiteral("1"));
    first.DeleteKey(QStringLiteral("S"), QStringLiteral("Gone"));
    second.WriteString(QStringLiteral("S"), QStringLiteral("Second"), QStringLiteral("2"));
    first.UpdateFile();
    second.UpdateFile();
    // A save applies only the object's own edits to the file as it now is. The first save leaves
    // Kept and First; the second adds Second to that. Writing out the second object's old view
    // would bring Gone back and lose First.
    EXPECT_EQ(ZMTest::ReadFile(path), QByteArray("[S]\nKept=1\nFirst=1\nSecond=2\n"));
    EXPECT_TRUE(second.ValueExists(QStringLiteral("S"), QStringLiteral("First"))) << "sees the file as written";
}

TEST(IniFile, TwoProcessesWritingAtOnceLoseNoKey)
{
    const QString path = ZMTest::NewTempFolder() + QStringLiteral("shared.ini");
    constexpr int KeysEach = 60;
    // A new object for each key means a full load, change and save every time, which gives the two
    // processes many chances to overlap. The file does not exist at the start, so they also
    // compete to create it.
    auto writeKeys = [&](const QString &prefix) {
        for (int i = 0; i < KeysEach; ++i) {
            for (;;) { // the reader retries while the other process writes
                try {
                    TZMIniFile ini(path);
                    ini.WriteInteger(QStringLiteral("S"), prefix + QString::number(i), i);
                    ini.UpdateFile();
                    // Reached only when the save went through. An exception from the constructor
                    // or from UpdateFile repeats the whole pass with a new object, which does no
                    // harm because the key and value are the same.
                    break;
                } catch (const EZMIniFileError &) {
                    ::usleep(1000);
                }
            }
        }
    };
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit, so it neither runs the remaining tests nor the parent's exit
    // handlers.
    if (child == 0) {
        writeKeys(QStringLiteral("Child"));
        ::_exit(0);
    }
    writeKeys(QStringLiteral("Parent"));
    int status = 0;
    // The child must be finished before the file is checked, or keys it has yet to write would
    // look lost.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    const TZMIniFile ini(path);
    // 2 * 60 = 120 keys are expected. One save based on a stale reading would drop a key of the
    // other process and lower the count.
    EXPECT_EQ(ini.ReadSection(QStringLiteral("S")).size(), 2 * KeysEach);
    for (int i = 0; i < KeysEach; ++i) {
        // The default of -1 is outside the stored range of 0 to 59, so a missing key cannot pass
        // for a value.
        EXPECT_EQ(ini.ReadInteger(QStringLiteral("S"), QStringLiteral("Child") + QString::number(i), -1), i);
        EXPECT_EQ(ini.ReadInteger(QStringLiteral("S"), QStringLiteral("Parent") + QString::number(i), -1), i);
    }
    // The lock lives elsewhere: the file may be one the user chose (a saved search).
    EXPECT_EQ(QDir(QFileInfo(path).path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("shared.ini")});
}

// Every name of one file shares its writers' lock; other files have their own.
TEST(IniFile, NamesOfOneFileShareOneLock)
{
    const QString folder = ZMTest::NewTempFolder();
    const QString path = folder + QStringLiteral("a.ini");
    ASSERT_TRUE(ZMTest::WriteFile(path, "[A]\nB=1\n"));
    ASSERT_TRUE(QFile::link(path, folder + QStringLiteral("link.ini")));
    // The folder has to exist for sub/../a.ini to resolve through the file system.
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("sub")));
    const QString lock = TZMIniFile::LockFilePath(path);
    EXPECT_FALSE(lock.startsWith(folder));
    for (const char *name : {"link.ini", "sub/../a.ini", "./a.ini"})
        EXPECT_EQ(TZMIniFile::LockFilePath(folder + QLatin1String(name)), lock) << name;
    // Neither file exists, yet each needs a lock path of its own: the first save of a new file
    // takes a lock too. The second shows that the bare file name is not enough to tell files
    // apart.
    for (const char *name : {"b.ini", "sub/a.ini"})
        EXPECT_NE(TZMIniFile::LockFilePath(folder + QLatin1String(name)), lock) << name;
}

// Paths whose names are not UTF-8 come back byte for byte, through the file
// and another process's reading; every other value is stored as it stands, so
// the file stays text that older versions read the same way.
TEST(IniFile, ValuesWithRawNameBytesRoundTripAndPlainOnesStayAsTheyAre)
{
    // A value that is not valid UTF-8 is written as "bytes:" followed by percent-encoded bytes.
    // One bad byte encodes the whole value, so the valid é beside FF becomes %C3%A9 and the
    // percent sign %25. A plain value that already starts with the marker is encoded as well; left
    // alone, bytes:%41 would be read back as the letter A.
    const struct
    {
        const char *Name;
        QByteArray ValueBytes; // the value as a path's bytes
        QByteArray Line;       // how it stands in the file
    } cases[] = {
        {"plain UTF-8 path", "/home/u/caf\xC3\xA9 #1.txt", "A=/home/u/caf\xC3\xA9 #1.txt"},
        {"Latin-1 byte in a name", "/home/u/caf\xE9", "A=bytes:/home/u/caf%E9"},
        {"raw byte beside UTF-8 and a percent sign", "/d/\xC3\xA9-\xFF-100%", "A=bytes:/d/%C3%A9-%FF-100%25"},
        {"a plain value that looks like the marker", "bytes:%41", "A=bytes:bytes:%2541"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        const QString path = ZMTest::NewTempFolder() + QStringLiteral("raw.ini");
        const QString value = ZMPathFromBytes(c.ValueBytes);
        {
            TZMIniFile ini(path);
            ini.WriteString(QStringLiteral("Main"), QStringLiteral("A"), value);
            // Before the save the object must already return the value itself and not its encoded
            // form.
            EXPECT_EQ(ZMPathToBytes(ini.ReadString(QStringLiteral("Main"), QStringLiteral("A"), {})), c.ValueBytes);
            ini.UpdateFile();
        }
        EXPECT_EQ(ZMTest::ReadFile(path), "[Main]\n" + c.Line + "\n");
        const TZMIniFile reread(path);
        EXPECT_EQ(ZMPathToBytes(reread.ReadString(QStringLiteral("Main"), QStringLiteral("A"), {})), c.ValueBytes);
        // Listing a section is a second way to the values and has to decode them just as
        // ReadString does.
        const auto values = reread.ReadSectionValues(QStringLiteral("Main"));
        ASSERT_EQ(values.size(), 1);
        EXPECT_EQ(ZMPathToBytes(values[0].second), c.ValueBytes);
    }
}

// A disk that is full when the settings are saved: the save says so, and the
// file keeps every byte it had (a buffered writer put an empty file in its place).
TEST(IniFile, ASaveOnAFullDiskKeepsTheFileAndRaises)
{
    const QString folder = ZMTest::NewTempFolder();
    const QString path = folder + QStringLiteral("Zelmarosh.ini");
    const QByteArray before = "[General]\nLanguageID=1036\n\n[Colors]\nImmersiveSkin=0\n";
    ASSERT_TRUE(ZMTest::WriteFile(path, before));
    // The file is loaded and changed before the limit is set, so only the save can fail.
    TZMIniFile ini(path);
    ini.WriteString(QStringLiteral("General"), QStringLiteral("LastFolder"), QStringLiteral("/home"));
    {
        // The limit holds while this object lives. The block ends it before the checks and the
        // second save.
        ZMTest::TFileSizeLimit full(0);
        ASSERT_TRUE(full.Set());
        try {
            ini.UpdateFile();
            ADD_FAILURE() << "the save reported success";
        } catch (const EZMIniFileError &e) {
            // A write beyond the file size limit fails with EFBIG, and the exception has to carry
            // the system's text for it so that the user learns the reason.
            EXPECT_TRUE(QString::fromLocal8Bit(e.what()).contains(QString::fromLocal8Bit(strerror(EFBIG)))) << e.what();
        }
    }
    EXPECT_EQ(ZMTest::ReadFile(path), before);
    // The failed save must also remove whatever it had begun to write beside the target.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Zelmarosh.ini")});
    // The change is still to be written, and is once there is room.
    EXPECT_TRUE(ini.Modified());
    // The same object saves again without the edit being repeated, so the failure must not have
    // dropped the pending change.
    ini.UpdateFile();
    EXPECT_EQ(TZMIniFile(path).ReadString(QStringLiteral("General"), QStringLiteral("LastFolder"), {}), QStringLiteral("/home"));
}

// What a settings file that is no longer text looks like, and what a file
// edited by hand may hold without being taken for damaged.
TEST(IniFile, DamagedFilesAreToldFromHandEditedOnes)
{
    QByteArray binary;
    // The remainder runs from 0 to 250 and the added 1 shifts it to 1 to 251. A zero among them
    // would make the result NulBytes and leave the BinaryData check untested.
    for (int i = 0; i < 4096; ++i)
        binary += char((i * 7919 + 13) % 251 + 1); // every byte but NUL, many controls among them
    // With "A=" in front the line is two characters over the limit. The last case takes three off,
    // which gives MaxLineLength - 1 and must pass.
    const QByteArray longValue(TZMIniFile::MaxLineLength, 'v');
    const struct
    {
        const char *Name;
        QByteArray Content;
        // NUL counts as a character, not as a byte: UTF-16 text has a zero byte beside each ASCII
        // letter and is still good. The one-NUL case passes its length of 17 because a plain C
        // string would end at the NUL.
        TZMIniDamage Damage;
    } cases[] = {
        {"a file of zeros, as a crash leaves one", QByteArray(8192, '\0'), TZMIniDamage::NulBytes},
        {"zeros after the first lines", "[General]\nA=1\n" + QByteArray(4096, '\0'), TZMIniDamage::NulBytes},
        {"one NUL in a value", QByteArray("[General]\nA=1\0 2\n", 17), TZMIniDamage::NulBytes},
        {"binary data", binary, TZMIniDamage::BinaryData},
        {"a line of 10 MB", "[General]\nA=" + QByteArray(10 << 20, 'x') + "\n", TZMIniDamage::LongLine},
        {"an over-long line without a break", "[General]\nA=" + longValue, TZMIniDamage::LongLine},
        {"UTF-16 holding a NUL character", Utf16Le(QStringLiteral("[General]\nA=1")) + QByteArray(2, '\0'), TZMIniDamage::NulBytes},
        {"a good file", "[General]\nA=1\n\n[Colors]\nB=2\n", TZMIniDamage::None},
        {"an empty file", "", TZMIniDamage::None},
        {"cut in the middle of a line", "[General]\nA=1\nLastFol", TZMIniDamage::None},
        {"cut in the middle of a UTF-8 letter", "[General]\nA=caf\xC3", TZMIniDamage::None},
        {"CR LF line ends, tabs and a page break", "[General]\r\n\tA = 1\r\n\f\r\n", TZMIniDamage::None},
        {"an old code page", "[General]\nName=Fran\xE7ois\n", TZMIniDamage::None},
        {"a stray control character from a paste", "[General]\nA=x\x1B[0m\n", TZMIniDamage::None},
        {"UTF-16 with its mark", Utf16Le(QStringLiteral("[General]\r\nA=1\r\n")), TZMIniDamage::None},
        {"a long line within the limit", "[General]\nA=" + longValue.left(longValue.size() - 3) + "\n", TZMIniDamage::None},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        const QString path = ZMTest::NewTempFolder() + QStringLiteral("Zelmarosh.ini");
        ASSERT_TRUE(ZMTest::WriteFile(path, c.Content));
        // Damaged content does not make the constructor throw, unlike a locked or unreadable file;
        // the caller has to ask for Damage().
        EXPECT_EQ(int(TZMIniFile(path).Damage()), int(c.Damage));
    }
    EXPECT_EQ(int(TZMIniFile(ZMTest::NewTempFolder() + QStringLiteral("missing.ini")).Damage()), int(TZMIniDamage::None));
}
