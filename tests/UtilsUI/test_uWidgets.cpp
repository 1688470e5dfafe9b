/*
 * Checks three widgets by what they measure, paint and emit: an icon list, a hint window and a
 * panel that rolls up to its header bar. Sizes depend on the shared pixel scaling, so tests that
 * count exact pixels set a DPI first and hold a DpiGuard. Painting is judged from grabbed images,
 * and the roll from the heights the widgets pass through. An animated roll needs a running event
 * loop, so those tests wait for OnHeaderClick before they look at the result; without animation
 * the roll is complete when the call returns.
 */
#include "UtilsUI/formSpComboList.h"
#include "UtilsUI/uDarkStyle.h"
#include "UtilsUI/uRollPanel.h"
#include "UtilsUI/uZMHintWindow.h"

#include <QApplication>
#include <QBoxLayout>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {
// Keeps the DPI found when it is created and restores it at the end of the scope, so it must be
// declared before the test calls InitScaledPx.
struct DpiGuard
{
    int before = ScreenDpi();
    ~DpiGuard() { InitScaledPx(before); }
};

// Records every height the widget takes.
class HeightRecorder : public QObject
{
public:
    explicit HeightRecorder(QWidget *w) { w->installEventFilter(this); }
    QList<int> Heights;
    bool eventFilter(QObject *o, QEvent *e) override
    {
        // The widget already has its new size when this event arrives. A change of width alone
        // adds an entry too, so the exact lists below also show that no extra resize took place.
        if (e->type() == QEvent::Resize)
            Heights << static_cast<QWidget *>(o)->height();
        // The event goes on to the widget, which still has to lay itself out.
        return false;
    }
};
} // namespace

TEST(SpComboList, EntryHeightIconsAndSelection)
{
    DpiGuard guard;
    InitScaledPx(144);
    TMyFormSpComboList list;
    QPixmap red(16, 16);
    red.fill(Qt::red);
    list.SetImages({QIcon(red)}, QSize(16, 16));
    // (16 + 2) * 144 / 96 = 27.
    EXPECT_GE(list.ItemHeight(), 27) << "16 + 2 pixels at 144 DPI";
    list.AddItem(QStringLiteral("with icon"), 0);
    // An index of -1 stands for no icon.
    list.AddItem(QStringLiteral("without icon"), -1);
    EXPECT_EQ(list.ItemCount(), 2);

    list.resize(240, 120);
    list.show();
    QListWidget *box = list.ListBox();
    const QRect second = box->visualItemRect(box->item(1));
    EXPECT_GE(second.height(), 27);

    // The icon is drawn at x = 4 for the first entry only; both texts start at the same column.
    const QImage shot = box->viewport()->grab().toImage();
    const QRect first = box->visualItemRect(box->item(0));
    // A 16 pixel icon that starts at 4 covers 4 to 19, so 4 + 8 falls in its middle. The same
    // point in the second row must not be red.
    EXPECT_EQ(shot.pixelColor(first.left() + 4 + 8, first.center().y()), QColor(Qt::red));
    EXPECT_NE(shot.pixelColor(second.left() + 4 + 8, second.center().y()), QColor(Qt::red));

    QSignalSpy selected(&list, &TMyFormSpComboList::OnSelectItem);
    QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, second.center());
    ASSERT_EQ(selected.count(), 1);
    EXPECT_EQ(list.ItemIndex(), 1);
}

