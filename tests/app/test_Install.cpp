// The installed program: "cmake --install" of this build into a temporary
// DESTDIR, the files the desktop reads checked with the desktop's own tools,
// and the installed executable started from another folder with a fresh HOME.
#include "zmTestEnv.h"
#include "zmXvfb.h"

#include "app/uCommandLineSwitches.h"
#include "lang/uLang.h"

#include "zmBuildInfo.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

namespace {

const char *const InstallAppId = "org.zelmarosh.Zelmarosh";

struct TInstallRun
{
    bool Finished = false;
    int ExitCode = -1;
    QByteArray Out, Err;
};

TInstallRun RunInstallStep(const QString &program, const QStringList &arguments,
                           const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment(),
                           const QString &folder = QString(), int timeoutMs = 120000)
{
    QProcess process;
    process.setProcessEnvironment(env);
    if (!folder.isEmpty())
        process.setWorkingDirectory(folder);
    process.start(program, arguments);
    TInstallRun run;
    run.Finished = process.waitForFinished(timeoutMs) && process.exitStatus() == QProcess::NormalExit;
    if (!run.Finished) {
        process.kill();
        process.waitForFinished(5000);
    }
    run.ExitCode = process.exitCode();
    run.Out = process.readAllStandardOutput();
    run.Err = process.readAllStandardError();
    return run;
}

// The build installed under /usr in a temporary DESTDIR, once per process;
// empty when the install failed.
const QString &InstalledRoot()
{
    static const QString root = [] {
        const QString destdir = ZMTest::NewTempFolder("destdir");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DESTDIR", destdir);
        const TInstallRun run = RunInstallStep(QStringLiteral("cmake"),
                                               {"--install", QStringLiteral(ZM_BIN_DIR "/.."), "--prefix", "/usr"}, env);
        EXPECT_TRUE(run.Finished && run.ExitCode == 0) << run.Out.toStdString() << run.Err.toStdString();
        return run.Finished && run.ExitCode == 0 ? destdir : QString();
    }();
    return root;
}

QString InstalledExecutable() { return InstalledRoot() + "usr/bin/zelmarosh"; }

// An environment with nothing to show a window on.
QProcessEnvironment WithoutDisplay()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(name);
    return env;
}

bool ToolAvailable(const char *tool) { return !QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty(); }

// `cmake --install` always writes its manifest into the build folder, so a
// user who may not write there (a plain user running root's build) cannot
// install from it at all, whatever DESTDIR says.
class InstalledTree : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!QFileInfo(QStringLiteral(ZM_BIN_DIR "/..")).isWritable())
            GTEST_SKIP() << "this user may not write into the build folder, where cmake --install writes its manifest";
    }
};

} // namespace

TEST_F(InstalledTree, EveryFileLandsInItsFolderAndNothingOfTheBuildTreeComesAlong)
{
    ASSERT_FALSE(InstalledRoot().isEmpty());
    const QString usr = InstalledRoot() + "usr/";
    EXPECT_TRUE(QFileInfo(usr + "bin/zelmarosh").isExecutable());
    EXPECT_EQ(QDir(usr + "bin").entryList(QDir::Files), QStringList{"zelmarosh"}); // no benchmark, no test program

    // Every module of the build in the private library folder, with the image-format plug-in.
    EXPECT_TRUE(QStringLiteral(ZM_INSTALL_MODULES_FROM_BIN).startsWith("../lib/"));
    EXPECT_TRUE(QStringLiteral(ZM_INSTALL_MODULES_FROM_BIN).endsWith("/zelmarosh"));
    const QString modules = QDir::cleanPath(usr + "bin/" + ZM_INSTALL_MODULES_FROM_BIN) + '/';
    const QStringList built = QDir(ZM_BIN_DIR).entryList({"zelmarosh-*.so"}, QDir::Files);
    ASSERT_FALSE(built.isEmpty());
    EXPECT_EQ(QDir(modules).entryList({"zelmarosh-*.so"}, QDir::Files), built);
    EXPECT_TRUE(QFileInfo::exists(modules + "imageformats/libzmqoi.so"));
    EXPECT_FALSE(QDir(usr + "share/zelmarosh/Lexers").entryList({"*.ini"}, QDir::Files).isEmpty());

    // The icon as a drawing and at each fixed size of the hicolor theme.
    EXPECT_TRUE(QFileInfo::exists(usr + "share/icons/hicolor/scalable/apps/" + InstallAppId + ".svg"));
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        SCOPED_TRACE(size);
        const QImage png(usr + QStringLiteral("share/icons/hicolor/%1x%1/apps/").arg(size) + InstallAppId + ".png");
        EXPECT_EQ(png.size(), QSize(size, size));
        EXPECT_TRUE(png.hasAlphaChannel());
    }

    // The bus starts the installed executable for the file manager interface.
    const QByteArray service =
        ZMTest::ReadFile(usr + "share/dbus-1/services/" + InstallAppId + ".FileManager1.service");
    EXPECT_TRUE(service.contains("[D-BUS Service]\n"));
    EXPECT_TRUE(service.contains("\nName=org.freedesktop.FileManager1\n"));
    EXPECT_TRUE(service.contains("\nExec=/usr/bin/zelmarosh\n"));
}

