#include "platform/uThreadPriority.h"

#include <cerrno>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Niceness added: the thread then gets about a tenth of a processor that the
// user-interface thread also wants.
constexpr int StepBack = 10;

} // namespace

void ZMStepBackForUserInterface()
{
    // On Linux each thread has its own niceness, named by its thread id.
    const auto thread = id_t(syscall(SYS_gettid));
    errno = 0;
    const int now = getpriority(PRIO_PROCESS, thread);
    if (now == -1 && errno != 0)
        return;
    setpriority(PRIO_PROCESS, thread, now + StepBack < 19 ? now + StepBack : 19);
}
