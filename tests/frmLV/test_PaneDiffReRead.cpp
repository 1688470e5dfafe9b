// A big folder's pane re-read after the folder watch saw a change: only the
// rows that changed are touched (the other records stay the same objects),
// and focus, selection and scroll stay where the user left them.
#include "frmLV/clsIShellFolderList.h"
#include "frmLV/clsZMColumnHeader.h"
#include "frmLV/clsFrmLVControler.h"
#include "frmLV/frmFrame2.h"
#include "frmLV/frmLVSyncsManager.h"
#include "zmOperationServiceScope.h"
#include "platform/uDirectoryWatch.h"
#include "zmTestEnv.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <map>

namespace {

QString Name(int i) { return QStringLiteral("f%1.txt").arg(i, 5, 10, QLatin1Char('0')); }

class PaneDiffReRead : public ::testing::Test
{
protected:
    const ZMTest::TOperationServiceScope FOperations; // renames go through the service
    static constexpr int Files = 400;

    void SetUp() override
    {
        Root = ZMTest::NewTempFolder(QStringLiteral("big"));
        for (int i = 0; i < Files; ++i)
            ASSERT_TRUE(Write(Name(i), "x", QIODevice::WriteOnly));
        Window.resize(900, 700);
        Pane = new TFrame2(&Window);
        Window.setCentralWidget(Pane);
        Pane->LVInit(ZMTest::NewTempFolder(QStringLiteral("ini")) + QStringLiteral("Zelmarosh.ini"));
        Window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window));
        Pane->ChangePath(Root);
        ASSERT_TRUE(QTest::qWaitFor([&] { return Listed() && Controler()->ModelInUse()->Count() > Files; }, 8000));
        // The watch is armed once the folder is shown.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return Pane->DirectoryWatch()->Active() && QDir::cleanPath(Pane->DirectoryWatch()->Directory()) == QDir::cleanPath(Root);
        }, 8000));
    }

    TFrmLVControler *Controler() const { return Pane->Controler(); }
    bool Listed() const { return !Controler()->ModelInUseForThisFS()->IsListingInProgress() && !Pane->IsRefreshing(); }
    // The pane has taken up the change its watch reported (a burst of them is
    // handled once it settled) and no comparison is running.
    bool ChangeHandled() const { return Pane->WatchCanRefresh() && !Controler()->ModelInUseForThisFS()->IsReReadingByDifference(); }
    int Row(const QString &name) const
    {
        for (int i = 0; i < Controler()->ModelInUse()->Count(); ++i)
            if (Controler()->ModelInUse()->GetFSItem(i)->FileData.cFileName == name)
                return i;
        return -1;
    }
    bool Write(const QString &name, const QByteArray &bytes, QIODevice::OpenMode mode)
    {
        QFile f(Root + name);
        return f.open(mode) && f.write(bytes) == bytes.size();
    }
    std::map<QString, PFSItem> Records() const
    {
        std::map<QString, PFSItem> records;
        for (int i = 0; i < Controler()->ModelInUse()->Count(); ++i)
            records[Controler()->ModelInUse()->GetFSItem(i)->FileData.cFileName] = Controler()->ModelInUse()->GetFSItem(i);
        return records;
    }

    QString Root;
    QMainWindow Window;
    TFrame2 *Pane = nullptr;
};

} // namespace

