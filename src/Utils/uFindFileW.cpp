#include "Utils/uFindFileW.h"
#include "Utils/uSharedLineBlock.h"

#include "platform/ShellFolder.h"
#include "platform/uFolderScan.h"
#include "platform/uMounts.h"
#include "platform/uPathBytes.h"
#include "platform/uPaths.h"
#include "platform/uPosixFiles.h"
#include "platform/uTrash.h"
#include "platform/uXdgDirs.h"

#include <QSet>

#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>

// ---------------------------------------------------------------- target paths

namespace {

struct TFolderEntry
{
    QString Folder;
    bool Recursive;
    quint16 MinLevel;
    quint16 MaxLevel;
};

// "2-5>/data", "3>/data", "</data", "~/docs", "docs", "/data": the folder
// with its depth. A prefix is read only before a "/" that starts the path.
TFolderEntry ParseFolderEntry(const QString &entry, const QString &home, const TFileCriteria &defaults)
{
    TFolderEntry out{{}, defaults.Subfolders, defaults.MinLevel, defaults.MaxLevel};
    QString text = entry.trimmed();
    const qsizetype slash = text.indexOf(u'/');
    if (slash > 0) {
        const QString prefix = text.left(slash).trimmed();
        if (prefix.endsWith(u'>')) {
            out.Recursive = true;
            const QString levels = prefix.chopped(1);
            bool okMin = false, okMax = false;
            if (levels.contains(u'-')) {
                const quint16 min = levels.section(u'-', 0, 0).trimmed().toUShort(&okMin);
                const quint16 max = levels.section(u'-', 1).trimmed().toUShort(&okMax);
                if (okMin)
                    out.MinLevel = min;
                if (okMax)
                    out.MaxLevel = max;
            } else if (const quint16 max = levels.trimmed().toUShort(&okMax); okMax) {
                out.MaxLevel = max;
                out.MinLevel = 0;
            }
            text = text.mid(slash);
        } else if (prefix == u"<") {
            out.Recursive = false;
            text = text.mid(slash);
        }
    }
    if (text == u"~")
        text = home;
    else if (text.startsWith(u"~/"))
        text = home + text.mid(2);
    else if (!text.startsWith(u'/'))
        text = home + text;
    text = ZMPosix::CleanPath(text);
    out.Folder = text.endsWith(u'/') ? text : text + u'/';
    return out;
}

void AddTarget(QList<TTargetPath> &targets, const TFolderEntry &entry, const QStringList &masks)
{
    TTargetPath *target = nullptr;
    for (TTargetPath &t : targets)
        if (t.Folder == entry.Folder) // byte for byte: /data and /Data are two folders
            target = &t;
    if (!target) {
        targets.append(TTargetPath{entry.Folder, {}, true, 0, 0});
        target = &targets.last();
    }
    target->Recursive = entry.Recursive;
    target->MinLevel = entry.MinLevel;
    target->MaxLevel = entry.MaxLevel;
    for (const QString &mask : masks)
        if (!target->FileMasks.contains(mask, Qt::CaseInsensitive))
            target->FileMasks.append(mask);
}

const QString AllNames = QStringLiteral("*.*");

} // namespace

QList<TTargetPath> TFileCriteria::TargetPaths(const QString &home) const
{
    const QString homeFolder = home.endsWith(u'/') ? home : home + u'/';
    QStringList masks = FileName.split(u';', Qt::SkipEmptyParts);
    if (masks.isEmpty())
        masks << AllNames;
    QList<TTargetPath> targets;
    for (const QString &entry : Location.split(u';'))
        if (!entry.trimmed().isEmpty())
            AddTarget(targets, ParseFolderEntry(entry, homeFolder, *this), masks);
    for (const QString &path : Paths) {
        if (path.trimmed().isEmpty())
            continue;
        const qsizetype slash = path.lastIndexOf(u'/');
        const QString mask = path.mid(slash + 1);
        AddTarget(targets, ParseFolderEntry(slash >= 0 ? path.left(slash + 1) : QString(), homeFolder, *this),
                  {mask.isEmpty() ? AllNames : mask});
    }
    return targets;
}

