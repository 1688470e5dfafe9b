#include "hashdup/clsDupFileOperations.h"

#include "Utils/uSettings.h"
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

void PrepareDupOperation(TtrdFileOperations &operation, TOperationKind kind, const QString &destFolder,
                         bool confirmOverwrites)
{
    operation.OperationKind = kind;
    operation.ProgressOnTop = true;
    operation.UseSystemForFileOperations = ZMSettings::UseSystemForFileOperationsForVistaUp;
    if (kind == okMove) {
        // Only a full path: never a folder relative to wherever the process runs.
        const QString dest = destFolder.startsWith(QLatin1Char('/')) ? QDir::cleanPath(destFolder) : QString();
        operation.DestPath = dest;
        operation.SetCurDir(dest);
        operation.SrcAndDstPopulatedByCaller = true;
    }
    // Replace a file at the destination only when the user says so, and
    // never take a folder's content along with it: otherwise the item stays
    // where it is, reported.
    operation.Policies.ActOnExistingDestination = confirmOverwrites ? aqConfirmAll : aqSilent;
    operation.Policies.ActOnDirNotEmpty = aqSilent;
}

TZMJobResult RunDupOperation(TtrdFileOperations &operation, TZMJob &job, const QVector<TDupOperationItem> &items,
                             TDupOperationReport &report)
{
    auto problem = [&](const QString &path, const QString &reason) {
        report.Problems << QStringLiteral("%1: %2").arg(path, reason);
    };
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
        else if (operation.SrcAndDstPopulatedByCaller && LiesIn(item.Path, operation.DestPath))
            problem(item.Path, ZMText("ZMDupOpsSameFolder")); // it would only be renamed
        else
            handed << item.Path;
    }
    if (handed.isEmpty())
        return report.Problems.isEmpty() ? TZMJobResult::Done() : TZMJobResult::Error(report.Problems.join('\n'));

    operation.ListPaths.clear();
    if (operation.SrcAndDstPopulatedByCaller) {
        // Asked about, a taken name may be replaced or renamed; otherwise
        // each item gets a name nothing has yet.
        const bool asks = operation.Policies.ActOnExistingDestination == aqConfirmAll;
        const QString folder = WithFinalSlash(operation.DestPath);
        QSet<QString> given;
        for (const QString &path : std::as_const(handed))
            operation.ListPaths << path
                                << (asks ? folder + NamePart(path) : FreeTargetName(folder, NamePart(path), given));
    } else {
        operation.ListPaths = handed;
    }
    TZMJobResult result = operation.Run(job);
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
