#include "hashdup/clsDuplicateFinder.h"

#include "hashdup/uHashAlgorithms.h"
#include "Utils/uOnlineStorage.h"
#include "Utils/uSettingsFiles.h"
#include "Utils/uZMMask.h"
#include "platform/FindData.h"
#include "platform/uFileContent.h"
#include "platform/uPathBytes.h"
#include "platform/uPosixFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSet>
#include <QTimeZone>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <thread>

namespace {

constexpr qint64 KHashBlock = 1024 * 1024;
constexpr qint64 KFirstBlock = 1024;
constexpr int KCommitEvery = 4000;
constexpr quint32 KModeTypeMask = 0170000;
constexpr quint32 KModeRegular = 0100000;

// Date text of a file time in local time. The scan writes three per file:
// the zone's offset is looked up once per quarter of an hour of UTC time
// (zones change offset only on such boundaries), not once per date.
QByteArray DateText(quint64 fileTime)
{
    static thread_local QHash<qint64, int> offsets;
    static thread_local QTimeZone zone = QTimeZone::systemTimeZone();
    // A file's three times often fall in one second: the last text serves again.
    static thread_local qint64 lastSeconds = -1;
    static thread_local QByteArray lastText;
    const QDateTime utc = FileTimeToUtcDateTime(fileTime);
    const qint64 seconds = utc.isValid() ? utc.toSecsSinceEpoch() : 0;
    if (seconds == lastSeconds && !lastText.isEmpty())
        return lastText;
    const qint64 quarter = seconds >= 0 ? seconds / 900 : (seconds - 899) / 900;
    auto found = offsets.constFind(quarter);
    if (found == offsets.cend()) {
        if (offsets.size() > 100000)
            offsets.clear();
        found = offsets.insert(quarter, zone.offsetFromUtc(QDateTime::fromSecsSinceEpoch(quarter * 900, Qt::UTC)));
    }
    const QDateTime local = QDateTime::fromSecsSinceEpoch(seconds + *found, Qt::UTC);
    const QDate date = local.date();
    const QTime time = local.time();
    char text[15];
    std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d", date.year(), date.month(), date.day(), time.hour(),
                  time.minute(), time.second());
    lastSeconds = seconds;
    lastText = QByteArray(text, 14);
    return lastText;
}

QString JoinPath(const QString &folder, const QString &name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

QByteArray JoinPathBytes(const QByteArray &folder, const QByteArray &name)
{
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

QString LastComponent(const QString &folder)
{
    const QString trimmed = folder.size() > 1 && folder.endsWith(QLatin1Char('/')) ? folder.chopped(1) : folder;
    const int slash = trimmed.lastIndexOf(QLatin1Char('/'));
    return slash < 0 || trimmed.size() == 1 ? trimmed : trimmed.mid(slash + 1);
}

// Date texts of a list, each turned into a date once: a local date costs the
// C library a look at the zone file, and a file's three dates, or files
// written together, often share their text.
class TDateReader
{
public:
    QDateTime Read(const TSQLiteTable &table, const QString &column)
    {
        const QString text = table.FieldAsString(column);
        auto found = FDates.constFind(text);
        if (found == FDates.cend())
            found = FDates.insert(text, Parse(text));
        return *found;
    }

private:
    static QDateTime Parse(const QString &text)
    {
        try {
            return StrToDupDateTime(text);
        } catch (const std::invalid_argument &) {
            return {};
        }
    }
    QHash<QString, QDateTime> FDates;
};

// Letter case folded the way SQLite's NOCASE does it: ASCII only.
QString AsciiLower(const QString &text)
{
    QString folded = text;
    for (QChar &c : folded)
        if (c.unicode() >= 'A' && c.unicode() <= 'Z')
            c = QChar(c.unicode() + ('a' - 'A'));
    return folded;
}

// MD5 from the hashing module, so the program maps no cryptographic library
// until a duplicate search needs one.
class TMd5
{
public:
    TMd5() : FHash(CreateHashFunction(THashAlgo::MD5)) {}
    void Update(const char *data, qint64 size) { FHash->Update(reinterpret_cast<const quint8 *>(data), size_t(size)); }
    TDupDigest Final()
    {
        const QByteArray bytes = FHash->Final();
        TDupDigest digest;
        digest.Valid = size_t(bytes.size()) == digest.Bytes.size();
        if (digest.Valid)
            std::copy(bytes.begin(), bytes.end(), digest.Bytes.begin());
        return digest;
    }

private:
    std::unique_ptr<THashFunction> FHash;
};

} // namespace

// --- Helpers ---------------------------------------------------------------------

QByteArray TDupDigest::Hex() const
{
    if (!Valid)
        return {};
    return QByteArray::fromRawData(reinterpret_cast<const char *>(Bytes.data()), qsizetype(Bytes.size())).toHex();
}

TDupDigest DupFileMD5(const QByteArray &path, bool &wholeFile, qint64 expectedSize,
                      const std::function<void(qint64, qint64)> &onBlock)
{
    static thread_local QByteArray buffer(int(KHashBlock), Qt::Uninitialized);
    TMd5 md5;
    qint64 size = -1, done = 0;
    bool changed = false;
    const bool firstOnly = !wholeFile && (expectedSize < 0 || expectedSize > KFirstBlock);
    // With the size known, reading stops there: no read just to meet the end.
    const qint64 limit = firstOnly ? KFirstBlock : expectedSize;
    const bool read = ZMPosix::ReadFileBlocks(
        path, buffer.data(), KHashBlock, limit,
        [&](const char *data, qint64 got) {
            if (expectedSize >= 0 && size != expectedSize) {
                changed = true; // changed since the scan: its hash would stand for other content
                return false;
            }
            md5.Update(data, got);
            done += got;
            if (onBlock)
                onBlock(done, size);
            return true;
        },
        &size);
    if (!read || changed || (expectedSize >= 0 && size != expectedSize))
        return {};
    if (firstOnly && size > KFirstBlock)
        return done == KFirstBlock ? md5.Final() : TDupDigest();
    if (done != size)
        return {}; // not read to its end
    wholeFile = true;
    return md5.Final();
}

bool DupSameContent(const QString &a, const QString &b)
{
    // One file reached by two names is never its own duplicate: removing
    // "the copy" would remove the only content there is.
    bool sameFile = false;
    return ZMPosix::CompareFileBytes(a, b, &sameFile) == 1 && !sameFile;
}

QStringList DupScanRoots(const QStringList &folders, bool recursive)
{
    QStringList real;
    for (const QString &folder : folders) {
        const QString path = ZMPosix::CanonicalPath(folder);
        real << (path.isEmpty() ? folder : path); // one that cannot be resolved fails when listed
    }
    // A folder sorts after every folder it lies in.
    std::sort(real.begin(), real.end());
    QStringList roots;
    QSet<TDupFileKey> ids;
    auto inside = [](const QString &path, const QString &root) {
        return root == QLatin1String("/") || path.startsWith(root + QLatin1Char('/'));
    };
    for (const QString &path : std::as_const(real)) {
        const std::optional<ZMPosix::TZMFileId> id = ZMPosix::FileIdentity(path);
        if (id && ids.contains({id->Device, id->Inode}))
            continue;
        if (recursive && std::any_of(roots.cbegin(), roots.cend(), [&](const QString &root) { return inside(path, root); }))
            continue;
        roots << path;
        if (id)
            ids.insert({id->Device, id->Inode});
    }
    return roots;
}

QString NewDupDatabasePath()
{
    if (DataFolder.isEmpty())
        return {}; // never a folder relative to wherever the process runs
    const QString folder = DataFolder + QStringLiteral("DupFinderDB/");
    if (!QDir().mkpath(folder))
        return {};
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString path = folder
                             + QStringLiteral("duplicate_files-%1-%2.db")
                                   .arg(QCoreApplication::applicationPid())
                                   .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        // Taken exclusively, so no other finder can pick the same name.
        if (ZMPosix::CreateFileExclusive(path))
            return path;
    }
    return {};
}

