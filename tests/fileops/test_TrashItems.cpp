// Items of the Trash leave it as themselves: deleting one there deletes it for
// good (file and info, after a question whose default is No), moving or
// copying one out takes its original name, a restore puts it back where it
// was deleted from, and the Trash never ends up holding an info file without
// its item or an item whose original place is the Trash itself. Checked
// against a real Trash folder and against what the desktop's own `gio` lists,
// with another volume's Trash holding an item of its own beside them.
#include "zmFileOpsTestKit.h"
#include "zmTrashCheck.h"
#include "zmTestEnv.h"

#include "fileops/uFileOperationService.h"
#include "lang/uLang.h"
#include "platform/uMounts.h"
#include "platform/uTrash.h"
#include "platform/uZMRemoval.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include <unistd.h>

using namespace ZMFileOpsTest;

namespace {

class TrashItems : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RemoveTreeNoFollow(HomeTrashDir()); // also names that are not UTF-8
        MountVolumeWithTrash();
        Root = ZMTest::NewTempFolder(QStringLiteral("trashed"));
        // Two files deleted under the same name, and a folder with content.
        MakeTree(Root, {{"one.txt", "file:first"}, {"box/inner/deep.txt", "file:deep"}});
        First = Trash(Root + "one.txt");
        MakeTree(Root, {{"one.txt", "file:second"}});
        Second = Trash(Root + "one.txt");
        Box = Trash(Root + "box");
        ASSERT_EQ(Second.Name, QByteArray("one.2.txt"));
    }

    void TearDown() override { SetMountTableOverride(std::nullopt); }

    // A volume mounted beside the sandbox (a USB stick) whose own Trash holds
    // an item: the Trash we see holds it too, and no check counts it as ours.
    static void MountVolumeWithTrash()
    {
        const QString volume = ZMTest::NewTempFolder(QStringLiteral("stick"));
        const QString trash = volume + ".Trash-" + QString::number(getuid()) + "/";
        ASSERT_TRUE(ZMTest::WriteFile(trash + "files/photo.jpg", "photo"));
        ASSERT_TRUE(ZMTest::WriteFile(trash + "info/photo.jpg.trashinfo",
                                      "[Trash Info]\nPath=photo.jpg\nDeletionDate=2026-01-02T03:04:05\n"));
        SetMountTableOverride(std::nullopt);
        QList<TMountEntry> mounts = CurrentMounts();
        mounts.append({volume, QStringLiteral("/dev/sdz1"), "vfat", 0, false});
        SetMountTableOverride(mounts);
        const QList<TTrashItem> all = ListAllTrash();
        ASSERT_TRUE(std::any_of(all.cbegin(), all.cend(), [&](const TTrashItem &item) {
            return item.OriginalPath == volume + "photo.jpg";
        }));
    }

    static TTrashItem Trash(const QString &path)
    {
        TTrashItem item;
        int error = 0;
        EXPECT_TRUE(MoveToTrash(path, &item, &error)) << error;
        return item;
    }

    QString Root;
    TTrashItem First, Second, Box;
};

