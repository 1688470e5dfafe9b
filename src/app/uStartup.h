#pragma once
// What start-up needs beside the role table: the application object that
// keeps exceptions of event handlers out of the event loop, the roles whose
// window this build does not have, and whether the settings can be written.
#include <QApplication>
#include <QStringList>

class TZMApplication : public QApplication
{
public:
    TZMApplication(int &argc, char **argv);
    // Waits for the global pool's work first: some of it (reading ahead at
    // start-up) uses what QGuiApplication's part takes down, the application
    // font and the font database, and QCoreApplication's own wait comes after.
    ~TZMApplication() override;
    // An exception escaping an event handler goes to the main window's event
    // log (or standard error without one); the program goes on.
    bool notify(QObject *receiver, QEvent *event) override;
};

// Every role switch the executable knows, in the order they are tested, and
// whether it needs a further argument (alone, it starts the main window).
struct TRoleSwitch
{
    const char *Switch;
    bool NeedsArgument;
};
extern const TRoleSwitch KnownRoleSwitches[7];
// The known role switch the command line asks for, or nullptr for the main window.
const char *RequestedRole(const QStringList &args);

// False when the settings folder cannot be written: the program then runs on
// its defaults and says so once.
bool SettingsCanBeWritten();
// Text said once at start-up when the settings cannot be written; empty otherwise.
QString SettingsNotWritableNotice();
