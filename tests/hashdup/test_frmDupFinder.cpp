// The duplicate finder window under the offscreen platform, driven through
// its buttons, and the manage dialog with the operations it runs: no
// unselected file is ever lost.
#include "fileops/frmConfirmationdlg.h"
#include "fileops/trdFileOperations.h"
#include "fileops/uFileOperationService.h"
#include "hashdup/frmDupFinder.h"
#include "hashdup/frmDupFoldersCheck.h"
#include "hashdup/frmDupManage.h"
#include "Utils/uSettings.h"
#include "Utils/uSettingsFiles.h"
#include "Utils/uSettingsLists.h"
#include "hashdup/uDuplicateManager.h"
#include "lang/uLang.h"
#include "platform/uPathBytes.h"
#include "platform/uPosixFiles.h"
#include "platform/uSQLiteLibrary.h"
#include "platform/TZMIniFile.h"
#include "platform/uTrash.h"
#include "zmEngineQuestions.h"
#include "zmTestEnv.h"
#include "zmTestProcess.h"
#include "zmXvfb.h"
#include "zmEventWatch.h"
#include "zmLaunchRecorder.h"
#include "UtilsUI/uTaskDialog.h"
#include "UtilsUI/uZMCommons.h"

#include <QToolTip>
#include <QHelpEvent>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QProcess>
#include <QTimer>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QCompleter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <QHeaderView>
#include <QListWidget>
#include <QStyle>
#include <QStyleOptionViewItem>

#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include <unistd.h>

namespace {

struct TAsked
{
    QStringList Texts;
    QList<int> Answers; // taken in order; 1 (OK) when none is left
};

// A key pressed through the window system, to the window that has the focus.
bool XdoKey(const char *key)
{
    QProcess xdo;
    xdo.start(QStringLiteral("xdotool"), {QStringLiteral("key"), QString::fromLatin1(key)});
    return xdo.waitForFinished(30000) && xdo.exitCode() == 0;
}

// The manage dialog runs its operations through the program's operation service.
class WithOperationService : public ::testing::Test
{
protected:
    void SetUp() override { InstallOperationService(); }
    void TearDown() override { SetOperationService(nullptr); }
};

class DupFinderWindow : public WithOperationService
{
protected:
    void SetUp() override
    {
        WithOperationService::SetUp();
        FRoot = ZMTest::NewTempFolder(QStringLiteral("win"));
        SettingsFilePath = ZMTest::NewTempFolder(QStringLiteral("ini")) + QStringLiteral("Zelmarosh.ini");
        for (const char *name : {"a/one.txt", "b/one.txt", "c/uno.txt"})
            ASSERT_TRUE(ZMTest::WriteFile(FRoot + name, "same content, three copies"));
        for (const char *name : {"a/two.bin", "b/two-copy.bin"})
            ASSERT_TRUE(ZMTest::WriteFile(FRoot + name, QByteArray(3000, 'z')));
        ASSERT_TRUE(ZMTest::WriteFile(FRoot + "c/unique.txt", "nothing like it"));
        FWindow = std::make_unique<TformDupFinder>(FRoot);
        FWindow->findChild<QCheckBox *>(QStringLiteral("chkInMemDB"))->setChecked(true);
        FWindow->Ask = [this](const QString &text, unsigned) {
            FAsked.Texts << text;
            return FAsked.Answers.isEmpty() ? 1 : FAsked.Answers.takeFirst();
        };
        FWindow->show();
    }

    template <typename T> T *Child(const char *name) { return FWindow->findChild<T *>(QString::fromLatin1(name)); }

    // Clicks a button and waits until the finder's task has ended.
    void RunTask(QAbstractButton *button)
    {
        button->click();
        ASSERT_NE(FWindow->Finder(), nullptr);
        QSignalSpy ended(FWindow->Finder(), &TDuplicateFinder::TaskEnded);
        if (FWindow->Finder()->IsTaskRunning() || ended.isEmpty())
            ASSERT_TRUE(ended.wait(10000));
        QCoreApplication::processEvents();
        // The result lists can be chosen once the task is over.
        ASSERT_TRUE(QTest::qWaitFor([this] {
            return !FWindow->Finder() || (!FWindow->Finder()->IsTaskRunning() && Child<QToolButton>("btnShowContent")->isEnabled());
        }, 10000));
        QCoreApplication::processEvents();
    }

    // The window on the X server, active, showing the content list.
    void ListContentOnTheScreen()
    {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(FWindow.get()));
        QApplication::setActiveWindow(FWindow.get());
        RunTask(Child<QPushButton>("btnScan"));
        RunTask(Child<QToolButton>("btnShowContent"));
    }

    QString FRoot;
    TAsked FAsked;
    std::unique_ptr<TformDupFinder> FWindow;
};

TEST_F(DupFinderWindow, ScanListAutoSelectAndManage)
{
    auto *tree = Child<QTreeWidget>("VTV");
    auto *content = Child<QToolButton>("btnShowContent");
    EXPECT_EQ(Child<QLineEdit>("btnedFolderList")->text(), FRoot.chopped(1));
    EXPECT_FALSE(content->isEnabled());
    RunTask(Child<QPushButton>("btnScan"));
    EXPECT_TRUE(content->isEnabled());
    EXPECT_TRUE(Child<QLabel>("lblItFileFound")->text().startsWith(QStringLiteral("6 ")));
    EXPECT_EQ(Child<QProgressBar>("pgbGeneral")->value(), 100); // a finished stage reads full

    RunTask(content);
    EXPECT_EQ(Child<QProgressBar>("pgbGeneral")->value(), 100);
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    EXPECT_EQ(tree->topLevelItem(0)->childCount() + tree->topLevelItem(1)->childCount(), 5);
    EXPECT_FALSE(Child<QWidget>("gbAutoSelect")->isHidden());

    // The item menu's glyph marks the selected row, also when the keys moved it.
    QTreeWidgetItem *firstItem = tree->topLevelItem(0)->child(0);
    EXPECT_EQ(tree->topLevelItem(0)->text(6), QStringLiteral("\u22EE"));
    EXPECT_TRUE(firstItem->text(6).isEmpty());
    tree->setCurrentItem(firstItem);
    EXPECT_EQ(firstItem->text(6), QStringLiteral("\u22EE"));
    EXPECT_TRUE(tree->topLevelItem(0)->text(6).isEmpty());

    // "Keep first": every group keeps one, the others are checked in the tree.
    FWindow->ChooseAutoSelectMode(asmKeepFirst);
    Child<QPushButton>("btnAutoSelApply")->click();
    EXPECT_EQ(FWindow->SelectedItems(), 3u);
    EXPECT_EQ(Child<QLabel>("lblItFilepath")->text(), QStringLiteral("2 group(s) - 3 file(s) selected"));
    for (int g = 0; g < 2; ++g) {
        QTreeWidgetItem *group = tree->topLevelItem(g);
        EXPECT_EQ(group->child(0)->checkState(6), Qt::Unchecked);
        EXPECT_EQ(group->checkState(6), Qt::PartiallyChecked);
    }
    // A click on a check box counts like the auto-selection does.
    tree->topLevelItem(0)->child(0)->setCheckState(6, Qt::Checked);
    EXPECT_EQ(FWindow->SelectedItems(), 4u);
    tree->topLevelItem(0)->child(0)->setCheckState(6, Qt::Unchecked);

    // The real dialog proposes the first folder of the list as the destination.
    auto *folderList = Child<QLineEdit>("btnedFolderList");
    const struct
    {
        QString List, Proposed;
    } lists[] = {
        {FRoot.chopped(1), FRoot.chopped(1)},
        {QStringLiteral("  /x/a ; /y"), QStringLiteral("/x/a")},
        {QStringLiteral("\"/p;q\" ;/r"), QStringLiteral("/p;q")},
        {QStringLiteral(" ;/r"), QString()},
    };
    for (const auto &list : lists) {
        folderList->setText(list.List);
        EXPECT_EQ(FWindow->MakeManageDialog({{FRoot + "b/one.txt"}, {FRoot + "a/one.txt"}})->MoveDest(), list.Proposed)
            << list.List.toStdString();
    }

    // Manage gets the checked paths, each with the kept copy of its group.
    QStringList managed;
    QVector<QString> keptFor;
    FWindow->RunManageDialog = [&](const TformDupFinder::TManageList &list) {
        managed = list.Paths;
        keptFor = list.KeptPaths;
        return false;
    };
    Child<QPushButton>("btnManageDups")->click();
    ASSERT_EQ(managed.size(), 3);
    EXPECT_TRUE(FAsked.Texts.isEmpty()); // the dialog said nothing changed: no rescan offered
    for (int i = 0; i < managed.size(); ++i) {
        EXPECT_FALSE(keptFor.at(i).isEmpty());
        EXPECT_FALSE(managed.contains(keptFor.at(i)));
    }

    // Files gone through the dialog leave the tree when no new scan is wanted.
    FWindow->RunManageDialog = [&](const TformDupFinder::TManageList &list) { return QFile::remove(list.Paths.first()); };
    FAsked = {{}, {7}};
    Child<QPushButton>("btnManageDups")->click();
    EXPECT_EQ(FAsked.Texts.size(), 1); // the offer to scan again, declined
    EXPECT_EQ(FWindow->SelectedItems(), 2u);
    EXPECT_EQ(tree->topLevelItem(0)->childCount() + tree->topLevelItem(1)->childCount(), 4);

    Child<QPushButton>("btnDeselectAll")->click();
    EXPECT_EQ(FWindow->SelectedItems(), 0u);
    EXPECT_TRUE(Child<QWidget>("gbManage")->isHidden());
}

