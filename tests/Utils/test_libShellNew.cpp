/*
 * Checks the "new item" types read from a templates folder, the combo box and menu filled from
 * them, and the creation of files, folders and shortcuts. A choice is either one of the ZMNew
 * constants or an index into ShellNewTypes(), and the same number travels from the combo box or
 * menu to CreateShellNewItem. With the templates set up here, 0 is Budget and 1 is Text Document,
 * so the tests that pass 1 call UseTemplates first.
 */
#include "Utils/libShellNew.h"
#include "UtilsUI/libShellNewMenus.h"

#include "Utils/libShellLink.h"
#include "platform/ShellFolder.h"
#include "platform/uPathBytes.h"
#include "platform/uPosixFiles.h"
#include "platform/uXdgDirs.h"
#include "platform/uZMRemoval.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <gtest/gtest.h>
#include <zmTestEnv.h>

namespace {
// Points the templates folder at a fixture of two templates before the first scan.
QString UseTemplates()
{
    const QString templates = ZMTest::NewTempFolder(QStringLiteral("Templates"));
    ZMTest::WriteFile(templates + QStringLiteral("Text Document.txt"), "template text\n");
    ZMTest::WriteFile(templates + QStringLiteral("Budget.ods"), "PK-not-really");
    // The hidden file and the subfolder must not become types: of the four entries only two count.
    ZMTest::WriteFile(templates + QStringLiteral(".hidden.txt"), "no");
    QDir().mkpath(templates + QStringLiteral("sub"));
    SetXdgUserDirsOverride(QHash<QString, QString>{{QStringLiteral("TEMPLATES"), templates}});
    return templates;
}
} // namespace

TEST(ShellNew, TypesComeFromTheTemplatesFolder)
{
    const QString templates = UseTemplates();
    const QList<TFileNew> &types = ShellNewTypes();
    // Also guards the indexing below. The types come sorted by name, as Budget is first although
    // it was written second.
    ASSERT_EQ(types.size(), 2);
    EXPECT_EQ(types[0].FileType, QStringLiteral("Budget"));
    EXPECT_EQ(types[0].Extension, QStringLiteral(".ods"));
    EXPECT_EQ(types[1].CreationMedium, templates + QStringLiteral("Text Document.txt"));

    QComboBox combo;
    FillNewItemCombo(&combo);
    // Three fixed choices and two templates make five rows. Row 4 is thus the second template, and
    // its data holds the template index 1, not the row number.
    ASSERT_EQ(combo.count(), 5);
    EXPECT_EQ(combo.itemText(0), QStringLiteral("Simple file"));
    EXPECT_EQ(combo.itemText(1), QStringLiteral("Folder"));
    EXPECT_EQ(combo.itemText(2), QStringLiteral("Shortcut"));
    EXPECT_EQ(combo.itemText(4), QStringLiteral("Text Document [.txt]"));
    EXPECT_EQ(combo.itemData(4).toInt(), 1);

    QMenu menu;
    QList<int> chosen;
    FillNewItemSubmenu(&menu, [&](int choice) { chosen << choice; });
    const QList<QAction *> actions = menu.actions();
    // The menu has a separator between the fixed choices and the templates, so it holds six
    // actions and the second template is action 5, one further than in the combo box.
    ASSERT_EQ(actions.size(), 6);
    EXPECT_TRUE(actions[3]->isSeparator());
    EXPECT_EQ(actions[3]->data().toInt(), ZMNewSeparatorTag);
    actions[0]->trigger();
    actions[5]->trigger();
    EXPECT_EQ(chosen, (QList<int>{ZMNewSimpleFile, 1}));
}

TEST(ShellNew, CreatesUnderFreeNamesAndNeverOverwrites)
{
    UseTemplates();
    const QString folder = ZMTest::NewTempFolder(QStringLiteral("target"));
    // Occupies the default name, so the copy has to move on to "(2)", which is placed before the
    // extension.
    ZMTest::WriteFile(folder + QStringLiteral("New Text Document.txt"), "mine");
    QString path;
    ASSERT_TRUE(CreateShellNewItem(nullptr, 1, folder, path));
    EXPECT_EQ(path, folder + QStringLiteral("New Text Document (2).txt"));
    EXPECT_EQ(ZMTest::ReadFile(path), "template text\n");
    EXPECT_EQ(ZMTest::ReadFile(folder + QStringLiteral("New Text Document.txt")), "mine");

    ASSERT_TRUE(CreateShellNewItem(nullptr, ZMNewSimpleFile, folder, path));
    EXPECT_EQ(path, folder + QStringLiteral("New File"));
    EXPECT_EQ(QFileInfo(path).size(), 0);
    ASSERT_TRUE(CreateShellNewItem(nullptr, ZMNewSimpleFile, folder, path));
    EXPECT_EQ(path, folder + QStringLiteral("New File (2)"));

    // A given name is used as it stands, without the "New" that default names start with.
    ASSERT_TRUE(CreateShellNewItem(nullptr, ZMNewFolder, folder, path, QStringLiteral("Photos")));
    EXPECT_TRUE(QFileInfo(path).isDir());
    EXPECT_EQ(path, folder + QStringLiteral("Photos"));

    // A dangling symlink holds its name too.
    QFile::link(folder + QStringLiteral("nowhere"), folder + QStringLiteral("Report.txt"));
    ASSERT_TRUE(CreateShellNewItem(nullptr, 1, folder, path, QStringLiteral("Report")));
    EXPECT_EQ(path, folder + QStringLiteral("Report (2).txt"));
}

