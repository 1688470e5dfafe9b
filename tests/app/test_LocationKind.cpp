// A kind of location the program has never heard of (tests/app/zmMemLocation.h),
// registered at start-up, in the main window as the program starts it: a
// typed text opens it, keys move through its folders and leave it at its
// root, the status bar counts its items as it says, its folder's tab and
// address bar take the names it gives, a copy out of it runs through the
// operation service, a drop into it is refused with a reason, and Copy
// (Ctrl+C), for which it has no clipboard data, is not offered.
#include "zmMainWindowFixture.h"
#include "zmMemLocation.h"
#include "zmXvfb.h"

#include "frmLV/clsFrmLVControler.h"
#include "frmLV/frmBreadcrumb.h"
#include "frmLV/frmFrame2.h"
#include "frmLV/frmLVSyncsManager.h"
#include "frmLV/frmPaneStatusBar.h"
#include "lang/uLang.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QClipboard>
#include <QLabel>
#include <QTabBar>
#include <QTimer>
#include <QAction>
#include <QDirIterator>
#include <QMimeData>
#include <QUrl>

namespace {

using ZMMemLocation::TMemLocation;

class LocationKind : public TMainWindowFixture
{
};

QStringList KindRows(TFrame2 *pane)
{
    QStringList names;
    for (PFSItem item : pane->Controler()->ModelInUse()->Items())
        names << item->DisplayName;
    return names;
}

// The keys go to the pane's list, as after a click into it.
void FocusList(TFrame2 *pane)
{
    if (QAbstractItemView *list = pane->Views()->CurrentListView())
        list->setFocus();
}

QString FocusedName(TFrame2 *pane)
{
    const PFSItem item = pane->Controler()->ModelInUse()->GetFSItemFocused();
    return item ? item->DisplayName : QString();
}

// Keys as the user presses them, through the X server to the focused window.
bool XdoKinds(const QStringList &arguments)
{
    QProcess xdo;
    xdo.start(QStringLiteral("xdotool"), arguments);
    return xdo.waitForFinished(30000) && xdo.exitStatus() == QProcess::NormalExit && xdo.exitCode() == 0;
}
// While it lives, every modal window that comes up has its texts kept and
// is closed (by its OK where it has one): it would run a loop of its own,
// which the test's waits do not.
class TModalCloser
{
public:
    explicit TModalCloser(QStringList *texts)
    {
        FTimer.setInterval(20);
        QObject::connect(&FTimer, &QTimer::timeout, [texts] {
            QWidget *form = QApplication::activeModalWidget();
            if (!form)
                return;
            for (const QLabel *label : form->findChildren<QLabel *>())
                *texts << label->text();
            if (auto *ok = form->findChild<QAbstractButton *>(QStringLiteral("btn1")))
                ok->click();
            else
                form->close();
        });
        FTimer.start();
    }

private:
    QTimer FTimer;
};

bool KindKeys(const QStringList &keys) { return XdoKinds(QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("50")} + keys); }
bool KindType(const QString &text) { return XdoKinds({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), text}); }

