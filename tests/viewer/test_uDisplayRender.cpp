// The scope and spectrum: what each mode draws on fixed samples, the trail
// and segment lines, zero-sized images, the mode cycle, and our own FFT.
#include "viewer/frmMediaPlayer.h"
#include "viewer/uDisplayRender.h"

#include <QLabel>
#include <QTest>

#include <cmath>

#include <gtest/gtest.h>

namespace {

// The closest two of these colours, such as Right and Peaks, differ by 250 summed over the
// channels. RowsOf accepts a sum below 120, so one pixel can never count as two of them. Keep any
// new colour at least 240 from the others.
const QColor Bg(10, 10, 10), Right(250, 0, 0), Left(0, 250, 0), Middle(0, 0, 250), Peaks(250, 250, 0), Diff(0, 250, 250);

TDisplayRender MakeRender(int mode, QSize size)
{
    TDisplayRender r;
    r.SetColors(Bg, Right, Left, Middle, Peaks, Diff);
    r.SetRendedRect(QRect(QPoint(0, 0), size));
    r.SetRenderMode(mode);
    return r;
}

// The rows of column x whose pixel is close to the colour (an anti-aliased
// line is a little dimmer; the test colours lie far apart).
QList<int> RowsOf(const QImage &img, int x, const QColor &c)
{
    // Rows come out from top to bottom, so first() is the highest matching row.
    QList<int> rows;
    for (int y = 0; y < img.height(); ++y) {
        const QColor p = img.pixelColor(x, y);
        // Right blended over Bg stays within the limit only while the line supplies more than
        // about 54% of the pixel: the two colours lie 260 apart, and 260 * 0.46 is about 120.
        if (std::abs(p.red() - c.red()) + std::abs(p.green() - c.green()) + std::abs(p.blue() - c.blue()) < 120)
            rows << y;
    }
    return rows;
}

// The phase is worked out from the index, so no rounding error builds up over the samples. At 1000
// Hz and a rate of 48000 one period takes 48 samples. The rate must not be zero.
QVector<float> Sine(double hz, int rate, int count, float amplitude = 0.8f)
{
    QVector<float> s(count);
    for (int i = 0; i < count; ++i)
        s[i] = amplitude * float(std::sin(2.0 * M_PI * hz * i / rate));
    return s;
}

} // namespace

TEST(ScopeRender, MonoWaveDrawsTheSecondLineFifteenPixelsAboveTheFirst)
{
    TDisplayRender r = MakeRender(0, QSize(110, 70));
    // A still signal at 0.0: level 128 scaled by 255/70 = 3 gives 42.
    const QVector<float> silence(256, 0.0f);
    const QVector<QPoint> wave = WaveColumns(silence, {}, true, 110, 70);
    ASSERT_EQ(wave.size(), 110);
    // The index is the image column; x and y are the levels of the two lines there, not a
    // position. The levels differ by only 5, so they alone do not account for the 15 rows checked
    // below.
    EXPECT_EQ(wave[50], QPoint(42, 37));
    r.Render(wave, {});
    const QList<int> right = RowsOf(r.VideoBuffer(), 50, Right), left = RowsOf(r.VideoBuffer(), 50, Left);
    ASSERT_FALSE(right.isEmpty());
    ASSERT_FALSE(left.isEmpty());
    // Rows count downwards, so a positive difference puts the left line higher. Comparing top row
    // with top row keeps the line's thickness out of the result.
    EXPECT_EQ(right.first() - left.first(), 15);
}

TEST(ScopeRender, EachModeDrawsInItsColoursAndScrollsItsTrail)
{
    const struct
    {
        int Mode;
        QColor Expected;
    } cases[] = {{0, Right}, {1, Diff}, {2, Right}, {3, Right}, {4, Right}};
    // The levels run from 20 to 49 and from 30 to 49, inside the height of 70 and unequal in many
    // columns, so a mode that draws a difference has something to show.
    QVector<QPoint> wave;
    for (int i = 0; i < 110; ++i)
        wave << QPoint(20 + i % 30, 30 + i % 20);
    for (const auto &c : cases) {
        // A new renderer for each mode keeps the trail of the previous one out of the count.
        TDisplayRender r = MakeRender(c.Mode, QSize(110, 70));
        r.Render(wave, {});
        int found = 0;
        // The whole image is searched because a polar mode need not draw sample x in column x.
        for (int x = 0; x < 110; ++x)
            found += int(RowsOf(r.VideoBuffer(), x, c.Expected).size());
        EXPECT_GT(found, 0) << "mode " << c.Mode;
    }
    // Modes 0 to 2 roll the picture up a pixel a frame: a drawn row moves.
    TDisplayRender r = MakeRender(0, QSize(110, 70));
    const QVector<QPoint> flat(110, QPoint(30, 50));
    r.Render(flat, {});
    const QList<int> before = RowsOf(r.VideoBuffer(), 60, Right);
    // The second wave sits at another level, so the new line does not pass for the old one.
    r.Render(QVector<QPoint>(110, QPoint(0, 0)), {});
    const QList<int> after = RowsOf(r.VideoBuffer(), 60, Right);
    ASSERT_FALSE(before.isEmpty());
    EXPECT_TRUE(after.contains(before.first() - 1)) << "the old line fades one row higher";
}

