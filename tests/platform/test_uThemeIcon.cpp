#include "platform/uIconTheme.h"
#include "platform/uThemeIcon.h"

#include "zmTestEnv.h"
#include "zmTestProcess.h"
#include "zmTestImages.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QScopeGuard>
#include <QTest>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <optional>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

QImage Drawn(const QIcon &icon, int size, QIcon::Mode mode = QIcon::Normal, QIcon::State state = QIcon::Off)
{
    return icon.pixmap(QSize(size, size), mode, state).toImage().convertToFormat(QImage::Format_ARGB32);
}

QImage Painted(const QIcon &icon, int size)
{
    QImage canvas(size + 4, size + 4, QImage::Format_ARGB32);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    icon.paint(&painter, QRect(2, 2, size, size));
    return canvas;
}

// Every name at every size comes out as Qt's own theme icons draw it: the
// same file chosen, scaled and greyed the same way.
void ExpectSameAsQt(const QStringList &names, const QList<int> &sizes)
{
    for (const QString &name : names) {
        const QIcon theirs = QIcon::fromTheme(name);
        const QIcon ours = ZMThemeIcon(name);
        EXPECT_EQ(ours.isNull(), theirs.isNull()) << qPrintable(name);
        EXPECT_EQ(ZMHasThemeIcon(name), QIcon::hasThemeIcon(name)) << qPrintable(name);
        EXPECT_EQ(ours.name(), theirs.name()) << qPrintable(name);
        EXPECT_EQ(ours.availableSizes(), theirs.availableSizes()) << qPrintable(name);
        for (const int size : sizes) {
            EXPECT_EQ(ours.actualSize(QSize(size, size)), theirs.actualSize(QSize(size, size)))
                << qPrintable(name) << " at " << size;
            EXPECT_EQ(Drawn(ours, size), Drawn(theirs, size)) << qPrintable(name) << " at " << size;
            EXPECT_EQ(Drawn(ours, size, QIcon::Disabled), Drawn(theirs, size, QIcon::Disabled))
                << qPrintable(name) << " disabled at " << size;
            EXPECT_EQ(Painted(ours, size), Painted(theirs, size)) << qPrintable(name) << " painted at " << size;
        }
    }
}

QByteArray Png(const QColor &colour, int size)
{
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(colour);
    return ZMTest::EncodedImage(image);
}

// A picture whose drawing smaller shows how it was scaled: fine stripes of
// its colour over half-transparent ones (or, opaque, over black), its
// middle plain.
QByteArray StripedPng(const QColor &colour, int size, bool opaque)
{
    QImage image(size, size, QImage::Format_ARGB32);
    const QColor under = opaque ? QColor(Qt::black) : QColor(colour.red(), colour.green(), colour.blue(), 90);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const bool middle = qAbs(x - size / 2) < size / 4 && qAbs(y - size / 2) < size / 4;
            image.setPixelColor(x, y, middle || (x / 3 + y / 5) % 2 ? colour : under);
        }
    return ZMTest::EncodedImage(image);
}

QByteArray Svg(const char *colour)
{
    return QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\">"
                      "<circle cx=\"8\" cy=\"8\" r=\"6\" fill=\"")
           + colour + "\"/></svg>";
}

// A fixture theme under root with one folder of 512-pixel pictures; its
// folder's path (made, empty), or none when it could not be written.
QString MakePlacesTheme(const QString &root, const QString &theme)
{
    const QString folder = root + theme + "/512x512/places/";
    const QByteArray index = "[Icon Theme]\nName=" + theme.toUtf8()
                             + "\nDirectories=512x512/places\n\n[512x512/places]\nSize=512\nType=Threshold\n";
    return ZMTest::WriteFile(root + theme + "/index.theme", index) && QDir().mkpath(folder) ? folder : QString();
}

// Makes the theme of a fixture folder the one looked up, until the guard it
// returns goes.
[[nodiscard]] auto UseFixtureTheme(const QString &root, const QString &theme)
{
    const QStringList savedPaths = QIcon::themeSearchPaths();
    const QString savedTheme = QIcon::themeName();
    QIcon::setThemeSearchPaths({root});
    QIcon::setThemeName(theme);
    return qScopeGuard([savedPaths, savedTheme] {
        QIcon::setThemeSearchPaths(savedPaths);
        QIcon::setThemeName(savedTheme);
    });
}

} // namespace

