#pragma once
// Long work: one shape for every operation that takes time (copy, move,
// delete, archive and FTP transfers, folder sizes, hashing, duplicate scans,
// comparisons).
//
// - A TZMJob is the one object the worker and the user interface share. The
//   worker reports totals and processed counts; the UI reads them as a
//   snapshot when ProgressChanged arrives (at most every FProgressInterval).
// - Cancel and pause are flags the worker checks: CheckPoint() returns false
//   once the job is cancelled and blocks while it is paused. A thread is never
//   killed or suspended from outside.
// - A worker that needs a decision calls Ask(): the question leaves as the
//   QuestionAsked signal (queued to the UI thread), the worker waits until
//   Answer() is called, or until the job is cancelled (then the answer is
//   dmmrCancel). The UI shows its question window without a nested event loop
//   (QDialog::open, not exec) and calls Answer() when the user has chosen.
//   Tests connect a fake that answers from a table.
// - The job ends with one result (code and text), delivered once through
//   Finished on the thread that owns the job object (normally the UI thread).
// - A progress window is a separate object that listens to these signals; the
//   job knows nothing of widgets.
//
// Start() runs the work on a thread of its own; RunInBackground() is the one
// way to run a small one-off piece of work off the UI thread. Per-item
// look-ups (icons, thumbnails, cloud states) go through the request engine
// (uThreadManager.h) instead.
#include "platform/uErrorCause.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

class QThread;

// How a job ended.
enum class TZMJobCode {
    Running,   // not finished yet
    Done,      // everything asked was done
    Skipped,   // finished, but the user left some items alone
    Cancelled, // stopped by the user (or by a question answered Cancel)
    Error,     // stopped or finished with failures; FText says what failed
};

// The code says how the job ended; the cause says why it did not succeed,
// for callers that act on it; the text is for the user.
struct TZMJobResult
{
    TZMJobCode Code = TZMJobCode::Running;
    QString Text;
    TZMErrorCause Cause = TZMErrorCause::None;

    static TZMJobResult Done() { return {TZMJobCode::Done, {}}; }
    static TZMJobResult Cancelled() { return {TZMJobCode::Cancelled, {}, TZMErrorCause::Cancelled}; }
    // Nothing was done because the user said No to the first question.
    static TZMJobResult Refused() { return {TZMJobCode::Cancelled, {}, TZMErrorCause::RefusedByUser}; }
    static TZMJobResult Error(const QString &text, TZMErrorCause cause = TZMErrorCause::IO)
    {
        return {TZMJobCode::Error, text, cause};
    }
    bool IsDone() const { return Code == TZMJobCode::Done; }
};

// A worker's question. The codes are those of the question protocol of the
// file operations (TDlgType, TBtnTypes, TDlgMessModalResult); archive, FTP
// and tool workers ask with the same codes.
struct TZMQuestion
{
    int Type = 0;                 // TDlgType: the icon and sound
    quint32 Buttons = 0;          // TBtnTypes: bit set of the buttons offered
    QString Text;                 // already localised and formatted
    QString FileToRenameIfNeeded; // offered for renaming when Rename is offered
    QString ReplacingFile;        // an overwrite question: the file that would replace it
    QString Title;                // a log line; the window does not show it
    int DefaultButton = -1;       // TBtnType of the default button; -1: the first offered
};

struct TZMAnswer
{
    int Code = 0;          // TDlgMessModalResult
    QString RenamedPath;   // the path the user chose after a Rename answer
};

// Answer code a cancelled job gives a waiting question (dmmrCancel).
inline constexpr int ZMJobAnswerCancel = 2;

// Counts shown by a progress window: the totals and the current item as one
// copy taken under the lock, the counts done as they stand.
struct TZMJobProgress
{
    qint64 TotalBytes = 0;
    qint64 DoneBytes = 0;
    qint64 TotalItems = 0;
    qint64 DoneItems = 0;
    QString CurrentItem;
    QString CurrentTarget;
    qint64 CurrentSize = 0; // bytes of the current item, when it has a size
    qint64 CurrentStartBytes = 0; // DoneBytes when the current item was named
    qint64 ElapsedMs = 0; // running time, pauses excluded
    bool Paused = false;
};

class TZMJob : public QObject
{
    Q_OBJECT
public:
    using TWork = std::function<TZMJobResult(TZMJob &job)>;