void DeleteDupDatabaseFile(const QString &path)
{
    if (path.isEmpty() || path == QLatin1String(":memory:"))
        return;
    // Our own file in the data folder.
    QFile::remove(path);
    QFile::remove(path + QStringLiteral("-journal"));
}

// The inserts of a scan, prepared once for all its rows.
struct TDuplicateFinder::TScanStatements
{
    explicit TScanStatements(TSQLiteDatabase &db)
        : Files(db, "INSERT INTO files (fullPath, fileName, fileSize, lastModified, lastAccessed, Created, "
                    "IsInCloudStorage) VALUES (?, ?, ?, ?, ?, ?, ?)"),
          Folders(db, "INSERT INTO folders (folderName, fullPath, lastModified, lastAccessed, Created, "
                      "IsInCloudStorage, NumberOfSubFoldersDirect, NumberOfFilesDirect) VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
    {
    }
    // Binds the three dates and the cloud mark, from the given first index.
    static void BindTimes(TSQLiteStatement &insert, int first, const FindData &data, bool inCloud)
    {
        insert.Bind(first, DateText(data.ftLastWriteTime));
        insert.Bind(first + 1, DateText(data.ftLastAccessTime));
        insert.Bind(first + 2, DateText(data.ftCreationTime));
        insert.Bind(first + 3, qint64(inCloud ? 1 : 0));
    }
    TSQLiteStatement Files, Folders;
};

// Folders listed ahead of the scan by a few threads and handed over in the
// order the scan asks for them: the rows, the counts and the folder
// identities stay on the job's thread, in the order of a plain walk. Listed
// entries not yet taken are bounded, so a wide tree is not held whole.
class TDuplicateFinder::TFolderPrefetch
{
public:
    struct TEntry
    {
        QByteArray Name;
        FindData Data;
    };
    struct TListing
    {
        bool Listed = false; // false: the folder could not be opened
        std::vector<TEntry> Entries;
    };

    TFolderPrefetch(TZMJob &job, size_t threads) : FJob(job)
    {
        for (size_t t = 0; t < threads; ++t)
            FThreads.emplace_back([this] { Run(); });
    }
    ~TFolderPrefetch()
    {
        {
            std::lock_guard guard(FLock);
            FStop = true;
        }
        FChanged.notify_all();
        for (std::thread &thread : FThreads)
            thread.join();
    }

    // Lists the folder ahead when a thread is free.
    void Ask(const QString &folder)
    {
        std::lock_guard guard(FLock);
        if (FItems.contains(folder))
            return;
        auto item = std::make_shared<TItem>();
        item->Folder = folder;
        FItems.insert(folder, item);
        FQueue.push_back(item);
        FChanged.notify_one();
    }

    // The folder's listing: waits for one under way, lists it on this thread
    // when none started.
    TListing Take(const QString &folder)
    {
        std::unique_lock guard(FLock);
        const std::shared_ptr<TItem> item = FItems.value(folder);
        if (!item || item->State == TItem::Waiting) {
            if (item) {
                FItems.remove(folder);
                item->State = TItem::Taken; // its threads pass it by
            }
            guard.unlock();
            return List(folder);
        }
        // Listed entries count against the bound while they are held here.
        FChanged.wait(guard, [&] { return item->State == TItem::Done; });
        FItems.remove(folder);
        FHeldEntries -= item->Result.Entries.size();
        FChanged.notify_all();
        return std::move(item->Result);
    }

