// The pane tried as a new user would: right-click a file, see the menu,
// rename through it, create a folder through New, drop files on the list.
// Run under a real X server with ZM_SCREENSHOT_DIR set, it saves what the
// screen showed.
#include "zmListedRows.h"
#include "frmLV/clsIShellFolderList.h"
#include "frmLV/frmFrame2.h"
#include "frmLV/clsShellContextMenu.h"
#include "frmLV/frmBreadcrumb.h"
#include "frmLV/frmLVSyncsManager.h"
#include "frmLV/frmPaneStatusBar.h"
#include "zmRecordingOperations.h"
#include "zmEngineQuestions.h"
#include "fileops/uFileOperationService.h"
#include "zmOperationServiceScope.h"
#include "frmLV/uFileClipboard.h"
#include "platform/uPathBytes.h"
#include "lang/uLang.h"
#include "Utils/libShellNew.h"
#include "Utils/uPIDL.h"
#include "UtilsUI/uSkins.h"
#include "zmTestEnv.h"
#include "zmFakeModel.h"
#include "zmTestPane.h"
#include "frmLV/uDragHoverOpen.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QSignalSpy>
#include <QMimeData>
#include <QPushButton>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QScreen>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

void SaveScreenshot(const QString &name)
{
    const QString dir = qEnvironmentVariable("ZM_SCREENSHOT_DIR");
    if (dir.isEmpty() || QGuiApplication::platformName() == QLatin1String("offscreen"))
        return;
    QApplication::processEvents();
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
    if (!shot.save(dir + u'/' + name + QStringLiteral(".png")))
        qWarning("screenshot %s not saved (%dx%d)", qPrintable(name), shot.width(), shot.height());
}

QAction *FindAction(QMenu *menu, const QString &name)
{
    for (QAction *a : menu->actions()) {
        if (a->objectName() == name)
            return a;
        if (a->menu())
            if (QAction *inner = FindAction(a->menu(), name))
                return inner;
    }
    return nullptr;
}

// Waits for the context menu, lets the test look at it, then chooses an entry
// (with a submenu opened on the way when given).
void ChooseWhenShown(const QString &submenu, const QString &action, const QString &shot, QStringList *seen)
{
    QTimer::singleShot(200, [=] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        for (QAction *a : menu->actions())
            *seen << (a->isSeparator() ? QStringLiteral("-") : a->text());
        if (!submenu.isEmpty()) {
            QAction *sub = FindAction(menu, submenu);
            if (sub && sub->menu()) {
                menu->setActiveAction(sub);
                sub->menu()->popup(menu->actionGeometry(sub).topRight() + menu->pos());
            }
        }
        QTimer::singleShot(200, [=] {
            SaveScreenshot(shot);
            // Chosen with the keyboard, as a user may: the entry made active, then Return.
            QAction *chosen = FindAction(menu, action);
            QMenu *owner = menu;
            for (QAction *a : menu->actions())
                if (a->menu() && a->menu()->actions().contains(chosen))
                    owner = a->menu();
            if (chosen) {
                owner->setActiveAction(chosen);
                QTest::keyClick(owner, Qt::Key_Return);
            }
            if (menu->isVisible())
                menu->close();
        });
    });
}

void WaitForEditor(TfrmLVSyncsManager *views)
{
    for (int i = 0; i < 100 && !views->IsEditing(); ++i)
        QTest::qWait(10);
}

// A pane in a window, as the program shows it, on a folder.
struct TPaneWindow
{
    TPaneWindow(const QString &folder, QSize size, TFrmLVModelMakers makers = {})
    {
        Pane = ZMTest::NewTestPane(std::move(makers)).release();
        Window.setCentralWidget(Pane);
        Pane->ChangePath(folder);
        Window.resize(size);
        Window.show();
    }
    TfrmLVSyncsManager *Frame() const { return Pane->Views(); }
    TCommonFrmLVModel *Model() const { return Pane->Controler()->ModelInUseForThisFS(); }
    QMainWindow Window;
    TFrame2 *Pane;
};

// A right click as the window system delivers it: the press, then the menu request.
void RightClick(QAbstractItemView *view, const QPoint &at)
{
    QTest::mousePress(view->viewport(), Qt::RightButton, {}, at);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, view->viewport()->mapToGlobal(at));
    QApplication::sendEvent(view->viewport(), &event);
    QTest::mouseRelease(view->viewport(), Qt::RightButton, {}, at);
}

