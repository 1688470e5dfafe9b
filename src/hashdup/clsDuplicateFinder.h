#pragma once
// The duplicate engine: walks folders into an SQLite database, marks
// duplicates by name and size or by content (size, MD5 of the first 1,024
// bytes, MD5 of the whole file) and lists them as groups. One task runs at a
// time on a TDuplicateFinderThread; the UI reads the shared progress record
// through ScanInfo() when ProgressRec arrives.
#include "hashdup/trdDuplicateFinder.h"
#include "hashdup/uDuplicateGroupsList.h"
#include "hashdup/uSQLiteTable3.h"

#include <QObject>
#include <QPair>
#include <QPointer>
#include <QSet>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

enum TFindDuplicateContentStage : quint8 {
    fcsScanDirsUpdate,
    fcsFindDupSizes,
    fcsFindDupByNameAndSize,
    fcsFindDupCalcHash1K,
    fcsFindDupCalcHashFull,
    fcsTaskFinished,
    fcsThreadTerminated,
    fcsTaskError,
};

struct TDupScanInfo
{
    TFindDuplicateContentTaskType Task = ttScanDir;
    TFindDuplicateContentStage Stage = fcsScanDirsUpdate;
    quint64 TotalFilesFound = 0;
    quint64 FoundDupNameAndSize = 0;
    quint64 FoundDupByContent = 0;
    quint64 FoundEmptyFolders = 0;
    quint64 FoundEmptyFiles = 0;
    quint64 ItemsToProcess = 0;
    quint64 ItemsProcessed = 0;
    quint64 CurrentPathSize = 0;
    quint64 CurrentPathAnalyzedSize = 0;
    quint64 UnreadableFiles = 0; // files whose content could not be read to the end
    QString CurrentPathAnalyzed;
    QString ErrorMsg;
};

Q_DECLARE_METATYPE(TDupScanInfo)

// Marker written in place of hashes for online-only cloud files.
inline constexpr char DupIgnoredCloudOnly[] = "IgnoredCloudOnly";

// An MD5 digest; not Valid when the file could not be read as asked.
struct TDupDigest
{
    std::array<quint8, 16> Bytes{};
    bool Valid = false;
    // Lower-case hexadecimal, as the database keeps it; empty when not valid.
    QByteArray Hex() const;
};

// MD5 of a file given by the system's bytes (uPathBytes.h): of the first
// 1,024 bytes when wholeFile is false and the file is larger, else of all of
// it (wholeFile then becomes true). Not valid when the file cannot be opened
// or read to the end, or when its size is no longer expectedSize (when not
// negative). onBlock, when given, gets the bytes read so far after each block.
TDupDigest DupFileMD5(const QByteArray &path, bool &wholeFile, qint64 expectedSize = -1,
                      const std::function<void(qint64 done, qint64 size)> &onBlock = {});
// Byte-for-byte equality of two different files; false when either cannot
// be read, and when both names lead to one file (same device and inode).
bool DupSameContent(const QString &a, const QString &b);

// Device and inode of a scanned file or folder.
using TDupFileKey = QPair<quint64, quint64>;

// The folders to scan: each by its real path (links resolved), each folder
// once (same device and inode), and, when the scan is recursive, none that
// lies inside another; sorted.
QStringList DupScanRoots(const QStringList &folders, bool recursive);

// A database path of this process's own in the data folder's "DupFinderDB"
// (created when missing); empty when the folder cannot be made.
QString NewDupDatabasePath();
// Removes a database file and its journal (never ":memory:").
void DeleteDupDatabaseFile(const QString &path);

class TDuplicateFinder : public QObject
{
    Q_OBJECT
public:
    // A database file that exists at the path is deleted first.
    explicit TDuplicateFinder(const QString &dbPath, QObject *parent = nullptr);
    ~TDuplicateFinder() override;

    // Options; changing one drops the tables (a new scan is needed).
    bool IgnoreReparsePoints() const { return FIgnoreReparsePoints; }
    bool IgnoreHardLinks() const { return FIgnoreHardLinks; }
    bool IgnoreOnlineOnlyFiles() const { return FIgnoreOnlineOnlyFiles; }
    bool RecursiveScan() const { return FRecursiveScan; }
    void SetIgnoreReparsePoints(bool value);
    void SetIgnoreHardLinks(bool value);
    void SetIgnoreOnlineOnlyFiles(bool value);
    void SetRecursiveScan(bool value);
    QString MaskToInclude() const { return FMaskToInclude; }
    QString MaskToExclude() const { return FMaskToExclude; }
    void SetMaskToInclude(const QString &mask) { FMaskToInclude = mask; }
    void SetMaskToExclude(const QString &mask) { FMaskToExclude = mask; }

    bool DirAreScanned() const { return FDirAreScanned; }
    bool AnalyzedDupFilesByContent() const { return FAnalyzedDupFilesByContent; }
    bool AnalyzedDupFilesByNameAndSize() const { return FAnalyzedDupFilesByNameAndSize; }
    QString DBPath() const { return FDBPath; }

