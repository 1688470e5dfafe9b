/*
 * Exercises the table of interface texts that the whole process shares: built-in texts, overrides
 * from language files, the choice made at startup and the update of a dialog that is already open.
 * Since there is one instance, each test leaves the built-in texts in force at its end, and files
 * once registered remain known to later tests. Two further checks read the built-in files for keys
 * written twice and test the reading direction by language identifier.
 */
#include "lang/uLang.h"
#include "lang/uLangDirection.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

TEST(LanguageTable, BuiltinTextsAndOverrides)
{
    auto &table = TZMLanguageTable::Instance();
    EXPECT_EQ(ZMText("ZMTitle"), QStringLiteral("Zelmarosh"));
    // An unknown key comes back as its own text, so a missing entry shows up in the window instead
    // of leaving it blank.
    EXPECT_EQ(ZMText("ZMNoSuchKeyAnywhere"), QStringLiteral("ZMNoSuchKeyAnywhere"));

    QSignalSpy changed(&table, &TZMLanguageTable::LanguageChanged);
    // The doubled backslashes put the characters \r\n into the value as a file would hold them,
    // and the parser turns them into a real line break. The true line breaks end the entries, and
    // the line starting with a semicolon is skipped.
    table.SetLanguageTexts(TZMLanguageTable::ParseLngText(QStringLiteral("[Texts]\r\nZMTitle=Titel\\r\\nzwei\r\n; note\r\n")));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(ZMText("ZMTitle"), QStringLiteral("Titel\r\nzwei"));
    table.ResetToBuiltin();
    EXPECT_EQ(ZMText("ZMTitle"), QStringLiteral("Zelmarosh"));
}

// A name fills the place holder a translation writes, "%s" or "%1", and
// keeps its own "%1" or "%s" as typed.
TEST(LanguageTable, TextWithNameFillsEitherPlaceHolderOnce)
{
    auto &table = TZMLanguageTable::Instance();
    // Rows three and four have a place holder of the other kind inside the name. Filling "%s" and
    // then "%1" one after the other would damage "50%1 off.txt".
    const struct
    {
        const char *Text, *Name, *Expected;
    } cases[] = {
        {"%s\r\nalready exists!", "a.txt", "a.txt\r\nalready exists!"},
        {"%1 already exists!", "a.txt", "a.txt already exists!"},
        {"Replace %s?", "50%1 off.txt", "Replace 50%1 off.txt?"},
        {"Replace %1?", "x%s.txt", "Replace x%s.txt?"},
        {"No place holder", "a.txt", "No place holder"},
    };
    for (const auto &c : cases) {
        // The key exists only through this call, and each call replaces the text of the row
        // before.
        table.SetLanguageTexts({{QStringLiteral("ZMTestNamed"), QString::fromUtf8(c.Text)}});
        EXPECT_EQ(ZMTextWithName("ZMTestNamed", QString::fromUtf8(c.Name)), QString::fromUtf8(c.Expected)) << c.Text;
    }
    table.ResetToBuiltin();
    // The built-in collision question is filled whole.
    EXPECT_FALSE(ZMTextWithName("ZMOpsTrdErrCreateCollision", QStringLiteral("x")).contains(u'%'));
}

#include "UtilsUI/uTaskDialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTimer>
#include <zmTestEnv.h>

namespace {
// Writes a small language file and returns its path. The folder must end with a slash, as the name
// is simply appended to it.
QString WriteLng(const QString &folder, const QString &name, int id, const QString &texts)
{
    const QString path = folder + name;
    // The identifier fills both "%1" places, giving ID=1036 and Name=Lang1036. The texts go in
    // last, so a place holder inside them is not filled by the identifier.
    ZMTest::WriteFile(path, QStringLiteral("; test language\n[Language]\nID=%1\nName=Lang%1\n[Texts]\n%2")
                                .arg(id).arg(texts).toUtf8());
    return path;
}
} // namespace

