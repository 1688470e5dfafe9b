#pragma once
// A square picture of one colour, encoded (PNG, JPEG, GIF, ...), for tests
// that hand pictures to decoders: covers, map tiles.
#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QImageWriter>

namespace ZMTest {

inline QByteArray EncodedImage(const QImage &image, const char *format = "PNG")
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, format).write(image);
    return bytes;
}

inline QByteArray FilledImageBytes(QColor color, int side, const char *format)
{
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(color);
    return EncodedImage(image, format);
}

} // namespace ZMTest
