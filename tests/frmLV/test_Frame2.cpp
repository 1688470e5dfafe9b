// The pane frame on a fixture tree: navigation by the list, the breadcrumb,
// typed paths, back, forward, up and tabs; refresh and the folder watch with
// focus and selection kept; status bars; the header click that sorts.
// Run under a real X server with ZM_SCREENSHOT_DIR set, the tour saves what
// the screen showed.
#include "zmListedRows.h"
#include "frmLV/clsFolderTabs.h"
#include "frmLV/clsNavHistory.h"
#include "frmLV/clsZMColumnHeader.h"
#include "frmLV/frmBreadcrumb.h"
#include "frmLV/frmDropDownFolderList.h"
#include "frmLV/frmFrame2.h"
#include "frmLV/frmLVSyncsManager.h"
#include "frmLV/frmLVVTVSync.h"
#include "frmLV/frmPaneStatusBar.h"
#include "frmLV/frmShellTree.h"
#include "lang/uLang.h"
#include "platform/TZMIniFile.h"
#include "platform/uDirectoryWatch.h"
#include "platform/uPathBytes.h"
#include "Utils/uColorWord.h"
#include "platform/uVolumeSpace.h"
#include "Utils/uOnlineStorage.h"
#include "Utils/uPIDL.h"
#include "Utils/uSettings.h"
#include "UtilsUI/uDarkStyle.h"
#include "UtilsUI/uSkins.h"
#include "UtilsUI/uZMHintWindow.h"
#include "zmTestEnv.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QScopeGuard>
#include <QFile>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QMainWindow>
#include <QMenu>
#include <QScreen>
#include <QSet>
#include <QTreeView>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <optional>

#include <sys/stat.h>

static void PrintTo(const QString &text, std::ostream *os) { *os << text.toStdString(); }

namespace {

void Screenshot(const QString &name)
{
    const QString dir = qEnvironmentVariable("ZM_SCREENSHOT_DIR");
    if (dir.isEmpty() || QGuiApplication::platformName() == QLatin1String("offscreen"))
        return;
    QTest::qWait(300);
    QGuiApplication::primaryScreen()->grabWindow(0).save(dir + u'/' + name + QStringLiteral(".png"));
}

// root/ alpha/ deep/, beta/, a.txt (10 bytes), b.txt (2000 bytes)
QString MakeTree()
{
    const QString root = ZMTest::NewTempFolder(QStringLiteral("pane"));
    QDir().mkpath(root + QStringLiteral("alpha/deep"));
    QDir().mkpath(root + QStringLiteral("beta"));
    ZMTest::WriteFile(root + QStringLiteral("a.txt"), QByteArray(10, 'a'));
    ZMTest::WriteFile(root + QStringLiteral("b.txt"), QByteArray(2000, 'b'));
    ZMTest::WriteFile(root + QStringLiteral("alpha/inside.txt"), "x");
    return root;
}

// Names of many files that sort as they are numbered: "n0007.txt" for ('n', 7).
QString NumberedName(char letter, int i) { return QStringLiteral("%1%2.txt").arg(QLatin1Char(letter)).arg(i, 4, 10, QChar(u'0')); }

// The folder, made with count one-byte files named NumberedName(letter, 0...).
QString MakeNumberedFiles(const QString &folder, char letter, int count)
{
    QDir().mkpath(folder);
    for (int i = 0; i < count; ++i)
        ZMTest::WriteFile(folder + NumberedName(letter, i), "x");
    return folder;
}

QString NoSlash(QString p)
{
    if (p.size() > 1 && p.endsWith(u'/'))
        p.chop(1);
    return p;
}

class Frame2Test : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Root = MakeTree();
        Settings = ZMTest::NewTempFolder(QStringLiteral("ini")) + QStringLiteral("Zelmarosh.ini");
        Open();
    }
    void Open()
    {
        Window = std::make_unique<QMainWindow>();
        Pane = new TFrame2(Window.get());
        Pane->setObjectName(QStringLiteral("Frame22"));
        Window->setCentralWidget(Pane);
        Window->resize(900, 600);
        Pane->LVInit(Settings);
        Window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
    }
    void Close()
    {
        Window.reset(); // LVClose saves the tabs
        Pane = nullptr;
    }
    QString Path() const { return NoSlash(Pane->ReturnPath()); }
    // The listing, its sort and a re-read have ended.
    bool Settled() const
    {
        TCommonFrmLVModel *model = Pane->Controler()->ModelInUse();
        return !model->IsListingInProgress() && !model->IsSortPending() && !Pane->IsRefreshing();
    }
    QSet<QString> SelectedNames() const
    {
        TCommonFrmLVModel *model = Pane->Controler()->ModelInUse();
        QSet<QString> names;
        for (int i = 0; i < model->Count(); ++i)
            if (model->GetFSItem(i)->Selected)
                names.insert(model->GetItemName(i, false));
        return names;
    }
    void Focus(const QString &name) { ASSERT_TRUE(Pane->Controler()->ModelInUse()->SetFocusedByFileName(name)) << name.toStdString(); }
    QString FocusedName() const
    {
        const PFSItem it = Pane->FocusedItem();
        return it ? it->FileData.cFileName : QString();
    }
    // A red picture of that size in the folder, shown in the thumbnail view;
    // its row (-1 when it is not listed).
    int RedPictureInThumbnailView(const QString &name, const QSize &size)
    {
        QImage picture(size, QImage::Format_RGB32);
        picture.fill(Qt::red);
        if (!picture.save(Root + name))
            return -1;
        Pane->ChangePath(Root);
        Pane->SetViewMode(vmThumbs);
        return ZMTest::ListedRowOfFile(Pane->Controler()->ModelInUse(), name);
    }

    QString Root;
    QString Settings;
    std::unique_ptr<QMainWindow> Window;
    TFrame2 *Pane = nullptr;
};

} // namespace

TEST(NavHistory, BackForwardListAndRecentPaths)
{
    THistorique h;
    EXPECT_FALSE(h.CanGoBackward());
    EXPECT_FALSE(h.CanGoForward());
    EXPECT_TRUE(h.GetPreviousPath().isEmpty());
    for (const char *p : {"/a", "/b", "/c"})
        h.AddPath(QString::fromLatin1(p));
    EXPECT_EQ(h.GetPreviousItems(), (QStringList{"/b%1", "/a%0"}));
    EXPECT_EQ(h.GetPreviousPath(), "/b");
    EXPECT_EQ(h.GetPreviousPath(), "/a");
    h.AddPath(QStringLiteral("/d")); // the forward part goes
    EXPECT_EQ(h.Count(), 2);
    EXPECT_FALSE(h.CanGoForward());
    EXPECT_TRUE(h.GetPreviousID().IsNone()); // a path-only entry, yet the index moved
    EXPECT_EQ(h.CurrentIndex(), 0);
    // Recent paths: no case duplicates, the oldest drops beyond fifty.
    h.AddPath(QStringLiteral("/A"));
    EXPECT_EQ(h.PathHistory().filter(QRegularExpression(QStringLiteral("^/a$"), QRegularExpression::CaseInsensitiveOption)).size(), 1);
    for (int i = 0; i < 60; ++i)
        h.AddPath(QStringLiteral("/p%1").arg(i));
    EXPECT_EQ(h.PathHistory().size(), 50);
    EXPECT_EQ(h.PathHistory().first(), "/p59");
    // The recent paths come sorted ignoring case.
    THistorique recent;
    for (const char *p : {"/b", "/C", "/a", "/B2"})
        recent.AddPath(QString::fromLatin1(p));
    QStringList sorted;
    recent.GetHistoryItems(sorted);
    EXPECT_EQ(sorted, (QStringList{"/a", "/b", "/B2", "/C"}));
    // Menu entries split at the last "%", range-checked.
    EXPECT_EQ(THistorique::PathOfEntry(QStringLiteral("/x%y%3")), "/x%y");
    EXPECT_FALSE(h.ChosenPathTagIndex(QStringLiteral("/x%999")));
    EXPECT_FALSE(h.ChosenPathTagIndex(QStringLiteral("/x")));
    EXPECT_TRUE(h.ChosenPathTagIndex(QStringLiteral("/x%5")));
    EXPECT_EQ(h.CurrentIndex(), 5);
}

TEST(NavHistory, CapKeepsTheNewEntryCurrent)
{
    THistorique h;
    for (int i = 0; i < 520; ++i)
        h.AddPath(QStringLiteral("/p%1").arg(i % 7));
    EXPECT_EQ(h.Count(), 500);
    EXPECT_EQ(h.CurrentIndex(), 499);
    EXPECT_EQ(h.GetPreviousPath(), QStringLiteral("/p%1").arg(518 % 7));
}

TEST_F(Frame2Test, BrowsesIntoAndBackWithListHistoryAndUp)
{
    QSignalSpy changed(Pane, &TFrame2::PropertyChanged);
    Pane->ChangePath(Root);
    EXPECT_EQ(Path(), NoSlash(Root));
    Focus(QStringLiteral("alpha"));
    QTest::keyClick(Pane->Views()->CurrentListView(), Qt::Key_Return);
    EXPECT_EQ(Path(), Root + QStringLiteral("alpha"));
    Pane->GoUpDir();
    EXPECT_EQ(Path(), NoSlash(Root));
    EXPECT_EQ(FocusedName(), "alpha"); // the folder left is focused
    Pane->tbHistPrevClick();
    EXPECT_EQ(Path(), Root + QStringLiteral("alpha"));
    const int entries = Pane->History().Count();
    Pane->tbHistNextClick();
    EXPECT_EQ(Path(), NoSlash(Root));
    EXPECT_EQ(Pane->History().Count(), entries); // history moves add no entry
    // Alt+Left and the list's other command keys go to the pane's owner (the
    // window runs its command bound to the key).
    QList<QKeyCombination> handed;
    Pane->OnCommandKey = [&handed](QKeyCombination key) {
        handed << key;
        return key == (Qt::ALT | Qt::Key_Left); // the owner's command for it ran
    };
    QTest::keyClick(Pane->Views()->CurrentListView(), Qt::Key_Left, Qt::AltModifier);
    EXPECT_TRUE(handed.contains(Qt::ALT | Qt::Key_Left));
    EXPECT_EQ(Path(), NoSlash(Root)); // the pane itself does not move
    Pane->OnCommandKey = nullptr;
    Pane->tbHistPrevClick();
    EXPECT_EQ(Path(), Root + QStringLiteral("alpha"));
    QTest::keyClick(Pane->Views()->CurrentListView(), Qt::Key_Backspace);
    EXPECT_EQ(Path(), NoSlash(Root));
    // The keyboard's browser keys and the mouse's side buttons; media keys go to the main window.
    QTest::keyClick(Pane->Views()->CurrentListView(), Qt::Key_Back);
    EXPECT_EQ(Path(), Root + QStringLiteral("alpha"));
    QTest::mouseClick(Pane->StatusBars(), Qt::ForwardButton);
    EXPECT_EQ(Path(), NoSlash(Root));
    QSignalSpy media(Pane, &TFrame2::AppCommandForMainWindow);
    QTest::keyClick(Pane->Views()->CurrentListView(), Qt::Key_MediaPlay);
    ASSERT_EQ(media.count(), 1);
    EXPECT_EQ(media.first().first().toInt(), 46);
    EXPECT_FALSE(Pane->AppCommand(47));
    EXPECT_TRUE(Pane->AppCommand(3));
    // Back and forward availability is reported after every folder change.
    bool sawBack = false;
    for (const auto &args : changed)
        if (args.at(0).value<TPropertyChanged>() == pcBackWard && args.at(1).toBool())
            sawBack = true;
    EXPECT_TRUE(sawBack);
}

