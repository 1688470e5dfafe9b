// The options dialog: what Apply writes, page by page, and what it leaves.
#include "app/frmOptions.h"
#include "viewer/frmMapsSettings.h"
#include "Utils/libShellExecute.h"
#include "Utils/uSettings.h"
#include "Utils/uSettingsFiles.h"
#include "Utils/uSettingsLists.h"
#include "Utils/uOnlineStorage.h"
#include "UtilsUI/uOptionsLauncher.h"
#include "UtilsUI/uTaskDialog.h"
#include "UtilsUI/uDarkStyle.h"
#include "UtilsUI/uSkins.h"
#include "platform/uIconTheme.h"
#include "viewer/frmViewer.h"
#include "lang/uLang.h"

#include "zmTestEnv.h"
#include "zmTestProcess.h"
#include "zmLaunchRecorder.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFontComboBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QCheckBox>

#include <gtest/gtest.h>

#include <optional>

namespace {

// Every box is read and answered, so none holds a test up.
QStringList GBoxTexts;
// The result AnswerBoxes closes a box with. It has to be set before the click that brings the box
// up, because that click returns after the box is answered.
int GAnswer = mrOk;
// Runs from the fixture's timer, inside the event loop of the box that blocks the test. Modal
// windows of another type are left alone, so an options dialog run modally stays open. The label
// texts are joined without a separator, which is why the tests search them with contains().
void AnswerBoxes()
{
    if (auto *form = qobject_cast<TZMTaskDialogForm *>(QApplication::activeModalWidget())) {
        QString text;
        for (QLabel *label : form->findChildren<QLabel *>())
            text += label->text();
        GBoxTexts << text;
        form->done(GAnswer);
    }
}

// The settings are globals shared by the whole process, so each test starts by removing the file
// and loading again, and the launch runner is replaced for its duration. Tests set the ZMSettings
// values they need before calling Shown(), because the dialog takes its contents from them.
class Options : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitSettingsPaths();
        QFile::remove(SettingsFilePath);
        LoadSettings(SettingsFilePath);
        GStarted.clear();
        GBoxTexts.clear();
        GAnswer = mrOk;
        SetLaunchRunner(&CatchPlan);
        // The timer belongs to the fixture object, which googletest builds anew for each test, so
        // the connection is made once per timer and ends with it.
        FBoxes.callOnTimeout(&AnswerBoxes);
        FBoxes.start(20);
    }
    void TearDown() override
    {
        SetLaunchRunner(nullptr);
        QFile::remove(SettingsFilePath);
    }

    // Shows the dialog without blocking and hands ownership to the test. The lists and the
    // requested page are filled in before show(). In "dialog = Shown()" the new dialog is built
    // before the old one is destroyed, and pointers to the old one's children are dead afterwards.
    std::unique_ptr<TZMOptions> Shown(const QString &page = QString())
    {
        auto dialog = std::make_unique<TZMOptions>();
        dialog->ListDispLeft = dialog->ListDispRight = {"Details", "Large", "Icons", "List", "Thumbs", "Thumb Flow"};
        dialog->SelectedDisplayModeLeft = dialog->SelectedDisplayModeRight = "Details";
        // The position is the mode's number: "Web" is 8 and "Image" is 10. Blank entries are
        // numbers without a name, which the mode box leaves out, so 5 of the 12 are offered.
        dialog->ListViewerModes = {"Text", "Binary", "Hexa", "", "", "", "", "", "Web", "", "Image", ""};
        dialog->OptionRequestedPage = page;
        dialog->show();
        return dialog;
    }
    // A missing child is reported by name and comes back as null. ASSERT_ cannot be used here,
    // since it returns without a value and this function has one to return.
    template <class T> static T *Child(QWidget *dialog, const char *name)
    {
        T *child = dialog->findChild<T *>(QString::fromLatin1(name));
        EXPECT_TRUE(child) << name;
        return child;
    }
    // Reads the file afresh at each call, so it shows what has reached the disk and not what
    // ZMSettings holds in memory.
    static QByteArray SettingsFile() { return ZMTest::ReadFile(SettingsFilePath); }

    QTimer FBoxes;
};

