// LoadSettings / SaveSettings driven by the same table the code uses: every
// row is checked for its default, for being read, for a broken value and for
// surviving a save and load.
#include "Utils/uSettings.h"
#include "Utils/uSettingsFiles.h"
#include "Utils/uSettingsLists.h"
#include "Utils/uSettingsTable.h"
#include "platform/TZMIniFile.h"
#include "platform/uPathBytes.h"
#include "zmFileSizeLimit.h"
#include "zmTestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <gtest/gtest.h>

using namespace ZMSettings;

namespace {

// 144 DPI makes the scale 1.5, so expected pixel values can be worked out by hand. The first
// rectangle gives the default window size, three quarters of 1920 x 1080; the second is the wider
// desktop on which window positions are judged.
const TSettingsScreen TestScreen{144, QRect(0, 0, 1920, 1080), QRect(0, 0, 3840, 1080)};

// Gives each test a fixed screen and a settings file path in a folder of its own. The settings
// themselves are globals that the fixture does not reset, so a test that depends on their values
// has to load or reset them first.
class SettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        OverrideSettingsScreen(TestScreen);
        FileName = ZMTest::NewTempFolder(QStringLiteral("settings")) + QStringLiteral("Zelmarosh.ini");
    }
    // Without this the fixed screen would stay in force for later tests in the same process.
    void TearDown() override { OverrideSettingsScreen(std::nullopt); }

    // A failed ASSERT returns only from this helper; the calling test is marked failed but goes
    // on.
    void WriteIni(const QString &text) { ASSERT_TRUE(ZMTest::WriteFile(FileName, text.toUtf8())); }
    QString FileName;
};

// Tells whether a load fills this row. It looks at the current GUIFontUseSystem, so it gives the
// right answer only after the load in question.
bool RowLoaded(const TSettingDef &def)
{
    return def.Load && !(def.OnlyWithCustomFont && GUIFontUseSystem);
}

// Dates compare to the millisecond; a default made "now" may lie a little later.
void ExpectSame(const TSettingDef &def, const QVariant &actual, const QVariant &expected, const char *what)
{
    SCOPED_TRACE(QStringLiteral("[%1] %2: %3").arg(def.Section, def.Key, QLatin1String(what)).toStdString());
    if (def.Kind == TSettingKind::DateTime) {
        const QDateTime a = actual.toDateTime(), e = expected.toDateTime();
        ASSERT_TRUE(a.isValid());
        // A default that depends on the clock is worked out again for the comparison, so up to
        // five seconds of drift is allowed. Fixed defaults have to match exactly.
        EXPECT_LE(std::abs(a.msecsTo(e)), def.DefaultRule == TSettingDefault::Fixed ? 0 : 5000)
            << a.toString(Qt::ISODateWithMs).toStdString() << " vs " << e.toString(Qt::ISODateWithMs).toStdString();
    } else if (def.Kind == TSettingKind::ColumnWidths) {
        // The lists are taken out of the variants, so they are compared item by item as integers.
        EXPECT_EQ(actual.value<QList<int>>(), expected.value<QList<int>>());
    } else {
        EXPECT_EQ(actual, expected) << actual.toString().toStdString() << " vs " << expected.toString().toStdString();
    }
}

// A stored text for every row that differs from its default, and what it reads as.
struct TSample
{
    // The raw text after the equals sign. Expected is what the global must hold after loading on
    // the test screen, so pixel values there are already scaled.
    QString Stored;
    QVariant Expected;
};

