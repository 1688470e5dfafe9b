// An FTP location given on the command line opens in its pane as typed (not
// taken as a relative local path), and the pane's status bar counts what the
// server listed once the listing has arrived and after each change. Copy to
// from a server pane, an archive created into one and the comparison tools
// on its entries, as a user starts them; the login at start and after a
// restart.
#include "zmListedRows.h"
#include "zmMainWindowFixture.h"

#include "../nonwinfs/zmFTPKit.h"
#include "fileops/uDesktopAlert.h"
#include "frmLV/clsFrmLVControler.h"
#include "frmLV/frmFrame2.h"
#include "frmLV/frmLVAlterCoverFlow.h"
#include "frmLV/frmLVSyncsManager.h"
#include "frmLV/frmPaneStatusBar.h"
#include "nonwinfs/frmCreateArchive.h"
#include "nonwinfs/frmLVNonFSModelFTP.h"
#include "nonwinfs/frmUnArchive.h"
#include "UtilsUI/uTaskDialog.h"
#include "lang/uLang.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>

namespace {

class FTPWindow : public TMainWindowFixture
{
};

QString Shown(TFrame2 *pane, const QString &expectedEnd)
{
    EXPECT_TRUE(QTest::qWaitFor([&] { return pane->ReturnPath().endsWith(expectedEnd) && !pane->IsRefreshing(); }, 20000));
    return pane->ReturnPath();
}

TEST_F(FTPWindow, CommandLineLocationOpensOnTheServerAndTheStatusBarCountsItsItems)
{
    const QString root = ZMTest::NewTempFolder(QStringLiteral("ftpwindow"));
    ZMTest::WriteFile(root + QStringLiteral("dir/one.txt"), "one");
    ZMTest::WriteFile(root + QStringLiteral("dir/two.txt"), "two");
    QDir().mkpath(root + QStringLiteral("dir/sub"));
    ZMFTPKit::TPyFtpd server(root);
    ASSERT_TRUE(server.Running());

    // The location names no user: the login question comes up while the window starts.
    int asked = 0;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        for (QWidget *top : QApplication::topLevelWidgets()) {
            auto *form = qobject_cast<QDialog *>(top);
            if (!form || form->objectName() != QLatin1String("formGetPassword") || !form->isVisible())
                continue;
            ++asked;
            form->findChild<QLineEdit *>(QStringLiteral("TntEdTypeUserName"))->setText(QStringLiteral("user"));
            form->findChild<QLineEdit *>(QStringLiteral("TntEdTypePwd"))->setText(QStringLiteral("secret"));
            form->accept();
        }
    });
    answer.start(50);
    const QString location = QStringLiteral("ftp://127.0.0.1:%1/dir").arg(server.Port);
    auto window = NewActiveWindow({"-ZMLeft", location, "-ZMRight", FRight});
    const QString shown = Shown(window->Frame21(), QStringLiteral(":%1/dir/").arg(server.Port));
    EXPECT_EQ(shown, QStringLiteral("ftp://user@127.0.0.1:%1/dir/").arg(server.Port));
    EXPECT_EQ(asked, 1);
    // A connection with a log, whose folders are browsed; its entries are no
    // local paths and nothing deleted there goes to a Trash.
    TFrame2 *pane = window->Frame21();
    EXPECT_TRUE(pane->Can(&TLocationCapabilities::ConnectionLog));
    EXPECT_TRUE(pane->FTPLogList()->isVisible());
    EXPECT_TRUE(pane->Can(&TLocationCapabilities::BrowseFolders));
    EXPECT_FALSE(pane->Can(&TLocationCapabilities::LocalPaths));
    EXPECT_FALSE(pane->Can(&TLocationCapabilities::MoveToTrash));
    EXPECT_FALSE(pane->Can(&TLocationCapabilities::KeepFolderIDs));

    const TFitLabel *stats = window->Frame21()->StatusBars()->FolderStats();
    EXPECT_TRUE(QTest::qWaitFor([&] { return stats->text().startsWith(QStringLiteral("3 items")); }, 5000));
    EXPECT_TRUE(stats->text().startsWith(QStringLiteral("3 items (1 folder, 2 files"))) << stats->text().toStdString();

    // A file another client put there shows, and is counted, after Refresh.
    ZMTest::WriteFile(root + QStringLiteral("dir/three.txt"), "three");
    window->Frame21()->tbToolRefreshClick(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return stats->text().startsWith(QStringLiteral("4 items")); }, 10000));
    EXPECT_TRUE(stats->text().startsWith(QStringLiteral("4 items (1 folder, 3 files"))) << stats->text().toStdString();
}