// Selection by mask marks every empty file it matches: they are no copies
// of one another. In a group of copies of one content a mask matching every
// copy leaves the first one, and the window says so; a group the user
// checks whole keeps its first copy too, and the manage dialog says why it
// lists one file fewer than the window counts.
TEST_F(DupFinderWindow, EveryMatchIsMarkedSaveTheLastCopyOfAContentAndTheUserIsTold)
{
    ASSERT_TRUE(ZMTest::WriteFile(FRoot + "a/e1.tmp", ""));
    ASSERT_TRUE(ZMTest::WriteFile(FRoot + "b/e2.tmp", ""));
    auto *tree = Child<QTreeWidget>("VTV");
    auto *stats = Child<QLabel>("lblItFilepath");
    const auto selectByMask = [&](const char *mask) {
        FWindow->ChooseAutoSelectMode(asmSelectByMask);
        Child<QComboBox>("cbAutoSelFileMask")->setCurrentText(QString::fromLatin1(mask));
        Child<QPushButton>("btnAutoSelApply")->click();
    };
    RunTask(Child<QPushButton>("btnScan"));
    RunTask(Child<QToolButton>("btnShowEmptyFiles"));
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    selectByMask("*.tmp");
    EXPECT_EQ(FWindow->SelectedItems(), 2u);
    EXPECT_EQ(stats->text(), QStringLiteral("1 group(s) - 2 file(s) selected"));

    RunTask(Child<QToolButton>("btnShowContent"));
    selectByMask("*.txt");
    EXPECT_EQ(FWindow->SelectedItems(), 2u);
    EXPECT_EQ(stats->text(), QStringLiteral("2 group(s) - 2 file(s) selected - every copy of 1 group(s) matched: "
                                            "the first copy of each stays unselected"));

    QTreeWidgetItem *texts = nullptr;
    for (int g = 0; g < tree->topLevelItemCount(); ++g)
        if (tree->topLevelItem(g)->child(0)->text(0).endsWith(QStringLiteral(".txt")))
            texts = tree->topLevelItem(g);
    ASSERT_NE(texts, nullptr);
    texts->setCheckState(6, Qt::Checked);
    EXPECT_EQ(FWindow->SelectedItems(), 3u);
    TformDupFinder::TManageList handed;
    FWindow->RunManageDialog = [&](const TformDupFinder::TManageList &list) {
        handed = list;
        return false;
    };
    Child<QPushButton>("btnManageDups")->click();
    EXPECT_EQ(handed.Checked, 3u);
    EXPECT_EQ(handed.LastCopiesKept, 1);
    ASSERT_EQ(handed.Paths.size(), 2);
    EXPECT_FALSE(handed.Paths.contains(handed.KeptPaths.first()));
    const auto dialog = FWindow->MakeManageDialog(handed);
    EXPECT_EQ(dialog->findChild<QRadioButton *>(QStringLiteral("chkDel"))->text(), QStringLiteral("Delete 2 file(s)"));
    auto *note = dialog->findChild<QLabel *>(QStringLiteral("lblLastCopiesKept"));
    ASSERT_NE(note, nullptr);
    EXPECT_FALSE(note->isHidden());
    EXPECT_EQ(note->text(), QStringLiteral("3 file(s) are checked. Every copy of 1 group(s) is checked: the first copy of each "
                                           "is kept, as it is the last copy of its content."));
}

// Marks applied to a long list reach the tree's boxes a share at a time:
// between the shares the window paints, its bar showing the share done, and
// the manage button waits for the end. Applied again before the end, the
// newer marks are the ones every box shows.
TEST_F(DupFinderWindow, MarksReachALongListAShareAtATimeWhileTheWindowPaints)
{
    if (!ZMTest::RunCurrentTestOnX())
        return;
    constexpr int Files = 1600;
    for (int i = 0; i < Files; ++i)
        ASSERT_TRUE(ZMTest::WriteFile(FRoot + QStringLiteral("e/%1.tmp").arg(i), ""));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(FWindow.get()));
    QApplication::setActiveWindow(FWindow.get());
    RunTask(Child<QPushButton>("btnScan"));
    RunTask(Child<QToolButton>("btnShowEmptyFiles"));
    auto *tree = Child<QTreeWidget>("VTV");
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    QTreeWidgetItem *group = tree->topLevelItem(0);
    ASSERT_EQ(group->childCount(), Files);
    auto *bar = Child<QProgressBar>("pgbGeneral");
    auto *manage = Child<QPushButton>("btnManageDups");
    QList<int> sharesPainted;
    bool manageWaited = true;
    ZMTest::TEventWatch watch(bar, QEvent::Paint, [&] {
        if (bar->value() > 0 && bar->value() < 100) {
            sharesPainted << bar->value();
            manageWaited = manageWaited && !manage->isEnabled();
        }
    });
    const auto boxesShow = [&](Qt::CheckState state) {
        for (int i = 0; i < Files; ++i)
            if (group->child(i)->checkState(6) != state)
                return false;
        return true;
    };

    FWindow->ChooseAutoSelectMode(asmSelectByMask);
    Child<QComboBox>("cbAutoSelFileMask")->setCurrentText(QStringLiteral("*.tmp"));
    ASSERT_TRUE(ZMTest::XdoClickInto(Child<QPushButton>("btnAutoSelApply")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->value() == 100 && FWindow->SelectedItems() == quint64(Files); }, 20000))
        << FWindow->SelectedItems();
    EXPECT_TRUE(boxesShow(Qt::Checked));
    EXPECT_EQ(Child<QLabel>("lblItFilepath")->text(), QStringLiteral("1 group(s) - %1 file(s) selected").arg(QLocale().toString(Files)));
    EXPECT_FALSE(sharesPainted.isEmpty()) << "the bar never showed a share between 0 and 100";
    EXPECT_TRUE(manageWaited) << "Manage was offered while the marks were on their way";
    EXPECT_TRUE(manage->isEnabled());

    // "Deselect all", and while its marks are on their way the first box,
    // which they have cleared already, is checked again: that mark stays
    // and counts.
    QTreeWidgetItem *first = group->child(0);
    bool checkedMidway = false;
    const QMetaObject::Connection midway = QObject::connect(bar, &QProgressBar::valueChanged, bar, [&](int value) {
        if (value > 0 && value < 100 && !std::exchange(checkedMidway, true))
            QTimer::singleShot(0, tree, [first] { first->setCheckState(6, Qt::Checked); });
    });
    Child<QPushButton>("btnDeselectAll")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return checkedMidway && bar->value() == 100 && FWindow->SelectedItems() == 1u; }, 20000))
        << checkedMidway << " " << FWindow->SelectedItems();
    QObject::disconnect(midway);
    EXPECT_EQ(first->checkState(6), Qt::Checked);
    first->setCheckState(6, Qt::Unchecked);
    EXPECT_TRUE(boxesShow(Qt::Unchecked));
    EXPECT_EQ(FWindow->SelectedItems(), 0u);
}

