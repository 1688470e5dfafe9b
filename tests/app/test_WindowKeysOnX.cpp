// The main window's keys as a user presses them: the window started as the
// program starts it, on a real X server, keys and clicks sent through the
// window system by xdotool. Each test runs itself again in a process of its
// own on a private X server.
#include "zmListedRows.h"
#include "zmMainWindowFixture.h"
#include "zmEngineQuestions.h"
#include "zmTestEnv.h"
#include "zmXvfb.h"
#include "zmEventWatch.h"
#include "zmViewerTrace.h"

#include "../nonwinfs/zmFTPKit.h"

#include "Utils/uRecentDestinations.h"
#include "Utils/uSettings.h"
#include "UtilsUI/formSpComboList.h"
#include "platform/TZMIniFile.h"
#include "app/frmMainGui.h"
#include "app/frmRibbon.h"
#include "app/uFavoritesBar.h"
#include "app/uZMFavList.h"
#include "app/uActionTable.h"
#include "frmLV/clsFolderTabs.h"
#include "frmLV/frmLVAlterCoverFlow.h"
#include "frmLV/uFlyingCow.h"
#include "UtilsUI/uZMHintWindow.h"
#include "frmLV/clsFrmLVControler.h"
#include "frmLV/clsLongPressTracker.h"
#include "frmLV/frmBreadcrumb.h"
#include "frmLV/frmPaneStatusBar.h"
#include "frmLV/uPaneInput.h"
#include "frmLV/frmFilter.h"
#include "frmLV/clsZMColumnHeader.h"
#include "frmLV/frmLVListViewSync.h"
#include "frmLV/frmLVSyncsManager.h"
#include "frmLV/frmLVVTVSync.h"
#include "frmLV/frmShellTree.h"
#include "frmLV/frmSearchPanel.h"
#include "UtilsUI/uRollPanel.h"
#include "UtilsUI/uSkins.h"
#include "UtilsUI/uTaskDialog.h"
#include "frmLV/uFramePanelDrives.h"
#include "platform/uMounts.h"
#include "platform/uPathBytes.h"
#include "platform/uTrash.h"
#include "platform/uZMRemoval.h"
#include "Utils/uPIDL.h"
#include "frmLV/uFileClipboard.h"
#include "lang/uLang.h"
#include "nonwinfs/frmUnArchive.h"
#include "viewer/uListerManager.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QToolTip>
#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QCheckBox>
#include <QCompleter>
#include <QComboBox>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QScopeGuard>
#include <QScreen>
#include <QTimer>
#include <QPointer>
#include <QPlainTextEdit>
#include <QProcess>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QStandardPaths>
#include <QTest>
#include <QHeaderView>
#include <QTreeView>
#include <QSystemTrayIcon>

#include <xcb/xcb.h>

#include <cmath>
#include <cstdlib>
#include <optional>

#include <gtest/gtest.h>

#include <cstdio>

#include <unistd.h>

namespace {

// xdotool with the arguments; true when it ran without error. Each call is
// written to standard error: the parent shows where a child that failed was.
bool RunXdotool(const QStringList &arguments)
{
    std::fprintf(stderr, "xdotool %s\n", qPrintable(arguments.join(u' ')));
    std::fflush(stderr);
    QProcess xdo;
    xdo.start(QStringLiteral("xdotool"), arguments);
    return xdo.waitForFinished(15000) && xdo.exitCode() == 0;
}

// Where the middle of the widget is once the window's layouts have settled:
// a panel just opened makes its neighbours move for a few turns of the event
// loop, and a click sent to where a button was lands beside it. None when
// the widget is still moving after the wait.
std::optional<QPoint> SettledCentre(const QWidget *widget)
{
    QPoint at = widget->mapToGlobal(widget->rect().center());
    int unchanged = 0;
    const bool settled = QTest::qWaitFor([&] {
        const QPoint now = widget->mapToGlobal(widget->rect().center());
        unchanged = now == at ? unchanged + 1 : 0;
        at = now;
        return unchanged >= 3;
    }, 5000);
    return settled ? std::optional<QPoint>(at) : std::nullopt;
}

// The pointer into the middle of the widget and a click there; then the
// keys, each as the keyboard sends it (key names of X: KP_Add, ctrl+c, ...).
bool ClickThenKeys(const QWidget *widget, const QStringList &keys = {})
{
    const std::optional<QPoint> at = SettledCentre(widget);
    if (!at)
        return false;
    QStringList arguments{QStringLiteral("mousemove"), QString::number(at->x()), QString::number(at->y()),
                          QStringLiteral("click"), QStringLiteral("1")};
    if (!keys.isEmpty())
        arguments << QStringLiteral("key") << QStringLiteral("--delay") << QStringLiteral("50") << keys;
    return RunXdotool(arguments);
}

bool PressKeys(const QStringList &keys)
{
    return RunXdotool(QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("50")} + keys);
}

QStringList SelectedNamesOf(TFrame2 *pane)
{
    QStringList names;
    TCommonFrmLVModel *model = pane->Controler()->ModelInUse();
    for (int i = 0; i < model->Count(); ++i)
        if (const PFSItem item = model->GetFSItem(i); item && item->Selected && !item->IsUpDir)
            names << item->DisplayName;
    names.sort();
    return names;
}

// The window the X server holds as the owner of the widget's window
// (WM_TRANSIENT_FOR, which a window manager keeps it above); 0 when none.
WId OwnerOnX(QWidget *widget)
{
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(widget->winId()), QStringLiteral("WM_TRANSIENT_FOR")});
    if (!xprop.waitForFinished(15000))
        return 0;
    // "WM_TRANSIENT_FOR(WINDOW): window id # 0x40000d"
    const QString text = QString::fromLatin1(xprop.readAllStandardOutput()).trimmed();
    const qsizetype at = text.lastIndexOf(QLatin1String("0x"));
    return at < 0 ? 0 : text.mid(at + 2).toULongLong(nullptr, 16);
}

// A property of a window (0: the root window) as xprop prints it.
QString XProperty(WId id, const char *name)
{
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), (id ? QStringList{QStringLiteral("-id"), QString::number(id)}
                                             : QStringList{QStringLiteral("-root")})
                                             << QString::fromLatin1(name));
    return xprop.waitForFinished(15000) ? QString::fromLatin1(xprop.readAllStandardOutput()) : QString();
}

using ZMTest::TEventWatch;

QString WithEndSlash(const QString &path) { return path.endsWith(u'/') ? path : path + u'/'; }

// Once a modal dialog is up, its texts are kept and the button of the result
// is pressed (btn6 Yes, btn1 OK, the message boxes' buttons).
void AnswerNextModal(int result, QStringList *texts)
{
    QTimer::singleShot(20, [result, texts] {
        QWidget *form = QApplication::activeModalWidget();
        if (!form)
            return AnswerNextModal(result, texts);
        if (texts)
            for (const QLabel *label : form->findChildren<QLabel *>())
                *texts << label->text();
        if (auto *button = form->findChild<QAbstractButton *>(QStringLiteral("btn%1").arg(result)))
            button->click();
    });
}

} // namespace

class KeysOnX : public TMainWindowFixture
{
protected:
    // The window as the program's start makes it: under the splash, shown,
    // the left pane given the keys; then both panes listed.
    std::unique_ptr<TfrmMainGui> StartWindow(const QString &left, const QString &right, const QString &rightShown = {})
    {
        const QString rightPath = rightShown.isEmpty() ? right : rightShown;
        auto window = BuildMainWindowUnderSplash({"zelmarosh", "-New", "-ZMLeft", left, "-ZMRight", right});
        window->show();
        window->Frame21()->setFocus();
        // What the window manager does for a new window (this X server has none).
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        EXPECT_TRUE(QTest::qWaitFor([&] {
            return WithEndSlash(window->Frame21()->ReturnPath()) == WithEndSlash(left) && !window->Frame21()->IsRefreshing() &&
                   WithEndSlash(window->Frame22()->ReturnPath()) == WithEndSlash(rightPath) && !window->Frame22()->IsRefreshing();
        }, 15000));
        // Points on the panes are read once the ribbon's sheet and the window
        // have the sizes they asked for.
        auto *sheets = window->findChild<QStackedWidget *>(QStringLiteral("tcRibbonSheets"));
        EXPECT_TRUE(QTest::qWaitFor([&] {
            const bool sheetPlaced = !sheets || !sheets->isVisible() || !sheets->currentWidget()
                                     || sheets->height() >= sheets->currentWidget()->sizeHint().height();
            const QSize least = window->minimumSizeHint();
            return sheetPlaced && window->width() >= least.width() && window->height() >= least.height();
        }, 10000));
        return window;
    }

    static QAbstractItemView *ListOf(TFrame2 *pane) { return pane->Views()->CurrentListView(); }

    // The left pane's "file.txt" copied and pasted by keys into the right
    // pane, which holds a file of that name: the operation's collision
    // question, or null when none came.
    static QPointer<TfrmConfirmDialog> PasteOntoAFileOfTheSameName(TfrmMainGui *window)
    {
        if (!ClickItem(window->Frame21(), "file.txt") || !PressKeys({"ctrl+c"})
            || !ClickItem(window->Frame22(), "file.txt") || !PressKeys({"ctrl+v"}))
            return nullptr;
        return ZMTest::WaitForEngineQuestion(ZMTest::TimeLimit(10000));
    }

    // The window with the left pane on FLeft, the right one on the server's root.
    std::unique_ptr<TfrmMainGui> StartWindowOnServer(const ZMFTPKit::TPyFtpd &server)
    {
        return StartWindow(FLeft, QStringLiteral("ftp://user:secret@127.0.0.1:%1/").arg(server.Port),
                           QStringLiteral("ftp://user@127.0.0.1:%1/").arg(server.Port));
    }

    // The drag as a hand makes it, step by step, while the window runs: the
    // drag's own loop must see the pointer arrive over the other list. The
    // process ends once the button was released.
    static void StartDrag(QProcess &drag, QPoint from, QPoint to)
    {
        const auto move = [](QPoint p) {
            return QStringList{QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y())};
        };
        const QStringList pause{QStringLiteral("sleep"), QStringLiteral("0.2")};
        drag.start(QStringLiteral("xdotool"), move(from) + QStringList{QStringLiteral("mousedown"), QStringLiteral("1")} + pause
                                                  + move(from + QPoint(30, 4)) + pause + move(from + QPoint(60, 8)) + pause
                                                  + move(to - QPoint(10, 0)) + pause + move(to) + pause
                                                  + QStringList{QStringLiteral("mouseup"), QStringLiteral("1")});
    }

    // A click on the item's row of the pane's list (which focuses and selects it).
    // The panes may still move while the window takes its last sizes: the
    // point is read when the row is under it, and read again when the click
    // met the window while it moved.
    // Where the item's row is on the screen, once it shows there (scrolled to
    // first, as a user does in a list too short to show it).
    static bool PlaceOfItem(TFrame2 *pane, int index, QPoint &at)
    {
        QAbstractItemView *list = ListOf(pane);
        if (index < 0 || !list->model())
            return false;
        return QTest::qWaitFor([&] {
            pane->Views()->MakeVisible(index, false);
            const QRect row = list->visualRect(list->model()->index(index, 0));
            at = list->viewport()->mapToGlobal(row.center());
            return !row.isEmpty() && QApplication::widgetAt(at) == list->viewport()
                   && pane->Views()->GetItemAt(list->viewport()->mapFromGlobal(at)) == index;
        }, 5000);
    }

    static bool ClickItem(TFrame2 *pane, const QString &name)
    {
        TCommonFrmLVModel *model = pane->Controler()->ModelInUse();
        const int index = ZMTest::ListedRowOfFile(model, name);
        if (index < 0)
            return false;
        for (int attempt = 0; attempt < 3; ++attempt) {
            QPoint at;
            const bool placed = PlaceOfItem(pane, index, at);
            if (placed && RunXdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                                      QStringLiteral("click"), QStringLiteral("1")})
                && QTest::qWaitFor([&] { return model->FocusedIndex == index; }, 3000))
                return true;
        }
        return false;
    }

    // "pack.zip" of the pane's folder (holding "inner.txt") opened by Ctrl+PgDn
    // and its entry focused by End; the entry's index, -1 when either failed.
    static int OpenPackAndFocusItsEntry(TFrame2 *pane)
    {
        if (!ClickItem(pane, "pack.zip") || !PressKeys({"ctrl+Next"}))
            return -1;
        const bool opened = QTest::qWaitFor([&] {
            return !pane->Can(&TLocationCapabilities::LocalPaths) && !pane->IsRefreshing()
                   && ZMTest::ListedRowOfFile(pane->Controler()->ModelInUse(), "inner.txt") >= 0;
        }, 15000);
        EXPECT_TRUE(opened) << "the archive opens in the pane";
        if (!opened)
            return -1;
        // The keys, not a click: the pane lays itself out anew for the archive.
        const int index = ZMTest::ListedRowOfFile(pane->Controler()->ModelInUse(), "inner.txt");
        if (!PressKeys({"End"})
            || !QTest::qWaitFor([&] { return pane->Controler()->ModelInUse()->FocusedIndex == index; }, 5000))
            return -1;
        return index;
    }

    // View -> Show or hide tree on the focused pane: its tree, shown on the
    // folder with the keys; none when it did not come so.
    static QTreeView *OpenTreeOn(TfrmMainGui *window, TFrame2 *pane, const QString &folder)
    {
        window->Action(TActionId::ShowHideTree)->trigger();
        QTreeView *tree = pane->SidePanels()->ShellTree()->TreeView();
        const bool shown = QTest::qWaitFor([&] {
            return tree->isVisible() && QApplication::focusWidget() == tree
                   && WithEndSlash(PIDLToPath(pane->SidePanels()->ShellTree()->GetFullPIDL())) == folder;
        }, 10000);
        return shown ? tree : nullptr;
    }

    // The tree's current row in view, its picture and name from their start.
    static bool CurrentRowShownFromItsStart(QTreeView *tree, QString *why)
    {
        const QRect row = tree->visualRect(tree->currentIndex());
        const QRect view = tree->viewport()->rect();
        *why = QStringLiteral("row %1,%2 %3x%4 in a view %5x%6 scrolled to %7")
                   .arg(row.x()).arg(row.y()).arg(row.width()).arg(row.height())
                   .arg(view.width()).arg(view.height()).arg(tree->horizontalScrollBar()->value());
        return row.top() >= 0 && row.bottom() <= view.bottom() && row.left() >= 0 && row.left() <= view.width() / 2;
    }

    // The pointer moved onto the widget: every event the window system sent
    // before is handled once the widget sees it arrive (they come in order).
    static bool PointerArrivedOn(QWidget *widget, const QPoint &local)
    {
        bool arrived = false;
        TEventWatch watch(widget, QEvent::Enter, [&] { arrived = true; });
        // Off it first (onto the window's status bar), for the pointer may be on it already.
        const QWidget *bar = widget->window()->findChild<QWidget *>(QStringLiteral("SpTBXStatusBar1"));
        const QPoint away = bar ? bar->mapToGlobal(bar->rect().center()) : QPoint(0, 0);
        const QPoint at = widget->mapToGlobal(local);
        return RunXdotool({QStringLiteral("mousemove"), QString::number(away.x()), QString::number(away.y()),
                           QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())})
               && QTest::qWaitFor([&] { return arrived; }, 5000);
    }

    // The hint line's text while the pointer rests on an entry of the menu
    // that a click at the opener's place drops down: the entries named by their
    // captions ("&" left out), a submenu's entry after its own. Empty when
    // the line said nothing or an entry was not found. The menu may hold its
    // own event loop: the pointer moves from a timer running in it.
    static QString HintOnMenuEntry(TfrmMainGui *window, const QPoint &opener, QMenu *menu, const QStringList &captions)
    {
        QLabel *hint = window->HintLabel();
        QString said;
        bool done = false;
        int step = 0;
        QMenu *current = menu;
        QTimer poll;
        poll.setInterval(50);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (done || !current->isVisible())
                return;
            poll.stop();
            QAction *entry = nullptr;
            for (QAction *candidate : current->actions())
                if (QString(candidate->text()).remove(u'&') == captions.value(step))
                    entry = candidate;
            const QPoint at = entry ? current->mapToGlobal(current->actionGeometry(entry).center()) : QPoint();
            const QString before = hint->text();
            if (entry && RunXdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())})) {
                if (++step < captions.size() && entry->menu()) {
                    current = entry->menu();
                    poll.start();
                    return;
                }
                if (step == captions.size()
                    && QTest::qWaitFor([&] { return !hint->text().isEmpty() && hint->text() != before; }, 5000))
                    said = hint->text();
            }
            done = true;
            for (QMenu *shown : {current, menu})
                shown->close();
        });
        poll.start();
        if (!RunXdotool({QStringLiteral("mousemove"), QString::number(opener.x()), QString::number(opener.y()),
                         QStringLiteral("click"), QStringLiteral("1")})
            || !QTest::qWaitFor([&] { return done; }, 15000))
            return QString();
        return said;
    }

    // What is under the points, for a message.
    static std::string WidgetsAt(const QList<QPoint> &points)
    {
        std::string names;
        for (const QPoint &p : points) {
            const QWidget *w = QApplication::widgetAt(p);
            names += std::to_string(p.x()) + "," + std::to_string(p.y()) + ": "
                     + (w ? w->metaObject()->className() + std::string(" ") + w->objectName().toStdString() : "none") + "; ";
        }
        return names;
    }

    static bool PointerClickAt(QPoint at)
    {
        return RunXdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                           QStringLiteral("click"), QStringLiteral("1")});
    }

    // The left button pressed at one point, the pointer carried in steps to
    // the other and let go there.
    static bool DragOnX(QPoint from, QPoint to)
    {
        const auto move = [](QPoint p) {
            return QStringList{QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y()),
                               QStringLiteral("sleep"), QStringLiteral("0.1")};
        };
        return RunXdotool(move(from) + QStringList{QStringLiteral("mousedown"), QStringLiteral("1")}
                          + move(from + (to - from) / 3) + move(from + (to - from) * 2 / 3) + move(to)
                          + QStringList{QStringLiteral("mouseup"), QStringLiteral("1")});
    }

    // A classic menu (by Tag: 0 File .. 6 Themes) dropped down by a click on
    // its title in the menu bar; none when it did not show. The window must
    // show the classic menus.
    static QMenu *OpenClassicMenu(TfrmMainGui *window, int tag)
    {
        auto *bar = window->findChild<QMenuBar *>(QStringLiteral("SpTBXTlbMainMenu"));
        QMenu *menu = window->RibbonMenus()->Menu(tag);
        if (!bar || !menu || !bar->isVisible()
            || !PointerClickAt(bar->mapToGlobal(bar->actionGeometry(menu->menuAction()).center()))
            || !QTest::qWaitFor([&] { return menu->isVisible(); }, 5000))
            return nullptr;
        return menu;
    }

    // The command chosen by the pointer from a classic menu (by Tag: 4 View),
    // opened on the menu bar; the window must show the classic menus.
    static bool ChooseFromClassicMenu(TfrmMainGui *window, int tag, TActionId id)
    {
        QMenu *menu = OpenClassicMenu(window, tag);
        if (!menu)
            return false;
        const QList<QAction *> variants = VariantsOf(window, id);
        for (QAction *entry : menu->actions())
            if (variants.contains(entry))
                return PointerClickAt(menu->mapToGlobal(menu->actionGeometry(entry).center()));
        return false;
    }

    // The command's actions: the focused pane's and, for a command of a
    // side, the left and the right pane's.
    static QList<QAction *> VariantsOf(TfrmMainGui *window, TActionId id)
    {
        switch (ActionSpec(id).Sides) {
        case TActionSides::One:
            return {window->Action(id)};
        case TActionSides::Pair:
            return {window->Action(id, TActionSide::Left), window->Action(id, TActionSide::Right)};
        default:
            return {window->Action(id), window->Action(id, TActionSide::Left), window->Action(id, TActionSide::Right)};
        }
    }

    // The pane's view mode chosen from the View menu, once the pane shows it.
    static bool ChooseView(TfrmMainGui *window, TFrame2 *pane, TActionId id, TLVViewMode mode)
    {
        return ChooseFromClassicMenu(window, 4, id) && QTest::qWaitFor([&] { return pane->ViewMode() == mode; }, 5000);
    }

    // The filter dialog that keypad + or - opened, answered with the mask.
    static bool AnswerFilterDialog(TfrmMainGui *window, const QString &mask)
    {
        TfrmFilterSettings *dialog = nullptr;
        if (!QTest::qWaitFor([&] {
                dialog = window->findChild<TfrmFilterSettings *>();
                return dialog && dialog->isVisible();
            }, 10000))
            return false;
        dialog->TntChkFileName->setChecked(true);
        dialog->TntEdFilterName->setEditText(mask);
        dialog->btnOK->click();
        return QTest::qWaitFor([&] { return !dialog->isVisible(); }, 5000);
    }
};

// Keypad + selects by a mask and keypad - deselects, in either pane; in the
// rename editor they are the characters they show.
TEST_F(KeysOnX, KeypadPlusAndMinusSelectByMaskInEitherPane)
{
    if (!ZMTest::RunCurrentTestOnX())
        return;
    ZMTest::WriteFile(FLeft + "b.log", "b");
    ZMTest::WriteFile(FRight + "c.log", "c");
    ZMTest::WriteFile(FRight + "d.txt", "d");
    auto window = StartWindow(FLeft, FRight);
    TFrame2 *left = window->Frame21();
    TFrame2 *right = window->Frame22();

    ASSERT_TRUE(ClickItem(left, "file.txt"));
    ASSERT_TRUE(PressKeys({"KP_Add"}));
    ASSERT_TRUE(AnswerFilterDialog(window.get(), "*.log;*.txt"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return SelectedNamesOf(left) == QStringList({"b.log", "file.txt"}); }, 5000))
        << SelectedNamesOf(left).join(u',').toStdString();
    ASSERT_TRUE(PressKeys({"KP_Subtract"}));
    ASSERT_TRUE(AnswerFilterDialog(window.get(), "*.log"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return SelectedNamesOf(left) == QStringList({"file.txt"}); }, 5000))
        << SelectedNamesOf(left).join(u',').toStdString();

    ASSERT_TRUE(ClickItem(right, "d.txt"));
    ASSERT_TRUE(PressKeys({"KP_Add"}));
    ASSERT_TRUE(AnswerFilterDialog(window.get(), "*.log"));
    // The clicked file stays selected; the mask adds to it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return SelectedNamesOf(right) == QStringList({"c.log", "d.txt"}); }, 5000))
        << SelectedNamesOf(right).join(u',').toStdString();
    EXPECT_EQ(SelectedNamesOf(left), QStringList({"file.txt"})) << "the other pane keeps its selection";

    // In the rename editor the keys are characters (d.txt is still the focused item).
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == ListOf(right); }, 5000));
    ASSERT_TRUE(PressKeys({"F2"}));
    QLineEdit *editor = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        return editor != nullptr;
    }, 5000));
    ASSERT_TRUE(PressKeys({"End", "KP_Add", "KP_Subtract"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return editor->text().endsWith(QLatin1String("+-")); }, 5000))
        << editor->text().toStdString();
    ASSERT_TRUE(PressKeys({"Escape"}));
}

// The pointer resting on a command shows the command's hint in the status
// bar's hint line: on a ribbon button, and on a pane toolbar's button; off
// the command, the line is empty again. A hint with "&" shows it as typed.
TEST_F(KeysOnX, ThePointerOnACommandShowsItsHintInTheStatusBar)
{
    if (!ZMTest::RunCurrentTestOnX())
        return;
    auto window = StartWindow(FLeft, FRight);
    QLabel *hint = window->HintLabel();
    const auto pointAt = [](const QWidget *widget) {
        const std::optional<QPoint> at = SettledCentre(widget);
        return at && RunXdotool({QStringLiteral("mousemove"), QString::number(at->x()), QString::number(at->y())});
    };
    const auto shows = [&](const QString &text) {
        return QTest::qWaitFor([&] { return hint->text() == text; }, 5000);
    };
    const auto ribbonButton = [&](const char *name) {
        auto *button = window->findChild<QToolButton *>(QString::fromLatin1(name));
        EXPECT_TRUE(button && button->isVisible()) << name; // not in the overflow of a small screen
        return button && button->isVisible() ? button : nullptr;
    };
    // A command without a hint of its own is described by its caption.
    QToolButton *paste = ribbonButton("ribActPasteItems");
    ASSERT_NE(paste, nullptr);
    ASSERT_TRUE(pointAt(paste));
    EXPECT_TRUE(shows(QStringLiteral("Paste"))) << hint->text().toStdString();

    // Off the command, nothing is said of it.
    ASSERT_TRUE(pointAt(ListOf(window->Frame21())));
    EXPECT_TRUE(shows(QString())) << hint->text().toStdString();

    // The hint of the language in force, "&" as typed: on the ribbon and on
    // the pane toolbar.
    TZMLanguageTable::Instance().SetLanguageTexts({{"ActCutItemsHint", "Cut & keep for pasting"}});
    const auto restore = qScopeGuard([] { TZMLanguageTable::Instance().ResetToBuiltin(); });
    QToolButton *cut = ribbonButton("ribActCutItems");
    ASSERT_NE(cut, nullptr);
    ASSERT_TRUE(pointAt(cut));
    EXPECT_TRUE(shows(QStringLiteral("Cut & keep for pasting"))) << hint->text().toStdString();
    ASSERT_TRUE(pointAt(ListOf(window->Frame22())));
    EXPECT_TRUE(shows(QString())) << hint->text().toStdString();
    QAction *paneCut = window->PaneToolBar(false)->findChild<QAction *>(QStringLiteral("tbListCutItemsR"));
    ASSERT_NE(paneCut, nullptr);
    QWidget *paneCutButton = window->PaneToolBar(false)->widgetForAction(paneCut);
    ASSERT_NE(paneCutButton, nullptr);
    ASSERT_TRUE(pointAt(paneCutButton));
    EXPECT_TRUE(shows(QStringLiteral("Cut & keep for pasting"))) << hint->text().toStdString();
}

