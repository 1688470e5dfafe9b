/*
 * Keeps one FTP client on a thread of its own and lends it to jobs. Run posts work to FContext,
 * which lives on that thread, and blocks the caller until it is done; log lines travel the other
 * way, queued to the application's thread. The first Run creates the client, later ones reuse it,
 * and the destructor queues the logout there.
 */
#include "nonwinfs/uFTPConnection.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

void TFTPLogSink::Append(const QString &line)
{
    if (!FLog)
        return;
    FLog->append(line);
    if (OnChanged)
        OnChanged();
}

std::function<void(const QString &)> LogToSink(QPointer<TFTPLogSink> sink)
{
    // Posted to the application object, which outlives every sink; the
    // sink is looked at only there, on the UI thread.
    return [sink](const QString &line) {
        QMetaObject::invokeMethod(QCoreApplication::instance(), [sink, line] {
            if (sink)
                sink->Append(line);
        }, Qt::QueuedConnection);
    };
}

TFTPConnection::TFTPConnection(TFTPConnectOptions options, QPointer<TFTPLogSink> log)
    : FOptions(std::move(options)), FLogSink(std::move(log))
{
    FThread = new QThread;
    FThread->setObjectName(QStringLiteral("FTP connection"));
    FContext = new QObject;
    FContext->moveToThread(FThread);
    // Both deletions hang on the thread's end, because the destructor does not wait for it.
    QObject::connect(FThread, &QThread::finished, FContext, &QObject::deleteLater);
    QObject::connect(FThread, &QThread::finished, FThread, &QObject::deleteLater);
    FThread->start();
}

TFTPConnection::~TFTPConnection()
{
    // The client leaves with the thread: QUIT is sent there, the UI goes on.
    QMetaObject::invokeMethod(FContext, [client = FClient.release(), thread = FThread, farewell = FFarewell,
                                         lastLine = FLastLine] {
        // Null when Run was never called; the thread is still told to quit below.
        if (client) {
            if (farewell)
                client->OnLog = LogToSink(farewell);
            client->Logout();
        }
        // Deleted on the thread that created it, before quit ends the event loop.
        delete client;
        if (farewell) {
            // Posted after the logout's lines, so it comes after them.
            LogToSink(farewell)(lastLine);
            QMetaObject::invokeMethod(QCoreApplication::instance(), [farewell] { delete farewell.data(); },
                                      Qt::QueuedConnection);
        }
        thread->quit();
    }, Qt::QueuedConnection);
}

void TFTPConnection::HandOverLog(TFTPLogSink *sink, const QString &lastLine)
{
    FFarewell = sink;
    FLastLine = lastLine;
}

bool TFTPConnection::Run(const std::function<bool(TZMFTPSend &client)> &work, const std::function<bool()> &cancelled)
{
    Q_ASSERT(QThread::currentThread() != FContext->thread());
    bool ok = false;
    // Capturing the caller's locals by reference works only because this call blocks until the
    // work is done; made from the connection's own thread, it would deadlock.
    QMetaObject::invokeMethod(FContext, [&] {
        if (!FClient) {
            FClient = TZMFTPSend::Create(FOptions);
            FClient->OnLog = LogToSink(FLogSink);
        }
        FClient->Cancelled = cancelled;
        ok = work(*FClient);
        // The callbacks may refer to the job that set them, so they must not outlast this run.
        FClient->Cancelled = nullptr;
        FClient->OnTransferProgress = nullptr;
        // Copied here so that LastError can answer without touching the client from another
        // thread.
        FLastError = FClient->LastError();
    }, Qt::BlockingQueuedConnection);
    return ok;
}

QString TFTPConnection::LastError() const { return FLastError; }
