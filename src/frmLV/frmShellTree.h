#pragma once
// The folder tree side panel of a pane: the shell namespace from the Desktop,
// folders only, read as nodes are expanded. Choosing a node tells the pane
// once the choice has rested for half a second; nodes rename in place, offer
// their shell menu with "Refresh" and "Open in list" on top, take dropped
// files (a drag resting on a closed node for two seconds opens it) and drag
// out as their folders. It never navigates by itself. UI thread only.
#include "frmLV/clsShellTreeModel.h"

#include <QPersistentModelIndex>
#include <QTimer>
#include <QWidget>

#include <functional>

class QMimeData;
class QTreeView;

class TframeShellTree : public QWidget
{
    Q_OBJECT
public:
    static constexpr int SelectionRestMs = 500;
    static constexpr int HoverExpandMs = 2000;
    static constexpr int AfterRenameMs = 200;

    explicit TframeShellTree(QWidget *parent = nullptr);
    ~TframeShellTree() override;

    // Builds the Desktop node and opens it.
    void InitShellTree();
    void RefreshNode(const QModelIndex &node);
    // Selects the node of the location, reading the folders on the way; an
    // item that is no folder selects its deepest folder ancestor.
    void SelectNodeByPIDL(const ItemIdList &fullPIDL);
    void SelectNodeByPath(const QString &fullPath);
    // The selected node's list; none without selection.
    ItemIdList GetFullPIDL() const;
    bool ShowHidden() const { return FModel->ShowHidden(); }
    void SetShowHidden(bool value);
    // Starts renaming the node in place when its folder can be renamed.
    void EditNode(const QModelIndex &node);
    // Colours of the pane's list for the chosen row.
    void SetColors(const QColor &currText, const QColor &currBackground, const QColor &compressed);

    QTreeView *TreeView() const { return FTreeView; }
    TShellTreeModel *Model() const { return FModel; }
    // The node a drag rests on (invalid when none).
    QModelIndex BoldedNode() const { return FBoldedNode; }

    // The next selection change is the pane's own: no navigation follows.
    bool SkipNextChange = false;

    std::function<void(const ItemIdList &)> OnNodeSelect;
    std::function<void()> OnNodeEditBegin;
    std::function<void()> OnNodeEditEnd;
    std::function<void(const ItemIdList &target, const QList<ItemIdList> &items, int effect)> OnDropItems;
    std::function<void(const QMimeData *data, const ItemIdList &target)> OnDropDataNoPIDL;
    std::function<void(const QStringList &folderPaths)> OnSearchInFolder;
    // Failures to show (a folder that cannot be read, a refused rename).
    std::function<void(const QString &message)> OnError;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void CurrentChanged();
    void ContextPopup(const QPoint &pos);
    void CtxtMenuReturned(int result);
    void EditEnded(bool renamed);
    void DragOverNode(QDragMoveEvent *e);
    void EndHover();
    void DropOnNode(QDropEvent *e);

    QTreeView *FTreeView = nullptr;
    TShellTreeModel *FModel = nullptr;
    QTimer FSelectTimer;
    QTimer FHoverTimer;
    QTimer FAfterRenameTimer;
    QPersistentModelIndex FBoldedNode;
    QPersistentModelIndex FNodeUnderContextMenu;
    QPersistentModelIndex FEditedNode;
    ItemIdList FEditedPIDL; // the edited node's list before the edit
    bool FEditing = false;
};
