#include "hashdup/clsDuplicateFinder.h"

#include "Utils/uOnlineStorage.h"
#include "Utils/uSettingsFiles.h"
#include "Utils/uZMMask.h"
#include "platform/FindData.h"
#include "platform/uFileContent.h"
#include "platform/uPosixFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSet>
#include <QTimeZone>

#include <openssl/evp.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <thread>

namespace {

constexpr qint64 KHashBlock = 1024 * 1024;
constexpr qint64 KFirstBlock = 1024;
constexpr int KCommitEvery = 4000;
// Hashes stored between two checks for pause and stop by the job's own thread.
constexpr size_t KHashBatch = 512;
constexpr quint32 KModeTypeMask = 0170000;
constexpr quint32 KModeRegular = 0100000;

// Date text of a file time in local time. The scan writes three per file:
// the zone's offset is looked up once per quarter of an hour of UTC time
// (zones change offset only on such boundaries), not once per date.
QString DateText(quint64 fileTime)
{
    static thread_local QHash<qint64, int> offsets;
    static thread_local QTimeZone zone = QTimeZone::systemTimeZone();
    const QDateTime utc = FileTimeToUtcDateTime(fileTime);
    const qint64 seconds = utc.isValid() ? utc.toSecsSinceEpoch() : 0;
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
    return QString::fromLatin1(text, 14);
}

QString JoinPath(const QString &folder, const QString &name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

QString LastComponent(const QString &folder)
{
    const QString trimmed = folder.size() > 1 && folder.endsWith(QLatin1Char('/')) ? folder.chopped(1) : folder;
    const int slash = trimmed.lastIndexOf(QLatin1Char('/'));
    return slash < 0 || trimmed.size() == 1 ? trimmed : trimmed.mid(slash + 1);
}

QDateTime ReadDate(const TSQLiteTable &table, const QString &column)
{
    try {
        return StrToDupDateTime(table.FieldAsString(column));
    } catch (const std::invalid_argument &) {
        return {};
    }
}

// Letter case folded the way SQLite's NOCASE does it: ASCII only.
QString AsciiLower(const QString &text)
{
    QString folded = text;
    for (QChar &c : folded)
        if (c.unicode() >= 'A' && c.unicode() <= 'Z')
            c = QChar(c.unicode() + ('a' - 'A'));
    return folded;
}

// The digest is fetched once per process: an implicit fetch for every file
// takes the library's global locks, which the hashing threads then share.
const EVP_MD *Md5Digest()
{
    static EVP_MD *const digest = EVP_MD_fetch(nullptr, "MD5", nullptr);
    return digest ? digest : EVP_md5();
}

struct TMd5
{
    EVP_MD_CTX *Ctx = EVP_MD_CTX_new();
    TMd5() { EVP_DigestInit_ex(Ctx, Md5Digest(), nullptr); }
    ~TMd5() { EVP_MD_CTX_free(Ctx); }
    void Update(const char *data, qint64 size) { EVP_DigestUpdate(Ctx, data, size_t(size)); }
    QString Hex()
    {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        EVP_DigestFinal_ex(Ctx, digest, &length);
        return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(digest), int(length)).toHex());
    }
};

} // namespace

// --- Helpers ---------------------------------------------------------------------

