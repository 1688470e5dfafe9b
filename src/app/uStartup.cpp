/*
 * Three helpers that start-up uses independently: an application object whose notify turns a
 * std::exception into a log line, a lookup that maps the first argument to a role switch, and a
 * probe that creates a temporary file to learn whether the settings folder takes writes. The
 * notice builds on the probe and is empty when it succeeds, so its text doubles as the test.
 */
#include "app/uStartup.h"

#include "Utils/uSettingsFiles.h"
#include "app/frmMainGui.h"
#include "lang/uLang.h"
#include "platform/uCodePages.h"

#include <QFileInfo>
#include <QTemporaryFile>
#include <QThreadPool>

#include <cstdio>
#include <exception>
#include <typeinfo>

TZMApplication::TZMApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
    // After the application took the environment's locale.
    ZMPreferUtf8CharacterType();
}

TZMApplication::~TZMApplication()
{
    QThreadPool::globalInstance()->waitForDone();
}

bool TZMApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &e) {
        const QString className = receiver ? QString::fromLatin1(receiver->metaObject()->className()) : QString();
        // While the application closes down the window is left alone and standard error takes the
        // message.
        if (TfrmMainGui *window = TfrmMainGui::Instance(); window && !closingDown())
            window->LogEvent(QString::fromUtf8(e.what()), className);
        else
            std::fprintf(stderr, "%s: %s\n", qPrintable(className), e.what());
    }
    return false;
}

const TRoleSwitch KnownRoleSwitches[7] = {
    {"-ZMViewer", false},   {"-ZMViewerIPC", false}, {"-ZMDiff", false},       {"-ZMOperation", true},
    {"-ZMHash", true},      {"-ZMDupFinder", true},  {"-ZMVisualiser", true},
};

// The program itself is argument 0, so the switch counts only as argument 1. "-zmhash" alone gives
// nullptr, since its row needs three entries; "-zmhash list" gives the table's own "-ZMHash".
const char *RequestedRole(const QStringList &args)
{
    if (args.size() < 2)
        return nullptr;
    for (const TRoleSwitch &role : KnownRoleSwitches)
        if (args.at(1).compare(QLatin1String(role.Switch), Qt::CaseInsensitive) == 0)
            return !role.NeedsArgument || args.size() >= 3 ? role.Switch : nullptr;
    return nullptr;
}

bool SettingsCanBeWritten()
{
    if (!QFileInfo(IniFolder).isDir())
        return false;
    // Permission bits do not tell about read-only mounts: try a file.
    QTemporaryFile probe(IniFolder + QStringLiteral("probe-XXXXXX"));
    // The probe deletes its file when it goes out of scope.
    return probe.open();
}

QString SettingsNotWritableNotice()
{
    return SettingsCanBeWritten() ? QString() : ZMText("ZMSettingsNotWritable").arg(IniFolder);
}
