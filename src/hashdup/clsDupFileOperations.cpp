#include "hashdup/clsDupFileOperations.h"

#include "hashdup/clsDuplicateFinder.h"
#include "lang/uLang.h"
#include "platform/uPosixFiles.h"
#include "platform/uTrash.h"
#include "platform/uZMRemoval.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>

namespace {

QString JoinPath(const QString &folder, const QString &name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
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

// Moves one entry to a free name in the folder; the target path or an error.
bool MoveNoReplace(const QString &source, const QString &folder, QString &target, QString &error)
{
    const QString name = QFileInfo(source).fileName();
    for (int attempt = 0; attempt < 1000; ++attempt) {
        target = DupFreeTargetName(folder, name);
        int code = 0;
        if (ZMPosix::RenameEntry(source, target, true, &code))
            return true;
        if (code == EEXIST)
            continue; // taken meanwhile: the next free name
        if (code != EXDEV) {
            error = ZMPosix::ErrorText(code);
            return false;
        }
        // Another volume: copy, then remove the source only once the copy is whole.
        const bool isFolder = QFileInfo(source).isDir();
        const bool copied = isFolder ? ZMPosix::MakeFolderExclusive(target)
                                     : ZMPosix::CopyEntryNoFollow(source, target, &code);
        if (!copied) {
            if (code == EEXIST || (isFolder && QFileInfo::exists(target)))
                continue;
            error = ZMPosix::ErrorText(code ? code : ZMPosix::LastError());
            return false;
        }
        if (!isFolder && !DupSameContent(source, target)) {
            RemoveFileNoFollow(target);
            error = ZMText("ZMDupOpsCopyDiffers");
            return false;
        }
        if (!(isFolder ? QDir().rmdir(source) : RemoveFileNoFollow(source))) {
            error = ZMPosix::ErrorText(ZMPosix::LastError());
            return false;
        }
        return true;
    }
    error = ZMPosix::ErrorText(EEXIST);
    return false;
}

} // namespace

QString DupFreeTargetName(const QString &folder, const QString &name)
{
    QString candidate = JoinPath(folder, name);
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const QString base = dot > 0 ? name.left(dot) : name;
    const QString extension = dot > 0 ? name.mid(dot) : QString();
    for (int n = 2; QFileInfo::exists(candidate) || QFileInfo(candidate).isSymLink(); ++n)
        candidate = JoinPath(folder, QStringLiteral("%1 (%2)%3").arg(base).arg(n).arg(extension));
    return candidate;
}

TDupOperationReport RunDupOperation(TZMJob &job, TDupOperationKind kind, const QVector<TDupOperationItem> &items,
                                    const QString &destFolder)
{
    TDupOperationReport report;
    job.SetTotals(0, items.size());
    auto problem = [&](const QString &path, const QString &reason) {
        report.Problems << QStringLiteral("%1: %2").arg(path, reason);
        report.Targets << QString();
    };
    if (kind == TDupOperationKind::Move && !QFileInfo(destFolder).isDir()) {
        for (const TDupOperationItem &item : items)
            problem(item.Path, ZMText("ZMDupOpsNoTarget").arg(destFolder));
        return report;
    }
    for (const TDupOperationItem &item : items) {
        if (!job.CheckPoint())
            break;
        job.SetCurrent(item.Path);
        const QFileInfo info(item.Path);
        if (!info.exists() && !info.isSymLink()) {
            problem(item.Path, ZMText("ZMDupOpsGone"));
        } else if (item.MustBeEmpty && !IsStillEmpty(item.Path)) {
            problem(item.Path, ZMText("ZMDupOpsNotEmpty"));
        } else if (!item.KeptPath.isEmpty() && !DupSameContent(item.Path, item.KeptPath)) {
            problem(item.Path, ZMText("ZMDupOpsDiffers").arg(item.KeptPath));
        } else {
            QString target, error;
            bool ok = false;
            switch (kind) {
            case TDupOperationKind::Move:
                ok = MoveNoReplace(item.Path, destFolder, target, error);
                break;
            case TDupOperationKind::Recycle: {
                int code = 0;
                ok = MoveToTrash(item.Path, nullptr, &code);
                if (!ok)
                    error = ZMPosix::ErrorText(code);
                break;
            }
            case TDupOperationKind::Kill:
                ok = info.isDir() && !info.isSymLink() ? QDir().rmdir(item.Path) : RemoveFileNoFollow(item.Path);
                if (!ok)
                    error = ZMPosix::ErrorText(ZMPosix::LastError());
                break;
            }
            if (ok) {
                ++report.Done;
                report.Targets << target;
            } else {
                problem(item.Path, error);
            }
        }
        job.AddProcessed(0, 1);
    }
    return report;
}
