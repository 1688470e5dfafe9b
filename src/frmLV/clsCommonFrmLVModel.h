#pragma once
// The shared pane model: the part of the list-model contract that is the same
// for every location kind (item access, sorting, the filter test, selection,
// focus, selection statistics, text colours, icons, thumbnails and cloud
// states through the request helper, listing on a job, drag-over feedback,
// storing dropped data without item IDs, the alternative view) and every other
// operation answered by the location shown (TLocationSource). The model
// answers the views' cell queries itself: a cell is model -> location/item.
#include "frmLV/clsBaseFrmLVModel.h"
#include "frmLV/uListingDiff.h"
#include "frmLV/clsLVItemRequests.h"
#include "frmLV/uModelCells.h"

#include <QCollator>
#include <QCollatorSortKey>

#include <QElapsedTimer>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QWaitCondition>

#include <array>
#include <atomic>
#include <cstdlib>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TPlainNameOrder;
class TZMMask;

// The up-folder pictures shared by all models (SetUpDirIcons): the small
// icon index (UpDirIconIndex, declared with the locations) and the large
// picture (null until loaded; freed at shutdown).
const TThumbRequestFormats *UpDirThumbnail();
void FreeUpDirThumbnail();

// The colour of the first file-colour rule ([Files] "FileColor"n) whose
// masks match the name; clNone when none does.
TColor GetFileColorForName(const QString &fileName);

class TCommonFrmLVModel final : public TBaseFrmLVModel, public TLocationHost
{
public:
    TCommonFrmLVModel();
    // A model that shows the location it owns.
    explicit TCommonFrmLVModel(std::unique_ptr<TLocationSource> location);
    ~TCommonFrmLVModel() override;

    // Has a worker make what sorting by name needs the first time (the
    // language's collation rules), before the first model is made: a window
    // whose first folders were read ahead sorts them soon after.
    static void MakeNameOrderAhead();

    // The location shown (not owned; it outlives the model's use of it).
    // None: an empty list that refuses every action.
    TLocationSource *Location() const { return FLocation; }
    void SetLocation(TLocationSource *location);

    // ---- the views' cell queries: what the views hold (uModelCells.h)
    TLVItemQueries *Cells() { return &FCells; }

