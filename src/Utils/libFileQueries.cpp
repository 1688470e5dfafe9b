#include "Utils/libFileQueries.h"

#include "Utils/libFileUtils.h"
#include "Utils/uOnlineStorage.h"
#include "Utils/uSettingsLists.h"
#include "Utils/uUserQuestions.h"
#include "Utils/uZMJob.h"
#include "lang/uLang.h"
#include "platform/FindData.h"
#include "platform/uPathBytes.h"
#include "platform/uPosixFiles.h"
#include "platform/uTrash.h"
#include "platform/uVolumeSpace.h"
#include "platform/uZMRemoval.h"
#include "platform/uPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace {

QString NameOf(const QString &path) { return ExcludeTrailingSlash(path).section(u'/', -1); }

void SortWithoutCase(QStringList &list)
{
    std::sort(list.begin(), list.end(), [](const QString &a, const QString &b) {
        const int c = QString::compare(a, b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    });
}

} // namespace

// ---------------------------------------------------------------------------
// Existence, sizes and volumes

int EnsureFolderExists(const QString &path)
{
    const auto st = ZMPosix::EntryStat(path);
    if (st && st->IsFolder)
        return 1;
    if (st)
        return 2;
    return ZMPosix::MakePath(path) ? 0 : 3;
}

qint64 GetFileSizeByName(const QString &path, bool zeroForFolders)
{
    const auto st = ZMPosix::EntryStat(path);
    if (!st || st->IsFolder)
        return zeroForFolders ? 0 : -1;
    return st->Size;
}

std::optional<qint64> GetCompressedSize(const QString &path)
{
    const auto st = ZMPosix::EntryStat(path);
    if (!st || st->IsFolder)
        return std::nullopt;
    return st->AllocatedBytes;
}

bool IsDriveReady(const QString &mountPoint)
{
    return !mountPoint.isEmpty() && ZMVolumeSpace::Query(IncludeTrailingSlash(mountPoint)).has_value();
}

qint64 GetFreeDiskBytes(const QString &path)
{
    const auto space = path.isEmpty() ? std::nullopt : ZMVolumeSpace::Query(path);
    return space ? space->AvailableToUser : -1;
}

bool GetDriveSpace(const QString &path, qint64 &total, qint64 &free)
{
    const auto space = path.isEmpty() ? std::nullopt : ZMVolumeSpace::Query(IncludeTrailingSlash(path));
    if (!space)
        return false;
    total = space->Total;
    free = space->AvailableToUser;
    return true;
}

// ---------------------------------------------------------------------------
// Links and special files

bool IsReparsePoint(const QString &path)
{
    const auto st = ZMPosix::EntryStat(path);
    return st && st->IsSymLink;
}

quint32 GetReparseTag(const QString &path) { return IsReparsePoint(path) ? IO_REPARSE_TAG_SYMLINK : 0; }

bool IsSymbolicLink(const QString &path) { return GetReparseTag(path) == IO_REPARSE_TAG_SYMLINK; }

bool IsJunctionPoint(const QString &path) { return GetReparseTag(path) == IO_REPARSE_TAG_MOUNT_POINT; }

bool HasMultipleHardLinks(const QString &path)
{
    // A folder's link count counts its sub-folders, not extra names.
    const auto st = ZMPosix::EntryStat(path);
    return st && !st->IsFolder && !st->IsSymLink && st->HardLinks > 1;
}

bool IsShortNameCreationEnabled(const QString &) { return false; }

bool IsCloudOnlyFile(const QString &path)
{
    switch (OnlineStorageState(path)) {
    case ossiNothing:
    case ossiAvailOnDevice:
    case ossiAvailOnDeviceAlways:
    case ossiSyncPendingUpload:
    case ossiExcluded:
        return false;
    default:
        return true;
    }
}

bool FileIsUnderSyncRoot(const QString &path) { return IsUnderSyncRoot(path); }

// ---------------------------------------------------------------------------
// Listing

