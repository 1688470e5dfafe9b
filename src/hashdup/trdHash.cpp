/*
 * Expands the user's entries into a list of files and hashes them one after another as a
 * cancellable job. SetEntries stores the input and Start runs Run, which collects the files, adds
 * up their sizes, announces the list and then passes each file to HashFile. Both helpers report
 * through a callback whose false answer stops them, and Run ties these callbacks to the job's
 * check point.
 */
#include "hashdup/trdHash.h"

#include "Utils/libFileQueries.h"
#include "lang/uLang.h"

#include "platform/uPosixFiles.h"

#include <QFile>

#include <vector>

// Fills results only for Done and error only for Failed; after Stopped both tell nothing.
THashFileOutcome HashFile(const QString &path, const THashChoice &choice, THashResultArray &results, QString &error,
                          const std::function<bool(qint64, qint64)> &onBuffer)
{
    results.clear();
    QFile file;
    int code = 0;
    if (!ZMPosix::OpenFile(file, path, QIODevice::ReadOnly | QIODevice::Unbuffered, &code)) {
        error = ZMPosix::ErrorText(code);
        return THashFileOutcome::Failed;
    }
    try {
        THashSet set(choice);
        // The size is taken once: bytes appended later are not read, and a file that shrinks ends
        // in the short-read error.
        const qint64 size = file.size();
        // A 10-byte file gets a 10-byte buffer. An empty one gets 1 byte, skips the loop and
        // yields the hashes of empty input.
        std::vector<quint8> buffer(size_t(std::clamp<qint64>(size, 1, HashReadBlockSize)));
        qint64 done = 0;
        while (done < size) {
            const qint64 want = std::min<qint64>(qint64(buffer.size()), size - done);
            const qint64 got = file.read(reinterpret_cast<char *>(buffer.data()), want);
            if (got <= 0) {
                // Never a hash of the part that could be read.
                error = got < 0 ? file.errorString() : ZMText("ZMHashErrShortRead");
                return THashFileOutcome::Failed;
            }
            // Some algorithms take a second per MiB: progress and cancel are
            // looked at after each piece, not each block.
            for (qint64 at = 0; at < got; at += HashFeedSize) {
                const qint64 piece = std::min(HashFeedSize, got - at);
                set.Update(buffer.data() + at, size_t(piece));
                done += piece;
                if (onBuffer && !onBuffer(done, size))
                    return THashFileOutcome::Stopped;
            }
        }
        results = set.Results();
        return THashFileOutcome::Done;
    } catch (const std::exception &e) {
        // An exception, such as a failed allocation, fails this file alone, so Run can go on with
        // the next.
        error = QString::fromUtf8(e.what());
        return THashFileOutcome::Failed;
    }
}

// Puts entries that are neither file nor folder into missing. A stop returns an empty list, which
// looks the same as finding no files, so the caller must check for it.
QStringList CollectFilesToHash(const QStringList &entries, bool recursive, bool includeHidden, QStringList &missing,
                               const std::function<bool(const QString &)> &onFolder)
{
    QStringList files;
    bool stop = false;
    // stopNow ends the listing itself, while stop carries the news out to the loop below.
    const TListProgressCallback progress = [&](const QString &folder, int, int, bool &stopNow) {
        if (onFolder && !onFolder(folder))
            stop = stopNow = true;
    };
    for (const QString &entry : entries) {
        if (ZMPosix::IsRegularFile(entry)) {
            files << entry;
        } else if (ZMPosix::IsFolder(entry)) {
            if (onFolder && !onFolder(entry))
                return {};
            const QStringList listed =
                recursive ? ListFilesRecursive(entry, QStringLiteral("*"), false, progress, includeHidden, true)
                          : ListFolderEntries(entry, QStringLiteral("*"), false, progress, includeHidden, true, true);
            if (stop)
                return {};
            for (const QString &path : listed)
                if (ZMPosix::IsRegularFile(path))
                    files << path;
        } else {
            missing << entry;
        }
    }
    return files;
}

THashThread::THashThread(const THashChoice &choice, QObject *parent) : QObject(parent), FChoice(choice)
{
    // Needed so that a queued connection can carry FileHashed's results to another thread.
    qRegisterMetaType<THashResultArray>();
    FJob.SetProgressInterval(300);
    connect(&FJob, &TZMJob::ProgressChanged, this, &THashThread::ProgressChanged);
    connect(&FJob, &TZMJob::Finished, this, &THashThread::Finished);
}

THashThread::~THashThread()
{
    // The job's function uses this object, so it has to end before the members are destroyed.
    FJob.Cancel();
    FJob.Wait();
}

// Call before Start, as Run reads these fields without a lock.
void THashThread::SetEntries(const QStringList &entries, bool recursive, bool includeHidden)
{
    FEntries = entries;
    FRecursive = recursive;
    FIncludeHidden = includeHidden;
}

bool THashThread::Start()
{
    return FJob.Start([this](TZMJob &job) { return Run(job); });
}

TZMJobResult THashThread::Run(TZMJob &job)
{
    FListing = true;
    QStringList missing; // checked by the window before the start; a folder may vanish meanwhile
    const QStringList files = CollectFilesToHash(FEntries, FRecursive, FIncludeHidden, missing, [&](const QString &folder) {
        job.SetCurrent(folder);
        job.AddProcessed(0, 0);
        return job.CheckPoint();
    });
    FListing = false;
    // Tells a stopped collection from an empty one, which would otherwise end as Done.
    if (!job.CheckPoint())
        return TZMJobResult::Cancelled();

    qint64 totalBytes = 0;
    // A file whose size cannot be read adds nothing to the total but is still tried below.
    for (const QString &path : files)
        if (const auto size = ZMPosix::FileSize(path))
            totalBytes += *size;
    job.SetTotals(totalBytes, files.size());
    // Comes before the first FileHashed, whose index is a position in this list.
    emit FilesCollected(files);

    int failed = 0;
    for (int i = 0; i < files.size(); ++i) {
        if (!job.CheckPoint())
            return TZMJobResult::Cancelled();
        FCurrentItemIdx = i;
        FCurrentPercent = -1;
        job.SetCurrent(files[i]);
        THashResultArray results;
        QString error;
        qint64 reported = 0;
        const THashFileOutcome outcome = HashFile(files[i], FChoice, results, error, [&](qint64 done, qint64 size) {
            // size is above zero here, since an empty file never reaches the callback. 3 of 8
            // bytes gives 37.
            FCurrentPercent = int(done * 100 / size);
            // done is a running total but the job wants increments: after 100, a done of 250 adds
            // 150.
            job.AddProcessed(done - reported, 0);
            reported = done;
            return job.CheckPoint();
        });
        if (outcome == THashFileOutcome::Stopped)
            return TZMJobResult::Cancelled();
        // A failed file does not end the run; it still counts as processed and is announced with
        // its error text.
        if (outcome == THashFileOutcome::Failed)
            ++failed;
        FCurrentPercent = 100;
        job.AddProcessed(0, 1);
        emit FileHashed(i, results, error);
    }
    // The error text is just the count, such as "2" for two failed files.
    return failed == 0 ? TZMJobResult::Done() : TZMJobResult::Error(QString::number(failed));
}
