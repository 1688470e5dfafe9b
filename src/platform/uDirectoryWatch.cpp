/*
 * Watches one folder through an inotify descriptor that a socket notifier ties to the event loop.
 * SetDirectory and SetActive record what is wanted and Rearm brings the kernel watch in line with
 * it. ReadEvents drains the queue and sorts events into entry changes, signalled at once, and
 * content changes, which go through the single-shot timer.
 */
#include "platform/uDirectoryWatch.h"

#include "platform/uPathBytes.h"

#include <QSocketNotifier>
#include <QTimer>

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>

namespace {

constexpr uint32_t EntryEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF
                                 | IN_MOVE_SELF | IN_UNMOUNT;
constexpr uint32_t ContentEvents = IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB;

} // namespace

TDirectoryWatch::TDirectoryWatch(QObject *parent) : QObject(parent)
{
    // Non-blocking, so that the read loop in ReadEvents ends when the queue is empty. If this
    // fails, FInotify stays negative and Rearm never adds a watch.
    FInotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (FInotify >= 0) {
        FNotifier = new QSocketNotifier(FInotify, QSocketNotifier::Read, this);
        connect(FNotifier, &QSocketNotifier::activated, this, &TDirectoryWatch::ReadEvents);
    }
    FContentTimer = new QTimer(this);
    FContentTimer->setSingleShot(true);
    FContentTimer->setInterval(ContentQuietMs);
    connect(FContentTimer, &QTimer::timeout, this, [this] {
        if (FActive)
            emit Changed();
    });
}

TDirectoryWatch::~TDirectoryWatch()
{
    if (FInotify >= 0)
        ::close(FInotify);
}

void TDirectoryWatch::SetDirectory(const QString &path)
{
    if (path == FDirectory)
        return;
    FDirectory = path;
    Rearm();
}

void TDirectoryWatch::SetActive(bool value)
{
    FActive = value;
    Rearm();
}

void TDirectoryWatch::RemoveWatch()
{
    if (FWatchDescriptor >= 0)
        inotify_rm_watch(FInotify, FWatchDescriptor);
    FWatchDescriptor = -1;
    FContentTimer->stop();
}

void TDirectoryWatch::Rearm()
{
    const bool wanted = FInotify >= 0 && FActive && !FDirectory.isEmpty();
    if (wanted && FWatchDescriptor >= 0 && !FWatchLost && FWatchedPath == FDirectory)
        return;
    RemoveWatch();
    if (!wanted)
        return;
    const QByteArray bytes = ZMPathToBytes(FDirectory);
    // IN_ONLYDIR makes the call fail on anything but a folder. The descriptor is then -1, so the
    // next Rearm tries again.
    FWatchDescriptor = inotify_add_watch(FInotify, bytes.constData(), EntryEvents | ContentEvents | IN_ONLYDIR);
    FWatchedPath = FDirectory;
    FWatchLost = false;
}

void TDirectoryWatch::ReadEvents()
{
    alignas(inotify_event) char buffer[16 * 1024];
    bool entries = false;
    bool contents = false;
    for (;;) {
        const ssize_t n = ::read(FInotify, buffer, sizeof buffer);
        if (n <= 0) {
            if (n < 0 && errno == EINTR)
                continue;
            break;
        }
        for (ssize_t at = 0; at < n;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
            // The record is followed by len bytes of name, padding included, so both are skipped
            // to reach the next one.
            at += ssize_t(sizeof(inotify_event)) + event->len;
            // Events of a watch removed by Rearm may still be queued.
            if (event->wd != FWatchDescriptor && !(event->mask & IN_Q_OVERFLOW))
                continue;
            // After a queue overflow it is unknown what was lost, so it counts as an entry change.
            if (event->mask & (EntryEvents | IN_Q_OVERFLOW))
                entries = true;
            else if (event->mask & ContentEvents)
                contents = true;
            if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT))
                FWatchLost = true;
            // The kernel has already dropped this watch, so RemoveWatch must not remove it again.
            if (event->mask & IN_IGNORED)
                FWatchDescriptor = -1;
        }
    }
    // Tested only after draining, as unread events would keep the notifier firing.
    if (!FActive)
        return;
    if (entries) {
        // The signal sent now also covers any content change still waiting.
        FContentTimer->stop();
        emit Changed();
    } else if (contents && !FContentTimer->isActive()) {
        // A running timer is not restarted, so steady writing cannot put the signal off: writes at
        // 0, 100 and 200 ms give one signal at about 250 ms.
        FContentTimer->start();
    }
}