TEST(Frame2Menus, RightClickRenameAndNewFolderAsANewUserWould)
{
    const ZMTest::TOperationServiceScope operations; // the rename runs through the service
    InitSpecialFolderPIDLs();
    const QString root = ZMTest::NewTempFolder(QStringLiteral("window"));
    ZMTest::WriteFile(root + "holiday notes.txt", "notes");
    ZMTest::WriteFile(root + "budget.ods", "x");
    QDir(root).mkpath("photos");
    TPaneWindow window(root, QSize(800, 420));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window.Window));
    TCommonFrmLVModel *model = window.Model();
    QAbstractItemView *view = window.Frame()->CurrentListView();
    auto rowOf = [&](const QString &name) { return ZMTest::ListedRowOfFile(model, name); };

    // Right-click the file: its menu, Rename chosen.
    const int row = rowOf("holiday notes.txt");
    ASSERT_GE(row, 0);
    const QPoint at(60, window.Frame()->GetDisplayRect(row).center().y());
    QStringList seen;
    ChooseWhenShown(QString(), QStringLiteral("cmd_rename"), QStringLiteral("menu-on-file"), &seen);
    RightClick(view, at);
    // The menu stays open after the click: the answer comes once it has closed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !seen.isEmpty() && !QApplication::activePopupWidget(); }, 10000));
    for (const char *key : {"ZMCtxtOpen", "ZMCtxtCopy", "ZMCtxtRename", "ZMCtxtProperties"})
        EXPECT_TRUE(seen.contains(ZMText(key))) << key << " in " << seen.join(u'|').toStdString();
    EXPECT_EQ(seen.first(), ZMText("ZMViewWithZM")); // the program's command on top
    WaitForEditor(window.Frame());
    ASSERT_TRUE(window.Frame()->IsEditing());
    QLineEdit *editor = window.Frame()->LabelEditor();
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("trip notes.txt"));
    SaveScreenshot(QStringLiteral("rename-editor"));
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_TRUE(QFile::exists(root + "trip notes.txt"));
    EXPECT_FALSE(QFile::exists(root + "holiday notes.txt"));
    EXPECT_EQ(model->GetFSItemFocused()->DisplayName, QStringLiteral("trip notes.txt"));

    // Right-click the empty area: New > Folder makes a folder and opens its name for editing.
    const QPoint empty(60, view->viewport()->height() - 10);
    seen.clear();
    ChooseWhenShown(QStringLiteral("menuNew"), QStringLiteral("cmd_new:%1").arg(ZMNewFolder),
                    QStringLiteral("menu-new-folder"), &seen);
    RightClick(view, empty);
    const QString created = root + ZMText("ZMNewFolderName");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !seen.isEmpty() && !QApplication::activePopupWidget(); }, 10000));
    EXPECT_TRUE(seen.contains(ZMText("ZMListCreateItem")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo(created).isDir(); }, 5000));
    WaitForEditor(window.Frame());
    ASSERT_TRUE(window.Frame()->IsEditing());
    QTest::qWait(50);
    window.Frame()->LabelEditor()->selectAll();
    QTest::keyClicks(window.Frame()->LabelEditor(), QStringLiteral("drafts")); // typed over the proposed name
    SaveScreenshot(QStringLiteral("new-folder-named"));
    QTest::keyClick(window.Frame()->LabelEditor(), Qt::Key_Return);
    EXPECT_TRUE(QFileInfo(root + "drafts").isDir());
    EXPECT_GE(rowOf("drafts"), 0);
    SaveScreenshot(QStringLiteral("after"));
}

TEST(Frame2Menus, FilesDroppedOnTheViewArriveByTheKeysHeld)
{
    InitSpecialFolderPIDLs();
    const QString source = ZMTest::NewTempFolder(QStringLiteral("from"));
    const QString root = ZMTest::NewTempFolder(QStringLiteral("into"));
    ZMTest::WriteFile(source + "report #2.pdf", "pdf");
    ZMTest::WriteFile(root + "existing.txt", "e");
    TPaneWindow window(root, QSize(700, 400));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window.Window));
    QWidget *viewport = window.Frame()->CurrentListView()->viewport();
    const QPoint empty(40, viewport->height() - 10);
    std::unique_ptr<QMimeData> data(MakeFileMimeData({ZMPathToBytes(source + "report #2.pdf")}, false));
    const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;

    QDragEnterEvent enter(empty, offered, data.get(), Qt::LeftButton, Qt::ControlModifier);
    QApplication::sendEvent(viewport, &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_EQ(enter.dropAction(), Qt::CopyAction);
    // From another program: confirmed in the operation dialog, then copied by the engine.
    InstallOperationService();
    QDropEvent drop(empty, offered, data.get(), Qt::LeftButton, Qt::ControlModifier);
    QApplication::sendEvent(viewport, &drop);
    EXPECT_EQ(drop.dropAction(), Qt::CopyAction);
    TformFileOp *dialog = ZMTest::WaitForOperationDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->OperationType, okCopy);
    QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ZMTest::ReadFile(root + "report #2.pdf") == "pdf"; }, 5000));
    EXPECT_TRUE(QFile::exists(source + "report #2.pdf"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return ZMTest::ListedRowOfFile(window.Model(), QStringLiteral("report #2.pdf")) >= 0; }, 5000));
    SetOperationService(nullptr);

    // Over a plain file nothing can be dropped.
    const QRect fileRow = window.Frame()->GetDisplayRect(ZMTest::ListedRowOfFile(window.Model(), "existing.txt"));
    QDragMoveEvent overFile(fileRow.center(), offered, data.get(), Qt::LeftButton, {});
    QApplication::sendEvent(viewport, &overFile);
    EXPECT_FALSE(overFile.isAccepted());
}

} // namespace

namespace {

// root/ alpha/ (with inside.txt), a.txt, b.txt (2000 bytes), link -> alpha/inside.txt
class Frame2MenuTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Root = ZMTest::NewTempFolder(QStringLiteral("menus"));
        QDir(Root).mkpath(QStringLiteral("alpha"));
        ZMTest::WriteFile(Root + "alpha/inside.txt", QByteArray(300, 'i'));
        ZMTest::WriteFile(Root + "a.txt", "a");
        ZMTest::WriteFile(Root + "b.txt", QByteArray(2000, 'b'));
        QFile::link(Root + "alpha/inside.txt", Root + "link");
        Window = std::make_unique<TPaneWindow>(Root, QSize(800, 420));
        Pane = Window->Pane;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window->Window));
        QObject::connect(Pane, &TFrame2::PropertyChanged, Pane, [this](TPropertyChanged name, bool value) {
            Notified << qMakePair(int(name), value);
        });
        Recorder = std::make_unique<TRecordingOperations>(Launched);
    }
    void TearDown() override
    {
        Recorder.reset();
        TShellContextMenu::ChooseForTests() = nullptr;
    }
    void Focus(const QString &name)
    {
        ASSERT_TRUE(Pane->Controler()->ModelInUse()->SetFocusedByFileName(name)) << name.toStdString();
    }
    QString Path() const { return Pane->ReturnPath(); }
    bool WasNotified(TPropertyChanged name) const
    {
        return std::any_of(Notified.begin(), Notified.end(), [name](const auto &n) { return n.first == int(name); });
    }

    QString Root;
    std::unique_ptr<TPaneWindow> Window;
    TFrame2 *Pane = nullptr;
    QList<QPair<int, bool>> Notified;
    QList<TZMOperationRequest> Launched;
    std::unique_ptr<TRecordingOperations> Recorder;
};

} // namespace

