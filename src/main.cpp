#include "Utils/uSettingsFiles.h"

#include <QApplication>
#include <QMainWindow>
#include <QTimer>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Zelmarosh"));
    // Every role of the program fixes its data paths before any window exists.
    InitSettingsPaths();

    // The main window is not built yet: a bare top-level window stands in.
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Zelmarosh"));
    window.resize(1000, 700);
    window.show();
    // Used by tests that only check what start-up does.
    if (qEnvironmentVariableIntValue("ZM_EXIT_AFTER_INIT") == 1)
        QTimer::singleShot(0, &app, &QCoreApplication::quit);
    const int exitCode = app.exec();

    if (PortableMode)
        DeleteObsoleteFiles();
    return exitCode;
}
