// The preview mode: providers found by MIME type (the type, then what it
// derives from, then "*"), a provider before a thumbnail, the thumbnail kept
// in proportion, and the viewer choosing the preview only where it should.
#include "viewer/frmViewer.h"
#include "viewer/uHostPreview.h"
#include "zmTestEnv.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <QImage>
#include <QLabel>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// Shows which provider made it and the file's first bytes.
class TTestPreview : public TZMPreviewWidget
{
public:
    TTestPreview(const QString &name, QWidget *parent) : TZMPreviewWidget(parent), Name(name)
    {
        Label = new QLabel(this);
        (new QVBoxLayout(this))->addWidget(Label);
    }
    // An empty file counts as a failed load, so fixtures for this preview need at least one byte.
    bool LoadFile(const QString &path) override
    {
        const QByteArray bytes = ZMTest::ReadFile(path);
        // The cut is made at 20 bytes, not characters. "hello preview\n" has 14 bytes and so
        // appears whole, line break included, as a later test expects.
        Label->setText(Name + ": " + QString::fromUtf8(bytes.left(20)));
        return !bytes.isEmpty();
    }
    QString Name;
    QLabel *Label;
};

// The name is captured by value because the registry keeps the function long after the caller's
// string is gone.
TZMPreviewProvider Provider(const QString &name)
{
    return [name](QWidget *parent) { return new TTestPreview(name, parent); };
}

// Asks for the provider and lets it make a widget, since the name can be read only from the
// finished object. The cast is unchecked and holds as long as the provider found was registered
// through Provider() above. An empty provider is reported as "none".
QString ProviderName(const QString &path)
{
    const TZMPreviewProvider provider = ZMPreviewProviderFor(path);
    if (!provider)
        return QStringLiteral("none");
    // The widget has no parent, so this pointer is its one owner and deletes it on return, after
    // the name has been copied out.
    std::unique_ptr<TZMPreviewWidget> widget(provider(nullptr));
    return static_cast<TTestPreview *>(widget.get())->Name;
}

struct Providers : ::testing::Test
{
    // Registrations outlive a test, so each type registered in this fixture has to be in this
    // list, or the next test would start with a provider it did not ask for. Registering a null
    // provider removes the type's entry.
    void TearDown() override
    {
        for (const char *type : {"text/plain", "*", "application/zip", "image/png"})
            ZMRegisterPreviewProvider(type, nullptr);
    }
};

TEST_F(Providers, TheTypeThenItsParentsThenAnyChoose)
{
    const QString folder = ZMTest::NewTempFolder();
    ZMTest::WriteFile(folder + "main.c", "int main() { return 0; }\n");
    ZMTest::WriteFile(folder + "notes.txt", "notes\n");
    QImage(8, 8, QImage::Format_RGB32).save(folder + "dot.png");

    // Both are registered at once, so the cases show that the more specific one wins and "*" is
    // used just where neither the type nor its parents have a provider.
    ZMRegisterPreviewProvider("text/plain", Provider("plain"));
    ZMRegisterPreviewProvider("*", Provider("any"));
    struct Case { const char *name; const char *provider; TPreviewType type; };
    const Case withAny[] = {
        {"notes.txt", "plain", ptPreviewHandler},
        {"main.c", "plain", ptPreviewHandler}, // text/x-csrc derives from text/plain
        {"dot.png", "any", ptPreviewHandler},  // a provider before the thumbnail
    };
    for (const Case &c : withAny) {
        EXPECT_EQ(ProviderName(folder + c.name), c.provider) << c.name;
        EXPECT_EQ(ZMPreviewTypeOf(folder + c.name), c.type) << c.name;
    }
    // With "*" gone nothing matches image/png, and the picture falls back to the thumbnail. The
    // text/plain provider is still registered and must not be picked for it.
    ZMRegisterPreviewProvider("*", nullptr);
    EXPECT_EQ(ProviderName(folder + "dot.png"), "none");
    EXPECT_EQ(ZMPreviewTypeOf(folder + "dot.png"), ptThumbnail);
    // main.c was served through its parent type, so removing the parent's provider leaves it
    // without a preview, and a source file has no thumbnail to fall back on.
    ZMRegisterPreviewProvider("text/plain", nullptr);
    EXPECT_EQ(ZMPreviewTypeOf(folder + "main.c"), ptNone);
}