// Selection by folder: the folder list's mask is matched against each whole
// folder path ("*" crosses the separators, case ignored), and applying the
// mode selects the items of the picked folders only.
// Started without a folder (the desktop's "Duplicates" action), or on one
// that is gone, the window proposes a folder that exists: the documents
// folder when the user has one, else the home folder.
TEST_F(WithOperationService, TheFolderProposedAtTheStartExists)
{
    const QString home = ZMTest::NewTempFolder(QStringLiteral("home"));
    const ZMTest::TScopedEnv homeEnv("HOME", home.chopped(1).toUtf8());
    const ZMTest::TScopedEnv configEnv("XDG_CONFIG_HOME", (home + QStringLiteral(".config")).toUtf8()); // no user-dirs.dirs
    SettingsFilePath = ZMTest::NewTempFolder(QStringLiteral("ini")) + QStringLiteral("Zelmarosh.ini");
    const auto proposed = [](const QString &argument) {
        const TformDupFinder window(argument);
        return window.findChild<QLineEdit *>(QStringLiteral("btnedFolderList"))->text();
    };
    EXPECT_EQ(proposed(QString()), home.chopped(1));
    EXPECT_EQ(proposed(home + QStringLiteral("gone")), home.chopped(1));
    ASSERT_TRUE(QDir().mkdir(home + QStringLiteral("Documents")));
    EXPECT_EQ(proposed(QString()), home + QStringLiteral("Documents"));
    EXPECT_EQ(proposed(home + QStringLiteral("Documents/")), home + QStringLiteral("Documents"));
}

TEST_F(DupFinderWindow, SelectionByFolderTakesTheFoldersTheMaskPicks)
{
    RunTask(Child<QPushButton>("btnScan"));
    RunTask(Child<QToolButton>("btnShowContent"));
    FWindow->ChooseAutoSelectMode(asmSelectByFolder);
    auto *folders = Child<QToolButton>("btnAutoSelFolders");
    folders->click();
    auto *popup = FWindow->findChild<TFormFoldersCheck *>();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->ItemsList(), QStringList({FRoot + "a", FRoot + "b", FRoot + "c"}));
    auto *mask = popup->findChild<QLineEdit *>(QStringLiteral("btnedMask"));
    ASSERT_NE(mask, nullptr);

    const struct
    {
        const char *Mask;
        QStringList Checked;
    } cases[] = {
        {"*/B", {FRoot + "b"}},
        {"*", {FRoot + "a", FRoot + "b", FRoot + "c"}},
        {"*/[ac]", {FRoot + "a", FRoot + "c"}},
        {"b", {}}, // the whole path, not its end
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Mask);
        mask->setText(QString::fromLatin1(c.Mask));
        QTest::keyClick(mask, Qt::Key_Return);
        EXPECT_EQ(popup->CheckedItemsList(), c.Checked);
    }
    // The edit's button applies the mask as Enter does.
    auto *apply = mask->findChild<QAction *>(QStringLiteral("actApplyMask"));
    ASSERT_NE(apply, nullptr);
    mask->setText(QStringLiteral("*/b"));
    apply->trigger();
    EXPECT_EQ(popup->CheckedItemsList(), QStringList({FRoot + "b"}));
    popup->hide();
    EXPECT_EQ(folders->text(), QStringLiteral("1 folder(s) selected"));
    Child<QPushButton>("btnAutoSelApply")->click();
    EXPECT_EQ(FWindow->SelectedItems(), 2u); // b/one.txt and b/two-copy.bin
}

// A finished scan reads no file in full by itself: the four lists are
// offered, none is chosen, and the one the user picks is shown.
TEST_F(DupFinderWindow, AFinishedScanOffersTheListsAndShowsTheOneChosen)
{
    auto *tree = Child<QTreeWidget>("VTV");
    RunTask(Child<QPushButton>("btnScan"));
    for (const char *name : {"btnShowNameSize", "btnShowContent", "btnShowEmptyFolders", "btnShowEmptyFiles"}) {
        EXPECT_TRUE(Child<QToolButton>(name)->isEnabled()) << name;
        EXPECT_FALSE(Child<QToolButton>(name)->isChecked()) << name;
    }
    QCoreApplication::processEvents();
    EXPECT_FALSE(FWindow->Finder()->IsTaskRunning());
    EXPECT_EQ(tree->topLevelItemCount(), 0);
    EXPECT_EQ(FWindow->Finder()->ScanInfo().Task, ttScanDir);
    RunTask(Child<QToolButton>("btnShowContent"));
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    EXPECT_EQ(tree->topLevelItem(0)->childCount() + tree->topLevelItem(1)->childCount(), 5);
    // Every other group is set apart: the list colour 25 steps per channel
    // towards the middle.
    const QColor base = tree->palette().color(QPalette::Base);
    const int towards = 0.299 * base.red() + 0.587 * base.green() + 0.114 * base.blue() <= 128 ? 25 : -25;
    const QColor odd(std::clamp(base.red() + towards, 0, 255), std::clamp(base.green() + towards, 0, 255),
                     std::clamp(base.blue() + towards, 0, 255));
    EXPECT_EQ(tree->topLevelItem(1)->background(0).color(), odd);
    EXPECT_EQ(tree->topLevelItem(1)->child(0)->background(3).color(), odd);
    EXPECT_NE(tree->topLevelItem(0)->background(0).color(), odd);
    // Every item row carries the icon of its type; group rows carry none.
    for (int g = 0; g < tree->topLevelItemCount(); ++g) {
        EXPECT_TRUE(tree->topLevelItem(g)->icon(0).isNull());
        for (int i = 0; i < tree->topLevelItem(g)->childCount(); ++i)
            EXPECT_FALSE(tree->topLevelItem(g)->child(i)->icon(0).isNull()) << tree->topLevelItem(g)->child(i)->text(0).toStdString();
    }
    // Resting on an item row anywhere shows its hint: its group, then each
    // column with its text; a group row has none.
    const auto hintAt = [&](QTreeWidgetItem *row, int column) {
        const QPoint pos = tree->visualRect(tree->indexFromItem(row, column)).center();
        QHelpEvent help(QEvent::ToolTip, pos, tree->viewport()->mapToGlobal(pos));
        QApplication::sendEvent(tree->viewport(), &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    QTreeWidgetItem *firstItem = tree->topLevelItem(0)->child(0);
    const QString hint = hintAt(firstItem, 5);
    EXPECT_TRUE(hint.startsWith(tree->topLevelItem(0)->text(0) + QLatin1Char('\n'))) << hint.toStdString();
    EXPECT_TRUE(hint.contains(QStringLiteral("\nFull path: ") + firstItem->text(5))) << hint.toStdString();
    // The item menu's column shows a hand over a row, and only there.
    const QRect menuCell = tree->visualRect(tree->indexFromItem(firstItem, 6));
    QTest::mouseMove(tree->viewport(), menuCell.center());
    EXPECT_TRUE(QTest::qWaitFor([&] { return tree->viewport()->cursor().shape() == Qt::PointingHandCursor; }, 5000));
    QTest::mouseMove(tree->viewport(), tree->visualRect(tree->indexFromItem(firstItem, 0)).center());
    EXPECT_TRUE(QTest::qWaitFor([&] { return tree->viewport()->cursor().shape() != Qt::PointingHandCursor; }, 5000));
    hintAt(tree->topLevelItem(0), 5);
    EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 5000));
    EXPECT_TRUE(Child<QToolButton>("btnShowContent")->isChecked());
    EXPECT_TRUE(Child<QToolButton>("btnShowNameSize")->isEnabled());
    EXPECT_TRUE(FAsked.Texts.isEmpty());

    // Which folder holds each copy shows without scrolling to the right.
    QHeaderView *header = tree->header();
    const int fullPath = 5;
    EXPECT_EQ(tree->headerItem()->text(fullPath), "Full path");
    EXPECT_LT(header->sectionViewportPosition(fullPath) + 40, tree->viewport()->width());

    // The strip shows every copy of the focused group: a file no thumbnailer
    // reads shows its type's icon instead of an empty cell.
    QTreeWidgetItem *binRow = nullptr;
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if ((*it)->text(0) == "two.bin")
            binRow = *it;
    ASSERT_NE(binRow, nullptr);
    tree->setCurrentItem(binRow);
    auto *strip = Child<QListWidget>("SmartView");
    ASSERT_EQ(strip->count(), 2);
    EXPECT_TRUE(QTest::qWaitFor([&] {
        for (int i = 0; i < strip->count(); ++i)
            if (strip->item(i)->icon().isNull())
                return false;
        return true;
    }, 10000));
}

