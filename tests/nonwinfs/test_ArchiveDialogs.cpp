// The extraction dialog (destination check, the shared list of recent
// destinations, the FTP variant) and the password dialog.
#include "Utils/uRecentDestinations.h"
#include "fileops/frmGetPassWord.h"
#include "lang/uLang.h"
#include "nonwinfs/frmUnArchive.h"
#include "platform/TZMIniFile.h"
#include "zmPathHistory.h"
#include "zmTestEnv.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QCompleter>
#include <QStringListModel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

QStringList Recent(const QString &settings)
{
    TZMIniFile ini(settings);
    return ZMRecentDestinations::Read(ini);
}

void WriteRecent(const QString &settings, const QStringList &list)
{
    TZMIniFile ini(settings);
    ZMRecentDestinations::Write(ini, list);
    ini.UpdateFile();
}

class ExtractDialog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Dir = ZMTest::NewTempFolder(QStringLiteral("unarc"));
        Settings = Dir + QStringLiteral("Zelmarosh.ini");
    }
    // Shows the dialog with a destination typed and presses OK.
    static int TypeAndAccept(TformExtractArchive &dialog, const QString &typed)
    {
        dialog.show();
        dialog.SetDstPath(typed);
        dialog.accept();
        return dialog.result();
    }

    QString Dir, Settings;
};

TEST_F(ExtractDialog, RecentDestinationsAreOneSharedList)
{
    // 50 entries, as the operation dialog keeps them; the third is typed again.
    QStringList seeded;
    for (int i = 1; i <= 50; ++i)
        seeded << Dir + QStringLiteral("d%1").arg(i);
    WriteRecent(Settings, seeded);
    {
        TformExtractArchive dialog;
        dialog.SettingsFile = Settings;
        dialog.show();
        EXPECT_EQ(dialog.DestinationBox()->count(), 50); // every recent destination is offered
        EXPECT_EQ(TypeAndAccept(dialog, seeded[2]), QDialog::Accepted);
    }
    QStringList expected = seeded;
    expected.move(2, 0);
    EXPECT_EQ(Recent(Settings), expected);
    EXPECT_TRUE(QFileInfo(seeded[2]).isDir()); // made with its parents

    // A new one goes on top and the oldest falls off.
    TformExtractArchive dialog;
    dialog.SettingsFile = Settings;
    EXPECT_EQ(TypeAndAccept(dialog, Dir + QStringLiteral("new/deep")), QDialog::Accepted);
    const QStringList after = Recent(Settings);
    ASSERT_EQ(after.size(), ZMRecentDestinations::MaxCount);
    EXPECT_EQ(after.first(), Dir + QStringLiteral("new/deep"));
    EXPECT_EQ(after.last(), expected[48]);
}

// The recent destinations drop down as the pop-up list, an icon beside each
// folder that exists; a click puts the entry into the edit.
TEST_F(ExtractDialog, RecentDestinationIsPickedFromThePopUpList)
{
    QDir().mkpath(Dir + QStringLiteral("here"));
    WriteRecent(Settings, {Dir + QStringLiteral("here"), Dir + QStringLiteral("gone")});
    TformExtractArchive dialog;
    dialog.SettingsFile = Settings;
    dialog.SetDstPath(Dir);
    dialog.show();
    TMyFormSpComboList *list = ZMTest::OpenPathHistory(dialog.DestinationBox());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->Items(), (QStringList{Dir + QStringLiteral("here"), Dir + QStringLiteral("gone")}));
    EXPECT_EQ(list->ItemIndex(), -1) << "opens with nothing selected";
    EXPECT_GE(list->ImageIndex(0), 0);
    EXPECT_EQ(list->ImageIndex(1), -1) << "no icon for a folder that is gone";
    EXPECT_EQ(list->width(), qMax(dialog.DestinationBox()->width(), 200));
    ASSERT_TRUE(ZMTest::ClickPathHistoryEntry(list, 1));
    EXPECT_EQ(dialog.DstPath(), Dir + QStringLiteral("gone"));
}

// A fresh profile has no recent destination: the FTP download's drop-down
// arrow (or Alt+Down) opens nothing rather than an empty white box.
TEST_F(ExtractDialog, NoRecentDestinationDropsNothingDown)
{
    WriteRecent(Settings, {});
    TformExtractArchive dialog;
    dialog.SettingsFile = Settings;
    dialog.ConfirmForFTP = true;
    dialog.SetDstPath(Dir);
    dialog.show();
    auto *combo = qobject_cast<TZMPathHistoryCombo *>(dialog.DestinationBox());
    ASSERT_NE(combo, nullptr);
    ASSERT_EQ(combo->count(), 0);
    QTest::mouseClick(combo, Qt::LeftButton, {}, QPoint(combo->width() - 6, combo->height() / 2));
    EXPECT_FALSE(combo->PathList()->isVisible());
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    QTest::keyClick(combo, Qt::Key_Down, Qt::AltModifier);
    EXPECT_FALSE(combo->PathList()->isVisible());
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(dialog.DstPath(), Dir) << "the edit keeps what it showed";
}

