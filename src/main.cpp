#include "app/frmMainGui.h"
#include "app/frmOptions.h"
#include "app/uCommandLineSwitches.h"
#include "app/uSingleInst.h"
#include "app/uStartup.h"
#include "fileops/frmFileOperations.h"
#include "fileops/uElevatedReplay.h"
#include "fileops/uFileOperationService.h"
#include "frmDiff/uFormDiffs.h"
#include "hashdup/frmDupFinder.h"
#include "hashdup/frmHashes.h"
#include "nonwinfs/uNonFSKinds.h"
#include "viewer/frmQuickViewer.h"
#include "viewer/uVisualiserHost.h"
#include "Utils/clsZMXPluginManagment.h"
#include "Utils/uOnlineStorage.h"
#include "Utils/uPIDL.h"
#include "Utils/uSettings.h"
#include "Utils/uSettingsFiles.h"
#include "Utils/uSettingsLists.h"
#include "Utils/uThreadManager.h"
#include "UtilsUI/uFirstPaint.h"
#include "UtilsUI/uOptionsLauncher.h"
#include "UtilsUI/uSkins.h"
#include "UtilsUI/uZMCommons.h"
#include "UtilsUI/uZMHintWindow.h"
#include "lang/uLang.h"
#include "platform/uPosixFiles.h"
#include "platform/uProcessMemory.h"
#include "platform/uZMUserFolders.h"

#include <QApplication>
#include <QDir>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <exception>

namespace {

// A tool role runs its one window in this process and returns the exit code.
using TRoleMain = int (*)(const QStringList &args);

struct TRole
{
    const char *Switch;
    TRoleMain Run;
    bool NeedsArgument = false; // alone, the switch starts the main window
};

// The tool roles chosen by the first argument; each tool adds its line here.
const TRole Roles[] = {
    {"-ZMViewer", RunViewerRole},
    {"-ZMViewerIPC", RunViewerIPCRole},
    {"-ZMDiff", RunDiffToolRole},
    {"-ZMHash", RunHashToolRole, true},
    {"-ZMOperation", RunOperationRole, true},
    {"-ZMDupFinder", DupFinderRoleMain, true},
    {"-ZMVisualiser", RunVisualiserRole, true},
};

const TRole *FindRole(const QStringList &args)
{
    if (args.size() < 2)
        return nullptr;
    for (const TRole &role : Roles)
        if (role.Switch && args.at(1).compare(QLatin1String(role.Switch), Qt::CaseInsensitive) == 0
            && (!role.NeedsArgument || args.size() >= 3))
            return &role;
    return nullptr;
}

// Every role, from the application object to its end.
int RunApplication(int argc, char *argv[]);

} // namespace

int main(int argc, char *argv[])
{
    // "--help" and "--version" need no display and start nothing.
    if (const int answered = AnswerCommandLineBeforeGui(ZMPosix::ProcessArguments()); answered >= 0)
        return answered;
    // A second main window hands its command line to the first and ends
    // before any display connection, plug-in or window is made.
    if (HandedOverBeforeGui()) {
        std::fflush(nullptr);
        std::_Exit(0); // nothing of this process is left to save or close
    }
    // Without a display Qt would end the process with an abort and advice
    // about reinstalling: every role shows windows, so the start ends here
    // (once a running main window had its chance to take the command line),
    // said in one line, before anything (the settings folder) is written.
    if (!DisplayNamed(ZMPosix::ProcessArguments())) {
        std::fprintf(stderr, "%s\n", qPrintable(ZMText("ZMNoDisplay")));
        return 1;
    }
    // Room for the many small allocations of the start (a main window takes
    // about 9 MiB before its first picture).
    GrowMainHeapAhead(24 << 20);
    const int exitCode = RunApplication(argc, argv);
    // A background request that hung (a thumbnail reader, a stalled network
    // mount) was left running when the windows closed: everything is saved
    // and closed by now, and the static destructors would unload the code or
    // free the data that request still uses. The process ends here instead.
    if (AbandonedRequestWorkers() > 0) {
        std::fflush(nullptr);
        std::_Exit(exitCode);
    }
    return exitCode;
}

namespace {

int RunApplication(int argc, char *argv[])
{
    TZMApplication app(argc, argv);
    // The program's own image-format plug-ins live with its modules (loaded
    // on the first picture, after this).
    QCoreApplication::addLibraryPath(ProgramModuleFolder());
    ZMReadStartupDataAhead();
    QApplication::setApplicationName(QStringLiteral("Zelmarosh"));
    // The desktop matches the windows to the installed desktop entry by it.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.zelmarosh.Zelmarosh"));
    try {
        // Every role of the program fixes its data paths before any window exists.
        InitSettingsPaths();
        InstallZMHintWindow();
        InstallTaskDialogQuestions();
        InstallOperationService(); // every operation of every role starts through it
        InstallNonFSKinds(); // archives and servers in every pane
        // Every role may show the options dialog (the viewer on its own page).
        RegisterOptionsLauncher([](QWidget *parent, const TOptionsRequest &request) {
            return ShowOptionsForRequest(parent, request.RequestedPage, request.ListViewerModes);
        });

        // The interface language: the installer's one-time choice, else the one
        // the settings keep; the language files live in Lang/ beside the executable.
        int configuredLanguage = ZMBuiltinLangID;
        if (const auto ini = OpenIniWithRetry(SettingsFilePath))
            configuredLanguage = ini->ReadInteger(QStringLiteral("General"), QStringLiteral("LanguageID"), ZMBuiltinLangID);
        const int language = SelectStartupLanguage(IniFolder + QStringLiteral("Installer.ini"), ShippedDataFolder + QStringLiteral("Lang/"),
                                                    configuredLanguage);
        ZMSettings::LanguageID = language != 0 ? language : ZMBuiltinLangID;

        LoadSettings(SettingsFilePath); // an unreadable file leaves every setting at its default
        // Every role says it; the main window shows it as well.
        if (const QString damaged = SettingsDamageNotice(); !damaged.isEmpty())
            std::fprintf(stderr, "%s\n", qPrintable(NoticeLine(damaged)));
        // Paths by their bytes, and absolute: the tools and the panes use
        // them from other folders than the one the user started in.
        const QStringList args = AbsoluteCommandLine(StartArguments(), ZMPosix::CurrentFolder());
        LoadZMXPlugins(ZMSettings::PluginsZMX, ExeFolder);
        InitSpecialFolderPIDLs();
        StartSyncRootsWatch(SettingsFilePath);
        InitSkins();

        // Test hook: every tool role leaves as soon as an event loop runs (a
        // box shown before the main loop included, which quit() would not
        // end); the main window's, once its window is built in that loop.
        if (qEnvironmentVariableIntValue("ZM_EXIT_AFTER_INIT") == 1 && FindRole(args))
            QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });

        if (const char *missing = !FindRole(args) ? RequestedRole(args) : nullptr) {
            std::fprintf(stderr, "%s\n", qPrintable(ZMText("ZMRoleNotAvailable").arg(QString::fromLatin1(missing))));
            return 2;
        }
        const TRole *role = FindRole(args);
        const int exitCode = role ? role->Run(args) : RunMainWindowRole(args);
        // Every role ends the same way: a portable copy drops what older versions left beside it.
        if (PortableMode)
            DeleteObsoleteFiles();
        return exitCode;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "Zelmarosh: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "Zelmarosh: start-up failed\n");
    }
    return 1;
}

} // namespace