    // The folder will not be taken (it was reached before under another path).
    void Forget(const QString &folder)
    {
        std::lock_guard guard(FLock);
        const std::shared_ptr<TItem> item = FItems.take(folder);
        if (!item)
            return;
        if (item->State == TItem::Done) {
            FHeldEntries -= item->Result.Entries.size();
            item->Result = {};
            FChanged.notify_all();
        }
        item->State = item->State == TItem::Waiting ? TItem::Taken : item->State;
    }

    static TListing List(const QString &folder)
    {
        TListing listing;
        listing.Listed = ReadFolderEntries(folder, false, [&](const QByteArray &name, const FindData &data) {
            listing.Entries.push_back({name, data});
            return true;
        });
        return listing;
    }

private:
    static constexpr size_t KMaxHeldEntries = 100000;
    struct TItem
    {
        enum { Waiting, Listing, Taken, Done } State = Waiting;
        QString Folder;
        TListing Result;
    };

    void Run()
    {
        std::unique_lock guard(FLock);
        for (;;) {
            // A stop or a pause of the job is seen within a few tens of milliseconds.
            FChanged.wait_for(guard, std::chrono::milliseconds(50), [&] {
                return FStop || (!FQueue.empty() && FHeldEntries < KMaxHeldEntries);
            });
            if (FStop || FJob.IsCancelled())
                return;
            if (FQueue.empty() || FHeldEntries >= KMaxHeldEntries || FJob.IsPaused())
                continue;
            const std::shared_ptr<TItem> item = FQueue.front();
            FQueue.pop_front();
            if (item->State != TItem::Waiting)
                continue;
            item->State = TItem::Listing;
            guard.unlock();
            TListing listing = List(item->Folder);
            guard.lock();
            if (FItems.value(item->Folder) == item) // still wanted
                FHeldEntries += listing.Entries.size();
            item->Result = std::move(listing);
            item->State = TItem::Done;
            FChanged.notify_all();
        }
    }