// Makes one sample per table row, keyed by section and key. The row counter goes into most
// numbers, so a value read from a neighbouring row's key shows up as a mismatch. A few rows are
// then replaced, because the loader would otherwise correct their values.
QHash<QString, TSample> FullSamples()
{
    QHash<QString, TSample> samples;
    const QDateTime now = QDateTime::currentDateTime();
    int i = 0;
    for (const TSettingDef &def : SettingsTable()) {
        ++i;
        const QVariant def0 = SettingDefaultValue(def);
        TSample s;
        switch (def.Kind) {
        case TSettingKind::Bool:
            // Picks the opposite of the default. The -3 also checks that any number other than
            // zero, not just 1, reads as true.
            s = {def0.toBool() ? QStringLiteral("0") : QStringLiteral("-3"), !def0.toBool()};
            break;
        case TSettingKind::Int:
            s = {QString::number(def0.toInt() + 3 + i), def0.toInt() + 3 + i};
            break;
        case TSettingKind::Color:
            s = {QString::number(SystemColorWord(15) - i), SystemColorWord(15) - i};
            break;
        case TSettingKind::Pixels:
            // The stored number is even, so scaling by 1.5 gives a whole number: row 1 stores 92
            // and reads 138. Saving can then divide it back without rounding.
            s = {QString::number(90 + 2 * i), ScaleFrom96Dpi(90 + 2 * i, TestScreen.DPI)};
            break;
        case TSettingKind::Text:
            // The accented letter checks that text outside ASCII survives the file's encoding.
            s = {QStringLiteral("text of %1 é").arg(def.Key), QStringLiteral("text of %1 é").arg(def.Key)};
            break;
        case TSettingKind::DateTime: {
            // A count of days with the time as its fraction: .25 is six hours, and it is exact in
            // binary, so nothing is lost in the text.
            const double days = 44000.25 + i;
            s = {QString::number(days, 'f', 6), TZMIniFile::DaysToDateTime(days)};
            break;
        }
        case TSettingKind::ColumnWidths:
            // Covers the list's odd cases at once: the leading space is ignored, the item that is
            // no number reads as 120, and the closing semicolon adds no further item.
            s = {QStringLiteral(" 300;26;abc;%1;").arg(i), QVariant::fromValue(QList<int>{300, 26, 120, i})};
            break;
        }
        samples.insert(def.Section + QLatin1Char('/') + def.Key, s);
    }
    // Values the loader corrects must be picked inside their ranges.
    const QDateTime checked = now.addDays(-10).addMSecs(-now.time().msec());
    const QDateTime dontAsk = now.addDays(-5).addMSecs(-now.time().msec());
    // 2 is a frequency the loader accepts; the correction test below shows 7 and -1 being turned
    // into 0.
    samples[QStringLiteral("AutoUpdate/Frequency")] = {QStringLiteral("2"), 2};
    // Fifteen digits leave ten decimals after a five-digit day count, far finer than a
    // millisecond.
    samples[QStringLiteral("AutoUpdate/LastChecked")] = {
        QString::number(TZMIniFile::DateTimeToDays(checked), 'g', 15), checked};
    samples[QStringLiteral("AutoUpdate/DontAskBefore")] = {
        QString::number(TZMIniFile::DateTimeToDays(dontAsk), 'g', 15), dontAsk};
    // The four window values are stored at 96 DPI and read 1.5 times larger. Together they place a
    // 600 x 450 window at 30, 15, well inside the desktop, so the loader has no reason to move it.
    samples[QStringLiteral("General/WinTop")] = {QStringLiteral("10"), 15};
    samples[QStringLiteral("General/WinLeft")] = {QStringLiteral("20"), 30};
    samples[QStringLiteral("General/WinWidth")] = {QStringLiteral("400"), 600};
    samples[QStringLiteral("General/WinHeight")] = {QStringLiteral("300"), 450};
    return samples;
}

// Writes the samples as an ini file in table order, with a heading whenever the section changes. A
// row without a sample gets an empty value, since the hash then returns a blank one.
QString IniText(const QHash<QString, TSample> &samples)
{
    QString text;
    QString section;
    for (const TSettingDef &def : SettingsTable()) {
        if (def.Section != section) {
            section = def.Section;
            text += QStringLiteral("[%1]\n").arg(section);
        }
        text += def.Key + QLatin1Char('=') + samples.value(def.Section + QLatin1Char('/') + def.Key).Stored + QLatin1Char('\n');
    }
    return text;
}

} // namespace

TEST_F(SettingsTest, EmptyOrMissingFileLoadsEveryDefault)
{
    for (bool fileExists : {false, true}) {
        SCOPED_TRACE(fileExists ? "empty file" : "missing file");
        if (fileExists)
            WriteIni(QString());
        // Both flags are set against their defaults, so the checks fail if the load merely leaves
        // the globals as they were.
        ThumbFlowLV2Visible = true;
        ApplyFilterFNLV1 = false;
        LoadSettings(FileName);
        EXPECT_EQ(SettingsFileOfRecord(), FileName);
        for (const TSettingDef &def : SettingsTable()) {
            // The window size is the exception to the table's defaults: with nothing stored, it
            // becomes three quarters of the screen, 1440 x 810.
            QVariant expected = SettingDefaultValue(def);
            if (def.Key == QLatin1String("WinWidth"))
                expected = 1920 * 3 / 4;
            else if (def.Key == QLatin1String("WinHeight"))
                expected = 1080 * 3 / 4;
            ExpectSame(def, SettingValue(def), expected, "default");
        }
        EXPECT_TRUE(WinMaximized);
        EXPECT_TRUE(CheminLV1.isEmpty());
        EXPECT_EQ(ColumnsWidthLV1, (QList<int>{270, 26, 90, 120, 120, 120, 120, 50}));
        // As a signed number this is -16777211, the text the saved defaults hold for this key.
        EXPECT_EQ(ColorBackground, static_cast<TColor>(0xFF000005));
        ASSERT_EQ(EditFiles.size(), 1);
        EXPECT_EQ(EditFiles.first().ExtensionMask, QStringLiteral("*.*"));
        // No stored modes means no value at all, which is different from an empty list.
        EXPECT_FALSE(ForcedViewModes.has_value());
        EXPECT_TRUE(FilterHistory.isEmpty());
        EXPECT_TRUE(FileColors.isEmpty());
    }
}

