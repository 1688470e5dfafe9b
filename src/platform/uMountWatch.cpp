/*
 * Turns the kernel's mark on the mount table into one Changed signal per burst. Each mark is
 * drained and restarts the timer, so the signal comes once SettleMs pass without another.
 */
#include "platform/uMountWatch.h"

#include "platform/uVolumeSpace.h"
#include "platform/uVolumes.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

TMountWatch::TMountWatch(QObject *parent) : QObject(parent)
{
    FSettle.setSingleShot(true);
    FSettle.setInterval(SettleMs);
    connect(&FSettle, &QTimer::timeout, this, [this] {
        // Cleared before the signal, so that receivers do not read the old facts.
        ZMVolumeSpace::Invalidate();
        ClearVolumeCache();
        emit Changed();
    });
    FFd = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    if (FFd < 0)
        return;
    Drain();
    FNotifier = new QSocketNotifier(FFd, QSocketNotifier::Exception, this);
    connect(FNotifier, &QSocketNotifier::activated, this, [this] {
        Drain();
        FSettle.start();
    });
}

TMountWatch::~TMountWatch()
{
    // The notifier must go before the descriptor it watches is closed.
    delete FNotifier;
    if (FFd >= 0)
        ::close(FFd);
}

// Reading the table to its end from the start clears the change mark.
void TMountWatch::Drain()
{
    char buffer[16384];
    ::lseek(FFd, 0, SEEK_SET);
    while (::read(FFd, buffer, sizeof buffer) > 0) {
    }
}
