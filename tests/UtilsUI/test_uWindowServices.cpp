#include "UtilsUI/uWindowServices.h"

#include "UtilsUI/uTaskDialog.h"

#include <QDialog>
#include <QWidget>
#include <QWindow>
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

// A window of its own stays over the window it was started from, or over the
// owner of the dialog that started it; a question over a window kept on top
// is kept on top too, one over an ordinary window is not.
TEST(WindowServices, WindowsAndQuestionsStayAboveTheirOwners)
{
    QWidget main;
    main.show();
    auto *dialog = new QDialog(&main);
    dialog->show();
    for (QWidget *origin : {static_cast<QWidget *>(&main), static_cast<QWidget *>(dialog)}) {
        QWidget progress(nullptr, Qt::Window);
        KeepAboveOwner(&progress, origin);
        progress.show();
        ASSERT_TRUE(progress.windowHandle());
        EXPECT_EQ(progress.windowHandle()->transientParent(), main.windowHandle());
    }

    for (const bool onTop : {true, false}) {
        QWidget owner(nullptr, Qt::Window);
        owner.setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
        owner.show();
        TTaskDialog question;
        question.BodyText = QStringLiteral("?");
        TTaskDialogOptions options;
        options.Parent = &owner;
        TZMTaskDialogForm form(question, options);
        EXPECT_EQ(form.windowFlags().testFlag(Qt::WindowStaysOnTopHint), onTop);
    }
}
