#pragma once
// A private X server for tests that need real X11 windows: Xvfb on the display
// number in $ZM_TEST_XVFB_DISPLAY, or on one it finds free itself. $DISPLAY
// points at it while the object lives.
#include "zmRerunTest.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPoint>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <QThread>
#include <QWidget>

#include <gtest/gtest.h>

#include <climits>
#include <functional>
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

// A window manager (openbox) on the X server of $DISPLAY while the object
// lives: windows get their frames and title bars as on a desktop.
class TWindowManager
{
public:
    TWindowManager()
    {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("openbox"));
        if (program.isEmpty())
            return;
        FProcess.setStandardOutputFile(QProcess::nullDevice());
        FProcess.setStandardErrorFile(QProcess::nullDevice());
        FProcess.start(program, {QStringLiteral("--sm-disable")});
        if (!FProcess.waitForStarted(5000))
            return;
        // Ready once it names its check window on the root window.
        FRunning = QTest::qWaitFor([] { return Property({QStringLiteral("-root")}, "_NET_SUPPORTING_WM_CHECK").contains(u'#'); },
                                   15000);
    }
    ~TWindowManager()
    {
        FProcess.terminate();
        if (!FProcess.waitForFinished(5000)) {
            FProcess.kill();
            FProcess.waitForFinished(2000);
        }
    }
    TWindowManager(const TWindowManager &) = delete;
    TWindowManager &operator=(const TWindowManager &) = delete;

    bool Running() const { return FRunning && FProcess.state() == QProcess::Running; }

    // The outer corner (frame and title bar included) of the window of the
    // process whose name matches, once the window manager framed it and the
    // corner is one the caller waits for (the last one read when it never is).
    static bool FrameCornerOf(qint64 pid, const QRegularExpression &name, QPoint &corner, QString &window, int msecs,
                              const std::function<bool(const QPoint &)> &wanted = {})
    {
        return QTest::qWaitFor(
            [&] {
                for (const QString &id : Run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--pid"),
                                                                          QString::number(pid)})
                                             .split(u'\n', Qt::SkipEmptyParts)) {
                    if (!name.match(Run(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), id}).trimmed()).hasMatch())
                        continue;
                    // "_NET_FRAME_EXTENTS(CARDINAL) = 1, 1, 20, 5": left, right, top, bottom.
                    const QStringList extents = Property({QStringLiteral("-id"), id}, "_NET_FRAME_EXTENTS")
                                                    .section(u'=', 1).split(u',', Qt::SkipEmptyParts);
                    const QString info = Run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id});
                    const auto absolute = [&info](const char *axis) {
                        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("Absolute upper-left %1:\\s+(-?\\d+)")
                                                                                 .arg(QLatin1String(axis)))
                                                              .match(info);
                        return m.hasMatch() ? m.captured(1).toInt() : INT_MIN;
                    };
                    if (extents.size() != 4 || absolute("X") == INT_MIN || absolute("Y") == INT_MIN
                        || !info.contains(QLatin1String("IsViewable")))
                        continue;
                    corner = QPoint(absolute("X") - extents.at(0).trimmed().toInt(), absolute("Y") - extents.at(2).trimmed().toInt());
                    window = id;
                    return !wanted || wanted(corner);
                }
                return false;
            },
            msecs);
    }

private:
    static QString Run(const QString &program, const QStringList &arguments)
    {
        QProcess tool;
        tool.start(program, arguments);
        return tool.waitForFinished(10000) ? QString::fromUtf8(tool.readAllStandardOutput()) : QString();
    }
    static QString Property(QStringList where, const char *property)
    {
        return Run(QStringLiteral("xprop"), where << QLatin1String(property));
    }

    QProcess FProcess;
    bool FRunning = false;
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