TEST_F(Options, OkWithoutChangesWritesNothingAndAnyEditEnablesApply)
{
    auto dialog = Shown();
    EXPECT_EQ(dialog->ActivePage(), TZMOptions::pgGeneral);
    EXPECT_TRUE(dialog->PageVisited(TZMOptions::pgGeneral));
    EXPECT_FALSE(dialog->ApplyButton()->isEnabled());
    Child<QPushButton>(dialog.get(), "BtnOK")->click();
    EXPECT_FALSE(SettingsFile().contains("[General]")); // only the dialog's own placement

    dialog = Shown();
    // click() toggles the box and sends the signals a user's click would, which is what enables
    // Apply; RunOnce starts out off and so ends up on.
    Child<QCheckBox>(dialog.get(), "ZMPrefsRunOnce")->click();
    EXPECT_TRUE(dialog->ApplyButton()->isEnabled());
    Child<QPushButton>(dialog.get(), "BtnOK")->click();
    EXPECT_TRUE(ZMSettings::RunOnce);
    EXPECT_TRUE(SettingsFile().contains("RunOnce=1"));
}

// The page tree shows every page's caption whole: indented as deep as its
// node, after the node's icon.
TEST_F(Options, ThePageTreeShowsEveryCaptionWhole)
{
    auto dialog = Shown();
    auto *tree = Child<QTreeWidget>(dialog.get(), "TreeView1");
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        int depth = 1; // the roots' own expansion mark
        for (QTreeWidgetItem *up = (*it)->parent(); up; up = up->parent())
            ++depth;
        // The caption starts after one indentation per level and the icon. With an indentation of
        // 20 and icons 16 wide, a page directly under a root has depth 2 and needs 2 * 20 + 16 =
        // 56 pixels besides its text.
        const int needed = QFontMetrics((*it)->font(0)).horizontalAdvance((*it)->text(0)) + depth * tree->indentation()
                           + tree->iconSize().width();
        EXPECT_LE(needed, tree->viewport()->width()) << (*it)->text(0).toStdString();
    }
}

// Under a dark skin the page tree's selected node is drawn in the colours of
// a pane's focused row; every node has its picture.
TEST_F(Options, TheSelectedPageIsDrawnAsAFocusedRowAndEveryPageHasAPicture)
{
    TZMSkinManager &skins = TZMSkinManager::Instance();
    const QString previous = skins.CurrentSkinName();
    // The skin manager is shared by the whole process, so the guard puts the earlier skin back
    // even when an ASSERT_ leaves the test early.
    const auto restore = qScopeGuard([&] { skins.SetCurrentSkin(previous); });
    skins.SetCurrentSkin(QStringLiteral("Dark"));
    // With equal colours the pixel check at the end would pass whichever of the two was drawn.
    ASSERT_NE(GetSkinColor(skFocusedBackground), GetSkinColor(skSelectedBackground)) << "the skin tells them apart";
    // False where the theme cannot be had; the pictures are then not checked, while the colour
    // check still runs.
    const bool iconTheme = EnsureIconTheme(QStringLiteral("Adwaita")); // the theme the program starts with
    auto dialog = Shown();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    auto *tree = Child<QTreeWidget>(dialog.get(), "TreeView1");
    if (iconTheme)
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            EXPECT_FALSE((*it)->icon(0).isNull()) << (*it)->text(0).toStdString();
    QTreeWidgetItem *selected = tree->currentItem();
    ASSERT_TRUE(selected);
    const QRect row = tree->visualItemRect(selected);
    // The grab is in viewport coordinates, the same as visualItemRect, so the row can be used to
    // pick a pixel directly. QRect::right() is the last column inside: a row from 0 with width 200
    // ends at 199 and is probed at 196.
    const QImage image = tree->viewport()->grab().toImage();
    // Right of the caption, inside the row: the selection's fill alone.
    const QColor fill = image.pixelColor(row.right() - 3, row.center().y());
    EXPECT_EQ(fill.rgb(), GetSkinColor(skFocusedBackground).rgb()) << fill.name().toStdString();
}

// The dialog's own buttons speak the language chosen, as every other text of it.
TEST_F(Options, TheButtonsFollowTheLanguage)
{
    // Declared before the texts are replaced, so the table shared with the other tests is reset
    // however this one ends.
    const auto builtin = qScopeGuard([] { TZMLanguageTable::Instance().ResetToBuiltin(); });
    auto dialog = Shown();
    // The dialog is already up at this point, so the buttons have to change their texts in place;
    // reading the table once at creation would not be enough.
    TZMLanguageTable::Instance().SetLanguageTexts({{"ZMTaskBtnOK", "T-OK"}, {"ZMTaskBtnCancel", "T-Cancel"},
                                                   {"ZMTaskBtnApply", "T-Apply"}, {"ZMTaskBtnHelp", "T-Help"}});
    for (const auto &[name, text] : {std::pair{"BtnOK", "T-OK"}, {"BtnCancel", "T-Cancel"}, {"BtnApply", "T-Apply"}, {"btnHelp", "T-Help"}})
        EXPECT_EQ(Child<QPushButton>(dialog.get(), name)->text(), QString::fromLatin1(text)) << name;
}

