#pragma once
// The file-operation worker: one copy, move, recycle, delete or shortcut
// operation on a list of items, run as a TZMJob. The request is filled on the
// UI thread, then Start() runs the engine on the job's thread; every decision
// goes to the user through the job's questions (codes of uFileOpTypes.h), and
// the answers the user asked to remember live in Policies for this operation
// only.
//
// Data safety: a file is written without a name (where the file system has no
// such files, under a temporary name beside its destination) and takes its own
// name only when every byte and its attributes are written; one that replaces
// an existing file is named as a temporary first and renamed over it. So an
// error or a cancel never touches an existing destination and leaves no
// partial file; a move deletes its source only after a complete copy; links are
// never followed and are recreated as links.
#include "Utils/uZMJob.h"
#include "fileops/uFileOpTypes.h"
#include "platform/uFileNodes.h"
#include "platform/uFileSystem.h"
#include "platform/uTrash.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QStringList>

#include <functional>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace ZMFs {
class TFolderWalk;
}

class TtrdFileOperations : public QObject
{
    Q_OBJECT
public:
    explicit TtrdFileOperations(QObject *parent = nullptr);
    ~TtrdFileOperations() override;

    // --- The request, set before Start() ------------------------------------
    // Paths of the items; with SrcAndDstPopulatedByCaller, source/destination
    // pairs (even index = source). For okCreateShortcut, the link targets.
    QStringList ListPaths;
    TOperationKind OperationKind = okCopy;
    QString DestPath;  // may be relative to CurDir
    QString Filter;    // carried with the request
    bool SrcAndDstPopulatedByCaller = false;
    bool ProgressOnTop = false;
    // okKill: the user confirms first (how many items, the first names; No
    // is the default). Callers that asked already, or run a step of a longer
    // route, leave it off.
    bool ConfirmPermanentDeletion = false;
    TFileOpPolicies Policies;
    // okMove: every source is an item of the Trash going back to where it was
    // deleted from; DestPath is not used.
    bool RestoreFromTrash = false;
    // Routes other than the own engine: the desktop's file-operation service
    // for the whole list, or, for a destination outside the file system, the
    // same service on the locations as URIs (confirmed once for deletions).
    // Both handle each item whole and stop at the first failure; shortcuts
    // always take the own engine.
    bool UseSystemForFileOperations = false;
    bool UseSystemClipboard = false;
    // Replays a work list written by WriteOperationCommand (the elevated
    // role): entries done or skipped are passed over.
    bool UseCmdFile = false;
    QByteArray CmdData;
    // "Try Elevated" is offered unless this process has all rights already.
    bool OfferElevation = geteuid() != 0;
    // The folder a relative DestPath or source is resolved against; the
    // process's own current folder is never changed.
    void SetCurDir(const QString &folder);
    QString CurDir() const { return FCurDir; }

    TZMJob &Job() { return *FJob; }
    // Runs the operation on the job's thread. With autoDelete the object
    // deletes itself after the job's Finished signal.
    bool Start(bool autoDelete = true);
    // The engine's body; Start() runs it on the job's thread.
    TZMJobResult Run(TZMJob &job);
    // The caller's work around Run, which Start() runs in its place (checks
    // before the engine, a look at what it did after); empty: Run alone.
    std::function<TZMJobResult(TZMJob &job)> Work;

    // The work list with each entry's status, complete once the job ended.
    QList<TOperationItem> WorkList() const { return FItems; }
    static QString OperationName(TOperationKind kind);

    // The user answered "Try Elevated": the operation stopped and the rest of
    // its work list waits for a process with higher rights.
    bool HandedToElevation() const { return FElevate; }
    QByteArray ElevationCommand() const;
    // The entries still to do in the handed-over list.
    int ElevationPendingCount() const;

private:
    struct TAsk;
    // replacing: an overwrite question's source, shown beside the file it would replace;
    // title: the line the question's log box shows.
    int Ask(TDlgType type, TBtnTypes buttons, const QString &text, QString *renamed = nullptr,
            const QString &replacing = {}, const QString &title = {});
    int AskKey(TDlgType type, TBtnTypes buttons, const char *key, const QStringList &args,
               QString *renamed = nullptr, const QString &replacing = {});
    bool Stopped() const;
    void Stop() { FStopped = true; }
    QString Absolute(const QString &path) const;
    // An item that failed; error is the system's code when one is known;
    // shown: the end report's line for it when the path alone is not enough.
    void NoteFailure(const QString &path, int error = 0, const QString &shown = {});
    bool ConfirmKill();
    // The volume of path has no usable Trash: asked once; true to delete for good.
    bool ConfirmNukeOnDelete(const QString &path);
    void NoteSkipped(const QString &path);

