#include "Utils/uFindFileW.h"

#include "platform/ShellFolder.h"
#include "platform/uFolderScan.h"
#include "platform/uPathBytes.h"
#include "platform/uXdgDirs.h"

#include <QDir>

#include <cstring>
#include <exception>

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
    text = QDir::cleanPath(text);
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

struct TFindFileW::TWalk
{
    TZMJob &Job;
    TSearchCriteria Criteria;
    bool IgnoreTargetLinks = false;
    bool DatesSet = false;
    quint32 SubfolderOffAttrs = 0;
    TZMMask Masks;
    // The folder being listed.
    QString FolderText;
    ItemIdList FolderID; // made for its first match
};

TFindFileW::TFindFileW(QObject *parent) : QObject(parent) {}

TFindFileW::~TFindFileW()
{
    if (FJob) {
        FJob->Cancel();
        FJob->Wait();
    }
}

void TFindFileW::Execute()
{
    if (FBusy)
        return;
    FBusy = true;
    FAborted = false;
    FJob = std::make_unique<TZMJob>();
    auto walk = std::make_shared<TWalk>(TWalk{*FJob, Criteria});
    walk->IgnoreTargetLinks = IgnoreTargetLinks;
    walk->DatesSet = !Criteria.TimeStamp.IsEmpty();
    // Hidden, system, device, temporary, offline, encrypted and virtual
    // folders that must not match are not entered either.
    walk->SubfolderOffAttrs = Criteria.Attributes.OffAttributes & 0x15146;
    if (OnSearchBegin)
        OnSearchBegin();
    TZMJob::TWork work = [this, walk](TZMJob &) {
        SearchAllTargets(*walk);
        return TZMJobResult::Done();
    };
    if (!Threaded) {
        TZMJobResult result;
        try {
            result = work(*FJob);
        } catch (const std::exception &e) {
            result = TZMJobResult::Error(QString::fromUtf8(e.what()));
        }
        EndSearch(result);
        return;
    }
    connect(FJob.get(), &TZMJob::Finished, this, &TFindFileW::EndSearch);
    FJob->Start(std::move(work));
}

void TFindFileW::Abort()
{
    if (!FBusy)
        return;
    FAborted = true;
    FJob->Cancel();
}

void TFindFileW::EndSearch(const TZMJobResult &result)
{
    if (FJob)
        FJob->Wait();
    FBusy = false;
    if (result.Code == TZMJobCode::Error && OnSearchError)
        OnSearchError(result.Text);
    if (OnSearchFinish)
        OnSearchFinish();
}

TFolderIgnore TFindFileW::AskFolderIgnore(const QString &folder)
{
    TFolderIgnore answer = TFolderIgnore::fiNone;
    if (OnFolderChange && !FJob->IsCancelled())
        OnFolderChange(folder, answer);
    return answer;
}

void TFindFileW::SearchAllTargets(TWalk &walk)
{
    for (const TTargetPath &target : walk.Criteria.Files.TargetPaths(HomeFolder())) {
        if (!walk.Job.CheckPoint())
            return;
        FLevel = 0;
        walk.Masks = TZMMask(target.FileMasks.join(u';'));
        const QByteArray path = ZMPathToBytes(target.Folder);
        if (auto scan = TZMFolderScan::Open(path, !walk.IgnoreTargetLinks))
            SearchFolder(walk, target, *scan, path);
    }
}

void TFindFileW::SearchFolder(TWalk &walk, const TTargetPath &target, TZMFolderScan &folder, const QByteArray &path)
{
    struct TLevel
    {
        int &Level;
        explicit TLevel(int &level) : Level(++level) {}
        ~TLevel() { --Level; }
    } level(FLevel);
    const QString folderText = ZMPathFromBytes(path.endsWith('/') ? path : path + '/');
    const TFolderIgnore ignore = AskFolderIgnore(folderText);
    // A folder above the minimum level, or one the owner skips alone, still
    // has its subfolders walked.
    const bool listHere = (ignore == TFolderIgnore::fiNone || ignore == TFolderIgnore::fiJustSubfolders)
                          && FLevel >= target.MinLevel;
    const bool enterSubfolders = target.Recursive
                                 && (ignore == TFolderIgnore::fiNone || ignore == TFolderIgnore::fiJustThis)
                                 && (target.MaxLevel == 0 || target.MaxLevel > FLevel);
    if (!listHere && !enterSubfolders)
        return;
    const QByteArray folderBytes = path.endsWith('/') ? path : path + '/';
    walk.FolderText = folderText;
    walk.FolderID = ItemIdList();
    const bool skipHiddenFolders = walk.SubfolderOffAttrs & FILE_ATTRIBUTE_HIDDEN;

    std::vector<QByteArray> subfolders;
    const char *name = nullptr;
    TZMFolderScan::TKind kind = TZMFolderScan::ekUnknown;
    FindData data;
    while (folder.Next(name, kind)) {
        if (!walk.Job.CheckPoint())
            return;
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
            if (walk.Masks.MatchesBytes(rawName) && (statted || folder.Stat(name, data))) {
                statted = true;
                data.cFileName = ZMPathFromBytes(rawName);
                if (AcceptsFile(walk, folder, name, data))
                    ReportMatch(walk, rawName, data);
            }
        }
        if (enterSubfolders && kind == TZMFolderScan::ekFolder) {
            const bool off = statted ? (data.dwFileAttributes & walk.SubfolderOffAttrs) != 0
                                     : skipHiddenFolders && name[0] == '.';
            if (!off)
                subfolders.emplace_back(name);
        }
    }
    for (const QByteArray &sub : subfolders) {
        if (!walk.Job.CheckPoint())
            return;
        if (auto child = folder.OpenChild(sub.constData()))
            SearchFolder(walk, target, *child, folderBytes + sub);
    }
}

bool TFindFileW::AcceptsFile(TWalk &walk, TZMFolderScan &folder, const char *name, const FindData &data)
{
    if (walk.Job.IsCancelled())
        return false;
    const TSearchCriteria &c = walk.Criteria;
    if (!c.Attributes.Matches(data.dwFileAttributes) || !c.Size.Matches(data.nFileSize))
        return false;
    if (walk.DatesSet && !c.TimeStamp.Matches(data.ftCreationTime, data.ftLastWriteTime, data.ftLastAccessTime))
        return false;
    if (!c.Files.Matches(walk.FolderText, data.cFileName))
        return false;
    return c.Content.Matches([&](TContentReader &reader) {
        auto file = std::make_shared<TZMReadFile>(folder.OpenFile(name));
        if (!file->IsOpen())
            return false;
        reader = [file](char *buffer, qint64 size) { return file->Read(buffer, size); };
        return true;
    });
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

void TFindFileW::ReportMatch(TWalk &walk, QByteArrayView, const FindData &data)
{
    if (OnFileMatch && !walk.Job.IsCancelled())
        OnFileMatch(MakeDetails(walk.FolderText, data, true));
}

void TFindFileWZM::ReportMatch(TWalk &walk, QByteArrayView name, const FindData &data)
{
    if (!OnFileMatchEx || walk.Job.IsCancelled()) {
        TFindFileW::ReportMatch(walk, name, data);
        return;
    }
    if (walk.FolderID.IsNone())
        walk.FolderID = AbsoluteListOfPath(walk.FolderText, false);
    OnFileMatchEx(MakeDetails(walk.FolderText, data, false), data, TFoundItemID{walk.FolderID, name});
}
