#pragma once
// What the foundation, the panes and the file operations need of the main
// window, without depending on it: the main window implements this interface
// and registers itself while it exists. Tool processes (viewer, comparison,
// elevated runner, ...) have no main window; callers then get nullptr and
// carry on without it.
//
// Everything else flows the other way: the main window assigns the panes'
// events and connects to their signals, so it needs no entry here.
class QString;
class QWidget;

// Media application commands a pane hands on unchanged.
enum TMediaAppCommand {
    acMediaNextTrack = 11,
    acMediaPreviousTrack = 12,
    acMediaStop = 13,
    acMediaPlayPause = 14,
    acMediaPlay = 46,
    acMediaPause = 47,
};
bool IsMediaAppCommand(int command);

class TMainWindowServices
{
public:
    virtual ~TMainWindowServices() = default;

    // The window itself: owner of dialogs, source of the caption and font, and
    // what "the main window is active / can take the focus / shows the
    // hourglass" refer to.
    virtual QWidget *MainWindowWidget() = 0;
    // A media command forwarded by a pane; the result is not used.
    virtual void HandleAppCommand(int command) = 0;
    // Runs the folder menu's "Details" view command for the focused pane
    // (details view, alternative view hidden); false when no such command is
    // bound, and the caller hides its alternative view itself.
    virtual bool ExecuteDetailsViewCommand() = 0;
    // A volume was mounted or removed: both panes rebuild their drives panel
    // and refresh the top of their folder tree.
    virtual void HandleDriveChange() = 0;
    // An elevated operation ended: each pane re-reads its folder when its
    // change flag is set.
    virtual void RefreshPanesAfterElevatedOperation() = 0;
    // Appends an entry (a failure and its log) to the window's event log.
    virtual void AppendToEventLog(const QString &entry) { (void)entry; }
};

// The registered main window, or nullptr. The main window registers itself
// when it is built and unregisters (nullptr) before it is destroyed.
TMainWindowServices *MainWindowServices();
void SetMainWindowServices(TMainWindowServices *services);
// Shorthands that are safe without a main window.
QWidget *MainWindowWidget();
bool HasMainWindow();
