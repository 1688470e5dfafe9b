#pragma once
// Servers for the FTP tests, both on 127.0.0.1: pyftpdlib from Debian,
// started with the system's python3, and a scripted server of our own that
// answers from a table (for what a real server never sends).
#include "zmTestEnv.h"

#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

namespace ZMFTPKit {

struct TPyFtpdOptions
{
    bool Tls = false; // certificates made by the test's CA, TLS required
    bool NoMLSD = false;
    quint16 Port = 0; // 0: any free port
    int Throttle = 0; // bytes per second sent, 0: as fast as it goes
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
            for (const QByteArray &part : rule->Parts) {
                client->write(part);
                client->flush();
                client->waitForBytesWritten(1000);
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
            }
            if (!rule->Data.isNull()) {
                if (data.waitForNewConnection(3000)) {
                    std::unique_ptr<QTcpSocket> d(data.nextPendingConnection());
                    d->write(rule->Data);
                    d->waitForBytesWritten(3000);
                    if (rule->CloseData) {
                        d->disconnectFromHost();
                        if (d->state() != QAbstractSocket::UnconnectedState)
                            d->waitForDisconnected(1000);
                        client->write("226 done\r\n");
                        client->waitForBytesWritten(1000);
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

    QByteArray FGreeting;
    QList<TRule> FRules;
    std::thread FThread;
    std::atomic<bool> FStop{false};
    std::atomic<quint16> FPort{0};
    std::atomic<quint16> FDataPort{0};
    mutable std::mutex FLock;
    QList<QByteArray> FReceived;
};

} // namespace ZMFTPKit
