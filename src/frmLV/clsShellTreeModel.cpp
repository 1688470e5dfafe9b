/*
 * Feeds a Qt item view with a tree of folders under a single Desktop row, reading a folder's
 * children only when the view asks for them. Nodes own their children, and each model index
 * carries a raw node pointer, so nodes may be destroyed only inside a model reset or between the
 * row removal calls. The view's fetch leads through Enumerate, which builds, filters and sorts the
 * child nodes and then inserts them in one step. Refreshing or renaming drops a loaded list and
 * marks the node unread, so the next fetch reads it again. Failures to list a folder reach a
 * callback, while rename failures are kept as text.
 */
#include "frmLV/clsShellTreeModel.h"

#include "frmLV/uFileClipboard.h"
#include "frmLV/uLVDragDrop.h"
#include "lang/uLang.h"
#include "platform/IconRegistry.h"
#include "platform/uFileSystem.h"
#include "platform/uPathBytes.h"
#include "Utils/uImageLists.h"
#include "Utils/uOperationService.h"
#include "Utils/uPIDL.h"

#include <QFont>
#include <QMimeData>
#include <QPalette>

#include <algorithm>

namespace {

constexpr quint32 EditNameFlags = SHGDN_INFOLDER | SHGDN_FOREDITING;

// Whether a folder has sub-folders, from its find data alone: a folder's link
// count is 2 plus its sub-folders on the usual Linux file systems; a count of
// 1 (btrfs, links) tells nothing, so it may have some.
bool MayHaveSubFolders(const FindData &d) { return d.nNumberOfLinks != 2; }

} // namespace

TShellTreeModel::TShellTreeModel(QObject *parent) : QAbstractItemModel(parent) { ResetRoot(); }

TShellTreeModel::~TShellTreeModel() = default;

// Replacing FRoot destroys the whole old tree and leaves existing indexes with dangling pointers.
// Once a view may be attached, call this only between beginResetModel and endResetModel, as
// SetShowHidden does.
void TShellTreeModel::ResetRoot()
{
    FRoot = std::make_unique<TShellNode>();
    FRoot->FullPIDL = ItemIdList::Desktop();
    FRoot->DisplayName = GetPIDLDisplayName(FRoot->FullPIDL);
    FRoot->ImageIndex = FRoot->ClosedImageIndex = FRoot->SelectedIndex = TZMImageList::GetSystemIconIndex(FRoot->FullPIDL);
    FRoot->FileData.dwFileAttributes = FILE_ATTRIBUTE_DIRECTORY;
}

void TShellTreeModel::SetShowHidden(bool value)
{
    // Enumerate reads this flag, so it is set before the reset ends: a view that fetches at once
    // already gets the new choice. Every loaded list is thrown away, even when the value is
    // unchanged.
    FShowHidden = value;
    beginResetModel();
    ResetRoot();
    endResetModel();
}

// An invalid index gives null, not the root, because the Desktop is itself a visible row. Callers
// treat null as nothing to do.
TShellNode *TShellTreeModel::Node(const QModelIndex &index) const
{
    return index.isValid() ? static_cast<TShellNode *>(index.internalPointer()) : nullptr;
}

QModelIndex TShellTreeModel::IndexOf(const TShellNode *node) const
{
    if (!node)
        return {};
    // Only the root has no parent, and it is row 0 of the invisible top level.
    if (!node->Parent)
        return createIndex(0, 0, const_cast<TShellNode *>(node));
    const auto &siblings = node->Parent->Children;
    // Nodes don't store their row, so it is found by a linear search among the siblings. Since
    // parent() comes through here, its cost grows with the number of siblings.
    const auto it = std::find_if(siblings.begin(), siblings.end(), [&](const auto &p) { return p.get() == node; });
    return it == siblings.end() ? QModelIndex() : createIndex(int(it - siblings.begin()), 0, const_cast<TShellNode *>(node));
}

QModelIndex TShellTreeModel::index(int row, int column, const QModelIndex &parent) const
{
    if (column != 0 || row < 0)
        return {};
    if (!parent.isValid())
        return row == 0 ? createIndex(0, 0, FRoot.get()) : QModelIndex();
    const TShellNode *p = Node(parent);
    return row < int(p->Children.size()) ? createIndex(row, 0, p->Children[size_t(row)].get()) : QModelIndex();
}

QModelIndex TShellTreeModel::parent(const QModelIndex &child) const
{
    const TShellNode *node = Node(child);
    // For the Desktop, Parent is null and IndexOf turns that into an invalid index, which ends the
    // view's walk upwards.
    return node ? IndexOf(node->Parent) : QModelIndex();
}

