/*
 * Runs a program with raised rights through pkexec and reports its end by callback. StartElevated
 * wraps the command with ElevatedArguments, feeds it the input and returns without waiting for it
 * to finish; InvokingUserId serves the elevated side, telling who asked.
 */
#include "platform/uElevation.h"
#include "platform/uProgramSearch.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <unistd.h>

namespace ZMElevation {

QString PkexecPath() { return ZMFindProgram(QStringLiteral("pkexec")); }

QStringList ElevatedArguments(const QString &program, const QStringList &args)
{
    // pkexec starts programs with a minimal environment, so env sets the display variables again.
    // Unset ones are left out rather than passed empty.
    QStringList command{QStringLiteral("/usr/bin/env")};
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "XAUTHORITY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR", "QT_QPA_PLATFORM"}) {
        const QString key = QLatin1String(name);
        if (env.contains(key))
            command << key + '=' + env.value(key);
    }
    return command << program << args;
}

bool StartElevated(const QString &program, const QStringList &args, const QByteArray &input, QObject *context,
                   const std::function<void(TElevatedEnd end, int exitCode)> &done)
{
    const QString pkexec = PkexecPath();
    if (pkexec.isEmpty())
        return false;
    const QStringList command = ElevatedArguments(program, args);
    auto *process = new QProcess(context);
    process->setProgram(pkexec);
    process->setArguments(command);
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    // With context as receiver, done is not called once context is destroyed.
    QObject::connect(process, &QProcess::finished, context, [process, done](int code, QProcess::ExitStatus status) {
        process->deleteLater();
        // pkexec: 126 = the prompt was dismissed, 127 = not authorised.
        if (status != QProcess::NormalExit || code == 126 || code == 127)
            done(TElevatedEnd::Declined, code);
        else
            done(TElevatedEnd::Finished, code);
    });
    process->start();
    if (!process->waitForStarted(5000)) {
        // No end is reported on this path; the false return is the caller's only notice.
        delete process;
        return false;
    }
    process->write(input);
    // The program sees end of input after the buffered bytes have been written.
    process->closeWriteChannel();
    return true;
}

uid_t InvokingUserId()
{
    bool ok = false;
    const uint asker = qEnvironmentVariable("PKEXEC_UID").toUInt(&ok);
    // PKEXEC_UID counts only when running as root and when it parses as a number; otherwise the
    // real user id is returned.
    return geteuid() == 0 && ok ? uid_t(asker) : getuid();
}

} // namespace ZMElevation
