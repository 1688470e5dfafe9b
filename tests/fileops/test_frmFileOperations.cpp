// The operation dialog: each kind confirmed through it, its refusals, the
// recent destinations and relative destinations.
#include "zmFileOpsTestKit.h"
#include "zmPathHistory.h"
#include "zmTestEnv.h"

#include "Utils/uPIDL.h"
#include "Utils/uSettingsFiles.h"
#include "fileops/frmFileOperations.h"
#include "fileops/trdFileOperations.h"
#include "lang/uLang.h"
#include "platform/IconRegistry.h"
#include "platform/TZMIniFile.h"
#include "Utils/uImageLists.h"
#include "UtilsUI/uSkins.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>

#include <unistd.h>

using namespace ZMFileOpsTest;

namespace {

// Closes the message box a refusal shows, and counts it.
struct MessageCloser
{
    // Running total for the whole life of the closer, so a test compares it with the number of
    // refusals so far, not with one per click.
    int Closed = 0;
    QTimer Timer;
    MessageCloser()
    {
        Timer.setInterval(20);
        // A message box holds up the click that opened it until it is closed, so the closing has
        // to come from a timer served by the box's own event loop. The tests read the count as
        // soon as the click returns.
        QObject::connect(&Timer, &QTimer::timeout, [this] {
            // The operation dialog is passed over: if it is itself the active modal window,
            // closing it here would end the test's subject and be counted as a refusal.
            if (QWidget *modal = QApplication::activeModalWidget(); modal && !qobject_cast<TformFileOp *>(modal)) {
                modal->close();
                ++Closed;
            }
        });
        Timer.start();
    }
};

// Presses Ok and waits for the operation it started; false when none started.
// The engine's questions are agreed to, their texts kept in `asked`.
bool ConfirmAndWait(TformFileOp *dialog, QStringList *asked = nullptr)
{
    // Stays null unless OperationLaunched is emitted during the click below, which is how a
    // refusal is told from a start.
    TtrdFileOperations *operation = nullptr;
    std::unique_ptr<QSignalSpy> finished;
    // The handler writes to this call's locals by reference, so call the function once for a
    // dialog, and for one that has not launched anything yet.
    QObject::connect(dialog, &TformFileOp::OperationLaunched, dialog, [&](TtrdFileOperations *op) {
        operation = op;
        // The spy is made while the launch signal is still being delivered, so a Finished that
        // comes before the click returns is recorded too.
        finished = std::make_unique<QSignalSpy>(&op->Job(), &TZMJob::Finished);
        // Confirmations of the engine (creating the folder, deleting for good).
        QObject::connect(&op->Job(), &TZMJob::QuestionAsked, &op->Job(),
                         [op, asked](const TZMQuestion &q) {
                             if (asked)
                                 *asked << q.Text;
                             // Yes is given when the question offers it, otherwise OK: a question
                             // with OK and Cancel gets dmmrOK. The empty second field means no new
                             // name is passed.
                             op->Job().Answer({q.Buttons & Btn(btYes) ? dmmrYes : dmmrOK, {}});
                         });
    });
    QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
    if (!operation)
        return false;
    // The record is looked at first because wait() looks for a further signal: for an operation
    // already finished it would sit out the 15 seconds and report failure.
    return !finished->isEmpty() || finished->wait(15000);
}

// `from` has to end with a slash, since each name is appended to it as it stands. The dialog has
// no parent. A test that holds it in a unique_ptr switches WA_DeleteOnClose off, or closing it
// would delete it a second time; the others watch it through a QPointer and let it delete itself.
TformFileOp *NewDialog(TOperationKind type, const QString &from, const QStringList &names)
{
    auto *dialog = new TformFileOp;
    dialog->OperationType = type;
    dialog->CurrentDirectory = from;
    for (const QString &name : names)
        dialog->AddPath(from + name);
    return dialog;
}

} // namespace