// The visible top-level widget of a type, once it shows; a wait that runs
// out fails the test and gives null.
template <class T>
T *WaitForShown(int ms = 10000)
{
    T *found = nullptr;
    EXPECT_TRUE(QTest::qWaitFor([&] {
        for (QWidget *top : QApplication::topLevelWidgets())
            if (auto *w = qobject_cast<T *>(top); w && w->isVisible())
                found = w;
        return found != nullptr;
    }, ms)) << "no window of the awaited kind showed";
    return found;
}

// Each box that shows while the timer runs: its text kept, answered Yes
// (Cancel when it has no Yes).
void AnswerYes(QTimer &timer, QStringList &asked)
{
    QObject::connect(&timer, &QTimer::timeout, [&asked] {
        if (auto *form = qobject_cast<TZMTaskDialogForm *>(QApplication::activeModalWidget())) {
            asked << form->findChild<QLabel *>(QStringLiteral("lblBody"))->text();
            if (auto *button = form->findChild<QAbstractButton *>(QStringLiteral("btn%1").arg(mrYes)))
                button->click();
            else
                form->done(mrCancel);
        }
    });
    timer.start(50);
}

// The server's folder in the left pane (logged in from the location), the
// right pane on a local folder, the left one focused.
class FTPPaneWindow : public FTPWindow
{
protected:
    void SetUp() override
    {
        FTPWindow::SetUp();
        ZMTest::WriteFile(Root + QStringLiteral("dir/a.txt"), "a");
        ZMTest::WriteFile(Root + QStringLiteral("dir/b.bin"), "b");
        QFile file(Root + QStringLiteral("dir/a.txt"));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(ServerTime, QFileDevice::FileModificationTime));
    }
    std::unique_ptr<TfrmMainGui> WindowOnServer(const QStringList &left)
    {
        auto window = NewActiveWindow(left + QStringList{"-ZMRight", FRight});
        window->Frame21()->setFocus();
        return window;
    }
    QString Location(const QString &folder) const
    {
        return QStringLiteral("ftp://user:secret@127.0.0.1:%1%2").arg(Server->Port).arg(folder);
    }

    QString Root = ZMTest::NewTempFolder(QStringLiteral("ftppane"));
    QDateTime ServerTime{QDate(2020, 5, 6), QTime(7, 8, 9), Qt::UTC};
    std::unique_ptr<ZMFTPKit::TPyFtpd> Server;
};