TEST_F(Frame2MenuTest, ProgramEntriesOfTheItemMenu)
{
    // The view entry: ".." goes up, a folder is entered, a file asks for the quick view.
    Focus(QStringLiteral("a.txt"));
    Pane->Menus()->ShellCtxtMenuReturned(ZMCtxtCmdProgram0, QString());
    EXPECT_TRUE(WasNotified(pcQueryQuickView));
    EXPECT_EQ(Path(), Root);
    Focus(QStringLiteral("alpha"));
    Pane->Menus()->ShellCtxtMenuReturned(ZMCtxtCmdProgram0, QString());
    EXPECT_EQ(Path(), Root + "alpha/");
    ASSERT_TRUE(Pane->Controler()->ModelInUse()->SetFocusedItem(0, false)); // ".."
    Pane->Menus()->ShellCtxtMenuReturned(ZMCtxtCmdProgram0, QString());
    EXPECT_EQ(Path(), Root);

    // Favourites: the focused item from its menu, the folder from the folder's menu.
    QList<QPair<ItemIdList, QString>> favourites;
    QObject::connect(Pane, &TFrame2::QueryAddToFavorites, Pane,
                     [&](const ItemIdList &id, const QString &alias) { favourites << qMakePair(id, alias); });
    Focus(QStringLiteral("alpha"));
    TShellContextMenu::ChooseForTests() = [](QMenu *m) { return FindAction(m, QStringLiteral("program1")); };
    Pane->ContextPopup(true, false);
    TShellContextMenu::ChooseForTests() = [](QMenu *m) { return FindAction(m, QStringLiteral("program1")); };
    Pane->ContextPopup(true, true);
    ASSERT_EQ(favourites.size(), 2);
    EXPECT_EQ(favourites[0].first, Pane->FocusedItem()->FullID());
    EXPECT_EQ(favourites[0].second, QStringLiteral("alpha"));
    EXPECT_EQ(favourites[1].first, Pane->FullPIDL());
    EXPECT_TRUE(Pane->Menus()->ContextMenuReturnsForParentFolder());

    // The third entry: hashes on a file's menu, the create-item choice on the folder's.
    QSignalSpy hashes(Pane, &TFrame2::QueryHashVT);
    QSignalSpy shellNew(Pane, &TFrame2::QueryShellNew);
    Focus(QStringLiteral("b.txt"));
    TShellContextMenu::ChooseForTests() = [](QMenu *m) { return FindAction(m, QStringLiteral("program2")); };
    Pane->ContextPopup(true, false);
    EXPECT_EQ(hashes.count(), 1);
    Pane->ContextPopup(true, true);
    EXPECT_EQ(shellNew.count(), 0); // asked once the menu is gone
    EXPECT_TRUE(shellNew.wait(1000));
    EXPECT_EQ(shellNew.first().first().toInt(), -2);

    // Find: the focused item's path; a shell command re-arms the watch.
    QSignalSpy search(Pane, &TFrame2::QuerySearch);
    Pane->Menus()->ShellCtxtMenuReturned(ZMCtxtCmdFind, QString());
    ASSERT_EQ(search.count(), 1);
    EXPECT_EQ(search.first().first().toStringList(), QStringList{Root + "b.txt"});
}

// New > Shortcut of the folder's own menu links the focused item and opens
// the link's name for editing; with ".." focused the user is told to choose
// an item, and nothing is made.
// New > Shortcut of the folder's menu, and of a folder item's own menu (its
// New makes items in that folder), both link the focused item beside it; with
// ".." focused the user is told.
TEST_F(Frame2MenuTest, NewShortcutOfEitherMenuLinksTheFocusedItem)
{
    TCommonFrmLVModel *model = Pane->Controler()->ModelInUse();
    QStringList errors;
    model->OnErrorMessage = [&](const QString &text) { errors << text; };
    const auto chooseNewShortcut = [this](bool forParentFolder) {
        TShellContextMenu::ChooseForTests() = [](QMenu *m) {
            return FindAction(m, QStringLiteral("cmd_new:%1").arg(ZMNewShortcut));
        };
        Pane->ContextPopup(true, forParentFolder);
    };
    const struct { bool ForParentFolder; const char *Focused, *Link; } menus[] = {
        {true, "b.txt", "b (2).txt"}, {false, "alpha", "alpha (2)"}};
    for (const auto &m : menus) {
        Focus(QString::fromLatin1(m.Focused));
        chooseNewShortcut(m.ForParentFolder);
        const QString link = Root + QString::fromLatin1(m.Link);
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(link).isSymLink(); }, 5000))
            << m.Link << " " << errors.join(u'|').toStdString();
        EXPECT_EQ(QFileInfo(link).symLinkTarget(), Root + QString::fromLatin1(m.Focused));
        EXPECT_TRUE(QTest::qWaitFor([&] { return Pane->Views()->IsEditing(); }, 5000));
        EXPECT_TRUE(errors.isEmpty()) << errors.join(u'|').toStdString();
        Pane->Views()->EditStop();
    }

    const QStringList before = QDir(Root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
    ASSERT_TRUE(model->SetFocusedItem(0, false)); // ".."
    chooseNewShortcut(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !errors.isEmpty(); }, 5000));
    EXPECT_EQ(errors, QStringList{ZMText("ZMNewErrNoLinkTarget")});
    EXPECT_EQ(QDir(Root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System), before);
}