// Counts loaded children only, so an unread folder reports 0 rows even where hasChildren says
// true.
int TShellTreeModel::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return 1;
    return parent.column() == 0 ? int(Node(parent)->Children.size()) : 0;
}

int TShellTreeModel::columnCount(const QModelIndex &) const { return 1; }

bool TShellTreeModel::hasChildren(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return true;
    const TShellNode *node = Node(parent);
    // Before the folder is read this is an estimate that lets the view draw an expander. After
    // reading, the real list decides.
    return node->Expanded ? !node->Children.empty() : node->HasChildren;
}

bool TShellTreeModel::canFetchMore(const QModelIndex &parent) const
{
    const TShellNode *node = Node(parent);
    // A folder whose reading failed stays unexpanded, so it can be fetched again later.
    return node && !node->Expanded;
}

void TShellTreeModel::fetchMore(const QModelIndex &parent)
{
    QString error;
    if (!Enumerate(parent, &error) && OnEnumerationError)
        OnEnumerationError(error);
}

// The new node points to its parent but is not yet in the parent's list; Enumerate attaches it
// with its siblings.
std::unique_ptr<TShellNode> TShellTreeModel::MakeNode(TShellNode *parent, const ShellFolderPtr &folder,
                                                      const TShellChild &child) const
{
    auto node = std::make_unique<TShellNode>();
    node->Parent = parent;
    // This is the folder that contains the node, not the node's own folder. Names, attributes and
    // renames are therefore asked with the last ID of FullPIDL. The root never gets one, hence the
    // checks for it elsewhere.
    node->ShellFolder = folder;
    node->FullPIDL = parent->FullPIDL.Appended(child.Id);
    node->FileData = child.Data;
    node->DisplayName = folder->GetDisplayNameOf(child.Id, SHGDN_NORMAL);
    const bool fileSystem = !folder->FileSystemPath().isEmpty();
    // Plain folders share one icon (no look-up per folder); places have their own.
    node->ImageIndex = fileSystem ? IconRegistry::Instance().IndexForFileName(node->DisplayName, true)
                                  : TZMImageList::GetSystemIconIndex(node->FullPIDL);
    node->ClosedImageIndex = node->SelectedIndex = node->ImageIndex;
    node->HasChildren = fileSystem ? MayHaveSubFolders(child.Data)
                                   : (folder->GetAttributesOf(child.Id, SFGAO_HASSUBFOLDER) & SFGAO_HASSUBFOLDER);
    return node;
}