TEST_F(FTPPaneWindow, CopyToAsksDestinationAndMaskAndKeepsTheServerTime)
{
    Server = std::make_unique<ZMFTPKit::TPyFtpd>(Root);
    ASSERT_TRUE(Server->Running());
    auto window = WindowOnServer({"-ZMLeft", Location(QStringLiteral("/dir"))});
    TFrame2 *pane = window->Frame21();
    const QString shown = Shown(pane, QStringLiteral("/dir/"));
    ASSERT_EQ(shown, QStringLiteral("ftp://user@127.0.0.1:%1/dir/").arg(Server->Port));
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane->Controler()->ModelInUse()->Count() >= 2; }, 10000));
    // The window names the server's folder.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->windowTitle().startsWith(shown + QStringLiteral(" - ")); }, 5000))
        << window->windowTitle().toStdString();

    ASSERT_TRUE(pane->Controler()->ModelInUse()->SetFocusedByFileName("a.txt")); // not on the ".." row
    pane->Controler()->ModelInUse()->SelectAll(true);
    window->Action(TActionId::CopyToOtherList)->trigger();
    auto *dialog = WaitForShown<TformExtractArchive>();
    ASSERT_TRUE(dialog) << "no download dialog";
    EXPECT_EQ(dialog->windowTitle(), ZMText("ZMUnArcFTP"));
    EXPECT_FALSE(dialog->findChild<QGroupBox *>(QStringLiteral("gbSetPassword"))->isVisible());
    EXPECT_EQ(dialog->DstPath(), FRight);
    EXPECT_FALSE(QFileInfo::exists(FRight + QStringLiteral("a.txt"))); // nothing before OK
    dialog->DestinationBox()->lineEdit()->setText(FRight + QStringLiteral("got"));
    auto *mask = dialog->findChild<QComboBox *>(QStringLiteral("cboFilter"));
    mask->lineEdit()->selectAll();
    QTest::keyClicks(mask->lineEdit(), QStringLiteral("*.txt"));
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("btnOK")), Qt::LeftButton);

    const QString got = FRight + QStringLiteral("got/a.txt");
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(got); }, 20000));
    EXPECT_EQ(ZMTest::ReadFile(got), QByteArray("a"));
    EXPECT_EQ(QFileInfo(got).lastModified().toUTC(), ServerTime);
    EXPECT_FALSE(QFileInfo::exists(FRight + QStringLiteral("got/b.bin"))); // not in the mask
    // The download's own connection ends in the pane's log.
    const QListWidget *log = pane->FTPLogList();
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return !log->findItems(QStringLiteral(" : LOGOUT from user@127.0.0.1"), Qt::MatchEndsWith).isEmpty();
    }, 10000));
}

TEST_F(FTPPaneWindow, CreateArchiveIntoTheServerPacksAndUploads)
{
    Server = std::make_unique<ZMFTPKit::TPyFtpd>(Root);
    ASSERT_TRUE(Server->Running());
    auto window = NewActiveWindow({"-ZMLeft", FLeft, "-ZMRight", Location(QStringLiteral("/dir"))});
    Shown(window->Frame22(), QStringLiteral("/dir/"));
    TFrame2 *left = window->Frame21();
    left->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return left->Controler()->ModelInUse()->SetFocusedByFileName("file.txt"); }, 10000));
    // The question whether to go on through the temporary folder: Yes.
    QStringList asked;
    QTimer yes;
    AnswerYes(yes, asked);
    QAction *createArchive = window->Action(TActionId::CreateArchive);
    ASSERT_TRUE(createArchive);
    createArchive->trigger();
    auto *dialog = WaitForShown<TformCreateArchive>();
    ASSERT_TRUE(dialog) << asked.join(u'\n').toStdString();
    EXPECT_EQ(asked.size(), 1);
    EXPECT_EQ(dialog->cboOutArcMask->currentText(), QStringLiteral("file.7z"));
    dialog->accept();
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(Root + QStringLiteral("dir/file.7z")); }, 20000))
        << asked.join(u'\n').toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return ZMTest::ListedRowOfCaption(window->Frame22()->Controler()->ModelInUse(), QStringLiteral("file.7z")) >= 0; }, 10000));
    // The server pane's status bar counts the new archive.
    const TFitLabel *stats = window->Frame22()->StatusBars()->FolderStats();
    EXPECT_TRUE(QTest::qWaitFor([&] { return stats->text().startsWith(QStringLiteral("3 items")); }, 10000))
        << stats->text().toStdString();
    // The packing's and the upload's end notices are still up: later windows in this process start without them.
    for (TZMDesktopAlert *alert : TZMDesktopAlert::Stack())
        alert->Close(true);
    EXPECT_TRUE(QTest::qWaitFor([] { return TZMDesktopAlert::Stack().isEmpty(); }, 5000));
}

} // namespace

