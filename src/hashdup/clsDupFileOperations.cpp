#include "hashdup/clsDupFileOperations.h"

#include "hashdup/clsDuplicateFinder.h"
#include "lang/uLang.h"

#include "platform/FindData.h"
#include "platform/uPaths.h"
#include "platform/uPosixFiles.h"

#include <QDir>
#include <QSet>

namespace {

bool Exists(const QString &path) { return ZMPosix::EntryStat(path).has_value(); }

bool IsStillEmpty(const QString &path)
{
    const std::optional<ZMPosix::TZMEntryStat> stat = ZMPosix::EntryStat(path);
    if (!stat || stat->IsSymLink)
        return false;
    if (!stat->IsFolder)
        return stat->Size == 0 && ZMPosix::IsRegularFile(path);
    bool empty = true;
    const bool listed = ReadFolderEntries(path, false, [&](const QByteArray &, const FindData &) {
        empty = false;
        return false;
    });
    return listed && empty;
}

QString NamePart(const QString &path) { return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1); }

// Whether the item lies directly in the folder, by device and inode.
bool LiesIn(const QString &item, const QString &folder)
{
    const auto parent = ZMPosix::FileIdentity(ParentFolderOf(item));
    return parent && parent == ZMPosix::FileIdentity(folder);
}

// A name in the folder that neither exists nor was given to an earlier item:
// the name itself, else "base (n).ext" with the smallest n from 2.
QString WithFinalSlash(const QString &folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

QString FreeTargetName(const QString &folder, const QString &name, QSet<QString> &given)
{
    const QString prefix = WithFinalSlash(folder);
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const QString base = dot > 0 ? name.left(dot) : name;
    const QString extension = dot > 0 ? name.mid(dot) : QString();
    QString candidate = prefix + name;
    for (int n = 2; given.contains(candidate) || Exists(candidate); ++n)
        candidate = prefix + QStringLiteral("%1 (%2)%3").arg(base).arg(n).arg(extension);
    given.insert(candidate);
    return candidate;
}

} // namespace

namespace {

struct TDupMove
{
    bool IsMove = false;
    QString Folder;    // a full path
    bool Asks = false; // collisions are asked about, names are kept
};

// The checks on the job's thread; the sources become those that pass, with
// their destinations for a move, then the engine runs and every item still
// in its place is noted.
TZMJobResult RunDupOperation(TZMJob &job, const TDupMove &move, const QVector<TDupOperationItem> &items,
                             TDupOperationReport &report, QStringList &sources, QStringList &destinations,
                             const std::function<TZMJobResult()> &runEngine)
{
    auto problem = [&](const QString &path, const QString &reason) {
        report.Problems << QStringLiteral("%1: %2").arg(path, reason);
    };
    if (move.IsMove && move.Folder.isEmpty())
        return TZMJobResult::Error(ZMText("ZMDupMoveNoDest"));
    QStringList handed;
    for (const TDupOperationItem &item : items) {
        if (!job.CheckPoint())
            return TZMJobResult::Cancelled();
        job.SetCurrent(item.Path);
        if (!Exists(item.Path))
            problem(item.Path, ZMText("ZMDupOpsGone"));
        else if (item.MustBeEmpty && !IsStillEmpty(item.Path))
            problem(item.Path, ZMText("ZMDupOpsNotEmpty"));
        else if (!item.KeptPath.isEmpty() && ZMPosix::FileIdentity(item.Path) == ZMPosix::FileIdentity(item.KeptPath))
            problem(item.Path, ZMText("ZMDupOpsSameFile").arg(item.KeptPath));
        else if (!item.KeptPath.isEmpty() && !DupSameContent(item.Path, item.KeptPath))
            problem(item.Path, ZMText("ZMDupOpsDiffers").arg(item.KeptPath));
        else if (move.IsMove && LiesIn(item.Path, move.Folder))
            problem(item.Path, ZMText("ZMDupOpsSameFolder")); // it would only be renamed
        else
            handed << item.Path;
    }
    if (handed.isEmpty())
        return report.Problems.isEmpty() ? TZMJobResult::Done() : TZMJobResult::Error(report.Problems.join('\n'));

    sources = handed;
    destinations.clear();
    if (move.IsMove) {
        // Asked about, a taken name may be replaced or renamed; otherwise
        // each item gets a name nothing has yet.
        const QString folder = WithFinalSlash(move.Folder);
        QSet<QString> given;
        for (const QString &path : std::as_const(handed))
            destinations << (move.Asks ? folder + NamePart(path) : FreeTargetName(folder, NamePart(path), given));
    }
    TZMJobResult result = runEngine();
    // What is still in its place was not done: refused, failed, skipped or cancelled.
    for (const QString &path : std::as_const(handed)) {
        if (Exists(path))
            problem(path, ZMText("ZMDupOpsNotDone"));
        else
            ++report.Done;
    }
    if (result.Code == TZMJobCode::Done && !report.Problems.isEmpty())
        result = TZMJobResult::Error(report.Problems.join('\n'));
    return result;
}

} // namespace

TZMOperationRequest DupOperationRequest(TOperationKind kind, const QString &destFolder,
                                        bool confirmOverwrites, const QVector<TDupOperationItem> &items,
                                        const std::shared_ptr<TDupOperationReport> &report)
{
    TZMOperationRequest request;
    request.Kind = kind;
    request.Start = TZMOperationStart::Confirmed; // the manage dialog asked
    request.ProgressOnTop = true;
    request.AllowDesktopService = true;
    for (const TDupOperationItem &item : items)
        request.Sources << item.Path;
    TDupMove move;
    if (kind == okMove) {
        move.IsMove = true;
        // Only a full path: never a folder relative to wherever the process runs.
        move.Folder = destFolder.startsWith(QLatin1Char('/')) ? QDir::cleanPath(destFolder) : QString();
        move.Asks = confirmOverwrites;
        request.Target = move.Folder;
        request.CurrentDirectory = move.Folder;
    }
    // Replace a file at the destination only when the user says so, and
    // never take a folder's content along with it: otherwise the item stays
    // where it is, reported.
    request.OnExistingDestination = confirmOverwrites ? TZMExistingDestination::Ask : TZMExistingDestination::Skip;
    request.LeaveFoldersWithContent = true;
    request.Around = [move, items, report](TZMJob &job, QStringList &sources, QStringList &destinations,
                                           const std::function<TZMJobResult()> &runEngine) {
        return RunDupOperation(job, move, items, *report, sources, destinations, runEngine);
    };
    return request;
}
