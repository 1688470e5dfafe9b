#pragma once
// The progress on the program's button in the desktop's task bar or dock.
// Linux has no task-bar interface of its own; the task managers (Plasma's,
// docks such as Dash to Dock, Plank, Latte) listen on the session bus for the
// launcher-entry signal "com.canonical.Unity.LauncherEntry.Update", naming the
// program by its desktop file ("application://<desktop file name>.desktop")
// with the properties "progress" (0 to 1), "progress-visible" and "urgent".
//
// One entry per process, as there is one button: every progress window writes
// to it. The states map onto what the signal can carry: None hides the bar,
// and so does Normal at 0 (nothing done yet); Normal, Indeterminate and Paused
// show it at the value (the signal has no moving bar and no colours); Error
// shows it and asks for attention. The signal is sent only when what it
// carries changes.
//
// Thread rules: the UI thread only.
#include <QDBusConnection>
#include <QVariantMap>

enum class TTaskbarProgressState { None, Indeterminate, Normal, Error, Paused };

class TTaskbarProgress
{
public:
    static constexpr const char *Interface = "com.canonical.Unity.LauncherEntry";
    static constexpr const char *ObjectPath = "/org/zelmarosh/Zelmarosh/LauncherEntry";

    static TTaskbarProgress &Instance();

    void SetState(TTaskbarProgressState state);
    // Percent, 0 to 100.
    void SetValue(int percent);
    TTaskbarProgressState State() const { return FState; }
    int Value() const { return FValue; }

    // The properties the state and value give, as sent.
    QVariantMap Properties() const;
    // "application://" + the application's desktop file name + ".desktop".
    static QString ApplicationUri();

    // The bus to announce on: the session bus when one is known (it is never
    // launched for this). Tests hand their own.
    void SetConnection(const QDBusConnection &connection);

private:
    TTaskbarProgress() = default;
    void Announce();
    bool EnsureConnection();

    TTaskbarProgressState FState = TTaskbarProgressState::None;
    int FValue = 0;
    QVariantMap FLastSent;
    QDBusConnection FConnection{QString()};
    bool FConnectionChosen = false;
};
