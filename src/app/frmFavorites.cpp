/*
 * Lets the user open and manage favourite folders in a tree with two groups. The system group is
 * filled when it is first opened; the user group mirrors FList, each row holding its index in that
 * list. The click handlers pass their input to AddFavorite, EditFavorite or RemoveFavorite, which
 * change FList, call FOnListChanged and rebuild the user group, because a deletion shifts the
 * indexes that the rows hold. OpenRow sends the chosen row's folder to CallingFrame and closes the
 * dialog.
 */
#include "app/frmFavorites.h"

#include "app/uZMFavList.h"
#include "Utils/uImageLists.h"
#include "Utils/uKnownFolderPlaces.h"
#include "Utils/uPIDL.h"
#include "Utils/uUserQuestions.h"
#include "UtilsUI/libFolderPickers.h"
#include "UtilsUI/uDarkStyle.h"
#include "UtilsUI/uTaskDialog.h"
#include "UtilsUI/uZMCommons.h"
#include "frmLV/frmFrame2.h"
#include "lang/uLang.h"
#include "platform/IconRegistry.h"
#include "platform/uPathBytes.h"
#include "platform/uPosixFiles.h"
#include "platform/uThemeIcon.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileIconProvider>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

enum { KColAlias, KColPath };
constexpr int KRoleFavorite = Qt::UserRole + 1; // favourite index, -1 for system rows

// The root keeps its slash: "/srv/" becomes "/srv", while "/" stays as it is.
QString WithoutSlash(const QString &path) { return path.size() > 1 && path.endsWith(u'/') ? path.chopped(1) : path; }

QIcon FolderIcon()
{
    static const QFileIconProvider provider;
    return provider.icon(QFileIconProvider::Folder);
}

// A row shows its item's own icon: the Desktop, the Trash, home or a drive
// are told apart from a plain folder.
QIcon RowIcon(const ItemIdList &pidl)
{
    return pidl.IsNone() ? FolderIcon() : IconRegistry::Instance().Icon(TZMImageList::GetSystemIconIndex(pidl));
}

} // namespace

TfrmFavorites::TfrmFavorites(TZMFavList &list, std::function<void()> onListChanged, QWidget *parent)
    : QDialog(parent), FList(list), FOnListChanged(std::move(onListChanged))
{
    setObjectName(QStringLiteral("frmFavorites"));
    setWindowTitle(ZMText("frmFavoritesCaption"));
    auto *layout = new QVBoxLayout(this);
    FTree = new QTreeWidget(this);
    FTree->setObjectName(QStringLiteral("ListView1"));
    FTree->setHeaderLabels({ZMText("frmFavoritesColAlias"), ZMText("frmFavoritesColPath")});
    FTree->setColumnWidth(KColAlias, 235);
    FTree->setColumnWidth(KColPath, 310);
    layout->addWidget(FTree);
    FComment = new QLabel(this);
    FComment->setObjectName(QStringLiteral("lblComment"));
    layout->addWidget(FComment);
    auto *buttons = new QDialogButtonBox(this);
    // ActionRole buttons neither accept nor reject the dialog, so each gets its own clicked
    // handler below; Close has RejectRole and ends the dialog through the rejected signal.
    auto button = [&](const char *key, const char *hintKey, const char *name) {
        QPushButton *b = buttons->addButton(ZMText(key), QDialogButtonBox::ActionRole);
        b->setToolTip(ZMText(hintKey));
        b->setObjectName(QLatin1String(name));
        return b;
    };
    QPushButton *add = button("frmFavoritesAdd", "frmFavoritesAddHint", "bbAdd");
    FRemove = button("frmFavoritesRemove", "frmFavoritesRemoveHint", "bbDeleteItem");
    FEdit = button("frmFavoritesEdit", "frmFavoritesEditHint", "bbEditItem");
    FOpen = button("frmFavoritesOpen", "frmFavoritesOpenHint", "bbOpen");
    QPushButton *close = buttons->addButton(ZMText("frmFavoritesClose"), QDialogButtonBox::RejectRole);
    close->setToolTip(ZMText("frmFavoritesCloseHint"));
    layout->addWidget(buttons);
    resize(620, 440);

    FSystem = new QTreeWidgetItem(FTree, {ZMText("ZMFavSystem")});
    FSystem->setIcon(KColAlias, ZMThemeIcon(QStringLiteral("computer"), FolderIcon()));
    FUser = new QTreeWidgetItem(FTree, {ZMText("ZMFavUser")});
    FUser->setIcon(KColAlias, ZMThemeIcon(QStringLiteral("user-bookmarks"), FolderIcon()));
    for (QTreeWidgetItem *group : {FSystem, FUser}) {
        group->setData(KColAlias, KRoleFavorite, -1);
        // Shows the expansion arrow even on a group without children. The system group starts
        // empty and is filled by its expansion, so without the arrow there would be nothing to
        // click.
        group->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    }
    // The system folders are looked for when their group is first opened.
    connect(FTree, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem *row) {
        if (row == FSystem && FSystem->childCount() == 0)
            FillSystemGroup();
    });
    connect(FTree, &QTreeWidget::itemSelectionChanged, this, &TfrmFavorites::SelectionChanged);
    connect(FTree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *row) {
        if (row != FSystem && row != FUser)
            OpenRow(row);
    });
    connect(FOpen, &QPushButton::clicked, this, [this] { OpenRow(FTree->currentItem()); });
    connect(add, &QPushButton::clicked, this, &TfrmFavorites::AddClicked);
    connect(FEdit, &QPushButton::clicked, this, &TfrmFavorites::EditClicked);
    connect(FRemove, &QPushButton::clicked, this, &TfrmFavorites::RemoveClicked);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Ends in SelectionChanged, which uses the tree, the comment label and three of the buttons,
    // so it has to come after all of them are made.
    RefreshUserGroup();
    FUser->setExpanded(true);
    SelectionChanged();
}