    TZMJob &FJob;
    std::mutex FLock;
    std::condition_variable FChanged;
    std::deque<std::shared_ptr<TItem>> FQueue;
    QHash<QString, std::shared_ptr<TItem>> FItems;
    size_t FHeldEntries = 0;
    bool FStop = false;
    std::vector<std::thread> FThreads;
};

// --- Finder -----------------------------------------------------------------------

TDuplicateFinder::TDuplicateFinder(const QString &dbPath, QObject *parent) : QObject(parent), FDBPath(dbPath)
{
    qRegisterMetaType<TDupScanInfo>();
    if (dbPath != QLatin1String(":memory:") && QFile::exists(dbPath))
        DeleteDupDatabaseFile(dbPath);
    FDB = std::make_unique<TSQLiteDatabase>(dbPath);
    // A scratch database, deleted with the finder and never rolled back:
    // no journal and no waiting for the disk.
    FDB->ExecSQL(QStringLiteral("PRAGMA journal_mode = OFF"));
    FDB->ExecSQL(QStringLiteral("PRAGMA synchronous = OFF"));
    FDB->ExecSQL(QStringLiteral("PRAGMA temp_store = MEMORY"));
    FDB->ExecSQL(QStringLiteral("PRAGMA threads = 4"));
}

TDuplicateFinder::~TDuplicateFinder()
{
    Stop();
    FThread.reset();
    try {
        DropTables();
    } catch (const std::exception &) {
        // the database goes with the finder either way
    }
    FDB.reset();
}

void TDuplicateFinder::CreateTables()
{
    RunStatements({
        "CREATE TABLE files (id INTEGER PRIMARY KEY AUTOINCREMENT, fullPath TEXT, fileName TEXT COLLATE NOCASE, "
        "fileSize INTEGER, lastModified TEXT, lastAccessed TEXT, Created TEXT, IsInCloudStorage INTEGER DEFAULT 0, "
        "hash1kb TEXT, hashFull TEXT, NameAndSizeAreUnique INTEGER, FileSizeIsUnique INTEGER, Hash1kbIsUnique "
        "INTEGER, HashFullIsUnique INTEGER);",
        "CREATE TABLE folders (id INTEGER PRIMARY KEY AUTOINCREMENT, folderName TEXT, fullPath TEXT, lastModified "
        "TEXT, lastAccessed TEXT, Created TEXT, IsInCloudStorage INTEGER DEFAULT 0, NumberOfSubFoldersDirect "
        "INTEGER, NumberOfFilesDirect INTEGER);",
    });
    FTablesCreated = true;
    FIndexesCreated = false;
    FDirAreScanned = false;
    FNameColumnUsed = FContentColumnsUsed = false;
    FSeenFolders.clear();
    FSeenFiles.clear();
}

// Built once over the scanned rows (far cheaper than growing each index row
// by row), by the first list that reads by these columns. The content stages
// and their list read the table in whole passes and build none: an index on
// the hashes cost more to build than the one pass it would spare, and read
// through it the list took longer still.
void TDuplicateFinder::CreateIndexes()
{
    if (FIndexesCreated)
        return;
    RunStatements({"CREATE INDEX files_filename_idx ON files (filename);",
                   "CREATE INDEX files_filesize_idx ON files (filesize);",
                   "CREATE INDEX files_NameAndSizeAreUnique_idx ON files (NameAndSizeAreUnique);",
                   "CREATE INDEX files_NumberOfSubFoldersDirect_idx ON folders (NumberOfSubFoldersDirect);",
                   "CREATE INDEX files_NumberOfFilesDirect_idx ON folders (NumberOfFilesDirect);"});
    FIndexesCreated = true;
}

void TDuplicateFinder::RunStatements(std::initializer_list<const char *> statements)
{
    for (const char *statement : statements)
        FDB->ExecSQL(QString::fromLatin1(statement));
}

void TDuplicateFinder::DropTables()
{
    FDB->ExecSQL(QStringLiteral("DROP TABLE IF EXISTS files"));
    FDB->ExecSQL(QStringLiteral("DROP TABLE IF EXISTS folders"));
    FTablesCreated = false;
    FIndexesCreated = false;
    FDirAreScanned = false;
}

void TDuplicateFinder::OptionChanged()
{
    if (FTablesCreated)
        DropTables();
    FAnalyzedDupFilesByContent = false;
    FAnalyzedDupFilesByNameAndSize = false;
}

#define ZM_DUP_SETTER(Name, Field)                                                                                     \
    void TDuplicateFinder::Set##Name(bool value)                                                                       \
    {                                                                                                                  \
        if (value != Field)                                                                                            \
            OptionChanged();                                                                                           \
        Field = value;                                                                                                 \
    }
ZM_DUP_SETTER(IgnoreReparsePoints, FIgnoreReparsePoints)
ZM_DUP_SETTER(IgnoreHardLinks, FIgnoreHardLinks)
ZM_DUP_SETTER(IgnoreOnlineOnlyFiles, FIgnoreOnlineOnlyFiles)
ZM_DUP_SETTER(RecursiveScan, FRecursiveScan)
#undef ZM_DUP_SETTER

void TDuplicateFinder::CheckScanDone() const
{
    if (!FDirAreScanned)
        throw std::runtime_error("There is no scan that has occurred yet");
}

void TDuplicateFinder::CheckNoTaskRunning()
{
    if (FThread && !FThread->IsFinished())
        throw std::runtime_error(
            "A duplicate search task is already running. Only one search can be executed at a time.");
    if (FThread) {
        FThread->Wait();
        FThread.reset();
    }
}

bool TDuplicateFinder::IsTaskRunning() const { return FThread && !FThread->IsFinished(); }

bool TDuplicateFinder::StopRequested() const { return FThread && FThread->IsCancelled(); }

void TDuplicateFinder::ScanDirectory(const QStringList &dirList)
{
    CheckNoTaskRunning();
    {
        std::lock_guard lock(FInfoLock);
        FScanInfo = {};
    }
    if (!FTablesCreated)
        CreateTables();
    FResultList.Clear();
    FDirList = DupScanRoots(dirList, FRecursiveScan);
    StartTask(ttScanDir);
}

void TDuplicateFinder::StartList(TFindDuplicateContentTaskType task)
{
    CheckNoTaskRunning();
    CheckScanDone();
    FResultList.Clear();
    StartTask(task);
}

void TDuplicateFinder::StartTask(TFindDuplicateContentTaskType task)
{
    FEndTold = false;
    FThread = std::make_unique<TDuplicateFinderThread>(task);
    FThread->SetProgressInterval(200);
    connect(FThread.get(), &TZMJob::ProgressChanged, this, &TDuplicateFinder::ProgressRec);
    connect(FThread.get(), &TZMJob::Finished, this, &TDuplicateFinder::OnThreadTerminate);
    UpdateInfo([task](TDupScanInfo &info) {
        info.Task = task;
        info.ErrorMsg.clear();
    });
    FThread->Start([this, task](TZMJob &job) { return Execute(job, task); });
}

void TDuplicateFinder::Pause()
{
    if (FThread)
        FThread->SetPaused(true);
}

void TDuplicateFinder::Resume()
{
    if (FThread)
        FThread->SetPaused(false);
}

void TDuplicateFinder::Stop()
{
    if (!FThread)
        return;
    FThread->Cancel(); // also releases a paused worker
    FThread->SetPaused(false);
    FThread->Wait();
}

bool TDuplicateFinder::WaitForTask(int timeoutMs)
{
    if (!FThread)
        return true;
    if (!FThread->Wait(timeoutMs))
        return false;
    OnThreadTerminate();
    return true;
}

TDupScanInfo TDuplicateFinder::ScanInfo() const
{
    std::lock_guard lock(FInfoLock);
    return FScanInfo;
}

template <typename TFn>
void TDuplicateFinder::UpdateInfo(TFn change)
{
    std::lock_guard lock(FInfoLock);
    change(FScanInfo);
}

void TDuplicateFinder::OnThreadTerminate()
{
    if (!FThread || !FThread->IsFinished())
        return;
    if (FPendingResult) {
        std::swap(FResultList, *FPendingResult);
        FPendingResult.reset();
    }
    const TZMJobResult result = FThread->Result();
    if (FEndTold)
        return;
    FEndTold = true;
    TDupScanInfo info;
    {
        std::lock_guard lock(FInfoLock);
        FScanInfo.Stage = result.Code == TZMJobCode::Error ? fcsTaskError : fcsThreadTerminated;
        FScanInfo.ErrorMsg = result.Code == TZMJobCode::Error ? result.Text : QString();
        info = FScanInfo;
    }
    emit TaskEnded(info);
}

// --- Worker thread ----------------------------------------------------------------

void TDuplicateFinder::SetStage(TFindDuplicateContentStage stage, quint64 itemsToProcess)
{
    UpdateInfo([&](TDupScanInfo &info) {
        info.Stage = stage;
        info.ItemsToProcess = itemsToProcess;
        info.ItemsProcessed = 0;
        info.CurrentPathSize = 0;
        info.CurrentPathAnalyzedSize = 0;
        info.CurrentPathAnalyzed.clear();
    });
    emit ProgressRec(); // a stage change is shown at once
}

void TDuplicateFinder::SetCurrent(TZMJob &job, const QString &path, quint64 size, quint64 analyzed)
{
    UpdateInfo([&](TDupScanInfo &info) {
        info.CurrentPathAnalyzed = path;
        info.CurrentPathSize = size;
        info.CurrentPathAnalyzedSize = analyzed;
    });
    job.SetCurrent(path);
}

TZMJobResult TDuplicateFinder::Execute(TZMJob &job, TFindDuplicateContentTaskType task)
{
    job.CheckPoint();
    try {
        if (task == ttScanDir) {
            RecurseCounter = 0;
            FDB->BeginTransaction();
            FScanStatements = std::make_unique<TScanStatements>(*FDB);
            FPrefetch = std::make_unique<TFolderPrefetch>(
                job, std::clamp(std::thread::hardware_concurrency(), 2u, 4u) - 1);
            for (const QString &folder : std::as_const(FDirList))
                FPrefetch->Ask(folder);
            SetStage(fcsScanDirsUpdate, 0);
            for (const QString &folder : std::as_const(FDirList)) {
                if (!job.CheckPoint())
                    break;
                ScanFolder(job, folder, IsUnderSyncRoot(folder));
            }
            SetStage(fcsTaskFinished, 0);
            FPrefetch.reset();
            FScanStatements.reset();
            FDB->Commit();
            FDirAreScanned = true;
        } else {
            ListTask(job, task);
        }
    } catch (const std::exception &e) {
        FPrefetch.reset();
        FScanStatements.reset();
        try {
            FDB->Commit();
        } catch (const std::exception &) {
        }
        const QString message = QString::fromUtf8(e.what());
        UpdateInfo([&](TDupScanInfo &info) { info.ErrorMsg = message; });
        return TZMJobResult::Error(message);
    }
    return job.IsCancelled() ? TZMJobResult::Cancelled() : TZMJobResult::Done();
}

bool TDuplicateFinder::FirstVisit(QSet<TDupFileKey> &seen, const QString &path)
{
    const std::optional<ZMPosix::TZMFileId> id = ZMPosix::FileIdentity(path);
    if (!id)
        return true; // gone or unreadable: its listing or hashing fails on its own
    const qsizetype before = seen.size();
    seen.insert({id->Device, id->Inode});
    return seen.size() != before;
}

void TDuplicateFinder::ScanFolder(TZMJob &job, const QString &folder, bool inCloud)
{
    // A folder is listed once however it is reached (a root inside another,
    // a followed link leading back up), so each file is one row.
    if (!FirstVisit(FSeenFolders, folder)) {
        FPrefetch->Forget(folder);
        return;
    }
    quint64 subFolders = 0, files = 0;
    if (!ScanFolderEntries(job, folder, inCloud, subFolders, files))
        return; // a folder that cannot be listed is not known to be empty: no row
    FindData own;
    GetFindData(folder, own);
    TSQLiteStatement &insert = FScanStatements->Folders;
    insert.Bind(1, ZMPathToBytes(LastComponent(folder)));
    insert.Bind(2, ZMPathToBytes(folder));
    TScanStatements::BindTimes(insert, 3, own, inCloud);
    insert.Bind(7, qint64(subFolders));
    insert.Bind(8, qint64(files));
    insert.Run();
}

bool TDuplicateFinder::ScanFolderEntries(TZMJob &job, const QString &folder, bool inCloud, quint64 &subFolders,
                                         quint64 &files)
{
    const TZMMask include(FMaskToInclude), exclude(FMaskToExclude);
    const bool includeAll = FMaskToInclude.trimmed().isEmpty();
    const bool excludeNone = FMaskToExclude.trimmed().isEmpty();
    TSQLiteStatement &insert = FScanStatements->Files;
    const QByteArray folderBytes = ZMPathToBytes(folder);
    QStringList subDirs;
    // The shared record takes the files found a few dozen at a time: a lock
    // and a path copy per file cost more than the row the file adds.
    quint64 unreported = 0;
    auto report = [&](const QString &lastPath) {
        UpdateInfo([&](TDupScanInfo &info) { info.TotalFilesFound += unreported; });
        SetCurrent(job, lastPath, 0, 0);
        unreported = 0;
    };
    const QString *lastName = nullptr;
    auto onEntry = [&](const QByteArray &rawName, const FindData &data) {
        if (!job.CheckPoint())
            return false;
        // Made only for the entries that need it: most files never do.
        auto fullPath = [&] { return JoinPath(folder, data.cFileName); };
        const bool isFolder = data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
        // A link is never taken as a file: keeping a link and removing its
        // target as a "duplicate" would lose the content. A link to a folder
        // is followed only when links are not ignored.
        if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            if (isFolder && !FIgnoreReparsePoints && FRecursiveScan)
                subDirs << fullPath();
            else
                ++(isFolder ? subFolders : files);
            return true;
        }
        if (isFolder) {
            if (FRecursiveScan)
                subDirs << fullPath();
            return true;
        }
        ++files;
        if (FIgnoreHardLinks && data.nNumberOfLinks > 1)
            return true;
        if ((data.dwUnixMode & KModeTypeMask) != KModeRegular)
            return true; // devices, pipes and sockets have no content to compare
        if ((!excludeNone && exclude.Matches(fullPath())) || (!includeAll && !include.Matches(fullPath())))
            return true;
        if (data.nNumberOfLinks > 1 && !FirstVisit(FSeenFiles, fullPath()))
            return true; // another name of a file already listed
        insert.Bind(1, JoinPathBytes(folderBytes, rawName));
        insert.Bind(2, rawName);
        insert.Bind(3, qint64(data.nFileSize));
        TScanStatements::BindTimes(insert, 4, data, inCloud);
        insert.Run();
        lastName = &data.cFileName;
        if (++unreported == 64)
            report(fullPath());
        if (++RecurseCounter > KCommitEvery) {
            FDB->Commit();
            RecurseCounter = 0;
            FDB->BeginTransaction();
        }
        return true;
    };
    const TFolderPrefetch::TListing listing = FPrefetch->Take(folder);
    if (!listing.Listed)
        return false;
    for (const TFolderPrefetch::TEntry &entry : listing.Entries)
        if (!onEntry(entry.Name, entry.Data))
            break;
    if (unreported)
        report(JoinPath(folder, *lastName));
    for (const QString &sub : std::as_const(subDirs))
        FPrefetch->Ask(sub);
    for (const QString &sub : std::as_const(subDirs)) {
        if (job.IsCancelled())
            break;
        ScanFolder(job, sub, inCloud || IsUnderSyncRoot(sub));
        ++subFolders;
    }
    return true;
}

