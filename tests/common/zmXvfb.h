#pragma once
// A private X server for tests that need real X11 windows: Xvfb on the display
// number in $ZM_TEST_XVFB_DISPLAY, or on one it finds free itself. $DISPLAY
// points at it while the object lives.
#include <QByteArray>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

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
        QStringList arguments{QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-screen"),
                              QStringLiteral("0"), QStringLiteral("800x600x24")};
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
            char buffer[16] = {};
            const ssize_t n = ::read(fds[0], buffer, sizeof buffer - 1); // the server writes it once ready
            number = QByteArray(buffer, n > 0 ? int(n) : 0).trimmed();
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

} // namespace ZMTest