    // ---- operations the location answers (clsCommonFrmLVLocation.cpp)
    QString GetSortText(PFSItem item, int column);
    quint64 GetSortDate(PFSItem item, int column);
    qint64 GetSortSize(PFSItem item, int column);
    // Moves the location to a folder and lists it on a job. A folder that
    // cannot be shown leaves the list as it was, or shows the folder the
    // location offers instead (false then; told to the user unless silent).
    bool SetPath(const QString &path, bool silent);
    // The name of the folder below `folder` on the way to `left` (a folder
    // shown before): what going up from `left` to `folder` focuses. Empty
    // when `left` is not below `folder`.
    static QString FolderLeftBelow(const QString &folder, const QString &left);
    // Moves the location to the folder an item-ID list names (a location
    // without item IDs shows its root), focuses the row at selectPosition,
    // then the preselected item (or the file the list names).
    bool SetPath(const ItemIdList &list, const ItemIdList &preselected, int selectPosition);
    // Lists the folder shown again, keeping the focused item focused.
    void ReReadSource();
    QString GetItemName(bool fullPath);
    QString GetItemName(int index, bool fullPath);
    QString GetItemName(PFSItem item, bool fullPath);
    bool ColumnIsDate(int column);
    bool ColumnIsSize(int column);
    // A column of numbers that are no sizes: sorted as numbers, never as sizes.
    bool ColumnIsNumber(int column);
    bool ColumnsAreShell();
    void SortList(int column);
    int ComparePIDLs(int column, const ItemIdList &a, const ItemIdList &b);
    void InitFSItems(int startIndex, int endIndex);
    QString ListviewGetText(int index, int column, int formatSizeSetting);
    void ListViewDblClick();
    void ListViewKeyDown(int key, Qt::KeyboardModifiers shift);
    void Back();
    bool GenerateThumbnail(int index, bool allowIcons);
    QString GetHintText(int index);
    bool RenameItem(int index, const QString &newName);
    bool IsItemRenamable(int index);
    QString GetDisplaynameForRenaming(int index);
    QString RenameRefusalText(int index);
    QString CreateShortcut(int senderTag, const QString &filePath, const QString &fileName);
    // No menu of its own: the pane's menu for items that can or cannot change.
    int ContextMenuPopup(const QPoint &topLeft, bool forParentFolder, QObject *callback);
    void ShowProperties(bool forParentFolder);
    bool CanCreateDir();
    bool CanCreateNewItems();
    bool CreateNewDir(const QString &newDirPath, const QString &newDirName);
    bool DirSize(int index);
    TItemCapabilities GetItemCapabilities(int index);
    // Has the location make and start the request's job; false when it did
    // not start (LastRefusal says why, when it refused).
    bool MakeJob(const TLocationRequest &request);
    void GetDropEffectOnPath(const QMimeData *data, const TZMShiftState &shift, const QPoint &point,
                             int &effect);
    void GetDropEffectOnItem(const QMimeData *data, int index, const TZMShiftState &shift, const QPoint &point,
                             int &effect);
    QMimeData *CutItemsToClipboard();
    QMimeData *CopyItemsToClipboard();
    void PasteItemFromClipboard(const QMimeData *data);
    QMimeData *BeginDrag();
    void DoDrop(const QMimeData *data, const TZMShiftState &shift, const QPoint &point, int &effect,
                bool dragDropFromThisApp, const TFileOpCallbacks &callbacks);
    bool DoDragSourceOnDrop(Qt::DropAction dragType);
    bool IsThisPathRelative(QString &path, bool mayRewrite);
    bool IsThisPathAbsolute(QString &path, bool mayRewrite);
    bool IsPathStillAvailable();
    void WMCommonThreadCallback(TCommonThreadRequest *request);
    bool EnumeratePIDL(const ItemIdList &root, bool onlyFolder, bool showHidden, QList<ItemIdList> &lists);
    bool EnumeratePath(const QString &rootPath, bool onlyFolder, bool sorted, bool showHidden,
                       QStringList &paths);
    bool HasSubFolder(const QString &path);
    void LanguageHasChanged();

    void SetAlternativeView(TLVAlterView *view);
    void ClearItems();
    // Stops a listing under way (its records are dropped).
    void StopListing();
    void UpdateAlternativeView();
    int CompareItems(PFSItem a, PFSItem b);
    void SetSortOrderAsc(bool value);
    void SetbSortFolders(bool value);
    void SetSortColumnIndex(int value);
    // A stable sort: items that compare equal keep their order.
    void SortItems();
    // Sorts like SortItems, keeping the focused item focused. A list of
    // BackgroundSortThreshold items or more is sorted by a background job and
    // the new order is put in place in one step later; a newer sort, or a list
    // replaced meanwhile, drops it. Applied runs once the order is in place.
    void SortItemsKeepingFocus(std::function<void()> applied);
    bool IsSortPending() const { return FSortPending; }
    // Runs then on context's thread once no sort is pending: at the next turn
    // of the event loop, or after the pending sort is applied or dropped (and
    // not at all if context is gone by then).
    void RunWhenSorted(QObject *context, std::function<void()> then) override;
    int BackgroundSortThreshold = 5000;
    // Items copied for a background sort per turn of the event loop, at most;
    // a turn also ends after SortGatherSliceMs (a busy machine copies slower).
    int SortGatherSlice = 4096;
    static constexpr int SortGatherSliceMs = 4;
    // While rows arrive they are taken from the worker at most this often,
    // whatever their rate (the first ones at once, the last ones at the end).
    static inline int ListingTakeIntervalMs = 200;
    // ... unless this many rows wait: a fast listing is then taken in
    // pieces while it runs, not in one long step after its last row.
    static inline int ListingTakeRows = 16384;
    // What the takes of one turn of the event loop spend at most; the rows
    // beyond wait for the next turn.
    static inline int ListingTakeSliceMs = 12;
    bool ItemPassesFilter(const FindData &data, const TFilterAttributes &filter);
    void ThumbGenerated(PFSItem item);
    void IconGenerated(PFSItem item);
    void InitFS(TLVViewSync *viewSync, QObject *callbackDestinator);
    void CloseFS();
    PFSItem GetFSItemFocused();
    PFSItem GetFSItem(int index);
    PFSItem GetFSItem(const ItemIdList &list);
    TColor GetItemTextColor(int index);
    TSelectionStats ReturnSelectionStats();
    bool SetFocusedItem(int index, bool scrollToIt);
    bool SetFocusedByPidl(const ItemIdList &list);
    bool SetFocusedByFileName(const QString &name);
    bool SetFocusedByCaption(const QString &caption);
    bool SetFocusedByFullPath(const QString &path);
    int FindLVIndexByCaption(const QString &caption);
    int FindLVIndexByFileName(const QString &name);
    void DeselectAll();
    void SelectAll(bool withFolders);
    void InvertSelection();
    void DeselectByFilter();
    void SelectByFilter();
    void ListviewGetImageIndex(int index, int column, bool overlay, bool &ghosted, int &imageIndex);
    void CreateRightIcone(int index);
    QStringList DoDropDataNoPIDL(const TDroppedData &data, const ItemIdList &target, QString *errorText);
    int DragOverWichItem();
    void DoDragOver(const QMimeData *data, const TZMShiftState &shift, const QPoint &point, int &effect);
    void DoDragLeave();
    void SetUpDirIcons(const QString &upIcon16, const QString &upIcon256);

