// The Trash's commands on the ribbon: Restore acts on items of the Trash
// only, and puts them back; Empty Trash asks once and leaves the Trash empty,
// as the desktop sees it too.
#include "zmEngineQuestions.h"
#include "zmMainWindowFixture.h"
#include "zmTrashCheck.h"

#include "platform/uMounts.h"
#include "platform/uZMRemoval.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QPointer>

namespace {

class TrashCommands : public TMainWindowFixture
{
protected:
    void SetUp() override
    {
        TMainWindowFixture::SetUp();
        RemoveTreeNoFollow(HomeTrashDir());
        // Empty Trash empties the Trash of every mounted volume: the window
        // sees only the sandbox's own, so no test empties a real stick's Trash.
        const auto sandboxVolume = MountOfPath(CurrentMounts(), ZMTest::SandboxRoot());
        ASSERT_TRUE(sandboxVolume.has_value());
        SetMountTableOverride(QList<TMountEntry>{*sandboxVolume});
    }

    // The progress window and the desktop alert of an operation close with the test.
    void TearDown() override
    {
        SetMountTableOverride(std::nullopt);
        for (QWidget *top : QApplication::topLevelWidgets())
            if (top->isVisible())
                top->close();
        QApplication::processEvents();
    }

    // The left pane shows the Trash with the item of that name focused.
    static void ShowTrashFocused(TfrmMainGui &window, const QString &name)
    {
        TFrame2 *left = window.Frame21();
        left->ChangePath(ItemIdList::Desktop().Appended(ItemIdList::RootItem(TItemRoot::Trash)), ItemIdList());
        ASSERT_TRUE(QTest::qWaitFor([&] { return left->Controler()->ModelInUse()->SetFocusedByFileName(name); }, 5000));
        left->setFocus();
        QApplication::processEvents();
    }
};

TEST_F(TrashCommands, RestoreActsInTheTrashAndPutsTheItemBack)
{
    auto window = NewActiveWindow({"-ZMLeft", FLeft, "-ZMRight", FRight});
    TFrame2 *left = window->Frame21();
    left->setFocus();
    ASSERT_TRUE(left->Controler()->ModelInUse()->SetFocusedByFileName("file.txt"));
    QApplication::processEvents();
    QAction *restore = window->Action(TActionId::TrashRestore);
    EXPECT_FALSE(restore->isEnabled()) << "a plain folder has nothing to restore";

    ASSERT_TRUE(MoveToTrash(FLeft + "file.txt"));
    ShowTrashFocused(*window, QStringLiteral("file.txt"));
    ASSERT_TRUE(restore->isEnabled());
    restore->trigger();
    EXPECT_TRUE(QTest::qWaitFor([&] { return ZMTest::ReadFile(FLeft + "file.txt") == "left"; }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return QDir(HomeTrashDir() + "info").isEmpty(); }, 5000)); // once the operation ends
    ZMTest::ExpectTrashHolds({});
}

TEST_F(TrashCommands, EmptyTrashAsksOnceThenLeavesItEmpty)
{
    ZMTest::WriteFile(FLeft + "sub/inner.txt", "inner");
    ASSERT_TRUE(MoveToTrash(FLeft + "file.txt"));
    ASSERT_TRUE(MoveToTrash(FLeft + "sub"));
    auto window = NewActiveWindow({"-ZMLeft", FLeft, "-ZMRight", FRight});
    window->Action(TActionId::TrashEmpty)->trigger();
    QPointer<TfrmConfirmDialog> question = ZMTest::WaitForEngineQuestion();
    ASSERT_FALSE(question.isNull());
    EXPECT_TRUE(question->Button(btNo)->isDefault());
    EXPECT_TRUE(question->TextLabel()->text().contains(FLeft + "sub"));
    QTest::mouseClick(question->Button(btYes), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return QDir(HomeTrashDir() + "info").isEmpty(); }, 5000)); // once the operation ends
    ZMTest::ExpectTrashHolds({});
    EXPECT_TRUE(ZMTest::OpenEngineQuestion() == nullptr) << "one question for the folder and its content";
}

} // namespace
