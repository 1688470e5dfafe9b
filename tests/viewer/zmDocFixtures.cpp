#include "zmDocFixtures.h"

#include "zmTestEnv.h"

#include <QBuffer>
#include <QImage>

#include <functional>

#include <archive.h>
#include <archive_entry.h>

namespace ZMDocTest {

namespace {

la_ssize_t AppendTo(archive *, void *out, const void *data, size_t size)
{
    static_cast<QByteArray *>(out)->append(static_cast<const char *>(data), qsizetype(size));
    return la_ssize_t(size);
}

// Writes one entry; Content is written Repeat times.
void AddEntry(archive *writer, const QString &name, const QByteArray &content, qint64 repeat = 1)
{
    archive_entry *entry = archive_entry_new();
    archive_entry_set_pathname(entry, name.toUtf8().constData());
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_entry_set_perm(entry, 0644);
    archive_entry_set_size(entry, content.size() * repeat);
    archive_write_header(writer, entry);
    for (qint64 i = 0; i < repeat; ++i)
        archive_write_data(writer, content.constData(), size_t(content.size()));
    archive_entry_free(entry);
}

QByteArray WriteZip(const std::function<void(archive *)> &fill)
{
    QByteArray out;
    archive *writer = archive_write_new();
    archive_write_set_format_zip(writer);
    archive_write_set_bytes_in_last_block(writer, 1);
    archive_write_open(writer, &out, nullptr, AppendTo, nullptr);
    fill(writer);
    archive_write_close(writer);
    archive_write_free(writer);
    return out;
}

} // namespace

QByteArray Zip(const TParts &parts)
{
    return WriteZip([&](archive *writer) {
        for (const auto &[name, content] : parts)
            AddEntry(writer, name, content);
    });
}

QByteArray ZipWithZeros(const TParts &parts, const QString &zerosName, qint64 zerosSize)
{
    return WriteZip([&](archive *writer) {
        for (const auto &[name, content] : parts)
            AddEntry(writer, name, content);
        const QByteArray block(1 << 20, '\0');
        AddEntry(writer, zerosName, block, zerosSize / block.size());
    });
}

QByteArray Png(const QColor &colour, int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

double InkShare(const QImage &image)
{
    if (image.isNull())
        return 0;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    qint64 ink = 0;
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x)
            if (qGray(rgb.pixel(x, y)) < 200)
                ++ink;
    return double(ink) / (qint64(rgb.width()) * rgb.height());
}

bool HasColour(const QImage &image, const QColor &colour)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x) {
            const QRgb pixel = rgb.pixel(x, y);
            if (std::abs(qRed(pixel) - colour.red()) < 30 && std::abs(qGreen(pixel) - colour.green()) < 30
                && std::abs(qBlue(pixel) - colour.blue()) < 30)
                return true;
        }
    return false;
}

QString PageWords(TZMDocument &document, int page)
{
    QStringList words;
    for (const TZMDocTextBox &box : document.PageText(page))
        words << box.Text;
    return words.join(QLatin1Char(' '));
}

QStringList OutlineLines(TZMDocument &document)
{
    QStringList lines;
    for (const TZMDocOutlineItem &item : document.Outline())
        lines << QStringLiteral("%1:%2@%3").arg(item.Level).arg(item.Title).arg(item.Page);
    return lines;
}

QByteArray WriteTemp(const QString &name, const QByteArray &data)
{
    const QString path = ZMTest::NewTempFolder(QStringLiteral("doc")) + name;
    ZMTest::WriteFile(path, data);
    return path.toUtf8();
}

} // namespace ZMDocTest
