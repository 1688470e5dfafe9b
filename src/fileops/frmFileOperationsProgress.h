#pragma once
// The window of a long operation: what is being done and how far, speed and
// remaining time, pause, resume and cancel. It listens to the operation's job:
// it opens the worker's questions (without a nested event loop) and answers
// the job, and at the end it announces the result with a desktop alert. It
// shows itself only once the operation has run a second, or for a question.
#include "Utils/uZMJob.h"
#include "fileops/uFileOpTypes.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class TtrdFileOperations;

class TfrmFileOpProgr : public QWidget
{
    Q_OBJECT
public:
    TfrmFileOpProgr(TZMJob *job, TOperationKind kind, QWidget *origin = nullptr);
    ~TfrmFileOpProgr() override;

    bool ShowDesktopAlert = true;
    TZMJob *Job() const { return FJob; }
    // Archive and server jobs count their items as they go: the number of
    // items to do reads at least 1 from the start.
    void SetItemsToDoAtLeastOne(bool value);
    // The window shows, and first refreshes, this long after the start
    // (1 s unless set); then every 500 ms.
    void SetFirstRefresh(int ms);
    // The operation behind the job: when it hands its rest over to an
    // elevated process, the end shows no alert and starts that process.
    void SetOperation(TtrdFileOperations *operation);

    // KB/s from a time and a volume; 0 when no time has passed.
    static qint64 CalcTransfertDebit(qint64 timeElapsedMs, qint64 volumeDone);
    // "hh:nn:ss", with the days in front for a day or more.
    static QString FormatRemaining(qint64 seconds);
    static int ProgressWindowCount();

    // Texts and bars from the job's counters; force skips the once-a-second limit.
    void RefreshProgress(bool force = false);
    void RequestCancel();

    // For tests and screenshots.
    QString LabelText(const char *name) const;
    QWidget *OpenQuestion() const { return FQuestion; }
    QPushButton *PauseButton() const { return FPause; }
    QPushButton *ResumeButton() const { return FResume; }
    QPushButton *CancelButton() const { return FCancel; }

signals:
    void AlertShown(QWidget *alert);

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void OnTimer();
    void OnQuestion(const TZMQuestion &question);
    // Not enough space at the destination: cancel, or go on and ask per file.
    void OpenDiskFullQuestion(const QString &text);
    void OnFinished(const TZMJobResult &result);
    void SetPausedUi(bool paused);
    void FollowReadingDirection();
    QString SizeText(qint64 bytes) const;

    QPointer<TZMJob> FJob;
    QPointer<TtrdFileOperations> FOperation;
    TOperationKind FKind;
    QLabel *FSource = nullptr;
    QLabel *FTarget = nullptr;
    QLabel *FItemsToDo = nullptr;
    QLabel *FItemsDone = nullptr;
    QLabel *FSpeed = nullptr;
    QLabel *FRemaining = nullptr;
    QLabel *FVolToDo = nullptr;
    QLabel *FVolDone = nullptr;
    QLabel *FCurSize = nullptr;
    QProgressBar *FBarFile = nullptr;
    QProgressBar *FBarAll = nullptr;
    QPushButton *FPause = nullptr;
    QPushButton *FResume = nullptr;
    QPushButton *FCancel = nullptr;
    QTimer *FTimer = nullptr;
    QPointer<QWidget> FQuestion;
    // The window the operation was started from; the progress window opens
    // centred on it.
    QPointer<QWidget> FOrigin;
    bool FPlaced = false;
    QElapsedTimer FLastTexts;
    qint64 FTextsDoneItems = 0; // items done as the texts show them
    qint64 FLastSpeedMs = 0;
    qint64 FLastSpeedVolume = 0;
    bool FCounted = true;
    bool FItemsToDoAtLeastOne = false;
};

// Starts the operation with its progress window; both delete themselves when
// it ends. Returns the window.
TfrmFileOpProgr *StartFileOperation(TtrdFileOperations *operation, QWidget *owner = nullptr);
