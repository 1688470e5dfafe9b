/*
 * Builds the context menu for a set of shell items and carries out the command chosen from it.
 * Init must succeed first, as it stores the item lists and their paths side by side; BuildMenu
 * then records a verb for each shell command and puts its number on the action. ResultOf turns the
 * chosen action back into a verb and either returns a code for the owner to act on or runs the
 * verb through ExecuteCommand. Popup joins these steps without blocking, and
 * ExecuteContextMenuVerb goes from Init to ExecuteCommand with no menu at all.
 */
#include "frmLV/clsShellContextMenu.h"

#include "frmLV/frmItemProperties.h"
#include "frmLV/uFileClipboard.h"
#include "lang/uLang.h"
#include "platform/ShellFolder.h"
#include "platform/uFileSystem.h"
#include "platform/uMounts.h"
#include "platform/uPathBytes.h"
#include "platform/uXdgApps.h"
#include "Utils/libFileQueries.h"
#include "Utils/uOperationService.h"
#include "Utils/uTrashCommands.h"
#include "Utils/libShellExecute.h"
#include "Utils/uAssocHandlers.h"
#include "Utils/libShellLink.h"
#include "Utils/libShellNew.h"
#include "UtilsUI/frmChooseApp.h"
#include "UtilsUI/libShellNewMenus.h"
#include "Utils/uPIDL.h"
#include "UtilsUI/uZMCommons.h"

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QIcon>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QTimer>

#include <memory>

namespace {

// The root "/" stays as it is, since cutting its slash would leave an empty path.
QString WithoutSlash(const QString &path) { return path.size() > 1 && path.endsWith(u'/') ? path.chopped(1) : path; }

} // namespace

TShellContextMenu::TShellContextMenu(QObject *owner, QWidget *parentWindow)
    : QObject(owner), FParentWindow(parentWindow)
{
}

TShellContextMenu::~TShellContextMenu() = default;

std::function<QAction *(QMenu *)> &TShellContextMenu::ChooseForTests()
{
    static std::function<QAction *(QMenu *)> hook;
    return hook;
}

bool TShellContextMenu::Init(const ItemIdList &fullPidl) { return Init(QList<ItemIdList>{fullPidl}); }

bool TShellContextMenu::Init(const QList<ItemIdList> &pidlList)
{
    // The program's own entries are cleared here, so a caller has to fill ItemStringsToAdd after
    // Init and before the menu is built.
    ItemStringsToAdd = {};
    FItems.clear();
    FPaths.clear();
    for (const ItemIdList &list : pidlList) {
        ShellFolderPtr folder;
        ItemIdList child;
        // The desktop is the top of the tree and has no parent folder to bind to, so it skips that
        // test.
        if (list.IsNone() || (!list.IsDesktop() && !BindToParentFolder(list, folder, child)))
            return false;
        FItems << list;
        FPaths << PIDLToPath(list);
    }
    return !FItems.isEmpty();
}

int TShellContextMenu::AddCommand(QMenu *menu, const QString &caption, const QString &verb)
{
    FVerbs << verb;
    // Numbers start at 1. An action without data reads as 0, which VerbOf answers with an empty
    // verb.
    const int id = int(FVerbs.size());
    QAction *action = menu->addAction(caption);
    action->setData(id);
    action->setObjectName(QStringLiteral("cmd_") + verb);
    return id;
}

QString TShellContextMenu::VerbOf(int command) const
{
    return command >= 1 && command <= FVerbs.size() ? FVerbs[command - 1] : QString();
}

QString TShellContextMenu::FolderOfItems() const
{
    if (TargetIsOneFolder())
        return FPaths.first();
    // The slash goes first because QFileInfo takes "/home/a/" as a folder with an empty name: its
    // path would be "/home/a" instead of "/home".
    return FPaths.isEmpty() ? QString() : QFileInfo(WithoutSlash(FPaths.first())).path();
}

bool TShellContextMenu::TargetIsOneFolder() const
{
    // The leading "/" rules out the "::{GUID}" names of virtual items before the file system is
    // asked.
    return FPaths.size() == 1 && FPaths.first().startsWith(u'/') && QFileInfo(FPaths.first()).isDir();
}

