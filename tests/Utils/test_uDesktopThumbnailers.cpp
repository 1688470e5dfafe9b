// The desktop's thumbnailer programs run by the thumbnail pipeline: a
// thumbnailer of the test's own (a shell script in the sandbox's
// XDG_DATA_HOME) records its arguments and copies a prepared picture.
#include "Utils/uThumbnails.h"
#include "platform/FreedesktopThumbnails.h"
#include "platform/uDesktopThumbnailers.h"
#include "zmTestEnv.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QUrl>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <future>

namespace {

// Installs two thumbnailer entries for each test, one that works and one whose program is absent,
// and takes them away afterwards. The working one writes a line per argument to a log, so tests
// can see both what was passed and how often it ran.
class DesktopThumbnailerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Extraction order and time limit are process-wide; TearDown puts both back.
        FOrder = ThumbExtractOrder.load();
        ThumbExtractOrder = 0;
        FTimeLimit = DesktopThumbnailers::TimeLimit();
        FWork = ZMTest::NewTempFolder("thumbnailer");
        FLog = FWork + "args.log";
        QImage picture(200, 100, QImage::Format_RGB32);
        picture.fill(Qt::red);
        ASSERT_TRUE(QImageWriter(FWork + "made.png").write(picture));
        const QString script = FWork + "thumbnail.sh";
        // The log is written before the case is chosen, so failed runs count too. The third
        // argument is the document's path, whose name picks the behaviour: "slow" hangs, "broken"
        // fails, anything else copies the picture to the fifth argument. With exec, sleep takes
        // the shell's place, and ending that one process ends the run.
        ASSERT_TRUE(ZMTest::WriteFile(script, QStringLiteral(
            "#!/bin/sh\n"
            "printf '%s\\n' \"$@\" >> '%1'\n"
            "case \"$3\" in *slow*) exec sleep 600;; *broken*) exit 1;; esac\n"
            "cp '%2' \"$5\"\n").arg(FLog, FWork + "made.png").toUtf8()));
        ASSERT_EQ(::chmod(QFile::encodeName(script).constData(), 0700), 0);
        const QString folder = QDir(qEnvironmentVariable("XDG_DATA_HOME")).filePath("thumbnailers/");
        // Only %1 is filled in here, with the script's path; %s, %i, %u and %o stay for the
        // pipeline. The doubled percent sign must reach the script as a single one.
        ASSERT_TRUE(ZMTest::WriteFile(folder + "zmtest.thumbnailer", QStringLiteral(
            "[Thumbnailer Entry]\n"
            "TryExec=/bin/sh\n"
            "Exec=/bin/sh %1 -s %s \"%i\" %u %o 100%%\n"
            "MimeType=application/pdf;\n").arg(script).toUtf8()));
        ASSERT_TRUE(ZMTest::WriteFile(folder + "absent.thumbnailer",
                                      "[Thumbnailer Entry]\nTryExec=/nonexistent/program\n"
                                      "Exec=/nonexistent/program %i %o\n"
                                      "MimeType=application/x-zmtest-absent;\n"));
    }
    void TearDown() override
    {
        // XDG_DATA_HOME is shared with other tests, which must not find these thumbnailers for
        // their own files.
        QFile::remove(QDir(qEnvironmentVariable("XDG_DATA_HOME")).filePath("thumbnailers/zmtest.thumbnailer"));
        QFile::remove(QDir(qEnvironmentVariable("XDG_DATA_HOME")).filePath("thumbnailers/absent.thumbnailer"));
        ThumbExtractOrder = FOrder;
        DesktopThumbnailers::SetTimeLimit(FTimeLimit);
    }

    // The PDF signature makes the content agree with the type the thumbnailer claims. EXPECT is
    // used because a fatal ASSERT cannot stand in a function that returns a value.
    QString Document(const QString &Name)
    {
        const QString path = FWork + Name;
        EXPECT_TRUE(ZMTest::WriteFile(path, "%PDF-1.4\n%test document\n"));
        return path;
    }
    // Each run adds six lines, so the size of the list tells the number of runs.
    QStringList LogLines() const
    {
        return QString::fromUtf8(ZMTest::ReadFile(FLog)).split('\n', Qt::SkipEmptyParts);
    }
    // The pipeline on a thread of its own, as the request engine runs it.
    static TThumbRequestFormats OnWorker(const QString &Path, int Size, bool AllowIcon)
    {
        // get() blocks until the worker is done, so capturing the parameters by reference is
        // sound.
        return std::async(std::launch::async, [&] {
                   TThumbRequestFormats request;
                   request.Width = request.Height = Size;
                   request.AllowIcon = AllowIcon;
                   GetItemThumbnail(Path, request);
                   return request;
               }).get();
    }

    int FOrder = 0;
    int FTimeLimit = 0;
    QString FWork, FLog;
};

} // namespace

