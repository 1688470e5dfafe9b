// The desktop's file manager interface (org.freedesktop.FileManager1) on a
// session bus of the test's own, called with gdbus as other programs call it.
#include "zmMainWindowFixture.h"
#include "zmPrivateBus.h"
#include "zmTestProcess.h"

#include "Utils/uSettings.h"
#include "app/frmMainGui.h"
#include "frmLV/clsFrmLVControler.h"
#include "frmLV/frmItemProperties.h"
#include "platform/uFileManagerBus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusServiceWatcher>
#include <QStandardPaths>
#include <QUrl>

#include <csignal>

namespace {

using ZMTest::TPrivateBus;

struct TBusCall
{
    bool Finished = false;
    int ExitCode = -1;
    QString Error;
};

// gdbus calling a method of the interface; the test's event loop runs
// meanwhile (the window in this process answers from it).
TBusCall CallFileManager(const QString &address, const char *method, const QStringList &uris,
                         const QString &startupId = QStringLiteral("test-launcher_TIME7"), int timeoutMs = 30000)
{
    QStringList quoted;
    for (const QString &uri : uris)
        quoted << '\'' + uri + '\'';
    QProcess gdbus;
    gdbus.start("gdbus", {"call", "--address", address, "--dest", "org.freedesktop.FileManager1", "--object-path",
                          "/org/freedesktop/FileManager1", "--method", QStringLiteral("org.freedesktop.FileManager1.") + method,
                          '[' + quoted.join(',') + ']', '\'' + startupId + '\''});
    TBusCall call;
    call.Finished = QTest::qWaitFor([&] { return gdbus.state() == QProcess::NotRunning; }, timeoutMs);
    if (!call.Finished) {
        gdbus.kill();
        gdbus.waitForFinished();
    }
    call.ExitCode = gdbus.exitCode();
    call.Error = QString::fromUtf8(gdbus.readAllStandardError());
    return call;
}

QString FileUri(const QString &path) { return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded); }

bool BusToolsAvailable()
{
    return ZMTest::BusDaemonAvailable() && !QStandardPaths::findExecutable("gdbus").isEmpty();
}

QStringList SelectedNames(TFrame2 *pane)
{
    QStringList names;
    TFrmLVControler *list = pane->Controler();
    for (int i = 0; i < list->ModelInUse()->Count(); ++i)
        if (const PFSItem item = list->ModelInUse()->GetFSItem(i); item && item->Selected)
            names << list->ModelInUse()->GetItemName(i, false);
    return names;
}

} // namespace

class FileManagerBusWindow : public TMainWindowFixture
{
protected:
    void SetUp() override
    {
        TMainWindowFixture::SetUp();
        if (!BusToolsAvailable())
            GTEST_SKIP() << "needs dbus-daemon and gdbus";
        ZMSettings::RunOnce = true; // the running window takes every request
        FWindow = NewActiveWindow({"-ZMLeft", FLeft, "-ZMRight", FRight});
        ASSERT_TRUE(QTest::qWaitFor([this] { return !FWindow->Frame21()->IsRefreshing(); }, 15000));
        FBus = std::make_unique<TPrivateBus>();
        ASSERT_FALSE(FBus->Address().isEmpty());
        FService = std::make_unique<TFileManagerBus>(
            [this](const TFileManagerRequest &request) { FWindow->ShowFileManagerRequest(request); });
        ASSERT_TRUE(FService->Register(FBus->Connect("zmtest-filemanager")));
        FWindow->Frame21()->setFocus();
    }
    void TearDown() override
    {
        FService.reset();
        FBus.reset();
        FWindow.reset();
        ZMSettings::RunOnce = false;
    }

    // The window hands the callers' startup ids to the desktop through the
    // environment: the tests after these do not inherit one.
    ZMTest::TScopedEnv FToken{"XDG_ACTIVATION_TOKEN", QByteArray()};
    std::unique_ptr<TfrmMainGui> FWindow;
    std::unique_ptr<TPrivateBus> FBus;
    std::unique_ptr<TFileManagerBus> FService;
};