// A change on one page survives the first showing of another: OK still
// writes it. The colour preview keeps each row's colours under grid lines.
TEST_F(Options, AnotherPageShownKeepsAChangeAndThePreviewKeepsItsColoursUnderGridLines)
{
    ZMSettings::UserColor = true;
    ZMSettings::ImmersiveSkin = false;
    // Pure green has the same value whether red or blue comes first, so this check does not depend
    // on the byte order of the stored colours.
    ZMSettings::ColorBackgrSelection = 0x00FF00;
    ZMSettings::GridLine = false;
    auto dialog = Shown();
    dialog->SelectPage(TZMOptions::pgExploration);
    Child<QCheckBox>(dialog.get(), "ZMPrefsGrid")->click();
    // The Colors page is loaded here for the first time, while the grid box is changed but not yet
    // applied. Loading must neither put that box back nor clear the changed state, hence the Apply
    // check that follows.
    dialog->SelectPage(TZMOptions::pgColors);
    EXPECT_TRUE(dialog->ApplyButton()->isEnabled());

    auto *preview = Child<QTreeWidget>(dialog.get(), "lvColorPreview");
    ASSERT_TRUE(preview);
    // Row 1 is the preview's selected row. It is probed near its right end, clear of the caption,
    // so the pixel is the row's fill.
    const QRect selectedRow = preview->visualItemRect(preview->topLevelItem(1));
    const QImage shown = preview->viewport()->grab().toImage();
    EXPECT_EQ(shown.pixelColor(selectedRow.right() - 4, selectedRow.center().y()), QColor(0, 255, 0));

    Child<QPushButton>(dialog.get(), "BtnOK")->click();
    EXPECT_TRUE(ZMSettings::GridLine);
    EXPECT_TRUE(SettingsFile().contains("GridLine=1"));
}

// Under a dark skin the user's colours left at the system's show as the panes
// show them: the system's window text, not the skin's light text.
TEST_F(Options, UserColoursLeftAtTheSystemsShowAsThePanesShowThemUnderADarkSkin)
{
    ZMSettings::UserColor = true;
    ZMSettings::ImmersiveSkin = false;
    ZMSettings::ColorTexte = clWindowText;
    // Red is in the lowest byte: 0xC0FFFF has red FF, green FF and blue C0, which the preview has
    // to show as QColor(0xFF, 0xFF, 0xC0).
    ZMSettings::ColorBackground = 0xC0FFFF;
    TZMSkinManager::Instance().SetCurrentSkin(QStringLiteral("Dark"));
    const auto lightAgain = qScopeGuard([] { TZMSkinManager::Instance().SetCurrentSkin(QStringLiteral("Default")); });
    // Taken after the settings and the skin are in place, because both decide what the panes use;
    // this is the value the page must agree with.
    const QColor paneText = GetSkinColor(skText);
    ASSERT_NE(paneText, QGuiApplication::palette().color(QPalette::WindowText)) << "the skin has a text colour of its own";

    auto dialog = Shown();
    dialog->SelectPage(TZMOptions::pgColors);
    auto *normal = Child<QWidget>(dialog.get(), "ZMPrefsColNormal");
    ASSERT_TRUE(normal);
    // QColor::name() gives "#rrggbb" in lower case, while the field shows its digits in upper
    // case.
    EXPECT_EQ(normal->findChild<QLineEdit *>()->text(), paneText.name().toUpper());
    auto *preview = Child<QTreeWidget>(dialog.get(), "lvColorPreview");
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->topLevelItem(4)->foreground(0).color(), paneText);
    EXPECT_EQ(preview->topLevelItem(4)->background(0).color(), QColor(0xFF, 0xFF, 0xC0));
}

TEST_F(Options, ThemesListDarkThenDefaultFirst)
{
    auto dialog = Shown();
    const QComboBox *themes = Child<QComboBox>(dialog.get(), "cbThemes");
    // At least one theme must follow the two, or their place at the top would prove little.
    ASSERT_GE(themes->count(), 3);
    EXPECT_EQ(themes->itemText(0), "Dark");
    EXPECT_EQ(themes->itemText(1), "Default");
}

