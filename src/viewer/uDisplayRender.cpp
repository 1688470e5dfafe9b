/*
 * Draws a sound display into an image, one frame per Render call: draw modes 0 to 4 paint wave
 * points, the higher ones spectrum bars. The image, the peaks and the falling bars carry over
 * between frames, which gives the trails and the slow fall; SetRendedRect sizes all three together
 * and resets them. The free functions turn float samples into the types Render takes: WaveColumns
 * makes points, while SpectrumLevels and then SpectrumColumns make bar heights.
 */
#include "viewer/uDisplayRender.h"

#include <QPainter>
#include <QPalette>
#include <QGuiApplication>

#include <cmath>
#include <complex>

namespace {

constexpr int PaletteHeight = 80;
constexpr double LowestHz = 20.0;
constexpr double HighestHz = 20000.0;

QColor SystemColor(QPalette::ColorGroup group, QPalette::ColorRole role)
{
    return QGuiApplication::palette().color(group, role);
}

// In-place radix-2 FFT; the size is a power of two.
void Fft(std::vector<std::complex<double>> &a)
{
    const size_t n = a.size();
    // Puts the items in bit-reversed order, with j counting as i does but from the top bit down:
    // for n = 8, i = 1, 2, 3 meets j = 4, 2, 6. The test i < j swaps each pair just once.
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    // Joins transforms of half the length into ones of len, up to n. The result is not scaled,
    // which SpectrumLevels makes up for.
    for (size_t len = 2; len <= n; len <<= 1) {
        const double angle = -2.0 * M_PI / double(len);
        const std::complex<double> step(std::cos(angle), std::sin(angle));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> w(1.0);
            for (size_t k = 0; k < len / 2; ++k) {
                const std::complex<double> u = a[i + k], v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                w *= step;
            }
        }
    }
}

double TopHz(int rate) { return std::min(HighestHz, rate / 2.0); }

} // namespace

TDisplayRender::TDisplayRender() : FRandom(std::random_device{}())
{
    // The order counts: SetColors reads AllowClNoneColor, the bar bitmap is painted with a colour
    // SetColors chose, and SetRendedRect clears to the background.
    AllowClNoneColor = false;
    SetColors(QColor(), QColor(), QColor(), QColor(), QColor(), QColor());
    // The bars' source: 70 rows of the right-channel colour of this moment
    // under 10 empty rows; later colour changes leave it as it is.
    FPaletteBitmap = QImage(5, PaletteHeight, QImage::Format_ARGB32_Premultiplied);
    FPaletteBitmap.fill(Qt::transparent);
    QPainter p(&FPaletteBitmap);
    p.fillRect(0, 10, 5, 70, FColorChannelRight);
    p.end();
    SetRendedRect(QRect(0, 0, 110, 70));
}

// An invalid colour stands for the default. With AllowClNoneColor set it is kept as invalid
// instead, and an invalid background then means a transparent one.
void TDisplayRender::SetColors(QColor background, QColor right, QColor left, QColor middle, QColor peaks, QColor diff)
{
    auto pick = [this](QColor given, QColor fallback) { return given.isValid() || AllowClNoneColor ? given : fallback; };
    const QColor face = SystemColor(QPalette::Active, QPalette::Button);
    const QColor text = SystemColor(QPalette::Active, QPalette::WindowText);
    const QColor grey = SystemColor(QPalette::Disabled, QPalette::WindowText);
    FColorBackground = pick(background, face);
    FColorChannelRight = pick(right, text);
    FColorChannelLeft = pick(left, grey);
    FColorChannelMiddel = pick(middle, grey);
    FColorPeaks2And3 = pick(peaks, QColor(0, 0, 255));
    FColorChannelDiff = pick(diff, text);
}

void TDisplayRender::SetRendedRect(const QRect &rect)
{
    FRendedRect = rect;
    const int w = qMax(0, rect.width()), h = qMax(0, rect.height());
    FVideoBuffer = QImage(w, h, QImage::Format_ARGB32_Premultiplied);
    FFTPeacks.fill(0, w);
    FFTFallOff.fill(0, w);
    Clear();
}

