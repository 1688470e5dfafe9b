#pragma once
// One test of this executable run again in a child process whose screen has
// 144 DPI (offscreen platform, Qt's own scaling off: the program scales its
// sizes itself). The child sees ZM_EXPECT_DPI=144 and checks it first.
#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryFile>

#include <gtest/gtest.h>

namespace ZMTest {

inline void RunTestAt144Dpi(const QString &filter)
{
    QTemporaryFile config;
    ASSERT_TRUE(config.open());
    config.write(R"({"screens": [{"name": "zm", "x": 0, "y": 0, "width": 1600, "height": 1400,
                 "logicalDpi": 144, "logicalBaseDpi": 96, "dpr": 1}]})");
    config.close();
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + config.fileName());
    env.insert(QStringLiteral("ZM_EXPECT_DPI"), QStringLiteral("144"));
    env.insert(QStringLiteral("QT_ENABLE_HIGHDPI_SCALING"), QStringLiteral("0"));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + filter});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QByteArray out = child.readAllStandardOutput() + child.readAllStandardError();
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
}

} // namespace ZMTest