TEST_F(DupFinderWindow, FolderListEntriesAndQuestions)
{
    // Blank entries are dropped silently; a missing folder is asked about.
    Child<QLineEdit>("btnedFolderList")->setText(QStringLiteral(" ;%1a;; %1b ;%1missing; ").arg(FRoot));
    RunTask(Child<QPushButton>("btnScan"));
    ASSERT_EQ(FAsked.Texts.size(), 1);
    EXPECT_TRUE(FAsked.Texts.first().contains(FRoot + QStringLiteral("missing")));
    EXPECT_EQ(FWindow->Finder()->ScanInfo().TotalFilesFound, 4u);

    // Changing an option of a scanned finder asks whether to reset; No keeps it.
    FAsked = {{}, {7}};
    Child<QCheckBox>("chkRecursive")->click();
    EXPECT_EQ(FAsked.Texts.size(), 1);
    EXPECT_NE(FWindow->Finder(), nullptr);
    // "Reset database" asks first; Yes drops the finder.
    FAsked = {{}, {6}};
    Child<QPushButton>("btnScan")->click();
    EXPECT_EQ(FAsked.Texts, QStringList{ZMText("ZMOpsConfirmAbort")});
    EXPECT_EQ(FWindow->Finder(), nullptr);
    EXPECT_EQ(Child<QPushButton>("btnScan")->text(), QStringLiteral("&Scan"));

    // No folder at all: one error, nothing scanned.
    FAsked = {};
    Child<QLineEdit>("btnedFolderList")->setText(QStringLiteral(" ; "));
    Child<QPushButton>("btnScan")->click();
    EXPECT_EQ(FAsked.Texts, QStringList{QStringLiteral("There is no valid folder to scan!")});
    EXPECT_EQ(FWindow->Finder(), nullptr);
}

// Enter in the include mask box after a scan, typed through the window
// system, with the program's own question window: the reset question comes
// once. Its window took the focus from the box, which then asked again.
TEST_F(DupFinderWindow, EnterInTheMaskBoxAsksTheResetQuestionOnce)
{
    if (!ZMTest::RunCurrentTestOnX())
        return;
    RunTask(Child<QPushButton>("btnScan"));
    ASSERT_NE(FWindow->Finder(), nullptr);
    int asked = 0;
    FWindow->Ask = [&asked](const QString &text, unsigned flags) {
        ++asked;
        return TaskMessageBox(text, flags);
    };
    QLineEdit *mask = Child<QComboBox>("cbFileMask")->lineEdit();
    // Each question window is answered Yes once it shows and the box has lost
    // the focus to it (which is where a second question came from).
    QTimer answer;
    answer.callOnTimeout([mask] {
        if (auto *form = qobject_cast<TZMTaskDialogForm *>(QApplication::activeModalWidget());
            form && form->isVisible() && !mask->hasFocus())
            form->done(6);
    });
    answer.start(100);
    QApplication::setActiveWindow(FWindow.get());
    ASSERT_TRUE(ZMTest::XdoClickInto(mask, {QStringLiteral("type"), QStringLiteral("*.bin")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return mask->text() == QStringLiteral("*.bin"); }, 10000));
    QProcess enter;
    enter.start(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
    ASSERT_TRUE(enter.waitForFinished(30000) && enter.exitCode() == 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return FWindow->Finder() == nullptr; }, 10000)) << "the question never came";
    // A second question comes while the first is on the screen, so before the
    // first one's answer reset the finder.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !QApplication::activeModalWidget(); }, 5000));
    EXPECT_EQ(asked, 1) << "the reset question was asked " << asked << " times";
}

// A pointer click through the window system at a point of a widget, with a
// key held down ("ctrl") when one is given.
bool XdoClickAt(const QWidget *widget, QPoint at, const QString &held = {})
{
    at = widget->mapToGlobal(at);
    QStringList arguments{QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())};
    if (!held.isEmpty())
        arguments << QStringLiteral("keydown") << held;
    arguments << QStringLiteral("click") << QStringLiteral("1");
    if (!held.isEmpty())
        arguments << QStringLiteral("keyup") << held;
    QProcess xdo;
    xdo.start(QStringLiteral("xdotool"), arguments);
    return xdo.waitForFinished(30000) && xdo.exitCode() == 0;
}

// The check box's place in a row of a list or tree.
QRect CheckBoxOf(const QAbstractItemView *view, const QModelIndex &index)
{
    QStyleOptionViewItem cell;
    cell.initFrom(view->viewport());
    cell.rect = view->visualRect(index);
    cell.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
    cell.text = index.data().toString();
    return view->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &cell, view);
}

// The narrow first column of a selected item row holds its check box and the
// item menu's glyph: a click on the glyph opens the menu, a click on the box
// only toggles the box.
TEST_F(DupFinderWindow, AClickOnACheckBoxOpensNoMenu)
{
    if (!ZMTest::RunCurrentTestOnX())
        return;
    ASSERT_NO_FATAL_FAILURE(ListContentOnTheScreen());
    auto *tree = Child<QTreeWidget>("VTV");
    QTreeWidgetItem *row = tree->topLevelItem(0)->child(1);
    tree->setCurrentItem(row);
    ASSERT_EQ(row->text(6), QStringLiteral("\u22EE"));
    int menus = 0;
    QTimer closer;
    closer.callOnTimeout([&] {
        if (QWidget *menu = QApplication::activePopupWidget()) {
            ++menus;
            menu->close();
        }
    });
    closer.start(50);
    const QRect cell = tree->visualRect(tree->indexFromItem(row, 6));
    const QRect box = CheckBoxOf(tree, tree->indexFromItem(row, 6));
    ASSERT_TRUE(cell.contains(box));

    ASSERT_TRUE(XdoClickAt(tree->viewport(), QPoint(cell.right() - 3, cell.center().y())));
    ASSERT_TRUE(QTest::qWaitFor([&] { return menus == 1; }, 10000)) << "a click on the glyph opened no menu";
    EXPECT_EQ(row->checkState(6), Qt::Unchecked);
    ASSERT_TRUE(XdoClickAt(tree->viewport(), box.center()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return row->checkState(6) == Qt::Checked; }, 10000));
    QCoreApplication::processEvents();
    EXPECT_EQ(menus, 1) << "the click on the check box opened the menu too";
    EXPECT_EQ(FWindow->SelectedItems(), 1u);
}

