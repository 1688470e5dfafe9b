// An archive opened in a pane of the main window: deleting entries asks a
// question that names them, and after the change the pane shows the archive
// as it now is, its status bar included.
#include "zmListedRows.h"
#include "zmMainWindowFixture.h"

#include "UtilsUI/uTaskDialog.h"
#include "frmLV/clsFolderTabs.h"
#include "frmLV/clsFrmLVControler.h"
#include "frmLV/frmFrame2.h"
#include "frmLV/frmLVSyncsManager.h"
#include "frmLV/uLVViewTypes.h"
#include "frmLV/frmPaneStatusBar.h"
#include "frmLV/frmSearchPanel.h"
#include "platform/uPaths.h"
#include "platform/uPosixFiles.h"

#include <QAbstractItemView>
#include <QAction>
#include <QLabel>
#include <QComboBox>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

namespace {

class ArchiveWindow : public TMainWindowFixture
{
protected:
    // Yes to the question, after reading it.
    void AnswerQuestions()
    {
        FAnswer.callOnTimeout([this] {
            if (auto *form = qobject_cast<TZMTaskDialogForm *>(QApplication::activeModalWidget())) {
                QStringList texts;
                for (QLabel *label : form->findChildren<QLabel *>())
                    texts << label->text();
                Questions << texts.join(u'\n');
                form->done(mrYes);
            }
        });
        FAnswer.start(50);
    }

    QStringList Questions;

private:
    QTimer FAnswer;
};

// Runs an archiver in a folder; true when it ended well.
bool PackIn(const QString &folder, const QString &program, const QStringList &arguments)
{
    QProcess packer;
    packer.setWorkingDirectory(folder);
    packer.start(program, arguments);
    return packer.waitForFinished(30000) && packer.exitStatus() == QProcess::NormalExit && packer.exitCode() == 0;
}

QStringList Names(TFrame2 *pane)
{
    QStringList names;
    for (PFSItem item : pane->Controler()->ModelInUse()->Items())
        names << item->DisplayName;
    return names;
}

TEST_F(ArchiveWindow, KillInsideAnArchiveNamesTheEntriesAndTheStatusBarFollows)
{
    ASSERT_TRUE(ZipNamedFiles(FLeft + "a.zip", {"one.txt", "two.txt", "three.txt"}));

    auto window = NewActiveWindow({"-ZMLeft", FLeft + "a.zip", "-ZMRight", FRight});
    TFrame2 *pane = window->Frame21();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Names(pane).contains(QStringLiteral("two.txt")); }, 20000));
    pane->setFocus();
    QApplication::setActiveWindow(window.get());
    for (PFSItem item : pane->Controler()->ModelInUse()->Items())
        item->Selected = item->DisplayName == QLatin1String("one.txt") || item->DisplayName == QLatin1String("two.txt");
    pane->SetAppHintToSelectionState();
    const TFitLabel *selection = pane->StatusBars()->SelectionStats();
    ASSERT_TRUE(selection->text().startsWith(QStringLiteral("2 items selected"))) << selection->text().toStdString();

    // The commands follow the focused entry, as after a click on it.
    pane->Controler()->ModelInUse()->SetFocusedByCaption(QStringLiteral("one.txt"));
    emit pane->QueryFocusedItemChanged();
    QApplication::processEvents();
    ASSERT_TRUE(window->Action(TActionId::Kill)->isEnabled());
    AnswerQuestions();
    window->Action(TActionId::Kill)->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Names(pane).contains(QStringLiteral("two.txt")); }, 30000))
        << Names(pane).join(u' ').toStdString();
    // The question said what goes.
    ASSERT_EQ(Questions.size(), 1);
    EXPECT_TRUE(Questions.first().contains(QStringLiteral("one.txt"))) << Questions.first().toStdString();
    EXPECT_TRUE(Questions.first().contains(QStringLiteral("two.txt"))) << Questions.first().toStdString();
    EXPECT_FALSE(Questions.first().contains(QStringLiteral("three.txt")));
    // The status bar shows the archive as it now is.
    const TFitLabel *folder = pane->StatusBars()->FolderStats();
    EXPECT_TRUE(QTest::qWaitFor([&] { return folder->text().startsWith(QStringLiteral("1 item (0 folders, 1 file")); }, 5000))
        << folder->text().toStdString();
    EXPECT_TRUE(selection->text().startsWith(QStringLiteral("0 items selected"))) << selection->text().toStdString();
    EXPECT_EQ(Names(pane), (QStringList{"..", "three.txt"}));
}

} // namespace