    // The items an action works on: the selected ones (never "..") plus the
    // focused one when it is not selected and is not "..".
    QList<PFSItem> ActionItems() override;
    // The names (or full paths) of the selected items in the list's order, never "..".
    QStringList SelectedItemNames(bool fullPath);
    // The selected records in the list's order (never ".."), every row deselected.
    QList<PFSItem> TakeSelection();
    // GetItemName(item, false) as a function of the record alone, for a pool thread.
    TLocationRows::TNameReader ItemNameReader() const;

    // ---- what the location shown asks of its pane (TLocationHost)
    const QList<PFSItem> &ShownItems() const override { return FItems; }
    PFSItem FocusedItem() override { return GetFSItemFocused(); }
    bool FocusItem(const ItemIdList &id, const QString &name) override;
    bool ShowFolder(const QString &text, bool silent) override { return SetPath(text, silent); }
    bool ShowFolderID(const ItemIdList &folder, const ItemIdList &focus) override { return SetPath(folder, focus, 0); }
    void GoUp() override { Back(); }
    void ListAgain() override { ReReadSource(); }
    std::function<void()> AfterOperation() const override { return ActToPerformAfterOperation; }
    void ChangingRow() override { StopReReadByDifference(); }
    void RowChanged(PFSItem row) override;
    void SortAgain(const ItemIdList &focus) override;
    void SizeRead(qint64 bytes) override { TotFileSize += bytes; }
    void DropRows() override;
    TLocationHostState HostState() const override;

    // Reads the folder shown again on a worker and applies only what changed
    // (see StartDiffReRead), whatever its size: files arriving by the thousand
    // then take their places without the window waiting, and a rename editor
    // keeps its text. False where it must be read again whole (a location that
    // does not read that way, a listing or sort under way): nothing was started then.
    bool ReReadByDifference(std::function<void(bool applied)> done);
    // A re-read by difference compares the shown records on a worker: anything
    // that changes one of them in place stops it first (the watch reports the
    // change and the folder is read again).
    void StopReReadByDifference();
    // What a listed record's sort keys were made of changed in place (a
    // folder's size): the sort that ends the listing copies the list again.
    void ForgetListedEntries();
    // Shows an error text to the user (through OnErrorMessage).
    void ShowError(const QString &text) override
    {
        if (OnErrorMessage)
            OnErrorMessage(text);
    }

    void SetHeaderIcon(int column, bool ascending);
    void FillAlternativeView();
    void ClearDropHighlight();

    // The three-way text comparison of the sort: logical (digit runs as
    // numbers, letter case ignored) or the locale's case-sensitive order.
    int CompareSortTexts(const QString &a, const QString &b) const;

    // The items folders show in the cloud (their states are asked for).
    bool OnlineStorageFolder = false;
    // Increases with every listing; background results of older listings are dropped.
    quint64 ListingGeneration() const { return FItemRequests.Generation(); }