// The drives panel closes once the pane is in another folder, also when the
// move came from a key or the ribbon (no click of the pane's own took the
// focus from the panel).
TEST_F(Frame2Test, TheDrivesPanelClosesWhenThePaneMovesElsewhere)
{
    Pane->ChangePath(Root + QStringLiteral("alpha"));
    Pane->SidePanels()->spShellDrivesClick();
    ASSERT_TRUE(Pane->SidePanels()->DrivesPaneOpen());
    Pane->GoUpDir();
    EXPECT_EQ(Path(), NoSlash(Root));
    EXPECT_FALSE(Pane->SidePanels()->DrivesPaneOpen());
}

// A pick from the Back list may lead to the folder already shown (alpha,
// root, alpha: the first alpha): the pane stays, but Back and Forward are
// told again, now that the place in the history moved.
TEST_F(Frame2Test, APickOfTheSameFolderFromTheHistoryTellsBackAndForwardAgain)
{
    Pane->ChangePath(Root + QStringLiteral("alpha"));
    Pane->ChangePath(Root);
    Pane->ChangePath(Root + QStringLiteral("alpha"));
    ASSERT_EQ(Pane->History().Count(), 3);
    const QStringList back = Pane->History().GetPreviousItems();
    ASSERT_EQ(back.size(), 2);
    QSignalSpy changed(Pane, &TFrame2::PropertyChanged);
    Pane->PrevClick(back.last()); // the oldest entry
    EXPECT_EQ(Path(), Root + QStringLiteral("alpha"));
    EXPECT_EQ(Pane->History().CurrentIndex(), 0);
    std::optional<bool> canBack, canForward;
    for (const auto &args : changed) {
        const auto kind = args.at(0).value<TPropertyChanged>();
        if (kind == pcBackWard)
            canBack = args.at(1).toBool();
        if (kind == pcForward)
            canForward = args.at(1).toBool();
    }
    EXPECT_EQ(canBack, std::optional<bool>(false));
    EXPECT_EQ(canForward, std::optional<bool>(true));
}

// A list of limited width shows short names whole also in a big font: only
// what does not fit is cut.
TEST_F(Frame2Test, TheDropDownListCutsOnlyNamesThatDoNotFitAlsoInABigFont)
{
    const QString folder = ZMTest::NewTempFolder(QStringLiteral("dropfont"));
    const QString longName(60, u'w');
    for (const QString &name : {QStringLiteral("Documents"), QStringLiteral("Downloads"), longName})
        QDir().mkpath(folder + name + QStringLiteral("/inner"));
    TPopupComboVT list(Pane->Controler()->ModelInUse());
    QFont big = list.font();
    big.setPointSize(13);
    list.setFont(big);
    list.SetMaximumListWidth(200);
    ASSERT_TRUE(list.SetRootPath(folder));
    const QStringList texts = list.EntryTexts();
    ASSERT_EQ(texts.size(), 3);
    EXPECT_TRUE(texts.contains(QStringLiteral("Documents"))) << texts.join(u'|').toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("Downloads"))) << texts.join(u'|').toStdString();
    EXPECT_FALSE(texts.contains(longName)) << "a name wider than the list is cut";
}

TEST_F(Frame2Test, BreadcrumbSegmentsTypedPathsAndDropDown)
{
    Pane->ChangePath(Root + QStringLiteral("alpha/deep"));
    TZMCrumbBar *bar = Pane->CrumbBar();
    ASSERT_GE(bar->SegmentCount(), 3);
    EXPECT_EQ(bar->SegmentCaption(bar->SegmentCount() - 1), "deep");
    EXPECT_EQ(bar->SegmentCaption(bar->SegmentCount() - 2), "alpha");
    // A click on an ancestor's caption goes there with the child focused.
    bar->SegmentButton(bar->SegmentCount() - 3)->click();
    EXPECT_EQ(Path(), NoSlash(Root));
    EXPECT_EQ(FocusedName(), "alpha");
    // The arrow lists the sub-folders, the one on the way bold.
    const int rootSegment = bar->SegmentCount() - 1;
    std::unique_ptr<TPopupComboVT> list(bar->DropDownFor(rootSegment));
    ASSERT_TRUE(list);
    EXPECT_EQ(list->EntryTexts(), (QStringList{"alpha", "beta"}));
    emit list->Chosen(PathToPIDL(Root + QStringLiteral("beta")), QString());
    EXPECT_EQ(Path(), Root + QStringLiteral("beta"));
    // A folder without sub-folders has no list.
    EXPECT_EQ(bar->DropDownFor(bar->SegmentCount() - 1), nullptr);
    // Typed paths: with "~", with a variable, a missing one climbs to what exists.
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() - 5, bar->height() / 2));
    ASSERT_TRUE(bar->Editing());
    bar->Editor()->setText(Root + QStringLiteral("alpha/"));
    QTest::keyClick(bar->Editor(), Qt::Key_Return);
    EXPECT_FALSE(bar->Editing());
    EXPECT_EQ(Path(), Root + QStringLiteral("alpha"));
    qputenv("ZM_PANE_TEST_ROOT", NoSlash(Root).toUtf8());
    bar->SetEditing(true);
    bar->Editor()->setText(QStringLiteral("$ZM_PANE_TEST_ROOT/beta"));
    bar->ConfirmEdit();
    EXPECT_EQ(Path(), Root + QStringLiteral("beta"));
    bar->SetEditing(true);
    bar->Editor()->setText(Root + QStringLiteral("alpha/missing/more"));
    bar->ConfirmEdit();
    EXPECT_EQ(Path(), Root + QStringLiteral("alpha"));
    // Escape leaves edit mode without navigating.
    bar->SetEditing(true);
    bar->Editor()->setText(QStringLiteral("/"));
    QTest::keyClick(bar->Editor(), Qt::Key_Escape);
    EXPECT_FALSE(bar->Editing());
    EXPECT_EQ(Path(), Root + QStringLiteral("alpha"));
}

TEST_F(Frame2Test, TabsRestoreTheirFolderAndSurviveSaveAndLoad)
{
    Pane->ChangePath(Root + QStringLiteral("alpha"));
    ASSERT_EQ(Pane->TabFolder()->Count(), 1);
    Pane->Tabs()->NewPageClick();
    ASSERT_EQ(Pane->TabFolder()->Count(), 2);
    EXPECT_EQ(Pane->TabFolder()->CurrentUsedByClient(), 1);
    Pane->ChangePath(Root + QStringLiteral("beta"));
    EXPECT_EQ(Pane->TabBar()->tabText(1), "beta");
    EXPECT_EQ(Pane->TabBar()->tabText(0), "alpha");
    Pane->SortList(2, false, true);
    Pane->TabBar()->setCurrentIndex(0); // as a click on the tab
    EXPECT_EQ(Path(), Root + QStringLiteral("alpha"));
    Pane->TabBar()->setCurrentIndex(1);
    EXPECT_EQ(Path(), Root + QStringLiteral("beta"));
    EXPECT_EQ(Pane->Controler()->SortColumn(), 2);
    EXPECT_FALSE(Pane->Controler()->SortOrderAsc());
    Pane->Tabs()->ToggleLockPage(0);
    Close();

    const TZMIniFile ini(Settings);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("TabFolder2"), QStringLiteral("Count"), 0), 2);
    EXPECT_TRUE(ini.ReadBool(QStringLiteral("TabFolder2"), QStringLiteral("Active1"), false));
    EXPECT_FALSE(ini.SectionExists(QStringLiteral("TabFolder1")));

    Open();
    ASSERT_EQ(Pane->TabFolder()->Count(), 2);
    EXPECT_EQ(Pane->TabFolder()->CurrentUsedByClient(), 1);
    EXPECT_TRUE(Pane->TabFolder()->Item(0).Lock);
    EXPECT_EQ(Pane->TabFolder()->Item(1).SortColIndex, 2);
    Pane->Tabs()->RestoreStateFromTab(1);
    EXPECT_EQ(Path(), Root + QStringLiteral("beta"));
    // Navigating away from the locked tab opens a new one.
    Pane->TabBar()->setCurrentIndex(0);
    EXPECT_EQ(Path(), Root + QStringLiteral("alpha"));
    Pane->ChangePath(Root);
    EXPECT_EQ(Pane->TabFolder()->Count(), 3);
    EXPECT_EQ(NoSlash(Pane->TabFolder()->Item(0).Path), Root + QStringLiteral("alpha"));
}

// Back on a tab, the pane shows it as it was left when a new tab was
// opened: its view mode and focused item.
TEST_F(Frame2Test, ATabComesBackWithItsViewModeAndFocusedItem)
{
    Pane->ChangePath(Root);
    Pane->SetViewMode(vmIcon);
    Focus(QStringLiteral("b.txt"));
    Pane->Tabs()->ToggleLockPage(0); // locked, it is updated in place all the same
    Pane->Tabs()->NewPageClick();
    ASSERT_EQ(Pane->TabFolder()->Count(), 2);
    EXPECT_EQ(Pane->ViewMode(), vmIcon) << "the new tab starts as the one it was opened from";
    Pane->ChangePath(Root + QStringLiteral("alpha"));
    Pane->SetViewMode(vmReport);
    Focus(QStringLiteral("inside.txt"));

    Pane->TabBar()->setCurrentIndex(0);
    EXPECT_EQ(Path(), NoSlash(Root));
    EXPECT_EQ(Pane->ViewMode(), vmIcon);
    EXPECT_EQ(FocusedName(), QStringLiteral("b.txt"));
    Pane->TabBar()->setCurrentIndex(1);
    EXPECT_EQ(Path(), Root + QStringLiteral("alpha"));
    EXPECT_EQ(Pane->ViewMode(), vmReport);
    EXPECT_EQ(FocusedName(), QStringLiteral("inside.txt"));
}