// The status bar follows every change the user makes on the server (a
// rename, an upload), not the change before; a selected file counts as a
// file with its size. The Thumb Flow names the server's focused entry.
TEST_F(FTPPaneWindow, StatusBarAndThumbFlowFollowTheServerAfterEachChange)
{
    ZMTest::WriteFile(Root + QStringLiteral("dir/twelve.txt"), "twelve bytes");
    ZMTest::WriteFile(FRight + QStringLiteral("up.txt"), "up");
    Server = std::make_unique<ZMFTPKit::TPyFtpd>(Root);
    ASSERT_TRUE(Server->Running());
    // The Thumb Flow shows in the left pane (on the Desktop) before it goes
    // to the server.
    auto window = NewActiveWindow({"-ZMRight", FRight});
    TFrame2 *pane = window->Frame21();
    pane->setFocus();
    window->Action(TActionId::Flow, TActionSide::Left)->trigger();
    ASSERT_TRUE(pane->AltView()->ThumbFlowShown());
    pane->ChangePath(Location(QStringLiteral("/dir")));
    Shown(pane, QStringLiteral("/dir/"));
    const TFitLabel *stats = pane->StatusBars()->FolderStats();
    ASSERT_TRUE(QTest::qWaitFor([&] { return stats->text().startsWith(QStringLiteral("3 items")); }, 10000))
        << stats->text().toStdString();
    const auto *flow = qobject_cast<TfrmLVAlterCoverFlow *>(pane->AltView()->AlternativeFrmLV());
    ASSERT_TRUE(flow);
    ASSERT_TRUE(pane->FocusedItem());
    EXPECT_EQ(pane->FocusedItem()->DisplayName, QStringLiteral(".."));
    EXPECT_EQ(flow->NameLabel()->text(), QStringLiteral(".."));

    // Space selects the focused file: one file of twelve bytes.
    QAbstractItemView *list = pane->Views()->CurrentListView();
    QApplication::setActiveWindow(window.get());
    list->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == list; }, 5000));
    ASSERT_TRUE(pane->Controler()->ModelInUse()->SetFocusedByFileName(QStringLiteral("twelve.txt")));
    QTest::keyClick(list, Qt::Key_Space);
    const TFitLabel *selection = pane->StatusBars()->SelectionStats();
    EXPECT_TRUE(selection->toolTip().contains(QStringLiteral("(Files: 1, folders: 0, virtuals: 0)"))
                && selection->toolTip().contains(QStringLiteral("(12)")))
        << selection->toolTip().toStdString();
    EXPECT_EQ(flow->NameLabel()->text(), QStringLiteral("twelve.txt"));

    // Renamed with F2: the list, its focus and the status bar show the new name.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
    QLineEdit *editor = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        return pane->Views()->IsEditing() && editor;
    }, 5000));
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("renamed.txt"));
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(Root + QStringLiteral("dir/renamed.txt")); }, 10000));
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return pane->FocusedItem() && pane->FocusedItem()->DisplayName == QLatin1String("renamed.txt")
               && selection->toolTip().startsWith(
                   ZMCountText("ZMCountItems", pane->Controler()->ModelInUse()->ReturnSelectionStats().NbShellItems) + u' ');
    }, 10000)) << selection->toolTip().toStdString();

    // "Copy to" from the other pane, confirmed: an upload, four items.
    QStringList asked;
    QTimer yes;
    AnswerYes(yes, asked);
    TFrame2 *right = window->Frame22();
    QAbstractItemView *rightList = right->Views()->CurrentListView();
    // The rename's progress window took the activation on its way.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        QApplication::setActiveWindow(window.get());
        rightList->setFocus();
        return QApplication::focusWidget() == rightList;
    }, 5000));
    int row = -1;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (row = ZMTest::ListedRowOfFile(right->Controler()->ModelInUse(), "up.txt")) >= 0; }, 5000));
    const QRect cell = right->Views()->GetDisplayRect(row);
    QTest::mouseClick(rightList->viewport(), Qt::LeftButton, {}, QPoint(cell.left() + qMin(cell.width() / 2, 60), cell.center().y()));
    ASSERT_EQ(right->FocusedItem()->DisplayName, QStringLiteral("up.txt"));
    window->Action(TActionId::CopyToOtherList)->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(Root + QStringLiteral("dir/up.txt")); }, 20000))
        << asked.join(u'|').toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return stats->text().startsWith(QStringLiteral("4 items")); }, 10000))
        << stats->text().toStdString();
    for (TZMDesktopAlert *alert : TZMDesktopAlert::Stack())
        alert->Close(true);
    EXPECT_TRUE(QTest::qWaitFor([] { return TZMDesktopAlert::Stack().isEmpty(); }, 5000));
}

