#pragma once
// The operation service's windows as the user meets them: the operation
// dialog, and the engine's questions in a window of the progress window that
// listens to the running job.
#include "fileops/frmConfirmationdlg.h"
#include "fileops/frmFileOperations.h"
#include "fileops/frmFileOperationsProgress.h"
#include "fileops/trdFileOperations.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace ZMTest {

// The question an engine's progress window shows, if one is open.
inline TfrmConfirmDialog *OpenEngineQuestion()
{
    for (QWidget *top : QApplication::topLevelWidgets())
        if (auto *window = qobject_cast<TfrmFileOpProgr *>(top))
            if (auto *question = qobject_cast<TfrmConfirmDialog *>(window->OpenQuestion()); question && question->isVisible())
                return question;
    return nullptr;
}

inline TfrmConfirmDialog *WaitForEngineQuestion(int timeoutMs = 5000)
{
    TfrmConfirmDialog *question = nullptr;
    EXPECT_TRUE(QTest::qWaitFor([&] { return (question = OpenEngineQuestion()) != nullptr; }, timeoutMs))
        << "no question of the engine within " << timeoutMs << " ms";
    return question;
}

// The operation dialog once it is shown, or nullptr after the timeout.
inline TformFileOp *WaitForOperationDialog(int timeoutMs = 3000)
{
    TformFileOp *dialog = nullptr;
    EXPECT_TRUE(QTest::qWaitFor([&] {
        for (QWidget *top : QApplication::topLevelWidgets())
            if ((dialog = qobject_cast<TformFileOp *>(top)) && dialog->isVisible())
                return true;
        dialog = nullptr;
        return false;
    }, timeoutMs)) << "no operation dialog within " << timeoutMs << " ms";
    return dialog;
}

} // namespace ZMTest
