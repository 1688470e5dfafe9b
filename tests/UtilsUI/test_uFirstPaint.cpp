// Work held until a window's first paint: not before it, once after it, and
// at once for a window painted already; the buttons' icons read before it;
// the backing store sized, and its picture's pages made present, before it.
#include "UtilsUI/uFirstPaint.h"

#include "zmTestProcess.h"

#include <QBackingStore>
#include <QEventLoop>
#include <QIconEngine>
#include <QLabel>
#include <QMainWindow>
#include <QPainter>
#include <QSemaphore>
#include <QSet>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace {

using ZMTest::NicenessOfThisThread;

// The start's reads ahead step back for the user-interface thread on a thread
// of their own: neither the user-interface thread nor a pooled thread, which
// would keep the lower priority for every later task, is lowered.
TEST(FirstPaint, TheStartsReadsAheadLowerNeitherTheUserInterfaceThreadNorThePool)
{
    const int ui = NicenessOfThisThread();
    ZMReadStartupDataAhead();
    EXPECT_EQ(NicenessOfThisThread(), ui);

    // One task on each of the pool's threads at once, each telling its own.
    QThreadPool *pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    QSemaphore started, release;
    std::vector<int> niceness(size_t(threads), -100);
    for (int i = 0; i < threads; ++i)
        pool->start([&, i] {
            niceness[size_t(i)] = NicenessOfThisThread();
            started.release();
            release.acquire();
        });
    ASSERT_TRUE(started.tryAcquire(threads, 10000));
    release.release(threads);
    pool->waitForDone();
    for (int i = 0; i < threads; ++i)
        EXPECT_EQ(niceness[size_t(i)], ui) << "pooled thread " << i;
}

TEST(FirstPaint, WorkRunsOnceAfterTheFirstPaintAndAtOnceForAPaintedWindow)
{
    QMainWindow window;
    window.setCentralWidget(new QLabel(QStringLiteral("covered by its child")));
    int runs = 0;
    bool paintedBeforeWork = false;
    ZMAfterFirstPaint(&window, [&] {
        ++runs;
        paintedBeforeWork = window.windowHandle() && window.windowHandle()->isExposed();
    });
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 0) << "nothing before the window shows";
    window.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return runs == 1; }, 10000));
    EXPECT_TRUE(paintedBeforeWork);
    window.update();
    QTest::qWait(50);
    EXPECT_EQ(runs, 1) << "later paints run nothing";

    int later = 0;
    ZMAfterFirstPaint(&window, [&] { ++later; });
    EXPECT_EQ(later, 0) << "from the event loop, not inside the call";
    ASSERT_TRUE(QTest::qWaitFor([&] { return later == 1; }, 10000));
}

// Work that waits for the start to settle: not before the first paint, not
// while the event loop keeps waking, once when it rests (a loop that blocks,
// as the program's does: QTest's waits never let it sleep).
TEST(FirstPaint, QuietWorkWaitsUntilTheEventLoopRestsAfterTheFirstPaint)
{
    QMainWindow window;
    window.setCentralWidget(new QLabel(QStringLiteral("settling")));
    QEventLoop loop;
    bool painted = false, late = false;
    int runs = 0, ticks = 0, ticksAtRun = -1;
    QTimer busy; // wakes the loop every few milliseconds, 60 times
    QObject::connect(&busy, &QTimer::timeout, [&] {
        if (++ticks == 60)
            busy.stop();
    });
    ZMAfterFirstPaint(&window, [&] {
        painted = true;
        busy.start(5);
        // Past the latest moment the work would run however busy the loop is.
        QTimer::singleShot(2500, &loop, [&] {
            late = true;
            loop.quit();
        });
    });
    ZMWhenQuietAfterFirstPaint(&window, [&] {
        ++runs;
        ticksAtRun = ticks;
        loop.quit();
    });
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 0) << "nothing before the window shows";
    window.show();
    QTimer::singleShot(20000, &loop, &QEventLoop::quit); // only a fault gets here
    loop.exec();
    ASSERT_TRUE(painted);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(ticksAtRun, 60) << "the work waited while the loop kept waking";
    EXPECT_FALSE(late) << "the rest after the busy stretch was enough";
}

