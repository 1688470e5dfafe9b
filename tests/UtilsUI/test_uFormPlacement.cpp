// Windows are placed by the corner of their frame, as users move them: a
// window put at the screen's corner keeps its title bar on the screen, and the
// place saved when it closes brings it back where it stood. Only a window
// manager draws frames, so these run on a private X server with one.
#include "UtilsUI/uFormPlacement.h"
#include "platform/TZMIniFile.h"
#include "zmTestEnv.h"
#include "zmXvfb.h"

#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

#include <memory>

namespace {

bool Framed(const QWidget &window)
{
    return window.windowHandle() && window.windowHandle()->frameMargins().top() > 0;
}

QPoint FrameCorner(const QWidget &window) { return window.windowHandle()->framePosition(); }

// A window shown once the manager decorates windows, waited for until framed.
std::unique_ptr<QWidget> FramedWindowAt(QPoint corner)
{
    auto window = std::make_unique<QWidget>();
    PlaceWindow(window.get(), corner, QSize(400, 300), false);
    window->show();
    if (!QTest::qWaitFor([&] { return Framed(*window); }, 10000))
        return nullptr;
    return window;
}

} // namespace

TEST(FormPlacement, AWindowIsPlacedAndSavedByItsFramesCorner)
{
    if (!ZMTest::RunCurrentTestOnX())
        return;
    ZMTest::TWindowManager manager;
    if (!manager.Installed())
        GTEST_SKIP() << "needs a window manager (openbox)";
    ASSERT_TRUE(manager.Started());
    // The manager decorates windows once it runs: a first window tells when.
    {
        QWidget probe;
        probe.resize(100, 100);
        probe.show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return Framed(probe); }, 20000)) << "the window manager never framed a window";
    }

    // The screen's corner, where a fresh profile's window stands: the title
    // bar is there, the client below it.
    const auto cornered = FramedWindowAt(QPoint(0, 0));
    ASSERT_NE(cornered, nullptr);
    EXPECT_EQ(FrameCorner(*cornered), QPoint(0, 0));
    EXPECT_GT(cornered->geometry().top(), 0) << "the title bar would be above the screen";

    // A saved size below what the window's content needs: the window grows to
    // it and still stands where it was put.
    {
        QWidget grown;
        auto *content = new QWidget(&grown);
        content->setMinimumSize(600, 450);
        auto *layout = new QVBoxLayout(&grown);
        layout->addWidget(content);
        PlaceWindow(&grown, QPoint(0, 0), QSize(300, 200), false);
        grown.show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return Framed(grown); }, 10000));
        EXPECT_EQ(FrameCorner(grown), QPoint(0, 0)) << "a window grown past its saved size";
        EXPECT_GE(grown.width(), 600);
    }

    // Saved, the place is the frame's corner again, and the size the client's.
    const auto placed = FramedWindowAt(QPoint(120, 90));
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(FrameCorner(*placed), QPoint(120, 90));
    const QString file = ZMTest::NewTempFolder(QStringLiteral("placement")) + QStringLiteral("settings.ini");
    TZMIniFile ini(file);
    SaveFormPlacement(QStringLiteral("Tool"), placed.get(), &ini, 96);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Tool"), QStringLiteral("WinLeft"), -1), 120);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Tool"), QStringLiteral("WinTop"), -1), 90);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Tool"), QStringLiteral("WinWidth"), -1), 400);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Tool"), QStringLiteral("WinHeight"), -1), 300);
}
