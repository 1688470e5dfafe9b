// Icons (registry and image lists), thumbnails (fit rule, decoders, the
// desktop's thumbnail cache, the pipeline order) and both fetched through the
// request engine for a folder of mixed files.
#include "Utils/uImageLists.h"
#include "Utils/uPIDL.h"
#include "Utils/uThreadRequests.h"
#include "Utils/uThumbnails.h"
#include "platform/FreedesktopThumbnails.h"
#include "platform/IconRegistry.h"
#include "platform/uPathBytes.h"
#include "platform/uPosixFiles.h"
#include "zmTestEnv.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QCryptographicHash>
#include <QImageReader>
#include <QImageWriter>
#include <QMimeDatabase>
#include <QPainter>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <future>
#include <thread>
#include <vector>

namespace {

// Creates the parent folder first, which lets CacheThumbnail write into the cache folder after
// SetUp has removed it. The format is passed explicitly and not taken from the name, so a test can
// store PNG data under an extension that does not match. Returns false when the writer fails, and
// callers assert on that.
bool WriteImage(const QString &Path, const QSize &Size, const QColor &Color, const char *Format,
                const QList<QPair<QString, QString>> &Texts = {})
{
    QImage image(Size, QImage::Format_ARGB32);
    image.fill(Color);
    QDir().mkpath(QFileInfo(Path).absolutePath());
    for (const auto &t : Texts) // keys with ":" must go through the image
        image.setText(t.first, t.second);
    return QImageWriter(Path, Format).write(image);
}

// A 1 x 1 GIF (Qt reads GIF but does not write it).
const QByteArray TinyGif = QByteArray::fromBase64("R0lGODlhAQABAIAAAP8AAP///yH5BAAAAAAALAAAAAABAAEAAAICRAEAOw==");

// Twice as wide as it is high, so the expected thumbnails are 128 x 64 in a 128 box and 96 x 48 in
// a 96 box. It is filled green where the other decoder samples are red, so its colour check looks
// at another channel.
const char *SvgText = R"(<svg xmlns="http://www.w3.org/2000/svg" width="200" height="100">
<rect width="200" height="100" fill="#00ff00"/></svg>)";

// Gives whole seconds, the unit in which CacheThumbnail records Thumb::MTime. The result of stat
// is not checked: a path that cannot be read leaves the structure zeroed and yields 0, so call
// this while the file exists under a name that encodeName can express.
qint64 MTimeOf(const QString &Path)
{
    struct stat st {};
    ::stat(QFile::encodeName(Path).constData(), &st);
    return st.st_mtim.tv_sec;
}

// Puts a thumbnail of Path into the desktop's cache.
bool CacheThumbnail(const QString &Path, const char *Folder, const QSize &Size, const QColor &Color,
                    qint64 MTime, const QString &Uri = QString())
{
    // Uri changes only the address recorded inside the picture. The file name below is still
    // derived from Path, so passing a foreign Uri plants a thumbnail exactly where the look-up
    // searches but which claims to belong to another file.
    const QString uri = Uri.isEmpty() ? FreedesktopThumbnails::FileUri(Path) : Uri;
    const QString file = FreedesktopThumbnails::CacheFolder() + QLatin1String(Folder) + "/"
                         + FreedesktopThumbnails::ThumbnailFileName(FreedesktopThumbnails::FileUri(Path));
    return WriteImage(file, Size, Color, "png",
                      {{"Thumb::URI", uri}, {"Thumb::MTime", QString::number(MTime)}});
}

// Keeps the tests independent of each other. They share two things that outlive a test, the global
// ThumbExtractOrder and the desktop's cache folder, so each test starts with order 0, no cached
// thumbnails and a new folder in FDir. File names are appended to FDir directly, which relies on
// it ending in a slash.
class ThumbnailTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ThumbExtractOrder = 0;
        // A thumbnail left by an earlier test could otherwise be found and turn an expected miss
        // into a hit. The folder is not recreated here; WriteImage does that on demand.
        QDir(FreedesktopThumbnails::CacheFolder()).removeRecursively();
        FDir = ZMTest::NewTempFolder("thumbs");
    }
    // Tests outside this fixture read the same global, so the last order set by the pipeline test
    // must not leak into them.
    void TearDown() override { ThumbExtractOrder = 0; }
    QString FDir;
};

} // namespace