TEST_F(Frame2MenuTest, DeleteFromTheMenuRecyclesOrWithShiftKills)
{
    Focus(QStringLiteral("b.txt"));
    TShellContextMenu::ChooseForTests() = [](QMenu *m) { return FindAction(m, QStringLiteral("cmd_delete")); };
    Pane->ContextPopup(true, false);
    EXPECT_TRUE(WasNotified(pcBeforeDelete));
    EXPECT_TRUE(Launched.isEmpty()); // started once the menu has returned
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Launched.isEmpty(); }, 1000));
    EXPECT_EQ(Launched[0].Kind, okRecycle);
    EXPECT_EQ(Launched[0].Sources, QStringList{Root + "b.txt"});
    EXPECT_TRUE(QFile::exists(Root + "b.txt")); // the operation layer does it

    // The operation's callbacks reach the owner; its selection is kept for afterwards.
    Launched[0].Callbacks.OnCreated(nullptr);
    Launched[0].Callbacks.OnDestroyed(nullptr);
    EXPECT_TRUE(Notified.contains(qMakePair(int(pcFileOperation), true)));
    EXPECT_TRUE(Notified.contains(qMakePair(int(pcFileOperation), false)));

    QTest::keyPress(Window->Window.windowHandle(), Qt::Key_Shift, Qt::ShiftModifier);
    Pane->Menus()->ShellCtxtMenuReturned(ZMCtxtCmdDelete, QString());
    QTest::keyRelease(Window->Window.windowHandle(), Qt::Key_Shift, {});
    ASSERT_TRUE(QTest::qWaitFor([&] { return Launched.size() == 2; }, 1000));
    EXPECT_EQ(Launched[1].Kind, okKill);
}

// "Open containing folder" is offered for a link only and opens the folder
// of its target, once the menu is gone; "Search" is offered for a folder and
// asks for a search in it.
TEST_F(Frame2MenuTest, OpenContainingAndSearchAreChosenFromTheMenu)
{
    QAbstractItemView *view = Pane->Views()->CurrentListView();
    QStringList seen;
    const auto rightClick = [&](const QString &name) {
        const int row = ZMTest::ListedRowOfFile(Pane->Controler()->ModelInUse(), name);
        ASSERT_GE(row, 0) << qPrintable(name);
        RightClick(view, QPoint(60, Pane->Views()->GetDisplayRect(row).center().y()));
        // The menu stays open after the click: it is answered once shown.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !seen.isEmpty() && !QApplication::activePopupWidget(); }, 10000));
    };
    const QString containing = ZMText("ZMCtxtOpenContaining");
    const QString search = ZMText("ZMCtxtSearch");
    ChooseWhenShown(QString(), QStringLiteral("cmd_find"), QString(), &seen);
    ASSERT_NO_FATAL_FAILURE(rightClick(QStringLiteral("b.txt")));
    EXPECT_FALSE(seen.contains(containing)) << "a plain file has no target";
    EXPECT_FALSE(seen.contains(search)) << "a file is not searched in";

    QSignalSpy searches(Pane, &TFrame2::QuerySearch);
    seen.clear();
    ChooseWhenShown(QString(), QStringLiteral("cmd_find"), QString(), &seen);
    ASSERT_NO_FATAL_FAILURE(rightClick(QStringLiteral("alpha")));
    EXPECT_TRUE(seen.contains(search));
    ASSERT_TRUE(QTest::qWaitFor([&] { return searches.count() == 1; }, 5000)) << searches.count();
    const QStringList asked = searches.first().first().toStringList();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(QDir(asked.first()).absolutePath(), QDir(Root + "alpha").absolutePath());

    seen.clear();
    ChooseWhenShown(QString(), QStringLiteral("cmd_opencontaining"), QString(), &seen);
    ASSERT_NO_FATAL_FAILURE(rightClick(QStringLiteral("link")));
    EXPECT_TRUE(seen.contains(containing));
    EXPECT_TRUE(QFile::exists(Root + "link")) << "nothing else ran";
    ASSERT_TRUE(QTest::qWaitFor([&] { return Path() == Root + "alpha/"; }, 2000)) << qPrintable(Path());
    EXPECT_EQ(Pane->FocusedItem()->DisplayName, QStringLiteral("inside.txt"));
}

