#pragma once
// Saving a window's normal placement under a section of its own (see
// TFormPlacement in Utils/uSettingsFiles.h).
#include <QPoint>
#include <QSize>
#include <QString>

class QWidget;
class TZMIniFile;

// A saved place is the corner of the window's frame, as on every desktop a
// user moves windows by: a window manager decorates the client area, so a
// client put at the screen's corner would have its title bar pushed off the
// screen, out of the user's reach.

// Sizes the window's client area and puts its frame's corner at the place
// given (the window manager is asked to place the frame, not the client);
// maximised when asked.
void PlaceWindow(QWidget *window, QPoint frameCorner, QSize clientSize, bool maximized);

// Where the corner of the window's frame stands in its normal (not maximised)
// placement.
QPoint NormalFrameCorner(const QWidget *window);

// Nothing is written for a window that was never created. screenDpi 0 = the
// DPI of the window's screen.
void SaveFormPlacement(const QString &section, QWidget *window, TZMIniFile *ini, int screenDpi = 0);

// Moves a top-level window so that it stands centred on another (kept inside
// that window's screen); nothing without another window.
void CenterOnWindow(QWidget *window, const QWidget *origin);