    // A listing runs on a job. When it takes longer than FirstRowsWaitMs, the
    // model shows what was read so far and the rest follows as it arrives;
    // the list is sorted again when the folder is complete.
    static inline int DefaultFirstRowsWaitMs = 50;
    int FirstRowsWaitMs = DefaultFirstRowsWaitMs;
    bool IsListingInProgress() const { return FListing || FDiffReRead; }
    // False until the model first opens a folder: before, it shows nothing
    // that could be read again.
    bool HasOpenedAFolder() const { return FOpenedAFolder; }
    bool IsReReadingByDifference() const { return bool(FDiffReRead); }
    // Told when a listing shown in parts is complete.
    std::function<void()> OnListingComplete;

    // What the location shown can do (the neutral answers without one): the
    // pane asks this, never which kind of location it is.
    TLocationCapabilities ShownLocationCapabilities() const { return LocationCapabilities(); }

    QString sTempInternetFiles;
    QString sFontsDir;
    QString sHistory;
    QString DesktopPath;
    // Shows an error text to the user (a message box in the pane).
    std::function<void(const QString &)> OnErrorMessage;
    // Run after a file operation of this model ends.
    std::function<void()> ActToPerformAfterOperation;

protected:
    // Lists the folder shown again (makeWork, as for a listing), compares the
    // result with the records shown on the worker, and applies only the
    // difference on the UI thread: rows changed, removed and added in place,
    // so focus, selection and scroll stay. done(false) when the listing
    // failed or changed too much to be applied row by row: nothing changed
    // then, and the caller reads the folder again whole.
    void StartDiffReRead(const std::function<TZMJob::TWork(TLocationBatchSink)> &makeWork,
                         std::function<void(bool applied)> done);

    // Icon, thumbnail and cloud-state look-ups of the items (delivered to the
    // callback destinator of InitFS).
    TLVItemRequests FItemRequests;

    // ---- listing on a job
    // Starts the work makeWork returns for a sink of this model and waits up to
    // FirstRowsWaitMs for it. False when it failed within that time (the list
    // is left as it was). Otherwise reset runs (the model empties itself for
    // the new folder), the records read so far are adopted, and complete says
    // whether more will come.
    bool StartListing(const std::function<TZMJob::TWork(TLocationBatchSink)> &makeWork,
                      const std::function<void()> &reset, bool &complete);
    // While rows arrive the views hear of them at most this often (the first
    // rows at once, all of them at the end): one rule for every location.
    static inline int CountAnnounceIntervalMs = 1000;
    // Counts and appends one listed record.
    void AdoptItem(PFSItem item);
    // Focused when a listing shown in parts is complete (the item named so
    // first, then the item by its list).
    ItemIdList FListingPreselected;
    QString FListingPreselectedCaption;
    // Remembers why an action was refused (LastRefusal) and answers its outcome.
    bool Answered(const TLocationAnswer &answer);
    TLocationCapabilities LocationCapabilities() const;
    // The model's item-ID list follows the location's folder as it moves.
    void FollowLocationID();
    bool OpenFallbackFolder(ItemIdList &focus);
    // Empties the list and its counts for a new listing (the views show no rows meanwhile).
    void EmptyForNewListing();
    // Sorts a list just shown (or marks the sort column), then shows it from its first row.
    void ShowSortedFromTheTop();
    // What is focused in a folder once it is listed: the row at Position, then
    // the item named Caption, then the item Item. Exact is false when the
    // location showed another folder than the one asked for.
    struct TListingFocus
    {
        ItemIdList Item;
        QString Caption;
        int Position = 0;
        bool Exact = true;
    };
    void QueueOnlineStatus(PFSItem item);
    // The location is the Computer folder (drives sort by column there).
    bool IsComputerFolder() const;

private:
    // The texts of sort entries, where they stay put while the entries that
    // point at them are moved or ordered (a whole chunk at a time).
    class TSortTexts
    {
    public:
        const QString *Add(QString text)
        {
            if (FChunks.empty() || FUsed == ChunkSize) {
                FChunks.push_back(std::make_unique<std::array<QString, ChunkSize>>());
                FUsed = 0;
            }
            QString &slot = (*FChunks.back())[FUsed++];
            slot = std::move(text);
            return &slot;
        }