TEST_F(Frame2MenuTest, FolderMenuOfTheHeaderSortsSwitchesViewsAndOffersNew)
{
    QHeaderView *header = Pane->Views()->ReportHeader();
    ASSERT_TRUE(header);
    QMenu *menu = Pane->Menus()->PopupFolder();
    auto show = [&] {
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(20, 5), header->mapToGlobal(QPoint(20, 5)));
        QApplication::sendEvent(header->viewport(), &event);
        EXPECT_TRUE(menu->isVisible());
    };
    show();
    QMenu *sortBy = FindAction(menu, QStringLiteral("Trier1"))->menu();
    menu->setActiveAction(FindAction(menu, QStringLiteral("Trier1")));
    sortBy->popup(menu->pos() + menu->actionGeometry(FindAction(menu, QStringLiteral("Trier1"))).topRight());
    SaveScreenshot(QStringLiteral("pane-folder-menu"));
    sortBy->close();
    QStringList captions;
    for (QAction *a : sortBy->actions())
        captions << a->text();
    EXPECT_EQ(captions.first(), header->model()->headerData(0, Qt::Horizontal).toString());
    EXPECT_TRUE(sortBy->actions().first()->isChecked()); // sorted by name now
    const int sizeColumn = 2;
    QAction *bySize = nullptr;
    for (QAction *a : sortBy->actions())
        if (a->data().toInt() == sizeColumn)
            bySize = a;
    ASSERT_TRUE(bySize);
    bySize->trigger();
    menu->close();
    EXPECT_EQ(Pane->Controler()->SortColumn(), sizeColumn);
    EXPECT_EQ(Pane->Controler()->ModelInUse()->GetItemName(Pane->Controler()->ModelInUse()->Count() - 1, false), QStringLiteral("b.txt"));
    EXPECT_TRUE(FindAction(menu, QStringLiteral("Nouveau2"))->isVisible());

    // Display: each view in its own control; thumbnails are told to the owner.
    const struct { const char *Entry; TLVViewMode Mode; bool Thumbs; const char *Control; bool Flow; } views[] = {
        {"Icons", vmIcon, false, "QListView", false}, {"Thumbs", vmThumbs, true, "QListView", false},
        {"List", vmList, false, "QListView", false},  {"Flow", vmReport, false, "QTreeView", true},
        {"Details", vmReport, false, "QTreeView", false}};
    for (const auto &v : views) {
        SCOPED_TRACE(v.Entry);
        Notified.clear();
        FindAction(menu, QString::fromLatin1(v.Entry))->trigger();
        EXPECT_EQ(Pane->ViewMode(), v.Mode);
        EXPECT_TRUE(Pane->Views()->CurrentListView()->inherits(v.Control));
        EXPECT_EQ(Pane->AltView()->ThumbFlowShown(), v.Flow);
        EXPECT_TRUE(Notified.contains(qMakePair(int(pcViewStyleWithThumb), v.Thumbs)));
    }

    // The status bar's switch offers the same choice.
    QMenu *switchMenu = Pane->StatusBars()->ViewModeButton()->menu();
    ASSERT_TRUE(switchMenu);
    FindAction(switchMenu, QStringLiteral("List"))->trigger();
    EXPECT_EQ(Pane->ViewMode(), vmList);
    FindAction(switchMenu, QStringLiteral("Details"))->trigger();

    // A virtual folder offers no "New".
    Pane->ChangePath(2);
    show();
    EXPECT_FALSE(FindAction(menu, QStringLiteral("Nouveau2"))->isVisible());
    menu->close();
}

TEST_F(Frame2MenuTest, BreadcrumbMenuIsTheCrumbsShellMenuWithoutProgramEntries)
{
    Pane->ChangePath(Root + "alpha");
    TZMCrumbBar *bar = Pane->CrumbBar();
    const int last = bar->SegmentCount() - 1;
    ASSERT_GE(last, 1);
    QStringList entries;
    TShellContextMenu::ChooseForTests() = [&](QMenu *m) {
        for (QAction *a : m->actions())
            entries << a->objectName();
        return nullptr;
    };
    Pane->Menus()->ZMCrumbContextPopup(QPoint(10, 10), last - 1);
    EXPECT_FALSE(entries.isEmpty());
    EXPECT_FALSE(entries.filter(QStringLiteral("program")).size() > 0) << entries.join(u' ').toStdString();
    EXPECT_TRUE(entries.contains(QStringLiteral("cmd_properties")));
    // Elsewhere on the bar: the folder's own menu, with the create-item entry.
    entries.clear();
    QStringList captions;
    TShellContextMenu::ChooseForTests() = [&](QMenu *m) {
        for (QAction *a : m->actions())
            captions << a->text();
        return nullptr;
    };
    Pane->Menus()->ZMCrumbContextPopup(QPoint(10, 10), -1);
    EXPECT_TRUE(captions.contains(ZMText("ZMListCreateItem")));
    EXPECT_TRUE(Pane->Menus()->ContextMenuReturnsForParentFolder());
    EXPECT_TRUE(Pane->WatchCanRefresh());
}

// A crumb's menu acts on the crumb's folder, whatever the list has focused:
// Search looks in it, Delete bins it; it has no Rename (the folder is not in
// the list, where names are edited).
TEST_F(Frame2MenuTest, ACrumbsMenuActsOnItsOwnFolderNotOnTheFocusedItem)
{
    Pane->ChangePath(Root + "alpha");
    Focus(QStringLiteral("inside.txt"));
    TZMCrumbBar *bar = Pane->CrumbBar();
    const int root = bar->SegmentCount() - 2;
    ASSERT_GE(root, 0);
    const QString folder = QDir::cleanPath(Root);
    ASSERT_EQ(QDir::cleanPath(bar->SegmentPath(root)), folder);
    QSignalSpy searched(Pane, &TFrame2::QuerySearch);
    const auto choose = [&](const char *entry) {
        QStringList entries;
        TShellContextMenu::ChooseForTests() = [&entries, entry](QMenu *m) {
            for (QAction *a : m->actions())
                entries << a->objectName();
            return FindAction(m, QString::fromLatin1(entry));
        };
        Pane->Menus()->ZMCrumbContextPopup(QPoint(10, 10), root);
        return entries;
    };
    const QStringList entries = choose("cmd_find");
    EXPECT_FALSE(entries.contains(QStringLiteral("cmd_rename"))) << entries.join(u' ').toStdString();
    EXPECT_TRUE(entries.contains(QStringLiteral("cmd_delete")));
    ASSERT_EQ(searched.size(), 1);
    EXPECT_EQ(searched[0][0].toStringList(), QStringList{folder});

    choose("cmd_delete");
    EXPECT_TRUE(WasNotified(pcBeforeDelete));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Launched.isEmpty(); }, 1000));
    EXPECT_EQ(Launched[0].Kind, okRecycle);
    ASSERT_EQ(Launched[0].Sources.size(), 1);
    EXPECT_EQ(QDir::cleanPath(Launched[0].Sources[0]), folder);
}

