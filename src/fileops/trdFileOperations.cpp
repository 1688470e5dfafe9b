#include "fileops/trdFileOperations.h"
#include "fileops/uDeletionQuestion.h"

#include "Utils/libShellLink.h"
#include "fileops/uFileOpCommand.h"
#include "lang/uLang.h"
#include "platform/uElevation.h"
#include "platform/uErrorReason.h"
#include "platform/uFileNodes.h"
#include "platform/uFileSystem.h"
#include "platform/uGioFileOps.h"
#include "platform/uMounts.h"
#include "platform/uPathBytes.h"
#include "platform/uPosixFiles.h"
#include "platform/uProcessLocks.h"
#include "platform/uTrash.h"
#include "platform/uVolumes.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSet>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <limits>
#include <numeric>
#include <vector>

using namespace ZMFs;

namespace {

// copy_file_range step: progress and Cancel between steps, so at least every
// 5,000,000 bytes of a large file.
constexpr size_t KCopyChunk = 4 * 1024 * 1024;
constexpr size_t KBufferSize = 1024 * 1024;     // read/write fallback buffer
// Space is reserved only for files this big: a small file is written in one
// step, and the reservation would cost two more system calls per file.
constexpr qint64 KReserveFrom = 1024 * 1024;

QString FormatPercentS(QString text, const QStringList &args)
{
    for (const QString &arg : args) {
        const int at = text.indexOf(QLatin1String("%s"));
        if (at < 0)
            break;
        text.replace(at, 2, arg);
    }
    return text;
}

// The folder part of path, as a view into it: asked for file after file, so
// it is not copied unless kept.
QStringView ParentView(const QString &path)
{
    qsizetype slash = path.size() - 1;
    const QChar *const text = path.constData();
    while (slash >= 0 && text[slash] != u'/')
        --slash;
    return slash <= 0 ? QStringView(u"/") : QStringView(path).first(slash);
}

QString ParentOf(const QString &path) { return ParentView(path).toString(); }

QString NameOf(const QString &path) { return path.mid(path.lastIndexOf('/') + 1); }

// The path of name in folder, made at its final size in one allocation and
// filled in place: two are made for every entry a copy lists. Returns where
// the name goes, count units long, for the caller to fill.
QChar *JoinedPath(const QString &folder, qsizetype count, QString &path)
{
    const bool slash = !folder.endsWith(u'/');
    path = QString(folder.size() + (slash ? 1 : 0) + count, Qt::Uninitialized);
    QChar *out = path.data();
    std::copy_n(folder.constData(), folder.size(), out);
    out += folder.size();
    if (slash)
        *out++ = u'/';
    return out;
}

QString Join(const QString &folder, QStringView name)
{
    QString path;
    std::copy_n(name.data(), name.size(), JoinedPath(folder, name.size(), path));
    return path;
}

// Join for a name as the folder listed it: an ASCII name is converted as it
// is copied in.
QString JoinListed(const QString &folder, QByteArrayView name)
{
    const bool ascii = std::all_of(name.cbegin(), name.cend(), [](char c) { return uchar(c) < 0x80; });
    if (!ascii)
        return Join(folder, ZMPathFromBytes(name.toByteArray()));
    QString path;
    QChar *out = JoinedPath(folder, name.size(), path);
    for (const char c : name)
        *out++ = QLatin1Char(c);
    return path;
}

bool IsInside(const QString &path, const QString &folder)
{
    return path == folder || path.startsWith(folder.endsWith('/') ? folder : folder + '/');
}

// Failures that mean another process holds the file.
bool IsLockError(int code) { return code == EBUSY || code == ETXTBSY; }

bool IsNoSpace(int code) { return code == ENOSPC || code == EDQUOT || code == EFBIG; }

// A name for the file being written, beside its destination and hidden. The
// destination's name is cut to a number of bytes, on a character boundary,
// so that with the marks around it the name stays within the 255 bytes a
// file system allows.
QString TemporaryName(const QString &dst)
{
    constexpr int KNameBytes = 200;
    QByteArray name = ZMPathToBytes(NameOf(dst));
    if (name.size() > KNameBytes) {
        int cut = KNameBytes;
        while (cut > 0 && (uchar(name[cut]) & 0xC0) == 0x80)
            --cut; // never inside a UTF-8 sequence
        name.truncate(cut);
    }
    return Join(ParentOf(dst), QStringLiteral(".%1.zmpart-%2")
                                   .arg(ZMPathFromBytes(name))
                                   .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
}

struct TFd
{
    int Fd = -1;
    explicit TFd(int fd = -1) : Fd(fd) {}
    ~TFd() { Close(Fd); }
    TFd(const TFd &) = delete;
    TFd &operator=(const TFd &) = delete;
    int Release()
    {
        const int fd = Fd;
        Fd = -1;
        return fd;
    }
};

// A name TemporaryName gives: hidden, ".zmpart-" and eight hex digits at the end.
bool IsTemporaryName(const QByteArray &name)
{
    static const QByteArray mark = ".zmpart-";
    constexpr qsizetype digits = 8;
    if (!name.startsWith('.') || name.size() < 1 + mark.size() + digits
        || name.mid(name.size() - digits - mark.size(), mark.size()) != mark)
        return false;
    return std::all_of(name.end() - digits, name.end(), [](char c) { return std::isxdigit(uchar(c)) != 0; });
}

// A new temporary beside dst, locked while it is written; -1 with errno set.
// Where the file system allows, the file has no name until it is whole
// (unnamed is then true, and temp the name it is to be given): a copy that
// dies leaves nothing. Otherwise the name is created exclusively: one that
// is taken already (a leftover whose random part came up again) is passed
// over for another. direct: an unnamed file will take dst's name at once,
// never a temporary one that another copy's sweep could look at, so it
// needs no lock.
// mode: the permissions of an unnamed file (a named one is made 0600 until
// it is whole). placeAt: where a direct unnamed file is to be placed, kept
// for PlaceUnnamed.
int CreateLockedTemporary(const QString &dst, QString &temp, bool &unnamed, bool direct, mode_t mode,
                          TPathAt &placeAt)
{
    int fd = -1;
    unnamed = true; // until the file system says it has no such files
    for (int attempt = 0; attempt < 3 && fd < 0; ++attempt) {
        // A file going straight to dst is known by dst's name while written.
        temp = unnamed && direct ? dst : TemporaryName(dst);
        if (unnamed) {
            fd = CreateUnnamed(temp, mode, direct ? &placeAt : nullptr);
            if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
                unnamed = false;
                temp = TemporaryName(dst);
                fd = CreateExclusive(temp);
            }
        } else {
            fd = CreateExclusive(temp);
        }
        if (fd < 0 && errno != EEXIST)
            return -1;
    }
    if (fd < 0 || (unnamed && direct) || LockTemporary(fd))
        return fd;
    const int code = errno;
    Close(fd);
    if (!unnamed)
        RemoveQuietly(temp);
    errno = code;
    return -1;
}

// Names a whole unnamed temporary beside dst, still open and locked; a name
// taken meanwhile is passed over for another.
bool NameTemporary(int fd, const QString &dst, QString &temp)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (attempt > 0)
            temp = TemporaryName(dst);
        if (LinkUnnamed(fd, temp))
            return true;
        if (errno != EEXIST)
            return false;
    }
    return false;
}

QPair<quint64, quint64> FileKey(const struct stat &st) { return {quint64(st.st_dev), quint64(st.st_ino)}; }

bool SameFile(const struct stat &a, const struct stat &b) { return FileKey(a) == FileKey(b); }

bool SameTime(const struct timespec &a, const struct timespec &b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// Whether the entry is still the file as it was: the same file, neither
// written (size, modification time) nor changed otherwise (change time).
bool Unchanged(const struct stat &was, const TEntry &now)
{
    return now.Exists && SameFile(was, now.St) && was.st_size == now.St.st_size
           && SameTime(was.st_mtim, now.St.st_mtim) && SameTime(was.st_ctim, now.St.st_ctim);
}

} // namespace

TtrdFileOperations::TtrdFileOperations(QObject *parent) : QObject(parent), FJob(new TZMJob(this)) {}

TtrdFileOperations::~TtrdFileOperations() = default;

void TtrdFileOperations::SetCurDir(const QString &folder)
{
    if (Entry(folder).Exists)
        FCurDir = folder;
}

bool TtrdFileOperations::Start(bool autoDelete)
{
    if (autoDelete)
        connect(FJob, &TZMJob::Finished, this, &QObject::deleteLater);
    return FJob->Start([this](TZMJob &job) { return Work ? Work(job) : Run(job); });
}

QString TtrdFileOperations::OperationName(TOperationKind kind)
{
    static const char *const keys[] = {"ZMOpsTrdCopy", "ZMOpsTrdMove", "ZMOpsTrdDeleteToBin", "ZMOpsTrdKill",
                                       "ZMOpsTrdShortcut"};
    return ZMText(keys[qMin<int>(kind, 4)]);
}

// --- Questions --------------------------------------------------------------

