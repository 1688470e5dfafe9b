/*
 * Collects shell items in one shared manager and hands them to a new menu host for each menu
 * shown. The host reports back through a closure, which stores the result, runs the callback and
 * then empties the manager. A serial number ties each closure to its menu, so the end of an older
 * menu leaves a newer one's state alone.
 */
#include "frmLV/clsContextMenuManager.h"

#include "frmLV/clsShellContextMenu.h"
#include "platform/ShellFolder.h"
#include "Utils/uPIDL.h"

#include <QWidget>

namespace {
QPointer<TShellCtxtMenuManager> &TheManager()
{
    // Turns null when the manager's owner deletes it, so the next GetShellCtxtMenuManager call
    // creates a fresh one.
    static QPointer<TShellCtxtMenuManager> manager;
    return manager;
}
} // namespace

TShellCtxtMenuManager *GetShellCtxtMenuManager(QObject *owner, QWidget *parentWindow)
{
    if (!TheManager())
        TheManager() = new TShellCtxtMenuManager(owner);
    TheManager()->ParentWindow = parentWindow;
    return TheManager();
}

TShellCtxtMenuManager::TShellCtxtMenuManager(QObject *owner) : QObject(owner)
{
    Q_ASSERT_X(!TheManager(), "TShellCtxtMenuManager", "Cannot create multiple ShellCtxtManager");
}

TShellCtxtMenuManager::~TShellCtxtMenuManager() = default;

void TShellCtxtMenuManager::Clear()
{
    FLastResult = ZMCtxtCmdNone;
    StringsToAdd = {};
    NoRenameInMenu = false;
    NewShortcutByOwner = false;
    FPidlArray.clear();
}

void TShellCtxtMenuManager::AddFullPidl(const ItemIdList &list) { FPidlArray << list; }

void TShellCtxtMenuManager::AddFullPath(const QString &path)
{
    const ItemIdList list = AbsoluteListOfPath(path, true);
    if (!list.IsNone())
        FPidlArray << list;
}

void TShellCtxtMenuManager::AddCSIDL(int csidl)
{
    const ItemIdList list = GetSpecialFolderPIDL(csidl);
    if (!list.IsNone())
        FPidlArray << list;
}

void TShellCtxtMenuManager::AddRequest(const TZMContextMenuRequest &request)
{
    for (const ItemIdList &list : request.Items)
        AddFullPidl(list);
    StringsToAdd = request.StringsToAdd;
    NewShortcutByOwner = request.NewShortcutByOwner;
    NoRenameInMenu = request.NoRenameInMenu;
}

void TShellCtxtMenuManager::ShowMenu(int x, int y) { ShowMenuAsApp(x, y); }

void TShellCtxtMenuManager::ShowMenuAsApp(int x, int y)
{
    FLastResult = ZMCtxtCmdNone;
    FTopLeft = QPoint(x, y);
    CreatedPath.clear();
    // With no items the callback does not run at all.
    if (FPidlArray.isEmpty())
        return;
    const quint64 serial = ++FMenuSerial;
    auto *host = new TShellContextMenu(this, ParentWindow);
    const auto ended = [this, host, serial](int result) {
        host->deleteLater();
        // A menu asked for since owns the manager now.
        if (serial != FMenuSerial)
            return;
        FLastResult = result;
        CreatedPath = host->CreatedPath;
        if (OnShellCtxtMenuReturned)
            OnShellCtxtMenuReturned(this);
        // Resets FLastResult, so LastResult has to be read inside the callback; CreatedPath stays
        // until the next menu.
        Clear();
    };
    if (!host->Init(FPidlArray)) {
        // A failed Init takes the normal way out, so the callback still comes, but before
        // ShowMenuAsApp returns.
        ended(ZMCtxtCmdNone);
        return;
    }
    host->ItemStringsToAdd = StringsToAdd;
    host->NewShortcutByOwner = NewShortcutByOwner;
    host->Popup(x, y, NoRenameInMenu, ended);
}