TEST(ThumbnailFit, FitRuleNeverEnlargesAndRoundsHalfToEven)
{
    struct TCase { QSize Source, Box, Expected; };
    // The smaller of the two ratios decides, and it is capped at 1. For 4000 x 3000 in 256 x 256
    // the width gives 0.064, and 3000 x 0.064 = 192. In the two rounding rows the box is 100 high
    // so that the width alone sets the scale of one half.
    const TCase cases[] = {
        {{4000, 3000}, {256, 256}, {256, 192}},
        {{100, 50}, {256, 256}, {100, 50}},   // never enlarged
        {{50, 200}, {100, 100}, {25, 100}},   // height decides
        {{4, 5}, {2, 100}, {2, 2}},           // 2.5 rounds to 2
        {{4, 7}, {2, 100}, {2, 4}},           // 3.5 rounds to 4
        {{300, 300}, {128, 64}, {64, 64}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ThumbnailFitSize(c.Source, c.Box), c.Expected) << c.Source.width() << "x" << c.Source.height();
}

TEST(ThumbnailFit, FitRectKeepingAspectCentresInTheTarget)
{
    // Scaling by a quarter gives 100 x 50. The 50 spare rows are split evenly, so the top moves
    // from 10 to 10 + 25 = 35 while the left edge stays at 10.
    EXPECT_EQ(FitRectKeepingAspect(QRect(0, 0, 400, 200), QRect(10, 10, 100, 100)), QRect(10, 35, 100, 50));
    // A source smaller than the target keeps its size and is only centred: (100 - 20) / 2 = 40 and
    // (100 - 10) / 2 = 45.
    EXPECT_EQ(FitRectKeepingAspect(QRect(0, 0, 20, 10), QRect(0, 0, 100, 100)), QRect(40, 45, 20, 10));
    // A source without width has no aspect ratio to keep, so the whole target comes back.
    EXPECT_EQ(FitRectKeepingAspect(QRect(0, 0, 0, 10), QRect(0, 0, 100, 60)), QRect(0, 0, 100, 60));
}

TEST_F(ThumbnailTest, DecodersReadEveryShippedFormatIntoAnOpaqueFittedPicture)
{
    struct TCase { QString Name; QSize Size; QSize Thumb; QString SizeText; };
    // The sizes cover the different branches of the fit: wide, high, smaller than the box, square,
    // and 130 x 65, which is only just too big and shrinks to 128 x 64.
    ASSERT_TRUE(WriteImage(FDir + "a.png", {400, 300}, Qt::red, "png"));
    ASSERT_TRUE(WriteImage(FDir + "b.jpg", {300, 400}, Qt::red, "jpeg"));
    ASSERT_TRUE(WriteImage(FDir + "c.bmp", {64, 32}, Qt::red, "bmp"));
    ASSERT_TRUE(WriteImage(FDir + "d.webp", {200, 200}, Qt::red, "webp"));
    ASSERT_TRUE(WriteImage(FDir + "e.tiff", {130, 65}, Qt::red, "tiff"));
    ASSERT_TRUE(ZMTest::WriteFile(FDir + "f.gif", TinyGif));
    ASSERT_TRUE(ZMTest::WriteFile(FDir + "g.svg", SvgText));
    const TCase cases[] = {
        {"a.png", {}, {128, 96}, "400 x 300"},
        {"b.jpg", {}, {96, 128}, "300 x 400"},
        {"c.bmp", {}, {64, 32}, "64 x 32"},
        {"d.webp", {}, {128, 128}, "200 x 200"},
        {"e.tiff", {}, {128, 64}, "130 x 65"},
        {"f.gif", {}, {1, 1}, "1 x 1"},
        {"g.svg", {}, {128, 64}, "200 x 100"},
    };
    for (const auto &c : cases) {
        // A new request is needed for each picture, because Width and Height are both input and
        // output: they go in as the 128 x 128 box and come back as the size of the picture made.
        // Reusing one would shrink the box for the next file.
        TThumbRequestFormats request;
        request.Width = request.Height = 128;
        QString sizeText;
        ASSERT_TRUE(GetImageFileThumbnail(FDir + c.Name, sizeText, request)) << c.Name.toStdString();
        EXPECT_EQ(request.Bitmap.size(), c.Thumb) << c.Name.toStdString();
        EXPECT_EQ(QSize(request.Width, request.Height), c.Thumb);
        EXPECT_EQ(sizeText, c.SizeText);
        // The samples are written from ARGB32 images, so this also shows that the decoder flattens
        // the picture and does not just pass on the format it read.
        EXPECT_FALSE(request.Bitmap.hasAlphaChannel());
        const QColor centre = request.Bitmap.pixelColor(c.Thumb.width() / 2, c.Thumb.height() / 2);
        // A threshold is used instead of an exact colour because JPEG is lossy and scaling may
        // shift values slightly. The sample is the centre pixel, away from any edge blending.
        EXPECT_GT(c.Name == "g.svg" ? centre.green() : centre.red(), 200) << c.Name.toStdString();
    }
}

TEST_F(ThumbnailTest, BigPictureIsReducedAndItsSizeTextKept)
{
    ASSERT_TRUE(WriteImage(FDir + "big.png", {4000, 3000}, Qt::blue, "png"));
    TThumbRequestFormats request;
    request.Width = request.Height = 256;
    QString sizeText;
    // Both sides shrink by 256 / 4000, giving 256 x 192, while the text must still report the size
    // of the source and not that of the thumbnail.
    ASSERT_TRUE(GetImageFileThumbnail(FDir + "big.png", sizeText, request));
    EXPECT_EQ(request.Bitmap.size(), QSize(256, 192));
    EXPECT_EQ(sizeText, "4000 x 3000");
}

TEST_F(ThumbnailTest, PicturesNamedInBytesThatAreNotUtf8)
{
    // The picture is written under a plain ASCII name and then renamed by its bytes, so creating
    // it does not depend on how the image writer treats an unusual name.
    ASSERT_TRUE(WriteImage(FDir + "plain.png", {40, 30}, Qt::blue, "png"));
    // The lone byte E9 is not valid UTF-8, so the path must pass through the byte conversion to
    // survive as text. When changing such literals, note that a hex escape swallows every hex
    // digit after it; here the dot ends it.
    const QString raw = ZMPathFromBytes(ZMPathToBytes(FDir) + "caf\xe9.png");
    ASSERT_TRUE(ZMPosix::RenameEntry(FDir + "plain.png", raw, true));
    TThumbRequestFormats request;
    request.Width = request.Height = 64;
    QString sizeText;
    ASSERT_TRUE(GetImageFileThumbnail(raw, sizeText, request));
    EXPECT_EQ(sizeText, "40 x 30");
    ASSERT_TRUE(ZMPosix::RenameEntry(raw, FDir + "plain.png", true)); // the sandbox's clean-up reads names as UTF-8

    // A document whose thumbnail another program put in the desktop's cache.
    const QString doc = FDir + "doc.pdf", rawDoc = ZMPathFromBytes(ZMPathToBytes(FDir) + "r\xe9sum\xe9.pdf");
    ASSERT_TRUE(ZMTest::WriteFile(doc, "%PDF-1.4"));
    // Read while the file still has its plain name. Renaming changes the folder entry and not the
    // file's modification time, so the value still matches when the thumbnail is stored for
    // rawDoc.
    const qint64 mtime = MTimeOf(doc);
    ASSERT_TRUE(ZMPosix::RenameEntry(doc, rawDoc, true));
    // The raw byte must appear as %E9 and not as the UTF-8 pair %C3%A9. The name of the cached
    // thumbnail is a hash of this address, so any other spelling would search for a different
    // file.
    EXPECT_TRUE(FreedesktopThumbnails::FileUri(rawDoc).endsWith("/r%E9sum%E9.pdf"));
    ASSERT_TRUE(CacheThumbnail(rawDoc, "normal", {128, 100}, Qt::magenta, mtime));
    TThumbRequestFormats cached;
    // With icons refused, success can only mean that the cached picture was found.
    cached.AllowIcon = false;
    cached.Width = cached.Height = 64;
    EXPECT_TRUE(GetShellThumbnailOfFile(rawDoc, cached));
    ASSERT_TRUE(ZMPosix::RenameEntry(rawDoc, doc, true));
}

TEST_F(ThumbnailTest, DecodersRefuseWhatTheyMustNotRead)
{
    // Each name fails for its own reason: a real icon file that this decoder leaves alone, a
    // picture extension over text, a plain text file, real PNG data under an unknown extension,
    // and a file that does not exist. The fourth shows that valid content alone is not enough.
    ASSERT_TRUE(WriteImage(FDir + "icon.ico", {32, 32}, Qt::red, "ico"));
    ASSERT_TRUE(ZMTest::WriteFile(FDir + "broken.png", "not a picture at all"));
    ASSERT_TRUE(ZMTest::WriteFile(FDir + "notes.txt", "text"));
    ASSERT_TRUE(WriteImage(FDir + "png.unknownext", {8, 8}, Qt::red, "png"));
    for (const char *name : {"icon.ico", "broken.png", "notes.txt", "png.unknownext", "missing.png"}) {
        TThumbRequestFormats request;
        request.Width = request.Height = 64;
        QString sizeText;
        EXPECT_FALSE(GetImageFileThumbnail(FDir + name, sizeText, request)) << name;
        // A refusal must also leave the request without a picture, since later steps decide by
        // HasBitmap and IsIcon what there is to draw.
        EXPECT_FALSE(request.HasBitmap()) << name;
    }
}

// Walks the cache look-up from a miss through two invalid entries to valid ones. Each "normal"
// entry replaces the one before it, because the file name depends only on the document's address,
// so the order of these steps matters.
TEST_F(ThumbnailTest, DesktopCacheGivesOnlyValidThumbnails)
{
    const QString file = FDir + "doc with space#1.pdf";
    ASSERT_TRUE(ZMTest::WriteFile(file, "%PDF-1.4"));
    const qint64 mtime = MTimeOf(file);
    // The expected name is worked out here independently: the MD5 of the file's address in hex, as
    // the desktop thumbnail convention prescribes. Other programs find the same entry only if this
    // matches exactly.
    const QString hex = QString::fromLatin1(QCryptographicHash::hash(
        FreedesktopThumbnails::FileUri(file).toUtf8(), QCryptographicHash::Md5).toHex());
    EXPECT_EQ(FreedesktopThumbnails::ThumbnailFileName(FreedesktopThumbnails::FileUri(file)), hex + ".png");
    // The # has to be escaped as %23, otherwise it would start a fragment and cut the address
    // short.
    EXPECT_TRUE(FreedesktopThumbnails::FileUri(file).endsWith("/doc%20with%20space%231.pdf"));

    TThumbRequestFormats request;
    request.AllowIcon = false;
    request.Width = request.Height = 64;
    EXPECT_FALSE(GetShellThumbnailOfFile(file, request)); // nothing cached

    // The recorded time differs from the file's by five seconds, so the entry describes another
    // state of the document and must be ignored.
    ASSERT_TRUE(CacheThumbnail(file, "normal", {128, 100}, Qt::magenta, mtime + 5)); // stale
    EXPECT_FALSE(GetShellThumbnailOfFile(file, request));
    // Now the time is right but the recorded address names a different file. Matching the hashed
    // file name is not sufficient on its own.
    ASSERT_TRUE(CacheThumbnail(file, "normal", {128, 100}, Qt::magenta, mtime, "file:///elsewhere.pdf"));
    EXPECT_FALSE(GetShellThumbnailOfFile(file, request));

    ASSERT_TRUE(CacheThumbnail(file, "normal", {128, 100}, Qt::magenta, mtime));
    // The two entries differ in colour, so the pixel checks reveal which one was used. A box of 64
    // is served by the 128-pixel entry: 128 x 100 halves to 64 x 50.
    ASSERT_TRUE(CacheThumbnail(file, "large", {256, 200}, Qt::cyan, mtime));
    ASSERT_TRUE(GetShellThumbnailOfFile(file, request));
    EXPECT_EQ(request.Bitmap.size(), QSize(64, 50));
    EXPECT_EQ(request.Bitmap.pixelColor(30, 25), QColor(Qt::magenta)); // the 128 one serves 64

    // A box of 200 is more than the 128-pixel entry can fill, so the large one must be chosen. 256
    // x 200 scaled by 200 / 256 gives 200 x 156.25, rounded to 156.
    TThumbRequestFormats large;
    large.AllowIcon = false;
    large.Width = large.Height = 200;
    ASSERT_TRUE(GetShellThumbnailOfFile(file, large));
    EXPECT_EQ(large.Bitmap.size(), QSize(200, 156));
    EXPECT_EQ(large.Bitmap.pixelColor(100, 78), QColor(Qt::cyan));
}

TEST_F(ThumbnailTest, PipelineFollowsTheConfiguredOrder)
{
    const QString png = FDir + "both.png";
    ASSERT_TRUE(WriteImage(png, {100, 100}, Qt::red, "png"));
    // The cached thumbnail is blue while the file itself is red, so the resulting colour tells
    // which source answered.
    ASSERT_TRUE(CacheThumbnail(png, "normal", {100, 100}, Qt::blue, MTimeOf(png)));
    const QString txt = FDir + "plain.txt";
    ASSERT_TRUE(ZMTest::WriteFile(txt, "hello"));

    struct TCase { int Order; QString Path; bool AllowIcon; bool Found; QColor Colour; bool Icon; };
    // Order 0 takes the cached picture, while 1 and 2 take the one decoded from the file. With
    // order 3 and icons refused, nothing is found even for a picture that has both. The text file
    // has no picture of its own, so its result depends on AllowIcon alone.
    const TCase cases[] = {
        {0, png, true, true, Qt::blue, false},
        {1, png, true, true, Qt::red, false},
        {2, png, true, true, Qt::red, false},
        {3, png, false, false, {}, false},
        {2, txt, false, false, {}, false},
        {2, txt, true, true, {}, true},  // the icon stands in
        {0, txt, true, true, {}, true},
    };
    for (const auto &c : cases) {
        // The order is global and not part of the request, so it must be set before the call and
        // applies to whatever runs afterwards.
        ThumbExtractOrder = c.Order;
        TThumbRequestFormats request;
        request.Width = request.Height = 64;
        request.AllowIcon = c.AllowIcon;
        SCOPED_TRACE(QString("order %1 %2").arg(c.Order).arg(c.Path).toStdString());
        EXPECT_EQ(GetItemThumbnail(c.Path, request), c.Found);
        EXPECT_EQ(request.IsIcon(), c.Icon);
        if (c.Found && !c.Icon) {
            EXPECT_EQ(request.Bitmap.pixelColor(32, 32), c.Colour);
            EXPECT_FALSE(request.AllowIcon); // a real picture clears it
        }
        if (c.Icon) {
            EXPECT_TRUE(request.AllowIcon);
            // Comparing with the text file is enough, since only rows for txt expect an icon.
            EXPECT_EQ(request.IconIndex, IconRegistry::Instance().IndexForPath(txt));
            const QPixmap pixmap = request.MakePixmap();
            EXPECT_EQ(pixmap.size(), QSize(64, 64)); // the jumbo icon scaled down
        }
    }
}

// Covers both thumbnails and icons, as either could try to look at a file's content to learn its
// type. The .png name makes the pipe look like something worth decoding.
TEST_F(ThumbnailTest, SpecialFilesAreNeverOpened)
{
    // Opening a named pipe would block the worker for good.
    const QString fifo = FDir + "pipe.png";
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // The calls run on another thread so that the test can limit the wait: if either opened the
    // pipe, it would wait for a writer that does not come. The icon look-up sits in the same
    // lambda to be covered by the same five seconds.
    auto done = std::async(std::launch::async, [&] {
        TThumbRequestFormats request;
        request.Width = request.Height = 64;
        const bool found = GetItemThumbnail(fifo, request);
        return std::make_pair(found && request.IsIcon(), IconRegistry::Instance().IndexForPath(fifo));
    });
    ASSERT_EQ(done.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    const auto result = done.get();
    // A pipe still gets an answer, namely the icon that stands in for a thumbnail.
    EXPECT_TRUE(result.first);
    EXPECT_GE(result.second, 0);
}

TEST_F(ThumbnailTest, GhostedDrawingBlendsAtHalfStrength)
{
    TThumbRequestFormats request;
    request.Bitmap = QImage(10, 10, QImage::Format_ARGB32_Premultiplied);
    request.Bitmap.fill(QColor(255, 0, 0, 255));
    // Red over white keeps the red channel at 255 in both passes, so green carries the result: 0
    // when drawn fully, about 128 when half of the white shows through. The tolerance of 2 allows
    // for rounding in the blend.
    for (const bool ghosted : {false, true}) {
        QImage canvas(10, 10, QImage::Format_RGB32);
        canvas.fill(Qt::white);
        {
            // The inner block ends the painter before the canvas is read below.
            QPainter painter(&canvas);
            request.DrawWithTransparency(painter, 0, 0, 10, 10, ghosted);
        }
        const QColor c = canvas.pixelColor(5, 5);
        EXPECT_EQ(c.red(), 255);
        EXPECT_NEAR(c.green(), ghosted ? 128 : 0, 2);
    }
}

// ---------------------------------------------------------------------------

TEST(IconRegistryTest, IndexesAreStableAndFollowTheType)
{
    const QString dir = ZMTest::NewTempFolder("icons");
    ASSERT_TRUE(ZMTest::WriteFile(dir + "a.txt", "a"));
    ASSERT_TRUE(ZMTest::WriteFile(dir + "b.txt", "b"));
    // Left empty on purpose for the checks below: with no content to inspect, the image type can
    // come only from the name.
    ASSERT_TRUE(ZMTest::WriteFile(dir + "c.png", QByteArray()));
    ASSERT_TRUE(QDir().mkdir(dir + "sub"));
    // The link is called dangling and its target does not exist. The target's name ends in .txt,
    // so a look-up that judged by the target's name would report text and not a link.
    ASSERT_TRUE(QFile::link(dir + "gone.txt", dir + "dangling"));

    IconRegistry &reg = IconRegistry::Instance();
    // The index stands for a type, not for a file. Files of one type therefore share it, whether
    // they exist, are missing, or are given by name alone.
    const int txt = reg.IndexForPath(dir + "a.txt");
    EXPECT_GE(txt, 0);
    EXPECT_EQ(reg.IndexForPath(dir + "b.txt"), txt);
    EXPECT_EQ(reg.IndexForFileName("never-written.txt"), txt); // by name alone
    EXPECT_EQ(reg.IndexForPath(dir + "gone-too.txt"), txt);    // missing file: its type
    EXPECT_NE(reg.IndexForPath(dir + "c.png"), txt);

    struct TCase { QString Path; bool Open; TFallbackIcon Kind; };
    // The last two names are not created, so they are judged by extension only, and an unknown
    // extension ends at the plain file icon. The folder is asked for with and without a trailing
    // slash, and also in its open state.
    const TCase cases[] = {
        {dir + "a.txt", false, TFallbackIcon::Text},
        {dir + "c.png", false, TFallbackIcon::Image},
        {dir + "sub/", false, TFallbackIcon::Folder},
        {dir + "sub", true, TFallbackIcon::Folder},
        {dir + "dangling", false, TFallbackIcon::Link},
        {dir + "x.zip", false, TFallbackIcon::Archive},
        {dir + "x.unknownthing", false, TFallbackIcon::File},
    };
    for (const auto &c : cases)
        EXPECT_EQ(reg.Fallback(reg.IndexForPath(c.Path, c.Open)), c.Kind) << c.Path.toStdString();
    // Open and closed folders share the same fallback kind, as the table shows, but must have
    // separate indexes because their theme names differ.
    EXPECT_NE(reg.IndexForPath(dir + "sub", true), reg.IndexForPath(dir + "sub"));
    EXPECT_EQ(reg.ThemeNames(reg.IndexForPath(dir + "sub", true)).first(), "folder-open");
}

// Entries whose names are not UTF-8 get the icon of what they are: a folder
// a folder's, a text file a text's, a broken link a link's.
TEST(IconRegistryTest, NamesThatAreNotUtf8GetTheIconOfWhatTheyAre)
{
    // The folder is kept as bytes because the names appended to it are not valid text. System
    // calls take the bytes directly, and only the registry gets the converted path.
    const QByteArray dir = ZMPathToBytes(ZMTest::NewTempFolder("rawicons"));
    ASSERT_EQ(::mkdir(dir + "d\xe9", 0700), 0);
    ASSERT_TRUE(ZMPosix::CreateFileExclusive(ZMPathFromBytes(dir + "n\xe9.txt")));
    // The target is missing and its name is not UTF-8 either, so the entry must be recognised as a
    // link without resolving it.
    ASSERT_EQ(::symlink(dir + "gone\xe9", dir + "l\xe9"), 0);
    IconRegistry &reg = IconRegistry::Instance();
    struct TCase { QByteArray Name; TFallbackIcon Kind; };
    const TCase cases[] = {
        {"d\xe9", TFallbackIcon::Folder},
        {"n\xe9.txt", TFallbackIcon::Text},
        {"l\xe9", TFallbackIcon::Link},
    };
    for (const auto &c : cases)
        EXPECT_EQ(reg.Fallback(reg.IndexForPath(ZMPathFromBytes(dir + c.Name))), c.Kind) << c.Name.toStdString();
    // An unreadable name must not produce an icon of its own: the folder shares the index of the
    // ordinary folder that contains it.
    EXPECT_EQ(reg.IndexForPath(ZMPathFromBytes(dir + "d\xe9")), reg.IndexForPath(ZMPathFromBytes(dir)));
    // Names the text form cannot carry are removed by their bytes.
    ::rmdir(dir + "d\xe9");
    ::unlink(dir + "n\xe9.txt");
    ::unlink(dir + "l\xe9");
}

TEST(IconRegistryTest, ShellFolderIconKeysMeetTheSameIndexes)
{
    InitSystemImageLists();
    const QString dir = ZMTest::NewTempFolder("keys");
    ASSERT_TRUE(ZMTest::WriteFile(dir + "notes.txt", "a"));
    ASSERT_TRUE(ZMTest::WriteFile(dir + "pack.zip", "PK"));
    ASSERT_TRUE(QDir().mkdir(dir + "sub"));
    IconRegistry &reg = IconRegistry::Instance();
    for (const char *name : {"notes.txt", "pack.zip", "sub"}) {
        // Three routes to an index are compared for each entry: the item-ID list, the icon request
        // and the path. If they disagreed, the same file would change its icon depending on which
        // part of the program asked.
        const ItemIdList pidl = PathToPIDL(dir + name);
        ASSERT_FALSE(pidl.IsNone()) << name;
        EXPECT_EQ(GetSystemIconIndexOfPIDL(pidl), reg.IndexForPath(dir + name)) << name;

        // A request that carries only the list gets the same index.
        TShellIconThreadRequest request;
        // Path stays unset here, unlike in the mixed-folder test, so the request has to work from
        // the list. HandleRequest is called directly, with no engine or second thread involved.
        request.PIDL = pidl;
        ASSERT_TRUE(request.HandleRequest());
        EXPECT_EQ(request.ImageIndex, reg.IndexForPath(dir + name)) << name;
    }
    // The home folder must be recognised by its path as well, and not be treated as an ordinary
    // folder when it is reached that way.
    EXPECT_EQ(reg.IndexForIconKey("user-home"), reg.IndexForPath(QDir::homePath()));
    EXPECT_EQ(reg.Fallback(reg.IndexForIconKey("computer")), TFallbackIcon::Folder);
    // An unknown key ends at the standard file icon, so callers get a drawable index and no error
    // value.
    EXPECT_EQ(reg.IndexForIconKey("unknown"), reg.StandardIndex(TFallbackIcon::File));

    // Virtual items go through their folder's icon key.
    TShellIconThreadRequest home;
    home.PIDL = ItemIdList::RootItem(TItemRoot::Home);
    ASSERT_TRUE(home.HandleRequest());
    EXPECT_EQ(home.ImageIndex, GetSystemIconIndexOfPIDL(home.PIDL));
    EXPECT_GE(home.ImageIndex, 0);
}

TEST(IconRegistryTest, ConcurrentLookUpsAgreeOnIndexes)
{
    QStringList names;
    // Forty names over 13 extensions, ext0 to ext12, so most look-ups repeat a key that another
    // thread may be adding at the same moment.
    for (int i = 0; i < 40; ++i)
        names << QString("f%1.ext%2").arg(i).arg(i % 13);
    // Sized before the threads start, and each thread appends only to its own inner vector, so the
    // results need no lock and the registry is the only thing contended.
    std::vector<std::vector<int>> seen(4);
    std::vector<std::thread> threads;
    // The loop counter is captured by value because it changes while the threads run. The rest is
    // captured by reference, which holds because all threads are joined before those variables go
    // away.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            // The part after the first dot serves as the icon name, for example "ext5" from
            // "f5.ext5".
            for (const QString &n : names)
                seen[t].push_back(IconRegistry::Instance().IndexOf({n.section('.', 1)}, TFallbackIcon::File));
        });
    for (auto &th : threads)
        th.join();
    for (int t = 1; t < 4; ++t)
        EXPECT_EQ(seen[t], seen[0]);
    // Exactly 13 means that repeated names added no duplicates and that no two different names
    // ended up on one index.
    EXPECT_EQ(std::set<int>(seen[0].begin(), seen[0].end()).size(), 13u);
}

