#include "frmLV/frmShellTree.h"

#include "frmLV/clsContextMenuManager.h"
#include "frmLV/uDroppedData.h"
#include "frmLV/uLVDragDrop.h"
#include "frmLV/uPaneDropTargets.h"
#include "lang/uLang.h"
#include "Utils/uPIDL.h"

#include <QAbstractItemDelegate>
#include <QApplication>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// Asks whether a node can be renamed when its editing is asked for (the
// model's flags cannot: the view reads them for every row it lays out), and
// tells the frame when in-place editing begins.
class TTreeEditDelegate : public QStyledItemDelegate
{
public:
    TTreeEditDelegate(std::function<bool(const QModelIndex &)> canEdit, std::function<void()> began, QObject *parent)
        : QStyledItemDelegate(parent), FCanEdit(std::move(canEdit)), FBegan(std::move(began))
    {
    }
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        if (!FCanEdit(index))
            return nullptr;
        FBegan();
        return QStyledItemDelegate::createEditor(parent, option, index);
    }

private:
    std::function<bool(const QModelIndex &)> FCanEdit;
    std::function<void()> FBegan;
};

// The folder tree's view. Its one column is as wide as the widest row it
// shows, so the name of a deep folder in a narrow pane is scrolled to rather
// than cut off by the pane's edge.
class TShellTreeView : public QTreeView
{
public:
    explicit TShellTreeView(QWidget *parent) : QTreeView(parent)
    {
        header()->setStretchLastSection(false);
        header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    }

    // Scrolls the row into view and shows it from its start: from the tree's
    // left edge when the whole row fits, else from the row's own branch, so
    // that its name is not cut at its start.
    void ShowRowFromItsStart(const QModelIndex &row)
    {
        executeDelayedItemsLayout(); // the rows and the column's width as they are now
        updateGeometries();
        scrollTo(row);
        horizontalScrollBar()->setValue(StartOfRow(row));
    }

    // A row scrolled to (a click, the keys) keeps the tree where it is
    // sideways when its picture and name show whole; else it is shown from
    // its start. The view's own rule, for a column wider than the view, went
    // back to the left edge and took a deep row's name out of sight.
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override
    {
        QScrollBar *bar = horizontalScrollBar();
        const int sideways = bar->value();
        QTreeView::scrollTo(index, hint);
        if (!index.isValid() || isIndexHidden(index))
            return;
        bar->setValue(sideways);
        const QRect row = visualRect(index);
        const bool whole = row.left() >= 0 && row.left() + sizeHintForIndex(index).width() <= viewport()->width();
        if (!whole)
            bar->setValue(StartOfRow(index));
    }

private:
    // Where the tree is scrolled sideways to show the row from its start.
    int StartOfRow(const QModelIndex &row) const
    {
        const int start = horizontalScrollBar()->value() + visualRect(row).left(); // the row's picture and name
        const int end = start + sizeHintForIndex(row).width();
        return end <= viewport()->width() ? 0 : start - indentation();
    }
};

} // namespace

TframeShellTree::TframeShellTree(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmShellTree1"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    FTreeView = new TShellTreeView(this);
    FTreeView->setObjectName(QStringLiteral("TreeView"));
    FTreeView->setHeaderHidden(true);
    FTreeView->setIndentation(19);
    FTreeView->setUniformRowHeights(true);
    // A node is renamed by F2 or its menu's Rename; a click only chooses it.
    FTreeView->setEditTriggers(QAbstractItemView::EditKeyPressed);
    FTreeView->setDragEnabled(true);
    FTreeView->setDragDropMode(QAbstractItemView::DragDrop);
    FTreeView->setDefaultDropAction(Qt::CopyAction);
    FTreeView->setContextMenuPolicy(Qt::CustomContextMenu);
    FTreeView->viewport()->setAcceptDrops(true);
    FTreeView->viewport()->installEventFilter(this);
    FTreeView->installEventFilter(this);
    layout->addWidget(FTreeView);
    FModel = new TShellTreeModel(this);
    FModel->OnEnumerationError = [this](const QString &message) {
        // No box while a drag is over the tree: the user is busy dropping.
        if (!FBoldedNode.isValid() && OnError)
            OnError(message);
    };
    auto *delegate = new TTreeEditDelegate(
        [this](const QModelIndex &node) { return FModel->CanRename(node); },
        [this] {
            FEditing = true;
            FEditedNode = FTreeView->currentIndex();
            FEditedPIDL = GetFullPIDL();
            FModel->LastRenameError.clear();
            if (OnNodeEditBegin)
                OnNodeEditBegin();
        },
        this);
    FTreeView->setItemDelegate(delegate);
    connect(delegate, &QAbstractItemDelegate::closeEditor, this, [this] {
        if (!std::exchange(FEditing, false))
            return;
        const bool renamed = FModel->LastRenameError.isEmpty() && FEditedNode.isValid()
                             && FModel->Node(FEditedNode)->FullPIDL != FEditedPIDL;
        EditEnded(renamed);
    });

    FSelectTimer.setSingleShot(true);
    FSelectTimer.setInterval(SelectionRestMs);
    connect(&FSelectTimer, &QTimer::timeout, this, [this] {
        if (OnNodeSelect && !GetFullPIDL().IsNone())
            OnNodeSelect(GetFullPIDL());
    });
    FHoverTimer.setSingleShot(true);
    FHoverTimer.setInterval(HoverExpandMs);
    connect(&FHoverTimer, &QTimer::timeout, this, [this] {
        if (FBoldedNode.isValid() && FModel->hasChildren(FBoldedNode))
            FTreeView->expand(FBoldedNode);
    });
    FAfterRenameTimer.setSingleShot(true);
    FAfterRenameTimer.setInterval(AfterRenameMs);
    connect(&FAfterRenameTimer, &QTimer::timeout, this, [this] {
        if (OnNodeSelect && FEditedNode.isValid())
            OnNodeSelect(FModel->Node(FEditedNode)->FullPIDL);
        if (OnNodeEditEnd)
            OnNodeEditEnd();
    });
    connect(FTreeView, &QWidget::customContextMenuRequested, this, &TframeShellTree::ContextPopup);
}

