#pragma once
// The elevated replay of a file operation: the first process hands the rest
// of its work list to this program run with administrator rights in the
// "-ZMOperation" role, which replays it under its own progress window and
// ends; the first process then refreshes its panes.
#include "fileops/uFileOpTypes.h"

#include <QByteArray>
#include <QStringList>

class TtrdFileOperations;

// UI thread of the first process, after the operation handed over: starts the
// elevated process, or tells the user in plain words what was not done.
void RelaunchElevated(TOperationKind kind, const QByteArray &command, int pendingCount);

// The "-ZMOperation" role: the command arrives on standard input ("-").
// Returns the process's exit code.
int RunOperationRole(const QStringList &args);
// The replay of one command in this process, with its progress window;
// Done receives true when the operation finished without failure.
TtrdFileOperations *StartCommandFileOperation(const QByteArray &command);