// The README's remove step: scripts/uninstall.sh removes by the manifest
// cmake writes, so every file the install puts in place must be listed there.
// The manifest names the files without DESTDIR, the same for every install
// of this build under /usr; other tests install at the same time and rewrite
// it, so a manifest read while another was being written (empty) is read again
// after installing again.
TEST_F(InstalledTree, RemovingByTheManifestLeavesNothingOfTheInstallBehind)
{
    const QString destdir = ZMTest::NewTempFolder("removed");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DESTDIR", destdir);
    QByteArray manifest;
    for (int attempt = 0; attempt < 5 && !manifest.contains("/bin/zelmarosh\n"); ++attempt) {
        const TInstallRun run = RunInstallStep(QStringLiteral("cmake"),
                                               {"--install", QStringLiteral(ZM_BIN_DIR "/.."), "--prefix", "/usr"}, env);
        ASSERT_TRUE(run.Finished && run.ExitCode == 0) << run.Out.toStdString() << run.Err.toStdString();
        manifest = ZMTest::ReadFile(QStringLiteral(ZM_BIN_DIR "/../install_manifest.txt")) + '\n';
    }
    ASSERT_TRUE(manifest.contains("/bin/zelmarosh\n")) << manifest.toStdString();
    ASSERT_TRUE(QFileInfo::exists(destdir + "usr/bin/zelmarosh"));
    const QString buildFolder = ZMTest::NewTempFolder("manifest");
    ASSERT_TRUE(ZMTest::WriteFile(buildFolder + "install_manifest.txt", manifest));

    const TInstallRun removal =
        RunInstallStep(QStringLiteral("bash"), {QStringLiteral(ZM_SOURCE_DIR "/scripts/uninstall.sh"), buildFolder}, env);
    ASSERT_TRUE(removal.Finished && removal.ExitCode == 0) << removal.Err.toStdString();
    QStringList left;
    for (QDirIterator it(destdir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
         it.hasNext();) {
        const QFileInfo entry(it.next());
        if (!entry.isDir() || entry.fileName() == QLatin1String("zelmarosh"))
            left << entry.filePath().mid(destdir.size());
    }
    EXPECT_TRUE(left.isEmpty()) << "left by the removal: " << left.join(u' ').toStdString();
}

TEST_F(InstalledTree, TheDesktopEntryMetadataAndManualPassTheDesktopsOwnTools)
{
    ASSERT_FALSE(InstalledRoot().isEmpty());
    const QString usr = InstalledRoot() + "usr/";
    const QString desktop = usr + "share/applications/" + InstallAppId + ".desktop";
    const QByteArray entry = ZMTest::ReadFile(desktop);
    EXPECT_TRUE(entry.contains("\nMimeType=inode/directory;\n"));
    EXPECT_TRUE(entry.contains("\nCategories=System;FileTools;FileManager;\n"));
    EXPECT_TRUE(entry.contains("\nIcon=org.zelmarosh.Zelmarosh\n"));
    for (const char *action : {"-ZMDiff", "-ZMHash", "-ZMDupFinder", "-ZMViewer"})
        EXPECT_TRUE(entry.contains(QByteArray("\nExec=zelmarosh ") + action)) << action;

    if (!ToolAvailable("desktop-file-validate") || !ToolAvailable("appstreamcli") || !ToolAvailable("man"))
        GTEST_SKIP() << "needs desktop-file-utils, appstream and man-db (scripts/deps.sh)";
    const TInstallRun entryCheck = RunInstallStep("desktop-file-validate", {desktop});
    EXPECT_TRUE(entryCheck.Finished && entryCheck.ExitCode == 0) << entryCheck.Out.toStdString();
    const TInstallRun metaCheck =
        RunInstallStep("appstreamcli", {"validate", "--no-net", usr + "share/metainfo/" + InstallAppId + ".metainfo.xml"});
    EXPECT_TRUE(metaCheck.Finished && metaCheck.ExitCode == 0) << metaCheck.Out.toStdString();
    EXPECT_TRUE(ZMTest::ReadFile(usr + "share/metainfo/" + InstallAppId + ".metainfo.xml")
                    .contains("<release version=\"" ZM_VERSION_TEXT "\""));

    // The manual renders and names every switch the program takes.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LC_ALL", "C");
    env.insert("MANWIDTH", "100");
    const TInstallRun manual = RunInstallStep("man", {"-l", usr + "share/man/man1/zelmarosh.1"}, env);
    ASSERT_TRUE(manual.Finished && manual.ExitCode == 0) << manual.Err.toStdString();
    for (const TCommandLineSwitch &entry : CommandLineSwitches())
        EXPECT_TRUE(manual.Out.contains(QByteArray(entry.Name) + (entry.ArgumentKey ? " " : "")) ||
                    manual.Out.contains(QByteArray(entry.Name) + "\n"))
            << entry.Name;
}

TEST_F(InstalledTree, HelpAndVersionAnswerWithoutADisplay)
{
    ASSERT_FALSE(InstalledRoot().isEmpty());
    const TInstallRun version = RunInstallStep(InstalledExecutable(), {"--version"}, WithoutDisplay());
    ASSERT_TRUE(version.Finished);
    EXPECT_EQ(version.ExitCode, 0);
    EXPECT_EQ(version.Out, "Zelmarosh " ZM_VERSION_TEXT "\n");

    const TInstallRun help = RunInstallStep(InstalledExecutable(), {"--help"}, WithoutDisplay());
    ASSERT_TRUE(help.Finished);
    EXPECT_EQ(help.ExitCode, 0);
    EXPECT_TRUE(help.Err.isEmpty()) << help.Err.toStdString();
    EXPECT_EQ(QString::fromUtf8(help.Out), CommandLineHelp());
    for (const TCommandLineSwitch &entry : CommandLineSwitches())
        EXPECT_TRUE(help.Out.contains(QByteArray(" ") + entry.Name + ' ')) << entry.Name;
}

// A command line the program cannot read as meant starts nothing: each
// switch it does not take is named and the status is 2, before any display,
// settings file or window is touched; "-h" and "-v" are "--help" and
// "--version". The executable of the build, run as a process, with no
// display and with one.
TEST(CommandLine, AnUnknownSwitchEndsTheStartAndTheShortFormsAnswer)
{
    const QByteArray version = "Zelmarosh " ZM_VERSION_TEXT "\n";
    const struct
    {
        QStringList Arguments;
        int ExitCode;
        QByteArray Out;            // exactly
        QList<QByteArray> Named;   // on standard error
    } cases[] = {
        {{"--bogus"}, 2, {}, {"\"--bogus\""}},
        {{"-New", "-ZMLeft", "/tmp", "--frobnicate", "-x"}, 2, {}, {"\"--frobnicate\"", "\"-x\""}},
        {{"--frobnicate", "--version"}, 2, {}, {"\"--frobnicate\""}},
        {{"-h"}, 0, CommandLineHelp().toUtf8(), {}},
        {{"-v"}, 0, version, {}},
        {{"-ZMLeft", "/tmp", "-V"}, 0, version, {}},
    };

    const QString home = ZMTest::NewTempFolder("cmdhome");
    const auto checkAll = [&](QProcessEnvironment env, const char *where) {
        env.insert("HOME", home);
        env.insert("XDG_CONFIG_HOME", home + "config");
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(where) + ": " + c.Arguments.join(' ').toStdString());
            // A window opened by mistake keeps the process running: it is not finished then.
            const TInstallRun run = RunInstallStep(ZMTest::ExecutablePath(), c.Arguments, env, QString(), 30000);
            ASSERT_TRUE(run.Finished) << run.Err.toStdString();
            EXPECT_EQ(run.ExitCode, c.ExitCode) << run.Err.toStdString();
            EXPECT_EQ(run.Out, c.Out);
            for (const QByteArray &name : c.Named)
                EXPECT_TRUE(run.Err.contains(name)) << run.Err.toStdString();
            if (c.Named.isEmpty())
                EXPECT_TRUE(run.Err.isEmpty()) << run.Err.toStdString();
            EXPECT_FALSE(run.Err.contains("/tmp"));
        }
        // Nothing started far enough to make a settings folder.
        EXPECT_FALSE(QFileInfo::exists(home + "config/Zelmarosh")) << where;
    };
    checkAll(WithoutDisplay(), "no display");

    ZMTest::TXvfb xvfb;
    if (!xvfb.Running())
        GTEST_SKIP() << "needs Xvfb for the run with a display";
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "xcb");
    checkAll(env, "with a display");
}