// The settings folder removed while the program runs: Alt+F4 makes it again
// and writes the session into it (the panes' folders, the toolbar layout).
TEST_F(KeysOnX, AltF4AfterTheSettingsFolderWasRemovedWritesTheSessionAgain)
{
    if (!ZMTest::RunCurrentTestOnX())
        return;
    auto window = StartWindow(FLeft, FRight);
    ASSERT_TRUE(QDir(IniFolder).removeRecursively());
    ASSERT_TRUE(ClickItem(window->Frame21(), "file.txt"));
    ASSERT_TRUE(PressKeys({"alt+F4"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, 10000));
    ASSERT_TRUE(QFileInfo::exists(SettingsFilePath));
    EXPECT_TRUE(QFileInfo::exists(ToolBarsIniPath()));
    ZMSettings::CheminLV1.clear();
    LoadSettings(SettingsFilePath);
    EXPECT_EQ(WithEndSlash(PIDLToPath(StringToPIDL(ZMSettings::CheminLV1))), FLeft)
        << ZMSettings::CheminLV1.toStdString();
    EXPECT_FALSE(window->EventLog()->toPlainText().contains(ZMPathForDisplay(IniFolder)))
        << window->EventLog()->toPlainText().toStdString();
}

// A double click on a ribbon tab toggles the ribbon and does nothing else:
// the expanded ribbon collapses without dropping the tab's toolbar down, and
// the collapsed one expands (the pop-up the first click opened is gone).
TEST_F(KeysOnX, ADoubleClickOnARibbonTabTogglesTheRibbonAndNothingElse)
{
    if (!ZMTest::RunCurrentTestOnX())
        return;
    auto window = StartWindow(FLeft, FRight);
    TZMRibbon *ribbon = window->RibbonMenus()->Ribbon();
    ASSERT_TRUE(ribbon->Expanded());
    QTabBar *tabs = ribbon->Tabs();
    const QPoint view = tabs->mapToGlobal(tabs->tabRect(3).center());
    const auto settled = [&] { return PointerArrivedOn(ListOf(window->Frame21())->viewport(), QPoint(5, 5)); };
    const QStringList doubleClick{QStringLiteral("mousemove"), QString::number(view.x()), QString::number(view.y()),
                                  QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
                                  QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1")};
    ASSERT_TRUE(RunXdotool(doubleClick));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !ribbon->Expanded(); }, 5000));
    ASSERT_TRUE(settled());
    EXPECT_FALSE(ribbon->Expanded());
    EXPECT_EQ(ribbon->PopupTag(), 0) << "the collapsing double click dropped a toolbar down";
    EXPECT_FALSE(ribbon->PopupForm()->isVisible());

    ASSERT_TRUE(RunXdotool(doubleClick));
    EXPECT_TRUE(QTest::qWaitFor([&] { return ribbon->Expanded(); }, 5000)) << "the collapsed ribbon did not expand";
    ASSERT_TRUE(settled());
    EXPECT_TRUE(ribbon->Expanded());
    EXPECT_FALSE(ribbon->PopupForm()->isVisible());
    EXPECT_EQ(ribbon->TabToolBar(4)->window(), window.get()) << "the View toolbar is back on the ribbon";
}

// The pointer on an entry of Navigate > History or of Navigate > Favorites
// shows the entry's hint (its folder) in the status bar's hint line, as every
// other menu command shows its own.
TEST_F(KeysOnX, HistoryAndFavouriteEntriesShowTheirHintsInTheStatusBar)
{
    if (!ZMTest::RunCurrentTestOnX())
        return;
    auto window = StartWindow(FLeft, FRight);
    TFrame2 *left = window->Frame21();
    left->ChangePath(FLeft + "sub");
    ASSERT_TRUE(QTest::qWaitFor([&] { return WithEndSlash(left->ReturnPath()) == FLeft + "sub/" && !left->IsRefreshing(); }, 10000));

    window->Favorites()->AddFromPane(PathToPIDL(FLeft + "sub"), QStringLiteral("sub"));
    TZMFavList &list = window->Favorites()->List();
    int added = -1;
    for (int i = 0; i < list.Count(); ++i)
        if (list.GetAlias(i) == QLatin1String("sub"))
            added = i;
    ASSERT_GE(added, 0);
    const QString favouriteHint = list.GetHint(added);
    ASSERT_FALSE(favouriteHint.isEmpty());
    ASSERT_TRUE(ClickThenKeys(window->RibbonMenus()->Ribbon()->SwitchToMenusButton()));
    QMenuBar *bar = window->findChild<QMenuBar *>(QStringLiteral("SpTBXTlbMainMenu"));
    ASSERT_TRUE(bar && QTest::qWaitFor([&] { return bar->isVisible(); }, 5000));
    QMenu *navigate = nullptr;
    for (QAction *top : bar->actions())
        if (top->menu() && QString(top->text()).remove(u'&') == ZMText("MenuNavigate").remove(u'&'))
            navigate = top->menu();
    ASSERT_NE(navigate, nullptr);
    const QPoint opener = bar->mapToGlobal(bar->actionGeometry(navigate->menuAction()).center());
    const QString history = ZMText("MenuHistory").remove(u'&');
    EXPECT_EQ(WithEndSlash(HintOnMenuEntry(window.get(), opener, navigate, {history, QDir(FLeft).dirName()})), FLeft);
    const QString favourites = ZMText("MenuFavorites").remove(u'&');
    EXPECT_EQ(HintOnMenuEntry(window.get(), opener, navigate, {favourites, QString::number(added) + QStringLiteral(" sub")}), favouriteHint);
}

// The pointer on a control whose hint is a tool tip only shows it in the
// hint line too: the ribbon's switch to the classic menus, its collapse
// toggle, a favourite's button; off them the line is empty again.
TEST_F(KeysOnX, ControlsWithAToolTipShowItInTheStatusBar)
{
    if (!ZMTest::RunCurrentTestOnX())
        return;
    auto window = StartWindow(FLeft, FRight);
    window->Favorites()->AddFromPane(PathToPIDL(FLeft + "sub"), QStringLiteral("sub"));
    QToolBar *favouritesBar = window->Favorites()->Bar();
    // The bar is built anew as the list changes: its button once it shows.
    QWidget *favourite = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (QAction *action : favouritesBar->actions())
            if (action->text() == QLatin1String("sub"))
                favourite = favouritesBar->widgetForAction(action);
        return favourite && favourite->isVisible();
    }, 5000));
    TZMRibbon *ribbon = window->RibbonMenus()->Ribbon();
    QLabel *hint = window->HintLabel();
    const QList<QWidget *> controls{ribbon->SwitchToMenusButton(), ribbon->ToggleButton(), favourite};
    for (QWidget *control : controls) {
        ASSERT_FALSE(control->toolTip().isEmpty()) << control->objectName().toStdString();
        const std::optional<QPoint> at = SettledCentre(control);
        ASSERT_TRUE(at && RunXdotool({QStringLiteral("mousemove"), QString::number(at->x()), QString::number(at->y())}));
        EXPECT_TRUE(QTest::qWaitFor([&] { return hint->text() == control->toolTip(); }, 5000))
            << control->objectName().toStdString() << ": " << hint->text().toStdString();
        const QPoint off = ListOf(window->Frame21())->viewport()->mapToGlobal(QPoint(5, 5));
        ASSERT_TRUE(RunXdotool({QStringLiteral("mousemove"), QString::number(off.x()), QString::number(off.y())}));
        EXPECT_TRUE(QTest::qWaitFor([&] { return hint->text().isEmpty(); }, 5000)) << hint->text().toStdString();
    }
}

// With the folder tree focused, the window's keys act on the tree's folder or
// do nothing: never on the list's selection or the pane.
TEST_F(KeysOnX, KeysInTheFolderTreeActOnItsFolderNotOnTheList)
{
    if (!ZMTest::RunCurrentTestOnX())
        return;
    const QString sub = FLeft + "sub/";
    ZMTest::WriteFile(sub + "one.txt", "1");
    ZMTest::WriteFile(sub + "two.txt", "2");
    auto window = StartWindow(sub, FRight);
    TFrame2 *left = window->Frame21();
    ASSERT_TRUE(ClickItem(left, "one.txt"));
    ASSERT_EQ(SelectedNamesOf(left), QStringList({"one.txt"}));

    // View -> Show or hide tree: the tree opens on the pane's folder, with the keys.
    QTreeView *tree = OpenTreeOn(window.get(), left, sub);
    ASSERT_NE(tree, nullptr);
    ASSERT_TRUE(RunXdotool({QStringLiteral("mousemove"), QString::number(tree->mapToGlobal(QPoint(4, 4)).x()),
                     QString::number(tree->mapToGlobal(QPoint(4, 4)).y())}));

    // Keys of the list do nothing here.
    QApplication::clipboard()->clear();
    ASSERT_TRUE(PressKeys({"space", "ctrl+a", "BackSpace", "KP_Add", "KP_Subtract"}));
    // Ctrl+C puts the tree's folder on the clipboard as a file, not its caption.
    ASSERT_TRUE(PressKeys({"ctrl+c"}));
    ASSERT_TRUE(QTest::qWaitFor([] {
        const QMimeData *data = QApplication::clipboard()->mimeData();
        return data && !ReadFileMimeData(data).Paths.isEmpty();
    }, 5000));
    EXPECT_EQ(ReadFileMimeData(QApplication::clipboard()->mimeData()).Paths,
              QList<QByteArray>({QDir::cleanPath(sub).toUtf8()}));
    EXPECT_EQ(SelectedNamesOf(left), QStringList({"one.txt"})) << "Space and Ctrl+A leave the list alone";
    EXPECT_EQ(WithEndSlash(left->ReturnPath()), sub) << "Backspace does not take the pane up";
    EXPECT_EQ(QApplication::focusWidget(), tree);

    // Del sends the tree's folder to the Trash, not the list's selected file.
    ASSERT_TRUE(PressKeys({"Delete"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !QDir(sub).exists(); }, 15000)) << "the tree's folder is binned";
    const QString trashFiles = qEnvironmentVariable("XDG_DATA_HOME") + "/Trash/files/";
    EXPECT_TRUE(QTest::qWaitFor([&] { return !QDir(trashFiles).entryList({"sub*"}, QDir::Dirs).isEmpty(); }, 5000));
    EXPECT_TRUE(QFile::exists(FLeft + "file.txt"));
    CloseDesktopAlert();
}

// A click on the folder tree's selected node only chooses it: no editor
// opens, however long the pointer rests. F2 renames the node.
TEST_F(KeysOnX, AClickOnTheTreesSelectedNodeStartsNoRename)
{
    if (!ZMTest::RunCurrentTestOnX())
        return;
    const QString sub = FLeft + "sub/";
    auto window = StartWindow(sub, FRight);
    TFrame2 *left = window->Frame21();
    QTreeView *tree = OpenTreeOn(window.get(), left, sub);
    ASSERT_NE(tree, nullptr);
    // The node's editor is a line edit on the tree's rows.
    const auto editing = [&] {
        const QLineEdit *editor = tree->viewport()->findChild<QLineEdit *>();
        return editor && editor->isVisible();
    };
    // A timer armed as the click's release reaches the tree, twice as long
    // as the wait after which an item view opens its editor on a click:
    // once it fired, an editor the click asked for would be open.
    bool waited = false;
    TEventWatch release(tree->viewport(), QEvent::MouseButtonRelease, [&] {
        QTimer::singleShot(2 * QApplication::doubleClickInterval(), [&] { waited = true; });
    });
    // The node's row in view, the point on it.
    QPoint at;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        tree->scrollTo(tree->currentIndex(), QAbstractItemView::PositionAtCenter);
        const QRect row = tree->visualRect(tree->currentIndex());
        at = tree->viewport()->mapToGlobal(QPoint(tree->viewport()->width() / 2, row.center().y()));
        return !row.isEmpty() && QApplication::widgetAt(at) == tree->viewport()
               && tree->indexAt(tree->viewport()->mapFromGlobal(at)) == tree->currentIndex();
    }, 5000));
    ASSERT_TRUE(RunXdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                            QStringLiteral("click"), QStringLiteral("1")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return waited; }, 10000));
    EXPECT_FALSE(editing()) << "the click opened the node's editor";
    EXPECT_EQ(WithEndSlash(PIDLToPath(left->SidePanels()->ShellTree()->GetFullPIDL())), sub);

    ASSERT_TRUE(PressKeys({"F2"}));
    EXPECT_TRUE(QTest::qWaitFor(editing, 5000)) << "F2 renames the node";
    ASSERT_TRUE(PressKeys({"Escape"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !editing(); }, 5000));
    EXPECT_TRUE(QDir(sub).exists());
}

// Back in the window from another one, the keys go to the focused pane's
// list, wherever they were in the window before.
TEST_F(KeysOnX, BackFromAnotherWindowTheKeysGoToTheFocusedPanesList)
{
    if (!ZMTest::RunCurrentTestOnX())
        return;
    ZMTest::WriteFile(FRight + "r.txt", "r");
    auto window = StartWindow(FLeft, FRight);
    TFrame2 *right = window->Frame22();
    ASSERT_TRUE(ClickItem(right, "r.txt"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == ListOf(right); }, 5000));
    // The keys elsewhere in the window: a button of the window that takes them.
    QWidget *elsewhere = nullptr;
    for (QAbstractButton *button : window->findChildren<QAbstractButton *>())
        if (button->isVisible() && button->isEnabled() && (button->focusPolicy() & Qt::TabFocus)) {
            elsewhere = button;
            break;
        }
    ASSERT_NE(elsewhere, nullptr);
    elsewhere->setFocus(Qt::OtherFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), elsewhere);

    QLineEdit other;
    other.setWindowTitle(QStringLiteral("another window"));
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    ASSERT_TRUE(RunXdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(other.winId())}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return other.isActiveWindow() && !window->isActiveWindow(); }, 10000));
    ASSERT_TRUE(RunXdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(window->winId())}));
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == ListOf(right); }, 5000))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing");
}

// The drives view opened with its button takes the keys: a typed digit opens
// its virtual folder (3 the Trash), as the buttons' hints say.
TEST_F(KeysOnX, TheDrivesViewOpenedByItsButtonTakesTheKeys)
{
    if (!ZMTest::RunCurrentTestOnX())
        return;
    auto window = StartWindow(FLeft, FRight);
    TFrame2 *left = window->Frame21();
    ASSERT_TRUE(ClickThenKeys(left->SidePanels()->DrivesButton()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return left->SidePanels()->DrivesPaneOpen(); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return left->SidePanels()->DrivePanel()->isAncestorOf(QApplication::focusWidget()); }, 5000));
    ASSERT_TRUE(PressKeys({"3"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return left->FullPIDL() == PIDLRecycleBin && !left->IsRefreshing(); }, 10000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !left->SidePanels()->DrivesPaneOpen(); }, 5000)) << "the view closes once it was used";
}

// A move made while the drives view is open, by a key that is not the
// view's own (Backspace: up), closes the view as well.
TEST_F(KeysOnX, TheDrivesViewClosesWhenBackspaceTakesThePaneUp)
{
    if (!ZMTest::RunCurrentTestOnX())
        return;
    auto window = StartWindow(FLeft, FRight);
    TFrame2 *left = window->Frame21();
    const QString parent = QFileInfo(QDir::cleanPath(FLeft)).absolutePath();
    ASSERT_TRUE(ClickThenKeys(left->SidePanels()->DrivesButton()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return left->SidePanels()->DrivesPaneOpen(); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return left->SidePanels()->DrivePanel()->isAncestorOf(QApplication::focusWidget()); }, 5000));
    ASSERT_TRUE(PressKeys({"BackSpace"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QDir::cleanPath(left->ReturnPath()) == parent && !left->IsRefreshing(); }, 10000))
        << left->ReturnPath().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !left->SidePanels()->DrivesPaneOpen(); }, 5000));
}

namespace {

bool MovePointerTo(const QPoint &global)
{
    return RunXdotool({QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y())});
}

// The middle of an item's check box, or of its name, on the screen.
QPoint CheckBoxOf(TFrame2 *pane, int index)
{
    TfrmLVSyncsManager *views = pane->Views();
    return views->CurrentListView()->viewport()->mapToGlobal(views->CheckBoxRect(views->GetDisplayRect(index)).center());
}

QPoint NameOf(TFrame2 *pane, int index)
{
    TfrmLVSyncsManager *views = pane->Views();
    const QRect row = views->GetDisplayRect(index);
    return views->CurrentListView()->viewport()->mapToGlobal(QPoint(row.left() + 60, row.center().y()));
}

QMenu *VisibleMenuNamed(const QString &name)
{
    for (QWidget *top : QApplication::topLevelWidgets())
        if (auto *menu = qobject_cast<QMenu *>(top); menu && menu->isVisible() && menu->objectName() == name)
            return menu;
    return nullptr;
}

} // namespace

// With check boxes on, the item under the real pointer is the hot one; a right
// click on its box opens the selection menu, whose entries act on the pane,
// while a right click on its name opens the item's own menu.
TEST_F(KeysOnX, ARightClickOnAnItemsCheckBoxOpensTheSelectionMenu)
{
    if (!ZMTest::RunCurrentTestOnX())
        return;
    for (const char *name : {"a.txt", "b.txt", "c.txt"})
        ZMTest::WriteFile(FRight + name, name);
    auto window = StartWindow(FLeft, FRight);
    ZMSettings::ShowCheckBoxes = true;
    TFrame2 *right = window->Frame22();
    TCommonFrmLVModel *model = right->Controler()->ModelInUse();
    ASSERT_TRUE(ClickItem(right, "a.txt")); // the focus off ".."
    const int b = ZMTest::ListedRowOfFile(model, "b.txt");
    ASSERT_GE(b, 0);

    // On the name: the item's menu, not the selection menu.
    ASSERT_TRUE(MovePointerTo(NameOf(right, b)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return right->Views()->HotItem() == b; }, 5000)) << right->Views()->HotItem();
    ASSERT_TRUE(RunXdotool({QStringLiteral("click"), QStringLiteral("3")}));
    ASSERT_TRUE(QTest::qWaitFor([] { return VisibleMenuNamed(QStringLiteral("ZMShellContextMenu")) != nullptr; }, 5000));
    EXPECT_EQ(VisibleMenuNamed(QStringLiteral("popListSelection")), nullptr);
    ASSERT_TRUE(PressKeys({QStringLiteral("Escape")}));
    ASSERT_TRUE(QTest::qWaitFor([] { return VisibleMenuNamed(QStringLiteral("ZMShellContextMenu")) == nullptr; }, 5000));

    // On the box: the selection menu; its "Select all" selects the pane's items.
    ASSERT_TRUE(MovePointerTo(CheckBoxOf(right, b)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return right->Views()->HotItem() == b; }, 5000));
    ASSERT_TRUE(RunXdotool({QStringLiteral("click"), QStringLiteral("3")}));
    QMenu *menu = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (menu = VisibleMenuNamed(QStringLiteral("popListSelection"))) != nullptr; }, 5000));
    const QPoint all = menu->mapToGlobal(menu->actionGeometry(window->Action(TActionId::SelAllItems)).center());
    ASSERT_TRUE(RunXdotool({QStringLiteral("mousemove"), QString::number(all.x()), QString::number(all.y()),
                            QStringLiteral("click"), QStringLiteral("1")}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return SelectedNamesOf(right) == QStringList({"a.txt", "b.txt", "c.txt"}); }, 5000))
        << SelectedNamesOf(right).join(u',').toStdString();
    EXPECT_TRUE(SelectedNamesOf(window->Frame21()).isEmpty()) << "the other pane is left alone";
}

// Hot tracking: resting the pointer on an item focuses it, but only while
// the main window is the active one.
TEST_F(KeysOnX, ThePointerRestingOnAnItemFocusesItOnlyInTheActiveMainWindow)
{
    if (!ZMTest::RunCurrentTestOnX())
        return;
    for (const char *name : {"a.txt", "b.txt", "c.txt"})
        ZMTest::WriteFile(FRight + name, name);
    auto window = StartWindow(FLeft, FRight);
    ZMSettings::HotTrackAndSingleClick = true;
    const auto restore = qScopeGuard([] { ZMSettings::HotTrackAndSingleClick = false; });
    TFrame2 *right = window->Frame22();
    TCommonFrmLVModel *model = right->Controler()->ModelInUse();
    const int c = ZMTest::ListedRowOfFile(model, "c.txt");
    ASSERT_GE(c, 0);
    auto *hover = right->Views()->findChild<QTimer *>(QStringLiteral("tmHotTrackSelect"));
    ASSERT_NE(hover, nullptr);

    QLineEdit other;
    other.setWindowTitle(QStringLiteral("another window"));
    other.setGeometry(0, 560, 120, 24); // clear of the right pane's rows
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    ASSERT_TRUE(RunXdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(other.winId())}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return other.isActiveWindow() && !window->isActiveWindow(); }, 10000));
    const QPoint on = NameOf(right, c);
    ASSERT_TRUE(MovePointerTo(on));
    ASSERT_TRUE(QTest::qWaitFor([&] { return right->Views()->HotItem() == c; }, 5000)) << right->Views()->HotItem();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !hover->isActive(); }, 10000)); // its time has passed
    EXPECT_NE(model->FocusedIndex, c) << "focused while another window was active";

    ASSERT_TRUE(RunXdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(window->winId())}));
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    ASSERT_TRUE(MovePointerTo(on + QPoint(2, 0)));
    EXPECT_TRUE(QTest::qWaitFor([&] { return model->FocusedIndex == c; }, 10000)) << model->FocusedIndex;
}

// The mouse wheel scrolls the list under the pointer, not the one that has
// the keys.
TEST_F(KeysOnX, TheWheelScrollsTheListUnderThePointer)
{
    if (!ZMTest::RunCurrentTestOnX())
        return;
    for (int i = 0; i < 200; ++i) {
        ZMTest::WriteFile(FLeft + QStringLiteral("l%1.txt").arg(i, 3, 10, QLatin1Char('0')), "l");
        ZMTest::WriteFile(FRight + QStringLiteral("r%1.txt").arg(i, 3, 10, QLatin1Char('0')), "r");
    }
    auto window = StartWindow(FLeft, FRight);
    QAbstractItemView *left = ListOf(window->Frame21());
    QAbstractItemView *right = ListOf(window->Frame22());
    // The window starts with the keys in the left list.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == left; }, 5000));
    const int leftAt = left->verticalScrollBar()->value();
    const int rightAt = right->verticalScrollBar()->value();
    ASSERT_LT(rightAt, right->verticalScrollBar()->maximum()) << "the right list can scroll down";
    const QPoint over = right->viewport()->mapToGlobal(right->viewport()->rect().center());
    // Button 5 is the wheel turned down.
    ASSERT_TRUE(RunXdotool({QStringLiteral("mousemove"), QString::number(over.x()), QString::number(over.y()),
                            QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("3"), QStringLiteral("5")}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return right->verticalScrollBar()->value() > rightAt; }, 5000));
    EXPECT_EQ(left->verticalScrollBar()->value(), leftAt) << "the focused list stays where it was";
    EXPECT_EQ(QApplication::focusWidget(), left) << "the wheel moves no focus";
}

// An archive's entry dragged from its pane onto the other pane's files is
// extracted there by the archive's pane, through its extraction dialog, which
// offers the other pane's folder. The archive opens with Ctrl+Page Down.
TEST_F(KeysOnX, AnEntryDraggedOutOfAnArchiveIsExtractedIntoTheOtherPane)
{
    if (!ZMTest::RunCurrentTestOnX())
        return;
    ASSERT_TRUE(PackZip(FLeft + "pack.zip", "inner.txt", "from the archive"));
    ZMSettings::ThumbFlowLV1Visible = false; // the list's rows stay where they were laid out
    auto window = StartWindow(FLeft, FRight);
    TFrame2 *left = window->Frame21();
    const int index = OpenPackAndFocusItsEntry(left);
    ASSERT_GE(index, 0);
    QAbstractItemView *list = ListOf(left);
    const QPoint from = list->viewport()->mapToGlobal(list->visualRect(list->model()->index(index, 0)).center());
    QAbstractItemView *target = ListOf(window->Frame22());
    const QPoint to = target->viewport()->mapToGlobal(target->viewport()->rect().center());
    QProcess drag;
    StartDrag(drag, from, to);
    TformExtractArchive *dialog = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (QWidget *top : QApplication::topLevelWidgets())
            if (auto *shown = qobject_cast<TformExtractArchive *>(top); shown && shown->isVisible())
                dialog = shown;
        return dialog != nullptr;
    }, 20000)) << "the drop opens the archive's extraction dialog";
    ASSERT_TRUE(QTest::qWaitFor([&] { return drag.state() == QProcess::NotRunning; }, 10000));
    EXPECT_EQ(WithEndSlash(dialog->DstPath()), FRight);
    dialog->accept();
    EXPECT_TRUE(QTest::qWaitFor([&] { return ZMTest::ReadFile(FRight + "inner.txt") == "from the archive"; }, 15000));
    CloseDesktopAlert();
}

// A file dragged without keys out of a folder the user may not write, onto
// the other pane on the same volume, is copied there: it cannot be moved out
// of its folder, and a move would only be refused. (As a plain user:
// permissions do not stop the super-user.)
TEST_F(KeysOnX, AFileDraggedOutOfAFolderItCannotLeaveIsCopied)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not stop the super-user";
    if (!ZMTest::RunCurrentTestOnX())
        return;
    const QString source = FLeft + "ro/";
    ZMTest::WriteFile(source + "kept.txt", "kept");
    ASSERT_TRUE(QFile::setPermissions(source, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    const auto writable = qScopeGuard([&] { QFile::setPermissions(source, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner); });
    ZMSettings::ThumbFlowLV1Visible = false; // the list's rows stay where they were laid out
    auto window = StartWindow(source, FRight);
    TFrame2 *left = window->Frame21();
    // A refusal would come as a message box, in the drag's own loop: its text
    // is kept and the box closed, so the test goes on to fail.
    QStringList refusals;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (QWidget *box = QApplication::activeModalWidget()) {
            for (const QLabel *label : box->findChildren<QLabel *>())
                refusals << label->text();
            box->close();
        }
    });
    closer.start(100);
    QPoint from;
    ASSERT_TRUE(PlaceOfItem(left, ZMTest::ListedRowOfFile(left->Controler()->ModelInUse(), "kept.txt"), from));
    QAbstractItemView *target = ListOf(window->Frame22());
    QProcess drag;
    StartDrag(drag, from, target->viewport()->mapToGlobal(target->viewport()->rect().center()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return drag.state() == QProcess::NotRunning; }, 15000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return ZMTest::ReadFile(FRight + "kept.txt") == "kept" || !refusals.isEmpty(); }, 15000));
    EXPECT_EQ(ZMTest::ReadFile(FRight + "kept.txt"), "kept");
    EXPECT_EQ(ZMTest::ReadFile(source + "kept.txt"), "kept") << "the copy leaves the file where it was";
    EXPECT_TRUE(refusals.isEmpty()) << refusals.join(u' ').toStdString();
    CloseDesktopAlert();
}