// "Search items" inside an archive searches its entries copied to the disk:
// a selected file gives its name, the copy's folder is the one searched;
// with nothing selected the whole listing is.
TEST_F(ArchiveWindow, SearchItemsInsideAnArchiveSearchesACopyOfItsEntries)
{
    ZMTest::WriteFile(FLeft + "pack/top.txt", "top");
    ZMTest::WriteFile(FLeft + "pack/inner/deep.txt", "deep");
    ASSERT_TRUE(PackIn(FLeft + "pack", QStringLiteral("zip"), {QStringLiteral("-qr"), FLeft + "b.zip", "top.txt", "inner"}));

    auto window = NewActiveWindow({"-ZMLeft", FLeft + "b.zip", "-ZMRight", FRight});
    TFrame2 *pane = window->Frame21();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Names(pane).contains(QStringLiteral("top.txt")); }, 20000));
    pane->setFocus();
    QApplication::processEvents();
    const auto searchPane = [&] { return window->SearchPaneOn(window->LeftTabs()); };
    const auto foundAfterSearch = [&](TFrame2 *search) {
        search->SearchPanel()->btnSearch->click();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !search->SearchPanel()->Searching(); }, 10000));
        QStringList names;
        for (PFSItem item : search->Controler()->ModelInUse()->Items())
            names << item->DisplayName;
        names.sort();
        return names;
    };

    for (PFSItem item : pane->Controler()->ModelInUse()->Items())
        item->Selected = item->DisplayName == QLatin1String("top.txt");
    window->Action(TActionId::SearchForShellItem)->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return searchPane() != nullptr; }, 20000));
    TFrame2 *search = searchPane();
    const QString lookIn = search->SearchPanel()->edFolderList->text();
    EXPECT_FALSE(lookIn.contains(QStringLiteral("b.zip"))) << lookIn.toStdString();
    EXPECT_TRUE(ZMPosix::IsFolder(lookIn)) << lookIn.toStdString();
    EXPECT_EQ(search->SearchPanel()->cboFileMasksLite->currentText(), QStringLiteral("top.txt;"));
    EXPECT_EQ(foundAfterSearch(search), QStringList({"top.txt"}));

    // Nothing selected: every entry, sub-folders included.
    window->LeftTabs()->setCurrentIndex(0);
    QApplication::setActiveWindow(window.get());
    pane->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->FrmLVFocused() == pane; }, 5000));
    for (PFSItem item : pane->Controler()->ModelInUse()->Items())
        item->Selected = false;
    window->Action(TActionId::SearchForShellItem)->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return search->SearchPanel()->edFolderList->text() != lookIn; }, 20000));
    search->SearchPanel()->cboFileMasks->setEditText(QStringLiteral("*.txt"));
    search->SearchPanel()->cboFileMasksLite->setEditText(QStringLiteral("*.txt"));
    EXPECT_EQ(foundAfterSearch(search), QStringList({"deep.txt", "top.txt"}));
}

// A link kept in an archive wears the link overlay on its icon in the pane's
// list; the file beside it, of the same type, shows its icon bare.
TEST_F(ArchiveWindow, ALinkInsideAnArchiveWearsTheLinkOverlay)
{
    ZMTest::WriteFile(FLeft + "pack/readme.txt", "readme");
    ASSERT_TRUE(QFile::link(QStringLiteral("readme.txt"), FLeft + "pack/link.txt"));
    ASSERT_TRUE(PackIn(FLeft + "pack", QStringLiteral("tar"), {QStringLiteral("cf"), FLeft + "l.tar", "readme.txt", "link.txt"}));

    auto window = NewActiveWindow({"-ZMLeft", FLeft + "l.tar", "-ZMRight", FRight});
    TFrame2 *pane = window->Frame21();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Names(pane).contains(QStringLiteral("link.txt")); }, 20000));
    TCommonFrmLVModel *model = pane->Controler()->ModelInUse();
    QAbstractItemView *list = pane->Views()->CurrentListView();
    const int link = ZMTest::ListedRowOfFile(model, QStringLiteral("link.txt"));
    const int plain = ZMTest::ListedRowOfFile(model, QStringLiteral("readme.txt"));
    ASSERT_GE(link, 0);
    ASSERT_GE(plain, 0);
    model->SetFocusedItem(0, false); // no focus frame on the rows compared
    const auto overlayOf = [&](int row) { return list->model()->index(row, 0).data(ZMRole::OverlayIndex).toInt(); };
    const auto iconOf = [&](int row) {
        const QRect r = list->visualRect(list->model()->index(row, 0));
        return list->viewport()->grab(QRect(r.topLeft(), QSize(r.height(), r.height()))).toImage();
    };
    ASSERT_TRUE(QTest::qWaitFor([&] {
        list->viewport()->repaint();
        return model->GetFSItem(link)->ImageIndex >= 0 && model->GetFSItem(plain)->ImageIndex >= 0;
    }, 5000));
    EXPECT_EQ(overlayOf(link), 1);
    EXPECT_EQ(overlayOf(plain), -1);
    EXPECT_EQ(model->GetFSItem(link)->ImageIndex, model->GetFSItem(plain)->ImageIndex) << "icons of the same type";
    EXPECT_NE(iconOf(link), iconOf(plain)) << "the overlay is not drawn";
}

// A pane left inside a folder of an archive opens there again at the next
// start, and its active tab still names that folder.
TEST_F(ArchiveWindow, APaneLeftInsideAnArchivesFolderReopensThere)
{
    ZMTest::WriteFile(FLeft + "pack/alpha/sub2/deep.txt", "d");
    ASSERT_TRUE(PackIn(FLeft + "pack", QStringLiteral("zip"), {QStringLiteral("-qr"), FLeft + "arch.zip", QStringLiteral("alpha")}));
    const QString inner = FLeft + "arch.zip/alpha/sub2";
    const auto showsInner = [&](TFrame2 *pane) {
        return QTest::qWaitFor([&] {
            return ExcludeTrailingSlash(pane->ReturnPath()) == inner && !pane->IsRefreshing()
                   && Names(pane).contains(QStringLiteral("deep.txt"));
        }, 20000);
    };
    {
        auto window = NewActiveWindow({"-ZMLeft", inner, "-ZMRight", FRight});
        ASSERT_TRUE(showsInner(window->Frame21())) << window->Frame21()->ReturnPath().toStdString();
    }
    LoadSettings(SettingsFilePath);
    auto window = NewActiveWindow({"-ZMRight", FRight});
    TFrame2 *pane = window->Frame21();
    EXPECT_TRUE(showsInner(pane)) << pane->ReturnPath().toStdString();
    const TTabFolder *tabs = pane->TabFolder();
    ASSERT_TRUE(tabs->IsValidIndex(tabs->CurrentUsedByClient()));
    EXPECT_EQ(ExcludeTrailingSlash(tabs->Item(tabs->CurrentUsedByClient()).Path), inner);
}