TEST(HintWindow, MeasuresHeaderPictureAndExplicitLines)
{
    TZMHintWindow hint;
    const QFontMetrics fm(hint.font());
    // The plain size, without header or picture, against which the later sizes are compared.
    const QRect one = hint.CalcHintRect(500, QStringLiteral("name"));
    EXPECT_EQ(hint.HeaderHeight, 0);
    const QRect two = hint.CalcHintRect(500, QStringLiteral("name\nsize"));
    // One pixel of leeway for rounding in the font's line height.
    EXPECT_GE(two.height(), one.height() + fm.lineSpacing() - 1) << "an explicit break makes a second line";
    const QRect longLine = hint.CalcHintRect(100, QString(200, u'x'));
    // The 20 pixels are added to MaxWidth: a limit of 100 gives a window 120 wide.
    EXPECT_EQ(longLine.width(), 100 + 20) << "clipped to MaxWidth, not wrapped";
    EXPECT_LT(longLine.height(), 2 * fm.lineSpacing());

    hint.Header = QStringLiteral("3 items selected");
    // CalcHintRect also sets HeaderHeight, so the field is valid only after the call.
    const QRect withHeader = hint.CalcHintRect(500, QStringLiteral("name"));
    EXPECT_GT(hint.HeaderHeight, 0);
    EXPECT_EQ(withHeader.height(), one.height() + hint.HeaderHeight);

    hint.Header.clear();
    hint.ActivateHint(QRect(QPoint(40, 50), one.size()), QStringLiteral("name"));
    QImage thumb(64, 96, QImage::Format_ARGB32);
    // An empty-looking picture is enough: its size of 64 x 96 makes the room, not what it shows.
    thumb.fill(Qt::transparent);
    hint.UpdateBitmap(thumb);
    EXPECT_TRUE(hint.PictureVisible());
    // The picture sits beside the text: the height must hold 96 + 10, while the width grows by at
    // least 64 + 5.
    EXPECT_GE(hint.height(), 96 + 10);
    EXPECT_GE(hint.width(), one.width() + 64 + 5);
    EXPECT_EQ(hint.pos(), QPoint(40, 50));

    // A null image takes the picture away again.
    hint.UpdateBitmap(QImage());
    EXPECT_FALSE(hint.PictureVisible());
    EXPECT_EQ(hint.size(), one.size()) << "removing the picture shrinks the window";
    EXPECT_EQ(hint.pos(), QPoint(40, 50));

    // Any value other than -1 will do, to show that Hide resets it.
    hint.Tag = 7;
    hint.Hide();
    EXPECT_EQ(hint.Tag, -1);
    EXPECT_FALSE(hint.isVisible());
}

TEST(HintWindow, PaintsHeaderRuleOnlyWithHeader)
{
    TZMHintWindow hint;
    const QColor ink = GetSkinColor(skFocusedText);
    // Tells whether a row of pixels is a drawn line: more than half the window's width must have
    // exactly the ink colour, which a row cutting through letters should not reach. The last 6
    // columns are not counted. In a window 100 wide, columns 0 to 93 are read and at least 51 must
    // match.
    auto ruleRowHasInk = [&](int row) {
        const QImage img = hint.grab().toImage();
        int inked = 0;
        for (int x = 0; x < img.width() - 6; ++x)
            inked += img.pixelColor(x, row) == ink;
        return inked > img.width() / 2;
    };
    hint.Header = QStringLiteral("Header");
    hint.ActivateHint(hint.CalcHintRect(500, QStringLiteral("body text")), QStringLiteral("body text"));
    EXPECT_TRUE(ruleRowHasInk(hint.HeaderHeight));
    hint.Header.clear();
    // Clearing the text leaves HeaderHeight as it was until the next CalcHintRect, so the old
    // position of the rule has to be saved now.
    const int formerRule = hint.HeaderHeight;
    hint.ActivateHint(hint.CalcHintRect(500, QStringLiteral("body text")), QStringLiteral("body text"));
    EXPECT_FALSE(ruleRowHasInk(formerRule));
}