TEST_F(Providers, TheFrameHostsTheProviderOrTheThumbnail)
{
    const QString folder = ZMTest::NewTempFolder();
    ZMTest::WriteFile(folder + "notes.txt", "hello preview\n");
    // The 200 by 50 picture has a ratio of 4 to 1, while the frame below is square. A picture
    // stretched to fill the frame would therefore come out near 1 and fail the check.
    QImage wide(200, 50, QImage::Format_RGB32);
    wide.fill(Qt::red);
    wide.save(folder + "wide.png");
    // The length is given because the data starts with a zero byte; taken as a C string it would
    // be empty.
    ZMTest::WriteFile(folder + "data.bin", QByteArray("\x00\x01\x02\x03", 4));
    ZMRegisterPreviewProvider("text/plain", Provider("plain"));

    TFrmPrevHdlr frame;
    frame.resize(400, 400);
    frame.show();
    // The later lines use the hosts through pointers, so a failed opening has to end the test
    // here.
    ASSERT_TRUE(frame.Open(folder + "notes.txt"));
    ASSERT_NE(frame.PreviewHost(), nullptr);
    EXPECT_EQ(frame.ThumbnailHost(), nullptr);
    // This pointer belongs to the first opening. The next Open drops the preview host, so the
    // widget must not be used after that.
    auto *preview = static_cast<TTestPreview *>(frame.PreviewHost()->Preview());
    EXPECT_EQ(preview->Label->text(), "plain: hello preview\n");

    ASSERT_TRUE(frame.Open(folder + "wide.png"));
    EXPECT_EQ(frame.LastCheckedPreviewType(), ptThumbnail);
    EXPECT_EQ(frame.PreviewHost(), nullptr) << "the earlier preview is gone";
    ASSERT_NE(frame.ThumbnailHost(), nullptr);
    // The size is read from the pixmap and not from the label, since the label could have the
    // right shape around a distorted picture.
    const QSize shown = frame.ThumbnailHost()->pixmap().size();
    EXPECT_EQ(shown.width(), frame.ThumbnailHost()->width());
    // The height is a whole number of pixels, so the ratio is rarely exact: a width of 390 would
    // need a height of 97.5, and 98 gives 3.98.
    EXPECT_NEAR(double(shown.width()) / shown.height(), 4.0, 0.1) << "proportions kept";

    // FileSupported also records the type it found, which the next line reads. The picture opened
    // before had left ptThumbnail there, so ptNone shows that the value was renewed.
    EXPECT_FALSE(frame.FileSupported(folder + "data.bin"));
    EXPECT_EQ(frame.LastCheckedPreviewType(), ptNone);
    EXPECT_FALSE(frame.Open(folder + "data.bin"));
}

TEST_F(Providers, TheViewerPreviewsBytesButNotPlainText)
{
    const QString folder = ZMTest::NewTempFolder();
    // Four signature bytes and some filler are enough, because the test's provider reads raw bytes
    // and does not unpack anything.
    QByteArray zipBytes("PK\x03\x04", 4);
    zipBytes += QByteArray(64, '\x01');
    ZMTest::WriteFile(folder + "archive.zip", zipBytes);
    ZMTest::WriteFile(folder + "notes.txt", "notes\n");
    ZMRegisterPreviewProvider("application/zip", Provider("zip"));
    ZMRegisterPreviewProvider("text/plain", Provider("plain"));

    TFrmViewer frame;
    frame.resize(600, 400);
    frame.show();
    ASSERT_TRUE(frame.OpenPath(folder + "archive.zip"));
    EXPECT_EQ(frame.CurrentMode(), vZMmodeOLE);
    EXPECT_EQ(frame.CurrentViewer(), frame.PreviewFrame());
    // A provider for text/plain is registered as well, so text mode here is the viewer's choice
    // and not the result of a missing preview.
    ASSERT_TRUE(frame.OpenPath(folder + "notes.txt"));
    EXPECT_EQ(frame.CurrentMode(), vZMmodeText);
    frame.ShowMode(vZMmodeOLE); // the button shows the preview all the same
    EXPECT_EQ(frame.CurrentViewer(), frame.PreviewFrame());
    ASSERT_NE(frame.PreviewFrame()->PreviewHost(), nullptr);
    EXPECT_TRUE(frame.PreviewFrame()->PreviewHost()->IsLoaded());
}

