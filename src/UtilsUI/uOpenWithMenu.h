#pragma once
// "Open with" as menu items and buttons, over the process's open-with cache
// (Utils/uAssocHandlers.h): the applications for a file's type, the desktop's
// choice first and bold, each starting its program with the file.
//
// Thread rules: OpenWithHandlers may run on a worker thread; the rest on the
// UI thread.
#include "Utils/uAssocHandlers.h"

#include <QString>

class QAction;
class QMenu;
class QObject;

// The applications for the file's type; never null.
TAssocHandlerList OpenWithHandlers(const QString &path);
// An action showing the application (icon, name) that starts it with the file.
QAction *NewOpenWithAction(const TAssocHandler &handler, const QString &path, QObject *parent);
// Empties the menu and fills it with the file's applications, then
// "Choose..." for any other installed one.
void FillOpenWithMenu(QMenu *menu, const QString &path);
