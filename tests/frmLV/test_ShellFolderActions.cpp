// Actions on the items of a shell folder: rename, open, new folders,
// clipboard, drops, capabilities, names that are not UTF-8.
#include "zmListedRows.h"
#include "frmLV/clsIShellFolderList.h"
#include "zmShellModel.h"
#include "frmLV/frmLVSyncsManager.h"
#include "frmLV/uFileClipboard.h"
#include "zmRecordingOperations.h"
#include "zmEngineQuestions.h"
#include "fileops/uFileOperationService.h"
#include "lang/uLang.h"
#include "platform/uPathBytes.h"
#include "platform/uTrash.h"
#include "Utils/libShellExecute.h"
#include "Utils/libShellLink.h"
#include "Utils/uPIDL.h"
#include "Utils/uSettings.h"
#include "zmTestEnv.h"
#include "zmTestPane.h"
#include "zmLaunchRecorder.h"

#include <QAbstractItemView>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QTest>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <optional>
#include <tuple>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Compares the effective user id, the one the kernel checks permissions against, so tests that
// depend on a refused access can leave that part out when they run as root.
bool IsRoot() { return ::geteuid() == 0; }

// Fixture with a real pane over a temporary folder holding sub, a.txt, b.txt and m.txt. Messages
// from the pane, the model and the shell folder are gathered in Errors, and questions in
// Questions. A test acts on the model or the view, then compares these lists and the files on disk
// with what it expects.
class ShellFolderActions : public ::testing::Test
{
protected:
    // Connects the handlers before the first SetPath, so that a message raised while the folder is
    // being opened is already caught. A failed ASSERT in here makes googletest leave out the test
    // body, while TearDown still runs.
    void SetUp() override
    {
        InitSpecialFolderPIDLs();
        // Root has to end with a slash, because the tests build their paths as Root + name without
        // adding a separator.
        Root = ZMTest::NewTempFolder(QStringLiteral("act"));
        QDir(Root).mkpath(QStringLiteral("sub"));
        ZMTest::WriteFile(Root + QStringLiteral("a.txt"), "a-content");
        ZMTest::WriteFile(Root + QStringLiteral("b.txt"), "b-content");
        ZMTest::WriteFile(Root + QStringLiteral("m.txt"), "m-content");
        Pane->resize(700, 400);
        // This handler, Model.OnErrorMessage and Shell.OnRenameError all add to the same list. A
        // test that expects exactly one entry in Errors therefore also fails when one problem is
        // reported by two of these routes.
        Pane->Controler()->OnMessage = [this](const QString &t, unsigned) {
            Errors << t;
            return 1;
        };
        Model.OnErrorMessage = [this](const QString &t) { Errors << t; };
        // Has to come after the assignment above, since it takes over the handler set there.
        Shell.OnRenameError = Model.OnErrorMessage;
        // Answer is read when the question is asked, not when the handler is set, so a test can
        // change it between two actions.
        Shell.OnAskUser = [this](const QString &text, unsigned) {
            Questions << text;
            return Answer;
        };
        Pane->show();
        // The view needs its real size on screen before a test asks for the rectangle of a row or
        // sends keys to it.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Pane.get()));
        ASSERT_TRUE(Model.SetPath(Root, false));
        InstallOperationService(); // pastes and drops run on the real engine
    }

