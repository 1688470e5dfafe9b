// The document-mode tab widget of the panes: a page whose label changes its
// text is not repainted whole, and the tab bar, pages and corner widgets
// stand where Qt's own tab widget puts them through every change.
#include "UtilsUI/uSteadyTabWidget.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QTabBar>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// The area of a widget its paint events covered.
class TPainted : public QObject
{
public:
    explicit TPainted(QWidget *widget) : QObject(widget) { widget->installEventFilter(this); }
    QRegion Area;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            Area += static_cast<QPaintEvent *>(event)->region();
        return false;
    }
};

// A window holding one tab widget in document mode; its page a label over a
// probe, another label.
struct TTabsWindow
{
    explicit TTabsWindow(QTabWidget *tabs) : Tabs(tabs)
    {
        auto *layout = new QVBoxLayout(&Window);
        layout->addWidget(Tabs);
        Tabs->setDocumentMode(true);
        Tabs->setTabPosition(QTabWidget::South);
        auto *page = new QWidget;
        auto *column = new QVBoxLayout(page);
        Label = new QLabel(QStringLiteral("3 items"), page);
        Probe = new QLabel(QStringLiteral("probe"), page);
        Probe->setMinimumSize(200, 150);
        column->addWidget(Label);
        column->addWidget(Probe, 1);
        Tabs->addTab(page, QStringLiteral("Exploration"));
        Window.resize(500, 400);
    }

    QWidget Window;
    QTabWidget *Tabs;
    QLabel *Label = nullptr;
    QLabel *Probe = nullptr;
};

// Every event the changes posted (layout requests going up to the window,
// the repaints they ask for) handled.
void Settle()
{
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

std::unique_ptr<TTabsWindow> ShownWindow(QTabWidget *tabs)
{
    auto window = std::make_unique<TTabsWindow>(tabs);
    window->Window.show();
    if (!QTest::qWaitForWindowExposed(&window->Window))
        return nullptr;
    Settle();
    return window;
}

} // namespace

TEST(SteadyTabWidget, ALabelGrowingInAPageRepaintsTheLabelNotThePage)
{
    // Qt's tab widget repaints itself whole, the page beside the label
    // included; the steady one leaves the rest of the page alone.
    const struct
    {
        const char *Kind;
        std::function<QTabWidget *()> Make;
        bool PageRepainted;
    } cases[] = {{"Qt's tab widget", [] { return new QTabWidget; }, true},
                 {"steady tab widget", [] { return new TSteadyTabWidget; }, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Kind);
        auto window = ShownWindow(c.Make());
        ASSERT_TRUE(window);
        auto *tabs = new TPainted(window->Tabs);
        auto *label = new TPainted(window->Label);
        window->Label->setText(QStringLiteral("12,345 items, 3 selected (1.2 GB)"));
        Settle();
        EXPECT_FALSE(label->Area.isEmpty()) << "the label shows its new text";
        const QRect probe(window->Probe->mapTo(window->Tabs, QPoint()), window->Probe->size());
        EXPECT_EQ(tabs->Area.intersects(probe), c.PageRepainted);
    }
}

TEST(SteadyTabWidget, TheTabBarPagesAndCornersStandWhereQtsOwnPutsThem)
{
    auto plain = ShownWindow(new QTabWidget);
    auto steady = ShownWindow(new TSteadyTabWidget);
    ASSERT_TRUE(plain && steady);
    const struct
    {
        const char *Step;
        std::function<void(TTabsWindow &)> Do;
    } steps[] = {
        {"the page's label grows", [](TTabsWindow &w) { w.Label->setText(QString(80, u'x')); }},
        {"the page asks for more room", [](TTabsWindow &w) { w.Probe->setMinimumWidth(700); }},
        {"a second tab", [](TTabsWindow &w) { w.Tabs->addTab(new QLabel(QStringLiteral("log")), QStringLiteral("Events Log")); }},
        {"a tab's text grows", [](TTabsWindow &w) { w.Tabs->setTabText(0, QStringLiteral("Exploration of a long name")); }},
        {"a corner button", [](TTabsWindow &w) { w.Tabs->setCornerWidget(new QToolButton(w.Tabs), Qt::BottomRightCorner); }},
        {"the corner button grows", [](TTabsWindow &w) {
             auto *button = static_cast<QToolButton *>(w.Tabs->cornerWidget(Qt::BottomRightCorner));
             button->setText(QStringLiteral("More tabs"));
         }},
        {"the window is resized", [](TTabsWindow &w) { w.Window.resize(900, 300); }},
        {"the tabs move to the top", [](TTabsWindow &w) { w.Tabs->setTabPosition(QTabWidget::North); }},
        {"the second tab goes", [](TTabsWindow &w) { w.Tabs->removeTab(1); }},
        {"the page's label shrinks", [](TTabsWindow &w) { w.Label->setText(QStringLiteral("1 item")); }},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.Step);
        step.Do(*plain);
        step.Do(*steady);
        Settle();
        ASSERT_EQ(plain->Window.size(), steady->Window.size());
        EXPECT_EQ(steady->Tabs->tabBar()->geometry(), plain->Tabs->tabBar()->geometry());
        EXPECT_EQ(steady->Tabs->currentWidget()->geometry(), plain->Tabs->currentWidget()->geometry());
        EXPECT_EQ(steady->Tabs->currentWidget()->mapTo(steady->Tabs, QPoint()),
                  plain->Tabs->currentWidget()->mapTo(plain->Tabs, QPoint()));
        if (QWidget *corner = plain->Tabs->cornerWidget(Qt::BottomRightCorner))
            EXPECT_EQ(steady->Tabs->cornerWidget(Qt::BottomRightCorner)->geometry(), corner->geometry());
    }
}
