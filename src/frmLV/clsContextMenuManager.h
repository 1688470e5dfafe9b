#pragma once
// The one entry point through which panes, the folder tree, the drives panel
// and the breadcrumb bar show the context menu of shell items. The menu is
// this program's own and shown in process; the caller learns the result
// through one callback and LastResult (codes of uContextMenuRequest.h).
//
// Calling order: GetShellCtxtMenuManager, Clear, set OnShellCtxtMenuReturned,
// add the items, optionally the captions and NoRenameInMenu, ShowMenu. The
// callback reads LastResult. ShowMenu returns while the menu is shown; the
// callback comes when it has closed (no event loop of its own runs meanwhile).
#include "frmLV/uContextMenuRequest.h"

#include <QObject>
#include <QPointer>

#include <array>
#include <functional>

class QWidget;
class TShellCtxtMenuManager;

// The one manager, created on the first call with owner as its owner; every
// call makes parentWindow the parent of the next menu.
TShellCtxtMenuManager *GetShellCtxtMenuManager(QObject *owner, QWidget *parentWindow);

class TShellCtxtMenuManager : public QObject
{
    Q_OBJECT
public:
    explicit TShellCtxtMenuManager(QObject *owner);
    ~TShellCtxtMenuManager() override;

    void Clear();
    void AddFullPidl(const ItemIdList &list);
    void AddFullPath(const QString &path);
    // A special folder by its CSIDL number (its XDG user folder here);
    // nothing is added for one this system does not have.
    void AddCSIDL(int csidl);
    // Fills the manager from a model's request.
    void AddRequest(const TZMContextMenuRequest &request);
    // Shows the menu at a screen point; nothing without items.
    void ShowMenu(int x, int y);
    void ShowMenuAsApp(int x, int y);

    const QList<ItemIdList> &PidlArray() const { return FPidlArray; }
    int LastResult() const { return FLastResult; }
    QPoint TopLeft() const { return FTopLeft; }
    std::function<void(TShellCtxtMenuManager *sender)> OnShellCtxtMenuReturned;
    bool NoRenameInMenu = false;
    bool NewShortcutByOwner = false; // see TZMContextMenuRequest
    // What a "New" command of the last menu created (empty when nothing was).
    QString CreatedPath;
    std::array<QString, 3> StringsToAdd;
    QPointer<QWidget> ParentWindow;

private:
    QList<ItemIdList> FPidlArray;
    int FLastResult = ZMCtxtCmdNone;
    QPoint FTopLeft;
    quint64 FMenuSerial = 0;
};
