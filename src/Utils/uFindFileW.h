#pragma once
// The file search engine: walks folders for entries matching a set of
// criteria (names, folders and depth, attributes, size, dates, content) and
// reports each match, each folder entered, the start and the end.
//
// - The criteria are plain values copied into the search when it starts.
// - A folder is named by a POSIX path ("~" is the home folder; a relative one
//   is taken from the home folder, never from the process's folder). A depth
//   prefix is read only before a path that starts with "/": "2-5>/data"
//   (levels 2 to 5), "3>/data" (at most 3), "</data" (the folder alone);
//   ">" and "<" are legal inside Linux names, so "/data/a>b" is a folder.
//   Folders compare byte for byte; masks go through TZMMask.
// - Names are bytes: a folder or file that is not UTF-8 is found and reported
//   as the path text of uPathBytes.h.
// - A symbolic link is reported like a file and never entered. A target
//   folder that is itself a link is followed unless IgnoreTargetLinks.
// - The walk runs as a TZMJob: its own (Execute), or one the caller runs
//   (WalkWork). Abort cancels it, checked between entries; with Execute the
//   end is delivered on the thread that owns the engine (the UI thread),
//   after the walk has ended, aborted or not.
//
// - Threaded, the folders are shared out among Walkers threads, each listing
//   whole folders; the matches of one folder are reported on one thread, in
//   the folder's order, and the folders' order is not kept.
//
// Thread rules: criteria, Execute, Abort, Busy and Aborted belong to the
// owner's thread. OnFileMatch, OnFileMatchEx, OnFolderChange and OnFolderDone
// run on the walking threads when Threaded (with Walkers > 1 on several at
// once), OnSearchBegin and OnSearchFinish (and OnSearchError before it) on
// the owner's thread.
#include "Utils/uFindFileContent.h"
#include "Utils/uZMJob.h"
#include "Utils/uZMMask.h"
#include "platform/FindData.h"
#include "platform/ItemIdList.h"

#include <QDateTime>
#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TZMFolderScan;

enum class TFileAttributeStatus { fsIgnore, fsSet, fsUnset, fsAnySet, fsAnyUnset };
enum class TFolderIgnore { fiNone, fiJustThis, fiJustSubfolders, fiThisAndSubfolders };

// One folder to search, with its masks and depth.
struct TTargetPath
{
    QString Folder; // absolute, with a trailing "/"
    QStringList FileMasks;
    bool Recursive = true;
    quint16 MinLevel = 0;
    quint16 MaxLevel = 0; // 0: unlimited; the target folder is level 1
};

class TFileCriteria
{
public:
    QString FileName;   // masks separated by ";" (empty: every name)
    QString Location;   // folders separated by ";", each with an optional depth prefix
    QStringList Paths;  // further entries "folder/mask", with an optional prefix
    bool Subfolders = true;
    quint16 MinLevel = 0;
    quint16 MaxLevel = 0;
    // Name filters on folder + name: ">mask" accepts, any other mask rejects.
    QStringList Filters;

    // The folders to walk, built from the fields above; entries for the same
    // folder merge their masks. home: where "~" and relative folders start.
    QList<TTargetPath> TargetPaths(const QString &home) const;
    bool Matches(const QString &folder, const QString &name) const;
    void Clear() { *this = TFileCriteria(); }
};

class TAttributesCriteria
{
public:
    quint32 OnAttributes = 0;    // all must be set
    quint32 OffAttributes = 0x16; // all must be clear (hidden, system, folder)
    quint32 AnyOnAttributes = 0;  // one at least set, when not 0
    quint32 AnyOffAttributes = 0; // one at least clear, when not 0

    TFileAttributeStatus Status(quint32 attribute) const;
    void SetStatus(quint32 attribute, TFileAttributeStatus status);
    bool Matches(quint32 attributes) const;
    void Clear() { OnAttributes = OffAttributes = AnyOnAttributes = AnyOffAttributes = 0; }
};

