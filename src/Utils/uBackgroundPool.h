#pragma once
// The threads that do what the UI thread hands off (sorts, freeing a big
// folder's records, RunInBackground). They run behind the UI thread: where
// both want the same processors (two cores, an X server and other programs on
// them) the window answers first, and the work takes every processor left idle.
#include <QFuture>

#include <functional>

class QThreadPool;

QThreadPool &BackgroundPool();
// Starts Work there. A thread that waits for the future runs the work itself
// when no pool thread has taken it yet, at its own priority.
QFuture<void> StartInBackgroundPool(std::function<void()> work);
// Waits for everything handed to the background pool (at the end of the program).
void WaitForBackgroundWork();
