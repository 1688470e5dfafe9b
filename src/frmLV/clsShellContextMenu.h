#pragma once
// The context menu of shell items: up to three commands of the program on
// top, then Open, Restore (items of the Trash), Empty Trash (the Trash
// itself), Open with (the desktop's applications for the item's type), Cut,
// Copy, Paste, Create shortcut, New, Delete, Rename and Properties. The
// host runs the commands it can do itself and hands back those the pane does
// (rename in place, delete through the pane's own operation). The same host
// runs a verb on items without showing a menu.
#include "frmLV/uContextMenuRequest.h"
#include "platform/ItemIdList.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <array>
#include <functional>

class QAction;
class QMenu;
class QWidget;

class TShellContextMenu : public QObject
{
    Q_OBJECT
public:
    TShellContextMenu(QObject *owner, QWidget *parentWindow);
    ~TShellContextMenu() override;

    // One item, or several items of one folder; false when an item has no folder.
    bool Init(const ItemIdList &fullPidl);
    bool Init(const QList<ItemIdList> &pidlList);

    // Shows the menu at the screen point and returns at once; done gets the
    // result code (uContextMenuRequest.h) once the menu has closed, after the
    // command chosen ran.
    void Popup(int x, int y, bool noRename, std::function<void(int result)> done);
    // Runs a verb ("open", "cut", "copy", "paste", "link", "delete", "properties",
    // "openwith:<desktop id>", "new:<choice>", "restore" and "emptytrash" for
    // the Trash) on the items without a menu.
    bool ExecuteCommand(const QString &verb);

    // The menu Popup shows, for callers that show it themselves; owned by the caller.
    QMenu *BuildMenu(bool noRename);
    // The result of choosing an action of that menu (nullptr: nothing chosen);
    // commands the host does are run here.
    int ResultOf(QAction *chosen);
    // The verb of a shell command of the last menu built.
    QString VerbOf(int command) const;

    std::array<QString, 3> ItemStringsToAdd;
    // New > Shortcut answers ZMCtxtCmdNewShortcut in place of being run here.
    bool NewShortcutByOwner = false;
    const QStringList &Paths() const { return FPaths; }
    // What the last "new:" command created (empty when nothing was).
    QString CreatedPath;

    // Tests choose from the menu in place of the user (nullptr: nothing).
    static std::function<QAction *(QMenu *)> &ChooseForTests();

private:
    int AddCommand(QMenu *menu, const QString &caption, const QString &verb);
    QString FolderOfItems() const;
    bool TargetIsOneFolder() const;

    QPointer<QWidget> FParentWindow;
    QList<ItemIdList> FItems;
    QStringList FPaths; // parsing names: paths, or "::{GUID}" for virtual items
    QStringList FVerbs; // the verb of command n is FVerbs[n - 1]
};

// Runs a verb on items without a menu; false for an empty list.
bool ExecuteContextMenuVerb(QObject *owner, QWidget *parentWindow, const QString &verb,
                            const QList<ItemIdList> &pidlList);
bool ExecuteContextMenuVerbOnItem(QObject *owner, QWidget *parentWindow, const QString &verb,
                                  const ItemIdList &fullPidl);