// The theme the program runs with: the icons of its tool bars, panes and
// lists, at the sizes they are drawn, and names the theme lacks.
TEST(ThemeIcon, InstalledThemeDrawsAsQtDraws)
{
    ASSERT_TRUE(EnsureIconTheme(QStringLiteral("Adwaita")));
    ASSERT_TRUE(QIcon::hasThemeIcon(QStringLiteral("folder"))) << "the icon theme is needed to compare";
    ExpectSameAsQt({"folder", "go-up", "go-previous", "drive-harddisk", "user-trash", "edit-copy", "view-refresh",
                    "text-x-generic", "application-x-executable", "system-file-manager", "view-list-tree",
                    "go-up-symbolic", "document-new-unknown-suffix", "no-such-icon-anywhere"},
                   {8, 16, 20, 22, 24, 32, 48, 64, 96, 256});
}

// A theme of our own: inheritance, the shorter dashed name, Fixed, Threshold
// and Scalable folders, PNG before SVG, a stale cache ignored; its index
// written as people write them (CRLF, comments, spaces around "=", folders
// whose order depends on their settings keys).
TEST(ThemeIcon, FixtureThemeChoosesTheFileQtChooses)
{
    const QString root = ZMTest::NewTempFolder("icons");
    const QString child = root + "zmchild/", parent = root + "zmparent/";
    ASSERT_TRUE(ZMTest::WriteFile(child + "index.theme",
                                  QByteArray("[Icon Theme]\nName=child\n  Inherits = zmparent \n"
                                             "Directories=16x16/apps,24x24/apps,24x24/apps-hi,32x32/apps,"
                                             "scalable/apps,16x16/places\n\n"
                                             "; a comment\n# another\n"
                                             "[16x16/apps]\nSize=16\nType=Fixed\n;Size=48\n\n"
                                             "[24x24/apps]\nSize=24\nType=Threshold\nThreshold=4\n\n"
                                             "[24x24/apps-hi]\nSize = 24\nType = Fixed\n\n"
                                             "[ 16x16/places ]\n\tSize=16\t\nType=Fixed\nContext=Places\n\n"
                                             "[32x32/apps]\nSize=32\n\n"
                                             "[scalable/apps]\nSize=64\nType=Scalable\nMinSize=40\nMaxSize=512\n")
                                      .replace("\n", "\r\n")));
    ASSERT_TRUE(ZMTest::WriteFile(parent + "index.theme",
                                  "[Icon Theme]\nName=parent\nDirectories=48x48/actions\n\n"
                                  "[48x48/actions]\nSize=48\nType=Fixed\n"));
    ZMTest::WriteFile(child + "16x16/apps/tool.png", Png(Qt::red, 16));
    ZMTest::WriteFile(child + "24x24/apps/tool.png", Png(Qt::green, 24));
    ZMTest::WriteFile(child + "scalable/apps/tool.svg", Svg("blue"));
    ZMTest::WriteFile(child + "32x32/apps/tool.svg", Svg("yellow"));
    ZMTest::WriteFile(child + "32x32/apps/tool.png", Png(Qt::magenta, 32)); // PNG wins over the SVG beside it
    ZMTest::WriteFile(child + "scalable/apps/vector-only.svg", Svg("black"));
    ZMTest::WriteFile(parent + "48x48/actions/inherited.png", Png(Qt::cyan, 48));
    ZMTest::WriteFile(parent + "48x48/actions/edit.png", Png(Qt::darkRed, 48));
    // In two folders of one size: the folders' order chooses.
    ZMTest::WriteFile(child + "24x24/apps/twin.png", Png(Qt::darkGreen, 24));
    ZMTest::WriteFile(child + "24x24/apps-hi/twin.png", Png(Qt::darkBlue, 24));
    ZMTest::WriteFile(child + "16x16/places/spot.png", Png(Qt::gray, 16));
    // A cache written before the folders changed says nothing of them.
    ZMTest::WriteFile(child + "icon-theme.cache", QByteArray(64, '\0'));
    QFile(child + "icon-theme.cache").setFileTime(QDateTime::currentDateTime().addDays(-1), QFileDevice::FileModificationTime);

    const QStringList savedPaths = QIcon::themeSearchPaths();
    const QString savedTheme = QIcon::themeName();
    QIcon::setThemeSearchPaths({root});
    QIcon::setThemeName("zmchild");
    ExpectSameAsQt({"tool", "tool-extra-long", "inherited", "edit-cut", "vector-only", "twin", "spot", "absent"},
                   {8, 16, 18, 20, 24, 28, 30, 32, 40, 48, 100, 600});
    for (const char *name : {"tool", "twin", "spot", "inherited"})
        EXPECT_FALSE(ZMThemeIcon(name).isNull()) << name;
    EXPECT_TRUE(ZMThemeIcon("absent").isNull());
    EXPECT_EQ(ZMThemeIcon("absent", ZMThemeIcon("tool")).pixmap(16).toImage().pixelColor(8, 8), QColor(Qt::red));

    // A change of theme is followed by icons made before it.
    const QIcon made = ZMThemeIcon("edit");
    EXPECT_FALSE(made.isNull());
    QIcon::setThemeName("zmparent");
    EXPECT_EQ(Drawn(made, 48), Drawn(QIcon::fromTheme("edit"), 48));
    QIcon::setThemeSearchPaths(savedPaths);
    QIcon::setThemeName(savedTheme);
    EXPECT_TRUE(made.isNull() == QIcon::fromTheme("edit").isNull());
}