// "Search items" of the Home tab, by the pointer, on a file of the left list:
// the search tab lists what it finds and offers nothing that browses folders
// (no folder tree, no drives panel, no buttons opening them). Its Exit
// closes it whatever it shows.
TEST_F(KeysOnX, ASearchTabOffersNoFolderTreeOrDrivesAndItsExitAlwaysCloses)
{
    if (!ZMTest::RunCurrentTestOnX())
        return;
    auto window = StartWindow(FLeft, FRight);
    TFrame2 *left = window->Frame21();
    ASSERT_TRUE(ClickItem(left, "file.txt"));
    // Home, then its "Search items", or the entry of the "more" menu where a
    // narrow window put it.
    TZMRibbon *ribbon = window->RibbonMenus()->Ribbon();
    QAction *searchItems = window->Action(TActionId::SearchForShellItem);
    const auto searchButton = [&]() -> QToolButton * {
        for (QToolButton *button : ribbon->TabToolBar(1)->findChildren<QToolButton *>())
            if (button->defaultAction() == searchItems && button->isVisible())
                return button;
        return nullptr;
    };
    const QPoint home = ribbon->Tabs()->mapToGlobal(ribbon->Tabs()->tabRect(0).center());
    ASSERT_TRUE(RunXdotool({"mousemove", QString::number(home.x()), QString::number(home.y()), "click", "1"}));
    QToolButton *more = ribbon->OverflowButton(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return searchButton() || (more && more->isVisible()); }, 5000));
    // The "more" menu runs a loop of its own: its entry is clicked from inside it.
    QTimer entryClicker;
    QObject::connect(&entryClicker, &QTimer::timeout, [&] {
        QMenu *cut = more->menu();
        if (!cut || !cut->isVisible() || !cut->actions().contains(searchItems))
            return;
        entryClicker.stop();
        const QPoint at = cut->mapToGlobal(cut->actionGeometry(searchItems).center());
        RunXdotool({"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"});
    });
    if (QToolButton *button = searchButton()) {
        ASSERT_TRUE(ClickThenKeys(button));
    } else {
        entryClicker.start(50);
        ASSERT_TRUE(ClickThenKeys(more));
    }
    TFrame2 *search = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        search = window->SearchPaneOn(window->LeftTabs());
        return search && search->isVisible() && search->SearchPanel()->isVisible();
    }, 10000));
    EXPECT_FALSE(search->SidePanels()->TreeButton()->isVisible());
    EXPECT_FALSE(search->SidePanels()->DrivesButton()->isVisible());
    EXPECT_FALSE(search->SidePanels()->TreeOpen());
    EXPECT_FALSE(search->SidePanels()->DrivesPaneOpen());
    // The pane's left edge, where the buttons sat, is the search panel's.
    const QPoint edge = search->mapToGlobal(QPoint(4, search->SearchPanel()->mapTo(search, QPoint(0, 0)).y() + 4));
    EXPECT_TRUE(search->SearchPanel()->isAncestorOf(QApplication::widgetAt(edge))
                || QApplication::widgetAt(edge) == search->SearchPanel())
        << QApplication::widgetAt(edge);

    // Shown a folder all the same (as a tree would have opened it), the
    // tab still goes with its Exit.
    search->ChangePath(QDir::homePath());
    ASSERT_TRUE(QTest::qWaitFor([&] { return search->Can(&TLocationCapabilities::BrowseFolders) && !search->IsRefreshing(); }, 10000));
    ASSERT_TRUE(ClickThenKeys(search->SearchPanel()->btnExit));
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->SearchPaneOn(window->LeftTabs()) == nullptr; }, 5000))
        << "Exit closes the search tab";
    EXPECT_EQ(window->LeftTabs()->currentWidget(), left);
}

// A folder dragged quickly out of its list onto the other pane, and held
// there: the folder under the drag opens in the other pane, and the pane the
// drag came from keeps its folder: the dragged folder never opens. Escape then
// ends the drag without a drop.
TEST_F(KeysOnX, AFolderDraggedOutOfItsListNeverOpensThere)
{
    if (!ZMTest::RunCurrentTestOnX())
        return;
    ZMTest::WriteFile(FRight + "gamma/inside.txt", "x");
    ZMSettings::ThumbFlowLV1Visible = false; // the lists' rows stay where they were laid out
    ZMSettings::ThumbFlowLV2Visible = false;
    auto window = StartWindow(FLeft, FRight);
    TFrame2 *left = window->Frame21();
    TFrame2 *right = window->Frame22();
    QPoint from, onSub;
    ASSERT_TRUE(PlaceOfItem(right, ZMTest::ListedRowOfFile(right->Controler()->ModelInUse(), "gamma"), from));
    ASSERT_TRUE(PlaceOfItem(left, ZMTest::ListedRowOfFile(left->Controler()->ModelInUse(), "sub"), onSub));
    bool reachedLeft = false;
    TEventWatch arrivals(ListOf(left)->viewport(), QEvent::DragEnter, [&] { reachedLeft = true; });
    const auto move = [](QPoint p) { return QStringList{"mousemove", QString::number(p.x()), QString::number(p.y())}; };
    // Out of the list within a tenth of a second, then held still over
    // "sub" for longer than a drag takes to open a folder.
    QProcess drag;
    drag.start("xdotool", move(from) + QStringList{"mousedown", "1", "sleep", "0.1"} + move(from + QPoint(-12, 2))
                              + QStringList{"sleep", "0.05"} + move(onSub + QPoint(10, 0)) + QStringList{"sleep", "0.05"}
                              + move(onSub) + QStringList{"sleep", "2", "key", "Escape", "sleep", "0.3", "mouseup", "1"});
    EXPECT_TRUE(QTest::qWaitFor([&] { return WithEndSlash(left->ReturnPath()) == FLeft + "sub/"; }, 15000))
        << "resting on a folder of the other pane opens it: " << left->ReturnPath().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return drag.state() == QProcess::NotRunning; }, 20000));
    EXPECT_TRUE(reachedLeft);
    EXPECT_EQ(WithEndSlash(right->ReturnPath()), FRight) << "the dragged folder did not open where it came from";
    EXPECT_EQ(right->TabBar()->count(), 1) << "nor in a new tab";
    EXPECT_TRUE(QFileInfo::exists(FRight + "gamma/inside.txt"));
    EXPECT_FALSE(QFileInfo::exists(FLeft + "gamma")) << "no drop";
}

// Ctrl+C on an archive's entry, Ctrl+V in the other pane: the entry is
// extracted when the paste asks for it; when it cannot be any more (the
// archive went meanwhile) the paste says the unarchiving failed, not that the
// clipboard holds no files.
TEST_F(KeysOnX, APasteOfArchiveEntriesThatCannotBeExtractedSaysTheUnarchivingFailed)
{
    if (!ZMTest::RunCurrentTestOnX())
        return;
    ASSERT_TRUE(PackZip(FLeft + "pack.zip", "inner.txt", "from the archive"));
    ZMSettings::ThumbFlowLV1Visible = false;
    auto window = StartWindow(FLeft, FRight);
    TFrame2 *left = window->Frame21();
    ASSERT_GE(OpenPackAndFocusItsEntry(left), 0);

    QStringList question;
    AnswerNextModal(6, &question); // "extracted to a temporary folder ... continue?": Yes
    ASSERT_TRUE(PressKeys({"ctrl+c"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !question.isEmpty(); }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::clipboard()->mimeData()->hasFormat(ZMMimeUriList); }, 5000));
    ASSERT_TRUE(QFile::rename(FLeft + "pack.zip", FLeft + "pack.moved"));
    // What the window manager does when a dialog closed (this X server has none).
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));

    QStringList message;
    AnswerNextModal(1, &message);
    ASSERT_TRUE(ClickThenKeys(ListOf(window->Frame22()), {"ctrl+v"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !message.isEmpty(); }, 15000)) << "the paste tells what happened";
    EXPECT_TRUE(message.join(u'\n').contains(ZMText("ZMOpsMngrErrUnArcFailed"))) << message.join(u'|').toStdString();
    EXPECT_FALSE(message.join(u'\n').contains(ZMText("ZMListPasteNothing")));
    EXPECT_EQ(QDir(FRight).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
}

// Ctrl+PgDn on a file named as an archive whose content no handler reads:
// the error dialog says the archive type is unsupported, and the pane stays
// on its folder.
TEST_F(KeysOnX, CtrlPgDnOnAFileNoHandlerReadsSaysItsArchiveTypeIsUnsupported)
{
    if (!ZMTest::RunCurrentTestOnX())
        return;
    ZMTest::WriteFile(FLeft + "fake.zip", "only text, no archive\n");
    auto window = StartWindow(FLeft, FRight);
    TFrame2 *left = window->Frame21();
    QStringList texts;
    AnswerNextModal(1, &texts);
    ASSERT_TRUE(ClickItem(left, "fake.zip"));
    ASSERT_TRUE(PressKeys({"ctrl+Next"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !texts.isEmpty(); }, 15000)) << "Ctrl+PgDn told nothing";
    EXPECT_TRUE(texts.contains(ZMText("ZMArcUnkFormatTitle"))) << texts.join(u'|').toStdString();
    EXPECT_TRUE(texts.contains(ZMText("ZMArcUnkFormatCaption"))) << texts.join(u'|').toStdString();
    EXPECT_EQ(left->Controler()->ModelInUse(), left->Controler()->ModelInUseForThisFS());
    EXPECT_EQ(WithEndSlash(left->ReturnPath()), FLeft);
}

// Inside an archive, Ctrl+A then F5: the selection kept through the refresh
// still counts the folder's size the list shows beside it.
TEST_F(KeysOnX, ASelectionInAnArchiveKeepsItsFoldersSizeThroughARefresh)
{
    if (!ZMTest::RunCurrentTestOnX())
        return;
    const QString tree = ZMTest::NewTempFolder("tree");
    ASSERT_TRUE(QDir().mkpath(tree + "sub"));
    ZMTest::WriteFile(tree + "sub/inner.txt", QByteArray(100, 'i'));
    ZMTest::WriteFile(tree + "top.txt", QByteArray(10, 't'));
    QProcess packer;
    packer.setWorkingDirectory(tree);
    packer.start(QStringLiteral("7z"), {"a", "-tzip", FLeft + "pack.zip", "sub", "top.txt"});
    ASSERT_TRUE(packer.waitForFinished(20000) && packer.exitStatus() == QProcess::NormalExit && packer.exitCode() == 0);
    auto window = StartWindow(FLeft, FRight);
    TFrame2 *left = window->Frame21();
    ASSERT_TRUE(ClickItem(left, "pack.zip"));
    ASSERT_TRUE(PressKeys({"ctrl+Next"}));
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return !left->Can(&TLocationCapabilities::LocalPaths) && !left->IsRefreshing()
               && ZMTest::ListedRowOfFile(left->Controler()->ModelInUse(), "top.txt") >= 0;
    }, 15000)) << "the archive opens in the pane";
    TFitLabel *label = left->StatusBars()->SelectionStats();
    ASSERT_TRUE(PressKeys({"ctrl+a"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return label->text().startsWith(QStringLiteral("2 items selected")); }, 5000))
        << label->text().toStdString();
    EXPECT_TRUE(label->text().contains(QStringLiteral("(110) in selection"))) << label->text().toStdString();
    label->SetForms({}); // counted again by the refresh
    ASSERT_TRUE(PressKeys({"F5"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !left->IsRefreshing() && !label->text().isEmpty(); }, 10000));
    EXPECT_TRUE(label->text().startsWith(QStringLiteral("2 items selected"))) << label->text().toStdString();
    EXPECT_TRUE(label->text().contains(QStringLiteral("(110) in selection"))) << label->text().toStdString();
}

// A click on a server pane's log enters that pane, as a click on its list
// does: its list takes the keys, the window's commands aim at the server,
// and F5 then re-lists the server rather than the local pane the keys were in.
TEST_F(KeysOnX, AClickOnTheServerLogEntersItsPaneAndF5RelistsTheServer)
{
    if (!ZMTest::RunCurrentTestOnX())
        return;
    const QString root = ZMTest::NewTempFolder(QStringLiteral("keysftp"));
    ZMTest::WriteFile(root + QStringLiteral("listed.txt"), "listed");
    ZMFTPKit::TPyFtpd server(root);
    ASSERT_TRUE(server.Running());
    const QString shown = QStringLiteral("ftp://user@127.0.0.1:%1/").arg(server.Port);
    auto window = StartWindowOnServer(server);
    TFrame2 *left = window->Frame21();
    TFrame2 *right = window->Frame22();
    const auto lists = [right](const QString &name) {
        return ZMTest::ListedRowOfFile(right->Controler()->ModelInUse(), name) >= 0;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return lists(QStringLiteral("listed.txt")); }, 10000));
    ASSERT_TRUE(ClickItem(left, "file.txt"));
    ASSERT_EQ(window->FrmLVFocused(), left);

    ASSERT_TRUE(right->FTPLogList()->isVisible());
    ASSERT_TRUE(ClickThenKeys(right->FTPLogList()));
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return window->FrmLVFocused() == right && QApplication::focusWidget() == ListOf(right);
    }, 5000)) << "the click left the keys in the other pane";
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->windowTitle().startsWith(shown); }, 5000))
        << window->windowTitle().toStdString();

    // Another client adds a file: only a new listing shows it.
    ZMTest::WriteFile(root + QStringLiteral("added.txt"), "added");
    ASSERT_TRUE(PressKeys({QStringLiteral("F5")}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return lists(QStringLiteral("added.txt")); }, 20000))
        << "F5 did not re-list the server";
}

// The side panels a start leaves closed are made when the user first opens
// them: the folder tree and the drives panel by their buttons, the server
// log by a server's address typed into the path bar.
TEST_F(KeysOnX, SidePanelsClosedAtStartOpenAsTheUserOpensThem)
{
    if (!ZMTest::RunCurrentTestOnX())
        return;
    const QString root = ZMTest::NewTempFolder(QStringLiteral("panelsftp"));
    ZMTest::WriteFile(root + QStringLiteral("listed.txt"), "listed");
    ZMFTPKit::TPyFtpd server(root);
    ASSERT_TRUE(server.Running());
    auto window = StartWindow(FLeft, FRight);
    TFrame2 *left = window->Frame21();
    TFrame2 *right = window->Frame22();
    for (TFrame2 *pane : {left, right}) {
        EXPECT_EQ(pane->SidePanels()->ShellTree(), nullptr) << pane->objectName().toStdString();
        EXPECT_EQ(pane->SidePanels()->DrivePanel(), nullptr) << pane->objectName().toStdString();
        EXPECT_EQ(pane->FTPLogList(), nullptr) << pane->objectName().toStdString();
    }

    ASSERT_TRUE(ClickThenKeys(left->SidePanels()->TreeButton()));
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return left->SidePanels()->ShellTree() && left->SidePanels()->ShellTree()->TreeView()->isVisible()
               && WithEndSlash(PIDLToPath(left->SidePanels()->ShellTree()->GetFullPIDL())) == WithEndSlash(FLeft);
    }, 10000)) << "the tree shows the pane's folder";

    ASSERT_TRUE(ClickThenKeys(right->SidePanels()->DrivesButton()));
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return right->SidePanels()->DrivesPaneOpen() && right->SidePanels()->DrivePanel() && right->SidePanels()->DrivePanel()->isVisible()
               && !right->SidePanels()->DrivePanel()->Buttons().isEmpty();
    }, 5000)) << "the drives panel lists the volumes";
    EXPECT_EQ(left->SidePanels()->DrivePanel(), nullptr) << "the other pane's stays unmade";

    ASSERT_TRUE(ClickItem(left, "file.txt"));
    ASSERT_EQ(window->FrmLVFocused(), left);
    window->Action(TActionId::EditPath)->trigger();
    QLineEdit *editor = left->CrumbBar()->Editor();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == editor; }, 5000));
    ASSERT_TRUE(RunXdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"),
                            QStringLiteral("ftp://user:secret@127.0.0.1:%1/").arg(server.Port)}));
    ASSERT_TRUE(PressKeys({QStringLiteral("Return")}));
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return left->FTPLogList() && left->FTPLogList()->isVisible() && left->FTPLogList()->count() > 0
               && ZMTest::ListedRowOfFile(left->Controler()->ModelInUse(), QStringLiteral("listed.txt")) >= 0;
    }, 20000)) << "the server's log is shown above its listing";
    EXPECT_EQ(right->FTPLogList(), nullptr);
}

// The folder tree opened with its button on a deep folder, in a tree
// narrower than the folder's row: the current folder's row is in view and
// shown from its start, its name not cut off by the indentation.
TEST_F(KeysOnX, TheTreeOpenedOnADeepFolderShowsTheCurrentFolderFromItsStart)
{
    if (!ZMTest::RunCurrentTestOnX())
        return;
    QString deep = FLeft;
    for (const char *name : {"first_level_folder", "second_level_folder", "third_level_folder", "fourth_level_folder",
                             "fifth_level_folder", "sixth_level_folder", "seventh_level_folder", "the_current_folder"})
        deep += QString::fromLatin1(name) + u'/';
    ASSERT_TRUE(QDir().mkpath(deep));
    auto window = StartWindow(deep, FRight);
    TFrame2 *left = window->Frame21();
    // Room for the tree's usual width, less than the deep folder's row takes.
    window->resize(qMax(window->width(), 1100), window->height());
    ASSERT_TRUE(QTest::qWaitFor([&] { return left->width() > 2 * left->SidePanels()->TreeOpenedWidth(); }, 5000));
    auto *button = left->findChild<QAbstractButton *>(QStringLiteral("spShellTree"));
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(ClickThenKeys(button));
    // The tree is made by the click.
    QTreeView *tree = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        tree = left->SidePanels()->ShellTree() ? left->SidePanels()->ShellTree()->TreeView() : nullptr;
        return tree && tree->isVisible() && WithEndSlash(PIDLToPath(left->SidePanels()->ShellTree()->GetFullPIDL())) == deep;
    }, 10000));
    QString why;
    EXPECT_TRUE(QTest::qWaitFor([&] { return CurrentRowShownFromItsStart(tree, &why); }, 5000)) << why.toStdString();
    const QString name = left->SidePanels()->ShellTree()->Model()->data(tree->currentIndex(), Qt::DisplayRole).toString();
    EXPECT_EQ(name, QStringLiteral("the_current_folder"));
}

// A click on a deep node of a tree narrower than its row: the pane goes to
// that folder and the node's name stays in view from its start, also once
// the tree has scrolled to the clicked node (after the double-click time).
TEST_F(KeysOnX, AClickOnADeepNodeOfTheTreeKeepsItsNameInView)
{
    if (!ZMTest::RunCurrentTestOnX())
        return;
    QString deep = FLeft;
    for (const char *name : {"first_level_folder", "second_level_folder", "third_level_folder", "fourth_level_folder",
                             "fifth_level_folder", "sixth_level_folder", "seventh_level_folder"})
        deep += QString::fromLatin1(name) + u'/';
    const QString clicked = deep + QStringLiteral("a_child_folder_with_a_rather_long_name/");
    ASSERT_TRUE(QDir().mkpath(clicked));
    auto window = StartWindow(deep, FRight);
    TFrame2 *left = window->Frame21();
    window->resize(qMax(window->width(), 1100), window->height());
    ASSERT_TRUE(QTest::qWaitFor([&] { return left->width() > 2 * left->SidePanels()->TreeOpenedWidth(); }, 5000));
    QTreeView *tree = OpenTreeOn(window.get(), left, deep);
    ASSERT_NE(tree, nullptr);
    // The pointer off the tree: a tip of the row it rests on would cover the row clicked below.
    QWidget *statusBar = window->findChild<QWidget *>(QStringLiteral("SpTBXStatusBar1"));
    ASSERT_NE(statusBar, nullptr);
    ASSERT_TRUE(PointerArrivedOn(statusBar, statusBar->rect().center()));
    // Right opens the current node; its child row comes in view.
    ASSERT_TRUE(PressKeys({"Right"}));
    QModelIndex child;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        child = tree->model()->index(0, 0, tree->currentIndex());
        return tree->isExpanded(tree->currentIndex()) && child.isValid();
    }, 5000));
    QPoint at;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const QRect row = tree->visualRect(child);
        if (row.bottom() > tree->viewport()->height())
            tree->verticalScrollBar()->setValue(tree->verticalScrollBar()->value() + row.bottom() - tree->viewport()->height());
        at = tree->viewport()->mapToGlobal(QPoint(tree->viewport()->width() / 2, tree->visualRect(child).center().y()));
        return QApplication::widgetAt(at) == tree->viewport() && tree->indexAt(tree->viewport()->mapFromGlobal(at)) == child;
    }, 5000));
    bool waited = false;
    TEventWatch release(tree->viewport(), QEvent::MouseButtonRelease, [&] {
        QTimer::singleShot(2 * QApplication::doubleClickInterval(), [&] { waited = true; });
    });
    ASSERT_TRUE(RunXdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                            QStringLiteral("click"), QStringLiteral("1")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return waited && WithEndSlash(left->ReturnPath()) == clicked; }, 10000))
        << left->ReturnPath().toStdString();
    ASSERT_EQ(tree->currentIndex(), child);
    QString why;
    EXPECT_TRUE(CurrentRowShownFromItsStart(tree, &why)) << why.toStdString();
}

// The main toolbar's viewers list, clicked: unavailable while no viewer
// window runs; then "Close all", a separator and the viewer, whose entry
// brings it to the front; "Close all" ends it and the list is unavailable again.
TEST_F(KeysOnX, TheMainToolBarListsTheViewerWindowsAndClosesThem)
{
    if (!ZMTest::RunCurrentTestOnX())
        return;
    ZMTest::TViewerTrace trace;
    ZMSettings::ShowOldToolbars = true; // the classic menus and the main toolbar
    auto window = StartWindow(FLeft, FRight);
    window->ListerManager().ExecutablePath = ZMTest::ExecutablePath();
    TZMListerManager &viewers = window->ListerManager();
    ASSERT_TRUE(window->MainToolBar()->isVisible());
    auto *button = window->MainToolBar()->findChild<QToolButton *>(QStringLiteral("tbMenuExternalViewers"));
    ASSERT_NE(button, nullptr);
    window->resize(1400, window->height()); // the toolbar shows all its buttons, not its "»" drop-down
    ASSERT_TRUE(QTest::qWaitFor([&] { return button->isVisible(); }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !button->isEnabled(); }, 5000)) << "no viewer runs yet";

    ASSERT_TRUE(ClickItem(window->Frame21(), "file.txt"));
    window->Action(TActionId::QuickViewOut)->trigger();
    ASSERT_EQ(viewers.Count(), 1);
    ASSERT_TRUE(trace.WaitFor("shown: " + FLeft + "file.txt")) << qPrintable(trace.Text());
    ASSERT_TRUE(QTest::qWaitFor([&] { return button->isEnabled(); }, 5000)) << "a viewer runs";

    // A click on the button drops the list down; a click on the viewer's entry raises it.
    // The button holds its menu open in an event loop of its own: the entry is
    // clicked from a timer running in that loop, once the menu shows.
    struct TShown
    {
        QStringList Texts, Tips;
        QList<bool> Enabled, Separators;
    };
    const auto choose = [&](int entry, TShown *shown) {
        QMenu *menu = button->menu();
        bool clicked = false;
        QTimer poll;
        poll.setInterval(50);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (clicked || !menu->isVisible())
                return;
            clicked = true;
            for (QAction *item : menu->actions()) {
                shown->Texts << item->text();
                shown->Tips << item->statusTip();
                shown->Enabled << item->isEnabled();
                shown->Separators << item->isSeparator();
            }
            QAction *target = menu->actions().value(entry);
            const QPoint at = target ? menu->mapToGlobal(menu->actionGeometry(target).center()) : QPoint();
            if (!target || !target->isEnabled()
                || !RunXdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                                QStringLiteral("click"), QStringLiteral("1")}))
                menu->close();
        });
        poll.start();
        // The viewer's window may cover the main window (this X server has no
        // window manager): the main window comes to the top first, as a click
        // on it would bring it.
        return RunXdotool({QStringLiteral("windowraise"), QString::number(window->winId())}) && ClickThenKeys(button)
               && QTest::qWaitFor([&] { return clicked && !menu->isVisible(); }, 10000);
    };
    // The viewer may take the keys as it shows; the main window takes them
    // back, so that it is the entry's click that activates the viewer again.
    const QString activated = "activated: " + FLeft + "file.txt";
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    TShown shown;
    const qsizetype before = trace.Lines().size();
    ASSERT_TRUE(choose(2, &shown));
    ASSERT_EQ(shown.Texts.size(), 3);
    EXPECT_TRUE(shown.Enabled[0]) << "Close all";
    EXPECT_TRUE(shown.Separators[1]);
    EXPECT_EQ(shown.Tips[2], FLeft + "file.txt");
    EXPECT_TRUE(QTest::qWaitFor([&] { return trace.Since(before).contains(activated); }, ZMTest::TimeLimit(10000)))
        << qPrintable(trace.Text());

    QProcess *viewer = viewers.Process(0)->JvProcess.get();
    QSignalSpy finished(viewer, &QProcess::finished);
    TShown again;
    ASSERT_TRUE(choose(0, &again)); // "Close all"
    EXPECT_TRUE(QTest::qWaitFor([&] { return viewers.Count() == 0; }, 5000));
    EXPECT_TRUE(finished.count() > 0 || finished.wait(ZMTest::TimeLimit(10000)));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !button->isEnabled(); }, 5000)) << "no viewer runs any more";
}

