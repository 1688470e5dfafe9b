#pragma once
// Which processes hold a file: every /proc/<pid>/fd entry and every mapping in
// /proc/<pid>/maps that names the file's device and inode. Processes of other
// users are seen only as far as /proc lets us. Terminating goes through a
// pidfd, so a process id reused meanwhile is never signalled.
#include <QList>
#include <QString>

struct TZMProcessHolding
{
    int ProcessId = 0;
    QString ProcessName; // /proc/<pid>/comm
    QString ProcessPath; // the executable, empty when we may not read it
    QString ProcessUser; // the account of the real user id
};

// The processes (other than ours) that have the file open or mapped; empty
// when the file does not exist.
QList<TZMProcessHolding> ProcessesHoldingFile(const QString &path);

// Sends SIGTERM through a pidfd; false (errno) when the process is gone or
// may not be signalled.
bool TerminateProcess(int processId, int *error = nullptr);