namespace {

bool MaskAccepts(const QString &name, const QString &mask) { return mask.isEmpty() || MatchesMask(name, mask); }

struct TFolderListing
{
    QStringList Folders;
    QStringList Files;
    QStringList LinkedFolders; // symbolic links to folders (never descended)
    bool Stopped = false;
};

// One folder's entries. folderMask applies to folders, fileMask to files.
TFolderListing ListOneFolder(const QString &folder, const QString &folderMask, const QString &fileMask,
                             bool includeFolders, const TListProgressCallback &callback, bool includeHidden,
                             bool fullPaths, bool includeFiles)
{
    TFolderListing result;
    if (folder.isEmpty())
        return result; // names no folder (never the current one)
    const QString base = IncludeTrailingSlash(folder);
    ReadFolderEntries(base, false, [&](const QByteArray &, const FindData &d) {
        const QString &name = d.cFileName;
        if (!includeHidden && name.startsWith(u'.'))
            return true;
        const QString text = fullPaths ? base + name : name;
        if (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            if (!includeFolders || !MaskAccepts(name, folderMask))
                return true;
            (d.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT ? result.LinkedFolders : result.Folders) << text;
        } else {
            if (!includeFiles || !MaskAccepts(name, fileMask))
                return true;
            result.Files << text;
        }
        if (callback)
            callback(folder, int(result.Folders.size() + result.LinkedFolders.size()), int(result.Files.size()),
                     result.Stopped);
        return !result.Stopped;
    });
    return result;
}

} // namespace

QStringList ListFolderEntries(const QString &folder, const QString &mask, bool includeFolders,
                              const TListProgressCallback &callback, bool includeHidden, bool fullPaths,
                              bool includeFiles)
{
    TFolderListing listing =
        ListOneFolder(folder, mask, mask, includeFolders, callback, includeHidden, fullPaths, includeFiles);
    listing.Folders += listing.LinkedFolders;
    SortWithoutCase(listing.Folders);
    SortWithoutCase(listing.Files);
    return listing.Folders + listing.Files;
}

QStringList ListFilesRecursive(const QString &root, const QString &mask, bool includeFolders,
                               const TListProgressCallback &callback, bool includeHidden, bool includeFiles)
{
    QStringList result;
    QStringList queue{IncludeTrailingSlash(root)};
    for (qsizetype next = 0; next < queue.size(); ++next) {
        const QString folder = queue[next];
        bool stop = false;
        if (callback) {
            callback(folder, 0, 0, stop);
            if (stop)
                break;
        }
        // Folders are always listed (to descend them); the mask filters files only.
        const TFolderListing listing =
            ListOneFolder(folder, QString(), mask, true, callback, includeHidden, true, includeFiles);
        result += listing.Files;
        if (includeFolders)
            result += listing.Folders + listing.LinkedFolders;
        for (const QString &sub : listing.Folders)
            queue << IncludeTrailingSlash(sub);
        if (listing.Stopped)
            break;
    }
    SortWithoutCase(result);
    return result;
}

// ---------------------------------------------------------------------------
// Content comparison

bool FilesHaveSameContent(const QString &file1, const QString &file2)
{
    QFile a, b;
    int error = 0;
    if (!ZMPosix::OpenFile(a, file1, QIODevice::ReadOnly, &error))
        throw EZMFileError(QStringLiteral("%1: %2").arg(file1, ZMPosix::ErrorText(error)).toStdString());
    if (!ZMPosix::OpenFile(b, file2, QIODevice::ReadOnly, &error))
        throw EZMFileError(QStringLiteral("%1: %2").arg(file2, ZMPosix::ErrorText(error)).toStdString());
    if (a.size() != b.size())
        return false;
    constexpr qint64 kBlock = 1 << 20;
    const std::unique_ptr<char[]> bufferA(new char[kBlock]), bufferB(new char[kBlock]);
    for (;;) {
        const qint64 readA = a.read(bufferA.get(), kBlock);
        const qint64 readB = b.read(bufferB.get(), kBlock);
        if (readA < 0 || readB < 0 || readA != readB)
            return false; // a read error never passes for equal content
        if (readA == 0)
            return a.atEnd() && b.atEnd();
        if (std::memcmp(bufferA.get(), bufferB.get(), size_t(readA)) != 0)
            return false;
    }
}

// ---------------------------------------------------------------------------
// Shell file operation

