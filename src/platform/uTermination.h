#pragma once
// SIGTERM (a user's "kill", the session ending) as a request to close, so a
// window ends as when its user closes it: settings saved, its temporary
// files removed, its helpers told to end. The signal handler only writes a
// byte to a pipe; the program hears it from its event loop.
//
// Threads: install from the thread whose event loop is to answer.
#include <QObject>

#include <functional>

// Runs onRequest from context's event loop after each SIGTERM. While context
// exists the signal no longer ends the process at once; after it is gone
// SIGTERM ends the process again. False when it cannot be installed.
bool ZMOnTerminationRequest(QObject *context, std::function<void()> onRequest);