// A loop that never rests still gets the work, a few seconds after the
// first paint; a window that went first gets none.
TEST(FirstPaint, QuietWorkRunsAtTheLatestAFewSecondsAfterTheFirstPaint)
{
    QTimer busy;
    busy.start(2);
    QMainWindow window;
    auto gone = std::make_unique<QMainWindow>();
    bool painted = false, gonePainted = false;
    int runs = 0, goneRuns = 0;
    ZMAfterFirstPaint(&window, [&] { painted = true; });
    ZMAfterFirstPaint(gone.get(), [&] { gonePainted = true; });
    ZMWhenQuietAfterFirstPaint(&window, [&] { ++runs; });
    ZMWhenQuietAfterFirstPaint(gone.get(), [&] { ++goneRuns; });
    window.show();
    gone->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return painted && gonePainted; }, 10000));
    gone.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return runs == 1; }, 20000));
    EXPECT_EQ(goneRuns, 0);
}

// An icon that notes each picture asked of it: its size, mode and state.
class TIconRequestLog : public QIconEngine
{
public:
    explicit TIconRequestLog(QStringList *log, const QString &name) : FLog(log), FName(name) {}
    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        painter->drawPixmap(rect, pixmap(rect.size(), mode, state));
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal) override
    {
        *FLog << QStringLiteral("%1 %2x%3 %4 %5")
                     .arg(FName)
                     .arg(size.width())
                     .arg(size.height())
                     .arg(mode == QIcon::Disabled ? "disabled" : mode == QIcon::Normal ? "normal" : "other")
                     .arg(state == QIcon::On ? "on" : "off");
        QPixmap picture(size);
        picture.fill(Qt::red);
        return picture;
    }
    QIconEngine *clone() const override { return new TIconRequestLog(FLog, FName); }

private:
    QStringList *FLog;
    QString FName;
};

TEST(FirstPaint, TheIconsOfTheShownButtonsAreReadBeforeTheFirstPaintAsItDrawsThem)
{
    QStringList read;
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *hiddenBar = new QWidget(&window);
    hiddenBar->hide();
    const auto button = [&](QWidget *parent, const QString &name, bool enabled, bool checked) {
        auto *b = new QToolButton(parent);
        b->setIcon(QIcon(new TIconRequestLog(&read, name)));
        b->setIconSize(QSize(16, 16));
        b->setFixedSize(40, 40);
        b->setCheckable(checked);
        b->setChecked(checked);
        b->setEnabled(enabled);
        return b;
    };
    layout->addWidget(button(&window, QStringLiteral("plain"), true, false));
    layout->addWidget(button(&window, QStringLiteral("checked"), true, true));
    layout->addWidget(button(&window, QStringLiteral("disabled"), false, false));
    layout->addWidget(hiddenBar);
    button(hiddenBar, QStringLiteral("hidden"), true, false);
    layout->addWidget(new QToolButton(&window)); // no icon
    // A toolbar's buttons stay hidden until it is laid out: those of its
    // visible actions count, as do a shown toolbar's alone.
    auto *bar = new QToolBar(&window);
    bar->setIconSize(QSize(24, 24));
    bar->addAction(QIcon(new TIconRequestLog(&read, QStringLiteral("bar"))), QStringLiteral("Bar"));
    bar->addAction(QIcon(new TIconRequestLog(&read, QStringLiteral("bar hidden"))), QStringLiteral("Hidden"))->setVisible(false);
    layout->addWidget(bar);
    auto *hiddenToolBar = new QToolBar(hiddenBar);
    hiddenToolBar->addAction(QIcon(new TIconRequestLog(&read, QStringLiteral("hidden bar"))), QStringLiteral("Other"));

    ZMReadButtonIconsBeforeFirstPaint(&window);
    window.show();
    const QSet<QString> early(read.cbegin(), read.cend());
    QStringList asked = early.values();
    asked.sort();
    EXPECT_EQ(asked.join(u'|').toStdString(), "bar 24x24 normal off|checked 16x16 normal on|disabled 16x16 disabled off|plain 16x16 normal off");

    // The first paint asks for those same pictures, and no others.
    read.clear();
    bool painted = false;
    ZMAfterFirstPaint(&window, [&] { painted = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return painted; }, 10000));
    ASSERT_FALSE(read.isEmpty()) << "the buttons were drawn";
    for (const QString &request : std::as_const(read))
        EXPECT_TRUE(early.contains(request)) << qPrintable(request);
}

