// The disk properties and create-item dialogs, and the side-panel commands of
// the main window.
#include "zmMainWindowFixture.h"
#include "zmMountNamespace.h"

#include "app/frmCreateItem.h"
#include "app/frmDiskInfos.h"
#include "app/frmFavorites.h"
#include "app/uZMFavList.h"
#include "Utils/uColorWord.h"
#include "Utils/uSettings.h"
#include "UtilsUI/uDarkStyle.h"
#include "UtilsUI/uRollPanel.h"
#include "lang/uLang.h"
#include "frmLV/clsIShellFolderList.h"
#include "frmLV/frmShellTree.h"
#include "frmLV/uFramePanelDrives.h"
#include "platform/uMounts.h"
#include "platform/uVolumeSpace.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QProgressBar>
#include <QScrollBar>
#include <QTableWidget>
#include <QTreeWidget>

#include <cerrno>
#include <cstring>

#include <sys/mount.h>

TEST(DiskInfos, NumbersUnitsAndGaugeColours)
{
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    struct TCase { double Value; int Mode; const char *Text; };
    const TCase cases[] = {
        {1500000000, 0, "1,500,000,000"}, {1500000000, 3, "1.4 Go"}, {1024, 3, "1,024 o"},
        {1025, 3, "1 Ko"},                {1536, 0, "1,536"},        {5.0 * 1024 * 1024 * 1024 * 1024, 3, "5,120 Go"},
        {0, 7, "0"},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(FormatDiskNumber(c.Value, c.Mode), QString::fromLatin1(c.Text)) << c.Text;
    EXPECT_EQ(DiskInfosGaugeColor(0), QColor(0, 200, 0));
    EXPECT_EQ(DiskInfosGaugeColor(100), QColor(200, 0, 0));
    QLocale::setDefault(saved);
}

namespace {

class DiskInfosTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        Small = ZMTest::NewTempFolder(QStringLiteral("small"));
        Dead = ZMTest::NewTempFolder(QStringLiteral("dead"));
        SetMountTableOverride(QList<TMountEntry>{
            {QStringLiteral("/"), QStringLiteral("/dev/sda1"), "ext4", 1, false, "rw,relatime", "rw,acl"},
            {Small, QStringLiteral("tmpfs"), "tmpfs", 2, false},
            {Dead, QStringLiteral("server:/x"), "nfs4", 3, false}});
        ZMVolumeSpace::SetProbe([this](const QString &path) -> ZMVolumeSpace::TSpace {
            if (path == QLatin1String("/"))
                return ZMPosix::TZMVolumeSpace{1500000000, 1500000000 / 4, 4096, 366210, 91552, 91552};
            if (path == Small)
                return ZMPosix::TZMVolumeSpace{512 * 1024, 0, 4096, 128, 0, 0};
            return std::nullopt;
        });
    }
    void TearDown() override
    {
        ZMVolumeSpace::SetProbe({});
        SetMountTableOverride(std::nullopt);
        QLocale::setDefault(QLocale::system());
    }
    QString Small, Dead;
};

} // namespace

