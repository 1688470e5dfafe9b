// The Trash shown in a pane, as a user works with it: Delete there deletes
// for good after a question whose default is No, a cut and paste takes an
// item out under its own name, a drop onto the Trash sends to the Trash, the
// item menu restores and the Trash's menu empties it. Every step runs on the
// real operation service and is checked against the Trash folder and `gio`.
#include "frmLV/clsIShellFolderList.h"
#include "zmShellModel.h"
#include "frmLV/clsShellContextMenu.h"
#include "frmLV/uFileClipboard.h"
#include "zmEngineQuestions.h"
#include "zmTrashCheck.h"
#include "zmTestEnv.h"
#include "zmTestPane.h"

#include "fileops/uFileOperationService.h"
#include "platform/uPathBytes.h"
#include "platform/uPosixFiles.h"
#include "platform/uTrash.h"
#include "platform/uZMRemoval.h"
#include "Utils/uPIDL.h"
#include "lang/uLang.h"
#include "frmLV/frmLVSyncsManager.h"

#include <QDir>
#include <QAbstractItemView>
#include <QLocale>
#include <QHeaderView>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

namespace {

const ItemIdList TrashList = ItemIdList::Desktop().Appended(ItemIdList::RootItem(TItemRoot::Trash));

class TrashView : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RemoveTreeNoFollow(HomeTrashDir()); // also names that are not UTF-8
        Root = ZMTest::NewTempFolder(QStringLiteral("home"));
        ZMTest::WriteFile(Root + "kept.txt", "kept");
        // A name that is not UTF-8 is kept whole through the Trash.
        RawPath = ZMPathFromBytes(ZMPathToBytes(Root) + "caf\xE9.txt");
        ZMTest::WriteFile(RawPath, "latin");
        ASSERT_TRUE(MoveToTrash(Root + "kept.txt", &Kept));
        ASSERT_TRUE(MoveToTrash(RawPath, &Raw));
        Pane->resize(700, 400);
        Pane->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Pane.get()));
        InstallOperationService();
        ShowTrash();
    }

    void TearDown() override
    {
        SetOperationService(nullptr);
        Model.CloseFS();
    }

    void ShowTrash() { ASSERT_TRUE(Model.SetPath(TrashList, {}, 0)); }

    int RowOf(const QString &name) const
    {
        for (int i = 0; i < Model.Count(); ++i)
            if (Model.Item(i)->FileData.cFileName == name)
                return i;
        return -1;
    }

    void FocusOnly(const TTrashItem &item)
    {
        const int row = RowOf(QFileInfo(item.OriginalPath).fileName());
        ASSERT_GE(row, 0);
        Model.SetFocusedItem(row, false);
    }

    static void Answer(TBtnType button)
    {
        QPointer<TfrmConfirmDialog> question = ZMTest::WaitForEngineQuestion();
        ASSERT_FALSE(question.isNull());
        EXPECT_TRUE(question->Button(btNo)->isDefault());
        QTest::mouseClick(question->Button(button), Qt::LeftButton);
        EXPECT_TRUE(QTest::qWaitFor([&] { return question.isNull() || !question->isVisible(); }, 5000));
    }

    QString Root, RawPath;
    TTrashItem Kept, Raw;
    std::unique_ptr<TFrame2> Pane = ZMTest::NewTestPane();
    TCommonFrmLVModel &Model = *Pane->Controler()->ModelInUseForThisFS();
    TIShellFolderList &Shell = *Pane->Controler()->ShellLocation();
};

