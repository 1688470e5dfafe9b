/*
 * Checks where the program keeps its settings and how it reads and writes them, using real files
 * in temporary folders. Two path tests start a copy of the executable and judge it by its exit
 * code and what it leaves on disk, while the other tests call the functions in-process. Many of
 * those functions take their paths from globals such as SettingsFilePath, DataFolder or IniFolder,
 * so a test has to set the ones it depends on before the first call. Expected file contents are
 * mostly compared byte for byte, so key order, spelling and line ends count as part of the stored
 * format.
 */
#include "Utils/uSettingsFiles.h"
#include "Utils/uWebAddresses.h"

#include "Utils/uSettings.h"
#include "UtilsUI/uFormPlacement.h"

#include "zmTestEnv.h"
#include "zmTimeLimits.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QWidget>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <sys/file.h>
#include <atomic>
#include <thread>
#include <unistd.h>

namespace {

// QFileInfo::exists follows links and answers false for a dangling one. The second test finds such
// a link as well, so a removed link cannot be confused with one whose target has gone.
bool Exists(const QString &path) { return QFileInfo::exists(path) || QFileInfo(path).isSymLink(); }

// A copy of the program in a folder of its own, started so that it quits
// right after start-up with HOME and XDG_CONFIG_HOME under the given folder.
struct TInstalledCopy
{
    // Bin and Config are built from Root, and members are initialised in declaration order, so
    // Root has to stay first.
    QString Root = ZMTest::NewTempFolder(QStringLiteral("install"));
    QString Bin = Root + QStringLiteral("bin/");
    QString Config = Root + QStringLiteral("config/");

    TInstalledCopy()
    {
        // QFile::copy creates no folders, so Bin has to exist first. The results are not checked
        // here: if the copy fails, the program cannot start and Run returns -1. Config is not
        // created, so a test can tell whether the program made it.
        QDir().mkpath(Bin);
        QFile::copy(ZMTest::ExecutablePath(), Bin + QStringLiteral("zelmarosh"));
    }

    // Gives the program's own exit code, or -1 if it did not start, ran past the time limit or
    // crashed. A test that expects 0 therefore covers all of these. On a timeout the QProcess
    // destructor kills the child when the function returns.
    int Run() const
    {
        QProcess process;
        // The child gets the whole environment of the test with four values replaced, so anything
        // else it needs to start, such as library paths, stays in place.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), Root + QStringLiteral("home"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), Config);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("ZM_EXIT_AFTER_INIT"), QStringLiteral("1"));
        process.setProcessEnvironment(env);
        process.start(Bin + QStringLiteral("zelmarosh"), {});
        if (!process.waitForFinished(ZMTest::TimeLimit(30000)))
            return -1;
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }
};

} // namespace

TEST(SettingsPaths, PortableCopyKeepsEverythingBesideTheExecutable)
{
    TInstalledCopy copy;
    // This marker beside the executable is what makes the copy portable; the next test leaves it
    // out and gets the per-user folder instead.
    ASSERT_TRUE(ZMTest::WriteFile(copy.Bin + QStringLiteral("Ini/Portable.ini"), "[General]\n"));
    ASSERT_TRUE(QDir().mkpath(copy.Config + QStringLiteral("Zelmarosh"))); // an older per-user folder
    // Files of older versions go when a portable copy ends; a link is removed, never followed.
    const QString outside = ZMTest::NewTempFolder(QStringLiteral("outside"));
    ASSERT_TRUE(ZMTest::WriteFile(outside + QStringLiteral("keep.txt"), "x"));
    ASSERT_TRUE(ZMTest::WriteFile(copy.Bin + QStringLiteral("libeay32.dll"), "x"));
    ASSERT_TRUE(ZMTest::WriteFile(copy.Bin + QStringLiteral("Resources/MediaInfo/a/b.dll"), "x"));
    ASSERT_TRUE(QDir().mkpath(copy.Bin + QStringLiteral("Resources")));
    ASSERT_TRUE(QFile::link(outside, copy.Bin + QStringLiteral("Resources/SSL-TLS")));
    // A link inside a tree that gets deleted as a whole: the recursive removal has to unlink it
    // rather than descend into it, or it would empty the outside folder.
    ASSERT_TRUE(QFile::link(outside, copy.Bin + QStringLiteral("Resources/MediaInfo/a/inner")));
    ASSERT_TRUE(ZMTest::WriteFile(copy.Bin + QStringLiteral("Resources/kept.dat"), "x"));

    ASSERT_EQ(copy.Run(), 0);
    EXPECT_TRUE(QFileInfo(copy.Bin + QStringLiteral("Ini")).isDir());
    EXPECT_FALSE(Exists(copy.Config + QStringLiteral("Zelmarosh/Ini")));
    EXPECT_FALSE(Exists(copy.Bin + QStringLiteral("libeay32.dll")));
    EXPECT_FALSE(Exists(copy.Bin + QStringLiteral("Resources/MediaInfo")));
    EXPECT_FALSE(Exists(copy.Bin + QStringLiteral("Resources/SSL-TLS")));
    // Two links lead to this file's folder, one directly under Resources and one deeper in
    // MediaInfo. Following either while deleting would remove it.
    EXPECT_TRUE(Exists(outside + QStringLiteral("keep.txt")));
    EXPECT_TRUE(Exists(copy.Bin + QStringLiteral("Resources/kept.dat")));
}

