#pragma once
// The folder tree of the shell namespace as an item model: one TShellNode per
// row, the Desktop at the top, a folder's sub-folders read only when the view
// first asks for them (fetchMore). Folders only: files, and archives the
// namespace lists among folders, never appear. Renaming a row renames the
// folder through its shell folder. Knows nothing of widgets; UI thread only.
#include "platform/FindData.h"
#include "platform/ShellFolder.h"

#include <QAbstractItemModel>
#include <QColor>

#include <memory>
#include <vector>

struct TShellNode
{
    ItemIdList FullPIDL;
    int ImageIndex = -1;
    int OverlayIndex = -1;
    int ClosedImageIndex = -1;
    int OpenedImageIndex = -1; // while a drag hovers; -1 until looked up
    int SelectedIndex = -1;
    int LastDropEffect = -1;
    FindData FileData;
    bool Expanded = false; // the children have been enumerated
    bool HasChildren = true;
    bool Bolded = false; // the drop-hover node
    QString DisplayName;
    ShellFolderPtr ShellFolder; // the folder holding the item; null for the Desktop
    TShellNode *Parent = nullptr;
    std::vector<std::unique_ptr<TShellNode>> Children;
};

class TShellTreeModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    explicit TShellTreeModel(QObject *parent = nullptr);
    ~TShellTreeModel() override;

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    bool hasChildren(const QModelIndex &parent = {}) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    Qt::DropActions supportedDragActions() const override;

    TShellNode *Node(const QModelIndex &index) const;
    QModelIndex IndexOf(const TShellNode *node) const;
    QModelIndex RootIndex() const { return index(0, 0); }

    // Reads a node's sub-folders once; false (and the message) when its
    // folder cannot be read, the node then stays unread.
    bool Enumerate(const QModelIndex &index, QString *error = nullptr);
    // Forgets a node's sub-folders: read again on the next expansion.
    void RefreshNode(const QModelIndex &index);
    // Renames the node's folder; false when unchanged or refused (error text set).
    bool RenameNode(const QModelIndex &index, const QString &newName, QString *error = nullptr);
    // The node's name for editing: its name in its folder.
    QString EditName(const QModelIndex &index) const;
    bool CanRename(const QModelIndex &index) const;

    bool ShowHidden() const { return FShowHidden; }
    // Stores the flag and reads the tree again from the Desktop.
    void SetShowHidden(bool value);
    void SetBolded(const QModelIndex &index, bool bolded);

    QColor ColorCompressed = QColor(0, 0, 255);
    // Raised when enumeration of a fetchMore fails (the view asked).
    std::function<void(const QString &message)> OnEnumerationError;
    // Raised after a rename with the node's new list.
    std::function<void(const ItemIdList &oldList, const ItemIdList &newList)> OnRenamed;
    // The last rename that was refused, with its reason (empty when none).
    QString LastRenameError;

private:
    static ItemIdList RenamedChild(const TShellNode &node, const QString &newName, QString &failure);
    void ResetRoot();
    std::unique_ptr<TShellNode> MakeNode(TShellNode *parent, const ShellFolderPtr &folder, const TShellChild &child) const;

    std::unique_ptr<TShellNode> FRoot;
    bool FShowHidden = false;
};
