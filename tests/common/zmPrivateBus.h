/*
 * The constructor writes a bus configuration, starts the daemon on it and waits for the address it
 * prints; Connect() then opens named connections to that address. The names are kept so the
 * destructor can drop them before it stops the daemon. If the daemon doesn't start or prints
 * nothing in time, Address() stays empty.
 */
#pragma once
// A private session bus for a test: dbus-daemon on a socket of the sandbox,
// which starts services from the given folder only. Connections made through
// it are closed before the daemon ends.
#include "zmTestEnv.h"

#include <QDBusConnection>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTest>

namespace ZMTest {

inline bool BusDaemonAvailable() { return !QStandardPaths::findExecutable("dbus-daemon").isEmpty(); }

class TPrivateBus
{
public:
    explicit TPrivateBus(const QString &serviceFolder = QString())
    {
        const QString folder = NewTempFolder("bus");
        // With unix:dir the daemon makes up the socket's name inside the folder, so the address is
        // known only once it is printed.
        QByteArray config = "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                            "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n<busconfig><type>session</type>"
                            "<listen>unix:dir=" + folder.toUtf8() + "</listen><auth>EXTERNAL</auth>";
        if (!serviceFolder.isEmpty())
            config += "<servicedir>" + serviceFolder.toUtf8() + "</servicedir>";
        config += "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                  "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
        WriteFile(folder + "bus.conf", config);
        // --nofork keeps the daemon as the very process FDaemon holds, so terminate() reaches it;
        // --print-address=1 sends the address to standard output, where readLine() picks it up.
        FDaemon.start("dbus-daemon", {"--config-file=" + folder + "bus.conf", "--nofork", "--nopidfile", "--print-address=1"});
        if (!FDaemon.waitForStarted(10000))
            return;
        // Waits with the event loop running, for at most ten seconds.
        if (!QTest::qWaitFor([this] { return FDaemon.canReadLine(); }, 10000))
            return;
        FAddress = QString::fromUtf8(FDaemon.readLine()).trimmed();
    }
    ~TPrivateBus()
    {
        for (const QString &name : FConnectionNames)
            QDBusConnection::disconnectFromBus(name);
        FDaemon.terminate();
        FDaemon.waitForFinished(5000);
    }
    TPrivateBus(const TPrivateBus &) = delete;
    TPrivateBus &operator=(const TPrivateBus &) = delete;

    QString Address() const { return FAddress; }
    // Qt keeps connections by name for the whole process: a name already in use returns the
    // existing connection, so give each one its own.
    QDBusConnection Connect(const QString &name)
    {
        FConnectionNames << name;
        return QDBusConnection::connectToBus(FAddress, name);
    }

private:
    QProcess FDaemon;
    QString FAddress;
    QStringList FConnectionNames;
};

} // namespace ZMTest