// In the folder list a row is checked while it is selected: a click on a
// folder selects it alone, Ctrl adds one, a click on a check box toggles its
// row and leaves the others; the buttons select or clear every row.
TEST_F(DupFinderWindow, AFolderRowIsCheckedWhileItIsSelected)
{
    if (!ZMTest::RunCurrentTestOnX())
        return;
    ASSERT_NO_FATAL_FAILURE(ListContentOnTheScreen());
    FWindow->ChooseAutoSelectMode(asmSelectByFolder);
    Child<QToolButton>("btnAutoSelFolders")->click();
    auto *popup = FWindow->findChild<TFormFoldersCheck *>();
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popup));
    auto *rows = popup->findChild<QListWidget *>(QStringLiteral("VTV"));
    ASSERT_EQ(rows->count(), 3);
    const auto text = [&](int row) {
        const QRect cell = rows->visualItemRect(rows->item(row));
        return QPoint(cell.left() + cell.width() / 2, cell.center().y());
    };
    const auto box = [&](int row) { return CheckBoxOf(rows, rows->model()->index(row, 0)).center(); };
    const auto checkedAre = [&](const QStringList &folders) {
        if (!QTest::qWaitFor([&] { return popup->CheckedItemsList() == folders; }, 10000))
            return false;
        QStringList selected;
        for (QListWidgetItem *row : rows->selectedItems())
            selected << row->text();
        selected.sort();
        return selected == folders;
    };
    const QString a = FRoot + "a", b = FRoot + "b", c = FRoot + "c";
    const struct
    {
        const char *What;
        std::function<bool()> Do;
        QStringList Checked;
    } steps[] = {
        {"a click on b", [&] { return XdoClickAt(rows->viewport(), text(1)); }, {b}},
        {"Ctrl and a click on c", [&] { return XdoClickAt(rows->viewport(), text(2), QStringLiteral("ctrl")); }, {b, c}},
        {"a click on a's box", [&] { return XdoClickAt(rows->viewport(), box(0)); }, {a, b, c}},
        {"a click on b's box", [&] { return XdoClickAt(rows->viewport(), box(1)); }, {a, c}},
        {"a click on c", [&] { return XdoClickAt(rows->viewport(), text(2)); }, {c}},
        {"Select all", [&] { return ZMTest::XdoClickInto(popup->findChild<QPushButton *>(QStringLiteral("btnSelectAll"))); }, {a, b, c}},
        {"Deselect all", [&] { return ZMTest::XdoClickInto(popup->findChild<QPushButton *>(QStringLiteral("btnDeselectAll"))); }, {}},
    };
    for (const auto &step : steps) {
        ASSERT_TRUE(step.Do()) << step.What;
        EXPECT_TRUE(checkedAre(step.Checked)) << step.What << ": " << popup->CheckedItemsList().join(' ').toStdString();
    }
    EXPECT_EQ(Child<QToolButton>("btnAutoSelFolders")->text(), QStringLiteral("0 folder(s) selected"));
}

// The folder the folder picker started in, opened by a click into the edit
// through the window system and cancelled; empty when none opened.
QString PickerOpenedByAClickInto(QLineEdit *edit)
{
    QString pickerFolder;
    QTimer closer;
    closer.callOnTimeout([&] {
        if (auto *picker = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            picker && picker->objectName() == QStringLiteral("ZMBrowseForFolder") && picker->isVisible()) {
            pickerFolder = picker->directory().absolutePath();
            picker->reject();
        }
    });
    closer.start(50);
    if (!ZMTest::XdoClickInto(edit))
        return {};
    QTest::qWaitFor([&] { return !pickerFolder.isEmpty(); }, 10000);
    return pickerFolder;
}

// The folder drop-down of the auto-selection, opened by a click, takes the
// arrow keys in its list at once: Down selects (and checks) the folder
// after the first, Shift+Down adds the next.
TEST_F(DupFinderWindow, TheFolderDropDownTakesTheKeysInItsList)
{
    if (!ZMTest::RunCurrentTestOnX())
        return;
    ASSERT_NO_FATAL_FAILURE(ListContentOnTheScreen());
    FWindow->ChooseAutoSelectMode(asmSelectByFolder);
    auto *button = Child<QToolButton>("btnAutoSelFolders");
    ASSERT_TRUE(QTest::qWaitForWindowExposed(button));
    ASSERT_TRUE(ZMTest::XdoClickInto(button));
    TFormFoldersCheck *popup = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        popup = FWindow->findChild<TFormFoldersCheck *>();
        return popup && popup->isVisible() && QApplication::activePopupWidget() == popup;
    }, 10000));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popup));
    const QString b = FRoot + "b", c = FRoot + "c";
    ASSERT_TRUE(XdoKey("Down"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return popup->CheckedItemsList() == QStringList{b}; }, 10000))
        << popup->CheckedItemsList().join(' ').toStdString();
    ASSERT_TRUE(XdoKey("shift+Down"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return popup->CheckedItemsList() == QStringList({b, c}); }, 10000))
        << popup->CheckedItemsList().join(' ').toStdString();
}

// Entering the folder list completes the folders below what is typed.
TEST_F(DupFinderWindow, TheFolderListCompletesFolderPaths)
{
    ASSERT_TRUE(QTest::qWaitForWindowExposed(FWindow.get()));
    QApplication::setActiveWindow(FWindow.get());
    ASSERT_TRUE(ZMTest::WriteFile(FRoot + "bfile.txt", "a file, not offered"));
    auto *list = Child<QLineEdit>("btnedFolderList");
    list->clear();
    list->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->completer() != nullptr; }, 5000)) << "no completion";
    QTest::keyClicks(list, FRoot + "b");
    QStringList shown;
    for (int i = 0; list->completer()->setCurrentRow(i); ++i)
        shown << list->completer()->currentCompletion();
    EXPECT_EQ(shown, QStringList{FRoot + "b/"});
}

// "View with" starts a viewer process in the folder of the file it shows,
// one per file of a group once the user said yes.
TEST_F(DupFinderWindow, ViewersStartInTheFolderOfTheirFile)
{
    ASSERT_NO_FATAL_FAILURE(ListContentOnTheScreen());
    GStarted.clear();
    SetLaunchRunner(&CatchPlan);
    const auto restore = qScopeGuard([] { SetLaunchRunner(nullptr); });
    auto *tree = Child<QTreeWidget>("VTV");
    QTreeWidgetItem *group = tree->topLevelItem(0);
    ASSERT_NE(group, nullptr);
    // The item menu runs in a loop of its own: a timer picks "View with".
    QTimer picker;
    picker.callOnTimeout([&] {
        if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
            QAction *view = menu->actions().value(0);
            menu->close();
            if (view)
                view->trigger();
        }
    });
    picker.start(50);
    FAsked = {};
    for (QTreeWidgetItem *row : {group->child(0), group}) {
        GStarted.clear();
        tree->scrollToItem(row);
        emit tree->customContextMenuRequested(tree->visualItemRect(row).center());
        const int files = row == group ? group->childCount() : 1;
        ASSERT_TRUE(QTest::qWaitFor([&] { return GStarted.size() == files; }, 10000)) << GStarted.size() << " of " << files;
        for (const TLaunchPlan &plan : GStarted) {
            ASSERT_GE(plan.Arguments.size(), 2);
            EXPECT_EQ(plan.Arguments[0], QStringLiteral("-ZMViewer"));
            const QString file = plan.Arguments[1];
            EXPECT_TRUE(file.startsWith(FRoot)) << file.toStdString();
            EXPECT_EQ(plan.WorkingFolder, file.left(file.lastIndexOf(u'/'))) << file.toStdString();
        }
    }
    ASSERT_EQ(FAsked.Texts.size(), 1); // the group's question, answered OK
    EXPECT_TRUE(FAsked.Texts[0].startsWith("Open the ")) << FAsked.Texts[0].toStdString();
}

// A click in the manage dialog's destination opens the folder picker there,
// as its "..." button does.
TEST_F(WithOperationService, AClickInTheManageDialogsDestinationBrowses)
{
    if (!ZMTest::RunCurrentTestOnX())
        return;
    const QString root = ZMTest::NewTempFolder(QStringLiteral("dst"));
    TfrmDupOps dialog;
    auto *destination = dialog.findChild<QLineEdit *>(QStringLiteral("edDestFolder"));
    dialog.SetMoveDest(root.chopped(1));
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(PickerOpenedByAClickInto(destination), root.chopped(1));
    EXPECT_EQ(destination->text(), root.chopped(1));
}

