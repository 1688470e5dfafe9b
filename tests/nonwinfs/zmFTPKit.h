#pragma once
// Servers for the FTP tests, both on 127.0.0.1: pyftpdlib from Debian,
// started with the system's python3, and a scripted server of our own that
// answers from a table (for what a real server never sends).
#include "zmTestEnv.h"

#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QDir>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include <pwd.h>
#include <unistd.h>

namespace ZMFTPKit {

struct TPyFtpdOptions
{
    bool Tls = false; // certificates made by the test's CA, TLS required
    bool NoMLSD = false;
    quint16 Port = 0; // 0: any free port
    int Throttle = 0; // bytes per second sent, 0: as fast as it goes
    QString StartIn;  // "user" starts there after login (under the root); empty: at the root
};

// pyftpdlib serving a folder; user "user", password "secret", anonymous too.
class TPyFtpd
{
public:
    using TOptions = TPyFtpdOptions;
    explicit TPyFtpd(const QString &root, TOptions options = {})
    {
        Folder = ZMTest::NewTempFolder(QStringLiteral("ftpd"));
        LogFile = Folder + QStringLiteral("server.log");
        QStringList args{ZMTest::FixturesFolder() + QStringLiteral("/ftp/zmftpd.py"), QStringLiteral("--root"), root,
                         QStringLiteral("--log"), LogFile};
        if (options.Tls)
            args << QStringLiteral("--tls-folder") << Folder;
        if (options.NoMLSD)
            args << QStringLiteral("--no-mlsd");
        if (options.Throttle)
            args << QStringLiteral("--throttle") << QString::number(options.Throttle);
        if (!options.StartIn.isEmpty())
            args << QStringLiteral("--start-in") << options.StartIn;
        if (options.Port)
            args << QStringLiteral("--port") << QString::number(options.Port);
        FProcess.setProcessChannelMode(QProcess::SeparateChannels);
        FProcess.start(QStringLiteral("/usr/bin/python3"), args);
        if (FProcess.waitForStarted(10000) && FProcess.waitForReadyRead(20000))
            Port = quint16(FProcess.readLine().trimmed().toUInt());
    }
    ~TPyFtpd()
    {
        FProcess.kill();
        FProcess.waitForFinished(5000);
    }
    bool Running() const { return Port != 0; }
    QString ServerLog() const { return QString::fromUtf8(ZMTest::ReadFile(LogFile)); }
    QString CAFile() const { return Folder + QStringLiteral("ca.pem"); }

    quint16 Port = 0;
    QString Folder;
    QString LogFile;

private:
    QProcess FProcess;
};

// A scripted server: for each command line received, the first rule whose
// prefix matches gives the raw bytes to send back (several writes when the
// rule lists several parts). "{DATA}" in a reply opens nothing by itself:
// rules for PASV/EPSV name the data port through DataPort().
class TScriptedServer
{
public:
    struct TRule
    {
        QByteArray Prefix;           // of the command line, e.g. "USER"
        QList<QByteArray> Parts;     // written one by one, with a short pause between
        QByteArray Data;             // sent on the data connection after the reply (LIST, RETR)
        bool CloseData = true;       // close the data connection after Data
        bool CloseControl = false;   // close the control connection after the reply
        qint64 Repeat = 1;           // the last part and Data are sent this many times (a flood)
        QByteArray DataEnd = "226 done\r\n"; // the transfer's reply once Data is closed (empty: none)
    };

    explicit TScriptedServer(QByteArray greeting = "220 scripted\r\n") : FGreeting(std::move(greeting)) {}
    ~TScriptedServer() { Stop(); }

    void Rule(TRule rule) { FRules << std::move(rule); }
    void Rule(const QByteArray &prefix, const QByteArray &reply) { FRules << TRule{prefix, {reply}, {}, true, false}; }

