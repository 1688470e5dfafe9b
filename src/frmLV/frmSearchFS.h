#pragma once
// The list of a search pane: the files a search finds, from any folders,
// shown with their full paths. Each result is an ordinary file-system item of
// the shell location (icon, type, dates, opening, menus and operations); the
// list itself is flat and read-mostly: it has no folder to go up from, to
// create in or to paste into.
//
// The model owns the search engine. Matches arrive on the engine's walking
// threads, where they are made into records (a file reached through two
// overlapping folders is listed once: paths compare byte for byte); the
// shared model adopts them on the UI thread and tells the views the new
// count at most once a second (CountAnnounceIntervalMs), like any listing.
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

class TFrmSearchFS : public TIShellFolderList
{
public:
    TFrmSearchFS();
    ~TFrmSearchFS() override;

    void InitFS(TLVViewSync *viewSync, QObject *callbackDestinator) override;
    void CloseFS() override;

    TFindFileWZM *FindFileObject() const { return FFindFile.get(); }
    // Clears the list and starts the engine (threaded) with its criteria.
    void SearchStart();
    void SearchAbort();
    bool Busy() const { return FFindFile && FFindFile->Busy(); }
    // Shows the nine result columns (once the pane has given its column model).
    void ApplyColumns() { BuildSearchColumns(); }

    // Raised on the UI thread.
    std::function<void()> OnSearchBegin;
    std::function<void()> OnSearchFinish;
    std::function<void(const QString &text)> OnSearchError;
    // Raised on the engine's thread.
    std::function<void(const QString &folder, TFolderIgnore &ignore)> OnFolderChange;
    // A found folder was opened: the owner shows it in a normal pane.
    std::function<void(const ItemIdList &folder, const ItemIdList &preselected)> OnFolderToOpen;

    // ---- a flat list of results
    bool SetPath(const QString &path, bool silent) override;
    bool SetPath(const ItemIdList &list, const ItemIdList &preselected, int selectPosition) override;
    void ReReadSource() override;
    void Back() override;
    bool CanCreateDir() override;
    QString CreateShortcut(int senderTag, const QString &filePath, const QString &fileName) override;
    bool DirSize(int index) override;
    void PasteItemFromClipboard(const QMimeData *data) override;
    bool IsPathStillAvailable() override;
    void GetDropEffectOnPath(const QMimeData *data, const TZMShiftState &shift, const QPoint &point,
                             int &effect) override;
    void DoDrop(const QMimeData *data, const TZMShiftState &shift, const QPoint &point, int &effect,
                bool dragDropFromThisApp, const TFileOpCallbacks &callbacks) override;
    int ContextMenuPopup(const QPoint &topLeft, bool forParentFolder, QObject *callback) override;
    void ShowProperties(bool forParentFolder) override;
    void SortList(int column) override;
    void ListViewDblClick() override;
    bool RenameItem(int index, const QString &newName) override;
    bool LaunchFileOperation(const ItemIdList &target, const TFileOpCallbacks &callbacks,
                             TOperationKind operationType, bool backGround, bool silent,
                             bool srcIsParentFolder) override;
    using TIShellFolderList::LaunchFileOperation;
    void LanguageHasChanged() override;

    // ---- the nine result columns: name, status, full path, then the rest of the shell's
    bool ColumnsAreShell() override { return false; }
    QString ItemText(PFSItem item, int column, int sizeFormat) override;
    QString ItemHint(PFSItem item) override;
    TLocationColumnKind ColumnKind(int column) override;
    QString SortText(PFSItem item, int column) override;
    quint64 SortDate(PFSItem item, int column) override;
    qint64 SortSize(PFSItem item, int column) override;
    QString FolderText() const override { return QString(); }

    // Shown after a rename in the list: the row keeps its old name.
    std::function<void(const QString &text)> OnInformation;

private:
    void BuildSearchColumns();
    void SearchFinishReceived();
    // The shell column a result column shows; -1 for the full path.
    static int ShellColumn(int column);

    std::unique_ptr<TFindFileWZM> FFindFile;
    // Lives on the engine's walking threads while a search runs.
    struct TMatchState
    {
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
    bool FSearched = false;
};