TEST(IconRegistryTest, EveryKindHasAPictureInTheFourSizes)
{
    IconRegistry &reg = IconRegistry::Instance();
    for (const auto kind : {TFallbackIcon::File, TFallbackIcon::Folder, TFallbackIcon::Text, TFallbackIcon::Image,
                            TFallbackIcon::Archive, TFallbackIcon::Link, TFallbackIcon::Up}) {
        // The built-in picture is loaded directly, so a missing resource shows up here whatever
        // picture the lists below hand out.
        EXPECT_FALSE(QIcon(IconRegistry::FallbackResource(kind)).pixmap(32).isNull());
        const int index = reg.StandardIndex(kind);
        for (const auto style : {TImgListStyle::ilsSmall, TImgListStyle::ilsLarge, TImgListStyle::ilsExtraLarge,
                                 TImgListStyle::ilsJumbo}) {
            const TZMImageList *list = GetSystemImageList(style);
            const QPixmap pixmap = list->Pixmap(index);
            ASSERT_FALSE(pixmap.isNull());
            // The picture need not be square, but its longer side has to fill the list's size.
            EXPECT_EQ(std::max(pixmap.width(), pixmap.height()), list->Width());
        }
    }
    // An index beyond the end gives a null pixmap, so callers can test the result instead of
    // checking the range first.
    EXPECT_TRUE(GetSystemImageListSmall()->Pixmap(reg.Count() + 5).isNull());
    EXPECT_EQ(GetSystemImageListJumbo()->Width(), 256);
}