void TDisplayRender::Clear()
{
    if (!FVideoBuffer.isNull())
        FVideoBuffer.fill(FColorBackground.isValid() ? FColorBackground : QColor(Qt::transparent));
}

void TDisplayRender::Render(const QVector<QPoint> &waveData, const QVector<int> &fftData)
{
    if (FVideoBuffer.width() <= 0 || FVideoBuffer.height() <= 0)
        return;
    if (FDrawMode < 5)
        RenderScope(waveData);
    else
        RenderSpectrum(fftData);
}

void TDisplayRender::RenderScope(const QVector<QPoint> &wave)
{
    QImage &img = FVideoBuffer;
    const int W = img.width(), H = img.height();
    const QColor bg = FColorBackground.isValid() ? FColorBackground : QColor(Qt::transparent);
    {
        // A trail of earlier frames, moved on by a pixel (up) or five (right).
        QPainter p(&img);
        QColor fade = bg;
        fade.setAlpha(32);
        p.fillRect(img.rect(), fade);
    }
    if (FDrawMode <= 2) {
        // A separate copy, as the image is painted on meanwhile. Source mode replaces pixels,
        // alpha included, instead of blending them.
        const QImage copy = img.copy(0, 1, W, H - 1);
        QPainter p(&img);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(0, 0, copy);
        p.fillRect(0, H - 1, W, 1, bg);
    } else {
        const QImage copy = img.copy(0, 0, W - 5, H);
        QPainter p(&img);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(5, 0, copy);
        p.fillRect(0, 0, qMin(5, W), H, bg);
    }
    const int n = int(wave.size());
    // The trail has moved on and faded by now, so a display without input empties itself. The code
    // below relies on at least one point.
    if (n == 0)
        return;
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(0.5, 0.5); // integer points fall on pixel centres
    // Takes the low 16 bits as a signed number: 65535 becomes -1.
    auto sample16 = [](int v) { return int(qint16(quint16(v))); };
    switch (FDrawMode) {
    case 0: {
        QPolygon right{QPoint(0, 10)}, left{QPoint(0, 0)};
        for (int i = 0; i < n; ++i) {
            right << QPoint(i, wave[i].x() + 10);
            left << QPoint(i, wave[i].y());
        }
        p.setPen(FColorChannelRight);
        p.drawPolyline(right);
        p.setPen(FColorChannelLeft);
        p.drawPolyline(left);
        break;
    }
    case 1:
        for (int i = 0; i < n; ++i) {
            p.setPen(FColorChannelDiff);
            p.drawLine(i, wave[i].x() + 10, i, wave[i].y());
            img.setPixelColor(i, qBound(0, wave[i].x() + 10, H - 1), FColorChannelRight);
            img.setPixelColor(i, qBound(0, wave[i].y(), H - 1), FColorChannelLeft);
        }
        break;
    case 2:
        for (int i = 0; i < n && i < W; ++i) {
            // Half the height of a line mirrored about row H - 30: values 30 and 20 give 10, so
            // the line runs from H - 40 to H - 20.
            const int a = (sample16(wave[i].x()) + sample16(wave[i].y())) / 5;
            p.setPen(FColorChannelRight);
            p.drawLine(i, H - 30 - a, i, H - 30 + a);
            if (H - 30 - a >= 0 && H - 30 - a < H)
                img.setPixelColor(i, H - 30 - a, FColorChannelMiddel);
            if (H - 30 + a >= 0 && H - 30 + a < H)
                img.setPixelColor(i, H - 30 + a, FColorChannelLeft);
        }
        break;
    default: { // 3 and 4: two closed polar curves from samples picked at random
        std::uniform_int_distribution<int> pickIndex(0, n - 1);
        auto curve = [&](QPoint centre, bool useY, auto radiusOf, const QColor &colour) {
            const int first = useY ? wave[0].y() : wave[0].x();
            const QPoint start(centre.x(), centre.y() + radiusOf(first));
            QPolygon poly{start};
            for (int k = 1; k <= 254; ++k) {
                // 6.28 is close to a full turn in radians, cut into 256 steps: k = 64 is a quarter
                // turn, to the right of the centre.
                const float angle = float(k) / 256.0f * 6.28f;
                const QPoint &s = wave[pickIndex(FRandom)];
                const int r = radiusOf(useY ? s.y() : s.x());
                poly << QPoint(centre.x() + int(r * std::sin(angle)), centre.y() + int(r * std::cos(angle)));
            }
            poly << start;
            p.setPen(colour);
            p.drawPolyline(poly);
        };
        auto radius = [&](int s) { return sample16(s >> 1) + 10; };
        auto wideRadius = [&](int s) { return sample16(s >> 1) * 5 + 25; };
        if (FDrawMode == 3) {
            curve(QPoint(W / 3, H / 2), false, radius, FColorChannelRight);
            curve(QPoint(W / 2, H / 2), true, radius, FColorChannelLeft);
        } else {
            curve(QPoint(W / 2, H / 2), false, radius, FColorChannelRight);
            curve(QPoint(W / 2, H / 2), true, wideRadius, FColorChannelLeft);
        }
        break;
    }
    }
}