TEST_F(FileManagerBusWindow, ShowItemsOpensTheFolderWithTheItemFocusedAndSelected)
{
    const QString folder = FLeft + "sub/";
    ASSERT_TRUE(ZMTest::WriteFile(folder + "a first.txt", "a"));
    ASSERT_TRUE(ZMTest::WriteFile(folder + "shown here.txt", "b"));
    ASSERT_TRUE(ZMTest::WriteFile(folder + "z last.txt", "c"));
    FWindow->Frame21()->Controler()->ModelInUse()->SelectAll(true); // an earlier selection of the pane goes

    const TBusCall call = CallFileManager(FBus->Address(), "ShowItems", {FileUri(folder + "shown here.txt")});
    ASSERT_TRUE(call.Finished);
    EXPECT_EQ(call.ExitCode, 0) << call.Error.toStdString();
    TFrame2 *pane = FWindow->Frame21();
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return !pane->IsRefreshing() && pane->FocusedItem() && pane->FocusedItem()->FileData.cFileName == "shown here.txt";
    }, 15000)) << pane->ReturnPath().toStdString();
    EXPECT_EQ(QDir::cleanPath(pane->ReturnPath()), QDir::cleanPath(folder));
    EXPECT_EQ(SelectedNames(pane), QStringList{"shown here.txt"});
    EXPECT_EQ(FWindow->FrmLVFocused(), pane);

    // Two items of one folder: both selected, the first focused.
    const TBusCall two = CallFileManager(FBus->Address(), "ShowItems", {FileUri(folder + "z last.txt"), FileUri(folder + "a first.txt")});
    ASSERT_EQ(two.ExitCode, 0) << two.Error.toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return SelectedNames(pane).size() == 2; }, 15000));
    EXPECT_EQ(SelectedNames(pane), (QStringList{"a first.txt", "z last.txt"}));
    EXPECT_EQ(pane->FocusedItem()->FileData.cFileName, "z last.txt");
}

TEST_F(FileManagerBusWindow, ShowFoldersOpensTheFolderAndShowItemPropertiesItsDialog)
{
    const TBusCall folders = CallFileManager(FBus->Address(), "ShowFolders", {FileUri(FLeft + "sub")});
    ASSERT_EQ(folders.ExitCode, 0) << folders.Error.toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QDir::cleanPath(FWindow->Frame21()->ReturnPath()) == QDir::cleanPath(FLeft + "sub"); }, 15000));

    const TBusCall properties = CallFileManager(FBus->Address(), "ShowItemProperties", {FileUri(FLeft + "file.txt")});
    ASSERT_EQ(properties.ExitCode, 0) << properties.Error.toStdString();
    TfrmItemProperties *dialog = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (QWidget *top : QApplication::topLevelWidgets())
            if (auto *shown = qobject_cast<TfrmItemProperties *>(top); shown && shown->isVisible())
                dialog = shown;
        return dialog != nullptr;
    }, 15000));
    EXPECT_TRUE(dialog->windowTitle().contains("file.txt")) << dialog->windowTitle().toStdString();
    dialog->close();
}

TEST_F(FileManagerBusWindow, OtherAddressesAndMissingPathsGetAnErrorAndChangeNothing)
{
    const QString before = FWindow->Frame21()->ReturnPath();
    const struct
    {
        const char *Uri;
        const char *Error;
        const char *Says; // in the error's text
    } cases[] = {
        {"http://127.0.0.1:9/index.html", "org.freedesktop.DBus.Error.InvalidArgs", "Only local file: URIs"},
        {"ftp://127.0.0.1:9/pub/", "org.freedesktop.DBus.Error.InvalidArgs", "Only local file: URIs"},
        {"file://otherhost/tmp/", "org.freedesktop.DBus.Error.InvalidArgs", "Only local file: URIs"},
        {"sub/file.txt", "org.freedesktop.DBus.Error.InvalidArgs", "Only local file: URIs"},
        // A raw space: no address at all, whatever it looks like.
        {"file:///tmp/with space.txt", "org.freedesktop.DBus.Error.InvalidArgs", "Malformed address"},
        {"file:///tmp/100%.txt", "org.freedesktop.DBus.Error.InvalidArgs", "Malformed address"},
        {"file:///no/such/folder/item.txt", "org.freedesktop.DBus.Error.FileNotFound", "No such file"},
    };
    for (const char *method : {"ShowItems", "ShowFolders", "ShowItemProperties"})
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(method) + " " + c.Uri);
            // A good URI beside a bad one: the whole call is refused.
            const TBusCall call = CallFileManager(FBus->Address(), method, {FileUri(FLeft + "sub"), c.Uri});
            ASSERT_TRUE(call.Finished);
            EXPECT_NE(call.ExitCode, 0);
            EXPECT_TRUE(call.Error.contains(c.Error)) << call.Error.toStdString();
            EXPECT_TRUE(call.Error.contains(c.Says)) << call.Error.toStdString();
        }
    // A refused call is answered before anything is handed to the window, so
    // nothing can be on its way once the answers are in.
    EXPECT_EQ(FWindow->Frame21()->ReturnPath(), before);
    for (QWidget *top : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<TfrmItemProperties *>(top) && top->isVisible());
}