// Where the program has no provider, the desktop's thumbnailer of a type that
// is neither a picture nor media previews it: a database file shows the
// thumbnailer's picture in the viewer instead of its bytes.
TEST_F(Providers, TheDesktopsThumbnailerPreviewsTypesWithoutAProvider)
{
    const QString folder = ZMTest::NewTempFolder();
    // The 120 by 60 picture gives the ratio of 2.0 that is looked for in the label at the end.
    QImage picture(120, 60, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    ASSERT_TRUE(picture.save(folder + "made.png"));
    const QString thumbnailers = QDir(qEnvironmentVariable("XDG_DATA_HOME")).filePath("thumbnailers/");
    // The command copies the ready picture to the output path %o and never reads the database. A
    // picture in the viewer can therefore come only from this entry.
    ASSERT_TRUE(ZMTest::WriteFile(thumbnailers + "zmdb.thumbnailer",
                                  ("[Thumbnailer Entry]\nTryExec=/bin/cp\nExec=/bin/cp " + folder + "made.png %o\n"
                                   "MimeType=application/vnd.sqlite3;application/x-sqlite3;\n").toUtf8()));
    // The text has 15 characters and the zero byte belongs to the signature, hence the explicit
    // 16. The 4080 zeros after it bring the file to 4096 bytes.
    QByteArray db("SQLite format 3\0", 16);
    db += QByteArray(4080, '\0');
    ZMTest::WriteFile(folder + "data.sqlite", db);
    QImage(8, 8, QImage::Format_RGB32).save(folder + "dot.png");

    // No provider is registered in this test, yet the type is that of a provider and not
    // ptThumbnail, which stays reserved for pictures such as dot.png.
    EXPECT_EQ(ZMPreviewTypeOf(folder + "data.sqlite"), ptPreviewHandler);
    EXPECT_EQ(ZMPreviewTypeOf(folder + "dot.png"), ptThumbnail) << "pictures show as pictures";
    TFrmViewer frame;
    frame.resize(600, 400);
    frame.show();
    ASSERT_TRUE(frame.OpenPath(folder + "data.sqlite"));
    EXPECT_EQ(frame.CurrentMode(), vZMmodeOLE);
    ASSERT_NE(frame.PreviewFrame()->PreviewHost(), nullptr);
    QWidget *preview = frame.PreviewFrame()->PreviewHost()->Preview();
    ASSERT_NE(preview, nullptr);
    auto *shown = preview->findChild<QLabel *>();
    ASSERT_NE(shown, nullptr);
    // The picture arrives some time after OpenPath has returned. The wait keeps the event loop
    // running, up to 15 seconds, and asks the label for its pixmap anew each time.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shown->pixmap().isNull(); }, 15000));
    EXPECT_NEAR(double(shown->pixmap().width()) / shown->pixmap().height(), 2.0, 0.1);
    // Removing the entry has to take effect at once: the same file, asked about again, has no
    // preview any more.
    QFile::remove(thumbnailers + "zmdb.thumbnailer");
    EXPECT_EQ(ZMPreviewTypeOf(folder + "data.sqlite"), ptNone) << "without the thumbnailer, no preview";
}

} // namespace