TframeShellTree::~TframeShellTree() = default;

void TframeShellTree::InitShellTree()
{
    FTreeView->setModel(FModel);
    connect(FTreeView->selectionModel(), &QItemSelectionModel::currentChanged, this, &TframeShellTree::CurrentChanged);
    FTreeView->expand(FModel->RootIndex());
}

void TframeShellTree::SetShowHidden(bool value)
{
    const ItemIdList selected = GetFullPIDL();
    FModel->SetShowHidden(value);
    FTreeView->expand(FModel->RootIndex());
    // The node chosen before is chosen again, which moves nothing.
    SkipNextChange = !selected.IsNone();
    SelectNodeByPIDL(selected);
}

void TframeShellTree::SetColors(const QColor &currText, const QColor &currBackground, const QColor &compressed)
{
    QPalette pal = FTreeView->palette();
    pal.setColor(QPalette::Highlight, currBackground);
    pal.setColor(QPalette::HighlightedText, currText);
    FTreeView->setPalette(pal);
    FModel->ColorCompressed = compressed;
}

void TframeShellTree::CurrentChanged()
{
    if (std::exchange(SkipNextChange, false))
        return;
    FSelectTimer.start();
}

ItemIdList TframeShellTree::GetFullPIDL() const
{
    const TShellNode *node = FModel->Node(FTreeView->currentIndex());
    return node ? node->FullPIDL : ItemIdList();
}

void TframeShellTree::RefreshNode(const QModelIndex &node)
{
    const ItemIdList selected = GetFullPIDL();
    const TShellNode *n = FModel->Node(node);
    const bool holdsSelection = n && !selected.IsNone() && selected.StartsWith(n->FullPIDL);
    FModel->RefreshNode(node);
    if (holdsSelection) {
        SkipNextChange = true;
        SelectNodeByPIDL(selected);
    }
}

void TframeShellTree::SelectNodeByPIDL(const ItemIdList &fullPIDL)
{
    if (fullPIDL.IsNone() || !FTreeView->model())
        return;
    QModelIndex candidate = FModel->RootIndex();
    // Down from the Desktop through the node that holds the location.
    for (;;) {
        const TShellNode *node = FModel->Node(candidate);
        if (node->FullPIDL == fullPIDL || !FModel->Enumerate(candidate))
            break;
        QModelIndex next;
        for (int row = 0; row < FModel->rowCount(candidate) && !next.isValid(); ++row) {
            const QModelIndex child = FModel->index(row, 0, candidate);
            if (fullPIDL.StartsWith(FModel->Node(child)->FullPIDL))
                next = child;
        }
        if (!next.isValid())
            break;
        FTreeView->expand(candidate);
        candidate = next;
    }
    if (candidate == FTreeView->currentIndex())
        SkipNextChange = false; // no change will come to use the flag
    FTreeView->setCurrentIndex(candidate);
    static_cast<TShellTreeView *>(FTreeView)->ShowRowFromItsStart(candidate);
}

void TframeShellTree::SelectNodeByPath(const QString &fullPath)
{
    const ItemIdList list = PathToPIDL(fullPath.trimmed());
    if (!list.IsNone())
        SelectNodeByPIDL(list);
}

void TframeShellTree::EditNode(const QModelIndex &node)
{
    if (!FModel->CanRename(node))
        return;
    FTreeView->setCurrentIndex(node);
    FTreeView->edit(node);
}

