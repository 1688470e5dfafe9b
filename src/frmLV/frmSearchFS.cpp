#include "frmLV/frmSearchFS.h"

#include "frmLV/clsZMColumnHeader.h"
#include "frmLV/uFilterAttributes.h"
#include "lang/uLang.h"
#include "platform/IconRegistry.h"
#include "Utils/uPIDL.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QThread>
#include <QTimer>

#include <algorithm>

namespace {

// Result column -> shell column; the full path has none.
constexpr int FullPathColumn = 2;

} // namespace

TFrmSearchFS::TFrmSearchFS()
    : TLocationRows(this), TLocationExtras(this), FOrigin(std::make_unique<TIShellFolderList>()), FFindFile(std::make_unique<TFindFileWZM>())
{
    FFindFile->Threaded = true; // walkers side by side
    // The shell location shows no folder of its own: where it would list its
    // folder again (after an operation on found items, a rename that replaced
    // an entry) the search runs again instead.
    FOrigin->OnListAgain = [this] {
        if (Host() && !Busy())
            Shown().ListAgain();
    };
    // A rename that replaced another found file takes that file's row away
    // by searching again; one that replaced a file not found renames its row.
    FOrigin->ReplacedEntryShown = [this](const QString &path) {
        if (!Host())
            return false;
        for (PFSItem item : Shown().ShownItems())
            if (item->FullPath() == path) {
                FRenameReplacedARow = true;
                return true;
            }
        return false;
    };
}

// The model that showed the results has stopped their listing (and the walk) by now.
TFrmSearchFS::~TFrmSearchFS() = default;

TLocationKind TFrmSearchFS::Kind()
{
    TLocationKind kind;
    kind.Name = QString::fromLatin1(KindName);
    kind.MakeLocation = [] { return std::make_unique<TFrmSearchFS>(); };
    kind.AlwaysFoldersFirst = kind.AlwaysLogicalOrder = true;
    return kind;
}

bool TFrmSearchFS::Busy() const { return FSearching && Host() && Host()->HostState().Listing; }

int TFrmSearchFS::Count() const { return Host() ? int(Host()->ShownItems().size()) : 0; }

TIShellFolderList &TFrmSearchFS::Origin() { return *FOrigin; }

void TFrmSearchFS::Attach(TLVViewSync *, QObject *)
{
    BuildSearchColumns();
}

void TFrmSearchFS::Detach()
{
    SearchAbort(); // the model that shows the results stops their listing
    FSearching = false;
    FUnreadEntries.Stop();
    FFailure.reset();
}

void TFrmSearchFS::BuildSearchColumns()
{
    if (!ColumnHeaders)
        return;
    struct TColumn
    {
        const char *Key;
        Qt::Alignment Alignment;
        int Width;
        quint32 Flags;
    };
    const TColumn columns[] = {
        {"ZMListColName", Qt::AlignLeft, 150, 0},      {nullptr, Qt::AlignLeft, 20, TColumnFlag::Hidden},
        {"ZMCommFullpath", Qt::AlignLeft, 300, 0},     {"ZMListColSize", Qt::AlignRight, 100, 0},
        {"ZMListColType", Qt::AlignLeft, 150, 0},      {"ZMListColModifDT", Qt::AlignRight, 120, 0},
        {"ZMListColLastDT", Qt::AlignRight, 120, 0},   {"ZMListColCreatDT", Qt::AlignRight, 120, 0},
        {"ZMListColAttrs", Qt::AlignLeft, 50, 0},
    };
    ColumnHeaders->ClearList();
    int index = 0;
    for (const TColumn &c : columns)
        ColumnHeaders->AddColumn(c.Key ? ZMText(c.Key) : QString(), c.Width, c.Alignment, index++, c.Flags);
    ColumnHeaders->ApplyColumnTitles(false);
    // The pane's own default columns are built afresh when it shows a folder again.
    ColumnHeaders->IsDefaultColumnChanged = true;
}

void TFrmSearchFS::LanguageChanged()
{
    for (PFSItem item : Shown().ShownItems()) {
        if (!item->Extra().sInfoTip.isEmpty())
            item->ExtraToWrite().sInfoTip.clear();
        item->Empty = true; // the type texts follow the language
    }
    BuildSearchColumns();
}

// ---------------------------------------------------------------- the search