bool TDuplicateFinder::AnalyzeDuplicates(TZMJob &job, bool byContent)
{
    // Columns of an analysis that never ran on these tables are still empty.
    if (!FAnalyzedDupFilesByNameAndSize && FNameColumnUsed)
        FDB->ExecSQL(QStringLiteral("UPDATE files SET NameAndSizeAreUnique = NULL;"));
    if (!FAnalyzedDupFilesByContent && FContentColumnsUsed)
        FDB->ExecSQL(QStringLiteral("UPDATE files SET hash1kb = NULL, hashFull = NULL, FileSizeIsUnique = NULL, "
                                    "Hash1kbIsUnique = NULL, HashFullIsUnique = NULL;"));
    if (byContent) {
        FContentColumnsUsed = true;
        return AnalyzeContent(job);
    }
    FNameColumnUsed = true;
    const bool done = MarkDuplicates(job, fcsFindDupByNameAndSize, [this] {
        FDB->ExecSQL(QStringLiteral(
            "UPDATE files SET NameAndSizeAreUnique = 0 WHERE id IN (SELECT id FROM files f JOIN (SELECT "
            "filename, filesize FROM files GROUP BY filename, filesize HAVING COUNT(*) > 1) dup ON "
            "f.filename = dup.filename AND f.filesize = dup.filesize)"));
        return quint64(FDB->GetTable(QStringLiteral("SELECT changes()")).FieldAsInteger(0));
    });
    if (done)
        FAnalyzedDupFilesByNameAndSize = true;
    return done;
}

