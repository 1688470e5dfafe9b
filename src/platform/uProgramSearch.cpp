/*
 * Turns a program name into an absolute path by trying the PATH entries in order and taking the
 * first executable regular file. Nothing is cached, so each call reads PATH and the file system
 * afresh.
 */
#include "platform/uProgramSearch.h"

#include "platform/uPathBytes.h"
#include "platform/uPosixFiles.h"

#include <QDir>

namespace {

bool IsExecutableFile(const QString &path) { return ZMPosix::IsRegularFile(path) && ZMPosix::CanExecute(path); }

} // namespace

QString ZMFindProgram(const QString &program)
{
    if (program.isEmpty())
        return QString();
    if (program.contains(u'/'))
        return program.startsWith(u'/') && IsExecutableFile(program) ? program : QString();
    // PATH is bytes like any file name; an unset PATH means the system's default.
    const QByteArray pathVariable = qEnvironmentVariableIsSet("PATH") ? qgetenv("PATH") : QByteArray("/usr/bin:/bin");
    for (const QByteArray &entry : pathVariable.split(':')) {
        if (!entry.startsWith('/'))
            continue;
        // cleanPath folds the doubled slash of an entry such as "/usr/bin/": with "ls" it gives
        // "/usr/bin/ls".
        const QString candidate = QDir::cleanPath(ZMPathFromBytes(entry) + u'/' + program);
        if (IsExecutableFile(candidate))
            return candidate;
    }
    return QString();
}
