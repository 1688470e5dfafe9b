#pragma once
// Thumbnail plug-ins: shared libraries of our plug-in kind (see
// uZMXPluginInterface.h), each bound to a list of file extensions. The host
// asks the first plug-in registered for a file's extension to draw its
// thumbnail. The host is built once on the user-interface thread and not
// changed afterwards; thumbnails are asked for on any thread, one call at a
// time per plug-in.
#include <QImage>
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

#include "platform/uDynamicLibrary.h"

struct ZMXPlugins;

class TZMPlugin
{
public:
    // Loads the library and keeps it when it is a plug-in of our kind with a
    // name; otherwise unloads it and stays invalid.
    explicit TZMPlugin(const QString &ZMXFullPath);

    QString ZMPIName;           // "<file name> : <the plug-in's own name>"
    bool IsValidZMXPlugin = false;
    QStringList Extensions;     // with the leading dot, sorted, compared ignoring case

    bool IsLoaded() const { return FLibrary.IsLoaded(); }
    bool HandlesExtension(const QString &Extension) const;
    // Asks the plug-in to draw the file onto Thumb (24-bit, of the requested
    // size); false when it does not give thumbnails, fails or throws.
    bool HandleThumb(const QString &aFilePath, QImage &Thumb);

private:
    QString FPath;
    TDynamicLibrary FLibrary; // the handle
    QMutex FCallLock;
};

class TZMPluginManagment
{
public:
    std::vector<std::unique_ptr<TZMPlugin>> ZMPlugins; // in registration order

    // Registers the library with its extensions when it is a valid plug-in.
    bool TestAndHandleZMX(const QString &ZMXFullPath, const QStringList &ExtLst);
    // The thumbnail of the first plug-in registered for the file's extension;
    // false when none is registered or it gives none.
    bool GiveMeThumbForThisFile(const QString &FilePath, QImage &Thumb);
};

// The program's host, or null before the settings were loaded.
TZMPluginManagment *ZMPluginManagment();
// Builds the program's host from the settings' list; relative library names
// are taken from the "Plugins" folder of ProgramFolder. User-interface
// thread, once, before thumbnails are asked for.
void LoadZMXPlugins(const QList<ZMXPlugins> &Plugins, const QString &ProgramFolder);
// Replaces the program's host (tests); null removes it.
void SetZMPluginManagment(std::unique_ptr<TZMPluginManagment> Host);

// The plug-in route of the thumbnail pipeline: a Width x Height 24-bit
// picture drawn by the host; false when there is no host or no thumbnail.
bool GetPluginThumbnail(const QString &Path, QImage &Bitmap, int Height, int Width);