TEST_F(PaneDiffReRead, OnlyTheChangedRowsAreTouchedAndTheUserKeepsHisPlace)
{
    TfrmLVSyncsManager *views = Pane->Views();
    for (const int i : {10, 11, 300})
        Controler()->ModelInUse()->GetFSItem(Row(Name(i)))->Selected = true;
    Controler()->ModelInUse()->SetFocusedItem(Row(Name(250)), false);
    views->MakeVisible(Row(Name(250)), false);
    const QPoint scrolled = views->OffsetXY();
    ASSERT_GT(scrolled.y(), 0);
    const std::map<QString, PFSItem> before = Records();

    // One file grows, one goes (above the focus), one comes (right below it).
    ASSERT_TRUE(Write(Name(200), "more", QIODevice::Append));
    ASSERT_TRUE(QFile::remove(Root + Name(5)));
    ASSERT_TRUE(Write(QStringLiteral("f00250a.txt"), "", QIODevice::WriteOnly));
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return Listed() && Row(QStringLiteral("f00250a.txt")) > 0 && Row(Name(5)) < 0
               && Controler()->ModelInUse()->GetFSItem(Row(Name(200)))->FileData.nFileSize == 5;
    }, 8000));

    const std::map<QString, PFSItem> after = Records();
    ASSERT_EQ(after.size(), before.size());
    for (const auto &[name, record] : after) {
        if (name == Name(200) || name == QStringLiteral("f00250a.txt"))
            continue;
        ASSERT_TRUE(before.count(name)) << name.toStdString();
        EXPECT_EQ(before.at(name), record) << name.toStdString() << " was made again";
    }
    const PFSItem grown = after.at(Name(200));
    EXPECT_NE(grown, before.at(Name(200)));
    EXPECT_EQ(grown->FileData.nFileSize, 5u);
    EXPECT_EQ(grown->IndexInList, Row(Name(200)));

    // The list stands in order, with every row's number right.
    for (int i = 1; i < Controler()->ModelInUse()->Count(); ++i) {
        const PFSItem item = Controler()->ModelInUse()->GetFSItem(i);
        EXPECT_EQ(item->IndexInList, i);
        if (i > 1)
            EXPECT_LT(Controler()->ModelInUse()->GetFSItem(i - 1)->FileData.cFileName, item->FileData.cFileName);
    }
    EXPECT_EQ(views->ItemsCount(), Controler()->ModelInUse()->Count());
    EXPECT_EQ(views->FocusedItemIndex(), Row(Name(250)));
    EXPECT_EQ(Row(QStringLiteral("f00250a.txt")), Row(Name(250)) + 1);
    EXPECT_EQ(views->OffsetXY(), scrolled);
    for (const int i : {10, 11, 300})
        EXPECT_TRUE(Controler()->ModelInUse()->GetFSItem(Row(Name(i)))->Selected) << i;
    EXPECT_FALSE(Controler()->ModelInUse()->GetFSItem(Row(Name(12)))->Selected);
    EXPECT_EQ(Controler()->ModelInUseForThisFS()->NbrOfFiles, Files);
}

TEST_F(PaneDiffReRead, AFocusedFileThatGoesHandsTheFocusToItsNeighbour)
{
    TfrmLVSyncsManager *views = Pane->Views();
    Controler()->ModelInUse()->SetFocusedItem(Row(Name(100)), false);
    ASSERT_TRUE(QFile::remove(Root + Name(100)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Listed() && Row(Name(100)) < 0; }, 8000));
    const int focused = views->FocusedItemIndex();
    ASSERT_GE(focused, 0);
    const QString name = Controler()->ModelInUse()->GetFSItem(focused)->FileData.cFileName;
    EXPECT_TRUE(name == Name(99) || name == Name(101)) << name.toStdString();
    EXPECT_EQ(Controler()->ModelInUseForThisFS()->GetFSItemFocused(), Controler()->ModelInUse()->GetFSItem(focused));
}

// The comparison reads the shown records on a worker; a rename changes its
// record in place, so it stops the comparison first and the rename stands.
TEST_F(PaneDiffReRead, ARenameDuringTheComparisonStopsItAndStands)
{
    TCommonFrmLVModel *shell = Controler()->ModelInUseForThisFS();
    ASSERT_NE(shell, nullptr);
    const int count = Controler()->ModelInUse()->Count();
    ASSERT_TRUE(shell->ReReadByDifference([](bool) {}));
    ASSERT_TRUE(shell->IsReReadingByDifference());
    QSignalSpy watched(Pane->DirectoryWatch(), &TDirectoryWatch::Changed);
    ASSERT_TRUE(shell->RenameItem(Row(Name(42)), QStringLiteral("renamed.txt")));
    EXPECT_FALSE(shell->IsReReadingByDifference());
    // The watch sees the rename and the folder is compared again.
    ASSERT_TRUE(!watched.isEmpty() || watched.wait(8000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return ChangeHandled() && Listed(); }, 8000));
    EXPECT_GE(Row(QStringLiteral("renamed.txt")), 0);
    EXPECT_LT(Row(Name(42)), 0);
    EXPECT_EQ(Controler()->ModelInUse()->Count(), count);
    EXPECT_EQ(Records().size(), size_t(count)); // every name once
}