TEST_F(Options, CustomFontRestartsOnlyWhenTheFontReallyChanges)
{
    const QFont system = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    QString other;
    // Finds an installed family that differs from the system's by more than case. The QFontInfo
    // check drops names that the font system would replace by another family, as those could not
    // be told apart once chosen. There is no break, so the last match is taken.
    for (const QString &family : QFontDatabase::families())
        if (family.compare(system.family(), Qt::CaseInsensitive) != 0 && QFontInfo(QFont(family)).family() == family)
            other = family;
    ASSERT_FALSE(other.isEmpty());
    // One row is one Apply. StoredSystem and StoredFont are the settings before the dialog opens,
    // Custom and NewFont what the user sets in it, and Answer how the question is closed. Asks,
    // Restarts and Written are the expected outcome. In these rows a question comes up only on
    // leaving the system font for another family.
    struct TCase
    {
        const char *Name;
        bool StoredSystem;
        QString StoredFont;
        bool Custom;
        QString NewFont;
        int Answer;
        bool Asks, Restarts, Written;
    } cases[] = {
        {"system to another custom font, confirmed", true, system.family(), true, other, mrOk, true, true, true},
        {"system to another custom font, declined", true, system.family(), true, other, mrCancel, true, false, false},
        {"custom font renamed, box kept checked", false, system.family(), true, other, mrOk, false, false, true},
        {"back to the system font equal but for case", false, system.family().toUpper(), false, QString(), mrOk, false, false, true},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        // SetUp runs once for the whole table, so the file, the recorded starts and the box texts
        // are cleared for each row here.
        QFile::remove(SettingsFilePath);
        GStarted.clear();
        GBoxTexts.clear();
        GAnswer = c.Answer;
        ZMSettings::GUIFontUseSystem = c.StoredSystem;
        ZMSettings::GUIFont = c.StoredFont;
        ZMSettings::GUIFontSize = system.pointSize();
        auto dialog = Shown();
        // Hands the real restart plan to the recorder, so its arguments can be checked without a
        // second program starting.
        dialog->RestartProgram = [] { CatchPlan(RestartPlan()); }; // this test process goes on
        auto *custom = Child<QCheckBox>(dialog.get(), "chkUseCustFont");
        // click() toggles, so it is used only when the box is not yet in the wanted state.
        if (custom->isChecked() != c.Custom)
            custom->click();
        if (c.Custom)
            Child<QFontComboBox>(dialog.get(), "cbFontName")->setCurrentFont(QFont(c.NewFont));
        Child<QPushButton>(dialog.get(), "BtnApply")->click();
        EXPECT_EQ(GBoxTexts.size(), c.Asks ? 1 : 0);
        EXPECT_EQ(GStarted.size(), c.Restarts ? 1 : 0);
        if (c.Restarts) // else the restart would hand over to this window
            EXPECT_EQ(GStarted.value(0).Arguments, QStringList{"-New"});
        // The dialog is still open, so its placement has not been saved and the file exists only
        // if Apply wrote the settings.
        EXPECT_EQ(QFile::exists(SettingsFilePath), c.Written);
        // In the declined row StoredSystem is true, so the custom box, checked a moment ago, has
        // to be unchecked again.
        if (!c.Written) // the page is loaded again from the settings
            EXPECT_EQ(custom->isChecked(), !c.StoredSystem);
        if (c.Written)
            EXPECT_EQ(ZMSettings::GUIFontUseSystem, !c.Custom);
    }
}

TEST_F(Options, ThumbFlowIsTheDetailsStyleWithTheFlowShown)
{
    auto dialog = Shown();
    dialog->SelectPage(TZMOptions::pgExploration);
    auto *left = Child<QComboBox>(dialog.get(), "cboDispLeft");
    // Index 5 is "Thumb Flow", which has no style number of its own: it is stored as style 0,
    // Details, plus the flow flag. Index 3 is stored as style 3, and the second Apply must also
    // clear the flag the first one set.
    left->setCurrentIndex(5);
    dialog->BtnApplyClick();
    EXPECT_EQ(ZMSettings::StyleLV1, 0);
    EXPECT_TRUE(ZMSettings::ThumbFlowLV1Visible);
    left->setCurrentIndex(3);
    dialog->BtnApplyClick();
    EXPECT_EQ(ZMSettings::StyleLV1, 3);
    EXPECT_FALSE(ZMSettings::ThumbFlowLV1Visible);
}