// A click on the Preview tab of the focused pane's own side: the focus moves
// to the other pane, whose focused file the Preview shows, and the keys stay
// in that pane's list once the viewer has started.
TEST_F(KeysOnX, ASidesOwnPreviewTabShowsTheOtherPanesFile)
{
    if (!ZMTest::RunCurrentTestOnX())
        return;
    ZMTest::TViewerTrace trace;
    ZMTest::WriteFile(FRight + "r.txt", "r");
    auto window = StartWindow(FLeft, FRight);
    window->ListerManager().ExecutablePath = ZMTest::ExecutablePath();
    TFrame2 *left = window->Frame21();
    TFrame2 *right = window->Frame22();
    ASSERT_TRUE(ClickItem(right, "r.txt"));
    ASSERT_TRUE(ClickItem(left, "file.txt"));
    ASSERT_EQ(window->FrmLVFocused(), left);

    QTabBar *tabs = window->LeftTabs()->tabBar();
    const QPoint at = tabs->mapToGlobal(tabs->tabRect(1).center());
    ASSERT_TRUE(RunXdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                            QStringLiteral("click"), QStringLiteral("1")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->LeftTabs()->currentWidget() == window->PreviewSheet(true); }, 5000));
    EXPECT_TRUE(trace.WaitFor("shown: " + FRight + "r.txt")) << qPrintable(trace.Text());
    ASSERT_EQ(window->ListerManager().Count(), 1);
    EXPECT_EQ(window->ListerManager().Process(0)->EmbedParent, window->PreviewSheet(true));
    EXPECT_EQ(window->FrmLVFocused(), right);
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == ListOf(right); }, 5000))
        << (QApplication::focusWidget() ? qPrintable(QApplication::focusWidget()->objectName()) : "nothing");
}

// A tray on this X server: the selection a tray holds, owned by a window of
// this process (the icon's requests to dock are left unanswered).
bool HoldTraySelection()
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return false;
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_window_t owner = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, owner, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    const char name[] = "_NET_SYSTEM_TRAY_S0";
    xcb_intern_atom_reply_t *atom =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, sizeof name - 1, name), nullptr);
    if (!atom)
        return false;
    xcb_set_selection_owner(connection, owner, atom->atom, XCB_CURRENT_TIME);
    std::free(atom);
    xcb_flush(connection);
    return true;
}

// With a tray, a change of language names the tray menu's entries anew: the
// window closed to the tray offers them in the language chosen, and its
// "open" entry shows the window again.
TEST_F(KeysOnX, TheTrayMenuFollowsTheLanguageChosen)
{
    if (!ZMTest::RunCurrentTestOnX())
        return;
    ASSERT_TRUE(HoldTraySelection());
    const QString folder = ZMTest::NewTempFolder("lang");
    ZMTest::WriteFile(folder + "test.lng", "[Language]\nID=1031\nName=Testisch\n[Texts]\n"
                                           "MainTrayOpen=Fenster zeigen\nMainTrayExit=Beenden\n");
    TZMLanguageTable::Instance().RegisterLanguageFiles(folder);
    ZMSettings::PutInSysTrayOnClose = true;
    auto window = StartWindow(FLeft, FRight);
    auto *tray = window->findChild<QSystemTrayIcon *>(QStringLiteral("TrayIcon1"));
    ASSERT_NE(tray, nullptr) << "the window sees the tray";
    ASSERT_TRUE(window->Action(TActionId::CloseToTray)->isChecked());

    ASSERT_TRUE(ChooseLanguage(window.get(), 1031));

    window->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->isVisible() && tray->isVisible(); }, 5000));
    QStringList entries;
    for (const QAction *entry : tray->contextMenu()->actions())
        entries << entry->text();
    ASSERT_EQ(entries, QStringList({"Fenster zeigen", "Beenden"}));
    tray->contextMenu()->actions().first()->trigger();
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->isVisible() && !tray->isVisible(); }, 5000));
}

// A language chosen while the window is open names the item commands of both
// pane toolbars anew, as it does their navigation buttons: the tip under the
// pointer and the name a screen reader reads.
TEST_F(KeysOnX, ThePaneToolBarsCommandsFollowTheLanguageChosen)
{
    if (!ZMTest::RunCurrentTestOnX())
        return;
    const TActionId commands[] = {TActionId::CutItems, TActionId::CopyItems, TActionId::PasteItems,
                                  TActionId::Recycle, TActionId::Kill};
    const auto translated = [](const QString &key) { return QStringLiteral("Testisch ") + key; };
    QString texts = QStringLiteral("[Language]\nID=1031\nName=Testisch\n[Texts]\n");
    for (const TActionId id : commands)
        texts += ActionTextKey(id) + u'=' + translated(ActionTextKey(id)) + u'\n';
    for (const TActionSide side : {TActionSide::Left, TActionSide::Right})
        texts += ActionTextKey(TActionId::Backward, side) + u'=' + translated(ActionTextKey(TActionId::Backward, side)) + u'\n';
    const QString folder = ZMTest::NewTempFolder("lang");
    ZMTest::WriteFile(folder + "test.lng", texts.toUtf8());
    TZMLanguageTable::Instance().RegisterLanguageFiles(folder);
    auto window = StartWindow(FLeft, FRight);

    ASSERT_TRUE(ChooseLanguage(window.get(), 1031));

    // What the button of a toolbar's action shows and tells.
    const auto buttonOf = [&](bool left, const QString &name) {
        QToolBar *bar = window->PaneToolBar(left);
        for (QAction *action : bar->actions())
            if (action->objectName() == name)
                return qobject_cast<QToolButton *>(bar->widgetForAction(action));
        return static_cast<QToolButton *>(nullptr);
    };
    const auto told = [](QToolButton *button) {
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(button);
        return QStringList{button->toolTip(), accessible ? accessible->text(QAccessible::Name) : QString()};
    };
    for (const bool left : {true, false}) {
        const TActionSide side = left ? TActionSide::Left : TActionSide::Right;
        QToolButton *back = buttonOf(left, ActionName(TActionId::Backward, side));
        ASSERT_NE(back, nullptr);
        const QString backText = translated(ActionTextKey(TActionId::Backward, side));
        EXPECT_EQ(told(back), QStringList({backText, backText}));
        for (const TActionId id : commands) {
            QToolButton *button = buttonOf(left, QStringLiteral("tbList") + ActionName(id).mid(3) + (left ? u'L' : u'R'));
            ASSERT_NE(button, nullptr) << ActionName(id).toStdString();
            const QString text = translated(ActionTextKey(id));
            EXPECT_EQ(told(button), QStringList({text, text})) << ActionName(id).toStdString();
        }
    }
    // The pointer resting on the right toolbar's Copy shows the new tip.
    QToolButton *copy = buttonOf(false, QStringLiteral("tbList") + ActionName(TActionId::CopyItems).mid(3) + u'R');
    ASSERT_NE(copy, nullptr);
    const std::optional<QPoint> at = SettledCentre(copy);
    ASSERT_TRUE(at);
    ASSERT_TRUE(RunXdotool({QStringLiteral("mousemove"), QString::number(at->x() - 1), QString::number(at->y()),
                            QStringLiteral("mousemove"), QString::number(at->x()), QString::number(at->y())}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return QToolTip::isVisible() && QToolTip::text() == translated(ActionTextKey(TActionId::CopyItems)); }, 10000))
        << QToolTip::text().toStdString();
}

namespace {

QString Numbered(int n) { return QStringLiteral("f%1.txt").arg(n, 2, 10, QLatin1Char('0')); }

// f01.txt ... f12.txt in the folder.
void WriteTwelveNumbered(const QString &folder)
{
    for (int i = 1; i <= 12; ++i)
        ZMTest::WriteFile(folder + Numbered(i), "x");
}

QStringList NumberedNames(std::initializer_list<int> numbers)
{
    QStringList names;
    for (const int n : numbers)
        names << Numbered(n);
    return names;
}

} // namespace

// The selection keys and the right button as a user works them in the list.
// After each row's keys or gesture: the selection and the focused item. A
// gesture that opened a menu would take the next key, so every row after a
// right-button gesture starts with a key that must reach the list.
TEST_F(KeysOnX, SelectionKeysAndTheRightButtonInTheList)
{
    if (!ZMTest::RunCurrentTestOnX())
        return;
    WriteTwelveNumbered(FRight);
    auto window = StartWindow(FLeft, FRight);
    TFrame2 *right = window->Frame22();
    TCommonFrmLVModel *model = right->Controler()->ModelInUse();
    auto at = [&](int n) {
        QPoint p;
        EXPECT_TRUE(PlaceOfItem(right, ZMTest::ListedRowOfFile(model, Numbered(n)), p)) << Numbered(n).toStdString();
        return p;
    };
    const TPaneInput *input = right->findChild<TPaneInput *>();
    ASSERT_NE(input, nullptr);
    // Each step of the gesture once the list has taken the one before.
    auto rightDrag = [&](int from, int to) {
        const QPoint a = at(from);
        const int pressed = ZMTest::ListedRowOfFile(model, Numbered(from));
        const int reached = ZMTest::ListedRowOfFile(model, Numbered(to));
        const bool down = RunXdotool({QStringLiteral("mousemove"), QString::number(a.x()), QString::number(a.y()),
                                      QStringLiteral("mousedown"), QStringLiteral("3")})
                          && QTest::qWaitFor([&] { return input->iIndexOnWichMouseWasPressed == pressed; }, 5000);
        EXPECT_TRUE(down) << "pressed on " << input->iIndexOnWichMouseWasPressed << " for " << pressed;
        // Read once pressed: bringing a row into view may scroll the list.
        const bool moved = down && MovePointerTo(at(to)) && QTest::qWaitFor([&] { return model->FocusedIndex == reached; }, 5000);
        EXPECT_TRUE(moved) << "focus on " << model->FocusedIndex << " for " << reached;
        return RunXdotool({QStringLiteral("mouseup"), QStringLiteral("3")}) && moved;
    };
    auto ctrlRightClick = [&](int n) {
        const QPoint p = at(n);
        return RunXdotool({QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y()),
                           QStringLiteral("keydown"), QStringLiteral("ctrl"), QStringLiteral("click"), QStringLiteral("3"),
                           QStringLiteral("keyup"), QStringLiteral("ctrl")});
    };
    ASSERT_TRUE(ClickItem(right, Numbered(2)));

    struct Row {
        const char *what;
        std::function<bool()> gesture;
        QStringList keys;
        QStringList selected;
        int focused;
    };
    const Row rows[] = {
        {"Down moves without selecting", nullptr, {"Down"}, NumberedNames({2}), 3},
        {"Shift+Down adds the item left and the one reached", nullptr, {"shift+Down"}, NumberedNames({2, 3, 4}), 4},
        {"Ctrl+Down adds both too", nullptr, {"Down", "ctrl+Down"}, NumberedNames({2, 3, 4, 5, 6}), 6},
        {"Insert toggles and moves down", nullptr, {"Down", "Insert"}, NumberedNames({2, 3, 4, 5, 6, 7}), 8},
        {"Alt+Insert toggles and moves up", nullptr, {"alt+Insert"}, NumberedNames({2, 3, 4, 5, 6, 7, 8}), 7},
        {"Insert on a selected item deselects it", nullptr, {"Insert"}, NumberedNames({2, 3, 4, 5, 6, 8}), 8},
        {"Ctrl+right click toggles the item, no menu", [&] { return ctrlRightClick(10); }, {},
         NumberedNames({2, 3, 4, 5, 6, 8, 10}), 10},
        {"the key after it reaches the list", nullptr, {"Up"}, NumberedNames({2, 3, 4, 5, 6, 8, 10}), 9},
        {"a right drag from an unselected item selects", [&] { return rightDrag(9, 11); }, {},
         NumberedNames({2, 3, 4, 5, 6, 8, 9, 10, 11}), 11},
        {"no menu came at its release", nullptr, {"Up"}, NumberedNames({2, 3, 4, 5, 6, 8, 9, 10, 11}), 10},
        {"a right drag from a selected item deselects", [&] { return rightDrag(3, 5); }, {},
         NumberedNames({2, 6, 8, 9, 10, 11}), 5},
        {"no menu came at this release either", nullptr, {"Down"}, NumberedNames({2, 6, 8, 9, 10, 11}), 6},
        {"Insert on the last item keeps the focus there", nullptr, {"End", "Insert"},
         NumberedNames({2, 6, 8, 9, 10, 11, 12}), 12},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        if (row.gesture)
            ASSERT_TRUE(row.gesture());
        if (!row.keys.isEmpty())
            ASSERT_TRUE(PressKeys(row.keys));
        const int focused = ZMTest::ListedRowOfFile(model, Numbered(row.focused));
        EXPECT_TRUE(QTest::qWaitFor([&] { return SelectedNamesOf(right) == row.selected && model->FocusedIndex == focused; }, 5000))
            << SelectedNamesOf(right).join(u',').toStdString() << " focused " << model->FocusedIndex;
        EXPECT_EQ(VisibleMenuNamed(QStringLiteral("ZMShellContextMenu")), nullptr);
    }
}

// An info tip shown below the focused item (the "Show infotip" command) goes
// along with the focus as the arrows move it, and hides once the pointer is
// over another item.
TEST_F(KeysOnX, AnInfoTipBelowTheFocusedItemFollowsTheKeysAndHidesOverAnotherItem)
{
    if (!ZMTest::RunCurrentTestOnX())
        return;
    WriteTwelveNumbered(FRight);
    auto window = StartWindow(FLeft, FRight);
    ZMSettings::AutoShowInfotip = false; // only the command shows a tip here
    const auto restore = qScopeGuard([] { ZMSettings::AutoShowInfotip = true; });
    TFrame2 *right = window->Frame22();
    TCommonFrmLVModel *model = right->Controler()->ModelInUse();
    const int third = ZMTest::ListedRowOfFile(model, Numbered(3));
    ASSERT_TRUE(ClickItem(right, Numbered(3)));
    window->Action(TActionId::ShowTooltip)->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return right->InfoTips()->InfoTip() && right->InfoTips()->InfoTip()->isVisible(); }, 5000));
    TZMHintWindow *tip = right->InfoTips()->InfoTip();
    ASSERT_FALSE(tip->FollowMouse);
    EXPECT_EQ(tip->Tag, third);

    ASSERT_TRUE(PressKeys({"Down"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return tip->isVisible() && tip->Tag == third + 1; }, 5000))
        << "visible " << tip->isVisible() << " on item " << tip->Tag;
    const QRect below = tip->geometry();
    const QRect row = right->Views()->GetDisplayRect(third + 1);
    EXPECT_EQ(below.top(), right->Views()->ClientToScreen(row.bottomLeft()).y() + 1) << "just below the item reached";

    // Above the focused item: the tip below it covers the rows there.
    QPoint above;
    ASSERT_TRUE(PlaceOfItem(right, third - 2, above));
    ASSERT_TRUE(MovePointerTo(above));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !tip->isVisible(); }, 5000));
}

// The panes share one tip window: the pointer going from an item of the left
// pane to one of the right shows the right item's tip in it, never two tips
// at once, and on the empty part of the right pane no tip stays behind.
TEST_F(KeysOnX, ThePanesShowTheirItemTipsInOneWindow)
{
    if (!ZMTest::RunCurrentTestOnX())
        return;
    ZMTest::WriteFile(FLeft + "on-the-left.txt", "l");
    ZMTest::WriteFile(FRight + "on-the-right.txt", "right");
    auto window = StartWindow(FLeft, FRight);
    ZMSettings::AutoShowInfotip = true;
    TFrame2 *left = window->Frame21();
    TFrame2 *right = window->Frame22();
    const auto visibleTips = [] {
        QList<TZMHintWindow *> tips;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *tip = qobject_cast<TZMHintWindow *>(w); tip && tip->isVisible())
                tips << tip;
        }
        return tips;
    };
    int mostAtOnce = 0;
    const auto onlyTipShows = [&](const QString &text) {
        return [&, text] {
            const QList<TZMHintWindow *> tips = visibleTips();
            mostAtOnce = qMax(mostAtOnce, int(tips.size()));
            return tips.size() == 1 && tips.first()->WideCaption == text;
        };
    };
    const auto restOn = [](TFrame2 *pane, const QString &name, QString &hint) {
        TCommonFrmLVModel *model = pane->Controler()->ModelInUse();
        const int row = ZMTest::ListedRowOfFile(model, name);
        hint = model->GetHintText(row);
        QPoint at;
        return !hint.isEmpty() && PlaceOfItem(pane, row, at) && MovePointerTo(at);
    };
    QString leftHint, rightHint;
    ASSERT_TRUE(restOn(left, QStringLiteral("on-the-left.txt"), leftHint));
    ASSERT_TRUE(QTest::qWaitFor(onlyTipShows(leftHint), 5000));
    ASSERT_TRUE(restOn(right, QStringLiteral("on-the-right.txt"), rightHint));
    ASSERT_NE(leftHint, rightHint);
    EXPECT_TRUE(QTest::qWaitFor(onlyTipShows(rightHint), 5000)) << visibleTips().size() << " tips on the screen";
    EXPECT_EQ(mostAtOnce, 1) << "two tips were on the screen at once";

    QWidget *viewport = ListOf(right)->viewport();
    ASSERT_TRUE(MovePointerTo(viewport->mapToGlobal(QPoint(viewport->width() / 2, viewport->height() - 8))));
    EXPECT_TRUE(QTest::qWaitFor([&] { return visibleTips().isEmpty(); }, 5000)) << "a tip stayed behind";
}

// The pointer resting on an item shows its tip and the item's empty check
// box; once the pointer left the pane (for the status bar), neither stays:
// the box is drawn again as on an item the pointer never touched.
TEST_F(KeysOnX, ThePointerLeavingThePaneTakesTheItemsTipAndHotCheckBoxAway)
{
    if (!ZMTest::RunCurrentTestOnX())
        return;
    for (const char *name : {"a.txt", "b.txt", "c.txt", "d.txt"})
        ZMTest::WriteFile(FRight + name, name);
    ZMSettings::ShowCheckBoxes = true;
    ZMSettings::AutoShowInfotip = true;
    auto window = StartWindow(FLeft, FRight);
    TFrame2 *right = window->Frame22();
    TfrmLVSyncsManager *views = right->Views();
    TCommonFrmLVModel *model = right->Controler()->ModelInUse();
    const int b = ZMTest::ListedRowOfFile(model, "b.txt");
    const int d = ZMTest::ListedRowOfFile(model, "d.txt"); // b's parity: the same row colours
    ASSERT_GE(b, 0);
    ASSERT_EQ(d, b + 2);
    QWidget *viewport = ListOf(right)->viewport();
    const auto boxPixels = [&](int index) {
        return viewport->grab(views->CheckBoxRect(views->GetDisplayRect(index))).toImage();
    };
    QPoint at;
    ASSERT_TRUE(PlaceOfItem(right, b, at));
    ASSERT_TRUE(MovePointerTo(NameOf(right, b)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return views->HotItem() == b; }, 5000)) << views->HotItem();
    ASSERT_TRUE(QTest::qWaitFor([&] { return right->InfoTips()->InfoTip() && right->InfoTips()->InfoTip()->isVisible(); }, 10000));
    ASSERT_NE(boxPixels(b), boxPixels(d)) << "the hot item shows its empty box";

    const QWidget *bar = window->findChild<QWidget *>(QStringLiteral("SpTBXStatusBar1"));
    ASSERT_TRUE(bar);
    ASSERT_TRUE(MovePointerTo(bar->mapToGlobal(bar->rect().center())));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !right->InfoTips()->InfoTip()->isVisible(); }, 5000)) << "the tip stayed on the screen";
    EXPECT_TRUE(QTest::qWaitFor([&] { return views->HotItem() < 0 && boxPixels(b) == boxPixels(d); }, 5000))
        << "the hot item's box stayed drawn (hot item " << views->HotItem() << ")";
}

// A long press of the left button on an item opens its rename editor; letters
// typed in the list move the focus to the first item whose name begins with
// them (one letter again: the next such item).
TEST_F(KeysOnX, ALongPressRenamesTheItemAndTypedLettersFindItems)
{
    if (!ZMTest::RunCurrentTestOnX())
        return;
    WriteTwelveNumbered(FRight);
    ZMTest::WriteFile(FRight + "g1.txt", "x");
    auto window = StartWindow(FLeft, FRight);
    TFrame2 *right = window->Frame22();
    TCommonFrmLVModel *model = right->Controler()->ModelInUse();
    ASSERT_TRUE(ClickItem(right, Numbered(5)));
    ASSERT_TRUE(PressKeys({"f", "1"})); // "f": the next f after f05; "f1": f10
    EXPECT_TRUE(QTest::qWaitFor([&] { return model->FocusedIndex == ZMTest::ListedRowOfFile(model, Numbered(10)); }, 5000))
        << model->FocusedIndex;
    // After the pause the typed text starts anew.
    const auto *typed = right->Views()->findChild<TIncrementalSearch *>();
    ASSERT_NE(typed, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return typed->Buffer().isEmpty(); }, 5000));
    ASSERT_TRUE(PressKeys({"g"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return model->FocusedIndex == ZMTest::ListedRowOfFile(model, "g1.txt"); }, 5000));

    auto *tracker = right->Views()->findChild<TLongPressTracker *>();
    ASSERT_NE(tracker, nullptr);
    const int third = ZMTest::ListedRowOfFile(model, Numbered(3));
    QPoint on;
    ASSERT_TRUE(PlaceOfItem(right, third, on));
    ASSERT_TRUE(RunXdotool({QStringLiteral("mousemove"), QString::number(on.x()), QString::number(on.y()),
                            QStringLiteral("mousedown"), QStringLiteral("1")}));
    // Held still until the press counts as long.
    EXPECT_TRUE(QTest::qWaitFor([&] { return tracker->IsTracking(); }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !tracker->IsTracking(); }, 10000));
    ASSERT_TRUE(RunXdotool({QStringLiteral("mouseup"), QStringLiteral("1")}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return right->Views()->IsEditing(); }, 5000));
    auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), Numbered(3));
    ASSERT_TRUE(PressKeys({"Escape"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !right->Views()->IsEditing(); }, 5000));
}

// Letters typed fast into a long list, searched a slice per turn: the keys
// that come while a search runs land in their order, a key of another kind
// first lets the search end and then acts on its row, and past the end the
// search goes on from the top.
TEST_F(KeysOnX, LettersTypedWhileALongListIsSearchedLandInOrder)
{
    if (!ZMTest::RunCurrentTestOnX())
        return;
    const int sliceMs = TfrmLVSyncsManager::TypeAheadSliceMs;
    TfrmLVSyncsManager::TypeAheadSliceMs = 0; // 256 rows a turn
    const auto restore = qScopeGuard([sliceMs] { TfrmLVSyncsManager::TypeAheadSliceMs = sliceMs; });
    for (int i = 0; i < 3000; ++i)
        ZMTest::WriteFile(FRight + QStringLiteral("a%1.txt").arg(i, 4, 10, QLatin1Char('0')), "");
    for (const char *name : {"zap.txt", "zeta.txt", "zoo.txt"})
        ZMTest::WriteFile(FRight + name, "z");
    auto window = StartWindow(FLeft, FRight);
    TFrame2 *right = window->Frame22();
    TCommonFrmLVModel *model = right->Controler()->ModelInUse();
    const auto *typed = right->Views()->findChild<TIncrementalSearch *>();
    ASSERT_NE(typed, nullptr);
    const auto focusedName = [&] {
        const PFSItem item = model->GetFSItemFocused();
        return item ? item->DisplayName : QString();
    };
    const auto lands = [&](const QString &name) {
        return QTest::qWaitFor([&] { return !right->Views()->IsTypeAheadRunning() && focusedName() == name; }, 10000);
    };
    const auto pause = [&] { return QTest::qWaitFor([&] { return typed->Buffer().isEmpty(); }, 5000); };

    ASSERT_TRUE(ClickItem(right, "a0001.txt"));
    ASSERT_TRUE(PressKeys({"z", "o"}));
    EXPECT_TRUE(lands("zoo.txt")) << qPrintable(focusedName());
    ASSERT_TRUE(pause());

    // "z" again at once: "zz" is looked for from zap.txt, where "z" landed; nothing matches.
    ASSERT_TRUE(ClickItem(right, "a0001.txt"));
    ASSERT_TRUE(PressKeys({"z", "z"}));
    EXPECT_TRUE(lands("zap.txt")) << qPrintable(focusedName());
    ASSERT_TRUE(pause());

    ASSERT_TRUE(ClickItem(right, "a0001.txt"));
    ASSERT_TRUE(PressKeys({"z", "e", "Down"}));
    EXPECT_TRUE(lands("zoo.txt")) << "Down from zeta.txt: " << qPrintable(focusedName());
    ASSERT_TRUE(pause());

    // From zoo.txt "z" goes round to zap.txt.
    ASSERT_TRUE(PressKeys({"z"}));
    EXPECT_TRUE(lands("zap.txt")) << qPrintable(focusedName());
}

namespace {

// Files r000.txt, r001.txt, ... enough for a list that scrolls.
void WriteRows(const QString &folder, int count)
{
    for (int i = 0; i < count; ++i)
        ZMTest::WriteFile(folder + QStringLiteral("r%1.txt").arg(i, 3, 10, QLatin1Char('0')), "r");
}

// The middle of a scroll bar's thumb on the screen.
QPoint ThumbOf(const QScrollBar *bar)
{
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.orientation = bar->orientation();
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = bar->sliderPosition();
    option.sliderValue = bar->value();
    option.singleStep = bar->singleStep();
    option.pageStep = bar->pageStep();
    return bar->mapToGlobal(
        bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar).center());
}

} // namespace

