// The pane tried as a new user would: right-click a file, see the menu,
// rename through it, create a folder through New, drop files on the list.
// Run under a real X server with ZM_SCREENSHOT_DIR set, it saves what the
// screen showed.
#include "frmLV/clsIShellFolderList.h"
#include "frmLV/frmFrame2.h"
#include "frmLV/frmLVSyncsManager.h"
#include "frmLV/uFileClipboard.h"
#include "platform/uPathBytes.h"
#include "lang/uLang.h"
#include "Utils/libShellNew.h"
#include "Utils/uPIDL.h"
#include "zmTestEnv.h"
#include "zmTestPane.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

void Screenshot(const QString &name)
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
            Screenshot(shot);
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
    explicit TPaneWindow(const QString &folder, QSize size)
    {
        Pane = ZMTest::NewTestPane().release();
        Window.setCentralWidget(Pane);
        Pane->ChangePath(folder);
        Window.resize(size);
        Window.show();
    }
    TfrmLVSyncsManager *Frame() const { return Pane->Views(); }
    TIShellFolderList *Model() const { return Pane->Controler()->ModelInUseForThisFS(); }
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
    InitSpecialFolderPIDLs();
    const QString root = ZMTest::NewTempFolder(QStringLiteral("window"));
    ZMTest::WriteFile(root + "holiday notes.txt", "notes");
    ZMTest::WriteFile(root + "budget.ods", "x");
    QDir(root).mkpath("photos");
    TPaneWindow window(root, QSize(800, 420));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window.Window));
    TIShellFolderList *model = window.Model();
    QAbstractItemView *view = window.Frame()->CurrentListView();
    auto rowOf = [&](const QString &name) { return model->FindLVIndexByFileName(name); };

    // Right-click the file: its menu, Rename chosen.
    const int row = rowOf("holiday notes.txt");
    ASSERT_GE(row, 0);
    const QPoint at(60, window.Frame()->GetDisplayRect(row).center().y());
    QStringList seen;
    ChooseWhenShown(QString(), QStringLiteral("cmd_rename"), QStringLiteral("menu-on-file"), &seen);
    RightClick(view, at);
    for (const char *key : {"ZMCtxtOpen", "ZMCtxtCopy", "ZMCtxtRename", "ZMCtxtProperties"})
        EXPECT_TRUE(seen.contains(ZMText(key))) << key << " in " << seen.join(u'|').toStdString();
    EXPECT_EQ(seen.first(), ZMText("ZMViewWithZM")); // the program's command on top
    WaitForEditor(window.Frame());
    ASSERT_TRUE(window.Frame()->IsEditing());
    QLineEdit *editor = window.Frame()->LabelEditor();
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("trip notes.txt"));
    Screenshot(QStringLiteral("rename-editor"));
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
    EXPECT_TRUE(seen.contains(ZMText("ZMListCreateItem")));
    const QString created = root + ZMText("ZMNewFolderName");
    EXPECT_TRUE(QFileInfo(created).isDir());
    WaitForEditor(window.Frame());
    ASSERT_TRUE(window.Frame()->IsEditing());
    QTest::qWait(50);
    window.Frame()->LabelEditor()->selectAll();
    QTest::keyClicks(window.Frame()->LabelEditor(), QStringLiteral("drafts")); // typed over the proposed name
    Screenshot(QStringLiteral("new-folder-named"));
    QTest::keyClick(window.Frame()->LabelEditor(), Qt::Key_Return);
    EXPECT_TRUE(QFileInfo(root + "drafts").isDir());
    EXPECT_GE(rowOf("drafts"), 0);
    Screenshot(QStringLiteral("after"));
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
    QDropEvent drop(empty, offered, data.get(), Qt::LeftButton, Qt::ControlModifier);
    QApplication::sendEvent(viewport, &drop);
    EXPECT_EQ(drop.dropAction(), Qt::CopyAction);
    EXPECT_EQ(ZMTest::ReadFile(root + "report #2.pdf"), QByteArray("pdf"));
    EXPECT_TRUE(QFile::exists(source + "report #2.pdf"));
    EXPECT_GE(window.Model()->FindLVIndexByFileName(QStringLiteral("report #2.pdf")), 0);

    // Over a plain file nothing can be dropped.
    const QRect fileRow = window.Frame()->GetDisplayRect(window.Model()->FindLVIndexByFileName("existing.txt"));
    QDragMoveEvent overFile(fileRow.center(), offered, data.get(), Qt::LeftButton, {});
    QApplication::sendEvent(viewport, &overFile);
    EXPECT_FALSE(overFile.isAccepted());
}

} // namespace
