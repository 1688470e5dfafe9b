#include "zmTestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdlib>
#include <sys/stat.h>

namespace ZMTest {

namespace {
QTemporaryDir &Sandbox()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/zmtest-XXXXXX"));
    return dir;
}

void SetEnvFolder(const char *name, const QString &path, bool privateFolder = false)
{
    QDir().mkpath(path);
    if (privateFolder)
        ::chmod(QFile::encodeName(path).constData(), 0700);
    ::setenv(name, QFile::encodeName(path).constData(), 1);
}
} // namespace

QString SandboxRoot() { return Sandbox().path(); }

QString NewTempFolder(const QString &hint)
{
    static int counter = 0;
    const QString path = QStringLiteral("%1/%2-%3/").arg(SandboxRoot(), hint).arg(++counter);
    QDir().mkpath(path);
    return path;
}

bool WriteFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(content) == content.size();
}

QByteArray ReadFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString ExecutablePath() { return QStringLiteral(ZM_BIN_DIR "/zelmarosh"); }
QString FixturesFolder() { return QStringLiteral(ZM_FIXTURES_DIR "/"); }

void IsolateEnvironment()
{
    const QString root = SandboxRoot();
    SetEnvFolder("HOME", root + QStringLiteral("/home"));
    SetEnvFolder("XDG_CONFIG_HOME", root + QStringLiteral("/home/.config"));
    SetEnvFolder("XDG_DATA_HOME", root + QStringLiteral("/home/.local/share"));
    SetEnvFolder("XDG_CACHE_HOME", root + QStringLiteral("/home/.cache"));
    SetEnvFolder("XDG_RUNTIME_DIR", root + QStringLiteral("/runtime"), true);
}

} // namespace ZMTest
