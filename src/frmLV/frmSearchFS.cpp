#include "frmLV/frmSearchFS.h"

#include "frmLV/clsZMColumnHeader.h"
#include "lang/uLang.h"
#include "platform/ShellFolder.h"
#include "platform/uXdgDirs.h"

#include <QApplication>
#include <QThread>

#include <algorithm>

namespace {

// Result column -> shell column; the full path has none.
constexpr int FullPathColumn = 2;
// A batch of matches goes to the list when it is this big, or this old.
constexpr qsizetype MatchBatchSize = 1024;
constexpr qint64 MatchBatchMs = 40;

} // namespace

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

TFrmSearchFS::TFrmSearchFS() = default;

TFrmSearchFS::~TFrmSearchFS() { CloseFS(); }

void TFrmSearchFS::InitFS(TLVViewSync *viewSync, QObject *callbackDestinator)
{
    TIShellFolderList::InitFS(viewSync, callbackDestinator);
    FullPIDL = ItemIdList::Desktop();
    FIShellFolder = DesktopShellFolder();
    PathIsVirtualFolder = false;
    ContainsAtLeast1Virtual = false;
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
    FMatchState.reset();
    TIShellFolderList::CloseFS();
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
    TIShellFolderList::LanguageHasChanged();
    BuildSearchColumns();
}

// ---------------------------------------------------------------- the search

void TFrmSearchFS::SearchStart()
{
    if (!FFindFile || FFindFile->Busy())
        return;
    FItemRequests.FlushPending();
    if (LVSync)
        LVSync->SetItemsCount(0);
    ClearItems();
    NbrOfFolders = NbrOfFiles = TotFileSize = 0;
    NbrOfSelectedItems = TotSelectedItemSize = 0;

    FSearched = true;
    auto state = std::make_shared<TMatchState>();
    state->Sink = StartFeed();
    // Parts of the tree are walked side by side, as big folders are listed.
    FFindFile->Walkers = std::clamp(QThread::idealThreadCount() / 2, 1, 4);
    state->Walkers.resize(size_t(FFindFile->Walkers));
    for (TMatchState::TWalkerMatches &walker : state->Walkers)
        walker.SinceFlush.start();
    state->TargetsMayOverlap = FFindFile->Criteria.Files.TargetPaths(HomeFolder()).size() > 1;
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
    FFindFile->OnFileMatchEx = [state](const TFileDetails &details, const FindData &data, const TFoundItemID &id) {
        if (state->TargetsMayOverlap && state->IsListedAlready(details.Location + details.Name))
            return; // reached again through another target folder
        TMatchState::TWalkerMatches &walker = state->Walkers[size_t(TFindFileW::CurrentWalker())];
        if (walker.LastFolder != details.Location) {
            walker.LastParent = MakeListedParent(FileSystemShellFolder(id.Folder, details.Location), id.Folder);
            walker.LastFolder = details.Location;
        }
        walker.Pending << MakeListedFileItem(walker.LastParent, data);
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
    TIShellFolderList::SortList(column);
}

// ---------------------------------------------------------------- a flat list

bool TFrmSearchFS::SetPath(const QString &, bool) { return true; }
bool TFrmSearchFS::SetPath(const ItemIdList &, const ItemIdList &, int) { return true; }
// A refresh searches again (with the pane's filter as it is now).
void TFrmSearchFS::ReReadSource()
{
    if (FSearched)
        SearchStart();
}
void TFrmSearchFS::Back() {}
bool TFrmSearchFS::CanCreateDir() { return false; }
QString TFrmSearchFS::CreateShortcut(int, const QString &, const QString &) { return QString(); }
bool TFrmSearchFS::DirSize(int) { return false; }
void TFrmSearchFS::PasteItemFromClipboard(const QMimeData *) {}
bool TFrmSearchFS::IsPathStillAvailable() { return true; }

void TFrmSearchFS::GetDropEffectOnPath(const QMimeData *, const TZMShiftState &, const QPoint &, int &effect)
{
    effect = 0;
}

void TFrmSearchFS::DoDrop(const QMimeData *data, const TZMShiftState &shift, const QPoint &point, int &effect,
                          bool dragDropFromThisApp, const TFileOpCallbacks &callbacks)
{
    // Only onto a found folder: the list itself is no folder.
    if (DragOverWichItem() < 0) {
        effect = 0;
        DoDragLeave();
        return;
    }
    TIShellFolderList::DoDrop(data, shift, point, effect, dragDropFromThisApp, callbacks);
}

int TFrmSearchFS::ContextMenuPopup(const QPoint &, bool, QObject *)
{
    return 0xFFFF; // the pane's own menu for items that can change
}

void TFrmSearchFS::ShowProperties(bool forParentFolder)
{
    if (!forParentFolder)
        TIShellFolderList::ShowProperties(false);
}

void TFrmSearchFS::ListViewDblClick()
{
    const PFSItem item = GetFSItemFocused();
    if (!item)
        return;
    if (item->IsFolder) {
        if (OnFolderToOpen)
            OnFolderToOpen(item->FullID(), ItemIdList());
        return;
    }
    TIShellFolderList::ListViewDblClick();
}

bool TFrmSearchFS::RenameItem(int index, const QString &newName)
{
    const bool renamed = TIShellFolderList::RenameItem(index, newName);
    if (renamed && LastRenameOutcome == TRenameOutcome::Renamed && OnInformation)
        OnInformation(ZMText("ZMListFindRenameSuccess"));
    return renamed;
}

bool TFrmSearchFS::LaunchFileOperation(const ItemIdList &target, const TFileOpCallbacks &callbacks,
                                       TOperationKind operationType, bool backGround, bool silent, bool)
{
    // The selection never stands for a parent folder: the list has none.
    return TIShellFolderList::LaunchFileOperation(target, callbacks, operationType, backGround, silent, false);
}

// ---------------------------------------------------------------- columns

int TFrmSearchFS::ShellColumn(int column)
{
    if (column == FullPathColumn)
        return -1;
    return column > FullPathColumn ? column - 1 : column;
}

QString TFrmSearchFS::ItemText(PFSItem item, int column, int sizeFormat)
{
    const int shell = ShellColumn(column);
    return shell < 0 ? item->FullPath() : TIShellFolderList::ItemText(item, shell, sizeFormat);
}

QString TFrmSearchFS::ItemHint(PFSItem item)
{
    QString hint = TIShellFolderList::ItemHint(item);
    if (!hint.isEmpty())
        hint += QStringLiteral("\r\n");
    return hint + item->FullPath();
}

TLocationColumnKind TFrmSearchFS::ColumnKind(int column)
{
    const int shell = ShellColumn(column);
    return shell < 0 ? TLocationColumnKind::Text : TIShellFolderList::ColumnKind(shell);
}

QString TFrmSearchFS::SortText(PFSItem item, int column)
{
    const int shell = ShellColumn(column);
    return shell < 0 ? item->FullPath() : TIShellFolderList::SortText(item, shell);
}

quint64 TFrmSearchFS::SortDate(PFSItem item, int column)
{
    return TIShellFolderList::SortDate(item, ShellColumn(column));
}

qint64 TFrmSearchFS::SortSize(PFSItem item, int column)
{
    return TIShellFolderList::SortSize(item, ShellColumn(column));
}
