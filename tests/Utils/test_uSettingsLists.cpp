/*
 * Checks the settings that hold lists, such as histories, file colours, editors, view modes,
 * plugins and archive handlers, along with the text splitting and mask matching they build on.
 * Most tests write an ini text, load it, look at the global lists, then save and load again to see
 * that nothing is lost and no old numbered keys remain. The lists are process-wide, so the fixture
 * resets the settings before a test and frees the handler table after it. The handler table has
 * its own file and its own load and save calls, apart from LoadSettings and SaveSettings.
 */
#include "Utils/uSettings.h"
#include "Utils/uSettingsLists.h"
#include "platform/TZMIniFile.h"
#include "zmTestEnv.h"

#include <gtest/gtest.h>

using namespace ZMSettings;

namespace {

class SettingsListsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FileName = ZMTest::NewTempFolder(QStringLiteral("lists")) + QStringLiteral("Zelmarosh.ini");
        ResetSettingsToDefaults();
    }
    // The handler table is read once and then kept, so without this the next test's load would do
    // nothing and see the old entries.
    void TearDown() override { FreeNonWinFSHandlers(); }

    // An ASSERT in a helper leaves just the helper, not the test. After a failed write the test
    // goes on with whatever the lists held before.
    void Load(const QString &text)
    {
        ASSERT_TRUE(ZMTest::WriteFile(FileName, text.toUtf8()));
        LoadSettings(FileName);
    }
    void SaveAndReload()
    {
        ASSERT_TRUE(SaveSettings(FileName));
        // The reset in between makes sure that what the test sees afterwards came from the file
        // and not from memory.
        ResetSettingsToDefaults();
        LoadSettings(FileName);
    }
    QString FileName;
};

QStringList Numbered(int count)
{
    QStringList items;
    for (int i = 0; i < count; ++i)
        items.append(QStringLiteral("item%1").arg(i));
    return items;
}

} // namespace

TEST(SettingsListText, SplitAndJoin)
{
    struct TCase { const char *Stored; QStringList Items; };
    // Outside quotes both the separator and blanks end an item, and empty pieces are dropped.
    // Inside quotes a doubled quote stands for one, and a missing closing quote takes the rest of
    // the text.
    const TCase cases[] = {
        {"a%b%c", {"a", "b", "c"}},
        {"one two%three", {"one", "two", "three"}},           // blanks separate outside quotes
        {"\"one two\"%three", {"one two", "three"}},
        {"\"say \"\"hi\"\"\"%x", {"say \"hi\"", "x"}},
        {"\"50%\"%y", {"50%", "y"}},
        {"%%a%% ", {"a"}},
        {"", {}},
        {"\"unclosed", {"unclosed"}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Stored);
        EXPECT_EQ(SplitListText(QString::fromUtf8(c.Stored), u'%'), c.Items);
    }
    // Every item comes back whole, whatever it holds.
    const QStringList tricky{"plain", "two words", "50%", "quo\"te", "tab\there", "*.txt;*.log"};
    EXPECT_EQ(SplitListText(JoinListText(tricky, u'%'), u'%'), tricky);
    // Quotes are added where an item needs them: the blank would split the first item when read
    // back, while x stays bare.
    EXPECT_EQ(JoinListText({"two words", "x"}, u'%'), QStringLiteral("\"two words\"%x"));
}