// A server's size and date columns show their texts whole: a folder's size
// text and every date, none cut short.
TEST_F(FTPPaneWindow, TheSizeAndDateColumnsShowTheirTextsWhole)
{
    QDir().mkpath(Root + QStringLiteral("dir/sub"));
    Server = std::make_unique<ZMFTPKit::TPyFtpd>(Root);
    ASSERT_TRUE(Server->Running());
    auto window = WindowOnServer({"-ZMLeft", Location(QStringLiteral("/dir"))});
    TFrame2 *pane = window->Frame21();
    Shown(pane, QStringLiteral("/dir/"));
    TCommonFrmLVModel *model = pane->Controler()->ModelInUse();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ZMTest::ListedRowOfFile(model, "a.txt") >= 0 && ZMTest::ListedRowOfFile(model, "sub") >= 0; }, 10000));
    const QHeaderView *header = pane->Views()->ReportHeader();
    const QFontMetrics metrics(pane->Views()->CurrentListView()->font());
    const int margins = 2 * pane->Views()->ScaledPx(4); // the cell's, on both sides of its text
    int checked = 0;
    for (const int column : {int(FTPColumnSize), int(FTPColumnDate)}) {
        const int room = header->sectionSize(column) - margins;
        for (int row = 0; row < model->Count(); ++row) {
            const QString text = model->Cells()->QueryText(row, column);
            if (text.isEmpty())
                continue;
            ++checked;
            EXPECT_EQ(metrics.elidedText(text, Qt::ElideRight, room), text)
                << "column " << column << " is " << header->sectionSize(column) << " px wide";
        }
    }
    EXPECT_GE(checked, 4) << "a size and a date for the file and the folder";
}

// A server opened in a pane that showed the Trash (five columns of its own)
// gets the server's five columns: no Trash title stands over its cells.
TEST_F(FTPPaneWindow, AServerOpenedWhereTheTrashWasShownHasItsOwnColumns)
{
    Server = std::make_unique<ZMFTPKit::TPyFtpd>(Root);
    ASSERT_TRUE(Server->Running());
    auto window = WindowOnServer({"-ZMLeft", FRight});
    TFrame2 *pane = window->Frame21();
    pane->ChangePath(ItemIdList::RootItem(TItemRoot::Trash), ItemIdList());
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane->FullPIDL() == ItemIdList::RootItem(TItemRoot::Trash) && !pane->IsRefreshing(); }, 20000));
    pane->ChangePath(Location(QStringLiteral("/dir")));
    Shown(pane, QStringLiteral("/dir/"));
    const QHeaderView *header = pane->Views()->ReportHeader();
    QStringList titles;
    for (int visual = 0; visual < header->count(); ++visual)
        if (!header->isSectionHidden(header->logicalIndex(visual)))
            titles << header->model()->headerData(header->logicalIndex(visual), Qt::Horizontal).toString();
    EXPECT_EQ(titles, (QStringList{ZMText("ZMListColName"), ZMText("ZMListColSize"), ZMText("ZMListColType"),
                                   ZMText("ZMListColDate"), ZMText("ZMListColAttrs")}));
}