TEST_F(Frame2MenuTest, FolderSizeOfTheFocusedFolderAndSpaceOnAFile)
{
    Focus(QStringLiteral("alpha"));
    const int alpha = Pane->Views()->FocusedItemIndex();
    Pane->CalcDirSize(false);
    EXPECT_TRUE(Pane->Menus()->DirSizeBanner()->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Pane->Menus()->DirSizeBanner()->isVisible(); }, 5000));
    EXPECT_EQ(Pane->Controler()->ModelInUse()->GetFSItem(alpha)->LVSize, 300);
    EXPECT_TRUE(Pane->Controler()->ModelInUse()->GetFSItem(alpha)->Selected);
    // On a file, or outside the details view, it only toggles the selection.
    Focus(QStringLiteral("a.txt"));
    Pane->CalcDirSize(false);
    EXPECT_FALSE(Pane->Menus()->DirSizeBanner()->isVisible());
    EXPECT_TRUE(Pane->FocusedItem()->Selected);
    Pane->SetViewMode(vmIcon);
    Focus(QStringLiteral("alpha"));
    Pane->CalcDirSize(false);
    EXPECT_FALSE(Pane->Menus()->DirSizeBanner()->isVisible());
    EXPECT_FALSE(Pane->FocusedItem()->Selected);
}

// Contrast of two colours as the web's accessibility guidelines measure it
// (1 to 21; 4.5 is the least for text).
double FtpLogContrast(const QColor &a, const QColor &b)
{
    const auto luminance = [](const QColor &c) {
        const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST(Frame2FTPLog, RepliesAreColouredByTheirCodeAndReadableOnEverySkin)
{
    const struct { const char *Line; bool Coloured, Failed; } cases[] = {
        {"< 12:00:01 : 230 Logged in", true, false},
        {"< 12:00:02 : 550 No such file", true, true},
        {"< 12:00:03 : 421 Timeout", true, true},
        {"> 12:00:04 : RETR a.txt", false, false},
        {"<no separator", true, false},
        {"", false, false},
    };
    // The lists of the built-in skins, and the two ends.
    QList<QColor> backgrounds{Qt::white, Qt::black};
    for (const char *skin : {"Default", "Dark", "Eos"}) {
        ASSERT_TRUE(TZMSkinManager::Instance().HasSkin(QString::fromLatin1(skin))) << skin;
        backgrounds << TZMSkinManager::Instance().Skin(QString::fromLatin1(skin)).Palette().color(QPalette::Base);
    }
    for (const QColor &background : backgrounds) {
        const QColor ok = FTPLogLineColor(QStringLiteral("< 1 : 200 OK"), background);
        const QColor failed = FTPLogLineColor(QStringLiteral("< 1 : 500 No"), background);
        EXPECT_GT(ok.green(), ok.red()) << "replies are green";
        EXPECT_GT(failed.red(), failed.green()) << "errors are red";
        for (const auto &c : cases) {
            const QColor color = FTPLogLineColor(QString::fromLatin1(c.Line), background);
            ASSERT_EQ(color.isValid(), c.Coloured) << c.Line;
            if (!c.Coloured)
                continue;
            EXPECT_EQ(color, c.Failed ? failed : ok) << c.Line;
            EXPECT_GE(FtpLogContrast(color, background), 4.5) << c.Line << " on " << background.name().toStdString();
        }
    }
}

// Makes fake locations of a kind, keeping the last one made in made.
std::function<std::unique_ptr<TCommonFrmLVModel>()> FakeMaker(const QString &kind, ZMFakeModel::TFakeNonFSLocation *&made)
{
    return [kind, &made] { return ZMFakeModel::FakeNonFSModel(kind, &made); };
}

TEST(Frame2FTPLog, ShownWhileAnFTPLocationIsAndKeptShort)
{
    const QString root = ZMTest::NewTempFolder(QStringLiteral("ftplog"));
    ZMTest::WriteFile(root + "pack.zip", "PK");
    ZMFakeModel::TFakeNonFSLocation *ftp = nullptr;
    TFrmLVModelMakers makers;
    makers.NewFTPLocation = [&ftp]() -> std::unique_ptr<TNonFSLocation> {
        auto made = std::make_unique<ZMFakeModel::TFakeNonFSLocation>(QStringLiteral("ftp"));
        ftp = made.get();
        return made;
    };
    makers.NewArchiveModel = [] { return ZMFakeModel::FakeNonFSModel(QStringLiteral("archive")); };
    TPaneWindow window(root, QSize(700, 400), makers);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window.Window));
    EXPECT_EQ(window.Pane->FTPLogList(), nullptr) << "the log is made once a server is shown";
    window.Pane->ChangePath(QStringLiteral("ftp://bob:secret@example.org/pub"));
    ASSERT_TRUE(ftp);
    ASSERT_EQ(window.Pane->Controler()->ModelInUse()->Location(), ftp);
    QListWidget *log = window.Pane->FTPLogList();
    ASSERT_NE(log, nullptr);
    EXPECT_TRUE(log->isVisible());
    ASSERT_EQ(log->count(), 1);
    EXPECT_EQ(log->item(0)->text(), QStringLiteral("USER bob"));
    for (int i = 0; i < 250; ++i)
        window.Pane->Controler()->ConnectionLog << QStringLiteral("< 10:00:00 : 200 line %1").arg(i);
    window.Pane->UpdateAfterPathChange();
    EXPECT_EQ(log->count(), 200);
    EXPECT_EQ(log->currentRow(), 199); // the newest line
    const auto readable = [log] {
        return FtpLogContrast(log->item(199)->foreground().color(), log->palette().color(QPalette::Base)) >= 4.5;
    };
    EXPECT_TRUE(readable());
    // The dark skin: the replies turn light on its dark list.
    const QString skin = TZMSkinManager::Instance().CurrentSkinName();
    TZMSkinManager::Instance().SetCurrentSkin(QStringLiteral("Dark"));
    EXPECT_LT(log->palette().color(QPalette::Base).lightness(), 128);
    EXPECT_TRUE(readable()) << log->item(199)->foreground().color().name().toStdString();
    TZMSkinManager::Instance().SetCurrentSkin(skin);
    window.Pane->ChangePath(root);
    EXPECT_FALSE(log->isVisible());

    // Items of a model without a shell menu get the pane's own menu; read-only ones no rename.
    window.Pane->ChangePath(root + "pack.zip");
    ASSERT_NE(window.Pane->Controler()->ModelInUse(), window.Pane->Controler()->ModelInUseForThisFS());
    QApplication::clipboard()->clear();
    window.Pane->ContextPopup(true, false);
    QMenu *menu = window.Pane->Menus()->PopupCtxtNonFS();
    EXPECT_TRUE(menu->isVisible());
    EXPECT_FALSE(FindAction(menu, QStringLiteral("NonFSRename"))->isEnabled());
    EXPECT_FALSE(FindAction(menu, QStringLiteral("NonFSDelete"))->isEnabled());
    EXPECT_FALSE(FindAction(menu, QStringLiteral("NonFSPasteFromClipBoard"))->isVisible());
    EXPECT_FALSE(FindAction(menu, QStringLiteral("NonFSGoToParent"))->isVisible()); // search panes only
    menu->close();
}