TEST_F(SettingsTest, FullFileReadsEveryValue)
{
    const QHash<QString, TSample> samples = FullSamples();
    WriteIni(IniText(samples));
    // A value set before the load, so that the check below can tell whether the load touched it.
    LanguageID = 1036;
    LoadSettings(FileName);
    // If this were true, RowLoaded would skip the font rows and they would go unchecked without
    // notice.
    ASSERT_FALSE(GUIFontUseSystem); // the font rows are read only then
    EXPECT_EQ(LanguageID, 1036) << "LanguageID is left to start-up";
    for (const TSettingDef &def : SettingsTable()) {
        if (!RowLoaded(def))
            continue;
        const TSample sample = samples.value(def.Section + QLatin1Char('/') + def.Key);
        ExpectSame(def, SettingValue(def), sample.Expected, "read");
        // Guards the samples themselves: one equal to its default would pass even if the row were
        // never read. Defaults that are computed are left out.
        if (def.DefaultRule == TSettingDefault::Fixed)
            EXPECT_NE(sample.Expected, SettingDefaultValue(def)) << def.Key.toStdString() << " sample equals default";
    }
}

TEST_F(SettingsTest, LoadWaitsForAnotherProcessSaving)
{
    WriteIni(QStringLiteral("[LeftPane]\nSortOnLV1=4\n"));
    // The lock a saving process holds while it rewrites the file.
    const int lock = ::open(QFile::encodeName(TZMIniFile::LockFilePath(FileName)).constData(), O_RDWR | O_CREAT, 0644);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    // The release has to come from another thread, because LoadSettings blocks this one while it
    // waits. Closing the only descriptor drops the lock.
    std::thread saver([lock] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ::close(lock);
    });
    LoadSettings(FileName);
    saver.join();
    EXPECT_EQ(SortOnLV1, 4);
}

TEST_F(SettingsTest, BrokenValuesFallBackToDefaults)
{
    // Each text is wrong for a whole number in its own way: letters, trailing letters, too many
    // digits, a fraction and two hexadecimal spellings. All of them must be refused as a whole, so
    // "12abc" may not read as 12.
    const QStringList broken{QStringLiteral("abc"), QStringLiteral("12abc"), QStringLiteral("99999999999999999999"),
                             QStringLiteral("1.5"), QStringLiteral("0x10"), QStringLiteral("$FF")};
    for (const QString &garbage : broken) {
        SCOPED_TRACE(garbage.toStdString());
        QHash<QString, TSample> samples;
        for (const TSettingDef &def : SettingsTable())
            samples.insert(def.Section + QLatin1Char('/') + def.Key, {garbage, {}});
        // This one row gets a valid 0. With garbage it would fall back to 1, and the font rows
        // would not be read at all.
        samples[QStringLiteral("General/GUIFontUseSystem")] = {QStringLiteral("0"), false};
        WriteIni(IniText(samples));
        LoadSettings(FileName);
        for (const TSettingDef &def : SettingsTable()) {
            // Any text is a valid text, so garbage cannot break those rows; column widths are
            // checked separately after the loop.
            if (def.Kind == TSettingKind::Text || def.Kind == TSettingKind::ColumnWidths || !RowLoaded(def))
                continue;
            if (def.Kind == TSettingKind::DateTime && garbage == QStringLiteral("1.5"))
                continue; // a real number is a valid date
            QVariant expected = SettingDefaultValue(def);
            if (def.Key == QLatin1String("WinWidth"))
                expected = 1920 * 3 / 4;
            else if (def.Key == QLatin1String("WinHeight"))
                expected = 1080 * 3 / 4;
            else if (def.Key == QLatin1String("GUIFontUseSystem"))
                expected = false;
            ExpectSame(def, SettingValue(def), expected, "broken");
        }
        // Broken column widths: each bad item reads as 120.
        EXPECT_EQ(ColumnsWidthLV2, QList<int>(garbage.split(QLatin1Char(';')).size(), 120));
    }
}

TEST_F(SettingsTest, SaveAndLoadKeepEverySetting)
{
    // Fill every value with its non-default sample, save, reset, load back.
    const QHash<QString, TSample> samples = FullSamples();
    WriteIni(IniText(samples));
    LoadSettings(FileName);
    const QString other = ZMTest::NewTempFolder(QStringLiteral("roundtrip")) + QStringLiteral("Zelmarosh.ini");
    // Keys that do not belong to the settings table are placed in the target file first; the save
    // must leave them alone.
    ZMTest::WriteFile(other, "[TabFolder1]\nTab0=kept\n[NonWinFS]\nzip=1,x.zmx\n");
    // The path is 1515 characters long, so it has to be stored in two pieces, 1024 and 491, and
    // joined again.
    CheminLV1 = QStringLiteral("::{20D04FE0}#2#") + QString(1500, QLatin1Char('x'));
    CheminLV2 = QStringLiteral("/home/user/");
    QHash<QString, QVariant> before;
    // The values are taken from the globals and not from the samples, so the comparison is with
    // what was really in force at the save.
    for (const TSettingDef &def : SettingsTable())
        before.insert(def.Section + QLatin1Char('/') + def.Key, SettingValue(def));

    ASSERT_TRUE(SaveSettings(other));
    // Without the reset, a value that the second load missed would still hold its old content and
    // look right.
    ResetSettingsToDefaults();
    LoadSettings(other);

    // A row that is only saved or only loaded cannot make the round trip.
    for (const TSettingDef &def : SettingsTable())
        if (def.Save && def.Load)
            ExpectSame(def, SettingValue(def), before.value(def.Section + QLatin1Char('/') + def.Key), "round trip");
    EXPECT_EQ(CheminLV1, QStringLiteral("::{20D04FE0}#2#") + QString(1500, QLatin1Char('x')));
    EXPECT_EQ(CheminLV2, QStringLiteral("/home/user/"));

    TZMIniFile ini(other);
    EXPECT_EQ(ini.ReadString(QStringLiteral("TabFolder1"), QStringLiteral("Tab0"), QString()), QStringLiteral("kept"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("NonWinFS"), QStringLiteral("zip"), QString()), QStringLiteral("1,x.zmx"));
    // The key is spelt here with a small f on purpose of the check: the lookup has to ignore case.
    EXPECT_TRUE(ini.ValueExists(QStringLiteral("LeftPane"), QStringLiteral("ApplyfilterFNLV1")));
    // This date was loaded from the first file, yet the save does not write it.
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("AutoUpdate"), QStringLiteral("DontAskBefore")));
    // Pixels are stored at 96 DPI: the file holds what was read.
    EXPECT_EQ(ini.ReadString(QStringLiteral("General"), QStringLiteral("WinWidth"), QString()), QStringLiteral("400"));
}