// The cloud sync folders are typed on the exploration page, which also names
// those the sync clients' own settings give; a typed one counts at once.
TEST_F(Options, CloudSyncFoldersAreTypedAndThoseOfTheClientsShown)
{
    const QString config = ZMTest::NewTempFolder("clients");
    // Held in an optional so that the variable can be restored before the end of the test, ahead
    // of the last reload of the sync folders.
    std::optional<ZMTest::TScopedEnv> configHome(std::in_place, "XDG_CONFIG_HOME", QFile::encodeName(config));
    ZMTest::WriteFile(config + "Nextcloud/nextcloud.cfg", "[Accounts]\n0\\Folders\\1\\localPath=/srv/Nextcloud\n");
    ZMSettings::CloudSyncRoots.clear();
    auto dialog = Shown();
    dialog->SelectPage(TZMOptions::pgExploration);
    EXPECT_TRUE(Child<QLabel>(dialog.get(), "lblFoundCloudRoots")->text().contains("/srv/Nextcloud/"));
    auto *edit = Child<QLineEdit>(dialog.get(), "edCloudSyncRoots");
    // Checked before Apply, so the later success is owed to the typed folder and not to something
    // found earlier.
    EXPECT_FALSE(IsUnderSyncRoot("/srv/Typed/a"));
    QTest::keyClicks(edit, "/srv/Typed");
    dialog->BtnApplyClick();
    EXPECT_EQ(ZMSettings::CloudSyncRoots, "/srv/Typed");
    EXPECT_TRUE(IsUnderSyncRoot("/srv/Typed/a"));
    EXPECT_TRUE(IsUnderSyncRoot("/srv/Nextcloud/a"));
    ZMSettings::CloudSyncRoots.clear();
    // The order matters: the typed folders are cleared and the real configuration folder is back
    // before LoadSyncRoots() reads both again. Otherwise the folders under /srv would still count
    // in later tests.
    configHome.reset();
    LoadSyncRoots();
}

TEST_F(Options, ViewersPageAloneAppliesOnlyItsOwnSettings)
{
    // The entry without a bar is dropped, which leaves three rows. Mode 10 has a name, "Image";
    // mode 7 is blank in the caller's list and shows as "#7", yet must be written back as 7.
    ZMSettings::ForcedViewModes = QStringList{"*.txt|0", "no bar here", "*.jpg|10", "*.bin|7"};
    // Not one of the offered choices: the page shows it as automatic, and Apply then stores 0.
    ZMSettings::OpenWithMode = 5;
    // The width of the complete dialog, measured on a temporary that is gone at the end of this
    // statement. The last check compares the placement saved by the reduced dialog with it.
    const int fullWidth = Shown()->width();
    auto dialog = Shown("tiViewers");
    EXPECT_EQ(dialog->ActivePage(), TZMOptions::pgViewers);
    EXPECT_FALSE(Child<QTreeWidget>(dialog.get(), "TreeView1")->isVisible());
    EXPECT_FALSE(dialog->PageVisited(TZMOptions::pgGeneral));
    EXPECT_TRUE(Child<QRadioButton>(dialog.get(), "ZMPrefsOpenWithAuto")->isChecked());
    // Rows sorted by mask; a mode this caller does not name keeps its number.
    auto *rows = Child<QTreeWidget>(dialog.get(), "lvForcedModes");
    ASSERT_EQ(rows->topLevelItemCount(), 3);
    EXPECT_EQ(rows->topLevelItem(0)->text(0), "*.bin");
    EXPECT_EQ(rows->topLevelItem(0)->text(1), "#7");
    EXPECT_EQ(rows->topLevelItem(1)->text(1), "Image");
    EXPECT_EQ(Child<QComboBox>(dialog.get(), "cboForcedMode")->count(), 5); // the named modes only

    Child<QLineEdit>(dialog.get(), "edForcedMask")->setText("*.md");
    // An index into the five named modes, not a mode number: Text, Binary, Hexa, Web, Image. Index
    // 3 is therefore "Web", which is stored as mode 8.
    Child<QComboBox>(dialog.get(), "cboForcedMode")->setCurrentIndex(3); // "Web"
    Child<QPushButton>(dialog.get(), "btnAddForcedMode")->click();
    dialog->BtnApplyClick();
    // The three loaded rows come in the order of their masks, while the added one stays at the
    // end: sorting happens on loading, not on adding.
    EXPECT_EQ(ZMSettings::ForcedViewModes, (QStringList{"*.bin|7", "*.jpg|10", "*.txt|0", "*.md|8"}));
    EXPECT_EQ(ZMSettings::OpenWithMode, 0);
    EXPECT_TRUE(SettingsFile().contains("ForcedViewModeCnt=4"));

    // Every row taken back out (a double click puts it into the add fields).
    while (rows->topLevelItemCount() > 0)
        emit rows->itemDoubleClicked(rows->topLevelItem(0), 0);
    // An empty list has to replace the stored one and write a count of 0, or the four earlier
    // entries would come back at the next load.
    dialog->BtnApplyClick();
    EXPECT_EQ(ZMSettings::ForcedViewModes, QStringList());
    EXPECT_TRUE(SettingsFile().contains("ForcedViewModeCnt=0"));
    EXPECT_FALSE(dialog->PageVisited(TZMOptions::pgGeneral));

    // "Open maps settings..." brings up the maps dialog over the options.
    Child<QPushButton>(dialog.get(), "btnMapsSettings")->click();
    QDialog *maps = nullptr;
    // The search is repeated at each poll, since the maps dialog may not exist yet when the click
    // returns.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        maps = dialog->findChild<TformMapsSettings *>();
        return maps && maps->isVisible();
    }, 5000));
    if (maps)
        maps->reject();

    // The placement kept is the whole dialog's, tree included.
    dialog->reject();
    EXPECT_EQ(LoadFormPlacement(QStringLiteral("Options"), nullptr).Width, fullWidth);
}