// Tab in the auto-select mask box keeps the mask in the history, as Enter
// does; a click in the folder list opens the folder picker on its first folder.
TEST_F(DupFinderWindow, TabKeepsTheAutoSelectMaskAndAClickInTheFolderListBrowses)
{
    if (!ZMTest::RunCurrentTestOnX())
        return;
    ASSERT_NO_FATAL_FAILURE(ListContentOnTheScreen());
    FWindow->ChooseAutoSelectMode(asmSelectByMask);
    QLineEdit *mask = Child<QComboBox>("cbAutoSelFileMask")->lineEdit();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(mask));
    ASSERT_TRUE(ZMTest::XdoClickInto(mask, {QStringLiteral("type"), QStringLiteral("*.tabbed")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return mask->text() == QStringLiteral("*.tabbed"); }, 10000));
    ASSERT_TRUE(XdoKey("Tab"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return ZMSettings::FilterHistory.contains(QStringLiteral("*.tabbed")); }, 10000));
    EXPECT_GE(Child<QComboBox>("cbFileMask")->findText(QStringLiteral("*.tabbed")), 0);
    EXPECT_TRUE(FAsked.Texts.isEmpty());

    EXPECT_EQ(PickerOpenedByAClickInto(Child<QLineEdit>("btnedFolderList")), FRoot.chopped(1));
    EXPECT_EQ(Child<QLineEdit>("btnedFolderList")->text(), FRoot.chopped(1));
}

// Scan is the default button until a scan starts, then "Reset database" is
// the cancel button: Enter typed in a field scans, Escape in the list asks
// whether to abort, and once reset Escape asks nothing and Enter scans again.
TEST_F(DupFinderWindow, EnterScansAndEscapeAsksToResetTheDatabase)
{
    if (!ZMTest::RunCurrentTestOnX())
        return;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(FWindow.get()));
    QApplication::setActiveWindow(FWindow.get());
    auto *scan = Child<QPushButton>("btnScan");
    const auto scanned = [&] {
        return QTest::qWaitFor([&] {
            return FWindow->Finder() && !FWindow->Finder()->IsTaskRunning() && Child<QToolButton>("btnShowContent")->isEnabled();
        }, 15000);
    };
    ASSERT_TRUE(ZMTest::XdoClickInto(Child<QComboBox>("cbFileMask")->lineEdit()));
    ASSERT_TRUE(XdoKey("Return"));
    ASSERT_TRUE(scanned()) << "Enter in the include mask box started no scan";
    EXPECT_EQ(FWindow->Finder()->ScanInfo().TotalFilesFound, 6u);
    EXPECT_EQ(scan->text(), QStringLiteral("&Reset database"));
    EXPECT_TRUE(FAsked.Texts.isEmpty());

    // Enter now starts nothing; Escape asks, and No keeps the scan.
    TDuplicateFinder *finder = FWindow->Finder();
    auto *tree = Child<QTreeWidget>("VTV");
    ASSERT_TRUE(ZMTest::XdoClickInto(tree));
    ASSERT_TRUE(QTest::qWaitFor([&] { return tree->hasFocus(); }, 10000));
    FAsked = {{}, {7}};
    ASSERT_TRUE(XdoKey("Return"));
    ASSERT_TRUE(XdoKey("Escape"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !FAsked.Texts.isEmpty(); }, 10000)) << "Escape did not reach Reset database";
    EXPECT_EQ(FAsked.Texts, QStringList{ZMText("ZMOpsConfirmAbort")});
    EXPECT_EQ(FWindow->Finder(), finder);
    FAsked = {{}, {6}};
    ASSERT_TRUE(XdoKey("Escape"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return FWindow->Finder() == nullptr; }, 10000));
    EXPECT_EQ(scan->text(), QStringLiteral("&Scan"));

    // Idle, Escape asks nothing; Enter in the list scans again.
    FAsked = {};
    tree->setFocus();
    ASSERT_TRUE(XdoKey("Escape"));
    ASSERT_TRUE(XdoKey("Return"));
    ASSERT_TRUE(scanned()) << "Enter in the list started no scan";
    EXPECT_TRUE(FAsked.Texts.isEmpty());
}

// A mask typed and left with Tab, a window moved and sized, then "Cancel"
// pressed, all through the window system: the settings file keeps the mask in the
// history and the placement, and the next start offers and takes them.
TEST_F(DupFinderWindow, TheTypedMaskAndThePlacementAreKeptForTheNextStart)
{
    if (!ZMTest::RunCurrentTestOnX())
        return;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(FWindow.get()));
    FWindow->move(40, 30);
    FWindow->resize(FWindow->minimumSizeHint().expandedTo(QSize(700, 560)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return FWindow->pos() == QPoint(40, 30); }, 10000));
    const QRect placed = FWindow->geometry();
    QApplication::setActiveWindow(FWindow.get());
    QLineEdit *include = Child<QComboBox>("cbFileMask")->lineEdit();
    ASSERT_TRUE(ZMTest::XdoClickInto(include, {QStringLiteral("type"), QStringLiteral("*.keepme")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return include->text() == QStringLiteral("*.keepme"); }, 10000));
    ASSERT_TRUE(XdoKey("Tab"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !include->hasFocus() && include->text() == QStringLiteral("*.keepme"); }, 10000))
        << include->text().toStdString() << " focus " << include->hasFocus();
    ASSERT_TRUE(XdoKey("alt+c")); // "&Cancel" (the window is wider than the test's screen)
    ASSERT_TRUE(QTest::qWaitFor([&] { return !FWindow->isVisible(); }, 10000));
    FWindow.reset();

    EXPECT_TRUE(TZMIniFile(SettingsFilePath).ReadString(QStringLiteral("Files"), QStringLiteral("FilterString"), {})
                    .contains(QStringLiteral("*.keepme")));
    ZMSettings::FilterHistory.clear();
    LoadSettings(SettingsFilePath);
    TformDupFinder next(FRoot);
    next.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&next));
    EXPECT_TRUE(QTest::qWaitFor([&] { return next.geometry() == placed; }, 5000))
        << next.geometry().x() << "," << next.geometry().y() << " " << next.width() << "x" << next.height() << " instead of "
        << placed.x() << "," << placed.y() << " " << placed.width() << "x" << placed.height() << " min "
        << next.minimumSizeHint().height() << " stored " << TZMIniFile(SettingsFilePath).ReadInteger("DuplicateFinder", "WinHeight", 0);
    EXPECT_GE(next.findChild<QComboBox *>(QStringLiteral("cbFileMask"))->findText(QStringLiteral("*.keepme")), 0);
}

// --- Operations and the manage dialog -------------------------------------------------

// Runs the manage dialog on the items as the user would: the choice, OK, the
// engine's run to its end; the dialog's report.
enum class TManage { Move, Recycle, Kill };
using DupOperations = WithOperationService;

TDupOperationReport RunManaged(TManage how, const QVector<TDupOperationItem> &items, const QString &dest = {})
{
    TfrmDupOps dialog;
    dialog.lstDups = items;
    dialog.SetMoveDest(dest);
    dialog.Prepare();
    dialog.findChild<QRadioButton *>(how == TManage::Move ? QStringLiteral("chkMv") : QStringLiteral("chkDel"))->setChecked(true);
    dialog.findChild<QCheckBox *>(QStringLiteral("chkDel2Recycle"))->setChecked(how == TManage::Recycle);
    dialog.findChild<QCheckBox *>(QStringLiteral("chkConfirmOverwrites"))->setChecked(false);
    QSignalSpy finished(&dialog, &TfrmDupOps::OperationFinished);
    dialog.show();
    dialog.BtnOKClick();
    EXPECT_TRUE(finished.wait(10000));
    return dialog.Report();
}