// While the scroll thumb of the details view is held, the rows passing by ask
// for no thumbnail and no info tip shows; once it is let go, the rows shown
// ask for theirs.
TEST_F(KeysOnX, RowsPassingUnderAHeldScrollThumbAskForNoThumbnail)
{
    if (!ZMTest::RunCurrentTestOnX())
        return;
    WriteRows(FRight, 300);
    auto window = StartWindow(FLeft, FRight);
    TFrame2 *right = window->Frame22();
    right->SetViewMode(vmReportLarge);
    TCommonFrmLVModel *model = right->Controler()->ModelInUse();
    QAbstractItemView *list = ListOf(right);
    QScrollBar *bar = list->verticalScrollBar();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->isVisible() && bar->maximum() > 0; }, 5000));
    const PFSItem last = model->GetFSItem(model->Count() - 1);
    ASSERT_EQ(last->ThumbExtractionStatus, tesNothing) << "not shown yet";

    const QPoint grip = ThumbOf(bar);
    const QPoint bottom = grip + QPoint(0, bar->height() + 40);
    ASSERT_TRUE(RunXdotool({QStringLiteral("mousemove"), QString::number(grip.x()), QString::number(grip.y()),
                            QStringLiteral("mousedown"), QStringLiteral("1")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return right->ListviewIsScrolling(); }, 5000));
    ASSERT_TRUE(MovePointerTo(bottom));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->value() == bar->maximum(); }, 5000));
    list->viewport()->repaint(); // the rows now under the thumb are painted
    EXPECT_EQ(last->ThumbExtractionStatus, tesNothing) << "a row passing by asked for its thumbnail";
    right->InfoTips()->DisplayItemInfoTip(model->Count() - 1, false);
    EXPECT_TRUE(!right->InfoTips()->InfoTip() || !right->InfoTips()->InfoTip()->isVisible()) << "a tip showed while scrolling";

    ASSERT_TRUE(RunXdotool({QStringLiteral("mouseup"), QStringLiteral("1")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !right->ListviewIsScrolling(); }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return last->ThumbExtractionStatus != tesNothing; }, 5000));
}

// The mouse's back and forward buttons pressed over a pane's list walk that
// pane's history.
TEST_F(KeysOnX, TheMouseBackAndForwardButtonsOverTheListWalkThePanesHistory)
{
    if (!ZMTest::RunCurrentTestOnX())
        return;
    auto window = StartWindow(FLeft, FRight);
    TFrame2 *left = window->Frame21();
    ASSERT_TRUE(ClickItem(left, "sub"));
    ASSERT_TRUE(PressKeys({"Return"}));
    const auto shows = [&](const QString &path) {
        return QTest::qWaitFor([&] { return WithEndSlash(left->ReturnPath()) == WithEndSlash(path) && !left->IsRefreshing(); },
                               5000);
    };
    ASSERT_TRUE(shows(FLeft + "sub"));
    QAbstractItemView *list = ListOf(left);
    const QPoint over = list->viewport()->mapToGlobal(list->viewport()->rect().center());
    ASSERT_TRUE(MovePointerTo(over));
    // Buttons 8 and 9 of X are the back and forward buttons.
    ASSERT_TRUE(RunXdotool({QStringLiteral("click"), QStringLiteral("8")}));
    EXPECT_TRUE(shows(FLeft)) << left->ReturnPath().toStdString();
    ASSERT_TRUE(RunXdotool({QStringLiteral("click"), QStringLiteral("9")}));
    EXPECT_TRUE(shows(FLeft + "sub")) << left->ReturnPath().toStdString();
    EXPECT_EQ(window->Frame22()->ReturnPath(), FRight) << "the other pane stays";
}

// Alt+Left and Alt+Right with no way back or forward beep and leave the
// folder; with one, they walk the focused pane's history without a sound.
TEST_F(KeysOnX, BackAndForwardKeysBeepWhereThePaneHasNoWayToGo)
{
    if (!ZMTest::RunCurrentTestOnX())
        return;
    auto window = StartWindow(FLeft, FRight);
    int beeps = 0;
    window->OnBeep = [&] { ++beeps; };
    TFrame2 *left = window->Frame21();
    const auto shows = [&](const QString &path) {
        return QTest::qWaitFor([&] { return WithEndSlash(left->ReturnPath()) == WithEndSlash(path) && !left->IsRefreshing(); },
                               5000);
    };
    ASSERT_TRUE(ClickItem(left, "sub"));
    ASSERT_TRUE(PressKeys({"Return"}));
    ASSERT_TRUE(shows(FLeft + "sub"));
    const struct
    {
        const char *Key;
        QString Shown; // the pane's folder after the key
        int Beeps;     // beeps heard so far
    } cases[] = {
        {"alt+Right", FLeft + "sub", 1},
        {"alt+Left", FLeft, 1},
        {"alt+Right", FLeft + "sub", 1},
        {"alt+Right", FLeft + "sub", 2},
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(PressKeys({c.Key}));
        EXPECT_TRUE(QTest::qWaitFor([&] { return beeps == c.Beeps; }, 5000)) << c.Key << ": " << beeps << " beeps";
        EXPECT_TRUE(shows(c.Shown)) << c.Key << ": " << left->ReturnPath().toStdString();
    }
    // Back to the first folder of the history (the pane may have shown
    // another before the one it was started on), then once more.
    for (int steps = 0; left->History().CanGoBackward() && steps < 10; ++steps) {
        const QString before = left->ReturnPath();
        ASSERT_TRUE(PressKeys({"alt+Left"}));
        ASSERT_TRUE(QTest::qWaitFor([&] { return left->ReturnPath() != before && !left->IsRefreshing(); }, 5000));
    }
    ASSERT_FALSE(left->History().CanGoBackward());
    const QString first = left->ReturnPath();
    ASSERT_TRUE(PressKeys({"alt+Left"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return beeps == 3; }, 5000)) << beeps << " beeps";
    EXPECT_EQ(left->ReturnPath(), first);
}

// A search pane holds found items, no place to go back to: Back and Forward,
// by their keys or the main toolbar's buttons, and the keys of Go up leave
// its results and the panes' folders as they are, without a sound.
TEST_F(KeysOnX, BackForwardAndUpDoNothingInASearchPane)
{
    if (!ZMTest::RunCurrentTestOnX())
        return;
    ZMTest::WriteFile(FLeft + "sub/found.log", "x");
    ZMTest::WriteFile(FLeft + "other.log", "y");
    ZMSettings::ShowOldToolbars = true; // the main toolbar with its Back and Forward
    auto window = StartWindow(FLeft, FRight);
    int beeps = 0;
    window->OnBeep = [&] { ++beeps; };
    window->resize(1400, window->height()); // every button of the toolbar shows
    TFrame2 *left = window->Frame21();
    // The left pane has been elsewhere: its history has a way back.
    ASSERT_TRUE(ClickItem(left, "sub"));
    ASSERT_TRUE(PressKeys({"Return"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return WithEndSlash(left->ReturnPath()) == FLeft + "sub/" && !left->IsRefreshing(); }, 5000));
    ASSERT_TRUE(PressKeys({"alt+Left"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return WithEndSlash(left->ReturnPath()) == FLeft && !left->IsRefreshing(); }, 5000));

    window->Action(TActionId::SearchForShellItem)->trigger();
    TFrame2 *search = window->SearchPaneOn(window->LeftTabs());
    ASSERT_NE(search, nullptr);
    search->SearchPanel()->cboFileMasksLite->setEditText("*.log");
    ASSERT_TRUE(ClickThenKeys(search->SearchPanel()->btnSearch));
    TCommonFrmLVModel *results = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        results = search->Controler()->ModelInUse();
        return !search->SearchPanel()->Searching() && ZMTest::ListedRowOfFile(results, "found.log") >= 0;
    }, 10000));
    ASSERT_TRUE(ClickItem(search, "found.log"));
    ASSERT_EQ(window->FrmLVFocused(), search);
    const QString leftFolder = left->ReturnPath(), rightFolder = window->Frame22()->ReturnPath();
    const auto unchanged = [&](const char *what) {
        EXPECT_EQ(search->Controler()->ModelInUse(), results) << what;
        EXPECT_GE(ZMTest::ListedRowOfFile(results, "found.log"), 0) << what;
        EXPECT_EQ(left->ReturnPath(), leftFolder) << what;
        EXPECT_EQ(window->Frame22()->ReturnPath(), rightFolder) << what;
        EXPECT_EQ(beeps, 0) << what;
    };
    // Each key or click comes between Home and End: once End focused the last
    // found row, what came before it was handled.
    const auto between = [&](const std::function<bool()> &press) {
        return PressKeys({"Home"}) && QTest::qWaitFor([&] { return results->FocusedIndex == 0; }, 5000) && press()
               && PressKeys({"End"}) && QTest::qWaitFor([&] { return results->FocusedIndex == results->Count() - 1; }, 5000);
    };
    // Nor do the keys that go up: above the found items lies nothing.
    for (const char *key : {"alt+Left", "alt+Right", "BackSpace", "alt+Up"}) {
        ASSERT_TRUE(between([&] { return PressKeys({key}); })) << key;
        unchanged(key);
    }
    for (const TActionId id : {TActionId::Backward, TActionId::Forward}) {
        auto *button = qobject_cast<QToolButton *>(window->MainToolBar()->widgetForAction(window->Action(id)));
        ASSERT_TRUE(button && QTest::qWaitFor([&] { return button->isVisible(); }, 5000));
        // The button's own part, left of its history's drop-down arrow.
        const QPoint at = button->mapToGlobal(QPoint(button->height() / 2, button->height() / 2));
        ASSERT_TRUE(between([&] {
            return RunXdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                               QStringLiteral("click"), QStringLiteral("1")});
        }));
        unchanged(qPrintable(ActionName(id)));
    }
}

// With found items of a search focused, on either side, the classic menus
// offer nothing that acts on a pane's folder: File lists no "New item" (nor
// the current path and item), View's thumbnails, Thumb Flow, folder tabs and
// filter settings and Tools' "Search items" are unavailable.
TEST_F(KeysOnX, WithASearchPaneFocusedTheMenusOfferNoCommandOnAFolder)
{
    if (!ZMTest::RunCurrentTestOnX())
        return;
    ZMTest::WriteFile(FLeft + "found.log", "x");
    ZMTest::WriteFile(FRight + "found.log", "y");
    ZMSettings::ShowOldToolbars = true; // the classic menus
    auto window = StartWindow(FLeft, FRight);
    TfrmRibbonMenus *menus = window->RibbonMenus();
    // The visible entries of the menu that are a variant of the command.
    const auto entriesOf = [&](QMenu *menu, TActionId id) {
        const QList<QAction *> variants = VariantsOf(window.get(), id);
        QList<QAction *> found;
        for (QAction *entry : menu->actions())
            if (entry->isVisible() && variants.contains(entry))
                found << entry;
        return found;
    };
    const auto closeMenu = [](QMenu *menu) {
        return PressKeys({"Escape"}) && QTest::qWaitFor([&] { return !menu->isVisible(); }, 5000);
    };
    for (TFrame2 *main : {window->Frame21(), window->Frame22()}) {
        const bool left = main == window->Frame21();
        SCOPED_TRACE(left ? "left" : "right");
        QTabWidget *tabs = left ? window->LeftTabs() : window->RightTabs();
        // Tools > Search items from the side's pane, then a search there.
        ASSERT_TRUE(ClickItem(main, "found.log"));
        ASSERT_TRUE(ChooseFromClassicMenu(window.get(), 3, TActionId::SearchForShellItem));
        TFrame2 *search = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            search = window->SearchPaneOn(tabs);
            return search && search->isVisible();
        }, 10000));
        search->SearchPanel()->cboFileMasksLite->setEditText("*.log");
        ASSERT_TRUE(ClickThenKeys(search->SearchPanel()->btnSearch));
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return !search->SearchPanel()->Searching() && ZMTest::ListedRowOfFile(search->Controler()->ModelInUse(), "found.log") >= 0;
        }, 10000));
        ASSERT_TRUE(ClickItem(search, "found.log"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->FrmLVFocused() == search; }, 5000));

        QMenu *file = OpenClassicMenu(window.get(), 0);
        ASSERT_NE(file, nullptr);
        for (QMenu *pathMenu : {menus->NewItemMenu(), menus->CurrentPathMenu(), menus->CurrentItemMenu()})
            for (QAction *entry : file->actions())
                EXPECT_FALSE(entry->menu() == pathMenu && entry->isVisible()) << pathMenu->objectName().toStdString();
        ASSERT_TRUE(closeMenu(file));

        QMenu *view = OpenClassicMenu(window.get(), 4);
        ASSERT_NE(view, nullptr);
        for (const TActionId id : {TActionId::Thumbs, TActionId::Flow, TActionId::ShowHideFolderTab, TActionId::FilterSetting}) {
            const QList<QAction *> entries = entriesOf(view, id);
            EXPECT_FALSE(entries.isEmpty()) << ActionName(id).toStdString();
            for (QAction *entry : entries)
                EXPECT_FALSE(entry->isEnabled()) << entry->objectName().toStdString();
        }
        ASSERT_TRUE(closeMenu(view));

        QMenu *tools = OpenClassicMenu(window.get(), 3);
        ASSERT_NE(tools, nullptr);
        const QList<QAction *> searchItems = entriesOf(tools, TActionId::SearchForShellItem);
        ASSERT_EQ(searchItems.size(), 1);
        EXPECT_FALSE(searchItems.first()->isEnabled());
        ASSERT_TRUE(closeMenu(tools));

        // The search's Exit gives the side back to its folder: offered again.
        ASSERT_TRUE(ClickThenKeys(search->SearchPanel()->btnExit));
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->SearchPaneOn(tabs) == nullptr; }, 5000));
        ASSERT_TRUE(ClickItem(main, "found.log"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->FrmLVFocused() == main; }, 5000));
        view = OpenClassicMenu(window.get(), 4);
        ASSERT_NE(view, nullptr);
        for (QAction *entry : entriesOf(view, TActionId::Thumbs))
            EXPECT_TRUE(entry->isEnabled()) << entry->objectName().toStdString();
        ASSERT_TRUE(closeMenu(view));
    }
}

// The ribbon left for the classic menus and taken back (Tools > Switch to
// Ribbon) shows the tab the user had open, not Home.
TEST_F(KeysOnX, BackFromTheClassicMenusTheRibbonShowsTheTabThatWasOpen)
{
    if (!ZMTest::RunCurrentTestOnX())
        return;
    ZMSettings::ShowOldToolbars = false;
    ZMSettings::ShowRibbonExpanded = true;
    auto window = StartWindow(FLeft, FRight);
    TZMRibbon *ribbon = window->RibbonMenus()->Ribbon();
    const int viewTab = 3; // Home, Manage, Selection, View, Tools
    ASSERT_TRUE(PointerClickAt(ribbon->Tabs()->mapToGlobal(ribbon->Tabs()->tabRect(viewTab).center())));
    ASSERT_TRUE(QTest::qWaitFor([&] { return ribbon->Tabs()->currentIndex() == viewTab; }, 5000));
    ASSERT_TRUE(ClickThenKeys(ribbon->SwitchToMenusButton()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ribbon->isVisible(); }, 5000));

    QMenu *tools = OpenClassicMenu(window.get(), 3);
    ASSERT_NE(tools, nullptr);
    QAction *toRibbon = tools->findChild<QAction *>(QStringLiteral("itSwitchToRibbonUI"));
    ASSERT_TRUE(toRibbon && toRibbon->isVisible());
    ASSERT_TRUE(PointerClickAt(tools->mapToGlobal(tools->actionGeometry(toRibbon).center())));
    ASSERT_TRUE(QTest::qWaitFor([&] { return ribbon->isVisible(); }, 5000));
    EXPECT_EQ(ribbon->Tabs()->currentIndex(), viewTab);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ribbon->TabToolBar(viewTab + 1)->isVisible(); }, 5000))
        << "the View tab's commands show";
}

// The History menu names a folder that has no path, the Trash, as the
// drives view and its own crumb name it.
TEST_F(KeysOnX, TheHistoryMenuNamesTheTrashByItsName)
{
    if (!ZMTest::RunCurrentTestOnX())
        return;
    ZMSettings::ShowOldToolbars = true; // the classic menus
    auto window = StartWindow(FLeft, FRight);
    TFrame2 *left = window->Frame21();
    const ItemIdList trash = ItemIdList::RootItem(TItemRoot::Trash);
    left->ChangePath(ItemIdList::Desktop().Appended(trash), ItemIdList());
    ASSERT_TRUE(QTest::qWaitFor([&] { return left->FullPIDL() == trash && !left->IsRefreshing(); }, 10000));
    left->ChangePath(FLeft);
    ASSERT_TRUE(QTest::qWaitFor([&] { return WithEndSlash(left->ReturnPath()) == FLeft && !left->IsRefreshing(); }, 10000));
    ASSERT_TRUE(ClickItem(left, "file.txt"));

    // Navigate > History, opened by the pointer.
    QMenu *navigate = OpenClassicMenu(window.get(), 5);
    ASSERT_NE(navigate, nullptr);
    QAction *historyEntry = nullptr;
    for (QAction *entry : navigate->actions())
        if (entry->menu() && entry->menu()->objectName() == QLatin1String("popMenuHistory"))
            historyEntry = entry;
    ASSERT_NE(historyEntry, nullptr);
    QMenu *history = historyEntry->menu();
    ASSERT_TRUE(PointerClickAt(navigate->mapToGlobal(navigate->actionGeometry(historyEntry).center())));
    ASSERT_TRUE(QTest::qWaitFor([&] { return history->isVisible(); }, 5000));
    QAction *trashEntry = nullptr;
    for (QAction *entry : history->actions())
        if (entry->statusTip() == PIDLToPath(trash))
            trashEntry = entry;
    ASSERT_NE(trashEntry, nullptr) << "the Trash is in the history";
    EXPECT_EQ(QString(trashEntry->text()).replace(QStringLiteral("&&"), QStringLiteral("&")), GetPIDLDisplayName(trash));
    EXPECT_FALSE(trashEntry->text().contains(QLatin1String("::{"))) << trashEntry->text().toStdString();
    PressKeys({"Escape", "Escape"});
}

// "Refresh panes" (Tools menu) gives the keys to the focused
// pane's list only when the list has items: from the field of a search that
// found nothing yet they stay in the field; once found items are listed the
// list takes them.
TEST_F(KeysOnX, RefreshPanesFocusesTheListOnlyWhenItHasItems)
{
    if (!ZMTest::RunCurrentTestOnX())
        return;
    ZMTest::WriteFile(FLeft + "found.log", "x");
    ZMSettings::ShowOldToolbars = true; // the classic menus
    auto window = StartWindow(FLeft, FRight);
    int refreshed = 0;
    QObject::connect(window->Action(TActionId::RefreshBoth), &QAction::triggered, window.get(), [&] { ++refreshed; });
    ASSERT_TRUE(ClickItem(window->Frame21(), "file.txt"));
    window->Action(TActionId::SearchForShellItem)->trigger();
    TFrame2 *search = window->SearchPaneOn(window->LeftTabs());
    ASSERT_NE(search, nullptr);
    QComboBox *field = search->SearchPanel()->cboFileMasksLite;
    // The field takes the keys as the combo box it is part of.
    const auto inField = [&] { return QApplication::focusWidget() == field || QApplication::focusWidget() == field->lineEdit(); };
    // Tools -> Refresh panes of the classic menus, by the pointer.
    auto *bar = window->findChild<QMenuBar *>(QStringLiteral("SpTBXTlbMainMenu"));
    QMenu *tools = window->RibbonMenus()->Menu(3);
    ASSERT_TRUE(bar && tools && bar->isVisible());
    const auto clickAt = [](const QPoint &at) {
        return RunXdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                           QStringLiteral("click"), QStringLiteral("1")});
    };
    const auto refreshPanes = [&] {
        if (!clickAt(bar->mapToGlobal(bar->actionGeometry(tools->menuAction()).center()))
            || !QTest::qWaitFor([&] { return tools->isVisible(); }, 5000))
            return false;
        QAction *entry = window->Action(TActionId::RefreshBoth);
        return clickAt(tools->mapToGlobal(tools->actionGeometry(entry).center()));
    };
    for (const bool found : {false, true}) {
        SCOPED_TRACE(found ? "found items listed" : "nothing found yet");
        if (found) {
            field->setEditText(QStringLiteral("*.log"));
            search->SearchPanel()->btnSearch->click();
            ASSERT_TRUE(QTest::qWaitFor([&] {
                return !search->SearchPanel()->Searching() && search->Controler()->ModelInUse()->Count() > 0;
            }, 10000));
        } else {
            ASSERT_EQ(search->Controler()->ModelInUse()->Count(), 0);
        }
        ASSERT_TRUE(ClickThenKeys(field->lineEdit()));
        ASSERT_TRUE(QTest::qWaitFor(inField, 5000)) << QApplication::focusWidget();
        ASSERT_EQ(window->FrmLVFocused(), search);
        const int before = refreshed;
        ASSERT_TRUE(refreshPanes());
        ASSERT_TRUE(QTest::qWaitFor([&] { return refreshed == before + 1; }, 5000));
        if (found)
            EXPECT_EQ(QApplication::focusWidget(), ListOf(search));
        else
            EXPECT_TRUE(inField()) << QApplication::focusWidget();
    }
}

// "Refresh panes" puts away the hint window before it lists the panes again:
// here the tip of a button the pointer rests on, as the program shows it.
TEST_F(KeysOnX, RefreshPanesHidesTheHintWindow)
{
    if (!ZMTest::RunCurrentTestOnX())
        return;
    InstallZMHintWindow();
    auto window = StartWindow(FLeft, FRight);
    QToolButton *button = nullptr;
    for (QToolButton *candidate : window->findChildren<QToolButton *>())
        if (candidate->isVisible() && !candidate->toolTip().isEmpty() && candidate->width() > 8) {
            button = candidate;
            break;
        }
    ASSERT_TRUE(button);
    const auto hintShown = [] {
        for (QWidget *top : QApplication::topLevelWidgets())
            if (auto *hint = qobject_cast<TZMHintWindow *>(top); hint && hint->isVisible())
                return true;
        return false;
    };
    ASSERT_TRUE(MovePointerTo(button->mapToGlobal(button->rect().center())));
    ASSERT_TRUE(QTest::qWaitFor(hintShown, 5000));
    window->Action(TActionId::RefreshBoth)->trigger();
    EXPECT_FALSE(hintShown());
}

// A folder tab's hint (the folder it holds) shows in the program's hint
// window, as every control's hint does, not in the toolkit's own tooltip.
TEST_F(KeysOnX, AFolderTabsHintShowsInTheHintWindow)
{
    if (!ZMTest::RunCurrentTestOnX())
        return;
    InstallZMHintWindow();
    auto window = StartWindow(FLeft, FRight);
    QTabBar *bar = window->Frame21()->TabBar();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->isVisible() && bar->count() > 0; }, 5000));
    const QString hint = bar->tabToolTip(0);
    ASSERT_FALSE(hint.isEmpty());
    const auto hintShown = [&] {
        for (QWidget *top : QApplication::topLevelWidgets())
            if (auto *window = qobject_cast<TZMHintWindow *>(top); window && window->isVisible())
                return window->WideCaption == hint;
        return false;
    };
    ASSERT_TRUE(MovePointerTo(bar->mapToGlobal(bar->tabRect(0).center())));
    EXPECT_TRUE(QTest::qWaitFor(hintShown, 5000)) << "the tab's hint is not in the hint window";
    EXPECT_FALSE(QToolTip::isVisible()) << "the toolkit's tooltip showed the hint";
}

// The pointer resting on a segment of the crumb bar shows its hint: a
// folder of the disk its path, the computer and the Trash, which the disk
// does not hold, their names (never their parsing names).
TEST_F(KeysOnX, ACrumbSegmentsHintNamesItsFolderAsAUserKnowsIt)
{
    if (!ZMTest::RunCurrentTestOnX())
        return;
    InstallZMHintWindow();
    auto window = StartWindow(FLeft, FRight);
    TFrame2 *pane = window->Frame21();
    TZMCrumbBar *bar = pane->CrumbBar();
    QStringList seen; // the hints shown, for a message
    const auto hintShown = [&](const QString &hint) {
        for (QWidget *top : QApplication::topLevelWidgets())
            if (auto *shown = qobject_cast<TZMHintWindow *>(top); shown && shown->isVisible()) {
                if (shown->WideCaption == hint)
                    return true;
                if (!seen.contains(shown->WideCaption))
                    seen << shown->WideCaption;
            }
        return false;
    };
    // The pointer onto the pane's list, then onto the bar's last segment.
    const auto restOnLastSegment = [&] {
        const QWidget *list = ListOf(pane);
        const QToolButton *segment = bar->SegmentButton(bar->SegmentCount() - 1);
        const std::optional<QPoint> at = SettledCentre(segment);
        return at && segment->isVisible() && MovePointerTo(list->mapToGlobal(list->rect().center())) && MovePointerTo(*at);
    };
    ASSERT_TRUE(restOnLastSegment());
    EXPECT_TRUE(QTest::qWaitFor([&] { return hintShown(FLeft.chopped(1)); }, 10000)) << qPrintable(seen.join(u'|'));
    for (const TItemRoot root : {TItemRoot::Computer, TItemRoot::Trash}) {
        const ItemIdList folder = ItemIdList::RootItem(root);
        const QString name = GetPIDLDisplayName(folder);
        SCOPED_TRACE(name.toStdString());
        pane->ChangePath(ItemIdList::Desktop().Appended(folder), ItemIdList());
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return pane->FullPIDL() == folder && !pane->IsRefreshing() && bar->SegmentCount() == 1
                   && bar->SegmentCaption(0) == name;
        }, 10000));
        seen.clear();
        ASSERT_TRUE(restOnLastSegment());
        EXPECT_TRUE(QTest::qWaitFor([&] { return hintShown(name); }, 10000)) << qPrintable(seen.join(u'|'));
    }
}

