// An FTP location given on the command line opens in its pane as typed (not
// taken as a relative local path), and the pane's status bar counts what the
// server listed once the listing has arrived. Copy to from a server pane and
// an archive created into one, as a user starts them.
#include "zmMainWindowFixture.h"

#include "../nonwinfs/zmFTPKit.h"
#include "fileops/uDesktopAlert.h"
#include "frmLV/frmFrame2.h"
#include "frmLV/frmPaneStatusBar.h"
#include "nonwinfs/frmCreateArchive.h"
#include "nonwinfs/frmUnArchive.h"
#include "UtilsUI/uTaskDialog.h"
#include "lang/uLang.h"

#include <QComboBox>
#include <QDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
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
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane->Controler()->Count() >= 2; }, 10000));
    // The window names the server's folder.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->windowTitle().startsWith(shown + QStringLiteral(" - ")); }, 5000))
        << window->windowTitle().toStdString();

    pane->Controler()->SelectAll(true);
    window->Action(QStringLiteral("ActCopyToOtherList"))->trigger();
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
    ASSERT_TRUE(QTest::qWaitFor([&] { return left->Controler()->SetFocusedByFileName("file.txt"); }, 10000));
    // The question whether to go on through the temporary folder: Yes.
    QStringList asked;
    QTimer yes;
    QObject::connect(&yes, &QTimer::timeout, [&] {
        if (auto *form = qobject_cast<TZMTaskDialogForm *>(QApplication::activeModalWidget())) {
            asked << form->findChild<QLabel *>(QStringLiteral("lblBody"))->text();
            if (auto *button = form->findChild<QAbstractButton *>(QStringLiteral("btn%1").arg(mrYes)))
                button->click();
            else
                form->done(mrCancel);
        }
    });
    yes.start(50);
    QAction *createArchive = window->Action(QStringLiteral("actCreateArchive"));
    ASSERT_TRUE(createArchive);
    createArchive->trigger();
    auto *dialog = WaitForShown<TformCreateArchive>();
    ASSERT_TRUE(dialog) << asked.join(u'\n').toStdString();
    EXPECT_EQ(asked.size(), 1);
    EXPECT_EQ(dialog->cboOutArcMask->currentText(), QStringLiteral("file.7z"));
    dialog->accept();
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(Root + QStringLiteral("dir/file.7z")); }, 20000))
        << asked.join(u'\n').toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->Frame22()->Controler()->ModelInUse()->FindLVIndexByCaption(QStringLiteral("file.7z")) >= 0; }, 10000));
    // The packing's and the upload's end notices are still up: later windows in this process start without them.
    for (TZMDesktopAlert *alert : TZMDesktopAlert::Stack())
        alert->Close(true);
    EXPECT_TRUE(QTest::qWaitFor([] { return TZMDesktopAlert::Stack().isEmpty(); }, 5000));
}

} // namespace