TEST(Frame2Menus, FolderMenuOffersNewInsideALocationThatTakesNewItems)
{
    InitSpecialFolderPIDLs();
    const QString root = ZMTest::NewTempFolder(QStringLiteral("newinarc"));
    ZMTest::WriteFile(root + "pack.zip", "PK");
    ZMFakeModel::TFakeNonFSLocation *archive = nullptr;
    TFrmLVModelMakers makers;
    makers.NewArchiveModel = FakeMaker(QStringLiteral("archive"), archive);
    TPaneWindow window(root, QSize(700, 400), makers);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window.Window));
    window.Pane->ChangePath(root + "pack.zip");
    ASSERT_TRUE(archive);
    ASSERT_EQ(window.Pane->Controler()->ModelInUse()->Location(), archive);
    QHeaderView *header = window.Pane->Views()->ReportHeader();
    ASSERT_TRUE(header);
    QMenu *menu = window.Pane->Menus()->PopupFolder();
    auto showMenu = [&] {
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(20, 5), header->mapToGlobal(QPoint(20, 5)));
        QApplication::sendEvent(header->viewport(), &event);
        EXPECT_TRUE(menu->isVisible());
    };
    for (bool takes : {false, true}) {
        SCOPED_TRACE(takes);
        archive->TakesNewItems = takes;
        showMenu();
        QAction *newEntry = FindAction(menu, QStringLiteral("Nouveau2"));
        ASSERT_TRUE(newEntry);
        EXPECT_EQ(newEntry->isVisible(), takes);
        menu->close();
    }
    // The entries go to the location, which makes and names the item; no link is offered.
    showMenu();
    QMenu *newMenu = FindAction(menu, QStringLiteral("Nouveau2"))->menu();
    ASSERT_TRUE(newMenu);
    QAction *file = nullptr;
    for (QAction *a : newMenu->actions()) {
        if (a->data().toInt() == ZMNewShortcut)
            EXPECT_FALSE(a->isVisible());
        if (a->data().toInt() == ZMNewSimpleFile && !a->isSeparator())
            file = a;
    }
    ASSERT_TRUE(file);
    file->trigger();
    menu->close();
    EXPECT_EQ(archive->NewItemTags, QList<int>{ZMNewSimpleFile});
    EXPECT_EQ(QDir(root).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{QStringLiteral("pack.zip")});
}

TEST_F(Frame2MenuTest, ADragRestingOnAFolderOrATabOpensIt)
{
    Pane->DragHoverOpener()->DelayMs = 80;
    QWidget *viewport = Pane->Views()->CurrentListView()->viewport();
    std::unique_ptr<QMimeData> data(MakeFileMimeData({ZMPathToBytes(Root + "a.txt")}, false));
    auto enter = [&](QWidget *widget, const QPoint &at) {
        QDragEnterEvent event(at, Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton, {});
        QApplication::sendEvent(widget, &event);
        return event.isAccepted();
    };
    auto hover = [&](QWidget *widget, const QPoint &at) {
        QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton, {});
        QApplication::sendEvent(widget, &move);
        return move.isAccepted();
    };
    auto rowCentre = [&](const QString &name) {
        return Pane->Views()->GetDisplayRect(ZMTest::ListedRowOfFile(Pane->Controler()->ModelInUse(), name)).center();
    };
    // Passing over a folder, then leaving it for a file: nothing opens.
    ASSERT_TRUE(enter(viewport, rowCentre("alpha")));
    hover(viewport, rowCentre("alpha"));
    hover(viewport, rowCentre("a.txt"));
    QTest::qWait(200);
    EXPECT_EQ(Path(), Root);
    // Resting on it opens it.
    hover(viewport, rowCentre("alpha"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Path() == Root + "alpha/"; }, 2000));

    // On a folder tab: that tab becomes the active one.
    Pane->Tabs()->NewPageClick();
    ASSERT_EQ(Pane->TabBar()->count(), 2);
    Pane->ChangePath(Root);
    const int other = Pane->TabBar()->currentIndex() == 0 ? 1 : 0;
    // The strip around the tabs takes the drag; the tab under it is what
    // counts, once the strip has placed its two tabs (the drag must still rest
    // on the tab when the time is up).
    QRect otherTab;
    int unchanged = 0;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const QRect now = Pane->TabBar()->tabRect(other);
        unchanged = now == otherTab ? unchanged + 1 : 0;
        otherTab = now;
        return unchanged >= 3;
    }, 5000));
    QWidget *strip = Pane->TabBar()->parentWidget();
    const QPoint overOther = Pane->TabBar()->mapTo(strip, Pane->TabBar()->tabRect(other).center());
    enter(strip, overOther);
    hover(strip, overOther);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Pane->TabBar()->currentIndex() == other; }, 2000));
    EXPECT_EQ(Path(), Root + "alpha/");
}