TEST_F(LocationKind, TypedEnteredLeftCountedAndCopiedOutInTheWindow)
{
    // This test again, in a process of its own on a private X server.
    if (!ZMTest::RunCurrentTestOnX())
        return;
    // Registered once at start-up, before the first pane, as a program's own kind is.
    TLocationRegistry::StartUp().Register(TMemLocation::Kind());
    auto window = NewActiveWindow({"-ZMLeft", FLeft, "-ZMRight", FRight});
    TFrame2 *pane = window->Frame21();
    ASSERT_TRUE(QTest::qWaitFor([&] { return KindRows(pane).contains(QStringLiteral("file.txt")); }, 20000));
    FocusList(pane);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane->isAncestorOf(QApplication::focusWidget()); }, 10000));
    const auto shows = [&](const QString &path, const QStringList &names) {
        return QTest::qWaitFor([&] { return pane->Controler()->ModelInUse()->Path == path && KindRows(pane) == names; }, 20000);
    };

    // A typed text: the kind's folder, with a ".." row its location asked for.
    ASSERT_TRUE(KindKeys({"ctrl+l"}));
    ASSERT_TRUE(KindType(QStringLiteral("mem://docs")));
    ASSERT_TRUE(KindKeys({"Return"}));
    ASSERT_TRUE(shows("mem://docs", {"..", "deep", "plan.txt"})) << KindRows(pane).join(u' ').toStdString();
    FocusList(pane);
    // It is a core alone: its rows, counts, menus and drops are the defaults the model gives.
    TLocationSource *location = pane->Controler()->ModelInUse()->Location();
    ASSERT_TRUE(location);
    EXPECT_FALSE(location->Rows() || location->Extras());

    // The status bar counts folders and files as the location says.
    const TFitLabel *folder = pane->StatusBars()->FolderStats();
    EXPECT_TRUE(QTest::qWaitFor([&] { return folder->text().startsWith(QStringLiteral("2 items (1 folder, 1 file")); }, 10000))
        << folder->text().toStdString();
    ASSERT_TRUE(KindKeys({"Down", "Down"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return FocusedName(pane) == QLatin1String("plan.txt"); }, 10000)) << FocusedName(pane).toStdString();
    ASSERT_TRUE(KindKeys({"space"})); // a file's selection toggles
    const TFitLabel *selection = pane->StatusBars()->SelectionStats();
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return selection->toolTip().contains(QStringLiteral("(Files: 1, folders: 0, virtuals: 0)"));
    }, 10000)) << selection->toolTip().toStdString();

    // Copy to the other pane: the location's job, started by the operation service.
    QAction *copy = ActionNamed(window, QStringLiteral("ActCopyToOtherList"));
    ASSERT_TRUE(copy && copy->isEnabled());
    copy->trigger();
    EXPECT_TRUE(QTest::qWaitFor([&] { return ZMTest::ReadFile(FRight + "plan.txt") == "the plan"; }, 30000));
    CloseDesktopAlert();

    // A drop of the copied file is refused, and says why.
    QMimeData dragged;
    dragged.setUrls({QUrl::fromLocalFile(FRight + "plan.txt")});
    int effect = DROPEFFECT_COPY;
    pane->Controler()->ModelInUse()->DoDrop(&dragged, {}, QPoint(-1, -1), effect, true, {});
    EXPECT_EQ(effect, int(DROPEFFECT_NONE));
    EXPECT_EQ(pane->Controler()->ModelInUse()->LastRefusal, ZMText("ZMLocationNotSupported"));
    EXPECT_EQ(KindRows(pane), (QStringList{"..", "deep", "plan.txt"}));

    // Enter goes down, Backspace up (focusing the folder left), and at the root out of the kind.
    FocusList(pane);
    ASSERT_TRUE(KindKeys({"Up"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return FocusedName(pane) == QLatin1String("deep"); }, 10000)) << FocusedName(pane).toStdString();
    ASSERT_TRUE(KindKeys({"Return"}));
    ASSERT_TRUE(shows("mem://docs/deep", {"..", "leaf.txt"})) << KindRows(pane).join(u' ').toStdString();
    // The address bar shows the crumbs the location gives, each opening its folder.
    const TZMCrumbBar *crumbs = pane->CrumbBar();
    EXPECT_TRUE(QTest::qWaitFor([&] { return crumbs->SegmentCount() == 3; }, 10000)) << crumbs->SegmentCount();
    QStringList captions, opens;
    for (int i = 0; i < crumbs->SegmentCount(); ++i) {
        captions << crumbs->SegmentCaption(i);
        opens << crumbs->SegmentOpens(i);
    }
    EXPECT_EQ(captions, (QStringList{"mem://", "docs", "deep"}));
    EXPECT_EQ(opens, (QStringList{"mem://", "mem://docs", "mem://docs/deep"}));
    // The folder's tab shows the folder's own name, two levels down as at the
    // first: no piece of its text read as a server's address, nor the whole text.
    const QTabBar *tabs = pane->TabBar();
    EXPECT_TRUE(QTest::qWaitFor([&] { return tabs->tabText(tabs->currentIndex()) == QLatin1String("deep"); }, 10000))
        << tabs->tabText(tabs->currentIndex()).toStdString();

    // Copy (Ctrl+C) is not offered on a file it has no clipboard data for,
    // while Copy to the other pane is: the key leaves the clipboard alone and
    // brings up no box.
    FocusList(pane);
    ASSERT_TRUE(KindKeys({"End"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return FocusedName(pane) == QLatin1String("leaf.txt"); }, 10000)) << FocusedName(pane).toStdString();
    QAction *clipboardCopy = ActionNamed(window, QStringLiteral("ActCopyItems"));
    ASSERT_TRUE(clipboardCopy);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !clipboardCopy->isEnabled(); }, 10000));
    EXPECT_TRUE(copy->isEnabled());
    QApplication::clipboard()->setText(QStringLiteral("kept"));
    QStringList told;
    {
        const TModalCloser closer(&told);
        // Home after it: once the first row is focused, Ctrl+C has been handled.
        ASSERT_TRUE(KindKeys({"ctrl+c", "Home"}));
        EXPECT_TRUE(QTest::qWaitFor([&] { return FocusedName(pane) == QLatin1String(".."); }, 10000)) << FocusedName(pane).toStdString();
    }
    EXPECT_TRUE(told.isEmpty()) << told.join(u'|').toStdString();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("kept"));
    FocusList(pane);
    ASSERT_TRUE(KindKeys({"BackSpace"}));
    ASSERT_TRUE(shows("mem://docs", {"..", "deep", "plan.txt"})) << KindRows(pane).join(u' ').toStdString();
    EXPECT_EQ(FocusedName(pane), QStringLiteral("deep"));
    ASSERT_TRUE(KindKeys({"BackSpace"}));
    ASSERT_TRUE(shows("mem://", {"..", "docs", "readme.txt"})) << KindRows(pane).join(u' ').toStdString();
    ASSERT_TRUE(KindKeys({"BackSpace"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return KindRows(pane).contains(QStringLiteral("file.txt")); }, 20000))
        << pane->Controler()->ModelInUse()->Path.toStdString() << ": " << KindRows(pane).join(u' ').toStdString();
    EXPECT_TRUE(pane->Can(&TLocationCapabilities::LocalPaths));
}

// Nothing of the program names the kind: it lives in the tests alone.
TEST(LocationKindSources, TheProgramNamesNoTestKind)
{
    const QString sources = QDir::cleanPath(QStringLiteral(ZM_FIXTURES_DIR "/../../src"));
    ASSERT_TRUE(QFileInfo(sources).isDir()) << sources.toStdString();
    QStringList naming;
    int read = 0;
    for (QDirIterator it(sources, {"*.cpp", "*.h"}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        const QString path = it.next();
        ++read;
        const QByteArray text = ZMTest::ReadFile(path);
        if (text.contains("mem://") || text.contains("TMemLocation") || text.contains("zmMemLocation"))
            naming << path;
    }
    EXPECT_GT(read, 100);
    EXPECT_TRUE(naming.isEmpty()) << naming.join(u'\n').toStdString();
}

} // namespace
