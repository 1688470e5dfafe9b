// Test main shared by every test executable: isolates the environment, then
// starts a QApplication (offscreen under ctest) so widget tests can run.
#include "zmTestEnv.h"

#include "Utils/uSettingsFiles.h"
#include "UtilsUI/uZMCommons.h"
#include "frmLV/clsCommonFrmLVModel.h"
#include "frmLV/clsIShellFolderList.h"
#include "nonwinfs/uNonFSKinds.h"
#include "platform/uCodePages.h"

#include <QApplication>
#include <QTimer>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    ZMTest::IsolateEnvironment();
    // Settings live in this process's sandbox; parallel test processes never share a file or its lock.
    InitSettingsPaths();
    // Tests read small folders and expect them whole once the path is set, also on a machine so
    // loaded that a listing takes longer than a user would wait; tests of listings shown in parts
    // lower it on their model.
    TCommonFrmLVModel::DefaultFirstRowsWaitMs = 10000;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ZMPreferUtf8CharacterType(); // as the program does
    InstallTaskDialogQuestions();
    InstallNonFSKinds(); // archives and servers in every pane, as the program has them
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // Windows still open that go away once closed (a desktop alert waiting
    // out its time) close with the run: a leak check at exit sees only leaks.
    for (QWidget *window : QApplication::topLevelWidgets())
        if (window->testAttribute(Qt::WA_DeleteOnClose))
            window->close();
    // The process then ends as the program does, its event loop quitting:
    // what waits for the end (records freed after the last listing) runs.
    QTimer::singleShot(0, &app, &QCoreApplication::quit);
    app.exec();
    return result;
}