QMenu *TShellContextMenu::BuildMenu(bool noRename)
{
    // Command numbers hold only for the last menu built; an action of an earlier menu would find
    // another verb or none.
    FVerbs.clear();
    auto *menu = new QMenu(FParentWindow);
    menu->setObjectName(QStringLiteral("ZMShellContextMenu"));
    int added = 0;
    for (int i = 0; i < 3; ++i) {
        if (ItemStringsToAdd[i].isEmpty())
            continue;
        QAction *action = menu->addAction(ItemStringsToAdd[i]);
        // The code comes from the slot, not from the position in the menu: with slot 0 empty, slot
        // 1 still answers ZMCtxtCmdProgram0 + 1.
        action->setData(ZMCtxtCmdProgram0 + i);
        action->setObjectName(QStringLiteral("program%1").arg(i));
        ++added;
    }
    if (added > 0)
        menu->addSeparator();
    // Without items only the program's entries are offered. Leaving here also keeps the checks
    // below from holding merely because there is no path to fail them.
    if (FItems.isEmpty())
        return menu;

    bool allFiles = true;
    for (const QString &p : std::as_const(FPaths))
        allFiles = allFiles && p.startsWith(u'/');
    // Items of the Trash are put back or deleted for good; they are not
    // linked, renamed, pasted into or given new items.
    const bool trashItems = AreTrashItems(FPaths);
    // A volume's root (a drive button, a volume of the computer folder) is
    // opened, copied from, pasted into and searched, and takes new items
    // where it may be written; it is not moved, deleted, linked beside
    // itself nor renamed as a folder is: its mount point is the system's.
    bool volumes = true;
    for (const QString &p : std::as_const(FPaths))
        volumes = volumes && IsVisibleMountPoint(p);
    QFont bold = menu->font();
    bold.setBold(true);
    AddCommand(menu, ZMText("ZMCtxtOpen"), QStringLiteral("open"));
    menu->actions().last()->setFont(bold);
    if (trashItems)
        AddCommand(menu, ZMText("ZMCtxtRestore"), QStringLiteral("restore"));
    if (FItems.size() == 1 && FItems.first() == ItemIdList::RootItem(TItemRoot::Trash))
        AddCommand(menu, ZMText("ZMCtxtEmptyTrash"), QStringLiteral("emptytrash"));
    if (allFiles) {
        QMenu *openWith = menu->addMenu(ZMText("ZMCtxtOpenWith"));
        openWith->menuAction()->setObjectName(QStringLiteral("menuOpenWith"));
        // The first item's type alone decides which applications are listed, though the one chosen
        // gets all the items.
        const TAssocHandlerList apps =
            TAssocHandlerManager::Instance().HandlersFor(TAssocHandlerManager::MimeTypeOfFile(FPaths.first()));
        for (const TAssocHandler &app : *apps) {
            AddCommand(openWith, app.Name, QStringLiteral("openwith:") + app.DesktopId);
            openWith->actions().last()->setIcon(DesktopEntryIcon(app.Icon));
            if (app.IsDefault)
                openWith->actions().last()->setFont(bold);
        }
        openWith->addSeparator();
        AddCommand(openWith, ZMText("ZMDriveMoreFav"), QStringLiteral("openwith-choose"));
    }
    // Handed back to the caller: a search in the folder, the folder a link points into.
    if (TargetIsOneFolder() && !trashItems)
        AddCommand(menu, ZMText("ZMCtxtSearch"), QStringLiteral("find"));
    if (FPaths.size() == 1 && allFiles && IsShellLink(WithoutSlash(FPaths.first())))
        AddCommand(menu, ZMText("ZMCtxtOpenContaining"), QStringLiteral("opencontaining"));
    menu->addSeparator();
    if (allFiles) {
        if (!volumes)
            AddCommand(menu, ZMText("ZMCtxtCut"), QStringLiteral("cut"));
        AddCommand(menu, ZMText("ZMCtxtCopy"), QStringLiteral("copy"));
    }
    if (TargetIsOneFolder() && !trashItems) {
        const QMimeData *clip = QApplication::clipboard()->mimeData();
        const int paste = AddCommand(menu, ZMText("ZMCtxtPaste"), QStringLiteral("paste"));
        menu->actions().last()->setEnabled(!ReadFileMimeData(clip).Paths.isEmpty());
        Q_UNUSED(paste);
    }
    menu->addSeparator();
    if (allFiles && !trashItems && !volumes)
        AddCommand(menu, ZMText("ZMCtxtCreateShortcut"), QStringLiteral("link"));
    if (TargetIsOneFolder() && !trashItems && (!volumes || ZMFs::IsWritable(FPaths.first()))) {
        QMenu *newMenu = menu->addMenu(ZMText("ZMCtxtNew"));
        newMenu->menuAction()->setObjectName(QStringLiteral("menuNew"));
        // The callback does nothing, because a choice from this submenu is run through its verb
        // like any other. The loop below therefore replaces each tag with a command number: tag 3
        // after ten recorded verbs becomes the verb "new:3" with number 11.
        FillNewItemSubmenu(newMenu, [](int) {});
        for (QAction *a : newMenu->actions()) {
            if (a->isSeparator())
                continue;
            const int tag = a->data().toInt();
            FVerbs << QStringLiteral("new:%1").arg(tag);
            a->setData(int(FVerbs.size()));
            a->setObjectName(QStringLiteral("cmd_") + FVerbs.last());
        }
    }
    menu->addSeparator();
    if (!volumes)
        AddCommand(menu, ZMText("ZMCtxtDelete"), QStringLiteral("delete"));
    // Rename where the item's folder lets it be renamed (not a virtual folder's root).
    ShellFolderPtr folder;
    ItemIdList child;
    // The binding comes before the attribute query, which needs the folder and child it fills in;
    // several items are never renamed together.
    const bool renamable = FItems.size() == 1 && BindToParentFolder(FItems.first(), folder, child)
                           && (folder->GetAttributesOf(child, SFGAO_CANRENAME) & SFGAO_CANRENAME);
    if (!noRename && renamable && !trashItems && !volumes)
        AddCommand(menu, ZMText("ZMCtxtRename"), QStringLiteral("rename"));
    menu->addSeparator();
    AddCommand(menu, ZMText("ZMCtxtProperties"), QStringLiteral("properties"));
    return menu;
}