    // Starts listening; the control and data ports.
    bool Start()
    {
        std::promise<bool> ready;
        auto started = ready.get_future();
        FThread = std::thread([this, &ready] { Serve(ready); });
        return started.get();
    }
    void Stop()
    {
        FStop = true;
        if (FThread.joinable())
            FThread.join();
    }
    quint16 Port() const { return FPort; }
    quint16 DataPort() const { return FDataPort; }
    QList<QByteArray> Received() const
    {
        std::lock_guard lock(FLock);
        return FReceived;
    }

private:
    void Serve(std::promise<bool> &ready)
    {
        QTcpServer control;
        QTcpServer data;
        const bool ok = control.listen(QHostAddress::LocalHost, 0) && data.listen(QHostAddress::LocalHost, 0);
        FPort = control.serverPort();
        FDataPort = data.serverPort();
        ready.set_value(ok);
        if (!ok)
            return;
        while (!FStop && !control.waitForNewConnection(50)) {}
        if (FStop)
            return;
        std::unique_ptr<QTcpSocket> client(control.nextPendingConnection());
        client->write(FGreeting);
        client->waitForBytesWritten(1000);
        while (!FStop && client->state() == QAbstractSocket::ConnectedState) {
            if (!client->canReadLine()) {
                client->waitForReadyRead(50);
                continue;
            }
            const QByteArray line = client->readLine().trimmed();
            {
                std::lock_guard lock(FLock);
                FReceived << line;
            }
            const TRule *rule = nullptr;
            for (const TRule &r : FRules)
                if (line.toUpper().startsWith(r.Prefix)) {
                    rule = &r;
                    break;
                }
            if (!rule) {
                client->write("502 not scripted\r\n");
                client->waitForBytesWritten(1000);
                continue;
            }
            for (qsizetype i = 0; i < rule->Parts.size(); ++i) {
                const bool last = i == rule->Parts.size() - 1;
                if (last && rule->Repeat > 1) {
                    Flood(*client, rule->Parts[i], rule->Repeat);
                    continue;
                }
                client->write(rule->Parts[i]);
                client->flush();
                client->waitForBytesWritten(1000);
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
            }
            if (!rule->Data.isNull()) {
                if (data.waitForNewConnection(3000)) {
                    std::unique_ptr<QTcpSocket> d(data.nextPendingConnection());
                    Flood(*d, rule->Data, rule->Repeat);
                    if (rule->CloseData) {
                        d->disconnectFromHost();
                        if (d->state() != QAbstractSocket::UnconnectedState)
                            d->waitForDisconnected(1000);
                        if (!rule->DataEnd.isEmpty()) {
                            client->write(rule->DataEnd);
                            client->waitForBytesWritten(1000);
                        }
                    } else {
                        d->abort();
                    }
                }
            }
            if (rule->CloseControl) {
                client->abort();
                break;
            }
        }
        while (!FStop)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

    // Sends the bytes count times, as fast as the peer takes them, until it goes away.
    void Flood(QTcpSocket &socket, const QByteArray &bytes, qint64 count)
    {
        if (count == 1) {
            socket.write(bytes);
            socket.waitForBytesWritten(3000);
            return;
        }
        for (qint64 i = 0; i < count && !FStop && socket.state() == QAbstractSocket::ConnectedState; ++i) {
            socket.write(bytes);
            while (socket.bytesToWrite() > 0 && socket.state() == QAbstractSocket::ConnectedState && !FStop)
                socket.waitForBytesWritten(100);
        }
    }

    QByteArray FGreeting;
    QList<TRule> FRules;
    std::thread FThread;
    std::atomic<bool> FStop{false};
    std::atomic<quint16> FPort{0};
    std::atomic<quint16> FDataPort{0};
    mutable std::mutex FLock;
    QList<QByteArray> FReceived;
};

// vsftpd from Debian, unprivileged, anonymous over TLS only: it insists that
// data connections resume the control connection's TLS session and it ends
// each transfer with a TLS close_notify, then waits for the client's.
class TVsftpd
{
public:
    explicit TVsftpd(const QString &root)
    {
        Folder = ZMTest::NewTempFolder(QStringLiteral("vsftpd"));
        QProcess certificates;
        certificates.start(QStringLiteral("/usr/bin/python3"),
                           {ZMTest::FixturesFolder() + QStringLiteral("/ftp/zmftpd.py"), QStringLiteral("--root"), root,
                            QStringLiteral("--tls-folder"), Folder, QStringLiteral("--certificates-only")});
        if (!certificates.waitForFinished(30000) || certificates.exitCode() != 0)
            return;
        QTcpServer probe; // a free port, given back just before vsftpd takes it
        if (!probe.listen(QHostAddress::LocalHost, 0))
            return;
        const quint16 port = probe.serverPort();
        probe.close();
        QDir().mkpath(Folder + QStringLiteral("empty"));
        const passwd *me = getpwuid(getuid()); // vsftpd serves as the user that starts it
        if (!me)
            return;
        const QString user = QString::fromLocal8Bit(me->pw_name);
        const QByteArray config = QStringLiteral(
            "listen=YES\nlisten_address=127.0.0.1\nlisten_port=%1\nbackground=NO\n"
            "run_as_launching_user=YES\nftp_username=%2\nanonymous_enable=YES\nlocal_enable=NO\n"
            "no_anon_password=YES\nanon_root=%3\nwrite_enable=YES\nanon_upload_enable=YES\n"
            "anon_umask=022\nanon_world_readable_only=NO\nssl_enable=YES\nallow_anon_ssl=YES\nforce_anon_logins_ssl=YES\n"
            "force_anon_data_ssl=YES\nrequire_ssl_reuse=YES\nrsa_cert_file=%4server.pem\n"
            "rsa_private_key_file=%4server.pem\nsecure_chroot_dir=%4empty\nseccomp_sandbox=NO\n")
                                      .arg(port)
                                      .arg(user, root, Folder)
                                      .toUtf8();
        ZMTest::WriteFile(Folder + QStringLiteral("vsftpd.conf"), config);
        FProcess.start(QStringLiteral("/usr/sbin/vsftpd"), {Folder + QStringLiteral("vsftpd.conf")});
        if (!FProcess.waitForStarted(10000))
            return;
        for (int i = 0; i < 100 && Port == 0; ++i) {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, port);
            if (socket.waitForConnected(100) && socket.waitForReadyRead(2000) && socket.readAll().startsWith("220"))
                Port = port;
            else
                QThread::msleep(50);
        }
    }
    ~TVsftpd()
    {
        FProcess.kill();
        FProcess.waitForFinished(5000);
    }
    bool Running() const { return Port != 0; }
    QString CAFile() const { return Folder + QStringLiteral("ca.pem"); }

    quint16 Port = 0;
    QString Folder;

private:
    QProcess FProcess;
};

} // namespace ZMFTPKit
