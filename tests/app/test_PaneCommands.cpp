// The main window's commands as a user reaches them with keys, clicks and
// menus: what a click selects before a move, which pane is opposite to a
// search pane, a cut that lasts until its move is over, Del where there is no
// Trash, the pane toolbars, and the favourites reached from a pane.
#include "zmListedRows.h"
#include "zmMainWindowFixture.h"
#include "zmEngineQuestions.h"
#include "zmTestEnv.h"
#include "../nonwinfs/zmArchiveKit.h"

#include "Utils/libShellExecute.h"
#include "Utils/libShellLink.h"
#include "Utils/uPIDL.h"
#include "Utils/uSettings.h"
#include "UtilsUI/uTaskDialog.h"
#include "app/frmFavorites.h"
#include "app/frmOptions.h"
#include "app/frmRibbon.h"
#include "app/uFavoritesBar.h"
#include "app/uToolLaunchers.h"
#include "fileops/uDesktopAlert.h"
#include "frmLV/clsFrmLVControler.h"
#include "frmLV/frmLVSyncsManager.h"
#include "frmLV/frmSearchPanel.h"
#include "frmLV/uFileClipboard.h"
#include "frmLV/uFramePanelDrives.h"
#include "lang/uLang.h"
#include "nonwinfs/frmLVNonFSModel.h"
#include "platform/TZMIniFile.h"
#include "platform/uPathBytes.h"
#include "platform/uPaths.h"
#include "frmLV/clsFolderTabs.h"
#include "platform/uDirectoryWatch.h"

#include <QAbstractItemView>
#include <QDir>
#include <QScopeGuard>
#include <QCheckBox>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QProcess>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The boxes the window shows: their texts and the default button's caption
// are kept, and each is answered with the result the test asks for.
struct TBoxAnswers
{
    QStringList Texts;
    QStringList Defaults;
    QList<QWidget *> Owners; // the window each box belongs to
    int Answer = mrOk;
};
TBoxAnswers GBoxes;
void AnswerPaneQuestions()
{
    auto *form = qobject_cast<TZMTaskDialogForm *>(QApplication::activeModalWidget());
    if (!form)
        return;
    QStringList texts;
    for (QLabel *label : form->findChildren<QLabel *>())
        texts << label->text();
    GBoxes.Texts << texts.join('|');
    GBoxes.Owners << (form->parentWidget() ? form->parentWidget()->window() : nullptr);
    for (QPushButton *button : form->findChildren<QPushButton *>())
        if (button->isDefault())
            GBoxes.Defaults << button->text().remove(u'&');
    form->done(GBoxes.Answer);
}

class PaneCommands : public TMainWindowFixture
{
protected:
    void SetUp() override
    {
        TMainWindowFixture::SetUp();
        for (const char *name : {"a.txt", "b.txt", "c.txt"})
            ZMTest::WriteFile(FLeft + name, name);
        GStarted.clear();
        GBoxes = {};
        SetLaunchRunner(&CatchPlan);
        FBoxes.callOnTimeout(&AnswerPaneQuestions);
        FBoxes.start(30);
    }
    void TearDown() override
    {
        FBoxes.stop();
        SetLaunchRunner(nullptr);
        Window.reset();
        QApplication::clipboard()->clear();
    }

    void Open()
    {
        Window = NewActiveWindow({"-ZMLeft", FLeft, "-ZMRight", FRight});
        for (TFrame2 *pane : {Window->Frame21(), Window->Frame22()})
            ASSERT_TRUE(QTest::qWaitFor([pane] { return !pane->IsRefreshing() && pane->Controler()->ModelInUse()->Count() > 0; }, 5000));
    }
    // The window opens with "a.txt" on both sides; the left one is taken
    // to the clipboard with Ctrl and the key (C copies, X cuts).
    void TakeWhatCollidesOnTheRight(Qt::Key key)
    {
        ZMTest::WriteFile(FRight + "a.txt", "already here");
        ASSERT_NO_FATAL_FAILURE(Open());
        TFrame2 *left = Window->Frame21();
        FocusList(left);
        Click(left, "a.txt");
        CtrlKey(left, key);
    }
    static QAbstractItemView *List(TFrame2 *pane) { return pane->Views()->CurrentListView(); }
    // "Preferences" of the window, a box of the File exploration page set as
    // a click sets it, and OK; false when the box was not there to set.
    bool SetInPreferences(const char *boxName, bool checked)
    {
        bool answered = false;
        QTimer poll;
        poll.callOnTimeout([&] {
            auto *dialog = qobject_cast<TZMOptions *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            poll.stop();
            dialog->SelectPage(TZMOptions::pgExploration);
            auto *box = dialog->findChild<QCheckBox *>(QString::fromLatin1(boxName));
            if (box && box->isChecked() != checked)
                QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, box->height() / 2));
            answered = box && box->isChecked() == checked;
            QTest::mouseClick(dialog->findChild<QPushButton *>("BtnOK"), Qt::LeftButton);
        });
        poll.start(20);
        Window->Action(TActionId::Preferences)->trigger();
        return answered;
    }
    static void FocusList(TFrame2 *pane)
    {
        // A dialog that closed may have left the window inactive.
        QApplication::setActiveWindow(pane->window());
        List(pane)->setFocus();
        QApplication::processEvents();
    }
    static int IndexOf(TFrame2 *pane, const QString &name)
    {
        return ZMTest::ListedRowOfFile(pane->Controler()->ModelInUse(), name);
    }
    // A left click on the item's name, with the keys held.
    static void Click(TFrame2 *pane, const QString &name, Qt::KeyboardModifiers keys = {})
    {
        const int index = IndexOf(pane, name);
        ASSERT_GE(index, 0) << qPrintable(name);
        const QRect r = pane->Views()->GetDisplayRect(index);
        QTest::mouseClick(List(pane)->viewport(), Qt::LeftButton, keys, QPoint(r.left() + qMin(r.width() / 2, 60), r.center().y()));
    }
    // A key click leaves its modifier down for the next events: let go of it.
    static void CtrlKey(TFrame2 *pane, Qt::Key key)
    {
        QTest::keyClick(List(pane), key, Qt::ControlModifier);
        QTest::keyRelease(List(pane), Qt::Key_Control, Qt::NoModifier);
    }
    static QStringList Selected(TFrame2 *pane)
    {
        QStringList names;
        for (PFSItem item : pane->Controler()->ModelInUse()->Items())
            if (item->Selected)
                names << item->DisplayName;
        return names;
    }
    QToolButton *CentreButton(const char *action) const
    {
        return qobject_cast<QToolButton *>(Window->CenterToolBar()->widgetForAction(ActionNamed(Window, action)));
    }
    QToolButton *RibbonButton(const char *name) const
    {
        return Window->RibbonMenus()->Ribbon()->findChild<QToolButton *>(QString::fromLatin1(name));
    }
    // A search tab on the left side that found the given name under the left folder.
    TFrame2 *SearchLeftFor(const QString &mask)
    {
        FocusList(Window->Frame21());
        RibbonButton("ribActSearchForShellItem")->click();
        TFrame2 *search = Window->SearchPaneOn(Window->LeftTabs());
        if (!search)
            return nullptr;
        search->SearchPanel()->cboFileMasksLite->setEditText(mask);
        search->SearchPanel()->btnSearch->click();
        if (!QTest::qWaitFor([&] { return !search->SearchPanel()->Searching(); }, 10000))
            return nullptr;
        return search;
    }
    static QStringList ClipboardFiles()
    {
        QStringList paths;
        for (const QByteArray &path : ReadFileMimeData(QApplication::clipboard()->mimeData()).Paths)
            paths << QString::fromUtf8(path);
        return paths;
    }

    std::unique_ptr<TfrmMainGui> Window;
    QTimer FBoxes;
};

} // namespace

