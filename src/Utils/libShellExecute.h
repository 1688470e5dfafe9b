#pragma once
// Opening files and starting programs. Never through a shell: a program gets
// an argument list; a document opens with its default application (the
// desktop entry mimeapps.list chooses, its Exec line expanded one argument at
// a time), else with xdg-open; the verb "runas" starts the program through
// pkexec. Failures are shown to the user as readable messages.
#include <QString>
#include <QStringList>

class ItemIdList;
struct TZMDesktopEntry;
class QWidget;

// Failure codes, with the values the messages are kept under.
enum TShellExecuteError {
    seOk = 0,
    seFileNotFound = 2,
    sePathNotFound = 3,
    seAccessDenied = 5,
    seOutOfMemory = 8,
    seSharingViolation = 26,
    seAssocIncomplete = 27,
    seDdeTimeout = 28,
    seDdeFail = 29,
    seDdeBusy = 30,
    seNoAssociation = 31,
    seDllNotFound = 32,
};

// What starting a file does, without doing it: the program and its arguments.
struct TLaunchPlan
{
    QString Program;
    QStringList Arguments;
    int Error = seOk; // set when there is nothing to start
    QString WorkingFolder; // where it starts; empty: where this program runs
};

// Whether the file starts as a program: it may be executed and its type,
// from its name and its content, is one that runs (an ELF executable, a
// script with its "#!" line, a desktop entry). The mode bits alone make no
// program.
bool IsProgramFile(const QString &path);

// The plan for a file (or URL) with parameters (split into arguments by the
// stored command-line rules) and a verb ("" or "open", "runas").
TLaunchPlan PlanShellExecute(const QString &file, const QString &parameters, const QString &verb = QString());
// The plan run as administrator through pkexec (seAccessDenied without it).
TLaunchPlan ElevatedPlan(const TLaunchPlan &plan);
// Starts the plan detached; seOk, or the failure code.
int StartLaunchPlan(const TLaunchPlan &plan);
// Starts a stand-alone viewer of this program on the path, tiled at "n/m"
// among viewers started together when a position is given.
bool StartZMViewer(const QString &path, const QString &tilePosition = QString());

// Opens or starts the file; failures are reported to the user (a file whose
// type has no application is offered the open-with chooser). True when
// something was started.
bool ShellExecuteFile(QWidget *window, const QString &file, const QString &parameters, int showCmd = 1,
                      const QString &verb = QString());
// Opens a shell item: a file-system item through ShellExecuteFile; a virtual
// item with xdg-open of its address when it has one.
bool ShellExecutePIDL(QWidget *window, const ItemIdList &item, const QString &verb = QString(), int showCmd = 1);

// Opens the file in the user's editor for it (GetEditorForFile, the desktop's
// text editor when none was chosen). When there is none, it cannot start or
// it ends at once with an error, the user is told why. True when it started.
bool EditFileWithEditor(QWidget *window, const QString &file, bool shiftDown, const QString &workingFolder = QString());

// The user-interface layer's "Open with" chooser, offered for a file whose
// type has no application; it opens without waiting for the user's choice.
using TOpenWithChooser = void (*)(QWidget *window, const QString &file);
void SetOpenWithChooser(TOpenWithChooser chooser);
// Says that the file's type has no application and, when a chooser is
// registered, offers it.
void ReportNoAssociation(QWidget *window, const QString &file);

// The message of a failure code; empty for codes that show nothing.
QString ShellExecuteErrorText(int code);
void ReportShellExecuteError(QWidget *window, int code);
void ShowShellExecuteError(QWidget *window, const QString &message);

// Drops files onto a file the way the desktop does: onto an application's
// desktop entry or onto a program, which then starts with the files. False,
// starting nothing, for any other target.
bool DropOnFileViaDropHandler(const QStringList &files, const QString &targetFile);
// Starts an application's desktop entry with the files, each file one
// argument (once per file when its Exec line takes one at a time); seOk or
// the failure code.
int StartDesktopEntryWithFiles(const TZMDesktopEntry &entry, const QStringList &files);
// Starts an application's desktop entry the user placed as a launcher (an
// installed entry needs no execute bit there): the arguments where its Exec
// line takes files, as administrator on request, in the working folder
// when one is given. seOk or the failure code.
int StartLauncherEntry(const TZMDesktopEntry &entry, const QStringList &arguments, bool runAs,
                       const QString &workingFolder);

// Tests replace how plans are started (the default starts them detached).
using TLaunchRunner = int (*)(const TLaunchPlan &plan);
void SetLaunchRunner(TLaunchRunner runner);