TEST_F(ExtractDialog, DestinationsAreCheckedAndResolved)
{
    TformExtractArchive dialog;
    dialog.SettingsFile = Settings;
    dialog.BaseFolder = Dir;
    // Relative to the pane's folder, never the process's.
    EXPECT_EQ(TypeAndAccept(dialog, QStringLiteral("sub/out")), QDialog::Accepted);
    EXPECT_EQ(dialog.ResolvedDstPath(), Dir + QStringLiteral("sub/out/"));
    EXPECT_TRUE(QFileInfo(Dir + QStringLiteral("sub/out")).isDir());
    // Empty: closes without a word.
    EXPECT_EQ(TypeAndAccept(dialog, QStringLiteral("  ")), QDialog::Accepted);
    EXPECT_TRUE(dialog.ResolvedDstPath().isEmpty());

    // A folder that cannot be made keeps the dialog open with the error.
    ZMTest::WriteFile(Dir + QStringLiteral("file"), "x");
    QString shown;
    QTimer::singleShot(0, [&] {
        if (QWidget *box = QApplication::activeModalWidget()) {
            for (QLabel *label : box->findChildren<QLabel *>())
                shown += label->text();
            box->close();
        }
    });
    dialog.setResult(0);
    EXPECT_NE(TypeAndAccept(dialog, Dir + QStringLiteral("file/below")), QDialog::Accepted);
    EXPECT_TRUE(shown.contains(ZMText("ZMErrDestPathCannotCreate"))) << shown.toStdString();
}

TEST_F(ExtractDialog, AServerDownloadHidesTheArchiveChoicesOnce)
{
    TformExtractArchive dialog;
    dialog.SettingsFile = Settings;
    dialog.ConfirmForFTP = true;
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), ZMText("ZMUnArcFTP"));
    EXPECT_FALSE(dialog.FolderPerArchiveBox()->isVisible());
    EXPECT_FALSE(dialog.findChild<QGroupBox *>(QStringLiteral("gbSetPassword"))->isVisible());
    dialog.hide();
    dialog.PasswordEdit()->setText(QStringLiteral("typed"));
    dialog.FolderPerArchiveBox()->setChecked(true);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), ZMText("ZMUnArcArc"));
    EXPECT_TRUE(dialog.FolderPerArchiveBox()->isVisible());
    EXPECT_FALSE(dialog.CreateOneFolderPerArc()); // unchecked each time
    EXPECT_TRUE(dialog.Password().isEmpty()); // emptied each time
    EXPECT_EQ(dialog.PasswordEdit()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(dialog.findChild<QCheckBox *>(QStringLiteral("TntChkShowPwd"))->text(), QStringLiteral("&Show password"));
}

// The password of an archive already opened stays with the archive: the
// dialog never puts it in its box, where it would come back as typed.
TEST_F(ExtractDialog, AKnownPasswordIsNotPutInTheBox)
{
    QWidget owner;
    TExtractChoice preset;
    preset.Destination = Dir;
    preset.Mask = QStringLiteral("*.*");
    preset.Password = QStringLiteral("known");
    bool cancelled = false;
    OpenExtractDialog(&owner, preset, false, [](const TExtractChoice &) {}, [&] { cancelled = true; });
    auto *dialog = owner.findChild<TformExtractArchive *>();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([dialog] { return dialog->isVisible(); }));
    EXPECT_TRUE(dialog->PasswordEdit()->isVisible());
    EXPECT_TRUE(dialog->PasswordEdit()->text().isEmpty()) << dialog->PasswordEdit()->text().toStdString();
    dialog->reject();
    EXPECT_TRUE(cancelled);
}

