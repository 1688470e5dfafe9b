// Type-ahead buffer and long-press tracker.
#include "frmLV/clsLongPressTracker.h"

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <QTimer>
#include <gtest/gtest.h>

namespace {

// The search has a 150 ms pause. The first half runs on the real clock and event loop, while the
// second passes typing times by hand, so those gaps are exact however slow the machine is. Each
// expectation builds on the buffer the one before it left.
TEST(IncrementalSearch, CollectsUntilPause)
{
    QObject owner;
    TIncrementalSearch search(&owner, 150);
    EXPECT_EQ(search.UpdateBuffer(QStringLiteral("a")), QStringLiteral("a"));
    EXPECT_EQ(search.UpdateBuffer(QStringLiteral("b")), QStringLiteral("ab"));
    EXPECT_EQ(search.UpdateBuffer(QStringLiteral("\t")), QStringLiteral("ab")); // not printable
    EXPECT_TRUE(QTest::qWaitFor([&] { return search.Buffer().isEmpty(); }, 5000)) << "emptied after the pause";
    EXPECT_EQ(search.UpdateBuffer(QStringLiteral("c")), QStringLiteral("c"));
    search.Reset();
    EXPECT_TRUE(search.Buffer().isEmpty());

    // Keys handled later than typed: the pause is counted between their typing.
    const qint64 t = TIncrementalSearch::Now();
    EXPECT_EQ(search.UpdateBuffer(QStringLiteral("d"), {}, t - 1000), QStringLiteral("d"));
    EXPECT_EQ(search.UpdateBuffer(QStringLiteral("e"), {}, t - 900), QStringLiteral("de")) << "typed 100 ms after d";
    EXPECT_EQ(search.UpdateBuffer(QStringLiteral("f"), {}, t - 700), QStringLiteral("f")) << "typed 200 ms after e";
    // Held while keys wait: the buffer stays past the pause, then empties once let go.
    search.Hold();
    // Started after "f" went in, so once it has ended the search's own 150 ms are over as well.
    QTimer samePause; // events run until a timer of the search's pause would have ended
    samePause.setSingleShot(true);
    samePause.start(150);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !samePause.isActive(); }, 5000));
    EXPECT_EQ(search.Buffer(), QStringLiteral("f"));
    search.Release();
    EXPECT_TRUE(search.Buffer().isEmpty()) << "its pause ran out while held";
    EXPECT_EQ(search.UpdateBuffer(QStringLiteral("g")), QStringLiteral("g"));
    search.Hold();
    search.Release();
    EXPECT_EQ(search.Buffer(), QStringLiteral("g")) << "let go within the pause";
    // Holding and letting go must not cancel the pause for good: "g" still empties by itself.
    EXPECT_TRUE(QTest::qWaitFor([&] { return search.Buffer().isEmpty(); }, 5000));
}

// A window with an edit box, watched by a tracker with a short duration.
struct TPressWindow
{
    // Members are built in this order and destroyed in reverse, so Window exists before Tracker
    // takes its address and outlives it.
    QWidget Window;
    // Owned by Window as its Qt parent. A test may still delete it early, because a destroyed
    // child removes itself from its parent.
    QLineEdit *Edit;
    TLongPressTracker Tracker{&Window};
    TPressWindow()
    {
        auto *layout = new QVBoxLayout(&Window);
        Edit = new QLineEdit(&Window);
        layout->addWidget(Edit);
        Window.resize(200, 80);
        Window.show();
        // Tests that expect no report wait 300 ms, three times this duration.
        Tracker.SetDuration(100);
        Edit->setFocus();
    }
};

TEST(LongPressTracker, ReportsAHeldStillPress)
{
    TPressWindow window;
    QList<QWidget *> pressed;
    QObject::connect(&window.Tracker, &TLongPressTracker::OnLongPress, [&](QWidget *control) { pressed.append(control); });
    QTest::mousePress(window.Edit, Qt::LeftButton, {}, QPoint(10, 10));
    // Waiting runs the event loop with the button still down; the release comes only after the
    // report.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !pressed.isEmpty(); }, 5000));
    EXPECT_EQ(pressed, QList<QWidget *>{window.Edit});
    QTest::mouseRelease(window.Edit, Qt::LeftButton, {}, QPoint(10, 10));
}

// Both ways of cancelling share one spy, so the single wait and count at the end cover the
// released press as well as the moved one.
TEST(LongPressTracker, ReleaseOrMovingCancels)
{
    TPressWindow window;
    QSignalSpy spy(&window.Tracker, &TLongPressTracker::OnLongPress);
    QTest::mousePress(window.Edit, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseRelease(window.Edit, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_FALSE(window.Tracker.IsTracking());

    QTest::mousePress(window.Edit, Qt::LeftButton, {}, QPoint(10, 10));
    // Moves by exactly the drag distance, the smallest move that must cancel: with a distance of
    // 10, x goes from 10 to 20.
    QMouseEvent move(QEvent::MouseMove, QPointF(10 + QApplication::startDragDistance(), 10),
                     QPointF(window.Edit->mapToGlobal(QPoint(10 + QApplication::startDragDistance(), 10))),
                     Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(window.Edit, &move);
    QTest::qWait(300);
    EXPECT_EQ(spy.count(), 0);
    QTest::mouseRelease(window.Edit, Qt::LeftButton, {}, QPoint(10, 10));
}

TEST(LongPressTracker, DestroyedControlStopsTracking)
{
    TPressWindow window;
    QSignalSpy spy(&window.Tracker, &TLongPressTracker::OnLongPress);
    QTest::mousePress(window.Edit, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(window.Tracker.IsTracking());
    delete window.Edit;
    // Checked before any event runs, so tracking has to end during the deletion itself. No release
    // follows, as there is no widget left to receive it.
    EXPECT_FALSE(window.Tracker.IsTracking());
    QTest::qWait(300);
    EXPECT_EQ(spy.count(), 0);
}

} // namespace