// "Rename page" in a tab's menu gives it the caption typed ("&" shown as
// typed); locked, the tab keeps it when the pane moves on.
TEST_F(Frame2Test, ATabRenamedFromItsMenuKeepsItsCaptionWhileLocked)
{
    Pane->ChangePath(Root + QStringLiteral("alpha"));
    ASSERT_EQ(Pane->TabFolder()->Count(), 1);
    QStringList offered;
    // The menu runs until an entry is chosen: chosen once it shows.
    QTimer::singleShot(0, [&offered] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        for (QAction *entry : menu->actions())
            offered << entry->text();
        for (QAction *entry : menu->actions())
            if (entry->text() == ZMText("ZMTabRenamePage"))
                entry->trigger();
        menu->close();
    });
    const QPoint at = Pane->TabBar()->tabRect(0).center();
    QContextMenuEvent request(QContextMenuEvent::Mouse, at, Pane->TabBar()->mapToGlobal(at));
    QApplication::sendEvent(Pane->TabBar(), &request);
    EXPECT_TRUE(offered.contains(ZMText("ZMTabRenamePage"))) << qPrintable(offered.join('|'));
    auto *dialog = Pane->findChild<QInputDialog *>(QStringLiteral("dlgRenameTabPage"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->textValue(), QStringLiteral("alpha"));
    dialog->setTextValue(QStringLiteral("Work & play"));
    dialog->accept();
    EXPECT_EQ(Pane->TabBar()->tabText(0), QStringLiteral("Work && play"));

    Pane->Tabs()->ToggleLockPage(0);
    Pane->ChangePath(Root + QStringLiteral("beta"));
    ASSERT_EQ(Pane->TabFolder()->Count(), 2);
    EXPECT_EQ(Pane->TabBar()->tabText(0), QStringLiteral("Work && play"));
    EXPECT_EQ(Pane->TabBar()->tabText(1), QStringLiteral("beta"));
}

// A folder whose name is not UTF-8, and a tab known only by such a path (an
// archive), come back byte for byte after the pane is closed and made again.
TEST_F(Frame2Test, TabsOfNamesThatAreNotUtf8SurviveARestart)
{
    const QByteArray folder = ZMPathToBytes(Root) + "caf\xE9";
    ASSERT_EQ(::mkdir(folder.constData(), 0700), 0);
    const QString raw = ZMPathFromBytes(folder);
    Pane->ChangePath(raw);
    ASSERT_EQ(ZMPathToBytes(Path()), folder);
    const QString archive = ZMPathFromBytes(folder + "/d\xFCnn.zip");
    Pane->TabFolder()->SetTabInfos(-1, ItemIdList(), archive, QString(), QStringLiteral("archive"), 0, 0, true, 0, false,
                                   true, true, -1);
    ASSERT_EQ(Pane->TabFolder()->Count(), 2);
    Close();
    EXPECT_TRUE(ZMTest::ReadFile(Settings).contains("\nPath1=bytes:")) << ZMTest::ReadFile(Settings).constData();

    Open();
    ASSERT_EQ(Pane->TabFolder()->Count(), 2);
    EXPECT_EQ(ZMPathToBytes(Pane->TabFolder()->Item(1).Path), ZMPathToBytes(archive));
    Pane->Tabs()->RestoreStateFromTab(0);
    EXPECT_EQ(ZMPathToBytes(Path()), folder);
}

TEST_F(Frame2Test, SearchPaneNeitherLoadsNorSavesTheFilePanesTabs)
{
    Pane->ChangePath(Root + QStringLiteral("alpha"));
    Pane->Tabs()->NewPageClick();
    Close(); // [TabFolder2] now holds two tabs
    const QByteArray saved = ZMTest::ReadFile(Settings);
    auto window = std::make_unique<QMainWindow>();
    auto *search = new TFrame2(window.get());
    search->setObjectName(QStringLiteral("Frame22"));
    search->SetSearchMode();
    search->LVInit(Settings);
    EXPECT_EQ(search->TabFolder()->Count(), 0);
    search->ChangePath(Root + QStringLiteral("beta"));
    window.reset();
    EXPECT_EQ(ZMTest::ReadFile(Settings), saved);
}

// A search pane's two name-mask boxes say how masks are written, in the
// language of the moment; its three date switches stand out in bold.
TEST_F(Frame2Test, SearchPaneMaskHintsFollowTheLanguage)
{
    auto window = std::make_unique<QMainWindow>();
    auto *search = new TFrame2(window.get());
    search->setObjectName(QStringLiteral("Frame22"));
    search->SetSearchMode();
    search->LVInit(Settings);
    const QStringList dirs{Root};
    search->SearchShow(nullptr, &dirs, slsForceAdvanced);
    TfrmSearchPanel *panel = search->SearchPanel();
    ASSERT_NE(panel, nullptr);
    for (QComboBox *box : {panel->cboFileMasks, panel->cboFileMasksLite})
        EXPECT_EQ(box->toolTip(), ZMText("ZMCommMaskHint")) << box->objectName().toStdString();
    TZMLanguageTable::Instance().SetLanguageTexts({{"ZMCommMaskHint", "Masken"}});
    for (QComboBox *box : {panel->cboFileMasks, panel->cboFileMasksLite})
        EXPECT_EQ(box->toolTip(), "Masken") << box->objectName().toStdString();
    TZMLanguageTable::Instance().ResetToBuiltin();
    for (const auto &row : panel->DateRows)
        EXPECT_TRUE(row.Check->font().bold()) << row.Check->objectName().toStdString();
}

// The tabs of a section [T] holding the given keys.
static std::unique_ptr<TTabFolder> TabsOfSection(QTabBar &bar, const char *keys)
{
    const QString file = ZMTest::NewTempFolder(QStringLiteral("tabs")) + QStringLiteral("t.ini");
    ZMTest::WriteFile(file, QByteArray("[T]\n") + keys);
    auto tabs = std::make_unique<TTabFolder>(&bar);
    tabs->LoadFromIni(TZMIniFile(file), QStringLiteral("T"));
    return tabs;
}

// A tab saved without a caption is named after the last folder of its path,
// inside an archive or behind a scheme; a location's root by its text.
TEST(FolderTabs, TabsWithoutCaptionShowTheirFoldersLastName)
{
    QTabBar bar;
    const auto loaded = TabsOfSection(bar, "Count=4\nPath0=/data/a.zip/docs\nActive0=0\nPath1=/data/a.zip\nActive1=1\n"
                                           "Path2=any://host/docs/deep/\nPath3=any://\n");
    const TTabFolder &tabs = *loaded;
    ASSERT_EQ(tabs.Count(), 4);
    EXPECT_EQ(tabs.Item(0).DisplayName, "docs");
    EXPECT_EQ(tabs.Item(1).DisplayName, "a.zip");
    EXPECT_EQ(tabs.Item(2).DisplayName, "deep");
    EXPECT_EQ(tabs.Item(3).DisplayName, "any://");
}

// A tab whose saved item-ID list cannot be read is left out; the others load as saved.
TEST(FolderTabs, ADamagedItemIdListLeavesOnlyItsOwnTabOut)
{
    QTabBar bar;
    const auto loaded = TabsOfSection(bar, "Count=3\nPath0=/data/a.zip/docs\nActive0=0\nFullPIDL1-1=#4#x7\nActive1=0\n"
                                           "Path2=ftp://server/pub\nLock2=1\nActive2=1\n");
    const TTabFolder &tabs = *loaded;
    ASSERT_EQ(tabs.Count(), 2);
    EXPECT_EQ(tabs.Item(0).Path, "/data/a.zip/docs");
    EXPECT_EQ(tabs.Item(1).DisplayName, "pub");
    EXPECT_TRUE(tabs.Item(1).Lock);
    EXPECT_EQ(tabs.CurrentUsedByClient(), 1);
    EXPECT_EQ(bar.currentIndex(), 1);
}

TEST(FolderTabs, SectionEntriesLongListsAndCaptions)
{
    QTabBar bar;
    const QString file = ZMTest::NewTempFolder(QStringLiteral("tabs")) + QStringLiteral("t.ini");
    ZMTest::WriteFile(file, "[TabFolder1]\nTabAutoFit=1\nCount=3\nPath0=ftp://server/pub/x\nSortColIndex0=4\nActive0=0\n"
                            "SortColIndex1=7\nPath2=/tmp\nLock2=1\nActive2=1\nAlias2=Tom && Jerry\n");
    TTabFolder tabs(&bar);
    {
        const TZMIniFile ini(file);
        tabs.LoadFromIni(ini, QStringLiteral("TabFolder1"));
    }
    ASSERT_EQ(tabs.Count(), 2); // the entry with neither list nor path is skipped
    EXPECT_EQ(tabs.Item(0).DisplayName, "x");
    EXPECT_EQ(tabs.Item(0).SortColIndex, 4);
    EXPECT_TRUE(tabs.Item(1).Lock);
    EXPECT_EQ(bar.tabText(1), "Tom && Jerry"); // shown with one literal "&"
    EXPECT_EQ(bar.tabToolTip(1), "Tom & Jerry - /tmp"); // a tip shows the text as it is
    EXPECT_EQ(tabs.CurrentUsedByClient(), 1);
    // Fitted tabs shrink to share the row instead of scrolling it.
    EXPECT_TRUE(tabs.TabAutoFit());
    EXPECT_FALSE(bar.usesScrollButtons());
    EXPECT_TRUE(bar.font().bold());

    // A long item-ID list goes in pieces of 1024 characters and comes back whole.
    QString deep = ZMTest::NewTempFolder(QStringLiteral("deep"));
    while (PIDLToString(PathToPIDL(deep)).size() < 2500) {
        deep += QStringLiteral("segment_with_a_long_name/");
        QDir().mkpath(deep);
    }
    const ItemIdList list = PathToPIDL(NoSlash(deep));
    tabs.SetTabInfos(0, list, QString(), QString(), QString(), 0, 0, true, 0, false, true, true, -1);
    {
        TZMIniFile ini(file);
        tabs.SaveToIni(ini, QStringLiteral("TabFolder1"));
        ini.UpdateFile();
        EXPECT_FALSE(ini.ReadString(QStringLiteral("TabFolder1"), QStringLiteral("FullPIDL2-3"), QString()).isEmpty());
        EXPECT_EQ(ini.ReadString(QStringLiteral("TabFolder1"), QStringLiteral("FullPIDL2-1"), QString()).size(), 1024);
        EXPECT_TRUE(ini.ReadBool(QStringLiteral("TabFolder1"), QStringLiteral("TabAutoFit"), false));
    }
    tabs.SetTabAutoFit(false);
    EXPECT_TRUE(bar.usesScrollButtons());
    TTabFolder again(&bar);
    again.LoadFromIni(TZMIniFile(file), QStringLiteral("TabFolder1"));
    ASSERT_EQ(again.Count(), 3);
    EXPECT_EQ(again.Item(2).FullPIDL, list);
    // Deleting the active tab activates the one activated most recently before it.
    again.TabFolderChoose(0);
    again.TabFolderChoose(2);
    again.TabFolderDelete(2, -1);
    EXPECT_EQ(again.CurrentUsedByClient(), 0);
    again.CloseAllUnlockedPageClick();
    EXPECT_EQ(again.Count(), 1);
}