TEST(RollPanel, CollapsesInStepsWithItsParentAndExpandsBack)
{
    DpiGuard guard;
    InitScaledPx(96);
    QWidget parent;
    parent.resize(300, 500);
    auto *panel = new TRollPanel(&parent);
    panel->setGeometry(0, 0, 300, 236);
    panel->SetApplyHeightVariationToParent(true);
    parent.show();
    ASSERT_EQ(panel->HeaderHeight(), 22);

    // Installed after the window is shown, so the resizes of the first layout are not recorded.
    HeightRecorder panelHeights(panel), parentHeights(&parent);
    QSignalSpy rolled(panel, &TRollPanel::OnHeaderClick);
    QTest::mouseClick(panel->PanelHeader, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(panel->IsRolling()) << "the roll runs on a timer, no nested loop";
    // The wait runs the event loop that drives the timer. The signal comes at the end of the roll,
    // when the last height has been taken.
    ASSERT_TRUE(rolled.wait(3000));
    // Steps of 100 pixels down to 26, the 22 of the header plus 4: 236, 136, 36, and then only the
    // 10 that remain. The parent loses the same amounts, from 500 to 290.
    EXPECT_EQ(panelHeights.Heights, (QList<int>{136, 36, 26}));
    EXPECT_EQ(parentHeights.Heights, (QList<int>{400, 300, 290}));
    EXPECT_EQ(panel->RollState(), rsCollapsed);
    // The full height is remembered while the panel is rolled up, so that it can return to it.
    EXPECT_EQ(panel->ExpandedHeigth(), 236);

    // The glyph button does the same as the bar; without animation the heights jump.
    panel->RollAnimation = false;
    panelHeights.Heights.clear();
    panel->PanelButton->click();
    EXPECT_EQ(rolled.count(), 2);
    EXPECT_EQ(panelHeights.Heights, (QList<int>{236}));
    EXPECT_EQ(parent.height(), 500);
    EXPECT_EQ(panel->RollState(), rsExpanded);
}

// Rolled up, the strip below the bar shows the panel, not the top of its
// contents (a group's caption showed there); unrolled, the contents are back,
// but not what their owner had hidden.
TEST(RollPanel, RolledUpItShowsNothingOfItsContentsBelowTheBar)
{
    DpiGuard guard;
    InitScaledPx(96);
    QWidget parent;
    parent.resize(300, 300);
    auto *panel = new TRollPanel(&parent);
    panel->setGeometry(0, 0, 300, 200);
    panel->RollAnimation = false;
    auto *content = new QLabel(QStringLiteral("content"), panel);
    content->setAutoFillBackground(true);
    QPalette red = content->palette();
    red.setColor(QPalette::Window, Qt::red);
    content->setPalette(red);
    // Index 1 places the label under the header bar.
    static_cast<QVBoxLayout *>(panel->layout())->insertWidget(1, content);
    auto *hiddenByOwner = new QLabel(QStringLiteral("hidden"), panel);
    static_cast<QVBoxLayout *>(panel->layout())->insertWidget(2, hiddenByOwner);
    // Hidden by its owner before any roll, so unrolling must not bring it back along with the
    // other contents.
    hiddenByOwner->hide();
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    // Counts the rows below the bar that hold at least one pure red pixel; the break keeps a row
    // from counting twice.
    const auto redRowsBelowBar = [panel] {
        const QImage image = panel->grab().toImage();
        int rows = 0;
        for (int y = panel->HeaderHeight(); y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y) == QColor(Qt::red)) {
                    ++rows;
                    break;
                }
        return rows;
    };
    ASSERT_GT(redRowsBelowBar(), 0) << "unrolled, the contents show";
    panel->PanelButton->click();
    ASSERT_EQ(panel->RollState(), rsCollapsed);
    // The 4 pixels left under the bar are the strip in which contents could still show.
    ASSERT_EQ(panel->height(), panel->HeaderHeight() + 4);
    EXPECT_EQ(redRowsBelowBar(), 0);
    panel->PanelButton->click();
    ASSERT_EQ(panel->RollState(), rsExpanded);
    EXPECT_TRUE(content->isVisible());
    EXPECT_FALSE(hiddenByOwner->isVisible());
    EXPECT_GT(redRowsBelowBar(), 0);
}