TEST_F(Options, EditorsNeedBothFieldsAndAnExistingProgram)
{
    // The "*.*" entry is the default editor. It belongs to a field of its own and is not among the
    // rows, so the list starts with "*.c" alone.
    ZMSettings::EditFiles = {TEditFile{"*.*", "vi"}, TEditFile{"*.c", "/bin/true %1"}};
    auto dialog = Shown();
    dialog->SelectPage(TZMOptions::pgFileEdition);
    auto *masks = Child<QLineEdit>(dialog.get(), "edEditMasks");
    auto *command = Child<QLineEdit>(dialog.get(), "edEditCommand");
    auto *add = Child<QPushButton>(dialog.get(), "btnAddF4");
    auto *rows = Child<QTreeWidget>(dialog.get(), "lvEditors");
    // Error is the text the box must contain, or null when the row is to be accepted. Blanks alone
    // count as empty, and the existence check looks at the program without its parameters:
    // "/bin/sh -c %1" passes because /bin/sh exists.
    struct TCase
    {
        const char *Masks, *Command, *Error;
    } cases[] = {
        {"", "/bin/sh", "The field cannot be empty"},
        {"*.txt", "  ", "The field cannot be empty"},
        {"*.txt", "/no/such/editor %1", "The application doesn't exist"},
        {" *.txt ", "/bin/sh -c %1", nullptr},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Command);
        GBoxTexts.clear();
        masks->setText(c.Masks);
        command->setText(c.Command);
        add->click();
        if (c.Error)
            EXPECT_TRUE(GBoxTexts.value(0).contains(c.Error)) << GBoxTexts.value(0).toStdString();
        else
            EXPECT_TRUE(GBoxTexts.isEmpty());
    }
    // The "*.c" row loaded at the start plus the one accepted case; the three refused ones must
    // not have left a row.
    ASSERT_EQ(rows->topLevelItemCount(), 2);
    rows->setCurrentItem(rows->topLevelItem(1));
    // Moves the new "*.txt" row from second place to first, so the saved order below shows that
    // the list's order is kept.
    Child<QToolButton>(dialog.get(), "btnEditorUp")->click();
    Child<QLineEdit>(dialog.get(), "edFileEditDefault")->setText("  nano ");
    dialog->BtnApplyClick();
    // The default editor is put back in front of the two rows, which gives three entries, with the
    // blanks around "nano" trimmed.
    ASSERT_EQ(ZMSettings::EditFiles.size(), 3);
    EXPECT_EQ(ZMSettings::EditFiles[0].AppForEdition, "nano");
    EXPECT_EQ(ZMSettings::EditFiles[1].ExtensionMask, "*.txt");
    EXPECT_EQ(ZMSettings::EditFiles[1].AppForEdition, "/bin/sh -c %1");
    EXPECT_EQ(ZMSettings::EditFiles[2].ExtensionMask, "*.c");

    // A double click on a row, on its mask as well, takes it back into the edits.
    const QRect maskCell = rows->visualRect(rows->model()->index(0, 0));
    // Sent to the viewport as mouse events, unlike the signal emitted for the viewer modes, so the
    // view's own handling of a double click on the cell takes part.
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, maskCell.center());
    QTest::mouseDClick(rows->viewport(), Qt::LeftButton, {}, maskCell.center());
    EXPECT_EQ(masks->text().trimmed(), "*.txt");
    EXPECT_EQ(command->text(), "/bin/sh -c %1");
    // The row was moved into the fields, not copied: adding it again must not produce a duplicate.
    ASSERT_EQ(rows->topLevelItemCount(), 1);
    EXPECT_EQ(rows->topLevelItem(0)->text(0), "*.c");
}

