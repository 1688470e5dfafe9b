#pragma once
// Windows of other programs as the desktop's window manager knows them: on an
// X11 display, a process's top-level window is found by its _NET_WM_PID and
// the window manager is asked to activate or close it (EWMH client messages
// _NET_ACTIVE_WINDOW and _NET_CLOSE_WINDOW). Without an X11 display (a Wayland
// session, no display at all) nothing is found and nothing can be asked.
//
// Thread rules: any thread, and every call opens its own short connection to
// the display named by $DISPLAY; except the last two, which use the
// application's own connection on the UI thread.
#include <QString>

class QWindow;
#include <QtGlobal>

namespace ZMWindowControl {

// Whether every program's windows can be found: an X11 display is reached
// and this is no Wayland session (whose own windows X11 does not see; those
// of X11 programs there are still found).
bool Available();
// The process's first top-level window: among the window manager's clients
// (_NET_CLIENT_LIST), or, without one, among the root's children. 0: none.
quint32 MainWindowOfProcess(qint64 pid);
// The window's title (_NET_WM_NAME, else WM_NAME); empty when it has none
// or cannot be read.
QString WindowTitle(quint32 window);
// Asks the window manager to bring the window to the front (restoring it when minimised).
bool Activate(quint32 window);
// Asks, as the application itself, for one of its own windows to become
// active at the user time a launcher's startup id carries ("..._TIME<n>"), so
// a window manager with focus-stealing prevention treats it as that start's.
bool ActivateForStartup(quint32 window, const QString &startupId);
// The window the user works in now: the window manager's active window
// (_NET_ACTIVE_WINDOW), or, where no window manager keeps one, the window
// holding the keyboard focus. 0: none, or no X11 display.
quint32 ForegroundWindow();
// Makes that window the one the user works in again: asked of the window
// manager where it keeps an active window, else the keyboard focus is set on
// it. False when it cannot be asked (no X11, no such window).
bool GiveForegroundTo(quint32 window);
// Asks the window manager to close the window, as its close button would.
bool RequestClose(quint32 window);
// Stops this application's window from taking key presses: over it, they go
// to the window it is embedded in (an X11 window inside another program's).
// UI thread; false without X11.
bool PassKeysToParent(QWindow *window);
// Sends the requests the application's own connection holds to the display
// server now (Qt sends them when its event loop next waits), so that the
// server works on them while this thread goes on. UI thread; nothing to do
// without X11.
void SendPendingRequests();

} // namespace ZMWindowControl
