// An FTP location given on the command line opens in its pane as typed (not
// taken as a relative local path), and the pane's status bar counts what the
// server listed once the listing has arrived.
#include "zmMainWindowFixture.h"

#include "../nonwinfs/zmFTPKit.h"
#include "frmLV/frmFrame2.h"
#include "frmLV/frmPaneStatusBar.h"

#include <QDialog>
#include <QLineEdit>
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

} // namespace