// The active tab carries a frame in the skin's text colour; the others do not.
TEST(FolderTabs, TheActiveTabIsFramedInTheTextColour)
{
    TFolderTabBar bar;
    TTabFolder tabs(&bar);
    for (const char *name : {"/tmp", "/usr"})
        tabs.SetTabInfos(-1, ItemIdList(), QLatin1String(name), QString(), QString(), 0, 0, true, 0, false, true, false, -1);
    ASSERT_EQ(tabs.CurrentUsedByClient(), 1);
    bar.resize(bar.sizeHint());
    const QColor frame = GetSkinColor(skText);
    const auto frameAt = [&](int index) {
        const QImage image = bar.grab().toImage();
        // The frame's pixels run 3 px inside the tab on every side.
        const QRect inner = bar.tabRect(index).adjusted(3, 3, -3, -3);
        return image.pixelColor(inner.topLeft()) == frame && image.pixelColor(inner.bottomRight()) == frame
               && image.pixelColor(inner.center().x(), inner.top()) == frame;
    };
    EXPECT_TRUE(frameAt(1));
    EXPECT_FALSE(frameAt(0));
    tabs.TabFolderChoose(0);
    EXPECT_TRUE(frameAt(0));
    EXPECT_FALSE(frameAt(1));
}

// The "+" button stands right after the last tab while the tabs fit, with the
// row scrolling by arrows (fit off) or the tabs shrinking (fit on); tabs that
// do not fit keep the arrows' room and scroll.
TEST_F(Frame2Test, TheNewTabButtonFollowsTheLastTab)
{
    QTabBar *bar = Pane->TabBar();
    auto *plus = Pane->findChild<QToolButton *>(QStringLiteral("SpTBXSpeedButton1"));
    ASSERT_NE(plus, nullptr);
    const auto gapBeforePlus = [&] {
        return plus->geometry().left() - (bar->geometry().left() + bar->tabRect(bar->count() - 1).right() + 1);
    };
    for (bool fit : {false, true}) {
        SCOPED_TRACE(fit ? "fit on" : "fit off");
        Pane->TabFolder()->SetTabAutoFit(fit);
        for (int tabs = 1; tabs <= 3; ++tabs) {
            while (Pane->TabFolder()->Count() < tabs)
                Pane->TabFolder()->SetTabInfos(-1, ItemIdList(), Root, QString(), QString(), 0, 0, true, 0, false, true, true, -1);
            EXPECT_TRUE(QTest::qWaitFor([&] { return gapBeforePlus() == 0; }, 5000))
                << tabs << " tabs: " << gapBeforePlus() << " px before the button";
        }
    }
    // Far more tabs than the row holds: the arrows scroll them.
    Pane->TabFolder()->SetTabAutoFit(false);
    for (int i = 0; i < 40; ++i)
        Pane->TabFolder()->SetTabInfos(-1, ItemIdList(), Root, QString(), QString(), 0, 0, true, 0, false, true, true, -1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->width() < bar->sizeHint().width(); }, 5000));
    EXPECT_GE(bar->width(), bar->minimumSizeHint().width());
    EXPECT_LE(plus->geometry().right(), Pane->width());
}

// A lone tab is shown whole whatever its folder's name: a short name whose
// shortened form ("le...") is wider than itself left only the scroll arrows.
TEST_F(Frame2Test, ALoneTabShowsWholeWhateverItsName)
{
    QTabBar *bar = Pane->TabBar();
    for (const char *name : {"left", "Left", "iiii", "lift", "lef", "leftx", "abcd", "WWWW"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(QDir(Root).mkpath(QLatin1String(name)));
        Pane->ChangePath(Root + QLatin1String(name));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !Pane->IsRefreshing() && bar->tabText(0) == QLatin1String(name); }, 5000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return bar->width() == bar->sizeHint().width(); }, 5000));
        EXPECT_LE(bar->tabRect(0).right(), bar->width() - 1) << bar->tabRect(0).width() << " px tab, " << bar->width() << " px strip";
        EXPECT_GE(bar->tabRect(0).left(), 0);
    }
}

// Odd rows of the details view are painted in the odd-line colour as it is
// chosen, the default grey as well as a colour of the user's; even rows keep
// the background.
TEST_F(Frame2Test, OddRowsArePaintedInTheOddLineColour)
{
    const auto restore = qScopeGuard([userColor = ZMSettings::UserColor, oddLine = ZMSettings::OddLine,
                                      odd = ZMSettings::ColorOdd, background = ZMSettings::ColorBackground] {
        ZMSettings::UserColor = userColor;
        ZMSettings::OddLine = oddLine;
        ZMSettings::ColorOdd = odd;
        ZMSettings::ColorBackground = background;
        TZMSkinManager::Instance().SetCurrentSkin(TZMSkinManager::Instance().CurrentSkinName());
    });
    ZMSettings::UserColor = true;
    ZMSettings::OddLine = true;
    ZMSettings::ColorBackground = 0xFFFFFF;
    Pane->ChangePath(Root);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Settled(); }, 5000));
    ASSERT_GE(Pane->Controler()->ModelInUse()->Count(), 4);
    TfrmLVSyncsManager *views = Pane->Views();
    for (const TColor chosen : {TColor(0xC0C0C0), TColor(0x80C0FF)}) {
        SCOPED_TRACE(chosen);
        ZMSettings::ColorOdd = chosen;
        TZMSkinManager::Instance().SetCurrentSkin(TZMSkinManager::Instance().CurrentSkinName()); // colours again
        const QImage shot = views->CurrentListView()->viewport()->grab().toImage();
        for (const int row : {2, 3}) {
            // A point of the row that no text or picture covers: the top of the last column's end.
            const QRect rect = views->GetDisplayRect(row);
            ASSERT_LT(rect.right(), shot.width()) << "the whole row is in view";
            EXPECT_EQ(shot.pixelColor(rect.right() - 2, rect.top() + 1),
                      ColorWordToQColor(row % 2 == 1 ? chosen : ZMSettings::ColorBackground)) << row;
        }
    }
}

// The breadcrumb bar takes its colours from the pane's list: the focused
// item's background while active, the list's own background when not; a
// change of skin while it shows brings it the new skin's, active or not.
TEST_F(Frame2Test, BreadcrumbTakesTheColoursOfANewSkin)
{
    Pane->ChangePath(Root + QStringLiteral("alpha"));
    TZMCrumbBar *bar = Pane->CrumbBar();
    ASSERT_GE(bar->SegmentCount(), 1);
    TZMSkinManager &skins = TZMSkinManager::Instance();
    skins.SetCurrentSkin(QStringLiteral("Default"));
    const QColor lightBackground = GetSkinColor(skBackground);
    for (const bool active : {true, false}) {
        bar->SetActive(active);
        for (const char *skin : {"Dark", "Default"}) {
            skins.SetCurrentSkin(QString::fromLatin1(skin));
            if (skin == std::string("Dark"))
                ASSERT_NE(GetSkinColor(skBackground), lightBackground);
            const QColor background = GetSkinColor(active ? skFocusedBackground : skBackground);
            const QImage shot = bar->grab().toImage();
            const std::string where = std::string(skin) + (active ? " active" : " inactive");
            EXPECT_EQ(shot.pixelColor(shot.width() - 3, shot.height() / 2).rgb(), background.rgb()) << where;
            EXPECT_EQ(bar->TextColor(), GetSkinColor(active ? skFocusedText : skText)) << where;
        }
    }
}

// The folder tree shows its current folder in the list's colours, also
// after the skin changed under an open tree.
TEST_F(Frame2Test, FolderTreeTakesTheListColoursOfANewSkin)
{
    Pane->SidePanels()->SetTreeOpen(true);
    ASSERT_NE(Pane->SidePanels()->ShellTree(), nullptr);
    TZMSkinManager &skins = TZMSkinManager::Instance();
    for (const char *skin : {"Dark", "Default"}) {
        skins.SetCurrentSkin(QString::fromLatin1(skin));
        const QPalette tree = Pane->SidePanels()->ShellTree()->TreeView()->palette();
        EXPECT_EQ(tree.color(QPalette::Highlight), GetSkinColor(skFocusedBackground)) << skin;
        EXPECT_EQ(tree.color(QPalette::HighlightedText), GetSkinColor(skFocusedText)) << skin;
    }
}