// Started where there is no display (a text console, ssh without X), the
// program says so in one line and ends with status 1, before it writes
// anything: Qt's own answer is an abort (status 134) with advice about
// reinstalling, after the settings folder was made.
TEST(CommandLine, WithoutADisplayTheStartSaysSoInOneLineAndWritesNothing)
{
    const struct
    {
        const char *Platform; // QT_QPA_PLATFORM, nullptr for none
        QStringList Arguments;
    } cases[] = {
        {nullptr, {}},
        {"xcb", {}},
        {nullptr, {"-ZMLeft", "/tmp"}},
        {nullptr, {"-platform", "xcb"}},
        {nullptr, {"-ZMDiff"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.Platform ? c.Platform : "default") + ": " + c.Arguments.join(' ').toStdString());
        const QString home = ZMTest::NewTempFolder("nodisplay");
        QProcessEnvironment env = WithoutDisplay();
        if (c.Platform)
            env.insert("QT_QPA_PLATFORM", c.Platform);
        env.insert("HOME", home);
        env.insert("XDG_CONFIG_HOME", home + "config");
        const TInstallRun run = RunInstallStep(ZMTest::ExecutablePath(), c.Arguments, env, QString(), 30000);
        ASSERT_TRUE(run.Finished) << "ended by a signal: " << run.Err.toStdString();
        EXPECT_EQ(run.ExitCode, 1) << run.Err.toStdString();
        EXPECT_TRUE(run.Out.isEmpty());
        const QList<QByteArray> lines = run.Err.trimmed().split('\n');
        EXPECT_EQ(lines.size(), 1) << run.Err.toStdString();
        EXPECT_TRUE(run.Err.contains("no display")) << run.Err.toStdString();
        EXPECT_TRUE(QDir(home).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty())
            << "written: " << QDir(home).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).join(' ').toStdString();
    }
}