namespace {
// The items each started window was told to show, beside its plan.
QList<QByteArray> GItemsOfStart;
int CatchPlanAndItems(const TLaunchPlan &plan)
{
    GItemsOfStart << qgetenv("ZM_SHOW_ITEMS");
    return CatchPlan(plan);
}
} // namespace

// Without "one instance" each request opens one new window: on the item's
// folder, which it shows with the item selected (a file given to "-ZMLeft"
// would be opened as an archive).
TEST_F(FileManagerBusWindow, WithoutOneInstanceEachRequestOpensAWindowOfItsOwn)
{
    ZMSettings::RunOnce = false;
    GStarted.clear();
    GItemsOfStart.clear();
    SetLaunchRunner(&CatchPlanAndItems);
    const TBusCall call = CallFileManager(FBus->Address(), "ShowItems", {FileUri(FLeft + "file.txt")});
    SetLaunchRunner(nullptr);
    ASSERT_EQ(call.ExitCode, 0) << call.Error.toStdString();
    ASSERT_EQ(GStarted.size(), 1);
    EXPECT_EQ(GStarted[0].Arguments, (QStringList{"-New", "-ZMLeft", QDir::cleanPath(FLeft)}));
    EXPECT_NE(QDir::cleanPath(FWindow->Frame21()->ReturnPath()), QDir::cleanPath(FLeft + "sub"));
    EXPECT_TRUE(qgetenv("ZM_SHOW_ITEMS").isEmpty()) << "told the new window only";

    // The new window: the folder, with the item selected and focused.
    ASSERT_EQ(GItemsOfStart.size(), 1);
    FWindow->Frame21()->ChangePath(FRight);
    ZMTest::TScopedEnv told("ZM_SHOW_ITEMS", GItemsOfStart[0]);
    ASSERT_TRUE(FWindow->ShowItemsOfStart());
    TFrame2 *left = FWindow->Frame21();
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return QDir::cleanPath(left->ReturnPath()) == QDir::cleanPath(FLeft) && SelectedNames(left) == QStringList{"file.txt"};
    }, 10000)) << SelectedNames(left).join(',').toStdString();
    EXPECT_EQ(left->FocusedItem()->DisplayName, "file.txt");
    EXPECT_TRUE(qgetenv("ZM_SHOW_ITEMS").isEmpty()) << "not handed on to what the window starts";
    EXPECT_FALSE(FWindow->ShowItemsOfStart());
}