// As in the desktop's Trash, each item shows the folder it was deleted from
// and when; the newest deletions come first when that column is clicked.
// Back in a plain folder the usual columns return.
TEST_F(TrashView, ItemsShowWhereTheyWereAndWhenTheyWereDeleted)
{
    // The item deleted first, a day earlier.
    QFile info(Kept.InfoPath());
    ASSERT_TRUE(info.open(QIODevice::ReadOnly));
    const QDateTime earlier = Raw.DeletionDate.addDays(-1);
    QByteArray text = info.readAll();
    info.close();
    const qsizetype from = text.indexOf("DeletionDate=");
    ASSERT_GE(from, 0);
    const qsizetype to = text.indexOf('\n', from);
    text.replace(from, (to < 0 ? text.size() : to) - from, "DeletionDate=" + earlier.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toUtf8());
    ZMTest::WriteFile(Kept.InfoPath(), text);
    Model.CloseFS();
    ShowTrash();
    ASSERT_TRUE(QTest::qWaitFor([&] { return RowOf(QStringLiteral("kept.txt")) >= 0; }, 5000));

    QHeaderView *header = Pane->Views()->ReportHeader();
    ASSERT_NE(header, nullptr);
    QStringList captions;
    for (int column = 0; column < header->count(); ++column)
        if (!header->isSectionHidden(column))
            captions << Pane->Views()->CurrentListView()->model()->headerData(column, Qt::Horizontal).toString();
    EXPECT_EQ(captions, (QStringList{ZMText("ZMListColName"), ZMText("ZMListColOriginalLocation"),
                                     ZMText("ZMListColDeletionDate"), ZMText("ZMListColSize"), ZMText("ZMListColType")}));
    const int kept = RowOf(QStringLiteral("kept.txt"));
    EXPECT_EQ(Model.ListviewGetText(kept, 1, 0), QFileInfo(Root + "kept.txt").path());
    EXPECT_EQ(Model.ListviewGetText(kept, 2, 0), QLocale().toString(earlier, QLocale::ShortFormat));
    EXPECT_EQ(Model.ListviewGetText(kept, 0, 0), QStringLiteral("kept.txt"));

    // A click on the date's header: the newest first; a second click: the oldest.
    const auto clickHeader = [header](int column) {
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2));
    };
    const auto keptBeforeRaw = [&] {
        return RowOf(QStringLiteral("kept.txt")) < RowOf(QFileInfo(RawPath).fileName());
    };
    clickHeader(2);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !keptBeforeRaw(); }, 5000)) << "the newest deletion first";
    clickHeader(2);
    EXPECT_TRUE(QTest::qWaitFor(keptBeforeRaw, 5000)) << "the oldest deletion first";

    ASSERT_TRUE(Model.SetPath(Root, false));
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return Pane->Views()->CurrentListView()->model()->headerData(1, Qt::Horizontal).toString()
               != ZMText("ZMListColOriginalLocation");
    }, 5000)) << "a plain folder shows the usual columns";
}

TEST_F(TrashView, DeleteThereDeletesForGoodOnlyWhenTheUserSaysYes)
{
    FocusOnly(Kept);
    ASSERT_TRUE(Pane->Menus()->QueryFileOpOnSelection(okRecycle));
    Answer(btNo); // the question closed: the answer is taken
    ZMTest::ExpectTrashHolds({RawPath, Root + "kept.txt"});

    FocusOnly(Kept);
    ASSERT_TRUE(Pane->Menus()->QueryFileOpOnSelection(okKill));
    Answer(btYes);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !ZMPosix::Exists(Kept.InfoPath()); }, 5000));
    EXPECT_FALSE(ZMPosix::Exists(Kept.FilesPath()));
    ZMTest::ExpectTrashHolds({RawPath});
    EXPECT_TRUE(QTest::qWaitFor([&] { return RowOf(QStringLiteral("kept.txt")) < 0; }, 5000)); // listed no more
}

TEST_F(TrashView, CutAndPasteTakesAnItemOutUnderItsOwnName)
{
    FocusOnly(Raw);
    std::unique_ptr<QMimeData> cut(Model.CutItemsToClipboard());
    ASSERT_NE(cut, nullptr);
    const QString dest = ZMTest::NewTempFolder(QStringLiteral("dest"));
    TCommonFrmLVModel target{std::make_unique<TIShellFolderList>()};
    ASSERT_TRUE(target.SetPath(dest, false));
    target.PasteItemFromClipboard(cut.get());
    const QByteArray arrived = ZMPathToBytes(dest) + "caf\xE9.txt";
    EXPECT_TRUE(QTest::qWaitFor([&] { return ZMTest::ReadFile(ZMPathFromBytes(arrived)) == "latin"; }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !ZMPosix::Exists(Raw.InfoPath()); }, 5000));
    ZMTest::ExpectTrashHolds({Root + "kept.txt"});
    target.CloseFS();
}

