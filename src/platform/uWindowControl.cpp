/*
 * Finds, names, activates and closes X11 windows by speaking to the X server through xcb. Most
 * functions open a TDisplay for the length of one call, look up atoms and properties through it,
 * and either read the answer or send a client message to the root window for the window manager to
 * act on. Without a usable display they return zero, empty or false. Event masks and unsent
 * requests belong to a connection, so the functions dealing with those use the one Qt holds.
 */
#include "platform/uWindowControl.h"

#include <QGuiApplication>
#include <QList>
#include <QWindow>
#include <QtGlobal>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

namespace {

// xcb hands out replies and errors as malloc'd blocks that the caller must release, hence free as
// the deleter. A null reply, meaning the request failed, is held without harm and tests as false.
template <typename T>
using TReply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T>
TReply<T> Reply(T *reply)
{
    return TReply<T>(reply, &std::free);
}

// The application's own connection to the X server, where it has one.
xcb_connection_t *ApplicationConnection()
{
    const auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// One short connection to the display and its first screen's root window.
class TDisplay
{
public:
    // A failed connection or a server without screens leaves FRoot at XCB_WINDOW_NONE, which is
    // what Ok() tests. Callers check that before they send anything.
    TDisplay()
    {
        FConnection = xcb_connect(nullptr, nullptr);
        if (FConnection && xcb_connection_has_error(FConnection) == 0)
            if (const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(FConnection)).data)
                FRoot = screen->root;
    }
    ~TDisplay()
    {
        // xcb_connect returns an object even when connecting failed, and that one has to be
        // released through xcb_disconnect as well.
        if (FConnection)
            xcb_disconnect(FConnection);
    }
    // A copy would disconnect the same connection a second time.
    TDisplay(const TDisplay &) = delete;
    TDisplay &operator=(const TDisplay &) = delete;

    bool Ok() const { return FRoot != XCB_WINDOW_NONE; }
    xcb_connection_t *Connection() const { return FConnection; }
    xcb_window_t Root() const { return FRoot; }

    xcb_atom_t Atom(const char *name) const
    {
        // The 0 asks the server to create the atom when it does not exist yet, so XCB_ATOM_NONE
        // means that the request itself failed. Each lookup waits for a round trip to the server.
        const auto reply = Reply(xcb_intern_atom_reply(
            FConnection, xcb_intern_atom(FConnection, 0, uint16_t(std::strlen(name)), name), nullptr));
        return reply ? reply->atom : XCB_ATOM_NONE;
    }

    // A property of 32-bit items (windows, cardinals); empty when absent.
    QList<quint32> Property32(xcb_window_t window, xcb_atom_t property, xcb_atom_t type) const
    {
        QList<quint32> values;
        // The length limit counts 32-bit units, so at most 4096 items are read and a longer list
        // is cut there. A property of another type comes back without a value and so gives an
        // empty list.
        const auto reply = Reply(xcb_get_property_reply(
            FConnection, xcb_get_property(FConnection, 0, window, property, type, 0, 4096), nullptr));
        if (!reply || reply->format != 32)
            return values;
        const auto *data = static_cast<const quint32 *>(xcb_get_property_value(reply.get()));
        // The value length is in bytes: 12 bytes are 3 items.
        const int count = xcb_get_property_value_length(reply.get()) / 4;
        for (int i = 0; i < count; ++i)
            values << data[i];
        return values;
    }

    QList<quint32> RootChildren() const
    {
        QList<quint32> children;
        const auto reply = Reply(xcb_query_tree_reply(FConnection, xcb_query_tree(FConnection, FRoot), nullptr));
        if (!reply)
            return children;
        const xcb_window_t *list = xcb_query_tree_children(reply.get());
        for (int i = 0; i < xcb_query_tree_children_length(reply.get()); ++i)
            children << list[i];
        return children;
    }

    // The message the window manager listens for on the root window (EWMH).
    bool SendToWindowManager(xcb_window_t window, const char *type, quint32 data0, quint32 data1 = 0)
    {
        const xcb_atom_t atom = Atom(type);
        if (atom == XCB_ATOM_NONE || window == XCB_WINDOW_NONE)
            return false;
        // The event names the window it concerns but is sent to the root, where the substructure
        // masks select the window manager as its receiver. The order of data0 and data1 depends on
        // the message type.
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = atom;
        event.data.data32[0] = data0;
        event.data.data32[1] = data1;
        const auto cookie = xcb_send_event_checked(
            FConnection, 0, FRoot, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
            reinterpret_cast<const char *>(&event));
        // Waits until the server has processed the request. True means that the server accepted
        // the event, not that a window manager acted on it.
        const auto error = Reply(xcb_request_check(FConnection, cookie));
        return !error;
    }

private:
    xcb_connection_t *FConnection = nullptr;
    xcb_window_t FRoot = XCB_WINDOW_NONE;
};

// Source indication of EWMH messages: 2 = a pager or taskbar, which is what
// a file manager asking on the user's behalf is (applications get their
// requests doubted by focus-stealing prevention).
constexpr quint32 KSourceApplication = 1;
constexpr quint32 KSourcePager = 2;

} // namespace