// "--help" fits a terminal of 80 columns and says every word of each text.
TEST(CommandLine, TheHelpFitsEightyColumns)
{
    const TInstallRun help = RunInstallStep(ZMTest::ExecutablePath(), {"--help"}, WithoutDisplay(), QString(), 30000);
    ASSERT_TRUE(help.Finished);
    ASSERT_EQ(help.ExitCode, 0);
    const QString text = QString::fromUtf8(help.Out);
    for (const QString &line : text.split('\n'))
        EXPECT_LE(line.size(), 80) << line.toStdString();
    const QString flowing = text.simplified();
    for (const char *key : {"ZMHelpUsage", "ZMHelpIntro", "ZMHelpQtOptions"})
        EXPECT_TRUE(flowing.contains(ZMText(key).simplified())) << key;
    for (const TCommandLineSwitch &entry : CommandLineSwitches())
        EXPECT_TRUE(flowing.contains(ZMText(entry.TextKey).simplified())) << entry.Name;
    // A switch's text goes on under its own column, not under the switches.
    const QStringList lines = text.split('\n');
    const qsizetype right = lines.indexOf(QRegularExpression("^  -ZMLeft .*"));
    ASSERT_GE(right, 0);
    EXPECT_TRUE(lines.value(right + 1).startsWith(QString(29, ' '))) << lines.value(right + 1).toStdString();
}