    // Whole-list steps.
    // false: refused (refusal is the text the user was shown) or cancelled.
    bool CheckDestination(QString &refusal);
    void QuickPass();
    void Gather();
    void GatherFolder(const QString &srcFolder, const QString &dstFolder);
    void CountQuickItem(qint64 volume);
    void AddEntry(QString src, QString dst, const ZMFs::TEntry &e, bool countsVolume);
    bool CheckFreeSpace();
    // The bytes the sources' data takes: holes of sparse files need no space.
    // Measured only when their sizes alone would not fit.
    qint64 DataVolume() const;
    void ProcessItems();
    void RemoveQueuedFolders();
    void ApplyFolderAttributes();
    TZMJobResult MakeResult() const;
    TZMJobResult RunSystemRoute();
    bool LoadCommand();
    // The folders the user chose, held while the operation runs: everything
    // below them is reached folder by folder, never through a link.
    void HoldRequestFolders(ZMFs::TFolderWalk &walk) const;
    void HoldWorkListFolders(ZMFs::TFolderWalk &walk) const;
    void MarkElevatedItem(int index);
    // Items of the Trash leave it as themselves: under their original name,
    // and their info file goes once their entry is gone; deleting them again
    // deletes them for good, after the user confirmed.
    void NoteTrashedSources();
    void ForgetEmptiedTrashItems();
    QString DestinationOf(const QString &path) const;
    QString ShownPath(const QString &path) const;

    // One item each; the status of the entry.
    // known: the source's entry when the caller has just read it; likelyFile:
    // the source was a regular file when the list was gathered; shown: the
    // caller has shown src and dst as the current item; copiedFrom: the
    // source's state the copy was made from.
    TOperationStatus CopyOneFile(const QString &src, QString dst, const ZMFs::TEntry *known = nullptr,
                                 bool likelyFile = false, bool shown = false, struct stat *copiedFrom = nullptr);
    // The open source's data and attributes into dst through a temporary
    // beside it, renamed into place when complete. inFreshFolder: the caller
    // knows dst's folder is one this operation made, with nothing to sweep.
    TOperationStatus CopyData(int srcFd, const struct stat &srcSt, const QString &src, const QString &dst,
                              bool overwrite, bool inFreshFolder = false);
    // One attempt of CopyData; lost set (with osRetryItem) when the temporary
    // was gone at the rename, unless this was the last attempt. dstFolder:
    // the folder part of dst.
    TOperationStatus CopyThroughTemporary(int srcFd, const struct stat &srcSt, const QString &src, const QString &dst,
                                          QStringView dstFolder, bool overwrite, bool lastAttempt, bool &lost);
    enum class TRangeCopy { Done, Cancelled, ReadFailed, WriteFailed }; // errno set on a failure
    // Copies the data ranges into the target at their own offsets, leaving the
    // holes between them unwritten, up to the size measured; end: where the
    // source ended (before that size when it shrank); written:
    // where the last data written ends (the target's length so far).
    TRangeCopy CopyRanges(int srcFd, int dstFd, const QString &temp, const QList<ZMFs::TDataRange> &ranges,
                          qint64 size, qint64 &end, qint64 &written);
    // Shares the source's blocks when the file systems can; a refusal is
    // remembered for the source's device.
    bool TryClone(int srcFd, const struct stat &srcSt, int dstFd, const QString &temp);
    TOperationStatus CopyLink(const QString &src, const struct stat &srcSt, const QString &dst, bool overwrite);
    // FIFOs, sockets and device nodes are made anew, as cp -a makes them.
    TOperationStatus CopyNode(const QString &src, const struct stat &srcSt, const QString &dst, bool overwrite);
    // An entry that holds no data of its own: made by make under a temporary
    // name, then renamed to dst, so an existing destination is replaced only
    // by a whole entry. osPending when make or the rename failed (errno set).
    TOperationStatus PlaceEntry(const QString &dst, bool overwrite, const std::function<bool(const QString &)> &make);
    // PlaceEntry in dst's folder, created when missing; a failure is asked about.
    TOperationStatus CopyWithoutData(const QString &src, QString dst, bool overwrite,
                                     const std::function<bool(const QString &)> &make);
    // Names of one file stay one file in the copy, as with cp -a: the first
    // name copied is remembered, the others become hard links to its copy.
    // osPending: no earlier copy to link to, copy the data.
    void RememberCopy(const struct stat &srcSt, const QString &dst);
    TOperationStatus LinkToEarlierCopy(const struct stat &srcSt, const QString &dst, bool overwrite);
    // Temporaries of our own a crashed copy left in the folder (no process
    // holds their lock) are removed before the first copy into it.
    void RemoveDeadTemporaries(QStringView folder);
    // Whether a file we create in folder has the source's owner and group
    // from the start, so that setting them would change nothing. modeToo,
    // when given: whether a file made there with the source's mode keeps
    // it (no set-id bit, no bit the umask takes, no ACL the folder hands
    // down), so that setting it would change nothing either.
    bool CreatedWithOwnerOf(const struct stat &srcSt, QStringView folder, bool *modeToo = nullptr);
    TOperationStatus MoveOneItem(const QString &src, QString dst, bool quick);
    // A moved file written to while it was copied: it stays, and the user
    // is told (the copy holds it as it was).
    TOperationStatus KeepChangedSource(const QString &src);
    TOperationStatus RecycleOneItem(const QString &path, bool quick);
    // known: the entry as the caller has just read it.
    TOperationStatus DeleteOneItem(const QString &path, bool counting, const ZMFs::TEntry *known = nullptr);
    void CreateOneShortcut(const QString &target);

