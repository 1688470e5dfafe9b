#pragma once
// The hash worker: lists the folders of a run, then reads every file once in
// blocks of 1 MiB (few system calls) and feeds all chosen algorithms from each
// 8,192-byte piece of a block in turn, so the piece stays in the CPU's cache
// while every algorithm reads it.
// It is a TZMJob: cancel and pause through CheckPoint(), progress throttled to
// 300 ms, results delivered to the owner's thread as queued signals, so the
// worker never touches the window's list.
#include "Utils/uZMJob.h"
#include "hashdup/uHashAlgorithms.h"

#include <QObject>
#include <QStringList>

#include <atomic>
#include <functional>

inline constexpr qint64 HashReadBlockSize = 1024 * 1024;
inline constexpr qint64 HashFeedSize = 8192;

enum class THashFileOutcome { Done, Failed, Stopped };

// Hashes one file. onBuffer(done, size) is called after each piece and
// returns false to stop. A file that cannot be opened or read to its end
// gives Failed with the reason in error and no results.
THashFileOutcome HashFile(const QString &path, const THashChoice &choice, THashResultArray &results, QString &error,
                          const std::function<bool(qint64 done, qint64 size)> &onBuffer = {});

// The files of the input entries in order: a file as it is, a folder's files
// (sorted; sub-folders breadth first when recursive). Entries that are
// neither go to missing. onFolder is told each folder listed and returns
// false to stop; the list is then empty.
QStringList CollectFilesToHash(const QStringList &entries, bool recursive, bool includeHidden, QStringList &missing,
                               const std::function<bool(const QString &folder)> &onFolder = {});

class THashThread : public QObject
{
    Q_OBJECT
public:
    THashThread(const THashChoice &choice, QObject *parent = nullptr);
    ~THashThread() override;

    // Before Start: what to hash. Folders are listed by the worker.
    void SetEntries(const QStringList &entries, bool recursive, bool includeHidden);
    bool Start();
    void Cancel() { FJob.Cancel(); }
    bool IsFinished() const { return FJob.IsFinished(); }
    bool Wait(int timeoutMs = -1) { return FJob.Wait(timeoutMs); }
    TZMJob &Job() { return FJob; }
    int NbrOfHashes() const { return int(FChoice.count()); }

    // Progress snapshot, read when the job reports progress.
    bool Listing() const { return FListing.load(); }
    QString CurrentFolder() const { return FJob.Progress().CurrentItem; }
    int CurrentItemIdx() const { return FCurrentItemIdx.load(); }
    int CurrentItemPercentDone() const { return FCurrentPercent.load(); }

signals:
    // Once, after the listing and before any file is read.
    void FilesCollected(const QStringList &files);
    void FileHashed(int index, const THashResultArray &results, const QString &error);
    void ProgressChanged();
    void Finished(const TZMJobResult &result);

private:
    TZMJobResult Run(TZMJob &job);

    THashChoice FChoice;
    QStringList FEntries;
    bool FRecursive = false;
    bool FIncludeHidden = false;
    TZMJob FJob;
    std::atomic<bool> FListing{false};
    std::atomic<int> FCurrentItemIdx{-1};
    std::atomic<int> FCurrentPercent{-1};
};

Q_DECLARE_METATYPE(THashResultArray)