int TtrdFileOperations::Ask(TDlgType type, TBtnTypes buttons, const QString &text, QString *renamed,
                            const QString &replacing, const QString &title)
{
    if (FJob->IsCancelled())
        return dmmrCancel;
    TZMQuestion q;
    q.Type = type;
    // Elevation is offered only where pkexec can do it.
    const bool elevation = OfferElevation && !ZMElevation::PkexecPath().isEmpty();
    q.Buttons = elevation ? buttons : buttons & ~Btn(btElevate);
    q.Text = text;
    if (renamed)
        q.FileToRenameIfNeeded = *renamed;
    q.ReplacingFile = replacing;
    q.Title = title;
    TZMAnswer answer = FJob->Ask(q);
    answer.Code = AnswerWithinItsSet(answer.Code, q.Buttons);
    if (answer.Code == dmmrTryElevated && (q.Buttons & Btn(btElevate))) {
        FElevate = true;
        Stop();
        return dmmrCancel;
    }
    if (answer.Code == dmmrRename) {
        if (!renamed || answer.RenamedPath.isEmpty())
            return dmmrCancel;
        *renamed = Absolute(answer.RenamedPath);
    }
    return answer.Code;
}

int TtrdFileOperations::AskKey(TDlgType type, TBtnTypes buttons, const char *key, const QStringList &args,
                               QString *renamed, const QString &replacing)
{
    return Ask(type, buttons, FormatPercentS(ZMText(key), args), renamed, replacing);
}

bool TtrdFileOperations::Stopped() const { return FStopped || FJob->IsCancelled(); }

QString TtrdFileOperations::Absolute(const QString &path) const
{
    if (path.startsWith('/'))
        return QDir::cleanPath(path);
    return QDir::cleanPath(Join(FCurDir.isEmpty() ? ZMPosix::CurrentFolder() : FCurDir, path));
}

void TtrdFileOperations::NoteFailure(const QString &path, int error, const QString &shown)
{
    if (FFailures.isEmpty() || FFailureErrno == 0)
        FFailureErrno = error;
    FFailures.append(shown.isEmpty() ? path : shown);
    FSkippedPaths.append(path);
}

void TtrdFileOperations::NoteSkipped(const QString &path)
{
    FAnyUserSkip = true;
    FSkippedPaths.append(path);
}

void TtrdFileOperations::ItemDone(qint64 size)
{
    FJob->AddProcessed(qMax<qint64>(0, size - FItemBytes), 1);
    FItemBytes = 0;
}

TOperationStatus TtrdFileOperations::SkipItem(qint64 size)
{
    ItemDone(size);
    return osSkipped;
}

// --- The whole operation ----------------------------------------------------

TZMJobResult TtrdFileOperations::Run(TZMJob &job)
{
    FJob = &job;
    FUser = geteuid();
    FGroup = getegid();
    FCreationMask = CreationMask();
    FItems.clear();
    FGatheredFiles.clear();
    FStopped = false;
    job.SetTotals(0, 0);
    TFolderWalk walk;
    const TWalkScope walking(walk);
    if (UseCmdFile) {
        if (!LoadCommand()) {
            AskKey(dtError, ZMButtons::Ok, "ZMErrOperFailedRetry", {});
            return TZMJobResult::Error(ZMText("ZMErrOperFailedRetry"));
        }
        HoldWorkListFolders(walk);
        ProcessItems();
        if (OperationKind != okCopy)
            RemoveQueuedFolders();
        ApplyFolderAttributes();
        return MakeResult();
    }
    // An address and a virtual folder's parsing name ("::{GUID}", linked by
    // a shortcut) are kept as they are.
    for (const QString &p : ListPaths)
        FPaths.append(ZMGio::IsUri(p) || p.startsWith(QLatin1String("::{")) ? p : Absolute(p));
    NoteTrashedSources();
    const auto forgetEmptied = qScopeGuard([this] { ForgetEmptiedTrashItems(); });
    // The desktop's service knows the Trash only by its own locations.
    if ((UseSystemForFileOperations || UseSystemClipboard) && OperationKind != okCreateShortcut && FTrashed.isEmpty())
        return RunSystemRoute();
    if (OperationKind == okKill && ConfirmPermanentDeletion && !ConfirmKill())
        return FJob->IsCancelled() ? TZMJobResult::Cancelled() : TZMJobResult::Refused();

    if ((OperationKind == okCopy || OperationKind == okMove || OperationKind == okCreateShortcut) && !RestoreFromTrash) {
        QString refusal;
        if (!CheckDestination(refusal))
            return Stopped() ? TZMJobResult::Cancelled() : TZMJobResult::Error(refusal, TZMErrorCause::NotFound);
    }
    HoldRequestFolders(walk);
    if (OperationKind == okCreateShortcut) {
        job.SetTotals(FPaths.size(), FPaths.size());
        for (const QString &target : FPaths) {
            if (!job.CheckPoint())
                break;
            CreateOneShortcut(target);
        }
        return MakeResult();
    }
    if (!SrcAndDstPopulatedByCaller && (OperationKind == okMove || OperationKind == okRecycle))
        QuickPass();
    if (!Stopped() && !FPaths.isEmpty()) {
        Gather();
        if (!Stopped() && CheckFreeSpace())
            ProcessItems();
    }
    if (OperationKind == okMove || OperationKind == okRecycle || OperationKind == okKill)
        RemoveQueuedFolders();
    ApplyFolderAttributes();
    return MakeResult();
}

TZMJobResult TtrdFileOperations::MakeResult() const
{
    if (Stopped())
        return TZMJobResult::Cancelled();
    if (!FFailures.isEmpty()) {
        QStringList shown = FFailures.mid(0, 5);
        if (FFailures.size() > 5)
            shown << QStringLiteral("...");
        const TZMErrorCause cause = ErrorCauseOfErrno(FFailureErrno);
        return TZMJobResult::Error(shown.join('\n'), cause == TZMErrorCause::None ? TZMErrorCause::IO : cause);
    }
    if (FAnyUserSkip)
        return {TZMJobCode::Skipped, {}};
    return TZMJobResult::Done();
}

bool TtrdFileOperations::CheckDestination(QString &refusal)
{
    // The end report says what the user was told, not one reason for all.
    const auto refuse = [&](const char *key) {
        refusal = ZMText(key);
        AskKey(dtError, ZMButtons::Ok, key, {});
        return false;
    };
    if (DestPath.trimmed().isEmpty())
        return refuse("ZMErrDestPathNotSet");
    if (DestPath.startsWith(QLatin1String("::{")) || ZMGio::IsUri(DestPath))
        return refuse("ZMErrDestPathVirtual");
    FDest = Absolute(DestPath);
    if (QFileInfo(FDest).isDir())
        return true;
    if (AskKey(dtConfirmation, ZMButtons::OkCancel, "ZMOpsTrdConfirmCreateDstDir", {FDest}) == dmmrCancel) {
        Stop();
        return false;
    }
    if (MakePath(FDest))
        return true;
    return refuse("ZMErrDestPathCannotCreate");
}

void TtrdFileOperations::QuickPass()
{
    // While the chosen items are renamed or sent to the Trash, they are what
    // there is to do (an item sent to the Trash counts one), so the window
    // shows how many of them are done.
    const qint64 chosen = FPaths.size();
    FJob->SetTotals(OperationKind == okRecycle ? chosen : 0, chosen);
    const auto counted = qScopeGuard([this] { FJob->SetTotals(FVolTotal, FQuickItems + FPaths.size()); });
    for (int i = FPaths.size() - 1; i >= 0; --i) {
        if (!FJob->CheckPoint() || Stopped())
            return;
        const QString path = FPaths[i];
        FJob->SetCurrent(path, OperationKind == okRecycle ? ZMText("ZMOpsTrdRecycleBin") : DestinationOf(path));
        TOperationStatus status;
        if (OperationKind == okMove) {
            status = MoveOneItem(path, DestinationOf(path), true);
            if (status == osDone || status == osSkipped)
                FPaths.removeAt(i);
        } else {
            status = RecycleOneItem(path, true);
            if (status == osDone)
                FPaths.removeAt(i);
        }
    }
}

void TtrdFileOperations::AddEntry(QString src, QString dst, const TEntry &e, bool countsVolume)
{
    const bool bytes = OperationKind == okCopy || OperationKind == okMove;
    const qint64 size = e.IsFile() ? e.St.st_size : 0;
    FItems.append({std::move(src), std::move(dst), bytes ? size : 0, osPending});
    FGatheredFiles.push_back(e.IsFile());
    FVolTotal += bytes ? size : (countsVolume ? 1 : 0);
}

void TtrdFileOperations::Gather()
{
    const bool copying = OperationKind == okCopy || OperationKind == okMove;
    if (SrcAndDstPopulatedByCaller) {
        for (int i = 1; i < FPaths.size(); i += 2) {
            AddEntry(FPaths[i - 1], FPaths[i], Entry(FPaths[i - 1]), true);
        }
    } else {
        for (const QString &path : std::as_const(FPaths)) {
            if (Stopped())
                break;
            const QString dst = DestinationOf(path);
            const TEntry e = Entry(path);
            if (!e.IsDir()) {
                AddEntry(path, dst, e, true);
                continue;
            }
            // Also through a link or another name of the same folder.
            if (copying && !RestoreFromTrash && (IsInside(FDest, path) || IsFolderWithin(FDest, path))) {
                if (AskKey(dtError, ZMButtons::OkCancel, "ZMOpsTrdErrIntoItself", {path}) == dmmrCancel)
                    Stop();
                NoteFailure(path);
                continue;
            }
            if (!copying) {
                QList<QByteArray> names;
                if (ListNames(path, names) && !names.isEmpty()) {
                    TActionOnQuestion &policy = Policies.ActOnDirNotEmpty;
                    bool include = policy == aqConfirmOnce;
                    if (policy == aqConfirmAll) {
                        switch (AskKey(dtConfirmation, ZMButtons::YesNoCancelAll, "ZMOpsTrdDeleteNonEmptyDir", {path})) {
                        case dmmrYes: include = true; break;
                        case dmmrYesToAll: include = true; policy = aqConfirmOnce; break;
                        case dmmrNoToAll: policy = aqSilent; break;
                        case dmmrNo: break;
                        default: Stop(); break;
                        }
                    }
                    if (Stopped())
                        break;
                    if (!include) {
                        NoteSkipped(path);
                        continue;
                    }
                }
            }
            AddEntry(path, dst, e, false);
            GatherFolder(path, dst);
        }
    }
    FJob->SetTotals(FVolTotal, FItems.size() + FQuickItems);
}