// "/dir" typed in a server's pane, with no "/dir" on this machine, is the
// server's folder (it went to this machine's root before).
TEST_F(FTPPaneWindow, APathFromTheRootTypedInTheServersPaneOpensTheServersFolder)
{
    QDir().mkpath(Root + QStringLiteral("zm-only-on-the-server/inner"));
    ASSERT_FALSE(QFileInfo::exists(QStringLiteral("/zm-only-on-the-server")));
    Server = std::make_unique<ZMFTPKit::TPyFtpd>(Root);
    ASSERT_TRUE(Server->Running());
    auto window = WindowOnServer({"-ZMLeft", Location(QStringLiteral("/dir"))});
    TFrame2 *pane = window->Frame21();
    Shown(pane, QStringLiteral("/dir/"));
    pane->ChangePath(QStringLiteral("/zm-only-on-the-server/inner"));
    EXPECT_EQ(Shown(pane, QStringLiteral("/inner/")),
              QStringLiteral("ftp://user@127.0.0.1:%1/zm-only-on-the-server/inner/").arg(Server->Port));
}

// Started with a server that asks for the login, the question is not hidden
// behind the splash that shows while the window is built.
TEST_F(FTPWindow, TheLoginAskedWhileTheWindowIsBuiltIsNotUnderTheSplash)
{
    const QString root = ZMTest::NewTempFolder(QStringLiteral("ftpsplash"));
    ZMTest::WriteFile(root + QStringLiteral("dir/one.txt"), "one");
    ZMFTPKit::TPyFtpd server(root);
    ASSERT_TRUE(server.Running());
    QStringList seen; // per question: whether a splash showed with it
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto *form = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!form || form->objectName() != QLatin1String("formGetPassword"))
            return;
        bool splash = false;
        for (QWidget *top : QApplication::topLevelWidgets())
            splash = splash || (top->objectName() == QLatin1String("Splash") && top->isVisible());
        seen << (splash ? QStringLiteral("under the splash") : QStringLiteral("clear"));
        form->findChild<QLineEdit *>(QStringLiteral("TntEdTypeUserName"))->setText(QStringLiteral("user"));
        form->findChild<QLineEdit *>(QStringLiteral("TntEdTypePwd"))->setText(QStringLiteral("secret"));
        form->accept();
    });
    answer.start(50);
    const std::unique_ptr<TfrmMainGui> window = BuildMainWindowUnderSplash(
        {"zelmarosh", "-ZMLeft", QStringLiteral("ftp://127.0.0.1:%1/dir").arg(server.Port), "-ZMRight", FRight});
    EXPECT_EQ(seen, QStringList{QStringLiteral("clear")});
    EXPECT_EQ(Shown(window->Frame21(), QStringLiteral("/dir/")),
              QStringLiteral("ftp://user@127.0.0.1:%1/dir/").arg(server.Port));
}

// A server's folder comes back after a restart, with its login asked again:
// the password was never written to the settings.
TEST_F(FTPPaneWindow, AServerTabComesBackAfterARestartAskingForThePassword)
{
    Server = std::make_unique<ZMFTPKit::TPyFtpd>(Root);
    ASSERT_TRUE(Server->Running());
    const QString folder = QStringLiteral("ftp://user@127.0.0.1:%1/dir/").arg(Server->Port);
    {
        auto window = WindowOnServer({"-ZMLeft", Location(QStringLiteral("/dir"))});
        ASSERT_EQ(Shown(window->Frame21(), QStringLiteral("/dir/")), folder);
    }
    for (const QString &file : QDir(IniFolder).entryList(QDir::Files))
        EXPECT_FALSE(ZMTest::ReadFile(IniFolder + file).contains("secret")) << file.toStdString();
    LoadSettings(SettingsFilePath);

    QStringList asked; // the user name each login question offered
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto *form = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!form || form->objectName() != QLatin1String("formGetPassword"))
            return;
        asked << form->findChild<QLineEdit *>(QStringLiteral("TntEdTypeUserName"))->text();
        form->findChild<QLineEdit *>(QStringLiteral("TntEdTypePwd"))->setText(QStringLiteral("secret"));
        form->accept();
    });
    answer.start(50);
    auto window = NewActiveWindow({"-ZMRight", FRight});
    EXPECT_EQ(Shown(window->Frame21(), QStringLiteral("/dir/")), folder);
    EXPECT_EQ(asked, QStringList{QStringLiteral("user")});
    EXPECT_TRUE(QTest::qWaitFor([&] { return ZMTest::ListedRowOfFile(window->Frame21()->Controler()->ModelInUse(), "a.txt") >= 0; }, 10000));
}