    private:
        static constexpr size_t ChunkSize = 128;
        std::vector<std::unique_ptr<std::array<QString, ChunkSize>>> FChunks;
        size_t FUsed = 0;
    };
    // One item as a sort sees it: copies of what the order depends on, so that
    // a worker can order them while the items stay with the UI thread. The
    // collation keys are made where the entries are ordered, and only when a
    // comparison needs them.
    // A sort keeps one per row, a listing's sort one per row found: the
    // texts are kept beside the entries (TSortTexts), and only those its
    // rules compare.
    struct TSortEntry
    {
        PFSItem Item = nullptr;
        // The first column's text; none in a listing's entry whose name has
        // a plain key while every name listed so far has one.
        const QString *Name = nullptr;
        // Under one set of rules an entry is compared by one of these alone.
        union {
            // The DisplayName of a folder that sorts by it (FoldersByDisplay),
            // else the sort column's text of Text keys of other columns.
            const QString *Other = nullptr;
            qint64 Number; // the date of Date keys, the size of Size keys, but for those folders
        };
        bool UpDir = false;
        bool Bare = false;
        bool Folder = false;
    };
    // An entry's text, empty where it has none.
    static const QString &EntryText(const QString *text);
    enum class TKeyKind { Shell, Date, Size, Text };
    // What the order depends on besides the entries.
    // A listing being read on a worker. The worker makes the records and
    // hands them over in batches; the model adopts them on the UI thread.
    struct TListingJob
    {
        TZMJob Job; // the worker; cancelled and joined when the listing goes
        std::atomic<bool> NotifyPending{false};
        QMutex Lock;
        QWaitCondition Changed;
        QList<PFSItem> Ready; // guarded by Lock, like the two below
        bool Done = false;
        bool Ok = true;
        QElapsedTimer CountTold;     // since the views were last told the count
        bool AnnounceQueued = false; // a later announcement is on its way
        QElapsedTimer Taken;         // since rows were last taken
        bool TakeQueued = false;     // a later take is on its way
        std::atomic<bool> ManyPending{false}; // a take for ListingTakeRows waiting rows is on its way
        // Rows taken from the worker, adopted from HeldAt on (the UI thread's own).
        QList<PFSItem> Held;
        qsizetype HeldAt = 0;
        bool HeldAll = false;     // the worker had ended when they were taken
        bool SliceQueued = false; // the rest of Held is taken at the next turn
        QElapsedTimer TurnEnded;  // since the last take ended
        qint64 TurnSpentMs = 0;   // what the takes of its turn cost
        QString Folder;           // the location's folder it reads
        QElapsedTimer Started;
        ~TListingJob();
    };
    TLocationBatchSink MakeSink(TListingJob *job);
    // Remembers whether the listing that has ended was slower than the wait for the first rows.
    void NoteListingTime(const TListingJob &job);
    void AnnounceCount(TListingJob *job);
    // Adopts the rows the worker has read, as many as a slice of time allows
    // unless whole; the rest follow at the next turn of the event loop.
    void TakeListedItems(bool *done, bool whole = false);
    // due: the interval since the last take is over.
    void ListingProgress(TListingJob *job, bool due = false);
    // Lists the folder the location has just moved to (or, when that cannot
    // be read, the one it offers instead) and shows it. False when the folder
    // asked for is not shown; reportAs (unless empty) names it to the user then.
    bool ListOpenedFolder(TListingFocus focus, const QString &reportAs);
    // Shows the location's folder once listed (or while it is).
    void ShowLocationListed(bool inProgress, const TListingFocus &focus);
    // The ".." row a location's folder shows above its items.
    static PFSItem NewUpRow();

    struct TSortRules
    {
        TKeyKind Kind = TKeyKind::Text;
        int Column = 0;
        bool Ascending = true;
        bool SortFolders = false;
        bool ComputerFolder = false;
        bool VirtualFolder = true;
        bool Logical = true;
    };
    class TEntryOrder;
    struct TSortRun;
    struct TNameKeys;

