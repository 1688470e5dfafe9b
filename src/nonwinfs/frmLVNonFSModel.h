#pragma once
// The archive pane: the model and location a pane uses while it shows a
// folder inside an archive. It chooses the archive handler from the handler
// table ([NonWinFS]: by extension, or by content when asked to), opens the
// archive, lists the handler's entries of the folder shown with an up-folder
// item, and acts on them: extraction (with the extraction dialog), running an
// entry from a private temporary folder, the clipboard and drags (the files
// are extracted when a target first asks for them), whole archives extracted
// into folders, and the changes the handler supports.
//
// The model knows no widget: everything it asks the user goes through
// TArchivePaneUser, which the main window fills with its dialogs and tests
// with answers. Its operations start through the operation service: a request
// names this location, which makes the job when the service asks it to. All
// calls are made on the UI thread; the handler's jobs run on their own
// threads and report back on the UI thread.
#include "frmLV/uNonFSModelIntf.h"
#include "nonwinfs/clsBaseNonWinFS.h"
#include "nonwinfs/trdNonFS.h"
#include "nonwinfs/uCompressionInfo.h"

#include <QMimeData>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>


// What the extraction dialog asks.
struct TExtractChoice
{
    QString Destination; // absolute folder
    QString Mask = QStringLiteral("*.*");
    QString Password;
    bool FolderPerArchive = false;
};

// What the archive creation dialog is shown with.
struct TCreationPreset
{
    QString Destination;     // folder, with its end delimiter
    QString NameMask;        // the item's name for one item, GroupedNameBody + ".*" for several
    QString GroupedNameBody; // the name of one archive of all items
    bool ForMultipleItems = false;
    bool ForAtLeastOneFolder = false;
};

// How the archive pane talks to the user. Every member may stay empty: the
// pane then answers for the user (no password, Yes, the preset choice) and
// keeps its errors in LastRefusal only.
struct TArchivePaneUser
{
    // The password of an archive whose names are encrypted; false: refused.
    std::function<bool(const QString &archive, QString &password)> AskPassword;
    // A Yes/No question whose answer may be remembered under key; a warning
    // where what follows runs something, a plain question otherwise.
    std::function<bool(const QString &key, const QString &text, bool warning)> ConfirmRemembered;
    // Some items cannot be handled: go on with the others (answered true) or
    // not. Asked without waiting: the answer comes back later.
    std::function<void(const QString &text, const QStringList &log, std::function<void(bool)> answered)> ConfirmWithLog;
    std::function<void(const QString &text)> Error;
    // An error under a line that names it (the dialog's instruction); unset:
    // Error with the text alone.
    std::function<void(const QString &instruction, const QString &text)> TitledError;
    std::function<void(const QString &text)> Warning;
    std::function<void(const QString &text)> Information;
    // The extraction dialog, filled from preset; exactly one of accepted and
    // cancelled runs, later, on the UI thread.
    std::function<void(const TExtractChoice &preset, bool severalArchives,
                       std::function<void(const TExtractChoice &)> accepted, std::function<void()> cancelled)>
        AskExtraction;
    // The archive creation dialog; exactly one of accepted and cancelled runs,
    // later, on the UI thread. The options' DestMask is absolute.
    std::function<void(const TCreationPreset &preset, std::function<void(const TCompressionInfo &)> accepted,
                       std::function<void()> cancelled)>
        AskCreation;
    // Opens a file with its default application.
    std::function<bool(const QString &path)> OpenFile;
    // An entry run from the archive that is a program: asked each time,
    // never remembered; run is called only when the user says Yes.
    std::function<void(const QString &name, std::function<void()> run)> ConfirmRunProgram;
    // A typed folder that does not exist in the archive at all.
    std::function<void()> Beep;
};

