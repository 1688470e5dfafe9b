// Dropped links and file contents become new files; nothing existing is
// replaced and names from outside never leave the target folder.
#include "frmLV/uDroppedData.h"

#include "platform/uPathBytes.h"
#include "platform/uPosixFiles.h"
#include "platform/uZMRemoval.h"
#include "zmTestEnv.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

TEST(DroppedData, LinkWithoutTitleNamedAfterTheUrl)
{
    const QString folder = ZMTest::NewTempFolder();
    TDroppedData data;
    // The URL is 28 characters plus 200 of "x", so 228 in all: long enough that a name made from
    // it has to be cut.
    data.Url = QStringLiteral("https://example.org/a?b=c&d=") + QString(200, QLatin1Char('x'));
    QString error;
    const QStringList created = StoreDroppedData(data, folder, &error);
    ASSERT_EQ(created.size(), 1) << error.toStdString();
    const QString name = QFileInfo(created.first()).fileName();
    // 128 characters of name plus the 4 of ".url": the limit applies before the extension is
    // added, so a long URL cannot push the extension off.
    EXPECT_EQ(name.size(), 128 + 4);
    EXPECT_TRUE(name.endsWith(QStringLiteral(".url")));
    EXPECT_FALSE(name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('?')) || name.contains(QLatin1Char(':')));
    // absolutePath() gives no closing slash while the temporary folder's path has one, hence the
    // slash added before comparing.
    EXPECT_EQ(QFileInfo(created.first()).absolutePath() + QLatin1Char('/'), folder);
    // Only the name is shortened; the link inside keeps all 228 characters.
    EXPECT_EQ(ZMTest::ReadFile(created.first()), "[InternetShortcut]\r\nURL=" + data.Url.toUtf8() + "\r\n");
}

TEST(DroppedData, ExistingFilesAreKeptAndControlCharactersDropped)
{
    const QString folder = ZMTest::NewTempFolder();
    ASSERT_TRUE(ZMTest::WriteFile(folder + QStringLiteral("Home.url"), "mine"));
    TDroppedData data;
    // Written as they stand, these line breaks would end the URL line and start a section and a
    // key of their own in the .url file.
    data.Url = QStringLiteral("https://example.org/\r\n[Other]\r\nx=1");
    data.Title = QStringLiteral("Home");
    const QStringList first = StoreDroppedData(data, folder, nullptr);
    // The same data stored again: the number has to move on past the file the first call made,
    // from "(2)" to "(3)".
    const QStringList second = StoreDroppedData(data, folder, nullptr);
    ASSERT_EQ(first.size(), 1);
    ASSERT_EQ(second.size(), 1);
    EXPECT_EQ(QFileInfo(first.first()).fileName(), QStringLiteral("Home (2).url"));
    EXPECT_EQ(QFileInfo(second.first()).fileName(), QStringLiteral("Home (3).url"));
    EXPECT_EQ(ZMTest::ReadFile(folder + QStringLiteral("Home.url")), "mine");
    // The breaks are dropped and the text around them joined, so "[Other]" and "x=1" stay part of
    // the one URL line.
    EXPECT_EQ(ZMTest::ReadFile(first.first()), "[InternetShortcut]\r\nURL=https://example.org/[Other]x=1\r\n");
    // No temporary files are left behind.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 3);
}