QList<TfrmFavorites::TSystemFolder> TfrmFavorites::SystemFolders()
{
    QList<TSystemFolder> folders;
    // Takes an entry only if it has an item list, a name and a path not yet collected. On equal
    // paths the first one stays, so the temporary folder, added last, is dropped if a known folder
    // already stands for it.
    auto add = [&folders](const QString &path, const ItemIdList &pidl) {
        const QString name = GetPIDLDisplayName(pidl);
        if (pidl.IsNone() || name.isEmpty() || path.isEmpty())
            return;
        for (const TSystemFolder &f : std::as_const(folders))
            if (f.Path == path) // paths compare case-sensitively here
                return;
        folders << TSystemFolder{name, path, pidl};
    };
    for (const TKnownFolderDef &def : KnownFolderDefinitions()) {
        TKnownFolderPlace place;
        if (!LookupKnownFolder(def.Id, place))
            continue;
        // A known folder comes either with a real path, from which the item list is made, or with
        // an item list alone, from which the path is made. Only the first kind is tested for
        // existence below.
        const ItemIdList pidl = place.Path.isEmpty() ? place.VirtualList : PathToPIDL(place.Path);
        const QString path = place.Path.isEmpty() ? PIDLToPath(pidl) : WithoutSlash(place.Path);
        if (!place.Path.isEmpty() && !ZMPosix::IsFolder(path))
            continue;
        add(path, pidl);
    }
    const QString temp = WithoutSlash(QDir::tempPath());
    add(temp, PathToPIDL(temp));
    // Lower-casing both names makes the order ignore case; the stable sort keeps folders of equal
    // name in the order they were found.
    std::stable_sort(folders.begin(), folders.end(), [](const TSystemFolder &a, const TSystemFolder &b) {
        return QString::localeAwareCompare(a.DisplayName.toLower(), b.DisplayName.toLower()) < 0;
    });
    return folders;
}

void TfrmFavorites::FillSystemGroup()
{
    for (const TSystemFolder &folder : SystemFolders()) {
        auto *row = new QTreeWidgetItem(FSystem, {folder.DisplayName, ZMPathForDisplay(folder.Path)});
        row->setData(KColAlias, Qt::UserRole, QVariant::fromValue(folder.PIDL.Bytes()));
        row->setData(KColAlias, KRoleFavorite, -1);
        row->setIcon(KColAlias, RowIcon(folder.PIDL));
    }
}

