#pragma once
// Saving a window's normal placement under a section of its own (see
// TFormPlacement in Utils/uSettingsFiles.h).
#include <QString>

class QWidget;
class TZMIniFile;

// Nothing is written for a window that was never created. screenDpi 0 = the
// DPI of the window's screen.
void SaveFormPlacement(const QString &section, QWidget *window, TZMIniFile *ini, int screenDpi = 0);

// Moves a top-level window so that it stands centred on another (kept inside
// that window's screen); nothing without another window.
void CenterOnWindow(QWidget *window, const QWidget *origin);