// The three groups of facts are panels the user rolls up and down by their
// header; the drive's header names the volume shown.
TEST_F(DiskInfosTest, EachGroupOfFactsRollsUpByItsHeader)
{
    TDiskInfos dialog;
    dialog.DiskToAnalyse = QStringLiteral("/");
    dialog.Populate();
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(dialog.Panel(0)->HeaderCaption(), ZMText("ZMDriveLetterAndType").arg(QStringLiteral("/")));
    EXPECT_EQ(dialog.Panel(1)->HeaderCaption(), ZMText("ZMDriveSize"));
    EXPECT_EQ(dialog.Panel(2)->HeaderCaption(), ZMText("ZMDriveFileSystem"));
    TRollPanel *sizes = dialog.Panel(1);
    ASSERT_TRUE(dialog.Gauge1->isVisibleTo(sizes));
    const int expanded = sizes->height(), tall = dialog.height();
    const int below = dialog.Panel(2)->y() - sizes->geometry().bottom();
    // The dialog shrinks by what the panel gave up, the panel below follows it.
    QTest::mouseClick(sizes->PanelHeader, Qt::LeftButton, {}, QPoint(10, sizes->PanelHeader->height() / 2));
    EXPECT_EQ(sizes->RollState(), rsCollapsed);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sizes->IsRolling(); }, 5000));
    EXPECT_EQ(sizes->height(), sizes->HeaderHeight() + 4);
    EXPECT_EQ(dialog.height(), tall - (expanded - sizes->height()));
    EXPECT_EQ(dialog.Panel(2)->y() - sizes->geometry().bottom(), below);
    QTest::mouseClick(sizes->PanelHeader, Qt::LeftButton, {}, QPoint(10, sizes->PanelHeader->height() / 2));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sizes->IsRolling(); }, 5000));
    EXPECT_EQ(sizes->RollState(), rsExpanded);
    EXPECT_EQ(sizes->height(), expanded);
    EXPECT_EQ(dialog.height(), tall);
}