// Deletes the rows and makes them again from FList, so that row k carries index k. Pointers to the
// old rows are invalid afterwards, which is why the edit and remove paths work with indexes.
void TfrmFavorites::RefreshUserGroup()
{
    qDeleteAll(FUser->takeChildren());
    for (int k = 0; k < FList.Count(); ++k) {
        auto *row = new QTreeWidgetItem(FUser, {FList.GetAlias(k), ZMPathForDisplay(FList.GetPath(k))});
        row->setData(KColAlias, Qt::UserRole, QVariant::fromValue(FList.GetPIDL(k).Bytes()));
        row->setData(KColAlias, KRoleFavorite, k);
        row->setIcon(KColAlias, RowIcon(FList.GetPIDL(k)));
    }
    SelectionChanged();
}

void TfrmFavorites::showEvent(QShowEvent *event)
{
    RefreshUserGroup(); // the list may have changed since the last showing
    ApplySkinToControlTree(this);
    QDialog::showEvent(event);
}

// Gives -1 for no row, for the two group rows and for system folders, since the stored index is
// read only from children of FUser.
int TfrmFavorites::FavoriteIndexOf(const QTreeWidgetItem *row) const
{
    return row && row->parent() == FUser ? row->data(KColAlias, KRoleFavorite).toInt() : -1;
}

void TfrmFavorites::SelectionChanged()
{
    QTreeWidgetItem *row = FTree->currentItem();
    const bool entry = row && row->parent();
    const int k = FavoriteIndexOf(row);
    FOpen->setEnabled(entry);
    FEdit->setEnabled(k >= 0);
    FRemove->setEnabled(k >= 0);
    // Between a deletion from FList and the rebuild, a row can still hold an index past the end,
    // so the index is checked against the count before the comment is read.
    if (k >= 0)
        FComment->setText(k < FList.Count() ? QStringLiteral("  ") + FList.GetComment(k) : QString());
}

void TfrmFavorites::OpenRow(QTreeWidgetItem *row)
{
    // Without a row inside a group, or without a CallingFrame to send it to, nothing happens and
    // the dialog stays open.
    if (!row || !row->parent() || !CallingFrame)
        return;
    // The stored item list is preferred, as it can also name a place that has no real path; a row
    // with an empty one is opened by the text of its path column.
    const ItemIdList pidl = ItemIdList::FromBytes(row->data(KColAlias, Qt::UserRole).toByteArray());
    if (!pidl.IsNone())
        CallingFrame->ChangePath(pidl, ItemIdList());
    else
        CallingFrame->ChangePath(row->text(KColPath));
    accept();
}

bool TfrmFavorites::ConfirmSummary(const QString &path, const QString &alias, const QString &comment)
{
    const QString text = ZMText("ZMFavWizFinal") + QStringLiteral("\n\n") + QLocale().toUpper(ZMText("ZMFavWiz3PathCaption"))
                         + QStringLiteral(" = ") + ZMPathForDisplay(path) + u'\n'
                         + QLocale().toUpper(ZMText("ZMFavWiz2AliasCaption")) + QStringLiteral(" = ") + alias + u'\n'
                         + QLocale().toUpper(ZMText("ZMFavWiz2CommentCaption")) + QStringLiteral(" = ") + comment;
    return AskUser(text, QString(), MB_OKCANCEL | MB_ICONINFORMATION, IDCANCEL) == IDOK;
}

bool TfrmFavorites::AddFavorite(const ItemIdList &pidl, const QString &alias, const QString &comment)
{
    // AddFav takes the comment before the alias, the reverse of this method; both are strings, so
    // a swap would still compile. When it refuses, no change is announced and no row is rebuilt.
    if (!FList.AddFav(pidl, comment, alias))
        return false;
    if (FOnListChanged)
        FOnListChanged();
    RefreshUserGroup();
    return true;
}

QString TfrmFavorites::KeptAlias(int index, const QString &typed) const
{
    // A blank alias falls back to the folder's own name. "/srv/media/" loses its last slash first,
    // since the part after it would be empty, and gives "media".
    const QString alias = typed.trimmed();
    // The last part of the path (for "/" that is empty: the alias stays).
    return alias.isEmpty() ? WithoutSlash(FList.GetPath(index)).section(u'/', -1) : alias;
}

