#pragma once
// Applications and file associations of the desktop: .desktop entries of the
// XDG data folders and the mimeapps.list files that choose among them.
// Reading only; starting a program is left to the caller (an argument list,
// never a shell).
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

struct TZMDesktopEntry
{
    QString Id;       // desktop-file id, e.g. "org.example.Editor.desktop"
    QString FilePath; // the .desktop file it was read from
    QString Type;     // "Application", "Link", ...
    QString Name;     // localised when the file has a translation
    QString GenericName;
    QString Comment;
    QString Icon;
    QString Exec; // raw command line with field codes
    QString TryExec;
    QString WorkingFolder; // "Path" key
    QStringList MimeTypes;
    QStringList Categories;
    QStringList Keywords; // localised
    bool Terminal = false;
    bool NoDisplay = false;
    bool Hidden = false;
};

namespace ZMXdgApps {

// The sub-folder ("name/") of every XDG data folder, in precedence order
// ($XDG_DATA_HOME first).
QStringList DataFolders(const QString &sub);
// "applications/" folders in precedence order ($XDG_DATA_HOME first), then
// the Flatpak and Snap export folders when XDG_DATA_DIRS lacks them.
QStringList ApplicationFolders();
// mimeapps.list files in precedence order (desktop-specific ones first).
QStringList MimeAppsListFiles();
// What to watch to learn that an answer about applications may have changed:
// the folders where mimeapps.list files live or may appear, the lists that
// exist (some tools write them in place), and the application folders with
// their sub-folders. Only paths that exist.
QStringList SourcesToWatch();
// The environment variables that say where those folders are, as one text:
// an answer kept under one text is stale under another.
QString SourcesEnvironment();

// Reads one .desktop file; none when it has no [Desktop Entry] group. Other
// files of the same key-file form name their own group (e.g. thumbnailers'
// [Thumbnailer Entry]).
std::optional<TZMDesktopEntry> ReadDesktopEntry(const QString &filePath, const QString &id = QString(),
                                                const QString &group = QStringLiteral("Desktop Entry"));
// Finds an installed entry by desktop-file id ("a-b.desktop" may live in "a/b.desktop").
// Hidden entries count as not installed.
std::optional<TZMDesktopEntry> FindDesktopEntry(const QString &id);

// The default application of a MIME type: [Default Applications] of the
// mimeapps.list files, then the associations added or declared for the type;
// a type without any falls back to its parent types.
std::optional<TZMDesktopEntry> DefaultApplication(const QString &mimeType);
// Every installed application that can open the type, the default first.
QList<TZMDesktopEntry> ApplicationsFor(const QString &mimeType);

// Splits an Exec line into arguments (desktop-entry quoting rules); empty on
// a malformed line.
QStringList SplitExec(const QString &exec);
// The argument list that opens the given files or URLs with the entry: field
// codes expanded one argument at a time (%f/%u: first file, %F/%U: all of
// them, %i icon, %c name, %k file path). Files are appended when the line has
// no file code. Empty when the Exec line is malformed.
QStringList ExecArguments(const TZMDesktopEntry &entry, const QStringList &files);
// Whether the Exec line takes one file at a time (%f or %u, no %F or %U): such
// an application is started once per file.
bool ExecTakesOneFile(const TZMDesktopEntry &entry);
// The program of the entry as an absolute path (looked up in PATH); empty when
// it cannot be found.
QString ExecProgram(const TZMDesktopEntry &entry);
// The command that opens the files with the entry: its program (absolute)
// and arguments; an entry that runs in a terminal (Terminal=true) inside the
// system's terminal emulator. Empty when the program, the Exec line or the
// terminal it needs is missing.
QStringList CommandLine(const TZMDesktopEntry &entry, const QStringList &files);

// The applications a person would pick from: every installed Application
// entry that is not NoDisplay and whose program is found, sorted by name.
QList<TZMDesktopEntry> InstalledApplications();
// The installed application whose program is that executable (compared after
// resolving links), hidden ones included; none when no entry starts it.
std::optional<TZMDesktopEntry> ApplicationOfProgram(const QString &executable);
// The installed applications a user most likely wants at hand, in this order
// and each at most once: a terminal, the text editor (the default one for
// plain text), a file search tool. Those the desktop lacks are left out.
QList<TZMDesktopEntry> EverydayApplications();

// The user's own mimeapps.list, where choices of this program are written.
QString UserMimeAppsListFile();
// The content of a mimeapps.list with the application as the type's default
// (and first of its added associations); every other line kept as it is.
QByteArray WithDefaultApplication(const QByteArray &content, const QString &mimeType, const QString &desktopId);
// Writes that into the user's mimeapps.list atomically; false with the
// system's reason in *error when it cannot.
bool SetDefaultApplication(const QString &mimeType, const QString &desktopId, QString *error = nullptr);

} // namespace ZMXdgApps