TEST(SettingsPaths, InstalledCopyKeepsItsDataUnderTheUsersConfigFolder)
{
    TInstalledCopy copy;
    ASSERT_TRUE(ZMTest::WriteFile(copy.Bin + QStringLiteral("libeay32.dll"), "x"));
    ASSERT_EQ(copy.Run(), 0);
    EXPECT_TRUE(QFileInfo(copy.Config + QStringLiteral("Zelmarosh/Ini")).isDir());
    EXPECT_FALSE(Exists(copy.Bin + QStringLiteral("Ini")));
    EXPECT_TRUE(Exists(copy.Bin + QStringLiteral("libeay32.dll"))) << "only a portable copy cleans its folder";
}

TEST(SettingsPaths, FallsBackToPortableWhenTheUserFolderCannotBeMade)
{
    const QString exe = ZMTest::NewTempFolder(QStringLiteral("exe"));
    // A regular file stands where the config folder should be, so no folder can be created below
    // it. Unlike a folder without write permission, this also fails when the tests run as root.
    const QString blocker = ZMTest::NewTempFolder() + QStringLiteral("file");
    ASSERT_TRUE(ZMTest::WriteFile(blocker, "not a folder"));
    const TSettingsPaths paths = ComputeSettingsPaths(exe, blocker + QStringLiteral("/"));
    EXPECT_TRUE(paths.PortableMode);
    EXPECT_EQ(paths.DataFolder, exe);
    EXPECT_EQ(paths.SettingsFilePath, exe + QStringLiteral("Ini/Zelmarosh.ini"));
    EXPECT_TRUE(QFileInfo(exe + QStringLiteral("Ini")).isDir());
}

TEST(SettingsFiles, OpenIniWithRetryWaitsForAWriter)
{
    const QString path = ZMTest::NewTempFolder() + QStringLiteral("Zelmarosh.ini");
    ASSERT_TRUE(ZMTest::WriteFile(path, "[A]\nB=1\n"));
    // A flock lock belongs to the open file description, not to the process. Holding it through
    // this descriptor therefore also blocks the functions called below, although they run in the
    // same process.
    const int lock = ::open(QFile::encodeName(TZMIniFile::LockFilePath(path)).constData(), O_RDWR | O_CREAT, 0644);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);

    QElapsedTimer clock;
    clock.start();
    // A single write meanwhile gives up quietly, at the same time.
    std::thread writer([&] { WriteIniIntegerRetry(path, QStringLiteral("A"), QStringLiteral("B"), 2); });
    // The lock is held throughout this call, so the retries run out and the result is null. The
    // time is checked against a lower bound alone, which a slow machine cannot break.
    EXPECT_EQ(OpenIniWithRetry(path), nullptr);
    EXPECT_GE(clock.elapsed(), 4800) << "it waited for the writer";
    // The write has to be over before the file is read. B is still 1 then, which shows that the
    // blocked write of 2 changed nothing.
    writer.join();
    EXPECT_EQ(ZMTest::ReadFile(path), QByteArray("[A]\nB=1\n"));

    // The writer ends a while later: the file opens once it has.
    std::atomic<bool> writerEnded = false;
    std::thread writerDone([lock, &writerEnded] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // The flag is set before the lock is released. The other way round, the main thread could
        // open the file between the two steps and still read false.
        writerEnded = true;
        ::close(lock);
    });
    const auto ini = OpenIniWithRetry(path);
    // Copied before the join, since afterwards the flag would be true in any case. The join in
    // turn comes before the ASSERT, because returning with a joinable thread ends the process.
    const bool openedAfterTheWriter = writerEnded;
    writerDone.join();
    ASSERT_NE(ini, nullptr);
    EXPECT_TRUE(openedAfterTheWriter);
    EXPECT_EQ(ini->ReadInteger(QStringLiteral("A"), QStringLiteral("B"), 0), 1);
    // The opened ini object is still alive here, so this write succeeds only if that object does
    // not keep the lock.
    WriteIniStringRetry(path, QStringLiteral("A"), QStringLiteral("C"), QStringLiteral("x"));
    EXPECT_EQ(ZMTest::ReadFile(path), QByteArray("[A]\nB=1\nC=x\n"));
}

