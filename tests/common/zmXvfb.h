#pragma once
// A private X server for tests that need real X11 windows: Xvfb on the display
// number in $ZM_TEST_XVFB_DISPLAY, or on one it finds free itself. $DISPLAY
// points at it while the object lives.
#include "zmRerunTest.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QWidget>

#include <gtest/gtest.h>

#include <string>

#include <unistd.h>

namespace ZMTest {

class TXvfb
{
public:
    TXvfb()
    {
        FOldDisplay = qgetenv("DISPLAY");
        const QString program = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (program.isEmpty())
            return;
        int fds[2];
        if (pipe(fds) != 0)
            return;
        const QByteArray wanted = qgetenv("ZM_TEST_XVFB_DISPLAY");
        // -noreset: by default the server resets when its last client leaves, and
        // a program started in that moment cannot connect (a test that starts
        // several programs one after another met it).
        QStringList arguments{QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-noreset"),
                              QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("800x600x24")};
        // The server writes its number to fd 3, where the child puts the pipe's end.
        if (wanted.isEmpty())
            arguments << QStringLiteral("-displayfd") << QStringLiteral("3");
        else
            arguments.prepend(QLatin1Char(':') + QString::fromLatin1(wanted));
        FServer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        FServer.setChildProcessModifier([fds] {
            ::close(fds[0]);
            ::dup2(fds[1], 3);
        });
        FServer.start(program, arguments);
        ::close(fds[1]);
        if (!FServer.waitForStarted(5000)) {
            ::close(fds[0]);
            return;
        }
        QByteArray number = wanted;
        if (number.isEmpty()) {
            // The server writes the number, then a line end, once it is ready.
            // Read up to the line end: closing the pipe before it arrives
            // makes the server's second write fail, and the server quit.
            QByteArray line;
            char c = 0;
            while (line.size() < 16 && ::read(fds[0], &c, 1) == 1 && c != '\n')
                line += c;
            number = c == '\n' ? line.trimmed() : QByteArray();
        } else {
            QThread::msleep(500); // no way to be told: give it a moment
        }
        ::close(fds[0]);
        if (number.isEmpty())
            return;
        FDisplay = ':' + number;
        qputenv("DISPLAY", FDisplay);
    }
    ~TXvfb()
    {
        if (FOldDisplay.isEmpty())
            qunsetenv("DISPLAY");
        else
            qputenv("DISPLAY", FOldDisplay);
        FServer.terminate();
        FServer.waitForFinished(3000);
    }
    TXvfb(const TXvfb &) = delete;
    TXvfb &operator=(const TXvfb &) = delete;

    bool Running() const { return !FDisplay.isEmpty() && FServer.state() == QProcess::Running; }

private:
    QProcess FServer;
    QByteArray FDisplay;
    QByteArray FOldDisplay;
};

// The test running now again, whole, in a process of its own on a private X
// server (the xcb platform), for keys and clicks that must go through the
// window system (xdotool): 1 when it passed there, 0 when not (output holds
// what the child printed), -1 when there is no Xvfb or xdotool.
inline int RunThisTestOnX(std::string &output)
{
    TXvfb xvfb;
    if (!xvfb.Running() || QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        return -1;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    return RunThisTestAgain(env, output) ? 1 : 0;
}

// For a test that needs a real X server: true when this process is on one
// already (the test goes on); else the running test again on a private X
// server (RunThisTestOnX), its result reported here, and false (the caller
// returns). Skipped without Xvfb or xdotool.
inline bool RunCurrentTestOnX()
{
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        return true;
    std::string output;
    const int result = RunThisTestOnX(output);
    if (result < 0)
        [] { GTEST_SKIP() << "needs Xvfb and xdotool"; }();
    else
        EXPECT_EQ(result, 1) << "on X:\n" << output;
    return false;
}

// openbox on the X server of $DISPLAY while the object lives.
class TWindowManager
{
public:
    TWindowManager()
    {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("openbox"));
        FInstalled = !program.isEmpty();
        if (!FInstalled)
            return;
        FProcess.setProcessChannelMode(QProcess::ForwardedChannels);
        FProcess.start(program, {});
        FStarted = FProcess.waitForStarted(10000);
    }
    ~TWindowManager()
    {
        if (!FStarted)
            return;
        FProcess.terminate();
        FProcess.waitForFinished(5000);
    }
    TWindowManager(const TWindowManager &) = delete;
    TWindowManager &operator=(const TWindowManager &) = delete;

    bool Installed() const { return FInstalled; }
    bool Started() const { return FStarted; }

private:
    QProcess FProcess;
    bool FInstalled = false;
    bool FStarted = false;
};

// Whether this process runs on an X server (the xcb platform).
inline bool OnX() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

// Real pointer and keys: xdotool clicks into the middle of a widget, then
// does what follows (typing, say).
inline bool XdoClickInto(const QWidget *widget, const QStringList &then = {})
{
    const QPoint at = widget->mapToGlobal(widget->rect().center());
    QProcess xdo;
    xdo.start(QStringLiteral("xdotool"), QStringList{QStringLiteral("mousemove"), QString::number(at.x()),
                                                     QString::number(at.y()), QStringLiteral("click"), QStringLiteral("1")}
                                             + then);
    return xdo.waitForFinished(30000) && xdo.exitCode() == 0;
}

} // namespace ZMTest