// A bound of a date range: a full date and time, a date alone (its time is
// 00:00:00, the whole day counts), a time of day alone (no date: only the
// times of day compare), or none.
struct TDateBound
{
    QDate Date;
    QTime Time;

    bool IsNone() const { return !Date.isValid() && !Time.isValid(); }
    static TDateBound FromDateTime(const QDateTime &local) { return {local.date(), local.time()}; }
};

class TDateTimeCriteria
{
public:
    TDateBound CreatedBefore, CreatedAfter, ModifiedBefore, ModifiedAfter, AccessedBefore, AccessedAfter;

    bool IsEmpty() const;
    // The times are UTC file times; they are compared in local time.
    bool Matches(quint64 created, quint64 modified, quint64 accessed) const;
    void Clear() { *this = TDateTimeCriteria(); }
};

class TSizeCriteria
{
public:
    quint64 Min = 0; // 0: no bound
    quint64 Max = 0;
    bool Matches(quint64 size) const { return (Min == 0 || size >= Min) && (Max == 0 || size <= Max); }
    void Clear() { Min = Max = 0; }
};

class TContentCriteria
{
public:
    QString Phrase() const { return FPhrase; }
    void SetPhrase(const QString &phrase);
    // A phrase typed in hexadecimal: these bytes.
    void SetPhraseBytes(const QByteArray &bytes);
    const TStringVariants &Variants() const { return FVariants; }
    TContentSearchOptions Options = 0;

    bool IsEmpty() const { return FPhrase.isEmpty() && FVariants.IsEmpty(); }
    // Reads the content through open (which gives no file when it cannot be
    // read: no match, with or without csoNegate).
    bool Matches(const std::function<bool(TContentReader &)> &open) const;
    void Clear() { *this = TContentCriteria(); }

private:
    QString FPhrase;
    TStringVariants FVariants;
};

struct TSearchCriteria
{
    TFileCriteria Files;
    TAttributesCriteria Attributes;
    TDateTimeCriteria TimeStamp;
    TSizeCriteria Size;
    TContentCriteria Content;
};

// A match as reported.
struct TFileDetails
{
    QString Location; // the folder, with a trailing "/"
    QString Name;
    quint32 Attributes = 0;
    quint64 Size = 0;
    QDateTime CreatedTime, ModifiedTime, AccessedTime; // local
};

class TFindFileW : public QObject
{
    Q_OBJECT
public:
    explicit TFindFileW(QObject *parent = nullptr);
    ~TFindFileW() override;

    TSearchCriteria Criteria;
    // Walk on a thread of its own (else on the caller's, Execute returning at the end).
    bool Threaded = false;
    // Threads that walk side by side when Threaded.
    int Walkers = 1;
    // A target folder that is a symbolic link is skipped ("Ignore Reparse Points").
    bool IgnoreTargetLinks = false;

    bool Busy() const { return FBusy; }
    bool Aborted() const { return FAborted; }
    // On a walking thread: the depth of the folder it walks (the target
    // folder is 1), and the thread's number, from 0 to Walkers - 1.
    static int CurrentLevel();
    static int CurrentWalker();

    std::function<void(const TFileDetails &)> OnFileMatch;
    std::function<void(const QString &folder, TFolderIgnore &ignore)> OnFolderChange;
    // Every match of the folder just walked has been reported.
    std::function<void()> OnFolderDone;
    std::function<void()> OnSearchBegin;
    std::function<void()> OnSearchFinish;
    // A failure that ended the walk, before OnSearchFinish.
    std::function<void(const QString &text)> OnSearchError;