TEST(SettingsFiles, ThingsThatAreNoRegularFileAnswerAtOnce)
{
    const QString folder = ZMTest::NewTempFolder(QStringLiteral("paths"));
    struct TCase
    {
        const char *Name;
        std::function<void(const QByteArray &path)> Make;
        // The result SaveSettings has to give for this kind of path. A dangling link counts as
        // saveable because its target can be created.
        bool Saves;
    };
    const QByteArray base = QFile::encodeName(folder);
    const TCase cases[] = {
        {"regular file", [](const QByteArray &p) { ZMTest::WriteFile(QFile::decodeName(p), "[General]\nWinMaximized=0\n"); }, true},
        {"dangling link", [&](const QByteArray &p) { ASSERT_EQ(::symlink((p + ".target").constData(), p.constData()), 0); }, true},
        {"folder", [](const QByteArray &p) { ASSERT_EQ(::mkdir(p.constData(), 0755), 0); }, false},
        {"link loop", [](const QByteArray &p) { ASSERT_EQ(::symlink(p.constData(), p.constData()), 0); }, false},
        {"fifo", [](const QByteArray &p) { ASSERT_EQ(::mkfifo(p.constData(), 0644), 0); }, false},
    };
    // One load outside the timed part, so that work done on first use is not counted against the
    // first case.
    LoadSettings(folder + QStringLiteral("warm-up.ini"));
    // Far below the seconds a wait for another writer's lock would take, and
    // far above what a loaded test machine needs for one small file.
    constexpr qint64 AtOnceMs = 1000;
    // Names the files 1.ini to 5.ini in the order of the cases. The checks after the loop rely on
    // 2.ini being the dangling link and 5.ini the fifo, so reordering the table means changing
    // them too.
    int n = 0;
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        const QByteArray path = base + QByteArray::number(++n) + ".ini";
        c.Make(path);
        const QString name = QFile::decodeName(path);
        // True is what has to remain when nothing can be read. The regular file alone stores 0, so
        // it is the one case that turns the value to false.
        ZMSettings::WinMaximized = true;
        QElapsedTimer clock;
        clock.start();
        LoadSettings(name);
        EXPECT_LT(clock.elapsed(), AtOnceMs);
        EXPECT_EQ(ZMSettings::WinMaximized, c.Name != std::string("regular file")); // defaults unless read
        ZMSettings::WinMaximized = false;
        clock.restart();
        EXPECT_EQ(SaveSettings(name), c.Saves);
        EXPECT_LT(clock.elapsed(), AtOnceMs);
    }
    // The save went through the link: the link stays, its target now holds the settings.
    const QByteArray link = base + "2.ini";
    struct stat st{};
    // lstat looks at the link itself, where stat would report its target and miss a link replaced
    // by a regular file.
    ASSERT_EQ(::lstat(link.constData(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_TRUE(ZMTest::ReadFile(QFile::decodeName(link + ".target")).contains("WinMaximized=0"));
    ZMSettings::WinMaximized = true;
    LoadSettings(QFile::decodeName(link));
    EXPECT_FALSE(ZMSettings::WinMaximized);
    // The others are left as they were.
    ASSERT_EQ(::lstat((base + "5.ini").constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST(SettingsFiles, FormPlacementIsStoredAt96Dpi)
{
    struct TCase { int Value, Dpi, To96, Back; };
    // Values are rounded to the nearest whole number. 1001 at 144 dpi is 667.33 and is stored as
    // 667; on the way back 1000.5 becomes 1001. The trip is not exact for every size: 1 at 192 dpi
    // is 0.5, is stored as 1 and returns as 2.
    const TCase cases[] = {{1500, 144, 1000, 1500}, {1001, 144, 667, 1001}, {-15, 144, -10, -15},
                           {1, 192, 1, 2}, {800, 96, 800, 800}};
    for (const TCase &c : cases) {
        EXPECT_EQ(ScaleTo96Dpi(c.Value, c.Dpi), c.To96) << c.Value << " at " << c.Dpi;
        EXPECT_EQ(ScaleFrom96Dpi(c.To96, c.Dpi), c.Back) << c.Value << " at " << c.Dpi;
    }

    SettingsFilePath = ZMTest::NewTempFolder() + QStringLiteral("Zelmarosh.ini");
    QWidget window;
    window.setGeometry(150, 90, 1500, 600);
    SaveFormPlacement(QStringLiteral("Viewer"), &window, nullptr, 144);
    EXPECT_TRUE(ZMTest::ReadFile(SettingsFilePath).isEmpty()) << "a window not yet created is not saved";
    // Showing the widget creates its native window, and from then on the placement is saved. At
    // 144 dpi, 1500 by 600 is stored as 1000 by 400.
    window.show();
    SaveFormPlacement(QStringLiteral("Viewer"), &window, nullptr, 144);
    const QByteArray stored = ZMTest::ReadFile(SettingsFilePath);
    EXPECT_TRUE(stored.contains("WinWidth=1000\n")) << stored.constData();
    EXPECT_TRUE(stored.contains("WinHeight=400\n")) << stored.constData();
    EXPECT_TRUE(stored.contains("WinMaximized=0\n")) << stored.constData();

    // The name differs in case from the saved one and still has to be found. At 96 dpi the stored
    // numbers come back unscaled.
    const TFormPlacement back = LoadFormPlacement(QStringLiteral("viewer"), nullptr, 96);
    EXPECT_EQ(back.Width, 1000);
    EXPECT_EQ(back.Height, 400);
    EXPECT_FALSE(back.Maximized);
    const TFormPlacement none = LoadFormPlacement(QStringLiteral("Never"), nullptr, 144);
    EXPECT_EQ(std::tie(none.Maximized, none.Top, none.Left, none.Width, none.Height),
              std::make_tuple(false, 0, 0, 0, 0));
}

TEST(SettingsFiles, RememberedChoices)
{
    SettingsFilePath = ZMTest::NewTempFolder() + QStringLiteral("Zelmarosh.ini");
    // -1 means that no answer is remembered. Lookup ignores case, while the key in the file keeps
    // the spelling it was written with.
    EXPECT_EQ(ReadRememberedChoice(QStringLiteral("ZMAskDelete")), -1);
    WriteRememberedChoice(QStringLiteral("ZMAskDelete"), 6);
    EXPECT_EQ(ReadRememberedChoice(QStringLiteral("zmaskdelete")), 6);
    EXPECT_EQ(ZMTest::ReadFile(SettingsFilePath), QByteArray("[MsgBoxRemChoices]\nZMAskDelete=6\n"));
}

TEST(SettingsFiles, UpdateDatesAndImmersiveSkinAloneTouchTheirKeys)
{
    SettingsFilePath = ZMTest::NewTempFolder() + QStringLiteral("Zelmarosh.ini");
    ASSERT_TRUE(ZMTest::WriteFile(SettingsFilePath, "[Colors]\nImmersiveSkin=0\n[AutoUpdate]\nFrequency=2\n"));
    // Dates are stored as a day number with the time as a fraction of a day: 18:00 is 0.75 and
    // 6:00 the next morning is 0.25 on the following number.
    ZMSettings::LastChecked = QDateTime(QDate(2023, 3, 15), QTime(18, 0));
    ZMSettings::DontAskBefore = QDateTime(QDate(2023, 3, 16), QTime(6, 0));
    SaveAutoUpdateDates();
    EXPECT_EQ(ZMTest::ReadFile(SettingsFilePath),
              QByteArray("[Colors]\nImmersiveSkin=0\n[AutoUpdate]\nFrequency=2\nLastChecked=45000.75\nDontAskBefore=45001.25\n"));

    ZMSettings::ImmersiveSkin = true;
    ReadImmersiveSkinSetting();
    EXPECT_FALSE(ZMSettings::ImmersiveSkin);
    // The value is false from the read before, so the true expected below shows that a missing key
    // sets the default rather than keeping the old value.
    ASSERT_TRUE(ZMTest::WriteFile(SettingsFilePath, "[Colors]\n"));
    ReadImmersiveSkinSetting();
    EXPECT_TRUE(ZMSettings::ImmersiveSkin);
}

TEST(SettingsFiles, LoadSkinsHandsOverEveryFileOfBothFolders)
{
    ShippedDataFolder = ZMTest::NewTempFolder(QStringLiteral("exe"));
    DataFolder = ZMTest::NewTempFolder(QStringLiteral("data"));
    // b.skn is written before a.ini, so the order expected below comes from sorting by name within
    // a folder. The shipped folder comes first, the extension does not matter, and the subfolder
    // folder.skn is left out.
    for (const QString &file : {ShippedDataFolder + QStringLiteral("Skins/b.skn"), ShippedDataFolder + QStringLiteral("Skins/a.ini"),
                                DataFolder + QStringLiteral("Skins/Mine.skn")})
        ASSERT_TRUE(ZMTest::WriteFile(file, "x"));
    ASSERT_TRUE(QDir().mkpath(ShippedDataFolder + QStringLiteral("Skins/folder.skn")));
    QStringList loaded;
    SetSkinFileLoader([&](const QString &file) { loaded.append(file); });
    LoadSkins();
    EXPECT_EQ(loaded, QStringList({ShippedDataFolder + QStringLiteral("Skins/a.ini"), ShippedDataFolder + QStringLiteral("Skins/b.skn"),
                                   DataFolder + QStringLiteral("Skins/Mine.skn")}));

    loaded.clear();
    DataFolder = ShippedDataFolder; // portable: one folder, scanned once
    LoadSkins();
    EXPECT_EQ(loaded.size(), 2);
    // The loader refers to the local list, so it has to be taken out before that list is
    // destroyed.
    SetSkinFileLoader({});
}

TEST(SettingsFiles, PortableFirstRunOpensTheWelcomePageOnce)
{
    IniFolder = ZMTest::NewTempFolder(QStringLiteral("Ini"));
    const QString marker = IniFolder + QStringLiteral("Portable.ini");
    ASSERT_TRUE(ZMTest::WriteFile(marker, "[General]\nurl=https://elsewhere.invalid/\nOther=1\n"));
    QList<QUrl> opened;
    // No browser: the page is not opened and the key stays for a later start.
    PortableWelcomeAddress.clear();
    // Returning false reports that the page could not be opened. The url key is just the signal
    // for a first run: the address stored in it is not the one opened.
    SetUrlOpener([&](const QUrl &url) { opened.append(url); return false; });
    CheckPortableFirstRun();
    EXPECT_EQ(opened, QList<QUrl>{QUrl(WebAddress(waSite))}) << "the program's own site by default";
    EXPECT_TRUE(ZMTest::ReadFile(marker).contains("url="));
    opened.clear();
    PortableWelcomeAddress = QStringLiteral("https://welcome.invalid/first-run");
    SetUrlOpener([&](const QUrl &url) { opened.append(url); return true; });

    // Two calls stand for two starts. The first opens the page and removes the key, so the second
    // finds nothing to do.
    CheckPortableFirstRun();
    CheckPortableFirstRun();
    EXPECT_EQ(opened, QList<QUrl>{QUrl(PortableWelcomeAddress)});
    EXPECT_EQ(ZMTest::ReadFile(marker), QByteArray("[General]\nOther=1\n"));

    // An empty marker gains a General section but opens no page, so the count stays at one.
    ASSERT_TRUE(ZMTest::WriteFile(marker, ""));
    CheckPortableFirstRun();
    EXPECT_TRUE(TZMIniFile(marker).SectionExists(QStringLiteral("General")));
    EXPECT_EQ(opened.size(), 1);
}

TEST(SettingsFiles, SumatraPDFSettingReplacesOnlyItsOwnLine)
{
    const QString file = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/SumatraPDF/SumatraPDF-settings.txt");
    QFile::remove(file);
    SetSumatraPDFSetting(QStringLiteral("Zoom"), QStringLiteral("10"));
    EXPECT_FALSE(QFileInfo::exists(file)) << "no settings file: nothing is created";

    // Each line tests one rule: a longer name with the same beginning is not a match, case is
    // ignored, and an indented line belongs to a nested block and stays as it is. The byte order
    // mark and the CRLF line ends have to survive. UseTabs has no line yet, so it is appended.
    ASSERT_TRUE(ZMTest::WriteFile(file, "\xEF\xBB\xBFZoomVirtual = 1\r\nzoom = 5\r\n\tZoom = 7\r\n"));
    SetSumatraPDFSetting(QStringLiteral("Zoom"), QStringLiteral("10"));
    SetSumatraPDFSetting(QStringLiteral("UseTabs"), QStringLiteral("true"));
    EXPECT_EQ(ZMTest::ReadFile(file),
              QByteArray("\xEF\xBB\xBFZoomVirtual = 1\r\nZoom = 10\r\n\tZoom = 7\r\nUseTabs = true\r\n"));
}
