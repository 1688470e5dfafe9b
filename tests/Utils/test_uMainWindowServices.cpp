/*
 * Checks that the main window is reached through a registered pointer: absent before registration,
 * forwarding while it is set, and absent again once null is registered.
 */
#include "Utils/uMainWindowServices.h"

#include <QWidget>
#include <gtest/gtest.h>

namespace {

// A stand-in main window as the real one will plug in.
class TFakeMainWindow : public TMainWindowServices
{
public:
    QWidget Window;
    QList<int> Commands;
    QWidget *MainWindowWidget() override { return &Window; }
    void HandleAppCommand(int command) override { Commands.append(command); }
    bool ExecuteDetailsViewCommand() override { return true; }
    void HandleDriveChange() override {}
    void RefreshPanesAfterElevatedOperation() override {}
};

} // namespace

TEST(MainWindowServices, AbsentUntilRegistered)
{
    EXPECT_FALSE(HasMainWindow());
    EXPECT_EQ(MainWindowWidget(), nullptr);
    {
        TFakeMainWindow main;
        SetMainWindowServices(&main);
        EXPECT_TRUE(HasMainWindow());
        EXPECT_EQ(MainWindowWidget(), &main.Window);
        // 15 and 48 fail IsMediaAppCommand, so six of the eight commands arrive, in order.
        for (int command : {11, 12, 13, 14, 15, 46, 47, 48})
            if (IsMediaAppCommand(command))
                MainWindowServices()->HandleAppCommand(command);
        EXPECT_EQ(main.Commands, (QList<int>{11, 12, 13, 14, 46, 47}));
        // Must come before the block ends, or the registered pointer would outlive main.
        SetMainWindowServices(nullptr);
    }
    EXPECT_EQ(MainWindowWidget(), nullptr);
}