// The list offers the language compiled in and every language file; a choice
// switches the texts at once, the open dialog's own among them (its title,
// boxes, rows, choices, headers and the mask boxes' hints), and is what the
// settings keep, the built-in one too.
TEST_F(Options, LanguagesListTheBuiltInOneAndEachFileAndTheChoiceIsKept)
{
    const QString folder = ZMTest::NewTempFolder("lang");
    ZMTest::WriteFile(folder + "Testisch.lng",
                      "[Language]\nID=1031\nName=Testisch\n[Texts]\nZMPrefsRunOnce=Nur eine\nZMCommMaskHint=Masken\n"
                      "ZMPrefsCaption=Einstellungen\nZMPrefsUpdateFrequency=Wie oft\nZMPrefsDaily=T\xC3\xA4glich\n"
                      "ZMPrefsFileMasks=Dateimasken\n");
    // Has to come before the dialog is built, as the language box is filled from the registered
    // files.
    TZMLanguageTable::Instance().RegisterLanguageFiles(folder);
    SelectInterfaceLanguage(ZMBuiltinLangID);
    const QString builtinText = ZMText("ZMPrefsRunOnce");
    // setCurrentIndex() alone does not emit activated(), which Qt keeps for a choice made by the
    // user, so it is emitted by hand. An ASSERT_ in here leaves the lambda only, not the test.
    const auto choose = [](QComboBox *list, int langID) {
        const int index = list->findData(langID);
        ASSERT_GE(index, 0) << langID;
        list->setCurrentIndex(index);
        emit list->activated(index);
    };

    auto dialog = Shown();
    QComboBox *list = Child<QComboBox>(dialog.get(), "cbLanguage");
    EXPECT_EQ(list->itemText(list->findData(ZMBuiltinLangID)), ZMText("MenuLanguageBuiltin"));
    EXPECT_EQ(list->itemText(list->findData(1031)), "Testisch");
    EXPECT_EQ(list->currentData().toInt(), ZMBuiltinLangID);
    // What the General page and the others show, as one text.
    const auto shown = [](TZMOptions *options) {
        auto *frequency = options->findChild<QComboBox *>(QStringLiteral("cboAutoUpdate"));
        // The row's label is reached through its field: labelForField() gives null in a form
        // layout that does not hold the box, so trying each layout finds the right one.
        QString row;
        for (QFormLayout *rows : options->findChildren<QFormLayout *>())
            if (auto *label = qobject_cast<QLabel *>(rows->labelForField(frequency)))
                row = label->text();
        return QStringList{options->windowTitle(),
                           options->findChild<QCheckBox *>(QStringLiteral("ZMPrefsRunOnce"))->text(), row,
                           frequency->itemText(0),
                           options->findChild<QTreeWidget *>(QStringLiteral("lvEditors"))->headerItem()->text(0)}
            .join(u'|');
    };
    // Kept from before the first switch; the texts after switching back must equal it, so nothing
    // may stay behind in the other language.
    const QString english = shown(dialog.get());
    choose(list, 1031);
    EXPECT_EQ(ZMText("ZMPrefsRunOnce"), "Nur eine");
    // The two escapes are the UTF-8 bytes of one letter, hence fromUtf8. The second escape ends at
    // the "g", which is no hex digit.
    EXPECT_EQ(shown(dialog.get()), QString::fromUtf8("Einstellungen|Nur eine|Wie oft|T\xC3\xA4glich|Dateimasken"));
    for (const char *mask : {"edFileColorMask", "edEditMasks", "edForcedMask"})
        EXPECT_EQ(Child<QLineEdit>(dialog.get(), mask)->toolTip(), "Masken") << mask;
    Child<QPushButton>(dialog.get(), "BtnOK")->click();
    EXPECT_TRUE(SettingsFile().contains("LanguageID=1031"));

    dialog = Shown();
    list = Child<QComboBox>(dialog.get(), "cbLanguage");
    EXPECT_EQ(list->currentData().toInt(), 1031);
    choose(list, ZMBuiltinLangID);
    EXPECT_EQ(ZMText("ZMPrefsRunOnce"), builtinText);
    EXPECT_EQ(shown(dialog.get()), english);
    Child<QPushButton>(dialog.get(), "BtnOK")->click();
    // The built-in language is written out under its own number. Were it left out, the file could
    // still carry 1031 from the first OK.
    EXPECT_TRUE(SettingsFile().contains("LanguageID=1033"));
}

