/*
 * Finds the preferred icon theme by its index.theme file and sets it in QIcon's application-wide
 * state.
 */
#include "platform/uIconTheme.h"

#include "platform/uXdgApps.h"

#include <QFileInfo>
#include <QIcon>

bool EnsureIconTheme(const QString &preferred)
{
    // hicolor is only the fallback theme, so it counts as none.
    if (!QIcon::themeName().isEmpty() && QIcon::themeName() != QLatin1String("hicolor"))
        return true;
    QStringList paths = QIcon::themeSearchPaths();
    const QStringList folders = ZMXdgApps::DataFolders(QStringLiteral("icons"));
    for (const QString &folder : folders)
        if (!paths.contains(folder) && QFileInfo(folder).isDir())
            paths << folder;
    QIcon::setThemeSearchPaths(paths);
    for (const QString &folder : folders)
        if (QFileInfo::exists(folder + u'/' + preferred + QStringLiteral("/index.theme"))) {
            QIcon::setThemeName(preferred);
            return true;
        }
    // The folders added to the search path stay there even on failure.
    return false;
}