// How many of the pages of a range are in memory.
std::size_t ResidentPages(const uchar *start, std::size_t bytes)
{
    const auto page = std::size_t(sysconf(_SC_PAGESIZE));
    const auto first = reinterpret_cast<std::uintptr_t>(start) / page * page;
    const std::size_t pages = (reinterpret_cast<std::uintptr_t>(start) + bytes - first + page - 1) / page;
    std::vector<unsigned char> resident(pages);
    if (mincore(reinterpret_cast<void *>(first), pages * page, resident.data()) != 0)
        return 0;
    return std::size_t(std::count_if(resident.begin(), resident.end(), [](unsigned char r) { return r & 1; }));
}

// Big enough that its picture is memory of its own, fresh from the system.
TEST(FirstPaint, TheBackingStoreTakesTheWindowsSizeAndItsPagesArePresentBeforeTheFirstPaint)
{
    QWidget window;
    window.resize(2400, 1600);
    window.show(); // no events are handled below: the window is not painted
    QBackingStore *store = window.backingStore();
    ASSERT_TRUE(store);
    ZMPrepareBackingStore(&window);
    EXPECT_EQ(store->size(), window.size());
    auto *picture = dynamic_cast<QImage *>(store->paintDevice());
    ASSERT_TRUE(picture && !picture->isNull());
    EXPECT_GE(picture->width(), window.width());
    const uchar *bits = picture->constBits();
    const auto bytes = std::size_t(picture->sizeInBytes());
    const std::size_t all = (bytes + std::size_t(sysconf(_SC_PAGESIZE)) - 1) / std::size_t(sysconf(_SC_PAGESIZE));
    // Waited for without handling events: a paint would make them present too.
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(30000));
    EXPECT_EQ(ResidentPages(bits, bytes), all);
    EXPECT_EQ(picture->constBits(), bits) << "the picture was made again";
}

// A window still being built gets its native window and its picture at its
// size, unmapped; its show and first paint keep that picture; a window shown
// already is left alone.
TEST(FirstPaint, TheBackingStoreMadeAheadIsUnmappedAtTheWindowsSizeAndKeptByTheFirstPaint)
{
    QWidget window;
    window.resize(640, 420);
    ZMMakeBackingStoreAhead(&window);
    EXPECT_TRUE(window.testAttribute(Qt::WA_WState_Created));
    EXPECT_FALSE(window.isVisible());
    ASSERT_TRUE(window.windowHandle());
    EXPECT_FALSE(window.windowHandle()->isVisible()) << "the native window was mapped";
    QBackingStore *store = window.backingStore();
    ASSERT_TRUE(store);
    EXPECT_EQ(store->size(), window.size());
    auto *picture = dynamic_cast<QImage *>(store->paintDevice());
    ASSERT_TRUE(picture && !picture->isNull());
    const uchar *bits = picture->constBits();

    bool painted = false;
    ZMAfterFirstPaint(&window, [&painted] { painted = true; });
    window.show();
    ASSERT_TRUE(QTest::qWaitFor([&painted] { return painted; }, 10000));
    EXPECT_EQ(window.backingStore(), store);
    EXPECT_EQ(store->size(), window.size());
    auto *shown = dynamic_cast<QImage *>(store->paintDevice());
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->constBits(), bits) << "the first paint made the picture again";

    // Shown: the call changes nothing, also at another size.
    window.resize(700, 460);
    ASSERT_TRUE(QTest::qWaitFor([&] { return store->size() == window.size(); }, 10000));
    const QSize before = store->size();
    ZMMakeBackingStoreAhead(&window);
    EXPECT_EQ(store->size(), before);
}

} // namespace