TEST_F(SettingsTest, SystemFontKeysAreDroppedWhenTheSystemFontIsUsed)
{
    WriteIni(QStringLiteral("[General]\nGUIFontUseSystem=1\nGUIFont=Custom Sans\nGUIFontSize=31\n"));
    LoadSettings(FileName);
    // While the system font is in use, the stored font name and size are ignored on load, and the
    // save then removes both keys.
    EXPECT_NE(GUIFont, QStringLiteral("Custom Sans"));
    EXPECT_NE(GUIFontSize, 31);
    ASSERT_TRUE(SaveSettings(FileName));
    TZMIniFile ini(FileName);
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("General"), QStringLiteral("GUIFont")));
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("General"), QStringLiteral("GUIFontSize")));
}

TEST_F(SettingsTest, RootPathsAreCutIntoPiecesOf1024)
{
    struct TCase { int Length; QList<int> Pieces; };
    // 2500 is 1024 + 1024 + 452. Exactly 1024 must not produce an empty second piece, and an empty
    // path leaves no keys at all.
    for (const TCase &c : {TCase{2500, {1024, 1024, 452}}, TCase{1024, {1024}}, TCase{0, {}}}) {
        SCOPED_TRACE(c.Length);
        ResetSettingsToDefaults();
        QString path;
        // The alphabet repeats every 26 letters and 1024 is no multiple of that, so the pieces
        // begin with a, k and u. Pieces joined in the wrong order would not match.
        for (int i = 0; i < c.Length; ++i)
            path += QChar(u'a' + i % 26);
        CheminLV1 = path;
        // A longer path saved before must not leave stale pieces behind.
        WriteIni(QStringLiteral("[RootPaths]\nCheminLV1-1=old\nCheminLV1-2=old\nCheminLV1-3=old\nCheminLV1-4=old\n"));
        ASSERT_TRUE(SaveSettings(FileName));
        TZMIniFile ini(FileName);
        QList<int> pieces;
        for (const QString &key : ini.ReadSection(QStringLiteral("RootPaths"))) {
            // The other pane's path is empty after the reset, so every key in this section must
            // belong to CheminLV1.
            EXPECT_TRUE(key.startsWith(QStringLiteral("CheminLV1-"))) << key.toStdString();
            pieces.append(ini.ReadString(QStringLiteral("RootPaths"), key, QString()).size());
        }
        EXPECT_EQ(pieces, c.Pieces);
        // Changed before the reload, so the value checked below can only come from the file; for
        // length 0 it must become empty again.
        CheminLV1 = QStringLiteral("changed");
        LoadSettings(FileName);
        EXPECT_EQ(CheminLV1, path);
    }
}

TEST_F(SettingsTest, WindowRectangleIsBroughtBackOntoTheDesktop)
{
    struct TCase { const char *Stored; QRect Expected; };
    // Stored at 96 DPI; the test screen runs at 144 DPI (x1.5).
    const TCase cases[] = {
        {"WinTop=100\nWinLeft=200\nWinWidth=800\nWinHeight=600", QRect(300, 150, 1200, 900)},
        {"WinTop=-50\nWinLeft=-40\nWinWidth=800\nWinHeight=600", QRect(0, 0, 1200, 900)},
        {"WinTop=500\nWinLeft=2400\nWinWidth=800\nWinHeight=600", QRect(0, 0, 1200, 900)},
        {"WinTop=10\nWinLeft=10\nWinWidth=0\nWinHeight=0", QRect(15, 15, 1440, 810)},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Stored);
        // WinMaximized defaults to 1, so the 0 has to be stored for the check below to mean
        // anything.
        WriteIni(QStringLiteral("[General]\nWinMaximized=0\n") + QLatin1String(c.Stored) + QLatin1Char('\n'));
        LoadSettings(FileName);
        EXPECT_FALSE(WinMaximized);
        EXPECT_EQ(QRect(WinLeft, WinTop, WinWidth, WinHeight), c.Expected);
    }
}