TEST(ImageListTest, PrivateListsHoldTheirOwnPictures)
{
    TZMImageList list(false, TImgListStyle::ilsLarge);
    // Scaled by one half, 64 x 16 becomes 32 x 8 and is centred on rows 12 to 19 of the 32 x 32
    // cell. Row 16 is therefore red and row 2 clear.
    QPixmap wide(64, 16);
    wide.fill(Qt::red);
    EXPECT_EQ(list.InsertGlyphInImgl(wide), 0);
    EXPECT_EQ(list.Pixmap(0).size(), QSize(32, 32));
    const QImage shown = list.Pixmap(0).toImage();
    EXPECT_EQ(shown.pixelColor(16, 16), QColor(Qt::red));        // centred
    EXPECT_EQ(shown.pixelColor(16, 2).alpha(), 0);               // transparent around
    // Changing the size keeps the pictures already inserted: index 0 stays valid and is delivered
    // at the new size.
    list.SetSize(20, 20);
    EXPECT_EQ(list.Width(), 20);
    EXPECT_EQ(list.Pixmap(0).size(), QSize(20, 20));

    const QString dir = ZMTest::NewTempFolder("ico");
    QImageWriter writer(dir + "two.ico", "ico");
    QImage small(16, 16, QImage::Format_ARGB32), large(32, 32, QImage::Format_ARGB32);
    small.fill(Qt::green);
    large.fill(Qt::blue);
    ASSERT_TRUE(writer.write(small));
    // One ICO with both sizes is hard to write with Qt alone; a second file does.
    ASSERT_TRUE(QImageWriter(dir + "big.ico", "ico").write(large));

    TZMImageList target(false, TImgListStyle::ilsSmall);
    // Through this call the extra large and jumbo lists report -1 and append nothing, although the
    // file is valid and the small list reads it just below. Callers must be prepared for -1 from
    // these two styles.
    EXPECT_EQ(GetSystemImageListExtraLarge()->ExtractIconFromFile(dir + "two.ico", 0, target), -1);
    EXPECT_EQ(GetSystemImageListJumbo()->ExtractIconFromFile(dir + "two.ico", 0, target), -1);
    EXPECT_EQ(target.Count(), 0);
    EXPECT_EQ(GetSystemImageListSmall()->ExtractIconFromFile(dir + "two.ico", 0, target), 0);
    // The second argument counts icons from 0, and this file has only one.
    EXPECT_EQ(GetSystemImageListSmall()->ExtractIconFromFile(dir + "two.ico", 1, target), -1);
    EXPECT_EQ(GetSystemImageListSmall()->ExtractIconFromFile(dir + "missing.ico", 0, target), -1);
    // Replaces what the target held: the green icon extracted above is gone, the count is 1 again,
    // and index 0 is now the blue picture reduced to 16 pixels.
    EXPECT_TRUE(GetSystemImageListLarge()->ExtractAllIconsFromFile(dir + "big.ico", target));
    EXPECT_EQ(target.Count(), 1);
    EXPECT_EQ(target.Pixmap(0).toImage().pixelColor(8, 8), QColor(Qt::blue));
    // Unlike the call before it, this one appends, so the new index is 1.
    EXPECT_EQ(GetSystemImageListSmall()->CopyFromSysToImgList(dir + "two.ico", target), 1);
    EXPECT_EQ(target.CopyFromSysToImgList(0, list), -1); // not a system list
}

