/*
 * Turns SIGTERM into an ordinary call from the event loop: the signal handler only writes a byte
 * to a pipe, and a socket notifier on the reading end runs the callback. The pipe stays open and
 * is reused by later registrations.
 */
#include "platform/uTermination.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

int TerminationPipe[2] = {-1, -1};

void OnTerminationSignal(int)
{
    // write may change errno, which the interrupted code may be about to read.
    const int savedErrno = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(TerminationPipe[1], &byte, 1);
    errno = savedErrno;
}

void SetTerminationHandler(void (*handler)(int))
{
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
}

} // namespace

bool ZMOnTerminationRequest(QObject *context, std::function<void()> onRequest)
{
    if (TerminationPipe[0] < 0 && ::pipe2(TerminationPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    auto *notifier = new QSocketNotifier(TerminationPipe[0], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [onRequest = std::move(onRequest)] {
        char bytes[64];
        // Reads until the non-blocking pipe is empty, so signals that piled up lead to one
        // request.
        while (::read(TerminationPipe[0], bytes, sizeof bytes) > 0) {
        }
        onRequest();
    });
    // Nothing would hear the signal any more.
    QObject::connect(notifier, &QObject::destroyed, notifier, [] { SetTerminationHandler(SIG_DFL); });
    // Installed last, when the pipe and its listener exist.
    SetTerminationHandler(OnTerminationSignal);
    return true;
}