TEST(FormFileOp, EachKindConfirmedThroughTheDialogRunsOnTheFiles)
{
    // Source and Destination are what the two folders hold afterwards. SRC stands for the source
    // folder, whose path is known once the loop has made it. A shortcut is expected for each
    // chosen item and none for d/e, which comes with its folder.
    const struct
    {
        TOperationKind Type;
        TTree Source;
        TTree Destination;
    } cases[] = {
        {okCopy, {{"a", "file:a"}, {"d", "dir"}, {"d/e", "file:e"}}, {{"a", "file:a"}, {"d", "dir"}, {"d/e", "file:e"}}},
        {okMove, {}, {{"a", "file:a"}, {"d", "dir"}, {"d/e", "file:e"}}},
        {okRecycle, {}, {}},
        {okKill, {}, {}},
        {okCreateShortcut, {{"a", "file:a"}, {"d", "dir"}, {"d/e", "file:e"}}, {{"a", "link:SRC/a"}, {"d", "link:SRC/d"}}},
    };
    for (const auto &c : cases) {
        const QString root = ZMTest::NewTempFolder("dlg");
        const QString src = root + "src", dst = root + "dst";
        MakeTree(src, {{"a", "file:a"}, {"d", "dir"}, {"d/e", "file:e"}});
        MakeTree(dst, {});
        // A QPointer turns null when the dialog deletes itself after Ok, so the check at the end
        // of the loop can still look at it.
        QPointer<TformFileOp> dialog = NewDialog(c.Type, src + "/", {"a", "d"});
        dialog->PIDLTarget = ZMFs::Entry(dst).Exists ? PathToPIDL(dst) : ItemIdList();
        dialog->show();
        // Stops the test here if the count is wrong, because the next line indexes the list.
        ASSERT_EQ(dialog->Items().size(), 2);
        EXPECT_TRUE(dialog->Items()[0].FOAllowed) << int(c.Type);
        EXPECT_EQ(dialog->WarningLine()->isVisible(), c.Type == okKill);
        EXPECT_EQ(dialog->Destination()->isEnabled(), c.Type != okRecycle && c.Type != okKill);
        // Space presses the focused button, so a key struck without thought cancels a definite
        // deletion instead of starting it.
        if (c.Type == okKill)
            EXPECT_EQ(dialog->focusWidget(), dialog->CancelButton());
        ASSERT_TRUE(ConfirmAndWait(dialog)) << int(c.Type);
        EXPECT_EQ(ReadTree(src), c.Source) << int(c.Type);
        TTree expected;
        // The value is copied before SRC is replaced, as replace() changes its object in place.
        // With a source folder /t/src, "link:SRC/a" becomes "link:/t/src/a".
        for (auto it = c.Destination.cbegin(); it != c.Destination.cend(); ++it)
            expected[it.key()] = QByteArray(it.value()).replace("SRC", src.toUtf8());
        EXPECT_EQ(ReadTree(dst), expected) << int(c.Type);
        QCoreApplication::processEvents();
        // Gone and merely hidden are both accepted: when the dialog is really deleted depends on
        // the event loop.
        EXPECT_TRUE(dialog.isNull() || !dialog->isVisible());
    }
}

TEST(FormFileOp, ChangingTheChoiceFollowsTheOperationAndRefusesWhatCannotBeDone)
{
    const QString root = ZMTest::NewTempFolder("dlgref");
    MakeTree(root, {{"a", "file:a"}});
    // Compared at the end: resolving what is typed must not move the working directory of the
    // whole process.
    const QString cwd = QDir::currentPath();
    MessageCloser closer;

    std::unique_ptr<TformFileOp> dialog(NewDialog(okCopy, root, {"a"}));
    // The unique_ptr owns the dialog here, and the test goes on using it after each refusal.
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->show();
    // Blank destination: refused, the dialog keeps its content.
    QList<TtrdFileOperations *> launched;
    QObject::connect(dialog.get(), &TformFileOp::OperationLaunched, [&](TtrdFileOperations *op) { launched << op; });
    QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
    EXPECT_EQ(closer.Closed, 1);
    EXPECT_TRUE(launched.isEmpty());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->Items().size(), 1);

    // Relative destination while the items come from no folder (a search):
    // "." and ".." too, which resolved alone would stand for the root.
    dialog->CurrentDirectory.clear();
    // Starts at 1 for the blank destination above and grows before each comparison: "sub" expects
    // 2, "." 3, ".." 4 and "./x" 5. The refusal for an empty list further down is then the sixth.
    int refusals = 1;
    for (const char *typed : {"sub", ".", "..", "./x"}) {
        dialog->Destination()->setEditText(typed);
        QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
        EXPECT_EQ(closer.Closed, ++refusals) << typed;
        EXPECT_TRUE(launched.isEmpty()) << typed;
    }

    // Deletion definitely shows the warning; no allowed item refuses Ok.
    QTest::mouseClick(dialog->OperationButton(2), Qt::LeftButton);
    // The operation button alone does not settle the kind: the delete mode chosen after it makes
    // it okKill, and the warning and the disabled fields follow from that.
    QTest::mouseClick(dialog->DeleteModeButton(1), Qt::LeftButton);
    EXPECT_EQ(dialog->OperationType, okKill);
    EXPECT_TRUE(dialog->WarningLine()->isVisible());
    EXPECT_FALSE(dialog->Destination()->isEnabled());
    EXPECT_FALSE(dialog->BrowseButton()->isEnabled()) << "no folder to pick for a deletion";
    // Takes out the one item there is, so that Ok is refused for want of anything to delete. The
    // file itself has to survive, as the tree check below shows.
    dialog->RemoveFO(0);
    QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
    EXPECT_EQ(closer.Closed, refusals + 1);
    EXPECT_TRUE(launched.isEmpty());
    EXPECT_EQ(ReadTree(root), (TTree{{"a", "file:a"}}));
    EXPECT_EQ(QDir::currentPath(), cwd);
}

