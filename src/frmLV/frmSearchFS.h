#pragma once
// The list of a search pane: the files a search finds, from any folders,
// shown with their full paths. It is a location of its own that holds the
// found items and hands what is done with them to the shell location they
// come from: their texts, types and hints, renaming, and the operations on
// them (copy, move, delete, link). The list itself is flat and read-mostly:
// it has no folder to go up from, to create in or to paste into, and a
// re-read searches again.
//
// The results are the location's one folder, and listing it is searching:
// ListingWork runs the search engine's walk on the listing's job, so a
// search is started, streamed, stopped and re-read like any folder. Matches
// arrive on the engine's walking threads, where they are made into records
// (a file reached through two overlapping folders is listed once: paths
// compare byte for byte); the shared model adopts them on the UI thread and
// tells the views the new count at most once a second
// (CountAnnounceIntervalMs), like any listing.
//
// Thread rules: all calls on the UI thread; the match handler runs on the
// engine's walking threads and touches only what its own thread owns, and
// the set of listed paths under its lock.
#include "Utils/uFindFileW.h"
#include "frmLV/clsIShellFolderList.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QSet>

#include <functional>
#include <memory>
#include <vector>

class TZMColumnHeader;

class TFrmSearchFS : public TCommonFrmLVModel, public TLocationSource
{
public:
    TFrmSearchFS();
    ~TFrmSearchFS() override;

    void InitFS(TLVViewSync *viewSync, QObject *callbackDestinator) override;
    void CloseFS() override;

    TFindFileWZM *FindFileObject() const { return FFindFile.get(); }
    // Clears the list and searches with the engine's criteria.
    void SearchStart();
    // Stops the search; what it found stays listed.
    void SearchAbort();
    bool Busy() const { return FSearching && IsListingInProgress(); }
    // Shows the nine result columns (once the pane has given its column model).
    void ApplyColumns() { BuildSearchColumns(); }

    // The location the found items come from; it asks and reports for them
    // (set its OnAskUser and OnRenameError).
    TIShellFolderList &Origin();

    // Raised on the UI thread.
    std::function<void()> OnSearchBegin;
    std::function<void()> OnSearchFinish;
    std::function<void(const QString &text)> OnSearchError;
    // The entries of rows found by name alone have been read after the
    // search: sizes, dates and the totals may have changed.
    std::function<void()> OnEntriesRead;
    // Raised on the engine's thread.
    std::function<void(const QString &folder, TFolderIgnore &ignore)> OnFolderChange;
    // A found folder was opened: the owner shows it in a normal pane.
    std::function<void(const ItemIdList &folder, const ItemIdList &preselected)> OnFolderToOpen;
    // A found file was opened: the owner runs it.
    std::function<void(const QString &path)> OnOpenFile;
    // Shows the properties of found items (absolute lists).
    std::function<void(const QList<ItemIdList> &items)> OnShowProperties;
    // Shown after a rename in the list: the row keeps its old name.
    std::function<void(const QString &text)> OnInformation;
    // The column model of the pane's details view (owned by the view frame).
    TZMColumnHeader *ColumnHeaders = nullptr;

    // ---- the location
    // A flat list: its one folder (the empty path) is the results.
    bool OpenFolder(const QString &path) override;
    QString FolderText() const override { return QString(); }
    // The search: the engine's walk with its criteria as they are now. Before
    // the first search, nothing.
    TZMJob::TWork ListingWork(TLocationBatchSink sink) override;
    TLocationCapabilities Capabilities() const override;
    // The nine result columns: name, status, full path, then the rest of the shell's.
    QString ItemText(PFSItem item, int column, int sizeFormat) override;
    QString ItemHint(PFSItem item) override;
    TLocationColumnKind ColumnKind(int column) override;
    QString SortText(PFSItem item, int column) override;
    quint64 SortDate(PFSItem item, int column) override;
    qint64 SortSize(PFSItem item, int column) override;
    QString NameForRenaming(PFSItem item) override;
    TLocationAnswer Rename(PFSItem item, const QString &newName) override;
    // Opens a found file; a found folder opens in a normal pane.
    TLocationAnswer RunItem(PFSItem item) override;
    // Hands the operation to the shell location, with the selection as its items.
    TLocationAnswer LaunchOperation(const TLocationOperation &operation, const TFileOpCallbacks &callbacks) override;

