/*
 * Builds the actions that start an application with a file and puts them in a menu or tool bar.
 * OpenWithHandlers looks the applications up by MIME type, and AddOpenWithEntries sorts them and
 * has NewOpenWithAction make an action for each. The file is settled only at the click, by
 * FileNow. Actions added to a menu or bar have it as their parent, so they live no longer than it
 * does.
 */
#include "UtilsUI/uOpenWithMenu.h"

#include "Utils/libShellExecute.h"
#include "UtilsUI/frmChooseApp.h"
#include "lang/uLang.h"

#include <QAction>
#include <QCollator>
#include <QIcon>
#include <QMenu>
#include <QPointer>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>

namespace {

// The path given at filling time counts only without a callback; a callback's empty answer is kept
// and starts nothing.
QString FileNow(const TOpenWithFile &fileAtClick, const QString &path) { return fileAtClick ? fileAtClick() : path; }

QAction *NewSeparator(QWidget *target)
{
    auto *separator = new QAction(target);
    separator->setSeparator(true);
    return separator;
}

// The default application first, the others by their names as the user's
// language sorts them.
QList<TAssocHandler> InOfferedOrder(const QList<TAssocHandler> &handlers)
{
    QList<TAssocHandler> ordered = handlers;
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseSensitive);
    // Names decide only where the default flag doesn't, and equal names keep the order they came
    // in: B, A, C with C the default gives C, A, B.
    std::stable_sort(ordered.begin(), ordered.end(), [&collator](const TAssocHandler &a, const TAssocHandler &b) {
        if (a.IsDefault != b.IsDefault)
            return a.IsDefault;
        return collator.compare(a.Name, b.Name) < 0;
    });
    return ordered;
}

} // namespace

TAssocHandlerList OpenWithHandlers(const QString &path)
{
    if (path.isEmpty())
        return std::make_shared<const QList<TAssocHandler>>();
    return TAssocHandlerManager::Instance().HandlersFor(TAssocHandlerManager::MimeTypeOfFile(path));
}

QAction *NewOpenWithAction(const TAssocHandler &handler, const QString &path, QObject *parent, TOpenWithFile fileAtClick)
{
    auto *action = new QAction(DesktopEntryIcon(handler.Icon), handler.Name, parent);
    action->setToolTip(handler.Program.isEmpty() ? handler.Name : handler.Name + QStringLiteral(" - ") + handler.Program);
    if (handler.IsDefault) {
        QFont bold = action->font();
        bold.setBold(true);
        action->setFont(bold);
    }
    // The id is copied because handler may refer to the sorted list, which is gone when
    // AddOpenWithEntries returns.
    QObject::connect(action, &QAction::triggered, action, [action, id = handler.DesktopId, path, fileAtClick] {
        const QString file = FileNow(fileAtClick, path);
        if (!file.isEmpty())
            ReportShellExecuteError(qobject_cast<QWidget *>(action->parent()), TAssocHandlerManager::InvokeHandler(id, {file}));
    });
    return action;
}

void AddOpenWithEntries(QWidget *target, const TAssocHandlerList &handlers, const QString &path, TOpenWithFile fileAtClick)
{
    auto *label = new QAction(ZMText("ZMOpenWithMenu"), target);
    label->setEnabled(false);
    target->addAction(label);
    const QList<TAssocHandler> ordered = InOfferedOrder(handlers ? *handlers : QList<TAssocHandler>());
    for (const TAssocHandler &handler : ordered) {
        target->addAction(NewOpenWithAction(handler, path, target, fileAtClick));
        // A lone default gets no separator of its own, or two would stand in a row with the one
        // after the loop.
        if (handler.IsDefault && ordered.size() > 1)
            target->addAction(NewSeparator(target));
    }
    target->addAction(NewSeparator(target));
    // The style's own picture: one of the icon theme would load the image
    // plug-ins while a text viewer starts.
    auto *more = new QAction(target->style()->standardIcon(QStyle::SP_DialogOpenButton), ZMText("ZMDriveMoreFav"), target);
    QPointer<QWidget> owner(target);
    // owner is tested after the callback has run, in case that destroyed the target.
    QObject::connect(more, &QAction::triggered, target, [owner, path, fileAtClick] {
        const QString file = FileNow(fileAtClick, path);
        if (owner && !file.isEmpty())
            TfrmChooseApp::ShowForFile(owner->window(), file);
    });
    target->addAction(more);
    // On a bar of icons its picture stands above its caption, so that it is
    // told from the applications' own buttons.
    if (auto *bar = qobject_cast<QToolBar *>(target))
        if (auto *button = qobject_cast<QToolButton *>(bar->widgetForAction(more)))
            button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
}

void FillOpenWithMenu(QMenu *menu, const QString &path)
{
    // clear() deletes the actions the menu owns, so refilling does not pile them up.
    menu->clear();
    AddOpenWithEntries(menu, OpenWithHandlers(path), path);
}
