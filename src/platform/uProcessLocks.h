#pragma once
// Which processes hold a file: every /proc/<pid>/fd entry and every mapping in
// /proc/<pid>/maps that names the file's device and inode. Processes of other
// users are seen only as far as /proc lets us. Terminating goes through a
// pidfd, so a process id reused meanwhile is never signalled.
#include <QList>
#include <QObject>
#include <QString>

struct TZMProcessHolding
{
    int ProcessId = 0;
    QString ProcessName; // /proc/<pid>/comm
    QString ProcessPath; // the executable, empty when we may not read it
    QString ProcessUser; // the account of the real user id
    int ApplicationType = 0; // TZMProcessAppType, as far as /proc tells it
};

// What kind of program holds a file. A window is the window manager's to tell
// (the caller upgrades to ptMainWindow); /proc tells services and consoles.
enum TZMProcessAppType { ptUnknown = 0, ptMainWindow = 1, ptOtherWindow = 2, ptService = 3, ptConsole = 5 };

// The processes (other than ours) that have the file open or mapped; empty
// when the file does not exist.
QList<TZMProcessHolding> ProcessesHoldingFile(const QString &path);

// Ends a process: SIGTERM through a pidfd, then SIGKILL when it still lives
// after the grace period. The pidfd is held from the start, so a process id
// reused meanwhile is never signalled. Reports once, on the thread that
// started it, and deletes itself after reporting.
class TZMProcessEnder : public QObject
{
    Q_OBJECT
public:
    enum TOutcome {
        Ended,        // it ended on SIGTERM
        Killed,       // it ignored SIGTERM and ended on SIGKILL
        NotSignalled, // gone already, or not ours to signal (Error says why)
        StillRunning, // alive even after SIGKILL (e.g. stuck in the kernel)
    };
    Q_ENUM(TOutcome)

    static constexpr int DefaultGraceMs = 2000;
    static TZMProcessEnder *Start(int processId, QObject *parent = nullptr, int graceMs = DefaultGraceMs);
    ~TZMProcessEnder() override;

signals:
    void Finished(TZMProcessEnder::TOutcome outcome, int error);

private:
    TZMProcessEnder(int processId, QObject *parent);
    void Begin(int graceMs);
    void Report(TOutcome outcome, int error = 0);
    bool HasEnded() const;

    int FProcessId = 0;
    int FPidFd = -1;
    bool FKillSent = false;
    bool FReported = false;
};
