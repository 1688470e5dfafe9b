#pragma once
// What the pane benchmarks share: an offscreen application, a folder filled
// with COUNT empty files named fileNNNNNNN.txt (and a small sub-folder), one
// pane, and waiting for the pane's listing to end while the event loop runs.
//   RunPaneBench(argc, argv, " [MORE]", [](TFrame2 &pane, const TPaneBenchArgs &args) { ...; return 0; })
#include "frmLV/clsBaseFrmLVModel.h"
#include "frmLV/frmFrame2.h"
#include "Utils/uPIDL.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

struct TPaneBenchArgs
{
    QString Folder;
    int Count = 100000;
    QStringList More; // the arguments after COUNT
};

// The bytes of the benchmark folder's file number i.
inline QByteArray PaneBenchFile(const QString &folder, int i)
{
    return QFile::encodeName(folder) + "/file" + QByteArray::number(i).rightJustified(7, '0') + ".txt";
}

// The largest gap between the ticks of a 2 ms timer on the UI thread: the
// longest the thread could not react, from Start to Stop.
class TGapProbe
{
public:
    TGapProbe()
    {
        FTimer.setInterval(2);
        FTimer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            FLargest = std::max(FLargest, FSince.restart());
        });
    }
    void Start()
    {
        FLargest = 0;
        FSince.start();
        FTimer.start();
    }
    qint64 Stop()
    {
        FTimer.stop();
        return std::max(FLargest, FSince.elapsed());
    }

private:
    QTimer FTimer;
    QElapsedTimer FSince;
    qint64 FLargest = 0;
};

// Runs the event loop until the pane's listing (and a re-read) has ended and
// its order is applied; false after timeoutMs.
inline bool WaitPaneListed(TFrame2 &pane, int timeoutMs)
{
    QElapsedTimer waited;
    waited.start();
    do {
        if (waited.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    } while (pane.Controler()->ModelInUseForThisFS()->IsListingInProgress()
             || pane.Controler()->ModelInUseForThisFS()->IsSortPending() || pane.IsRefreshing());
    QCoreApplication::processEvents();
    return true;
}

// With SLOW_EVENTS_MS set, every event that kept the UI thread that long or
// longer is printed on the error output: its receiver's class and name, the
// event's type, and the milliseconds (a timer's or a posted call's handler is
// told by its receiver). For finding what makes a gap.
class TPaneBenchApplication : public QApplication
{
public:
    TPaneBenchApplication(int &argc, char **argv) : QApplication(argc, argv)
    {
        if (qEnvironmentVariableIsSet("SLOW_EVENTS_MS"))
            FSlowMs = qEnvironmentVariableIntValue("SLOW_EVENTS_MS");
    }

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (FSlowMs < 0 || FDepth > 0)
            return QApplication::notify(receiver, event);
        ++FDepth;
        QElapsedTimer spent;
        spent.start();
        const QEvent::Type type = event->type(); // the event may be gone afterwards
        QByteArray what = QByteArray(receiver->metaObject()->className()) + " \"" + receiver->objectName().toUtf8() + '"';
        for (QObject *p = receiver->parent(); p; p = p->parent())
            what += QByteArray(" < ") + p->metaObject()->className();
        const bool done = QApplication::notify(receiver, event);
        --FDepth;
        if (spent.elapsed() >= FSlowMs)
            std::fprintf(stderr, "slow event: %s, type %d, %lld ms\n", what.constData(), int(type), qlonglong(spent.elapsed()));
        return done;
    }

private:
    int FSlowMs = -1;
    int FDepth = 0;
};

inline int RunPaneBench(int argc, char *argv[], const char *usageTail,
                        const std::function<int(TFrame2 &, const TPaneBenchArgs &)> &body)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TPaneBenchApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FOLDER [COUNT]%s\n", argv[0], usageTail);
        return 2;
    }
    TPaneBenchArgs args;
    args.Folder = QDir::cleanPath(QString::fromLocal8Bit(argv[1]));
    if (argc > 2)
        args.Count = std::atoi(argv[2]);
    for (int i = 3; i < argc; ++i)
        args.More << QString::fromLocal8Bit(argv[i]);
    QDir().mkpath(args.Folder + QStringLiteral("/small"));
    for (int i = 0; i < args.Count; ++i) {
        const int fd = ::open(PaneBenchFile(args.Folder, i).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0)
            ::close(fd);
    }
    InitSpecialFolderPIDLs();

    TFrame2 pane;
    pane.resize(900, 700);
    pane.LVInit(QStringLiteral("/nonexistent/settings.ini"));
    pane.show();
    return body(pane, args);
}