TEST(DroppedData, StreamNamesStayInsideTheFolder)
{
    struct TCase
    {
        const char *Given;
        const char *Stored;
    };
    // Both kinds of slash separate folders, so only the last part of a name counts; where nothing
    // usable remains, a fixed name stands in.
    const TCase cases[] = {
        {"../../escape.txt", "escape.txt"},
        {"C:\\Users\\x\\photo.jpg", "photo.jpg"},
        {"..", "ZM_dropped"},
        {".", "ZM_dropped"},
        {"/", "ZM_dropped"},
        {"", "ZM_dropped"},
    };
    const QString folder = ZMTest::NewTempFolder();
    for (const TCase &c : cases) {
        QByteArray content("payload");
        QBuffer buffer(&content);
        buffer.open(QIODevice::ReadOnly);
        TDroppedData data;
        // The record holds only a pointer to the buffer, which therefore has to stay open until
        // the data is stored.
        data.Streams.append({QString::fromLatin1(c.Given), &buffer});
        const QStringList created = StoreDroppedData(data, folder, nullptr);
        ASSERT_EQ(created.size(), 1) << c.Given;
        EXPECT_EQ(QFileInfo(created.first()).absolutePath() + QLatin1Char('/'), folder) << c.Given;
        // Only the start is compared: four cases share the fallback name in one folder, so the
        // later ones cannot get it unchanged.
        EXPECT_TRUE(QFileInfo(created.first()).fileName().startsWith(QString::fromLatin1(c.Stored))) << c.Given;
        EXPECT_EQ(ZMTest::ReadFile(created.first()), content);
    }
    // A name with a null character inside is refused whole, not cut to "a".
    EXPECT_EQ(SafeBaseName(QStringLiteral("a") + QChar(0) + QStringLiteral("b")), QString());
}

TEST(DroppedData, StoredInAFolderNamedInBytesThatAreNotUtf8)
{
    // The byte E9 followed by "l" or "/" is not valid UTF-8, so this folder's path survives only
    // if each conversion keeps its bytes.
    const QByteArray folder = ZMPathToBytes(ZMTest::NewTempFolder()) + "t\xe9l\xe9/";
    ASSERT_TRUE(ZMPosix::MakeFolder(ZMPathFromBytes(folder)));
    TDroppedData data;
    data.Url = QStringLiteral("https://example.org/");
    data.Title = QStringLiteral("Home");
    QString error;
    const QStringList created = StoreDroppedData(data, ZMPathFromBytes(folder), &error);
    ASSERT_EQ(created.size(), 1) << error.toStdString();
    // Compared as bytes, since two different damaged names could look alike as text.
    EXPECT_EQ(ZMPathToBytes(created.first()), folder + "Home.url");
    QFile file;
    ASSERT_TRUE(ZMPosix::OpenFile(file, created.first(), QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "[InternetShortcut]\r\nURL=https://example.org/\r\n");
    file.close();
    EXPECT_TRUE(RemoveTreeNoFollow(ZMPathFromBytes(folder))); // the sandbox's clean-up reads names as UTF-8
}

TEST(DroppedData, FailureReportsItsReason)
{
    TDroppedData data;
    data.Url = QStringLiteral("https://example.org/");
    QString error;
    // The target folder is never made, so storing must fail: the list comes back empty and the
    // reason goes into the error text.
    EXPECT_TRUE(StoreDroppedData(data, ZMTest::NewTempFolder() + QStringLiteral("missing/"), &error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
}

TEST(DroppedData, LinkFromMimeData)
{
    QMimeData mime;
    // The local file stands first, so taking simply the first URL would give the wrong answer: a
    // link is wanted, not a file.
    mime.setUrls({QUrl::fromLocalFile(QStringLiteral("/etc/hosts")), QUrl(QStringLiteral("https://example.org/x"))});
    EXPECT_EQ(DroppedLinkFromMime(&mime).Url, QStringLiteral("https://example.org/x"));
    const QString moz = QStringLiteral("https://example.org/y\nExample page");
    // This format holds UTF-16 text, two bytes per unit, with the URL on the first line and the
    // title on the second. The URL list set above is still there, so getting "/y" rather than "/x"
    // shows that this format is preferred.
    mime.setData(QStringLiteral("text/x-moz-url"),
                 QByteArray(reinterpret_cast<const char *>(moz.utf16()), moz.size() * 2));
    const TDroppedData link = DroppedLinkFromMime(&mime);
    EXPECT_EQ(link.Url, QStringLiteral("https://example.org/y"));
    EXPECT_EQ(link.Title, QStringLiteral("Example page"));
}

} // namespace