// Returns true when there is nothing to read, either for an invalid index or for a folder already
// read. On failure the node is left as it was and error, if given, receives the message.
bool TShellTreeModel::Enumerate(const QModelIndex &index, QString *error)
{
    TShellNode *node = Node(index);
    if (!node || node->Expanded)
        return true;
    const ShellFolderPtr folder = node->Parent ? BindToAbsolute(node->FullPIDL) : DesktopShellFolder();
    std::vector<TShellChild> children;
    int code = 0;
    const quint32 flags = SHCONTF_FOLDERS | (FShowHidden ? quint32(SHCONTF_INCLUDEHIDDEN) : 0U);
    if (!folder || !folder->EnumObjects(flags, children, &code)) {
        // When the folder could not be bound at all, code is still 0, and ENOENT supplies the
        // reason.
        if (error)
            *error = ZMText("ZMListCannotOpenFolder").arg(node->DisplayName, ZMFs::ErrorText(code ? code : ENOENT));
        return false;
    }
    // The nodes are gathered in a local list first, because beginInsertRows needs the final count
    // and some children may be left out below.
    std::vector<std::unique_ptr<TShellNode>> made;
    made.reserve(children.size());
    const bool fileSystem = !folder->FileSystemPath().isEmpty();
    for (const TShellChild &child : children) {
        // A file the namespace lists among folders (an archive) is no sub-folder.
        if (fileSystem && !(child.Data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            continue;
        made.push_back(MakeNode(node, folder, child));
    }
    // Every child is a folder, so the folder's order (CompareIDs) is by name,
    // then by bytes: sorted here on names read once.
    std::sort(made.begin(), made.end(), [](const auto &a, const auto &b) {
        // Names that differ only in case, such as "Docs" and "docs", compare equal here, so the ID
        // bytes break the tie and keep the order definite.
        const int byName = a->DisplayName.compare(b->DisplayName, Qt::CaseInsensitive);
        return byName != 0 ? byName < 0 : a->FullPIDL.Bytes() < b->FullPIDL.Bytes();
    });
    if (!made.empty()) {
        // Three children announce rows 0 to 2. An empty list would give 0 to -1, which is no valid
        // range, so that case only sets the flag.
        beginInsertRows(index, 0, int(made.size()) - 1);
        node->Children = std::move(made);
        // Set before endInsertRows, so that a view reacting to the new rows no longer sees the
        // folder as fetchable and does not read it twice.
        node->Expanded = true;
        endInsertRows();
    } else {
        node->Expanded = true;
    }
    // Replaces the estimate with the result; the signal below lets the view redraw the row.
    node->HasChildren = !node->Children.empty();
    emit dataChanged(index, index);
    return true;
}

// Forgets the loaded subtree without reading it again; that waits for the next fetchMore.
void TShellTreeModel::RefreshNode(const QModelIndex &index)
{
    TShellNode *node = Node(index);
    if (!node)
        return;
    if (!node->Children.empty()) {
        // Must come before the clear: Qt follows the parents of persistent indexes here, which
        // needs the nodes still alive.
        beginRemoveRows(index, 0, int(node->Children.size()) - 1);
        node->Children.clear();
        endRemoveRows();
    }
    node->Expanded = false;
    if (node->Parent) {
        ShellFolderPtr folder;
        ItemIdList child;
        // If the parent folder can't be bound, the node counts as having no sub-folders.
        node->HasChildren = BindToParentFolder(node->FullPIDL, folder, child) && ShellItemHasSubFolders(folder, child);
    } else {
        node->HasChildren = true;
    }
    emit dataChanged(index, index);
}

QVariant TShellTreeModel::data(const QModelIndex &index, int role) const
{
    const TShellNode *node = Node(index);
    if (!node)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return node->DisplayName;
    case Qt::EditRole:
        return EditName(index);
    case Qt::DecorationRole: {
        // The opened icon shows only while the node is bolded. A negative OpenedImageIndex means
        // none has been looked up yet.
        const int image = node->Bolded && node->OpenedImageIndex >= 0 ? node->OpenedImageIndex : node->ImageIndex;
        return image >= 0 ? IconRegistry::Instance().Icon(image) : QVariant();
    }
    case Qt::FontRole:
        if (node->Bolded) {
            QFont font;
            font.setBold(true);
            return font;
        }
        return {};
    case Qt::ForegroundRole:
        // Tested first, so a folder that is both compressed and hidden gets the compressed colour.
        if (node->FileData.dwFileAttributes & FILE_ATTRIBUTE_COMPRESSED)
            return ColorCompressed;
        // Hidden folders show ghosted.
        if (node->FileData.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN)
            return QPalette().color(QPalette::Disabled, QPalette::Text);
        return {};
    default:
        return {};
    }
}

Qt::ItemFlags TShellTreeModel::flags(const QModelIndex &index) const
{
    const TShellNode *node = Node(index);
    if (!node)
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (node->Parent) // the Desktop cannot be dragged
        f |= Qt::ItemIsDragEnabled;
    // Whether the shell lets it be renamed is asked when editing starts: the
    // view reads the flags of every row it lays out, a file-system look-up each.
    if (node->Parent && node->ShellFolder)
        f |= Qt::ItemIsEditable;
    return f;
}

bool TShellTreeModel::CanRename(const QModelIndex &index) const
{
    const TShellNode *node = Node(index);
    if (!node || !node->Parent || !node->ShellFolder)
        return false;
    return ShellItemCanRename(node->ShellFolder, node->FullPIDL.Last());
}

QString TShellTreeModel::EditName(const QModelIndex &index) const
{
    const TShellNode *node = Node(index);
    // The Desktop has no containing folder to ask, so its display name is used.
    if (!node || !node->ShellFolder)
        return node ? node->DisplayName : QString();
    return node->ShellFolder->GetDisplayNameOf(node->FullPIDL.Last(), EditNameFlags);
}

bool TShellTreeModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole)
        return false;
    QString error;
    const bool renamed = RenameNode(index, value.toString(), &error);
    // Overwritten on every edit, also with an empty text. A false result with an empty error
    // therefore means that no rename was attempted, for instance because the name was unchanged.
    LastRenameError = error;
    return renamed;
}