TEST_F(SettingsTest, OldColumnKeysAreReadThenRemoved)
{
    // The left pane has both the old keys and the new list, the right pane only one old key. The
    // other sections hold outdated keys next to one, Keep, that must stay.
    WriteIni(QStringLiteral("[LeftPane]\nColNameW1=310\nColSizeW1=bad\nColAttrW1=60\nColumnsWidthLV1=1;2;\n"
                            "[RightPane]\nColTypeW2=99\n[General]\nUseFont=1\nallwaysmax=1\n"
                            "[FileOp]\nFormTop=1\nFormLeft=2\nKeep=3\n[Thumbnails]\nFrameName=x\nHeight=1\nWidth=2\n"
                            "[QuickView]\nVisID=1\nVisOscillo=2\n"));
    LoadSettings(FileName);
    // ColNameW1 is present, so the old keys win over the stored "1;2;". 310 and 60 land first and
    // last, "bad" falls back to 26, and columns without an old key keep their defaults.
    EXPECT_EQ(ColumnsWidthLV1, (QList<int>{310, 26, 90, 120, 120, 120, 120, 60}));
    // Without "ColNameW2" the new key (here absent) rules.
    EXPECT_EQ(ColumnsWidthLV2, (QList<int>{270, 26, 90, 120, 120, 120, 120, 50}));
    ASSERT_TRUE(SaveSettings(FileName));
    TZMIniFile ini(FileName);
    const QStringList gone{"LeftPane/ColNameW1", "LeftPane/ColSizeW1", "LeftPane/ColAttrW1", "RightPane/ColTypeW2",
                           "General/UseFont", "General/allwaysmax", "FileOp/FormTop", "FileOp/FormLeft",
                           "Thumbnails/FrameName", "Thumbnails/Height", "Thumbnails/Width", "QuickView/VisID",
                           "QuickView/VisOscillo"};
    // Each entry is split at its slash into section and key.
    for (const QString &key : gone)
        EXPECT_FALSE(ini.ValueExists(key.section(u'/', 0, 0), key.section(u'/', 1))) << key.toStdString();
    EXPECT_TRUE(ini.ValueExists(QStringLiteral("FileOp"), QStringLiteral("Keep")));
    EXPECT_EQ(ini.ReadString(QStringLiteral("LeftPane"), QStringLiteral("ColumnsWidthLV1"), QString()),
              QStringLiteral("310;26;90;120;120;120;120;60;"));
}

TEST_F(SettingsTest, UpdateDatesAndFrequencyAreCorrected)
{
    const QDateTime now = QDateTime::currentDateTime();
    auto days = [](const QDateTime &t) { return QString::number(TZMIniFile::DateTimeToDays(t), 'g', 15); };
    // Frequency is out of range and LastChecked lies in the future, neither of which may be kept.
    WriteIni(QStringLiteral("[AutoUpdate]\nFrequency=7\nLastChecked=%1\nDontAskBefore=%2\n")
                 .arg(days(now.addDays(7)), days(now.addDays(2))));
    LoadSettings(FileName);
    EXPECT_EQ(Frequency, 0);
    // The replacement is 60 days before the load. The loader reads the clock a little after the
    // test did, hence the tolerance in seconds.
    EXPECT_LE(std::abs(LastChecked.secsTo(now.addDays(-60))), 5);
    // 62 days from the corrected LastChecked: not trusted either.
    EXPECT_LE(std::abs(DontAskBefore.secsTo(now.addDays(-60))), 5);

    WriteIni(QStringLiteral("[AutoUpdate]\nFrequency=-1\nLastChecked=%1\nDontAskBefore=%2\n")
                 .arg(days(now.addDays(-3)), days(now.addDays(20))));
    LoadSettings(FileName);
    EXPECT_EQ(Frequency, 0);
    EXPECT_LE(std::abs(LastChecked.secsTo(now.addDays(-3))), 1);
    // Twenty days ahead is 23 days from LastChecked, which is close enough to be kept.
    EXPECT_LE(std::abs(DontAskBefore.secsTo(now.addDays(20))), 1);

    // Whole days count: 31 days and 20 hours (room for a DST shift) is still within reach, 32 days is not.
    const QDateTime checked = now.addDays(-40);
    // The first date lies after LastChecked and the second before it, so the distance is tested in
    // both directions. The second is 72 days ago and must be replaced by 60 days ago.
    for (const auto &[dontAsk, kept] : {std::pair{checked.addDays(31).addSecs(20 * 3600), true},
                                        std::pair{checked.addDays(-32), false}}) {
        WriteIni(QStringLiteral("[AutoUpdate]\nLastChecked=%1\nDontAskBefore=%2\n").arg(days(checked), days(dontAsk)));
        LoadSettings(FileName);
        EXPECT_LE(std::abs(DontAskBefore.secsTo(kept ? dontAsk : now.addDays(-60))), 1) << kept;
    }
}