// Each listed item shows its icon as the panes draw it (a link with its
// overlay), and the warning line of a definite deletion carries the warning icon.
TEST(FormFileOp, ItemsShowTheirIconsAndTheWarningLineItsOwn)
{
    const QString root = ZMTest::NewTempFolder("dlgicons");
    MakeTree(root, {{"a.txt", "file:a"}, {"d", "dir"}, {"l.txt", "link:a.txt"}});
    std::unique_ptr<TformFileOp> dialog(NewDialog(okKill, root, {"a.txt", "d", "l.txt"}));
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    QTreeWidget *list = dialog->ItemList();
    ASSERT_EQ(list->topLevelItemCount(), 3);
    const int side = list->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, list);
    const auto shown = [&](int row) {
        // Images of different formats do not compare equal in Qt, so everything compared is
        // brought to one format and one size first.
        return list->topLevelItem(row)->icon(0).pixmap(side, side).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    };
    const QImage file = shown(0), folder = shown(1), link = shown(2);
    ASSERT_FALSE(file.isNull());
    // The expected picture comes from the shared icon registry by the file's own icon index, so
    // the test holds whichever icon theme is in use.
    const QImage fileIcon = IconRegistry::Instance()
                                .Pixmap(TZMImageList::GetSystemIconIndex(root + "a.txt"), side)
                                .toImage()
                                .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(file, fileIcon);
    EXPECT_FALSE(folder.isNull());
    EXPECT_NE(folder, file);
    EXPECT_FALSE(link.isNull());
    // The link has the same extension as its target, so without an overlay the two pictures would
    // be the same.
    EXPECT_NE(link, file) << "the link overlay is missing";

    ASSERT_TRUE(dialog->WarningLine()->isVisible());
    // A QLabel shows either a text or a picture, setting one clears the other, so the two searches
    // below are met by two different labels.
    const QList<QLabel *> labels = dialog->WarningLine()->findChildren<QLabel *>();
    EXPECT_TRUE(std::any_of(labels.cbegin(), labels.cend(), [](const QLabel *l) { return !l->pixmap().isNull(); }))
        << "the warning line has no icon";
    EXPECT_TRUE(std::any_of(labels.cbegin(), labels.cend(),
                            [](const QLabel *l) { return l->text() == ZMText("ZMFileOpWarnDefinitely"); }));
}