namespace {

TShellOperationQuestion &QuestionHook()
{
    static TShellOperationQuestion hook;
    return hook;
}

// A question of the operation: its text and message-box flags, answered 6 Yes,
// 7 No, 2 Cancel (1 OK).
using TAsker = std::function<int(const QString &text, unsigned flags)>;

// On the calling thread: the test hook, else the user-interface layer's
// message boxes (nothing is shown off the user-interface thread: Cancel).
int AskOnCallingThread(const QString &text, unsigned flags)
{
    if (QuestionHook())
        return QuestionHook()(text, flags);
    return AskUser(text, QString(), flags, IDCANCEL);
}

// The codes of the file-operation question protocol a job asks with.
enum : int { dtError = 1, dtConfirmation = 3 };
enum : quint32 { btYes = 1, btNo = 2, btOK = 4, btCancel = 8 };
enum : int { dmmrOK = 1, dmmrCancel = 2, dmmrYes = 5, dmmrNo = 6 };

// From a worker: the question goes through the job and the answer comes back
// in message-box terms.
int AskThroughJob(TZMJob &job, const QString &text, unsigned flags)
{
    TZMQuestion question;
    question.Text = text;
    question.Type = (flags & 0xF0) == MB_ICONERROR ? dtError : dtConfirmation;
    switch (flags & 0x0F) {
    case MB_YESNOCANCEL: question.Buttons = btYes | btNo | btCancel; break;
    case MB_YESNO: question.Buttons = btYes | btNo; break;
    default: question.Buttons = btOK; break;
    }
    switch (job.Ask(question).Code) {
    case dmmrYes: return IDYES;
    case dmmrNo: return IDNO;
    case dmmrOK: return IDOK;
    default: return IDCANCEL;
    }
}

enum class TStep { Done, Skipped, Failed, Cancelled };

bool IsRealFolder(const std::optional<ZMPosix::TZMEntryStat> &st) { return st && st->IsFolder && !st->IsSymLink; }

// One shell-style operation, run by the thread that calls Run. It reports
// to its job (counts, current item) and stops at the job's check points;
// questions go to the asker.
class TShellOperation
{
public:
    TShellOperation(int operation, quint32 flags, TZMJob &job, TAsker ask)
        : FOperation(operation), FFlags(flags), FJob(job), FAsk(std::move(ask))
    {
    }
    TZMJobResult Run(const QStringList &sources, const QStringList &destinations);

private:
    TStep DoItem(const QString &source, QString target);
    TStep Place(const QString &source, QString target, bool move);
    TStep PlaceFile(const QString &source, const QString &target, bool move);
    TStep PlaceChildren(const QString &source, const QString &target, bool move);
    TStep Collide(const QString &source, QString &target);
    TStep Delete(const QString &path);
    TStep Error(const QString &path, int code);
    bool Progress(const QString &path, const QString &target = QString());
    QString TargetFor(const QStringList &sources, const QStringList &destinations, int index) const;