    // ---- where a flat list of found items differs from a listed folder
    bool SetPath(const QString &path, bool silent) override;
    bool SetPath(const ItemIdList &list, const ItemIdList &preselected, int selectPosition) override;
    // A refresh searches again (with the pane's filter as it is now).
    void ReReadSource() override;
    void ListViewDblClick() override;
    void InitFSItems(int startIndex, int endIndex) override;
    // Not while the list still grows.
    void SortList(int column) override;
    // A rule on dates or attributes reads the entries found by name alone first.
    void SelectByFilter() override;
    void DeselectByFilter() override;
    TItemCapabilities GetItemCapabilities(int index) override;
    void ShowProperties(bool forParentFolder) override;
    QMimeData *CutItemsToClipboard() override;
    QMimeData *CopyItemsToClipboard() override;
    QMimeData *BeginDrag() override;
    // Drops land only on a found item, as its own folder would take them
    // there; the list itself is no folder to paste or drop into.
    void GetDropEffectOnPath(const QMimeData *data, const TZMShiftState &shift, const QPoint &point,
                             int &effect) override;
    void GetDropEffectOnItem(const QMimeData *data, int index, const TZMShiftState &shift, const QPoint &point,
                             int &effect) override;
    void DoDrop(const QMimeData *data, const TZMShiftState &shift, const QPoint &point, int &effect,
                bool dragDropFromThisApp, const TFileOpCallbacks &callbacks) override;
    void PasteItemFromClipboard(const QMimeData *data) override;
    void LanguageHasChanged() override;

protected:
    // The search has ended (the listing's end), stopped or not.
    void ListingSucceeded() override { SearchEnded(); }
    void ListingFailed() override { SearchEnded(); }

private:
    class TOrigin;
    void BuildSearchColumns();
    // Searches again with the criteria as they are (the list is not cleared first).
    void Search();
    void SearchEnded();
    // The paths of the items an action works on; empty (and told) when none is selected.
    QList<QByteArray> ActionPaths();
    // The shell column a result column shows; -1 for the full path.
    static int ShellColumn(int column);
    // Whether a column shows (and sorts by) what only the entry gives.
    static bool ColumnReadsEntries(int column);
    // Reads the entry of a match found by name alone (see TFSItem::EntryUnread).
    void ReadEntry(TFSItem &item);
    void ReadAllEntries();
    // Whether a filter or selection rule reads what only the entries give.
    static bool RuleReadsEntries(const TFilterAttributes &rule);
    void TakeEntry(TFSItem &item, const FindData &read);
    // Once the search has ended, the entries of the rows not shown yet are
    // read on a thread of their own, for the totals and a later sort.
    void ReadEntriesInBackground();
    void StopReadingEntries();

    std::unique_ptr<TOrigin> FOrigin;
    std::unique_ptr<TFindFileWZM> FFindFile;
    // Lives on the engine's walking threads while a search runs.
    struct TMatchState
    {
        QString Error; // why the walk failed; written by the job before it ends
        bool TargetsMayOverlap = false; // several target folders: a file may be reached twice
        QMutex SingletonLock;
        QSet<QString> SingletonFile; // full paths already listed then
        // Matches go to the list in batches: one wake-up of the window per
        // batch, not per match. Each walking thread has its own.
        struct TWalkerMatches
        {
            QString LastFolder;
            TFSItemParentPtr LastParent;
            QList<PFSItem> Pending;
            QElapsedTimer SinceFlush;
        };
        std::vector<TWalkerMatches> Walkers;
        TLocationBatchSink Sink;
        bool IsListedAlready(const QString &fullPath);
        void Flush(TWalkerMatches &walker);
        void FlushWhenDue(TWalkerMatches &walker);
        ~TMatchState();
    };
    std::shared_ptr<TMatchState> FMatchState;
    bool FSearched = false;  // criteria were given: a re-read searches
    bool FSearching = false; // from the listing's start to its end
    struct TEntryReads
    {
        std::vector<PFSItem> Items;
        // Each one's folder and name, as the list had them: the worker
        // never reads a record the list may change meanwhile.
        std::vector<std::pair<TFSItemParentPtr, QString>> Names;
        std::vector<FindData> Read;
        std::vector<char> Ok;
    };
    std::unique_ptr<TZMJob> FEntryReading;
};