// The viewer opens the dialog through the launcher every role registers.
TEST_F(Options, TheViewerOpensTheViewersPageAlone)
{
    // Passes on the requested page and the viewer's mode list, which is what reduces the dialog to
    // the Viewers page.
    RegisterOptionsLauncher([](QWidget *parent, const TOptionsRequest &request) {
        return ShowOptionsForRequest(parent, request.RequestedPage, request.ListViewerModes);
    });
    ZMSettings::OpenWithMode = 0;
    TFrmViewer viewer;
    QAction *preferences = viewer.findChild<QAction *>(QStringLiteral("TBXItPreferences"));
    ASSERT_TRUE(preferences);
    ASSERT_TRUE(preferences->isEnabled());
    bool seen = false;
    // Must be scheduled before trigger(), which does not return until the modal dialog is closed.
    // The lambda runs within that dialog's event loop and ends it by clicking OK; seen records
    // that it found the dialog at all.
    QTimer::singleShot(100, [&seen] {
        auto *dialog = qobject_cast<TZMOptions *>(QApplication::activeModalWidget());
        ASSERT_TRUE(dialog);
        seen = true;
        EXPECT_EQ(dialog->ActivePage(), TZMOptions::pgViewers);
        EXPECT_FALSE(dialog->findChild<QTreeWidget *>("TreeView1")->isVisible());
        dialog->findChild<QRadioButton *>("ZMPrefsOpenWithCompact")->click();
        dialog->findChild<QPushButton *>("BtnOK")->click();
    });
    preferences->trigger();
    EXPECT_TRUE(seen);
    EXPECT_EQ(ZMSettings::OpenWithMode, 2);
    EXPECT_TRUE(SettingsFile().contains("OpenWithMode=2"));
    // The launcher is registered for the whole process, so it is taken out again for the tests
    // that follow.
    RegisterOptionsLauncher(nullptr);
}

} // namespace

namespace {

// The Diff page: the external program's fields are offered only with the
// box checked, and Apply keeps the five settings of the comparison.
TEST_F(Options, TheDiffPageKeepsTheComparisonProgramAndItsParameters)
{
    auto dialog = Shown("tiDiff");
    ASSERT_EQ(dialog->ActivePage(), TZMOptions::pgDiff);
    auto *external = Child<QCheckBox>(dialog.get(), "ZMPrefsExternalDiff");
    auto *path = Child<QLineEdit>(dialog.get(), "edDiffToolPath");
    auto *params = Child<QLineEdit>(dialog.get(), "edDiffToolParams");
    ASSERT_TRUE(external && path && params);
    EXPECT_FALSE(external->isChecked()) << "the built-in tool by default";
    EXPECT_FALSE(path->isEnabled());
    EXPECT_EQ(params->text(), "%1 %2");
    EXPECT_FALSE(dialog->ApplyButton()->isEnabled());

    external->click();
    EXPECT_TRUE(path->isEnabled() && params->isEnabled());
    EXPECT_TRUE(dialog->ApplyButton()->isEnabled());
    // Typed text is inserted at the cursor. The path field starts out empty, but the parameters
    // already hold "%1 %2", so they are selected first and replaced.
    QTest::keyClicks(path, "/usr/local/bin/mydiff");
    params->selectAll();
    QTest::keyClicks(params, "--diff %1 %2");
    Child<QPushButton>(dialog.get(), "BtnOK")->click();
    // The box and the setting are opposites: checked means an external program, stored as
    // UseInternalDiffTool=0.
    EXPECT_FALSE(ZMSettings::UseInternalDiffTool);
    EXPECT_EQ(ZMSettings::PathOfExternalDiffTool, "/usr/local/bin/mydiff");
    EXPECT_EQ(ZMSettings::ParamsOfExternalDiffTool, "--diff %1 %2");
    const QByteArray file = SettingsFile();
    EXPECT_TRUE(file.contains("[Comparison]"));
    EXPECT_TRUE(file.contains("UseInternalDiffTool=0"));
    EXPECT_TRUE(file.contains("PathOfExternalDiffTool=/usr/local/bin/mydiff"));
    EXPECT_TRUE(file.contains("ParamsOfExternalDiffTool=--diff %1 %2"));

    // Shown again from the settings, the box unchecked turns the program off.
    dialog = Shown("tiDiff");
    // The earlier pointer belonged to the dialog just replaced, so the box is looked up again in
    // the new one.
    external = Child<QCheckBox>(dialog.get(), "ZMPrefsExternalDiff");
    EXPECT_TRUE(external->isChecked());
    EXPECT_EQ(Child<QLineEdit>(dialog.get(), "edDiffToolPath")->text(), "/usr/local/bin/mydiff");
    // Unchecking changes the flag alone; Apply must not clear the path because its field is
    // disabled.
    external->click();
    dialog->BtnApplyClick();
    EXPECT_TRUE(ZMSettings::UseInternalDiffTool);
    EXPECT_EQ(ZMSettings::PathOfExternalDiffTool, "/usr/local/bin/mydiff") << "kept for the next time";
}

} // namespace