TEST_F(Frame2Test, StatusBarsCountAndSizeASelection)
{
    Pane->ChangePath(Root);
    const QString stats = Pane->StatusBars()->FolderStats()->text();
    EXPECT_TRUE(stats.startsWith(QStringLiteral("4 items (2 folders, 2 files"))) << stats.toStdString();
    for (const char *name : {"a.txt", "b.txt", "beta"}) {
        const int i = ZMTest::ListedRowOfFile(Pane->Controler()->ModelInUse(), QString::fromLatin1(name));
        ASSERT_GE(i, 0);
        Pane->Controler()->ModelInUse()->GetFSItem(i)->Selected = true;
    }
    Pane->SetAppHintToSelectionState();
    const QString sel = Pane->StatusBars()->SelectionStats()->text();
    EXPECT_TRUE(sel.startsWith(QStringLiteral("3 items selected (Files: 2, folders: 1"))) << sel.toStdString();
    EXPECT_TRUE(sel.contains(QLocale().toString(2010))) << sel.toStdString();
    // One of a kind is said in the singular.
    Pane->Selection()->DeselectAll();
    Pane->Controler()->ModelInUse()->GetFSItem(ZMTest::ListedRowOfFile(Pane->Controler()->ModelInUse(), "beta"))->Selected = true;
    Pane->SetAppHintToSelectionState();
    EXPECT_TRUE(Pane->StatusBars()->SelectionStats()->text().startsWith(QStringLiteral("1 item selected (")))
        << Pane->StatusBars()->SelectionStats()->text().toStdString();
    Pane->ChangePath(Root + "alpha");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Pane->IsRefreshing(); }, 5000));
    EXPECT_TRUE(Pane->StatusBars()->FolderStats()->text().startsWith(QStringLiteral("2 items (1 folder, 1 file ")))
        << Pane->StatusBars()->FolderStats()->text().toStdString();
    Pane->ChangePath(Root);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Pane->IsRefreshing(); }, 5000));
    // Disk space of a real folder (asked in the background); none for a virtual one.
    // The answer for the folder left may still show the gauge while this
    // folder's is on its way: wait for the text.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !Pane->StatusBars()->DiskSpace()->text().isEmpty(); }, 10000));
    EXPECT_TRUE(Pane->StatusBars()->Gauge()->isVisible());
    // A narrow pane keeps the numbers readable: shorter forms, never a cut count.
    Window->resize(260, 400);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const TFitLabel *label = Pane->StatusBars()->FolderStats();
        return Pane->width() <= 300 && label->ShownText() != label->text();
    }, 5000)) << "laid out narrow";
    Screenshot(QStringLiteral("pane-narrow-status"));
    EXPECT_LE(Pane->width(), 300); // nothing in the pane holds it wide
    EXPECT_GE(Pane->StatusBars()->Gauge()->width(), Pane->StatusBars()->Gauge()->fontMetrics().horizontalAdvance("100%"));
    EXPECT_EQ(Pane->CrumbBar()->SegmentButton(Pane->CrumbBar()->SegmentCount() - 1)->isVisible(), true);
    for (TFitLabel *label : {Pane->StatusBars()->FolderStats(), Pane->StatusBars()->DiskSpace()}) {
        const QString shown = label->ShownText();
        SCOPED_TRACE(shown.toStdString());
        EXPECT_LE(label->fontMetrics().horizontalAdvance(shown), label->contentsRect().width());
        EXPECT_FALSE(shown.endsWith(QChar(0x2026)));
        EXPECT_NE(shown, label->text()); // the full form does not fit here
    }
    EXPECT_TRUE(Pane->StatusBars()->FolderStats()->ShownText().startsWith(QStringLiteral("4 items")));
    Window->resize(900, 600);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Pane->StatusBars()->FolderStats()->ShownText() == stats; }, 5000))
        << Pane->StatusBars()->FolderStats()->ShownText().toStdString();
    Pane->ChangePath(2); // the computer folder
    EXPECT_FALSE(Pane->StatusBars()->Gauge()->isVisible());
    EXPECT_TRUE(Pane->StatusBars()->DiskSpace()->text().isEmpty());
}

TEST(PaneStatusBars, GaugeColourAndBounds)
{
    EXPECT_EQ(DiskGaugeColor(25), QColor(50, 150, 0));
    EXPECT_EQ(DiskGaugeColor(0), QColor(0, 200, 0));
    EXPECT_EQ(DiskGaugeColor(100), QColor(200, 0, 0));
    TDiskGauge gauge;
    gauge.SetPosition(250);
    EXPECT_EQ(gauge.Percent(), 100);
    gauge.SetPosition(-3);
    EXPECT_EQ(gauge.Percent(), 0);
    TPaneStatusBars bars;
    bars.ShowDiskSpace(QStringLiteral("/nonexistent/folder"));
    EXPECT_TRUE(bars.DiskSpace()->text().isEmpty());
}

// The gauge shows the used share of the volume, rounded; a volume that
// tells no size (or a size of 0) has no room: the gauge is full, in red.
TEST(PaneStatusBars, TheGaugeShowsTheUsedShareAndAVolumeOfNoSizeAsFull)
{
    const struct
    {
        qint64 Total, Available;
        int Percent;
    } cases[] = {{1000, 750, 25}, {1000, 0, 100}, {1000, 1000, 0}, {3, 1, 67}, {0, 0, 100}, {0, 4096, 100}};
    const auto probe = qScopeGuard([] {
        ZMVolumeSpace::SetProbe({});
        ZMVolumeSpace::Invalidate();
    });
    const QString folder = ZMTest::NewTempFolder("gauge");
    TPaneStatusBars bars;
    bars.show();
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.Total << " bytes, " << c.Available << " free");
        ZMVolumeSpace::Invalidate();
        ZMVolumeSpace::SetProbe([c](const QString &) -> ZMVolumeSpace::TSpace {
            return ZMPosix::TZMVolumeSpace{c.Total, c.Available};
        });
        bars.ShowDiskSpace(QString());
        ASSERT_FALSE(bars.Gauge()->isVisible());
        bars.ShowDiskSpace(folder);
        ASSERT_TRUE(QTest::qWaitFor([&] { return bars.Gauge()->isVisible(); }, 10000));
        EXPECT_EQ(bars.Gauge()->Percent(), c.Percent);
        const QColor left = c.Percent > 0 ? DiskGaugeColor(c.Percent) : bars.Gauge()->palette().color(QPalette::Base);
        EXPECT_EQ(bars.Gauge()->grab().toImage().pixelColor(2, bars.Gauge()->height() / 2), left) << "the gauge's left end";
    }
}

// A status text set while the bars are shown is placed at once: no layout
// request is left for later, which would move and paint the labels again
// after a paint already due.
TEST(PaneStatusBars, ATextSetWhileShownIsLaidOutAtOnce)
{
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    auto *bars = new TPaneStatusBars(&window);
    column->addStretch(1);
    column->addWidget(bars);
    window.resize(1000, 200); // room for every text at its full length
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const auto settle = [] {
        for (int i = 0; i < 20; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    };
    bars->FolderStats()->SetForms({QStringLiteral("3 items")});
    settle();
    const struct
    {
        const char *Step;
        TFitLabel *Label;
        QString Text;
    } steps[] = {
        {"the disk space appears", bars->DiskSpace(), QStringLiteral("123.4 GB free of 500.1 GB")},
        {"the folder's figures grow", bars->FolderStats(), QStringLiteral("12,345 items (1,234 folders, 11,111 files, 9.9 GB)")},
        {"the disk space shrinks", bars->DiskSpace(), QStringLiteral("1 GB free")},
        {"the selection's figures appear", bars->SelectionStats(), QStringLiteral("2 items selected (2 files, 4 KB)")},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.Step);
        step.Label->SetForms({step.Text});
        const QRect placed = step.Label->geometry();
        const QRect neighbour = bars->FolderStats()->geometry();
        EXPECT_GE(placed.width(), step.Label->sizeHint().width()) << "room for the new text now";
        settle();
        EXPECT_EQ(step.Label->geometry(), placed) << "placed again later";
        EXPECT_EQ(bars->FolderStats()->geometry(), neighbour);
        EXPECT_EQ(step.Label->ShownText(), step.Text);
    }
}

TEST_F(Frame2Test, RefreshAndOutsideChangesKeepFocusAndSelection)
{
    Pane->ChangePath(Root);
    Focus(QStringLiteral("b.txt"));
    const int a = ZMTest::ListedRowOfFile(Pane->Controler()->ModelInUse(), QStringLiteral("a.txt"));
    Pane->Controler()->ModelInUse()->GetFSItem(a)->Selected = true;
    const int before = int(Pane->Controler()->ModelInUse()->Count());
    // Another program creates, then renames and deletes entries: each shows without a refresh.
    ZMTest::WriteFile(Root + QStringLiteral("0new.txt"), "n");
    EXPECT_TRUE(QTest::qWaitFor([&] { return Pane->Controler()->ModelInUse()->Count() == before + 1; }, 5000));
    EXPECT_EQ(FocusedName(), "b.txt");
    EXPECT_TRUE(Pane->Controler()->ModelInUse()->GetFSItem(ZMTest::ListedRowOfFile(Pane->Controler()->ModelInUse(), "a.txt"))->Selected);
    ASSERT_TRUE(QFile::rename(Root + QStringLiteral("0new.txt"), Root + QStringLiteral("1renamed.txt")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return ZMTest::ListedRowOfFile(Pane->Controler()->ModelInUse(), "1renamed.txt") >= 0; }, 5000));
    ASSERT_TRUE(QFile::remove(Root + QStringLiteral("1renamed.txt")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return Pane->Controler()->ModelInUse()->Count() == before; }, 5000));
    EXPECT_EQ(FocusedName(), "b.txt");
    EXPECT_TRUE(Pane->Controler()->ModelInUse()->GetFSItem(ZMTest::ListedRowOfFile(Pane->Controler()->ModelInUse(), "a.txt"))->Selected);
    // The focused file renamed from outside: the same position stays focused.
    const int pos = Pane->Views()->FocusedItemIndex();
    ASSERT_TRUE(QFile::rename(Root + QStringLiteral("b.txt"), Root + QStringLiteral("c.txt")));
    Pane->tbToolRefreshClick(true);
    EXPECT_EQ(Pane->Views()->FocusedItemIndex(), pos);
    // A selection saved in one folder is not restored in another.
    Pane->ChangePath(Root + QStringLiteral("alpha"));
    Pane->Selection()->RestoreSelection();
    EXPECT_EQ(Pane->Controler()->ModelInUse()->ReturnSelectionStats().NbShellItems, 0);
}