// In a window laid out by a layout the window changes with the panel, the
// other widgets keeping their heights; unrolled, the panel follows the
// window again. Where the window's other contents need the height, it
// shrinks only as far as they allow and unrolling gives back only that.
TEST(RollPanel, TheWindowAroundFollowsTheRollAsFarAsItsContentsAllow)
{
    DpiGuard guard;
    InitScaledPx(96);
    // Gives the panel contents of a known least height, so that its expanded height does not rest
    // on the header alone.
    const auto pageOf = [](TRollPanel *panel, int height) {
        auto *page = new QWidget(panel);
        page->setMinimumHeight(height);
        static_cast<QVBoxLayout *>(panel->layout())->insertWidget(1, page);
    };
    {
        SCOPED_TRACE("stacked");
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *above = new QFrame(&window);
        above->setMinimumHeight(150);
        layout->addWidget(above);
        auto *panel = new TRollPanel(&window);
        pageOf(panel, 120);
        panel->SetApplyHeightVariationToParent(true);
        panel->RollAnimation = false;
        // The stretch sends spare height to the panel, while the frame above stays at its own
        // height.
        layout->addWidget(panel, 1);
        window.resize(300, 500);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        const int expanded = panel->height(), aboveHeight = above->height();
        panel->HeaderClicked();
        EXPECT_EQ(panel->height(), 26);
        // The window gives up exactly what the panel does: were the panel 320 high, both would
        // lose 294.
        EXPECT_EQ(window.height(), 500 - (expanded - 26));
        EXPECT_EQ(above->height(), aboveHeight);
        panel->HeaderClicked();
        EXPECT_EQ(window.height(), 500);
        EXPECT_EQ(panel->height(), expanded);
        // A height left fixed on the panel by the roll would show here, as the panel could not
        // take the extra 100.
        window.resize(300, 600);
        EXPECT_EQ(panel->height(), expanded + 100) << "the panel grows with the window again";
        EXPECT_EQ(above->height(), aboveHeight);
    }
    {
        SCOPED_TRACE("beside a taller column");
        QWidget window;
        auto *layout = new QHBoxLayout(&window);
        auto *column = new QFrame(&window);
        column->setMinimumHeight(300);
        layout->addWidget(column);
        auto *panel = new TRollPanel(&window);
        pageOf(panel, 350);
        panel->SetApplyHeightVariationToParent(true);
        // Aligned to the top, the panel keeps its own height instead of being stretched to that of
        // the row.
        layout->addWidget(panel, 0, Qt::AlignTop);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        const int least = window.height(), expanded = panel->height();
        // The panel must be the taller of the two, or rolling it up would not change the window at
        // all.
        ASSERT_GT(expanded, 300);
        QSignalSpy rolled(panel, &TRollPanel::OnHeaderClick);
        panel->HeaderClicked();
        ASSERT_TRUE(rolled.wait(3000)) << "the roll ends though the window cannot shrink as much";
        EXPECT_EQ(panel->height(), 26);
        EXPECT_EQ(panel->y(), column->y()) << "the bar stays at the top";
        // The column needs 300, so the window can shrink only by what the panel had above that.
        // With a panel of 380, the panel loses 354 but the window only 80.
        EXPECT_EQ(window.height(), least - (expanded - 300));
        panel->HeaderClicked();
        ASSERT_TRUE(rolled.wait(3000));
        EXPECT_EQ(panel->height(), expanded);
        // Only the height really given up is added back; adding the panel's whole change would
        // leave the window too tall.
        EXPECT_EQ(window.height(), least);
    }
}

TEST(RollPanel, GlyphAndImageIndexes)
{
    TRollPanel panel;
    panel.SetExpandedImage(0);
    EXPECT_EQ(panel.ExpandedImage(), -1) << "no image list";
    EXPECT_EQ(panel.PanelButton->text(), QString(CaptionGlyphs().Minimize));
    QPixmap pix(16, 16);
    pix.fill(Qt::blue);
    panel.SetImageList({QIcon(pix)});
    panel.SetExpandedImage(0);
    // The list holds one image, so 0 is the only valid index and 3 is kept as -1.
    panel.SetCollapsedImage(3);
    EXPECT_EQ(panel.ExpandedImage(), 0);
    EXPECT_EQ(panel.CollapsedImage(), -1);
    // The image takes the place of the glyph text while the panel is expanded.
    EXPECT_TRUE(panel.PanelButton->text().isEmpty());
    panel.RollAnimation = false;
    panel.SetRollState(rsCollapsed);
    // The collapsed state has no image of its own, so the button goes back to a glyph.
    EXPECT_EQ(panel.PanelButton->text(), QString(CaptionGlyphs().Restore));
}
