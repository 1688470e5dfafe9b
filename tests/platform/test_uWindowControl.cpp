// The calls that go through the application's own connection to the display
// server: made where there is one, and nothing (no crash) where the platform
// answers as X11 without one (the offscreen platform the tests run on).
#include "platform/uWindowControl.h"

#include <QGuiApplication>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

TEST(WindowControl, TheApplicationsConnectionIsUsedWhereThereIsOneAndOnlyThere)
{
    QWindow window;
    window.create();
    const bool x11 = QGuiApplication::platformName() == QLatin1String("xcb");
    EXPECT_EQ(ZMWindowControl::PassKeysToParent(&window), x11);
    EXPECT_FALSE(ZMWindowControl::PassKeysToParent(nullptr));
    ZMWindowControl::SendPendingRequests();
    EXPECT_FALSE(window.isVisible());
}

} // namespace