namespace ZMWindowControl {

bool Available()
{
    // The Wayland test comes first, so no X connection is attempted in such a session.
    return qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") && TDisplay().Ok();
}

quint32 MainWindowOfProcess(qint64 pid)
{
    TDisplay display;
    if (!display.Ok() || pid <= 0)
        return 0;
    const xcb_atom_t pidAtom = display.Atom("_NET_WM_PID");
    QList<quint32> candidates = display.Property32(display.Root(), display.Atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW);
    if (candidates.isEmpty())
        candidates = display.RootChildren(); // no window manager keeps a list
    // A window without _NET_WM_PID, or one closed since the list was read, gives an empty owner
    // and is passed over.
    for (const quint32 window : std::as_const(candidates)) {
        const QList<quint32> owner = display.Property32(window, pidAtom, XCB_ATOM_CARDINAL);
        if (!owner.isEmpty() && qint64(owner.first()) == pid)
            return window;
    }
    return 0;
}

QString WindowTitle(quint32 window)
{
    TDisplay display;
    if (!display.Ok() || window == 0)
        return {};
    const auto text = [&](xcb_atom_t property, xcb_atom_t type) {
        // The limit of 1024 units allows 4096 bytes of title; the rest is cut off. An absent
        // property or a wrong type gives an empty array, which leads to the next source.
        const auto reply = Reply(xcb_get_property_reply(
            display.Connection(), xcb_get_property(display.Connection(), 0, window, property, type, 0, 1024), nullptr));
        if (!reply || reply->format != 8)
            return QByteArray();
        return QByteArray(static_cast<const char *>(xcb_get_property_value(reply.get())),
                          xcb_get_property_value_length(reply.get()));
    };
    const QByteArray utf8 = text(display.Atom("_NET_WM_NAME"), display.Atom("UTF8_STRING"));
    if (!utf8.isEmpty())
        return QString::fromUtf8(utf8);
    // The X11 STRING type is Latin-1 text, so decoding it as UTF-8 would spoil accented letters.
    return QString::fromLatin1(text(XCB_ATOM_WM_NAME, XCB_ATOM_STRING));
}

bool Activate(quint32 window)
{
    TDisplay display;
    return display.Ok() && display.SendToWindowManager(window, "_NET_ACTIVE_WINDOW", KSourcePager, XCB_CURRENT_TIME);
}

bool ActivateForStartup(quint32 window, const QString &startupId)
{
    // The last "_TIME" is taken, as the text before it may hold the same letters.
    // "host-12_TIME4567" gives 4567; a missing marker, or a tail that is no 32-bit number, leaves
    // numeric false and sends XCB_CURRENT_TIME instead.
    const qsizetype at = startupId.lastIndexOf(QLatin1String("_TIME"));
    bool numeric = false;
    const quint32 time = at < 0 ? 0 : startupId.mid(at + 5).toUInt(&numeric);
    TDisplay display;
    return display.Ok()
           && display.SendToWindowManager(window, "_NET_ACTIVE_WINDOW", KSourceApplication,
                                          numeric ? time : XCB_CURRENT_TIME);
}

namespace {
// The window manager's active window, when it keeps one (the root's
// property exists); nothing otherwise.
std::optional<quint32> ActiveWindowOfManager(const TDisplay &display)
{
    // A property holding 0 is still a value: a manager is there but no window is active. Callers
    // rely on telling that from nothing, which sends them to the keyboard focus.
    const QList<quint32> active = display.Property32(display.Root(), display.Atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
    if (active.isEmpty())
        return std::nullopt;
    return active.first();
}
} // namespace

quint32 ForegroundWindow()
{
    TDisplay display;
    if (!display.Ok())
        return 0;
    if (const std::optional<quint32> active = ActiveWindowOfManager(display))
        return *active;
    const auto focus = Reply(xcb_get_input_focus_reply(display.Connection(), xcb_get_input_focus(display.Connection()), nullptr));
    // None and PointerRoot (1) name no window.
    return focus && focus->focus > 1 ? focus->focus : 0;
}

bool GiveForegroundTo(quint32 window)
{
    // What this application asked of the X server so far (a window embedded,
    // say) comes first: the focus set after it is not undone by it.
    if (const auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr)
        xcb_flush(x11->connection());
    TDisplay display;
    if (!display.Ok() || window == 0)
        return false;
    // Only the presence of a value counts here, so a manager with no active window is still the
    // one asked.
    if (ActiveWindowOfManager(display))
        return display.SendToWindowManager(window, "_NET_ACTIVE_WINDOW", KSourcePager, XCB_CURRENT_TIME);
    // Without a manager the focus is set directly. The server reports an error when the window is
    // gone or not viewable, and should it be hidden later, the focus passes to its parent.
    const auto error = Reply(xcb_request_check(
        display.Connection(),
        xcb_set_input_focus_checked(display.Connection(), XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME)));
    return !error;
}

bool RequestClose(quint32 window)
{
    TDisplay display;
    // _NET_CLOSE_WINDOW carries the timestamp first and the source second, the reverse of
    // _NET_ACTIVE_WINDOW.
    return display.Ok() && display.SendToWindowManager(window, "_NET_CLOSE_WINDOW", XCB_CURRENT_TIME, KSourcePager);
}

bool PassKeysToParent(QWindow *window)
{
    // Event masks are per connection: it is the application's own one that
    // must stop asking for the keys.
    xcb_connection_t *connection = ApplicationConnection();
    // The handle is tested before winId() is called, because winId() would create a native window
    // where there is none yet.
    if (!connection || !window || !window->handle())
        return false;
    const auto id = xcb_window_t(window->winId());
    const auto attributes = Reply(xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, id), nullptr));
    if (!attributes)
        return false;
    // Setting the event mask replaces it whole, so the present one is read first and only the two
    // key bits are cleared: 0x8003 becomes 0x8000. Losing the others would stop events such as
    // exposure from reaching Qt. Key events nobody selects on this window travel up to its parent.
    const uint32_t mask = attributes->your_event_mask & ~uint32_t(XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE);
    const auto error = Reply(xcb_request_check(connection, xcb_change_window_attributes_checked(connection, id, XCB_CW_EVENT_MASK, &mask)));
    return !error;
}

void SendPendingRequests()
{
    // The offscreen platform answers as X11 too, without a connection.
    if (xcb_connection_t *connection = ApplicationConnection())
        xcb_flush(connection);
}

} // namespace ZMWindowControl
