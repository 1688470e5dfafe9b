/*
 * Gives the tool buttons that show the ExecuteShell action one shared menu, and each menu that
 * shows it a submenu of its own. Both kinds are emptied and filled again from the focused file
 * whenever they open. AttachOpenWithDropDowns has to run first: it names the menus popOpenWith and
 * menuOpenWith, and UpdateOpenWithDropDowns finds them by those names to show or hide them as the
 * focus moves between files and other items.
 */
#include "app/uOpenWithMenus.h"

#include "app/frmMainGui.h"
#include "Utils/libShellExecute.h"
#include "Utils/uAssocHandlers.h"
#include "UtilsUI/frmChooseApp.h"
#include "UtilsUI/uOpenWithMenu.h"
#include "frmLV/frmFrame2.h"
#include "lang/uLang.h"
#include "platform/uPosixFiles.h"

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QToolButton>

namespace {

// The focused pane's focused file, empty unless it is an existing file.
QString FocusedFile(TfrmMainGui *window)
{
    TFrame2 *pane = window->FrmLVFocused();
    const QString path = pane ? pane->QueryFocusedFilePath() : QString();
    return !path.isEmpty() && ZMPosix::IsRegularFile(path) ? path : QString();
}

} // namespace

void FillOpenWithMenu(QMenu *menu, TfrmMainGui *window)
{
    menu->clear();
    const QString file = FocusedFile(window);
    if (file.isEmpty())
        return;
    // An entry may be chosen after the window is gone; the guard is null then and the callback
    // yields an empty path.
    QPointer<TfrmMainGui> guard(window);
    // The file as it is when an entry is chosen: the focus may have moved, the file may have gone.
    AddOpenWithEntries(menu, OpenWithHandlers(file), file, [guard] { return guard ? FocusedFile(guard) : QString(); });
}

void UpdateOpenWithDropDowns(TfrmMainGui *window)
{
    QAction *open = window->Action(TActionId::ExecuteShell);
    // Before AttachOpenWithDropDowns has run there is no such menu, and the call changes nothing.
    auto *dropDown = window->findChild<QMenu *>(QStringLiteral("popOpenWith"), Qt::FindDirectChildrenOnly);
    if (!open || !dropDown)
        return;
    // Only an existing file has applications to open it with.
    const bool file = !FocusedFile(window).isEmpty();
    for (QObject *shown : open->associatedObjects()) {
        if (auto *button = qobject_cast<QToolButton *>(shown)) {
            // A button does not own its menu: the window does, so taking it off here keeps it for
            // the next file.
            button->setMenu(file ? dropDown : nullptr);
            button->setPopupMode(file ? QToolButton::MenuButtonPopup : QToolButton::DelayedPopup);
        } else if (auto *menu = qobject_cast<QMenu *>(shown)) {
            if (auto *sub = menu->findChild<QMenu *>(QStringLiteral("menuOpenWith"), Qt::FindDirectChildrenOnly))
                sub->menuAction()->setVisible(file);
        }
    }
}

void AttachOpenWithDropDowns(TfrmMainGui *window)
{
    QAction *open = window->Action(TActionId::ExecuteShell);
    if (!open)
        return;
    auto *dropDown = new QMenu(window);
    dropDown->setObjectName(QStringLiteral("popOpenWith"));
    QObject::connect(dropDown, &QMenu::aboutToShow, window, [dropDown, window] { FillOpenWithMenu(dropDown, window); });
    for (QObject *shown : open->associatedObjects()) {
        if (auto *button = qobject_cast<QToolButton *>(shown)) {
            button->setMenu(dropDown);
            button->setPopupMode(QToolButton::MenuButtonPopup);
        } else if (auto *menu = qobject_cast<QMenu *>(shown)) {
            auto *sub = new QMenu(ZMText("ZMCtxtOpenWith"), menu);
            sub->setObjectName(QStringLiteral("menuOpenWith"));
            QObject::connect(sub, &QMenu::aboutToShow, window, [sub, window] { FillOpenWithMenu(sub, window); });
            const QList<QAction *> entries = menu->actions();
            const qsizetype at = entries.indexOf(open);
            // The submenu goes right below the action. With the action last, say at 4 of 5
            // entries, 5 < 5 fails and the null position appends it.
            menu->insertMenu(at + 1 < entries.size() ? entries[at + 1] : nullptr, sub);
        }
    }
    UpdateOpenWithDropDowns(window);
}