void TtrdFileOperations::CountQuickItem(qint64 volume)
{
    FVolTotal += volume;
    ++FQuickItems;
}

void TtrdFileOperations::GatherFolder(const QString &srcFolder, const QString &dstFolder)
{
    // A deletion needs no size: what the folder tells of each name's kind is
    // enough to find the folders to go into, and each entry is looked at
    // again as it is deleted. A copy or a move counts the bytes.
    const bool byKind = OperationKind == okKill || OperationKind == okRecycle;
    // A copy or a move reads each entry's size through the folder it lists,
    // its names in one block.
    QList<QByteArray> names;
    QList<mode_t> kinds;
    TFolderListing listing;
    if (byKind)
        ListNames(srcFolder, names, &kinds);
    else
        ListFolder(srcFolder, listing);
    const qsizetype count = byKind ? names.size() : listing.Count();
    // Where each name starts in the path JoinListed makes of it.
    const qsizetype nameAt = srcFolder.size() + (srcFolder.endsWith(u'/') ? 0 : 1);
    for (qsizetype i = 0; i < count; ++i) {
        if (Stopped())
            return;
        QString src = JoinListed(srcFolder, byKind ? QByteArrayView(names[i]) : listing.Name(i));
        // An item deleted goes nowhere: it is its own destination.
        QString dst = byKind ? src : Join(dstFolder, QStringView(src).sliced(nameAt));
        const mode_t kind = byKind ? kinds.value(i) : 0;
        TEntry e;
        if (!byKind) {
            e = listing.Entries[i];
        } else if (kind != 0 && !S_ISDIR(kind)) {
            e.Exists = true;
            e.St.st_mode = kind;
        } else {
            e = Entry(src);
        }
        if (!e.IsDir()) {
            AddEntry(std::move(src), std::move(dst), e, true); // the list takes the paths over
            continue;
        }
        AddEntry(src, dst, e, false);
        GatherFolder(src, dst);
    }
    FJob->SetTotals(FVolTotal, FItems.size() + FQuickItems);
}

bool TtrdFileOperations::CheckFreeSpace()
{
    if ((OperationKind != okCopy && OperationKind != okMove) || FItems.size() < 2)
        return true;
    // A share's or a disc's free space is not the volume's own to judge by:
    // each file that does not fit is asked about as it is copied.
    if (const auto mount = MountOfPath(CurrentMounts(), FDest)) {
        const TDriveKind kind = DriveKindOf(*mount);
        if (kind == TDriveKind::Network || kind == TDriveKind::Optical)
            return true;
    }
    const auto space = ZMPosix::VolumeSpace(FDest);
    if (!space || space->AvailableToUser >= FVolTotal || space->AvailableToUser >= DataVolume())
        return true;
    if (Ask(dtDiskFull, ZMButtons::OkCancel, ZMText("ZMOpsTrdErrDiskFullHint")) != dmmrOK) {
        Stop();
        return false;
    }
    return true;
}

qint64 TtrdFileOperations::DataVolume() const
{
    qint64 total = 0;
    for (const TOperationItem &item : FItems) {
        const TEntry e = Entry(item.SrcItem);
        if (e.IsFile())
            total += qMin<qint64>(e.St.st_size, qint64(e.St.st_blocks) * 512);
    }
    return total;
}

void TtrdFileOperations::ProcessItems()
{
    const bool copying = OperationKind == okCopy || OperationKind == okMove;
    for (int i = 0; i < FItems.size(); ++i) {
        if (!FJob->CheckPoint() || Stopped())
            break;
        TOperationItem &item = FItems[i];
        if (item.OperationStatus == osErrorCancel) {
            Stop();
            break;
        }
        if (item.OperationStatus == osElevateDelSrc) {
            // The copy was complete before the hand-over: only the source goes.
            const TEntry e = Entry(item.SrcItem);
            if (e.IsDir()) {
                FDirsToDelete.append(item.SrcItem);
                continue;
            }
            item.OperationStatus = DeleteOneItem(item.SrcItem, true);
            if (item.OperationStatus == osErrorCancel) {
                MarkElevatedItem(i);
                Stop();
                break;
            }
            continue;
        }
        if (FReplay && item.OperationStatus == osDone && OperationKind != okCopy && Entry(item.SrcItem).IsDir())
            FDirsToDelete.append(item.SrcItem); // a folder emptied by the first process
        if (item.OperationStatus != osPending && item.OperationStatus != osElevate)
            continue;
        FMoveCopied = false;
        // Counted as done right after (ItemDone), which tells the window.
        FJob->NameCurrent(item.SrcItem,
                          OperationKind == okRecycle ? ZMText("ZMOpsTrdRecycleBin")
                          : OperationKind == okKill  ? QString()
                                                     : item.DstItem,
                          item.Size);
        FItemBytes = 0;
        // A file when the list was gathered: the copy or move looks at the
        // entry itself as it opens or renames it.
        const bool gatheredFile = copying && size_t(i) < FGatheredFiles.size() && FGatheredFiles[size_t(i)];
        const TEntry e = gatheredFile ? TEntry{} : Entry(item.SrcItem);
        if (e.IsDir()) {
            FJob->AddProcessed(0, 1);
            if (copying) {
                QString created;
                const int answer = CreateDstFolder(item.DstItem, created);
                if (answer == dmmrCancel) {
                    MarkElevatedItem(i);
                    Stop();
                    break;
                }
                if (answer == dmmrIgnore) {
                    item.OperationStatus = osSkipped;
                    NoteFailure(item.SrcItem);
                    continue;
                }
                if (created != item.DstItem)
                    UpdateDstPathsAfterRename(i, item.DstItem, created);
                FCreatedFolders.append({item.SrcItem, item.DstItem});
                item.OperationStatus = osDone;
            }
            if (OperationKind != okCopy)
                FDirsToDelete.append(item.SrcItem);
            continue;
        }
        TOperationStatus status = osPending;
        if (e.IsLink() && ListedAsFolder(i))
            status = LeaveTurnedLink(item.SrcItem);
        else switch (OperationKind) {
        case okCopy:
            status = CopyOneFile(item.SrcItem, item.DstItem, gatheredFile ? nullptr : &e, gatheredFile, true);
            break;
        case okMove: status = MoveOneItem(item.SrcItem, item.DstItem, false); break;
        case okKill: status = DeleteOneItem(item.SrcItem, true, &e); break;
        case okRecycle: status = RecycleOneItem(item.SrcItem, false); break;
        default: break;
        }
        item.OperationStatus = status;
        if (status == osErrorCancel) {
            MarkElevatedItem(i);
            Stop();
            break;
        }
        if (status == osSkipped && !FSkippedPaths.contains(item.SrcItem))
            NoteSkipped(item.SrcItem);
    }
}

void TtrdFileOperations::UpdateDstPathsAfterRename(int from, const QString &oldPath, const QString &newPath)
{
    const QString oldPrefix = oldPath + '/';
    for (int j = from; j < FItems.size(); ++j) {
        QString &dst = FItems[j].DstItem;
        if (dst == oldPath)
            dst = newPath;
        else if (dst.startsWith(oldPrefix))
            dst = newPath + '/' + dst.mid(oldPrefix.size());
    }
}

void TtrdFileOperations::RemoveQueuedFolders()
{
    for (int i = FDirsToDelete.size() - 1; i >= 0; --i) {
        if (Stopped())
            return;
        const QString folder = FDirsToDelete[i];
        // Whatever the user left alone inside stays, and so does its folder.
        const bool keepsSkipped = std::any_of(FSkippedPaths.cbegin(), FSkippedPaths.cend(),
                                              [&](const QString &p) { return IsInside(p, folder); });
        if (keepsSkipped)
            continue;
        TOperationStatus status;
        if (OperationKind == okRecycle) {
            QList<QByteArray> names;
            if (!ListNames(folder, names) || !names.isEmpty())
                continue; // something appeared meanwhile: never trash it unseen
            status = RecycleOneItem(folder, false);
        } else {
            status = DeleteOneItem(folder, false);
        }
        if (status == osErrorCancel)
            Stop();
    }
}

void TtrdFileOperations::ApplyFolderAttributes()
{
    // Deepest first, after their content, so their times stay the source's.
    for (int i = FCreatedFolders.size() - 1; i >= 0; --i) {
        const TEntry e = Entry(FCreatedFolders[i].first);
        if (e.Exists)
            CopyMetaToPath(FCreatedFolders[i].first, e.St, FCreatedFolders[i].second);
    }
}

// --- Folders ----------------------------------------------------------------

