#include "UtilsUI/uWindowServices.h"

#include "UtilsUI/uTaskDialog.h"

#include "zmCaptionFlashWatch.h"
#include "zmXvfb.h"

#include <QDialog>
#include <QGuiApplication>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

#include <unistd.h>

TEST(WindowServices, FindsParentsAndTheMainWindowOfThisProcess)
{
    QWidget top;
    QWidget *middle = new QWidget(&top);
    QWidget *inner = new QWidget(middle);
    EXPECT_EQ(GetTopLevelParentWindow(&top), nullptr);
    EXPECT_EQ(GetTopLevelParentWindow(inner), &top);

    EXPECT_EQ(FindProcessMainWindow(::getpid()), nullptr) << "hidden windows do not count";
    EXPECT_FALSE(ActivateProcessMainWindow(::getpid()));
    top.show();
    EXPECT_EQ(FindProcessMainWindow(::getpid()), &top);
    EXPECT_EQ(FindProcessMainWindow(::getppid()), nullptr);
    top.showMinimized();
    EXPECT_TRUE(ActivateProcessMainWindow(::getpid()));
    EXPECT_FALSE(top.isMinimized());
}

// A window of its own raised with the window it was started from stays no
// transient of it (a window manager would minimise it with that window); a
// question over a window kept on top is kept on top too, one over an ordinary
// window is not. (How the raising looks under a window manager is tested on X.)
TEST(WindowServices, WindowsAndQuestionsStayAboveTheirOwners)
{
    QWidget main;
    main.show();
    auto *dialog = new QDialog(&main);
    dialog->show();
    for (QWidget *origin : {static_cast<QWidget *>(&main), static_cast<QWidget *>(dialog)}) {
        QWidget progress(nullptr, Qt::Window);
        RaiseWithOwner(&progress, origin);
        progress.show();
        ASSERT_TRUE(progress.windowHandle());
        EXPECT_EQ(progress.windowHandle()->transientParent(), nullptr);
    }

    for (const bool onTop : {true, false}) {
        QWidget owner(nullptr, Qt::Window);
        owner.setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
        owner.show();
        TTaskDialog question;
        question.BodyText = QStringLiteral("?");
        TTaskDialogOptions options;
        options.Parent = &owner;
        TZMTaskDialogForm form(question, options);
        EXPECT_EQ(form.windowFlags().testFlag(Qt::WindowStaysOnTopHint), onTop);
    }
}

namespace {

// What windows ask the window manager for their state (_NET_WM_STATE
// requests sent to the root window), seen from a connection of its own.
class TWindowStateRequests
{
public:
    TWindowStateRequests()
        : FConnection(xcb_connect(nullptr, nullptr))
    {
        if (xcb_connection_has_error(FConnection))
            return;
        FRoot = xcb_setup_roots_iterator(xcb_get_setup(FConnection)).data->root;
        // Such requests are sent to the root for the clients that watch its structure.
        const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(FConnection, FRoot, XCB_CW_EVENT_MASK, &mask);
        FStateAtom = Atom("_NET_WM_STATE");
        FAttentionAtom = Atom("_NET_WM_STATE_DEMANDS_ATTENTION");
        xcb_flush(FConnection);
    }
    ~TWindowStateRequests() { xcb_disconnect(FConnection); }

    // Whether the window asked to be marked as demanding attention since the last call.
    bool AttentionAskedFor(WId window)
    {
        bool asked = false;
        while (xcb_generic_event_t *event = xcb_poll_for_event(FConnection)) {
            if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                const auto *message = reinterpret_cast<xcb_client_message_event_t *>(event);
                const uint32_t *data = message->data.data32;
                asked |= message->window == window && message->type == FStateAtom && data[0] == 1
                         && (data[1] == FAttentionAtom || data[2] == FAttentionAtom);
            }
            std::free(event);
        }
        return asked;
    }

private:
    xcb_atom_t Atom(const char *name)
    {
        xcb_intern_atom_reply_t *reply =
            xcb_intern_atom_reply(FConnection, xcb_intern_atom(FConnection, 0, uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t atom = reply ? reply->atom : XCB_ATOM_NONE;
        std::free(reply);
        return atom;
    }

    xcb_connection_t *FConnection;
    xcb_window_t FRoot = 0;
    xcb_atom_t FStateAtom = XCB_ATOM_NONE, FAttentionAtom = XCB_ATOM_NONE;
};

} // namespace

// On X: the window the user is in flashes its caption itself, count times, a
// strip in the selection colour across its top that is gone afterwards;
// another window asks the window manager to mark it as wanting attention and
// shows no strip.
TEST(WindowServicesOnX, ACaptionFlashIsSeenOnTheActiveWindowAndAskedForOnAnother)
{
    if (!ZMTest::RunCurrentTestOnX())
        return;
    TWindowStateRequests requests;
    QWidget active, other;
    for (QWidget *window : {&other, &active}) {
        window->resize(300, 200);
        window->show();
    }
    active.activateWindow(); // what a window manager does for a new window (this server has none)
    ASSERT_TRUE(QTest::qWaitForWindowActive(&active));
    ZMTest::TCaptionFlashWatch activeFlashes(&active), otherFlashes(&other);
    requests.AttentionAskedFor(active.winId());

    FlashWindowCaption(&active, 2);
    EXPECT_TRUE(QTest::qWaitFor([&] { return activeFlashes.Shown == 2 && !active.findChild<QWidget *>(CaptionFlashName()); },
                                ZMTest::TimeLimit(10000)))
        << "flashes seen: " << activeFlashes.Shown;
    EXPECT_EQ(activeFlashes.Place.topLeft(), QPoint(0, 0));
    EXPECT_EQ(activeFlashes.Place.width(), active.width());
    EXPECT_GE(activeFlashes.Place.height(), 4);
    EXPECT_EQ(activeFlashes.Colour, active.palette().color(QPalette::Highlight));
    EXPECT_FALSE(requests.AttentionAskedFor(active.winId()));

    FlashWindowCaption(&other, 2);
    EXPECT_TRUE(QTest::qWaitFor([&] { return requests.AttentionAskedFor(other.winId()); }, ZMTest::TimeLimit(10000)));
    EXPECT_EQ(otherFlashes.Shown, 0);
    EXPECT_TRUE(active.isActiveWindow());
}