int TShellContextMenu::ResultOf(QAction *chosen)
{
    if (!chosen)
        return ZMCtxtCmdNone;
    const int id = chosen->data().toInt();
    // The program's codes are tested before the verbs and returned without running anything, as
    // the owner carries them out.
    if (id >= ZMCtxtCmdProgram0 && id <= ZMCtxtCmdProgram2)
        return id;
    const QString verb = VerbOf(id);
    if (verb.isEmpty())
        return ZMCtxtCmdNone;
    // From here to the shortcut test, the verbs the owner handles itself are answered with their
    // code and are not run.
    if (verb == QLatin1String("rename"))
        return ZMCtxtCmdRename;
    if (verb == QLatin1String("delete"))
        return ZMCtxtCmdDelete;
    if (verb == QLatin1String("find"))
        return ZMCtxtCmdFind;
    if (verb == QLatin1String("opencontaining"))
        return ZMCtxtCmdOpenContaining;
    if (NewShortcutByOwner && verb == QStringLiteral("new:%1").arg(ZMNewShortcut))
        return ZMCtxtCmdNewShortcut;
    // The number returned tells which command was chosen, not whether it succeeded.
    ExecuteCommand(verb);
    return id;
}

void TShellContextMenu::Popup(int x, int y, bool noRename, std::function<void(int result)> done)
{
    if (FItems.isEmpty()) {
        done(ZMCtxtCmdNone);
        return;
    }
    QMenu *menu = BuildMenu(noRename);
    // With a test hook set the menu is built but not shown, and done is called before Popup
    // returns. The result is read before the menu is deleted, since the action may go with it.
    if (ChooseForTests()) {
        QAction *chosen = ChooseForTests()(menu);
        const int result = ResultOf(chosen);
        delete menu;
        done(result);
        return;
    }
    // The menu hides before the entry chosen triggers (a submenu's entry
    // triggers on its parent menus too): the answer is read once both had
    // their turn; no entry by then means the menu was dismissed.
    auto chosen = std::make_shared<QPointer<QAction>>();
    connect(menu, &QMenu::triggered, this, [chosen](QAction *action) { *chosen = action; });
    // The menu is a child of the window it shows over: a window that closes
    // before the answer is read takes the menu with it.
    const QPointer<QMenu> guarded(menu);
    connect(menu, &QMenu::aboutToHide, this, [this, guarded, chosen, done = std::move(done)] {
        // The timer is bound to this object, so the host must outlive the menu: if it is destroyed
        // first, done is not called. If the menu was destroyed with its window, the chosen action
        // reads as null and the result is ZMCtxtCmdNone.
        QTimer::singleShot(0, this, [this, guarded, chosen, done] {
            const int result = ResultOf(*chosen);
            if (guarded)
                guarded->deleteLater();
            done(result);
        });
    }, Qt::SingleShotConnection);
    menu->popup(QPoint(x, y));
}

