#pragma once
// The running test again, whole, in a process of its own: this executable
// filtered to the test, started through program with its arguments first
// (empty: the executable itself), in the given environment.
#include "zmTimeLimits.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <string>

namespace ZMTest {

// True when the test passed there; output holds what the child printed.
inline bool RunThisTestAgain(const QProcessEnvironment &env, std::string &output, const QString &program = QString(),
                             const QStringList &programArguments = {})
{
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    const QString filter = QStringLiteral("--gtest_filter=%1.%2").arg(QString::fromLatin1(info->test_suite_name()),
                                                                      QString::fromLatin1(info->name()));
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    if (program.isEmpty())
        child.start(QCoreApplication::applicationFilePath(), {filter});
    else
        child.start(program, programArguments + QStringList{QCoreApplication::applicationFilePath(), filter});
    const bool ended = child.waitForFinished(TimeLimit(240000));
    if (!ended) {
        child.kill();
        child.waitForFinished(5000);
    }
    const QByteArray text = child.readAll();
    output = text.toStdString();
    return ended && child.exitCode() == 0 && text.contains("[  PASSED  ] 1 test.");
}

} // namespace ZMTest
