#pragma once
// "Open with": the applications the desktop offers for a file, as menu items
// or buttons that start one of them with the file.
//
// Thread rules: OpenWithHandlers reads the desktop's files and may run on a
// worker thread; the rest on the UI thread.
#include "platform/uXdgApps.h"

#include <QList>
#include <QString>

class QAction;
class QMenu;
class QObject;

// The applications for the file's type (and the types it derives from), the
// desktop's choice first.
QList<TZMDesktopEntry> OpenWithHandlers(const QString &path);
// Starts the application with the file, in the file's folder, without a shell.
bool StartOpenWithHandler(const TZMDesktopEntry &entry, const QString &path);
// An action showing the application (icon, name) that starts it with the file.
QAction *NewOpenWithAction(const TZMDesktopEntry &entry, const QString &path, QObject *parent);
// Empties the menu and fills it with the file's applications; disabled when there is none.
void FillOpenWithMenu(QMenu *menu, const QString &path);