// What an archive's request carries beside the common fields (in its
// LocationOptions).
struct TArchiveRequestOptions
{
    bool WholeArchives = false;    // okExtract: the sources are archive files, each extracted whole
    bool FolderPerArchive = false; // ... each into a folder of its own
    QString Password;              // ... tried on each archive first
    bool FinalAction = false;      // okExtract: the pane's action after an operation follows the job
    TCompressionInfo Compression;  // okPack: the new archives
};
Q_DECLARE_METATYPE(TArchiveRequestOptions)

// The size column of an archive's or a server's entry: "[folder]" for a
// folder, nothing for a row without a size, else its size in the pane's format.
QString NonFSSizeColumnText(const TFSItem &item, int sizeFormat);

// The location of the archive pane, shown by the shared pane model (its host).
class TNonFSFolderList : public TNonFSLocation, public TLocationRows, public TLocationExtras
{
public:
    TNonFSFolderList();
    ~TNonFSFolderList() override;

    TArchivePaneUser User;
    // The settings file holding the handler table.
    QString SettingsFile;

    // ---- choosing and opening the archive
    bool DoYouHandleThisNonFSAndKeepHandler(const ItemIdList &file, bool force) override;
    void TellUnknownFormat() override;
    // A new, unopened handler that takes the file, or none.
    std::unique_ptr<TBaseNonWinFS> DoYouHandleThisNonFSW(const QString &path, bool force) const;
    QString CurrentNonWinFSName() const { return FCurrentNonWinFSName; }
    QString SourceName() const override { return FCurrentNonWinFSName; }
    // An archive is opened, never connected to.
    bool Connect(const TFTPSettings &, QStringList *) override { return false; }
    TBaseNonWinFS *Handler() const { return FHandler.get(); }
    void CloseNonWinFSHandler();

    // An archive changed on disk is read again from scratch, the folder
    // shown and the focused entry kept.
    bool ReRead() override;

    // ---- the location
    // Opens the archive the list names (with the handler kept for it).
    bool OpenFolderID(const ItemIdList &list, ItemIdList &focus) override;
    bool OpenFolder(const QString &path) override;
    QString FolderText() const override;
    TLocationFolderView FolderView() override;
    // The folders of the disk down to the archive's, the archive file, then
    // its folders down to the one shown (paths from the archive's root).
    TLocationCrumbs Crumbs() override;
    TZMJob::TWork ListingWork(TLocationBatchSink sink) override;
    void Attach(TLVViewSync *views, QObject *callbackDestinator) override;
    void Detach() override;
    TLocationAnswer Enter(PFSItem item) override;
    // Back at the root leaves the archive for its folder.
    void LeaveRoot() override;
    bool IsRelativePath(QString &path, bool mayRewrite) override;
    bool IsAbsolutePath(QString &path, bool mayRewrite) override;
    bool IsStillAvailable() override;
    TItemCapabilities ItemCapabilities(PFSItem item) override;
    TLocationCapabilities Capabilities() const override;
    QString ItemText(PFSItem item, int column, int sizeFormat) override;
    QString ParentFolder() const override;
    TLocationAnswer Rename(PFSItem item, const QString &newName) override;
    // A folder made in the folder shown.
    TLocationAnswer CreateFolder(const QString &folderPath, const QString &name) override;
    TLocationAnswer RunItem(PFSItem item);
    TLocationAnswer MakeJob(const TLocationRequest &request) override;
    TLocationRows *Rows() override { return this; }
    TLocationExtras *Extras() override { return this; }

    // ---- its rows
    void LanguageChanged() override;
    void PrepareItem(TFSItem &item) override;
    QString ItemName(PFSItem item, bool fullPath) override;
    TNameReader NameReader() const override;
    QString ItemHint(PFSItem item) override;
    int ItemIconIndex(PFSItem item) override;
    TLocationColumnKind ColumnKind(int column) override;
    QString SortText(PFSItem item, int column) override;
    quint64 SortDate(PFSItem item, int column) override;
    qint64 SortSize(PFSItem item, int column) override;
    QString NameForRenaming(PFSItem item) override;