// "Compare items" and "Compare listed paths" from a server pane compare
// copies downloaded into a private temporary folder first; the left side
// comes first.
TEST_F(FTPPaneWindow, ComparingFromAServerPaneComparesDownloadedCopies)
{
    ZMTest::WriteFile(FRight + QStringLiteral("a.txt"), "local");
    Server = std::make_unique<ZMFTPKit::TPyFtpd>(Root);
    ASSERT_TRUE(Server->Running());
    GStarted.clear();
    SetLaunchRunner(&CatchPlan);
    const auto noLaunches = qScopeGuard([] { SetLaunchRunner(nullptr); });
    QStringList boxes;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto *form = qobject_cast<TZMTaskDialogForm *>(QApplication::activeModalWidget())) {
            boxes << form->findChild<QLabel *>(QStringLiteral("lblBody"))->text();
            form->done(mrOk);
        }
    });
    closer.start(50);
    auto window = WindowOnServer({"-ZMLeft", Location(QStringLiteral("/dir"))});
    TFrame2 *pane = window->Frame21();
    Shown(pane, QStringLiteral("/dir/"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane->Controler()->ModelInUse()->SetFocusedByFileName("a.txt"); }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->Frame22()->Controler()->ModelInUse()->Count() >= 1; }, 10000));

    // The focused entry against the right pane's file of the same name.
    window->Action(TActionId::Diff)->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !GStarted.isEmpty() || !boxes.isEmpty(); }, 20000));
    ASSERT_EQ(GStarted.size(), 1) << boxes.join(u'|').toStdString();
    QStringList arguments = GStarted[0].Arguments;
    ASSERT_EQ(arguments.size(), 3);
    EXPECT_EQ(arguments[0], QStringLiteral("-ZMDiff"));
    EXPECT_TRUE(arguments[1].startsWith(u'/') && arguments[1].endsWith(QStringLiteral("/a.txt"))) << arguments[1].toStdString();
    EXPECT_EQ(ZMTest::ReadFile(arguments[1]), QByteArray("a")) << "the server's copy";
    EXPECT_EQ(arguments[2], FRight + QStringLiteral("a.txt"));
    QDir(QFileInfo(arguments[1]).path()).removeRecursively(); // the copy is the comparison's, never started here

    // The whole listing against the right pane's folder.
    GStarted.clear();
    window->Action(TActionId::DiffPaths)->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !GStarted.isEmpty() || !boxes.isEmpty(); }, 20000));
    ASSERT_EQ(GStarted.size(), 1) << boxes.join(u'|').toStdString();
    arguments = GStarted[0].Arguments;
    ASSERT_EQ(arguments.size(), 3);
    EXPECT_EQ(arguments[2], FRight);
    const QString copy = arguments[1].endsWith(u'/') ? arguments[1] : arguments[1] + u'/';
    EXPECT_EQ(ZMTest::ReadFile(copy + QStringLiteral("a.txt")), QByteArray("a"));
    EXPECT_EQ(ZMTest::ReadFile(copy + QStringLiteral("b.bin")), QByteArray("b"));
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'|').toStdString();
    QDir(copy).removeRecursively();
    for (TZMDesktopAlert *alert : TZMDesktopAlert::Stack())
        alert->Close(true);
    EXPECT_TRUE(QTest::qWaitFor([] { return TZMDesktopAlert::Stack().isEmpty(); }, 5000));
}

