#include "Utils/uImageFormats.h"

#include <QImageReader>
#include <QSet>
#include <gtest/gtest.h>

// The list read from the plug-ins' metadata names exactly what Qt's readers
// would report (the program's own QOI reader among them), so a picture is
// still recognised by its name without loading any reader.
TEST(ImageFormats, MetadataNamesWhatTheReadersReport)
{
    QSet<QString> reported;
    for (const QByteArray &format : QImageReader::supportedImageFormats())
        reported.insert(QString::fromLatin1(format).toLower());
    const QStringList &listed = ReadableImageFormats();
    EXPECT_EQ(QSet<QString>(listed.begin(), listed.end()), reported);
    EXPECT_TRUE(listed.contains(QStringLiteral("png")));
    EXPECT_TRUE(listed.contains(QStringLiteral("qoi")));
}