    void TearDown() override
    {
        // The service is registered through a free function and not held by the fixture, so it
        // would stay registered after this test's pane and model are gone if it were not taken out
        // here.
        SetOperationService(nullptr);
        Model.CloseFS();
        // Folders that lost rights during a test get them back. Without write and search rights on
        // a folder, an ordinary user cannot delete the entries inside it.
        for (const QString &f : std::as_const(Restore))
            QFile::setPermissions(f, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    // Lists the names in model order, so a position in the result is also the index of the item in
    // the model. The list is built anew at each call and so follows a re-read.
    QStringList Names() const
    {
        QStringList names;
        for (int i = 0; i < Model.Count(); ++i)
            names << Model.Item(i)->DisplayName;
        return names;
    }
    // Compares whole names with their letter case, and gives -1 for a name that is not listed.
    int IndexOf(const QString &name) const { return int(Names().indexOf(name)); }
    // The ASSERT leaves this helper and not the calling test: a name that is not listed marks the
    // test as failed, but its next lines still run.
    void Focus(const QString &name) { ASSERT_TRUE(Model.SetFocusedItem(IndexOf(name), false)); }

    QString Root;
    // The model under test, wired to its views by a real pane.
    std::unique_ptr<TFrame2> Pane = ZMTest::NewTestPane();
    // These three references are taken from Pane, and members are initialised in the order they
    // are declared, so they have to stay below it. They hold as long as the pane keeps the same
    // views, model and location.
    TfrmLVSyncsManager &Frame = *Pane->Views();
    TCommonFrmLVModel &Model = *Pane->Controler()->ModelInUseForThisFS();
    TIShellFolderList &Shell = *Pane->Controler()->ShellLocation();
    QStringList Errors, Questions, Restore;
    // The rename table shows what the two values used here do: 7 declines a replacement and 6
    // confirms it. With the default, a test that does not expect a question leaves the existing
    // file in place.
    int Answer = 7;
};

using TOutcome = TIShellFolderList::TRenameOutcome;

// Starts each row from fresh files, renames once, and then compares the return value, the recorded
// outcome, the question, the messages and the content on disk.
TEST_F(ShellFolderActions, RenameTable)
{
    struct Case
    {
        const char *From;
        // A QString, because one row has a null character between x and y. As a C string that name
        // would end after the x and become a valid one.
        QString To;
        int Answer;
        bool Result;
        TOutcome Outcome;
        bool Asked;
        // Also steers the preparation of the row: when it is B.txt, that file is created first,
        // next to b.txt.
        const char *Exists;  // a name that must exist afterwards
        const char *Content; // its content
    };
    // Rows with the same target differ in the answer. Renaming a.txt to b.txt with 7 leaves
    // "b-content" in b.txt, while 6 puts "a-content" there. The rows that fail use 6, so it is not
    // a declined question that stops them, and they expect no question at all.
    const Case cases[] = {
        {"a.txt", "A.txt", 7, true, TOutcome::Renamed, false, "A.txt", "a-content"},  // letter case only
        {"a.txt", "a.txt", 7, true, TOutcome::Unchanged, false, "a.txt", "a-content"},
        {"a.txt", "b.txt", 7, false, TOutcome::Cancelled, true, "b.txt", "b-content"}, // overwrite declined
        {"a.txt", "b.txt", 6, true, TOutcome::Renamed, true, "b.txt", "a-content"},    // confirmed
        {"a.txt", "B.txt", 7, false, TOutcome::Cancelled, true, "B.txt", "B-content"}, // other file, other case
        {"a.txt", "sub", 6, false, TOutcome::Failed, false, "a.txt", "a-content"},     // a folder is never replaced
        {"a.txt", "x/y", 6, false, TOutcome::Failed, false, "a.txt", "a-content"},
        {"a.txt", ".", 6, false, TOutcome::Failed, false, "a.txt", "a-content"},
        {"a.txt", "..", 6, false, TOutcome::Failed, false, "a.txt", "a-content"},
        {"a.txt", "", 6, false, TOutcome::Failed, false, "a.txt", "a-content"},
        {"a.txt", QStringLiteral("x") + QChar(0) + QStringLiteral("y"), 6, false, TOutcome::Failed, false, "a.txt",
         "a-content"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.To.toStdString());
        // Clears what the row before left behind. The first row turns a.txt into A.txt, for
        // example, and where letter case counts that file would stay beside the new a.txt.
        QFile::remove(Root + "A.txt");
        QFile::remove(Root + "B.txt");
        // Both files are written again because a confirmed rename takes a.txt away and leaves its
        // content in b.txt.
        ZMTest::WriteFile(Root + "a.txt", "a-content");
        ZMTest::WriteFile(Root + "b.txt", "b-content");
        if (QByteArray(c.Exists) == "B.txt")
            ZMTest::WriteFile(Root + "B.txt", "B-content");
        // The files were changed directly on disk, so the model has to read the folder again
        // before IndexOf can find the right row.
        Model.ReReadSource();
        Errors.clear();
        Questions.clear();
        Answer = c.Answer;
        EXPECT_EQ(Model.RenameItem(IndexOf(c.From), c.To), c.Result);
        EXPECT_EQ(Shell.LastRenameOutcome, c.Outcome);
        EXPECT_EQ(!Questions.isEmpty(), c.Asked);
        if (c.Asked) // the question names the file that would be replaced, with its folder
            EXPECT_EQ(Questions[0], ZMTextWithName("ZMOpsTrdErrCreateCollision", Root + c.To));
        EXPECT_EQ(ZMTest::ReadFile(Root + c.Exists), QByteArray(c.Content));
        if (c.Outcome == TOutcome::Failed) {
            // The size is asserted, not just expected, because the next line reads Errors[0].
            ASSERT_EQ(Errors.size(), 1);
            EXPECT_TRUE(Errors[0].contains(QStringLiteral("\"a.txt\""))) << Errors[0].toStdString(); // the renamed file
        } else {
            EXPECT_TRUE(Errors.isEmpty());
        }
        if (c.Outcome == TOutcome::Cancelled)
            EXPECT_TRUE(QFile::exists(Root + "a.txt"));
        // Whatever the outcome, no listed file may keep "zmpart" in its name. Joining the names
        // lets one search cover them all.
        EXPECT_FALSE(QDir(Root).entryList(QDir::Files).join(u' ').contains(QStringLiteral("zmpart")));
    }
}

// The rename itself is the operation service's: the model asks the question
// and hands the service the rename, with the answer as its policy.
TEST_F(ShellFolderActions, RenameIsAnOperationOfTheService)
{
    // Declared before the recorder, which is given this list and puts the requests into it instead
    // of carrying them out.
    QList<TZMOperationRequest> requests;
    const TRecordingOperations recorder(requests);
    struct TCase
    {
        const char *To;
        TZMExistingDestination Policy;
    };
    // The free name goes out with Skip and without a question. The name in use goes out with
    // Overwrite, and just because the question was answered with 6.
    const TCase cases[] = {
        {"free.txt", TZMExistingDestination::Skip},
        {"b.txt", TZMExistingDestination::Overwrite}, // replacing it was confirmed
    };
    // With the default answer the second case would end as cancelled, and no request would reach
    // the recorder.
    Answer = 6;
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.To);
        requests.clear();
        Errors.clear();
        EXPECT_FALSE(Model.RenameItem(IndexOf("a.txt"), QString::fromLatin1(c.To))); // the recorder does nothing
        ASSERT_EQ(requests.size(), 1);
        EXPECT_EQ(requests[0].Kind, okRename);
        EXPECT_EQ(requests[0].Sources, QStringList{Root + "a.txt"});
        EXPECT_EQ(requests[0].Destinations, QStringList{Root + c.To});
        EXPECT_EQ(requests[0].OnExistingDestination, c.Policy);
        EXPECT_EQ(Errors.size(), 1); // a rename that did not happen is reported
        EXPECT_EQ(ZMTest::ReadFile(Root + "a.txt"), "a-content");
    }
}

