#include "frmLV/frmSearchFS.h"

#include "frmLV/clsZMColumnHeader.h"
#include "lang/uLang.h"
#include "platform/FindData.h"
#include "platform/ShellFolder.h"
#include "platform/uPathBytes.h"
#include "platform/uXdgDirs.h"

#include <QApplication>
#include <QFileInfo>
#include <QThread>
#include <QTimer>

#include <algorithm>

namespace {

// Result column -> shell column; the full path has none.
constexpr int FullPathColumn = 2;
// A batch of matches goes to the list when it is this big, or this old.
constexpr qsizetype MatchBatchSize = 1024;
constexpr qint64 MatchBatchMs = 40;

} // namespace

// The shell location the found items come from. It shows no folder of its
// own: where it would read its folder again (after an operation on found
// items, a rename that replaced an entry) the search runs again instead.
class TFrmSearchFS::TOrigin : public TIShellFolderList
{
};

bool TFrmSearchFS::TMatchState::IsListedAlready(const QString &fullPath)
{
    QMutexLocker lock(&SingletonLock);
    if (SingletonFile.contains(fullPath))
        return true;
    SingletonFile.insert(fullPath);
    return false;
}

void TFrmSearchFS::TMatchState::Flush(TWalkerMatches &walker)
{
    if (!walker.Pending.isEmpty())
        Sink(std::move(walker.Pending));
    walker.Pending.clear();
    walker.SinceFlush.restart();
}

void TFrmSearchFS::TMatchState::FlushWhenDue(TWalkerMatches &walker)
{
    if (walker.Pending.size() >= MatchBatchSize || walker.SinceFlush.elapsed() >= MatchBatchMs)
        Flush(walker);
}

TFrmSearchFS::TMatchState::~TMatchState()
{
    for (TWalkerMatches &walker : Walkers)
        qDeleteAll(walker.Pending); // a search that was stopped before they were handed over
}

TFrmSearchFS::TFrmSearchFS() : FOrigin(std::make_unique<TOrigin>())
{
    SetLocation(this);
    FOrigin->OnListAgain = [this] { ReReadSource(); };
}

TFrmSearchFS::~TFrmSearchFS() { CloseFS(); }

TIShellFolderList &TFrmSearchFS::Origin() { return *FOrigin; }

void TFrmSearchFS::InitFS(TLVViewSync *viewSync, QObject *callbackDestinator)
{
    TCommonFrmLVModel::InitFS(viewSync, callbackDestinator);
    FullPIDL = ItemIdList::Desktop();
    PathIsVirtualFolder = false;
    // The criteria decide which hidden items are found; the list shows them all.
    bShowHiddenSystem = true;
    FirstRowsWaitMs = 0;
    if (!FFindFile) {
        FFindFile = std::make_unique<TFindFileWZM>();
        FFindFile->Threaded = true;
        FFindFile->OnSearchFinish = [this] { SearchFinishReceived(); };
        FFindFile->OnSearchError = [this](const QString &text) {
            if (OnSearchError)
                OnSearchError(text);
        };
    }
    BuildSearchColumns();
}