TEST_F(DiskInfosTest, ShowsAVolumeAndNeverAnother)
{
    TDiskInfos dialog;
    QStringList messages;
    dialog.OnMessage = [&](const QString &m) { messages << m; };
    dialog.DiskToAnalyse = QStringLiteral("/");
    dialog.Populate();
    EXPECT_EQ(dialog.ComboBoxEx1->currentText(), QStringLiteral("[/]"));
    const QStringList sizes = TDiskInfos::Rows(dialog.ValueListEditor2);
    EXPECT_TRUE(sizes.contains(QStringLiteral("Total bytes=1,500,000,000 (1.4 Go)"))) << sizes.join(u'|').toStdString();
    EXPECT_TRUE(sizes.contains(QStringLiteral("Total clusters=366,210")));
    EXPECT_TRUE(TDiskInfos::Rows(dialog.ValueListEditor3).contains(QStringLiteral("Persistent ACLs=Yes")));
    EXPECT_TRUE(TDiskInfos::Rows(dialog.ValueListEditor1).contains(QStringLiteral("Drive type=Fixed drive")));
    EXPECT_EQ(dialog.Gauge1->property("percent").toInt(), 74); // 1,072 of 1,430 whole MiB
    // A volume under 1 MiB shows an empty gauge, never a division by zero.
    dialog.DiskToAnalyse = Small;
    dialog.Populate();
    EXPECT_EQ(dialog.Gauge1->value(), 0);
    EXPECT_EQ(dialog.Gauge1->property("percent").toInt(), 0);
    EXPECT_TRUE(TDiskInfos::Rows(dialog.ValueListEditor1).contains(QStringLiteral("Drive type=RAM drive")));
    // A volume that does not answer is refused and the shown one stays.
    const int deadIndex = dialog.ComboBoxEx1->findData(Dead);
    ASSERT_GE(deadIndex, 0);
    dialog.ComboBoxEx1->setCurrentIndex(deadIndex);
    emit dialog.ComboBoxEx1->activated(deadIndex);
    EXPECT_EQ(messages, QStringList{QStringLiteral("The drive is not ready")});
    EXPECT_EQ(dialog.DiskToAnalyse, Small);
    EXPECT_EQ(dialog.ComboBoxEx1->currentData().toString(), Small);
    // Shown anyway (asked for by its path), its fields are empty, not the last volume's.
    dialog.DiskToAnalyse = Dead;
    dialog.Populate();
    EXPECT_TRUE(TDiskInfos::Rows(dialog.ValueListEditor2).contains(QStringLiteral("Total bytes=0 (0 o)")));
    EXPECT_TRUE(TDiskInfos::Rows(dialog.ValueListEditor3).contains(QStringLiteral("File system=")));
    // Typing in the list changes nothing.
    const int before = dialog.ComboBoxEx1->currentIndex();
    QTest::keyClicks(dialog.ComboBoxEx1, QStringLiteral("s/"));
    EXPECT_EQ(dialog.ComboBoxEx1->currentIndex(), before);
    // Escape in the list closes the dialog, as anywhere in it.
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    dialog.ComboBoxEx1->setFocus();
    QTest::keyClick(dialog.ComboBoxEx1, Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
}

// At the size it opens with, every row of the three panels shows whole:
// titles and values, nothing behind a scroll bar.
TEST_F(DiskInfosTest, EveryRowShowsWholeAtTheDefaultSize)
{
    TDiskInfos dialog;
    dialog.DiskToAnalyse = QStringLiteral("/");
    dialog.Populate();
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    for (const QTableWidget *list : {dialog.ValueListEditor1, dialog.ValueListEditor2, dialog.ValueListEditor3}) {
        const QRect viewport = list->viewport()->rect();
        EXPECT_EQ(list->verticalScrollBar()->maximum(), 0);
        EXPECT_EQ(list->horizontalScrollBar()->maximum(), 0);
        for (int row = 0; row < list->rowCount(); ++row)
            for (int column = 0; column < 2; ++column) {
                const QTableWidgetItem *cell = list->item(row, column);
                const QRect shown = list->visualItemRect(cell);
                EXPECT_TRUE(viewport.contains(shown)) << cell->text().toStdString();
                EXPECT_GE(shown.width(), list->fontMetrics().horizontalAdvance(cell->text())) << cell->text().toStdString();
            }
    }
    EXPECT_EQ(dialog.ValueListEditor2->rowCount(), 6);
    EXPECT_EQ(dialog.ValueListEditor3->rowCount(), 7);
}

// ---------------------------------------------------------------- create item

namespace {

class CreateItemTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitSpecialFolderPIDLs();
        Root = ZMTest::NewTempFolder(QStringLiteral("create"));
        ZMTest::WriteFile(Root + "existing", "keep");
        Pane = std::make_unique<TFrame2>();
        Pane->setObjectName(QStringLiteral("Frame21"));
        Pane->LVInit(ZMTest::NewTempFolder(QStringLiteral("ini")) + QStringLiteral("Zelmarosh.ini"));
        Pane->ChangePath(Root);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !Pane->IsRefreshing(); }, 5000));
        Pane->Controler()->ModelInUseForThisFS()->OnErrorMessage = [this](const QString &m) { Errors << m; };
        Dialog.SetControlerToUse(Pane->Controler());
    }
    // Types a name and presses OK: the dialog's result (-1 still open).
    int Create(int entry, const QString &name)
    {
        Dialog.SelectType(entry);
        Dialog.setResult(-1);
        Dialog.show();
        Dialog.edItemName->setText(name);
        Dialog.btnOKClick();
        return Dialog.isVisible() ? -1 : Dialog.result();
    }
    QString Root;
    std::unique_ptr<TFrame2> Pane;
    TformCreateItem Dialog;
    QStringList Errors;
};

} // namespace

TEST_F(CreateItemTest, ProposesNamesByType)
{
    ASSERT_TRUE(Dialog.AllowCreation());
    Dialog.SelectType(1);
    EXPECT_EQ(Dialog.edItemName->text(), QStringLiteral("New Folder"));
    EXPECT_EQ(Dialog.ItemToCreateTag(), -2);
    EXPECT_EQ(Dialog.AfterCreationChoice(), -1); // nothing to open after a folder
    Dialog.SelectType(0);
    EXPECT_EQ(Dialog.edItemName->text(), QStringLiteral("New Simple file"));
    EXPECT_EQ(Dialog.AfterCreationChoice(), 0);
    Dialog.SelectType(2);
    EXPECT_TRUE(Dialog.edItemName->text().isEmpty());
    EXPECT_FALSE(Dialog.edItemName->isEnabled());
    Dialog.SelectType(1);
    EXPECT_TRUE(Dialog.edItemName->isEnabled());
}

