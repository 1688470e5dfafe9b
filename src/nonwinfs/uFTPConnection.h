#pragma once
// The lasting connection of a pane to one FTP server: a client that lives
// on a thread of its own, so that listings (which run as jobs on threads
// that come and go) all talk through the same logged-in control
// connection, and the UI thread never waits on the network.
//
// Thread rules: Run is called from a job's thread, never from the UI thread
// (it blocks until the server answered or the time-out ran out). The
// object is made and destroyed on the UI thread; destruction logs out in
// the background and does not wait for the server.
#include "nonwinfs/uFTPClient.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

class QThread;

// Receives log lines from any thread and appends them on the UI thread to
// the pane's log.
class TFTPLogSink : public QObject
{
    Q_OBJECT
public:
    explicit TFTPLogSink(QStringList *log) : FLog(log) {}
    // UI thread (LogToSink brings lines here from any thread).
    void Append(const QString &line);
    // UI thread: the log the lines go to (none: they are dropped).
    void SetLog(QStringList *log) { FLog = log; }
    std::function<void()> OnChanged;

private:
    QStringList *FLog;
};

class TFTPConnection
{
public:
    TFTPConnection(TFTPConnectOptions options, QPointer<TFTPLogSink> log);
    ~TFTPConnection();
    TFTPConnection(const TFTPConnection &) = delete;
    TFTPConnection &operator=(const TFTPConnection &) = delete;

    // Runs work with the client on the connection's thread and waits for
    // it. A client that is not logged in logs in first (reconnect is the
    // caller's decision: work sees IsConnected). cancelled is asked during
    // every network wait.
    bool Run(const std::function<bool(TZMFTPSend &client)> &work, const std::function<bool()> &cancelled);
    // The last error of the client (after Run answered false).
    QString LastError() const;
    const TFTPConnectOptions &Options() const { return FOptions; }
    // The log that the logout at destruction writes to, handed over by its
    // owner: once the logout's lines are in, lastLine ends it and the sink
    // is deleted. Without one, the logout writes to the connection's log.
    void HandOverLog(TFTPLogSink *sink, const QString &lastLine);

private:
    TFTPConnectOptions FOptions;
    QPointer<TFTPLogSink> FLogSink;
    QPointer<TFTPLogSink> FFarewell;
    QString FLastLine;
    QThread *FThread = nullptr;
    QObject *FContext = nullptr;     // lives on FThread
    std::unique_ptr<TZMFTPSend> FClient; // used on FThread only
    QString FLastError;
};

// The log callback of a client that posts to a sink.
std::function<void(const QString &)> LogToSink(QPointer<TFTPLogSink> sink);
