#pragma once
// Which thread runs: the user-interface thread is the application's own.
#include <QCoreApplication>
#include <QThread>

// True on the application's thread; false on any other, and before the
// application exists or after it is gone.
inline bool ZMOnUserInterfaceThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}