int TtrdFileOperations::CreateDstFolder(const QString &path, QString &created)
{
    QString target = path;
    bool renamed = false;
    for (;;) {
        // In a folder this copy made, the name is free unless another process
        // took it meanwhile: the folder is made in one call, without a look
        // at it or at each folder above it first. A failure goes the long way.
        const bool made = IsFreshFolder(ParentView(target)) && MakeDir(target, 0777);
        const TEntry e = made ? TEntry{} : Entry(target);
        if (made || e.IsDir() || (!e.Exists && MakePath(target))) {
            if (!e.Exists) {
                FFreshFolders.insert(target);
                FFreshAsked = QString();
            }
            created = target;
            return renamed ? dmmrRename : dmmrOK;
        }
        if (e.Exists) {
            // A file of that name: the folder needs another name.
            QString chosen = target;
            const int answer = AskKey(dtError, ZMButtons::CancelRename, "ZMOpsTrdErrCreateDirCollision", {target}, &chosen);
            if (answer == dmmrCancel)
                return dmmrCancel;
            if (answer != dmmrRename)
                return dmmrIgnore;
            target = chosen;
            renamed = true;
            continue;
        }
        const int answer = AskKey(dtError, ZMButtons::CancelElevate, "ZMOpsTrdErrCreateDir", {target});
        return answer == dmmrCancel ? dmmrCancel : dmmrIgnore;
    }
}

bool TtrdFileOperations::IsFreshFolder(QStringView folder)
{
    // Files come folder after folder: mostly the last folder is asked about again.
    if (FFreshAsked.isNull() || !ZMSamePath(folder, FFreshAsked)) {
        FFreshAsked = folder.toString();
        FFreshAnswer = FFreshFolders.contains(FFreshAsked);
    }
    return FFreshAnswer;
}

int TtrdFileOperations::EnsureParentFolder(QString &dst)
{
    const QStringView parent = ParentView(dst);
    if (IsFreshFolder(parent) || IsFolder(parent.toString()))
        return dmmrOK;
    QString created;
    const int answer = CreateDstFolder(parent.toString(), created);
    if (answer == dmmrRename)
        dst = Join(created, NameOf(dst));
    return answer;
}

// --- Attribute questions and locks -------------------------------------------

bool TtrdFileOperations::ConfirmReadOnlySystemHidden(const QString &path, const QString &title,
                                                     const struct stat *known)
{
    struct TCheck
    {
        bool ReadOnly; // else: hidden
        TActionOnQuestion *Policy;
        const char *Key;
    };
    const TCheck checks[] = {
        {true, &Policies.ActOnReadOnly, "ZMOpsTrdConfirmReadOnly"},
        {false, &Policies.ActOnSystemHidden, "ZMOpsTrdConfirmSystemHidden"},
    };
    const qsizetype nameAt = path.lastIndexOf('/') + 1;
    for (const TCheck &c : checks) {
        // Looked at only while the answer is not "Yes to all".
        if (*c.Policy == aqConfirmOnce)
            continue;
        const bool applies = c.ReadOnly ? !IsWritable(path, known) : nameAt < path.size() && path.at(nameAt) == u'.';
        if (!applies)
            continue;
        if (*c.Policy == aqSilent)
            return false;
        switch (Ask(dtConfirmation, ZMButtons::YesNoCancelAll, FormatPercentS(ZMText(c.Key), {path}), nullptr, {}, title)) {
        case dmmrYes: break;
        case dmmrYesToAll: *c.Policy = aqConfirmOnce; break;
        case dmmrNoToAll: *c.Policy = aqSilent; return false;
        case dmmrNo: return false;
        default: Stop(); return false;
        }
    }
    return true;
}

TtrdFileOperations::TLockOutcome TtrdFileOperations::CheckLockedFile(const QString &path)
{
    bool wasLocked = false;
    for (;;) {
        if (ProcessesHoldingFile(path).isEmpty())
            return wasLocked ? TLockOutcome::TryAgain : TLockOutcome::NotLocked;
        wasLocked = true;
        int answer = dmmrIgnore;
        if (Policies.ActOnLockedFile == aqConfirmAll)
            answer = Ask(dtLockedFile, Btn(btCancel) | Btn(btRetry) | Btn(btIgnore) | Btn(btIgnoreAll), path);
        switch (answer) {
        case dmmrRetry: continue;
        case dmmrOK: return TLockOutcome::TryAgain;
        case dmmrIgnoreAll: Policies.ActOnLockedFile = aqConfirmOnce; [[fallthrough]];
        case dmmrIgnore: NoteSkipped(path); return TLockOutcome::Skip;
        default: return TLockOutcome::Cancel;
        }
    }
}

// --- One file ---------------------------------------------------------------

bool TtrdFileOperations::ResolveCollision(const QString &src, const struct stat &srcSt, QString &dst,
                                          bool &overwrite, TOperationStatus &status)
{
    for (;;) {
        overwrite = false;
        const TEntry de = Entry(dst);
        if (!de.Exists)
            return true;
        if (de.St.st_dev == srcSt.st_dev && de.St.st_ino == srcSt.st_ino) {
            const int answer = AskKey(dtError, ZMButtons::CancelIgnoreRename, "ZMOpsTrdErrSameFile", {dst}, &dst);
            if (answer == dmmrRename)
                continue;
            status = answer == dmmrIgnore ? SkipItem(srcSt.st_size) : osErrorCancel;
            if (answer == dmmrIgnore)
                NoteFailure(src);
            return false;
        }
        if (de.IsDir()) {
            const int answer = AskKey(dtError, ZMButtons::IgnoreRename, "ZMOpsTrdErrCreateFileCollision", {dst}, &dst);
            if (answer == dmmrRename)
                continue;
            NoteFailure(src, EEXIST);
            status = SkipItem(srcSt.st_size);
            return false;
        }
        TActionOnQuestion &policy = Policies.ActOnExistingDestination;
        int answer = policy == aqSilent ? dmmrNo : policy == aqConfirmOnce ? dmmrYes : dmmrNone;
        if (answer == dmmrNone)
            answer = AskKey(dtConfirmation, ZMButtons::YesNoCancelAllRename, "ZMOpsTrdErrCreateCollision", {dst}, &dst,
                            src);
        switch (answer) {
        case dmmrRename: continue; // the new name is asked about again when it exists
        case dmmrYesToAll: policy = aqConfirmOnce; [[fallthrough]];
        case dmmrYes: overwrite = true; return true;
        case dmmrNoToAll: policy = aqSilent; [[fallthrough]];
        case dmmrNo:
            NoteSkipped(src);
            status = SkipItem(srcSt.st_size);
            return false;
        default: status = osErrorCancel; return false;
        }
    }
}

TOperationStatus TtrdFileOperations::CopyOneFile(const QString &src, QString dst, const TEntry *known,
                                                 bool likelyFile, bool shown, struct stat *copiedFrom)
{
    const QString asked = dst;
    TEntry se;
    TFd opened;
    int openFailure = 0; // why a file that is still one could not be opened
    if (known) {
        se = *known;
    } else if (likelyFile && (opened.Fd = OpenRegularFile(src, se.St)) >= 0) {
        se.Exists = true; // opened at once, its entry read from the open file
    } else {
        const int code = errno;
        se = Entry(src);
        if (likelyFile && se.IsFile())
            openFailure = code;
    }
    if (copiedFrom)
        *copiedFrom = se.St;
    for (int attempt = 0; attempt < 3; ++attempt) {
        bool overwrite = false;
        TOperationStatus status = osPending;
        // Asked once for the file: its folder is looked at again only when
        // a question gave it another name.
        bool fresh = IsFreshFolder(ParentView(dst));
        if (se.Exists && (attempt > 0 || !fresh)) {
            if (!ResolveCollision(src, se.St, dst, overwrite, status))
                return status;
            fresh = IsFreshFolder(ParentView(dst)); // a new name may be in another folder
        }

        if (se.IsLink()) {
            status = CopyLink(src, se.St, dst, overwrite);
        } else if (se.Exists && IsSpecialNode(se.St)) {
            status = CopyNode(src, se.St, dst, overwrite);
        } else if ((status = LinkToEarlierCopy(se.St, dst, overwrite)) == osPending) {
            const bool wasOpen = opened.Fd >= 0;
            int fd = wasOpen ? opened.Release() : -1;
            if (!wasOpen && se.IsFile()) {
                if (openFailure != 0)
                    errno = std::exchange(openFailure, 0);
                else
                    fd = OpenRead(src);
            }
            int readError = fd < 0 ? (se.Exists ? errno : ENOENT) : 0;
            if (fd < 0 && se.IsFile() && IsLockError(errno)) {
                for (;;) {
                    const TLockOutcome lock = CheckLockedFile(src);
                    if (lock == TLockOutcome::Cancel)
                        return osErrorCancel;
                    if (lock == TLockOutcome::Skip)
                        return SkipItem(se.St.st_size);
                    if (lock == TLockOutcome::NotLocked || (fd = OpenRead(src)) >= 0)
                        break;
                    readError = errno;
                }
            }
            if (fd < 0) {
                // A missing source, a special file or one we may not read.
                // A folder of the copy swapped for a link is named as such.
                const bool turned = TurnedIntoLink(src);
                TActionOnQuestion &policy = Policies.ActOnCannotReadFile;
                int answer = policy == aqConfirmAll
                                 ? AskKey(dtError, ZMButtons::CancelIgnoreAllElevate,
                                          turned ? "ZMOpsTrdErrTurnedIntoLink" : "ZMOpsTrdErrCantRead", {src})
                                 : dmmrIgnore;
                if (answer == dmmrIgnoreAll)
                    policy = aqConfirmOnce;
                if (answer != dmmrIgnore && answer != dmmrIgnoreAll)
                    return osErrorCancel;
                NoteFailure(src, turned                          ? ELOOP
                                 : !se.Exists || se.IsFile() ? readError
                                                             : EINVAL); // a special file cannot be copied
                return SkipItem(se.Exists ? se.St.st_size : 0);
            }
            TFd source(fd);
            struct stat st = se.St;
            if (!wasOpen)
                fstat(fd, &st);
            if (copiedFrom)
                *copiedFrom = st; // what the copy reads: the file as it is open now
            // Still the name asked for while dst shares its text (no question renamed it).
            if (!shown || (dst.constData() != asked.constData() && dst != asked))
                FJob->SetCurrent(src, dst);
            FJob->SetCurrentSize(st.st_size);
            const int folder = fresh ? dmmrOK : EnsureParentFolder(dst);
            if (folder == dmmrCancel)
                return osErrorCancel;
            if (folder == dmmrIgnore) {
                NoteFailure(src);
                return SkipItem(st.st_size);
            }
            // A fresh folder was not asked about again, so dst is still in it.
            status = CopyData(fd, st, src, dst, overwrite, fresh);
            if (status == osDone)
                RememberCopy(st, dst);
        }
        if (status != osRetryItem)
            return status;
        // The destination name was taken while we copied: ask again.
    }
    NoteFailure(src);
    return SkipItem(se.St.st_size);
}