namespace {

// An ICO holding one icon in two sizes: a 16-pixel green and a 32-pixel blue
// picture, 32-bit DIBs with an empty AND mask.
QByteArray TwoSizeIco()
{
    const QList<QImage> sizes = {[] { QImage i(16, 16, QImage::Format_ARGB32); i.fill(Qt::green); return i; }(),
                                 [] { QImage i(32, 32, QImage::Format_ARGB32); i.fill(Qt::blue); return i; }()};
    // Writes a number with its lowest byte first, as the ICO format requires, whatever the byte
    // order of the machine. For example, 40 in four bytes becomes 28 00 00 00.
    const auto le = [](QByteArray &out, quint32 value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out += char((value >> (8 * i)) & 0xFF);
    };
    QList<QByteArray> bodies;
    for (const QImage &image : sizes) {
        QByteArray body;
        // Start of the bitmap header: its own length of 40, the width, and twice the height. An
        // icon counts the colour rows and the mask rows together, so the 16-pixel picture states
        // 32.
        for (const quint32 value : {40u, quint32(image.width()), quint32(2 * image.height())})
            le(body, value, 4);
        // One colour plane and 32 bits per pixel. With these the header has 16 bytes, and the 24
        // zeros that follow bring it to the stated 40.
        le(body, 1, 2);
        le(body, 32, 2);
        body += QByteArray(24, '\0');
        for (int y = image.height() - 1; y >= 0; --y) // bottom-up BGRA
            for (int x = 0; x < image.width(); ++x)
                le(body, image.pixel(x, y), 4);
        // The mask has one bit per pixel, with each row padded to four bytes: (16 + 31) / 32 = 1
        // unit, so 16 rows take 64 bytes, and 32 rows of the larger picture take 128. All zeros
        // leave transparency to the alpha channel.
        body += QByteArray(image.height() * ((image.width() + 31) / 32) * 4, '\0');
        bodies << body;
    }
    QByteArray ico;
    // The six-byte file header: a reserved zero, type 1 for an icon, and the number of pictures.
    le(ico, 0, 2);
    le(ico, 1, 2);
    le(ico, quint32(sizes.size()), 2);
    // Picture data begins after the file header and one 16-byte entry per picture, here at 6 + 32
    // = 38.
    quint32 offset = 6 + 16 * quint32(sizes.size());
    for (int i = 0; i < sizes.size(); ++i) {
        ico += char(sizes[i].width());
        ico += char(sizes[i].height());
        ico += QByteArray(2, '\0');
        le(ico, 1, 2);
        le(ico, 32, 2);
        le(ico, quint32(bodies[i].size()), 4);
        le(ico, offset, 4);
        // The first body has 40 + 1024 + 64 = 1128 bytes, so the second starts at 1166. The bodies
        // must be appended in the same order as these entries, without gaps.
        offset += quint32(bodies[i].size());
    }
    for (const QByteArray &body : bodies)
        ico += body;
    return ico;
}

} // namespace

