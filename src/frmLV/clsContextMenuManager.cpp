#include "frmLV/clsContextMenuManager.h"

#include "frmLV/clsShellContextMenu.h"
#include "platform/ShellFolder.h"

#include <QWidget>

namespace {
QPointer<TShellCtxtMenuManager> &TheManager()
{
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
    FPidlArray.clear();
}

void TShellCtxtMenuManager::AddFullPidl(const ItemIdList &list) { FPidlArray << list; }

void TShellCtxtMenuManager::AddFullPath(const QString &path)
{
    const ItemIdList list = AbsoluteListOfPath(path, true);
    if (!list.IsNone())
        FPidlArray << list;
}

void TShellCtxtMenuManager::AddRequest(const TZMContextMenuRequest &request)
{
    for (const ItemIdList &list : request.Items)
        AddFullPidl(list);
    StringsToAdd = request.StringsToAdd;
    NoRenameInMenu = request.NoRenameInMenu;
}

void TShellCtxtMenuManager::ShowMenu(int x, int y) { ShowMenuAsApp(x, y); }

void TShellCtxtMenuManager::ShowMenuAsApp(int x, int y)
{
    FLastResult = ZMCtxtCmdNone;
    FTopLeft = QPoint(x, y);
    CreatedPath.clear();
    if (FPidlArray.isEmpty())
        return;
    {
        TShellContextMenu host(nullptr, ParentWindow);
        if (host.Init(FPidlArray)) {
            host.ItemStringsToAdd = StringsToAdd;
            FLastResult = host.Popup(x, y, NoRenameInMenu);
            CreatedPath = host.CreatedPath;
        }
    }
    if (OnShellCtxtMenuReturned)
        OnShellCtxtMenuReturned(this);
    Clear();
}