    // Tasks: each raises std::runtime_error when another task runs, and the
    // lists when no scan completed.
    void ScanDirectory(const QStringList &dirList);
    void ListDuplicatesByContent() { StartList(ttContent); }
    void ListDuplicatesByName() { StartList(ttName); }
    void ListEmptyFiles() { StartList(ttEmptyFiles); }
    void ListEmptyFolders() { StartList(ttEmptyFolders); }

    void Pause();
    void Resume();
    // Stops the running task and waits for its worker to end.
    void Stop();
    bool StopRequested() const;
    bool IsTaskRunning() const;
    // The current (or last) worker; null before the first task.
    TDuplicateFinderThread *Thread() const { return FThread.get(); }
    // Blocks until the current task ended (tests, benchmarks).
    bool WaitForTask(int timeoutMs = -1);

    TDupScanInfo ScanInfo() const;
    // Groups of the last completed list; read on the UI thread between tasks.
    TDuplicateGroups *ResultList() { return &FResultList; }

    // The database, for tests that look at its rows between tasks.
    TSQLiteDatabase &Database() { return *FDB; }

signals:
    // The progress record changed (throttled, and at every stage change).
    void ProgressRec();
    // The task ended: stage fcsThreadTerminated, or fcsTaskError with ErrorMsg.
    void TaskEnded(const TDupScanInfo &info);

private:
    void CreateTables();
    void CreateIndexes();
    void RunStatements(std::initializer_list<const char *> statements);
    void DropTables();
    void OptionChanged();
    void CheckScanDone() const;
    void CheckNoTaskRunning();
    void StartList(TFindDuplicateContentTaskType task);
    void StartTask(TFindDuplicateContentTaskType task);
    void OnThreadTerminate();

    // --- worker thread ---------------------------------------------------
    TZMJobResult Execute(TZMJob &job, TFindDuplicateContentTaskType task);
    // Records the path's device and inode in seen; false when it was there.
    static bool FirstVisit(QSet<TDupFileKey> &seen, const QString &path);
    void ScanFolder(TZMJob &job, const QString &folder, bool inCloud);
    bool ScanFolderEntries(TZMJob &job, const QString &folder, bool inCloud, quint64 &subFolders, quint64 &files);
    bool AnalyzeDuplicates(TZMJob &job, bool byContent);
    // Size, first block and whole-file stages in memory, their columns then
    // written in one pass.
    bool AnalyzeContent(TZMJob &job);
    // Runs one marking stage: mark returns how many rows it marked.
    bool MarkDuplicates(TZMJob &job, TFindDuplicateContentStage stage, const std::function<quint64()> &mark);
    struct TContentFile;
    std::vector<TContentFile> FilesOfSharedSizes();
    // Hashes the files on several threads (first blocks, or whole files);
    // false when stopped.
    bool HashFiles(TZMJob &job, TFindDuplicateContentStage stage, const std::vector<TContentFile *> &files,
                   bool wholeFile, const std::function<void()> &meanwhile = {});
    // A file's hash for a stage, counted among the unreadable when it has none.
    TDupDigest HashForStage(TZMJob &job, const QByteArray &path, qint64 size, bool &wholeFile);
    void WriteContentColumns(const std::vector<TContentFile *> &files);
    void ListTask(TZMJob &job, TFindDuplicateContentTaskType task);
    void SetStage(TFindDuplicateContentStage stage, quint64 itemsToProcess);
    void SetCurrent(TZMJob &job, const QString &path, quint64 size, quint64 analyzed);
    template <typename TFn> void UpdateInfo(TFn change);

    QString FDBPath;
    std::unique_ptr<TSQLiteDatabase> FDB;
    struct TScanStatements;
    std::unique_ptr<TScanStatements> FScanStatements; // during a scan
    class TFolderPrefetch;
    std::unique_ptr<TFolderPrefetch> FPrefetch; // during a scan
    std::unique_ptr<TDuplicateFinderThread> FThread;
    mutable std::mutex FInfoLock;
    TDupScanInfo FScanInfo;
    TDuplicateGroups FResultList;
    std::unique_ptr<TDuplicateGroups> FPendingResult; // built by a list task
    QStringList FDirList;
    // Folders listed and files with several names taken, for the tables'
    // life (worker thread during a scan).
    QSet<TDupFileKey> FSeenFolders, FSeenFiles;
    bool FTablesCreated = false;
    bool FIndexesCreated = false; // by the first list that reads by them, after the bulk inserts
    bool FDirAreScanned = false;
    bool FAnalyzedDupFilesByContent = false;
    bool FAnalyzedDupFilesByNameAndSize = false;
    bool FRecursiveScan = true;
    bool FIgnoreReparsePoints = true;
    bool FIgnoreHardLinks = true;
    bool FIgnoreOnlineOnlyFiles = true;
    QString FMaskToInclude, FMaskToExclude;
    int RecurseCounter = 0;
    bool FNameColumnUsed = false;     // an analysis wrote these columns
    bool FContentColumnsUsed = false; // since the tables were created
    bool FEndTold = false; // TaskEnded was sent for the current worker
};