// Ctrl+A, then a click on one name: that file alone is selected, the status
// bar says so, and Move takes that file only.
TEST_F(PaneCommands, AClickAfterSelectAllLeavesOneFileAndMoveTakesOnlyIt)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    TFrame2 *left = Window->Frame21();
    FocusList(left);
    CtrlKey(left, Qt::Key_A);
    ASSERT_EQ(Selected(left).size(), 5);
    Click(left, "b.txt");
    EXPECT_EQ(Selected(left), QStringList{"b.txt"});
    EXPECT_EQ(left->Views()->FocusedItemIndex(), IndexOf(left, "b.txt"));
    CentreButton("ActMoveToOtherList")->click();
    TformFileOp *dialog = ZMTest::WaitForOperationDialog();
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(FRight + "b.txt"); }, 8000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !QFile::exists(FLeft + "b.txt"); }, 5000));
    for (const char *stays : {"a.txt", "c.txt", "file.txt"}) {
        EXPECT_TRUE(QFile::exists(FLeft + stays)) << stays;
        EXPECT_FALSE(QFile::exists(FRight + stays)) << stays;
    }
    EXPECT_TRUE(QDir(FLeft + "sub").exists());
    CloseDesktopAlert();
}

// A download growing beside a file being renamed, in a small folder: the
// change shows, and the editor stays open with what was typed.
TEST_F(PaneCommands, ANameBeingTypedSurvivesAChangeOnDisk)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    TFrame2 *left = Window->Frame21();
    ASSERT_TRUE(QTest::qWaitFor([&] { return left->DirectoryWatch()->Active(); }, 5000));
    FocusList(left);
    Click(left, "b.txt");
    QTest::keyClick(List(left), Qt::Key_F2);
    ASSERT_TRUE(left->Views()->IsEditing());
    QLineEdit *editor = left->Views()->LabelEditor();
    QTest::keyClicks(editor, "typed"); // over the selected name part
    const QString typed = editor->text();
    ASSERT_EQ(typed, "typed.txt");

    QFile download(FLeft + "download.part");
    ASSERT_TRUE(download.open(QIODevice::WriteOnly));
    for (int part = 1; part <= 2; ++part) {
        ASSERT_EQ(download.write(QByteArray(1000, 'd')), 1000);
        ASSERT_TRUE(download.flush());
        const int size = 1000 * part;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            const int i = IndexOf(left, "download.part");
            return i >= 0 && left->Controler()->ModelInUse()->GetFSItem(i)->FileData.nFileSize == quint64(size)
                   && !left->Controler()->ModelInUse()->IsListingInProgress();
        }, 8000)) << "the change shows";
        EXPECT_TRUE(left->Views()->IsEditing());
        EXPECT_EQ(editor->text(), typed);
    }
    // A file that comes above it: the editor moves down with the row it
    // renames, rather than stay over the row that now stands there.
    const auto rowOf = [&](const char *name) {
        const QList<PFSItem> &items = left->Controler()->ModelInUse()->Items();
        for (qsizetype i = 0; i < items.size(); ++i)
            if (items[i]->DisplayName == QLatin1String(name))
                return int(i);
        return -1;
    };
    const int before = rowOf("b.txt");
    ZMTest::WriteFile(FLeft + "a-new.txt", "new");
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return rowOf("a-new.txt") >= 0 && !left->Controler()->ModelInUse()->IsListingInProgress();
    }, 8000)) << "the change shows";
    ASSERT_TRUE(left->Views()->IsEditing());
    ASSERT_EQ(rowOf("b.txt"), before + 1);
    const auto editedRow = [&] {
        QAbstractItemView *list = List(left);
        const QRect row = list->visualRect(list->model()->index(rowOf("b.txt"), 0));
        return QRect(list->viewport()->mapToGlobal(row.topLeft()), row.size());
    };
    const auto editorMiddle = [&] { return editor->mapToGlobal(editor->rect().center()).y(); };
    EXPECT_TRUE(QTest::qWaitFor([&] { return editorMiddle() >= editedRow().top() && editorMiddle() <= editedRow().bottom(); }, 5000))
        << "editor at " << editorMiddle() << ", its row from " << editedRow().top() << " to " << editedRow().bottom();
    EXPECT_EQ(editor->text(), typed);
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(FLeft + typed); }, 5000));
    EXPECT_FALSE(QFile::exists(FLeft + "b.txt"));
}

// In a search pane a found file is renamed with F2 in its row: nothing is
// searched again and no box asks to search again; a rename that replaces
// another found file searches again, and a refresh (F5) searches again and
// shows what is new. (Delete on a found file:
// APaneToolBarActsOnTheSearchPaneItsSideShows.)
TEST_F(PaneCommands, ASearchPaneRenamesAndRefreshesFoundFiles)
{
    ZMTest::WriteFile(FLeft + "sub/found.txt", "found");
    ZMTest::WriteFile(FLeft + "sub/gone.txt", "gone");
    ASSERT_NO_FATAL_FAILURE(Open());
    GBoxes.Answer = mrYes;
    TFrame2 *search = SearchLeftFor("*.txt");
    ASSERT_NE(search, nullptr);
    // What was found in "sub".
    const auto found = [this, search] {
        QStringList names;
        for (PFSItem item : search->Controler()->ModelInUse()->Items())
            if (item->FullPath().startsWith(FLeft + "sub/"))
                names << item->FullPath().mid(FLeft.size() + 4);
        names.sort();
        return names.join(u',');
    };
    ASSERT_EQ(found(), "found.txt,gone.txt");
    const auto rename = [&](const QString &from, const QString &to) {
        FocusList(search);
        Click(search, from);
        QTest::keyClick(List(search), Qt::Key_F2);
        ASSERT_TRUE(search->Views()->IsEditing());
        search->Views()->LabelEditor()->setText(to);
        QTest::keyClick(search->Views()->LabelEditor(), Qt::Key_Return);
    };
    const auto searched = [search] {
        return !search->SearchPanel()->Searching() && !search->Controler()->IsListingInProgress()
               && !search->IsRefreshing();
    };
    // The rows as records: a search again would make every one anew.
    const QList<PFSItem> rowsBefore = search->Controler()->ModelInUse()->Items();

    ASSERT_NO_FATAL_FAILURE(rename("found.txt", "kept.txt"));
    EXPECT_EQ(found(), "gone.txt,kept.txt") << "renamed in its row at once";
    EXPECT_TRUE(QFile::exists(FLeft + "sub/kept.txt"));
    EXPECT_FALSE(QFile::exists(FLeft + "sub/found.txt"));
    ASSERT_TRUE(QTest::qWaitFor(searched, 5000));
    QList<PFSItem> rowsAfter = search->Controler()->ModelInUse()->Items();
    std::sort(rowsAfter.begin(), rowsAfter.end());
    QList<PFSItem> sortedBefore = rowsBefore;
    std::sort(sortedBefore.begin(), sortedBefore.end());
    EXPECT_EQ(rowsAfter, sortedBefore) << "nothing was searched again";
    EXPECT_FALSE(search->SearchPanel()->Searching());
    EXPECT_FALSE(GBoxes.Texts.join('\n').contains(ZMText("ZMListFindRenameSuccess").section('\n', 0, 0).trimmed()))
        << qPrintable(GBoxes.Texts.join('\n'));
    EXPECT_EQ(search->Controler()->ModelInUse()->GetFSItemFocused()->FullPath(), FLeft + "sub/kept.txt");

    // Onto another found file (the collision is confirmed): its row must go,
    // so the search runs again.
    ASSERT_NO_FATAL_FAILURE(rename("kept.txt", "gone.txt"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return searched() && found() == "gone.txt"; }, 10000)) << qPrintable(found());
    EXPECT_EQ(ZMTest::ReadFile(FLeft + "sub/gone.txt"), QByteArray("found"));

    ZMTest::WriteFile(FLeft + "sub/new.txt", "new");
    FocusList(search);
    QTest::keyClick(List(search), Qt::Key_F5);
    EXPECT_TRUE(QTest::qWaitFor([&] { return found() == "gone.txt,new.txt"; }, 10000)) << qPrintable(found());
    ASSERT_TRUE(QTest::qWaitFor(searched, 10000));

    CloseDesktopAlert();
}