// The rename alone has to move the row: a.txt stands before m.txt and z.txt after it, with no
// ReReadSource in between. IndexInList is compared too, because a stale index would make later
// calls by index act on a different item.
TEST_F(ShellFolderActions, RenamedItemTakesItsSortPlaceAndKeepsTheFocus)
{
    EXPECT_LT(IndexOf("a.txt"), IndexOf("m.txt"));
    ASSERT_TRUE(Model.RenameItem(IndexOf("a.txt"), QStringLiteral("z.txt")));
    EXPECT_GT(IndexOf("z.txt"), IndexOf("m.txt"));
    EXPECT_EQ(Model.GetFSItemFocused()->DisplayName, QStringLiteral("z.txt"));
    EXPECT_EQ(Model.GetFSItemFocused()->IndexInList, IndexOf("z.txt"));
}

// Follows one file whose name is not valid UTF-8 through listing, copying, pasting and renaming.
// At each step the bytes on disk have to be the original ones, not a converted form of them.
TEST_F(ShellFolderActions, ANameThatIsNotUtf8IsAFileThatCanBeRenamed)
{
    // The bytes ff and fe do not occur in valid UTF-8. The hyphen after \xfe ends the escape; a
    // letter from a to f in its place would be read as part of the number.
    const QByteArray raw = ZMPathToBytes(Root) + QByteArray("bad-\xff\xfe-name.txt");
    // The system call takes the bytes as they are, with no conversion from text. O_EXCL makes it
    // fail if the name is taken already.
    const int fd = ::open(raw.constData(), O_CREAT | O_WRONLY | O_EXCL, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "raw", 3), 3);
    ::close(fd);
    Model.ReReadSource();
    int index = -1;
    // Looks for the plain ASCII start of the name, which reads the same however the two odd bytes
    // are held in the string.
    for (int i = 0; i < Model.Count(); ++i)
        if (Model.Item(i)->DisplayName.startsWith(QStringLiteral("bad-")))
            index = i;
    ASSERT_GE(index, 0);
    EXPECT_TRUE(ZMPathForDisplay(Model.Item(index)->DisplayName).contains(QChar(0xFFFD))); // shown with the replacement character
    // Copied and pasted under its own bytes.
    Model.SetFocusedItem(index, false);
    // The caller owns the returned data, hence the unique_ptr; where it is handed to the clipboard
    // instead, Qt takes it over.
    std::unique_ptr<QMimeData> copied(Model.CopyItemsToClipboard());
    ASSERT_TRUE(copied);
    EXPECT_EQ(ReadFileMimeData(copied.get()).Paths, QList<QByteArray>{raw});
    const QString other = ZMTest::NewTempFolder(QStringLiteral("rawcopy"));
    TCommonFrmLVModel target{std::make_unique<TIShellFolderList>()};
    ASSERT_TRUE(target.SetPath(other, false));
    target.PasteItemFromClipboard(copied.get());
    EXPECT_TRUE(ZMShellModel::ShellOf(target).LastPasteOk);
    struct stat copiedStat{};
    // The paste is carried out after the call has returned, so the test runs the event loop for up
    // to five seconds. lstat is given the raw bytes, so a file pasted under a converted name would
    // not be found.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return ::lstat((ZMPathToBytes(other) + QByteArray("bad-\xff\xfe-name.txt")).constData(), &copiedStat) == 0;
    }, 5000));
    target.CloseFS();
    Model.InitFSItems(index, index);
    EXPECT_FALSE(Model.Item(index)->IsFolder);
    EXPECT_NE(Model.Item(index)->TypeName.trimmed(), ZMText("ZMShellSystemFolder"));
    EXPECT_TRUE(Model.IsItemRenamable(index));
    ASSERT_TRUE(Model.RenameItem(index, QStringLiteral("fixed.txt")));
    EXPECT_EQ(ZMTest::ReadFile(Root + "fixed.txt"), QByteArray("raw"));
    struct stat st{};
    // The old name has to be gone as well, otherwise the file would have been copied and not
    // renamed.
    EXPECT_NE(::lstat(raw.constData(), &st), 0);
}