// A file that shares its size with another, through the content stages.
struct TDuplicateFinder::TContentFile
{
    qint64 Id = 0;
    QByteArray Path; // the system's bytes
    qint64 Size = 0;
    bool Ignored = false;     // online only: stands for itself, never read
    bool HeadIsWhole = false; // the first block was the whole file
    bool HeadShared = false;  // another file has this size and first block
    bool FullShared = false;  // another file has this size and content
    TDupDigest Head, Full;    // not valid when unread

    const TDupDigest &FullOrHead() const { return HeadIsWhole ? Head : Full; }
};

namespace {

// Marks each file whose size and key (when it has one) another file shares;
// returns how many it marked.
template <typename TFile, typename TKey, typename TShared>
quint64 MarkSharedKeys(const std::vector<TFile *> &files, TKey key, TShared shared)
{
    std::vector<std::pair<const TDupDigest *, TFile *>> keyed;
    for (TFile *file : files)
        if (!file->Ignored && key(*file).Valid)
            keyed.emplace_back(&key(*file), file);
    const auto before = [](const auto &a, const auto &b) {
        return a.second->Size != b.second->Size ? a.second->Size < b.second->Size : a.first->Bytes < b.first->Bytes;
    };
    std::sort(keyed.begin(), keyed.end(), before);
    quint64 marked = 0;
    for (size_t first = 0, next; first < keyed.size(); first = next) {
        next = first + 1;
        while (next < keyed.size() && !before(keyed[first], keyed[next]))
            ++next;
        if (next - first < 2)
            continue;
        for (size_t i = first; i < next; ++i)
            shared(*keyed[i].second) = true;
        marked += next - first;
    }
    return marked;
}

} // namespace

bool TDuplicateFinder::AnalyzeContent(TZMJob &job)
{
    if (FAnalyzedDupFilesByContent)
        return true;
    // Empty files take no part: they are listed on their own.
    std::vector<TContentFile> files;
    if (!MarkDuplicates(job, fcsFindDupSizes, [&] {
            files = FilesOfSharedSizes();
            return quint64(files.size());
        }))
        return false;

    std::vector<TContentFile *> all;
    all.reserve(files.size());
    for (TContentFile &file : files)
        all.push_back(&file);
    if (!HashFiles(job, fcsFindDupCalcHash1K, all, false))
        return false;
    if (!MarkDuplicates(job, fcsFindDupCalcHash1K, [&] {
            return MarkSharedKeys(all, [](const TContentFile &f) -> const TDupDigest & { return f.Head; },
                                  [](TContentFile &f) -> bool & { return f.HeadShared; });
        }))
        return false;

    // Only files whose size and first block match another are read whole.
    // They share their size with no other file (those are larger than a
    // first block, the others smaller or unmatched), so the others' columns
    // are settled now and are written while the whole files are read.
    std::vector<TContentFile *> toRead, settled;
    for (TContentFile *file : all)
        (file->HeadShared && !file->HeadIsWhole ? toRead : settled).push_back(file);
    auto markFull = [](const std::vector<TContentFile *> &part) {
        return MarkSharedKeys(part, [](const TContentFile &f) -> const TDupDigest & { return f.FullOrHead(); },
                              [](TContentFile &f) -> bool & { return f.FullShared; });
    };
    const quint64 settledShared = markFull(settled);
    // The largest first, so that no big file is left to one reader at the end.
    std::stable_sort(toRead.begin(), toRead.end(),
                     [](const TContentFile *a, const TContentFile *b) { return a->Size > b->Size; });
    if (!HashFiles(job, fcsFindDupCalcHashFull, toRead, true, [&] { WriteContentColumns(settled); }))
        return false;
    if (!MarkDuplicates(job, fcsFindDupCalcHashFull, [&] { return settledShared + markFull(toRead); }))
        return false;
    WriteContentColumns(toRead);
    FAnalyzedDupFilesByContent = true;
    return true;
}

