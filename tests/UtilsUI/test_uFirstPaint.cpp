// Work held until a window's first paint: not before it, once after it, and
// at once for a window painted already.
#include "UtilsUI/uFirstPaint.h"

#include <QLabel>
#include <QMainWindow>
#include <QTest>

#include <gtest/gtest.h>

namespace {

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

} // namespace