// Tries three items that Enter cannot go into, in one run. Each adds one message, so the expected
// size of Errors rises from 1 to 3.
TEST_F(ShellFolderActions, EnterOnABrokenLinkOrAFolderThatCannotBeReadSaysWhy)
{
    // QFile::link takes the target first and the link second. Nothing named gone was created, so
    // the link points nowhere, and the message has to name both ends.
    ASSERT_TRUE(QFile::link(Root + "gone", Root + "dangling"));
    QDir(Root).mkpath("vanishing");
    QDir(Root).mkpath("locked");
    Model.ReReadSource();
    Focus("dangling");
    Model.ListViewKeyDown(Qt::Key_Return, {});
    ASSERT_EQ(Errors.size(), 1);
    EXPECT_TRUE(Errors[0].contains("dangling") && Errors[0].contains("gone")) << Errors[0].toStdString();

    // The model is not read again after this, so the row is still there for Enter to act on.
    ASSERT_TRUE(QDir(Root).rmdir("vanishing")); // gone since it was listed
    Focus("vanishing");
    Model.ListViewKeyDown(Qt::Key_Return, {});
    ASSERT_EQ(Errors.size(), 2);
    EXPECT_TRUE(Errors[1].contains("vanishing"));
    EXPECT_EQ(Model.Path, Root); // the location stays

    if (IsRoot())
        return; // permissions do not stop the super-user
    // An empty set of permissions takes all rights away. The folder is then noted in Restore, so
    // that TearDown gives them back.
    ASSERT_TRUE(QFile::setPermissions(Root + "locked", {}));
    Restore << Root + "locked";
    Focus("locked");
    Model.ListViewKeyDown(Qt::Key_Return, {});
    ASSERT_EQ(Errors.size(), 3);
    EXPECT_TRUE(Errors[2].contains("locked"));
    EXPECT_EQ(Model.Path, Root);
}

