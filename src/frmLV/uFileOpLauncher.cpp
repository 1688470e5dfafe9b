/*
 * Keeps one process-wide routine in a function-local static; launching calls it, or returns false
 * while none is set.
 */
#include "frmLV/uFileOpLauncher.h"

namespace {
TZMFileOpLauncher &Launcher()
{
    static TZMFileOpLauncher launcher;
    return launcher;
}
} // namespace

void SetFileOpLauncher(const TZMFileOpLauncher &launcher) { Launcher() = launcher; }
bool HasFileOpLauncher() { return bool(Launcher()); }
bool LaunchFileOpRequest(const TZMFileOpRequest &request) { return Launcher() && Launcher()(request); }