TOperationStatus TtrdFileOperations::CopyData(int srcFd, const struct stat &srcSt, const QString &src,
                                              const QString &dst, bool overwrite, bool inFreshFolder)
{
    const QStringView folder = ParentView(dst);
    if (!inFreshFolder)
        RemoveDeadTemporaries(folder);
    constexpr int KAttempts = 3;
    for (int attempt = 1;; ++attempt) {
        bool lost = false;
        const TOperationStatus status =
            CopyThroughTemporary(srcFd, srcSt, src, dst, folder, overwrite, attempt == KAttempts, lost);
        if (!lost || !SeekTo(srcFd, 0))
            return status;
    }
}

TOperationStatus TtrdFileOperations::CopyThroughTemporary(int srcFd, const struct stat &srcSt, const QString &src,
                                                          const QString &dst, QStringView dstFolder, bool overwrite,
                                                          bool lastAttempt, bool &lost)
{
    QString temp;
    bool unnamed = false;
    // A new name gets the file straight from its unnamed state; a file that
    // replaces another goes through a temporary name and a rename.
    const bool direct = !overwrite;
    // A file without a name is made with its final mode where it keeps it:
    // setting the mode again would change nothing.
    bool modeKept = false;
    const bool owned = CreatedWithOwnerOf(srcSt, dstFolder, &modeKept);
    TPathAt placeAt;
    TFd target(CreateLockedTemporary(dst, temp, unnamed, direct, modeKept ? srcSt.st_mode & 0777 : 0600, placeAt));
    const qint64 size = srcSt.st_size;
    bool tempExists = target.Fd >= 0 && !unnamed;
    auto discard = [&] {
        Close(target.Release());
        if (tempExists)
            RemoveQuietly(temp);
        tempExists = false;
    };
    // An error question; Yes skips the item, anything else stops.
    auto fail = [&](const char *key, const QString &path, int code) -> TOperationStatus {
        discard();
        // The reason goes with the text: a full disk says so.
        QStringList args(path);
        if (qstrcmp(key, "ZMOpsTrdErrCreateFile") == 0)
            args.append(ErrorReasonText(code));
        else if (qstrcmp(key, "ZMOpsTrdErrFileWrite") == 0)
            args[0] += QStringLiteral("\r\n") + ErrorReasonText(code);
        if (Stopped() || AskKey(dtError, ZMButtons::YesCancelElevate, key, args) != dmmrYes)
            return osErrorCancel;
        NoteFailure(src, code);
        return SkipItem(size);
    };
    // The destination's name was taken while we copied: the bytes counted
    // for this file are given back, and the caller asks again.
    auto nameTaken = [&] {
        discard();
        FJob->AddProcessed(-FItemBytes, 0);
        FItemBytes = 0;
        return osRetryItem;
    };
    if (target.Fd < 0)
        return fail("ZMOpsTrdErrCreateFile", dst, errno);

    qint64 end = size;
    qint64 written = 0; // where the last data written ends
    bool reserved = false;
    if (TryClone(srcFd, srcSt, target.Fd, temp)) {
        written = size; // counted with the item when it is placed (ItemDone)
    } else {
        // Only the data is copied and reserved: holes stay holes, as cp -a keeps them.
        // The list is the operation's, kept from file to file.
        QList<TDataRange> &ranges = FRanges;
        DataRanges(srcFd, srcSt, ranges);
        if (size == 0) {
            ranges.clear();
            ranges.append({0, 0}); // a pseudo-file tells its length only by being read
        }
        reserved = size >= KReserveFrom;
        if (reserved && !AllocateRanges(target.Fd, ranges, temp)) {
            const int code = errno;
            if (!IsNoSpace(code))
                return fail("ZMOpsTrdErrCreateFile", dst, code);
            TActionOnQuestion &policy = Policies.ActOnNoDiskSpace;
            int answer = policy == aqSilent ? dmmrIgnore : policy == aqConfirmOnce ? dmmrYes : dmmrNone;
            if (answer == dmmrNone)
                answer = AskKey(dtConfirmation, ZMButtons::YesCancelIgnoreAll, "ZMOpsTrdErrDiskFullBestEffort",
                                {dst, ErrorText(code)});
            switch (answer) {
            case dmmrYesToAll: policy = aqConfirmOnce; break;
            case dmmrYes: break;
            case dmmrIgnoreAll: policy = aqSilent; [[fallthrough]];
            case dmmrIgnore:
                discard();
                NoteFailure(src);
                return SkipItem(size);
            default: discard(); return osErrorCancel;
            }
        }
        switch (CopyRanges(srcFd, target.Fd, temp, ranges, size, end, written)) {
        case TRangeCopy::Done: break;
        case TRangeCopy::Cancelled: discard(); return osErrorCancel;
        case TRangeCopy::ReadFailed: return fail("ZMOpsTrdErrFileRead", src, errno);
        case TRangeCopy::WriteFailed: return fail("ZMOpsTrdErrFileWrite", dst, errno);
        }
    }
    // Sets the length a trailing hole leaves, and undoes a reservation that
    // went beyond what was copied (the source shrank).
    if (((reserved && end != size) || written != end) && !Truncate(target.Fd, end))
        return fail("ZMOpsTrdErrFileWrite", dst, errno);
    if (!CopyMetaToFd(srcSt, srcFd, target.Fd, temp, owned, unnamed && modeKept))
        return fail("ZMOpsTrdErrFileWrite", dst, errno);
    // A replaced file must not turn empty after a crash: its data first.
    if (overwrite && !Sync(target.Fd))
        return fail("ZMOpsTrdErrFileWrite", dst, errno);
    // Whole: it takes its final name now, which must still be free (a name
    // taken meanwhile is asked about again, as the rename below does).
    if (unnamed && direct) {
        if (!FJob->CheckPoint()) {
            discard();
            return osErrorCancel;
        }
        if (!PlaceUnnamed(target.Fd, dst, &placeAt)) {
            const int code = errno;
            return code == EEXIST ? nameTaken() : fail("ZMOpsTrdErrFileWrite", dst, code);
        }
        if (!Close(target.Release())) {
            // A late write error: the name just given goes again, unless
            // the entry there is no longer the one made here.
            const int code = errno;
            const TEntry placed = Entry(dst);
            if (placed.IsFile() && placed.St.st_size == end && placed.St.st_mtim.tv_sec == srcSt.st_mtim.tv_sec
                && placed.St.st_mtim.tv_nsec == srcSt.st_mtim.tv_nsec)
                RemoveQuietly(dst);
            return fail("ZMOpsTrdErrFileWrite", dst, code);
        }
        ItemDone(size);
        return osDone;
    }
    // Named only now that it is whole, and still locked: from here on it is
    // put in place as a named temporary is.
    if (unnamed) {
        if (!NameTemporary(target.Fd, dst, temp))
            return fail("ZMOpsTrdErrFileWrite", dst, errno);
        tempExists = true;
    }
    if (!Close(target.Release()))
        return fail("ZMOpsTrdErrFileWrite", dst, errno);
    if (!FJob->CheckPoint()) {
        discard();
        return osErrorCancel;
    }
    if (!Rename(temp, dst, !overwrite)) {
        const int code = errno;
        // Gone: a sweep of another copy into this folder took the temporary
        // between its creation and its lock, or after it was closed. The
        // name is no longer ours to remove.
        lost = code == ENOENT && !lastAttempt;
        if (lost)
            tempExists = false;
        if (lost || (code == EEXIST && !overwrite))
            return nameTaken();
        return fail("ZMOpsTrdErrFileWrite", dst, code);
    }
    ItemDone(size);
    return osDone;
}