TEST_F(TrashView, ADropOntoTheTrashSendsToTheTrash)
{
    ZMTest::WriteFile(Root + "dropped.txt", "dropped");
    std::unique_ptr<QMimeData> data(MakeFileMimeData({ZMPathToBytes(Root + "dropped.txt")}, false));
    int effect = DROPEFFECT_NONE;
    Model.GetDropEffectOnPath(data.get(), {Qt::NoModifier, Qt::LeftButton}, QPoint(-1, -1), effect);
    EXPECT_EQ(effect, DROPEFFECT_MOVE);
    Model.DoDrop(data.get(), {Qt::NoModifier, Qt::LeftButton}, QPoint(-1, -1), effect, true, {});
    EXPECT_TRUE(QTest::qWaitFor([&] { return !QFileInfo::exists(Root + "dropped.txt"); }, 5000));
    ZMTest::ExpectTrashHolds({RawPath, Root + "dropped.txt", Root + "kept.txt"});

    // Items of the Trash dropped back onto it stay as they are.
    std::unique_ptr<QMimeData> own(MakeFileMimeData({ZMPathToBytes(Kept.FilesPath())}, false));
    Model.GetDropEffectOnPath(own.get(), {Qt::NoModifier, Qt::LeftButton}, QPoint(-1, -1), effect);
    EXPECT_EQ(effect, DROPEFFECT_NONE);
}

TEST_F(TrashView, TheItemMenuRestoresAndTheTrashMenuEmptiesIt)
{
    TShellContextMenu item(nullptr, nullptr);
    const int row = RowOf(QStringLiteral("kept.txt"));
    ASSERT_GE(row, 0);
    ASSERT_TRUE(item.Init(Model.GetFSItem(row)->FullID()));
    std::unique_ptr<QMenu> menu(item.BuildMenu(false));
    const auto find = [](QMenu *m, const char *name) { return m->findChild<QAction *>(QString::fromLatin1(name)); };
    QAction *restore = find(menu.get(), "cmd_restore");
    ASSERT_NE(restore, nullptr);
    EXPECT_EQ(find(menu.get(), "cmd_rename"), nullptr);
    EXPECT_EQ(find(menu.get(), "cmd_link"), nullptr);
    EXPECT_EQ(find(menu.get(), "cmd_emptytrash"), nullptr);
    QDir(Root).removeRecursively(); // its folder went away meanwhile
    item.ResultOf(restore);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ZMTest::ReadFile(Root + "kept.txt") == "kept"; }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !ZMPosix::Exists(Kept.InfoPath()); }, 5000)); // once the operation ends
    ZMTest::ExpectTrashHolds({RawPath});

    // An info file that lost its item before is cleared away with the rest.
    ZMTest::WriteFile(HomeTrashDir() + "info/lost.txt.trashinfo", "[Trash Info]\nPath=/tmp/lost.txt\n");
    TShellContextMenu trash(nullptr, nullptr);
    ASSERT_TRUE(trash.Init(TrashList));
    std::unique_ptr<QMenu> trashMenu(trash.BuildMenu(true));
    QAction *empty = find(trashMenu.get(), "cmd_emptytrash");
    ASSERT_NE(empty, nullptr);
    trash.ResultOf(empty);
    Answer(btYes);
    EXPECT_TRUE(QTest::qWaitFor([&] { return QDir(HomeTrashDir() + "info").isEmpty(); }, 5000));
    ZMTest::ExpectTrashHolds({});
    // Nothing left: the command says so by doing nothing.
    EXPECT_FALSE(trash.ExecuteCommand(QStringLiteral("emptytrash")));
}

} // namespace