// An icon file holds one icon; of its sizes each list takes the nearest to
// its own, appended to a list or handed out as an icon of the list's size.
TEST(ImageListTest, TheIconOfAFileComesInTheSizeNearestTheLists)
{
    const QString file = ZMTest::NewTempFolder("ico2") + "sizes.ico";
    ASSERT_TRUE(ZMTest::WriteFile(file, TwoSizeIco()));
    // Checks the hand-built file with Qt's own reader first, so that an error in TwoSizeIco is not
    // mistaken for one in the image lists.
    ASSERT_EQ(QImageReader(file).imageCount(), 2);

    TZMImageList target(false, TImgListStyle::ilsLarge);
    // The list on which the call is made chooses the size, and the target only receives the
    // picture. The target is a large list in both calls, yet the small list supplies the green
    // picture and the large one the blue.
    EXPECT_EQ(GetSystemImageListSmall()->ExtractIconFromFile(file, 0, target), 0);
    EXPECT_EQ(GetSystemImageListLarge()->ExtractIconFromFile(file, 0, target), 1);
    EXPECT_EQ(target.Pixmap(0).toImage().pixelColor(16, 16), QColor(Qt::green));
    EXPECT_EQ(target.Pixmap(1).toImage().pixelColor(16, 16), QColor(Qt::blue));
    EXPECT_EQ(GetSystemImageListSmall()->ExtractIconFromFile(file, 1, target), -1) << "the second size is no second icon";
    // The two entries are replaced by one, since both sizes belong to a single icon.
    EXPECT_TRUE(GetSystemImageListSmall()->ExtractAllIconsFromFile(file, target));
    EXPECT_EQ(target.Count(), 1);

    const struct
    {
        TImgListStyle Style;
        int Size;
        QColor Centre;
        bool TransparentCorner; // a smaller picture centred on the list's square
    } cases[] = {
        {TImgListStyle::ilsSmall, 16, Qt::green, false},
        {TImgListStyle::ilsLarge, 32, Qt::blue, false},
        {TImgListStyle::ilsJumbo, 256, Qt::blue, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Size);
        QIcon icon;
        ASSERT_TRUE(GetSystemImageList(c.Style)->ExtractHIconFromFile(file, 0, icon));
        const QImage drawn = icon.pixmap(QSize(c.Size, c.Size)).toImage();
        ASSERT_EQ(drawn.size(), QSize(c.Size, c.Size));
        EXPECT_EQ(drawn.pixelColor(c.Size / 2, c.Size / 2), c.Centre);
        EXPECT_EQ(drawn.pixelColor(0, 0).alpha() == 0, c.TransparentCorner);
    }
    QIcon none;
    EXPECT_FALSE(GetSystemImageListSmall()->ExtractHIconFromFile(file, 1, none));
    EXPECT_FALSE(GetSystemImageListSmall()->ExtractHIconFromFile(file + ".missing", 0, none));
    // Neither failed call may touch the icon passed in.
    EXPECT_TRUE(none.isNull());
}