TEST_F(ShellFolderActions, F2InAReadOnlyFolderSaysWhy)
{
    if (IsRoot())
        GTEST_SKIP() << "permissions do not stop the super-user";
    QDir(Root).mkpath("ro");
    ZMTest::WriteFile(Root + "ro/kept.txt", "k");
    // The folder can still be listed and entered. Renaming an entry needs write access to the
    // folder that holds it, not to the file, so this is enough to rule out the rename.
    ASSERT_TRUE(QFile::setPermissions(Root + "ro", QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    Restore << Root + "ro";
    ASSERT_TRUE(Model.SetPath(Root + "ro", false));
    Frame.SetFocusedItemIndex(IndexOf("kept.txt"));
    Frame.CurrentListView()->setFocus();
    Pane->RenameFocused(); // the window binds F2 to this command
    // The refusal has to come before the editor opens, not after a new name has been typed.
    EXPECT_FALSE(Frame.IsEditing());
    ASSERT_EQ(Errors.size(), 1);
    EXPECT_TRUE(Errors[0].contains("kept.txt") && Errors[0].contains("read-only")) << Errors[0].toStdString();
}

TEST_F(ShellFolderActions, EnterBrowsesALinkToAFolder)
{
    ZMTest::WriteFile(Root + "sub/inside.txt", "i");
    ASSERT_TRUE(QFile::link(Root + "sub", Root + "to-sub"));
    Model.ReReadSource();
    Focus("to-sub");
    QStringList opened;
    // Catches an attempt to open the link as a file. The list staying empty shows that Enter went
    // into the folder instead.
    Shell.OnOpenFile = [&](const QString &p) { opened << p; };
    Model.ListViewKeyDown(Qt::Key_Return, {});
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(Names().contains("inside.txt")) << Names().join(u',').toStdString();
}

// A shortcut to the Trash is a desktop link with no file behind it: Enter opens the Trash.
TEST_F(ShellFolderActions, EnterBrowsesADesktopLinkToTheTrash)
{
    const ItemIdList trash = ItemIdList::Desktop().Appended(ItemIdList::RootItem(TItemRoot::Trash));
    // The shortcut is asked for as bin and listed as bin.desktop, so the call adds the suffix
    // itself.
    ASSERT_TRUE(CreateShortcutToPIDL(trash, {}, Root + "bin"));
    Model.ReReadSource();
    Focus("bin.desktop");
    QStringList opened;
    Shell.OnOpenFile = [&](const QString &p) { opened << p; };
    Model.ListViewKeyDown(Qt::Key_Return, {});
    EXPECT_TRUE(opened.isEmpty()) << opened.join(u',').toStdString();
    // Compares item lists and not paths, because the Trash is a virtual folder.
    EXPECT_EQ(Shell.FolderID(), trash);
}

// Files dropped on a link to a folder land in that folder, moved or copied as the keys say.
TEST_F(ShellFolderActions, ADropOnALinkToAFolderLandsThereAndNoItemTakesADragThatCarriesIt)
{
    ASSERT_TRUE(QFile::link(Root + "sub", Root + "to-sub"));
    // Without a key the file is moved and leaves Root; with Ctrl it is copied and stays. The
    // modifiers are wrapped in the flags type so that both tuples have one type, which the braced
    // list needs.
    for (const auto &[keys, effect, sourceStays] :
         {std::tuple{Qt::KeyboardModifiers(Qt::NoModifier), DROPEFFECT_MOVE, false},
          std::tuple{Qt::KeyboardModifiers(Qt::ControlModifier), DROPEFFECT_COPY, true}}) {
        SCOPED_TRACE(int(keys));
        // The move of the first round took d.txt away, so it is written again. The copy in sub is
        // removed so that the second round does not meet an existing file.
        ZMTest::WriteFile(Root + "d.txt", "drag");
        QFile::remove(Root + "sub/d.txt");
        Model.ReReadSource();
        const PFSItem link = Model.Item(IndexOf("to-sub"));
        ASSERT_NE(link, nullptr);
        const std::unique_ptr<QMimeData> data(MakeFileMimeData({ZMPathToBytes(Root + "d.txt")}, false));
        // The effect announced while hovering and the one reported by the drop itself have to
        // agree.
        EXPECT_EQ(Shell.DropEffect(data.get(), link, {keys, Qt::LeftButton}), effect);
        int done = -1;
        EXPECT_TRUE(Shell.Drop(data.get(), link, {keys, Qt::LeftButton}, done, true, {}).Ok);
        EXPECT_EQ(done, effect);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return QFile::exists(Root + "sub/d.txt") && QFile::exists(Root + "d.txt") == sourceStays; }, 5000));
        EXPECT_TRUE(QFileInfo(Root + "to-sub").isSymLink()); // the link itself stays a link
    }
    // Released where it was picked up, a drag does nothing: no item takes a drag that carries it.
    Model.ReReadSource();
    for (const QString &name : {QStringLiteral("sub"), QStringLiteral("to-sub"), QStringLiteral("a.txt")}) {
        const PFSItem item = Model.Item(IndexOf(name));
        ASSERT_NE(item, nullptr) << name.toStdString();
        // Each drag carries the item under the pointer and also b.txt, so one match among several
        // files is enough for a refusal.
        const std::unique_ptr<QMimeData> data(MakeFileMimeData({ZMPathToBytes(Root + name), ZMPathToBytes(Root + "b.txt")}, false));
        EXPECT_EQ(Shell.DropEffect(data.get(), item, {Qt::NoModifier, Qt::LeftButton}), DROPEFFECT_NONE) << name.toStdString();
    }
}

TEST_F(ShellFolderActions, CopyNeedsAnItemAndTakesTheFocusedOneWhenNothingIsSelected)
{
    Focus("..");
    EXPECT_EQ(Model.CopyItemsToClipboard(), nullptr);
    ASSERT_EQ(Errors.size(), 1);
    EXPECT_EQ(Errors[0], ZMText("ZMErrNoItemSelected"));

    Focus("b.txt");
    std::unique_ptr<QMimeData> data(Model.CopyItemsToClipboard());
    ASSERT_TRUE(data);
    EXPECT_EQ(ReadFileMimeData(data.get()).Paths, QList<QByteArray>{ZMPathToBytes(Root + "b.txt")});
    // Selecting a.txt while b.txt keeps the focus gives two paths, although just one item is
    // selected.
    Model.Item(IndexOf("a.txt"))->Selected = true;
    data.reset(Model.CopyItemsToClipboard());
    EXPECT_EQ(ReadFileMimeData(data.get()).Paths.size(), 2); // the selection plus the focused item
}