// The focused file deleted or renamed by another program, as the folder
// watch shows it: the focus stays at its position (the next file, the
// renamed one), and on the last row when the last file goes.
TEST_F(Frame2Test, TheFocusStaysAtItsPlaceWhenTheFocusedFileGoesFromOutside)
{
    const QString folder = MakeNumberedFiles(Root + QStringLiteral("sixty/"), 'f', 60);
    const auto name = [](int i) { return NumberedName('f', i); };
    Pane->ChangePath(folder);
    TCommonFrmLVModel *model = Pane->Controler()->ModelInUse();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Settled() && Pane->DirectoryWatch()->Active(); }, 10000));
    const struct
    {
        const char *Step;
        int Focused;       // the file focused before
        QString Gone;      // deleted (Renamed empty) or renamed
        QString Renamed;
        QString Expected;  // the file focused after
    } steps[] = {
        {"the focused file deleted", 58, name(58), QString(), name(59)},
        {"the focused file renamed", 57, name(57), QStringLiteral("f0057x.txt"), QStringLiteral("f0057x.txt")},
        {"the last file deleted", 59, name(59), QString(), QStringLiteral("f0057x.txt")},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.Step);
        Focus(name(step.Focused));
        ASSERT_EQ(FocusedName(), name(step.Focused));
        const bool done = step.Renamed.isEmpty() ? QFile::remove(folder + step.Gone)
                                                 : QFile::rename(folder + step.Gone, folder + step.Renamed);
        ASSERT_TRUE(done);
        EXPECT_TRUE(QTest::qWaitFor([&] {
            return Settled() && ZMTest::ListedRowOfFile(model, step.Gone) < 0
                   && (step.Renamed.isEmpty() || ZMTest::ListedRowOfFile(model, step.Renamed) >= 0);
        }, 10000));
        EXPECT_EQ(FocusedName(), step.Expected);
        EXPECT_EQ(Pane->Views()->FocusedItemIndex(), model->FocusedIndex);
    }
}

TEST_F(Frame2Test, AManyNamesSelectionFollowsItsNamesThroughReReadsAndTheFilter)
{
    // Every other file selected; then one selected file goes, a file comes,
    // and the folder is read again, through a name filter, and without it.
    // Sorted at once, and sorted in the background (the selection then comes
    // back once the rows are in order).
    const QString many = MakeNumberedFiles(Root + QStringLiteral("many/"), 'n', 1500);
    const auto name = [](int i) { return NumberedName('n', i); };
    TCommonFrmLVModel *model = nullptr;
    const auto settled = [&] {
        model = Pane->Controler()->ModelInUse();
        return Settled();
    };
    const struct { const char *Sort; int BackgroundFrom; int Gone; int Added; } rounds[] = {
        {"sorted at once", 1000000, 0, 1500},
        {"sorted in the background", 100, 2, 1501},
    };
    for (const auto &round : rounds) {
        SCOPED_TRACE(round.Sort);
        Pane->Controler()->ModelInUse()->BackgroundSortThreshold = round.BackgroundFrom;
        Pane->ChangePath(Root);
        Pane->ChangePath(many);
        ASSERT_TRUE(QTest::qWaitFor(settled, 10000));
        QSet<QString> expected;
        for (int i = 0; i < model->Count(); ++i)
            if (const PFSItem it = model->GetFSItem(i); !it->IsUpDir && it->FileData.cFileName.mid(1, 4).toInt() % 2 == 0) {
                it->Selected = true;
                expected.insert(it->FileData.cFileName);
            }
        ASSERT_EQ(expected.size(), 750);
        ASSERT_TRUE(QFile::remove(many + name(round.Gone)));
        expected.remove(name(round.Gone));
        ZMTest::WriteFile(many + name(round.Added), "x");

        const struct { const char *Step; QString Mask; } steps[] = {
            {"re-read", QString()},
            {"filter *1*", QStringLiteral("*1*")},
            {"filter off", QString()},
        };
        for (const auto &step : steps) {
            TFilterAttributes filter;
            filter.CurFilterFN = step.Mask;
            filter.bFilterOnFN = !step.Mask.isEmpty();
            Pane->ResetFilter(filter);
            Pane->tbToolRefreshClick(true);
            if (!step.Mask.isEmpty()) // what the filter hides is not selected any more
                expected.removeIf([](const QString &n) { return !n.contains(u'1'); });
            EXPECT_TRUE(QTest::qWaitFor([&] { return settled() && SelectedNames() == expected; }, 10000))
                << step.Step << ": " << SelectedNames().size() << " selected, " << expected.size() << " expected";
            if (step.Mask.isEmpty())
                EXPECT_EQ(model->Count(), 1501) << step.Step; // with the ".." row
        }
        EXPECT_FALSE(expected.contains(name(round.Added)));
    }
}

TEST_F(Frame2Test, ASelectionComingBackInSlicesIsWholeForWhatActsOnItMeanwhile)
{
    // After a re-read a big list's selection comes back a slice per turn of
    // the event loop (256 rows here). A command or a key meanwhile finds the
    // whole selection, and what it did to it stays.
    const QString many = MakeNumberedFiles(Root + QStringLiteral("slices/"), 's', 6000);
    const auto name = [](int i) { return NumberedName('s', i); };
    const int sliceMs = TPaneSelection::SelectionRestoreSliceMs;
    TPaneSelection::SelectionRestoreSliceMs = 0;
    const auto restoreSlice = qScopeGuard([sliceMs] { TPaneSelection::SelectionRestoreSliceMs = sliceMs; });
    TCommonFrmLVModel *model = nullptr;
    const auto settled = [&] {
        model = Pane->Controler()->ModelInUse();
        return Settled();
    };
    Pane->ChangePath(many);
    ASSERT_TRUE(QTest::qWaitFor(settled, 10000));
    QSet<QString> saved; // every third file
    for (int i = 0; i < 6000; i += 3)
        saved.insert(name(i));
    const QString last = name(5997); // among the last rows given back
    ASSERT_TRUE(saved.contains(last));

    enum TMeanwhile { mwNothing, mwPathsAsked, mwInsertOnALateRow };
    const struct { const char *What; TMeanwhile Meanwhile; } rounds[] = {
        {"nothing meanwhile", mwNothing},
        {"a command asks for the selected paths", mwPathsAsked},
        {"Insert on a row not given back yet", mwInsertOnALateRow},
    };
    for (const auto &round : rounds) {
        SCOPED_TRACE(round.What);
        ASSERT_TRUE(QTest::qWaitFor(settled, 10000));
        for (int i = 0; i < model->Count(); ++i)
            if (const PFSItem it = model->GetFSItem(i); !it->IsUpDir)
                it->Selected = saved.contains(it->FileData.cFileName);
        Focus(last);
        // The pane drops a refresh within half a second of its last read:
        // asked again until one is taken and its selection is coming back.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                if (!Pane->Selection()->IsRestoringSelection())
                    Pane->tbToolRefreshClick(true);
                return Pane->Selection()->IsRestoringSelection();
            },
            10000));
        QSet<QString> expected = saved;
        switch (round.Meanwhile) {
        case mwNothing:
            break;
        case mwPathsAsked: {
            const QStringList paths = Pane->QuerySelectedFilePathList(false);
            EXPECT_FALSE(Pane->Selection()->IsRestoringSelection());
            QSet<QString> asked;
            for (const QString &path : paths)
                asked.insert(path.section(u'/', -1));
            EXPECT_EQ(asked, saved);
            break;
        }
        case mwInsertOnALateRow:
            ASSERT_EQ(FocusedName(), last);
            QTest::keyClick(Pane->Views()->CurrentListView(), Qt::Key_Insert);
            expected.remove(last); // it was selected: Insert took it out
            break;
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return settled() && !Pane->Selection()->IsRestoringSelection(); }, 10000));
        const QSet<QString> now = SelectedNames();
        EXPECT_EQ(now.size(), expected.size());
        EXPECT_TRUE(now == expected);
    }
}

TEST_F(Frame2Test, AFolderReadAgainWithoutWaitingGivesBackItsSelectionAndFocusWhateverComesMeanwhile)
{
    // A folder slower to read than the wait for its first rows is read again
    // at once, its rows coming by events, and a big selection's names are read
    // on a pool thread from its records. Whatever comes while the rows still
    // arrive (a second re-read or filter, a command asking for the selection,
    // leaving), the selection and the focus given back are the ones saved.
    const QString slow = MakeNumberedFiles(Root + QStringLiteral("slow/"), 'w', 4000);
    const auto name = [](int i) { return NumberedName('w', i); };
    TCommonFrmLVModel *model = Pane->Controler()->ModelInUse();
    const int waitMs = model->FirstRowsWaitMs;
    const int poolFrom = TPaneSelection::SelectionNamesOnPoolFrom;
    const int sliceMs = TPaneSelection::SelectionRestoreSliceMs;
    model->FirstRowsWaitMs = 0; // every listing is slower than that
    TPaneSelection::SelectionNamesOnPoolFrom = 100;
    TPaneSelection::SelectionRestoreSliceMs = 0; // the selection comes back 256 rows a turn
    const auto restoreSettings = qScopeGuard([model, waitMs, poolFrom, sliceMs] {
        model->FirstRowsWaitMs = waitMs;
        TPaneSelection::SelectionNamesOnPoolFrom = poolFrom;
        TPaneSelection::SelectionRestoreSliceMs = sliceMs;
    });
    const auto settled = [&] { return Settled() && !Pane->Selection()->IsRestoringSelection(); };
    const auto setFilter = [&](const QString &mask) {
        TFilterAttributes filter;
        filter.CurFilterFN = mask;
        filter.bFilterOnFN = !mask.isEmpty();
        Pane->ResetFilter(filter);
    };
    QSet<QString> saved; // every third file
    for (int i = 0; i < 4000; i += 3)
        saved.insert(name(i));
    const QString focused = name(2421);
    ASSERT_TRUE(saved.contains(focused));

    enum TMeanwhile { mwNothing, mwReadAgain, mwSecondFilter, mwPathsAsked, mwLeave };
    const struct { const char *What; TMeanwhile Meanwhile; } rounds[] = {
        {"nothing meanwhile", mwNothing},
        {"read again while the rows come", mwReadAgain},
        {"a second filter while the first one's rows come", mwSecondFilter},
        {"a command asks for the selected paths while the rows come", mwPathsAsked},
        {"the pane leaves the folder while its rows come", mwLeave},
    };
    for (const auto &round : rounds) {
        SCOPED_TRACE(round.What);
        Pane->ChangePath(slow);
        ASSERT_TRUE(QTest::qWaitFor(settled, 10000));
        ASSERT_EQ(model->Count(), 4001); // with the ".." row
        for (int i = 0; i < model->Count(); ++i)
            if (const PFSItem it = model->GetFSItem(i); !it->IsUpDir)
                it->Selected = saved.contains(it->FileData.cFileName);
        Focus(focused);
        QSet<QString> expected = saved;
        QString expectedFocus = focused;

        if (round.Meanwhile == mwSecondFilter)
            setFilter(QStringLiteral("*1*"));
        Pane->tbToolRefreshClick(true);
        ASSERT_TRUE(model->IsListingInProgress()); // no wait: the rows are still coming
        switch (round.Meanwhile) {
        case mwNothing:
            break;
        case mwReadAgain:
            Pane->tbToolRefreshClick(true);
            break;
        case mwSecondFilter:
            setFilter(QStringLiteral("*2*"));
            Pane->tbToolRefreshClick(true);
            expected.removeIf([](const QString &n) { return !n.contains(u'2'); });
            break;
        case mwPathsAsked: {
            // Asked while the selection comes back in slices: it is whole.
            ASSERT_TRUE(QTest::qWaitFor([&] { return Pane->Selection()->IsRestoringSelection(); }, 10000));
            QSet<QString> asked;
            for (const QString &path : Pane->QuerySelectedFilePathList(false))
                asked.insert(path.section(u'/', -1));
            EXPECT_FALSE(Pane->Selection()->IsRestoringSelection());
            EXPECT_EQ(asked, saved);
            break;
        }
        case mwLeave:
            Pane->ChangePath(Root); // nothing of the folder left comes back here
            expected.clear();
            expectedFocus.clear();
            break;
        }
        EXPECT_TRUE(QTest::qWaitFor(settled, 10000));
        const QSet<QString> now = SelectedNames();
        EXPECT_EQ(now.size(), expected.size());
        EXPECT_TRUE(now == expected);
        if (!expectedFocus.isEmpty())
            EXPECT_EQ(FocusedName(), expectedFocus);
        else
            EXPECT_EQ(Path(), NoSlash(Root));
        if (round.Meanwhile == mwSecondFilter) {
            for (int i = 0; i < model->Count(); ++i)
                if (const PFSItem it = model->GetFSItem(i); !it->IsUpDir)
                    EXPECT_TRUE(it->FileData.cFileName.contains(u'2')) << it->FileData.cFileName.toStdString();
            setFilter(QString());
        }
    }
}

