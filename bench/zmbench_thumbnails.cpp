// Benchmark of a pane's thumbnails on a folder of large JPEG photos: how long
// the details view takes to list the folder, how long the thumbnail view takes
// to show real thumbnails on its first screen, and how long until every item
// of the folder has its thumbnail. A 2 ms timer on the UI thread measures the
// longest stall while thumbnails arrive. Built, never run by ctest.
//
//   zmbench_thumbnails --make FOLDER [count=2000] [distinct=40]
//       writes count 4000 x 3000 JPEG photos (distinct different pictures, copied)
//   zmbench_thumbnails FOLDER first|all
//       prints the listing time, the first screen's time, count and longest stall, the time
//       to queue every item, the time until all have thumbnails and the longest stall then
//
// Thumbnails are made at the thumbnail size setting (100 px); the desktop's
// thumbnail cache is pointed at an empty folder so that every picture is decoded.
#include "frmLV/clsFrmLVControler.h"
#include "frmLV/frmFrame2.h"
#include "frmLV/frmLVSyncsManager.h"
#include "Utils/uPIDL.h"
#include "Utils/uThumbnails.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMainWindow>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {

int MakePhotos(const QString &folder, int count, int distinct)
{
    QDir().mkpath(folder);
    QRandomGenerator random(7);
    for (int i = 0; i < distinct && i < count; ++i) {
        QImage photo(4000, 3000, QImage::Format_RGB32);
        QPainter p(&photo);
        QLinearGradient sky(0, 0, 4000, 3000);
        sky.setColorAt(0, QColor::fromHsv(int(random.bounded(360)), 120, 230));
        sky.setColorAt(1, QColor::fromHsv(int(random.bounded(360)), 200, 90));
        p.fillRect(photo.rect(), sky);
        // Shapes and fine detail, so the encoder has a photo's work to do.
        for (int n = 0; n < 400; ++n) {
            p.setBrush(QColor::fromHsv(int(random.bounded(360)), 150, int(random.bounded(256)), 160));
            p.setPen(Qt::NoPen);
            p.drawEllipse(QPoint(int(random.bounded(4000)), int(random.bounded(3000))), int(random.bounded(300)),
                          int(random.bounded(300)));
        }
        p.end();
        for (int y = 0; y < photo.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(photo.scanLine(y));
            for (int x = 0; x < photo.width(); ++x) {
                const int noise = int(random.bounded(24)) - 12;
                const QRgb c = line[x];
                line[x] = qRgb(qBound(0, qRed(c) + noise, 255), qBound(0, qGreen(c) + noise, 255),
                               qBound(0, qBlue(c) + noise, 255));
            }
        }
        if (!photo.save(folder + QStringLiteral("/photo%1.jpg").arg(i, 5, 10, QChar(u'0')), "JPEG", 88))
            return 1;
    }
    for (int i = distinct; i < count; ++i)
        QFile::copy(folder + QStringLiteral("/photo%1.jpg").arg(i % distinct, 5, 10, QChar(u'0')),
                    folder + QStringLiteral("/photo%1.jpg").arg(i, 5, 10, QChar(u'0')));
    return 0;
}

bool HasThumbnail(TFrmLVControler *c, int i)
{
    const PFSItem item = c->ModelInUse()->GetFSItem(i);
    return item && item->ThumbExtractionStatus == tesExtractedIfAny && item->ThumbRqstFrmt
           && !item->ThumbRqstFrmt->Bitmap.isNull();
}

// Waits in the event loop, the probe timer ticking, until done() holds.
template <class F>
void RunUntil(F done)
{
    QEventLoop loop; // the benchmark's own top-level loop, not inside a handler
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    poll.start(1);
    loop.exec();
}

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 3 && QByteArray(argv[1]) == "--make") {
        QGuiApplication app(argc, argv);
        return MakePhotos(QString::fromLocal8Bit(argv[2]), argc > 3 ? atoi(argv[3]) : 2000,
                          argc > 4 ? atoi(argv[4]) : 40);
    }
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s FOLDER first|all | --make FOLDER [count] [distinct]\n", argv[0]);
        return 2;
    }
    QTemporaryDir home;
    qputenv("XDG_CACHE_HOME", (home.path() + QStringLiteral("/cache")).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toLocal8Bit());
    QApplication app(argc, argv);
    const QString folder = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    const bool all = QByteArray(argv[2]) == "all";

    InitSpecialFolderPIDLs();
    QMainWindow window;
    auto *pane = new TFrame2(&window);
    pane->setObjectName(QStringLiteral("Frame21"));
    window.setCentralWidget(pane);
    window.resize(1280, 800);
    pane->LVInit(home.path() + QStringLiteral("/Zelmarosh.ini"));
    window.show();
    TFrmLVControler *c = pane->Controler();

    // The probe: the longest gap between ticks of a 2 ms timer.
    QElapsedTimer probeClock;
    qint64 lastTick = 0, longestStall = 0;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = probeClock.elapsed();
        longestStall = qMax(longestStall, now - lastTick);
        lastTick = now;
    });

    QElapsedTimer clock;
    clock.start();
    pane->ChangePath(folder);
    RunUntil([&] { return !pane->IsRefreshing() && c->ModelInUse()->Count() > 1; });
    const qint64 listing = clock.elapsed();

    clock.restart();
    probeClock.start();
    probe.start(2);
    pane->SetViewMode(vmThumbs);
    // The first screen: every cell the view shows.
    TfrmLVSyncsManager *views = pane->Views();
    QVector<int> screen;
    RunUntil([&] {
        screen.clear();
        const QRect area = views->CurrentListView()->viewport()->rect();
        for (int i = 0; i < c->ModelInUse()->Count(); ++i) {
            const QRect r = views->GetDisplayRect(i);
            if (r.top() > area.bottom())
                break;
            if (r.intersects(area) && !c->ModelInUse()->GetFSItem(i)->IsUpDir)
                screen << i;
        }
        return !screen.isEmpty() && std::all_of(screen.cbegin(), screen.cend(), [&](int i) { return HasThumbnail(c, i); });
    });
    const qint64 firstScreen = clock.elapsed();

    qint64 everything = -1, queueMs = -1, firstScreenStall = -1;
    if (all) {
        QElapsedTimer queueing;
        queueing.start();
        for (int i = 0; i < c->ModelInUse()->Count(); ++i)
            if (!c->ModelInUse()->GetFSItem(i)->IsUpDir)
                c->ModelInUse()->GenerateThumbnail(i, false);
        queueMs = queueing.elapsed();
        // The stall counted from here on is the one while results arrive.
        firstScreenStall = longestStall;
        longestStall = 0;
        lastTick = probeClock.elapsed();
        RunUntil([&] {
            for (int i = 0; i < c->ModelInUse()->Count(); ++i)
                if (!c->ModelInUse()->GetFSItem(i)->IsUpDir && !HasThumbnail(c, i))
                    return false;
            return true;
        });
        everything = clock.elapsed();
    }
    probe.stop();
    if (!all)
        firstScreenStall = longestStall;
    std::printf("listing_ms %lld first_screen_ms %lld first_screen_count %lld first_screen_stall_ms %lld "
                "queue_all_ms %lld all_ms %lld arrival_stall_ms %lld\n",
                listing, firstScreen, qint64(screen.size()), firstScreenStall, queueMs, everything,
                all ? longestStall : -1);
    std::fflush(stdout);
    return 0;
}
