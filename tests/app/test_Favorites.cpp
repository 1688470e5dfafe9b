/*
 * Checks a favourites list from its stored text up to the main window. The lowest tests split
 * item-ID text into ini keys and load, change and save a list, the next ones drive the manager
 * dialog over such a list, and the last ones start whole windows that read the program's own
 * favourites file. Questions that would stop a test are answered beforehand through remembered
 * choices, so a choice has to be written before the call that may ask. The fixture gives each test
 * a fresh ini path and removes the program's favourites file, so a test that needs content writes
 * it first.
 */
#include "zmMainWindowFixture.h"

#include "app/frmFavorites.h"
#include "app/uAppBarHost.h"
#include "app/uFavoritesBar.h"
#include "app/uZMFavList.h"
#include "Utils/uImageLists.h"
#include "UtilsUI/uTaskDialog.h"
#include "Utils/uUserQuestions.h"
#include "platform/IconRegistry.h"
#include "lang/uLang.h"
#include "platform/TZMIniFile.h"

#include <QAction>
#include <QPushButton>
#include <QApplication>
#include <QLocale>
#include <QTimer>
#include <QLineEdit>
#include <QToolBar>
#include <QTreeWidget>

namespace {

class Favorites : public TMainWindowFixture
{
protected:
    void SetUp() override
    {
        TMainWindowFixture::SetUp();
        FIni = ZMTest::NewTempFolder(QStringLiteral("fav")) + QStringLiteral("ZMFavorites.ini");
        // Window tests read this file rather than FIni. With it gone, a window begins as on a
        // first start unless the test writes the file itself.
        QFile::remove(FavoritesIniPath());
        // Tests that run into a taken alias overwrite this with mrYes or mrNo just before the
        // call, so each outcome is set where it is checked.
        WriteRememberedChoice(QStringLiteral("Fav_CreateCollision"), -1);
        // Lets RemoveFavorite go through in the manager test, where nobody is there to confirm.
        WriteRememberedChoice(QStringLiteral("Fav_ConfirmRemoveItem"), mrOk);
    }

    // "Alias=Path" of each favourite, in list order.
    static QStringList Entries(const TZMFavList &list)
    {
        // Paths come out of the list without a closing separator. FLeft and FRight carry one,
        // hence the chopped(1) in the expected values, while FLeft + "sub" has none and is
        // compared as it is.
        QStringList entries;
        for (int i = 0; i < list.Count(); ++i)
            entries << list.GetAlias(i) + u'=' + list.GetPath(i);
        return entries;
    }

    void WriteIni(const QByteArray &body) { ZMTest::WriteFile(FIni, body); }
    // The text form an item ID has in the ini file, for building file bodies by hand.
    static QString Text(const QString &path) { return PIDLToString(PathToPIDL(path)); }

    QString FIni;
};

} // namespace

// Text longer than 1024 characters is spread over keys numbered from 1. A length of 1024 still
// fits PIDL0-1 alone with no empty second piece, 1025 gives PIDL0-1 with 1024 characters and
// PIDL0-2 with one, and 2049 gives three pieces.
TEST_F(Favorites, ItemIdTextIsStoredInPiecesOf1024)
{
    struct TCase { int Length; int Pieces; };
    for (const TCase c : {TCase{1, 1}, TCase{1024, 1}, TCase{1025, 2}, TCase{2049, 3}}) {
        const QString text(c.Length, u'7');
        {
            // The writer lives in its own block, so the checks below read through a second object
            // what UpdateFile put on disk, not what the first one still holds.
            TZMIniFile ini(FIni);
            // All cases share one file and section, and the key count is only exact if the pieces
            // of the case before are gone.
            ini.EraseSection(QStringLiteral("S"));
            WritePIDLPieces(ini, QStringLiteral("S"), 0, text);
            ini.UpdateFile();
        }
        TZMIniFile ini(FIni);
        EXPECT_EQ(ini.ReadSection(QStringLiteral("S")).size(), c.Pieces) << c.Length;
        // The last piece holds what the full ones leave over: for 2049 that is 2049 - 2 * 1024 = 1
        // character, under PIDL0-3.
        EXPECT_EQ(ini.ReadString(QStringLiteral("S"), QStringLiteral("PIDL0-%1").arg(c.Pieces), QString()).size(),
                  c.Length - (c.Pieces - 1) * 1024);
        EXPECT_EQ(ReadPIDLPieces(ini, QStringLiteral("S"), 0), text);
    }
}

