#pragma once
// Archives made by the real archivers for the handler tests, and an
// extraction run as the program runs it: through GetFiles, with the job's
// questions answered from a table.
#include "nonwinfs/clsArcSevenZipNonWinFS.h"
#include "nonwinfs/trdNonFS.h"
#include "zmTestEnv.h"

#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

namespace ZMArchiveKit {

// Runs a program in a folder; its exit code (-1 when it did not run).
inline int Run(const QString &folder, const QString &program, const QStringList &args)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, args);
    if (!process.waitForFinished(120000))
        return -1;
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

inline int Shell(const QString &folder, const QString &command)
{
    return Run(folder, QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
}

// The outcome of one extraction job.
struct TExtraction
{
    bool Started = false;
    TZMJobResult Result;
    QList<TZMQuestion> Questions;
    QString Log;
};

// Runs the job that start begins on the handler; each question takes the
// next answer of the table (Cancel when the table is used up).
inline TExtraction RunJob(TArcBaseNonWinFS &handler, const std::function<bool()> &start,
                          QList<TZMAnswer> answers = {}, const std::function<void(TTrdNonFS &)> &prepare = {})
{
    TExtraction outcome;
    bool finished = false;
    handler.OnOperationStarted = [&](TTrdNonFS *thread) {
        if (prepare)
            prepare(*thread);
        QObject::connect(&thread->Job(), &TZMJob::QuestionAsked, thread, [&, thread](const TZMQuestion &question) {
            outcome.Questions.append(question);
            thread->Job().Answer(answers.isEmpty() ? TZMAnswer{dmmrCancel, {}} : answers.takeFirst());
        });
        QObject::connect(&thread->Job(), &TZMJob::Finished, thread, [&, thread](const TZMJobResult &result) {
            outcome.Result = result;
            outcome.Log = thread->Log();
            finished = true;
        });
    };
    outcome.Started = start();
    if (outcome.Started)
        EXPECT_TRUE(QTest::qWaitFor([&] { return finished; }, 120000));
    handler.OnOperationStarted = {};
    // Let the job's end reach the handler (it is posted after Finished).
    QTest::qWait(0);
    return outcome;
}

// Extracts through the handler's GetFiles.
inline TExtraction Extract(TArcBaseNonWinFS &handler, const QStringList &paths, const QString &destination,
                           QList<TZMAnswer> answers = {}, bool noConfirm = false,
                           const std::function<void(TTrdNonFS &)> &prepare = {})
{
    return RunJob(handler, [&] {
        return handler.GetFiles(paths, handler.CurrentFileDealingWith, destination, {}, {}, {}, true, noConfirm);
    }, std::move(answers), prepare);
}

// Files below a folder (relative paths, "/" for folders), for comparisons.
inline QStringList TreeOf(const QString &folder)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("find . -mindepth 1 | sort")});
    process.waitForFinished();
    QStringList lines = QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (QString &line : lines)
        line = line.mid(2);
    return lines;
}

// Every name below a folder with its type and link target, as the bytes
// the disk holds (no decoding on the way).
inline QByteArray RawTreeOf(const QString &folder)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("find . -mindepth 1 -printf '%P %y %l\\n' | LC_ALL=C sort")});
    process.waitForFinished();
    return process.readAllStandardOutput();
}

} // namespace ZMArchiveKit