// Themes without a cache listed on a worker before the first look-up: the
// child and the theme it inherits each take their own folders' listing.
TEST(ThemeIcon, ThemesListedAheadChooseTheFileQtChooses)
{
    const QString root = ZMTest::NewTempFolder("icons-ahead");
    const QString child = root + "zmaheadchild/", parent = root + "zmaheadparent/";
    ASSERT_TRUE(ZMTest::WriteFile(child + "index.theme",
                                  "[Icon Theme]\nName=child\nInherits=zmaheadparent\n"
                                  "Directories=16x16/apps,22x22/apps,32x32/apps,48x48/apps\n\n"
                                  "[16x16/apps]\nSize=16\nType=Fixed\n\n[22x22/apps]\nSize=22\nType=Fixed\n\n"
                                  "[32x32/apps]\nSize=32\nType=Fixed\n\n[48x48/apps]\nSize=48\nType=Fixed\n"));
    ASSERT_TRUE(ZMTest::WriteFile(parent + "index.theme",
                                  "[Icon Theme]\nName=parent\nDirectories=16x16/apps,22x22/apps,32x32/apps,48x48/apps\n\n"
                                  "[16x16/apps]\nSize=16\nType=Fixed\n\n[22x22/apps]\nSize=22\nType=Fixed\n\n"
                                  "[32x32/apps]\nSize=32\nType=Fixed\n\n[48x48/apps]\nSize=48\nType=Fixed\n"));
    ZMTest::WriteFile(child + "16x16/apps/tool.png", Png(Qt::red, 16));
    ZMTest::WriteFile(child + "48x48/apps/tool.png", Png(Qt::green, 48));
    ASSERT_TRUE(QDir().mkpath(child + "22x22/apps")); // empty, as most of a big theme's folders are
    ZMTest::WriteFile(parent + "32x32/apps/inherited.png", Png(Qt::blue, 32));
    ZMTest::WriteFile(parent + "16x16/apps/tool.png", Png(Qt::yellow, 16)); // the child's own comes first

    const auto restore = UseFixtureTheme(root, "zmaheadchild");
    ZMListIconThemeAhead();
    ExpectSameAsQt({"tool", "inherited", "absent"}, {16, 22, 32, 48});
    EXPECT_EQ(ZMThemeIcon("tool").pixmap(16).toImage().pixelColor(8, 8), QColor(Qt::red));
    EXPECT_EQ(ZMThemeIcon("inherited").pixmap(32).toImage().pixelColor(8, 8), QColor(Qt::blue));
}