// The destination completes folders as they are typed, as the operation
// dialog's does; relative ones from the pane's folder. Help is offered.
TEST_F(ExtractDialog, DestinationCompletesFoldersAsTypedAndHelpIsOffered)
{
    for (const char *name : {"alpha1", "alpha2"})
        ASSERT_TRUE(QDir().mkpath(Dir + QLatin1String(name)));
    ZMTest::WriteFile(Dir + QStringLiteral("alphafile"), "x");
    TformExtractArchive dialog;
    dialog.SettingsFile = Settings;
    dialog.BaseFolder = Dir;
    dialog.show();
    QLineEdit *edit = dialog.DestinationBox()->lineEdit();
    const auto proposals = [edit] { return ZMTest::CompletionProposals(edit); };
    edit->clear();
    QTest::keyClicks(edit, Dir + QStringLiteral("alp"));
    EXPECT_EQ(proposals(), (QStringList{Dir + QStringLiteral("alpha1/"), Dir + QStringLiteral("alpha2/")}));
    edit->clear();
    QTest::keyClicks(edit, QStringLiteral("alpha2"));
    EXPECT_EQ(proposals(), (QStringList{QStringLiteral("alpha1/"), QStringLiteral("alpha2/")})) << "folders only";

    auto *help = dialog.findChild<QPushButton *>(QStringLiteral("TBXBtnHelp"));
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->text(), QStringLiteral("&Help"));
    EXPECT_TRUE(help->isVisible());
}

TEST(PasswordDialog, EmptyEachTimeUserKeptLongPathShortened)
{
    TformGetPassword dialog;
    dialog.ArcPathName = QStringLiteral("/very/long/") + QString(300, u'x') + QStringLiteral("/archive.7z");
    dialog.show();
    const int width = dialog.width();
    EXPECT_TRUE(dialog.MessageLabel()->text().contains(QChar(0x2026))) << "no ellipsis";
    EXPECT_TRUE(dialog.MessageLabel()->text().contains(QStringLiteral("archive.7z")));
    EXPECT_FALSE(dialog.findChild<QLineEdit *>(QStringLiteral("TntEdTypeUserName"))->isVisible());
    dialog.PasswordEdit()->setText(QStringLiteral("typed"));
    dialog.hide();

    dialog.ShowUserField = true;
    dialog.SetUserName(QStringLiteral("anna"));
    dialog.show();
    EXPECT_TRUE(dialog.PasswordEdit()->text().isEmpty());
    EXPECT_EQ(dialog.UserName(), QStringLiteral("anna"));
    EXPECT_TRUE(dialog.findChild<QLineEdit *>(QStringLiteral("TntEdTypeUserName"))->isVisible());
    EXPECT_LE(dialog.width(), width + 1); // the path never widens it
    // The box says what it does, and a click on it reveals the password.
    auto *show = dialog.findChild<QCheckBox *>(QStringLiteral("TntChkShowPwd"));
    EXPECT_EQ(show->text(), QStringLiteral("&Show password"));
    QTest::mouseClick(show, Qt::LeftButton, {}, QPoint(4, show->height() / 2));
    EXPECT_EQ(dialog.PasswordEdit()->echoMode(), QLineEdit::Normal);
    // Its buttons: Ok, Help and Cancel.
    for (const auto &[object, text] : {std::pair{"btnOK", "&Ok"}, {"btnHelp", "&Help"}, {"btnCancel", "&Cancel"}}) {
        auto *button = dialog.findChild<QPushButton *>(QLatin1String(object));
        ASSERT_NE(button, nullptr) << object;
        EXPECT_EQ(button->text(), QLatin1String(text));
        EXPECT_TRUE(button->isVisible()) << object;
    }
}

// A server's login asks in the password dialog with its user field: the
// user preset, a long connection name shortened, what is typed answered.
TEST(PasswordDialog, ServerLoginAsksUserAndPassword)
{
    const QString connection = QStringLiteral("ftp://") + QString(200, u'u') + QStringLiteral("@example.org");
    QString seen;
    bool userShown = false;
    int dialogWidth = 0;
    QTimer::singleShot(0, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        auto *dialog = qobject_cast<TformGetPassword *>(modal);
        if (!dialog) {
            if (modal)
                modal->close();
            return;
        }
        seen = dialog->MessageLabel()->text();
        dialogWidth = dialog->width();
        auto *user = dialog->findChild<QLineEdit *>(QStringLiteral("TntEdTypeUserName"));
        userShown = user->isVisible() && user->text() == QStringLiteral("anna");
        user->clear();
        QTest::keyClicks(user, QStringLiteral("bert"));
        QTest::keyClicks(dialog->PasswordEdit(), QStringLiteral("pw"));
        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("btnOK")), Qt::LeftButton);
    });
    QString user = QStringLiteral("anna");
    QString password;
    ASSERT_TRUE(AskFTPLogin(connection, user, password)) << "no password dialog";
    EXPECT_TRUE(userShown);
    EXPECT_TRUE(seen.contains(QChar(0x2026))) << seen.toStdString();
    EXPECT_TRUE(seen.endsWith(QStringLiteral("example.org"))) << seen.toStdString();
    EXPECT_LT(dialogWidth, 600); // the name never widens it
    EXPECT_EQ(user, QStringLiteral("bert"));
    EXPECT_EQ(password, QStringLiteral("pw"));
}

} // namespace