TEST_F(ShellFolderActions, CutAndPasteThroughTheClipboardMovesOnlyWhenPasted)
{
    const QString other = ZMTest::NewTempFolder(QStringLiteral("dst"));
    TCommonFrmLVModel target{std::make_unique<TIShellFolderList>()};
    ASSERT_TRUE(target.SetPath(other, false));
    Focus("a.txt");
    // The clipboard takes ownership of the data, so it must not be deleted here.
    QGuiApplication::clipboard()->setMimeData(Model.CutItemsToClipboard());
    const QMimeData *onClipboard = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(onClipboard);
    EXPECT_TRUE(onClipboard->data(ZMMimeGnomeCopiedFiles).startsWith("cut\nfile://"));
    EXPECT_TRUE(QFile::exists(Root + "a.txt")); // nothing moves before the paste

    target.PasteItemFromClipboard(QGuiApplication::clipboard()->mimeData());
    EXPECT_TRUE(ZMShellModel::ShellOf(target).LastPasteOk);
    EXPECT_TRUE(ZMShellModel::ShellOf(target).LastPasteWasCut);
    // In a move the source goes last, so once it has disappeared the target can be read without a
    // further wait.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !QFile::exists(Root + "a.txt"); }, 5000));
    EXPECT_EQ(ZMTest::ReadFile(other + "a.txt"), QByteArray("a-content"));
    // The target lists it once the operation is over.
    EXPECT_TRUE(QTest::qWaitFor([&] { return ZMTest::ListedRowOfFile(&target, QStringLiteral("a.txt")) >= 0; }, 5000));
    target.CloseFS();
}

TEST_F(ShellFolderActions, CopyAndPasteOfANameWithSpacesAndHash)
{
    const QString name = QStringLiteral("my file #1 %20.txt");
    ZMTest::WriteFile(Root + name, "odd");
    Model.ReReadSource();
    Focus(name);
    QGuiApplication::clipboard()->setMimeData(Model.CopyItemsToClipboard());
    const QByteArray uris = QGuiApplication::clipboard()->mimeData()->data(ZMMimeUriList);
    // A space becomes %20, # becomes %23 and % itself becomes %25. The %20 that is part of the
    // name therefore appears as %2520, and decoding it twice would turn it into a space.
    EXPECT_TRUE(uris.contains("my%20file%20%231%20%2520.txt")) << uris.constData();
    // What another program reads from it.
    const QList<QUrl> urls = QGuiApplication::clipboard()->mimeData()->urls();
    ASSERT_EQ(urls.size(), 1);
    EXPECT_EQ(urls[0].toLocalFile(), Root + name);

    const QString other = ZMTest::NewTempFolder(QStringLiteral("dst"));
    TCommonFrmLVModel target{std::make_unique<TIShellFolderList>()};
    ASSERT_TRUE(target.SetPath(other, false));
    target.PasteItemFromClipboard(QGuiApplication::clipboard()->mimeData());
    EXPECT_TRUE(ZMShellModel::ShellOf(target).LastPasteOk);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ZMTest::ReadFile(other + name) == "odd"; }, 5000));
    EXPECT_TRUE(QFile::exists(Root + name));
    // Pasted into its own folder, the engine asks, offering another name.
    Model.PasteItemFromClipboard(QGuiApplication::clipboard()->mimeData());
    // The paste counts as started even though the engine is still waiting for an answer about the
    // name.
    EXPECT_TRUE(Shell.LastPasteOk);
    TfrmConfirmDialog *question = ZMTest::WaitForEngineQuestion();
    ASSERT_NE(question, nullptr);
    EXPECT_TRUE(question->Button(btRename)->isVisible());
    // The new name has to be in the dialog before it is closed with the rename answer, which makes
    // use of it.
    question->SetFileToRename(Root + "my file #1 %20 (2).txt");
    question->done(dmmrRename);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ZMTest::ReadFile(Root + "my file #1 %20 (2).txt") == "odd"; }, 5000));
    EXPECT_EQ(QDir(Root).entryList({QStringLiteral("my file*")}).size(), 2);
    target.CloseFS();
}