void TframeShellTree::EditEnded(bool renamed)
{
    if (!FModel->LastRenameError.isEmpty() && OnError)
        OnError(std::exchange(FModel->LastRenameError, QString()));
    if (renamed) {
        // The pane follows the renamed folder a moment later.
        FAfterRenameTimer.start();
    } else if (OnNodeEditEnd) {
        OnNodeEditEnd();
    }
}

// ---------------------------------------------------------------- context menu

void TframeShellTree::ContextPopup(const QPoint &pos)
{
    const QModelIndex node = FTreeView->indexAt(pos);
    if (!node.isValid())
        return;
    FNodeUnderContextMenu = node;
    TShellCtxtMenuManager *manager = GetShellCtxtMenuManager(qApp, this);
    manager->Clear();
    manager->AddFullPidl(FModel->Node(node)->FullPIDL);
    manager->StringsToAdd = {ZMText("ZMTreeRefresh"), ZMText("ZMTreeOpenInList"), QString()};
    manager->NoRenameInMenu = !FModel->CanRename(node);
    manager->OnShellCtxtMenuReturned = [this](TShellCtxtMenuManager *sender) { CtxtMenuReturned(sender->LastResult()); };
    const QPoint global = FTreeView->viewport()->mapToGlobal(pos);
    manager->ShowMenu(global.x(), global.y());
}

void TframeShellTree::CtxtMenuReturned(int result)
{
    const QPersistentModelIndex node = std::exchange(FNodeUnderContextMenu, QPersistentModelIndex());
    if (!node.isValid())
        return;
    switch (result) {
    case ZMCtxtCmdProgram0:
        RefreshNode(node);
        break;
    case ZMCtxtCmdProgram1:
        FTreeView->setCurrentIndex(node); // the selection timer opens it
        break;
    case ZMCtxtCmdRename:
        EditNode(node);
        break;
    case ZMCtxtCmdFind:
        if (OnSearchInFolder)
            OnSearchInFolder({PIDLToPath(FModel->Node(node)->FullPIDL)});
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------- drops

void TframeShellTree::EndHover()
{
    FHoverTimer.stop();
    if (FBoldedNode.isValid())
        FModel->SetBolded(FBoldedNode, false);
    FBoldedNode = QPersistentModelIndex();
}

void TframeShellTree::DragOverNode(QDragMoveEvent *e)
{
    const QModelIndex node = FTreeView->indexAt(e->position().toPoint());
    if (!node.isValid()) {
        EndHover();
        e->setDropAction(Qt::IgnoreAction);
        e->ignore();
        return;
    }
    TShellNode *n = FModel->Node(node);
    if (node != FBoldedNode) {
        EndHover();
        FBoldedNode = node;
        FModel->SetBolded(node, true);
        FHoverTimer.start();
        n->LastDropEffect = DropEffectOnFolder(e->mimeData(), n->FullPIDL, e->modifiers());
    }
    const Qt::DropAction action = DropActionOfEffect(n->LastDropEffect);
    e->setDropAction(action);
    e->setAccepted(action != Qt::IgnoreAction);
}

void TframeShellTree::DropOnNode(QDropEvent *e)
{
    const QModelIndex node = FTreeView->indexAt(e->position().toPoint());
    EndHover();
    if (!node.isValid()) {
        e->ignore();
        return;
    }
    const ItemIdList target = FModel->Node(node)->FullPIDL;
    const int effect = DropEffectOnFolder(e->mimeData(), target, e->modifiers());
    if (effect == DROPEFFECT_NONE) {
        e->ignore();
        return;
    }
    const QList<ItemIdList> items = DraggedItems(e->mimeData());
    if (!items.isEmpty()) {
        if (OnDropItems)
            OnDropItems(target, items, effect);
    } else if (OnDropDataNoPIDL) {
        OnDropDataNoPIDL(e->mimeData(), target);
    }
    e->setDropAction(DropActionOfEffect(effect));
    e->accept();
}

bool TframeShellTree::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == FTreeView && event->type() == QEvent::ShortcutOverride) {
        // F2 renames the node here, not the list's item.
        if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_F2) {
            event->accept();
            return true;
        }
    }
    if (watched != FTreeView->viewport())
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        // A right click only asks for the node's menu: the pane stays where it
        // is until "Open in list" (or a left click) chooses the node.
        if (static_cast<QMouseEvent *>(event)->button() == Qt::RightButton)
            return true;
        return QWidget::eventFilter(watched, event);
    case QEvent::DragEnter:
    case QEvent::DragMove:
        DragOverNode(static_cast<QDragMoveEvent *>(event));
        return true;
    case QEvent::DragLeave:
        EndHover();
        return true;
    case QEvent::Drop:
        DropOnNode(static_cast<QDropEvent *>(event));
        return true;
    default:
        return QWidget::eventFilter(watched, event);
    }
}