TEST(FormFileOp, OnlyAPathThatNamesNothingIsMarkedVirtual)
{
    // A dangling link is still an entry of its folder: only a name gone from
    // the disk altogether is marked (and shown in red).
    const QString root = ZMTest::NewTempFolder("dlgvirtual");
    MakeTree(root, {{"a", "file:a"}, {"gone", "file:g"}});
    // The target is relative and does not exist in the folder, which leaves the link dangling.
    ASSERT_EQ(symlink("nowhere", QString(root + "link").toUtf8().constData()), 0);
    std::unique_ptr<TformFileOp> dialog(NewDialog(okCopy, root, {"a", "gone", "link"}));
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    // Removed after it was added, so the mark can only come from a later look at the disk, which
    // the click on another operation brings about.
    ASSERT_TRUE(QFile::remove(root + "gone"));
    dialog->show();
    QTest::mouseClick(dialog->OperationButton(1), Qt::LeftButton); // the items are looked at again
    ASSERT_EQ(dialog->Items().size(), 3);
    for (const auto &fo : dialog->Items())
        EXPECT_EQ(fo.FOVirtual, fo.FODisplayName == "gone") << fo.FODisplayName.toStdString();

    // A skin chosen while the dialog is open reaches the rows it does not mark.
    const QString skinBefore = TZMSkinManager::Instance().CurrentSkin().Name;
    // Takes whichever of the two skins is not in use, so that the switch below is a real change
    // whatever skin the run began with.
    const QString other = skinBefore.compare("Dark", Qt::CaseInsensitive) == 0 ? "Default" : "Dark";
    // If both skins had the same text colour, a row left with the old one would pass unnoticed.
    ASSERT_NE(TZMSkinManager::Instance().Skin(other).Palette().color(QPalette::Text),
              TZMSkinManager::Instance().Skin(skinBefore).Palette().color(QPalette::Text));
    TZMSkinManager::Instance().SetCurrentSkin(other);
    QTreeWidget *list = dialog->ItemList();
    for (int row = 0; row < list->topLevelItemCount(); ++row) {
        // A row without a colour of its own gives an invalid value and is drawn in the list's
        // palette colour, which follows the skin. A colour fixed on the row when it was made would
        // show up here as the old one.
        const QVariant own = list->model()->data(list->model()->index(row, 0), Qt::ForegroundRole);
        const QColor shown = own.isValid() ? own.value<QBrush>().color() : list->palette().color(QPalette::Text);
        // Rows and Items() are matched by index, so this relies on both having the same order.
        const bool marked = dialog->Items()[row].FOVirtual;
        EXPECT_EQ(shown, marked ? QColor(Qt::red) : TZMSkinManager::Instance().CurrentSkin().Palette().color(QPalette::Text))
            << dialog->Items()[row].FODisplayName.toStdString();
    }
    // The skin manager is shared by the whole process, so the earlier skin is put back for the
    // tests that follow.
    TZMSkinManager::Instance().SetCurrentSkin(skinBefore);
}

// The items of a request, or of a drop onto the dialog, are listed once
// each, by name ignoring case; names equal but for case keep their order.
TEST(FormFileOp, ItemsAddedTogetherAreListedOnceEachByName)
{
    const QString root = ZMTest::NewTempFolder("dlgmany");
    MakeTree(root, {{"a", "file:a"}, {"B", "file:b"}, {"c", "file:c"}, {"d", "file:d"}, {"E", "file:e"}, {"gone", "file:g"}});
    // Needs a file system that tells case apart; elsewhere mkdir fails on the existing "a" and the
    // test stops here.
    ASSERT_TRUE(QDir(root).mkdir("A")); // a folder named as the file "a" but for case
    std::unique_ptr<TformFileOp> dialog(new TformFileOp);
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->CurrentDirectory = root;
    // "c" is given twice, and "A" before "a": the first checks that duplicates are dropped, the
    // second that names equal but for case stay in the order given.
    dialog->AddPaths({root + "c", root + "A", root + "gone", root + "a", root + "c", root + "B"});
    ASSERT_TRUE(QFile::remove(root + "gone"));
    dialog->show();

    QMimeData dropped;
    // "a" is listed already, so this drop should add two rows, not three.
    dropped.setUrls({QUrl::fromLocalFile(root + "E"), QUrl::fromLocalFile(root + "a"), QUrl::fromLocalFile(root + "d")});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(dialog.get(), &enter);
    // A widget that turns down the drag would not be sent the drop in real use, so the drop is
    // tried only once the enter is accepted.
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(dialog.get(), &drop);

    QStringList names, shown;
    for (const TFileOperated &fo : dialog->Items()) {
        names << fo.FODisplayName;
        EXPECT_EQ(fo.FOVirtual, fo.FODisplayName == "gone") << fo.FODisplayName.toStdString();
        EXPECT_TRUE(fo.FOAllowed || fo.FOVirtual) << fo.FODisplayName.toStdString();
    }
    for (int i = 0; i < dialog->ItemList()->topLevelItemCount(); ++i)
        shown << dialog->ItemList()->topLevelItem(i)->text(0);
    // The request leaves A, a, B, c, gone; the drop then puts d and E between c and gone.
    EXPECT_EQ(names, (QStringList{"A", "a", "B", "c", "d", "E", "gone"}));
    EXPECT_EQ(shown, names);
}