TEST_F(SettingsListsTest, HistoriesKeepFortyCaseInsensitiveUniqueItems)
{
    // arg replaces %1 alone, since the other percent sign is followed by a letter and stays as the
    // separator. Of the 45 stored items, loading keeps the first 40, item0 to item39.
    Load(QStringLiteral("[Files]\nFilterString=ABC%def\nContentStrings=%1\n").arg(JoinListText(Numbered(45), u'%')));
    EXPECT_EQ(ContentHistory, Numbered(40));

    QStringList shown{"stale"};
    // The text is trimmed to abc, which equals the stored ABC when case is ignored. The entry is
    // therefore replaced by the new spelling at the front instead of being added twice, and the
    // caller's list is overwritten with the result.
    AddToFilterHistory(QStringLiteral("  abc \t"), &shown);
    EXPECT_EQ(FilterHistory, (QStringList{"abc", "def"}));
    EXPECT_EQ(shown, FilterHistory);

    AddToFilterHistory(QStringLiteral("   "), &shown); // empty: only copies
    EXPECT_EQ(FilterHistory, (QStringList{"abc", "def"}));

    // A new item goes to the front of a full list, so the last one, item39, drops out and the size
    // stays 40.
    AddToContentHistory(QStringLiteral("newest"));
    EXPECT_EQ(ContentHistory.size(), 40);
    EXPECT_EQ(ContentHistory.first(), QStringLiteral("newest"));
    EXPECT_FALSE(ContentHistory.contains(QStringLiteral("item39")));

    AddToContentHistory(QStringLiteral("two words"));
    SaveAndReload();
    EXPECT_EQ(ContentHistory.first(), QStringLiteral("two words"));
    EXPECT_EQ(ContentHistory.size(), 40);
    EXPECT_EQ(FilterHistory, (QStringList{"abc", "def"}));
}

TEST_F(SettingsListsTest, FileColorsRoundTripAndDropOldFolderColors)
{
    // Reading stops at the first empty mask, here FileColor2, so FileColor3 is not loaded. A
    // colour that is no number reads as 0, and its entry is kept.
    Load(QStringLiteral("[Files]\nFileColor0=*.txt;*.log\nFileColorValue0=255\nFileColor1=*.jpg\nFileColorValue1=oops\n"
                        "FileColor2=\nFileColor3=*.never\nFoldColor0=x\nFoldColor1=y\n"));
    ASSERT_EQ(FileColors.size(), 2);
    EXPECT_EQ(FileColors[0].FileExtension, QStringLiteral("*.txt;*.log"));
    EXPECT_EQ(FileColors[0].FileColor, 255);
    EXPECT_EQ(FileColors[1].FileColor, 0);

    // The list is now shorter than the one in the file. Saving has to delete the left-over
    // numbered keys, or FileColor1 would come back on the next load.
    FileColors = {TFileColor{QStringLiteral("*.cpp"), clHighlight}};
    ASSERT_TRUE(SaveSettings(FileName));
    TZMIniFile ini(FileName);
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("Files"), QStringLiteral("FileColor1")));
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("Files"), QStringLiteral("FoldColor0")));
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("Files"), QStringLiteral("FoldColor1")));
    ResetSettingsToDefaults();
    LoadSettings(FileName);
    ASSERT_EQ(FileColors.size(), 1);
    EXPECT_EQ(FileColors[0].FileExtension, QStringLiteral("*.cpp"));
    EXPECT_EQ(FileColors[0].FileColor, clHighlight);
}

TEST_F(SettingsListsTest, EditorsPickTheFirstMatchingMask)
{
    Load(QStringLiteral("[Editors]\nDefault=/usr/bin/plain-editor\n1=*.txt;*.log|/opt/Ed/ed -n %1\n2=no bar here\n"
                        "3=*.md|/opt/md/mdedit\n4=*.log|/never/used\n"));
    ASSERT_EQ(EditFiles.size(), 4); // the line without "|" is skipped
    EXPECT_EQ(EditFiles[0].AppForEdition, QStringLiteral("/usr/bin/plain-editor"));

    struct TCase { const char *File; bool Shift; TProgramCommand Expected; };
    const TCase cases[] = {
        {"/home/u/notes.TXT", false, {"/opt/Ed/ed", {"-n", "/home/u/notes.TXT"}}},
        {"/home/u/notes.TXT", true, {"/usr/bin/plain-editor", {"/home/u/notes.TXT"}}},
        {"/home/u/a b.md", false, {"/opt/md/mdedit", {"/home/u/a b.md"}}},
        {"/home/u/x.log", false, {"/opt/Ed/ed", {"-n", "/home/u/x.log"}}},
        {"/home/u/picture.png", false, {"/usr/bin/plain-editor", {"/home/u/picture.png"}}},
        // A hostile name stays one argument.
        {"/tmp/$(rm -rf ~); x.txt", false, {"/opt/Ed/ed", {"-n", "/tmp/$(rm -rf ~); x.txt"}}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.File);
        EXPECT_EQ(GetEditorForFile(QString::fromUtf8(c.File), c.Shift), c.Expected);
    }

    SaveAndReload();
    ASSERT_EQ(EditFiles.size(), 4);
    EXPECT_EQ(EditFiles[2].ExtensionMask, QStringLiteral("*.md"));
    EXPECT_EQ(EditFiles[2].AppForEdition, QStringLiteral("/opt/md/mdedit"));
    TZMIniFile ini(FileName);
    // Saving numbers the entries afresh without gaps, so what was 4 in the file is now 3.
    EXPECT_EQ(ini.ReadSection(QStringLiteral("Editors")), (QStringList{"Default", "1", "2", "3"}));
}