void TFrmSearchFS::SearchStart()
{
    if (!Host() || Busy())
        return;
    FSearched = true;
    Shown().ListAgain();
    EndUnlessListing(); // it failed at once
}

TZMJob::TWork TFrmSearchFS::ListingWork(TLocationBatchSink sink)
{
    FUnreadEntries.Stop();
    if (!FSearched)
        return [](TZMJob &) { return TZMJobResult::Done(); };
    // Parts of the tree are walked side by side, one for each processor (up
    // to four): the window mostly waits while a search runs.
    FFindFile->Walkers = std::clamp(QThread::idealThreadCount(), 1, 4);
    // Each match's entry is read in the walk, by its name relative to the
    // folder the walker has open. The pane's totals need every entry: read
    // in a second pass after the walk (each folder opened again, the names
    // gathered from the list on the UI thread) they came later.
    FFindFile->ReportUnreadMatches = false;
    FFindFile->OnFolderChange = [this](const QString &folder, TFolderIgnore &ignore) {
        if (OnFolderChange)
            OnFolderChange(folder, ignore);
    };
    FFailure = std::make_shared<QString>();
    FSearching = true;
    if (OnSearchBegin)
        OnSearchBegin();
    return FoundItemsListingWork(*FFindFile, std::move(sink), FFailure);
}

void TFrmSearchFS::SearchAbort()
{
    if (Busy())
        FFindFile->Abort();
}

void TFrmSearchFS::ListingEnded(bool) { SearchEnded(); }

TLocationFolderView TFrmSearchFS::FolderView()
{
    EndUnlessListing();
    return TLocationSource::FolderView();
}

TLocationCrumbs TFrmSearchFS::Crumbs()
{
    const QList<TTargetPath> folders = FFindFile->Criteria.Files.TargetPaths(QDir::homePath());
    TLocationCrumbs crumbs = folders.isEmpty() ? TLocationCrumbs() : TLocationCrumbs::OfFolderID(PathToPIDL(folders.first().Folder));
    crumbs.IconIndex = IconRegistry::Instance().IndexOf({QStringLiteral("system-search"), QStringLiteral("edit-find")},
                                                        TFallbackIcon::Folder);
    return crumbs;
}

void TFrmSearchFS::EndUnlessListing()
{
    if (FSearching && !Busy())
        QTimer::singleShot(0, FFindFile.get(), [this] {
            if (!Busy()) // else a new search has started meanwhile
                SearchEnded();
        });
}

void TFrmSearchFS::SearchEnded()
{
    if (!FSearching)
        return;
    FSearching = false;
    const QString error = FFailure ? *FFailure : QString();
    FFailure.reset();
    if (!error.isEmpty() && OnSearchError)
        OnSearchError(error);
    // A long list is still being sorted: its first row gets the focus, and
    // the entries not read yet are read, once it shows in its final order.
    // (unless the user has moved the focus meanwhile).
    const bool sortPending = Shown().HostState().SortPending;
    if (Count() > 0 && !sortPending)
        Shown().FocusItem({}, {});
    const PFSItem focusedAtEnd = sortPending ? Shown().FocusedItem() : nullptr;
    Shown().RunWhenSorted(FFindFile.get(), [this, sortPending, focusedAtEnd] {
        if (Busy())
            return; // a new search has started meanwhile
        if (sortPending && Count() > 0 && Shown().FocusedItem() == focusedAtEnd)
            Shown().FocusItem({}, {});
        ReadEntriesInBackground();
    });
    if (OnSearchFinish)
        OnSearchFinish();
    QApplication::beep();
}

bool TFrmSearchFS::RuleReadsEntries(const TFilterAttributes &rule)
{
    return rule.bFilterOnModDate || rule.bFilterOnCreatDate || rule.bFilterOnLastAccDate || rule.bFilterOnAttr;
}

// ---------------------------------------------------------------- a flat list

bool TFrmSearchFS::OpenFolder(const QString &path) { return path.isEmpty(); }

bool TFrmSearchFS::OpenFolderID(const ItemIdList &, ItemIdList &) { return false; }