bool TShellContextMenu::ExecuteCommand(const QString &verb)
{
    if (FItems.isEmpty())
        return false;
    // Only absolute paths get here, so this list can be shorter than FPaths when virtual items are
    // among them.
    QList<QByteArray> files;
    for (const QString &p : std::as_const(FPaths))
        if (p.startsWith(u'/'))
            files << ZMPathToBytes(p);
    if (verb == QLatin1String("open")) {
        bool ok = true;
        // Each item is opened before ok is consulted, so one failure does not keep the rest from
        // opening.
        for (const ItemIdList &item : std::as_const(FItems))
            ok = ShellExecutePIDL(FParentWindow, item) && ok;
        return ok;
    }
    if (verb.startsWith(QLatin1String("openwith:"))) {
        QStringList paths;
        for (const QByteArray &f : std::as_const(files))
            paths << ZMPathFromBytes(f);
        // The first nine characters are "openwith:"; what follows is the desktop ID.
        if (TAssocHandlerManager::InvokeHandler(verb.mid(9), paths) == seOk)
            return true;
        const auto entry = ZMXdgApps::FindDesktopEntry(verb.mid(9));
        ShowShellExecuteError(FParentWindow, ZMText("ZMCtxtOpenWithFailed").arg(entry ? entry->Name : verb.mid(9)));
        return false;
    }
    if (verb == QLatin1String("openwith-choose")) {
        if (files.isEmpty())
            return false;
        TfrmChooseApp::ShowForFile(FParentWindow, ZMPathFromBytes(files.first()));
        return true;
    }
    if (verb == QLatin1String("cut") || verb == QLatin1String("copy")) {
        // Cut and copy take all the items or none: a single virtual item leaves the clipboard as
        // it was.
        if (files.size() != FPaths.size())
            return false;
        QApplication::clipboard()->setMimeData(MakeFileMimeData(files, verb == QLatin1String("cut")));
        return true;
    }
    if (verb == QLatin1String("paste")) {
        const TZMClipFiles clip = ReadFileMimeData(QApplication::clipboard()->mimeData());
        if (clip.Paths.isEmpty() || !TargetIsOneFolder())
            return false;
        TZMOperationRequest request;
        request.Kind = clip.Cut ? okMove : okCopy;
        for (const QByteArray &path : clip.Paths)
            request.Sources << ZMPathFromBytes(path);
        request.Target = FPaths.first();
        request.CurrentDirectory = FolderOfItems();
        // This adds to the request's callbacks, so it has to come before the operation starts.
        ForgetCutWhenMoved(request.Callbacks, clip);
        return StartOperation(request);
    }
    if (verb == QLatin1String("link")) {
        bool ok = true;
        for (const QString &p : std::as_const(FPaths)) {
            // Each link is made in the folder of its own item, under a name FreeNewItemName picks
            // there, so the items need not share a folder.
            const QString name = QFileInfo(WithoutSlash(p)).fileName();
            const QString folder = QFileInfo(WithoutSlash(p)).path() + u'/';
            const QString link = FreeNewItemName(folder, ZMText("ZMCtxtShortcutName").arg(name), QString());
            ok = CreateShortcut(p, QString(), link) && ok;
        }
        return ok;
    }
    if (verb.startsWith(QLatin1String("new:"))) {
        // Cleared first, so that a failed creation does not leave the path of an earlier one.
        CreatedPath.clear();
        return CreateShellNewItem(FParentWindow, verb.mid(4).toInt(), FolderOfItems(), CreatedPath);
    }
    // The menu hands this verb to the owner, so it gets here only when run directly. Virtual items
    // are passed over, and when nothing else is left no operation starts and the answer is false.
    if (verb == QLatin1String("delete")) {
        QStringList paths;
        for (const QByteArray &f : std::as_const(files))
            paths << ZMPathFromBytes(f);
        TZMOperationRequest request;
        request.Kind = okRecycle;
        request.Sources = paths;
        request.CurrentDirectory = FolderOfItems();
        return !paths.isEmpty() && StartOperation(request);
    }
    if (verb == QLatin1String("restore"))
        return StartRestoreFromTrash(FPaths);
    if (verb == QLatin1String("emptytrash"))
        return StartEmptyTrash();
    if (verb == QLatin1String("properties")) {
        ShowItemProperties(FParentWindow, FItems);
        return true;
    }
    return false;
}

bool ExecuteContextMenuVerb(QObject *owner, QWidget *parentWindow, const QString &verb,
                            const QList<ItemIdList> &pidlList)
{
    if (pidlList.isEmpty())
        return false;
    TShellContextMenu host(owner, parentWindow);
    // The host lives on the stack, so it is taken from its owner: an owner destroyed while the
    // verb runs would otherwise delete it as a child.
    host.setParent(nullptr);
    return host.Init(pidlList) && host.ExecuteCommand(verb);
}

bool ExecuteContextMenuVerbOnItem(QObject *owner, QWidget *parentWindow, const QString &verb,
                                  const ItemIdList &fullPidl)
{
    return ExecuteContextMenuVerb(owner, parentWindow, verb, {fullPidl});
}