bool TDuplicateFinder::MarkDuplicates(TZMJob &job, TFindDuplicateContentStage stage,
                                      const std::function<quint64()> &mark)
{
    SetStage(stage, 0);
    if (!job.CheckPoint())
        return false;
    SetStage(fcsTaskFinished, mark());
    return true;
}

std::vector<TDuplicateFinder::TContentFile> TDuplicateFinder::FilesOfSharedSizes()
{
    // One pass over the rows in their order, the sizes counted here: cheaper
    // than a grouping query and a sort of its result. The rows go straight
    // into one vector made for the files the scan found, then the files of
    // unique sizes are dropped from it in place.
    std::vector<TContentFile> files;
    files.reserve(size_t(ScanInfo().TotalFilesFound));
    std::vector<bool> inCloud;
    QHash<qint64, int> sizeCounts;
    // "+fileSize": a pass over the table in its order; read through the size
    // index, every row would be a look-up of its own.
    TSQLiteStatement select(*FDB, "SELECT id, fullPath, IsInCloudStorage, fileSize FROM files WHERE +fileSize > 0");
    while (select.NextRow()) {
        TContentFile &file = files.emplace_back();
        file.Id = select.ColumnInt(0);
        file.Path = select.ColumnText(1).toByteArray();
        file.Size = select.ColumnInt(3);
        inCloud.push_back(select.ColumnInt(2) == 1);
        ++sizeCounts[file.Size];
    }
    size_t kept = 0;
    for (size_t i = 0; i < files.size(); ++i) {
        if (sizeCounts.value(files[i].Size) < 2)
            continue;
        TContentFile &file = files[kept++];
        if (&file != &files[i])
            file = std::move(files[i]);
        file.Ignored = FIgnoreOnlineOnlyFiles && inCloud[i]
                       && OnlineStorageState(ZMPathFromBytes(file.Path)) == ossiAvailOnline;
    }
    files.resize(kept);
    return files;
}

bool TDuplicateFinder::HashFiles(TZMJob &job, TFindDuplicateContentStage stage,
                                 const std::vector<TContentFile *> &files, bool wholeFile,
                                 const std::function<void()> &meanwhile)
{
    SetStage(stage, quint64(files.size()));
    job.SetTotals(0, qint64(files.size()));
    if (!job.CheckPoint())
        return false;
    if (!files.empty())
        CreateHashFunction(THashAlgo::MD5); // throws here, not on a reader, when the hashing module is missing
    // Opening and reading files is what this stage waits for: a few readers
    // take the files in turn while this thread reports how far they are.
    const size_t readers = std::min<size_t>(std::clamp(std::thread::hardware_concurrency(), 1u, 4u), files.size());
    std::atomic<size_t> cursor{0}, finished{0};
    std::atomic<bool> abandoned{false}; // this thread failed: the readers stop
    std::mutex lock;
    std::condition_variable allDone;
    auto read = [&] {
        for (size_t i; (i = cursor++) < files.size();) {
            while (job.IsPaused() && !job.IsCancelled())
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (job.IsCancelled() || abandoned)
                return;
            TContentFile &file = *files[i];
            if (wholeFile) {
                bool whole = true;
                file.Full = HashForStage(job, file.Path, file.Size, whole);
            } else if (!file.Ignored) {
                file.Head = HashForStage(job, file.Path, file.Size, file.HeadIsWhole);
            }
            if (++finished == files.size()) {
                std::lock_guard guard(lock);
                allDone.notify_one();
            }
        }
    };
    std::vector<std::thread> pool;
    for (size_t r = 0; r < readers; ++r)
        pool.emplace_back(read);
    // A failure of the work done meanwhile (a database error) stops the
    // readers before it leaves this function.
    struct TJoin
    {
        std::vector<std::thread> &Pool;
        std::atomic<bool> &Abandoned;
        ~TJoin()
        {
            Abandoned = std::uncaught_exceptions() > 0;
            for (std::thread &reader : Pool)
                if (reader.joinable())
                    reader.join();
        }
    } join{pool, abandoned};
    if (meanwhile)
        meanwhile();
    // Handing each file over would wake this thread tens of thousands of
    // times; a few reports a second show the same.
    for (size_t reported = 0; reported < files.size() && !job.IsCancelled();) {
        {
            std::unique_lock guard(lock);
            allDone.wait_for(guard, std::chrono::milliseconds(100), [&] { return finished == files.size(); });
        }
        const size_t done = finished;
        if (done > reported) {
            const TContentFile &last = *files[done - 1];
            SetCurrent(job, ZMPathFromBytes(last.Path), quint64(last.Size), quint64(last.Size));
            UpdateInfo([&](TDupScanInfo &info) { info.ItemsProcessed += done - reported; });
            job.AddProcessed(0, qint64(done - reported));
            reported = done;
        }
    }
    for (std::thread &reader : pool)
        reader.join();
    return !job.IsCancelled();
}