void TFrmSearchFS::CloseFS()
{
    if (FFindFile) {
        FFindFile->OnSearchFinish = nullptr;
        FFindFile->OnSearchError = nullptr;
        FFindFile.reset(); // aborts and waits for a running walk
    }
    StopListing();
    StopReadingEntries();
    FMatchState.reset();
    TCommonFrmLVModel::CloseFS();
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

void TFrmSearchFS::LanguageHasChanged()
{
    for (PFSItem item : std::as_const(FItems)) {
        if (!item->Extra().sInfoTip.isEmpty())
            item->ExtraToWrite().sInfoTip.clear();
        item->Empty = true; // the type texts follow the language
    }
    BuildSearchColumns();
    TCommonFrmLVModel::LanguageHasChanged();
}

// ---------------------------------------------------------------- the search

void TFrmSearchFS::SearchStart()
{
    if (!FFindFile || FFindFile->Busy())
        return;
    FItemRequests.FlushPending();
    StopReadingEntries();
    EmptyForNewListing();

    FSearched = true;
    auto state = std::make_shared<TMatchState>();
    state->Sink = StartFeed();
    // Parts of the tree are walked side by side, as big folders are listed.
    FFindFile->Walkers = std::clamp(QThread::idealThreadCount() / 2, 1, 4);
    state->Walkers.resize(size_t(FFindFile->Walkers));
    for (TMatchState::TWalkerMatches &walker : state->Walkers)
        walker.SinceFlush.start();
    state->TargetsMayOverlap = FFindFile->Criteria.Files.TargetPaths(HomeFolder()).size() > 1;
    // Matches found by name alone are read as their rows are shown, unless
    // the list is to be sorted by what only the entries give.
    FFindFile->ReportUnreadMatches = !ColumnReadsEntries(SortColumnIndex()) && !RuleReadsEntries(FilterAttrs);
    FMatchState = state;
    FFindFile->OnSearchBegin = [this] {
        if (OnSearchBegin)
            OnSearchBegin();
    };
    FFindFile->OnFolderChange = [this](const QString &folder, TFolderIgnore &ignore) {
        if (OnFolderChange)
            OnFolderChange(folder, ignore);
    };
    // A folder's matches are shown once it is walked: the next one may take
    // long to read (a big one, a slow mount), and a thread may find no more.
    FFindFile->OnFolderDone = [state] { state->Flush(state->Walkers[size_t(TFindFileW::CurrentWalker())]); };
    FFindFile->OnMatchBatch = [state](TFoundBatch &batch) {
        TMatchState::TWalkerMatches &walker = state->Walkers[size_t(TFindFileW::CurrentWalker())];
        if (walker.LastFolder != batch.Folder) {
            walker.LastParent = TIShellFolderList::MakeListedParent(FileSystemShellFolder(batch.FolderID, batch.Folder),
                                                                    batch.FolderID);
            walker.LastFolder = batch.Folder;
        }
        for (const TFoundEntry &found : batch.Entries) {
            if (state->TargetsMayOverlap && state->IsListedAlready(batch.Folder + found.Data.cFileName))
                continue; // reached again through another target folder
            PFSItem item = TIShellFolderList::MakeListedFileItem(walker.LastParent, found.Data);
            item->EntryUnread = !found.Read;
            walker.Pending << item;
        }
        state->FlushWhenDue(walker);
    };
    FFindFile->Execute();
}

void TFrmSearchFS::SearchAbort()
{
    if (FFindFile)
        FFindFile->Abort();
}

void TFrmSearchFS::SearchFinishReceived()
{
    if (FMatchState) // the walk has ended: its last matches are handed over here
        for (TMatchState::TWalkerMatches &walker : FMatchState->Walkers)
            FMatchState->Flush(walker);
    FMatchState.reset();
    EndFeed();           // the rest of the results, sorted
    // Once the finished list has been shown.
    QTimer::singleShot(0, FFindFile.get(), [this] {
        if (!FFindFile->Busy())
            ReadEntriesInBackground();
    });
    if (Count() > 0)
        SetFocusedItem(0, true);
    if (OnSearchFinish)
        OnSearchFinish();
    QApplication::beep();
}

void TFrmSearchFS::SortList(int column)
{
    if (Busy())
        return; // the list is still growing
    if (ColumnReadsEntries(column))
        ReadAllEntries();
    TCommonFrmLVModel::SortList(column);
}

void TFrmSearchFS::SelectByFilter()
{
    if (RuleReadsEntries(SelectionAttrs))
        ReadAllEntries();
    TCommonFrmLVModel::SelectByFilter();
}

void TFrmSearchFS::DeselectByFilter()
{
    if (RuleReadsEntries(SelectionAttrs))
        ReadAllEntries();
    TCommonFrmLVModel::DeselectByFilter();
}

bool TFrmSearchFS::RuleReadsEntries(const TFilterAttributes &rule)
{
    return rule.bFilterOnModDate || rule.bFilterOnCreatDate || rule.bFilterOnLastAccDate || rule.bFilterOnAttr;
}

void TFrmSearchFS::ReadAllEntries()
{
    for (PFSItem item : std::as_const(FItems))
        ReadEntry(*item);
}

// ---------------------------------------------------------------- a flat list

bool TFrmSearchFS::SetPath(const QString &, bool) { return true; }
bool TFrmSearchFS::SetPath(const ItemIdList &, const ItemIdList &, int) { return true; }

void TFrmSearchFS::ReReadSource()
{
    if (FSearched)
        SearchStart();
}

bool TFrmSearchFS::OpenFolder(const QString &) { return false; }

TZMJob::TWork TFrmSearchFS::ListingWork(TLocationBatchSink)
{
    return [](TZMJob &) { return TZMJobResult::Done(); };
}

TLocationCapabilities TFrmSearchFS::Capabilities() const
{
    TLocationCapabilities caps;
    caps.Rename = caps.Delete = caps.RunItems = true;
    caps.AcceptDrops = true; // onto found folders and programs only
    return caps;
}

void TFrmSearchFS::InitFSItems(int startIndex, int endIndex)
{
    const int last = qMin(endIndex, Count() - 1);
    for (int i = qMax(0, startIndex); i <= last; ++i) {
        ReadEntry(*FItems[i]);
        FOrigin->PrepareItem(*FItems[i]);
    }
}

void TFrmSearchFS::ReadEntry(TFSItem &item)
{
    if (!item.EntryUnread)
        return;
    item.EntryUnread = false;
    FindData data;
    if (GetFindDataOfBytes(ZMPathToBytes(item.FullPath()), data))
        TakeEntry(item, data);
    // else gone since it was found: shown as it was found
}

void TFrmSearchFS::TakeEntry(TFSItem &item, const FindData &read)
{
    item.EntryUnread = false;
    FindData data = read;
    data.cFileName = item.FileData.cFileName;
    if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        TotFileSize += qint64(data.nFileSize);
    item.FileData = data;
    item.IsFolder = data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
    item.IsLink = data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT;
    item.LVSize = LVSizeNotComputed;
    item.Empty = true;
}

void TFrmSearchFS::ReadEntriesInBackground()
{
    StopReadingEntries();
    auto reads = std::make_shared<TEntryReads>();
    for (PFSItem item : std::as_const(FItems))
        if (item->EntryUnread && item->Parent) {
            reads->Items.push_back(item);
            reads->Names.emplace_back(item->Parent, item->FileData.cFileName);
        }
    if (reads->Items.empty())
        return;
    FEntryReading = std::make_unique<TZMJob>();
    TZMJob *job = FEntryReading.get();
    QObject::connect(job, &TZMJob::Finished, job, [this, job, reads](const TZMJobResult &result) {
        if (FEntryReading.get() != job || !result.IsDone())
            return;
        // Rows may have gone meanwhile (deleted, searched again): only the
        // list's own records take what was read.
        const QSet<PFSItem> listed(FItems.cbegin(), FItems.cend());
        for (size_t i = 0; i < reads->Items.size(); ++i)
            if (reads->Ok[i] && listed.contains(reads->Items[i]) && reads->Items[i]->EntryUnread)
                TakeEntry(*reads->Items[i], reads->Read[i]);
        if (LVSync)
            LVSync->RepaintAll();
        if (OnEntriesRead)
            OnEntriesRead();
    });
    job->Start([reads](TZMJob &running) {
        reads->Read.resize(reads->Names.size());
        reads->Ok.assign(reads->Names.size(), 0);
        for (size_t i = 0; i < reads->Names.size(); ++i) {
            if (!running.CheckPoint())
                return TZMJobResult::Cancelled();
            const auto &[parent, name] = reads->Names[i];
            reads->Ok[i] = GetFindDataOfBytes(ZMPathToBytes(parent->Path + name), reads->Read[i]);
        }
        return TZMJobResult::Done();
    });
}

void TFrmSearchFS::StopReadingEntries()
{
    if (!FEntryReading)
        return;
    FEntryReading->Cancel();
    FEntryReading->Wait();
    FEntryReading.reset();
}

void TFrmSearchFS::ListViewDblClick()
{
    if (const PFSItem item = GetFSItemFocused())
        Answered(RunItem(item));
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
        ShowError(text);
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
    // The shell location renames the entry and its record and tells the user why it could not.
    if (!FOrigin->RenameRecord(item, newName))
        return TLocationAnswer::Refused(QString());
    // A rename that replaced another entry searches again (the record is gone then).
    if (FOrigin->LastRenameOutcome == TIShellFolderList::TRenameOutcome::Renamed && !Busy()) {
        const ItemIdList renamed = item->FullID();
        SortList(SortColumnIndex());
        SetFocusedByPidl(renamed);
        if (OnInformation)
            OnInformation(ZMText("ZMListFindRenameSuccess"));
    }
    return TLocationAnswer::Done();
}

TLocationAnswer TFrmSearchFS::LaunchOperation(const TLocationOperation &operation, const TFileOpCallbacks &callbacks)
{
    // The selection, else the focused item; the list is never a parent folder.
    QList<ItemIdList> items = operation.Items;
    if (items.isEmpty()) {
        for (PFSItem item : std::as_const(FItems))
            if (item->Selected)
                items << item->FullID();
        if (const PFSItem focused = GetFSItemFocused(); items.isEmpty() && focused)
            items << focused->FullID();
    }
    if (items.isEmpty()) {
        ShowError(ZMText("ZMErrNoItemSelected"));
        return TLocationAnswer::Refused(ZMText("ZMErrNoItemSelected"));
    }
    // The shell location shows its own reasons when it refuses.
    const bool started = FOrigin->StartOperationOn(operation.Target, callbacks, items, operation.Kind,
                                                   operation.BackGround, operation.Silent);
    return started ? TLocationAnswer::Done() : TLocationAnswer::Refused(QString());
}

TItemCapabilities TFrmSearchFS::GetItemCapabilities(int index)
{
    TItemCapabilities caps = TCommonFrmLVModel::GetItemCapabilities(index);
    caps.Recyclable = caps.Deletable; // found items are files of the file system
    caps.ParentIsTarget = caps.ParentIsPasteTarget = false; // the list is no folder
    return caps;
}

void TFrmSearchFS::GetDropEffectOnPath(const QMimeData *, const TZMShiftState &, const QPoint &, int &effect)
{
    effect = DROPEFFECT_NONE;
}

void TFrmSearchFS::GetDropEffectOnItem(const QMimeData *data, int index, const TZMShiftState &shift, const QPoint &,
                                       int &effect)
{
    const PFSItem item = GetFSItem(index);
    effect = item ? FOrigin->DropEffectOnRecord(data, item, shift.Keys) : int(DROPEFFECT_NONE);
}

void TFrmSearchFS::DoDrop(const QMimeData *data, const TZMShiftState &shift, const QPoint &point, int &effect,
                          bool dragDropFromThisApp, const TFileOpCallbacks &callbacks)
{
    const PFSItem item = GetFSItem(LVSync ? LVSync->GetItemAt(point) : -1);
    if (!item) {
        effect = DROPEFFECT_NONE;
        return;
    }
    FOrigin->DropOnRecord(data, item, shift, effect, dragDropFromThisApp, callbacks);
}

void TFrmSearchFS::PasteItemFromClipboard(const QMimeData *) {}

void TFrmSearchFS::ShowProperties(bool forParentFolder)
{
    if (forParentFolder || !OnShowProperties)
        return; // the list is no folder
    QList<ItemIdList> items;
    for (PFSItem item : ActionItems())
        items << item->FullID();
    if (!items.isEmpty())
        OnShowProperties(items);
}

QMimeData *TFrmSearchFS::CutItemsToClipboard()
{
    return TIShellFolderList::ItemsMime(ActionItems(), true, [this](const QString &text) { ShowError(text); });
}

QMimeData *TFrmSearchFS::CopyItemsToClipboard()
{
    return TIShellFolderList::ItemsMime(ActionItems(), false, [this](const QString &text) { ShowError(text); });
}

QMimeData *TFrmSearchFS::BeginDrag() { return TIShellFolderList::DragMime(ActionItems()); }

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
    return shell < 0 ? item->FullPath() : FOrigin->SortText(item, shell);
}

quint64 TFrmSearchFS::SortDate(PFSItem item, int column) { return FOrigin->SortDate(item, ShellColumn(column)); }

qint64 TFrmSearchFS::SortSize(PFSItem item, int column) { return FOrigin->SortSize(item, ShellColumn(column)); }
