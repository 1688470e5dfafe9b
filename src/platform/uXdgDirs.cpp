/*
 * Resolves the user's folders from the environment, the user-dirs.dirs file and built-in names.
 * XdgUserDir asks its sources in a fixed order: the override, then the file, then the default name
 * under the home folder. The override is the only state that changes, and it is read and replaced
 * under its own lock. The file is parsed anew on each lookup that reaches it, so an edit to it
 * shows at the next call.
 */
#include "platform/uXdgDirs.h"
#include "platform/uPaths.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QRegularExpression>

namespace {

QString EnvFolder(const char *name, const QString &fallback)
{
    // An unset variable reads as an empty string, which has no leading "/" and so takes the
    // fallback as well.
    const QString value = qEnvironmentVariable(name);
    // The base-directory convention ignores relative values.
    return IncludeTrailingSlash(value.startsWith('/') ? value : fallback);
}

struct TUserDirsOverride
{
    QMutex Lock;
    std::optional<QHash<QString, QString>> Dirs;
};

TUserDirsOverride &Override()
{
    static TUserDirsOverride o;
    return o;
}

const QHash<QString, QString> &Defaults()
{
    static const QHash<QString, QString> names{
        {"DESKTOP", "Desktop"},   {"DOWNLOAD", "Downloads"}, {"TEMPLATES", "Templates"},
        {"PUBLICSHARE", "Public"}, {"DOCUMENTS", "Documents"}, {"MUSIC", "Music"},
        {"PICTURES", "Pictures"}, {"VIDEOS", "Videos"}};
    return names;
}

} // namespace

QString HomeFolder()
{
    const QString home = qEnvironmentVariable("HOME");
    return IncludeTrailingSlash(home.startsWith('/') ? home : QDir::homePath());
}

QString XdgCacheHome() { return EnvFolder("XDG_CACHE_HOME", HomeFolder() + ".cache"); }

QStringList XdgUserDirKeys()
{
    return {"DESKTOP", "DOWNLOAD", "TEMPLATES", "PUBLICSHARE", "DOCUMENTS", "MUSIC", "PICTURES", "VIDEOS"};
}

QHash<QString, QString> ParseUserDirs(const QString &text, const QString &home)
{
    // XDG_MUSIC_DIR="$HOME/Music" captures MUSIC and $HOME/Music; a line starting with "#" does
    // not match.
    static const QRegularExpression line(QStringLiteral("^\\s*XDG_([A-Z]+)_DIR\\s*=\\s*\"(.*)\"\\s*$"));
    QHash<QString, QString> dirs;
    for (const QString &raw : text.split('\n')) {
        const QRegularExpressionMatch m = line.match(raw);
        if (!m.hasMatch())
            continue;
        QString value = m.captured(2);
        value.replace(QLatin1String("\\\""), QLatin1String("\""));
        if (value.startsWith(QLatin1String("$HOME")))
            value = home + value.mid(5);
        else if (!value.startsWith('/'))
            continue;
        // cleanPath drops a trailing "/", so one is put back; a key set twice keeps its last
        // value.
        dirs.insert(m.captured(1), IncludeTrailingSlash(QDir::cleanPath(value)));
    }
    return dirs;
}

void SetXdgUserDirsOverride(const std::optional<QHash<QString, QString>> &dirs)
{
    QMutexLocker lock(&Override().Lock);
    Override().Dirs = dirs;
}

QString XdgUserDir(const QString &key)
{
    if (!Defaults().contains(key))
        return {};
    {
        QMutexLocker lock(&Override().Lock);
        // Keys the override does not name keep their real folders.
        if (Override().Dirs && Override().Dirs->contains(key))
            return Override().Dirs->value(key);
    }
    QFile file(XdgConfigHome() + QStringLiteral("user-dirs.dirs"));
    if (file.open(QIODevice::ReadOnly)) {
        // The home folder loses its final "/" because the text after $HOME brings its own:
        // "/home/u" + "/Music".
        const QHash<QString, QString> dirs = ParseUserDirs(QString::fromUtf8(file.readAll()), HomeFolder().chopped(1));
        if (dirs.contains(key))
            return dirs.value(key);
    }
    return HomeFolder() + Defaults().value(key) + '/';
}