// From a search pane, the opposite pane is the other side's: "Copy to" copies
// a found file there, "Compare items" compares it with the file of the same
// name there, a favourite opens there; from the right pane the left search
// pane is the opposite one while its tab shows.
TEST_F(PaneCommands, CommandsFromASearchPaneActOnTheOtherSide)
{
    ZMTest::WriteFile(FLeft + "sub/found.txt", "found");
    ZMTest::WriteFile(FRight + "found.txt", "other");
    ASSERT_NO_FATAL_FAILURE(Open());
    TFrame2 *left = Window->Frame21();
    TFrame2 *right = Window->Frame22();
    const ItemIdList leftFolder = left->FullPIDL();
    TFrame2 *search = SearchLeftFor("found.txt");
    ASSERT_NE(search, nullptr);
    ASSERT_EQ(search->Controler()->ModelInUse()->Count(), 1);
    FocusList(search);
    Click(search, "found.txt");
    ASSERT_EQ(Window->FrmLVFocused(), search);
    EXPECT_EQ(Window->GetOppositePane(), right);

    // Compare items: the found file (left side first) and the right one of its name.
    ClickRibbonTab(Window.get(), 5); // Tools
    RibbonButton("ribactDiff")->click();
    ASSERT_EQ(GStarted.size(), 1) << qPrintable(GBoxes.Texts.join('\n'));
    EXPECT_EQ(GStarted[0].Arguments, QStringList({"-ZMDiff", FLeft + "sub/found.txt", FRight + "found.txt"}));

    // Copy to: the right pane's folder, which the dialog proposes.
    QDir().mkdir(FRight + "into");
    right->ChangePath(FRight + "into");
    ASSERT_TRUE(QTest::qWaitFor([&] { return right->ReturnPath() == FRight + "into/" && !right->IsRefreshing(); }, 5000));
    FocusList(search);
    Click(search, "found.txt");
    ASSERT_TRUE(CentreButton("ActCopyToOtherList")->isEnabled());
    CentreButton("ActCopyToOtherList")->click();
    TformFileOp *dialog = ZMTest::WaitForOperationDialog();
    ASSERT_NE(dialog, nullptr);
    QString target = PathOfAbsoluteList(dialog->PIDLTarget);
    if (!target.endsWith(u'/'))
        target += u'/';
    EXPECT_EQ(target, FRight + "into/");
    QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(FRight + "into/found.txt"); }, 8000));
    CloseDesktopAlert();

    // A favourite chosen while the search pane has the focus opens on the right.
    TFavoritesBar *favorites = Window->Favorites();
    ASSERT_TRUE(favorites->List().AddFav(PathToPIDL(FLeft + "sub"), QString(), "Sub"));
    favorites->ListChanged();
    favorites->Bar()->show();
    FocusList(search);
    QAction *favourite = nullptr;
    for (QAction *button : favorites->Bar()->actions())
        if (button->text() == QLatin1String("Sub"))
            favourite = button;
    ASSERT_NE(favourite, nullptr);
    QTest::mouseClick(favorites->Bar()->widgetForAction(favourite), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return right->ReturnPath() == FLeft + "sub/"; }, 5000))
        << qPrintable(right->ReturnPath());
    EXPECT_EQ(left->FullPIDL(), leftFolder) << "the hidden pane behind the search stays";

    // From the right pane, the left search pane is opposite while it shows.
    FocusList(right);
    EXPECT_EQ(Window->GetOppositePane(), search);
    Window->LeftTabs()->setCurrentIndex(0);
    EXPECT_EQ(Window->GetOppositePane(), left);
}

// A cut lasts until its move is over: a paste cancelled at the name collision
// keeps it, from the keys and from the folder's menu; the move that took the
// file empties the clipboard.
TEST_F(PaneCommands, ACutLastsUntilItsMoveHasMovedTheFile)
{
    ASSERT_NO_FATAL_FAILURE(TakeWhatCollidesOnTheRight(Qt::Key_X));
    TFrame2 *left = Window->Frame21();
    TFrame2 *right = Window->Frame22();
    ASSERT_EQ(ClipboardFiles(), QStringList{FLeft + "a.txt"});
    ASSERT_TRUE(ReadFileMimeData(QApplication::clipboard()->mimeData()).Cut);

    const auto pasteAndCancel = [&](const std::function<void()> &paste) {
        paste();
        QPointer<TfrmConfirmDialog> question = ZMTest::WaitForEngineQuestion();
        ASSERT_FALSE(question.isNull());
        QTest::mouseClick(question->Button(btCancel), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([] { return ZMTest::OpenEngineQuestion() == nullptr; }, 5000));
        QTest::qWait(200); // the engine's end reaches the window
        EXPECT_TRUE(QFile::exists(FLeft + "a.txt"));
        EXPECT_EQ(ClipboardFiles(), QStringList{FLeft + "a.txt"}) << "the cut stays";
    };
    FocusList(right);
    ASSERT_NO_FATAL_FAILURE(pasteAndCancel([&] { CtrlKey(right, Qt::Key_V); }));
    // The folder's menu: a right click below the items, then its "Paste".
    ASSERT_NO_FATAL_FAILURE(pasteAndCancel([&] {
        const QPoint empty(20, List(right)->viewport()->height() - 5);
        ASSERT_LT(right->Views()->GetItemAt(empty), 0);
        bool chosen = false;
        QTimer::singleShot(200, [&] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!menu)
                return;
            for (QAction *entry : menu->actions())
                if (entry->objectName() == QLatin1String("cmd_paste") && entry->isEnabled()) {
                    menu->setActiveAction(entry);
                    QTest::keyClick(menu, Qt::Key_Return);
                    chosen = true;
                    return;
                }
            menu->close();
        });
        QTest::mousePress(List(right)->viewport(), Qt::RightButton, {}, empty);
        QContextMenuEvent request(QContextMenuEvent::Mouse, empty, List(right)->viewport()->mapToGlobal(empty));
        QApplication::sendEvent(List(right)->viewport(), &request);
        QTest::mouseRelease(List(right)->viewport(), Qt::RightButton, {}, empty);
        // The menu stays open after the click; Paste is chosen from it later.
        ASSERT_TRUE(QTest::qWaitFor([&] { return chosen; }, 10000));
    }));

    QFile::remove(FRight + "a.txt");
    FocusList(right);
    CtrlKey(right, Qt::Key_V);
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(FRight + "a.txt") && !QFile::exists(FLeft + "a.txt"); }, 8000));
    EXPECT_TRUE(QTest::qWaitFor([] { return ClipboardFiles().isEmpty(); }, 5000)) << "the moved cut is over";
    EXPECT_EQ(ZMTest::ReadFile(FRight + "a.txt"), QByteArray("a.txt"));
    CloseDesktopAlert();
}