    explicit TZMJob(QObject *parent = nullptr);
    ~TZMJob() override;

    // --- Any thread ---------------------------------------------------------
    void Cancel();
    void SetPaused(bool paused);
    bool IsCancelled() const { return FCancelled.load(); }
    bool IsPaused() const { return FPaused.load(); }
    // Whether the worker waits at a checkpoint now, held by the pause.
    bool IsHeld() const { return FHeld.load(); }
    TZMJobProgress Progress() const;
    TZMJobResult Result() const;
    bool IsFinished() const { return FFinished.load(); }

    // --- UI thread ----------------------------------------------------------
    // Runs Work on a new thread; Finished arrives on this object's thread.
    // Returns false if the job was started before.
    bool Start(TWork work);
    // Answers the question that is waiting (ignored when none is).
    void Answer(const TZMAnswer &answer);
    // Blocks until the worker thread has ended; for tests and shutdown only.
    bool Wait(int timeoutMs = -1);
    // Delivers Finished now when the job has ended and it was not delivered
    // yet: for an owner that needs the result before the event loop would
    // bring it. The event loop then delivers nothing. False otherwise.
    bool DeliverFinishedNow();
    // Least time between two ProgressChanged signals.
    void SetProgressInterval(int ms) { FProgressIntervalMs = ms; }

    // --- Worker thread ------------------------------------------------------
    void SetTotals(qint64 bytes, qint64 items);
    void AddTotals(qint64 bytes, qint64 items);
    void AddProcessed(qint64 bytes, qint64 items);
    void SetCurrent(const QString &item, const QString &target = {});
    void SetCurrentSize(qint64 bytes);
    // SetCurrent and SetCurrentSize at once, without a signal of their own
    // (and so without reading the clock) unless every change is to be told
    // (a progress interval of 0): for a worker that counts the item right
    // after, whose count's signal shows the name too. A progress window also
    // reads the job on its own timer.
    void NameCurrent(const QString &item, const QString &target, qint64 bytes);
    // False once cancelled; while paused, waits here until resumed or cancelled.
    bool CheckPoint();
    // Asks the user and waits for the answer (ZMJobAnswerCancel when the job
    // is cancelled meanwhile). Never call it on the job's own thread.
    TZMAnswer Ask(const TZMQuestion &question);
    // Ends the job by hand (for work not run through Start); once only.
    void Finish(const TZMJobResult &result);

signals:
    void ProgressChanged();
    void QuestionAsked(const TZMQuestion &question);
    void PausedChanged(bool paused);
    void Finished(const TZMJobResult &result);

private:
    void MaybeEmitProgress();
    // Whether Finished is still to be delivered; from now on it is not.
    bool TakeDelivery();

    mutable std::mutex FLock;
    std::condition_variable FWake;
    std::atomic<bool> FCancelled{false};
    std::atomic<bool> FPaused{false};
    std::atomic<bool> FFinished{false};
    std::atomic<bool> FHeld{false};
    TZMJobProgress FProgress; // its counts done and current size are the atomics below
    std::atomic<qint64> FDoneBytes{0};
    std::atomic<qint64> FDoneItems{0};
    std::atomic<qint64> FCurrentSize{0};
    TZMJobResult FResult;
    bool FDelivered = false; // Finished delivered
    bool FQuestionOpen = false;
    bool FAnswerReady = false;
    TZMAnswer FAnswer;
    QElapsedTimer FClock;
    qint64 FPausedMs = 0;
    qint64 FPauseStartMs = -1;
    std::atomic<qint64> FLastProgressMs{-1000000};
    int FProgressIntervalMs = 100;
    QThread *FThread = nullptr;
};

// Runs Work on Qt's thread pool and calls Done with its value on Context's
// thread, unless Context was destroyed meanwhile.
void RunInBackground(QObject *context, std::function<QVariant()> work,
                     std::function<void(const QVariant &)> done);

// Calls Slice on Context's thread once the window system's events waiting
// then have been handled (a 0 ms timer, not a posted call: a chain of posted
// calls runs ahead of input, painting and the window manager's pings), unless
// Context was destroyed meanwhile. For work done on the UI thread in slices.
void RunAfterPendingEvents(QObject *context, std::function<void()> slice);

Q_DECLARE_METATYPE(TZMJobResult)
Q_DECLARE_METATYPE(TZMQuestion)