// A folder of the file system is renamed through the operation service, a
// virtual item by its shell folder. The new child ID, or none with the reason.
ItemIdList TShellTreeModel::RenamedChild(const TShellNode &node, const QString &newName, QString &failure)
{
    const ItemIdList child = node.FullPIDL.Last();
    const QString folder = node.ShellFolder->FileSystemPath();
    if (!folder.isEmpty() && child.Count() == 1 && child.Kind(0) == TItemKind::Entry) {
        // The path and the name are joined without a separator, so this relies on FileSystemPath
        // ending in one. The entry name is already held as bytes and is joined in that form.
        const QByteArray from = ZMPathToBytes(folder) + child.EntryName(0);
        const QByteArray to = ZMPathToBytes(folder) + ZMPathToBytes(newName);
        const TZMJobResult result = RenameThroughService(ZMPathFromBytes(from), ZMPathFromBytes(to), false);
        if (result.IsDone())
            return ItemIdList::EntryItem(ZMPathToBytes(newName));
        failure = result.Text;
        return {};
    }
    int code = 0;
    const ItemIdList renamed = node.ShellFolder->SetNameOf(child, newName, &code);
    if (renamed.IsNone())
        failure = ZMFs::ErrorText(code);
    return renamed;
}

// On success the node is updated in place and keeps its row, as the siblings are not sorted again
// here. On failure it is left untouched.
bool TShellTreeModel::RenameNode(const QModelIndex &index, const QString &newName, QString *error)
{
    TShellNode *node = Node(index);
    // The same name (case counts) changes nothing.
    if (!node || !node->ShellFolder || newName == node->FileData.cFileName)
        return false;
    QString failure;
    const ItemIdList renamed = RenamedChild(*node, newName, failure);
    if (renamed.IsNone()) {
        if (error)
            *error = ZMText("ZMListCannotRename").arg(node->DisplayName) + u' ' + failure;
        return false;
    }
    // Copied before FullPIDL is overwritten, since OnRenamed needs both the old and the new list.
    const ItemIdList oldList = node->FullPIDL;
    node->FullPIDL = node->Parent->FullPIDL.Appended(renamed);
    // Also renews cFileName, which the next rename compares with the new name.
    node->ShellFolder->GetFindDataOf(renamed, node->FileData);
    node->DisplayName = node->ShellFolder->GetDisplayNameOf(renamed, SHGDN_NORMAL);
    // The lists of the folders below carry the old name: read them again.
    if (!node->Children.empty()) {
        beginRemoveRows(index, 0, int(node->Children.size()) - 1);
        node->Children.clear();
        endRemoveRows();
        node->Expanded = false;
        node->HasChildren = true;
    }
    emit dataChanged(index, index);
    // Called last, when the node and its rows are consistent again, so the handler may query the
    // model.
    if (OnRenamed)
        OnRenamed(oldList, node->FullPIDL);
    return true;
}

void TShellTreeModel::SetBolded(const QModelIndex &index, bool bolded)
{
    TShellNode *node = Node(index);
    if (!node || node->Bolded == bolded)
        return;
    node->Bolded = bolded;
    // Looked up on the first bolding only and then kept. Items outside the file system reuse their
    // normal icon.
    if (bolded && node->OpenedImageIndex < 0)
        node->OpenedImageIndex = node->ShellFolder && !node->ShellFolder->FileSystemPath().isEmpty()
                                     ? IconRegistry::Instance().IndexForFileName(node->DisplayName, true, true)
                                     : node->ImageIndex;
    if (!bolded)
        node->LastDropEffect = -1;
    emit dataChanged(index, index);
}

QStringList TShellTreeModel::mimeTypes() const
{
    return {QStringLiteral("text/uri-list"), QString::fromLatin1(ZMMimeItemIdLists)};
}

QMimeData *TShellTreeModel::mimeData(const QModelIndexList &indexes) const
{
    QList<ItemIdList> lists;
    QList<QByteArray> paths;
    for (const QModelIndex &index : indexes) {
        const TShellNode *node = Node(index);
        // The Desktop is left out, matching flags(), which doesn't let it be dragged.
        if (!node || !node->Parent)
            continue;
        lists << node->FullPIDL;
        const QString path = PIDLToPath(node->FullPIDL);
        // Virtual items have no path and travel only as ID lists: two folders and one virtual item
        // give three lists but two paths.
        if (!path.isEmpty())
            paths << ZMPathToBytes(path);
    }
    if (lists.isEmpty())
        return nullptr;
    QMimeData *data = MakeFileMimeData(paths, false);
    AddItemIdListsToMime(data, lists);
    return data;
}

Qt::DropActions TShellTreeModel::supportedDragActions() const
{
    return Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
}
