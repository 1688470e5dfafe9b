// The question the main window asks before a program from an archive runs:
// its text names the program, No is the default, only Yes runs it.
#include "app/uArchivePanes.h"
#include "UtilsUI/uTaskDialog.h"
#include "lang/uLang.h"
#include "nonwinfs/frmLVNonFSModel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

TZMTaskDialogForm *OpenQuestion()
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *form = qobject_cast<TZMTaskDialogForm *>(widget); form && form->isVisible())
            return form;
    return nullptr;
}

} // namespace

TEST(ArchiveRunQuestion, AProgramRunsOnlyOnYesAndNoIsTheDefault)
{
    const TArchivePaneUser user = ArchivePaneDialogs(nullptr);
    ASSERT_TRUE(user.ConfirmRunProgram);
    int runs = 0;
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes);
        user.ConfirmRunProgram(QStringLiteral("run.sh"), [&runs] { ++runs; });
        TZMTaskDialogForm *form = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (form = OpenQuestion()) != nullptr; }, 5000));
        const QLabel *body = form->findChild<QLabel *>(QStringLiteral("lblBody"));
        ASSERT_NE(body, nullptr);
        EXPECT_EQ(body->text(), ZMText("ZMArcConfirmRunProgram").replace(QLatin1String("%s"), QStringLiteral("run.sh")));
        if (yes)
            form->findChild<QAbstractButton *>(QStringLiteral("btn%1").arg(mrYes))->click();
        else
            QTest::keyClick(form, Qt::Key_Return); // what Enter chooses
        ASSERT_TRUE(QTest::qWaitFor([] { return OpenQuestion() == nullptr; }, 5000));
        EXPECT_EQ(runs, yes ? 1 : 0);
    }
}

// Running an entry extracts it and starts it: the question warns; copying
// out of the archive only asks.
TEST(ArchiveRunQuestion, RunningAnEntryIsAskedWithAWarningCopyingWithAQuestion)
{
    const TArchivePaneUser user = ArchivePaneDialogs(nullptr);
    ASSERT_TRUE(user.ConfirmRemembered);
    for (const bool warning : {true, false}) {
        SCOPED_TRACE(warning);
        int icon = -1;
        bool answered = false;
        // The question waits in its own loop: it is read and answered from there.
        std::function<void()> answerWhenShown;
        answerWhenShown = [&] {
            if (TZMTaskDialogForm *form = OpenQuestion()) {
                icon = form->MainIcon();
                form->findChild<QAbstractButton *>(QStringLiteral("btn%1").arg(mrNo))->click();
                answered = true;
                return;
            }
            QTimer::singleShot(10, answerWhenShown);
        };
        QTimer::singleShot(0, answerWhenShown);
        EXPECT_FALSE(user.ConfirmRemembered(QStringLiteral("Test_ArchiveQuestionIcon"), QStringLiteral("Go on?"), warning));
        ASSERT_TRUE(answered);
        EXPECT_EQ(icon, warning ? tiWarning : tiQuestion);
    }
}