TEST(ShellNew, CreatesInAFolderNamedInBytesThatAreNotUtf8)
{
    UseTemplates();
    // The folder name is joined as bytes and then turned into a path, because E9 and E0 followed
    // by these letters are not valid UTF-8 and could not be written as ordinary text.
    const QString folder = ZMPathFromBytes(ZMPathToBytes(ZMTest::NewTempFolder(QStringLiteral("target"))) + "d\xe9j\xe0/");
    ASSERT_TRUE(ZMPosix::MakeFolder(folder));
    QString file, sub, copy;
    ASSERT_TRUE(CreateShellNewItem(nullptr, ZMNewSimpleFile, folder, file));
    ASSERT_TRUE(CreateShellNewItem(nullptr, ZMNewFolder, folder, sub));
    ASSERT_TRUE(CreateShellNewItem(nullptr, 1, folder, copy));
    EXPECT_TRUE(ZMPosix::IsRegularFile(file));
    EXPECT_TRUE(ZMPosix::IsFolder(sub));
    // The 14 bytes are "template text" with 13 characters and the line break, so the content was
    // copied and not just the name made.
    EXPECT_EQ(ZMPosix::EntryStat(copy)->Size, 14);
    EXPECT_TRUE(file.startsWith(folder) && sub.startsWith(folder) && copy.startsWith(folder));
    EXPECT_TRUE(RemoveTreeNoFollow(folder)); // the sandbox's clean-up reads names as UTF-8
}

TEST(ShellNew, FailuresCreateNothingAndSaySo)
{
    const QString folder = ZMTest::NewTempFolder(QStringLiteral("fail"));
    // Built by hand because a scan of the folder lists only templates that exist; this one stands
    // for a template that has vanished since.
    TFileNew missing;
    missing.Extension = QStringLiteral(".odt");
    missing.FileType = QStringLiteral("Letter");
    missing.CreationMode = cmFileName;
    missing.CreationMedium = folder + QStringLiteral("no-such-template.odt");
    QString path = QStringLiteral("stale"), error;
    EXPECT_FALSE(CreateShellNewItemOfType(nullptr, missing, folder, path, QString(), &error));
    EXPECT_TRUE(path.isEmpty());
    EXPECT_FALSE(error.isEmpty());
    // This is the default name the item would have had; the failed copy must not leave an empty
    // file under it.
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("New Letter.odt")));

    // The parent folders are missing and must not be created along the way.
    EXPECT_FALSE(CreateShellNewItem(nullptr, ZMNewSimpleFile, folder + QStringLiteral("no/such/"), path, QString(), QString(), &error));
    EXPECT_TRUE(path.isEmpty());
    EXPECT_FALSE(CreateShellNewItem(nullptr, ZMNewShortcut, folder, path, QString(), QString(), &error)) << "no target";
}

TEST(ShellNew, ShortcutChoiceLinksToTheTarget)
{
    const QString folder = ZMTest::NewTempFolder(QStringLiteral("newlink"));
    ZMTest::WriteFile(folder + QStringLiteral("data.bin"), "x");
    QString path;
    // Without a given name the link takes that of its target. As data.bin already lies in this
    // folder, the result is "data (2).bin".
    ASSERT_TRUE(CreateShellNewItem(nullptr, ZMNewShortcut, folder, path, QString(), folder + QStringLiteral("data.bin")));
    EXPECT_EQ(path, folder + QStringLiteral("data (2).bin"));
    EXPECT_EQ(GetShellLinkTarget(path), folder + QStringLiteral("data.bin"));

    // A virtual target is written as a desktop file, so the given name "Bin" gains the ending
    // ".desktop".
    ASSERT_TRUE(CreateShellNewItem(nullptr, ZMNewShortcut, folder, path, QStringLiteral("Bin"), VirtualParsingName(ShellGuids::Trash)));
    EXPECT_EQ(path, folder + QStringLiteral("Bin.desktop"));
    EXPECT_EQ(GetShellLinkTargetParsingName(path), VirtualParsingName(ShellGuids::Trash));
}