// A change seen while the folder's order is still being made in the
// background waits for that order and is then read by difference: no record
// of an untouched file is made again.
TEST_F(PaneDiffReRead, AChangeDuringABackgroundSortIsComparedOnceTheOrderIsApplied)
{
    TCommonFrmLVModel *shell = Controler()->ModelInUseForThisFS();
    shell->BackgroundSortThreshold = 100;
    shell->SortGatherSlice = 1; // one entry a turn: the order stays pending for many turns
    const std::map<QString, PFSItem> before = Records();

    QSignalSpy watched(Pane->DirectoryWatch(), &TDirectoryWatch::Changed);
    ASSERT_TRUE(Write(Name(200), "more", QIODevice::Append));
    // Keep an order pending past the moment the watch's change is handled.
    const QDeadlineTimer deadline(15000);
    while (watched.isEmpty() || !ChangeHandled()) {
        if (!shell->IsSortPending())
            Controler()->ModelInUse()->SortList(dcSize);
        ASSERT_TRUE(shell->IsSortPending());
        ASSERT_FALSE(deadline.hasExpired()) << "the watch saw no change";
        QTest::qWait(1);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return Listed() && !shell->IsSortPending() && Row(Name(200)) >= 0
               && Controler()->ModelInUse()->GetFSItem(Row(Name(200)))->FileData.nFileSize == 5;
    }, 15000));

    const std::map<QString, PFSItem> after = Records();
    ASSERT_EQ(after.size(), before.size());
    for (const auto &[name, record] : after)
        if (name != Name(200))
            EXPECT_EQ(before.at(name), record) << name.toStdString() << " was made again";
    EXPECT_NE(after.at(Name(200)), before.at(Name(200)));
}

// Files arriving by the hundred (an extraction into the folder shown) are
// too many to place row by row: the records the comparison read take their
// places at once and the list is sorted again, without the folder being
// read a second time; a second arrival in the same folder likewise.
TEST_F(PaneDiffReRead, ManyArrivingFilesAreTakenAtOnceAndTheUserKeepsHisPlace)
{
    for (const int from : {100, 100000}) { // tags the rounds' names
        SCOPED_TRACE(from);
        TCommonFrmLVModel *shell = Controler()->ModelInUseForThisFS();
        const int files = int(shell->NbrOfFiles);
        const int tag = from; // new names differ between the rounds
        Controler()->ModelInUse()->GetFSItem(Row(Name(10)))->Selected = true;
        Controler()->ModelInUse()->SetFocusedItem(Row(Name(250)), false);
        const std::map<QString, PFSItem> before = Records();

        // 300 files come (some sort before the focus), one goes, one grows.
        const auto arrived = [tag](int i) { return QStringLiteral("a%1-%2.txt").arg(tag).arg(i, 3, 10, QLatin1Char('0')); };
        for (int i = 0; i < 300; ++i)
            ASSERT_TRUE(Write(arrived(i), "new", QIODevice::WriteOnly));
        ASSERT_TRUE(QFile::remove(Root + Name(20 + (from == 100 ? 0 : 1))));
        ASSERT_TRUE(Write(Name(200), "more", QIODevice::Append));
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return Listed() && ChangeHandled() && !shell->IsSortPending() && Row(arrived(299)) >= 0
                   && Row(arrived(0)) >= 0 && Row(Name(20 + (from == 100 ? 0 : 1))) < 0
                   && Controler()->ModelInUse()->GetFSItem(Row(Name(200)))->FileData.nFileSize > 1;
        }, 15000));

        const std::map<QString, PFSItem> after = Records();
        ASSERT_EQ(after.size(), before.size() + 300 - 1);
        for (const auto &[name, record] : before) {
            if (name == Name(200) || !after.count(name))
                continue;
            EXPECT_EQ(after.at(name), record) << name.toStdString() << " was made again";
        }
        EXPECT_NE(after.at(Name(200)), before.at(Name(200)));
        for (int i = 1; i < Controler()->ModelInUse()->Count(); ++i) {
            const PFSItem item = Controler()->ModelInUse()->GetFSItem(i);
            EXPECT_EQ(item->IndexInList, i);
            if (i > 1)
                EXPECT_LT(Controler()->ModelInUse()->GetFSItem(i - 1)->FileData.cFileName, item->FileData.cFileName);
        }
        EXPECT_EQ(Pane->Views()->ItemsCount(), Controler()->ModelInUse()->Count());
        EXPECT_EQ(Pane->Views()->FocusedItemIndex(), Row(Name(250)));
        EXPECT_EQ(shell->GetFSItemFocused(), Controler()->ModelInUse()->GetFSItem(Row(Name(250))));
        EXPECT_TRUE(Controler()->ModelInUse()->GetFSItem(Row(Name(10)))->Selected);
        EXPECT_EQ(shell->NbrOfFiles, files + 300 - 1);
    }
}
