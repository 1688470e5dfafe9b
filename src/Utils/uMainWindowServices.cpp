/*
 * Keeps one process-wide pointer to the main window's services, null while none is registered, and
 * does not own the object behind it.
 */
#include "Utils/uMainWindowServices.h"

#include <atomic>

namespace {
// Read by workers (through HasMainWindow); set on the GUI thread.
std::atomic<TMainWindowServices *> GMainWindow{nullptr};
} // namespace

bool IsMediaAppCommand(int command)
{
    switch (command) {
    case acMediaNextTrack:
    case acMediaPreviousTrack:
    case acMediaStop:
    case acMediaPlayPause:
    case acMediaPlay:
    case acMediaPause:
        return true;
    default:
        return false;
    }
}

TMainWindowServices *MainWindowServices()
{
    return GMainWindow.load();
}

void SetMainWindowServices(TMainWindowServices *services)
{
    GMainWindow.store(services);
}

QWidget *MainWindowWidget()
{
    // Loaded once, so the null test and the call use the same pointer even when another thread
    // changes the registration in between.
    TMainWindowServices *services = GMainWindow.load();
    return services ? services->MainWindowWidget() : nullptr;
}

bool HasMainWindow()
{
    return GMainWindow.load() != nullptr;
}