// A destination typed as a location of the desktop's service (a URI): the
// copy is agreed to, with the count and the destination named, then done.
TEST(FormFileOp, ADestinationOutsideTheDisksFoldersIsAgreedToFirst)
{
    const QString root = ZMTest::NewTempFolder("dlguri");
    MakeTree(root + "src", {{"a", "file:a"}, {"b", "file:b"}});
    MakeTree(root + "dst", {});
    QPointer<TformFileOp> dialog = NewDialog(okCopy, root + "src/", {"a", "b"});
    dialog->show();
    const QString uri = QUrl::fromLocalFile(root + "dst/").toString();
    dialog->Destination()->setEditText(uri);
    QStringList asked;
    ASSERT_TRUE(ConfirmAndWait(dialog, &asked));
    // One question for the whole copy, not one for each item; the size is also checked before
    // asked[0] is read.
    ASSERT_EQ(asked.size(), 1) << asked.join(u'|').toStdString();
    EXPECT_TRUE(asked[0].startsWith(QStringLiteral("Copy of 2 item(s) to ") + uri)) << asked[0].toStdString();
    EXPECT_EQ(ReadTree(root + "dst"), (TTree{{"a", "file:a"}, {"b", "file:b"}}));
}

TEST(FormFileOp, RelativeDestinationIsCreatedUnderTheItemsFolderAndRemembered)
{
    const QString root = ZMTest::NewTempFolder("dlgrel");
    MakeTree(root, {{"a", "file:a"}});
    // The settings path is shared by the whole process. It is pointed into the sandbox when
    // nothing has set it, so that the dialog and the test read and write the same file.
    if (SettingsFilePath.isEmpty())
        SettingsFilePath = ZMTest::SandboxRoot() + "/Zelmarosh.ini";
    {
        TZMIniFile ini(SettingsFilePath);
        ini.EraseSection("RecentDest");
        // Fills the list to its limit, so that one more destination has to push the oldest out.
        for (int i = 1; i <= TformFileOp::MaxRecentDestinations; ++i)
            ini.WriteString("RecentDest", QString("Rec%1").arg(i), QString("/old/%1").arg(i));
        ini.UpdateFile();
    }
    const QString cwd = QDir::currentPath();
    QPointer<TformFileOp> dialog = NewDialog(okCopy, root, {"a"});
    dialog->show();
    EXPECT_EQ(dialog->Destination()->count(), TformFileOp::MaxRecentDestinations);
    // The remembered destinations are offered, but none is chosen beforehand.
    EXPECT_EQ(dialog->Destination()->currentIndex(), -1);
    dialog->Destination()->setEditText("new/deeper");
    // The folder does not exist yet; the engine's question about creating it is agreed to by the
    // helper.
    ASSERT_TRUE(ConfirmAndWait(dialog));
    EXPECT_EQ(ReadTree(root + "new/deeper"), (TTree{{"a", "file:a"}}));
    EXPECT_EQ(QDir::currentPath(), cwd);

    // Opened anew after the operation, to read what the dialog stored and not the values written
    // above.
    TZMIniFile ini(SettingsFilePath);
    EXPECT_EQ(ini.ReadString("RecentDest", "Rec1", {}), root + "new/deeper/") << "the destination, not the text typed";
    // Each older entry moves down by one: /old/1 from Rec1 to Rec2, /old/49 from Rec49 to Rec50,
    // and /old/50 drops out. The key numbers here are written for a limit of 50 and have to change
    // with it.
    EXPECT_EQ(ini.ReadString("RecentDest", "Rec2", {}), "/old/1");
    EXPECT_EQ(ini.ReadString("RecentDest", "Rec50", {}), "/old/49");
    EXPECT_FALSE(ini.ValueExists("RecentDest", "Rec51"));
}

TEST(FormFileOp, HiddenFilterStartsAtAllNamesAndTravelsWithTheOperation)
{
    const QString root = ZMTest::NewTempFolder("dlgfilter");
    MakeTree(root, {{"a", "file:a"}});
    QPointer<TformFileOp> dialog = NewDialog(okCopy, root, {"a"});
    dialog->show();
    QComboBox *filter = dialog->FilterBox();
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(filter->currentText(), "*.*");
    // Asked relative to the dialog, this tells that the box itself is hidden, whether or not the
    // dialog is on screen.
    EXPECT_FALSE(filter->isVisibleTo(dialog));
    EXPECT_EQ(filter->toolTip(), ZMText("ZMCommMaskHint"));
    // Changes the text while the dialog is open: the tool tip has to follow without the dialog
    // being made again. The table is process-wide, hence the reset after the check.
    TZMLanguageTable::Instance().SetLanguageTexts({{"ZMCommMaskHint", "Masken"}});
    EXPECT_EQ(filter->toolTip(), "Masken");
    TZMLanguageTable::Instance().ResetToBuiltin();

    filter->setEditText("*.txt");
    QString carried;
    // The filter is copied as the launch is announced, because the operation object need not
    // outlive its run.
    QObject::connect(dialog, &TformFileOp::OperationLaunched, dialog,
                     [&](TtrdFileOperations *op) { carried = op->Filter; });
    dialog->Destination()->setEditText(root + "copy");
    ASSERT_TRUE(ConfirmAndWait(dialog));
    EXPECT_EQ(carried, "*.txt");
}