// A big picture drawn at two small sizes in a row is read from its file
// once; each size still draws as Qt draws it, and a picture not read lately
// is read again.
TEST(ThemeIcon, ABigPictureDrawnAtTwoSmallSizesIsReadOnce)
{
    const QString root = ZMTest::NewTempFolder("bigicons");
    const QString folder = MakePlacesTheme(root, "zmbig");
    ASSERT_FALSE(folder.isEmpty());
    const QStringList names = {"cave", "den", "nest", "burrow"};
    for (const QString &name : names)
        ASSERT_TRUE(ZMTest::WriteFile(folder + name + ".png", Png(Qt::red, 512)));
    const auto restore = UseFixtureTheme(root, "zmbig");
    const auto colourAt = [](const QString &name, int size) {
        const QImage drawn = Drawn(ZMThemeIcon(name), size);
        return drawn.size() == QSize(size, size) ? drawn.pixelColor(size / 2, size / 2) : QColor();
    };
    EXPECT_EQ(colourAt("cave", 100), QColor(Qt::red));
    // The file changes on disk: the picture read for 100 px serves 256 px too.
    ASSERT_TRUE(ZMTest::WriteFile(folder + "cave.png", Png(Qt::blue, 512)));
    EXPECT_EQ(colourAt("cave", 256), QColor(Qt::red)) << "read again for the second size";
    EXPECT_EQ(Drawn(ZMThemeIcon("den"), 100), Drawn(QIcon::fromTheme("den"), 100));
    EXPECT_EQ(Drawn(ZMThemeIcon("den"), 256), Drawn(QIcon::fromTheme("den"), 256));
    // Others read since: the changed file is read for a new size.
    EXPECT_EQ(colourAt("nest", 100), QColor(Qt::red));
    EXPECT_EQ(colourAt("burrow", 100), QColor(Qt::red));
    EXPECT_EQ(colourAt("cave", 128), QColor(Qt::blue)) << "only the last few pictures read are kept";
}

// An icon drawn at a size as Qt draws its theme icon there: the same pixels
// and the same transparency.
void ExpectDrawnAsQtDraws(const QString &name, const QColor &colour, int size)
{
    const QImage drawn = Drawn(ZMThemeIcon(name), size);
    ASSERT_EQ(drawn.size(), QSize(size, size)) << qPrintable(name);
    EXPECT_EQ(drawn.pixelColor(size / 2, size / 2), colour) << qPrintable(name) << " at " << size;
    EXPECT_EQ(drawn, Drawn(QIcon::fromTheme(name), size)) << qPrintable(name) << " at " << size;
    EXPECT_EQ(ZMThemeIcon(name).pixmap(size).hasAlphaChannel(), QIcon::fromTheme(name).pixmap(size).hasAlphaChannel())
        << qPrintable(name) << " at " << size;
}

// Pictures read ahead on workers, and drawn smaller there, are the ones
// drawn: each icon its own file's, at the sizes it is drawn (also sizes
// other than the one read for), the same as Qt draws it (pixels and
// transparency, opaque pictures too), also when more were read ahead than
// wait to be taken (those dropped are read when drawn), and when a worker
// asked for the read.
TEST(ThemeIcon, PicturesReadAheadAreTheOnesDrawn)
{
    const QString root = ZMTest::NewTempFolder("aheadicons");
    const QString folder = MakePlacesTheme(root, "zmahead");
    ASSERT_FALSE(folder.isEmpty());
    const QList<std::pair<QString, QColor>> icons = {{"cave", Qt::red},     {"den", Qt::green},
                                                     {"nest", Qt::blue},    {"burrow", Qt::cyan},
                                                     {"lair", Qt::magenta}, {"warren", Qt::yellow},
                                                     {"hollow", Qt::darkRed}};
    for (const auto &[name, colour] : icons)
        ASSERT_TRUE(ZMTest::WriteFile(folder + name + ".png", StripedPng(colour, 512, name == "den")));
    const auto restore = UseFixtureTheme(root, "zmahead");

    ASSERT_TRUE(ZMHasThemeIcon("cave")); // the theme as the user-interface thread found it
    std::thread([] { ZMReadThemeIconAhead(QStringList{"no-such-icon", "hollow"}, 256); }).join();
    for (const int size : {256, 100, 300})
        ExpectDrawnAsQtDraws("hollow", Qt::darkRed, size);

    for (const auto &[name, colour] : icons)
        ZMReadThemeIconAhead(QStringList{name}, 100);
    ZMReadThemeIconAhead(QStringList{"cave"}, 256); // the same file: read once
    ZMReadThemeIconAhead(QStringList{"no-such-icon", "den"}, 256); // read again, drawn at 256 there
    for (auto it = icons.crbegin(); it != icons.crend(); ++it)
        for (const int size : it->first == "den" ? QList<int>{256, 100, 300} : QList<int>{100, 256, 300})
            ExpectDrawnAsQtDraws(it->first, it->second, size);
}