bool TtrdFileOperations::CreatedWithOwnerOf(const struct stat &srcSt, QStringView folder, bool *modeToo)
{
    if (modeToo)
        *modeToo = false;
    // Set-id bits go the long way, which drops them where the owner cannot be kept.
    if (srcSt.st_uid != FUser || srcSt.st_gid != FGroup || (srcSt.st_mode & (S_ISUID | S_ISGID)))
        return false;
    // A new file takes our group, or the folder's where the folder hands its
    // group down: when that is ours too, it is ours either way.
    if (FGroupAsked.isNull() || !ZMSamePath(folder, FGroupAsked)) {
        FGroupAsked = folder.toString();
        auto it = FFolderFacts.constFind(FGroupAsked);
        if (it == FFolderFacts.cend()) {
            const TEntry e = Entry(FGroupAsked);
            TFolderFacts facts;
            if (e.IsDir()) {
                facts.Group = e.St.st_gid;
                facts.Acl = HandsDownAcl(FGroupAsked);
            }
            it = FFolderFacts.insert(FGroupAsked, facts);
        }
        FGroupAnswer = *it;
    }
    if (FGroupAnswer.Group != FGroup)
        return false;
    if (modeToo)
        *modeToo = !FGroupAnswer.Acl && (srcSt.st_mode & (07000 | FCreationMask)) == 0;
    return true;
}

bool TtrdFileOperations::TryClone(int srcFd, const struct stat &srcSt, int dstFd, const QString &temp)
{
    if (FCloneRefused.contains(quint64(srcSt.st_dev)))
        return false;
    if (Clone(srcFd, dstFd, temp))
        return true;
    if (errno == EOPNOTSUPP || errno == EINVAL || errno == EXDEV || errno == ENOTTY || errno == ENOSYS)
        FCloneRefused.insert(quint64(srcSt.st_dev)); // the pair of file systems cannot: ask no more
    return false;
}

TtrdFileOperations::TRangeCopy TtrdFileOperations::CopyRanges(int srcFd, int dstFd, const QString &temp,
                                                              const QList<TDataRange> &ranges, qint64 size, qint64 &end,
                                                              qint64 &written)
{
    end = size;
    written = 0;
    bool useRange = true, anyCopied = false;
    std::vector<char> buffer;
    for (qsizetype i = 0; i < ranges.size(); ++i) {
        qint64 at = ranges[i].Offset;
        // The file is copied as long as it was when opened, as its times
        // are: reading on to find its end would cost a call per file. Only
        // a file that tells no length (a pseudo-file) is read to its end.
        const qint64 stop = size == 0 ? std::numeric_limits<qint64>::max() : at + ranges[i].Length;
        // Both files are still at their start for a first range there.
        if ((i > 0 || at != 0) && !SeekBoth(srcFd, dstFd, at))
            return TRangeCopy::ReadFailed;
        while (at < stop) {
            if (!FJob->CheckPoint())
                return TRangeCopy::Cancelled;
            const size_t want = size_t(qMin<qint64>(stop - at, qint64(KCopyChunk)));
            ssize_t n = -1;
            if (useRange) {
                n = CopyRange(srcFd, dstFd, want, temp);
                if (n < 0 && !anyCopied && (errno == EXDEV || errno == EINVAL || errno == ENOSYS
                                            || errno == EOPNOTSUPP || errno == EBADF)) {
                    useRange = false; // this pair of file systems needs the plain loop
                    continue;
                }
                if (n < 0)
                    return TRangeCopy::WriteFailed;
            } else {
                if (buffer.empty())
                    buffer.resize(KBufferSize);
                n = Read(srcFd, buffer.data(), qMin(want, buffer.size()));
                if (n < 0)
                    return TRangeCopy::ReadFailed;
                if (n > 0 && !WriteAll(dstFd, buffer.data(), size_t(n)))
                    return TRangeCopy::WriteFailed;
            }
            if (n == 0) { // the source ends here, shorter than it was
                end = at;
                return TRangeCopy::Done;
            }
            at += n;
            written = at;
            anyCopied = true;
            // The step that ends the file is counted with the item
            // (ItemDone): a small file reads the progress clock once.
            if (at < stop || i + 1 < ranges.size()) {
                FItemBytes += n;
                FJob->AddProcessed(n, 0);
            }
        }
    }
    return TRangeCopy::Done;
}

TOperationStatus TtrdFileOperations::PlaceEntry(const QString &dst, bool overwrite,
                                                const std::function<bool(const QString &)> &make)
{
    const QString temp = TemporaryName(dst);
    if (!make(temp))
        return osPending;
    if (!Rename(temp, dst, !overwrite)) {
        const int code = errno;
        RemoveQuietly(temp);
        errno = code;
        return code == EEXIST && !overwrite ? osRetryItem : osPending;
    }
    // A rename onto another name of the same file leaves both names.
    if (Entry(temp).Exists)
        RemoveQuietly(temp);
    return osDone;
}

TOperationStatus TtrdFileOperations::CopyWithoutData(const QString &src, QString dst, bool overwrite,
                                                     const std::function<bool(const QString &)> &make)
{
    const int folder = EnsureParentFolder(dst);
    if (folder == dmmrCancel)
        return osErrorCancel;
    const TOperationStatus status = folder == dmmrIgnore ? osPending : PlaceEntry(dst, overwrite, make);
    if (status == osDone)
        ItemDone(0);
    if (status != osPending)
        return status;
    const int code = errno;
    if (Stopped() || AskKey(dtError, ZMButtons::YesCancelElevate, "ZMOpsTrdErrCreateFile",
                            {dst, ErrorText(code)}) != dmmrYes)
        return osErrorCancel;
    NoteFailure(src, code);
    return SkipItem(0);
}

TOperationStatus TtrdFileOperations::CopyLink(const QString &src, const struct stat &srcSt, const QString &dst,
                                              bool overwrite)
{
    return CopyWithoutData(src, dst, overwrite, [&](const QString &temp) {
        const QByteArray target = ReadLink(src);
        if (target.isEmpty() || !SymLink(target, temp))
            return false;
        CopyMetaToPath(src, srcSt, temp);
        return true;
    });
}

TOperationStatus TtrdFileOperations::CopyNode(const QString &src, const struct stat &srcSt, const QString &dst,
                                              bool overwrite)
{
    return CopyWithoutData(src, dst, overwrite, [&](const QString &temp) {
        if (!MakeNode(temp, srcSt))
            return false;
        CopyMetaToPath(src, srcSt, temp);
        return true;
    });
}

void TtrdFileOperations::RememberCopy(const struct stat &srcSt, const QString &dst)
{
    if (!S_ISREG(srcSt.st_mode) || srcSt.st_nlink < 2)
        return;
    const TEntry copy = Entry(dst);
    if (copy.IsFile())
        FCopiedFiles.insert(FileKey(srcSt), {srcSt, dst, copy.St});
}

TOperationStatus TtrdFileOperations::LinkToEarlierCopy(const struct stat &srcSt, const QString &dst, bool overwrite)
{
    // Looked up whatever the source's link count is now: a move has already
    // removed the names it moved.
    const auto it = FCopiedFiles.constFind(FileKey(srcSt));
    if (it == FCopiedFiles.cend())
        return osPending;
    // The same file still (an inode number may be reused once freed), and
    // its copy still the one we made.
    const TEntry copy = Entry(it->Copy);
    if (srcSt.st_size != it->Source.st_size || srcSt.st_mtim.tv_sec != it->Source.st_mtim.tv_sec
        || srcSt.st_mtim.tv_nsec != it->Source.st_mtim.tv_nsec || !copy.IsFile() || !SameFile(copy.St, it->CopySt))
        return osPending;
    const QString earlier = it->Copy;
    // Where no second name can be made (another file system, a link limit),
    // the file is copied like any other.
    const TOperationStatus status = PlaceEntry(dst, overwrite, [&](const QString &temp) { return HardLink(earlier, temp); });
    if (status == osDone)
        ItemDone(srcSt.st_size);
    return status;
}

void TtrdFileOperations::RemoveDeadTemporaries(QStringView folderView)
{
    if (IsFreshFolder(folderView) || (!FSweptLast.isNull() && ZMSamePath(folderView, FSweptLast)))
        return;
    const QString folder = folderView.toString();
    FSweptLast = folder;
    if (FSweptFolders.contains(folder))
        return;
    FSweptFolders.insert(folder);
    QList<QByteArray> names;
    if (!ListNames(folder, names))
        return;
    for (const QByteArray &name : std::as_const(names))
        if (IsTemporaryName(name))
            RemoveUnlockedFile(Join(folder, ZMPathFromBytes(name)));
}

// --- Move, recycle, delete ------------------------------------------------------