// Del in a zip, which has no Trash: a question naming the items, No by
// default; Yes deletes them from the archive.
TEST_F(PaneCommands, DelInsideAZipAsksToDeleteForGoodAndDeletes)
{
    ASSERT_EQ(ZMArchiveKit::Shell(FLeft, "mkdir -p z && printf ONE > z/one.txt && printf TWO > z/two.txt"
                                         " && printf KEEP > z/keep.txt && (cd z && zip -q ../pack.zip one.txt two.txt keep.txt)"),
              0);
    ASSERT_NO_FATAL_FAILURE(Open());
    TFrame2 *left = Window->Frame21();
    left->ChangePath(FLeft + "pack.zip");
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return !left->IsRefreshing() && left->Controler()->ModelInUse() == left->Controler()->KindModel(QStringLiteral("archive"))
               && IndexOf(left, "two.txt") >= 0;
    }, 10000));
    const auto names = [&] {
        QStringList found;
        for (PFSItem item : left->Controler()->ModelInUse()->Items())
            if (!item->IsUpDir)
                found << item->DisplayName;
        found.sort();
        return found;
    };
    FocusList(left);
    Click(left, "one.txt");
    Click(left, "two.txt", Qt::ControlModifier);
    QTest::keyRelease(List(left), Qt::Key_Control, Qt::NoModifier);
    ASSERT_TRUE(Window->Action(TActionId::Recycle)->isEnabled());

    GBoxes.Answer = mrNo;
    QTest::keyClick(List(left), Qt::Key_Delete);
    ASSERT_TRUE(QTest::qWaitFor([] { return !GBoxes.Texts.isEmpty(); }, 3000));
    // Deleted for good, how many, and their names.
    const QString asked = GBoxes.Texts[0];
    EXPECT_TRUE(asked.contains(ZMText("ZMOpsTrdConfirmKill").section(QStringLiteral("%s"), 0, 0))) << qPrintable(asked);
    EXPECT_TRUE(asked.contains("2") && asked.contains("\none.txt\ntwo.txt")) << qPrintable(asked);
    EXPECT_FALSE(asked.contains(u'\r')) << "each name on a line of its own";
    EXPECT_EQ(GBoxes.Defaults, QStringList{CommonButtonCaption(cbNo).remove(u'&')});
    QTest::qWait(300);
    EXPECT_EQ(names(), QStringList({"keep.txt", "one.txt", "two.txt"})) << "No deletes nothing";

    GBoxes.Answer = mrYes;
    FocusList(left);
    QTest::keyClick(List(left), Qt::Key_Delete);
    EXPECT_TRUE(QTest::qWaitFor([&] { return names() == QStringList{"keep.txt"}; }, 15000)) << qPrintable(names().join(','));
    EXPECT_EQ(GBoxes.Texts.size(), 2) << "one question, asked once";
}

// What each location the panes show says it can do. The window acts on these
// answers alone: a location that answered wrongly would have its deletions
// made for good instead of into the Trash (or the other way round), offer a
// history, folder tabs and "New" where there is no folder, or hand paths of
// an archive's entries to the file engine.
TEST_F(PaneCommands, EachLocationSaysWhatItCanDo)
{
    ZMTest::WriteFile(FLeft + "sub/found.txt", "found");
    ASSERT_EQ(ZMArchiveKit::Shell(FLeft, "mkdir -p z && printf ONE > z/one.txt && (cd z && zip -q ../pack.zip one.txt)"), 0);
    ASSERT_NO_FATAL_FAILURE(Open());
    TFrame2 *left = Window->Frame21();
    struct TAnswers
    {
        const char *Location;
        bool LocalPaths, MoveToTrash, BrowseFolders, NewFromTemplates, KeepFolderIDs, ConnectionLog;
    };
    const auto check = [](TFrame2 *pane, const TAnswers &expected) {
        SCOPED_TRACE(expected.Location);
        EXPECT_EQ(pane->Can(&TLocationCapabilities::LocalPaths), expected.LocalPaths);
        EXPECT_EQ(pane->Can(&TLocationCapabilities::MoveToTrash), expected.MoveToTrash);
        EXPECT_EQ(pane->Can(&TLocationCapabilities::BrowseFolders), expected.BrowseFolders);
        EXPECT_EQ(pane->Can(&TLocationCapabilities::NewFromTemplates), expected.NewFromTemplates);
        EXPECT_EQ(pane->Can(&TLocationCapabilities::KeepFolderIDs), expected.KeepFolderIDs);
        EXPECT_EQ(pane->Can(&TLocationCapabilities::ConnectionLog), expected.ConnectionLog);
    };
    check(left, {"a folder", true, true, true, true, true, false});

    left->ChangePath(FLeft + "pack.zip");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !left->IsRefreshing() && IndexOf(left, "one.txt") >= 0; }, 10000));
    check(left, {"a zip", false, false, true, false, false, false});

    left->ChangePath(FLeft);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !left->IsRefreshing() && IndexOf(left, "pack.zip") >= 0; }, 10000));
    TFrame2 *search = SearchLeftFor("found.txt");
    ASSERT_NE(search, nullptr);
    ASSERT_EQ(search->Controler()->ModelInUse()->Count(), 1);
    check(search, {"search results", true, true, false, false, false, false});
}