TEST_F(SettingsTest, OneChangedFlagIsStoredUnderItsOwnKey)
{
    WriteIni(QString());
    LoadSettings(FileName);
    ASSERT_TRUE(SaveSettings(FileName));
    // The first save writes the defaults and serves as the reference for every byte outside the
    // flag changed next.
    const QByteArray first = ZMTest::ReadFile(FileName);
    ApplyFilterLastAccLV2 = true;
    ASSERT_TRUE(SaveSettings(FileName));
    TZMIniFile ini(FileName);
    EXPECT_EQ(ini.ReadString(QStringLiteral("RightPane"), QStringLiteral("ApplyFilterLastAccLV2"), QString()), QStringLiteral("1"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("LeftPane"), QStringLiteral("ApplyFilterLastAccLV1"), QString()), QStringLiteral("0"));
    QByteArray second = ZMTest::ReadFile(FileName);
    // Puts the one flag back in the text. If the save had changed anything else, even the order of
    // keys, the bytes would still differ.
    second.replace("ApplyFilterLastAccLV2=1", "ApplyFilterLastAccLV2=0");
    EXPECT_EQ(second, first);
}

// Two processes of the program share the file: a save writes what this
// process changed since its load, so another process's newer values survive.
TEST_F(SettingsTest, SaveKeepsWhatAnotherProcessSavedMeanwhile)
{
    WriteIni(QString());
    LoadSettings(FileName);
    ASSERT_TRUE(SaveSettings(FileName));
    {
        // Writes to the file directly, so the globals of this process keep their old values, just
        // as when another process saves.
        TZMIniFile other(FileName); // the other process changes two settings
        other.WriteString(QStringLiteral("LeftPane"), QStringLiteral("SortOnLV1"), QStringLiteral("3"));
        other.WriteString(QStringLiteral("RightPane"), QStringLiteral("SortOnLV2"), QStringLiteral("5"));
        // This process still holds an empty path from its load and has not changed it, so its save
        // must not erase the new one.
        other.WriteString(QStringLiteral("RootPaths"), QStringLiteral("CheminLV1-1"), QStringLiteral("#4#0#1#0#0#0"));
        other.UpdateFile();
    }
    StyleLV1 = 2;  // changed here only
    SortOnLV2 = 1; // changed here too: this save is the last writer of that key
    ASSERT_TRUE(SaveSettings(FileName));

    // The checks go through a fresh load, because the merged result is in the file.
    LoadSettings(FileName);
    EXPECT_EQ(StyleLV1, 2);
    EXPECT_EQ(SortOnLV1, 3);
    EXPECT_EQ(SortOnLV2, 1);
    EXPECT_EQ(CheminLV1, QStringLiteral("#4#0#1#0#0#0"));
}

// The viewer process saves its page of the options while the main window
// runs; the window's save at exit keeps those values and still writes the
// lists it changed itself.
TEST_F(SettingsTest, SaveKeepsViewerPageSavedByAnotherProcess)
{
    // Gives the lists known contents at load time, so the save can tell which of them this process
    // has changed.
    WriteIni(QStringLiteral("[QuickView]\nForcedViewModeCnt=1\nForcedViewMode_0=*.txt|3\n"
                            "[Files]\nFileColor0=*.log\nFileColorValue0=255\n"));
    LoadSettings(FileName);
    ASSERT_EQ(ForcedViewModes, std::optional(QStringList{QStringLiteral("*.txt|3")}));
    {
        TZMIniFile viewer(FileName);
        viewer.WriteString(QStringLiteral("QuickView"), QStringLiteral("ForcedViewModeCnt"), QStringLiteral("2"));
        viewer.WriteString(QStringLiteral("QuickView"), QStringLiteral("ForcedViewMode_0"), QStringLiteral("*.md|5"));
        viewer.WriteString(QStringLiteral("QuickView"), QStringLiteral("ForcedViewMode_1"), QStringLiteral("*.txt|3"));
        viewer.WriteString(QStringLiteral("QuickView"), QStringLiteral("SumatraPDFDefaultDisplayMode"), QStringLiteral("2"));
        // Only the colour value changes here and the mask *.log stays, so a change inside a list
        // entry has to survive as well.
        viewer.WriteString(QStringLiteral("Files"), QStringLiteral("FileColorValue0"), QStringLiteral("65280"));
        viewer.UpdateFile();
    }
    // This changes a list the viewer did not touch. It has to be written without the window's
    // older copies of the other lists going with it.
    AddToFilterHistory(QStringLiteral("*.cpp")); // the window's own change
    ASSERT_TRUE(SaveSettings(FileName));

    LoadSettings(FileName);
    EXPECT_EQ(ForcedViewModes, std::optional(QStringList{QStringLiteral("*.md|5"), QStringLiteral("*.txt|3")}));
    EXPECT_EQ(SumatraPDFDefaultDisplayMode, 2);
    ASSERT_EQ(FileColors.size(), 1);
    EXPECT_EQ(FileColors.first().FileColor, TColor(65280));
    EXPECT_EQ(FilterHistory, QStringList{QStringLiteral("*.cpp")});
}