TEST(FormFileOp, RecentDestinationIsPickedFromThePopUpList)
{
    const QString root = ZMTest::NewTempFolder("dlgpick");
    MakeTree(root, {{"a", "file:a"}, {"target", "dir"}});
    if (SettingsFilePath.isEmpty())
        SettingsFilePath = ZMTest::SandboxRoot() + "/Zelmarosh.ini";
    {
        TZMIniFile ini(SettingsFilePath);
        // One folder that exists and one that does not: the pop-up has to list both in this order,
        // with an icon for the first and -1 for the second.
        ZMRecentDestinations::Write(ini, {root + "target", "/zm/none/left"});
        ini.UpdateFile();
    }
    QPointer<TformFileOp> dialog = NewDialog(okCopy, root, {"a"});
    dialog->show();
    TMyFormSpComboList *list = ZMTest::OpenPathHistory(dialog->Destination());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->objectName(), "FormEditPathList");
    ASSERT_EQ(list->Items(), (QStringList{root + "target", "/zm/none/left"}));
    EXPECT_GE(list->ImageIndex(0), 0);
    EXPECT_EQ(list->ImageIndex(1), -1);
    ASSERT_TRUE(ZMTest::ClickPathHistoryEntry(list, 0));
    // The pick puts the full path into the edit field, and the copy confirmed next has to land
    // there.
    EXPECT_EQ(dialog->Destination()->currentText(), root + "target");
    ASSERT_TRUE(ConfirmAndWait(dialog));
    EXPECT_EQ(ReadTree(root + "target"), (TTree{{"a", "file:a"}}));
}

// Leaving the dialog without an operation (Cancel, Escape) keeps its size
// for the next one, as Ok does.
TEST(FormFileOp, CancelAndEscapeKeepTheDialogsSize)
{
    const QString root = ZMTest::NewTempFolder("dlgsize");
    MakeTree(root, {{"a", "file:a"}});
    if (SettingsFilePath.isEmpty())
        SettingsFilePath = ZMTest::SandboxRoot() + "/Zelmarosh.ini";
    // The two sizes differ, so the Escape case cannot pass on the size that the Cancel case left
    // in the settings.
    const struct
    {
        const char *How;
        QSize Size;
        std::function<void(TformFileOp *)> Leave;
    } cases[] = {
        {"Cancel", {640, 520}, [](TformFileOp *d) { QTest::mouseClick(d->CancelButton(), Qt::LeftButton); }},
        {"Escape", {700, 560}, [](TformFileOp *d) { QTest::keyClick(d, Qt::Key_Escape); }},
    };
    for (const auto &c : cases) {
        QPointer<TformFileOp> dialog = NewDialog(okCopy, root, {"a"});
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
        dialog->resize(c.Size);
        // Stops here if a minimum size or the window system altered the request, since the stored
        // numbers are worked out from c.Size.
        ASSERT_EQ(dialog->size(), c.Size) << c.How;
        const double scale = dialog->logicalDpiX() / 96.0; // stored at 96 dots per inch
        // At 120 dots per inch the scale is 1.25, so 640 x 520 is stored as 512 x 416; at 96 the
        // numbers stay as they are.
        const QSize stored(qRound(c.Size.width() / scale), qRound(c.Size.height() / scale));
        c.Leave(dialog);
        // Waiting runs the event loop, which the dialog needs to delete itself; the settings are
        // read after it has gone.
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.isNull(); }, 3000)) << c.How;
        TZMIniFile ini(SettingsFilePath);
        EXPECT_EQ(ini.ReadInteger("FileOp", "FormWidth", 0), stored.width()) << c.How;
        EXPECT_EQ(ini.ReadInteger("FileOp", "FormHeight", 0), stored.height()) << c.How;
        QPointer<TformFileOp> next = NewDialog(okCopy, root, {"a"});
        next->show();
        // One pixel is allowed for rounding both ways: at a scale of 1.5, 640 is stored as 427,
        // which comes back as 640.5.
        EXPECT_NEAR(next->width(), c.Size.width(), 1) << c.How;
        EXPECT_NEAR(next->height(), c.Size.height(), 1) << c.How;
        next->reject();
    }
}