TEST_F(InstalledTree, TheInstalledWindowListsAFolderAndAnArchiveThroughItsModule)
{
    ASSERT_FALSE(InstalledRoot().isEmpty());
    ZMTest::TXvfb xvfb;
    if (!xvfb.Running())
        GTEST_SKIP() << "needs Xvfb";
    const QString home = ZMTest::NewTempFolder("freshhome");
    const QString shown = ZMTest::NewTempFolder("shown");
    ASSERT_TRUE(ZMTest::WriteFile(shown + "first.txt", "1"));
    ASSERT_TRUE(QDir().mkdir(shown + "second"));
    const QString archive = shown + "packed.rar";
    ASSERT_TRUE(QFile::copy(ZMTest::FixturesFolder() + "archives/stored.rar", archive));
    const QString grab = ZMTest::NewTempFolder("grab") + "window.png";

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home);
    for (const char *name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        env.remove(name);
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("ZM_GRAB_WINDOW", grab);
    // Started from an unrelated folder: nothing is found through the working folder.
    const TInstallRun run = RunInstallStep(InstalledExecutable(), {"-ZMLeft", shown, "-ZMRight", archive + "/dir"}, env,
                                           ZMTest::NewTempFolder("elsewhere"), 60000);
    ASSERT_TRUE(run.Finished) << run.Err.toStdString();
    EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    EXPECT_FALSE(QImage(grab).isNull());
    const QString panes = QString::fromUtf8(ZMTest::ReadFile(grab + ".panes"));
    const QStringList lines = panes.split('\n');
    const qsizetype right = lines.indexOf(QRegularExpression("^right\t.*"));
    ASSERT_GT(right, 0) << panes.toStdString();
    EXPECT_TRUE(lines.first().startsWith("left\t")) << panes.toStdString();
    EXPECT_EQ(QDir::cleanPath(lines.first().mid(5)).toStdString(), QDir::cleanPath(shown).toStdString());
    for (const char *name : {"first.txt", "second", "packed.rar"})
        EXPECT_TRUE(lines.mid(1, right - 1).contains(QStringLiteral("\t") + name)) << name << panes.toStdString();
    // The archive's folder, listed by the archive module from the installed library folder.
    EXPECT_TRUE(lines.at(right).endsWith("packed.rar/dir")) << panes.toStdString();
    EXPECT_TRUE(lines.mid(right + 1).contains("\tb.txt")) << panes.toStdString();
    // The settings went to the fresh home, nothing beside the executable.
    EXPECT_TRUE(QFileInfo::exists(home + ".config/Zelmarosh/Ini"));
    EXPECT_FALSE(QFileInfo::exists(InstalledRoot() + "usr/bin/Ini"));
}

TEST(CommandLineSwitches, UnknownSwitchesAreThoseNeitherTheProgramNorQtTakes)
{
    const struct
    {
        QStringList Arguments;
        QStringList Unknown;
    } cases[] = {
        {{}, {}},
        {{"-ZMLeft", "-odd-folder-name", "-zmright", "/tmp"}, {}},
        {{"-new", "/some/path", "-"}, {}},
        {{"-platform", "offscreen", "-style=fusion", "--reverse"}, {}},
        {{"--frobnicate", "-ZMLeft", "/tmp", "-x"}, {"--frobnicate", "-x"}},
        {{"-ZMViewer", "--not-a-switch"}, {}}, // the tool's own arguments
        {{"-ZMHash"}, {}},
        {{"--help", "--version"}, {}},
        {{"-h", "-V", "-hv"}, {"-hv"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Arguments.join(' ').toStdString());
        EXPECT_EQ(UnknownSwitches(QStringList{"zelmarosh"} + c.Arguments), c.Unknown);
    }
}
