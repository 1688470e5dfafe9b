// The Thumb Flow's renderer against the clock, the way a pane drives it:
//   zmbench_thumbflow [rounds]
// - a row of 100,000 items made, shown, cut by 1,000 and emptied (ms);
// - the wait of a bracketed update for its frame (median over 15 updates, us),
//   set against the animation's frame spacing: a bracket's end never waits it out;
// - the gaps between the requests for the missing pictures of a folder just
//   shown (median over a row of them, us): each is asked for as soon as the one
//   before was handed in, not a frame spacing later.
// Each figure is the median of the rounds (5).
#include "frmLV/uFlyingCow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

qint64 Median(std::vector<qint64> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values[values.size() / 2];
}

std::unique_ptr<TFlyingCow> Row(int count, QSize viewport, int current)
{
    auto fc = std::make_unique<TFlyingCow>();
    fc->SetViewportSize(viewport);
    fc->SetCurrentItem(current);
    fc->BeginUpdate();
    for (int i = 0; i < count; ++i)
        fc->Add({QStringLiteral("item%1").arg(i), QStringLiteral("1"), QString()});
    fc->EndUpdate();
    return fc;
}

QImage Picture()
{
    QImage image(40, 40, QImage::Format_RGB32);
    image.fill(Qt::blue);
    return image;
}

qint64 HundredThousandItemsMs()
{
    auto fc = Row(0, {400, 200}, 0);
    QElapsedTimer clock;
    clock.start();
    fc->BeginUpdate();
    for (int i = 0; i < 100000; ++i)
        fc->Add({QStringLiteral("photo%1.jpg").arg(i), QStringLiteral("0"), QString()});
    fc->EndUpdate();
    fc->SetCurrentItem(50000);
    const quint64 drawn = fc->FrameCount();
    while (fc->FrameCount() == drawn)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    for (int i = 0; i < 1000; ++i)
        fc->Delete(fc->Count() - 1);
    fc->Clear();
    return clock.elapsed();
}

qint64 UpdateWaitUs()
{
    auto fc = Row(5, {64, 48}, 0);
    std::vector<qint64> waits;
    for (int i = 0; i < 15; ++i) {
        fc->BeginUpdate();
        fc->Add({QStringLiteral("more%1").arg(i), QStringLiteral("1"), QString()});
        QElapsedTimer clock;
        clock.start();
        fc->EndUpdate();
        waits.push_back(clock.nsecsElapsed() / 1000);
    }
    return Median(waits);
}

qint64 RequestGapUs()
{
    auto fc = Row(21, {600, 200}, 10);
    QElapsedTimer clock;
    clock.start();
    std::vector<qint64> askedAt;
    // A blocking event loop, as the program runs: a polling wait would add
    // its own sleep between two requests.
    QEventLoop loop;
    QObject::connect(fc.get(), &TFlyingCow::PictureWanted, fc.get(), [&](int index) {
        askedAt.push_back(clock.nsecsElapsed() / 1000);
        fc->SetPreview(index, Picture());
        if (askedAt.size() >= 6)
            loop.quit();
    });
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();
    std::vector<qint64> gaps;
    for (size_t i = 1; i < askedAt.size(); ++i)
        gaps.push_back(askedAt[i] - askedAt[i - 1]);
    return Median(gaps);
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    std::vector<qint64> items, waits, gaps;
    for (int i = 0; i < rounds; ++i) {
        items.push_back(HundredThousandItemsMs());
        waits.push_back(UpdateWaitUs());
        gaps.push_back(RequestGapUs());
    }
    std::printf("100000 items added, shown, cut and emptied: %lld ms\n", qlonglong(Median(items)));
    std::printf("bracketed update waits for its frame: %lld us (frame spacing %d ms)\n", qlonglong(Median(waits)),
                TFlyingCow::MinFrameSpacingMs);
    std::printf("gap between picture requests: %lld us (frame spacing %d ms)\n", qlonglong(Median(gaps)),
                TFlyingCow::MinFrameSpacingMs);
    return 0;
}