TEST_F(ShellFolderActions, ADropFollowsTheKeysHeld)
{
    struct Case
    {
        Qt::KeyboardModifiers Keys;
        int Effect;
        bool SourceStays;
        bool IsLink;
    };
    // The keys choose the effect, and the effect decides what is left: a move empties the source,
    // a copy keeps it, and a link keeps it and puts a symbolic link in the target folder.
    const Case cases[] = {
        {Qt::NoModifier, DROPEFFECT_MOVE, false, false}, // same volume: move
        {Qt::ControlModifier, DROPEFFECT_COPY, true, false},
        {Qt::ShiftModifier, DROPEFFECT_MOVE, false, false},
        {Qt::ControlModifier | Qt::ShiftModifier, DROPEFFECT_LINK, true, true},
    };
    const QString other = ZMTest::NewTempFolder(QStringLiteral("drop"));
    TCommonFrmLVModel target{std::make_unique<TIShellFolderList>()}; // not shown: the drop lands on the folder itself
    ASSERT_TRUE(target.SetPath(other, false));
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.Keys));
        ZMTest::WriteFile(Root + "d.txt", "drag");
        QFile::remove(other + "d.txt");
        Model.ReReadSource();
        Focus("d.txt");
        std::unique_ptr<QMimeData> data(Model.BeginDrag());
        ASSERT_TRUE(data);
        // Starts at -1 so that a drop that leaves the value untouched cannot pass for one that
        // reported an effect.
        int effect = -1;
        target.DoDrop(data.get(), {c.Keys, Qt::LeftButton}, QPoint(5, 5), effect, true, {});
        EXPECT_EQ(effect, c.Effect);
        // For the link case exists() follows the link, so it is true just because d.txt is still
        // in Root.
        EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo(other + "d.txt").exists() && QFile::exists(Root + "d.txt") == c.SourceStays; }, 5000));
        EXPECT_EQ(ZMTest::ReadFile(other + "d.txt"), QByteArray("drag"));
        EXPECT_EQ(QFileInfo(other + "d.txt").isSymLink(), c.IsLink);
    }
    // Dropped onto its own folder: nothing happens.
    Focus("d.txt");
    // The last case made a link and left d.txt where it was, so the row can still be focused and
    // dragged.
    std::unique_ptr<QMimeData> data(Model.BeginDrag());
    int effect = -1;
    Model.GetDropEffectOnPath(data.get(), {}, {}, effect);
    EXPECT_EQ(effect, DROPEFFECT_NONE);
    target.CloseFS();
}

TEST_F(ShellFolderActions, FilesDroppedOnALauncherStartItWithThemAsArguments)
{
    // Hands launches to a recorder, so nothing is started and the command can be read from
    // GStarted.
    SetLaunchRunner(&CatchPlan);
    ZMTest::WriteFile(Root + "tool.desktop",
                      "[Desktop Entry]\nType=Application\nName=Tool\nExec=/bin/echo --files %F\n");
    Model.ReReadSource();
    // The space in the name shows that a path replacing %F arrives as one argument and is not
    // split in two.
    const QString dragged = ZMTest::NewTempFolder(QStringLiteral("src")) + "in put.txt";
    ZMTest::WriteFile(dragged, "x");
    std::unique_ptr<QMimeData> data(MakeFileMimeData({ZMPathToBytes(dragged)}, false));
    // Point at the launcher's row.
    const int row = IndexOf("tool.desktop");
    // DoDrop finds its target by position, so the point has to lie inside the launcher's row in
    // the visible list.
    const QPoint at = Frame.GetDisplayRect(row).center();
    GStarted.clear();
    int effect = -1;
    Model.DoDrop(data.get(), {}, at, effect, false, {});
    EXPECT_EQ(effect, DROPEFFECT_COPY);
    ASSERT_FALSE(GStarted.isEmpty());
    EXPECT_EQ(GStarted.last().Program, QStringLiteral("/bin/echo"));
    EXPECT_EQ(GStarted.last().Arguments, (QStringList{"--files", dragged}));
    SetLaunchRunner(nullptr);
}

TEST_F(ShellFolderActions, NewFolders)
{
    // With an empty parent path the folder is made in the location shown, here Root.
    ASSERT_TRUE(Model.CreateNewDir(QString(), QStringLiteral("fresh")));
    EXPECT_TRUE(QFileInfo(Root + "fresh").isDir());
    EXPECT_EQ(Model.GetFSItemFocused()->DisplayName, QStringLiteral("fresh"));
    // An existing folder is reported, nothing else happens.
    EXPECT_FALSE(Model.CreateNewDir(QString(), QStringLiteral("fresh")));
    ASSERT_EQ(Errors.size(), 1);
    EXPECT_EQ(Errors[0], ZMText("ZMOpsTrdConfirmDirExists"));
    // Several levels at once: the first level is focused.
    ASSERT_TRUE(Model.CreateNewDir(QString(), QStringLiteral("deep/er/est")));
    EXPECT_TRUE(QFileInfo(Root + "deep/er/est").isDir());
    EXPECT_EQ(Model.GetFSItemFocused()->DisplayName, QStringLiteral("deep"));
    EXPECT_TRUE(Model.CanCreateDir());
}