    TSortRules CurrentSortRules();
    // Whether folders sort by their display names under these rules, not by the column.
    static bool FoldersByDisplay(const TSortRules &rules) { return !rules.SortFolders && !rules.ComputerFolder; }
    // The entry of an item, its texts kept in texts. With keys, the name's
    // rank key is appended to them, and the name is kept only when asked or
    // when it has no plain key.
    TSortEntry MakeSortEntry(PFSItem item, const TSortRules &rules, TSortTexts &texts, TNameKeys *keys = nullptr,
                             const TPlainNameOrder *keyOrder = nullptr, bool keepName = true);
    // Orders the entries on any thread; Shell keys ask the model, so they
    // are compared on the UI thread only (model is null elsewhere).
    static std::vector<PFSItem> OrderEntries(const std::vector<TSortEntry> &entries, const TSortRules &rules,
                                             const QCollator &collator, TCommonFrmLVModel *model);
    // Copies the next slice of the list into a background sort's entries and
    // hands them to the worker once all are there.
    void GatherSortSlice(const std::shared_ptr<TSortRun> &run, std::function<void()> applied);
    // The entries of the records a listing appended since the list was last
    // put in order, made as each batch is adopted, so that the sort that ends
    // a big listing need not copy the whole list on the UI thread again.
    // Entry i belongs to FItems[i]; those of the rows before Head get theirs
    // when the sort starts. Kind, Column and FoldersByDisplay are the sort's
    // they were made for. Any other change of the order drops them.
    // Where the sort's collator gives plain names a rank key, the keys of the
    // entries' names are made too, as the rows arrive, while each name is at
    // hand (the sort that ends the listing need not read every name again).
    struct TNameKeys
    {
        QByteArray Keys;              // back to back
        std::vector<quint32> Start{0}; // entry i's key: [Start[i], Start[i + 1]) of Keys
        std::vector<quint8> Plain;    // entry i's name is plain (else it has no key)
        // Appends the key of a name: false when it has none (it is not plain).
        bool Append(const TPlainNameOrder &order, const QString &name);
        size_t Count() const { return Plain.size(); }
    };
    // Entries that grow one at a time in one block of a mapping of its own:
    // a long list's block grows where it lies (the system maps more pages to
    // it) rather than being copied, and pages not written yet take no memory.
    // From the heap (whose top the program's start keeps in large pages) each
    // doubling copied the block and faulted its new pages at once: 4 MiB of a
    // 100,000-row listing held the window for tens of milliseconds.
    class TSortEntryBuffer
    {
    public:
        TSortEntryBuffer() = default;
        TSortEntryBuffer(TSortEntryBuffer &&other) noexcept { Swap(other); }
        TSortEntryBuffer &operator=(TSortEntryBuffer &&other) noexcept
        {
            TSortEntryBuffer gone(std::move(*this));
            Swap(other);
            return *this;
        }
        ~TSortEntryBuffer();
        void Append(const TSortEntry &entry);
        // Grows to size entries; the new ones are empty.
        void Resize(size_t size);
        TSortEntry &operator[](size_t i) { return FData[i]; }
        const TSortEntry *Data() const { return FData; }
        size_t Size() const { return FSize; }