// A click on an item's check box adds the item to the selection, and the
// pane's selection label counts it at once.
TEST_F(KeysOnX, AClickOnACheckBoxCountsInTheSelectionLabel)
{
    if (!ZMTest::RunCurrentTestOnX())
        return;
    WriteTwelveNumbered(FRight);
    auto window = StartWindow(FLeft, FRight);
    ZMSettings::ShowCheckBoxes = true;
    TFrame2 *right = window->Frame22();
    TCommonFrmLVModel *model = right->Controler()->ModelInUse();
    const TFitLabel *label = right->StatusBars()->SelectionStats();
    ASSERT_TRUE(ClickItem(right, Numbered(7)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return label->text().startsWith(QStringLiteral("1 item selected")); }, 5000))
        << label->text().toStdString();
    const int fourth = ZMTest::ListedRowOfFile(model, Numbered(4));
    ASSERT_TRUE(MovePointerTo(CheckBoxOf(right, fourth)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return right->Views()->HotItem() == fourth; }, 5000));
    ASSERT_TRUE(RunXdotool({QStringLiteral("click"), QStringLiteral("1")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return SelectedNamesOf(right) == NumberedNames({4, 7}); }, 5000))
        << SelectedNamesOf(right).join(u',').toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return label->text().startsWith(QStringLiteral("2 items selected")); }, 5000))
        << label->text().toStdString();
}

namespace {

// A double-click of the left button where the pointer is, then the pointer
// moved over the other pane's list: once that move reached the list, every
// event of the double-click was handled.
bool DoubleClickThenLeave(const QPoint &at, TFrame2 *other)
{
    QWidget *elsewhere = other->Views()->CurrentListView()->viewport();
    bool arrived = false;
    TEventWatch watch(elsewhere, QEvent::MouseMove, [&] { arrived = true; });
    const QPoint away = elsewhere->mapToGlobal(elsewhere->rect().center());
    return RunXdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                       QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
                       QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1"),
                       QStringLiteral("mousemove"), QString::number(away.x()), QString::number(away.y())})
           && QTest::qWaitFor([&] { return arrived; }, 5000);
}

} // namespace

// Each click of a double-click acts once. With single-click activation the
// first click opens the folder and the rest of the gesture nothing more (the
// second press would open what lies under the pointer in the folder just
// shown); without it, a double-click on a check box ticks and unticks it as
// two clicks do.
TEST_F(KeysOnX, EachClickOfADoubleClickActsOnce)
{
    if (!ZMTest::RunCurrentTestOnX())
        return;
    // Each folder's first entry after ".." is the next level, on the same row.
    ASSERT_TRUE(QDir().mkpath(FRight + "a/b/c/d"));
    ZMTest::WriteFile(FRight + "z.txt", "z");
    auto window = StartWindow(FLeft, FRight);
    TFrame2 *right = window->Frame22();
    TCommonFrmLVModel *model = right->Controler()->ModelInUse();
    const auto restore = qScopeGuard([] {
        ZMSettings::HotTrackAndSingleClick = false;
        ZMSettings::ShowCheckBoxes = false;
    });

    ZMSettings::HotTrackAndSingleClick = true;
    QPoint onA;
    ASSERT_TRUE(PlaceOfItem(right, ZMTest::ListedRowOfFile(model, "a"), onA));
    ASSERT_TRUE(DoubleClickThenLeave(onA, window->Frame21()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !right->IsRefreshing(); }, 10000));
    EXPECT_EQ(WithEndSlash(right->ReturnPath()), FRight + "a/");

    ZMSettings::HotTrackAndSingleClick = false;
    ZMSettings::ShowCheckBoxes = true;
    right->ChangePath(FRight);
    ASSERT_TRUE(QTest::qWaitFor([&] { return WithEndSlash(right->ReturnPath()) == FRight && !right->IsRefreshing(); }, 10000));
    ASSERT_TRUE(ClickItem(right, "a")); // the focus off ".."
    const int z = ZMTest::ListedRowOfFile(model, "z.txt");
    ASSERT_TRUE(MovePointerTo(CheckBoxOf(right, z)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return right->Views()->HotItem() == z; }, 5000));
    ASSERT_TRUE(RunXdotool({QStringLiteral("click"), QStringLiteral("1")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return SelectedNamesOf(right) == QStringList({"a", "z.txt"}); }, 5000))
        << SelectedNamesOf(right).join(u',').toStdString();
    ASSERT_TRUE(DoubleClickThenLeave(CheckBoxOf(right, z), window->Frame21()));
    EXPECT_EQ(SelectedNamesOf(right), QStringList({"a", "z.txt"})) << "ticked and unticked";
}

// The name column widened by its header while a name is typed: the typed
// name stays, the editor takes the column's new width, and Enter renames.
TEST_F(KeysOnX, WideningTheNameColumnWhileRenamingKeepsTheTypedName)
{
    if (!ZMTest::RunCurrentTestOnX())
        return;
    ZMTest::WriteFile(FRight + "draft.txt", "d");
    auto window = StartWindow(FLeft, FRight);
    TFrame2 *right = window->Frame22();
    TfrmLVSyncsManager *views = right->Views();
    ASSERT_TRUE(ClickItem(right, "draft.txt"));
    ASSERT_TRUE(PressKeys({"F2"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return views->IsEditing() && QApplication::focusWidget() == views->LabelEditor(); }, 5000));
    QLineEdit *editor = views->LabelEditor();
    ASSERT_TRUE(PressKeys({"ctrl+a"}));
    ASSERT_TRUE(RunXdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("50"), QStringLiteral("final.txt")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->text() == QStringLiteral("final.txt"); }, 5000)) << editor->text().toStdString();

    QHeaderView *header = views->ReportHeader();
    header->resizeSection(0, 120); // its grip in view in a narrow pane
    ASSERT_TRUE(QTest::qWaitFor([&] { return views->LabelEditor()->width() < 120; }, 5000)); // the editor follows the column
    const int before = header->sectionSize(0);
    // The grip between the name and the next column, once it is where the header shows.
    QPoint edge;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        edge = header->viewport()->mapToGlobal(QPoint(header->sectionViewportPosition(0) + before - 1, header->height() / 2));
        return QApplication::widgetAt(edge) == header->viewport();
    }, 5000));
    const auto move = [](QPoint p) {
        return QStringList{QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y()),
                           QStringLiteral("sleep"), QStringLiteral("0.1")};
    };
    ASSERT_TRUE(RunXdotool(move(edge) + QStringList{QStringLiteral("mousedown"), QStringLiteral("1")}
                           + move(edge + QPoint(40, 0)) + move(edge + QPoint(80, 0))
                           + QStringList{QStringLiteral("mouseup"), QStringLiteral("1")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return header->sectionSize(0) >= before + 60; }, 5000))
        << before << " -> " << header->sectionSize(0);
    EXPECT_TRUE(views->IsEditing());
    EXPECT_EQ(editor->text(), QStringLiteral("final.txt"));
    EXPECT_EQ(editor->width(), header->sectionSize(0) - 2 * views->ScaledPx(4) - views->ScaledPx(16));
    ASSERT_TRUE(PressKeys({"Return"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(FRight + "final.txt"); }, 5000));
    EXPECT_FALSE(QFile::exists(FRight + "draft.txt"));
}

// View > List on a folder where names wider than the pane stand beside the
// focused file: the list shows the focused entry from its icon and the start
// of its name, not scrolled to the end of its column.
TEST_F(KeysOnX, TheListViewShowsTheFocusedEntryFromTheStartOfItsName)
{
    if (!ZMTest::RunCurrentTestOnX())
        return;
    for (int i = 1; i <= 40; ++i)
        ZMTest::WriteFile(FLeft + QStringLiteral("file%1.txt").arg(i, 2, 10, QLatin1Char('0')), "f");
    // A long name on each side of file21.txt: whichever shares its column
    // makes the column wider than the pane.
    const QString tail = QStringLiteral(" and then a name far longer than the pane can show").repeated(3);
    for (const QString &near : {QStringLiteral("file20.txt"), QStringLiteral("file21.txt")})
        ZMTest::WriteFile(FLeft + near + tail.left(108), "n");
    ZMSettings::ShowOldToolbars = true; // the classic menus
    auto window = StartWindow(FLeft, FRight);
    TFrame2 *left = window->Frame21();
    ASSERT_TRUE(ClickItem(left, "file21.txt"));
    const int focused = left->Controler()->ModelInUse()->FocusedIndex;
    ASSERT_TRUE(ChooseView(window.get(), left, TActionId::List, vmList));

    // Once every entry has its place and the focused one is in sight.
    QAbstractItemView *list = ListOf(left);
    QRect entry;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const int count = list->model() ? list->model()->rowCount() : 0;
        if (count == 0 || !list->visualRect(list->model()->index(count - 1, 0)).isValid())
            return false;
        entry = list->visualRect(list->model()->index(focused, 0));
        return list->viewport()->rect().intersects(entry);
    }, 10000));
    const int view = list->viewport()->width();
    const int scrolled = list->horizontalScrollBar()->value();
    ASSERT_GT(entry.left() + scrolled, 0) << "the entry is not in the list's first column";
    ASSERT_GT(entry.width(), view) << "its column is wider than the pane";
    EXPECT_GE(entry.left(), 0) << "scrolled by " << scrolled;
    EXPECT_LE(entry.left() + left->Views()->ListSync()->EntryWidth(focused, list->font()), view)
        << "its name shows whole; scrolled by " << scrolled;
}

// A double click on the divider after the name column fits the column to the
// names as they are painted: after the check box's room and the icon, whole.
TEST_F(KeysOnX, ADoubleClickOnTheNameColumnsDividerFitsTheWholeNames)
{
    if (!ZMTest::RunCurrentTestOnX())
        return;
    const QString name = QStringLiteral("a rather long name for the report.txt");
    ZMTest::WriteFile(FRight + name, "r");
    auto window = StartWindow(FLeft, FRight);
    TFrame2 *right = window->Frame22();
    TfrmLVSyncsManager *views = right->Views();
    QHeaderView *header = views->ReportHeader();
    header->resizeSection(0, 80); // narrower than the name
    QPoint edge;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        edge = header->viewport()->mapToGlobal(
            QPoint(header->sectionViewportPosition(0) + header->sectionSize(0) - 1, header->height() / 2));
        return header->sectionSize(0) == 80 && QApplication::widgetAt(edge) == header->viewport();
    }, 5000));
    ASSERT_TRUE(RunXdotool({QStringLiteral("mousemove"), QString::number(edge.x()), QString::number(edge.y()),
                            QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
                            QStringLiteral("--delay"), QStringLiteral("60"), QStringLiteral("1")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return header->sectionSize(0) > 80; }, 5000));
    // The cell's text starts after the check box's room, the icon and a
    // margin, and a margin follows it.
    const int margin = views->ScaledPx(4);
    const int textRoom = header->sectionSize(0) - views->DetailsSync()->Delegate()->CheckIndent() - views->ScaledPx(16)
                         - 2 * margin;
    EXPECT_GE(textRoom, QFontMetrics(ListOf(right)->font()).horizontalAdvance(name)) << header->sectionSize(0);
}

// In the default skin and in a dark one, a column caption of the details
// view looks hot while the pointer rests on it, as before once the pointer
// went away, and pressed (unlike both) while the left button holds it down.
TEST_F(KeysOnX, AColumnCaptionLooksHotUnderThePointerAndPressedWhileHeldDown)
{
    if (!ZMTest::RunCurrentTestOnX())
        return;
    ZMTest::WriteFile(FRight + "file.txt", "r");
    auto window = StartWindow(FLeft, FRight);
    TZMSkinManager &skins = TZMSkinManager::Instance();
    const QString previous = skins.CurrentSkin().Name;
    const auto restore = qScopeGuard([&] { skins.SetCurrentSkin(previous); });
    QHeaderView *header = window->Frame22()->Views()->ReportHeader();
    const QWidget *bar = window->findChild<QWidget *>(QStringLiteral("SpTBXStatusBar1"));
    ASSERT_TRUE(header && bar && header->isVisible());
    const QPoint away = bar->mapToGlobal(bar->rect().center());
    for (const char *skin : {"Default", "Dark"}) {
        SCOPED_TRACE(skin);
        skins.SetCurrentSkin(QString::fromLatin1(skin));
        // The caption in the middle of the pane, in the part of it shown.
        const int section = header->logicalIndexAt(header->viewport()->width() / 2);
        ASSERT_GE(section, 0);
        const QRect shown = QRect(header->sectionViewportPosition(section), 0, header->sectionSize(section), header->height())
                                .intersected(header->viewport()->rect());
        const auto pixels = [&] { return header->viewport()->grab(shown).toImage(); };
        const QPoint on = header->viewport()->mapToGlobal(shown.center());
        ASSERT_TRUE(MovePointerTo(away));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !header->viewport()->underMouse(); }, 5000));
        const QImage calm = pixels();
        ASSERT_TRUE(MovePointerTo(on));
        ASSERT_TRUE(QTest::qWaitFor([&] { return header->viewport()->underMouse(); }, 5000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return pixels() != calm; }, 5000)) << "no hot look";
        const QImage hot = pixels();
        ASSERT_TRUE(MovePointerTo(away));
        EXPECT_TRUE(QTest::qWaitFor([&] { return pixels() == calm; }, 5000)) << "the hot look stayed";

        ASSERT_TRUE(MovePointerTo(on));
        ASSERT_TRUE(QTest::qWaitFor([&] { return pixels() == hot; }, 5000));
        ASSERT_TRUE(RunXdotool({QStringLiteral("mousedown"), QStringLiteral("1")}));
        EXPECT_TRUE(QTest::qWaitFor([&] { return pixels() != hot && pixels() != calm; }, 5000)) << "no pressed look";
        ASSERT_TRUE(RunXdotool({QStringLiteral("mouseup"), QStringLiteral("1")}));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !(QApplication::mouseButtons() & Qt::LeftButton); }, 5000));
    }
}

// A column the user drags to another place keeps it through the large report
// and back, and that order is the one saved when the window closes in the
// large report.
TEST_F(KeysOnX, AColumnDraggedToAnotherPlaceKeepsItThroughTheLargeReportAndIsSaved)
{
    if (!ZMTest::RunCurrentTestOnX())
        return;
    ZMSettings::ShowOldToolbars = true; // the classic menus
    auto window = StartWindow(FLeft, FRight);
    TFrame2 *left = window->Frame21();
    ASSERT_TRUE(ClickItem(left, "file.txt"));
    QHeaderView *header = left->Views()->ReportHeader();
    // The default columns in their order, narrow enough for the pane.
    for (const int column : {int(dcName), int(dcSize), int(dcType)})
        header->resizeSection(column, 60);
    const auto before = [&] { return header->visualIndex(dcModified) < header->visualIndex(dcType); };
    ASSERT_FALSE(before());
    // "Modification date" taken by its caption and let go on the left half of "Type".
    QPoint from, to;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const int y = header->height() / 2;
        from = header->viewport()->mapToGlobal(QPoint(header->sectionViewportPosition(dcModified) + 15, y));
        to = header->viewport()->mapToGlobal(QPoint(header->sectionViewportPosition(dcType) + 6, y));
        return QApplication::widgetAt(from) == header->viewport() && QApplication::widgetAt(to) == header->viewport();
    }, 5000)) << WidgetsAt({from, to});
    ASSERT_TRUE(DragOnX(from, to));
    ASSERT_TRUE(QTest::qWaitFor(before, 5000));

    ASSERT_TRUE(ChooseView(window.get(), left, TActionId::ReportLarge, vmReportLarge));
    ASSERT_TRUE(ChooseView(window.get(), left, TActionId::Report, vmReport));
    header = left->Views()->ReportHeader();
    EXPECT_TRUE(before()) << "back in the details view";

    // Closed in the large report: the order saved is the dragged one.
    ASSERT_TRUE(ChooseView(window.get(), left, TActionId::ReportLarge, vmReportLarge));
    window->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, 5000));
    const QString order = ZMSettings::ColOrderLV1;
    EXPECT_LT(order.indexOf(QString::number(dcModified)), order.indexOf(QString::number(dcType))) << order.toStdString();
}

// A date column the user narrows keeps its width when the details view comes
// back and after a restart.
TEST_F(KeysOnX, ADateColumnTheUserNarrowsKeepsItsWidth)
{
    if (!ZMTest::RunCurrentTestOnX())
        return;
    ZMSettings::ShowOldToolbars = true; // the classic menus
    int narrowed = 0;
    {
        auto window = StartWindow(FLeft, FRight);
        TFrame2 *left = window->Frame21();
        ASSERT_TRUE(ClickItem(left, "file.txt"));
        QHeaderView *header = left->Views()->ReportHeader();
        // The date's divider in the narrow pane: the date beside a narrow name.
        header->resizeSection(dcName, 30);
        header->moveSection(header->visualIndex(dcModified), header->visualIndex(dcName) + 1);
        const int wide = header->sectionSize(dcModified);
        ASSERT_GT(wide, 100);
        QPoint edge;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            edge = header->viewport()->mapToGlobal(
                QPoint(header->sectionViewportPosition(dcModified) + wide - 1, header->height() / 2));
            return QApplication::widgetAt(edge) == header->viewport();
        }, 5000)) << WidgetsAt({edge});
        ASSERT_TRUE(DragOnX(edge, edge - QPoint(wide - 65, 0)));
        ASSERT_TRUE(QTest::qWaitFor([&] { return header->sectionSize(dcModified) < 80; }, 5000))
            << header->sectionSize(dcModified);
        narrowed = header->sectionSize(dcModified);

        ASSERT_TRUE(ChooseView(window.get(), left, TActionId::Icons, vmIcon));
        ASSERT_TRUE(ChooseView(window.get(), left, TActionId::Report, vmReport));
        EXPECT_EQ(left->Views()->ReportHeader()->sectionSize(dcModified), narrowed) << "back in the details view";
        window->close();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, 5000));
    }
    LoadSettings(SettingsFilePath);
    auto window = StartWindow(FLeft, FRight);
    EXPECT_EQ(window->Frame21()->Views()->ReportHeader()->sectionSize(dcModified), narrowed) << "after a restart";
}

// The View tab's view button, cut off a narrow ribbon, is in the "››"
// pop-up with its view modes: List chosen there by the pointer shows the list.
TEST_F(KeysOnX, TheViewModesAreReachableFromTheRibbonsOverflow)
{
    if (!ZMTest::RunCurrentTestOnX())
        return;
    auto window = StartWindow(FLeft, FRight);
    TFrame2 *left = window->Frame21();
    ASSERT_TRUE(ClickItem(left, "file.txt"));
    TZMRibbon *ribbon = window->RibbonMenus()->Ribbon();
    QTabBar *tabs = ribbon->Tabs();
    ASSERT_TRUE(PointerClickAt(tabs->mapToGlobal(tabs->tabRect(3).center()))); // View
    QToolButton *viewButton = nullptr; // the tab's commands are made as it first opens
    ASSERT_TRUE(QTest::qWaitFor([&] {
        viewButton = window->findChild<QToolButton *>(QStringLiteral("ribViewMode"));
        return viewButton != nullptr;
    }, 5000));
    QToolButton *overflow = ribbon->OverflowButton(4);
    ASSERT_NE(overflow, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return viewButton->isHidden() && overflow->isVisible(); }, 5000))
        << "the view button is cut off at this width: " << window->width() << " " << tabs->currentIndex() << " "
        << viewButton->isHidden() << overflow->isVisible();

    // The pop-up runs a loop of its own: what the pointer does in it is
    // started by a timer as each menu shows.
    QMenu *popup = overflow->menu();
    QMenu *views = viewButton->menu();
    QAction *list = window->Action(TActionId::List, TActionSide::Left);
    ASSERT_TRUE(views->actions().contains(list));
    QMenu *choices = nullptr;
    int stage = 0;
    const auto clickLater = [](QPoint at) {
        QProcess::startDetached(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(at.x()),
                                                             QString::number(at.y()), QStringLiteral("click"),
                                                             QStringLiteral("1")});
    };
    QTimer steps;
    steps.setInterval(50);
    QObject::connect(&steps, &QTimer::timeout, [&] {
        if (stage == 0 && popup->isVisible()) {
            stage = 1;
            for (QAction *entry : popup->actions())
                if (entry->menu() && entry->menu()->actions() == views->actions()) {
                    choices = entry->menu();
                    clickLater(popup->mapToGlobal(popup->actionGeometry(entry).center()));
                }
            if (!choices)
                popup->close();
        } else if (stage == 1 && choices && choices->isVisible()) {
            stage = 2;
            clickLater(choices->mapToGlobal(choices->actionGeometry(list).center()));
        }
    });
    steps.start();
    const std::optional<QPoint> at = SettledCentre(overflow);
    ASSERT_TRUE(at && PointerClickAt(*at));
    EXPECT_TRUE(QTest::qWaitFor([&] { return left->ViewMode() == vmList; }, 10000)) << "reached step " << stage;
    EXPECT_NE(choices, nullptr) << "the view button's entry carries the view modes";
    steps.stop();
    if (popup->isVisible())
        popup->close();
}

// In the Trash, Ctrl+A with ".." focused selects every item and Del then acts
// on them (".." stands for the desktop, which cannot be deleted): the
// question to delete them for good comes, and yes empties the Trash.
TEST_F(KeysOnX, CtrlAThenDelInTheTrashDeletesTheSelectedItems)
{
    if (!ZMTest::RunCurrentTestOnX())
        return;
    RemoveTreeNoFollow(HomeTrashDir());
    // Only the sandbox's own Trash is listed: no other volume's items are selected.
    const std::optional<TMountEntry> sandboxVolume = MountOfPath(CurrentMounts(), ZMTest::SandboxRoot());
    ASSERT_TRUE(sandboxVolume.has_value());
    SetMountTableOverride(QList<TMountEntry>{*sandboxVolume});
    const auto restoreMounts = qScopeGuard([] { SetMountTableOverride(std::nullopt); });
    for (const char *name : {"t1.txt", "t2.txt"}) {
        ZMTest::WriteFile(FRight + name, name);
        ASSERT_TRUE(MoveToTrash(FRight + name));
    }
    auto window = StartWindow(FLeft, FRight);
    TFrame2 *left = window->Frame21();
    left->ChangePath(ItemIdList::Desktop().Appended(ItemIdList::RootItem(TItemRoot::Trash)), ItemIdList());
    TCommonFrmLVModel *model = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        model = left->Controler()->ModelInUse();
        return !left->IsRefreshing() && ZMTest::ListedRowOfFile(model, "t2.txt") >= 0;
    }, 10000));
    ASSERT_TRUE(ClickItem(left, "t1.txt"));
    ASSERT_TRUE(PressKeys({"Home", "ctrl+a"}));
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return model->Cells()->QueryUpDir(model->FocusedIndex) && SelectedNamesOf(left).size() == 2;
    }, 5000)) << SelectedNamesOf(left).join(u',').toStdString();

    ASSERT_TRUE(PressKeys({"Delete"}));
    QPointer<TfrmConfirmDialog> question = ZMTest::WaitForEngineQuestion(ZMTest::TimeLimit(10000));
    ASSERT_FALSE(question.isNull()) << "Del did nothing";
    EXPECT_TRUE(question->TextLabel()->text().contains(FRight + "t1.txt")) << question->TextLabel()->text().toStdString();
    QTest::mouseClick(question->Button(btYes), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return QDir(HomeTrashDir() + "files").isEmpty(); }, 10000));
}

// A volume's button in the drives view goes back to the last folder the pane
// showed on that volume, not to the volume's root.
TEST_F(KeysOnX, AVolumesButtonGoesBackToTheLastFolderShownOnIt)
{
    if (!ZMTest::RunCurrentTestOnX())
        return;
    const QString deep = FLeft + "sub";
    auto window = StartWindow(deep, FRight);
    TFrame2 *left = window->Frame21();
    const std::optional<TMountEntry> volume = MountOfPath(CurrentMounts(), deep);
    ASSERT_TRUE(volume.has_value());
    left->ChangePath(quint8(2)); // the computer: no folder of a volume
    ASSERT_TRUE(QTest::qWaitFor([&] { return left->ReturnIsPathVirtual() && !left->IsRefreshing(); }, 10000));

    ASSERT_TRUE(ClickThenKeys(left->SidePanels()->DrivesButton()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return left->SidePanels()->DrivesPaneOpen(); }, 5000));
    TZMspTBXButton *button = nullptr;
    for (TZMspTBXButton *b : left->SidePanels()->DrivePanel()->Buttons())
        if (!b->FBtnProperties.FullPIDL.IsNone() && WithEndSlash(PIDLToPath(b->FBtnProperties.FullPIDL)) == volume->MountPoint)
            button = b;
    ASSERT_NE(button, nullptr) << "no button of " << volume->MountPoint.toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return button->isVisible() && QApplication::widgetAt(button->mapToGlobal(button->rect().center())) == button; }, 5000));
    ASSERT_TRUE(ClickThenKeys(button));
    EXPECT_TRUE(QTest::qWaitFor([&] { return WithEndSlash(left->ReturnPath()) == WithEndSlash(deep) && !left->IsRefreshing(); }, 10000))
        << left->ReturnPath().toStdString();
}

// Ctrl+C and Ctrl+X with ".." focused and nothing selected take nothing to
// the clipboard and say so: their commands are disabled there, the keys are not.
TEST_F(KeysOnX, CopyAndCutKeysOnTheUpFolderAloneAskForASelection)
{
    if (!ZMTest::RunCurrentTestOnX())
        return;
    auto window = StartWindow(FLeft + "sub", FRight);
    TFrame2 *left = window->Frame21();
    TCommonFrmLVModel *model = left->Controler()->ModelInUse();
    // Home reaches "..", the first row.
    ASSERT_TRUE(PressKeys({"Home"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->GetFSItemFocused() && model->GetFSItemFocused()->IsUpDir; }, 5000));
    ASSERT_EQ(model->ReturnSelectionStats().NbShellItems, 0);
    ASSERT_FALSE(window->Action(TActionId::CopyItems)->isEnabled());
    QApplication::clipboard()->setText(QStringLiteral("before"));
    // The message box runs its own loop: read and closed from a timer.
    QStringList boxes;
    QTimer reader;
    reader.callOnTimeout([&] {
        if (auto *form = qobject_cast<TZMTaskDialogForm *>(QApplication::activeModalWidget())) {
            QStringList texts;
            for (QLabel *label : form->findChildren<QLabel *>())
                if (!label->text().isEmpty())
                    texts << label->text();
            boxes << texts.join(u'|');
            form->done(mrOk);
        }
    });
    reader.start(50);
    for (const char *key : {"ctrl+c", "ctrl+x"}) {
        SCOPED_TRACE(key);
        boxes.clear();
        ASSERT_TRUE(PressKeys({key}));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.isEmpty(); }, 10000)) << "no message";
        EXPECT_TRUE(boxes.first().contains(ZMText("ZMErrNoItemSelected"))) << boxes.first().toStdString();
        EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("before"));
    }
}