TEST(FileManagerBusProcess, OnlyTheMainWindowTakesTheNameAndTheBusStartsItOnDemand)
{
    if (!BusToolsAvailable())
        GTEST_SKIP() << "needs dbus-daemon and gdbus";
    InitSettingsPaths();
    QDir().mkpath(IniFolder);
    ZMTest::WriteFile(SettingsFilePath, "[General]\nRunOnce=1\n");
    const auto restore = qScopeGuard([] { QFile::remove(SettingsFilePath); });
    // The service file as installed, naming this build's executable.
    const QString services = ZMTest::NewTempFolder("services");
    ZMTest::WriteFile(services + "org.zelmarosh.Zelmarosh.FileManager1.service",
                      "[D-BUS Service]\nName=org.freedesktop.FileManager1\nExec=" + ZMTest::ExecutablePath().toUtf8() + "\n");
    const QString grab = ZMTest::NewTempFolder("grab") + "window.png";
    ZMTest::TScopedEnv platform("QT_QPA_PLATFORM", "offscreen");
    ZMTest::TScopedEnv grabbing("ZM_GRAB_WINDOW", grab.toUtf8()); // the started window reports its panes and ends
    ZMTest::TScopedEnv settle("ZM_GRAB_DELAY_MS", "1000");
    TPrivateBus bus(services);
    ASSERT_FALSE(bus.Address().isEmpty());
    ZMTest::TScopedEnv address("DBUS_SESSION_BUS_ADDRESS", bus.Address().toUtf8());
    QDBusConnection connection = bus.Connect("zmtest-watch");
    ASSERT_TRUE(connection.isConnected());

    // A tool's process leaves the name alone, all its life long: it compares,
    // saves a picture of its window and ends by itself.
    int registrations = 0;
    QDBusServiceWatcher watcher("org.freedesktop.FileManager1", connection, QDBusServiceWatcher::WatchForRegistration);
    QObject::connect(&watcher, &QDBusServiceWatcher::serviceRegistered, [&registrations] { ++registrations; });
    const QString snapshot = ZMTest::NewTempFolder("diff") + "compared";
    QProcess tool;
    QProcessEnvironment toolEnv = QProcessEnvironment::systemEnvironment();
    toolEnv.insert("ZM_DIFF_SNAPSHOT", snapshot);
    tool.setProcessEnvironment(toolEnv);
    tool.start(ZMTest::ExecutablePath(), {"-ZMDiff", ZMTest::FixturesFolder() + "archives", ZMTest::FixturesFolder() + "archives"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return tool.state() == QProcess::NotRunning; }, 60000));
    EXPECT_TRUE(QFileInfo::exists(snapshot + ".txt")); // it was up and working
    EXPECT_EQ(registrations, 0);
    EXPECT_FALSE(connection.interface()->isServiceRegistered("org.freedesktop.FileManager1"));

    // Nobody holds the name: the call starts the main window, which shows the item.
    const QString folder = ZMTest::NewTempFolder("asked");
    ZMTest::WriteFile(folder + "wanted.txt", "w");
    const TBusCall call = CallFileManager(bus.Address(), "ShowItems", {FileUri(folder + "wanted.txt")}, "id", 60000);
    ASSERT_TRUE(call.Finished);
    EXPECT_EQ(call.ExitCode, 0) << call.Error.toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return registrations == 1; }, 10000)); // the started window took the name
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(grab + ".panes"); }, 60000));
    QString panes = QString::fromUtf8(ZMTest::ReadFile(grab + ".panes"));
    EXPECT_TRUE(panes.startsWith("left\t" + QDir::cleanPath(folder))) << panes.toStdString();
    EXPECT_TRUE(panes.contains("\n\twanted.txt\n")) << panes.toStdString();

    // Without "one instance" too, the window the bus started is the one new
    // window: it shows the item itself and starts no other.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !connection.interface()->isServiceRegistered("org.freedesktop.FileManager1"); }, 30000));
    ZMTest::WriteFile(SettingsFilePath, "[General]\nRunOnce=0\n");
    QFile::remove(grab);
    QFile::remove(grab + ".panes");
    const QString other = ZMTest::NewTempFolder("asked");
    ZMTest::WriteFile(other + "again.txt", "a");
    const TBusCall again = CallFileManager(bus.Address(), "ShowItems", {FileUri(other + "again.txt")}, "id", 60000);
    ASSERT_TRUE(again.Finished);
    EXPECT_EQ(again.ExitCode, 0) << again.Error.toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return registrations == 2; }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(grab + ".panes"); }, 60000));
    panes = QString::fromUtf8(ZMTest::ReadFile(grab + ".panes"));
    EXPECT_TRUE(panes.startsWith("left\t" + QDir::cleanPath(other))) << panes.toStdString();
    EXPECT_TRUE(panes.contains("\n\tagain.txt\n")) << panes.toStdString();
}