    // Collision with an existing destination: true with overwrite set to go
    // on (dst may have been renamed), false with the status to return.
    bool ResolveCollision(const QString &src, const struct stat &srcSt, QString &dst, bool &overwrite,
                          TOperationStatus &status);
    int CreateDstFolder(const QString &path, QString &created);
    int EnsureParentFolder(QString &dst);
    // Whether this operation made the folder (see FFreshFolders).
    bool IsFreshFolder(QStringView folder);
    // false = leave the item alone; Stopped() tells a cancel.
    // title: what the questions are asked for (a move's source to delete).
    // known: the entry's lstat when the caller has just read it.
    bool ConfirmReadOnlySystemHidden(const QString &path, const QString &title = {},
                                     const struct stat *known = nullptr);
    // After an access failed because the file is busy: which processes hold
    // it, and what the user wants done (a skip is noted here).
    enum class TLockOutcome { NotLocked, TryAgain, Skip, Cancel };
    TLockOutcome CheckLockedFile(const QString &path);
    int AskCannotDelete(const QString &path, bool folder, int code);
    // Whether the item, or a folder of this operation above it, is a link
    // now: another process swapped it while the work ran, and it was left alone.
    bool TurnedIntoLink(const QString &path) const;
    // An item listed with content of its own that is a link now: neither
    // followed nor removed, the user is told and it is skipped.
    bool ListedAsFolder(int index) const;
    TOperationStatus LeaveTurnedLink(const QString &path);
    TOperationStatus SkipItem(qint64 size);
    void ItemDone(qint64 size);
    void UpdateDstPathsAfterRename(int from, const QString &oldPath, const QString &newPath);

    TZMJob *FJob = nullptr;
    QString FCurDir;
    QString FDest;                  // absolute destination folder
    QList<TOperationItem> FItems;
    std::vector<bool> FGatheredFiles; // per item: a regular file when gathered
    QStringList FPaths;             // absolute request paths
    QStringList FDirsToDelete;      // source folders, removed deepest first
    QList<QPair<QString, QString>> FCreatedFolders; // (source, destination)
    QStringList FSkippedPaths;      // sources left alone, kept inside their folders
    QStringList FFailures;
    int FFailureErrno = 0;          // the first failure's system code
    bool FStopped = false;
    bool FAnyUserSkip = false;
    bool FReplay = false;
    bool FElevate = false;
    bool FMoveCopied = false;       // the current move's copy is complete
    qint64 FItemBytes = 0;          // bytes of the current file already counted
    qint64 FVolTotal = 0;
    qint64 FQuickItems = 0;         // items the quick pass finished
    struct TCopiedFile
    {
        struct stat Source;         // the source as it was copied
        QString Copy;
        struct stat CopySt;
    };
    QHash<QPair<quint64, quint64>, TCopiedFile> FCopiedFiles; // by source device and inode
    QSet<QString> FSweptFolders;
    QString FSweptLast; // the folder looked at last, swept already
    // Folders this operation made: nothing of ours is in them yet, so a file
    // copied into one is not looked for first (the rename that puts it in
    // place refuses to replace, and a name taken meanwhile is asked about).
    QSet<QString> FFreshFolders;
    // The last folder asked about and the answer, forgotten as a folder is made.
    QString FFreshAsked;
    bool FFreshAnswer = false;
    // Source devices whose files the destination would not share blocks with.
    QSet<quint64> FCloneRefused;
    QList<ZMFs::TDataRange> FRanges; // the data ranges of the file being copied
    uid_t FUser = 0;                // who files we create belong to
    gid_t FGroup = 0;
    mode_t FCreationMask = 0777;    // the umask, read as the operation starts
    // What a new file in a destination folder gets from the folder: its
    // group, and whether a default ACL sets its permissions.
    struct TFolderFacts
    {
        gid_t Group = gid_t(-1);
        bool Acl = true;
    };
    QHash<QString, TFolderFacts> FFolderFacts; // by path
    // The folder asked about last and its facts: files come folder after
    // folder, so the table is seldom searched.
    QString FGroupAsked;
    TFolderFacts FGroupAnswer;
    QHash<QString, TTrashItem> FTrashed; // trashed items among the sources, by path
};