// One update a file, in one transaction: the size, first-block and content
// columns with their marks. A file that could not be read keeps no hash.
void TDuplicateFinder::WriteContentColumns(const std::vector<TContentFile *> &files)
{
    static const QByteArray ignored(DupIgnoredCloudOnly);
    TSQLiteStatement update(*FDB, "UPDATE files SET FileSizeIsUnique = 0, hash1kb = ?1, hashFull = ?2, "
                                  "Hash1kbIsUnique = ?3, HashFullIsUnique = ?4 WHERE id = ?5");
    auto bindText = [&](int index, const TDupDigest &digest) {
        if (digest.Valid)
            update.Bind(index, digest.Hex());
        else
            update.BindNull(index);
    };
    auto bindMark = [&](int index, bool shared) {
        if (shared)
            update.Bind(index, qint64(0));
        else
            update.BindNull(index);
    };
    FDB->BeginTransaction();
    for (const TContentFile *each : files) {
        const TContentFile &file = *each;
        if (file.Ignored) {
            update.Bind(1, ignored);
            update.Bind(2, ignored);
        } else {
            bindText(1, file.Head);
            bindText(2, file.FullOrHead());
        }
        bindMark(3, file.HeadShared);
        bindMark(4, file.FullShared);
        update.Bind(5, file.Id);
        update.Run();
    }
    FDB->Commit();
}

TDupDigest TDuplicateFinder::HashForStage(TZMJob &job, const QByteArray &path, qint64 size, bool &wholeFile)
{
    // Progress per block only for files of several blocks; the others are
    // shown as their hashes are stored, from one thread: readers that all
    // took the progress lock for every small file would queue on it.
    const TDupDigest value = DupFileMD5(path, wholeFile, size, [&](qint64 done, qint64 total) {
        if (total > KHashBlock)
            SetCurrent(job, ZMPathFromBytes(path), quint64(total), quint64(done));
    });
    if (!value.Valid)
        UpdateInfo([](TDupScanInfo &info) { ++info.UnreadableFiles; });
    return value;
}

void TDuplicateFinder::ListTask(TZMJob &job, TFindDuplicateContentTaskType task)
{
    const bool byContent = task == ttContent;
    if (byContent ? !FAnalyzedDupFilesByContent : !FAnalyzedDupFilesByNameAndSize)
        if (!AnalyzeDuplicates(job, byContent))
            return;
    if (!byContent)
        CreateIndexes();
    auto groups = std::make_unique<TDuplicateGroups>();
    TSQLiteTable rows;
    switch (task) {
    case ttContent:
        rows = FDB->GetTable(QStringLiteral(
            "SELECT hashFull, filename, filesize, lastModified, lastAccessed, Created, fullPath FROM files WHERE "
            "hashFull IS NOT NULL AND HashFullIsUnique = 0 ORDER BY hashFull, filesize"));
        break;
    case ttName:
        rows = FDB->GetTable(QStringLiteral(
            "SELECT fileName, filesize, fullPath, lastModified, lastAccessed, Created FROM files WHERE "
            "NameAndSizeAreUnique IS NOT NULL AND NameAndSizeAreUnique = 0 ORDER BY filename, filesize"));
        break;
    case ttEmptyFiles:
        rows = FDB->GetTable(QStringLiteral("SELECT fileName, filesize, fullPath, lastModified, lastAccessed, Created "
                                            "FROM files WHERE filesize = 0 ORDER BY filename"));
        break;
    case ttEmptyFolders:
        rows = FDB->GetTable(QStringLiteral(
            "SELECT folderName, fullPath, lastModified, lastAccessed, Created FROM folders WHERE "
            "NumberOfSubFoldersDirect = 0 AND NumberOfFilesDirect = 0 ORDER BY fullpath"));
        break;
    case ttScanDir:
        return;
    }
    const int nameColumn = rows.FieldIndex(task == ttEmptyFolders ? QStringLiteral("folderName") : QStringLiteral("fileName"));
    TDuplicateGroup *group = nullptr;
    QString previousKey;
    TDateReader dates;
    const int count = rows.Count();
    for (; !rows.Eof(); rows.Next()) {
        auto item = std::make_unique<TDuplicateItem>();
        item->FileName = rows.FieldAsString(nameColumn);
        item->FullPath = rows.FieldAsString(QStringLiteral("fullPath"));
        item->FileSize = task == ttEmptyFolders ? 0 : rows.FieldAsInteger(QStringLiteral("filesize"));
        item->LastModified = dates.Read(rows, QStringLiteral("lastModified"));
        item->LastAccessed = dates.Read(rows, QStringLiteral("lastAccessed"));
        item->Created = dates.Read(rows, QStringLiteral("Created"));
        switch (task) {
        case ttContent: {
            const QString hash = rows.FieldAsString(0);
            const QString key = hash + QLatin1Char('/') + QString::number(item->FileSize);
            if (!group || key != previousKey)
                group = groups->AddGroup(hash);
            previousKey = key;
            item->Hash = hash;
            break;
        }
        case ttName: {
            const QString key = AsciiLower(item->FileName) + QStringLiteral(" - ") + QString::number(item->FileSize);
            if (!group || key != previousKey)
                group = groups->AddGroup(item->FileName);
            previousKey = key;
            break;
        }
        case ttEmptyFiles:
            if (!group)
                group = groups->AddGroup(QStringLiteral("Empty files"));
            break;
        default:
            if (!group)
                group = groups->AddGroup(QStringLiteral("Empty folders"));
            break;
        }
        group->AddItem(std::move(item));
    }
    UpdateInfo([&](TDupScanInfo &info) {
        info.Stage = fcsTaskFinished;
        info.ItemsToProcess = info.ItemsProcessed = quint64(count);
        switch (task) {
        case ttContent: info.FoundDupByContent = quint64(count); break;
        case ttName: info.FoundDupNameAndSize = quint64(count); break;
        case ttEmptyFiles: info.FoundEmptyFiles = quint64(count); break;
        case ttEmptyFolders: info.FoundEmptyFolders = quint64(count); break;
        default: break;
        }
    });
    emit ProgressRec();
    FPendingResult = std::move(groups);
    (void)job;
}

// The meta-objects here, not in the library-wide moc file, so a program
// that links only the engine does not pull in every window of its layers.
#include "moc_clsDuplicateFinder.cpp"
#include "moc_trdDuplicateFinder.cpp"
