#pragma once
// Window services: the outermost parent of a window, drawing attention to a
// window, and finding and raising a process's main window. Only this
// process's own windows can be found: the display server does not let one
// client pick another client's windows (and Wayland has no such notion).
#include <QString>
#include <QtGlobal>

class QWidget;

// Draws the user's attention to the window count times, 100 ms per step: on
// the active window a strip across its top lights up and goes out in turn
// (the window manager shows no sign for the window that has the focus);
// another window asks the window manager to mark it as wanting attention.
void FlashWindowCaption(QWidget *window, int count);
// The object name of that strip while it flashes.
QString CaptionFlashName();
// A window of its own (a progress window, no parent widget) comes up over
// the window it belongs to each time that one is activated, so a click there
// does not bury it. It is no transient of that window: it keeps its own
// taskbar entry and stays on the screen when that window is minimised. A
// dialog that merely asked for it on its way out hands the place to its own
// owner.
void RaiseWithOwner(QWidget *window, QWidget *owner);
// A question asked by a window that stays on top stays on top too, else the
// window it asks for would cover it. Call it before the question shows.
void StayOnTopWithOwner(QWidget *question);
// The outermost ancestor; nullptr for a window without a parent.
QWidget *GetTopLevelParentWindow(QWidget *window);
// The first visible top-level window without an owner of the process;
// nullptr when it has none (or is not this process).
QWidget *FindProcessMainWindow(qint64 pid);
// Shows the window (restored when minimised), raises it and asks the window
// manager to activate it; true when the window is shown. Whether it became
// active arrives later as an activation event.
bool BringWindowToFront(QWidget *window);
bool ActivateProcessMainWindow(qint64 pid);
// Brings the window to the front with the token a launcher gave another start
// (the startup id on X11, the xdg-activation token on Wayland), so the window
// manager grants the focus it would have given that start.
bool BringWindowToFront(QWidget *window, const QString &activationToken);