TEST_F(Frame2Test, AFileMadeBeforeABigFolderIsWatchedStillShows)
{
    // A big folder is watched from the turn after the pane moved to it (here
    // from 10 rows); a file another program makes before then shows all the
    // same. The folder was listed whole by then, so only the watch can show it.
    const QString big = Root + QStringLiteral("big/");
    QDir().mkpath(big);
    for (int i = 0; i < 50; ++i)
        ZMTest::WriteFile(big + QStringLiteral("b%1.txt").arg(i, 2, 10, QChar(u'0')), "x");
    const int laterFrom = TFrame2::WatchLaterFrom;
    TFrame2::WatchLaterFrom = 10;
    const auto restoreLater = qScopeGuard([laterFrom] { TFrame2::WatchLaterFrom = laterFrom; });
    TCommonFrmLVModel *model = Pane->Controler()->ModelInUse();
    // The path as typed, and with the slash it may be shown with.
    const struct { const char *Form; QString Path; QString Name; } forms[] = {
        {"without a slash", NoSlash(big), QStringLiteral("arrived.txt")},
        {"with a slash", big, QStringLiteral("arrived2.txt")},
    };
    for (const auto &form : forms) {
        SCOPED_TRACE(form.Form);
        Pane->ChangePath(Root);
        ASSERT_TRUE(QTest::qWaitFor([&] { return Settled() && Pane->DirectoryWatch()->Active(); }, 10000));
        // The folder's date lies in the past: the file made below moves it.
        const QDateTime made = QFileInfo(big).lastModified();
        ASSERT_TRUE(QTest::qWaitFor([&] { return made.msecsTo(QDateTime::currentDateTime()) > 50; }, 5000));
        Pane->ChangePath(form.Path);
        ASSERT_FALSE(model->IsListingInProgress());
        EXPECT_FALSE(Pane->DirectoryWatch()->Active());
        ZMTest::WriteFile(big + form.Name, "new");
        const auto shown = [&] {
            for (int i = 0; i < model->Count(); ++i)
                if (model->GetFSItem(i)->FileData.cFileName == form.Name)
                    return true;
            return false;
        };
        EXPECT_FALSE(shown());
        EXPECT_TRUE(QTest::qWaitFor([&] { return Settled() && shown(); }, 10000));
        EXPECT_TRUE(Pane->DirectoryWatch()->Active());
        EXPECT_EQ(QDir::cleanPath(Pane->DirectoryWatch()->Directory()), QDir::cleanPath(big));
    }
}

TEST_F(Frame2Test, AFileWrittenInPlaceShowsItsNewSize)
{
    Pane->ChangePath(Root);
    const auto sizeOf = [&](const char *name) -> qint64 {
        const int i = ZMTest::ListedRowOfFile(Pane->Controler()->ModelInUse(), QString::fromLatin1(name));
        const PFSItem it = i >= 0 ? Pane->Controler()->ModelInUse()->GetFSItem(i) : nullptr;
        return it ? qint64(it->FileData.nFileSize) : -1;
    };
    ASSERT_EQ(sizeOf("a.txt"), 10);
    // Another program appends to a listed file: no entry of the folder changes.
    QFile file(Root + QStringLiteral("a.txt"));
    ASSERT_TRUE(file.open(QIODevice::Append));
    ASSERT_EQ(file.write(QByteArray(5000, 'z')), 5000);
    file.close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return sizeOf("a.txt") == 5010; }, 10000));
}

TEST_F(Frame2Test, HeaderClickSortsAndDatesStartDescending)
{
    Pane->ChangePath(Root);
    QHeaderView *header = Pane->Views()->ReportHeader();
    ASSERT_TRUE(header);
    ASSERT_TRUE(header->sectionsClickable());
    auto click = [&](int logical) {
        const int x = header->sectionViewportPosition(logical) + header->sectionSize(logical) / 2;
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
    };
    const int sizeColumn = 2;
    click(sizeColumn);
    EXPECT_EQ(Pane->Controler()->SortColumn(), sizeColumn);
    EXPECT_TRUE(Pane->Controler()->SortOrderAsc());
    const QString first = Pane->Controler()->ModelInUse()->GetItemName(Pane->Controler()->ModelInUse()->Count() - 1, false);
    click(sizeColumn);
    EXPECT_FALSE(Pane->Controler()->SortOrderAsc());
    EXPECT_NE(Pane->Controler()->ModelInUse()->GetItemName(Pane->Controler()->ModelInUse()->Count() - 1, false), first);
    click(4); // modification date
    EXPECT_FALSE(Pane->Controler()->SortOrderAsc());
}

TEST_F(Frame2Test, TourAsANewUser)
{
    // Browse from home into a sub-folder and back with mouse and keys, type a
    // path, open a second tab; screenshots when a real screen is there.
    Pane->ChangePath(Root);
    Screenshot(QStringLiteral("pane-1-folder"));
    QAbstractItemView *view = Pane->Views()->CurrentListView();
    const int alpha = ZMTest::ListedRowOfFile(Pane->Controler()->ModelInUse(), QStringLiteral("alpha"));
    const QRect r = view->visualRect(view->model()->index(alpha, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, r.center());
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, r.center());
    EXPECT_EQ(Path(), Root + QStringLiteral("alpha"));
    Screenshot(QStringLiteral("pane-2-subfolder"));
    QTest::keyClick(view, Qt::Key_Backspace);
    EXPECT_EQ(Path(), NoSlash(Root));
    Pane->EditCrumb();
    Pane->CrumbBar()->Editor()->setText(Root + QStringLiteral("alpha/deep"));
    Screenshot(QStringLiteral("pane-3-typing"));
    QTest::keyClick(Pane->CrumbBar()->Editor(), Qt::Key_Return);
    EXPECT_EQ(Path(), Root + QStringLiteral("alpha/deep"));
    auto *newTab = Pane->findChild<QToolButton *>(QStringLiteral("SpTBXSpeedButton1"));
    ASSERT_TRUE(newTab);
    QTest::mouseClick(newTab, Qt::LeftButton);
    EXPECT_EQ(Pane->TabFolder()->Count(), 2);
    Pane->ChangePath(Root + QStringLiteral("beta"));
    Screenshot(QStringLiteral("pane-4-second-tab"));
}

TEST_F(Frame2Test, InfoTipCarriesTheThumbnailUnlessTheViewShowsIt)
{
    QImage picture(64, 32, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(Root + QStringLiteral("picture.png")));
    Pane->ChangePath(Root);
    const int image = ZMTest::ListedRowOfFile(Pane->Controler()->ModelInUse(), QStringLiteral("picture.png"));
    const int text = ZMTest::ListedRowOfFile(Pane->Controler()->ModelInUse(), QStringLiteral("a.txt"));
    ASSERT_GE(image, 0);
    auto tip = [&] { return Pane->InfoTips()->InfoTip(); };
    struct Case
    {
        const char *Name;
        bool Setting;
        TLVViewMode Mode;
        int Index;
        bool Picture;
    };
    const Case cases[] = {
        {"details view", true, vmReport, image, true},
        {"setting off", false, vmReport, image, false},
        {"thumbnail view", true, vmThumbs, image, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        ZMSettings::ThumbnailInInfotip = c.Setting;
        Pane->SetViewMode(c.Mode);
        Pane->InfoTips()->HideInfoTip();
        Pane->InfoTips()->DisplayItemInfoTip(c.Index, false);
        ASSERT_TRUE(tip() && tip()->isVisible());
        EXPECT_EQ(tip()->Tag, c.Index);
        // Without a picture the wait runs out: what counts is that none showed meanwhile.
        EXPECT_EQ(QTest::qWaitFor([&] { return tip()->PictureVisible(); }, c.Picture ? 3000 : 300), c.Picture);
    }
    ZMSettings::ThumbnailInInfotip = true;
    Pane->SetViewMode(vmReport);
    // A plain text file has no picture; the tip shows its text alone.
    Pane->InfoTips()->HideInfoTip();
    Pane->InfoTips()->DisplayItemInfoTip(text, false);
    ASSERT_TRUE(tip()->isVisible());
    QTest::qWait(200);
    EXPECT_FALSE(tip()->PictureVisible());
}

// Beside a large row's thumbnail stands the item's info-tip text: for a file,
// its name, type, size and date rather than the columns' captions and cells.
TEST_F(Frame2Test, LargeDetailsRowsDescribeAnItemByItsInfoTip)
{
    Pane->ChangePath(Root);
    const int file = ZMTest::ListedRowOfFile(Pane->Controler()->ModelInUse(), QStringLiteral("a.txt"));
    ASSERT_GE(file, 0);
    Pane->SetViewMode(vmReportLarge);
    const QStringList lines = Pane->Views()->DetailsSync()->Delegate()->LargeDescription(file).split(u'\n');
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[0], QStringLiteral("a.txt"));
    EXPECT_TRUE(lines[1].startsWith(ZMText("ZMShellTipType").section(QStringLiteral("%s"), 0, 0))) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].startsWith(ZMText("ZMShellTipSize").section(QStringLiteral("%s"), 0, 0))) << lines[2].toStdString();
}