    // ---- its extras
    bool EnumeratePaths(const QString &rootPath, bool onlyFolder, bool sorted, bool showHidden,
                        QStringList &paths) override;
    bool FolderHasSubFolder(const QString &path) override;
    // A new item of the "New" menu: made in a private folder, then added to
    // the archive under a name no entry has (base[2], base[3], ...); the
    // archive's path of it. An absolute path or name makes it on disk instead.
    TLocationAnswer CreateNewItem(int senderTag, const QString &folderPath, const QString &name,
                                  QString &made) override;
    bool FolderSize(PFSItem item) override;
    void ShowItemProperties(bool forParentFolder) override;
    QMimeData *ClipboardData(const QList<PFSItem> &items, bool cut) override;
    QMimeData *DragData(const QList<PFSItem> &items) override;
    bool DragEnded(Qt::DropAction action) override;
    TLocationAnswer Drop(const QMimeData *data, PFSItem target, const TZMShiftState &shift, int &effect,
                         bool dragDropFromThisApp, const TFileOpCallbacks &callbacks) override;

    // The job of a request that names this location.
    bool PerformOperation(const TZMOperationRequest &request, const TZMJobAttach &attach) override;

    // ---- extraction
    // The selection (or the focused entry alone) into a folder, through the
    // extraction dialog unless silent. The callbacks hear of the job (or of
    // the dialog's Cancel).
    TLocationAnswer ExtractFilesSelected(const QString &destination, bool silent, bool backGround,
                                         bool performFinalAction, bool focusedFileOnly,
                                         const TFileOpCallbacks &callbacks = {});
    TLocationAnswer ExtractItems(const QStringList &fullPaths, const QString &destination, bool silent,
                                 bool backGround, bool performFinalAction,
                                 const TFileOpCallbacks &callbacks = {});
    // Whole archive files extracted into a folder (one folder per archive when
    // the dialog says so).
    TLocationAnswer UnArchiveFiles(const QStringList &archives, const QString &destination, bool silent,
                                   const TFileOpCallbacks &callbacks = {});
    TLocationAnswer StartUnArchiving(const QList<TArcToUnarc> &archives, const QString &destination,
                                     const TExtractChoice &choice, const TFileOpCallbacks &callbacks);
    // The entries as they will land: the chosen entry paths, those below a
    // chosen folder kept only when they match mask.
    QStringList EntriesMatching(const QStringList &fullPaths, const QString &mask) const;

    // New archives of files and folders through the creation dialog (its
    // preset answers for the user when there is none).
    TLocationAnswer ArchiveFiles(const QStringList &paths, const QString &destination,
                                 const TFileOpCallbacks &callbacks = {});
    // The name of one archive of all the items: their folder's name.
    static QString GroupedNameBodyOf(const QString &firstItem);

    // The folder an extraction with a folder per archive writes into.
    static QString FolderForArchive(const QString &destination, const QString &archive);

private:
    bool HasCap(TNonWinFSCaps cap) const;
    void PrepareHandler(TBaseNonWinFS &handler);
    // Hears of a job of ours before it runs: the service's watchers (the
    // progress window, the caller's callbacks), and the job's end.
    void JobStarted(TTrdNonFS *thread);
    bool PerformNow(const TZMOperationRequest &request, const TArchiveRequestOptions &options);
    bool PerformOnEntries(const TZMOperationRequest &request, const TArchiveRequestOptions &options);
    bool StartMultiArc(TTrdMultiArc *thread);
    // The entries shown of the paths; false when one is not shown.
    bool EntriesShown(const QStringList &paths, QList<PArcZMItem> &entries);
    // The handler's folder of a folder text of this archive ("" at the root).
    QString HandlerFolderOf(const QString &folder) const;

