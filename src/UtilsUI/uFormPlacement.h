#pragma once
// Saving a window's normal placement under a section of its own (see
// TFormPlacement in Utils/uSettingsFiles.h).
#include <QString>

class QPoint;
class QRect;
class QWidget;
class TZMIniFile;

// The place is the window's outer corner (frame and title bar included), as
// PlaceWindow takes it back. Nothing is written for a window that was never
// created. screenDpi 0 = the DPI of the window's screen.
void SaveFormPlacement(const QString &section, QWidget *window, TZMIniFile *ini, int screenDpi = 0);

// Moves a top-level window so that it stands centred on another (kept inside
// that window's screen); nothing without another window.
void CenterOnWindow(QWidget *window, const QWidget *origin);

// The outer corner (frame and title bar included) of a top-level window in
// its normal state, maximized or not.
QPoint NormalFramePosition(const QWidget *window);

// Gives a top-level window the size and puts its outer corner at the point:
// a window placed at the desktop's corner keeps its title bar on the screen,
// where the window manager lets it be moved. A window not shown yet stands
// with its client area at the point until the window manager framed it,
// then with its frame.
void PlaceWindow(QWidget *window, const QRect &placed);
