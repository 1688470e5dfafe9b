// The folder tree of a pane with the keys: the window's commands that name
// an item act on the tree's folder (Del sends that folder to the Trash,
// Ctrl+C puts it on the clipboard, F2 renames it, Ctrl+V pastes into it);
// the other keys of the window that concern the list (Space, Ctrl+A,
// Backspace, ...) do nothing there, and the tree keeps its own (the arrows,
// keypad + and - to open and close a node). Escape and Alt+F4 stay the
// window's. The ribbon's and the menus' item commands follow the same rule
// while the tree has the focus.
#include "app/frmMainGui.h"

#include "Utils/uOperationService.h"
#include "Utils/uPIDL.h"
#include "frmLV/frmShellTree.h"
#include "frmLV/uFileClipboard.h"
#include "platform/uPathBytes.h"
#include "platform/uPaths.h"
#include "platform/uPosixFiles.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMimeData>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QTreeView>

namespace {

// Keys the tree's own view answers: they open and close its nodes.
bool TreeOwnsKey(QKeyCombination key)
{
    return key.keyboardModifiers() == Qt::KeypadModifier && (key.key() == Qt::Key_Plus || key.key() == Qt::Key_Minus);
}

// The window's commands that keep their keys in the tree.
bool WindowWideCommand(TActionId id) { return id == TActionId::ExitZM || id == TActionId::Escape; }

class TTreeKeyWatch : public QObject
{
public:
    TTreeKeyWatch(std::function<bool(QKeyEvent *, bool)> key, QObject *parent)
        : QObject(parent), FKey(std::move(key))
    {
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress)
            return FKey(static_cast<QKeyEvent *>(event), event->type() == QEvent::ShortcutOverride);
        return false;
    }

private:
    std::function<bool(QKeyEvent *, bool)> FKey;
};

} // namespace

void TfrmMainGui::WatchTreeKeys(TFrame2 *pane)
{
    TframeShellTree *tree = pane->SidePanels()->ShellTree();
    if (!tree)
        return;
    auto *watch = new TTreeKeyWatch(
        [this, pane = QPointer<TFrame2>(pane)](QKeyEvent *event, bool override) {
            return pane && TreeKey(pane, event, override);
        },
        tree->TreeView());
    tree->TreeView()->installEventFilter(watch);
}

bool TfrmMainGui::WindowKeyCommand(QKeyCombination key, TActionId *id, TActionSide *side) const
{
    for (const TActionSpec &spec : ActionSpecs())
        for (const TActionKey &bound : spec.Keys) {
            const bool active = bound.Context == TKeyContext::WindowFixed
                                || (bound.Context == TKeyContext::Window && FStandardKeysSet);
            if (active && bound.IsSet() && bound.Key == key) {
                *id = spec.Id;
                *side = bound.Side;
                return true;
            }
        }
    return false;
}

bool TfrmMainGui::TreeKey(TFrame2 *pane, QKeyEvent *event, bool override)
{
    const QKeyCombination key = event->keyCombination();
    TActionId id;
    TActionSide side;
    if (!WindowKeyCommand(key, &id, &side) || WindowWideCommand(id) || TreeOwnsKey(key))
        return false;
    // The window's shortcut gives way: the key comes to the tree as a key press.
    if (override) {
        event->accept();
        return true;
    }
    FFocused = pane;
    RunOnTreeNode(id, side); // a command of the list does nothing here
    return true;
}

TFrame2 *TfrmMainGui::TreeFocusedPane() const
{
    if (!FFocused || !FFocused->SidePanels()->TreeOpen() || !FFocused->SidePanels()->ShellTree())
        return nullptr;
    // The window's focus widget: it stays while a menu of the window is open.
    const QWidget *focus = focusWidget();
    const QTreeView *tree = FFocused->SidePanels()->ShellTree()->TreeView();
    return focus && (focus == tree || tree->isAncestorOf(focus)) ? FFocused.data() : nullptr;
}