// Only the first of the three files counts: the second has no language header, and the third has
// one but not the .lng extension.
TEST(LanguageTable, RegistersAndSelectsLanguageFiles)
{
    auto &table = TZMLanguageTable::Instance();
    const QString folder = ZMTest::NewTempFolder(QStringLiteral("lang"));
    WriteLng(folder, QStringLiteral("French.lng"), 1036, QStringLiteral("ZMTitle=Titre\nZMTaskBtnYes=&Oui\n"));
    ZMTest::WriteFile(folder + QStringLiteral("NoHeader.lng"), "ZMTitle=Nothing\n");
    ZMTest::WriteFile(folder + QStringLiteral("other.txt"), "[Language]\nID=1031\n");
    EXPECT_EQ(table.RegisterLanguageFiles(folder), 1);

    QSignalSpy changed(&table, &TZMLanguageTable::LanguageChanged);
    EXPECT_TRUE(table.SelectLanguage(1036));
    EXPECT_EQ(table.CurrentLanguageID(), 1036);
    EXPECT_EQ(ZMText("ZMTitle"), QStringLiteral("Titre"));
    EXPECT_EQ(ZMText("ZMTaskBtnNo"), QStringLiteral("&No")) << "keys missing from the file stay English";
    EXPECT_FALSE(table.HasKey(QStringLiteral("ID"))) << "header keys are not texts";

    // A language without a file leaves the built-in texts in force.
    EXPECT_FALSE(table.SelectLanguage(1041));
    EXPECT_EQ(table.CurrentLanguageID(), 0);
    EXPECT_EQ(ZMText("ZMTitle"), QStringLiteral("Zelmarosh"));
    // One signal for the switch to French and one for the return to the built-in texts, which is
    // announced although SelectLanguage returned false.
    EXPECT_EQ(changed.count(), 2);
}

// The order of preference is the language named by the installer, then the configured identifier,
// then the built-in texts.
TEST(LanguageTable, StartupPrefersInstallerChoiceAndDeletesItsFile)
{
    auto &table = TZMLanguageTable::Instance();
    const QString folder = ZMTest::NewTempFolder(QStringLiteral("startup"));
    WriteLng(folder, QStringLiteral("de.lng"), 1031, QStringLiteral("ZMTitle=Deutsch\n"));
    // Italian: the French file another test registered stays registered in this process.
    WriteLng(folder, QStringLiteral("it.lng"), 1040, QStringLiteral("ZMTitle=Italiano\n"));
    const QString installer = folder + QStringLiteral("Installer.ini");

    struct Case { QByteArray installerIni; int configured; int expectedID; const char *expectedTitle; };
    // German wins over the configured 1040, while the unknown name in the next row falls back to
    // it. In the last row Italian is still in force from before and must give way to the built-in
    // texts.
    const Case cases[] = {
        {"[General]\nLanguageName=German\n", 1040, 1031, "Deutsch"},
        {"[General]\nLanguageName=Klingon\n", 1040, 1040, "Italiano"},
        {{}, 1040, 1040, "Italiano"},
        {{}, 1049, 0, "Zelmarosh"}, // no Russian file: English built-in texts
    };
    for (const Case &c : cases) {
        // An empty entry stands for a start without an installer file.
        if (!c.installerIni.isEmpty())
            ZMTest::WriteFile(installer, c.installerIni);
        EXPECT_EQ(SelectStartupLanguage(installer, folder, c.configured), c.expectedID);
        EXPECT_EQ(ZMText("ZMTitle"), QString::fromUtf8(c.expectedTitle));
        // The file goes even when its language name is unknown, so it influences a single start
        // only.
        EXPECT_FALSE(QFile::exists(installer));
    }
    EXPECT_EQ(InstallerLanguageNameToID(QStringLiteral("french")), 0) << "names compare case-sensitively";
    table.ResetToBuiltin();
}

