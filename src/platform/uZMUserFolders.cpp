#include "platform/uZMUserFolders.h"
#include "platform/uPaths.h"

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

} // namespace

QString ExecutableFolder()
{
    const QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    return IncludeTrailingSlash(QFileInfo(exe).absolutePath());
}

QString XdgConfigHome() { return XdgFolder("XDG_CONFIG_HOME", QStringLiteral(".config")); }

QString XdgDataHome() { return XdgFolder("XDG_DATA_HOME", QStringLiteral(".local/share")); }