QString DupFileMD5(const QString &path, bool &wholeFile, qint64 expectedSize,
                   const std::function<void(qint64, qint64)> &onBlock)
{
    static thread_local QByteArray buffer(int(KHashBlock), Qt::Uninitialized);
    TMd5 md5;
    qint64 size = -1, done = 0;
    bool changed = false;
    const bool firstOnly = !wholeFile && (expectedSize < 0 || expectedSize > KFirstBlock);
    const bool read = ZMPosix::ReadFileBlocks(
        path, buffer.data(), KHashBlock, firstOnly ? KFirstBlock : -1,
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
        return done == KFirstBlock ? md5.Hex() : QString();
    if (done != size)
        return {}; // not read to its end
    wholeFile = true;
    return md5.Hex();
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
    static const char *const statements[] = {
        "CREATE TABLE files (id INTEGER PRIMARY KEY AUTOINCREMENT, fullPath TEXT, fileName TEXT COLLATE NOCASE, "
        "fileSize INTEGER, lastModified TEXT, lastAccessed TEXT, Created TEXT, IsInCloudStorage INTEGER DEFAULT 0, "
        "hash1kb TEXT, hashFull TEXT, NameAndSizeAreUnique INTEGER, FileSizeIsUnique INTEGER, Hash1kbIsUnique "
        "INTEGER, HashFullIsUnique INTEGER);",
        "CREATE TABLE folders (id INTEGER PRIMARY KEY AUTOINCREMENT, folderName TEXT, fullPath TEXT, lastModified "
        "TEXT, lastAccessed TEXT, Created TEXT, IsInCloudStorage INTEGER DEFAULT 0, NumberOfSubFoldersDirect "
        "INTEGER, NumberOfFilesDirect INTEGER);",
    };
    for (const char *statement : statements)
        FDB->ExecSQL(QString::fromLatin1(statement));
    FTablesCreated = true;
    FIndexesCreated = false;
    FDirAreScanned = false;
    FNameColumnUsed = FContentColumnsUsed = false;
    FSeenFolders.clear();
    FSeenFiles.clear();
}

// Built once over the scanned rows: far cheaper than growing each index row by row.
void TDuplicateFinder::CreateIndexes()
{
    if (FIndexesCreated)
        return;
    static const char *const statements[] = {
        "CREATE INDEX files_filename_idx ON files (filename);",
        "CREATE INDEX files_filesize_idx ON files (filesize);",
        "CREATE INDEX files_NameAndSizeAreUnique_idx ON files (NameAndSizeAreUnique);",
        "CREATE INDEX files_FileSizeIsUnique_idx ON files (FileSizeIsUnique);",
        "CREATE INDEX files_hash1kb_idx ON files (hash1kb);",
        "CREATE INDEX files_hashFull_idx ON files (hashFull);",
        "CREATE INDEX files_NumberOfSubFoldersDirect_idx ON folders (NumberOfSubFoldersDirect);",
        "CREATE INDEX files_NumberOfFilesDirect_idx ON folders (NumberOfFilesDirect);",
    };
    for (const char *statement : statements)
        FDB->ExecSQL(QString::fromLatin1(statement));
    FIndexesCreated = true;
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

void TDuplicateFinder::ItemDone(TZMJob &job)
{
    UpdateInfo([](TDupScanInfo &info) { ++info.ItemsProcessed; });
    job.AddProcessed(0, 1);
}

TZMJobResult TDuplicateFinder::Execute(TZMJob &job, TFindDuplicateContentTaskType task)
{
    job.CheckPoint();
    try {
        if (task == ttScanDir) {
            RecurseCounter = 0;
            FDB->BeginTransaction();
            SetStage(fcsScanDirsUpdate, 0);
            for (const QString &folder : std::as_const(FDirList)) {
                if (!job.CheckPoint())
                    break;
                ScanFolder(job, folder, IsUnderSyncRoot(folder));
            }
            SetStage(fcsTaskFinished, 0);
            FDB->Commit();
            CreateIndexes();
            FDirAreScanned = true;
        } else {
            ListTask(job, task);
        }
    } catch (const std::exception &e) {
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
    if (!FirstVisit(FSeenFolders, folder))
        return;
    quint64 subFolders = 0, files = 0;
    if (!ScanFolderEntries(job, folder, inCloud, subFolders, files))
        return; // a folder that cannot be listed is not known to be empty: no row
    FindData own;
    GetFindData(folder, own);
    FDB->ExecSQL(QStringLiteral("INSERT INTO folders (folderName, fullPath, lastModified, lastAccessed, Created, "
                                "IsInCloudStorage, NumberOfSubFoldersDirect, NumberOfFilesDirect) "
                                "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                 {LastComponent(folder), folder, DateText(own.ftLastWriteTime), DateText(own.ftLastAccessTime),
                  DateText(own.ftCreationTime), inCloud ? 1 : 0, qint64(subFolders), qint64(files)});
}

bool TDuplicateFinder::ScanFolderEntries(TZMJob &job, const QString &folder, bool inCloud, quint64 &subFolders,
                                         quint64 &files)
{
    const TZMMask include(FMaskToInclude), exclude(FMaskToExclude);
    const bool includeAll = FMaskToInclude.trimmed().isEmpty();
    const bool excludeNone = FMaskToExclude.trimmed().isEmpty();
    const QString insert = QStringLiteral(
        "INSERT INTO files (fullPath, fileName, fileSize, lastModified, lastAccessed, Created, IsInCloudStorage) "
        "VALUES (?, ?, ?, ?, ?, ?, ?)");
    QStringList subDirs;
    std::exception_ptr failure; // raised after the listing, which then has closed its folder
    auto onEntry = [&](const FindData &data) {
        if (!job.CheckPoint())
            return false;
        const QString fullPath = JoinPath(folder, data.cFileName);
        const bool isFolder = data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
        // A link is never taken as a file: keeping a link and removing its
        // target as a "duplicate" would lose the content. A link to a folder
        // is followed only when links are not ignored.
        if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            if (isFolder && !FIgnoreReparsePoints && FRecursiveScan)
                subDirs << fullPath;
            else
                ++(isFolder ? subFolders : files);
            return true;
        }
        if (isFolder) {
            if (FRecursiveScan)
                subDirs << fullPath;
            return true;
        }
        ++files;
        if (FIgnoreHardLinks && data.nNumberOfLinks > 1)
            return true;
        if ((data.dwUnixMode & KModeTypeMask) != KModeRegular)
            return true; // devices, pipes and sockets have no content to compare
        if ((!excludeNone && exclude.Matches(fullPath)) || (!includeAll && !include.Matches(fullPath)))
            return true;
        if (data.nNumberOfLinks > 1 && !FirstVisit(FSeenFiles, fullPath))
            return true; // another name of a file already listed
        FDB->ExecSQL(insert, {fullPath, data.cFileName, qint64(data.nFileSize), DateText(data.ftLastWriteTime),
                              DateText(data.ftLastAccessTime), DateText(data.ftCreationTime), inCloud ? 1 : 0});
        UpdateInfo([](TDupScanInfo &info) { ++info.TotalFilesFound; });
        SetCurrent(job, fullPath, 0, 0);
        if (++RecurseCounter > KCommitEvery) {
            FDB->Commit();
            RecurseCounter = 0;
            FDB->BeginTransaction();
        }
        return true;
    };
    const bool listed = ReadFolderEntries(folder, false, [&](const QByteArray &, const FindData &data) {
        try {
            return onEntry(data);
        } catch (...) {
            failure = std::current_exception();
            return false;
        }
    });
    if (failure)
        std::rethrow_exception(failure);
    if (!listed)
        return false;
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
    CreateIndexes(); // a scan that failed part-way left them out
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
    const bool done = MarkDuplicates(
        job, fcsFindDupByNameAndSize,
        QStringLiteral("UPDATE files SET NameAndSizeAreUnique = 0 WHERE id IN (SELECT id FROM files f JOIN (SELECT "
                       "filename, filesize FROM files GROUP BY filename, filesize HAVING COUNT(*) > 1) dup ON "
                       "f.filename = dup.filename AND f.filesize = dup.filesize)"));
    if (done)
        FAnalyzedDupFilesByNameAndSize = true;
    return done;
}

bool TDuplicateFinder::AnalyzeContent(TZMJob &job)
{
    if (FAnalyzedDupFilesByContent)
        return true;
    const QString ignored = QString::fromLatin1(DupIgnoredCloudOnly);
    if (!MarkDuplicates(job, fcsFindDupSizes,
                        QStringLiteral("UPDATE files SET FileSizeIsUnique = 0 WHERE filesize IN (SELECT filesize FROM "
                                       "files WHERE filesize > 0 GROUP BY filesize HAVING COUNT(*) > 1)")))
        return false;
    if (!ComputeHash1kb(job))
        return false;
    // Hash and size are matched together.
    if (!MarkDuplicates(job, fcsFindDupCalcHash1K,
                        QStringLiteral("UPDATE files SET Hash1kbIsUnique = 0 WHERE hash1kb IS NOT NULL AND hash1kb "
                                       "!= ? AND EXISTS (SELECT 1 FROM files f2 WHERE f2.hash1kb = files.hash1kb AND "
                                       "f2.fileSize = files.fileSize AND f2.id != files.id)"),
                        {ignored}))
        return false;
    if (!ComputeHashFull(job))
        return false;
    if (!MarkDuplicates(job, fcsFindDupCalcHashFull,
                        QStringLiteral("UPDATE files SET HashFullIsUnique = 0 WHERE hashFull IS NOT NULL AND hash1kb "
                                       "!= ? AND EXISTS (SELECT 1 FROM files f2 WHERE f2.hashFull = files.hashFull AND "
                                       "f2.fileSize = files.fileSize AND f2.id != files.id)"),
                        {ignored}))
        return false;
    FAnalyzedDupFilesByContent = true;
    return true;
}

bool TDuplicateFinder::MarkDuplicates(TZMJob &job, TFindDuplicateContentStage stage, const QString &update,
                                      const QVariantList &params)
{
    SetStage(stage, 0);
    if (!job.CheckPoint())
        return false;
    FDB->ExecSQL(update, params);
    SetStage(fcsTaskFinished, quint64(FDB->GetTable(QStringLiteral("SELECT changes()")).FieldAsInteger(0)));
    return true;
}

struct TDuplicateFinder::THashTask
{
    qint64 Id = 0;
    QString Path;
    qint64 Size = 0;
    bool Ignored = false; // online only: stands for itself, never read
    bool Whole = false;   // in: read to the end; out: the hash covers the whole file
    bool Done = false;
    QString Value;
};

bool TDuplicateFinder::HashFiles(TZMJob &job, TFindDuplicateContentStage stage, std::vector<THashTask> &tasks)
{
    SetStage(stage, quint64(tasks.size()));
    job.SetTotals(0, qint64(tasks.size()));
    if (!job.CheckPoint())
        return false;
    // Opening and reading files is what this stage waits for: a few readers
    // hash ahead while this thread stores their hashes in order.
    const size_t readers = std::min<size_t>(std::clamp(std::thread::hardware_concurrency(), 1u, 4u), tasks.size());
    std::vector<std::atomic<bool>> hashed(tasks.size());
    std::atomic<size_t> cursor{0};
    std::atomic<bool> stop{false};
    std::mutex lock;
    std::condition_variable ready;
    auto read = [&] {
        for (size_t i; !stop && (i = cursor++) < tasks.size();) {
            while (job.IsPaused() && !job.IsCancelled() && !stop)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (job.IsCancelled())
                return;
            THashTask &task = tasks[i];
            if (!task.Ignored)
                task.Value = HashForStage(job, task.Path, task.Size, task.Whole);
            std::lock_guard guard(lock);
            hashed[i] = true;
            ready.notify_one();
        }
    };
    std::vector<std::thread> pool;
    for (size_t r = 0; r < readers; ++r)
        pool.emplace_back(read);
    bool complete = true;
    try {
        complete = StoreHashes(job, stage, tasks, [&](size_t i) {
            std::unique_lock guard(lock);
            while (!hashed[i] && !job.IsCancelled())
                ready.wait_for(guard, std::chrono::milliseconds(20));
            return hashed[i].load();
        });
    } catch (...) {
        stop = true;
        for (std::thread &reader : pool)
            reader.join();
        throw;
    }
    stop = true;
    for (std::thread &reader : pool)
        reader.join();
    return complete;
}

bool TDuplicateFinder::StoreHashes(TZMJob &job, TFindDuplicateContentStage stage, const std::vector<THashTask> &tasks,
                                   const std::function<bool(size_t)> &waitFor)
{
    const QString ignored = QString::fromLatin1(DupIgnoredCloudOnly);
    FDB->BeginTransaction();
    for (size_t i = 0; i < tasks.size(); ++i) {
        if (!waitFor(i))
            break; // stopped
        const THashTask &task = tasks[i];
        if (task.Ignored)
            FDB->ExecSQL(QStringLiteral("UPDATE files SET hash1kb = ?, hashFull = ? WHERE id = ?"),
                         {ignored, ignored, task.Id});
        else if (task.Value.isEmpty())
            ; // unreadable: no hash
        else if (stage == fcsFindDupCalcHashFull)
            FDB->ExecSQL(QStringLiteral("UPDATE files SET hashFull = ? WHERE id = ?"), {task.Value, task.Id});
        else if (task.Whole)
            FDB->ExecSQL(QStringLiteral("UPDATE files SET hash1kb = ?, hashFull = ? WHERE id = ?"),
                         {task.Value, task.Value, task.Id});
        else
            FDB->ExecSQL(QStringLiteral("UPDATE files SET hash1kb = ? WHERE id = ?"), {task.Value, task.Id});
        SetCurrent(job, task.Path, quint64(task.Size), quint64(task.Size));
        ItemDone(job);
        if ((i + 1) % KHashBatch == 0 && !job.CheckPoint())
            break;
    }
    FDB->Commit();
    return !job.IsCancelled();
}

// Rows of id, fullPath, IsInCloudStorage, fileSize as files to hash.
std::vector<TDuplicateFinder::THashTask> TDuplicateFinder::HashTasks(TSQLiteTable &rows, bool wholeFile) const
{
    std::vector<THashTask> tasks;
    tasks.reserve(size_t(rows.Count()));
    for (; !rows.Eof(); rows.Next()) {
        THashTask task;
        task.Id = rows.FieldAsInteger(0);
        task.Path = rows.FieldAsString(1);
        task.Size = rows.FieldAsInteger(3);
        task.Whole = wholeFile;
        task.Ignored = !wholeFile && FIgnoreOnlineOnlyFiles && rows.FieldAsInteger(2) == 1
                       && OnlineStorageState(task.Path) == ossiAvailOnline;
        tasks.push_back(std::move(task));
    }
    return tasks;
}

bool TDuplicateFinder::ComputeHash1kb(TZMJob &job)
{
    TSQLiteTable rows = FDB->GetTable(QStringLiteral("SELECT id, fullPath, IsInCloudStorage, fileSize FROM files "
                                                     "WHERE hash1kb IS NULL AND FileSizeIsUnique = 0"));
    std::vector<THashTask> tasks = HashTasks(rows, false);
    return HashFiles(job, fcsFindDupCalcHash1K, tasks);
}

bool TDuplicateFinder::ComputeHashFull(TZMJob &job)
{
    TSQLiteTable rows = FDB->GetTable(QStringLiteral(
        "SELECT id, fullpath, IsInCloudStorage, fileSize FROM files f1 WHERE f1.hashFull IS NULL AND EXISTS (SELECT 1 "
        "FROM files f2 WHERE f1.hash1kb = f2.hash1kb AND f1.filesize = f2.filesize AND f2.hashFull IS NULL GROUP BY "
        "f2.hash1kb, f2.filesize HAVING COUNT(*) > 1);"));
    std::vector<THashTask> tasks = HashTasks(rows, true);
    return HashFiles(job, fcsFindDupCalcHashFull, tasks);
}

QString TDuplicateFinder::HashForStage(TZMJob &job, const QString &path, qint64 size, bool &wholeFile)
{
    // Progress per block only for files of several blocks; the others are
    // shown as their hashes are stored, from one thread: readers that all
    // took the progress lock for every small file would queue on it.
    const QString value = DupFileMD5(path, wholeFile, size, [&](qint64 done, qint64 total) {
        if (total > KHashBlock)
            SetCurrent(job, path, quint64(total), quint64(done));
    });
    if (value.isEmpty())
        UpdateInfo([](TDupScanInfo &info) { ++info.UnreadableFiles; });
    return value;
}

void TDuplicateFinder::ListTask(TZMJob &job, TFindDuplicateContentTaskType task)
{
    const bool byContent = task == ttContent;
    if (byContent ? !FAnalyzedDupFilesByContent : !FAnalyzedDupFilesByNameAndSize)
        if (!AnalyzeDuplicates(job, byContent))
            return;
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
    const int count = rows.Count();
    for (; !rows.Eof(); rows.Next()) {
        auto item = std::make_unique<TDuplicateItem>();
        item->FileName = rows.FieldAsString(nameColumn);
        item->FullPath = rows.FieldAsString(QStringLiteral("fullPath"));
        item->FileSize = task == ttEmptyFolders ? 0 : rows.FieldAsInteger(QStringLiteral("filesize"));
        item->LastModified = ReadDate(rows, QStringLiteral("lastModified"));
        item->LastAccessed = ReadDate(rows, QStringLiteral("lastAccessed"));
        item->Created = ReadDate(rows, QStringLiteral("Created"));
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