TEST_F(SettingsTest, SaveThatCannotWriteReportsWithoutRaising)
{
    // A plain file stands where the path needs a folder, so the settings file below it cannot be
    // created whatever the user's rights.
    const QString notAFolder = ZMTest::NewTempFolder(QStringLiteral("blocked")) + QStringLiteral("file");
    ASSERT_TRUE(ZMTest::WriteFile(notAFolder, "x"));
    // Starts as true, so the false expected below has to come from the call itself.
    bool saved = true;
    EXPECT_NO_THROW(saved = SaveSettings(notAFolder + QStringLiteral("/Zelmarosh.ini")));
    EXPECT_FALSE(saved);
}

// A fresh settings file, written out by hand rather than from the key table,
// so that a wrong key, section or default in the table shows up here.
TEST_F(SettingsTest, DefaultsAreSavedUnderTheirKeys)
{
    // Only keys and values are compared, not their order. The window size is 960 x 540 because the
    // default 1440 x 810 is stored divided by 1.5.
    const char *expected = R"([LeftPane]
StyleLV1=0
ThumbFlowLV1Visible=1
ColumnsWidthLV1=270;26;90;120;120;120;120;50;
AllWaysSameDirLV1=-1
AllWaysDirLV1=
SortOnLV1=0
SortOrderLV1=1
TreeVisibleLV1=0
TreeWidthLV1=136
ColOrderLV1=0123456
CurrentFilterNameLV1=*
CurrentFilterAttributesLV1=0
ApplyFilterFNLV1=1
ApplyFilterModLV1=0
ApplyFilterCreatLV1=0
ApplyFilterLastAccLV1=0
ApplyFilterAttributesLV1=0
[RightPane]
StyleLV2=0
ThumbFlowLV2Visible=0
ColumnsWidthLV2=270;26;90;120;120;120;120;50;
AllWaysSameDirLV2=-1
AllWaysDirLV2=
SortOnLV2=0
SortOrderLV2=1
TreeVisibleLV2=0
TreeWidthLV2=136
ColOrderLV2=0123456
CurrentFilterNameLV2=*
CurrentFilterAttributesLV2=0
ApplyFilterFNLV2=1
ApplyFilterModLV2=0
ApplyFilterCreatLV2=0
ApplyFilterLastAccLV2=0
ApplyFilterAttributesLV2=0
[Files]
ShowHiddenSystem=0
SortFolders=0
SortWithLogicalOrder=1
AlternateNames=0
CustomizeColors=1
HotTrackAndSingleClick=0
HotTrackTimeMS=400
ShowCheckBoxes=1
ShowRectangleMarquee=1
ThumbnailInInfotip=1
AutoShowInfotip=1
ShowListToolbar=1
CloudSyncRoots=
FilterString=
ContentStrings=
[General]
CentralToolBarVisible=1
FormatSize=0
PutInSysTray=0
PutInSysTrayOnClose=0
WinMaximized=1
WinTop=0
WinLeft=0
WinWidth=960
WinHeight=540
GridLine=0
UnderlineFolders=1
ShowColumnLastAccDate=0
ShowColumnCreationDate=0
ShowColumnAttributes=0
RunOnce=0
GUIFontUseSystem=1
BrowseTroughShell=1
SplitterPercent=50
LastTheme=Alien
ForceSharedOverlay=1
UseSystemForFileOperationsForVistaUp=0
ShowOldToolbars=0
ShowRibbonExpanded=1
Use64bitsContextMenu=1
DisplayAppBarWithBigIcons=0
DisplayFolderTabAtBottom=1
LanguageID=1033
[Colors]
UserColor=1
ImmersiveSkin=1
ColorBackground=-16777211
ColorTexte=-16777208
ColorSelection=-16777203
ColorBackgrSelection=-16777211
ColorCurrTexte=0
ColorCurrBckGrTexte=11382230
ColorCompressed=16711680
ColorOdd=12632256
SelectedBold=0
OddLine=1
[Thumbnails]
Size=100
IExtractPrior=0
ExtractForFolder=1
[AutoUpdate]
Frequency=0
GetNewsRSS=1
[Comparison]
ColorMissing=12303359
ColorModified=14540287
UseInternalDiffTool=1
PathOfExternalDiffTool=
ParamsOfExternalDiffTool=%1 %2
[QuickView]
SumatraPDFDefaultDisplayMode=0
OpenWithMode=0
[Editors]
Default=
)";
    // The load leaves LanguageID alone, so it is set here to give the saved file a known value.
    LanguageID = 1033;
    LoadSettings(FileName);
    ASSERT_TRUE(SaveSettings(FileName));
    TZMIniFile saved(FileName);
    QString section;
    QStringList expectedKeys;
    for (const QString &line : QString::fromLatin1(expected).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (line.startsWith(QLatin1Char('['))) {
            section = line.mid(1, line.size() - 2);
            continue;
        }
        const QString key = line.section(QLatin1Char('='), 0, 0);
        expectedKeys.append(section + QLatin1Char('/') + key.toLower());
        EXPECT_TRUE(saved.ValueExists(section, key)) << (section + QLatin1Char('/') + key).toStdString();
        // The "<missing>" fallback keeps an absent key apart from one stored empty, such as
        // CloudSyncRoots. The value is everything after the first equals sign.
        EXPECT_EQ(saved.ReadString(section, key, QStringLiteral("<missing>")), line.section(QLatin1Char('='), 1))
            << (section + QLatin1Char('/') + key).toStdString();
    }
    // Nothing else but the dates of loading.
    for (const QString &sec : saved.ReadSections())
        for (const QString &key : saved.ReadSection(sec)) {
            // Dates set at load time differ on every run, so they cannot be in the fixed text.
            // Column settings with "Date" in their name match too, but the list above already
            // covers them.
            const bool isDate = key.contains(QStringLiteral("Date")) || key == QLatin1String("LastChecked");
            EXPECT_TRUE(isDate || expectedKeys.contains(sec + QLatin1Char('/') + key.toLower()))
                << "unexpected " << (sec + QLatin1Char('/') + key).toStdString();
        }
}