// A second server typed in a server's pane, the first connection kept
// ("No" to closing it), and the new one failing: the pane is back on the
// first server's folder, read again (a file put there meanwhile shows), and
// the first connection is the current one. The failure comes at once (the
// listing answered within the pane's wait) or later (the pane showed the
// new connection while it logged in).
TEST_F(FTPPaneWindow, ANewServerThatFailsAfterKeepingTheOldOneGoesBackToTheOldFolder)
{
    Server = std::make_unique<ZMFTPKit::TPyFtpd>(Root);
    ASSERT_TRUE(Server->Running());
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        closedPort = probe.serverPort();
    }
    QStringList asked;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *login = qobject_cast<QDialog *>(modal); login && login->objectName() == QLatin1String("formGetPassword")) {
            asked << QStringLiteral("login");
            login->reject();
        } else if (auto *form = qobject_cast<TZMTaskDialogForm *>(modal)) {
            const QString body = form->findChild<QLabel *>(QStringLiteral("lblBody"))->text().simplified();
            asked << body;
            auto *no = form->findChild<QAbstractButton *>(QStringLiteral("btn%1").arg(mrNo));
            if (no && body == ZMText("ZMListConfirmCloseFTP").simplified())
                no->click();
            else
                form->done(mrOk);
        }
    });
    answer.start(50);
    auto window = WindowOnServer({"-ZMLeft", Location(QStringLiteral("/dir"))});
    TFrame2 *pane = window->Frame21();
    const QString folder = Shown(pane, QStringLiteral("/dir/"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return ZMTest::ListedRowOfFile(pane->Controler()->ModelInUse(), "a.txt") >= 0; }, 10000));
    TCommonFrmLVModel *first = pane->Controler()->ModelInUse();
    ASSERT_EQ(first, pane->Controler()->KindModelShown(QStringLiteral("ftp")));
    const int waitBefore = TCommonFrmLVModel::DefaultFirstRowsWaitMs;
    const auto restoreWait = qScopeGuard([waitBefore] { TCommonFrmLVModel::DefaultFirstRowsWaitMs = waitBefore; });

    struct Case
    {
        const char *What;
        QString Location;
        int FirstRowsWaitMs; // 0: the pane never waits, the failure comes after it showed the connection
    };
    const Case cases[] = {
        {"login refused at once", QStringLiteral("ftp://nobody:wrong@127.0.0.1:%1/").arg(Server->Port), waitBefore},
        {"nothing listens at once", QStringLiteral("ftp://user:secret@127.0.0.1:%1/").arg(closedPort), waitBefore},
        {"login refused later", QStringLiteral("ftp://nobody:wrong@127.0.0.1:%1/").arg(Server->Port), 0},
        {"nothing listens later", QStringLiteral("ftp://user:secret@127.0.0.1:%1/").arg(closedPort), 0},
    };
    int round = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.What);
        asked.clear();
        const QString added = QStringLiteral("added%1.txt").arg(++round);
        ZMTest::WriteFile(Root + QStringLiteral("dir/") + added, "new");
        TCommonFrmLVModel::DefaultFirstRowsWaitMs = c.FirstRowsWaitMs;
        pane->ChangePath(c.Location);
        EXPECT_TRUE(QTest::qWaitFor([&] {
            return pane->Controler()->ModelInUse() == first && ZMTest::ListedRowOfFile(first, added) >= 0
                   && pane->Controler()->KindModelCount(QStringLiteral("ftp")) == 1 && !pane->IsRefreshing() && asked.size() >= 2;
        }, 20000)) << asked.join(u'|').toStdString();
        TCommonFrmLVModel::DefaultFirstRowsWaitMs = waitBefore;
        ASSERT_FALSE(asked.isEmpty());
        EXPECT_EQ(asked.first(), ZMText("ZMListConfirmCloseFTP").simplified());
        EXPECT_EQ(pane->Controler()->ModelInUse(), first);
        EXPECT_EQ(pane->Controler()->KindModelShown(QStringLiteral("ftp")), first);
        EXPECT_EQ(pane->Controler()->KindModelCount(QStringLiteral("ftp")), 1);
        EXPECT_EQ(pane->ReturnPath(), folder);
        EXPECT_EQ(pane->Views()->ItemsCount(), first->Count()) << "the list shows the first server's rows";
    }
}