    // Does nothing while Busy.
    void Execute();
    // The walk as work for a job the caller runs and ends (a pane's listing),
    // with the criteria and settings as they are now. The work ends early when
    // its job is cancelled or Abort is called, and answers Cancelled then.
    // OnSearchBegin, OnSearchFinish and OnSearchError are not raised: the
    // job's end is the caller's.
    TZMJob::TWork WalkWork();
    // Stops the walk that runs, started either way.
    void Abort();

protected:
    // The walk itself, on the walking threads.
    struct TWalk;
    struct TFolderVisit;
    virtual void ReportMatch(TWalk &walk, TFolderVisit &visit, QByteArrayView name, const FindData &data);
    // The folder's last match has been reported.
    virtual void EndFolderVisit(TWalk &, TFolderVisit &) {}
    // Whether a match that the criteria decide by its name and kind alone
    // may be reported without its entry being read (see TFoundEntry).
    virtual bool TakesUnreadMatches() const { return false; }
    // Whether the folders' absolute item-ID lists are wanted: each is then
    // made from its parent's, once per folder.
    virtual bool WantsFolderIDs() const { return false; }
    static void MakeFolderID(TWalk &walk, TFolderVisit &visit);
    // Local times cost a time-zone lookup each: only when they are wanted.
    static TFileDetails MakeDetails(const QString &folder, const FindData &data, bool withLocalTimes);

private:
    void SearchAllTargets(TWalk &walk);
    void SearchTargetsSideBySide(TWalk &walk);
    void SearchFolder(TWalk &walk, int target, TZMFolderScan &folder, const QByteArray &path, int level,
                      const ItemIdList &parentID, const QByteArray &name);
    // Lists one folder and reports its matches; gives the subfolders to walk.
    std::vector<QByteArray> VisitFolder(TWalk &walk, TFolderVisit &visit, TZMFolderScan &folder);
    // With opened, a file whose content was read leaves there its find data
    // as it was opened (cFileName left alone).
    bool AcceptsFile(TWalk &walk, const TFolderVisit &visit, TZMFolderScan &folder, const char *name,
                     const FindData &data, std::optional<FindData> *opened = nullptr);
    TFolderIgnore AskFolderIgnore(TWalk &walk, const QString &folder);
    void EndSearch(const TZMJobResult &result);

    struct TRunningWalk;
    std::unique_ptr<TZMJob> FJob; // the walk's own job, when started by Execute
    std::shared_ptr<TRunningWalk> FRunning; // the last walk handed out
    bool FBusy = false;
    bool FAborted = false;
};

// One match as the panes take it.
struct TFoundEntry
{
    FindData Data; // cFileName: the name's text
    // False when the criteria needed nothing of the entry but its name and
    // its kind (a plain file or a folder): it was not read, and Data holds
    // the name, the attributes these give (folder, hidden) and the type bits
    // of dwUnixMode; size, dates and the other attributes are read by
    // whoever shows the match.
    bool Read = true;
};

// The matches of one folder, handed over together.
struct TFoundBatch
{
    const QString &Folder;             // with a trailing "/"
    const ItemIdList &FolderID;        // the folder's absolute item-ID list
    std::vector<TFoundEntry> &Entries; // the callee may move them out
};

// The engine as the panes use it: the matches come in batches, a folder's
// at a time (a big folder's in several), each with its find data; a batch
// carries its folder's absolute item-ID list, made once per folder.
class TFindFileWZM : public TFindFileW
{
    Q_OBJECT
public:
    using TFindFileW::TFindFileW;
    // On the walking thread that listed the folder.
    std::function<void(TFoundBatch &)> OnMatchBatch;
    // Matches decided by name and kind alone are reported unread (no statx
    // per match): for a list that reads the entries of the rows it shows.
    bool ReportUnreadMatches = false;
    // The most matches a batch holds.
    static constexpr size_t MatchBatchSize = 1024;

protected:
    void ReportMatch(TWalk &walk, TFolderVisit &visit, QByteArrayView name, const FindData &data) override;
    void EndFolderVisit(TWalk &walk, TFolderVisit &visit) override;
    bool TakesUnreadMatches() const override { return ReportUnreadMatches; }
    bool WantsFolderIDs() const override { return bool(OnMatchBatch); }

private:
    void HandOver(TWalk &walk, TFolderVisit &visit);
};