TEST_F(DupOperations, DeleteAndMoveLoseNoUnselectedFile)
{
    const QString root = ZMTest::NewTempFolder(QStringLiteral("ops"));
    const QByteArray content = "the same bytes";
    for (const char *name : {"keep/a.txt", "x/a.txt", "y/a.txt", "z/a.txt", "forged/a.txt", "dest/a.txt"})
        ASSERT_TRUE(ZMTest::WriteFile(root + name, name == QByteArray("forged/a.txt") ? QByteArray("same size!!!!!") : content));
    ASSERT_TRUE(ZMTest::WriteFile(root + "dest/a.txt", "already here"));
    ASSERT_TRUE(QDir().mkpath(root + "emptydir"));
    ASSERT_TRUE(ZMTest::WriteFile(root + "refilled/f.txt", "")); // listed as empty...
    ASSERT_TRUE(ZMTest::WriteFile(root + "refilled/f.txt", "no longer")); // ...but written since

    const QString kept = root + "keep/a.txt";
    TDupOperationReport deleted = RunManaged(TManage::Kill, {{root + "x/a.txt", kept, false},
                                                             {root + "forged/a.txt", kept, false},
                                                             {root + "emptydir", {}, true},
                                                             {root + "refilled/f.txt", {}, true},
                                                             {root + "gone.txt", kept, false}});
    EXPECT_EQ(deleted.Done, 2);
    EXPECT_FALSE(QFile::exists(root + "x/a.txt"));
    EXPECT_FALSE(QFileInfo::exists(root + "emptydir"));
    ASSERT_EQ(deleted.Problems.size(), 3);
    EXPECT_TRUE(deleted.Problems.at(0).startsWith(root + "forged/a.txt: its content differs"));
    EXPECT_TRUE(deleted.Problems.at(1).startsWith(root + "refilled/f.txt: it is no longer empty"));
    EXPECT_TRUE(deleted.Problems.at(2).startsWith(root + "gone.txt: it no longer exists"));
    EXPECT_EQ(ZMTest::ReadFile(root + "forged/a.txt"), "same size!!!!!");
    EXPECT_EQ(ZMTest::ReadFile(root + "refilled/f.txt"), "no longer");

    // A move never replaces: both "a.txt" take free names beside the one there.
    TDupOperationReport moved = RunManaged(TManage::Move, {{root + "y/a.txt", kept, false},
                                                           {root + "z/a.txt", kept, false}},
                                           root + "dest");
    EXPECT_EQ(moved.Done, 2);
    EXPECT_TRUE(moved.Problems.isEmpty()) << moved.Problems.join('\n').toStdString();
    EXPECT_FALSE(QFile::exists(root + "y/a.txt"));
    EXPECT_FALSE(QFile::exists(root + "z/a.txt"));
    EXPECT_EQ(ZMTest::ReadFile(root + "dest/a.txt"), "already here");
    EXPECT_EQ(ZMTest::ReadFile(root + "dest/a (2).txt"), content);
    EXPECT_EQ(ZMTest::ReadFile(root + "dest/a (3).txt"), content);
    EXPECT_EQ(ZMTest::ReadFile(kept), content);
}

// The clean-up as a user runs it: scan, list by content, keep the first of
// each group, delete the rest. Whatever roots are given, each content the
// tree held is still there afterwards.
TEST_F(DupOperations, CleanUpNeverRemovesALastCopy)
{
    ASSERT_TRUE(LoadSqliteLibrary());
    struct TCase
    {
        const char *What;
        QStringList Roots; // relative to the tree
        bool FollowLinks;
    } cases[] = {
        {"a folder and its subfolder", {"data", "data/sub"}, false},
        {"the same folder twice", {"data", "data"}, false},
        {"a folder and a link to it", {"data", "link"}, false},
        {"links followed into a loop", {"data"}, true},
        {"names differing in one undecodable byte", {"raw"}, false},
    };
    for (const TCase &c : cases) {
        const QString root = ZMTest::NewTempFolder(QStringLiteral("last"));
        const QByteArray base = ZMPathToBytes(root);
        ASSERT_TRUE(ZMTest::WriteFile(root + "data/a.txt", "alpha, only copy"));
        ASSERT_TRUE(ZMTest::WriteFile(root + "data/sub/b.txt", "bravo, only copy"));
        ASSERT_TRUE(ZMTest::WriteFile(root + "raw/x", "")); // the folder
        ASSERT_EQ(::symlink(ZMPathToBytes(root + "data").constData(), (base + "link").constData()), 0);
        ASSERT_EQ(::symlink("..", (base + "data/sub/up").constData()), 0);
        const QList<QPair<QByteArray, QByteArray>> raw = {{"raw/report\xE9.txt", "first text"},
                                                          {"raw/report?.txt", "other text"}};
        for (const auto &[name, content] : raw) {
            QFile file;
            ASSERT_TRUE(ZMPosix::OpenFile(file, ZMPathFromBytes(base + name), QIODevice::WriteOnly));
            file.write(content);
        }

        TDuplicateFinder finder(QStringLiteral(":memory:"));
        finder.SetIgnoreReparsePoints(!c.FollowLinks);
        QStringList roots;
        for (const QString &r : c.Roots)
            roots << root + r;
        finder.ScanDirectory(roots);
        ASSERT_TRUE(finder.WaitForTask(20000));
        finder.ListDuplicatesByContent();
        ASSERT_TRUE(finder.WaitForTask(20000));
        TDuplicateManager(finder.ResultList()).AutoSelect(asmKeepFirst);
        QVector<TDupOperationItem> items;
        for (int g = 0; g < finder.ResultList()->GetGroupCount(); ++g) {
            const TDuplicateGroup *group = finder.ResultList()->GetGroup(g);
            for (int i = 1; i < group->Count(); ++i)
                items.append({group->Item(i)->FullPath, group->Item(0)->FullPath, false});
        }
        if (!items.isEmpty())
            RunManaged(TManage::Kill, items);
        EXPECT_EQ(ZMTest::ReadFile(root + "data/a.txt"), "alpha, only copy") << c.What;
        EXPECT_EQ(ZMTest::ReadFile(root + "data/sub/b.txt"), "bravo, only copy") << c.What;
        for (const auto &[name, content] : raw) {
            QFile file;
            ASSERT_TRUE(ZMPosix::OpenFile(file, ZMPathFromBytes(base + name), QIODevice::ReadOnly)) << c.What;
            EXPECT_EQ(file.readAll(), content) << c.What;
        }
    }
}

TEST_F(DupOperations, AMoveIntoTheItemsOwnFolderOrToNoFullPathIsRefused)
{
    const QString root = ZMTest::NewTempFolder(QStringLiteral("same"));
    ASSERT_TRUE(ZMTest::WriteFile(root + "keep/a1.txt", "twin"));
    ASSERT_TRUE(ZMTest::WriteFile(root + "dups/a1.txt", "twin"));
    ASSERT_EQ(::symlink(ZMPathToBytes(root + "dups").constData(), ZMPathToBytes(root + "alias").constData()), 0);
    for (const QString &dest : {root + "dups", root + "alias/", root + "dups/../dups"}) {
        const TDupOperationReport report = RunManaged(TManage::Move, {{root + "dups/a1.txt", root + "keep/a1.txt", false}}, dest);
        EXPECT_EQ(report.Done, 0) << dest.toStdString();
        EXPECT_EQ(report.Problems, QStringList{root + "dups/a1.txt: it already lies in the destination folder"});
        EXPECT_EQ(QDir(root + "dups").entryList(QDir::Files), QStringList{"a1.txt"}); // no "a1 (2).txt"
    }
    // A destination that is no full path is not resolved against the process's folder.
    TfrmDupOps dialog;
    dialog.lstDups = {{root + "dups/a1.txt", root + "keep/a1.txt", false}};
    dialog.SetMoveDest(QStringLiteral("elsewhere"));
    dialog.Prepare();
    QSignalSpy finished(&dialog, &TfrmDupOps::OperationFinished);
    dialog.BtnOKClick();
    EXPECT_TRUE(finished.isEmpty());
    EXPECT_TRUE(dialog.findChild<QLabel *>(QStringLiteral("lblReport"))->text().startsWith("Choose the folder"));
    EXPECT_TRUE(QFile::exists(root + "dups/a1.txt"));
}