// A file dropped onto a zip the pane shows goes into that zip, not into the
// folder the pane showed before.
TEST_F(PaneCommands, AFileDroppedOntoAnOpenZipGoesIntoIt)
{
    ASSERT_EQ(ZMArchiveKit::Shell(FLeft, "mkdir -p z && printf ONE > z/one.txt && (cd z && zip -q ../pack.zip one.txt)"), 0);
    ZMTest::WriteFile(FRight + "dropped.txt", "DROPPED");
    ASSERT_NO_FATAL_FAILURE(Open());
    TFrame2 *left = Window->Frame21();
    left->ChangePath(FLeft + "pack.zip");
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return !left->IsRefreshing() && left->Controler()->ModelInUse() == left->Controler()->KindModel(QStringLiteral("archive"))
               && IndexOf(left, "one.txt") >= 0;
    }, 10000));
    GBoxes.Answer = mrYes;
    QWidget *viewport = List(left)->viewport();
    const QPoint below(viewport->width() / 2, viewport->height() - 5);
    std::unique_ptr<QMimeData> data(MakeFileMimeData({(FRight + "dropped.txt").toUtf8()}, false));
    QDragEnterEvent enter(below, Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton, Qt::ControlModifier);
    QApplication::sendEvent(viewport, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(below, Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton, Qt::ControlModifier);
    QApplication::sendEvent(viewport, &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_TRUE(QTest::qWaitFor([&] {
        QProcess list;
        list.start(QStringLiteral("7z"), {"l", FLeft + "pack.zip"});
        return list.waitForFinished(5000) && list.readAllStandardOutput().contains("dropped.txt");
    }, 15000)) << qPrintable(GBoxes.Texts.join('\n'));
    EXPECT_FALSE(QFile::exists(FLeft + "dropped.txt")) << "not into the folder shown before";
    CloseDesktopAlert();
}

// Each side has a toolbar over its pane: its commands act on that pane, its
// command in the View menu hides it, the options show or hide both, and a
// new start shows each as it was left.
TEST_F(PaneCommands, PaneToolBarsActOnTheirPaneAndShowAsTheUserLeftThem)
{
    ZMTest::WriteFile(FRight + "r.txt", "r");
    ASSERT_NO_FATAL_FAILURE(Open());
    TFrame2 *left = Window->Frame21();
    TFrame2 *right = Window->Frame22();
    QToolBar *leftBar = Window->PaneToolBar(true);
    QToolBar *rightBar = Window->PaneToolBar(false);
    ASSERT_TRUE(leftBar && rightBar);
    EXPECT_TRUE(leftBar->isVisible() && rightBar->isVisible()) << "shown by default";
    EXPECT_EQ(leftBar->parentWidget(), Window->LeftTabs()->parentWidget()) << "over the left tab control";
    EXPECT_LT(leftBar->geometry().bottom(), Window->LeftTabs()->geometry().top() + 1);

    // Copy on the right toolbar while the left pane has the focus copies the right item.
    ASSERT_TRUE(right->Controler()->ModelInUse()->SetFocusedByFileName("r.txt"));
    FocusList(left);
    QAction *copy = rightBar->findChild<QAction *>("tbListCopyItemsR");
    ASSERT_NE(copy, nullptr);
    QWidget *copyButton = rightBar->widgetForAction(copy);
    QTest::mouseClick(copyButton, Qt::LeftButton);
    EXPECT_EQ(Window->FrmLVFocused(), right);
    EXPECT_EQ(ClipboardFiles(), QStringList{FRight + "r.txt"});
    // Go up on the left toolbar goes up on the left.
    QTest::mouseClick(leftBar->widgetForAction(Window->Action(TActionId::GoUpDir, TActionSide::Left)), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return left->ReturnPath() != FLeft; }, 5000));

    // The View menu's entry follows the focused side.
    FocusList(right);
    // The menus follow the focus once the window has seen it: a call queued behind the window's own.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Window->FrmLVFocused() == right; }, 5000));
    QCoreApplication::sendPostedEvents();
    QMenu *view = Window->findChild<QMenu *>("MenuView");
    QAction *entry = nullptr;
    if (view)
        for (QAction *a : view->actions())
            if (a->objectName() == "ActShowRListTB")
                entry = a;
    ASSERT_NE(entry, nullptr);
    entry->trigger();
    EXPECT_FALSE(rightBar->isVisible());
    EXPECT_TRUE(leftBar->isVisible());

    // The options' "Display pane toolbar" shows or hides both.
    for (const bool shown : {false, true}) {
        SCOPED_TRACE(shown);
        ASSERT_TRUE(SetInPreferences("ZMPrefsListToolbar", shown));
        EXPECT_EQ(ZMSettings::ShowListToolbar, shown);
        EXPECT_EQ(leftBar->isVisible(), shown);
        EXPECT_EQ(rightBar->isVisible(), shown);
        EXPECT_EQ(Window->Action(TActionId::ShowListTB, TActionSide::Right)->isChecked(), shown);
    }

    Window->Action(TActionId::ShowListTB, TActionSide::Left)->trigger();
    EXPECT_FALSE(Window->Action(TActionId::ShowListTB, TActionSide::Left)->isChecked());
    Window.reset();
    ASSERT_NO_FATAL_FAILURE(Open());
    EXPECT_FALSE(Window->PaneToolBar(true)->isVisible()) << "left as the user left it";
    EXPECT_TRUE(Window->PaneToolBar(false)->isVisible());
    EXPECT_FALSE(Window->Action(TActionId::ShowListTB, TActionSide::Left)->isChecked());
}

// The options' grid lines come and go on both panes' lists as soon as the
// dialog closes, as they are after a restart.
TEST_F(PaneCommands, GridLinesChosenInTheOptionsShowAtOnce)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    for (const bool shown : {true, false}) {
        SCOPED_TRACE(shown);
        ASSERT_TRUE(SetInPreferences("ZMPrefsGrid", shown));
        EXPECT_EQ(ZMSettings::GridLine, shown);
        for (TFrame2 *pane : {Window->Frame21(), Window->Frame22()})
            EXPECT_EQ(pane->Views()->ShowGridLines(), shown) << pane->objectName().toStdString();
    }
}

// With a search tab shown, the side's toolbar speaks for the search pane: its
// Copy copies the found file, and a Del in the results then bins that file,
// never the folder of the Exploration pane hidden behind the tab.
TEST_F(PaneCommands, APaneToolBarActsOnTheSearchPaneItsSideShows)
{
    ZMTest::WriteFile(FLeft + "sub/deep.txt", "found");
    ZMTest::WriteFile(FLeft + "sub/keep.txt", "kept");
    ASSERT_NO_FATAL_FAILURE(Open());
    TFrame2 *left = Window->Frame21();
    FocusList(left);
    Click(left, "sub"); // searched in, and what the hidden pane has focused
    TFrame2 *search = SearchLeftFor("deep.txt");
    ASSERT_NE(search, nullptr);
    ASSERT_EQ(search->Controler()->ModelInUse()->Count(), 1);
    FocusList(search);
    Click(search, "deep.txt");

    QToolBar *leftBar = Window->PaneToolBar(true);
    QTest::mouseClick(leftBar->widgetForAction(leftBar->findChild<QAction *>("tbListCopyItemsL")), Qt::LeftButton);
    EXPECT_EQ(ClipboardFiles(), QStringList{FLeft + "sub/deep.txt"});
    EXPECT_EQ(Window->FrmLVFocused(), search);

    GBoxes.Answer = mrYes;
    Click(search, "deep.txt");
    QTest::keyClick(List(search), Qt::Key_Delete);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !QFile::exists(FLeft + "sub/deep.txt"); }, 8000));
    EXPECT_TRUE(QFile::exists(FLeft + "sub/keep.txt")) << "the hidden folder stays";
    CloseDesktopAlert();

    // The bin searches again; once that search is over, Escape closes the tab.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !search->SearchPanel()->Searching(); }, 10000));
    // The operation's alert may still hold the activation: the keys need the window.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        FocusList(search);
        return Window->isActiveWindow() && List(search)->hasFocus() && Window->StandardShortcutsSet();
    }, 5000));
    EXPECT_EQ(Window->FrmLVFocused(), search);
    // An info tip the clicks brought up is put away by a first Escape.
    for (int press = 0; press < 2 && Window->SearchPaneOn(Window->LeftTabs()); ++press) {
        QTest::keyClick(List(search), Qt::Key_Escape);
        QTest::qWaitFor([&] { return Window->SearchPaneOn(Window->LeftTabs()) == nullptr; }, 1000);
    }
    EXPECT_EQ(Window->SearchPaneOn(Window->LeftTabs()), nullptr);
    EXPECT_EQ(Window->LeftTabs()->currentWidget(), left);
}

// The toolbar's Paste is offered where a paste would be carried out: in a
// folder, not on the Desktop (which takes drops onto its folders but has no
// folder of its own) nor in search results, where Create Item is not either.
TEST_F(PaneCommands, PaneToolBarPasteIsOfferedWhereThePaneCanPaste)
{
    ZMTest::WriteFile(FLeft + "sub/deep.txt", "found");
    ASSERT_NO_FATAL_FAILURE(Open());
    TFrame2 *left = Window->Frame21();
    QAction *paste = Window->PaneToolBar(true)->findChild<QAction *>("tbListPasteItemsL");
    ASSERT_NE(paste, nullptr);
    TFrame2 *search = SearchLeftFor("deep.txt");
    ASSERT_NE(search, nullptr);
    FocusList(search);
    Click(search, "deep.txt");
    EXPECT_FALSE(paste->isEnabled()) << "the toolbar speaks for the search pane its side shows";
    EXPECT_TRUE(Window->PaneToolBar(true)->findChild<QAction *>("tbListCopyItemsL")->isEnabled());
    // Nor is an item created there.
    QToolButton *createItem = RibbonButton("ribActMakeDir");
    ASSERT_NE(createItem, nullptr);
    EXPECT_FALSE(createItem->isEnabled());
    Window->Action(TActionId::Escape)->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Window->SearchPaneOn(Window->LeftTabs()) == nullptr; }, 3000));

    FocusList(left);
    Click(left, "a.txt");
    EXPECT_TRUE(paste->isEnabled());
    EXPECT_TRUE(Window->Action(TActionId::PasteItems)->isEnabled());
    EXPECT_TRUE(createItem->isEnabled());

    left->ChangePath(quint8(1)); // the Desktop
    ASSERT_TRUE(QTest::qWaitFor([&] { return left->FullPIDL().IsDesktop() && !left->IsRefreshing(); }, 5000));
    FocusList(left);
    left->Controler()->ModelInUse()->SetFocusedItem(0, false);
    EXPECT_FALSE(paste->isEnabled());
    EXPECT_FALSE(Window->Action(TActionId::PasteItems)->isEnabled());
}