// A damaged settings file is not read: it is kept beside as ".bad" (an earlier
// one is not overwritten), said once, and the settings are the defaults. The
// next save writes a clean file in its place.
TEST_F(SettingsTest, ADamagedFileIsKeptAsideAndSaidAndTheDefaultsAreUsed)
{
    // One file is damaged by NUL bytes, the other by its size: 2 << 20 is 2 MiB, above the 1024
    // KiB named in the notice. Both start with a readable colour, which must not be used.
    const QByteArray damaged[] = {
        "[Colors]\nColorBackground=255\n" + QByteArray(4096, '\0'),
        "[Colors]\nColorBackground=255\nA=" + QByteArray(2 << 20, 'x') + "\n",
    };
    const QString folder = QFileInfo(FileName).absolutePath() + u'/';
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        ASSERT_TRUE(ZMTest::WriteFile(FileName, damaged[run]));
        // Set to the very value in the damaged file, so the default seen afterwards proves that
        // the load reset it.
        ColorBackground = 255;
        LoadSettings(FileName);
        EXPECT_EQ(ColorBackground, static_cast<TColor>(0xFF000005)) << "the default, not the damaged file's value";
        // The second run meets a ".bad" file already there and has to move on to ".bad.2".
        const QString kept = run == 0 ? FileName + ".bad" : FileName + ".bad.2";
        EXPECT_EQ(ZMTest::ReadFile(kept), damaged[run]);
        // The damaged file is moved and not copied, so the next save starts without it.
        EXPECT_FALSE(QFile::exists(FileName));
        const QString notice = SettingsDamageNotice();
        EXPECT_TRUE(notice.contains(kept)) << notice.toStdString();
        EXPECT_TRUE(notice.contains(run == 0 ? "NUL" : "1024 KiB")) << notice.toStdString();
    }
    EXPECT_EQ(ZMTest::ReadFile(FileName + ".bad"), damaged[0]) << "the earlier damaged file is kept";
    ASSERT_TRUE(SaveSettings(FileName));
    EXPECT_EQ(int(TZMIniFile(FileName).Damage()), int(TZMIniDamage::None));
    // A sound file is read as it is, and nothing is said.
    LoadSettings(FileName);
    // The notice from the earlier load must be cleared by a load that finds nothing wrong.
    EXPECT_TRUE(SettingsDamageNotice().isEmpty());
    // The settings file and the two kept ones. Any leftover whose name starts the same way would
    // raise the count.
    EXPECT_EQ(QDir(folder).entryList({"Zelmarosh.ini*"}, QDir::Files).size(), 3);
}

// Settings saved on a full disk: the save says why, and the file keeps what it held.
TEST_F(SettingsTest, ASaveOnAFullDiskSaysWhyAndKeepsTheFile)
{
    WriteIni("[Colors]\nColorBackground=255\n");
    LoadSettings(FileName);
    const QByteArray before = ZMTest::ReadFile(FileName);
    // A value has to differ from the loaded one, so that the save has something to write.
    ColorBackground = 254;
    QString error;
    {
        // A file size limit of 0 bytes stands in for the full disk: writes fail with EFBIG, whose
        // text is looked for in the message. The block ends the limit before the later save.
        ZMTest::TFileSizeLimit full(0);
        ASSERT_TRUE(full.Set());
        EXPECT_FALSE(SaveSettings(FileName, &error));
    }
    EXPECT_EQ(ZMTest::ReadFile(FileName), before);
    EXPECT_TRUE(error.contains(ZMPathForDisplay(FileName))) << error.toStdString();
    EXPECT_TRUE(error.contains(QString::fromLocal8Bit(strerror(EFBIG)))) << error.toStdString();
    // The same save works once the limit is gone, so the failed one must not have marked the
    // change as written.
    ASSERT_TRUE(SaveSettings(FileName, &error));
    LoadSettings(FileName);
    EXPECT_EQ(ColorBackground, static_cast<TColor>(254));
}