    private:
        void Swap(TSortEntryBuffer &other) noexcept
        {
            std::swap(FData, other.FData);
            std::swap(FSize, other.FSize);
            std::swap(FCapacity, other.FCapacity);
        }
        void Reserve(size_t capacity);
        TSortEntry *FData = nullptr;
        size_t FSize = 0;
        size_t FCapacity = 0;
    };
    struct TListedEntries
    {
        TSortEntryBuffer Entries;
        TSortTexts Texts;
        TNameKeys HeadNames; // of the rows before Head, made when the sort starts
        TNameKeys Names;     // of the rows from Head on
        qsizetype Head = 0;
        TKeyKind Kind = TKeyKind::Shell;
        int Column = -1;
        bool FoldersByDisplay = false;
        const TPlainNameOrder *KeyOrder = nullptr; // the order of the names' keys; none: no keys
        // Every entry keeps its name: some name had no plain key (or there
        // are no keys), so a sort compares names through the collator.
        bool AllNames = false;
        bool Fits(const TSortRules &rules, const TPlainNameOrder *keyOrder) const
        {
            return Column >= 0 && Kind == rules.Kind && Column == rules.Column
                   && FoldersByDisplay == TCommonFrmLVModel::FoldersByDisplay(rules) && KeyOrder == keyOrder;
        }
        // Every entry has its name's key.
        bool Keyed() const
        {
            return KeyOrder && HeadNames.Count() == size_t(Head) && HeadNames.Count() + Names.Count() == Entries.Size();
        }
    };
    // Makes the entries of the rows from `from` to the end, appended just now.
    void AddListedEntries(qsizetype from);
    // Gives every listed entry its name, from its row (AllNames from now
    // on); false when an entry is no longer its row's.
    bool KeepListedNames(TListedEntries &listed);
    // The listed entries in list order when they fit the list and the rules, else nothing.
    std::optional<TListedEntries> TakeListedEntries(const TSortRules &rules);
    // On the worker: whether a run's listed entries are those of its rows,
    // and the keys of their names in one list where they have them.
    static bool JoinListedEntries(TSortRun &run);
    // Orders a background sort's entries on a worker and applies the order.
    void OrderInBackground(const std::shared_ptr<TSortRun> &run, std::function<void()> applied);
    void FinishBackgroundSort(const std::shared_ptr<TSortRun> &run, const std::function<void()> &applied);
    // After a big list was read and sorted: gives the transient copies'
    // memory, which the allocator would keep, back to the system.
    void SettleMemory();
    // Puts the rows in that order; the alternative view takes it at once, or
    // at the next turn when alternativeViewLater.
    void ApplyOrder(const std::vector<PFSItem> &order, bool alternativeViewLater = false);
    TKeyKind SortKeyKind();
    const QCollator &SortCollator() const;
    void FocusFirstThen(const std::function<bool(PFSItem)> &matches, bool &found);
    bool PassesSelectionRule(PFSItem item, const TZMMask &mask) const;

    QCollator FLogicalCollator;
    QCollator FLocaleCollator;
    quint64 FSortTicket = 0;    // the latest sort; older results are dropped
    bool FSortPending = false;
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> FSortWaiters;
    void PostSortWaiters();
    std::unique_ptr<QObject> FSortContext; // background results arrive through it
    bool FAlternativeFillQueued = false;
    TLocationSource *FLocation = nullptr;
    std::unique_ptr<TLocationSource> FOwnedLocation;
    // The location's optional roles: its own, or their defaults over its core
    // where it has none (none without a location).
    std::unique_ptr<TLocationRows> FPlainRows;
    std::unique_ptr<TLocationExtras> FPlainExtras;
    TLocationRows *LocationRows() const;
    TLocationExtras *LocationExtras() const;
    std::unique_ptr<QObject> FListingNotifier; // lives on the UI thread; listing workers post to it
    std::unique_ptr<TListingJob> FListing;     // goes first: its worker posts to the notifier
    // The folder whose last listing took longer than FirstRowsWaitMs: read
    // again, its rows come by events at once, with no wait before them.
    QString FSlowFolder;
    bool FOpenedAFolder = false;
    // A re-read by difference under way: the listing's records, then the difference.
    struct TDiffReRead
    {
        TZMJob Job;
        std::vector<PFSItem> Shown; // read by the worker; the list keeps them alive
        QMutex Lock;
        QList<PFSItem> Fresh; // guarded by Lock while the listing runs
        TListingDiff Diff;    // the worker's, until Finished
        std::function<void(bool)> Done;
        ~TDiffReRead(); // cancels and joins the worker, frees fresh records not applied
    };
    void FinishDiffReRead();
    bool ApplyDifference(TListingDiff &diff);
    void ApplyDifferenceAtOnce(TListingDiff &diff);
    bool ShowsListedItem(PFSItem item); // not hidden from view, and through the filter
    void CountListedItem(PFSItem item, int sign); // into the folder's counts and size (sign -1: out)
    // The fresh records of new names that are shown go into the list, counted;
    // the others are freed.
    void TakeAddedRecords(const std::vector<PFSItem> &added, std::vector<PFSItem> &into);
    // Both give the first row whose number changed.
    qsizetype RemoveRows(const std::vector<PFSItem> &gone);
    qsizetype InsertSorted(PFSItem item);
    std::unique_ptr<TDiffReRead> FDiffReRead;
    TListedEntries FListedEntries;
    bool FSortingListed = false; // the sort that ends a listing may use them
    TModelCells FCells{*this};
};