TEST_F(DesktopThumbnailerTest, ArgumentsAreSubstitutedOneByOneAndNeverThroughAShell)
{
    // A shell would split this name at its blanks, run the touch command and strip the quotes.
    const QString path = Document("a b $(touch PWNED) 'q'.pdf");
    const TThumbRequestFormats request = OnWorker(path, 200, true);
    ASSERT_FALSE(request.Bitmap.isNull());
    EXPECT_FALSE(request.IsIcon());
    EXPECT_EQ(request.Bitmap.size(), QSize(200, 100));
    EXPECT_EQ(request.Bitmap.pixel(10, 10), qRgb(255, 0, 0));

    const QStringList args = LogLines();
    ASSERT_EQ(args.size(), 6);
    EXPECT_EQ(args[0], "-s");
    EXPECT_EQ(args[1], "256"); // the cache size that suits 200
    EXPECT_EQ(args[2], path);
    EXPECT_EQ(QUrl(args[3]).toLocalFile(), path);
    EXPECT_TRUE(args[4].endsWith("/thumbnail.png"));
    EXPECT_FALSE(QFile::exists(args[4])); // the private work folder is gone
    EXPECT_EQ(args[5], "100%");
    EXPECT_FALSE(QFile::exists(FWork + "PWNED"));

    // Stored as other desktop programs store theirs, and used from there.
    const QString cached = FreedesktopThumbnails::CacheFolder() + "large/"
                           + FreedesktopThumbnails::ThumbnailFileName(FreedesktopThumbnails::FileUri(path));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(cached).constData(), &st), 0);
    // The thumbnail standard asks for files that only their owner can read and write.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const QImage stored = QImageReader(cached).read();
    EXPECT_EQ(stored.text("Thumb::URI"), FreedesktopThumbnails::FileUri(path));
    // The stored time ties the thumbnail to one state of the document; when the file's time
    // differs, the picture is out of date.
    EXPECT_EQ(stored.text("Thumb::MTime").toLongLong(), FreedesktopThumbnails::FileMTime(path));
    EXPECT_FALSE(FreedesktopThumbnails::Lookup(path, 200).isNull());
    EXPECT_FALSE(OnWorker(path, 200, true).Bitmap.isNull());
    EXPECT_EQ(LogLines().size(), 6); // not run again

    // A small request goes to the normal size.
    const QString small = Document("small.pdf");
    const TThumbRequestFormats fitted = OnWorker(small, 64, false);
    // The prepared 200 x 100 picture is scaled down into the 64 x 64 box with its proportions
    // kept.
    EXPECT_EQ(fitted.Bitmap.size(), QSize(64, 32));
    EXPECT_EQ(LogLines().at(7), "128");
}

TEST_F(DesktopThumbnailerTest, NotRunOnTheUserInterfaceThreadNorForOurOwnFormats)
{
    TThumbRequestFormats request;
    request.Width = request.Height = 128;
    request.AllowIcon = false;
    // Called directly on the test's main thread, without OnWorker; with icons off there is nothing
    // else to return, so the result is false.
    EXPECT_FALSE(GetItemThumbnail(Document("ui.pdf"), request));
    // A picture our decoders read, even of a type a thumbnailer claims.
    const QString png = FWork + "picture.png";
    QImage image(20, 10, QImage::Format_RGB32);
    image.fill(Qt::blue);
    ASSERT_TRUE(QImageWriter(png).write(image));
    // The picture keeps its own size, since one smaller than the request is not enlarged.
    EXPECT_EQ(OnWorker(png, 128, false).Bitmap.size(), QSize(20, 10));
    EXPECT_TRUE(LogLines().isEmpty());
    // A thumbnailer whose program is not installed is not chosen.
    EXPECT_FALSE(DesktopThumbnailers::ForMimeType("application/x-zmtest-absent").has_value());
    EXPECT_TRUE(DesktopThumbnailers::ForMimeType("application/pdf").has_value());
}

TEST_F(DesktopThumbnailerTest, SlowOrBrokenThumbnailersGiveNoneAndAreNotRetried)
{
    // In milliseconds: long enough for the script to write its log, far shorter than its sleep of
    // 600 seconds.
    DesktopThumbnailers::SetTimeLimit(300);
    for (const char *name : {"slow.pdf", "broken.pdf"}) {
        SCOPED_TRACE(name);
        const QString path = Document(name);
        // The log keeps growing over both names, so the counts are taken relative to this point.
        const qsizetype before = LogLines().size();
        // A thumbnailer not ended at the limit holds this call for ten minutes.
        EXPECT_TRUE(OnWorker(path, 128, false).Bitmap.isNull());
        EXPECT_EQ(LogLines().size(), before + 6);
        // The icon still stands in when allowed; the program is not run again
        // until the file changes.
        EXPECT_TRUE(OnWorker(path, 128, true).IsIcon());
        EXPECT_EQ(LogLines().size(), before + 6);
        // Any time other than the present one will do: the remembered failure belongs to the old
        // file time and no longer applies.
        struct utimbuf times {1000000000, 1000000000};
        ASSERT_EQ(::utime(QFile::encodeName(path).constData(), &times), 0);
        OnWorker(path, 128, false);
        // Six lines from the first run and six from this one; the request in between, which
        // allowed an icon, added none.
        EXPECT_EQ(LogLines().size(), before + 12);
    }
}

TEST(DesktopThumbnailers, ArgumentTable)
{
    struct TCase
    {
        const char *Exec;
        QStringList Expected;
    };
    // The line is split before the values go in, so the blank in "/in put" does not make two
    // arguments. An unknown code and a lone percent sign stay as written; an unclosed quote makes
    // the whole command invalid and gives an empty list.
    const QList<TCase> cases{
        {"thumb -s %s %i %o", {"thumb", "-s", "128", "/in put", "/out"}},
        {"thumb \"--input=%i\" --uri=%u", {"thumb", "--input=/in put", "--uri=file:///in%20put"}},
        {"thumb %% %z %", {"thumb", "%", "%z", "%"}},
        {"thumb \"unclosed", {}},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(DesktopThumbnailers::Arguments(c.Exec, "/in put", "file:///in%20put", "/out", 128),
                  c.Expected)
            << c.Exec;
}