// The thumbnail view asks for each visible picture and paints it in its cell when it arrives.
TEST_F(Frame2Test, ThumbnailViewPaintsThePictureInItsCell)
{
    const int image = RedPictureInThumbnailView(QStringLiteral("picture.png"), QSize(64, 64));
    ASSERT_GE(image, 0);
    QAbstractItemView *view = Pane->Views()->CurrentListView();
    ASSERT_TRUE(view->inherits("QListView"));
    auto redInCell = [&] {
        const QImage shot = view->viewport()->grab().toImage();
        const QRect cell = Pane->Views()->GetDisplayRect(image);
        const QColor centre = shot.pixelColor(cell.center().x(), cell.top() + cell.height() / 3);
        return centre.red() > 200 && centre.green() < 40 && centre.blue() < 40;
    };
    EXPECT_TRUE(QTest::qWaitFor(redInCell, 5000));
    EXPECT_EQ(Pane->Controler()->ModelInUse()->GetFSItem(image)->ThumbExtractionStatus, tesExtractedIfAny);
}

// A picture wider than high keeps its shape in the thumbnail view: drawn at
// its own size in the middle of its square, which a frame of two pixels in
// the shadow colour surrounds.
TEST_F(Frame2Test, AWidePictureKeepsItsShapeInAFramedCell)
{
    const int image = RedPictureInThumbnailView(QStringLiteral("wide.png"), QSize(160, 40));
    ASSERT_GE(image, 0);
    QAbstractItemView *view = Pane->Views()->CurrentListView();
    const PFSItem item = Pane->Controler()->ModelInUse()->GetFSItem(image);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        view->viewport()->update();
        return item->ThumbExtractionStatus == tesExtractedIfAny && item->ThumbRqstFrmt && !item->ThumbRqstFrmt->Bitmap.isNull();
    }, 5000));
    const QImage shot = view->viewport()->grab().toImage();
    const int side = Pane->Views()->ThumbnailSize() + Pane->Views()->ScaledPx(4); // the square above the name
    const QRect square(Pane->Views()->GetDisplayRect(image).topLeft(), QSize(side, side));
    const auto red = [&](int x, int y) {
        const QColor c = shot.pixelColor(x, y);
        return c.red() > 200 && c.green() < 40 && c.blue() < 40;
    };
    const int x = square.center().x();
    EXPECT_TRUE(red(x, square.center().y())) << "no picture in the middle";
    EXPECT_FALSE(red(x, square.top() + side / 5)) << "the picture was stretched to the square";
    EXPECT_FALSE(red(x, square.bottom() - side / 5)) << "the picture was stretched to the square";
    const QColor shadow = Pane->palette().color(QPalette::Dark);
    for (const QPoint &edge : {QPoint(square.left(), square.center().y()), QPoint(x, square.top()),
                               QPoint(square.right(), square.center().y()), QPoint(x, square.bottom())})
        EXPECT_EQ(shot.pixelColor(edge).rgb(), shadow.rgb()) << edge.x() << "," << edge.y();
}

TEST(PaneCloudIcons, StatusToIcon)
{
    const struct { quint8 Status; int Icon; } cases[] = {
        {ossiAvailOnline, 1}, {ossiAvailOnDevice, 0}, {ossiAvailOnDeviceAlways, 3}, {ossiSyncPendingUpload, 4},
        {ossiSyncPeindingDownload, 4}, {ossiSyncing, 4}, {ossiSynPending, 4}, {ossiError, 2}, {ossiWarning, 5},
        {ossiNothing, -1}, {ossiExcluded, -1}, {quint8(0x80 | ossiError), 2}, {OnlineStatusNotAsked, -1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(OnlineStatusIconIndex(c.Status), c.Icon) << int(c.Status);
}

TEST_F(Frame2Test, CloudIconsInASyncRootFolder)
{
    ZMTest::WriteFile(Root + QStringLiteral("here.txt"), "on the device");
    QFile sparse(Root + QStringLiteral("online.bin"));
    ASSERT_TRUE(sparse.open(QIODevice::WriteOnly) && sparse.resize(8192)); // blocks online only
    sparse.close();
    const QString before = ZMSettings::CloudSyncRoots;
    ZMSettings::CloudSyncRoots = NoSlash(Root);
    StartSyncRootsWatch(Settings);
    Pane->ChangePath(Root);
    TCommonFrmLVModel *m = Pane->Controler()->ModelInUse();
    const int online = ZMTest::ListedRowOfFile(m, QStringLiteral("online.bin"));
    const int here = ZMTest::ListedRowOfFile(m, QStringLiteral("here.txt"));
    ASSERT_GE(online, 0);
    QAbstractItemView *view = Pane->Views()->CurrentListView();
    auto asked = [&](int i) { return Pane->Controler()->ModelInUse()->GetFSItem(i)->OnlineStorageStatus != OnlineStatusNotAsked; };
    EXPECT_TRUE(QTest::qWaitFor([&] {
        view->viewport()->update();
        return asked(online) && asked(here);
    }, 5000));
    EXPECT_EQ(OnlineStatusIconIndex(Pane->Controler()->ModelInUse()->GetFSItem(online)->OnlineStorageStatus), 1);
    EXPECT_EQ(OnlineStatusIconIndex(Pane->Controler()->ModelInUse()->GetFSItem(here)->OnlineStorageStatus), 0);
    // Drawn in the details view's second column, centred.
    const QImage shot = view->viewport()->grab().toImage();
    auto centreOf = [&](int row) { return view->visualRect(view->model()->index(row, 1)).center(); };
    auto near = [](const QColor &a, const QColor &b) { // antialiasing and rounding allowed
        return qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue()) < 40;
    };
    EXPECT_TRUE(near(shot.pixelColor(centreOf(online)), OnlineStatusIconColor(1).lighter(170)));
    EXPECT_FALSE(near(shot.pixelColor(centreOf(here)), OnlineStatusIconColor(0))); // a ring: its middle is open
    bool ring = false;
    for (int dx = -8; dx <= 8 && !ring; ++dx)
        ring = near(shot.pixelColor(centreOf(here) + QPoint(dx, 0)), OnlineStatusIconColor(0));
    EXPECT_TRUE(ring);
    // The header shows the cloud picture over that column.
    QHeaderView *header = Pane->Views()->ReportHeader();
    const QImage top = header->grab().toImage();
    const int left = header->sectionViewportPosition(1);
    bool cloud = false;
    for (int x = left; x < left + header->sectionSize(1) && !cloud; ++x)
        for (int y = 0; y < top.height() && !cloud; ++y)
            cloud = near(top.pixelColor(x, y), QColor(0x2a, 0x7f, 0xd4));
    EXPECT_TRUE(cloud) << "no cloud over the state column";
    EXPECT_TRUE(header->model()->headerData(1, Qt::Horizontal, Qt::DecorationRole).value<QIcon>().cacheKey()
                == OnlineStatusColumnImage().cacheKey());
    StopSyncRootsWatch();
    ZMSettings::CloudSyncRoots = before;
    LoadSyncRoots();
}

// The info tip's place: under the item, beside the cursor (in the details
// view under the item's row), kept inside the view and the desktop.
TEST(InfoTip, PlacedBesideTheItemOrCursorInsideTheViewAndDesktop)
{
    const QRect view(100, 100, 400, 300);     // right edge 499
    const QRect desktop(0, 0, 480, 800);      // narrower than the view's right
    const QRect item(120, 150, 200, 20);      // bottom edge 169
    const QPoint cursor(200, 160);
    struct TCase
    {
        const char *Name;
        QRect Item;
        bool AtCursor, Report;
        QRect Desktop;
        QSize Tip;
        QPoint Want;
    };
    const TCase cases[] = {
        {"outside the list: the view's corner", QRect(), true, true, QRect(), {50, 20}, {100, 100}},
        {"at the cursor, details view: under the row", item, true, true, QRect(), {50, 20}, {215, 170}},
        {"at the cursor, icons: below the cursor", item, true, false, QRect(), {50, 20}, {215, 175}},
        {"by the keyboard: under the item", item, false, false, QRect(), {50, 20}, {120, 170}},
        {"past the view's right: ends there", item, true, false, QRect(), {300, 20}, {200, 175}},
        {"wider than the view: at its left", item, false, false, QRect(), {450, 20}, {100, 170}},
        {"past the desktop's right: ends there", item, true, false, desktop, {300, 20}, {180, 175}},
    };
    for (const TCase &c : cases) {
        TPaneInfoTips::TInfoTipPlace place;
        place.Item = c.Item;
        place.Cursor = cursor;
        place.AtCursor = c.AtCursor;
        place.Report = c.Report;
        place.View = view;
        place.Desktop = c.Desktop;
        const QRect tip = TPaneInfoTips::ComputeInfoTipPosition(QRect(QPoint(0, 0), c.Tip), place);
        EXPECT_EQ(tip.topLeft(), c.Want) << c.Name;
        EXPECT_EQ(tip.size(), c.Tip) << c.Name;
    }
}

// A cloud item's state icon: centred in the details view's cell, at the
// cell's top left in the other views, past the item's icon in the list;
// scaled with the screen's DPI.
TEST(CloudStateIcon, PlacedForEachViewModeAndScaled)
{
    const QRect cell(100, 40, 80, 30); // centre (139, 54)
    struct TCase
    {
        TLVViewMode Mode;
        int Dpi;
        QRect Want;
    };
    const TCase cases[] = {
        {vmReport, 96, QRect(133, 48, 12, 12)},
        {vmReportLarge, 96, QRect(102, 42, 12, 12)},
        {vmIcon, 96, QRect(102, 42, 12, 12)},
        {vmThumbs, 96, QRect(102, 42, 12, 12)},
        {vmList, 96, QRect(118, 42, 12, 12)},
        {vmList, 192, QRect(136, 44, 24, 24)},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(OnlineStatusIconRect(c.Mode, cell, c.Dpi), c.Want) << "mode " << int(c.Mode) << " at " << c.Dpi;
}
