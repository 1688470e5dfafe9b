#include "UtilsUI/uWindowServices.h"

#include <QWidget>
#include <gtest/gtest.h>

#include <unistd.h>

TEST(WindowServices, FindsParentsAndTheMainWindowOfThisProcess)
{
    QWidget top;
    QWidget *middle = new QWidget(&top);
    QWidget *inner = new QWidget(middle);
    EXPECT_EQ(GetTopLevelParentWindow(&top), nullptr);
    EXPECT_EQ(GetTopLevelParentWindow(inner), &top);

    EXPECT_EQ(FindProcessMainWindow(::getpid()), nullptr) << "hidden windows do not count";
    EXPECT_FALSE(ActivateProcessMainWindow(::getpid()));
    top.show();
    EXPECT_EQ(FindProcessMainWindow(::getpid()), &top);
    EXPECT_EQ(FindProcessMainWindow(::getppid()), nullptr);
    top.showMinimized();
    EXPECT_TRUE(ActivateProcessMainWindow(::getpid()));
    EXPECT_FALSE(top.isMinimized());
}