// Stores a new alias and comment for one favourite. If another favourite has that alias, the user
// must agree to its deletion; any answer but Yes returns false with the list unchanged. The index
// must be valid in FList.
bool TfrmFavorites::EditFavorite(int index, QString alias, QString comment)
{
    alias = KeptAlias(index, alias);
    comment = comment.trimmed();
    const int other = FList.IndexOfAlias(alias, index);
    if (other >= 0) {
        if (MessageDlgRemembered(QStringLiteral("Fav_CreateCollision"), ZMTextWithName("ZMOpsTrdErrCreateCollision", alias),
                                 ZMText("ZMMsgRememberChoice"), tiWarning, CommonButton(cbYes) | CommonButton(cbNo))
            != mrYes)
            return false;
        FList.DeleteFavItem(other);
        // Deleting an earlier entry moves the edited one up the list: with index 5, deleting 2
        // makes it 4, while deleting 7 leaves it at 5.
        if (other < index)
            --index;
    }
    FList.SetAlias(index, alias);
    FList.SetComment(index, comment);
    // The rebuild below deletes the edited row, and SelectionChanged writes the label only for a
    // current favourite, so the new comment is shown from here.
    FComment->setText(QStringLiteral("  ") + comment);
    if (FOnListChanged)
        FOnListChanged();
    RefreshUserGroup();
    return true;
}

bool TfrmFavorites::RemoveFavorite(int index)
{
    // Unlike the question in EditFavorite, which needs a Yes, this one is stopped only by Cancel.
    if (MessageDlgRemembered(QStringLiteral("Fav_ConfirmRemoveItem"), ZMText("ZMConfirmRemoveItem"),
                             ZMText("ZMMsgRememberChoice"), tiQuestion, CommonButton(cbOK) | CommonButton(cbCancel))
        == mrCancel)
        return false;
    FList.DeleteFavItem(index);
    if (FOnListChanged)
        FOnListChanged();
    RefreshUserGroup();
    return true;
}

// Asks for the folder, the alias and the comment, then for a final confirmation. FList is touched
// only after the last step, so cancelling at an earlier one leaves it as it was.
void TfrmFavorites::AddClicked()
{
    QString path;
    ItemIdList pidl;
    if (!BrowseForFolderPIDL(ZMText("ZMFavWiz1Dir"), path, pidl, false, this))
        return;
    QString alias = GetPIDLDisplayName(pidl);
    if (!TaskInputQuery(ZMText("ZMFavWiz2AliasCaption"),
                        ZMText("ZMFavWiz2Alias") + u'\n' + ZMText("ZMFavWiz2AliasExample"), alias, 0))
        return;
    QString comment;
    if (!TaskInputQuery(ZMText("ZMFavWiz2CommentCaption"),
                        ZMText("ZMFavWiz3Comment") + u'\n' + ZMText("ZMFavWiz3CommentExample"), comment, 0))
        return;
    if (ConfirmSummary(path, alias, comment))
        AddFavorite(pidl, alias, comment);
}

void TfrmFavorites::EditClicked()
{
    const int k = FavoriteIndexOf(FTree->currentItem());
    if (k < 0 || k >= FList.Count())
        return;
    QString alias = FList.GetAlias(k);
    if (!TaskInputQuery(ZMText("ZMFavWiz2AliasCaption"), ZMText("ZMFavWiz2Alias"), alias, 0))
        return;
    QString comment = FList.GetComment(k);
    if (!TaskInputQuery(ZMText("ZMFavWiz2CommentCaption"), ZMText("ZMFavWiz3Comment"), comment, 0))
        return;
    // The summary shows the alias and comment as they will be stored. The typed texts are passed
    // on unchanged, because EditFavorite applies the same KeptAlias and trimming itself.
    if (ConfirmSummary(FList.GetPath(k), KeptAlias(k, alias), comment.trimmed()))
        EditFavorite(k, alias, comment);
}

void TfrmFavorites::RemoveClicked()
{
    // With no favourite selected the index is -1 and nothing is asked; the confirmation itself
    // belongs to RemoveFavorite.
    const int k = FavoriteIndexOf(FTree->currentItem());
    if (k >= 0 && k < FList.Count())
        RemoveFavorite(k);
}
