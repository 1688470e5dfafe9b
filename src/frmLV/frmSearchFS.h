#pragma once
// The list of a search pane: the files a search finds, from any folders,
// shown with their full paths. It is a location of its own that holds the
// found items and hands what is done with them to the shell location they
// come from: their texts, types and hints, renaming, and the operations on
// them (copy, move, delete, link). The list itself is flat and read-mostly:
// it has no folder to go up from, to create in or to paste into, and a
// re-read searches again. The pane's shared model shows it (TFrmSearchFS::
// Kind makes it for the search pane's registry of location kinds).
//
// The results are the location's one folder, and listing it is searching:
// ListingWork runs the search engine's walk on the listing's job
// (uFoundItemsFeed.h), so a search is started, streamed, stopped and re-read
// like any folder, and the shared model tells the views the new count at
// most once a second (CountAnnounceIntervalMs), like any listing.
//
// Thread rules: all calls on the UI thread.
#include "Utils/uFindFileW.h"
#include "frmLV/clsIShellFolderList.h"
#include "frmLV/uFoundItemsFeed.h"
#include "frmLV/uLocationRegistry.h"

#include <functional>
#include <memory>

class TZMColumnHeader;

class TFrmSearchFS : public TLocationSource, public TLocationRows, public TLocationExtras
{
public:
    TFrmSearchFS();
    ~TFrmSearchFS() override;

    // The kind of location search results are: it claims no text or item
    // (a search pane asks for it by its name).
    static constexpr const char *KindName = "search";
    static TLocationKind Kind();

    TFindFileWZM *FindFileObject() const { return FFindFile.get(); }
    // Clears the list and searches with the engine's criteria.
    void SearchStart();
    // Stops the search; what it found stays listed.
    void SearchAbort();
    bool Busy() const;
    // The items found so far (listed by the model that shows the results).
    int Count() const;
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
    // Shown after a rename in the list that its rows cannot show yet.
    std::function<void(const QString &text)> OnInformation;
    // The column model of the pane's details view (owned by the view frame).
    TZMColumnHeader *ColumnHeaders = nullptr;

    // ---- the location
    // A flat list: its one folder (the empty path) is the results, and it
    // has no item IDs to move to.
    bool OpenFolder(const QString &path) override;
    bool OpenFolderID(const ItemIdList &list, ItemIdList &focus) override;
    QString FolderText() const override { return QString(); }
    // Nothing lies above the results: going up (Backspace, Go up) stays on them.
    void LeaveRoot() override {}
    // The search: the engine's walk with its criteria as they are now. Before
    // the first search, nothing.
    TZMJob::TWork ListingWork(TLocationBatchSink sink) override;
    // Called as the listing starts showing: a search over by then has ended
    // without a listing in parts, so no ListingEnded follows.
    TLocationFolderView FolderView() override;
    // The first folder searched, with the search's icon.
    TLocationCrumbs Crumbs() override;
    TLocationCapabilities Capabilities() const override;
    void Attach(TLVViewSync *views, QObject *callbackDestinator) override;
    void Detach() override;
    // The nine result columns: name, status, full path, then the rest of the shell's.
    QString ItemText(PFSItem item, int column, int sizeFormat) override;
    TItemCapabilities ItemCapabilities(PFSItem item) override;
    TLocationAnswer Rename(PFSItem item, const QString &newName) override;
    // Opens a found file; a found folder opens in a normal pane.
    TLocationAnswer Enter(PFSItem item) override { return RunItem(item); }
    TLocationAnswer RunItem(PFSItem item);
    // Hands the operation to the shell location, with the selection as its items.
    TLocationAnswer MakeJob(const TLocationRequest &request) override;
    TLocationRows *Rows() override { return this; }
    TLocationExtras *Extras() override { return this; }

    // ---- its rows
    void LanguageChanged() override;
    void ListingEnded(bool ok) override;
    QString ItemHint(PFSItem item) override;
    // A row shown reads the entry of a match found by name alone.
    void PrepareItem(TFSItem &item) override;
    TItemCount CountsAs(PFSItem item) override { return FOrigin->CountsAs(item); }
    // A rule on dates or attributes reads every entry not read yet first.
    void ReadEntriesFor(const TFilterAttributes &rule) override;
    TLocationColumnKind ColumnKind(int column) override;
    // A sort by what only the entry gives reads it first.
    QString SortText(PFSItem item, int column) override;
    quint64 SortDate(PFSItem item, int column) override;
    qint64 SortSize(PFSItem item, int column) override;
    QString NameForRenaming(PFSItem item) override;

    // ---- its extras
    void ShowItemProperties(bool forParentFolder) override;
    QMimeData *ClipboardData(const QList<PFSItem> &items, bool cut) override;
    QMimeData *DragData(const QList<PFSItem> &items) override;
    // Drops land only on a found item, as its own folder would take them
    // there; the list itself is no folder to paste or drop into.
    TLocationAnswer Paste(const QMimeData *data) override;
    int DropEffect(const QMimeData *data, PFSItem target, const TZMShiftState &shift) override;
    TLocationAnswer Drop(const QMimeData *data, PFSItem target, const TZMShiftState &shift, int &effect,
                         bool dragDropFromThisApp, const TFileOpCallbacks &callbacks) override;

private:
    // The model that shows the results (the host, while one does).
    TLocationHost &Shown() const { return *Host(); }
    void BuildSearchColumns();
    void SearchEnded();
    // A search that ended while its listing started is told ended once the
    // list shows it.
    void EndUnlessListing();
    // The shell column a result column shows; -1 for the full path.
    static int ShellColumn(int column);
    // Whether a column shows (and sorts by) what only the entry gives.
    static bool ColumnReadsEntries(int column);
    // Whether a filter or selection rule reads what only the entries give.
    static bool RuleReadsEntries(const TFilterAttributes &rule);
    // Once the search has ended, the entries of the rows not shown yet are
    // read on a thread of their own, for the totals and a later sort.
    void ReadEntriesInBackground();

    std::unique_ptr<TIShellFolderList> FOrigin; // shown by no model
    std::unique_ptr<TFindFileWZM> FFindFile;
    std::shared_ptr<QString> FFailure; // why the running search's walk failed
    bool FSearched = false;  // criteria were given: a re-read searches
    bool FSearching = false; // from the listing's start to its end
    bool FRenameReplacedARow = false; // the last rename replaced another found file
    TUnreadEntries FUnreadEntries;
};