TOperationStatus TtrdFileOperations::MoveOneItem(const QString &src, QString dst, bool quick)
{
    const TEntry se = Entry(src);
    const qint64 size = se.IsFile() ? se.St.st_size : 0;
    if (!se.Exists)
        return quick ? osPending : SkipItem(0);
    if (!quick) {
        // The source goes once the item is moved: the questions say so.
        const bool go = ConfirmReadOnlySystemHidden(src, ZMText("ZMOpsTrdDeleteSrcFile"));
        if (Stopped())
            return osErrorCancel;
        if (!go) {
            NoteSkipped(src);
            return SkipItem(size);
        }
    }
    if (se.IsDir() && IsInside(dst, src))
        return osPending; // refused with its question while gathering
    for (;;) {
        if (Rename(src, dst, true)) {
            if (quick)
                CountQuickItem(size);
            ItemDone(size);
            return osDone;
        }
        const int code = errno;
        if (code == EXDEV)
            break;
        if (quick)
            return osPending; // collisions and failures are handled item by item
        if (IsLockError(code)) {
            const TLockOutcome lock = CheckLockedFile(src);
            if (lock == TLockOutcome::Cancel)
                return osErrorCancel;
            if (lock == TLockOutcome::Skip)
                return SkipItem(size);
            if (lock == TLockOutcome::TryAgain)
                continue;
        }
        if (code != EEXIST)
            break; // let the copy route report the failure in its own words
        bool overwrite = false;
        TOperationStatus status = osPending;
        const QString before = dst;
        if (!ResolveCollision(src, se.St, dst, overwrite, status))
            return status;
        if (overwrite) {
            if (Rename(src, dst, false)) {
                ItemDone(size);
                return osDone;
            }
            if (errno != EXDEV)
                break;
        }
        if (dst != before && EnsureParentFolder(dst) == dmmrCancel)
            return osErrorCancel;
    }
    if (quick || se.IsDir())
        return osPending; // folders are created and queued by the main loop
    struct stat copiedFrom{};
    const TOperationStatus copied = CopyOneFile(src, dst, nullptr, false, false, &copiedFrom);
    if (copied != osDone || Stopped())
        return copied;
    // Written to meanwhile (a log, a download still running): the copy holds
    // the file as it was, and deleting the source would lose what came after.
    if (!Unchanged(copiedFrom, Entry(src)))
        return KeepChangedSource(src);
    FMoveCopied = true;
    const TOperationStatus removed = DeleteOneItem(src, false);
    if (removed == osSkipped)
        NoteFailure(src);
    return removed == osErrorCancel ? osErrorCancel : removed == osSkipped ? osSkipped : osDone;
}

TOperationStatus TtrdFileOperations::KeepChangedSource(const QString &src)
{
    TActionOnQuestion &policy = Policies.ActOnCannotDelete;
    const int answer = policy == aqConfirmAll
                           ? AskKey(dtError, ZMButtons::CancelIgnoreAll, "ZMOpsTrdErrSourceChanged", {src})
                           : dmmrIgnore;
    if (answer == dmmrIgnoreAll)
        policy = aqConfirmOnce;
    NoteFailure(src, EBUSY, FormatPercentS(ZMText("ZMOpsTrdSourceChangedKept"), {src}));
    return answer == dmmrIgnore || answer == dmmrIgnoreAll ? osSkipped : osErrorCancel;
}

TOperationStatus TtrdFileOperations::RecycleOneItem(const QString &path, bool quick)
{
    const TEntry e = Entry(path);
    const bool counted = !e.IsDir() || quick;
    if (!e.Exists)
        return quick ? osPending : SkipItem(counted ? 1 : 0);
    // A volume without a usable Trash: the user may delete for good instead.
    if (!quick && IsVolumeNukeOnDelete(ParentOf(path)))
        return ConfirmNukeOnDelete(path) ? DeleteOneItem(path, counted) : osErrorCancel;
    if (!quick) {
        const bool go = ConfirmReadOnlySystemHidden(path);
        if (Stopped())
            return osErrorCancel;
        if (!go) {
            NoteSkipped(path);
            return counted ? SkipItem(1) : osSkipped;
        }
    }
    for (;;) {
        int code = 0;
        bool ok = false;
        if (InjectedFailure(TFsOp::Trash, path))
            code = errno;
        else
            ok = MoveToTrash(path, nullptr, &code);
        if (ok) {
            if (quick)
                CountQuickItem(1);
            if (counted)
                ItemDone(1);
            return osDone;
        }
        if (quick)
            return osPending;
        // No Trash reachable from this volume (another device, none we may make).
        if (ErrorCauseOfErrno(code) == TZMErrorCause::NotSupported) {
            if (!ConfirmNukeOnDelete(path))
                return osErrorCancel;
            const TOperationStatus status = DeleteOneItem(path, false);
            if (status == osDone && counted)
                ItemDone(1);
            return status == osSkipped && counted ? SkipItem(1) : status;
        }
        if (IsLockError(code)) {
            const TLockOutcome lock = CheckLockedFile(path);
            if (lock == TLockOutcome::Cancel)
                return osErrorCancel;
            if (lock == TLockOutcome::TryAgain)
                continue;
            if (lock == TLockOutcome::Skip)
                return counted ? SkipItem(1) : osSkipped;
        }
        // Going on leaves the item where it is: it is skipped, not done.
        if (AskKey(dtError, ZMButtons::YesNoElevate, "ZMOpsTrdErrFileDelete", {path}) != dmmrYes)
            return osErrorCancel;
        NoteFailure(path, code);
        return counted ? SkipItem(1) : osSkipped;
    }
}

bool TtrdFileOperations::ConfirmNukeOnDelete(const QString &path)
{
    TActionOnQuestion &policy = Policies.ActOnNukeOnDelete;
    if (policy == aqConfirmAll) {
        const auto volume = MountOfPath(CurrentMounts(), ParentOf(path));
        if (AskKey(dtConfirmation, ZMButtons::OkCancel, "ZMOpsTrdNukeOnDelete", {volume ? volume->MountPoint : path})
            != dmmrOK) {
            Stop();
            return false;
        }
        policy = aqConfirmOnce; // asked once per operation
    }
    return true;
}

QString PermanentDeletionQuestion(qsizetype count, const QStringList &firstNames)
{
    QStringList shown = firstNames.mid(0, DeletionQuestionNames);
    if (count > shown.size())
        shown << QStringLiteral("...");
    return FormatPercentS(ZMText("ZMOpsTrdConfirmKill"), {QString::number(count), shown.join('\n')});
}

bool TtrdFileOperations::ConfirmKill()
{
    QStringList names;
    for (const QString &path : std::as_const(FPaths).mid(0, DeletionQuestionNames))
        names << ShownPath(path);
    TZMQuestion question;
    question.Type = dtConfirmation;
    question.Buttons = Btn(btYes) | Btn(btNo);
    question.DefaultButton = btNo;
    question.Text = PermanentDeletionQuestion(FPaths.size(), names);
    const int answer = FJob->Ask(question).Code;
    return answer == dmmrYes || answer == dmmrYesToAll;
}

bool TtrdFileOperations::TurnedIntoLink(const QString &path) const
{
    QSet<QString> folders;
    for (const TOperationItem &item : FItems)
        folders << item.SrcItem;
    for (QString p = path; p.size() > 1; p = ParentOf(p)) {
        if (p != path && !folders.contains(p))
            break; // above the operation's own folders: the user's choice, links or not
        if (ZMFs::Entry(p).IsLink())
            return true;
    }
    return false;
}

bool TtrdFileOperations::ListedAsFolder(int index) const
{
    // Folders come before their content in the list.
    return index + 1 < FItems.size() && IsInside(FItems[index + 1].SrcItem, FItems[index].SrcItem);
}

TOperationStatus TtrdFileOperations::LeaveTurnedLink(const QString &path)
{
    const bool copying = OperationKind == okCopy;
    TActionOnQuestion &policy = copying ? Policies.ActOnCannotReadFile : Policies.ActOnCannotDelete;
    const int answer = policy == aqConfirmAll ? AskKey(dtError, ZMButtons::CancelIgnoreAllElevate,
                                                       "ZMOpsTrdErrTurnedIntoLink", {path})
                                              : dmmrIgnore;
    if (answer == dmmrIgnoreAll)
        policy = aqConfirmOnce;
    if (answer != dmmrIgnore && answer != dmmrIgnoreAll)
        return osErrorCancel;
    NoteFailure(path, ELOOP);
    return SkipItem(0);
}

int TtrdFileOperations::AskCannotDelete(const QString &path, bool folder, int code)
{
    TActionOnQuestion &policy = Policies.ActOnCannotDelete;
    if (policy != aqConfirmAll)
        return dmmrIgnore;
    const bool turned = (code == ELOOP || code == ENOTDIR) && TurnedIntoLink(path);
    const int answer = AskKey(dtError, ZMButtons::CancelRetryIgnoreAllElevate,
                              turned   ? "ZMOpsTrdErrTurnedIntoLink"
                              : folder ? "ZMOpsTrdErrFolderDelete"
                                       : "ZMOpsTrdErrFileDelete",
                              {path});
    if (answer == dmmrIgnoreAll)
        policy = aqConfirmOnce;
    return answer;
}

TOperationStatus TtrdFileOperations::DeleteOneItem(const QString &path, bool counting, const TEntry *known)
{
    const TEntry e = known ? *known : Entry(path);
    const qint64 unit = counting ? 1 : 0;
    if (!e.Exists)
        return counting ? SkipItem(unit) : osSkipped;
    if (counting && !e.IsDir()) {
        const bool go = ConfirmReadOnlySystemHidden(path, {}, &e.St);
        if (Stopped())
            return osErrorCancel;
        if (!go) {
            NoteSkipped(path);
            return SkipItem(unit);
        }
    }
    bool askedLock = false;
    for (;;) {
        const bool ok = e.IsDir() ? RemoveDir(path) : Unlink(path);
        if (ok) {
            if (counting)
                ItemDone(unit);
            return osDone;
        }
        const int code = errno;
        if (!e.IsDir() && IsLockError(code) && !askedLock) {
            askedLock = true;
            const TLockOutcome lock = CheckLockedFile(path);
            if (lock == TLockOutcome::Cancel)
                return osErrorCancel;
            if (lock == TLockOutcome::Skip)
                return counting ? SkipItem(unit) : osSkipped;
            if (lock == TLockOutcome::TryAgain)
                continue;
        }
        const int answer = AskCannotDelete(path, e.IsDir(), code);
        if (answer == dmmrRetry)
            continue;
        if (answer == dmmrIgnore || answer == dmmrIgnoreAll) {
            NoteFailure(path, code);
            return counting ? SkipItem(unit) : osSkipped;
        }
        return osErrorCancel;
    }
}

