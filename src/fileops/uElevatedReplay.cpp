/*
 * Carries a file operation over to a second, elevated run of this program and also plays that
 * second run's part. The command bytes travel from RelaunchElevated to the new process's standard
 * input, where RunOperationRole reads them to the end and starts an engine on them. An event loop
 * then runs until the job finishes, and the job's result decides the exit code.
 */
#include "fileops/uElevatedReplay.h"

#include "Utils/uMainWindowServices.h"
#include "UtilsUI/uZMCommons.h"
#include "fileops/frmFileOperationsProgress.h"
#include "fileops/trdFileOperations.h"
#include "fileops/uFileOperationService.h"
#include "lang/uLang.h"
#include "platform/uElevation.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QTimer>

#include <cstdio>

namespace {

QString FormatCount(const char *key, int count)
{
    QString text = ZMText(key);
    return text.replace(QLatin1String("%s"), QString::number(count));
}

} // namespace

void RelaunchElevated(TOperationKind /*kind*/, const QByteArray &command, int pendingCount)
{
    const QStringList args{QStringLiteral("-ZMOperation"), QStringLiteral("-")};
    const bool started = ZMElevation::StartElevated(
        QCoreApplication::applicationFilePath(), args, command, qApp,
        [pendingCount](ZMElevation::TElevatedEnd end, int) {
            if (end == ZMElevation::TElevatedEnd::Declined) {
                ShowTypedMessage(FormatCount("ZMErrElevationDeclined", pendingCount), 1);
                return;
            }
            // Any end but a declined prompt refreshes the panes, whatever the exit code, since
            // even a failed replay may have changed files.
            if (TMainWindowServices *services = MainWindowServices())
                services->RefreshPanesAfterElevatedOperation();
        });
    if (!started)
        ShowTypedMessage(FormatCount("ZMErrElevationUnavailable", pendingCount), 1);
}

TtrdFileOperations *StartCommandFileOperation(const QByteArray &command)
{
    TtrdFileOperations *operation = NewOperationFor(command);
    StartFileOperation(operation);
    return operation;
}

int RunOperationRole(const QStringList &args)
{
    SetApplicationTitle(ZMText("ZMTitleOperation"));
    QByteArray command;
    if (args.size() >= 3 && args.at(2) == QLatin1String("-")) {
        QFile input;
        if (input.open(stdin, QIODevice::ReadOnly))
            command = input.readAll();
    }
    // One check covers a missing "-" argument, an input that did not open and an input without
    // data. Exit code 2 sets these apart from 1, an operation that ran and failed.
    if (command.isEmpty()) {
        ShowTypedMessage(ZMText("ZMErrOperFailedRetry"), 1);
        return 2;
    }
    TtrdFileOperations *operation = StartCommandFileOperation(command);
    int exitCode = 1;
    // The reference to exitCode stays valid because exec() below keeps this frame alive. A skipped
    // result counts as success.
    QObject::connect(&operation->Job(), &TZMJob::Finished, qApp, [&exitCode](const TZMJobResult &result) {
        exitCode = result.IsDone() || result.Code == TZMJobCode::Skipped ? 0 : 1;
        // The exit is queued, since a call made before exec() has started would have no effect.
        // Its 0 is ignored: the role returns exitCode.
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    });
    QCoreApplication::exec();
    return exitCode;
}