TEST_F(CreateItemTest, CreatesOnlyValidNewNames)
{
    const QString elsewhere = ZMTest::NewTempFolder(QStringLiteral("elsewhere"));
    struct TCase { int Entry; QString Name; int Result; QString Made; };
    const TCase cases[] = {
        {1, QStringLiteral("made"), QDialog::Accepted, Root + "made"},
        {0, elsewhere + "file.txt", QDialog::Accepted, elsewhere + "file.txt"}, // an absolute path
        {0, QStringLiteral("existing"), -1, {}},                                // never replaced
        {1, QStringLiteral("a/b/c"), QDialog::Accepted, Root + "a/b/c"}, // a folder with every level
        {0, QStringLiteral("f/new.txt"), -1, {}},                          // a file is one name
        {1, QStringLiteral("x/../y"), -1, {}},
        {1, QStringLiteral("x//y"), -1, {}},
        {1, QStringLiteral(".."), -1, {}},
        {1, QString(), -1, {}},
    };
    for (const TCase &c : cases) {
        Errors.clear();
        EXPECT_EQ(Create(c.Entry, c.Name), c.Result) << c.Name.toStdString();
        if (c.Result == QDialog::Accepted) {
            EXPECT_TRUE(QFileInfo::exists(c.Made)) << c.Name.toStdString();
            EXPECT_TRUE(Dialog.CreatedItem().startsWith(c.Made)) << Dialog.CreatedItem().toStdString();
        } else {
            EXPECT_TRUE(Dialog.lblError->isVisible()) << c.Name.toStdString();
        }
        Dialog.hide();
    }
    EXPECT_EQ(ZMTest::ReadFile(Root + "existing"), "keep");
    for (const char *refused : {"f", "x", "y"})
        EXPECT_FALSE(QFileInfo::exists(Root + refused)) << refused;
}

TEST_F(CreateItemTest, AFailedCreationEndsAsFailed)
{
    // A folder below a file cannot be made: the dialog ends as failed, so the
    // caller runs no after-creation action, and the location said why.
    EXPECT_EQ(Create(1, Root + "existing/sub"), QDialog::Rejected);
    EXPECT_FALSE(Errors.isEmpty());
}