// Drawing theme icons loads no image-format plug-in: the PNG files are read
// by the built-in reader. (Qt's own reading loads every plug-in at the first
// picture, to ask each whether it reads PNG; so the check runs where no
// test drew before.)
TEST(ThemeIcon, DrawingLoadsNoImageFormatPlugin)
{
    if (!ZMTest::RunsFirstInItsProcess())
        return;
    ASSERT_TRUE(EnsureIconTheme(QStringLiteral("Adwaita")));
    for (const char *name : {"folder", "go-up", "edit-copy"})
        for (const int size : {16, 24, 48})
            ASSERT_FALSE(ZMThemeIcon(QString::fromLatin1(name)).pixmap(size).isNull()) << name;
    QFile maps("/proc/self/maps");
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    EXPECT_FALSE(mapped.contains("/imageformats/"));
    // The check can see a plug-in: Qt's own reading loads them.
    ASSERT_FALSE(QIcon::fromTheme("folder").pixmap(16).isNull());
    maps.seek(0);
    EXPECT_TRUE(maps.readAll().contains("/imageformats/"));
}

namespace {

// A theme picture whose file is a pipe: a read of it waits until Release()
// gives it its bytes (a regular file then takes the pipe's place, so a read
// starting later finds the picture too). Released at the latest at the
// deadline, so a read that was waited for holds the test up no longer.
class TPictureOnHold
{
public:
    TPictureOnHold(const QString &fileName, const QByteArray &png) : FFileName(fileName), FPng(png)
    {
        const QByteArray path = QFile::encodeName(fileName);
        if (::mkfifo(path.constData(), 0600) == 0)
            FPipe = ::open(path.constData(), O_RDWR | O_CLOEXEC); // a read's open does not wait for a writer
        FWatchdog = std::thread([this] {
            std::unique_lock lock(FLock);
            if (!FReleased.wait_for(lock, std::chrono::seconds(60), [this] { return FDone; })) {
                FReleasedByWatchdog = true;
                ReleaseLocked();
            }
        });
    }
    ~TPictureOnHold()
    {
        Release();
        FWatchdog.join();
    }
    bool Held() const { return FPipe >= 0; }
    // Whether the picture was still held when a step ended: the step did not wait for its read.
    bool StillHeld()
    {
        const std::lock_guard lock(FLock);
        return !FReleasedByWatchdog;
    }
    void Release()
    {
        const std::lock_guard lock(FLock);
        FDone = true;
        ReleaseLocked();
        FReleased.notify_all();
    }
    // The picture in a regular file in the pipe's place: a read starting now
    // finds it, one already waiting on the pipe goes on waiting.
    bool ReadableAnew() { return PutFileInPlace(); }

private:
    bool PutFileInPlace()
    {
        const QString file = FFileName + ".file";
        return ZMTest::WriteFile(file, FPng)
               && ::rename(QFile::encodeName(file).constData(), QFile::encodeName(FFileName).constData()) == 0;
    }
    void ReleaseLocked()
    {
        if (FPipe < 0)
            return;
        PutFileInPlace();
        (void)!::write(FPipe, FPng.constData(), size_t(FPng.size())); // a picture's few bytes fit the pipe
        ::close(FPipe);
        FPipe = -1;
    }

