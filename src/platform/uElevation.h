#pragma once
// Running this program again with administrator rights through polkit's
// pkexec. The work reaches the new process on its standard input only, so no
// file another user could change is ever read by it. The display variables
// the new process needs to show its windows are passed explicitly (pkexec
// clears the environment).
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

#include <sys/types.h>

class QObject;

namespace ZMElevation {

// How an elevated run ended.
enum class TElevatedEnd {
    Finished,    // the elevated process ran; ExitCode is its own
    Declined,    // the user dismissed the prompt or was not authorised
    Unavailable, // pkexec is not installed (or could not start)
};

// The pkexec program, empty when it is not installed.
QString PkexecPath();

// The arguments of pkexec that run program with args as root, with the
// display variables this process has.
QStringList ElevatedArguments(const QString &program, const QStringList &args);

// Starts program with args as root, writes input to its standard input and
// calls done on context's thread when it has ended. False (done not called)
// when pkexec is missing or cannot be started.
bool StartElevated(const QString &program, const QStringList &args, const QByteArray &input, QObject *context,
                   const std::function<void(TElevatedEnd end, int exitCode)> &done);

// The user this process acts for: when it runs as root through pkexec, the
// user who asked for it; otherwise its own real user.
uid_t InvokingUserId();

} // namespace ZMElevation