// Tab and Shift+Tab in a pane's list reach the other pane's list, and back.
TEST_F(PaneCommands, TabMovesTheKeysBetweenThePanesLists)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    TFrame2 *left = Window->Frame21();
    TFrame2 *right = Window->Frame22();
    FocusList(left);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == List(right); }, 2000));
    EXPECT_EQ(Window->FrmLVFocused(), right);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == List(left); }, 2000));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == List(right); }, 2000));
    // With a search tab on the left, its results are the left list.
    TFrame2 *search = SearchLeftFor("a.txt");
    ASSERT_NE(search, nullptr);
    FocusList(right);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == List(search); }, 2000));
}

// The drives panel's "More..." opens the favourites manager for its pane;
// showing an empty favourites bar says there is nothing to show.
TEST_F(PaneCommands, DrivesPanelMoreOpensTheManagerAndAnEmptyBarSaysSo)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    TFrame2 *right = Window->Frame22();
    FocusList(right);
    Window->Action(TActionId::ShowHideDrivePane, TActionSide::Right)->trigger();
    auto *panel = right->findChild<TfrmPanelDrive2 *>();
    ASSERT_TRUE(panel && panel->isVisible());
    QAbstractButton *more = nullptr;
    for (TZMspTBXButton *button : panel->Buttons())
        if (button->FBtnProperties.ButtonType == TBtnProperties::btUser)
            more = button;
    ASSERT_NE(more, nullptr);
    QTest::mouseClick(more, Qt::LeftButton);
    TfrmFavorites *manager = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (manager = Window->findChild<TfrmFavorites *>()) && manager->isVisible(); }, 3000));
    EXPECT_EQ(manager->CallingFrame.data(), right);
    manager->reject();

    TFavoritesBar *favorites = Window->Favorites();
    favorites->List().Clear();
    favorites->ListChanged();
    QAction *showHide = Window->Action(TActionId::ShowHideFavtab);
    if (showHide->isChecked())
        showHide->trigger();
    GBoxes.Texts.clear();
    showHide->trigger();
    ASSERT_TRUE(QTest::qWaitFor([] { return !GBoxes.Texts.isEmpty(); }, 3000));
    EXPECT_TRUE(GBoxes.Texts[0].contains(ZMText("ZMNoFavorites"))) << qPrintable(GBoxes.Texts[0]);
    EXPECT_FALSE(favorites->Bar()->isVisible());
}

// A name collision's question stays above its progress window: the question
// is owned by the progress window, and a progress window kept on top keeps its
// question on top too (the window manager keeps a window over its owner). The
// progress window itself is a window of its own that comes up whenever the
// main window is activated (the window-system tests show it is not buried).
TEST_F(PaneCommands, ACollisionQuestionAndItsProgressStayAboveTheMainWindow)
{
    ASSERT_NO_FATAL_FAILURE(TakeWhatCollidesOnTheRight(Qt::Key_C));
    TFrame2 *right = Window->Frame22();
    FocusList(right);
    CtrlKey(right, Qt::Key_V);
    QPointer<TfrmConfirmDialog> question = ZMTest::WaitForEngineQuestion();
    ASSERT_FALSE(question.isNull());
    QWidget *progress = question->parentWidget() ? question->parentWidget()->window() : nullptr;
    ASSERT_TRUE(qobject_cast<TfrmFileOpProgr *>(progress));
    ASSERT_TRUE(progress->windowHandle() && question->windowHandle());
    EXPECT_EQ(question->windowHandle()->transientParent(), progress->windowHandle());
    EXPECT_EQ(question->windowFlags().testFlag(Qt::WindowStaysOnTopHint),
              progress->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QTest::mouseClick(question->Button(btCancel), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([] { return ZMTest::OpenEngineQuestion() == nullptr; }, 5000));
    EXPECT_EQ(ZMTest::ReadFile(FRight + "a.txt"), "already here");
}

// The texts copied of a file whose name is not UTF-8 are its name's bytes, so
// that what is pasted names that file (not "?" in place of the bytes).
TEST_F(PaneCommands, CopiedNamesAndPathsKeepTheBytesOfANameThatIsNotUtf8)
{
    const QByteArray folder = ZMPathToBytes(FLeft);
    const QByteArray rawName("caf\xe9.txt");
    const int fd = ::open((folder + rawName).constData(), O_CREAT | O_WRONLY | O_EXCL, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
    ASSERT_NO_FATAL_FAILURE(Open());
    TFrame2 *left = Window->Frame21();
    FocusList(left);
    ASSERT_TRUE(QTest::qWaitFor([&] { return IndexOf(left, ZMPathFromBytes(rawName)) >= 0; }, 5000));
    ASSERT_TRUE(left->Controler()->ModelInUse()->SetFocusedByFileName(ZMPathFromBytes(rawName)));
    const struct
    {
        const char *Command;
        QByteArray Expected;
    } cases[] = {
        {"ActCopyFileName", rawName},
        {"ActCopyFileDir", folder},
        {"ActCopyFilePath", folder + rawName},
        {"ActCopyFilePathList", folder + rawName},
        {"ActCopyFileNameList83", rawName},
    };
    for (const auto &c : cases) {
        QApplication::clipboard()->clear();
        ActionNamed(Window, QString::fromLatin1(c.Command))->trigger();
        const QMimeData *data = QApplication::clipboard()->mimeData();
        ASSERT_NE(data, nullptr) << c.Command;
        EXPECT_EQ(data->data(QStringLiteral("text/plain")), c.Expected) << c.Command;
    }
    // A list: one line a selected item.
    Click(left, "a.txt");
    Click(left, ZMPathFromBytes(rawName), Qt::ControlModifier);
    ActionNamed(Window, QStringLiteral("ActCopyFileNameList"))->trigger();
    QList<QByteArray> lines = QApplication::clipboard()->mimeData()->data(QStringLiteral("text/plain")).split('\n');
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (QList<QByteArray>{"a.txt", rawName}));
}

// A question asked while no window of the program is active (a menu just
// closed, another program holds the focus) belongs to the main window all
// the same, and stays above it: a box of its own could open under it.
TEST_F(PaneCommands, TheLockedTabQuestionBelongsToTheMainWindow)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    TFrame2 *left = Window->Frame21();
    FocusList(left);
    if (!left->TabFolder()->Visible)
        Window->Action(TActionId::ShowHideFolderTab, TActionSide::Left)->trigger();
    Window->Action(TActionId::TCFNew)->trigger();
    ASSERT_EQ(left->TabFolder()->Count(), 2);
    Window->Action(TActionId::TCFToggleLock)->trigger();
    ASSERT_TRUE(left->TabFolder()->Item(left->TabFolder()->CurrentUsedByClient()).Lock);
    QApplication::setActiveWindow(nullptr);
    GBoxes.Answer = mrNo;
    Window->Action(TActionId::TCFDelete)->trigger();
    ASSERT_EQ(GBoxes.Texts.size(), 1);
    EXPECT_TRUE(GBoxes.Texts[0].contains(ZMText("ZMListTabFolderRemoveLocked"))) << qPrintable(GBoxes.Texts[0]);
    EXPECT_EQ(GBoxes.Owners.value(0), Window.get());
    EXPECT_EQ(left->TabFolder()->Count(), 2) << "No keeps the tab";
}