// A right-click on a volume's button of the drives panel offers what can be
// done with a volume: it opens, copies and shows its properties, but is not
// cut, deleted, linked beside itself or renamed as a folder; the computer
// folder's button offers no rename either.
TEST_F(KeysOnX, AVolumesButtonOffersOnlyWhatCanBeDoneWithAVolume)
{
    if (!ZMTest::RunCurrentTestOnX())
        return;
    auto window = StartWindow(FLeft, FRight);
    TFrame2 *left = window->Frame21();
    const std::optional<TMountEntry> volume = MountOfPath(CurrentMounts(), FLeft);
    ASSERT_TRUE(volume.has_value());
    ASSERT_TRUE(ClickThenKeys(left->SidePanels()->DrivesButton()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return left->SidePanels()->DrivesPaneOpen(); }, 5000));
    const auto buttonOf = [&](const ItemIdList &item) -> TZMspTBXButton * {
        for (TZMspTBXButton *b : left->SidePanels()->DrivePanel()->Buttons())
            if (b->FBtnProperties.FullPIDL == item)
                return b;
        return nullptr;
    };
    // The commands of the menu a right-click on the button opens (then closed).
    const auto offered = [&](TZMspTBXButton *button) {
        QStringList names;
        const QPoint at = button->mapToGlobal(button->rect().center());
        if (!QTest::qWaitFor([&] { return button->isVisible() && QApplication::widgetAt(at) == button; }, 5000)
            || !RunXdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                            QStringLiteral("click"), QStringLiteral("3")}))
            return names;
        QMenu *menu = nullptr;
        if (!QTest::qWaitFor([&] {
                menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
                return menu && menu->objectName() == QLatin1String("ZMShellContextMenu");
            }, 5000))
            return names;
        for (QAction *a : menu->actions())
            if (!a->objectName().isEmpty())
                names << a->objectName();
        // Closed, and its answer handed back to the panel (the menu then goes).
        const QPointer<QMenu> closing = menu;
        PressKeys({QStringLiteral("Escape")});
        QTest::qWaitFor([&] { return !QApplication::activePopupWidget() && closing.isNull(); }, 5000);
        return names;
    };
    TZMspTBXButton *drive = nullptr;
    for (TZMspTBXButton *b : left->SidePanels()->DrivePanel()->Buttons())
        if (!b->FBtnProperties.FullPIDL.IsNone() && WithEndSlash(PIDLToPath(b->FBtnProperties.FullPIDL)) == volume->MountPoint)
            drive = b;
    ASSERT_NE(drive, nullptr) << "no button of " << volume->MountPoint.toStdString();
    const QStringList onDrive = offered(drive);
    for (const char *name : {"cmd_open", "cmd_copy", "cmd_properties"})
        EXPECT_TRUE(onDrive.contains(QLatin1String(name))) << name << " in " << onDrive.join(u' ').toStdString();
    for (const char *name : {"cmd_cut", "cmd_delete", "cmd_link", "cmd_rename"})
        EXPECT_FALSE(onDrive.contains(QLatin1String(name))) << name << " in " << onDrive.join(u' ').toStdString();
    TZMspTBXButton *computer = buttonOf(ItemIdList::RootItem(TItemRoot::Computer));
    ASSERT_NE(computer, nullptr);
    const QStringList onComputer = offered(computer);
    EXPECT_TRUE(onComputer.contains(QLatin1String("cmd_open"))) << onComputer.join(u' ').toStdString();
    EXPECT_FALSE(onComputer.contains(QLatin1String("cmd_rename"))) << onComputer.join(u' ').toStdString();
}

// A double-click or the middle button on a pane's tab strip: on the empty
// part beside the "+" button it opens a tab on the folder and leaves the keys
// in the list; on a tab it closes that tab.
TEST_F(KeysOnX, ADoubleOrMiddleClickOnTheTabStripOpensOrClosesATab)
{
    if (!ZMTest::RunCurrentTestOnX())
        return;
    auto window = StartWindow(FLeft, FRight);
    TFrame2 *left = window->Frame21();
    QTabBar *bar = left->TabBar();
    QWidget *strip = bar->parentWidget();
    const auto *plus = strip->findChild<QWidget *>(QStringLiteral("SpTBXSpeedButton1"));
    ASSERT_TRUE(plus && strip->isVisible());
    ASSERT_EQ(bar->count(), 1);

    struct TCase
    {
        const char *Name;
        bool OnTab;   // else the empty part of the strip
        bool Middle;  // else a double-click of the left button
        int Tabs;     // after the gesture
    };
    const TCase cases[] = {
        {"double-click beside the + button", false, false, 2},
        {"middle button beside the + button", false, true, 3},
        {"double-click on the second tab", true, false, 2},
        {"middle button on the first tab", true, true, 1},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        const int before = bar->count();
        // The strip lays itself out anew with its tabs: the point is read
        // once the tab, or the empty part, is under it.
        const int tab = c.Middle ? 0 : 1;
        QPoint at;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            const bool laidOut = bar->tabRect(bar->count() - 1).right() < bar->width() && plus->x() > bar->geometry().right();
            if (!laidOut)
                return false;
            if (c.OnTab) {
                at = bar->mapToGlobal(bar->tabRect(tab).center());
                return QApplication::widgetAt(at) == bar && bar->tabAt(bar->mapFromGlobal(at)) == tab;
            }
            // The far end: the tabs' captions arrive later and widen them.
            at = strip->mapToGlobal(QPoint(strip->width() - 8, plus->geometry().center().y()));
            return QApplication::widgetAt(at) == strip;
        }, 5000)) << "the point is not on the strip where wanted";
        QStringList arguments{QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()), QStringLiteral("click")};
        if (!c.Middle)
            arguments << QStringLiteral("--repeat") << QStringLiteral("2") << QStringLiteral("--delay") << QStringLiteral("60");
        arguments << (c.Middle ? QStringLiteral("2") : QStringLiteral("1"));
        ASSERT_TRUE(RunXdotool(arguments));
        EXPECT_TRUE(QTest::qWaitFor([&] { return bar->count() == c.Tabs; }, 5000)) << "tabs: " << before << " -> " << bar->count();
        EXPECT_EQ(left->TabFolder()->Count(), bar->count());
        if (!c.OnTab) {
            EXPECT_EQ(left->TabFolder()->CurrentUsedByClient(), bar->count() - 1) << "the new tab is the active one";
            EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == ListOf(left); }, 3000))
                << "the list did not get the keys back";
        }
        EXPECT_EQ(WithEndSlash(left->ReturnPath()), WithEndSlash(FLeft));
    }
}

namespace {

QString NoEndSlash(QString path)
{
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path;
}

// The pointer on the tab of the strip, once the strip shows it there.
bool PlaceOfTab(const QTabBar *bar, int tab, QPoint &at)
{
    return QTest::qWaitFor([&] {
        if (tab >= bar->count())
            return false;
        at = bar->mapToGlobal(bar->tabRect(tab).center());
        return QApplication::widgetAt(at) == bar && bar->tabAt(bar->mapFromGlobal(at)) == tab;
    }, 5000);
}

// The entry of the tab menu (its caption's text key) chosen by the pointer
// on the menu that the right button opens on the tab. The menu holds its own
// event loop: the entry is clicked from a timer running in it.
bool ChooseFromTabMenu(QTabBar *bar, int tab, const char *captionKey)
{
    QPoint at;
    if (!PlaceOfTab(bar, tab, at))
        return false;
    const QString caption = ZMText(captionKey).remove(u'&');
    bool clicked = false;
    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu || !menu->isVisible())
            return;
        for (QAction *entry : menu->actions())
            if (QString(entry->text()).remove(u'&') == caption) {
                poll.stop();
                const QPoint p = menu->mapToGlobal(menu->actionGeometry(entry).center());
                clicked = RunXdotool({QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y()),
                                      QStringLiteral("click"), QStringLiteral("1")});
            }
    });
    poll.start();
    return RunXdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                       QStringLiteral("click"), QStringLiteral("3")})
           && QTest::qWaitFor([&] { return clicked && !QApplication::activePopupWidget(); }, 10000);
}

// FLeft's "arch.zip": alpha/sub2/deep.txt and alpha/top.txt.
bool MakeArchWithAlpha(const QString &folder)
{
    for (const char *name : {"alpha/sub2/deep.txt", "alpha/top.txt"})
        ZMTest::WriteFile(folder + "pack/" + name, name);
    QProcess zip;
    zip.setWorkingDirectory(folder + "pack");
    zip.start(QStringLiteral("zip"), {QStringLiteral("-qr"), folder + "arch.zip", "alpha"});
    return zip.waitForFinished(30000) && zip.exitStatus() == QProcess::NormalExit && zip.exitCode() == 0;
}

} // namespace

// "New page" from the menu of a tab other than the active one: the new tab,
// a copy of that tab, is the one the pane shows, and the pane's next folder
// goes into it, not into the tab it was made from.
TEST_F(KeysOnX, ANewPageFromAnotherTabsMenuShowsThatTabsFolder)
{
    if (!ZMTest::RunCurrentTestOnX())
        return;
    auto window = StartWindow(FLeft, FRight);
    TFrame2 *left = window->Frame21();
    QTabBar *bar = left->TabBar();
    const TTabFolder *tabs = left->TabFolder();
    // Tab 0 on FLeft, tab 1 (active) on its "sub".
    left->Tabs()->NewPageClick();
    left->ChangePath(FLeft + "sub/");
    ASSERT_TRUE(QTest::qWaitFor([&] { return WithEndSlash(left->ReturnPath()) == FLeft + "sub/" && !left->IsRefreshing(); }, 5000));
    ASSERT_EQ(tabs->Count(), 2);

    ASSERT_TRUE(ChooseFromTabMenu(bar, 0, "ZMTabNewPage"));
    ASSERT_EQ(tabs->Count(), 3);
    EXPECT_EQ(tabs->CurrentUsedByClient(), 2);
    EXPECT_EQ(bar->currentIndex(), 2);
    EXPECT_TRUE(QTest::qWaitFor([&] { return WithEndSlash(left->ReturnPath()) == FLeft && !left->IsRefreshing(); }, 5000))
        << "the pane shows " << left->ReturnPath().toStdString();

    // The user goes on in the new tab: into "sub" by the keys.
    ASSERT_TRUE(ClickItem(left, "sub"));
    ASSERT_TRUE(PressKeys({"Return"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return WithEndSlash(left->ReturnPath()) == FLeft + "sub/" && !left->IsRefreshing(); }, 5000));
    EXPECT_EQ(WithEndSlash(tabs->Item(2).Path), FLeft + "sub/");
    EXPECT_EQ(WithEndSlash(tabs->Item(0).Path), FLeft) << "the tab the page was made from keeps its folder";
    EXPECT_EQ(WithEndSlash(tabs->Item(1).Path), FLeft + "sub/");
}

// A tab locked inside an archive holds its place as a tab on disk does: going
// up out of the archive, or into one of its folders, opens a new active tab,
// and the locked tab shows the archive's folder again when it is back.
TEST_F(KeysOnX, ALockedTabInsideAnArchiveHoldsItsPlace)
{
    if (!ZMTest::RunCurrentTestOnX())
        return;
    ASSERT_TRUE(MakeArchWithAlpha(FLeft));
    const QString root = FLeft + "arch.zip";
    auto window = StartWindow(FLeft, FRight);
    TFrame2 *left = window->Frame21();
    QTabBar *bar = left->TabBar();
    const TTabFolder *tabs = left->TabFolder();
    const auto shows = [&](const QString &path) {
        return QTest::qWaitFor([&] { return NoEndSlash(left->ReturnPath()) == NoEndSlash(path) && !left->IsRefreshing(); }, 15000);
    };
    ASSERT_TRUE(ClickItem(left, "arch.zip"));
    ASSERT_TRUE(PressKeys({"ctrl+Next"}));
    ASSERT_TRUE(shows(root)) << left->ReturnPath().toStdString();
    ASSERT_TRUE(ChooseFromTabMenu(bar, 0, "ZMTabToggleLock"));
    ASSERT_TRUE(tabs->Item(0).Lock);
    const QString caption = tabs->Item(0).DisplayName;

    struct TCase
    {
        const char *Name;
        const char *Item; // focused before the key; none: the key alone
        const char *Key;
        QString Then;     // where the new tab is
    };
    const TCase cases[] = {
        {"Backspace out of the archive", nullptr, "BackSpace", FLeft},
        {"Enter on a folder of the archive", "alpha", "Return", root + "/alpha"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        const int before = tabs->Count();
        if (c.Item)
            ASSERT_TRUE(ClickItem(left, c.Item));
        else
            ASSERT_TRUE(ClickItem(left, "alpha")); // the keys in the list
        ASSERT_TRUE(PressKeys({c.Key}));
        ASSERT_TRUE(shows(c.Then)) << left->ReturnPath().toStdString();
        ASSERT_EQ(tabs->Count(), before + 1) << "a new tab for the new place";
        EXPECT_EQ(tabs->CurrentUsedByClient(), before);
        EXPECT_FALSE(tabs->Item(before).Lock);
        EXPECT_EQ(NoEndSlash(tabs->Item(0).Path), root) << "the locked tab keeps its place";
        EXPECT_EQ(tabs->Item(0).DisplayName, caption);
        EXPECT_TRUE(tabs->Item(0).Lock);
        // The new tab closed by its key: the locked tab is shown again, on
        // the archive's folder.
        ASSERT_TRUE(PressKeys({"ctrl+w"}));
        ASSERT_TRUE(shows(root)) << left->ReturnPath().toStdString();
        EXPECT_EQ(tabs->Count(), before);
        EXPECT_EQ(tabs->CurrentUsedByClient(), 0);
        EXPECT_TRUE(tabs->Item(0).Lock);
    }
}

// A tab on a virtual folder is named in the language chosen, and saved so;
// a caption the user gave stays as typed.
TEST_F(KeysOnX, ATabOnAVirtualFolderTakesTheNameOfTheLanguageChosen)
{
    if (!ZMTest::RunCurrentTestOnX())
        return;
    const QString folder = ZMTest::NewTempFolder("lang");
    ZMTest::WriteFile(folder + "test.lng", "[Language]\nID=1031\nName=Testisch\n[Texts]\nZMShellTrash=Papierkorb\n");
    TZMLanguageTable::Instance().RegisterLanguageFiles(folder);
    const auto english = qScopeGuard([] { TZMLanguageTable::Instance().SelectLanguage(0); });
    auto window = StartWindow(FLeft, FRight);
    TFrame2 *left = window->Frame21();
    QTabBar *bar = left->TabBar();
    TTabFolder *tabs = left->TabFolder();
    // Tab 1 on the Trash with a caption of the user's, tab 2 (active) on it too.
    for (int tab : {1, 2}) {
        left->Tabs()->NewPageClick();
        left->ChangePath(ItemIdList::RootItem(TItemRoot::Trash), ItemIdList());
        ASSERT_TRUE(QTest::qWaitFor([&] { return tabs->Count() == tab + 1 && left->ReturnIsPathVirtual() && !left->IsRefreshing(); }, 5000));
    }
    tabs->RenameTab(1, QStringLiteral("Bin & more"));
    ASSERT_EQ(bar->tabText(2), ZMText("ZMShellTrash"));

    ASSERT_TRUE(ChooseLanguage(window.get(), 1031));
    EXPECT_EQ(bar->tabText(2), QStringLiteral("Papierkorb"));
    EXPECT_EQ(bar->tabText(1), QStringLiteral("Bin && more"));
    EXPECT_EQ(bar->tabText(0), QFileInfo(FLeft.chopped(1)).fileName());
    window.reset();
    TZMIniFile ini(SettingsFilePath);
    EXPECT_EQ(ini.ReadString(QStringLiteral("TabFolder1"), QStringLiteral("Alias2"), QString()), QStringLiteral("Papierkorb"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("TabFolder1"), QStringLiteral("Alias1"), QString()), QStringLiteral("Bin && more"));
}

// The progress window of a paste is a window of its own in the window
// system's terms (no owner: its own taskbar entry), the question it asks is
// owned by it.
TEST_F(KeysOnX, AnOperationsProgressIsItsOwnWindowAndOwnsItsQuestionOnX)
{
    if (!ZMTest::RunCurrentTestOnX())
        return;
    ZMTest::WriteFile(FRight + "file.txt", "already here");
    auto window = StartWindow(FLeft, FRight);
    QPointer<TfrmConfirmDialog> question = PasteOntoAFileOfTheSameName(window.get());
    ASSERT_FALSE(question.isNull());
    QWidget *progress = question->parentWidget() ? question->parentWidget()->window() : nullptr;
    ASSERT_TRUE(qobject_cast<TfrmFileOpProgr *>(progress));
    EXPECT_EQ(OwnerOnX(progress), WId(0));
    EXPECT_EQ(OwnerOnX(question), progress->winId());
    question->Button(btCancel)->click();
    ASSERT_TRUE(QTest::qWaitFor([] { return ZMTest::OpenEngineQuestion() == nullptr; }, 5000));
    EXPECT_EQ(ZMTest::ReadFile(FRight + "file.txt"), "already here");
}

// Under a window manager the progress window stays on the screen while the
// main window is minimised, and once the main window is back and clicked,
// the progress window is above it, not buried.
TEST_F(KeysOnX, AnOperationsProgressStaysWhenTheMainWindowIsMinimisedAndIsNotBuriedByIt)
{
    if (!ZMTest::RunCurrentTestOnX())
        return;
    ZMTest::TWindowManager manager;
    if (!manager.Installed())
        GTEST_SKIP() << "needs a window manager (openbox)";
    ASSERT_TRUE(manager.Started());
    ASSERT_TRUE(QTest::qWaitFor([] { return XProperty(0, "_NET_SUPPORTING_WM_CHECK").contains("window id"); }, 20000))
        << "the window manager never started";

    ZMTest::WriteFile(FRight + "file.txt", "already here");
    auto window = StartWindow(FLeft, FRight);
    // The collision question holds the operation, and its window, open.
    QPointer<TfrmConfirmDialog> question = PasteOntoAFileOfTheSameName(window.get());
    ASSERT_FALSE(question.isNull());
    // Whatever fails, the operation ends with the test (a running one's window refuses to close).
    const auto cancel = qScopeGuard([&] {
        if (question)
            question->Button(btCancel)->click();
    });
    QPointer<QWidget> progress = question->parentWidget() ? question->parentWidget()->window() : nullptr;
    ASSERT_TRUE(qobject_cast<TfrmFileOpProgr *>(progress.data()));
    const auto hidden = [](const QWidget *w) { return XProperty(w->winId(), "_NET_WM_STATE").contains("_NET_WM_STATE_HIDDEN"); };

    ASSERT_TRUE(RunXdotool({QStringLiteral("windowminimize"), QString::number(window->winId())}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return hidden(window.get()); }, 10000)) << "the main window was not minimised";
    // (The window manager minimises a window's transients in the same turn.)
    EXPECT_FALSE(hidden(progress)) << "the progress window went with the main window";
    EXPECT_FALSE(progress->isMinimized());

    // Back from the taskbar, then a click into it: the window manager raises and activates it.
    window->RestoreMainWindow(QString());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !hidden(window.get()); }, 10000)) << "the main window did not come back";
    ASSERT_TRUE(ClickThenKeys(window->Frame21()->Views()->CurrentListView()->viewport()));
    const auto stacked = [] { return XProperty(0, "_NET_CLIENT_LIST_STACKING"); }; // "... # 0x.., 0x.." bottom to top
    const auto place = [&](const QWidget *w) {
        const QString list = stacked();
        return list.mid(list.indexOf(u'#') + 1).remove(u' ').trimmed().split(u',').indexOf(QStringLiteral("0x%1").arg(w->winId(), 0, 16));
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return place(progress) > place(window.get()) && place(window.get()) >= 0; }, 10000))
        << "buried under the main window: " << qPrintable(stacked());
}

// In every view mode no info tip shows while the list scrolls, whether its
// scroll thumb is held or its wheel turns: neither the tip of the item the
// pointer rests on nor the one the "Show infotip" command asks for. Once the
// list is still, both show again.
TEST_F(KeysOnX, NoInfoTipShowsWhileTheListScrollsInAnyViewMode)
{
    if (!ZMTest::RunCurrentTestOnX())
        return;
    WriteRows(FRight, 600);
    auto window = StartWindow(FLeft, FRight);
    ZMSettings::AutoShowInfotip = true;
    TFrame2 *right = window->Frame22();
    QAction *showTip = window->Action(TActionId::ShowTooltip);
    const auto tipShown = [&] { return right->InfoTips()->InfoTip() && right->InfoTips()->InfoTip()->isVisible(); };
    for (const TLVViewMode mode : {vmList, vmIcon, vmThumbs}) {
        SCOPED_TRACE(int(mode));
        right->SetViewMode(mode);
        QAbstractItemView *list = ListOf(right);
        // The list flows sideways in columns; the other modes scroll down.
        QScrollBar *bar = mode == vmList ? list->horizontalScrollBar() : list->verticalScrollBar();
        ASSERT_TRUE(QTest::qWaitFor([&] { return bar->isVisible() && bar->maximum() > 0; }, 5000));
        ASSERT_TRUE(ClickItem(right, QStringLiteral("r001.txt")));
        right->InfoTips()->HideInfoTip();

        // The thumb held and dragged along: the command shows nothing.
        // The thumb is read once the view has its layout for the mode (its
        // bar the same size in three readings in a row).
        QPoint grip;
        QRect last;
        int lastMaximum = -1, same = 0;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            bar->setValue(0);
            const QRect now(bar->mapToGlobal(QPoint(0, 0)), bar->size());
            same = now == last && bar->maximum() == lastMaximum ? same + 1 : 0;
            last = now;
            lastMaximum = bar->maximum();
            grip = ThumbOf(bar);
            return same >= 2 && QApplication::widgetAt(grip) == bar;
        }, 5000));
        const QPoint along = grip + (mode == vmList ? QPoint(bar->width() / 3, 0) : QPoint(0, bar->height() / 3));
        ASSERT_TRUE(RunXdotool({QStringLiteral("mousemove"), QString::number(grip.x()), QString::number(grip.y()),
                                QStringLiteral("mousedown"), QStringLiteral("1")}));
        ASSERT_TRUE(QTest::qWaitFor([&] { return right->ListviewIsScrolling(); }, 5000)) << "a held thumb is no scroll";
        ASSERT_TRUE(MovePointerTo(along));
        ASSERT_TRUE(QTest::qWaitFor([&] { return bar->value() > 0; }, 5000));
        showTip->trigger();
        EXPECT_FALSE(tipShown()) << "a tip showed while the thumb was held";
        ASSERT_TRUE(RunXdotool({QStringLiteral("mouseup"), QStringLiteral("1")}));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !right->ListviewIsScrolling(); }, 5000));
        showTip->trigger();
        EXPECT_TRUE(QTest::qWaitFor(tipShown, 5000)) << "no tip once the thumb was let go";
        right->InfoTips()->HideInfoTip();

        // The pointer resting on an item while the wheel turns: no tip, from
        // the pointer or from the command, until the wheel is still.
        bar->setValue(0);
        QPoint at;
        ASSERT_TRUE(PlaceOfItem(right, 3, at));
        ASSERT_TRUE(MovePointerTo(at));
        QProcess wheel;
        wheel.start(QStringLiteral("xdotool"), {QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("25"),
                                                QStringLiteral("--delay"), QStringLiteral("60"), QStringLiteral("5")});
        // A tip that comes while the list scrolls is the fault. On a loaded
        // machine the wheel's turns may come far enough apart for the list to
        // be still in between, and a tip may rightly come then: it counts
        // only when it appears while the list scrolls.
        bool sawScrolling = false, tipWhileScrolling = false, tipBefore = tipShown();
        ASSERT_TRUE(QTest::qWaitFor([&] {
            const bool scrolling = right->ListviewIsScrolling(), tip = tipShown();
            if (scrolling) {
                if (!sawScrolling)
                    showTip->trigger();
                sawScrolling = true;
                tipWhileScrolling = tipWhileScrolling || (tip && !tipBefore);
            }
            tipBefore = tip;
            return wheel.state() == QProcess::NotRunning;
        }, 30000));
        EXPECT_EQ(wheel.exitCode(), 0);
        EXPECT_TRUE(sawScrolling) << "the turning wheel was no scroll";
        EXPECT_FALSE(tipWhileScrolling) << "a tip showed while the wheel turned";
        EXPECT_GT(bar->value(), 0) << "the wheel did not scroll the list";
        ASSERT_TRUE(QTest::qWaitFor([&] { return !right->ListviewIsScrolling(); }, 5000));
        // Still again, the pointer's small move brings the tip of the item under it.
        ASSERT_TRUE(MovePointerTo(at + QPoint(1, 1)));
        EXPECT_TRUE(QTest::qWaitFor(tipShown, 5000)) << "no tip once the wheel was still";
        right->InfoTips()->HideInfoTip();
    }
}