bool TFileCriteria::Matches(const QString &folder, const QString &name) const
{
    if (Filters.isEmpty())
        return true;
    QString candidate = folder + name;
    if (!name.contains(u'.'))
        candidate += u'.';
    for (const QString &filter : Filters) {
        if (filter.startsWith(u'>')) {
            if (TZMMask::MatchesMask(candidate, filter.mid(1)))
                return true;
        } else if (TZMMask::MatchesMask(candidate, filter.startsWith(u'<') ? filter.mid(1) : filter)) {
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------- attributes, dates, content

TFileAttributeStatus TAttributesCriteria::Status(quint32 attribute) const
{
    if (OnAttributes & attribute)
        return TFileAttributeStatus::fsSet;
    if (OffAttributes & attribute)
        return TFileAttributeStatus::fsUnset;
    if (AnyOnAttributes & attribute)
        return TFileAttributeStatus::fsAnySet;
    if (AnyOffAttributes & attribute)
        return TFileAttributeStatus::fsAnyUnset;
    return TFileAttributeStatus::fsIgnore;
}

void TAttributesCriteria::SetStatus(quint32 attribute, TFileAttributeStatus status)
{
    OnAttributes &= ~attribute;
    OffAttributes &= ~attribute;
    AnyOnAttributes &= ~attribute;
    AnyOffAttributes &= ~attribute;
    switch (status) {
    case TFileAttributeStatus::fsSet:
        OnAttributes |= attribute;
        break;
    case TFileAttributeStatus::fsUnset:
        OffAttributes |= attribute;
        break;
    case TFileAttributeStatus::fsAnySet:
        AnyOnAttributes |= attribute;
        break;
    case TFileAttributeStatus::fsAnyUnset:
        AnyOffAttributes |= attribute;
        break;
    case TFileAttributeStatus::fsIgnore:
        break;
    }
}

bool TAttributesCriteria::Matches(quint32 attributes) const
{
    return (attributes & OnAttributes) == OnAttributes && (attributes & OffAttributes) == 0
           && (AnyOnAttributes == 0 || (attributes & AnyOnAttributes) != 0)
           && (AnyOffAttributes == 0 || (attributes & AnyOffAttributes) != AnyOffAttributes);
}

namespace {

// <0, 0, >0 as the time stands before, on or after the bound, in the bound's
// own terms: its date, its time of day, or both.
int CompareToBound(const QDateTime &local, const TDateBound &bound)
{
    const auto sign = [](auto a, auto b) { return a < b ? -1 : b < a ? 1 : 0; };
    if (!bound.Date.isValid())
        return sign(local.time(), bound.Time);
    if (!bound.Time.isValid() || bound.Time == QTime(0, 0))
        return sign(local.date(), bound.Date);
    return sign(local, QDateTime(bound.Date, bound.Time));
}

bool InRange(quint64 fileTime, const TDateBound &after, const TDateBound &before)
{
    if (after.IsNone() && before.IsNone())
        return true;
    const QDateTime local = FileTimeToUtcDateTime(fileTime).toLocalTime();
    if (!local.isValid())
        return false;
    return (after.IsNone() || CompareToBound(local, after) >= 0) && (before.IsNone() || CompareToBound(local, before) <= 0);
}

} // namespace

bool TDateTimeCriteria::IsEmpty() const
{
    for (const TDateBound *b : {&CreatedBefore, &CreatedAfter, &ModifiedBefore, &ModifiedAfter, &AccessedBefore, &AccessedAfter})
        if (!b->IsNone())
            return false;
    return true;
}

bool TDateTimeCriteria::Matches(quint64 created, quint64 modified, quint64 accessed) const
{
    return InRange(created, CreatedAfter, CreatedBefore) && InRange(modified, ModifiedAfter, ModifiedBefore)
           && InRange(accessed, AccessedAfter, AccessedBefore);
}

void TContentCriteria::SetPhrase(const QString &phrase)
{
    FPhrase = phrase;
    FVariants = TStringVariants::FromText(phrase);
}

void TContentCriteria::SetPhraseBytes(const QByteArray &bytes)
{
    FVariants = TStringVariants::FromBytes(bytes);
    FPhrase = QString::fromUtf16(FVariants.Unicode.data(), qsizetype(FVariants.Unicode.size()));
}

bool TContentCriteria::Matches(const std::function<bool(TContentReader &)> &open) const
{
    if (IsEmpty())
        return true;
    TContentReader reader;
    if (!open(reader))
        return false;
    bool readError = false;
    const bool found = FileContainsPhrase(reader, FVariants, Options, &readError);
    if (readError)
        return false;
    return found != bool(Options & csoNegate);
}

// ---------------------------------------------------------------- the walk

namespace {

// The walking thread's own: its number and the depth of its folder.
thread_local int tWalker = 0;
thread_local int tLevel = 0;

} // namespace

int TFindFileW::CurrentLevel() { return tLevel; }
int TFindFileW::CurrentWalker() { return tWalker; }

struct TFindFileW::TWalk
{
    TZMJob *Job = nullptr; // the job the walk runs on
    TSearchCriteria Criteria;
    int Walkers = 1;
    bool IgnoreTargetLinks = false;
    bool DatesSet = false;
    bool MatchesMayStayUnread = false;
    // Only the content decides beyond name and kind: a regular file is read
    // first, and only a file that holds the phrase has its entry read.
    bool ContentBeforeEntry = false;
    // No name filter looks at the name of a file read first: it is converted
    // only once the file holds the phrase.
    bool NameAfterContent = false;
    quint32 SubfolderOffAttrs = 0;
    QList<TTargetPath> Targets;
    std::vector<TZMMask> Masks; // one per target
    // Where a volume starts (with a trailing "/"), as the walk began: a
    // subfolder there has no list of its parent's.
    QSet<QByteArray> MountPoints;
    // Per target: whether its path is clean (no "//", "." or ".." part), so
    // that its folders' paths compare with the mount points as they are.
    std::vector<char> CleanTargets;
};

// The folder one walking thread lists.
struct TFindFileW::TFolderVisit
{
    const TTargetPath &Target;
    const TZMMask &Masks;
    QByteArray Path; // with a trailing "/"
    QString FolderText;
    ItemIdList FolderID; // made for its first match, or for its subfolders'
    // The parent folder's list when it was made, and this folder's name in
    // it: its own list is made from them (none for a target folder).
    ItemIdList ParentID;
    QByteArray Name;
    bool MatchRead = true; // the match being reported had its entry read
    // Matches not yet handed over: the walking thread's own buffer, empty
    // between folders, which keeps its room from one folder to the next.
    std::vector<TFoundEntry> &Found = FoundBuffer();

    static std::vector<TFoundEntry> &FoundBuffer()
    {
        thread_local std::vector<TFoundEntry> buffer;
        return buffer;
    }
};

namespace {

// The names of matches, written one after the other into a block of the
// walking thread's that they share (see TSharedLineBlock): a search that
// finds 200,000 files makes a few dozen allocations for their names, not
// one per name. Blocks grow from small, so a search that finds little holds
// little, and a walking thread leaves its block to the names that share it
// when its part of the walk ends.
class TMatchNames
{
public:
    static QString Of(const QByteArray &raw)
    {
        const qsizetype n = raw.size();
        if (n == 0 || !std::all_of(raw.cbegin(), raw.cend(), [](char c) { return uchar(c) < 0x80; }))
            return ZMPathFromBytes(raw);
        TCurrent &current = Current();
        char16_t *room = current.Block ? current.Block->Room(n) : nullptr;
        if (!room) {
            current.Block.emplace(std::max(current.NextCapacity, n + 1));
            current.NextCapacity = std::min(current.NextCapacity * 2, LargestBlock);
            room = current.Block->Room(n);
        }
        std::copy(raw.cbegin(), raw.cend(), room); // ASCII: a byte is a code unit
        return current.Block->Line(room, n);
    }

    // Ends the walking thread's part: its block stays with its names alone.
    struct TWalkerPart
    {
        ~TWalkerPart() { Current() = {}; }
    };

private:
    static constexpr qsizetype FirstBlock = 4096, LargestBlock = 65536; // code units
    struct TCurrent
    {
        std::optional<TSharedLineBlock> Block;
        qsizetype NextCapacity = FirstBlock;
    };
    static TCurrent &Current()
    {
        thread_local TCurrent current;
        return current;
    }
};

// Attribute bits only the entry itself gives (its mode, owner and flags).
constexpr quint32 EntryOnlyAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_COMPRESSED | FILE_ATTRIBUTE_NORMAL;

// Whether the criteria decide a plain file or folder by its name, its kind
// and its content (when one is asked for): nothing of its entry.
bool DecidedWithoutEntry(const TSearchCriteria &c)
{
    const TAttributesCriteria &a = c.Attributes;
    const quint32 asked = a.OnAttributes | a.OffAttributes | a.AnyOnAttributes | a.AnyOffAttributes;
    return (asked & EntryOnlyAttributes) == 0 && c.Size.Min == 0 && c.Size.Max == 0 && c.TimeStamp.IsEmpty();
}

// Whether the criteria decide a plain file or folder by its name and kind alone.
bool DecidedByNameAndKind(const TSearchCriteria &c) { return DecidedWithoutEntry(c) && c.Content.IsEmpty(); }

// The find data read elsewhere of the same entry, its name kept.
void TakeAllButName(FindData &from, FindData &data)
{
    std::swap(from.cFileName, data.cFileName);
    data = std::move(from);
}

// The find data of a plain file or folder as far as its name and kind give it.
void FillFromNameAndKind(const char *name, bool folder, FindData &data)
{
    data = FindData();
    const quint32 attributes = (folder ? quint32(FILE_ATTRIBUTE_DIRECTORY) : 0U)
                               | (name[0] == '.' ? quint32(FILE_ATTRIBUTE_HIDDEN) : 0U);
    data.dwFileAttributes = attributes ? attributes : quint32(FILE_ATTRIBUTE_NORMAL);
    data.dwUnixMode = folder ? 0040000 : 0100000;
}

} // namespace

TFindFileW::TFindFileW(QObject *parent) : QObject(parent) {}

TFindFileW::~TFindFileW()
{
    if (FJob) {
        FJob->Cancel();
        FJob->Wait();
    }
}

// The walk a job runs: Abort reaches it through here, whichever job it is.
struct TFindFileW::TRunningWalk
{
    std::mutex Lock;
    TZMJob *Job = nullptr; // while the walk runs
    bool Stop = false;     // aborted before or while it ran
    bool Ended = false;
};

void TFindFileW::Execute()
{
    if (FBusy)
        return;
    FBusy = true;
    FJob = std::make_unique<TZMJob>();
    TZMJob::TWork work = WalkWork();
    if (OnSearchBegin)
        OnSearchBegin();
    if (!Threaded) {
        EndSearch(work(*FJob));
        return;
    }
    connect(FJob.get(), &TZMJob::Finished, this, &TFindFileW::EndSearch);
    FJob->Start(std::move(work));
}

TZMJob::TWork TFindFileW::WalkWork()
{
    FAborted = false;
    auto running = std::make_shared<TRunningWalk>();
    FRunning = running;
    auto walk = std::make_shared<TWalk>();
    walk->Criteria = Criteria;
    walk->Walkers = Threaded ? std::max(1, Walkers) : 1;
    walk->IgnoreTargetLinks = IgnoreTargetLinks;
    walk->DatesSet = !Criteria.TimeStamp.IsEmpty();
    walk->MatchesMayStayUnread = TakesUnreadMatches() && DecidedByNameAndKind(Criteria);
    walk->ContentBeforeEntry = !Criteria.Content.IsEmpty() && DecidedWithoutEntry(Criteria);
    walk->NameAfterContent = walk->ContentBeforeEntry && Criteria.Files.Filters.isEmpty();
    // Hidden, system, device, temporary, offline, encrypted and virtual
    // folders that must not match are not entered either.
    walk->SubfolderOffAttrs = Criteria.Attributes.OffAttributes & 0x15146;
    return [this, walk, running](TZMJob &job) {
        {
            std::lock_guard lock(running->Lock);
            if (running->Stop)
                return TZMJobResult::Cancelled();
            running->Job = &job;
        }
        walk->Job = &job;
        TZMJobResult result = TZMJobResult::Done();
        try {
            walk->Targets = walk->Criteria.Files.TargetPaths(HomeFolder());
            for (const TTargetPath &target : walk->Targets)
                walk->Masks.emplace_back(target.FileMasks.join(u';'));
            if (WantsFolderIDs()) {
                for (const TMountEntry &mount : VisibleMounts())
                    walk->MountPoints.insert(ZMPathToBytes(mount.MountPoint));
                for (const TTargetPath &target : walk->Targets)
                    walk->CleanTargets.push_back(ZMPosix::CleanPath(target.Folder) + u'/' == IncludeTrailingSlash(target.Folder));
            }
            if (walk->Walkers > 1)
                SearchTargetsSideBySide(*walk);
            else
                SearchAllTargets(*walk);
        } catch (const std::exception &e) {
            result = TZMJobResult::Error(QString::fromUtf8(e.what()));
        }
        std::lock_guard lock(running->Lock);
        running->Job = nullptr;
        running->Ended = true;
        return result.IsDone() && job.IsCancelled() ? TZMJobResult::Cancelled() : result;
    };
}

void TFindFileW::Abort()
{
    if (!FRunning)
        return;
    std::lock_guard lock(FRunning->Lock);
    if (FRunning->Stop || FRunning->Ended)
        return;
    FRunning->Stop = true;
    FAborted = true;
    if (FRunning->Job)
        FRunning->Job->Cancel();
}

void TFindFileW::EndSearch(const TZMJobResult &result)
{
    if (FJob)
        FJob->Wait();
    FBusy = false;
    FRunning.reset();
    if (result.Code == TZMJobCode::Error && OnSearchError)
        OnSearchError(result.Text);
    if (OnSearchFinish)
        OnSearchFinish();
}

TFolderIgnore TFindFileW::AskFolderIgnore(TWalk &walk, const QString &folder)
{
    TFolderIgnore answer = TFolderIgnore::fiNone;
    if (OnFolderChange && !walk.Job->IsCancelled())
        OnFolderChange(folder, answer);
    return answer;
}

void TFindFileW::SearchAllTargets(TWalk &walk)
{
    const TMatchNames::TWalkerPart part;
    tWalker = 0;
    for (int t = 0; t < walk.Targets.size(); ++t) {
        if (!walk.Job->CheckPoint())
            return;
        const QByteArray path = ZMPathToBytes(walk.Targets[t].Folder);
        if (auto scan = TZMFolderScan::Open(path, !walk.IgnoreTargetLinks))
            SearchFolder(walk, t, *scan, path, 1, {}, {});
    }
}

void TFindFileW::SearchFolder(TWalk &walk, int target, TZMFolderScan &folder, const QByteArray &path, int level,
                              const ItemIdList &parentID, const QByteArray &name)
{
    tLevel = level;
    TFolderVisit visit{walk.Targets[target], walk.Masks[size_t(target)], path.endsWith('/') ? path : path + '/', {}, {},
                       parentID, name};
    const std::vector<QByteArray> subfolders = VisitFolder(walk, visit, folder);
    if (!subfolders.empty() && WantsFolderIDs())
        MakeFolderID(walk, visit);
    for (const QByteArray &sub : subfolders) {
        if (!walk.Job->CheckPoint())
            return;
        if (auto child = folder.OpenChild(sub.constData()))
            SearchFolder(walk, target, *child, visit.Path + sub, level + 1, visit.FolderID, sub);
    }
}

void TFindFileW::MakeFolderID(TWalk &walk, TFolderVisit &visit)
{
    if (!visit.FolderID.IsNone())
        return;
    // A subfolder's list is its parent's with its name added, but where a
    // volume begins, and in and around a trash (its items' lists are of
    // their own kind): a path that names one is looked up whole.
    const size_t target = size_t(&visit.Target - walk.Targets.constData());
    if (!visit.ParentID.IsNone() && !visit.Name.isEmpty() && target < walk.CleanTargets.size()
        && walk.CleanTargets[target] && !walk.MountPoints.contains(visit.Path) && !MayBeNearTrash(visit.FolderText))
        visit.FolderID = visit.ParentID.AppendedEntries(visit.Name);
    if (visit.FolderID.IsNone())
        visit.FolderID = AbsoluteListOfPath(visit.FolderText, false);
}

void TFindFileW::SearchTargetsSideBySide(TWalk &walk)
{
    // Folders wait on a stack, each holding its parent open: a subfolder is
    // opened from its parent's descriptor, never through a path that could
    // have become a symlink meanwhile.
    struct TTask
    {
        int Target;
        std::shared_ptr<TZMFolderScan> Parent; // null for a target folder
        QByteArray Path;                       // with a trailing "/" but for a target
        QByteArray Name;
        int Level;
        ItemIdList ParentID; // none for a target folder, or when the parent made none
    };
    std::mutex lock;
    std::condition_variable changed;
    std::vector<TTask> tasks;
    int busy = 0;
    bool stop = false;
    std::exception_ptr failure;
    for (int t = int(walk.Targets.size()) - 1; t >= 0; --t) // the first target comes first
        tasks.push_back({t, nullptr, ZMPathToBytes(walk.Targets[t].Folder), {}, 1, {}});

    const auto walkOne = [&](TTask &task) {
        std::shared_ptr<TZMFolderScan> folder(task.Parent ? task.Parent->OpenChild(task.Name.constData())
                                                          : TZMFolderScan::Open(task.Path, !walk.IgnoreTargetLinks));
        if (!folder)
            return;
        tLevel = task.Level;
        TFolderVisit visit{walk.Targets[task.Target], walk.Masks[size_t(task.Target)],
                           task.Path.endsWith('/') ? task.Path : task.Path + '/', {}, {}, task.ParentID, task.Name};
        std::vector<QByteArray> subfolders = VisitFolder(walk, visit, *folder);
        if (!subfolders.empty() && WantsFolderIDs())
            MakeFolderID(walk, visit);
        std::lock_guard guard(lock);
        for (auto sub = subfolders.rbegin(); sub != subfolders.rend(); ++sub)
            tasks.push_back({task.Target, folder, visit.Path + *sub + '/', *sub, task.Level + 1, visit.FolderID});
    };
    const auto walker = [&](int number) {
        const TMatchNames::TWalkerPart part;
        tWalker = number;
        std::unique_lock guard(lock);
        for (;;) {
            changed.wait(guard, [&] { return stop || !tasks.empty() || busy == 0; });
            if (stop || tasks.empty())
                break;
            TTask task = std::move(tasks.back());
            tasks.pop_back();
            ++busy;
            guard.unlock();
            try {
                if (walk.Job->CheckPoint())
                    walkOne(task);
            } catch (...) {
                std::lock_guard failed(lock);
                if (!failure)
                    failure = std::current_exception();
            }
            task = {};
            guard.lock();
            --busy;
            stop = stop || failure || walk.Job->IsCancelled();
            changed.notify_all();
        }
    };
    std::vector<std::thread> others;
    for (int k = 1; k < walk.Walkers; ++k)
        others.emplace_back(walker, k);
    walker(0);
    for (std::thread &t : others)
        t.join();
    if (failure)
        std::rethrow_exception(failure);
}

std::vector<QByteArray> TFindFileW::VisitFolder(TWalk &walk, TFolderVisit &visit, TZMFolderScan &folder)
{
    const TTargetPath &target = visit.Target;
    const int level = tLevel;
    visit.Found.clear(); // left by a walk cancelled in the middle of a folder
    visit.FolderText = ZMPathFromBytes(visit.Path);
    const TFolderIgnore ignore = AskFolderIgnore(walk, visit.FolderText);
    // A folder above the minimum level, or one the owner skips alone, still
    // has its subfolders walked.
    const bool listHere = (ignore == TFolderIgnore::fiNone || ignore == TFolderIgnore::fiJustSubfolders)
                          && level >= target.MinLevel;
    const bool enterSubfolders = target.Recursive
                                 && (ignore == TFolderIgnore::fiNone || ignore == TFolderIgnore::fiJustThis)
                                 && (target.MaxLevel == 0 || target.MaxLevel > level);
    std::vector<QByteArray> subfolders;
    if (!listHere && !enterSubfolders)
        return subfolders;
    const bool skipHiddenFolders = walk.SubfolderOffAttrs & FILE_ATTRIBUTE_HIDDEN;

    const char *name = nullptr;
    TZMFolderScan::TKind kind = TZMFolderScan::ekUnknown;
    FindData data;
    while (folder.Next(name, kind)) {
        if (!walk.Job->CheckPoint())
            return {};
        bool statted = false;
        if (kind == TZMFolderScan::ekUnknown) {
            if (!folder.Stat(name, data))
                continue; // gone meanwhile
            statted = true;
            const quint32 type = data.dwUnixMode & 0170000;
            kind = type == 0040000 ? TZMFolderScan::ekFolder
                   : type == 0100000 ? TZMFolderScan::ekFile
                   : type == 0120000 ? TZMFolderScan::ekLink
                                     : TZMFolderScan::ekOther;
        }
        if (listHere) {
            // Most names are not found: they are matched as bytes, and only a
            // match is converted and has its find data read.
            const QByteArray rawName = QByteArray::fromRawData(name, qsizetype(strlen(name)));
            const bool plain = kind == TZMFolderScan::ekFile || kind == TZMFolderScan::ekFolder;
            visit.MatchRead = statted || !walk.MatchesMayStayUnread || !plain;
            // Most files a content search reads do not hold the phrase: the
            // entry of one that does is read after its content.
            const bool readLater = !statted && walk.ContentBeforeEntry && kind == TZMFolderScan::ekFile;
            const bool readNow = visit.MatchRead && !readLater;
            if (visit.Masks.MatchesBytes(rawName) && (readNow ? statted || folder.Stat(name, data) : true)) {
                if (readNow)
                    statted = true;
                else
                    FillFromNameAndKind(name, kind == TZMFolderScan::ekFolder, data);
                const bool nameLater = readLater && walk.NameAfterContent;
                if (!nameLater)
                    data.cFileName = TMatchNames::Of(rawName);
                // The entry of a file whose content was read is the one the
                // reader opened: no second look at it.
                std::optional<FindData> opened;
                if (AcceptsFile(walk, visit, folder, name, data, readLater ? &opened : nullptr)
                    && (!readLater || (opened ? (TakeAllButName(*opened, data), true) : folder.Stat(name, data)))) {
                    if (nameLater)
                        data.cFileName = TMatchNames::Of(rawName);
                    ReportMatch(walk, visit, rawName, data);
                }
            }
        }
        if (enterSubfolders && kind == TZMFolderScan::ekFolder) {
            const bool off = statted ? (data.dwFileAttributes & walk.SubfolderOffAttrs) != 0
                                     : skipHiddenFolders && name[0] == '.';
            if (!off)
                subfolders.emplace_back(name);
        }
    }
    EndFolderVisit(walk, visit);
    if (OnFolderDone)
        OnFolderDone();
    return subfolders;
}

bool TFindFileW::AcceptsFile(TWalk &walk, const TFolderVisit &visit, TZMFolderScan &folder, const char *name,
                             const FindData &data, std::optional<FindData> *opened)
{
    if (walk.Job->IsCancelled())
        return false;
    const TSearchCriteria &c = walk.Criteria;
    if (!c.Attributes.Matches(data.dwFileAttributes) || !c.Size.Matches(data.nFileSize))
        return false;
    if (walk.DatesSet && !c.TimeStamp.Matches(data.ftCreationTime, data.ftLastWriteTime, data.ftLastAccessTime))
        return false;
    if (!c.Files.Matches(visit.FolderText, data.cFileName))
        return false;
    if (c.Content.IsEmpty())
        return true;
    TZMReadFile file; // outlives the reader, which so needs no allocation
    const auto open = [&](TContentReader &reader) {
        if (opened)
            opened->emplace();
        file = folder.OpenFile(name, opened ? &**opened : nullptr);
        if (!file.IsOpen()) {
            if (opened)
                opened->reset();
            return false;
        }
        reader = [&file](char *buffer, qint64 size) { return file.Read(buffer, size); };
        return true;
    };
    return c.Content.Matches(std::ref(open)); // held by reference: no allocation per file
}

TFileDetails TFindFileW::MakeDetails(const QString &folder, const FindData &data, bool withLocalTimes)
{
    TFileDetails details;
    details.Location = folder;
    details.Name = data.cFileName;
    details.Attributes = data.dwFileAttributes;
    details.Size = data.nFileSize;
    if (!withLocalTimes)
        return details;
    details.CreatedTime = FileTimeToUtcDateTime(data.ftCreationTime).toLocalTime();
    details.ModifiedTime = FileTimeToUtcDateTime(data.ftLastWriteTime).toLocalTime();
    details.AccessedTime = FileTimeToUtcDateTime(data.ftLastAccessTime).toLocalTime();
    return details;
}

void TFindFileW::ReportMatch(TWalk &walk, TFolderVisit &visit, QByteArrayView, const FindData &data)
{
    if (OnFileMatch && !walk.Job->IsCancelled())
        OnFileMatch(MakeDetails(visit.FolderText, data, true));
}

void TFindFileWZM::ReportMatch(TWalk &walk, TFolderVisit &visit, QByteArrayView name, const FindData &data)
{
    if (!OnMatchBatch || walk.Job->IsCancelled()) {
        TFindFileW::ReportMatch(walk, visit, name, data);
        return;
    }
    if (visit.Found.capacity() < MatchBatchSize)
        visit.Found.reserve(MatchBatchSize);
    visit.Found.push_back(TFoundEntry{data, visit.MatchRead});
    if (visit.Found.size() >= MatchBatchSize)
        HandOver(walk, visit);
}

void TFindFileWZM::EndFolderVisit(TWalk &walk, TFolderVisit &visit)
{
    HandOver(walk, visit);
    visit.Found.clear(); // what a cancelled walk did not hand over
}

void TFindFileWZM::HandOver(TWalk &walk, TFolderVisit &visit)
{
    if (visit.Found.empty() || !OnMatchBatch || walk.Job->IsCancelled())
        return;
    MakeFolderID(walk, visit);
    TFoundBatch batch{visit.FolderText, visit.FolderID, visit.Found};
    OnMatchBatch(batch);
    visit.Found.clear();
}