TEST_F(SettingsListsTest, ForcedViewModesFirstMatchInFileOrder)
{
    EXPECT_EQ(GetForcedViewMode(QStringLiteral("a.txt")), -1); // no list
    // The count promises five entries but four keys exist. The line without a bar stays in the
    // list and simply does not match. Masks within one entry may be separated by blanks or
    // semicolons.
    Load(QStringLiteral("[QuickView]\nForcedViewModeCnt=5\nForcedViewMode_0=*.log *.txt|3\n"
                        "ForcedViewMode_1=no bar\nForcedViewMode_2=read[0-9].*;*.TXT|7\nForcedViewMode_3=*.bin|x\n"));
    ASSERT_TRUE(ForcedViewModes.has_value());
    EXPECT_EQ(ForcedViewModes->size(), 4); // stops at the first missing key

    struct TCase { const char *Name; int Mode; };
    // notes.TXT fits entries 0 and 2 and takes mode 3 from the first. A mode that is no number, as
    // for data.bin, gives 0, whereas -1 means that no entry fits.
    for (const TCase &c : {TCase{"notes.TXT", 3}, TCase{"read5.md", 7}, TCase{"readX.md", -1},
                           TCase{"data.bin", 0}, TCase{"/var/log/sys.log", 3}, TCase{"image.png", -1}}) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(GetForcedViewMode(QString::fromUtf8(c.Name)), c.Mode);
    }

    ForcedViewModes->prepend(QStringLiteral("*.txt|9"));
    SaveAndReload();
    EXPECT_EQ(GetForcedViewMode(QStringLiteral("notes.txt")), 9);
    EXPECT_EQ(ForcedViewModes->size(), 5);
    TZMIniFile ini(FileName);
    EXPECT_EQ(ini.ReadString(QStringLiteral("QuickView"), QStringLiteral("ForcedViewModeCnt"), QString()), QStringLiteral("5"));

    // A zero count leaves the list absent and the saved keys alone.
    Load(QStringLiteral("[QuickView]\nForcedViewModeCnt=0\nForcedViewMode_0=*|1\n"));
    // An absent list is not the same as an empty one here. The stored mask * would match the name
    // below, so -1 shows that the key was not read.
    EXPECT_FALSE(ForcedViewModes.has_value());
    EXPECT_EQ(GetForcedViewMode(QStringLiteral("x")), -1);
}

TEST_F(SettingsListsTest, ThumbnailPluginsRoundTrip)
{
    // Numbering starts at 001 and the first gap, 003, ends the reading, so 004 is not loaded and
    // is gone after the save. A plugin without extensions is kept with an empty list.
    Load(QStringLiteral("[PluginsZMX]\nPIPlugin001=/opt/p/one.so\nPIAssoc001=jpg,png, \"we ird\"\n"
                        "PIPlugin002=/opt/p/two.so\nPIAssoc002=\nPIPlugin004=/never.so\n"));
    ASSERT_EQ(PluginsZMX.size(), 2);
    EXPECT_EQ(PluginsZMX[0].ExtLst, (QStringList{"jpg", "png", "we ird"}));
    EXPECT_TRUE(PluginsZMX[1].ExtLst.isEmpty());
    SaveAndReload();
    ASSERT_EQ(PluginsZMX.size(), 2);
    EXPECT_EQ(PluginsZMX[0].Name, QStringLiteral("/opt/p/one.so"));
    EXPECT_EQ(PluginsZMX[0].ExtLst, (QStringList{"jpg", "png", "we ird"}));
    TZMIniFile ini(FileName);
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("PluginsZMX"), QStringLiteral("PIPlugin004")));
}