    void ReplaceHandler(std::unique_ptr<TBaseNonWinFS> handler);
    void BuildColumns();
    QString InnerFolder() const;
    QString ResolveInner(const QString &typed) const;
    QStringList SelectedFullPaths(bool focusedFileOnly) const;
    QMimeData *EntriesMimeData(const QList<PFSItem> &items, bool cut, bool ask);
    TLocationAnswer Refused(const QString &text);
    TLocationAnswer Tell(const QString &text);
    TLocationAnswer Warn(const QString &text);
    // Run after a change of the archive: the archive read again, then more,
    // then the final action (the pane follows the change).
    TActionToEnd AfterChange(std::function<void()> then = {});
    // Shows a dialog through ask; the callbacks hear of the job it starts, or
    // of the dialog's Cancel.
    template <typename TChoice, typename TAsk, typename TStart>
    void AskThenStart(const TFileOpCallbacks &callbacks, TAsk ask, TStart start);
    TLocationAnswer StartExtraction(const QStringList &fullPaths, const TExtractChoice &choice, bool silent,
                                    bool backGround, bool performFinalAction, const TFileOpCallbacks &callbacks);

    std::unique_ptr<TBaseNonWinFS> FHandler;
    QString FLastNonWinFSTested;
    ItemIdList FLastPIDLTested;
    QString FCurrentNonWinFSName;
    // The folder entry a drop lands on while it is made into a job; empty: the folder shown.
    QString FDropFolder;
    // The service's watchers of the job the handler is about to start.
    const TZMJobAttach *FPendingAttach = nullptr;

    QList<QPointer<TTrdNonFS>> FRunningJobs;
    // Handlers replaced while a job of theirs still ran.
    std::vector<std::unique_ptr<TBaseNonWinFS>> FRetired;
    // Asks the pane to leave the archive for its folder.
    void Leave();
    // The items the host shows (none without a host), and the one named focused.
    const QList<PFSItem> &ShownItems() const;
    void FocusShown(const QString &name);
    // The pane's action after an operation (none without a host).
    TActionToEnd HostFinalAction() const;

    // The context of every connection that calls back into this location: jobs
    // may end after it, and must then find nobody to call.
    std::unique_ptr<QObject> FJobContext = std::make_unique<QObject>();
};

// Files of an archive offered to a drop target or the clipboard: the entries
// are extracted into a private temporary folder when a target first asks for
// the data, silently (the archive's known password, existing files replaced,
// no question), so that the wait never blocks on a question.
class TArchiveEntriesMimeData : public QMimeData
{
    Q_OBJECT
public:
    // folder: a fresh private folder the entries are extracted into when asked.
    TArchiveEntriesMimeData(const QString &archive, const QString &password, const QStringList &fullPaths,
                            const QString &rootOfOrigin, bool cut, const QString &folder);
    QStringList formats() const override;
    bool hasFormat(const QString &mimeType) const override;
    QString Folder() const { return FFolder; }
    bool Extracted() const { return FFilled != nullptr; }
    bool Failed() const { return FFailed; }

protected:
    QVariant retrieveData(const QString &mimeType, QMetaType type) const override;

private:
    void Extract() const;

    QString FArchive, FPassword, FRootOfOrigin;
    QStringList FFullPaths;
    bool FCut;
    QString FFolder;
    mutable bool FFailed = false;
    mutable QString FFailure; // what the user is told when the entries could not be extracted
    mutable std::unique_ptr<QMimeData> FFilled;
};

// A file run from a list that is not on this computer (an archive's entry, a
// server's file): once the user agreed (an answer that may be remembered),
// start copies it alone into a fresh temporary folder (request, its target
// set to that folder), and the copy is opened there; a program is asked for
// each time. The answer of start, or why nothing could start.
using TStartRequest = std::function<TLocationAnswer(const TZMOperationRequest &, const TFileOpCallbacks &)>;
TLocationAnswer RunFromTempFolder(const TArchivePaneUser &user, const QString &name, TZMOperationRequest request,
                                  const TStartRequest &start);

// Extracts entries of an archive into a folder on an operation job and waits
// for its end without handling events: nothing is asked (existing files are
// replaced, the password is the one given, any other question cancels).
TZMJobResult ExtractAndWait(const QString &archive, const QString &password, const QStringList &fullPaths,
                            const QString &rootOfOrigin, const QString &destination);