// ---------------------------------------------------------------------------
// The whole road: a pane asks for icons and thumbnails of a folder of mixed
// files and gets every result on its own thread.

TEST(BackgroundIconsAndThumbnails, MixedFolderResultsArriveOnTheUiThread)
{
    const QString dir = ZMTest::NewTempFolder("mixed");
    ASSERT_TRUE(WriteImage(dir + "photo.jpg", {640, 480}, Qt::red, "jpeg"));
    ASSERT_TRUE(WriteImage(dir + "shot.png", {50, 40}, Qt::green, "png"));
    ASSERT_TRUE(ZMTest::WriteFile(dir + "logo.svg", SvgText));
    ASSERT_TRUE(ZMTest::WriteFile(dir + "readme.txt", "hello"));
    // The smallest valid ZIP, holding no entries: the end-of-directory record of 22 bytes, made of
    // the four-byte signature and 18 zeros.
    ASSERT_TRUE(ZMTest::WriteFile(dir + "data.zip", QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0')));
    ASSERT_TRUE(QDir().mkdir(dir + "folder"));
    ASSERT_TRUE(QFile::link(dir + "nowhere", dir + "dangling"));
    // This test does not use the fixture, so it sets the global order itself.
    ThumbExtractOrder = 0;

    const QStringList names{"photo.jpg", "shot.png", "logo.svg", "readme.txt", "data.zip", "folder", "dangling"};
    // Icon starts at -2 so that "no result arrived" can be told from the -1 used for a failed
    // look-up.
    struct TItem { QString Name; int Icon = -2; QPixmap Thumb; bool ThumbIsIcon = false; };
    // Created at full size and not resized afterwards, because the requests carry the addresses of
    // its elements.
    std::vector<TItem> items(names.size());
    const quint64 generation = 7;

    QObject pane;
    TCommonThreadManager *engine = SharedThreadManager();
    int delivered = 0;
    bool allOnUiThread = true;
    // The counter and the flag are plain variables without a lock, which relies on the callback
    // running on the UI thread. That is the very thing the first line of the callback records.
    ASSERT_TRUE(engine->RegisterControl(&pane, [&](TCommonThreadRequest *r) {
        allOnUiThread = allOnUiThread && QThread::currentThread() == qApp->thread();
        ++delivered;
        auto *item = static_cast<const TItem *>(r->Item);
        // The address from the request is only compared with those of the current items and not
        // followed, so an item that has since been removed would simply not be found. The
        // generation check then rejects results from an earlier listing that reused the address.
        const auto found = std::find_if(items.begin(), items.end(), [&](const TItem &i) { return &i == item; });
        if (found == items.end() || r->Generation != generation)
            return; // no longer listed: ignored
        // The ID determines the concrete request type, so it must be tested before the cast.
        if (r->ID == ZMRequestIcon)
            found->Icon = static_cast<TShellIconThreadRequest *>(r)->ImageIndex;
        else if (r->ID == ZMRequestThumbnail) {
            const auto &thumb = static_cast<TThumbnailThreadRequest *>(r)->Thumb;
            found->Thumb = thumb.MakePixmap(); // the pixmap is made here, on the UI thread
            found->ThumbIsIcon = thumb.IsIcon();
        }
    }));
    for (size_t i = 0; i < items.size(); ++i) {
        items[i].Name = names[int(i)];
        auto *icon = new TShellIconThreadRequest;
        auto *thumb = new TThumbnailThreadRequest;
        // Fields common to both kinds are set through their shared base. Item and Generation are
        // what the callback uses to match a result to its row.
        for (TPIDLThreadRequest *r : {static_cast<TPIDLThreadRequest *>(icon), static_cast<TPIDLThreadRequest *>(thumb)}) {
            r->Window = &pane;
            r->Item = &items[i];
            r->Generation = generation;
            r->Path = dir + names[int(i)];
        }
        icon->Priority = 1;
        thumb->Thumb.Width = thumb->Thumb.Height = 96;
        // The test does not use or delete a request after handing it over. Everything it needs
        // from the result is copied inside the callback.
        ASSERT_TRUE(engine->AddRequest(icon));
        ASSERT_TRUE(engine->AddRequest(thumb));
    }
    // Waiting this way keeps the event loop running, through which results can reach the UI
    // thread; a blocking wait would hold them up. Seven files with two requests each make 14
    // deliveries.
    ASSERT_TRUE(QTest::qWaitFor([&] { return delivered == 2 * int(items.size()); }, 10000));
    EXPECT_TRUE(allOnUiThread);
    // The callback refers to local variables of this test, so it is unregistered before they go
    // out of scope.
    engine->UnRegisterControl(&pane);

    // The name must be one of those listed above, since the result of the search is dereferenced
    // without a check.
    auto byName = [&](const QString &n) -> const TItem & {
        return *std::find_if(items.begin(), items.end(), [&](const TItem &i) { return i.Name == n; });
    };
    IconRegistry &reg = IconRegistry::Instance();
    for (const TItem &item : items) {
        SCOPED_TRACE(item.Name.toStdString());
        EXPECT_EQ(item.Icon, reg.IndexForPath(dir + item.Name));
        EXPECT_FALSE(GetSystemImageListSmall()->Pixmap(item.Icon).isNull());
        EXPECT_FALSE(item.Thumb.isNull());
    }
    // In the 96 box, 640 x 480 becomes 96 x 72, and 50 x 40 stays as it is because it already
    // fits.
    EXPECT_EQ(byName("photo.jpg").Thumb.size(), QSize(96, 72));
    EXPECT_EQ(byName("shot.png").Thumb.size(), QSize(50, 40));
    EXPECT_EQ(byName("logo.svg").Thumb.size(), QSize(96, 48));
    // These entries have no picture to decode, so the icon takes the thumbnail's place. The
    // requests leave AllowIcon untouched, which shows that icons are permitted by default.
    for (const char *n : {"readme.txt", "data.zip", "folder", "dangling"})
        EXPECT_TRUE(byName(n).ThumbIsIcon) << n;
    EXPECT_EQ(reg.Fallback(byName("data.zip").Icon), TFallbackIcon::Archive);
    EXPECT_EQ(reg.Fallback(byName("folder").Icon), TFallbackIcon::Folder);
    EXPECT_EQ(reg.Fallback(byName("dangling").Icon), TFallbackIcon::Link);
}

// The services other windows call: icons by item-ID list and by special
// folder, a stretched copy into a private list, icons as 32-bit pictures, the
// elevation shield as PNG.
TEST(ImageListTest, IconsByItemIdListSpecialFolderAndStretchedCopies)
{
    InitSystemImageLists();
    const QString dir = ZMTest::NewTempFolder("byid");
    ASSERT_TRUE(ZMTest::WriteFile(dir + "a.zip", "PK"));
    const ItemIdList zip = PathToPIDL(dir + "a.zip");
    const int zipIndex = IconRegistry::Instance().IndexForPath(dir + "a.zip");
    EXPECT_EQ(TZMImageList::GetSystemIconIndex(zip), zipIndex);
    // An empty item-ID list has no icon and gives -1, unlike an unknown file type, which gets the
    // standard file icon.
    EXPECT_EQ(TZMImageList::GetSystemIconIndex(ItemIdList()), -1);

    // A handle only from a system list, at that list's size.
    QIcon icon;
    TZMImageList own(false, TImgListStyle::ilsSmall);
    // Indexes from the registry have a meaning only in the system lists, so a private list
    // declines even for a valid item.
    EXPECT_FALSE(own.ExtractHIcon(zip, icon));
    ASSERT_TRUE(GetSystemImageListLarge()->ExtractHIcon(zip, icon));
    EXPECT_EQ(icon.pixmap(32).toImage(), GetSystemImageListLarge()->Pixmap(zipIndex).toImage());

    // A special folder by its number: the icon of its item-ID list.
    QIcon computer;
    ASSERT_TRUE(GetSystemImageListSmall()->ExtractIcon(TCSIDL{CSIDL_DRIVES}, computer));
    EXPECT_EQ(computer.pixmap(16).toImage(),
              GetSystemImageListSmall()->Pixmap(GetSystemIconIndexOfPIDL(GetSpecialFolderPIDL(CSIDL_DRIVES))).toImage());

    // Stretched from the jumbo list to a private 20 x 10 list, by each key.
    TZMImageList strip(false, TImgListStyle::ilsSmall);
    strip.SetSize(20, 10);
    // Each form of the key, index, path and item-ID list, finds the same source picture and
    // appends a new copy, so the returned positions run 0, 1, 2.
    EXPECT_EQ(strip.StretchCopyFromZMImgl(zipIndex, *GetSystemImageListJumbo()), 0);
    EXPECT_EQ(strip.StretchCopyFromZMImgl(dir + "a.zip", *GetSystemImageListJumbo()), 1);
    EXPECT_EQ(strip.StretchCopyFromZMImgl(zip, *GetSystemImageListJumbo()), 2);
    EXPECT_EQ(strip.Pixmap(0).size(), QSize(20, 10)) << "stretched, not fitted";
    EXPECT_EQ(strip.StretchCopyFromZMImgl(IconRegistry::Instance().Count() + 9, *GetSystemImageListJumbo()), -1);
    EXPECT_EQ(GetSystemImageListSmall()->StretchCopyFromZMImgl(zipIndex, *GetSystemImageListJumbo()), -1)
        << "a system list takes no copies";
    // The two refused calls added nothing: three copies succeeded and three are stored.
    EXPECT_EQ(strip.Count(), 3);
}

TEST(ImageListTest, IconToBitmap32StretchesAndShieldIsAPng)
{
    QPixmap half(8, 8);
    half.fill(Qt::transparent);
    // The temporary painter ends with this statement, so the pixmap is no longer being painted on
    // when the icon is made from it.
    QPainter(&half).fillRect(0, 0, 4, 8, Qt::blue); // left half blue, right half clear
    // Height comes before width in this call: 10 and 40 give a picture 40 wide and 10 high. The
    // blue half then covers columns 0 to 19, so column 5 is blue and column 35 clear.
    const QImage picture = IconToBitmap32(QIcon(half), 10, 40);
    ASSERT_EQ(picture.size(), QSize(40, 10));
    EXPECT_TRUE(picture.hasAlphaChannel());
    EXPECT_EQ(picture.depth(), 32);
    EXPECT_EQ(picture.pixelColor(5, 5), QColor(Qt::blue));
    EXPECT_EQ(picture.pixelColor(35, 5).alpha(), 0);
    // A height of zero gives a null image instead of an empty picture.
    EXPECT_TRUE(IconToBitmap32(QIcon(half), 0, 16).isNull());

    const QByteArray png = ShieldIconPNG();
    // Looks at the raw signature before decoding, as callers receive bytes and not an image.
    ASSERT_TRUE(png.startsWith("\x89PNG"));
    const QImage shield = QImage::fromData(png, "PNG");
    EXPECT_EQ(shield.size(), QSize(16, 16));
    EXPECT_GT(shield.pixelColor(8, 8).alpha(), 0);
    EXPECT_EQ(shield.pixelColor(0, 15).alpha(), 0) << "the shield's corners stay clear";
}