TEST_F(ShellFolderActions, CapabilitiesOfItemsAndOfTheParentEntry)
{
    const TItemCapabilities file = Model.GetItemCapabilities(IndexOf("a.txt"));
    EXPECT_TRUE(file.Renamable && file.Movable && file.Copiable && file.Deletable && file.Recyclable);
    EXPECT_TRUE(file.ParentIsTarget);
    // Index 0 is the parent entry. None of the five operations is allowed on it, yet
    // ParentIsTarget is still true, as it is for a file.
    const TItemCapabilities up = Model.GetItemCapabilities(0);
    EXPECT_FALSE(up.Renamable || up.Movable || up.Copiable || up.Deletable || up.Recyclable);
    EXPECT_TRUE(up.ParentIsTarget);
}

TEST_F(ShellFolderActions, ItemsOfTheTrashBecomeRealFilesForOtherTools)
{
    ZMTest::WriteFile(Root + "thrown.txt", "thrown away");
    ASSERT_TRUE(MoveToTrash(Root + "thrown.txt"));
    ASSERT_TRUE(Model.SetPath(ItemIdList::Desktop().Appended(ItemIdList::RootItem(TItemRoot::Trash)), {}, 0));
    ASSERT_TRUE(Model.PathIsVirtualFolder);
    const int row = ZMTest::ListedRowOfCaption(&Model, QStringLiteral("thrown.txt"));
    ASSERT_GE(row, 0) << Names().join(u',').toStdString();
    Model.SetFocusedItem(row, false);
    const QString dest = ZMTest::NewTempFolder(QStringLiteral("real"));
    // Optional, so that "not answered yet" can be told from an answer with an empty list.
    std::optional<QStringList> answer;
    const auto take = [&answer](const QStringList &paths) { answer = paths; };
    // The copy is a job of the operation service: the user-interface thread goes on meanwhile.
    ASSERT_TRUE(Shell.ExtractSelectionFromVirtual2FileSystem(dest, false, true, take));
    EXPECT_FALSE(answer.has_value());
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 10000));
    EXPECT_EQ(*answer, QStringList{dest + "thrown.txt"});
    EXPECT_EQ(ZMTest::ReadFile(dest + "thrown.txt"), QByteArray("thrown away"));

    // File-system items are answered as they are, at once.
    ASSERT_TRUE(Model.SetPath(Root, false));
    Focus("b.txt");
    // Without the reset, the answer from the Trash would satisfy the next check even if the
    // callback were not called again.
    answer.reset();
    ASSERT_TRUE(Shell.ExtractSelectionFromVirtual2FileSystem(dest, false, true, take));
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, QStringList{Root + "b.txt"});
}

TEST_F(ShellFolderActions, OperationsGoToTheRegisteredEngineAndAreCheckedFirst)
{
    QList<TZMOperationRequest> requests;
    auto recorder = std::make_unique<TRecordingOperations>(requests);
    const QString other = ZMTest::NewTempFolder(QStringLiteral("engine"));
    TCommonFrmLVModel target{std::make_unique<TIShellFolderList>()};
    ASSERT_TRUE(target.SetPath(other, false));
    Focus("a.txt");
    std::unique_ptr<QMimeData> cut(Model.CutItemsToClipboard());
    target.PasteItemFromClipboard(cut.get());
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].Kind, okMove);
    EXPECT_EQ(requests[0].Sources, QStringList{Root + "a.txt"});
    EXPECT_EQ(requests[0].Target, other);
    EXPECT_TRUE(QFile::exists(Root + "a.txt")); // the engine does the work, not the model

    // Selection form: ".." focused and nothing selected is refused with a message.
    Focus("..");
    // No items are given, so the job falls back on the selection or the focused item. The parent
    // entry does not count as one.
    EXPECT_FALSE(Model.MakeJob({.Kind = okCopy, .Target = AbsoluteListOfPath(other)}));
    EXPECT_EQ(Errors.last(), ZMText("ZMErrNoItemSelected"));
    // An item the folder does not let go is refused before anything starts.
    Focus("b.txt");
    EXPECT_TRUE(Model.MakeJob({.Kind = okRecycle, .Target = AbsoluteListOfPath(other)}));
    EXPECT_EQ(requests.last().Kind, okRecycle);
    EXPECT_EQ(requests.last().Sources, QStringList{Root + "b.txt"});
    const ItemIdList computer = ItemIdList::Desktop().Appended(ItemIdList::RootItem(TItemRoot::Computer));
    // Here the item is named in the request, so the focus on b.txt plays no part. The count stays
    // at 2, the earlier move and recycle, which shows that the refusal came before the engine was
    // asked.
    EXPECT_FALSE(Model.MakeJob({.Kind = okKill, .Target = AbsoluteListOfPath(other), .Items = {computer}}));
    EXPECT_EQ(requests.size(), 2);
    recorder.reset();
    target.CloseFS();
}

} // namespace
