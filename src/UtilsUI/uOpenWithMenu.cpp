#include "UtilsUI/uOpenWithMenu.h"

#include "Utils/libShellExecute.h"
#include "UtilsUI/frmChooseApp.h"
#include "lang/uLang.h"

#include <QAction>
#include <QIcon>
#include <QMenu>

TAssocHandlerList OpenWithHandlers(const QString &path)
{
    if (path.isEmpty())
        return std::make_shared<const QList<TAssocHandler>>();
    return TAssocHandlerManager::Instance().HandlersFor(TAssocHandlerManager::MimeTypeOfFile(path));
}

QAction *NewOpenWithAction(const TAssocHandler &handler, const QString &path, QObject *parent)
{
    auto *action = new QAction(DesktopEntryIcon(handler.Icon), handler.Name, parent);
    action->setToolTip(handler.Program.isEmpty() ? handler.Name : handler.Name + QStringLiteral(" - ") + handler.Program);
    if (handler.IsDefault) {
        QFont bold = action->font();
        bold.setBold(true);
        action->setFont(bold);
    }
    QObject::connect(action, &QAction::triggered, action, [action, id = handler.DesktopId, path] {
        ReportShellExecuteError(qobject_cast<QWidget *>(action->parent()),
                                TAssocHandlerManager::InvokeHandler(id, {path}));
    });
    return action;
}

void FillOpenWithMenu(QMenu *menu, const QString &path)
{
    menu->clear();
    for (const TAssocHandler &handler : *OpenWithHandlers(path))
        menu->addAction(NewOpenWithAction(handler, path, menu));
    menu->addSeparator();
    QObject::connect(menu->addAction(ZMText("ZMDriveMoreFav")), &QAction::triggered, menu,
                     [menu, path] { TfrmChooseApp::ShowForFile(menu->window(), path); });
}