TLocationCapabilities TFrmSearchFS::Capabilities() const
{
    TLocationCapabilities caps;
    caps.Rename = caps.Delete = caps.RunItems = true;
    caps.AcceptDrops = true; // onto found folders and programs only
    caps.LocalPaths = caps.MoveToTrash = true;
    caps.BrowseFolders = caps.LeftAtItsRoot = false;
    caps.CopyOut = caps.Clipboard = true;
    caps.ShowsAllItsItems = true; // the criteria decide which hidden items are found
    caps.RowsAsFound = true;
    return caps;
}

void TFrmSearchFS::PrepareItem(TFSItem &item)
{
    Shown().SizeRead(TUnreadEntries::Read(item));
    FOrigin->PrepareItem(item);
}

void TFrmSearchFS::ReadEntriesFor(const TFilterAttributes &rule)
{
    if (!Host() || !RuleReadsEntries(rule))
        return;
    // The background reading may not have come this far: the rule judges
    // what the entries hold, never a row that only has its name yet.
    TLocationHost &shown = Shown();
    for (PFSItem item : shown.ShownItems())
        shown.SizeRead(TUnreadEntries::Read(*item));
}

void TFrmSearchFS::ReadEntriesInBackground()
{
    if (!Host())
        return;
    if (!FFindFile->ReportUnreadMatches) { // every entry was read in the walk
        if (OnEntriesRead)
            OnEntriesRead();
        return;
    }
    const auto itemsNow = [this]() -> const QList<PFSItem> * { return Host() ? &Shown().ShownItems() : nullptr; };
    FUnreadEntries.ReadInBackground(itemsNow, [this](const TUnreadEntries::TRead &read) {
        if (!Host())
            return;
        // Rows may have gone meanwhile (deleted, searched again): only the
        // list's own records take what was read.
        TLocationHost &shown = Shown();
        if (!read.empty()) {
            const QSet<PFSItem> listed(shown.ShownItems().cbegin(), shown.ShownItems().cend());
            for (const auto &[item, data] : read)
                if (listed.contains(item) && item->EntryUnread)
                    shown.SizeRead(TUnreadEntries::Take(*item, data));
            shown.RowChanged(nullptr);
        }
        if (OnEntriesRead)
            OnEntriesRead();
    });
}

TLocationAnswer TFrmSearchFS::RunItem(PFSItem item)
{
    if (item->IsFolder) {
        if (OnFolderToOpen)
            OnFolderToOpen(item->FullID(), ItemIdList());
        return TLocationAnswer::Done();
    }
    const QString path = item->FullPath();
    if (item->IsLink && !QFileInfo::exists(path)) {
        const QString text = ZMText("ZMListBrokenLink").arg(item->DisplayName, QFileInfo(path).symLinkTarget());
        Shown().ShowError(text);
        return TLocationAnswer::Refused(text);
    }
    if (OnOpenFile)
        OnOpenFile(path);
    return TLocationAnswer::Done();
}

QString TFrmSearchFS::NameForRenaming(PFSItem item)
{
    return item->FileData.cFileName.isEmpty() ? item->DisplayName : item->FileData.cFileName;
}

TLocationAnswer TFrmSearchFS::Rename(PFSItem item, const QString &newName)
{
    FRenameReplacedARow = false;
    // The shell location renames the entry and its record and tells the user why it could not.
    if (!FOrigin->RenameRecord(item, newName))
        return TLocationAnswer::Refused(QString());
    if (FOrigin->LastRenameOutcome != TIShellFolderList::TRenameOutcome::Renamed)
        return TLocationAnswer::Done();
    if (FRenameReplacedARow) {
        // The search runs again for the replaced row (the record is gone
        // then); while one runs, the rows stay until the user searches again.
        if (Busy() && OnInformation)
            OnInformation(ZMText("ZMListFindRenameSuccess"));
        return TLocationAnswer::Done();
    }
    // The row was renamed in place: it takes its place in the order.
    if (!Busy()) {
        Shown().SortAgain(item->FullID());
    }
    return TLocationAnswer::Done();
}

TLocationAnswer TFrmSearchFS::MakeJob(const TLocationRequest &request)
{
    // The selection, else the focused item; the list is never a parent folder.
    QList<ItemIdList> items = request.Items;
    if (items.isEmpty()) {
        for (PFSItem item : Shown().ShownItems())
            if (item->Selected)
                items << item->FullID();
        if (const PFSItem focused = Shown().FocusedItem(); items.isEmpty() && focused)
            items << focused->FullID();
    }
    if (items.isEmpty()) {
        Shown().ShowError(ZMText("ZMErrNoItemSelected"));
        return TLocationAnswer::Refused(ZMText("ZMErrNoItemSelected"));
    }
    // The shell location shows its own reasons when it refuses.
    const bool started = FOrigin->StartOperationOn(request.Target, request.Callbacks, items, request.Kind,
                                                   request.BackGround, request.Silent);
    return started ? TLocationAnswer::Done() : TLocationAnswer::Refused(QString());
}