QString TfrmMainGui::TreeNodeFolder(TFrame2 *pane) const
{
    const ItemIdList node = pane->SidePanels()->ShellTree()->GetFullPIDL();
    if (node.IsNone() || !PIDLIsFileSystem(node))
        return {};
    const QString path = ExcludeTrailingSlash(PIDLToPath(node));
    return path.startsWith(u'/') && ZMPosix::IsFolder(path) ? path : QString();
}

TFileOpCallbacks TfrmMainGui::RefreshTreeWhenDone(TFrame2 *pane) const
{
    // The pane, and the tree's nodes under the folder the operation changed.
    TFileOpCallbacks callbacks = RefreshWhenDone({pane});
    const auto refreshPane = callbacks.OnDestroyed;
    TframeShellTree *tree = pane->SidePanels()->ShellTree();
    const QPersistentModelIndex parent = tree->TreeView()->currentIndex().parent();
    callbacks.OnDestroyed = [refreshPane, tree = QPointer<TframeShellTree>(tree), parent](QObject *operation) {
        if (refreshPane)
            refreshPane(operation);
        if (tree && parent.isValid())
            tree->RefreshNode(parent);
    };
    return callbacks;
}

bool TfrmMainGui::RunOnTreeNode(TActionId id, TActionSide side)
{
    TFrame2 *pane = TreeFocusedPane();
    if (!pane)
        return false;
    TframeShellTree *tree = pane->SidePanels()->ShellTree();
    const QString folder = TreeNodeFolder(pane);
    switch (id) {
    case TActionId::Recycle:
    case TActionId::Kill: {
        if (folder.isEmpty() || folder == QLatin1String("/")) {
            QApplication::beep();
            return true;
        }
        TZMOperationRequest request;
        request.Kind = id == TActionId::Recycle ? okRecycle : okKill;
        request.Sources = {folder};
        request.CurrentDirectory = IncludeTrailingSlash(ParentFolderOf(folder));
        request.Callbacks = RefreshTreeWhenDone(pane);
        StartOperation(request);
        return true;
    }
    case TActionId::CutItems:
    case TActionId::CopyItems:
        if (folder.isEmpty())
            QApplication::beep();
        else
            QApplication::clipboard()->setMimeData(MakeFileMimeData({ZMPathToBytes(folder)}, id == TActionId::CutItems));
        return true;
    case TActionId::PasteItems: {
        const TZMClipFiles files = ReadFileMimeData(QApplication::clipboard()->mimeData());
        if (folder.isEmpty() || files.Paths.isEmpty()) {
            QApplication::beep();
            return true;
        }
        TZMOperationRequest request;
        request.Kind = files.Cut ? okMove : okCopy;
        for (const QByteArray &path : files.Paths)
            request.Sources << ZMPathFromBytes(path);
        request.Target = IncludeTrailingSlash(folder);
        request.BackGround = true;
        request.Callbacks = RefreshTreeWhenDone(pane);
        ForgetCutWhenMoved(request.Callbacks, files);
        StartOperation(request);
        return true;
    }
    case TActionId::Rename:
        tree->EditNode(tree->TreeView()->currentIndex());
        return true;
    case TActionId::OpenInOppositePane: {
        // Ctrl+Right is the left pane's, Ctrl+Left the right pane's.
        const bool left = pane == FFrame21;
        if (side != (left ? TActionSide::Left : TActionSide::Right) || !FFrame21->isVisible() || !FFrame22->isVisible())
            return true;
        const ItemIdList node = tree->GetFullPIDL();
        if (!node.IsNone())
            (left ? FFrame22 : FFrame21)->ChangePath(node, ItemIdList());
        return true;
    }
    default:
        return false;
    }
}

TItemCapabilities TfrmMainGui::TreeNodeCapabilities(TFrame2 *pane) const
{
    // A folder on the disk allows what a folder allows; a virtual node nothing.
    const QString folder = TreeNodeFolder(pane);
    const bool real = !folder.isEmpty() && folder != QLatin1String("/");
    TItemCapabilities caps;
    caps.Renamable = caps.Movable = caps.Copiable = caps.Recyclable = caps.Deletable = caps.Clipboard = real;
    caps.ParentIsPasteTarget = caps.ParentIsTarget = !folder.isEmpty();
    return caps;
}
