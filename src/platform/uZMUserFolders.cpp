#include "platform/uZMUserFolders.h"
#include "platform/uPaths.h"

#include "zmBuildInfo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// The XDG base directory rules ignore relative values.
QString XdgFolder(const char *variable, const QString &fallbackUnderHome)
{
    const QString value = qEnvironmentVariable(variable);
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return IncludeTrailingSlash(QDir::cleanPath(value));
    return IncludeTrailingSlash(QDir::homePath() + QLatin1Char('/') + fallbackUnderHome);
}

// The installed folder at this path from the executable's folder, or the
// executable's folder itself: a portable copy keeps everything beside it, and
// the build tree has no such folder.
QString InstalledOrBesideExecutable(const char *fromBinFolder)
{
    const QString exeFolder = ExecutableFolder();
    if (QFileInfo::exists(exeFolder + QStringLiteral("Ini/Portable.ini")))
        return exeFolder;
    const QString installed = QDir::cleanPath(exeFolder + QLatin1String(fromBinFolder));
    return QFileInfo(installed).isDir() ? IncludeTrailingSlash(installed) : exeFolder;
}

} // namespace

QString ProgramDataFolder()
{
    static const QString folder = InstalledOrBesideExecutable(ZM_INSTALL_DATA_FROM_BIN);
    return folder;
}

QString ProgramModuleFolder()
{
    static const QString folder = InstalledOrBesideExecutable(ZM_INSTALL_MODULES_FROM_BIN);
    return folder;
}

QString ExecutableFolder()
{
    const QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    return IncludeTrailingSlash(QFileInfo(exe).absolutePath());
}

QString XdgConfigHome() { return XdgFolder("XDG_CONFIG_HOME", QStringLiteral(".config")); }

QString XdgDataHome() { return XdgFolder("XDG_DATA_HOME", QStringLiteral(".local/share")); }
