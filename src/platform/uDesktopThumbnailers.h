#pragma once
// The desktop's thumbnailer programs: ".thumbnailer" files under the
// "thumbnailers/" folder of every XDG data folder ($XDG_DATA_HOME first), each
// naming a command line and the MIME types it renders. A thumbnail is made by
// running that program with an argument list (never a shell) under a time
// limit, and stored in the shared thumbnail cache as other desktop programs
// store theirs. Running one blocks: call it on a worker thread.
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace DesktopThumbnailers {

struct TThumbnailer
{
    QString File;          // the .thumbnailer file
    QString Exec;          // command line with %i %o %s %u %%
    QString TryExec;       // the program that must be installed, when set
    QStringList MimeTypes;
};

// Every installed thumbnailer in precedence order; a file of the same name in
// a higher folder hides the lower one.
QList<TThumbnailer> Installed();
// The first installed thumbnailer for a MIME type (its name or an alias).
std::optional<TThumbnailer> ForMimeType(const QString &MimeType);
// The argument list of one run: the Exec line split by desktop-entry quoting,
// then %i (input path), %u (input URI), %o (output path), %s (size) and %%
// replaced inside each argument. Empty when the line is malformed.
QStringList Arguments(const QString &Exec, const QString &Input, const QString &Uri,
                      const QString &Output, int Size);

// The time a thumbnailer may run, in milliseconds (10 s by default).
int TimeLimit();
void SetTimeLimit(int Milliseconds);

// A thumbnail of a regular file made by the installed thumbnailer of its type
// for the cache size that suits WantedSize, stored in the shared cache. Null
// when there is no thumbnailer, it fails or runs out of time; a failure is
// remembered in the cache until the file changes.
QImage Generate(const QString &Path, int WantedSize);

} // namespace DesktopThumbnailers