TItemCapabilities TFrmSearchFS::ItemCapabilities(PFSItem item)
{
    TItemCapabilities caps = TLocationSource::ItemCapabilities(item);
    caps.Recyclable = caps.Deletable; // found items are files of the file system
    caps.ParentIsTarget = caps.ParentIsPasteTarget = false; // the list is no folder
    return caps;
}

int TFrmSearchFS::DropEffect(const QMimeData *data, PFSItem target, const TZMShiftState &shift)
{
    return target ? FOrigin->DropEffectOnRecord(data, target, shift.Keys) : int(DROPEFFECT_NONE);
}

TLocationAnswer TFrmSearchFS::Drop(const QMimeData *data, PFSItem target, const TZMShiftState &shift, int &effect,
                                   bool dragDropFromThisApp, const TFileOpCallbacks &callbacks)
{
    if (!target) {
        effect = DROPEFFECT_NONE;
        return TLocationAnswer::Refused(QString());
    }
    // The shell location tells the user why a drop failed.
    FOrigin->DropOnRecord(data, target, shift, effect, dragDropFromThisApp, callbacks);
    return TLocationAnswer::Done();
}

TLocationAnswer TFrmSearchFS::Paste(const QMimeData *) { return TLocationAnswer::Refused(QString()); }

void TFrmSearchFS::ShowItemProperties(bool forParentFolder)
{
    if (forParentFolder || !OnShowProperties)
        return; // the list is no folder
    QList<ItemIdList> items;
    for (PFSItem item : Shown().ActionItems())
        items << item->FullID();
    if (!items.isEmpty())
        OnShowProperties(items);
}

QMimeData *TFrmSearchFS::ClipboardData(const QList<PFSItem> &items, bool cut)
{
    return TIShellFolderList::ItemsMime(items, cut, [this](const QString &text) { Shown().ShowError(text); });
}

QMimeData *TFrmSearchFS::DragData(const QList<PFSItem> &items) { return TIShellFolderList::DragMime(items); }

// ---------------------------------------------------------------- columns

int TFrmSearchFS::ShellColumn(int column)
{
    if (column == FullPathColumn)
        return -1;
    return column > FullPathColumn ? column - 1 : column;
}

bool TFrmSearchFS::ColumnReadsEntries(int column)
{
    const int shell = ShellColumn(column);
    return shell >= 0 && shell != dcName && shell != dcType;
}

QString TFrmSearchFS::ItemText(PFSItem item, int column, int sizeFormat)
{
    const int shell = ShellColumn(column);
    return shell < 0 ? item->FullPath() : FOrigin->ItemText(item, shell, sizeFormat);
}

QString TFrmSearchFS::ItemHint(PFSItem item)
{
    QString hint = FOrigin->ItemHint(item);
    if (!hint.isEmpty())
        hint += QStringLiteral("\r\n");
    return hint + item->FullPath();
}

TLocationColumnKind TFrmSearchFS::ColumnKind(int column)
{
    const int shell = ShellColumn(column);
    return shell < 0 ? TLocationColumnKind::Text : FOrigin->ColumnKind(shell);
}

QString TFrmSearchFS::SortText(PFSItem item, int column)
{
    const int shell = ShellColumn(column);
    if (shell < 0)
        return item->FullPath();
    if (ColumnReadsEntries(column))
        Shown().SizeRead(TUnreadEntries::Read(*item));
    return FOrigin->SortText(item, shell);
}

quint64 TFrmSearchFS::SortDate(PFSItem item, int column)
{
    Shown().SizeRead(TUnreadEntries::Read(*item));
    return FOrigin->SortDate(item, ShellColumn(column));
}

qint64 TFrmSearchFS::SortSize(PFSItem item, int column)
{
    Shown().SizeRead(TUnreadEntries::Read(*item));
    return FOrigin->SortSize(item, ShellColumn(column));
}