TEST_F(SettingsListsTest, ArchiveHandlerTable)
{
    const QString handlers = ZMTest::NewTempFolder(QStringLiteral("nonwinfs")) + QStringLiteral("Zelmarosh.ini");
    // An empty section gives the built-in handler.
    ASSERT_TRUE(ZMTest::WriteFile(handlers, "[NonWinFS]\n[Other]\nrar=1,/opt/unrar.wcx\n"));
    // The save further down is given just a section name, so the file it writes to is the one
    // named in this load.
    LoadNonWinFSHandlers(handlers, QStringLiteral("NonWinFS"));
    ASSERT_EQ(NonWinFSHandlers.size(), 1);
    EXPECT_EQ(NonWinFSHandlers[0].PIType, piZMX);
    EXPECT_EQ(NonWinFSHandlers[0].Capabilities, 192);
    EXPECT_EQ(NonWinFSHandlers[0].PackerPath, QStringLiteral("ZELMAROSH.ZMX"));
    EXPECT_TRUE(NonWinFSHandlers[0].Extensions.startsWith(QStringLiteral("7z;arj;bz2;")));
    // Read once per process, whatever section a later call names.
    LoadNonWinFSHandlers(handlers, QStringLiteral("Other"));
    EXPECT_EQ(NonWinFSHandlers.size(), 1);

    // Extensions are trimmed and lowered, while the path is trimmed but keeps its case. Its type
    // comes from the file ending whatever the case, so .WCX still gives piWCX.
    NonWinFSHandlers.append(ParseNonWinFSHandlerLine(QStringLiteral(" RAR;R00 "), QStringLiteral(" 7 , /opt/unrar.WCX ")));
    ASSERT_TRUE(SaveNonWinFSHandlers(QStringLiteral("NonWinFS")));
    // Freeing the table also lifts the read-once rule, so the next load really reads the file.
    FreeNonWinFSHandlers();
    LoadNonWinFSHandlers(handlers, QStringLiteral("NonWinFS"));
    ASSERT_EQ(NonWinFSHandlers.size(), 2);
    EXPECT_EQ(NonWinFSHandlers[1].Extensions, QStringLiteral("rar;r00"));
    EXPECT_EQ(NonWinFSHandlers[1].Capabilities, 7);
    EXPECT_EQ(NonWinFSHandlers[1].PackerPath, QStringLiteral("/opt/unrar.WCX"));
    EXPECT_EQ(NonWinFSHandlers[1].PIType, piWCX);
    TZMIniFile ini(handlers);
    EXPECT_EQ(ini.ReadString(QStringLiteral("NonWinFS"), QStringLiteral("rar;r00"), QString()), QStringLiteral("7,/opt/unrar.WCX"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Other"), QStringLiteral("rar"), QString()), QStringLiteral("1,/opt/unrar.wcx"));
}

TEST_F(SettingsListsTest, HandlerExtensionsTheFileCannotHoldAreRefused)
{
    const QString handlers = ZMTest::NewTempFolder(QStringLiteral("nonwinfs")) + QStringLiteral("Zelmarosh.ini");
    const QByteArray before = "[NonWinFS]\nzip=1,/opt/z.zmx\ntar=2,/opt/t.zmx\n";
    // The extensions are written as the key of an ini line. With one of these first characters the
    // line would be taken for a comment or a section header, and an equals sign would cut the key
    // short.
    for (const char *extensions : {";tar", "#tar", "[tar", "tar=zip"}) {
        SCOPED_TRACE(extensions);
        ASSERT_TRUE(ZMTest::WriteFile(handlers, before));
        FreeNonWinFSHandlers();
        LoadNonWinFSHandlers(handlers, QStringLiteral("NonWinFS"));
        ASSERT_EQ(NonWinFSHandlers.size(), 2);
        NonWinFSHandlers[1].Extensions = QString::fromLatin1(extensions);
        EXPECT_FALSE(SaveNonWinFSHandlers(QStringLiteral("NonWinFS")));
        // A refusal covers the whole table: the valid zip entry is not written either, and the
        // file stays byte for byte the same.
        EXPECT_EQ(ZMTest::ReadFile(handlers), before);
        NonWinFSHandlers[1].Extensions = QStringLiteral("tar;tgz"); // mended, the next save goes through
        EXPECT_TRUE(SaveNonWinFSHandlers(QStringLiteral("NonWinFS")));
        EXPECT_EQ(ZMTest::ReadFile(handlers), QByteArray("[NonWinFS]\nzip=1,/opt/z.zmx\ntar;tgz=2,/opt/t.zmx\n"));
    }
}

TEST_F(SettingsListsTest, BrokenHandlerLinesDoNotStopTheTable)
{
    const QString handlers = ZMTest::NewTempFolder(QStringLiteral("nonwinfs")) + QStringLiteral("Zelmarosh.ini");
    // Each line breaks a different part. Capabilities that are no number become 0, a line without
    // a comma gives an empty path, and an ending such as .so gives piUnknown. All three remain in
    // the table.
    ASSERT_TRUE(ZMTest::WriteFile(handlers, "[NonWinFS]\nzip=abc,/opt/a.zmx\nlzh=no comma\ncab=3,/opt/c.so\n"));
    LoadNonWinFSHandlers(handlers, QStringLiteral("NonWinFS"));
    ASSERT_EQ(NonWinFSHandlers.size(), 3);
    EXPECT_EQ(NonWinFSHandlers[0].Capabilities, 0);
    EXPECT_EQ(NonWinFSHandlers[0].PIType, piZMX);
    EXPECT_TRUE(NonWinFSHandlers[1].PackerPath.isEmpty());
    EXPECT_EQ(NonWinFSHandlers[2].Capabilities, 3);
    EXPECT_EQ(NonWinFSHandlers[2].PIType, piUnknown);
}

TEST(SettingsLastSearch, Encoding)
{
    LastSearchContent.clear();
    LastSearchCaseSensitive = true;
    // With no search text the flags are ignored: case sensitivity is on, yet the result is 000.
    EXPECT_EQ(EncodeLastSearchExpression(), QStringLiteral("000"));
    LastSearchContent = QStringLiteral("needle");
    LastSearchWholeWord = false;
    LastSearchHexa = true;
    // Three digits for the flags come before the text. Case-sensitive and hexa give the two ones,
    // and whole word gives the zero between them.
    EXPECT_EQ(EncodeLastSearchExpression(), QStringLiteral("101needle"));
}

TEST(SettingsMasks, Matching)
{
    struct TCase { const char *Name; const char *Mask; bool Match; };
    // Case is ignored, *.* also fits a name without a dot, and [!0-9] stands for one character
    // that is no digit. Characters special to regular expressions, such as + and the round
    // brackets, are taken literally. An empty mask matches nothing.
    const TCase cases[] = {
        {"notes.TXT", "*.txt", true},      {"/a/b/notes.txt", "*.txt", true}, {"notes.txt.bak", "*.txt", false},
        {"README", "*.*", true},           {"a.c", "?.c", true},              {"ab.c", "?.c", false},
        {"file7", "file[0-9]", true},      {"fileX", "file[0-9]", false},     {"fileX", "file[!0-9]", true},
        {"a+b(c).txt", "a+b(c).*", true},  {"x", "", false},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(std::string(c.Name) + " ~ " + c.Mask);
        EXPECT_EQ(MatchesMask(QString::fromUtf8(c.Name), QString::fromUtf8(c.Mask)), c.Match);
    }
    EXPECT_TRUE(MatchesMaskList(QStringLiteral("a.log"), QStringLiteral("*.txt;*.log")));
    // The semicolon alone separates masks here, so the second one starts with a blank and would
    // fit just names that do too. The forced view modes, in contrast, also split at blanks.
    EXPECT_FALSE(MatchesMaskList(QStringLiteral("a.log"), QStringLiteral("*.txt; *.log"))); // blanks are kept
}
