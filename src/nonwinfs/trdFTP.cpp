#include "nonwinfs/trdFTP.h"

#include "fileops/uFileOpTypes.h"
#include "lang/uLang.h"
#include "nonwinfs/uFTPConnection.h"
#include "platform/FindData.h"
#include "platform/uBeneathFolder.h"
#include "platform/uErrorCause.h"
#include "platform/uErrorReason.h"
#include "platform/uFileSystem.h"
#include "platform/uPathBytes.h"
#include "Utils/uZMMask.h"

#include <QDateTime>
#include <QPointer>
#include <QSet>

#include <cerrno>

namespace {

QString Joined(const QString &folder, const QString &name)
{
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

QString LastName(const QString &path)
{
    QString p = path;
    while (p.size() > 1 && p.endsWith(u'/'))
        p.chop(1);
    return p.section(u'/', -1);
}

class TFTPWorker
{
public:
    TFTPWorker(TZMJob &job, const TFTPOperationRequest &request, const std::function<void(const QString &)> &log)
        : FJob(job), FRequest(request), FSession(TZMFTPSend::Create(request.Connection)), FClient(*FSession), FMask(request.Mask)
    {
        // The connection's log goes to the pane and is kept for the question
        // that ends a failed upload.
        FClient.OnLog = [this, log](const QString &line) {
            FLogLines << line;
            if (log)
                log(line);
        };
        FClient.Cancelled = [&job] { return job.IsCancelled(); };
        // A pause holds a transfer between two of its blocks.
        FClient.Hold = [&job] { return job.CheckPoint(); };
    }

    TZMJobResult Run()
    {
        if (!IsFTPOperationKind(FRequest.Kind))
            return TZMJobResult::Error(ZMText("ZMOpsTrdErrUnk"));
        if (!FClient.Login())
            return TZMJobResult::Error(FClient.LastError(), TZMErrorCause::IO);
        switch (FRequest.Kind) {
        case okDownload: Download(); break;
        case okUpload: Upload(); break;
        case okKill: Delete(); break;
        case okRename: Rename(); break;
        case okCreateFolder: MakeDir(); break;
        default: break;
        }
        FClient.Logout();
        if (FJob.IsCancelled() || FStopped)
            return TZMJobResult::Cancelled();
        if (FFailures > 0 && (FRequest.Kind == okUpload || FRequest.Kind == okCreateFolder))
            OfferTheLog();
        if (FFailures > 0 || !FSizeDifferences.isEmpty()) {
            QStringList lines;
            if (FFailures > 0)
                lines << FTPText("ZMFTPOperationFailures", QString::number(FFailures)) << FFailureTexts;
            lines << FSizeDifferences;
            return TZMJobResult::Error(lines.join(u'\n'), FCause == TZMErrorCause::None ? TZMErrorCause::IO : FCause);
        }
        if (FSkipped > 0)
            return {TZMJobCode::Skipped, {}};
        return TZMJobResult::Done();
    }

private:
    // Between items: waits while the job is paused.
    bool Going() { return !FStopped && FJob.CheckPoint(); }
    // The user's answer, as the question's own buttons read it.
    int Asked(const TZMQuestion &q) { return AnswerWithinItsSet(FJob.Ask(q).Code, q.Buttons); }

    // The first local failure's cause is the operation's (a full disk says so).
    void NoteCause(int error)
    {
        if (FCause == TZMErrorCause::None)
            FCause = ErrorCauseOfErrno(error);
    }

    // A failed item: counted; the user decides whether the rest goes on.
    // The question names the server's reply and the item's path (asked,
    // when the summary's text says more than the path).
    void Failed(const QString &what, const QString &asked = {})
    {
        ++FFailures;
        if (FFailureTexts.size() < 20)
            FFailureTexts << what;
        if (FContinueAll || !Going())
            return;
        TZMQuestion q;
        // A file that did not come leaves the server as it was: a warning;
        // a change to the server that failed is an error.
        q.Type = FRequest.Kind == okDownload ? dtWarning : dtError;
        q.Text = FClient.LastError() + QStringLiteral("\r\n") + (asked.isEmpty() ? what : asked);
        // The last file of a download leaves nothing to go on with: it is told.
        if (FLastEntry) {
            q.Buttons = Btn(btOK);
            FJob.Ask(q);
            return;
        }
        // Downloads may go past every later failure at once; changes to the
        // server are decided item by item.
        q.Buttons = Btn(btYes) | Btn(btNo);
        if (FRequest.Kind == okDownload)
            q.Buttons |= Btn(btYesToAll);
        q.Text += QStringLiteral("\r\n\r\n") + ZMText("ZMListConfirmContinueFTPafterErr");
        const int answer = Asked(q);
        if (answer == dmmrYesToAll)
            FContinueAll = true;
        else if (answer != dmmrYes)
            FStopped = true;
    }

    // A file to upload that is gone since it was chosen: told as not found,
    // with the connection's log at hand. OK goes on without it, Cancel stops.
    void SourceGone(const QString &local)
    {
        ++FSkipped;
        TZMQuestion q;
        q.Type = dtError;
        q.Buttons = Btn(btOK) | Btn(btCancel) | Btn(btViewLog);
        q.Text = ZMText("ZMErrFileNotFound") + QStringLiteral("\r\n") + ZMPathForDisplay(local);
        q.Title = FLogLines.join(QStringLiteral("\r\n"));
        if (Asked(q) != dmmrOK) {
            FStopped = true;
            Note(ZMText("ZMOpsTrdErrDiskFullCancelTitle"));
        }
    }

    // An upload or a new folder that failed: the user may read the
    // connection's log before the job ends.
    void OfferTheLog()
    {
        TZMQuestion q;
        q.Type = dtError;
        q.Buttons = Btn(btOK) | Btn(btCancel) | Btn(btViewLog);
        q.Text = ZMText("ZMOpsTrdErrViewLog");
        q.Title = FLogLines.join(QStringLiteral("\r\n"));
        FJob.Ask(q);
    }

    // Whether an existing target is replaced (Yes, Yes to all) or kept.
    bool Overwrite(const QString &target)
    {
        if (FOverwriteAll)
            return true;
        if (FSkipAll)
            return false;
        TZMQuestion q;
        q.Type = dtWarning;
        q.Buttons = Btn(btYes) | Btn(btNo) | Btn(btCancel) | Btn(btNoToAll) | Btn(btYesToAll);
        q.Text = FTPText("ZMOpsTrdErrCreateCollision", target);
        switch (Asked(q)) {
        case dmmrYes: return true;
        case dmmrYesToAll: FOverwriteAll = true; return true;
        case dmmrNoToAll: FSkipAll = true; break;
        case dmmrNo: break;
        default:
            FStopped = true;
            if (FRequest.Kind == okUpload)
                Note(ZMText("ZMOpsTrdErrDiskFullCancelTitle"));
            break;
        }
        ++FSkipped;
        return false;
    }

    // A rename onto a file: Yes replaces it, anything else changes nothing.
    bool ConfirmReplace(const QString &target)
    {
        TZMQuestion q;
        q.Type = dtConfirmation;
        q.Buttons = Btn(btYes) | Btn(btNo);
        q.Text = FTPText("ZMOpsTrdErrCreateCollision", target);
        if (Asked(q) == dmmrYes)
            return true;
        FStopped = true;
        return false;
    }

    // ---------------------------------------------------------------- download

    void Download()
    {
        int error = 0;
        if (!FDestination.Open(FRequest.LocalFolder, &error)) {
            ++FFailures;
            FFailureTexts << FTPText("ZMOpsTrdErrCreateDir", FRequest.LocalFolder);
            return;
        }
        qint64 bytes = 0;
        for (const TFTPRemoteItem &item : FRequest.Remote)
            bytes += item.IsFolder ? 0 : qint64(item.Size);
        FJob.SetTotals(bytes, FRequest.Remote.size());
        for (const TFTPRemoteItem &item : FRequest.Remote) {
            if (!Going())
                break;
            // A link the user chose is followed; links met below are not.
            if (item.IsFolder) {
                DownloadFolder(item.Path, LastName(item.Path));
            } else if (Wanted(item.Path)) {
                FLastEntry = &item == &FRequest.Remote.last();
                DownloadFile(item.Path, LastName(item.Path), ListedSize(item.IsLink, item.Size), item.Modified);
                FLastEntry = false;
            }
            FJob.AddProcessed(0, 1);
        }
    }

    void DownloadFolder(const QString &remote, const QString &relative)
    {
        int error = 0;
        if (!TZMBeneathFolder::IsSafeRelativePath(relative)) {
            Failed(FTPText("ZMFTPUnsafeName", ZMPathForDisplay(remote)));
            return;
        }
        if (!FDestination.MakeFolders(relative, &error)) {
            Failed(FTPText("ZMOpsTrdErrCreateDir", Joined(FRequest.LocalFolder, relative)));
            return;
        }
        TFTPListing listing;
        QSet<QString> links;
        if (!FClient.ChangeDir(remote) || !FClient.List(QString(), listing) || !FClient.ListLinks(links)) {
            Failed(remote);
            return;
        }
        LogRefused(listing);
        for (TFTPListEntry entry : std::as_const(listing.Entries)) {
            if (!Going())
                return;
            entry.IsLink = entry.IsLink || links.contains(entry.Name);
            const QString path = Joined(remote, entry.Name);
            if (entry.IsLink && entry.IsFolder) {
                ++FSkipped;
                Note(FTPText("ZMFTPLinkSkipped", ZMPathForDisplay(path)));
                continue;
            }
            if (!entry.IsFolder && !Wanted(entry.Name))
                continue;
            FJob.AddTotals(entry.IsFolder ? 0 : qint64(entry.Size), 1);
            if (entry.IsFolder)
                DownloadFolder(path, relative + u'/' + entry.Name);
            else
                DownloadFile(path, relative + u'/' + entry.Name, ListedSize(entry.IsLink, entry.Size), entry.Modified);
            FJob.AddProcessed(0, 1);
        }
    }

    // Whether a file is taken by the download's mask.
    bool Wanted(const QString &path) const
    {
        return FRequest.Mask.trimmed().isEmpty() || FMask.Matches(LastName(path));
    }

    // The size a listing gives a file; -1 for a link, whose listed size is
    // that of the link itself, not of the file it leads to.
    static qint64 ListedSize(bool isLink, quint64 size) { return isLink ? -1 : qint64(size); }

    // listed: the file's size in the listing, -1 when it does not tell.
    void DownloadFile(const QString &remote, const QString &relative, qint64 listed, const QDateTime &modified)
    {
        const QString target = Joined(FRequest.LocalFolder, relative);
        if (!TZMBeneathFolder::IsSafeRelativePath(relative)) {
            Failed(FTPText("ZMFTPUnsafeName", ZMPathForDisplay(remote)));
            return;
        }
        FJob.SetCurrent(remote, target);
        FJob.SetCurrentSize(qMax<qint64>(0, listed));
        const TZMBeneathFolder::TKind existing = FDestination.KindOf(relative);
        if (existing == TZMBeneathFolder::TKind::Folder || existing == TZMBeneathFolder::TKind::Other) {
            Failed(FTPText("ZMOpsTrdErrCreateFileCollision", target));
            return;
        }
        if (existing != TZMBeneathFolder::TKind::None && !Overwrite(target))
            return;
        int error = 0;
        QString temporary;
        const int fd = FDestination.CreateTemporary(relative, temporary, &error);
        if (fd < 0) {
            Failed(ZMText("ZMArcErrECreate") + QStringLiteral("\r\n") + target);
            return;
        }
        bool writeFailed = false;
        int writeError = 0;
        qint64 got = 0;
        TrackTransfer();
        const bool received = FClient.Retrieve(remote, [fd, &writeFailed, &writeError, &got](const char *data, qint64 count) {
            writeFailed = !ZMFs::WriteAll(fd, data, size_t(count));
            writeError = writeFailed ? errno : 0;
            got += writeFailed ? 0 : count;
            return !writeFailed;
        });
        FClient.OnTransferProgress = nullptr;
        // The temporary was private; the file gets the mode of any new file
        // and the server's time (the download's when the listing gave none).
        if (received && !writeFailed) {
            const qint64 msecs = modified.isValid() ? modified.toMSecsSinceEpoch() : QDateTime::currentMSecsSinceEpoch();
            TZMBeneathFolder::SetModeAndTime(fd, 0644, msecs * 1000000, &error);
        }
        const bool closed = TZMBeneathFolder::CloseFile(fd, &error);
        if (received && closed && !writeFailed && FDestination.Commit(temporary, relative, &error)) {
            NoteSizeDifference(remote, target, listed, got);
            return;
        }
        FDestination.Discard(temporary);
        if (FJob.IsCancelled())
            return;
        if (writeFailed || !closed) {
            const int cause = writeFailed ? writeError : error;
            NoteCause(cause);
            Failed(ZMText("ZMArcErrEWrite") + QStringLiteral("\r\n") + target + QStringLiteral("\r\n")
                   + ErrorReasonText(cause));
        } else
            Failed(remote);
        if (!FClient.IsConnected())
            Reconnect();
    }

    // A file that came longer or shorter than the server said is kept as it
    // came, and the difference is named in the log and the result: the
    // server sent more than it announced, or the transfer ended early.
    void NoteSizeDifference(const QString &remote, const QString &target, qint64 listed, qint64 received)
    {
        if (received == listed)
            return;
        // The listing may be older than the file, or silent about it: what
        // the server says of it now (SIZE) is what it announced.
        const qint64 sized = FClient.IsConnected() ? FClient.FileSize(remote) : -1;
        const qint64 announced = sized >= 0 ? sized : listed;
        if (announced < 0 || announced == received)
            return;
        const QString text = ZMText("ZMFTPSizeDiffers")
                                 .arg(ZMPathForDisplay(target), QString::number(announced), QString::number(received));
        Note(text);
        if (FSizeDifferences.size() < 20) // the log names every one
            FSizeDifferences << text;
    }

    // ---------------------------------------------------------------- upload

    void Upload()
    {
        FJob.SetTotals(0, FRequest.Local.size());
        for (const QString &local : FRequest.Local) {
            if (!Going())
                break;
            const ZMFs::TEntry entry = ZMFs::Entry(local);
            if (entry.IsDir())
                UploadFolder(local, Joined(FRequest.RemoteFolder, LastName(local)));
            else if (entry.IsFile())
                UploadFile(local, FRequest.RemoteFolder, LastName(local), entry.St.st_size);
            else if (!entry.Exists)
                SourceGone(local);
            else
                Failed(FTPText("ZMOpsTrdErrCopyItem", ZMPathForDisplay(local)));
            FJob.AddProcessed(0, 1);
        }
    }

    // The names in a server folder (one listing per folder).
    const QSet<QString> &RemoteNames(const QString &folder)
    {
        auto it = FRemoteNames.find(folder);
        if (it == FRemoteNames.end()) {
            QSet<QString> names;
            TFTPListing listing;
            if (FClient.ChangeDir(folder) && FClient.List(QString(), listing))
                for (const TFTPListEntry &e : std::as_const(listing.Entries))
                    names.insert(e.Name);
            it = FRemoteNames.insert(folder, names);
        }
        return *it;
    }

    bool RemoteFolderExists(const QString &folder) { return FClient.ChangeDir(folder); }

    void UploadFolder(const QString &local, const QString &remote)
    {
        if (!TZMFTPSend::IsSafeArgument(remote)) {
            Failed(FTPText("ZMFTPUnsafeName", ZMPathForDisplay(local)));
            return;
        }
        if (!RemoteFolderExists(remote) && !FClient.MakeDir(remote)) {
            Failed(FTPText("ZMOpsTrdErrCreateDir", ZMPathForDisplay(remote)), ZMPathForDisplay(remote));
            return;
        }
        FRemoteNames.remove(remote);
        QList<QPair<QString, FindData>> children;
        ReadFolderEntries(local, false, [&](const QByteArray &raw, const FindData &data) {
            children.append({ZMPathFromBytes(raw), data});
            return true;
        });
        for (const auto &[name, data] : std::as_const(children)) {
            if (!Going())
                return;
            const QString path = Joined(local, name);
            FJob.AddTotals(0, 1);
            // A link is one item: never followed into, never sent as its target.
            const ZMFs::TEntry entry = ZMFs::Entry(path);
            if (entry.IsDir())
                UploadFolder(path, Joined(remote, name));
            else if (entry.IsFile())
                UploadFile(path, remote + u'/', name, entry.St.st_size);
            else
                Failed(FTPText("ZMOpsTrdErrCopyItem", ZMPathForDisplay(path)));
            FJob.AddProcessed(0, 1);
        }
    }

    void UploadFile(const QString &local, const QString &remoteFolder, const QString &name, qint64 size)
    {
        const QString remote = Joined(remoteFolder, name);
        if (!TZMFTPSend::IsSafeArgument(remote)) {
            Failed(FTPText("ZMFTPUnsafeName", ZMPathForDisplay(local)));
            return;
        }
        FJob.AddTotals(size, 0);
        FJob.SetCurrent(local, remote);
        FJob.SetCurrentSize(size);
        if (RemoteNames(remoteFolder).contains(name) && !Overwrite(ZMPathForDisplay(remote))) {
            FJob.AddProcessed(size, 0);
            return;
        }
        const int fd = ZMFs::OpenRead(local);
        if (fd < 0) {
            if (errno == ENOENT)
                SourceGone(local);
            else
                Failed(FTPText("ZMOpsTrdErrCopyItem", ZMPathForDisplay(local)));
            return;
        }
        TrackTransfer();
        const bool sent = FClient.Store(remote, size, [fd](char *buffer, qint64 capacity) -> qint64 {
            return ZMFs::Read(fd, buffer, size_t(capacity));
        });
        FClient.OnTransferProgress = nullptr;
        ZMFs::Close(fd);
        FRemoteNames[remoteFolder].insert(name);
        if (!sent && !FJob.IsCancelled()) {
            Failed(ZMPathForDisplay(remote));
            if (!FClient.IsConnected())
                Reconnect();
        }
    }

    // ---------------------------------------------------------------- delete, rename, new folder

    void Delete()
    {
        FJob.SetTotals(0, FRequest.Remote.size());
        for (const TFTPRemoteItem &item : FRequest.Remote) {
            if (!Going())
                break;
            FJob.SetCurrent(item.Path);
            // A link is removed as a link, whatever it points to.
            if (item.IsFolder && !item.IsLink)
                DeleteTree(item.Path);
            else if (!FClient.DeleteFile(item.Path))
                Failed(item.Path);
            FJob.AddProcessed(0, 1);
        }
    }

    // A folder goes with RMD when empty; DELE removes a link (or a file
    // listed as a folder) without touching what it points to; only a real
    // folder with content is listed and emptied first. Servers that list
    // links as the folders they point to are safe this way too.
    void DeleteTree(const QString &folder)
    {
        if (FClient.RemoveDir(folder) || FClient.DeleteFile(folder))
            return;
        if (!FClient.IsConnected()) {
            Failed(folder);
            return;
        }
        TFTPListing listing;
        if (!FClient.ChangeDir(folder) || !FClient.List(QString(), listing)) {
            Failed(folder);
            return;
        }
        LogRefused(listing);
        // Out of the folder before it goes (some servers refuse otherwise).
        FClient.ChangeDir(QStringLiteral("/"));
        for (const TFTPListEntry &entry : std::as_const(listing.Entries)) {
            if (!Going())
                return;
            const QString path = Joined(folder, entry.Name);
            FJob.SetCurrent(path);
            if (entry.IsFolder && !entry.IsLink)
                DeleteTree(path);
            else if (!FClient.DeleteFile(path))
                Failed(path);
        }
        if (!FClient.RemoveDir(folder))
            Failed(folder);
    }

    void Rename()
    {
        if (FRequest.Remote.isEmpty())
            return;
        const QString from = FRequest.Remote.first().Path;
        const QString to = Joined(from.left(from.lastIndexOf(u'/') + 1), FRequest.NewName);
        if (!TZMFTPSend::IsSafeArgument(FRequest.NewName) || FRequest.NewName.contains(u'/')) {
            Failed(FTPText("ZMFTPUnsafeName", ZMPathForDisplay(FRequest.NewName)));
            return;
        }
        FJob.SetCurrent(from, to);
        if (FRequest.ReplacesFile && !ConfirmReplace(ZMPathForDisplay(FRequest.NewName)))
            return;
        if (!FClient.Rename(from, to))
            RenameFailed(from);
    }

    // One entry is renamed: its failure is told, with nothing left to go on with.
    void RenameFailed(const QString &from)
    {
        ++FFailures;
        FFailureTexts << from;
        if (!Going())
            return;
        TZMQuestion q;
        q.Type = dtError;
        q.Buttons = Btn(btOK);
        q.Text = FClient.LastError() + QStringLiteral("\r\n") + from + u'.';
        FJob.Ask(q);
    }

    void MakeDir()
    {
        const QString path = Joined(FRequest.RemoteFolder, FRequest.NewName);
        if (!TZMFTPSend::IsSafeArgument(FRequest.NewName)) {
            Failed(FTPText("ZMFTPUnsafeName", ZMPathForDisplay(FRequest.NewName)));
            return;
        }
        // "a/b" makes both levels.
        QString made = FRequest.RemoteFolder;
        for (const QString &part : FRequest.NewName.split(u'/', Qt::SkipEmptyParts)) {
            made = Joined(made, part);
            if (!FClient.ChangeDir(made) && !FClient.MakeDir(made)) {
                Failed(FTPText("ZMOpsTrdErrCreateDir", ZMPathForDisplay(path)), ZMPathForDisplay(made));
                return;
            }
        }
    }

    // The bytes of the next transfer count as processed as they move.
    void TrackTransfer()
    {
        FClient.OnTransferProgress = [this, reported = qint64(0)](qint64 total) mutable {
            FJob.AddProcessed(total - reported, 0);
            reported = total;
        };
    }

    void Note(const QString &line)
    {
        if (FClient.OnLog)
            FClient.OnLog(line);
    }

    void LogRefused(const TFTPListing &listing)
    {
        for (const QString &line : listing.Refused)
            Note(FTPText("ZMFTPNameLeftOut", ZMPathForDisplay(line)));
    }

    // The transfer's connection broke: the rest goes on a new one.
    void Reconnect()
    {
        if (Going() && !FClient.Login())
            FStopped = true;
    }

    TZMJob &FJob;
    const TFTPOperationRequest &FRequest;
    std::unique_ptr<TZMFTPSend> FSession;
    TZMFTPSend &FClient;
    TZMBeneathFolder FDestination;
    const TZMMask FMask;
    QHash<QString, QSet<QString>> FRemoteNames;
    int FFailures = 0;
    TZMErrorCause FCause = TZMErrorCause::None;
    int FSkipped = 0;
    QStringList FFailureTexts;
    QStringList FSizeDifferences; // files kept whose length is not the announced one
    QStringList FLogLines;
    bool FStopped = false;
    bool FContinueAll = false;
    bool FLastEntry = false; // the file downloaded is the last one chosen
    bool FOverwriteAll = false;
    bool FSkipAll = false;
};

} // namespace

bool IsFTPOperationKind(TOperationKind kind)
{
    return kind == okDownload || kind == okUpload || kind == okKill || kind == okRename || kind == okCreateFolder;
}

TZMJobResult RunFTPOperation(TZMJob &job, const TFTPOperationRequest &request,
                             const std::function<void(const QString &)> &log)
{
    TFTPWorker worker(job, request, log);
    return worker.Run();
}

TZMJob *StartFTPOperation(const TFTPOperationRequest &request, const QPointer<TFTPLogSink> &log,
                          const std::function<void(TZMJob &job)> &attach)
{
    auto *job = new TZMJob;
    if (attach)
        attach(*job);
    QObject::connect(job, &TZMJob::Finished, job, &QObject::deleteLater);
    const auto logger = LogToSink(log);
    if (!job->Start([request, logger](TZMJob &running) { return RunFTPOperation(running, request, logger); })) {
        delete job;
        return nullptr;
    }
    return job;
}

QString FTPText(const char *key, const QString &arg)
{
    QString text = ZMText(key);
    return text.contains(QLatin1String("%1")) ? text.arg(arg) : text.replace(QLatin1String("%s"), arg);
}