TEST_F(Favorites, SectionsLoadAsTheUserLeftThem)
{
    const QString a = FLeft, b = FRight, sub = FLeft + QStringLiteral("sub");
    struct TCase { QByteArray Body; QStringList Expected; bool Visible; };
    const TCase cases[] = {
        // A gap at index 1 ends the list; a missing Visible means shown.
        {"[Favorites]\nPIDL0-1=" + Text(a).toUtf8() + "\nAlias0=A\nPIDL2-1=" + Text(b).toUtf8() + "\nAlias2=B\n",
         {QStringLiteral("A=") + a.chopped(1)}, true},
        // A bad item-ID text is skipped, the ones after it still load; an empty alias is the folder's name.
        {"[Favorites]\nVisible=0\nPIDL0-1=#12#x#0\nAlias0=Bad\nPIDL1-1=" + Text(sub).toUtf8() + "\nAlias1=\nComment1=c\n",
         {QStringLiteral("sub=") + sub}, false},
        // An existing empty file: no favourites and no defaults.
        {"", {}, true},
    };
    for (const TCase &c : cases) {
        // An empty body still creates the file, which is what sets the third case apart from a
        // missing file, where defaults are given.
        WriteIni(c.Body);
        TZMFavList list;
        list.LoadFromIni(FIni, QStringLiteral("Favorites"));
        EXPECT_EQ(Entries(list), c.Expected) << c.Body.toStdString();
        EXPECT_EQ(list.Visible, c.Visible);
    }
}

TEST_F(Favorites, AMissingFileGivesTheDefaultsThatExist)
{
    const QString docs = QDir::homePath() + QStringLiteral("/My Docs");
    QDir().mkpath(docs);
    // Only the documents entry yields a favourite: its folder was made just above, the music entry
    // points at the home folder itself, and the videos folder does not exist. With the Desktop
    // that makes two.
    ZMTest::WriteFile(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/user-dirs.dirs"),
                      "XDG_DOCUMENTS_DIR=\"$HOME/My Docs\"\nXDG_MUSIC_DIR=\"$HOME\"\nXDG_VIDEOS_DIR=\"$HOME/none\"\n");
    TZMFavList list;
    list.LoadFromIni(FIni + QStringLiteral(".missing"), QStringLiteral("Favorites"));
    ASSERT_EQ(list.Count(), 2) << Entries(list).join(u'|').toStdString();
    EXPECT_TRUE(list.GetPIDL(0).IsDesktop());
    EXPECT_EQ(list.GetPath(1), docs);
}

TEST_F(Favorites, AliasesCollideWithoutRegardToCase)
{
    TZMFavList list;
    ASSERT_TRUE(list.AddFav(PathToPIDL(FLeft), QStringLiteral("one"), QStringLiteral("Work")));
    WriteRememberedChoice(QStringLiteral("Fav_CreateCollision"), mrNo);
    // Answering No makes AddFav return false and leaves the first entry as it was, with its own
    // spelling of the alias.
    EXPECT_FALSE(list.AddFav(PathToPIDL(FRight), QString(), QStringLiteral("WORK")));
    EXPECT_EQ(Entries(list), QStringList{QStringLiteral("Work=") + FLeft.chopped(1)});
    WriteRememberedChoice(QStringLiteral("Fav_CreateCollision"), mrYes);
    // Answering Yes drops the entry that held the alias and adds the new one, so the count stays
    // at one and the new spelling wins.
    EXPECT_TRUE(list.AddFav(PathToPIDL(FRight), QString(), QStringLiteral("WORK")));
    EXPECT_EQ(Entries(list), QStringList{QStringLiteral("WORK=") + FRight.chopped(1)});

    // An empty alias is ignored and the old one stays, whereas an empty comment, set further down,
    // does clear the comment.
    list.SetAlias(0, QString());
    list.SetComment(0, QStringLiteral("note"));
    EXPECT_EQ(list.GetAlias(0), QStringLiteral("WORK"));
    EXPECT_EQ(list.GetHint(0), QStringLiteral("WORK - note (%1)").arg(FRight.chopped(1)));
    list.SetComment(0, QString());
    EXPECT_EQ(list.GetComment(0), QString());
    // A virtual folder's hint names it by its display name.
    list.AddFav(PIDLMyComputer, QStringLiteral("c"), QStringLiteral("PC"));
    EXPECT_EQ(list.GetHint(1), QStringLiteral("PC - c (%1)").arg(GetPIDLDisplayName(PIDLMyComputer)));
    // An index past the end is treated in two ways: deleting throws, while asking for a path just
    // gives an empty string.
    EXPECT_THROW(list.DeleteFavItem(5), std::out_of_range);
    EXPECT_TRUE(list.GetPath(5).isEmpty());
}

