// QOI against PNG through Qt's image I/O on a 4000 x 3000 photo-like picture.
//   zmbench_qoi [RUNS]          encode and decode both formats RUNS times (7)
//                               in memory; prints medians and ratios
//   zmbench_qoi --write FOLDER  writes photo.qoi and photo.png there
//   zmbench_qoi --decode FILE   decodes one file once (for a whole-process timer)
#include "Utils/uQoiImage.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Smooth light with soft shapes, fine texture and sensor noise: compresses
// about as a photograph does.
QImage PhotoLike(int Width, int Height)
{
    QImage image(Width, Height, QImage::Format_RGB32);
    // The fixed seed gives the same pixels on every run, so sizes and times of separate runs can
    // be compared.
    QRandomGenerator rng(42);
    for (int y = 0; y < Height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < Width; ++x) {
            const double fx = double(x) / Width, fy = double(y) / Height;
            const double light = 0.5 + 0.5 * std::sin(fx * 6.0 + fy * 2.0);
            // A round glow that is 1 at 60% of the width and 40% of the height, pixel (2400, 1200)
            // of a 4000 x 3000 picture, and falls to about 0.49 a fifth of the picture away.
            const double shape = std::exp(-((fx - 0.6) * (fx - 0.6) + (fy - 0.4) * (fy - 0.4)) * 18.0);
            const double texture = 0.08 * std::sin(x * 0.35) * std::cos(y * 0.27);
            // From -4 to 4, drawn once per pixel and added to all three channels alike.
            const int noise = int(rng.bounded(9)) - 4;
            auto channel = [&](double base) {
                // Red can reach 0.25 + 0.5 + 0.2 + 0.08 = 1.03, which is 262 before noise;
                // unclamped, qRgb would keep only the low eight bits and turn it into a near-black
                // 6.
                return std::clamp(int(255.0 * base) + noise, 0, 255);
            };
            line[x] = qRgb(channel(0.25 + 0.5 * light + 0.2 * shape + texture),
                           channel(0.2 + 0.4 * light + 0.35 * shape),
                           channel(0.35 + 0.3 * (1.0 - light) + texture));
        }
    }
    return image;
}

// A failed write is reported on stderr but still returns what the buffer holds, so the caller has
// to check the bytes.
QByteArray Encode(const QImage &Image, const char *Format)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, Format);
    if (!writer.write(Image))
        std::fprintf(stderr, "%s: %s\n", Format, qPrintable(writer.errorString()));
    return buffer.data();
}

QImage Decode(const QByteArray &Data, const char *Format)
{
    QBuffer buffer;
    // The data must be set before the buffer is opened: QBuffer ignores setData while open.
    buffer.setData(Data);
    buffer.open(QIODevice::ReadOnly);
    return QImageReader(&buffer, Format).read();
}

// Runs must be at least 1, or the index below has no element to read; main makes sure of it.
double MedianMs(int Runs, const std::function<void()> &Work)
{
    std::vector<double> times;
    for (int i = 0; i < Runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        Work();
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    // With 7 runs this is the fourth smallest time; with an even number, the higher of the middle
    // two.
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv); // Qt finds our image formats beside the program
    const QStringList args = app.arguments();
    // Answered before the test picture is built, so a whole-process timer does not count that
    // work.
    if (args.size() == 3 && args[1] == "--decode")
        return QImageReader(args[2]).read().isNull() ? 1 : 0;
    const QImage photo = PhotoLike(4000, 3000);
    if (args.size() == 3 && args[1] == "--write") {
        QDir().mkpath(args[2]);
        // The file suffix picks the format. If the QOI file fails, the PNG is not attempted.
        const bool ok = QImageWriter(args[2] + "/photo.qoi").write(photo)
                        && QImageWriter(args[2] + "/photo.png").write(photo);
        return ok ? 0 : 1;
    }
    // Text that is no number converts to 0 and is raised to one run.
    const int runs = args.size() > 1 ? std::max(1, args[1].toInt()) : 7;

    const QByteArray qoi = Encode(photo, "qoi");
    const QByteArray png = Encode(photo, "png");
    // Image comparison covers size and pixel format as well as pixels, and a failed decode yields
    // a null image that never equals the photo, so nothing is timed unless both formats are
    // lossless here.
    if (qoi.isEmpty() || png.isEmpty() || Decode(qoi, "qoi") != photo || Decode(png, "png") != photo) {
        std::fprintf(stderr, "round trip failed\n");
        return 1;
    }
    const double qoiEncode = MedianMs(runs, [&] { Encode(photo, "qoi"); });
    const double pngEncode = MedianMs(runs, [&] { Encode(photo, "png"); });
    const double qoiDecode = MedianMs(runs, [&] { Decode(qoi, "qoi"); });
    const double pngDecode = MedianMs(runs, [&] { Decode(png, "png"); });
    // Allocated and zeroed outside the timed work, so the figure leaves out the cost of obtaining
    // the 48 MB.
    std::vector<quint32> pixels(size_t(photo.width()) * photo.height());
    const double codecDecode = MedianMs(runs, [&] {
        bool transparent = false, lost = false;
        Qoi::DecodePixels(reinterpret_cast<const uchar *>(qoi.constData()), size_t(qoi.size()),
                          pixels.data(), qint64(pixels.size()), transparent, lost);
    });
    const double allocate = MedianMs(runs, [&] {
        QImage image(photo.size(), QImage::Format_ARGB32);
        // Filling touches the whole picture; memory that is only allocated may not yet be backed
        // by real pages.
        image.fill(0);
    });
    std::printf("4000x3000, median of %d runs\n", runs);
    // MB here is a million bytes. All three ratios divide PNG by QOI, so above 1 favours QOI: 30
    // MB against 20 MB prints 1.50.
    std::printf("size    QOI %8.1f MB   PNG %8.1f MB   PNG/QOI %.2f\n", qoi.size() / 1e6,
                png.size() / 1e6, double(png.size()) / qoi.size());
    std::printf("encode  QOI %8.1f ms   PNG %8.1f ms   PNG/QOI %.2fx\n", qoiEncode, pngEncode,
                pngEncode / qoiEncode);
    std::printf("decode  QOI %8.1f ms   PNG %8.1f ms   PNG/QOI %.2fx\n", qoiDecode, pngDecode,
                pngDecode / qoiDecode);
    std::printf("QOI chunk decoding alone (no I/O, buffer reused) %.1f ms\n", codecDecode);
    std::printf("a new 4000x3000 picture, allocated and filled    %.1f ms\n", allocate);
    return 0;
}