TEST_F(DupOperations, MoveQuestionsComeFromTheEngineAndRefusalsAreReported)
{
    const QString root = ZMTest::NewTempFolder(QStringLiteral("ask"));
    ASSERT_TRUE(ZMTest::WriteFile(root + "keep.txt", "copy"));
    ASSERT_TRUE(ZMTest::WriteFile(root + "dup.txt", "copy"));
    TfrmDupOps dialog;
    dialog.lstDups = {{root + "dup.txt", root + "keep.txt", false}};
    dialog.SetMoveDest(root + "missing");
    dialog.Prepare();
    QSignalSpy finished(&dialog, &TfrmDupOps::OperationFinished);
    dialog.show();
    dialog.BtnOKClick();
    // The engine asks whether to create the destination; the user cancels.
    TfrmConfirmDialog *question = ZMTest::WaitForEngineQuestion(10000);
    ASSERT_NE(question, nullptr);
    dialog.reject(); // ignored while the operation runs
    EXPECT_TRUE(dialog.isVisible());
    question->done(dmmrCancel);
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_EQ(ZMTest::ReadFile(root + "dup.txt"), "copy");
    EXPECT_FALSE(QFileInfo::exists(root + "missing"));
    EXPECT_EQ(dialog.Report().Done, 0);
    EXPECT_EQ(dialog.Report().Problems, QStringList{root + "dup.txt: it was left in place"});
    EXPECT_TRUE(dialog.findChild<QLabel *>(QStringLiteral("lblReport"))->isVisible());
}

// "Confirm overwrite on collision", ticked at start, asks the engine's
// collision question for a name taken in the destination; unticked, the
// file takes a free name, also through the desktop's service.
TEST_F(DupOperations, ConfirmOverwritesAsksOnACollision)
{
    const struct
    {
        const char *What;
        TBtnType Answer;
        QByteArray DestAfter;
        bool SourceStays;
    } cases[] = {
        {"No keeps both", btNo, "already here", true},
        {"Yes replaces", btYes, "copy", false},
    };
    for (const auto &c : cases) {
        const QString root = ZMTest::NewTempFolder(QStringLiteral("confirm"));
        ASSERT_TRUE(ZMTest::WriteFile(root + "keep/a.txt", "copy"));
        ASSERT_TRUE(ZMTest::WriteFile(root + "dup/a.txt", "copy"));
        ASSERT_TRUE(ZMTest::WriteFile(root + "dest/a.txt", "already here"));
        TfrmDupOps dialog;
        auto *confirm = dialog.findChild<QCheckBox *>(QStringLiteral("chkConfirmOverwrites"));
        ASSERT_TRUE(confirm);
        EXPECT_TRUE(confirm->isChecked());
        EXPECT_EQ(confirm->text(), QStringLiteral("Confirm overwrite on collision"));
        dialog.lstDups = {{root + "dup/a.txt", root + "keep/a.txt", false}};
        dialog.SetMoveDest(root + "dest");
        dialog.Prepare();
        QSignalSpy finished(&dialog, &TfrmDupOps::OperationFinished);
        dialog.show();
        QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("btnOK")), Qt::LeftButton);
        TfrmConfirmDialog *question = ZMTest::WaitForEngineQuestion(10000);
        ASSERT_NE(question, nullptr) << c.What;
        EXPECT_TRUE(question->TextLabel()->text().contains(root + "dest/a.txt")) << c.What;
        EXPECT_TRUE(question->TextLabel()->text().contains(QStringLiteral("already exists"))) << c.What;
        QTest::mouseClick(question->Button(c.Answer), Qt::LeftButton);
        ASSERT_TRUE(finished.wait(10000)) << c.What;
        EXPECT_EQ(ZMTest::ReadFile(root + "dest/a.txt"), c.DestAfter) << c.What;
        EXPECT_EQ(QFileInfo::exists(root + "dup/a.txt"), c.SourceStays) << c.What;
        EXPECT_EQ(QDir(root + "dest").entryList(QDir::Files), QStringList{"a.txt"}) << c.What;
    }

    // Unticked, with the desktop's file service chosen in the settings: a
    // free name, and the file in the destination is untouched.
    const QString root = ZMTest::NewTempFolder(QStringLiteral("unticked"));
    ASSERT_TRUE(ZMTest::WriteFile(root + "keep/a.txt", "copy"));
    ASSERT_TRUE(ZMTest::WriteFile(root + "dup/a.txt", "copy"));
    ASSERT_TRUE(ZMTest::WriteFile(root + "dest/a.txt", "already here"));
    ZMSettings::UseSystemForFileOperationsForVistaUp = true;
    const auto restore = qScopeGuard([] { ZMSettings::UseSystemForFileOperationsForVistaUp = false; });
    const TZMOperationRequest request =
        DupOperationRequest(okMove, root + "dest", false, {}, std::make_shared<TDupOperationReport>());
    std::unique_ptr<TtrdFileOperations> prepared(NewOperationFor(request));
    EXPECT_TRUE(prepared->UseSystemForFileOperations);
    const TDupOperationReport report = RunManaged(TManage::Move, {{root + "dup/a.txt", root + "keep/a.txt", false}}, root + "dest");
    EXPECT_EQ(report.Done, 1) << report.Problems.join('\n').toStdString();
    EXPECT_EQ(ZMTest::ReadFile(root + "dest/a.txt"), "already here");
    EXPECT_EQ(ZMTest::ReadFile(root + "dest/a (2).txt"), "copy");
    EXPECT_FALSE(QFileInfo::exists(root + "dup/a.txt"));
}

TEST_F(DupOperations, ManageDialogRecyclesAndReports)
{
    const QString root = ZMTest::NewTempFolder(QStringLiteral("dlg"));
    ASSERT_TRUE(ZMTest::WriteFile(root + "keep.txt", "copy"));
    ASSERT_TRUE(ZMTest::WriteFile(root + "dup.txt", "copy"));
    ASSERT_TRUE(ZMTest::WriteFile(root + "other.txt", "c0py"));
    TfrmDupOps dialog;
    EXPECT_FALSE(dialog.findChild<QRadioButton *>(QStringLiteral("chkMv"))->isChecked()); // empty list
    dialog.lstDups = {{root + "dup.txt", root + "keep.txt", false}, {root + "other.txt", root + "keep.txt", false}};
    dialog.Prepare();
    EXPECT_EQ(dialog.findChild<QRadioButton *>(QStringLiteral("chkDel"))->text(), QStringLiteral("Delete 2 file(s)"));
    dialog.findChild<QRadioButton *>(QStringLiteral("chkDel"))->setChecked(true);
    QSignalSpy finished(&dialog, &TfrmDupOps::OperationFinished);
    dialog.show();
    dialog.BtnOKClick();
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_FALSE(QFile::exists(root + "dup.txt"));
    EXPECT_TRUE(QFile::exists(root + "other.txt"));
    EXPECT_TRUE(QFile::exists(root + "keep.txt"));
    bool inTrash = false;
    for (const TTrashItem &item : ListTrash(HomeTrashDir()))
        inTrash = inTrash || item.OriginalPath == root + "dup.txt";
    EXPECT_TRUE(inTrash);
    // The one left alone is shown; the dialog stays open until it was read.
    auto *report = dialog.findChild<QLabel *>(QStringLiteral("lblReport"));
    EXPECT_TRUE(report->isVisible());
    EXPECT_TRUE(report->text().contains(root + "other.txt"));
    EXPECT_TRUE(dialog.isVisible());
    dialog.BtnOKClick();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

} // namespace