void TDisplayRender::RenderSpectrum(const QVector<int> &levels)
{
    QImage &img = FVideoBuffer;
    const int W = img.width(), H = img.height();
    const QColor bg = FColorBackground.isValid() ? FColorBackground : QColor(Qt::transparent);
    img.fill(bg);
    QPainter p(&img);
    for (int i = 0; i < W; ++i) {
        const int a = qMin(i < levels.size() ? levels[i] : 0, H - 1);
        // Both rise at once, but the bar falls by 3 a frame and the peak by 1: from 40 with level
        // 0 they stand at 37 and 39, so the peak mark hangs above the bar.
        quint8 &peak = FFTPeacks[i];
        quint8 &bar = FFTFallOff[i];
        // Levels fall slowly; a level never wraps below zero.
        peak = quint8(a < peak ? peak - 1 : qBound(0, a, 255));
        bar = quint8(a < bar ? qMax(0, bar - 3) : qBound(0, a, 255));
        switch (FDrawMode) {
        case 5: {
            const int x = i * 6;
            p.setPen(FColorPeaks2And3);
            p.drawLine(x + 1, H - peak - 3, x + 6, H - peak - 3);
            // Copies the lowest rows of the bitmap unscaled: a bar of 30 takes rows 50 to 79. The
            // drawing sits 3 rows above the bottom edge.
            p.drawImage(QRect(x + 1, H - bar - 3, 5, bar), FPaletteBitmap, QRect(0, PaletteHeight - bar, 5, bar));
            break;
        }
        case 6:
        case 7: {
            const int x = FDrawMode == 7 ? i * 2 : i;
            p.drawImage(QRect(x, H - bar - 3, 1, bar), FPaletteBitmap, QRect(0, PaletteHeight - bar, 1, bar));
            if (x < W && H - peak - 3 >= 0)
                img.setPixelColor(x, H - peak - 3, FColorPeaks2And3);
            break;
        }
        case 8:
            // Here the whole bitmap is squeezed into the bar, so its empty rows take the top
            // eighth: 5 rows of a bar of 40.
            p.drawImage(QRect(i, H - bar - 3, 1, bar), FPaletteBitmap, QRect(0, 0, 1, PaletteHeight));
            if (H - peak - 3 >= 0)
                img.setPixelColor(i, H - peak - 3, FColorPeaks2And3);
            break;
        case 9:
            if (i % 10 == 0) {
                p.setPen(bg);
                p.setBrush(FColorChannelRight);
                // Raises the height to the next multiple of 4, 10 to 12 and 12 to 16, so that even
                // an empty bar shows one segment.
                const int top = H - (bar + 4 - (bar % 4));
                p.drawRect(QRect(QPoint(i, top), QPoint(i + 9, H)));
            }
            break;
        default:
            break;
        }
    }
    // Drawn after all the blocks, or later blocks would cover the lines.
    if (FDrawMode == 9) {
        // Segments: a background line on every fourth row, over the whole height.
        p.setPen(bg);
        for (int y = 0; y < H; y += 4)
            p.drawLine(0, y, W - 1, y);
    }
}