    QString FFileName;
    QByteArray FPng;
    int FPipe = -1;
    std::mutex FLock;
    std::condition_variable FReleased;
    bool FDone = false, FReleasedByWatchdog = false;
    std::thread FWatchdog;
};

// The niceness of the thread of this process that waits in read(2) on the
// file, or none while no thread does.
std::optional<int> NicenessOfThreadReading(const QString &fileName)
{
    const QByteArray path = QFile::encodeName(fileName);
    for (const QString &thread : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile call("/proc/self/task/" + thread + "/syscall");
        if (!call.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> fields = call.readAll().split(' ');
        bool isNumber = false, isFd = false;
        if (fields.size() < 2 || fields[0].toLong(&isNumber) != SYS_read || !isNumber)
            continue;
        const long fd = fields[1].toLong(&isFd, 16);
        char target[PATH_MAX];
        const QByteArray link = "/proc/self/fd/" + QByteArray::number(qlonglong(fd));
        const ssize_t length = isFd ? ::readlink(link.constData(), target, sizeof target) : -1;
        if (length > 0 && QByteArray(target, int(length)) == path)
            if (const std::optional<int> niceness = ZMTest::NicenessOfThread(thread.toLong()))
                return niceness;
    }
    return std::nullopt;
}

} // namespace

// A picture read ahead runs behind the user-interface thread, and one that
// no one waits for holds nothing up while its file is slow to read: not the
// reads ahead that push it out, not a change of the
// theme's search paths (which drops every read ahead), and not the icons
// drawn meanwhile; each icon then draws its own picture.
TEST(ThemeIcon, AReadAheadStepsBackAndIsNotWaitedForOnceDropped)
{
    const QString root = ZMTest::NewTempFolder("heldicons");
    const QString folder = MakePlacesTheme(root, "zmheld");
    ASSERT_FALSE(folder.isEmpty());
    // Pushed out in the order of their names: the held ones go first.
    const QList<std::pair<QString, QColor>> icons = {
        {"den", Qt::green}, {"lair", Qt::blue}, {"nest", Qt::cyan}, {"warren", Qt::yellow}};
    for (const auto &[name, colour] : icons)
        ASSERT_TRUE(ZMTest::WriteFile(folder + name + ".png", Png(colour, 512)));
    TPictureOnHold cave(folder + "cave.png", Png(Qt::red, 512)), bay(folder + "bay.png", Png(Qt::magenta, 512));
    ASSERT_TRUE(cave.Held() && bay.Held());
    const auto restore = UseFixtureTheme(root, "zmheld");
    ASSERT_TRUE(ZMHasThemeIcon("cave")); // the theme as the user-interface thread found it

    std::thread([] { ZMReadThemeIconAhead(QStringList{"cave"}, 100); }).join(); // a worker asks
    // The read runs on a thread of its own, behind the user-interface thread.
    std::optional<int> readerNiceness;
    EXPECT_TRUE(QTest::qWaitFor([&] { return (readerNiceness = NicenessOfThreadReading(folder + "cave.png")).has_value(); },
                                10000));
    EXPECT_GT(readerNiceness.value_or(0), 0) << "the read does not step back";
    for (const auto &[name, colour] : icons)
        ZMReadThemeIconAhead(QStringList{name}, 100); // the last pushes the held read out
    EXPECT_TRUE(cave.StillHeld()) << "the read pushed out was waited for";
    ExpectDrawnAsQtDraws("den", Qt::green, 100);

    ZMReadThemeIconAhead(QStringList{"bay"}, 100);
    QIcon::setThemeSearchPaths({root, root + "elsewhere"});
    EXPECT_TRUE(ZMHasThemeIcon("nest")); // the look-up follows the new paths and drops the reads ahead
    EXPECT_TRUE(bay.StillHeld()) << "the reads ahead were waited for as the search paths changed";

    cave.Release();
    bay.Release();
    for (const auto &[name, colour] : icons)
        ExpectDrawnAsQtDraws(name, colour, 100);
    ExpectDrawnAsQtDraws("cave", Qt::red, 100);
    ExpectDrawnAsQtDraws("bay", Qt::magenta, 100);
}

// An icon drawn while its picture is still being read ahead does not wait
// for that read, which steps back and may wait long for busy processors: the
// one drawing reads the file itself.
TEST(ThemeIcon, APictureStillBeingReadAheadIsReadByTheOneDrawingIt)
{
    const QString root = ZMTest::NewTempFolder("slowicons");
    const QString folder = MakePlacesTheme(root, "zmslow");
    ASSERT_FALSE(folder.isEmpty());
    TPictureOnHold cave(folder + "cave.png", Png(Qt::red, 512));
    ASSERT_TRUE(cave.Held());
    const auto restore = UseFixtureTheme(root, "zmslow");
    ASSERT_TRUE(ZMHasThemeIcon("cave"));

    std::thread([] { ZMReadThemeIconAhead(QStringList{"cave"}, 100); }).join();
    ASSERT_TRUE(QTest::qWaitFor([&] { return NicenessOfThreadReading(folder + "cave.png").has_value(); }, 10000))
        << "the read ahead did not start";
    ASSERT_TRUE(cave.ReadableAnew());
    ExpectDrawnAsQtDraws("cave", Qt::red, 100);
    EXPECT_TRUE(cave.StillHeld()) << "the icon waited for the read ahead";
}
