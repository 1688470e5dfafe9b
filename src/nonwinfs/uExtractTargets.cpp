/*
 * Decides for each target path whether an extraction may write it, and collects what went wrong on
 * the way. A path first becomes relative to the destination, then a collision is settled, and
 * refusals and failures go to the job's log. The two are kept apart: a refusal is counted, a
 * failure leaves its line, and FinalError ranks them at the end. A failure may also raise Stopped,
 * which nothing here lowers again.
 */
#include "nonwinfs/uExtractTargets.h"

#include "lang/uLang.h"
#include "nonwinfs/trdNonFS.h"
#include "platform/uBeneathFolder.h"
#include "platform/uErrorCause.h"
#include "platform/uErrorReason.h"
#include "platform/uFileSystem.h"

#include <cerrno>

TExtractTargets::TExtractTargets(TTrdNonFS &thread, TZMBeneathFolder &destination)
    : FThread(thread), FDestination(destination)
{
}

QString TExtractTargets::RelativeTarget(const QString &itemPath, const QString &destinationPath)
{
    const QString &dst = FDestination.Folder();
    if (!destinationPath.startsWith(dst)) {
        Refuse(itemPath);
        return {};
    }
    // The folder's text is cut off by its length: with a folder of "/out/", "/out/a/b.txt" becomes
    // "a/b.txt".
    return CheckedRelative(itemPath, destinationPath.mid(dst.size()));
}

QString TExtractTargets::CheckedRelative(const QString &itemPath, const QString &relative)
{
    if (itemPath.contains(QChar(0)) || !TZMBeneathFolder::IsSafeRelativePath(relative)) {
        Refuse(itemPath);
        return {};
    }
    return relative;
}

TSinkAnswer TExtractTargets::ResolveCollision(QString &relative)
{
    // Once the answer is aqSilent the file system is no longer asked about the target.
    if (FThread.ActOnExistingDestination == aqSilent || FDestination.KindOf(relative) == TZMBeneathFolder::TKind::None)
        return TSinkAnswer::Write;
    if (FNoToAll)
        return TSinkAnswer::Skip;
    QString renamed;
    const QString dst = FDestination.Folder();
    switch (FThread.DisplayMessage(msgExistingDestination, dst + relative, dst, &renamed)) {
    case dmmrYes: return TSinkAnswer::Write;
    // This answer is kept in the job's thread, "no to all" in this object; both settle later
    // collisions above without a question.
    case dmmrYesToAll: FThread.ActOnExistingDestination = aqSilent; return TSinkAnswer::Write;
    case dmmrNo: return TSinkAnswer::Skip;
    case dmmrNoToAll: FNoToAll = true; return TSinkAnswer::Skip;
    case dmmrRename:
        // The new name must stay beneath the destination as well.
        if (renamed.startsWith(dst) && TZMBeneathFolder::IsSafeRelativePath(renamed.mid(dst.size()))) {
            relative = renamed.mid(dst.size());
            return TSinkAnswer::Write;
        }
        Refuse(renamed);
        return TSinkAnswer::Skip;
    default:
        // Any other answer cancels the whole job, not just this entry.
        FThread.Job().Cancel();
        return TSinkAnswer::Abort;
    }
}

void TExtractTargets::Refuse(const QString &path)
{
    ++Refused;
    FThread.LastOperOnError = true;
    FThread.AppendLog(path + QStringLiteral(" - ") + ZMText("ZMArcErrOutsideDest"));
}

bool TExtractTargets::RefusedForLink(const QString &path, int error)
{
    // Other errors are left to the caller, with nothing logged or counted.
    if (error != ELOOP && error != EXDEV && error != ENOTDIR)
        return false;
    Refuse(path);
    return true;
}

QString TExtractTargets::LineWithReason(const QString &text, int error)
{
    return error ? text + QStringLiteral("\r\n") + ErrorReasonText(error) : text;
}

void TExtractTargets::Fail(const QString &text, int error) { Record(LineWithReason(text, error), error, error != 0); }

void TExtractTargets::FailEntry(const QString &text, int error)
{
    // EACCES lets the extraction go on here but stops it through Fail; ENOSPC stops it through
    // both.
    Record(LineWithReason(text, error), error, StopsEveryEntry(error));
}

void TExtractTargets::FailWithReason(const QString &line, int error) { Record(line, error, error != 0); }

void TExtractTargets::FailEntryWithReason(const QString &line, int error) { Record(line, error, StopsEveryEntry(error)); }

bool TExtractTargets::StopsEveryEntry(int error)
{
    return error == ENOSPC || error == EDQUOT || error == EROFS || error == EIO;
}

void TExtractTargets::Record(const QString &line, int error, bool stops)
{
    if (FirstError.isEmpty())
        FirstError = line;
    // The cause is kept apart from the text: a first failure with error 0 fills FirstError only,
    // and a later ENOSPC can still supply the cause.
    if (error && FThread.FailureCause == TZMErrorCause::None)
        FThread.FailureCause = ErrorCauseOfErrno(error);
    FThread.LastOperOnError = true;
    FThread.AppendLog(line);
    if (stops)
        FStopped = true;
}

QString TExtractTargets::FinalError(const QString &readerError) const
{
    if (!FirstError.isEmpty())
        return FirstError;
    if (!readerError.isEmpty())
        return readerError;
    return Refused > 0 ? ZMText("ZMArcErrOutsideDest") : QString();
}