// Selection -> Filter selection of the ribbon, answered from the keyboard:
// Enter in the mask box is the dialog's OK, also when the box shows a mask
// of its history, whole and chosen, as the second use of the dialog does.
TEST_F(KeysOnX, EnterInTheSelectionMaskAcceptsTheRememberedMask)
{
    if (!ZMTest::RunCurrentTestOnX())
        return;
    ZMTest::WriteFile(FLeft + "b.log", "b");
    ZMTest::WriteFile(FLeft + "c.log", "c");
    auto window = StartWindow(FLeft, FRight);
    TFrame2 *left = window->Frame21();
    ASSERT_TRUE(ClickItem(left, "file.txt"));

    QTabBar *tabs = window->RibbonMenus()->Ribbon()->Tabs();
    // The tab's buttons are made when it first shows.
    const auto filterButton = [&]() -> QToolButton * {
        for (QToolButton *button : window->RibbonMenus()->Ribbon()->TabToolBar(3)->findChildren<QToolButton *>())
            if (button->defaultAction() == window->Action(TActionId::FilterSelection) && button->isVisible())
                return button;
        return nullptr;
    };
    const auto clickAt = [](const QPoint &at) {
        return RunXdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                           QStringLiteral("click"), QStringLiteral("1")});
    };
    // The Selection tab, then its button, by the pointer; the dialog that opens.
    const auto openDialog = [&]() -> TfrmFilterSettings * {
        if (!clickAt(tabs->mapToGlobal(tabs->tabRect(2).center()))
            || !QTest::qWaitFor([&] { return filterButton() != nullptr; }, 5000)
            || !clickAt(filterButton()->mapToGlobal(filterButton()->rect().center())))
            return nullptr;
        TfrmFilterSettings *dialog = nullptr;
        const bool shown = QTest::qWaitFor([&] {
            dialog = window->findChild<TfrmFilterSettings *>();
            return dialog && dialog->isVisible() && dialog->isActiveWindow()
                   && dialog->TntEdFilterName->hasFocus();
        }, 10000);
        return shown ? dialog : nullptr;
    };

    // First use: the mask typed over what the box shows, then Enter.
    TfrmFilterSettings *dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(PressKeys({"ctrl+a"}));
    ASSERT_TRUE(RunXdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("50"), QStringLiteral("b.log")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->TntEdFilterName->currentText() == QLatin1String("b.log"); }, 5000));
    ASSERT_TRUE(PressKeys({"Return"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->isVisible(); }, 5000)) << "Enter left the dialog open";
    EXPECT_TRUE(QTest::qWaitFor([&] { return SelectedNamesOf(left) == QStringList({"b.log", "file.txt"}); }, 5000))
        << SelectedNamesOf(left).join(u',').toStdString();

    // Second use: the box offers the mask of the first, chosen whole; one
    // Enter takes it.
    window->Action(TActionId::DeselAll)->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return SelectedNamesOf(left).isEmpty(); }, 5000));
    dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_EQ(dialog->TntEdFilterName->currentText(), QLatin1String("b.log"));
    ASSERT_TRUE(PressKeys({"Return"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog->isVisible(); }, 5000)) << "the first Enter was lost";
    EXPECT_TRUE(QTest::qWaitFor([&] { return SelectedNamesOf(left) == QStringList({"b.log"}); }, 5000))
        << SelectedNamesOf(left).join(u',').toStdString();
    if (dialog->isVisible())
        dialog->reject();
}

// Home -> Unarchive of the ribbon, answered from the keyboard: the mask box
// reached by Tab shows its entry "*.*" chosen whole, and Enter there starts
// the extraction as OK does.
TEST_F(KeysOnX, EnterInTheUnarchiveMaskExtracts)
{
    if (!ZMTest::RunCurrentTestOnX())
        return;
    ASSERT_TRUE(PackZip(FLeft + "pack.zip", "inner.txt", "inner"));
    auto window = StartWindow(FLeft, FRight);
    ASSERT_TRUE(ClickItem(window->Frame21(), "pack.zip"));
    QToolButton *unarchive = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        unarchive = window->findChild<QToolButton *>(QStringLiteral("ribactUnArchive"));
        return unarchive && unarchive->isVisible() && unarchive->isEnabled();
    }, 5000));
    const QPoint at = unarchive->mapToGlobal(unarchive->rect().center());
    ASSERT_TRUE(RunXdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                            QStringLiteral("click"), QStringLiteral("1")}));
    // The dialog deletes itself once closed.
    QPointer<TformExtractArchive> dialog;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        dialog = window->findChild<TformExtractArchive *>();
        return dialog && dialog->isVisible() && dialog->isActiveWindow();
    }, 10000));
    auto *mask = dialog->findChild<QComboBox *>(QStringLiteral("cboFilter"));
    ASSERT_NE(mask, nullptr);
    for (int tab = 0; tab < 6 && !mask->hasFocus(); ++tab) {
        ASSERT_TRUE(PressKeys({"Tab"}));
        QTest::qWaitFor([&] { return mask->hasFocus(); }, 1000);
    }
    ASSERT_TRUE(mask->hasFocus()) << QApplication::focusWidget();
    ASSERT_EQ(mask->currentText(), QLatin1String("*.*"));
    ASSERT_TRUE(PressKeys({"Return"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog || !dialog->isVisible(); }, 5000)) << "Enter left the dialog open";
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(FRight + "inner.txt"); }, 20000));
    if (dialog && dialog->isVisible())
        dialog->reject();
    CloseDesktopAlert();
}

namespace {

// The ribbon's button of that name clicked, once it shows and is enabled.
bool ClickRibbonButton(TfrmMainGui *window, const char *name)
{
    QToolButton *button = nullptr;
    const bool shown = QTest::qWaitFor([&] {
        button = window->findChild<QToolButton *>(QLatin1String(name));
        return button && button->isVisible() && button->isEnabled();
    }, 5000);
    return shown && ClickThenKeys(button);
}

// The dialog of the class once it shows with its destination holding the keys.
QDialog *DialogWithDestinationFocused(const char *className)
{
    QDialog *dialog = nullptr;
    const bool focused = QTest::qWaitFor([&] {
        for (QWidget *top : QApplication::topLevelWidgets())
            if (top->inherits(className) && top->isVisible())
                dialog = qobject_cast<QDialog *>(top);
        // What a window manager does for a new window (this X server has none).
        if (dialog && !dialog->isActiveWindow())
            dialog->activateWindow();
        // The keys go to the dialog once its destination has them.
        return dialog && dialog->isActiveWindow() && qobject_cast<QComboBox *>(QApplication::focusWidget());
    }, 10000);
    return focused ? dialog : nullptr;
}

} // namespace

// Enter typed in a dialog's destination while the list of proposed folders
// shows under it runs the dialog as OK does, the proposal typed ahead taken:
// the list used to keep the key and the dialog stayed open.
TEST_F(KeysOnX, EnterInADestinationShowingItsProposalsRunsTheDialog)
{
    if (!ZMTest::RunCurrentTestOnX())
        return;
    ZMTest::WriteFile(FLeft + "sent.txt", "s");
    ASSERT_TRUE(PackZip(FLeft + "pack.zip", "inner.txt", "inner"));
    ASSERT_TRUE(QDir().mkpath(FRight + "target"));
    auto window = StartWindow(FLeft, FRight);
    const auto ribbonButton = [&](const char *name) { return ClickRibbonButton(window.get(), name); };
    const auto shownDialog = [](const char *className) { return DialogWithDestinationFocused(className); };
    struct Row {
        const char *what;
        const char *item;
        const char *button;
        const char *dialogClass;
        QString result;
    };
    const Row rows[] = {
        {"Copy to", "sent.txt", "ribActCopyToOtherList", "TformFileOp", FRight + "target/sent.txt"},
        {"Unarchive", "pack.zip", "ribactUnArchive", "TformExtractArchive", FRight + "target/inner.txt"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_TRUE(ClickItem(window->Frame21(), row.item));
        ASSERT_TRUE(ribbonButton(row.button));
        QPointer<QDialog> dialog = shownDialog(row.dialogClass);
        ASSERT_TRUE(dialog) << QApplication::activeWindow() << QApplication::focusWidget();
        auto *destination = qobject_cast<QComboBox *>(QApplication::focusWidget());
        ASSERT_TRUE(destination && destination->lineEdit() && destination->lineEdit()->completer()) << QApplication::focusWidget();
        QAbstractItemView *proposals = destination->lineEdit()->completer()->popup();
        // The folder typed but its last letters: the list proposes it whole.
        ASSERT_TRUE(PressKeys({"ctrl+a"}));
        ASSERT_TRUE(RunXdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("50"), FRight + "targ"}));
        ASSERT_TRUE(QTest::qWaitFor([&] { return proposals->isVisible(); }, 5000));
        ASSERT_TRUE(PressKeys({"Return"}));
        EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(row.result); }, 20000)) << destination->currentText().toStdString();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog || !dialog->isVisible(); }, 5000)) << "Enter left the dialog open";
        if (dialog && dialog->isVisible())
            dialog->reject();
        CloseDesktopAlert();
    }
}

// The recent destinations' drop-down lights the row under the pointer, as
// the X server shows it, and the light follows the pointer from row to row.
TEST_F(KeysOnX, TheRecentDestinationsListLightsTheRowUnderThePointer)
{
    if (!ZMTest::RunCurrentTestOnX())
        return;
    ASSERT_TRUE(QDir().mkpath(FRight + "one") && QDir().mkpath(FRight + "two"));
    {
        TZMIniFile ini(SettingsFilePath);
        ZMRecentDestinations::Write(ini, {FRight + "one", FRight + "two"});
        ini.UpdateFile();
    }
    auto window = StartWindow(FLeft, FRight);
    ASSERT_TRUE(ClickItem(window->Frame21(), "file.txt"));
    ASSERT_TRUE(ClickRibbonButton(window.get(), "ribActCopyToOtherList"));
    QPointer<QDialog> dialog = DialogWithDestinationFocused("TformFileOp");
    ASSERT_TRUE(dialog);
    const auto closeDialog = qScopeGuard([&] {
        if (dialog)
            dialog->reject();
    });
    auto *destination = qobject_cast<TZMPathHistoryCombo *>(QApplication::focusWidget());
    ASSERT_TRUE(destination) << QApplication::focusWidget();
    const QPoint arrow = destination->mapToGlobal(QPoint(destination->width() - 6, destination->height() / 2));
    ASSERT_TRUE(RunXdotool({QStringLiteral("mousemove"), QString::number(arrow.x()), QString::number(arrow.y()),
                            QStringLiteral("click"), QStringLiteral("1")}));
    TMyFormSpComboList *list = destination->PathList();
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->isVisible(); }, 5000));
    QListWidget *box = list->ListBox();
    ASSERT_EQ(box->count(), 2);
    // A row's background on the screen, read near its right end (its text
    // starts at the left).
    const auto rowPoint = [&](int row, int fromRight) {
        const QRect rect = box->visualItemRect(box->item(row));
        return box->viewport()->mapToGlobal(QPoint(rect.right() - fromRight, rect.center().y()));
    };
    const auto shown = [&](int row) {
        const QPoint at = rowPoint(row, 3);
        return QGuiApplication::primaryScreen()->grabWindow(0, at.x(), at.y(), 1, 1).toImage().pixelColor(0, 0);
    };
    // A row is lit when its background went a good part of the way from the
    // list's towards the application's highlight colour (the current row's
    // own faint marking does not count).
    const QColor plain = box->viewport()->palette().color(QPalette::Base);
    const QColor highlight = QApplication::palette().color(QPalette::Active, QPalette::Highlight);
    const auto distance = [](const QColor &a, const QColor &b) {
        return std::hypot(a.red() - b.red(), a.green() - b.green(), a.blue() - b.blue());
    };
    const auto lit = [&](int row) { return distance(shown(row), highlight) < 0.8 * distance(plain, highlight); };
    const auto litRow = [&] {
        const bool first = lit(0), second = lit(1);
        return first == second ? (first ? 2 : -1) : (first ? 0 : 1);
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return litRow() == -1; }, 5000))
        << "no row is lit while the pointer is on the arrow: " << qPrintable(shown(0).name()) << " "
        << qPrintable(shown(1).name());
    for (const int row : {0, 1, 0}) {
        SCOPED_TRACE(row);
        const QPoint at = rowPoint(row, box->viewport()->width() / 2);
        ASSERT_TRUE(RunXdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())}));
        EXPECT_TRUE(QTest::qWaitFor([&] { return litRow() == row; }, 5000))
            << "shown: " << qPrintable(shown(0).name()) << " " << qPrintable(shown(1).name()) << ", plain "
            << qPrintable(plain.name());
    }
    EXPECT_EQ(list->ItemIndex(), -1) << "the light picks nothing";
    list->hide();
}

// A click on a tab of a pane's strip, or on an item of its Thumb Flow, gives
// that pane's list the keys: Del then sends the pane's focused file to the
// Trash, not the file the other pane had the keys on before the click.
TEST_F(KeysOnX, AClickOnAPanesTabOrThumbFlowGivesItTheKeys)
{
    if (!ZMTest::RunCurrentTestOnX())
        return;
    for (const char *name : {"a.txt", "b.txt", "c.txt", "sub/d.txt"})
        ZMTest::WriteFile(FLeft + name, name);
    ZMTest::WriteFile(FRight + "stays.txt", "s");
    auto window = StartWindow(FLeft, FRight);
    TFrame2 *left = window->Frame21();
    const auto clickAt = [](QPoint global) {
        return RunXdotool({QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y()),
                           QStringLiteral("click"), QStringLiteral("1")});
    };
    // The first tab keeps the folder with c.txt focused; a second one shows sub.
    QTabBar *bar = left->TabBar();
    const auto firstTab = [&] {
        if (!left->Controler()->ModelInUse()->SetFocusedByFileName("c.txt"))
            return false;
        left->Tabs()->NewPageClick();
        left->ChangePath(FLeft + "sub/");
        QPoint at;
        return QTest::qWaitFor([&] { return WithEndSlash(left->ReturnPath()) == FLeft + "sub/" && !left->IsRefreshing(); }, 5000)
               && bar->count() == 2 && QTest::qWaitFor([&] {
                   at = bar->mapToGlobal(bar->tabRect(0).center());
                   return QApplication::widgetAt(at) == bar && bar->tabAt(bar->mapFromGlobal(at)) == 0;
               }, 5000)
               && clickAt(at) && QTest::qWaitFor([&] { return WithEndSlash(left->ReturnPath()) == FLeft && !left->IsRefreshing(); }, 5000);
    };
    // b.txt picked where it stands in the row.
    const auto itemOfTheFlow = [&] {
        left->AltView()->ShowThumbFlow();
        auto *flow = qobject_cast<TfrmLVAlterCoverFlow *>(left->AltView()->AlternativeFrmLV());
        TCommonFrmLVModel *model = left->Controler()->ModelInUse();
        const int picked = ZMTest::ListedRowOfFile(model, "b.txt");
        if (!flow || picked < 0)
            return false;
        TFlyingCow *fc = flow->Renderer();
        QPoint at(-1, -1);
        const bool found = QTest::qWaitFor([&] {
            if (fc->Count() != model->Count() || !flow->Surface()->isVisible())
                return false;
            for (int y = 0; y < flow->Surface()->height() && at.x() < 0; y += 3)
                for (int x = 0; x < flow->Surface()->width() && at.x() < 0; x += 3) {
                    fc->SetMousePos({x, y});
                    if (fc->ItemUnderMouse() == picked - flow->WindowStart())
                        at = {x, y};
                }
            return at.x() >= 0;
        }, 5000);
        return found && clickAt(flow->Surface()->mapToGlobal(at))
               && QTest::qWaitFor([&] { return model->FocusedIndex == picked; }, 5000);
    };
    struct Row {
        const char *what;
        std::function<bool()> click;
        const char *binned;
    };
    const Row rows[] = {
        {"an item of the Thumb Flow", itemOfTheFlow, "b.txt"},
        {"a tab of the strip", firstTab, "c.txt"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        // The keys in the other pane first, on its file.
        ASSERT_TRUE(ClickItem(window->Frame22(), "stays.txt"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->FrmLVFocused() == window->Frame22(); }, 5000));
        ASSERT_TRUE(row.click());
        ASSERT_EQ(left->FocusedItem() ? left->FocusedItem()->DisplayName : QString(), QLatin1String(row.binned));
        ASSERT_TRUE(PressKeys({"Delete"}));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !QFile::exists(FLeft + row.binned); }, 8000)) << "the pane's file is binned";
        // Gone from the pane's list too, the other files still in it.
        const auto listed = [&](const char *name) { return ZMTest::ListedRowOfFile(left->Controler()->ModelInUse(), name) >= 0; };
        EXPECT_TRUE(QTest::qWaitFor([&] { return !listed(row.binned); }, 8000)) << "the pane still lists it";
        EXPECT_TRUE(listed("a.txt"));
        EXPECT_TRUE(QFile::exists(FRight + "stays.txt"));
        CloseDesktopAlert();
    }
    EXPECT_TRUE(QFile::exists(FLeft + "a.txt"));
}

// Enter on a file of a server pane: asked first, the file is downloaded into
// a temporary folder and opened there with its application, as a file of an
// archive is.
TEST_F(KeysOnX, EnterOnAServersFileDownloadsItAndOpensIt)
{
    if (!ZMTest::RunCurrentTestOnX())
        return;
    // The text files' application copies what it is given to opened.txt.
    const QString opened = FLeft + "opened.txt";
    ZMTest::WriteFile(qEnvironmentVariable("XDG_DATA_HOME") + "/applications/zm-copier.desktop",
                      ("[Desktop Entry]\nType=Application\nName=Copier\nExec=cp %f " + opened
                       + "\nMimeType=text/plain;\n").toUtf8());
    ZMTest::WriteFile(qEnvironmentVariable("XDG_CONFIG_HOME") + "/mimeapps.list",
                      "[Default Applications]\ntext/plain=zm-copier.desktop\n");
    const QString root = ZMTest::NewTempFolder(QStringLiteral("enterftp"));
    ZMTest::WriteFile(root + QStringLiteral("remote.txt"), "on the server");
    ZMFTPKit::TPyFtpd server(root);
    ASSERT_TRUE(server.Running());
    auto window = StartWindowOnServer(server);
    TFrame2 *right = window->Frame22();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !right->IsRefreshing() && right->Controler()->ModelInUse()->Count() >= 2; }, 10000));
    ASSERT_TRUE(ClickItem(right, "remote.txt"));

    QStringList question;
    AnswerNextModal(6, &question); // "extracted to a temporary folder ... continue?": Yes
    ASSERT_TRUE(PressKeys({"Return"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !question.isEmpty(); }, 10000)) << "Enter asks first";
    EXPECT_TRUE(question.join(u'\n').contains(ZMText("ZMArcConfirmRunItem"))) << question.join(u'|').toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return ZMTest::ReadFile(opened) == "on the server"; }, 20000))
        << "the file's application gets the downloaded file";
    EXPECT_FALSE(QFile::exists(FLeft + "remote.txt")) << "nothing lands in the other pane";
    CloseDesktopAlert();
}

// F4 opens a file in the editor set for its name's mask; Shift+F4 in the
// default editor, as the keys arrive from the keyboard.
TEST_F(KeysOnX, ShiftF4EditsWithTheDefaultEditorAndF4WithTheMasksOne)
{
    if (!ZMTest::RunCurrentTestOnX())
        return;
    // Each editor writes its name and what it was given as one line of the log.
    const QString tools = ZMTest::NewTempFolder(QStringLiteral("editors"));
    const QString log = tools + "log.txt";
    for (const char *name : {"default", "masked"}) {
        const QString script = tools + name + ".sh";
        ZMTest::WriteFile(script, QStringLiteral("#!/bin/sh\necho \"%1 $*\" >> '%2'\n").arg(QLatin1String(name), log).toUtf8());
        ASSERT_TRUE(QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    ZMTest::WriteFile(SettingsFilePath,
                      ("[Editors]\nDefault=" + tools + "default.sh\n1=*.txt;*.log|" + tools + "masked.sh -n %1\n").toUtf8());
    LoadSettings(SettingsFilePath);
    auto window = StartWindow(FLeft, FRight);
    const QString file = FLeft + "file.txt";
    const auto logLines = [&] { return QString::fromUtf8(ZMTest::ReadFile(log)).split(u'\n', Qt::SkipEmptyParts); };

    ASSERT_TRUE(ClickItem(window->Frame21(), "file.txt"));
    ASSERT_TRUE(PressKeys({"F4"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return logLines().size() >= 1; }, 10000)) << "F4 starts an editor";
    ASSERT_TRUE(PressKeys({"shift+F4"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return logLines().size() >= 2; }, 10000)) << "Shift+F4 starts an editor";
    EXPECT_EQ(logLines().join(u'\n').toStdString(), ("masked -n " + file + "\ndefault " + file).toStdString());
}

namespace {

// A point on a roll panel's header bar, left of its glyph button.
QPoint OnTheBar(const TRollPanel *panel)
{
    const TMLPanel *bar = panel->PanelHeader;
    return bar->mapToGlobal(QPoint(bar->width() / 4, bar->height() / 2));
}

// The pointer there and as many clicks as asked, as the mouse makes them.
bool ClickAt(QPoint at, int clicks = 1)
{
    return RunXdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"),
                       QStringLiteral("--repeat"), QString::number(clicks), QStringLiteral("--delay"), QStringLiteral("80"),
                       QStringLiteral("1")});
}

// True once the widget's height stays the same over a few turns of the event
// loop (a resized window hears of its size from the X server a moment later).
bool HeightSettled(const QWidget *widget)
{
    int last = -1, unchanged = 0;
    return QTest::qWaitFor([&] {
        unchanged = widget->height() == last ? unchanged + 1 : 0;
        last = widget->height();
        return unchanged >= 5;
    }, 5000);
}

} // namespace

// The operation dialog's "Details" bar rolls the details up and the dialog
// shrinks by what they gave up, the other groups keeping their heights;
// one double click on the bar or on its glyph rolls once; closed rolled up,
// the dialog opens again at the size it was left at.
TEST_F(KeysOnX, TheDetailsBarRollsTheOperationDialogWithItOncePerClick)
{
    if (!ZMTest::RunCurrentTestOnX())
        return;
    auto window = StartWindow(FLeft, FRight);
    const auto openDialog = [&]() -> QDialog * {
        if (!ClickItem(window->Frame21(), "file.txt") || !ClickRibbonButton(window.get(), "ribActCopyToOtherList"))
            return nullptr;
        return DialogWithDestinationFocused("TformFileOp");
    };
    QPointer<QDialog> dialog = openDialog();
    ASSERT_TRUE(dialog);
    const auto closeDialog = qScopeGuard([&] {
        if (dialog)
            dialog->reject();
    });
    auto *details = dialog->findChild<TRollPanel *>();
    ASSERT_TRUE(details);
    QWidget *destinationGroup = qobject_cast<QComboBox *>(QApplication::focusWidget())->parentWidget();
    ASSERT_TRUE(HeightSettled(dialog));
    const int tall = dialog->height(), destinationHeight = destinationGroup->height();
    const int rolledUp = details->HeaderHeight() + 4;
    const int given = details->height() - rolledUp;
    ASSERT_GT(given, 50) << "the details show their list";
    QSignalSpy rolls(details, &TRollPanel::OnHeaderClick);
    int releases = 0;
    TEventWatch releasesOnBar(details->PanelHeader, QEvent::MouseButtonRelease, [&] { ++releases; });
    TEventWatch releasesOnGlyph(details->PanelButton, QEvent::MouseButtonRelease, [&] { ++releases; });
    // Done once every release of the clicks reached the bar and the roll ended.
    const auto rolled = [&](int clicks) {
        const int until = releases + clicks;
        return QTest::qWaitFor([&] { return releases >= until && !details->IsRolling(); }, 10000) && HeightSettled(dialog);
    };
    // Each step clicks somewhere else: two clicks at one point in quick
    // succession are a double click.
    const auto bar = [&](int dx) { return [&, dx] { return OnTheBar(details) + QPoint(dx, 0); }; };
    const auto glyph = [&](int dx) {
        return [&, dx] { return details->PanelButton->mapToGlobal(details->PanelButton->rect().center()) + QPoint(dx, 0); };
    };
    const struct
    {
        const char *what;
        std::function<QPoint()> where;
        int clicks;
        TRollpanelState then;
    } steps[] = {
        {"a click on the bar", bar(0), 1, rsCollapsed},
        {"a click on the bar", bar(20), 1, rsExpanded},
        {"a double click on the bar", bar(40), 2, rsCollapsed},
        {"a double click on the glyph", glyph(-5), 2, rsExpanded},
        {"a click on the glyph", glyph(5), 1, rsCollapsed},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.what);
        const int before = rolls.count();
        ASSERT_TRUE(ClickAt(step.where(), step.clicks));
        ASSERT_TRUE(rolled(step.clicks));
        EXPECT_EQ(rolls.count(), before + 1) << "one roll";
        EXPECT_EQ(details->RollState(), step.then);
        EXPECT_EQ(dialog->height(), step.then == rsCollapsed ? tall - given : tall);
        EXPECT_EQ(details->height(), step.then == rsCollapsed ? rolledUp : rolledUp + given);
        EXPECT_EQ(destinationGroup->height(), destinationHeight) << "the other groups keep their heights";
    }

    // Left rolled up, it opens as it was left; unrolled, the list is back.
    const QSize left = dialog->size();
    dialog->reject();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.isNull(); }, 5000));
    dialog = openDialog();
    ASSERT_TRUE(dialog);
    details = dialog->findChild<TRollPanel *>();
    ASSERT_TRUE(details && HeightSettled(dialog));
    EXPECT_EQ(details->RollState(), rsCollapsed);
    EXPECT_EQ(dialog->size(), left);
    releases = 0;
    TEventWatch releasesOnNewBar(details->PanelHeader, QEvent::MouseButtonRelease, [&] { ++releases; });
    ASSERT_TRUE(ClickAt(OnTheBar(details)));
    ASSERT_TRUE(rolled(1));
    EXPECT_EQ(details->RollState(), rsExpanded);
    EXPECT_GT(details->height(), 50 + rolledUp) << "the details show their list again";
    EXPECT_EQ(dialog->height(), left.height() + details->height() - rolledUp);
}
