#pragma once
// The player's small scope and spectrum: ten drawing modes into an
// off-screen 32-bit image. Modes 0 to 4 draw the wave (one point a pixel
// column: x = first channel, y = second channel, both 0..255 scaled to the
// image); modes 5 to 9 draw band levels (one a column).
//
// The sound comes from the engine's audio tap; the bands are our own FFT of
// its last samples (SpectrumLevels).
#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QVector>

#include <random>

class TDisplayRender
{
public:
    static constexpr int ModeCount = 10;
    TDisplayRender();

    int RenderMode() const { return FDrawMode; }
    void SetRenderMode(int mode) { FDrawMode = mode >= 0 && mode < ModeCount ? mode : 0; }
    QRect RendedRect() const { return FRendedRect; }
    // Sizes the image and the per-column peak and fall-off levels.
    void SetRendedRect(const QRect &rect);

    // An invalid colour stands for "none": it becomes the colour's default
    // unless AllowClNoneColor.
    void SetColors(QColor background, QColor right, QColor left, QColor middle, QColor peaks, QColor diff);
    QColor ColorBackground() const { return FColorBackground; }
    QColor ColorChannelRight() const { return FColorChannelRight; }
    QColor ColorChannelLeft() const { return FColorChannelLeft; }
    bool AllowClNoneColor = false;

    // Draws one frame: the wave for modes 0 to 4, the levels for 5 to 9.
    // An image without width or height draws nothing.
    void Render(const QVector<QPoint> &waveData, const QVector<int> &fftData);
    const QImage &VideoBuffer() const { return FVideoBuffer; }
    void Clear();

private:
    void RenderScope(const QVector<QPoint> &wave);
    void RenderSpectrum(const QVector<int> &levels);

    int FDrawMode = 0;
    QVector<quint8> FFTPeacks, FFTFallOff;
    QRect FRendedRect;
    QColor FColorBackground, FColorChannelRight, FColorChannelLeft, FColorChannelMiddel, FColorPeaks2And3,
        FColorChannelDiff;
    QImage FPaletteBitmap;
    QImage FVideoBuffer;
    std::minstd_rand FRandom;
};

// The wave as the scope takes it: `width` points from the channels' last
// samples (-1..1), each scaled from 0..255 to the height. A mono stream has
// no second channel: its y is x - 5.
QVector<QPoint> WaveColumns(const QVector<float> &left, const QVector<float> &right, bool mono, int width, int height);

// Band levels 0..255 of the samples (a Hann-windowed FFT of the last power
// of two of them), `bands` bands spaced evenly on a log scale from 20 Hz to
// the Nyquist frequency (at most 20 kHz).
QVector<int> SpectrumLevels(const QVector<float> &samples, int rate, int bands);
// The band a frequency falls in, as SpectrumLevels spaces them; -1 outside.
int SpectrumBandOf(double hz, int rate, int bands);
// The levels as the spectrum modes draw them: v = band / scale, at most
// height - 10, and 5 when below 5.
QVector<int> SpectrumColumns(const QVector<int> &levels, int width, int height);
