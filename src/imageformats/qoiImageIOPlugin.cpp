// The QOI codec as a Qt image format ("qoi"), so QImageReader, QImageWriter
// and everything built on them read and write .qoi files.
#include "Utils/uQoiImage.h"

#include <QBuffer>
#include <QIODevice>
#include <QImageIOHandler>
#include <QImageIOPlugin>
#include <QVariant>

#include <algorithm>

namespace {

// Reading goes through View, which supplies the bytes, then the header checks, then the decoder
// writing into the image. canRead and option only peek, so a caller may ask them first and read()
// still starts at the header.
class TQoiImageIOHandler : public QImageIOHandler
{
public:
    // Static, so that the plug-in can test a device before a handler exists.
    static bool CanRead(QIODevice *Device)
    {
        if (!Device)
            return false;
        // Peeking leaves the position alone. A shorter device yields fewer than four bytes, which
        // is why the real size is passed on.
        const QByteArray head = Device->peek(4);
        return Qoi::HasMagic(reinterpret_cast<const uchar *>(head.constData()),
                             size_t(head.size()));
    }

    bool canRead() const override
    {
        if (!CanRead(device()))
            return false;
        setFormat("qoi");
        return true;
    }

    bool read(QImage *Image) override
    {
        QByteArray data;
        const uchar *bytes = nullptr;
        size_t size = 0;
        if (!View(data, bytes, size))
            return false;
        Qoi::THeader header;
        // Both checks come before the allocation, since the width and height are whatever the file
        // states; an empty picture is refused as well.
        if (!Qoi::ReadHeader(bytes, size, header) || !Qoi::SizeAllowed(header)
            || header.Width == 0 || header.Height == 0)
            return false;
        QImage image;
        if (!QImageIOHandler::allocateImage(QSize(int(header.Width), int(header.Height)),
                                            QImage::Format_ARGB32, &image))
            return false;
        // 32-bit rows are contiguous: the codec fills the buffer directly.
        auto *pixels = reinterpret_cast<quint32 *>(image.bits());
        const qint64 count = header.Width * header.Height;
        bool transparent = false, lostAlpha = false;
        qint64 written = 0;
        if (Qoi::ChunksReadable(header))
            written = Qoi::DecodePixels(bytes, size, pixels, count, transparent, lostAlpha);
        // A decode that stops early still gives a full image. With 100 pixels expected and 60
        // written, pixels 60 to 99 are filled here; when the chunks are not readable, written
        // stays 0 and the whole picture becomes opaque black.
        std::fill(pixels + written, pixels + count, transparent ? 0u : 0xFF000000u);
        // RGB32 expects 0xFF in the top byte, so pixels that lost it get it back before the buffer
        // is relabelled in place.
        if (!transparent) {
            if (lostAlpha)
                for (qint64 i = 0; i < written; ++i)
                    pixels[i] |= 0xFF000000u;
            image.reinterpretAsFormat(QImage::Format_RGB32);
        }
        *Image = image;
        return true;
    }

    // The bytes from the current position to the end: shared with an
    // in-memory buffer, else read (files are not mapped: one shrinking while
    // mapped would bring the program down). The device is left at its end.
    bool View(QByteArray &Holder, const uchar *&Bytes, size_t &Size)
    {
        QIODevice *dev = device();
        const qint64 start = dev->pos();
        // A sequential device has no usable size; -1 sends it to readAll() below.
        const qint64 length = dev->isSequential() ? -1 : dev->size() - start;
        if (auto *buffer = qobject_cast<QBuffer *>(dev); buffer && length >= 0) {
            Holder = buffer->data(); // shared, not copied
            Bytes = reinterpret_cast<const uchar *>(Holder.constData()) + start;
            Size = size_t(length);
            // Moves to the end, as readAll() would have done. Bytes points into Holder, so the
            // caller must keep Holder alive while decoding.
            return dev->seek(start + length);
        }
        Holder = dev->readAll();
        Bytes = reinterpret_cast<const uchar *>(Holder.constData());
        Size = size_t(Holder.size());
        return true;
    }

    bool write(const QImage &Image) override
    {
        bool transparent = false;
        const QImage image = Qoi::PrepareImage(Image, transparent);
        if (image.isNull())
            return false;
        const QByteArray data =
            Qoi::Encode(reinterpret_cast<const quint32 *>(image.constBits()), image.width(),
                        image.height(), transparent);
        // A short write counts as a failure, and so does the -1 of a device error.
        return device()->write(data) == data.size();
    }

    bool supportsOption(ImageOption Option) const override
    {
        return Option == Size || Option == ImageFormat;
    }

    QVariant option(ImageOption Option) const override
    {
        const QByteArray head = device() ? device()->peek(Qoi::HeaderSize + 8) : QByteArray();
        Qoi::THeader header;
        if (!Qoi::ReadHeader(reinterpret_cast<const uchar *>(head.constData()),
                             size_t(head.size()), header)
            || !Qoi::SizeAllowed(header))
            return QVariant();
        if (Option == Size)
            return QSize(int(header.Width), int(header.Height));
        // Answered from the header alone. read() may still return RGB32 for a four-channel file
        // when the decoder reports no transparency.
        if (Option == ImageFormat)
            return Qoi::ChunksReadable(header) && header.Channels == 4
                       ? QImage::Format_ARGB32
                       : QImage::Format_RGB32;
        return QVariant();
    }
};

} // namespace

class TQoiImageIOPlugin : public QImageIOPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QImageIOHandlerFactoryInterface_iid FILE "qoi.json")

public:
    Capabilities capabilities(QIODevice *Device, const QByteArray &Format) const override
    {
        if (Format == "qoi")
            return CanRead | CanWrite;
        // An empty format asks for a look at the content; another format's name gets no
        // capabilities.
        if (!Format.isEmpty() || !Device || !Device->isOpen())
            return {};
        Capabilities caps;
        if (Device->isReadable() && TQoiImageIOHandler::CanRead(Device))
            caps |= CanRead;
        return caps;
    }

    QImageIOHandler *create(QIODevice *Device, const QByteArray &Format) const override
    {
        auto *handler = new TQoiImageIOHandler;
        handler->setDevice(Device);
        // Qt's caller owns the handler. A format found by content arrives empty here and is given
        // its name.
        handler->setFormat(Format.isEmpty() ? QByteArray("qoi") : Format);
        return handler;
    }
};

#include "qoiImageIOPlugin.moc"
