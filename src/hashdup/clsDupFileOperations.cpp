#include "hashdup/clsDupFileOperations.h"

#include "hashdup/clsDuplicateFinder.h"
#include "lang/uLang.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace {

bool Exists(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

bool IsStillEmpty(const QString &path)
{
    const QFileInfo info(path);
    if (info.isSymLink())
        return false;
    if (info.isDir())
        return QDir(path).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    return info.isFile() && info.size() == 0;
}

// A name in the folder that neither exists nor was given to an earlier item:
// the name itself, else "base (n).ext" with the smallest n from 2.
QString FreeTargetName(const QString &folder, const QString &name, QSet<QString> &given)
{
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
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

void PrepareDupOperation(TtrdFileOperations &operation, TOperationKind kind, const QString &destFolder)
{
    operation.OperationKind = kind;
    operation.ProgressOnTop = true;
    if (kind == okMove) {
        const QString dest = destFolder.isEmpty() ? QString() : QDir::cleanPath(QDir::current().absoluteFilePath(destFolder));
        operation.DestPath = dest;
        operation.SetCurDir(dest);
        operation.SrcAndDstPopulatedByCaller = true;
    }
    // Never replace a file at the destination, and never take a folder's
    // content along with it: both leave the item where it is, reported.
    operation.Policies.ActOnExistingDestination = aqSilent;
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
        else if (!item.KeptPath.isEmpty() && !DupSameContent(item.Path, item.KeptPath))
            problem(item.Path, ZMText("ZMDupOpsDiffers").arg(item.KeptPath));
        else
            handed << item.Path;
    }
    if (handed.isEmpty())
        return report.Problems.isEmpty() ? TZMJobResult::Done() : TZMJobResult::Error(report.Problems.join('\n'));

    operation.ListPaths.clear();
    if (operation.SrcAndDstPopulatedByCaller) {
        QSet<QString> given;
        for (const QString &path : std::as_const(handed))
            operation.ListPaths << path << FreeTargetName(operation.DestPath, QFileInfo(path).fileName(), given);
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
