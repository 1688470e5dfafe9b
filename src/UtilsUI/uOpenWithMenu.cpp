#include "UtilsUI/uOpenWithMenu.h"


#include <QAction>
#include <QFileInfo>
#include <QIcon>
#include <QMenu>
#include <QMimeDatabase>
#include <QProcess>

QList<TZMDesktopEntry> OpenWithHandlers(const QString &path)
{
    if (path.isEmpty())
        return {};
    return ZMXdgApps::ApplicationsFor(QMimeDatabase().mimeTypeForFile(path).name());
}

bool StartOpenWithHandler(const TZMDesktopEntry &entry, const QString &path)
{
    const QStringList arguments = ZMXdgApps::ExecArguments(entry, {path});
    return !arguments.isEmpty()
           && QProcess::startDetached(arguments.first(), arguments.mid(1), QFileInfo(path).absolutePath());
}

QAction *NewOpenWithAction(const TZMDesktopEntry &entry, const QString &path, QObject *parent)
{
    auto *action = new QAction(QIcon::fromTheme(entry.Icon), entry.Name, parent);
    action->setToolTip(entry.Comment.isEmpty() ? entry.Name : entry.Name + QStringLiteral(" - ") + entry.Comment);
    QObject::connect(action, &QAction::triggered, action, [entry, path] { StartOpenWithHandler(entry, path); });
    return action;
}

void FillOpenWithMenu(QMenu *menu, const QString &path)
{
    menu->clear();
    for (const TZMDesktopEntry &entry : OpenWithHandlers(path))
        menu->addAction(NewOpenWithAction(entry, path, menu));
    menu->setEnabled(!menu->isEmpty());
}