// A shortcut points to the pane's focused item; with "..", or nothing,
// focused the user is told to choose one and nothing is made.
TEST_F(CreateItemTest, AShortcutLinksTheFocusedItemOrSaysThereIsNone)
{
    TCommonFrmLVModel *model = Pane->Controler()->ModelInUse();
    ASSERT_TRUE(model->SetFocusedByFileName(QStringLiteral("existing")));
    EXPECT_EQ(Create(2, QString()), QDialog::Accepted) << Errors.join(u'|').toStdString();
    EXPECT_EQ(QFileInfo(Root + "existing (2)").symLinkTarget(), Root + "existing");
    EXPECT_TRUE(Errors.isEmpty());
    Dialog.hide();

    model->SetFocusedItem(0, false);
    ASSERT_TRUE(model->GetFSItemFocused() && model->GetFSItemFocused()->IsUpDir);
    const QStringList before = QDir(Root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
    EXPECT_EQ(Create(2, QString()), QDialog::Rejected);
    EXPECT_EQ(Errors, QStringList{ZMText("ZMNewErrNoLinkTarget")});
    EXPECT_EQ(QDir(Root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System), before);
}

// ---------------------------------------------------------------- main window

// The lists of the disk properties, create-item and favourites dialogs take
// the user's list colours when the dialog shows, as the panes do.
TEST(SideDialogSkin, ListsTakeTheUsersColoursWhenShown)
{
    struct Restore
    {
        bool Immersive = ZMSettings::ImmersiveSkin, User = ZMSettings::UserColor;
        TColor Background = ZMSettings::ColorBackground;
        ~Restore()
        {
            ZMSettings::ImmersiveSkin = Immersive;
            ZMSettings::UserColor = User;
            ZMSettings::ColorBackground = Background;
        }
    } restore;
    ZMSettings::ImmersiveSkin = false;
    ZMSettings::UserColor = true;
    ZMSettings::ColorBackground = RGBColorWord(0x12, 0x34, 0x56);
    const QColor user(0x12, 0x34, 0x56);
    ASSERT_EQ(GetSkinColor(skBackground), user);

    TZMFavList favorites;
    TDiskInfos disk;
    disk.DiskToAnalyse = QStringLiteral("/");
    disk.Populate();
    TformCreateItem create;
    TfrmFavorites manager(favorites, [] {});
    const std::pair<QDialog *, QWidget *> cases[] = {
        {&disk, disk.ValueListEditor1},
        {&create, create.findChild<QComboBox *>(QStringLiteral("cbItemType"))},
        {&create, create.findChild<QLineEdit *>(QStringLiteral("edItemName"))},
        {&manager, manager.List()},
    };
    for (const auto &[dialog, list] : cases) {
        ASSERT_TRUE(list);
        dialog->show();
        EXPECT_EQ(list->palette().color(QPalette::Active, QPalette::Base), user) << dialog->objectName().toStdString();
        dialog->hide();
    }
}

TEST_F(TMainWindowFixture, SidePanelCommandsAndKeys)
{
    TfrmMainGui window({QStringLiteral("zelmarosh"), QStringLiteral("-ZMLeft"), FLeft});
    ASSERT_TRUE(window.Action(TActionId::MakeDir));
    ASSERT_TRUE(window.Action(TActionId::DiskProperties));
    TFrame2 *left = window.Frame21();
    TFrame2 *right = window.Frame22();
    // The tree opens on the pane's folder; one drives panel at a time.
    window.Action(TActionId::ShowHideTree, TActionSide::Left)->trigger();
    EXPECT_TRUE(left->SidePanels()->TreeOpen());
    EXPECT_EQ(PIDLToPath(left->SidePanels()->ShellTree()->GetFullPIDL()) + u'/', FLeft);
    window.Action(TActionId::ShowHideDrivePane, TActionSide::Right)->trigger();
    window.Action(TActionId::ShowHideDrivePane, TActionSide::Left)->trigger();
    EXPECT_TRUE(left->SidePanels()->DrivesPaneOpen());
    EXPECT_FALSE(right->SidePanels()->DrivesPaneOpen());
    EXPECT_FALSE(left->SidePanels()->DrivePanel()->Buttons().isEmpty());
    // Escape closes the drives panel of the focused pane.
    window.Action(TActionId::Escape)->trigger();
    EXPECT_FALSE(left->SidePanels()->DrivesPaneOpen());
    // A mount change rebuilds the panels.
    const QPointer<TZMspTBXButton> before = left->SidePanels()->DrivePanel()->Buttons().first();
    window.HandleDriveChange();
    EXPECT_TRUE(before.isNull());
    EXPECT_FALSE(left->SidePanels()->DrivePanel()->Buttons().isEmpty());
}

// The folder tree opened again reads its folders anew: one made while it
// was closed has its node.
TEST_F(TMainWindowFixture, TheTreeOpenedAgainShowsAFolderMadeMeanwhile)
{
    TfrmMainGui window({QStringLiteral("zelmarosh"), QStringLiteral("-ZMLeft"), FLeft});
    TFrame2 *left = window.Frame21();
    QAction *treeButton = window.Action(TActionId::ShowHideTree, TActionSide::Left);
    treeButton->trigger();
    ASSERT_TRUE(left->SidePanels()->TreeOpen());
    TframeShellTree *tree = left->SidePanels()->ShellTree();
    const auto treeShows = [&](const ItemIdList &node) {
        tree->SkipNextChange = true; // a look, as the pane's own: no navigation follows
        tree->SelectNodeByPIDL(node);
        return tree->GetFullPIDL() == node;
    };
    ASSERT_TRUE(treeShows(PathToPIDL(FLeft + "sub"))) << "the pane's folder has been read";
    treeButton->trigger();
    ASSERT_FALSE(left->SidePanels()->TreeOpen());
    ASSERT_TRUE(QDir().mkdir(FLeft + "made"));
    const ItemIdList made = PathToPIDL(FLeft + "made");
    ASSERT_FALSE(made.IsNone());
    treeButton->trigger();
    ASSERT_TRUE(left->SidePanels()->TreeOpen());
    EXPECT_EQ(PIDLToPath(tree->GetFullPIDL()) + u'/', FLeft) << "it opens on the pane's folder";
    EXPECT_TRUE(treeShows(made));
}

// "Show hidden items" reaches the open folder tree as well as the list: a
// hidden folder gets its node, and loses it again when switched off.
TEST_F(TMainWindowFixture, ShowHiddenItemsShowsHiddenFoldersInTheTree)
{
    ASSERT_TRUE(QDir().mkdir(FLeft + ".hid"));
    TfrmMainGui window({QStringLiteral("zelmarosh"), QStringLiteral("-ZMLeft"), FLeft});
    TFrame2 *left = window.Frame21();
    window.Action(TActionId::ShowHideTree, TActionSide::Left)->trigger();
    ASSERT_TRUE(left->SidePanels()->TreeOpen());
    TframeShellTree *tree = left->SidePanels()->ShellTree();
    // Choosing a folder the tree has no node for chooses its nearest shown parent.
    const ItemIdList hidden = PathToPIDL(FLeft + ".hid");
    ASSERT_FALSE(hidden.IsNone());
    const auto treeShowsHidden = [&] {
        tree->SkipNextChange = true; // a look, as the pane's own: no navigation follows
        tree->SelectNodeByPIDL(hidden);
        return tree->GetFullPIDL() == hidden;
    };
    ASSERT_FALSE(ZMSettings::ShowHiddenSystem);
    EXPECT_FALSE(treeShowsHidden());
    QAction *showHidden = ActionNamed(&window, "ActShowHideHiddenItems");
    ASSERT_TRUE(showHidden);
    showHidden->trigger();
    ASSERT_TRUE(ZMSettings::ShowHiddenSystem);
    EXPECT_TRUE(QTest::qWaitFor([&] { return left->Controler()->ModelInUse()->SetFocusedByFileName(".hid"); }, 15000))
        << "the list shows it";
    EXPECT_TRUE(treeShowsHidden());
    showHidden->trigger();
    EXPECT_FALSE(treeShowsHidden());
}

// A volume mounted while the window runs joins the drives panel by itself,
// and leaves it when it is unmounted.
TEST_F(TMainWindowFixture, AVolumeMountedWhileTheWindowRunsComesAndGoes)
{
    if (!ZMTest::RunCurrentTestInOwnMountNamespace())
        return;
    TfrmMainGui window({QStringLiteral("zelmarosh"), QStringLiteral("-ZMLeft"), FLeft});
    TFrame2 *left = window.Frame21();
    window.Action(TActionId::ShowHideDrivePane, TActionSide::Left)->trigger();
    ASSERT_TRUE(left->SidePanels()->DrivesPaneOpen());
    const QString point = ZMTest::NewTempFolder("volume");
    const auto shown = [&] {
        for (const TZMspTBXButton *button : left->SidePanels()->DrivePanel()->Buttons())
            if (button->FBtnProperties.DrivePath == point)
                return true;
        return false;
    };
    ASSERT_FALSE(shown());
    const QByteArray target = point.chopped(1).toUtf8();
    ASSERT_EQ(::mount("zmtest", target.constData(), "tmpfs", 0, nullptr), 0) << std::strerror(errno);
    EXPECT_TRUE(QTest::qWaitFor(shown, 15000)) << "the mounted volume is offered";
    ASSERT_EQ(::umount(target.constData()), 0) << std::strerror(errno);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !shown(); }, 15000)) << "the unmounted volume is gone";
}