// Delete and Kill on items of the Trash: one question naming where the items
// came from, No by default; Yes removes the entry and its info, the folder
// with all it holds, and asks nothing about the folder not being empty.
TEST_F(TrashItems, DeletingThereIsForGoodAfterOneQuestion)
{
    const struct
    {
        const char *Name;
        TOperationKind Kind;
        int Answer;
        bool Gone;
    } cases[] = {
        {"Delete answered No", okRecycle, dmmrNo, false},
        {"Delete answered Yes", okRecycle, dmmrYes, true},
        {"Kill answered Yes", okKill, dmmrYes, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        SetUp();
        const TRun run = RunOperation(c.Kind, {Second.FilesPath(), Box.FilesPath()}, {}, Always(c.Answer),
                                      [](TtrdFileOperations &op) { op.ConfirmPermanentDeletion = true; });
        ASSERT_TRUE(run.Finished);
        ASSERT_EQ(run.Questions.size(), 1);
        const TZMQuestion &q = run.Questions[0];
        EXPECT_EQ(q.DefaultButton, int(btNo));
        EXPECT_TRUE(q.Text.contains(Root + "one.txt")) << q.Text.toStdString();
        EXPECT_FALSE(q.Text.contains(Second.FilesPath())); // the user never saw that name
        if (!c.Gone) {
            EXPECT_EQ(run.Result.Code, TZMJobCode::Cancelled);
            ZMTest::ExpectTrashHolds({Root + "box", Root + "one.txt", Root + "one.txt"});
            continue;
        }
        EXPECT_EQ(run.Result.Code, TZMJobCode::Done) << run.Result.Text.toStdString();
        EXPECT_FALSE(QFileInfo::exists(Second.FilesPath()));
        EXPECT_FALSE(QFileInfo::exists(Box.FilesPath()));
        EXPECT_FALSE(QFileInfo::exists(Second.InfoPath()));
        EXPECT_FALSE(QFileInfo::exists(Box.InfoPath()));
        EXPECT_EQ(ZMTest::ReadFile(First.FilesPath()), QByteArray("first"));
        ZMTest::ExpectTrashHolds({Root + "one.txt"});
    }
}

// The service already starts them as a permanent delete, so the progress
// window says what happens; other deletions keep their kind.
TEST_F(TrashItems, TheServiceStartsDeletionsInTheTrashAsPermanentConfirmedOnes)
{
    const struct
    {
        QStringList Sources;
        TZMOperationStart Start;
        TOperationKind Kind;
        bool Confirms;
    } cases[] = {
        {{Second.FilesPath()}, TZMOperationStart::Foreground, okKill, true},
        {{Box.FilesPath() + "/inner"}, TZMOperationStart::Silent, okKill, true},
        {{Root + "elsewhere.txt"}, TZMOperationStart::Foreground, okRecycle, false},
        {{Second.FilesPath(), Root + "elsewhere.txt"}, TZMOperationStart::Foreground, okRecycle, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Sources.join(u' ').toStdString());
        TZMOperationRequest request;
        request.Kind = okRecycle;
        request.Start = c.Start;
        request.Sources = c.Sources;
        std::unique_ptr<TtrdFileOperations> operation(NewOperationFor(request));
        EXPECT_EQ(operation->OperationKind, c.Kind);
        EXPECT_EQ(operation->ConfirmPermanentDeletion, c.Confirms);
    }
}

// Moving out of the Trash (a cut and paste, a drag, F6) is a restore to the
// place chosen: the item arrives under its original name and leaves the Trash
// with its info. A copy takes the original name too and leaves the Trash as it is.
TEST_F(TrashItems, MovedOrCopiedOutTheyTakeTheirOriginalNames)
{
    const QString dest = ZMTest::NewTempFolder(QStringLiteral("out"));
    TRun run = RunOperation(okCopy, {Second.FilesPath()}, dest, Always(dmmrCancel));
    EXPECT_EQ(run.Result.Code, TZMJobCode::Done);
    EXPECT_EQ(ZMTest::ReadFile(dest + "one.txt"), QByteArray("second"));
    ZMTest::ExpectTrashHolds({Root + "box", Root + "one.txt", Root + "one.txt"});

    QFile::remove(dest + "one.txt");
    run = RunOperation(okMove, {Second.FilesPath(), Box.FilesPath()}, dest, Always(dmmrCancel));
    EXPECT_EQ(run.Result.Code, TZMJobCode::Done) << run.Result.Text.toStdString();
    EXPECT_TRUE(run.Questions.isEmpty());
    EXPECT_EQ(ReadTree(dest), (TTree{{"one.txt", "file:second"},
                                     {"box", "dir"},
                                     {"box/inner", "dir"},
                                     {"box/inner/deep.txt", "file:deep"}}));
    ZMTest::ExpectTrashHolds({Root + "one.txt"});
}

// A restore puts each item back at its own original path, making missing
// folders again; a name taken there is asked about, and an item the user
// keeps in the Trash keeps its info.
TEST_F(TrashItems, RestorePutsItemsBackWhereTheyCameFrom)
{
    QDir(Root).removeRecursively(); // the folder they came from is gone
    const auto restore = [](TtrdFileOperations &op) { op.RestoreFromTrash = true; };
    TRun run = RunOperation(okMove, {Second.FilesPath(), Box.FilesPath()}, {}, Always(dmmrCancel), restore);
    EXPECT_EQ(run.Result.Code, TZMJobCode::Done) << run.Result.Text.toStdString();
    EXPECT_EQ(ReadTree(Root), (TTree{{"one.txt", "file:second"},
                                     {"box", "dir"},
                                     {"box/inner", "dir"},
                                     {"box/inner/deep.txt", "file:deep"}}));
    ZMTest::ExpectTrashHolds({Root + "one.txt"});

    // The first "one.txt" finds its name taken: Cancel keeps both as they are.
    run = RunOperation(okMove, {First.FilesPath()}, {}, Always(dmmrCancel), restore);
    ASSERT_EQ(run.Questions.size(), 1);
    EXPECT_TRUE(run.Questions[0].Buttons & Btn(btRename));
    EXPECT_EQ(ZMTest::ReadFile(Root + "one.txt"), QByteArray("second"));
    ZMTest::ExpectTrashHolds({Root + "one.txt"});

    // Only items of the Trash are restored: anything else is refused untouched.
    run = RunOperation(okMove, {Root + "one.txt"}, {}, Always(dmmrCancel), restore);
    EXPECT_EQ(run.Result.Code, TZMJobCode::Error);
    EXPECT_EQ(ZMTest::ReadFile(Root + "one.txt"), QByteArray("second"));
}

// What the Trash holds is never trashed a second time, also not by a caller
// that asks the Trash itself.
TEST_F(TrashItems, AnItemOfTheTrashIsNeverTrashedAgain)
{
    int error = 0;
    EXPECT_FALSE(MoveToTrash(Second.FilesPath(), nullptr, &error));
    EXPECT_EQ(error, EINVAL);
    EXPECT_FALSE(MoveToTrash(Box.FilesPath() + "/inner", nullptr, &error));
    EXPECT_FALSE(MoveToTrash(HomeTrashDir() + "info", nullptr, &error));
    ZMTest::ExpectTrashHolds({Root + "box", Root + "one.txt", Root + "one.txt"});
}

} // namespace