void TtrdFileOperations::CreateOneShortcut(const QString &target)
{
    FJob->SetCurrent(target, FDest);
    QString error;
    // A virtual folder (the Trash) is named by its parsing name: its
    // shortcut takes the name the folder shows.
    const QString link = Join(FDest, ShortcutNameOf(target));
    if (!CreateShortcut(target, {}, link, nullptr, &error)) {
        NoteFailure(target);
        // The shortcut that could not be made and why (a name taken, no right to write there).
        AskKey(dtError, ZMButtons::Ok, "ZMOpsTrdErrShortcut", {error.isEmpty() ? link : link + u'\n' + error});
    }
    ItemDone(1);
}

// --- Items of the Trash -----------------------------------------------------

void TtrdFileOperations::NoteTrashedSources()
{
    FTrashed.clear();
    for (const QString &path : std::as_const(FPaths)) {
        TTrashItem item;
        if (TrashItemOfPath(path, item))
            FTrashed.insert(path, item);
    }
    const bool allInTrash = AreInsideTrash(FPaths);
    if (RestoreFromTrash) {
        for (int i = FPaths.size() - 1; i >= 0; --i) {
            const auto item = FTrashed.constFind(FPaths[i]);
            if (item == FTrashed.cend()) {
                NoteFailure(FPaths.takeAt(i), EINVAL);
                continue;
            }
            // Where it came from may be gone: made again, as a restore does.
            MakePath(ParentOf(item->OriginalPath));
        }
        return;
    }
    // Deleted from the Trash means deleted for good, and the user says so first.
    if (OperationKind == okRecycle && allInTrash) {
        OperationKind = okKill;
        ConfirmPermanentDeletion = true;
    }
    // Those items were named in that question: their folders are not asked about again.
    if (OperationKind == okKill && allInTrash && ConfirmPermanentDeletion)
        Policies.ActOnDirNotEmpty = aqConfirmOnce;
}

void TtrdFileOperations::ForgetEmptiedTrashItems()
{
    for (const TTrashItem &item : std::as_const(FTrashed))
        ForgetTrashItem(item);
}

QString TtrdFileOperations::DestinationOf(const QString &path) const
{
    const auto trashed = FTrashed.constFind(path);
    if (trashed == FTrashed.cend())
        return Join(FDest, NameOf(path));
    return RestoreFromTrash ? trashed->OriginalPath : Join(FDest, NameOf(trashed->OriginalPath));
}

QString TtrdFileOperations::ShownPath(const QString &path) const
{
    const auto trashed = FTrashed.constFind(path);
    return trashed == FTrashed.cend() ? path : trashed->OriginalPath;
}

// --- Elevated replay ------------------------------------------------------------

void TtrdFileOperations::MarkElevatedItem(int index)
{
    if (!FElevate)
        return;
    TOperationItem &item = FItems[index];
    item.OperationStatus = OperationKind == okMove && FMoveCopied ? osElevateDelSrc : osPending;
}

QByteArray TtrdFileOperations::ElevationCommand() const { return WriteOperationCommand(OperationKind, FItems); }

int TtrdFileOperations::ElevationPendingCount() const
{
    return int(std::count_if(FItems.cbegin(), FItems.cend(), [](const TOperationItem &item) {
        return item.OperationStatus != osDone && item.OperationStatus != osSkipped;
    }));
}

bool TtrdFileOperations::LoadCommand()
{
    TOperationCommand command;
    if (!ReadOperationCommand(CmdData, command))
        return false;
    CmdData.clear();
    FReplay = true;
    OperationKind = command.Kind;
    FItems = command.Items;
    FVolTotal = command.VolTotal;
    FJob->SetTotals(FVolTotal, FItems.size());
    return true;
}

void TtrdFileOperations::HoldRequestFolders(TFolderWalk &walk) const
{
    for (const QString &path : std::as_const(FPaths))
        walk.AddAnchor(ParentOf(path));
    if (!FDest.isEmpty())
        walk.AddAnchor(FDest);
}

// A handed-over list names no roots: the folder of each entry that is not an
// entry itself is one the user chose. The replay runs with more rights than
// the user, so nothing below those may lead it through a link.
void TtrdFileOperations::HoldWorkListFolders(TFolderWalk &walk) const
{
    walk.TrustLinksOnlyOf(ZMElevation::InvokingUserId());
    QSet<QString> listed;
    for (const TOperationItem &item : std::as_const(FItems))
        listed << item.SrcItem << item.DstItem;
    const bool transfer = OperationKind == okCopy || OperationKind == okMove;
    for (const TOperationItem &item : std::as_const(FItems)) {
        for (const QString &path : {item.SrcItem, transfer ? item.DstItem : QString()}) {
            if (!path.isEmpty() && !listed.contains(ParentOf(path)))
                walk.AddAnchor(ParentOf(path));
        }
    }
}

// --- The desktop's own service ----------------------------------------------------

TZMJobResult TtrdFileOperations::RunSystemRoute()
{
    const bool transfer = OperationKind == okCopy || OperationKind == okMove;
    QString dest = DestPath;
    if (transfer && !ZMGio::IsUri(dest)) {
        dest = Absolute(dest);
        // The service names a missing destination folder into existence.
        if (!QFileInfo(dest).isDir() && !MakePath(dest))
            return TZMJobResult::Error(FormatPercentS(ZMText("ZMOpsTrdErrCreateDir"), {dest}));
    }
    if (transfer && !ZMGio::IsFolder(dest))
        return TZMJobResult::Error(ZMText("ZMErrDestPathCannotCreate") + QStringLiteral("\n") + dest);
    // Sources in the order of their folders, each taken by its own path;
    // with pairs, each with the full path it goes to.
    const auto located = [this](const QString &p) { return ZMGio::IsUri(p) ? p : Absolute(p); };
    QList<QPair<QString, QString>> items;
    for (qsizetype i = 0; i < ListPaths.size(); i += SrcAndDstPopulatedByCaller ? 2 : 1)
        items.append({located(ListPaths[i]),
                      transfer && SrcAndDstPopulatedByCaller ? located(ListPaths.value(i + 1)) : QString()});
    std::stable_sort(items.begin(), items.end(),
                     [](const auto &a, const auto &b) { return ParentOf(a.first) < ParentOf(b.first); });
    // Items or a destination outside the disk's folders: the user agrees to
    // hand them to the desktop's service first.
    if (UseSystemClipboard) {
        const QString count = QString::number(items.size());
        const int answer = !transfer ? AskKey(dtConfirmation, ZMButtons::OkCancel, "ZMListConfirmVirtDelete", {count})
                                     : AskKey(dtConfirmation, ZMButtons::OkCancel,
                                              OperationKind == okCopy ? "ZMListConfirmVirtCopy" : "ZMListConfirmVirtMove",
                                              {count, dest});
        if (answer != dmmrOK)
            return TZMJobResult::Cancelled();
    }
    // Cancel stops the service inside a file too; Pause holds it there.
    const ZMGio::TKeepGoing keepGoing = [this] { return FJob->CheckPoint(); };
    // Copies and moves count bytes: the items are measured first, as the
    // engine's own route gathers its list.
    QList<qint64> sizes(items.size(), 0);
    FJob->SetTotals(0, items.size());
    if (transfer) {
        for (qsizetype i = 0; i < items.size(); ++i) {
            if (!FJob->CheckPoint())
                return TZMJobResult::Cancelled();
            sizes[i] = ZMGio::BytesOf(items[i].first, keepGoing);
        }
        FJob->SetTotals(std::accumulate(sizes.cbegin(), sizes.cend(), qint64(0)), items.size());
    }
    const ZMGio::TGioOp op = OperationKind == okCopy    ? ZMGio::TGioOp::Copy
                             : OperationKind == okMove  ? ZMGio::TGioOp::Move
                             : OperationKind == okKill && !UseSystemClipboard ? ZMGio::TGioOp::Delete
                                                        : ZMGio::TGioOp::Trash;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const auto &[source, target] = items[i];
        if (!FJob->CheckPoint())
            return TZMJobResult::Cancelled();
        const QString folder = target.isEmpty() ? dest : ParentOf(target);
        const QString name = target.isEmpty() ? QString() : NameOf(target);
        FJob->SetCurrent(source, transfer ? (target.isEmpty() ? dest : target) : QString());
        // Each file of the item shows as the current one while its bytes are counted.
        qint64 itemDone = 0, fileDone = 0;
        const ZMGio::TOnBytes onBytes = [&](const QString &file, const QString &to, qint64 size, qint64 done) {
            if (done == 0) {
                fileDone = 0;
                FJob->NameCurrent(file, to, size);
            }
            const qint64 step = done - fileDone;
            fileDone = done;
            itemDone += step;
            if (step != 0)
                FJob->AddProcessed(step, 0);
        };
        QString error;
        if (!ZMGio::Run(op, source, folder, &error, keepGoing, name, onBytes))
            return FJob->IsCancelled() ? TZMJobResult::Cancelled() : TZMJobResult::Error(error);
        // What was moved by a rename or grew meanwhile is counted at once.
        FJob->AddProcessed(qMax<qint64>(0, sizes[i] - itemDone), 1);
    }
    return TZMJobResult::Done();
}

// The engine's meta-object code lives in its own object file, so a program
// that runs operations without their windows links none of them.
#include "moc_trdFileOperations.cpp"
