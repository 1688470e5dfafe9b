#pragma once
// "Open with" as menu items and buttons, over the process's open-with cache
// (Utils/uAssocHandlers.h): the applications for a file's type, the desktop's
// choice first and bold, each starting its program with the file.
//
// Thread rules: OpenWithHandlers may run on a worker thread; the rest on the
// UI thread.
#include "Utils/uAssocHandlers.h"

#include <QString>

#include <functional>

class QAction;
class QMenu;
class QObject;
class QWidget;

// The applications for the file's type; never null.
TAssocHandlerList OpenWithHandlers(const QString &path);
// The file an entry runs on, asked when it is chosen (the focus may have
// moved since the list was filled); empty runs nothing.
using TOpenWithFile = std::function<QString()>;
// An action showing the application (icon, name) that starts it with the file.
QAction *NewOpenWithAction(const TAssocHandler &handler, const QString &path, QObject *parent,
                           TOpenWithFile fileAtClick = {});
// Adds the entries of an "Open with" list to a menu or a bar, the same
// everywhere: the "Open with" label, the default application (bold) and a
// separator, the others by name, a separator and "More..." to choose any
// other installed application.
void AddOpenWithEntries(QWidget *target, const TAssocHandlerList &handlers, const QString &path,
                        TOpenWithFile fileAtClick = {});
// Empties the menu and fills it with the file's entries.
void FillOpenWithMenu(QMenu *menu, const QString &path);
