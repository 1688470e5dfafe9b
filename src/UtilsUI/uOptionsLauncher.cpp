/*
 * Keeps one process-wide callback, which RegisterOptionsLauncher replaces and ShowOptions runs,
 * passing on its answer, or false when none is set.
 */
#include "UtilsUI/uOptionsLauncher.h"

namespace {

TOptionsLauncher &Launcher()
{
    static TOptionsLauncher launcher;
    return launcher;
}

} // namespace

void RegisterOptionsLauncher(TOptionsLauncher launcher) { Launcher() = std::move(launcher); }

bool HasOptionsLauncher() { return bool(Launcher()); }

bool ShowOptions(QWidget *parent, const TOptionsRequest &request)
{
    return Launcher() ? Launcher()(parent, request) : false;
}