TEST(ScopeRender, NothingIsDrawnWithoutWidthOrHeightOrSamples)
{
    for (QSize size : {QSize(0, 70), QSize(110, 0), QSize(0, 0), QSize(1, 1)})
        for (int mode = 0; mode < TDisplayRender::ModeCount; ++mode) {
            TDisplayRender r = MakeRender(mode, size);
            r.Render(QVector<QPoint>(3, QPoint(5, 5)), QVector<int>(3, 30)); // no crash, no division by zero
            r.Render({}, {});
            // QSize::isEmpty() is true when either side is zero, so the first three sizes must
            // give a null image, while 1 x 1 must give a real one.
            EXPECT_EQ(r.VideoBuffer().isNull(), size.isEmpty());
        }
    // The polar modes pick samples only among those given, whatever the width.
    TDisplayRender wide = MakeRender(3, QSize(400, 70));
    // Two points against 400 columns: an index derived from the width would run past the end of
    // the wave.
    wide.Render(QVector<QPoint>(2, QPoint(10, 10)), {});
    EXPECT_TRUE(WaveColumns({}, {}, true, 110, 70).isEmpty());
    EXPECT_TRUE(SpectrumColumns({}, 110, 70).isEmpty());
}

TEST(SpectrumRender, BlocksAreSegmentedOverTheWholeHeightAndLevelsNeverWrap)
{
    TDisplayRender r = MakeRender(9, QSize(20, 90)); // taller than wide
    r.Render({}, QVector<int>(20, 80));
    for (int y = 0; y < 90; y += 4)
        EXPECT_EQ(r.VideoBuffer().pixelColor(5, y), Bg) << "row " << y;
    // Row 85 is 4 * 21 + 1, so it lies just below a separating row and shows the bar itself.
    EXPECT_EQ(r.VideoBuffer().pixelColor(5, 85), Right);
    // A bar falling from 1 ends at 0, not at 254.
    TDisplayRender bars = MakeRender(6, QSize(10, 70));
    bars.Render({}, QVector<int>(10, 1));
    // Falling needs two frames: the first sets the bar to 1, the second supplies 0.
    bars.Render({}, QVector<int>(10, 0));
    EXPECT_TRUE(RowsOf(bars.VideoBuffer(), 3, Right).isEmpty());
}

TEST(SpectrumRender, AToneOfOneKilohertzPeaksInItsBand)
{
    // The tone makes about 92.9 periods in 4096 samples at 44100 and 85.3 at 48000. Neither is
    // whole, so some energy spreads to other bands, and the check at 5000 Hz limits how much.
    for (int rate : {44100, 48000}) {
        const QVector<int> levels = SpectrumLevels(Sine(1000.0, rate, 4096), rate, 110);
        const int peak = int(std::max_element(levels.begin(), levels.end()) - levels.begin());
        EXPECT_EQ(peak, SpectrumBandOf(1000.0, rate, 110)) << rate;
        EXPECT_GT(levels[peak], 200);
        EXPECT_LT(levels[SpectrumBandOf(5000.0, rate, 110)], levels[peak] / 2);
    }
    // A frequency outside the bands gives -1, which must not be used as an index; 30000 Hz lies
    // above half the rate, 22050.
    EXPECT_EQ(SpectrumBandOf(10.0, 44100, 110), -1);
    EXPECT_EQ(SpectrumBandOf(30000.0, 44100, 110), -1);
    // The expected values fit a division by 255 / 70 = 3: 3 gives 1 and is raised to 5, 100 gives
    // 33, 255 gives 85 and is cut to 60.
    const QVector<int> columns = SpectrumColumns(QVector<int>{0, 3, 100, 255}, 4, 70);
    EXPECT_EQ(columns, (QVector<int>{5, 5, 33, 60})) << "floor 5, ceiling height - 10";
}

TEST(ScopeRender, NoColoursBecomeTheDefaultsUnlessAllowed)
{
    TDisplayRender r;
    r.SetColors(QColor(), QColor(), QColor(), QColor(), QColor(), QColor());
    EXPECT_TRUE(r.ColorBackground().isValid());
    EXPECT_TRUE(r.ColorChannelRight().isValid());
    // The flag is set before the second SetColors, after which the invalid background stays
    // invalid.
    r.AllowClNoneColor = true;
    r.SetColors(QColor(), Right, Left, Middle, Peaks, Diff);
    EXPECT_FALSE(r.ColorBackground().isValid());
    EXPECT_EQ(r.ColorChannelRight(), Right);
}

TEST(ScopeRender, TenClicksOnTheScopeComeBackToTheFirstMode)
{
    TfrmMMPlayer player;
    // Starting at 3 makes the clicks cross the end of the cycle: seven lead to mode 0 and three
    // more back to 3.
    player.SetOscilloRenderMode(3);
    for (int i = 0; i < TDisplayRender::ModeCount; ++i)
        QTest::mouseClick(player.Oscilloscope(), Qt::LeftButton);
    EXPECT_EQ(player.OscilloRenderMode(), 3);
    // A mode out of range becomes 0; it is not wrapped round to 2.
    player.SetOscilloRenderMode(12);
    EXPECT_EQ(player.OscilloRenderMode(), 0);
}