// A locked tab wears the padlock the tab menu's "Lock" command shows, and
// loses it when unlocked.
TEST_F(PaneCommands, ALockedTabWearsThePadlockOfTheLockCommand)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    TFrame2 *left = Window->Frame21();
    FocusList(left);
    if (!left->TabFolder()->Visible)
        Window->Action(TActionId::ShowHideFolderTab, TActionSide::Left)->trigger();
    QAction *lock = Window->Action(TActionId::TCFToggleLock);
    const QImage padlock = lock->icon().pixmap(16, 16).toImage();
    ASSERT_FALSE(padlock.isNull());
    const int tab = left->TabFolder()->CurrentUsedByClient();
    lock->trigger();
    ASSERT_TRUE(left->TabFolder()->Item(tab).Lock);
    EXPECT_EQ(left->TabBar()->tabIcon(tab).pixmap(16, 16).toImage(), padlock);
    lock->trigger();
    ASSERT_FALSE(left->TabFolder()->Item(tab).Lock);
    EXPECT_TRUE(left->TabBar()->tabIcon(tab).isNull());
}

// A shortcut that cannot be made says which one and why, in a question above
// the main window: here a file of its name already stands in the other pane's
// folder, and a link never replaces a file.
TEST_F(PaneCommands, AShortcutThatCannotBeMadeNamesItselfAndTheCause)
{
    ZMTest::WriteFile(FRight + "a.txt", "already here");
    ASSERT_NO_FATAL_FAILURE(Open());
    TFrame2 *left = Window->Frame21();
    FocusList(left);
    Click(left, "a.txt");
    ASSERT_TRUE(CentreButton("ActMakeShortcut")->isEnabled());
    CentreButton("ActMakeShortcut")->click();
    TformFileOp *dialog = ZMTest::WaitForOperationDialog();
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);

    QPointer<TfrmConfirmDialog> question = ZMTest::WaitForEngineQuestion();
    ASSERT_FALSE(question.isNull());
    const QString text = question->TextLabel()->text();
    EXPECT_TRUE(text.contains(FRight + "a.txt")) << qPrintable(text);
    EXPECT_TRUE(text.contains(QString::fromLocal8Bit(std::strerror(EEXIST)))) << qPrintable(text);
    QWidget *progress = question->parentWidget() ? question->parentWidget()->window() : nullptr;
    ASSERT_TRUE(progress && progress->windowHandle() && question->windowHandle());
    EXPECT_EQ(question->windowHandle()->transientParent(), progress->windowHandle());
    QTest::mouseClick(question->Button(btOK), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([] { return ZMTest::OpenEngineQuestion() == nullptr; }, 5000));
    EXPECT_EQ(ZMTest::ReadFile(FRight + "a.txt"), "already here");
    CloseDesktopAlert();
}

// The Trash focused on the Desktop and "Create shortcut" into the other
// pane's folder: a link to the Trash, named as the Trash shows, and no error.
TEST_F(PaneCommands, AShortcutOfTheTrashLinksToTheTrash)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    TFrame2 *left = Window->Frame21();
    FocusList(left);
    left->ChangePath(quint8(1)); // the Desktop
    const QString trash = GetPIDLDisplayName(ItemIdList::RootItem(TItemRoot::Trash));
    ASSERT_FALSE(trash.isEmpty());
    int row = -1;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        row = ZMTest::ListedRowOfCaption(left->Controler()->ModelInUse(), trash);
        return !left->IsRefreshing() && row >= 0;
    }, 5000));
    const QRect r = left->Views()->GetDisplayRect(row);
    QTest::mouseClick(List(left)->viewport(), Qt::LeftButton, {}, QPoint(r.left() + qMin(r.width() / 2, 60), r.center().y()));
    ASSERT_EQ(left->Controler()->ModelInUse()->FocusedIndex, row);
    ASSERT_TRUE(CentreButton("ActMakeShortcut")->isEnabled());
    CentreButton("ActMakeShortcut")->click();
    TformFileOp *dialog = ZMTest::WaitForOperationDialog();
    ASSERT_NE(dialog, nullptr) << qPrintable(GBoxes.Texts.join(u'\n'));
    QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
    const QString link = FRight + trash + ZMShortcutFiles::DesktopSuffix;
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(link); }, 10000)) << qPrintable(QDir(FRight).entryList().join(u' '));
    EXPECT_TRUE(ZMTest::ReadFile(link).contains("URL=trash:///")) << ZMTest::ReadFile(link).toStdString();
    EXPECT_EQ(GetShellLinkTargetPIDL(link), ItemIdList::RootItem(TItemRoot::Trash));
    EXPECT_TRUE(GBoxes.Texts.isEmpty()) << qPrintable(GBoxes.Texts.join(u'\n'));
    EXPECT_EQ(ZMTest::OpenEngineQuestion(), nullptr);
    CloseDesktopAlert();
}

// While a side shows its search tab, the commands of that side's hidden
// Exploration pane (the ribbon's, bound to the side, and the side's pane
// toolbar) move nothing: the user would not see the folder change.
TEST_F(PaneCommands, SideCommandsLeaveTheExplorationPaneHiddenBehindASearch)
{
    ZMTest::WriteFile(FLeft + "sub/deep.txt", "found");
    ASSERT_NO_FATAL_FAILURE(Open());
    TFrame2 *left = Window->Frame21();
    TFrame2 *right = Window->Frame22();
    FocusList(left);
    Click(left, "sub");
    QTest::keyClick(List(left), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return left->ReturnPath() == FLeft + "sub/" && !left->IsRefreshing(); }, 5000));
    ASSERT_TRUE(Window->Action(TActionId::Backward, TActionSide::Left)->isEnabled()) << "it has a way back";
    TFrame2 *search = SearchLeftFor("deep.txt");
    ASSERT_NE(search, nullptr);

    QToolBar *leftBar = Window->PaneToolBar(true);
    struct TCase
    {
        const char *What;
        bool SearchFocused; // else the right pane has the keys
        std::function<QAbstractButton *()> Button;
    };
    const TCase cases[] = {
        {"ribbon Backward", true, [&] { return static_cast<QAbstractButton *>(RibbonButton("ribActBackward")); }},
        {"ribbon Go up", true, [&] { return static_cast<QAbstractButton *>(RibbonButton("ribActGoUpDir")); }},
        {"left toolbar Backward", false, [&] {
             return qobject_cast<QAbstractButton *>(
                 leftBar->widgetForAction(Window->Action(TActionId::Backward, TActionSide::Left)));
         }},
        {"left toolbar Go up", false, [&] {
             return qobject_cast<QAbstractButton *>(
                 leftBar->widgetForAction(Window->Action(TActionId::GoUpDir, TActionSide::Left)));
         }},
        {"left toolbar Go to root", false, [&] {
             return qobject_cast<QAbstractButton *>(
                 leftBar->widgetForAction(Window->Action(TActionId::GotoRoot, TActionSide::Left)));
         }},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.What);
        FocusList(c.SearchFocused ? search : right);
        QAbstractButton *button = c.Button();
        ASSERT_NE(button, nullptr);
        button->click();
        QApplication::processEvents();
        EXPECT_EQ(Window->LeftTabs()->currentWidget(), search) << "the search stays in front";
        EXPECT_EQ(left->ReturnPath().toStdString(), (FLeft + "sub/").toStdString()) << "the hidden pane did not move";
    }
    // Once the Exploration pane shows again, the way back works.
    FocusList(search);
    Window->Action(TActionId::Escape)->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Window->LeftTabs()->currentWidget() == left; }, 3000));
    FocusList(left);
    RibbonButton("ribActBackward")->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return left->ReturnPath() == FLeft; }, 5000)) << qPrintable(left->ReturnPath());
}