    int FOperation;
    quint32 FFlags;
    TZMJob &FJob;
    TAsker FAsk;
    QStringList FErrors;
};

QString UniqueName(const QString &target)
{
    const QString folder = target.left(target.lastIndexOf(u'/') + 1);
    const QString name = NameOf(target);
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString base = dot > 0 ? name.left(dot) : name;
    const QString ext = dot > 0 ? name.mid(dot) : QString();
    for (int n = 2;; ++n) {
        const QString candidate = QStringLiteral("%1%2 (%3)%4").arg(folder, base).arg(n).arg(ext);
        if (!ZMPosix::EntryStat(candidate))
            return candidate;
    }
}

bool SamePath(const QString &a, const QString &b) { return QDir::cleanPath(a) == QDir::cleanPath(b); }

bool IsInside(const QString &inner, const QString &outer)
{
    return IncludeTrailingSlash(QDir::cleanPath(inner)).startsWith(IncludeTrailingSlash(QDir::cleanPath(outer)));
}

QString TShellOperation::TargetFor(const QStringList &sources, const QStringList &destinations, int index) const
{
    if (FFlags & FOF_MULTIDESTFILES || FOperation == FO_RENAME)
        return destinations.value(index);
    const QString dest = destinations.value(0);
    if (dest.isEmpty())
        return QString();
    if (IsRealFolder(ZMPosix::EntryStat(dest)) || sources.size() > 1 || dest.endsWith(u'/'))
        return IncludeTrailingSlash(dest) + NameOf(sources[index]);
    return dest; // one item to a new name
}

// The next item: counted, shown, and the place where a pause holds and a
// cancel stops the operation.
bool TShellOperation::Progress(const QString &path, const QString &target)
{
    if (!FJob.CheckPoint())
        return false;
    FJob.SetCurrent(path, target);
    FJob.AddProcessed(0, 1);
    return true;
}

TStep TShellOperation::Error(const QString &path, int code)
{
    const QString text = QStringLiteral("%1\r\n%2").arg(ZMPathForDisplay(path), GetSystemErrorText(code));
    FErrors << text;
    if (!(FFlags & FOF_NOERRORUI))
        FAsk(text, MB_OK | MB_ICONERROR);
    return TStep::Failed;
}

TStep TShellOperation::Delete(const QString &path)
{
    if (FFlags & FOF_ALLOWUNDO) {
        int error = 0;
        return MoveToTrash(path, nullptr, &error) ? TStep::Done : Error(path, error);
    }
    const auto st = ZMPosix::EntryStat(path);
    if (!st)
        return Error(path, ENOENT);
    const bool removed = IsRealFolder(st) ? RemoveTreeNoFollow(path) : RemoveFileNoFollow(path);
    return removed ? TStep::Done : Error(path, ZMPosix::LastError());
}

// An existing target: Done to replace it (or with a new free name in target),
// Skipped to keep it.
TStep TShellOperation::Collide(const QString &source, QString &target)
{
    if (FFlags & FOF_RENAMEONCOLLISION || SamePath(source, target)) {
        target = UniqueName(target);
        return TStep::Done;
    }
    if (FFlags & FOF_NOCONFIRMATION)
        return TStep::Done;
    switch (FAsk(ZMText("ZMShellOpConfirmReplace").arg(target), MB_YESNOCANCEL | MB_ICONQUESTION)) {
    case IDYES: return TStep::Done;
    case IDNO: return TStep::Skipped;
    default: return TStep::Cancelled;
    }
}

// One file or link to a target that is free or is a file to replace: the
// copy is written under a temporary name first, so a failure never leaves a
// half-written target.
TStep TShellOperation::PlaceFile(const QString &source, const QString &target, bool move)
{
    int error = 0;
    if (move) {
        if (ZMPosix::RenameEntry(source, target, false, &error))
            return TStep::Done;
        if (error != EXDEV)
            return Error(source, error);
    }
    // A free working name: an entry that already has one is someone's file.
    QString temporary;
    for (int n = 0;; ++n) {
        temporary = target + (n == 0 ? QStringLiteral(".zmpart~") : QStringLiteral(".zmpart%1~").arg(n));
        if (ZMPosix::CopyEntryNoFollow(source, temporary, &error))
            break;
        if (error != EEXIST || n >= 100)
            return Error(source, error);
    }
    if (!ZMPosix::RenameEntry(temporary, target, false, &error)) {
        RemoveFileNoFollow(temporary);
        return Error(target, error);
    }
    if (move && !RemoveFileNoFollow(source))
        return Error(source, ZMPosix::LastError());
    return TStep::Done;
}

TStep TShellOperation::PlaceChildren(const QString &source, const QString &target, bool move)
{
    TStep worst = TStep::Done;
    QStringList children;
    ReadFolderEntries(IncludeTrailingSlash(source), false, [&](const QByteArray &, const FindData &d) {
        children << IncludeTrailingSlash(source) + d.cFileName;
        return true;
    });
    FJob.AddTotals(0, children.size());
    for (const QString &child : children) {
        const TStep step = Place(child, IncludeTrailingSlash(target) + NameOf(child), move);
        if (step == TStep::Cancelled)
            return step;
        if (step != TStep::Done)
            worst = TStep::Failed == step ? step : worst == TStep::Done ? step : worst;
    }
    if (move && worst == TStep::Done && !ZMPosix::RemoveEmptyFolder(source))
        return Error(source, ZMPosix::LastError());
    return worst;
}

TStep TShellOperation::Place(const QString &source, QString target, bool move)
{
    if (!Progress(source, target))
        return TStep::Cancelled;
    const auto sourceStat = ZMPosix::EntryStat(source);
    if (!sourceStat)
        return Error(source, ENOENT);
    const auto targetStat = ZMPosix::EntryStat(target);
    if (targetStat) {
        if (IsRealFolder(sourceStat) && IsRealFolder(targetStat) && !SamePath(source, target))
            return PlaceChildren(source, target, move); // folders merge
        if (IsRealFolder(sourceStat) != IsRealFolder(targetStat) && !SamePath(source, target))
            return Error(target, EEXIST); // never replaces a folder by a file or the reverse
        const TStep answer = Collide(source, target);
        if (answer != TStep::Done)
            return answer;
    }
    if (!IsRealFolder(sourceStat))
        return PlaceFile(source, target, move);
    int error = 0;
    if (move) {
        if (ZMPosix::RenameEntry(source, target, true, &error))
            return TStep::Done;
        if (error != EXDEV)
            return Error(source, error);
    }
    if (!ZMPosix::MakeFolder(target, &error))
        return Error(target, error);
    return PlaceChildren(source, target, move);
}

TStep TShellOperation::DoItem(const QString &source, QString target)
{
    if (FOperation == FO_DELETE) {
        if (!Progress(source))
            return TStep::Cancelled;
        return Delete(source);
    }
    if (target.isEmpty())
        return Error(source, EINVAL);
    target = ExcludeTrailingSlash(target);
    const bool move = FOperation != FO_COPY;
    if (move && SamePath(source, target))
        return TStep::Done; // already there
    if (IsRealFolder(ZMPosix::EntryStat(source)) && IsInside(target, source) && !SamePath(source, target))
        return Error(target, EINVAL); // a folder into itself
    if (FOperation == FO_RENAME && ZMPosix::EntryStat(target)) {
        const TStep answer = Collide(source, target);
        if (answer != TStep::Done)
            return answer;
        int error = 0;
        return ZMPosix::RenameEntry(source, target, false, &error) ? TStep::Done : Error(source, error);
    }
    return Place(source, target, move);
}

TZMJobResult TShellOperation::Run(const QStringList &sources, const QStringList &destinations)
{
    if (sources.isEmpty() || FOperation < FO_MOVE || FOperation > FO_RENAME)
        return TZMJobResult::Error(GetSystemErrorText(EINVAL));
    if (FOperation == FO_DELETE && !(FFlags & FOF_NOCONFIRMATION)) {
        const QString text = ZMText(FFlags & FOF_ALLOWUNDO ? "ZMShellOpConfirmRecycle" : "ZMShellOpConfirmDelete")
                                 .arg(sources.mid(0, 10).join(QStringLiteral("\r\n"))
                                      + (sources.size() > 10 ? QStringLiteral("\r\n...") : QString()));
        if (FAsk(text, MB_YESNO | MB_ICONQUESTION) != IDYES)
            return TZMJobResult::Cancelled();
    }
    FJob.SetTotals(0, sources.size());
    bool skipped = false;
    for (int i = 0; i < sources.size(); ++i) {
        const TStep step = DoItem(ExcludeTrailingSlash(sources[i]), TargetFor(sources, destinations, i));
        if (step == TStep::Cancelled)
            return TZMJobResult::Cancelled();
        skipped = skipped || step == TStep::Skipped;
    }
    if (!FErrors.isEmpty())
        return TZMJobResult::Error(FErrors.join(QStringLiteral("\r\n")));
    return skipped ? TZMJobResult{TZMJobCode::Skipped, {}} : TZMJobResult::Done();
}

} // namespace

bool ShellFileOperation(const QStringList &sources, const QStringList &destinations, int operation, quint32 flags)
{
    TZMJob job; // never started: the work runs here, the job only keeps the counts
    TShellOperation op(operation, flags, job, AskOnCallingThread);
    const TZMJobCode code = op.Run(sources, destinations).Code;
    return code == TZMJobCode::Done || code == TZMJobCode::Skipped;
}

TZMJob *StartShellFileOperation(const QStringList &sources, const QStringList &destinations, int operation,
                                quint32 flags, QObject *parent)
{
    auto *job = new TZMJob(parent);
    job->Start([sources, destinations, operation, flags](TZMJob &self) {
        TShellOperation op(operation, flags, self,
                           [&self](const QString &text, unsigned boxFlags) { return AskThroughJob(self, text, boxFlags); });
        return op.Run(sources, destinations);
    });
    return job;
}

void SetShellOperationQuestion(const TShellOperationQuestion &question) { QuestionHook() = question; }