QVector<QPoint> WaveColumns(const QVector<float> &left, const QVector<float> &right, bool mono, int width, int height)
{
    QVector<QPoint> points;
    if (width <= 0 || height <= 0 || left.isEmpty())
        return points;
    const int count = int(left.size());
    // With 1000 samples and 300 columns every third sample is used; with fewer samples than
    // columns the last one repeats.
    const int step = qMax(1, count / width);
    const int scale = qMax(1, 255 / height);
    // Maps -1 to 1 onto 0 to 255. Silence is 128, which at height 70 and scale 3 comes to 42.
    auto level = [](float s) { return int(std::lround((qBound(-1.0f, s, 1.0f) + 1.0f) * 127.5f)); };
    points.reserve(width);
    for (int i = 0; i < width; ++i) {
        const int at = qMin(count - 1, i * step);
        const int x = level(left[at]) / scale;
        // Without a second channel y follows x five less, which keeps the two lines apart and can
        // go below zero.
        const int y = mono || right.isEmpty() ? x - 5 : level(right[qMin(int(right.size()) - 1, at)]) / scale;
        points << QPoint(x, y);
    }
    return points;
}

int SpectrumBandOf(double hz, int rate, int bands)
{
    const double top = TopHz(rate);
    if (bands <= 0 || hz < LowestHz || hz >= top)
        return -1;
    // Bands are equal steps of the logarithm: at 44100 Hz with 10 bands, 200 Hz is a third of the
    // way from 20 to 20000 and falls in band 3.
    return qBound(0, int(std::log(hz / LowestHz) / std::log(top / LowestHz) * bands), bands - 1);
}

QVector<int> SpectrumLevels(const QVector<float> &samples, int rate, int bands)
{
    QVector<int> levels(qMax(0, bands), 0);
    if (bands <= 0 || rate <= 0 || samples.size() < 64)
        return levels;
    // The largest power of two that fits, at most 8192, since Fft needs one. The end of the buffer
    // is used: of 1000 samples, the last 512.
    size_t n = 1;
    while (n * 2 <= size_t(samples.size()) && n < 8192)
        n *= 2;
    std::vector<std::complex<double>> a(n);
    const qsizetype offset = samples.size() - qsizetype(n);
    for (size_t i = 0; i < n; ++i) {
        const double hann = 0.5 - 0.5 * std::cos(2.0 * M_PI * double(i) / double(n - 1));
        a[i] = samples[offset + qsizetype(i)] * hann;
    }
    Fft(a);
    // The strongest bin of each band, in dB over 80 dB of range.
    QVector<double> strongest(bands, 0.0);
    // Bin 0 is the constant part and the upper half mirrors the lower. A full sine reaches n / 4
    // after the window, so 4 / n brings it to 1.
    for (size_t bin = 1; bin < n / 2; ++bin) {
        const int band = SpectrumBandOf(double(bin) * rate / double(n), rate, bands);
        if (band >= 0)
            strongest[band] = std::max(strongest[band], std::abs(a[bin]) * 4.0 / double(n));
    }
    for (int b = 0; b < bands; ++b) {
        // Zero has no logarithm; -200 falls under the range and ends as 0. Strength 1 gives 255,
        // 0.1 is -20 dB and gives 191.
        const double db = strongest[b] > 0 ? 20.0 * std::log10(strongest[b]) : -200.0;
        levels[b] = qBound(0, int(std::lround((db + 80.0) / 80.0 * 255.0)), 255);
    }
    return levels;
}

QVector<int> SpectrumColumns(const QVector<int> &levels, int width, int height)
{
    QVector<int> columns;
    if (width <= 0 || height <= 0 || levels.isEmpty())
        return columns;
    const int step = qMax(1, int(levels.size()) / width);
    const int scale = qMax(1, 255 / height);
    columns.reserve(width);
    for (int i = 0; i < width; ++i) {
        const int v = levels[qMin(int(levels.size()) - 1, i * step)] / scale;
        // Keeps bars at least 5 high and 10 short of the top: at height 70 level 255 becomes 85
        // and then 60.
        columns << (v < 5 ? 5 : qMin(v, height - 10));
    }
    return columns;
}