// The texts must change on the existing buttons: the pointer fetched before the switch is used
// again afterwards, and no events are processed in between.
TEST(LanguageTable, LanguageFileSwitchesTextsOfAnOpenDialog)
{
    auto &table = TZMLanguageTable::Instance();
    // The first comparison expects the English text, whatever an earlier test left behind.
    table.ResetToBuiltin();
    const QString folder = ZMTest::NewTempFolder(QStringLiteral("switch"));
    const QString file = WriteLng(folder, QStringLiteral("nl.lng"), 1043, QStringLiteral("ZMTaskBtnYes=&Ja\nZMTaskBtnNo=&Nee\n"));

    TTaskDialog desc;
    desc.BodyText = QStringLiteral("Keep the file?");
    TTaskDialogOptions options;
    options.Buttons = CommonButton(cbYes) | CommonButton(cbNo);
    TZMTaskDialogForm form(desc, options);
    form.show();
    // The buttons are found by object name, btn6 being Yes and btn7 No in this dialog.
    auto *yes = form.findChild<QAbstractButton *>(QStringLiteral("btn6"));
    ASSERT_NE(yes, nullptr);
    EXPECT_EQ(yes->text(), QStringLiteral("&Yes"));

    ASSERT_TRUE(table.LoadLanguageFile(file));
    EXPECT_EQ(yes->text(), QStringLiteral("&Ja"));
    EXPECT_EQ(form.findChild<QAbstractButton *>(QStringLiteral("btn7"))->text(), QStringLiteral("&Nee"));
    table.ResetToBuiltin();
    EXPECT_EQ(yes->text(), QStringLiteral("&Yes"));
}

// The built-in files are merged into one table where a later key silently
// replaces an earlier one: a key written twice would show one window the
// text (or place holder) another window wrote for itself.
TEST(LanguageTable, BuiltinFilesDefineEachKeyOnce)
{
    const QDir folder(QStringLiteral(ZM_BUILTIN_LNG_DIR));
    const QStringList files = folder.entryList({QStringLiteral("*.lng")}, QDir::Files, QDir::Name);
    // Without files the loop below would find no duplicates and the test would pass without having
    // checked anything.
    ASSERT_FALSE(files.isEmpty()) << ZM_BUILTIN_LNG_DIR;
    // Maps each key to the file and line where it was first seen, for the failure message.
    QHash<QString, QString> definedAt;
    for (const QString &name : files) {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QString here = QStringLiteral("%1:%2").arg(name).arg(i + 1);
            // Each line is parsed by itself, because parsing a whole file would already merge a
            // key that it defines twice.
            for (const QString &key : TZMLanguageTable::ParseLngText(lines[i]).keys()) {
                const auto first = definedAt.constFind(key);
                if (first == definedAt.constEnd())
                    definedAt.insert(key, here);
                else
                    ADD_FAILURE() << key.toStdString() << " is defined in " << first->toStdString() << " and in "
                                  << here.toStdString();
            }
        }
    }
    // Guards against a parser that returns nothing for single lines, which would also yield no
    // duplicates.
    EXPECT_TRUE(definedAt.contains(QStringLiteral("ZMTitle"))) << "the files were read as key lines";
}

// The reading direction of a language file's language, from its identifier.
TEST(LanguageTable, RightToLeftLanguagesAreKnownByTheirIdentifier)
{
    // 1025 and 2049 are both Arabic: their low ten bits, which hold the primary language in a
    // Windows identifier, are 1 in each. 2052 has 4 there and reads left to right, as do 0 and -1,
    // which name no language.
    const struct
    {
        int id;
        bool rightToLeft;
    } cases[] = {{1025, true},  {2049, true},  {1037, true},  {1065, true}, {1056, true}, {1033, false},
                 {1036, false}, {2052, false}, {1049, false}, {0, false},   {-1, false}};
    for (const auto &c : cases)
        EXPECT_EQ(LanguageReadsRightToLeft(c.id), c.rightToLeft) << c.id;
}