namespace {

// An alternative view that only records what the controller feeds it.
class TRecordingAltView : public TLVAlterView
{
public:
    TCommonFrmLVModel *Source = nullptr;
    TCommonFrmLVModel *CurrentSource() const override { return Source; }
    void SetCurrentSource(TCommonFrmLVModel *model) override { Source = model; }
    void BeginUpdate() override {}
    void EndUpdate() override {}
    void Clear() override {}
    void AddItem(PFSItem) override {}
    void ThumbGenerated(PFSItem) override {}
    void IconGenerated(PFSItem) override {}
    void SetFocusedItem(int) override {}
    void SetSelectedItem(int, bool) override {}
};

} // namespace

TEST_F(Frame2MenuTest, AlternativeViewDocksAboveTheListAndGoesAfterTheEvent)
{
    TRecordingAltView feed;
    QPointer<QWidget> flow = new QWidget;
    Pane->AltView()->ShowAlternativeView(flow, &feed);
    QWidget *dock = Pane->AltView()->AlternativeViewDock();
    const auto aboveTheList = [&] { return dock->geometry().bottom() < Pane->Views()->mapTo(Pane, QPoint(0, 0)).y() + 1; };
    EXPECT_TRUE(QTest::qWaitFor([&] { return dock->isVisible() && aboveTheList(); }, 5000)) << "laid out above the list";
    EXPECT_EQ(flow->parentWidget(), dock);
    EXPECT_LE(dock->height(), Pane->height() / 3);
    Pane->AltView()->HideAlternativeView();
    EXPECT_FALSE(dock->isVisible());
    EXPECT_EQ(Pane->AltView()->AlternativeFrmLV(), nullptr);
    EXPECT_TRUE(flow); // still there while the event that hid it runs
    ASSERT_TRUE(QTest::qWaitFor([&] { return flow.isNull(); }, 1000));
}

TEST_F(Frame2MenuTest, AnotherLanguageRetextsMenusAndStatusBars)
{
    TZMLanguageTable::Instance().SetLanguageTexts({{QStringLiteral("ZMMenuSortBy"), QStringLiteral("Trier par")},
                                                   {QStringLiteral("ActIcons"), QStringLiteral("Icônes")},
                                                   {QStringLiteral("ZMCountItems"), QStringLiteral("%1 éléments")}});
    EXPECT_EQ(FindAction(Pane->Menus()->PopupFolder(), QStringLiteral("Trier1"))->text(), QStringLiteral("Trier par"));
    EXPECT_EQ(FindAction(Pane->Menus()->PopupFolder(), QStringLiteral("Icons"))->text(), QStringLiteral("Icônes"));
    EXPECT_TRUE(Pane->StatusBars()->FolderStats()->text().startsWith(QStringLiteral("4 éléments")))
        << Pane->StatusBars()->FolderStats()->text().toStdString();
    TZMLanguageTable::Instance().ResetToBuiltin();
    EXPECT_EQ(FindAction(Pane->Menus()->PopupFolder(), QStringLiteral("Icons"))->text(), ZMText("ActIcons"));
}

// The hints of the pane's own buttons follow a change of language too.
TEST_F(Frame2MenuTest, AnotherLanguageRetextsTheHintsOfThePanesButtons)
{
    const struct { const char *Key; QWidget *Control; } cases[] = {
        {"ZMSidePanelTree", Pane->SidePanels()->TreeButton()},
        {"ZMSidePanelDrives", Pane->SidePanels()->DrivesButton()},
        {"frmLVCrumbFilterHint", Pane->CrumbBar()->FilterButton()},
        {"ZMCrumbEditHint", Pane->CrumbBar()->LocationButton()},
        {"ZMTabNewTabHint", Pane->findChild<QToolButton *>(QStringLiteral("SpTBXSpeedButton1"))},
    };
    QHash<QString, QString> texts;
    for (const auto &c : cases) {
        ASSERT_NE(c.Control, nullptr) << c.Key;
        EXPECT_EQ(c.Control->toolTip(), ZMText(c.Key)) << c.Key;
        texts.insert(QString::fromLatin1(c.Key), QStringLiteral("Autre ") + QString::fromLatin1(c.Key));
    }
    // And the crumb bar's go button, a picture 22 pixels wide (at 96 dpi),
    // names itself in the new language's word.
    auto *go = Pane->CrumbBar()->findChild<QToolButton *>(QStringLiteral("btnGo"));
    ASSERT_NE(go, nullptr);
    EXPECT_TRUE(go->text().isEmpty());
    EXPECT_FALSE(go->icon().isNull());
    EXPECT_EQ(go->maximumWidth(), 22 * go->logicalDpiX() / 96);
    EXPECT_EQ(go->toolTip(), ZMText("ZMOK"));
    texts.insert(QStringLiteral("ZMOK"), QStringLiteral("Valider"));
    TZMLanguageTable::Instance().SetLanguageTexts(texts);
    for (const auto &c : cases)
        EXPECT_EQ(c.Control->toolTip(), QStringLiteral("Autre ") + QString::fromLatin1(c.Key)) << c.Key;
    EXPECT_EQ(go->toolTip(), QStringLiteral("Valider"));
    TZMLanguageTable::Instance().ResetToBuiltin();
    for (const auto &c : cases)
        EXPECT_EQ(c.Control->toolTip(), ZMText(c.Key)) << c.Key;
    EXPECT_EQ(go->toolTip(), ZMText("ZMOK"));
}