// "Show command line" starts the desktop's terminal in the focused pane's
// folder; where there is none to start, the user is told so.
TEST_F(PaneCommands, ShowCommandLineStartsTheTerminalInThePanesFolderOrSaysItCannot)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    const QString bin = ZMTest::NewTempFolder("terminal");
    const QString said = bin + "folder";
    const QString terminal = bin + "x-terminal-emulator";
    ZMTest::WriteFile(terminal, ("#!/bin/sh\npwd -P > \"" + said + ".part\" && mv \"" + said + ".part\" \"" + said + "\"\n").toUtf8());
    ASSERT_TRUE(QFile::setPermissions(terminal, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QByteArray path = qgetenv("PATH");
    const auto restorePath = qScopeGuard([path] { qputenv("PATH", path); });
    struct TCase
    {
        const char *What;
        QByteArray Path;
        bool Starts;
    } const cases[] = {
        {"a terminal on the path", QFile::encodeName(bin) + ':' + path, true},
        {"no terminal anywhere", QFile::encodeName(ZMTest::NewTempFolder("noterminal")), false},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.What);
        QFile::remove(said);
        GBoxes = {};
        qputenv("PATH", c.Path);
        FocusList(Window->Frame21());
        ClickRibbonTab(Window.get(), 5); // Tools
        QToolButton *button = RibbonButton("ribActCmdLine");
        ASSERT_NE(button, nullptr);
        button->click();
        if (c.Starts) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(said); }, 10000));
            EXPECT_EQ(ZMTest::ReadFile(said).trimmed().toStdString(), QDir(FLeft).canonicalPath().toStdString());
            EXPECT_TRUE(GBoxes.Texts.isEmpty());
        } else {
            ASSERT_TRUE(QTest::qWaitFor([&] { return !GBoxes.Texts.isEmpty(); }, 5000)) << "the user is told";
            EXPECT_TRUE(GBoxes.Texts[0].contains(ZMText("frmMainTerminalFailed"))) << qPrintable(GBoxes.Texts[0]);
            EXPECT_FALSE(QFile::exists(said));
        }
    }
}

// "Copy to" with Shift held copies into the focused pane's own folder.
// Search results have no folder of their own: there it does nothing, and the
// plain "Copy to" that follows proposes the other pane's folder as ever.
TEST_F(PaneCommands, CopyToWithShiftProposesThePanesOwnFolderButNotFromSearchResults)
{
    ZMTest::WriteFile(FLeft + "sub/deep.txt", "found");
    ASSERT_NO_FATAL_FAILURE(Open());
    const auto visibleDialogs = [] {
        QList<TformFileOp *> shown;
        for (QWidget *top : QApplication::topLevelWidgets())
            if (auto *dialog = qobject_cast<TformFileOp *>(top); dialog && dialog->isVisible())
                shown << dialog;
        return shown;
    };
    struct TCase
    {
        const char *What;
        bool FromSearch;
        QString Proposed;
    } const cases[] = {
        {"a folder's list: its own folder", false, FLeft},
        {"search results: Shift does nothing, the plain click the other side", true, FRight},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.What);
        TFrame2 *pane = Window->Frame21();
        if (c.FromSearch) {
            pane = SearchLeftFor("deep.txt");
            ASSERT_NE(pane, nullptr);
        }
        FocusList(pane);
        Click(pane, c.FromSearch ? "deep.txt" : "a.txt");
        QToolButton *copyTo = CentreButton("ActCopyToOtherList");
        QTest::mouseClick(copyTo, Qt::LeftButton, Qt::ShiftModifier);
        if (c.FromSearch)
            QTest::mouseClick(copyTo, Qt::LeftButton);
        TformFileOp *dialog = ZMTest::WaitForOperationDialog();
        ASSERT_NE(dialog, nullptr);
        QApplication::processEvents();
        EXPECT_EQ(visibleDialogs().size(), 1);
        EXPECT_EQ(IncludeTrailingSlash(dialog->Destination()->currentText()).toStdString(), c.Proposed.toStdString());
        for (TformFileOp *shown : visibleDialogs())
            shown->reject();
        ASSERT_TRUE(QTest::qWaitFor([&] { return visibleDialogs().isEmpty(); }, 3000));
    }
}

// Before any click or focus, the commands on items follow what the focused
// pane's focused entry allows: ".." of a folder can be neither renamed nor
// deleted. (A window manager may give the start's focus to the ribbon, so no
// pane is entered.)
TEST_F(PaneCommands, ItemCommandsFollowTheFocusedEntryFromTheStart)
{
    Window = std::make_unique<TfrmMainGui>(QStringList{"zelmarosh", "-ZMLeft", FLeft, "-ZMRight", FRight});
    TFrame2 *left = Window->Frame21();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !left->IsRefreshing() && left->FocusedItem() != nullptr; }, 5000));
    ASSERT_TRUE(left->FocusedItem()->IsUpDir) << qPrintable(left->FocusedItem()->DisplayName);
    for (TActionId id : {TActionId::Rename, TActionId::Kill, TActionId::Recycle, TActionId::CutItems})
        EXPECT_FALSE(Window->Action(id)->isEnabled()) << int(id);
    // Each pane toolbar speaks for the ".." its own pane focuses.
    for (const bool leftSide : {true, false}) {
        const QString side = leftSide ? "L" : "R";
        for (const char *command : {"tbListCopyItems", "tbListCutItems"}) {
            QAction *own = Window->PaneToolBar(leftSide)->findChild<QAction *>(command + side);
            ASSERT_NE(own, nullptr) << command;
            EXPECT_FALSE(own->isEnabled()) << command << qPrintable(side);
        }
    }
    Window->show();
    FocusList(left);
    Click(left, "a.txt");
    EXPECT_TRUE(Window->Action(TActionId::Kill)->isEnabled());
    EXPECT_TRUE(Window->PaneToolBar(true)->findChild<QAction *>("tbListCopyItemsL")->isEnabled());
}

// "Move to" on a found file, from the centre bar and confirmed in the
// operation dialog: once the file has gone to the other pane, the search
// pane no longer lists it where it was (it did, and acting on that row
// reached a file that was no longer there).
TEST_F(PaneCommands, AFoundFileMovedToTheOtherPaneLeavesTheSearchResults)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    TFrame2 *search = SearchLeftFor("*.txt");
    ASSERT_NE(search, nullptr);
    ASSERT_EQ(search->Controler()->ModelInUse()->Count(), 4); // a, b, c and file.txt
    FocusList(search);
    Click(search, "b.txt");
    ASSERT_EQ(Selected(search), QStringList{"b.txt"});
    CentreButton("ActMoveToOtherList")->click();
    TformFileOp *dialog = ZMTest::WaitForOperationDialog();
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(FRight + "b.txt") && !QFile::exists(FLeft + "b.txt"); }, 8000));
    const auto listed = [search] {
        QStringList paths;
        for (PFSItem item : search->Controler()->ModelInUse()->Items())
            paths << item->FullPath();
        paths.sort();
        return paths;
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return !search->SearchPanel()->Searching() && listed().size() == 3; }, 8000));
    EXPECT_EQ(listed().join(u' ').toStdString(),
              QStringList({FLeft + "a.txt", FLeft + "c.txt", FLeft + "file.txt"}).join(u' ').toStdString());
    CloseDesktopAlert();
}
