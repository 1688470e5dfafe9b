// The locked-file dialog's "Bring to front" and "Request close" on a real X
// server: a small process of our own holds the file and shows a window that
// carries its _NET_WM_PID; the test plays the window manager (it takes the
// root window's redirect, as one does) and sees what the dialog asks of it.
// Asked to close, it tells the window to close, and the process lets go.
#include "zmTestEnv.h"
#include "zmXvfb.h"

#include "fileops/FormLockingProcess.h"
#include "fileops/uFileOpTypes.h"
#include "lang/uLang.h"
#include "platform/uPathBytes.h"
#include "platform/uWindowControl.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

xcb_atom_t Atom(xcb_connection_t *c, const char *name)
{
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : XCB_ATOM_NONE;
    free(reply);
    return atom;
}

// The holder: opens the file, shows a window with its process id and
// WM_DELETE_WINDOW, and exits when the window is asked to close. Runs in a
// forked child: only xcb and POSIX calls, then _exit.
[[noreturn]] void RunHolder(const QByteArray &file, int readyFd)
{
    const int held = ::open(file.constData(), O_RDONLY);
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    if (held < 0 || xcb_connection_has_error(c))
        _exit(2);
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t window = xcb_generate_id(c);
    const uint32_t events = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 10, 10, 200, 100, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_EVENT_MASK, &events);
    const uint32_t pid = uint32_t(getpid());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, Atom(c, "_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
    const xcb_atom_t deleteWindow = Atom(c, "WM_DELETE_WINDOW");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, Atom(c, "WM_PROTOCOLS"), XCB_ATOM_ATOM, 32, 1,
                        &deleteWindow);
    xcb_map_window(c, window);
    xcb_flush(c);
    (void)!::write(readyFd, &window, sizeof window);
    while (xcb_generic_event_t *event = xcb_wait_for_event(c)) {
        const bool close = (event->response_type & 0x7F) == XCB_CLIENT_MESSAGE
                           && reinterpret_cast<xcb_client_message_event_t *>(event)->data.data32[0] == deleteWindow;
        free(event);
        if (close)
            _exit(0);
    }
    _exit(3);
}

// The window manager's side: the client messages that reach the root window.
class TFakeWindowManager
{
public:
    TFakeWindowManager()
    {
        FConnection = xcb_connect(nullptr, nullptr);
        FRoot = xcb_setup_roots_iterator(xcb_get_setup(FConnection)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_generic_error_t *error =
            xcb_request_check(FConnection, xcb_change_window_attributes_checked(FConnection, FRoot, XCB_CW_EVENT_MASK, &mask));
        FOk = !error;
        free(error);
    }
    ~TFakeWindowManager() { xcb_disconnect(FConnection); }

    bool Ok() const { return FOk; }

    // Waits for one client message of that type; its window, or 0.
    xcb_window_t WaitFor(const char *type)
    {
        const xcb_atom_t wanted = Atom(FConnection, type);
        xcb_window_t window = 0;
        EXPECT_TRUE(QTest::qWaitFor([&] {
            while (xcb_generic_event_t *event = xcb_poll_for_event(FConnection)) {
                if ((event->response_type & 0x7F) == XCB_CLIENT_MESSAGE) {
                    const auto *message = reinterpret_cast<xcb_client_message_event_t *>(event);
                    if (message->type == wanted)
                        window = message->window;
                }
                free(event);
            }
            return window != 0;
        }, 5000)) << "no " << type << " message within 5 s";
        return window;
    }

    // What a window manager does with a close request: WM_DELETE_WINDOW to the client.
    void AskToClose(xcb_window_t window)
    {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = Atom(FConnection, "WM_PROTOCOLS");
        event.data.data32[0] = Atom(FConnection, "WM_DELETE_WINDOW");
        xcb_send_event(FConnection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&event));
        xcb_flush(FConnection);
    }

private:
    xcb_connection_t *FConnection = nullptr;
    xcb_window_t FRoot = 0;
    bool FOk = false;
};

TEST(LockedFileWindows, BringToFrontAndRequestCloseGoToTheWindowManager)
{
    ZMTest::TXvfb server;
    if (!server.Running())
        GTEST_SKIP() << "Xvfb is not installed";
    TFakeWindowManager manager;
    ASSERT_TRUE(manager.Ok());
    const QString file = ZMTest::NewTempFolder(QStringLiteral("held")) + QStringLiteral("held.txt");
    ASSERT_TRUE(ZMTest::WriteFile(file, "x"));
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t holder = fork();
    if (holder == 0)
        RunHolder(ZMPathToBytes(file), ready[1]);
    ::close(ready[1]);
    xcb_window_t shown = 0;
    if (::read(ready[0], &shown, sizeof shown) != ssize_t(sizeof shown)) {
        int status = 0;
        waitpid(holder, &status, 0);
        FAIL() << "the holder ended early: " << WEXITSTATUS(status) << " display " << qgetenv("DISPLAY").constData();
    }
    ::close(ready[0]);
    EXPECT_EQ(ZMWindowControl::MainWindowOfProcess(holder), shown);
    EXPECT_EQ(ZMWindowControl::MainWindowOfProcess(getpid()), 0u); // this process shows none

    auto *dialog = new TfrmFileInUseDialog(file);
    dialog->open();
    ASSERT_FALSE(dialog->Holders().isEmpty());
    ASSERT_TRUE(dialog->BringToFrontButton()->isEnabled());
    ASSERT_TRUE(dialog->RequestCloseButton()->isEnabled());
    EXPECT_TRUE(dialog->BringToFrontButton()->toolTip().isEmpty());

    dialog->BringToFrontButton()->click();
    EXPECT_EQ(manager.WaitFor("_NET_ACTIVE_WINDOW"), shown);
    EXPECT_TRUE(dialog->isVisible()); // the dialog stays

    QSignalSpy finished(dialog, &QDialog::finished);
    dialog->RequestCloseButton()->click();
    EXPECT_EQ(manager.WaitFor("_NET_CLOSE_WINDOW"), shown);
    manager.AskToClose(shown);
    int status = 0;
    ASSERT_TRUE(QTest::qWaitFor([&] { return waitpid(holder, &status, WNOHANG) == holder; }, 5000));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_EQ(finished[0][0].toInt(), int(dmmrOK)) << "freed: the access is tried again";
}

// Without an X display nothing can be driven: both stay disabled and say why.
TEST(LockedFileWindows, WithoutADisplayBothStayDisabledAndSayWhy)
{
    const QByteArray display = qgetenv("DISPLAY");
    qunsetenv("DISPLAY");
    const QString file = ZMTest::NewTempFolder(QStringLiteral("held")) + QStringLiteral("held.txt");
    ASSERT_TRUE(ZMTest::WriteFile(file, "x"));
    const pid_t holder = fork();
    if (holder == 0) {
        const int fd = ::open(ZMPathToBytes(file).constData(), O_RDONLY);
        pause();
        _exit(fd >= 0 ? 0 : 1);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ProcessesHoldingFile(file).isEmpty(); }, 3000));
    EXPECT_FALSE(ZMWindowControl::Available());
    TfrmFileInUseDialog dialog(file);
    dialog.setAttribute(Qt::WA_DeleteOnClose, false);
    for (QPushButton *button : {dialog.BringToFrontButton(), dialog.RequestCloseButton()}) {
        EXPECT_FALSE(button->isEnabled());
        EXPECT_EQ(button->toolTip(), ZMText("ZMLockNoWindowControl"));
    }
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    if (!display.isEmpty())
        qputenv("DISPLAY", display);
}

} // namespace