TEST_F(Favorites, SavingKeepsOnlyTheCurrentItemsAndReportsFailure)
{
    TZMFavList list;
    for (const QString &path : {FLeft, FRight, FLeft + QStringLiteral("sub")})
        list.AddFav(PathToPIDL(path), QStringLiteral("comment"), QString());
    ASSERT_TRUE(list.SaveToIni(FIni, QStringLiteral("Favorites")));
    // Index 2 goes first, then FLeft by its path, which matches although it ends in a separator.
    // FRight is left and moves to index 0.
    list.DeleteFavItem(2);
    list.DeleteFavItemByPath(FLeft);
    ASSERT_TRUE(list.SaveToIni(FIni, QStringLiteral("Favorites")));
    TZMIniFile ini(FIni);
    QStringList keys = ini.ReadSection(QStringLiteral("Favorites"));
    keys.sort();
    // The first save wrote keys for three items. None with index 1 or 2 may survive the second
    // save, or a later load would bring removed favourites back.
    EXPECT_EQ(keys, (QStringList{"Alias0", "Comment0", "PIDL0-1", "Visible"}));
    TZMFavList again;
    again.LoadFromIni(FIni, QStringLiteral("Favorites"));
    EXPECT_EQ(Entries(again), Entries(list));

    QString error;
    // A folder standing at the target path makes the write fail, which is how the error text gets
    // filled.
    QDir().mkpath(FIni + QStringLiteral(".dir"));
    EXPECT_FALSE(list.SaveToIni(FIni + QStringLiteral(".dir"), QStringLiteral("Favorites"), &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(Favorites, ManagerEditsRemovesAndListsSystemFolders)
{
    TZMFavList list;
    list.AddFav(PathToPIDL(FLeft), QString(), QStringLiteral("Alpha"));
    list.AddFav(PathToPIDL(FRight), QString(), QStringLiteral("Beta"));
    list.AddFav(PathToPIDL(FLeft + QStringLiteral("sub")), QString(), QStringLiteral("Gamma"));
    // Counts the manager's change callbacks. Two edits and one removal must give 3, so the edit
    // that also drops Alpha reports once, not twice.
    int changes = 0;
    // The manager works on the caller's list itself, as the checks on it below show, so the list
    // is declared first and outlives the manager.
    TfrmFavorites manager(list, [&] { ++changes; });

    // Renaming Gamma to Alpha's alias, answered Yes: Alpha goes, Gamma (now index 1) takes it.
    WriteRememberedChoice(QStringLiteral("Fav_CreateCollision"), mrYes);
    // Alias and comment are trimmed before use: " alpha " is compared as "alpha" and so meets
    // Alpha.
    ASSERT_TRUE(manager.EditFavorite(2, QStringLiteral(" alpha "), QStringLiteral(" c ")));
    EXPECT_EQ(Entries(list), (QStringList{QStringLiteral("Beta=") + FRight.chopped(1),
                                          QStringLiteral("alpha=") + FLeft + QStringLiteral("sub")}));
    EXPECT_EQ(list.GetComment(1), QStringLiteral("c"));
    // An empty alias becomes the last part of the path.
    ASSERT_TRUE(manager.EditFavorite(0, QString(), QString()));
    // The separator is cut off first because QFileInfo gives an empty file name for a path that
    // ends in one.
    EXPECT_EQ(list.GetAlias(0), QFileInfo(FRight.chopped(1)).fileName());
    ASSERT_TRUE(manager.RemoveFavorite(1));
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(changes, 3);

    // The user group shows the list as it is now; groups and system rows cannot be edited.
    QTreeWidget *tree = manager.List();
    // Top-level row 0 is the system group and row 1 the user's favourites.
    QTreeWidgetItem *user = tree->topLevelItem(1);
    EXPECT_EQ(user->childCount(), 1);
    auto *edit = manager.findChild<QPushButton *>(QStringLiteral("bbEditItem"));
    tree->setCurrentItem(user->child(0));
    EXPECT_TRUE(edit->isEnabled());
    tree->setCurrentItem(user);
    EXPECT_FALSE(edit->isEnabled());
    tree->topLevelItem(0)->setExpanded(true);
    ASSERT_GT(tree->topLevelItem(0)->childCount(), 0);
    tree->setCurrentItem(tree->topLevelItem(0)->child(0));
    EXPECT_FALSE(edit->isEnabled());
    EXPECT_TRUE(manager.findChild<QPushButton *>(QStringLiteral("bbOpen"))->isEnabled());

    QStringList paths;
    for (const auto &folder : TfrmFavorites::SystemFolders())
        paths << folder.Path;
    // A set drops duplicates, so the sizes match only if no path is listed twice.
    EXPECT_EQ(paths.size(), QSet<QString>(paths.begin(), paths.end()).size()) << "each path once";
    EXPECT_TRUE(paths.contains(QDir::tempPath()));
}

// Editing a favourite's alias to nothing keeps the last part of its path:
// the summary the user agrees to names that alias, not an empty one.
TEST_F(Favorites, EditSummaryNamesTheAliasThatIsKept)
{
    // Stands in for the message box: it keeps each text shown and agrees at once, so the edit runs
    // to its end and the summary can be read afterwards.
    struct TRecorder final : TZMUserQuestions
    {
        QStringList Texts;
        int MessageBox(const QString &text, const QString &, unsigned) override
        {
            Texts << text;
            return IDOK;
        }
    } questions;
    TZMUserQuestions *const registered = UserQuestions();
    // The recorder is a local object, so the earlier handler must be put back before the test
    // returns. No ASSERT stands between the two calls, since one that failed would return early
    // and leave a dangling pointer registered.
    SetUserQuestions(&questions);
    TZMFavList list;
    list.AddFav(PathToPIDL(FLeft + QStringLiteral("sub")), QStringLiteral("note"), QStringLiteral("Gamma"));
    TfrmFavorites manager(list, [] {});
    manager.show();
    QTreeWidget *tree = manager.List();
    tree->setCurrentItem(tree->topLevelItem(1)->child(0));
    // The alias box is emptied, the comment box kept; each is confirmed.
    int boxes = 0;
    QTimer answer;
    // The click further down does not return while a dialog is open, but the dialog's own event
    // loop still runs this timer. Each tick looks for an open box and accepts it: the first is
    // emptied beforehand, the second keeps "note".
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (auto *form = qobject_cast<TZMTaskDialogForm *>(QApplication::activeModalWidget())) {
            if (boxes++ == 0)
                form->findChild<QLineEdit *>()->clear();
            form->done(mrOk);
        }
    });
    // Must run before the click, which would otherwise wait for an answer that never comes.
    answer.start(20);
    manager.findChild<QPushButton *>(QStringLiteral("bbEditItem"))->click();
    answer.stop();
    SetUserQuestions(registered);
    EXPECT_EQ(boxes, 2);
    ASSERT_EQ(questions.Texts.size(), 1);
    // The line break after "sub" is part of the match, so a longer alias that merely starts with
    // it would not pass.
    EXPECT_TRUE(questions.Texts[0].contains(QLocale().toUpper(ZMText("ZMFavWiz2AliasCaption")) + QStringLiteral(" = sub\n")))
        << questions.Texts[0].toStdString();
    EXPECT_EQ(list.GetAlias(0), QStringLiteral("sub"));
    EXPECT_EQ(list.GetComment(0), QStringLiteral("note"));
}

// Each row wears its item's own icon, as the panes show it: the Desktop is
// told apart from a plain folder in both groups.
TEST_F(Favorites, ManagerRowsShowTheirItemsIcons)
{
    TZMFavList list;
    list.AddFav(PIDLDesktop, QString(), QStringLiteral("Desk"));
    list.AddFav(PathToPIDL(FLeft), QString(), QStringLiteral("Plain"));
    TfrmFavorites manager(list, [] {});
    const int desktopIcon = TZMImageList::GetSystemIconIndex(PIDLDesktop);
    // If both had the same icon, the picture checks below could not tell the Desktop from a plain
    // folder.
    ASSERT_NE(desktopIcon, TZMImageList::GetSystemIconIndex(PathToPIDL(FLeft)));
    // QIcon has no comparison, so icons are drawn at 16 by 16 and compared as images.
    const auto picture = [](const QIcon &icon) { return icon.pixmap(16, 16).toImage(); };
    const QImage desktop = picture(IconRegistry::Instance().Icon(desktopIcon));
    // Two null images compare equal, so a missing icon would otherwise pass unseen.
    ASSERT_FALSE(desktop.isNull());

    QTreeWidget *tree = manager.List();
    QTreeWidgetItem *user = tree->topLevelItem(1);
    ASSERT_EQ(user->childCount(), 2);
    EXPECT_EQ(picture(user->child(0)->icon(0)), desktop);

    QTreeWidgetItem *system = tree->topLevelItem(0);
    system->setExpanded(true);
    ASSERT_GT(system->childCount(), 0);
    for (int i = 0; i < system->childCount(); ++i) {
        // Each system row carries its item ID as bytes under Qt::UserRole, from which the expected
        // icon is looked up afresh.
        const ItemIdList pidl = ItemIdList::FromBytes(system->child(i)->data(0, Qt::UserRole).toByteArray());
        EXPECT_EQ(picture(system->child(i)->icon(0)),
                  picture(IconRegistry::Instance().Icon(TZMImageList::GetSystemIconIndex(pidl))))
            << system->child(i)->text(0).toStdString();
    }
}

// The favourites a first start gives are kept: a save of the application bar,
// which makes the file, does not leave the next start without them.
TEST_F(Favorites, TheFirstStartsDefaultsOutliveASaveOfTheApplicationBar)
{
    ASSERT_FALSE(QFile::exists(FavoritesIniPath()));
    const QStringList panes{QStringLiteral("-ZMLeft"), FLeft, QStringLiteral("-ZMRight"), FRight};
    // The Desktop marks the defaults here: it is an entry that a missing file gives and an empty
    // file does not.
    const auto hasDesktop = [](const TZMFavList &list) {
        for (int i = 0; i < list.Count(); ++i)
            if (list.GetPIDL(i).IsDesktop())
                return true;
        return false;
    };
    {
        auto window = NewActiveWindow(panes);
        ASSERT_TRUE(hasDesktop(window->Favorites()->List()));
        ASSERT_TRUE(window->AppBarHost()->Save());
    }
    auto again = NewActiveWindow(panes);
    EXPECT_TRUE(hasDesktop(again->Favorites()->List()));
}

TEST_F(Favorites, WindowAddsFromAPaneShowsTheBarAndOpensAFavorite)
{
    // The file exists but has no items, so no defaults are added and the bar starts hidden.
    ZMTest::WriteFile(FavoritesIniPath(), "[Favorites]\nVisible=0\n");
    auto window = NewActiveWindow({QStringLiteral("-ZMLeft"), FLeft, QStringLiteral("-ZMRight"), FRight});
    TFavoritesBar *favorites = window->Favorites();
    ASSERT_TRUE(favorites);
    EXPECT_FALSE(favorites->Bar()->isVisible());

    // Emits the pane's signal directly, which runs the window's own handling without going through
    // a menu.
    emit window->Frame22()->QueryAddToFavorites(PathToPIDL(FLeft + QStringLiteral("sub")), QStringLiteral("Sub & Co"));
    EXPECT_TRUE(favorites->Bar()->isVisible()) << "the first favourite shows the bar";
    // One favourite makes two actions, the favourite being at index 1.
    ASSERT_EQ(favorites->Bar()->actions().size(), 2);
    // Qt reads a single & in an action's text as a shortcut mark, so it is doubled for display
    // while the stored alias keeps one.
    EXPECT_EQ(favorites->Bar()->actions().at(1)->text(), QStringLiteral("Sub && Co"));
    TZMFavList saved;
    // Read back from disk with the window still open, to show that adding saves at once, together
    // with the new visibility.
    saved.LoadFromIni(FavoritesIniPath(), QStringLiteral("Favorites"));
    EXPECT_EQ(Entries(saved), QStringList{QStringLiteral("Sub & Co=") + FLeft + QStringLiteral("sub")});
    EXPECT_TRUE(saved.Visible);

    window->Action(TActionId::AddRightPathToFav)->trigger();
    EXPECT_EQ(favorites->List().Count(), 2);
    // Clicking a favourite browses the focused pane.
    window->Frame21()->setFocus();
    favorites->Bar()->actions().at(1)->trigger(); // sorted: the right folder's name before "Sub & Co"
    // Browsing may finish after trigger returns, so the test waits up to five seconds. The check
    // after it repeats the comparison to print the actual path on failure.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->Frame21()->ReturnPath() == FRight; }, 5000));
    EXPECT_EQ(window->Frame21()->ReturnPath(), FRight);

    // A favourite whose folder went is removed by "Remove invalid Favorites".
    QDir(FLeft + QStringLiteral("sub")).removeRecursively();
    window->Action(TActionId::DeleteUnexistingPaths)->trigger();
    // The right folder still exists, so it stays, under the alias it got from its folder name.
    EXPECT_EQ(Entries(favorites->List()), QStringList{QFileInfo(FRight.chopped(1)).fileName() + u'=' + FRight.chopped(1)});
}
