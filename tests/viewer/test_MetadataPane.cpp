// The info pane: a photo's groups in display order with their tags, the
// clipboard texts, one read per file whatever the mode, and a picture turned
// by its orientation.
#include "lang/uLang.h"
#include "platform/TZMIniFile.h"
#include "platform/uPathBytes.h"
#include "platform/uProgramSearch.h"
#include "viewer/ExifTool.h"
#include "viewer/frmMetadataPane.h"
#include "viewer/frmQuickViewer.h"
#include "viewer/frmViewer.h"
#include "Utils/libFileUtils.h"
#include "Utils/uSettingsFiles.h"
#include "viewer/uZMMapPanel.h"
#include "zmLoopbackHttp.h"
#include "zmTestEnv.h"
#include "zmTestImages.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QListView>
#include <QMenu>
#include <QSignalSpy>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QTreeView>

#include <QTest>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace {

QString ExifToolPath() { return ZMFindProgram(QStringLiteral("exiftool")); }

QString MakeTaggedPhoto(const QString &name, const QStringList &tagArguments, QSize size = {16, 8})
{
    const QString path = ZMTest::NewTempFolder(QStringLiteral("photo")) + name;
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::blue);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width() / 2; ++x)
            image.setPixel(x, y, qRgb(255, 0, 0)); // the left half red
    if (!image.save(path, "JPEG"))
        return {};
    QProcess tag;
    tag.start(ExifToolPath(), QStringList{QStringLiteral("-q"), QStringLiteral("-overwrite_original")} << tagArguments << path);
    return tag.waitForFinished(30000) && tag.exitCode() == 0 ? path : QString();
}

class InfoPane : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (ExifToolPath().isEmpty())
            GTEST_SKIP() << "exiftool is not installed (scripts/deps.sh installs it)";
    }
};

TEST_F(InfoPane, APhotoListsItsGroupsInDisplayOrderAndCopiesAsText)
{
    const QString photo = MakeTaggedPhoto(QStringLiteral("photo.jpg"),
                                    {"-Artist=Ann", "-Make=Maker", "-Model=M1", "-GPSLatitude=47.5", "-GPSLatitudeRef=N",
                                     "-GPSLongitude=8.5", "-GPSLongitudeRef=E", "-DateTimeOriginal=2020:01:02 03:04:05"});
    ASSERT_FALSE(photo.isEmpty());
    TZMLoopbackHttp services; // the map is asked of a stand-in, never of the real service
    LoadMapsSettings();
    MapsSettings().Hosts.fill(services.Host().toString(), msCount);
    TFrmMetadataPane pane;
    pane.ShowMetadataAndMap(photo);

    QStringList headers;
    QString fileName, directory;
    for (const TZMMetadataLine &line : pane.Lines()) {
        if (line.IsHeader) {
            headers << line.Name;
            EXPECT_EQ(line.Value, "-");
        } else {
            EXPECT_TRUE(line.Name.startsWith("   ")) << line.Name.toStdString();
        }
        if (line.Name == "   File Name")
            fileName = line.Value;
        if (line.Name == "   Directory")
            directory = line.Value;
    }
    EXPECT_EQ(headers, QStringList({"General", "Author", "Image", "Location", "Camera", "Time"}));
    EXPECT_EQ(fileName, "photo.jpg");
    EXPECT_EQ(directory + "/photo.jpg", photo) << "the folder keeps its \"/\"";
    EXPECT_TRUE(pane.MapPanel()->isVisibleTo(&pane)) << "the photo has a GPS position";

    const QString all = pane.AllLinesText();
    EXPECT_TRUE(all.startsWith("General:\r\n   ")) << all.toStdString();
    EXPECT_TRUE(all.contains("\r\nAuthor:\r\n   Artist: Ann\r\n")) << all.toStdString();
    EXPECT_TRUE(all.contains("   Make: Maker\r\n"));

    EXPECT_TRUE(pane.SelectedLineText().isEmpty()) << "nothing focused";
    pane.Tree()->setCurrentIndex(pane.Tree()->model()->index(0, 0));
    EXPECT_EQ(pane.SelectedLineText(), "General:\r\n");
    pane.Tree()->setCurrentIndex(pane.Tree()->model()->index(1, 0));
    const TZMMetadataLine &second = pane.Lines().at(1);
    EXPECT_EQ(pane.SelectedLineText(), second.Name + "\t" + second.Value + "\r\n");
}

TEST_F(InfoPane, AFileTheReaderCannotReadGivesTheErrorLine)
{
    TFrmMetadataPane pane;
    pane.ShowMetadataAndMap(ZMTest::NewTempFolder() + "missing.jpg");
    ASSERT_EQ(pane.Lines().size(), 1);
    EXPECT_EQ(pane.Lines()[0].Name, "Unexpected error");
    EXPECT_EQ(pane.Lines()[0].Value, "Error reading from file");
}

// A right click on the playlist opens the Info pane's menu: its "Copy all"
// copies the shown file's metadata.
TEST_F(InfoPane, ThePlaylistSharesTheInfoPanesMenu)
{
    const QString folder = ZMTest::NewTempFolder(QStringLiteral("shared"));
    for (const char *name : {"first.txt", "second.txt"})
        ZMTest::WriteFile(folder + name, name);
    TZMQuickViewer window;
    window.Filelist = {folder + "first.txt", folder + "second.txt"};
    window.ShowAndOpen();
    TFrmViewer *frame = window.FrmViewerOut();
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame->InfoPane()->ShownPath() == folder + "first.txt"; }, 30000));
    QListView *playlist = frame->PlaylistView();
    ASSERT_TRUE(playlist->isVisible());
    const QPoint at = playlist->viewport()->mapTo(&window, playlist->visualRect(playlist->model()->index(1, 0)).center());
    QTest::mouseClick(window.windowHandle(), Qt::RightButton, {}, at);
    QMenu *menu = frame->InfoPane()->Popup();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activePopupWidget() == menu; }, 5000));
    QAction *copyAll = nullptr;
    for (QAction *action : menu->actions())
        if (action->text() == ZMText("ZMViewMetaCopyAll"))
            copyAll = action;
    ASSERT_TRUE(copyAll);
    QApplication::clipboard()->clear();
    copyAll->trigger();
    menu->close();
    const QString copied = QApplication::clipboard()->text();
    EXPECT_EQ(copied, frame->InfoPane()->AllLinesText());
    EXPECT_TRUE(copied.contains("File Name: first.txt\r\n")) << qPrintable(copied);
    window.close();
}

// A stand-in exiftool in folder: each request runs onRequest (sh) first,
// then is answered with the requested name as "FileName".
QString StandInExifTool(const QString &folder, const QByteArray &onRequest)
{
    const QString script = folder + QStringLiteral("exiftool");
    ZMTest::WriteFile(script, R"(#!/bin/sh
while IFS= read -r line; do
  case "$line" in
    /*) file="$line";;
    -execute*) )" + onRequest + R"(
               printf '[{\n"Other": {"FileName": {"desc": "File Name", "val": "%s"}}\n}]\n{ready%s}\n' "$file" "${line#-execute}";;
  esac
done
)");
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return script;
}

// A stand-in reader that counts its requests in a file beside it.
TEST(InfoPaneReads, OncePerFileWhateverTheModeAndOnlyWhileShown)
{
    const QString folder = ZMTest::NewTempFolder(QStringLiteral("count"));
    const QString script = StandInExifTool(folder, "echo x >> '" + (folder + QStringLiteral("requests")).toUtf8() + "'");
    auto requests = [&] { return ZMTest::ReadFile(folder + QStringLiteral("requests")).count('\n'); };
    TExifToolStayOpen reader;
    reader.SetExifToolPath(script);
    reader.SetSelectedGroups({CatOther});

    // Not *.txt: a plain text file of that name is not asked of exiftool.
    const QString a = folder + QStringLiteral("a.log"), b = folder + QStringLiteral("b.log");
    ZMTest::WriteFile(a, "alpha\n");
    ZMTest::WriteFile(b, "beta\n");
    TFrmViewer frame;
    frame.InfoPane()->SetReader(&reader);
    frame.InfoAction()->setChecked(true);
    frame.resize(800, 600);
    frame.show();
    frame.LoadFromIni(SettingsFilePath, "QuickView");
    frame.InfoAction()->setChecked(true);
    // The pane's reads are answered from the event loop: each is waited for here.
    auto shownAfterReads = [&](int count, const QString &path) {
        return QTest::qWaitFor([&] { return requests() == count && frame.InfoPane()->ShownPath() == path; }, 10000);
    };
    ASSERT_TRUE(frame.OpenPath(a));
    EXPECT_EQ(requests(), 0) << "the file's first screen is painted before anything is read";
    ASSERT_TRUE(shownAfterReads(1, a)) << "the pane fills after the first paint";
    ASSERT_EQ(frame.InfoPane()->Lines().size(), 2);
    EXPECT_GE(frame.InfoPane()->width(), 200) << "the pane is shown, not collapsed";
    frame.ShowMode(vZMmodeHex);
    frame.ShowMode(vZMmodeText);
    EXPECT_EQ(requests(), 1) << "switching modes keeps the list";
    ASSERT_TRUE(frame.OpenPath(b));
    ASSERT_TRUE(shownAfterReads(2, b));
    frame.InfoPane()->ShowMetadataAndMap(b, true);
    EXPECT_EQ(requests(), 3) << "a forced read";

    frame.InfoAction()->setChecked(false);
    EXPECT_FALSE(frame.Settings().Bool("MMShowMetadataPane"));
    ASSERT_TRUE(frame.OpenPath(a));
    QTest::qWait(200);
    EXPECT_EQ(requests(), 3) << "a hidden pane reads nothing";
    frame.InfoAction()->setChecked(true);
    EXPECT_TRUE(shownAfterReads(4, a)) << "showing it reads the shown file";
}

// The viewer window's first screen comes before the Info pane's reader:
// perl loading exiftool beside the window's start took the processors from
// its first paint. Once painted, the reader starts at a lower priority and
// the pane fills.
TEST_F(InfoPane, TheViewerStartsItsReaderOnceItsFirstScreenIsPainted)
{
    TExifToolStayOpen &reader = ZMMetadataReader();
    reader.CloseExifTool(); // one an earlier test left running
    const QString folder = ZMTest::NewTempFolder(QStringLiteral("firstpaint"));
    const QString file = folder + QStringLiteral("a.log"); // a *.txt needs no exiftool
    ZMTest::WriteFile(file, "alpha\n");
    {
        TZMIniFile ini(SettingsFilePath);
        ini.WriteBool(QStringLiteral("QuickView"), QStringLiteral("MMShowMetadataPane"), true);
        ini.UpdateFile();
    }
    TZMQuickViewer window;
    window.Filelist = {file};
    window.ShowAndOpen();
    TFrmViewer *frame = window.FrmViewerOut();
    ASSERT_TRUE(frame->InfoPane()->isVisibleTo(frame)) << "the pane shows by default";
    EXPECT_FALSE(reader.IsStarted()) << "nothing is started before the window is painted";
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame->InfoPane()->ShownPath() == file; }, 30000))
        << "the pane fills once the window is painted";
    ASSERT_TRUE(reader.IsStarted());
    errno = 0;
    EXPECT_EQ(::getpriority(PRIO_PROCESS, id_t(reader.InternalProcess())), 5);
    EXPECT_EQ(errno, 0);
    window.close();
}

// A plain text file's lines and words are counted by the reader itself once
// it knows exiftool's words: that starts nothing beside the window, so the
// pane is filled with the first screen instead of after it (here a frame
// never painted).
TEST_F(InfoPane, APlainTextsPaneFillsWithoutWaitingForTheFirstPaint)
{
    const QString folder = ZMTest::NewTempFolder(QStringLiteral("ownfirst"));
    const QString teacher = folder + QStringLiteral("teacher.txt"), file = folder + QStringLiteral("shown.txt");
    ZMTest::WriteFile(teacher, "one line\n");
    ZMTest::WriteFile(file, "alpha beta\ngamma\n");
    TExifToolStayOpen reader;
    reader.SetExifToolPath(ExifToolPath());
    reader.SetSelectedGroups(ZMMetadataReader().SelectedGroups());
    ASSERT_TRUE(reader.GetExifInfo(teacher)) << "the first plain text teaches the words";
    reader.CloseExifTool();
    ASSERT_TRUE(reader.AnswersItself(file));

    TFrmViewer frame;
    frame.InfoPane()->SetReader(&reader);
    frame.InfoAction()->setChecked(true);
    frame.resize(800, 600);
    ASSERT_TRUE(frame.OpenPath(file));
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame.InfoPane()->ShownPath() == file; }, 10000))
        << "filled without a first paint";
    EXPECT_FALSE(reader.IsStarted()) << "no exiftool for it";
    const TZMMetadataList lines = frame.InfoPane()->Lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const TZMMetadataLine &line) {
        return line.Name.trimmed() == QLatin1String("Line Count") && line.Value == QLatin1String("2");
    }));

    // Anything else is asked of exiftool, which still waits for the first
    // paint: opening the file asks nothing yet.
    const QString log = folder + QStringLiteral("other.log");
    ZMTest::WriteFile(log, "alpha\n");
    ASSERT_TRUE(frame.OpenPath(log));
    EXPECT_FALSE(frame.InfoPane()->IsReading());
    EXPECT_FALSE(reader.IsStarted());
}

// A text file larger than exiftool's first look: the viewer window's pane
// shows the lines exiftool gives when it reads the whole file (its lines,
// words and the encoding of the part past 64 KiB), counted by the reader.
TEST_F(InfoPane, TheViewerShowsALargeTextsCountsAsExiftoolGivesThem)
{
    const QString file = ZMTest::NewTempFolder(QStringLiteral("largetext")) + QStringLiteral("large.txt");
    QByteArray text;
    while (text.size() < 200000)
        text += "a line of text, with\tsome words in it\n";
    ZMTest::WriteFile(file, text + "caf\xc3\xa9 au lait\n");
    {
        TZMIniFile ini(SettingsFilePath);
        ini.WriteBool(QStringLiteral("QuickView"), QStringLiteral("MMShowMetadataPane"), true);
        ini.UpdateFile();
    }
    TExifToolStayOpen whole;
    whole.SetExifToolPath(ExifToolPath());
    whole.SetSelectedGroups(ZMMetadataReader().SelectedGroups());
    whole.CountTextItself = false;
    TZMMetadataList expected;
    ASSERT_TRUE(FillMetadataList(file, expected, &whole));
    auto withoutAccessTime = [](TZMMetadataList lines) {
        lines.removeIf([](const TZMMetadataLine &line) { return line.Name.contains(QLatin1String("Access")); });
        return lines;
    };

    TZMQuickViewer window;
    window.Filelist = {file};
    window.ShowAndOpen();
    TFrmViewer *frame = window.FrmViewerOut();
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame->InfoPane()->ShownPath() == file; }, 30000));
    const TZMMetadataList shown = withoutAccessTime(frame->InfoPane()->Lines());
    ASSERT_EQ(shown.size(), withoutAccessTime(expected).size());
    for (qsizetype i = 0; i < shown.size(); ++i) {
        EXPECT_EQ(shown[i].Name, withoutAccessTime(expected)[i].Name);
        EXPECT_EQ(shown[i].Value, withoutAccessTime(expected)[i].Value) << shown[i].Name.toStdString();
    }
    EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [](const TZMMetadataLine &line) {
        return line.Name == QLatin1String("   MIME Encoding") && line.Value == QLatin1String("utf-8");
    })) << "the encoding of the part past 64 KiB";
    EXPECT_FALSE(ZMMetadataReader().ETout().join(u'\n').contains(QLatin1String("LineCount"))) << "not counted by exiftool";
    window.close();
}

// An exiftool still loading holds no window: the pane asks, the window goes
// on, and the list fills when the answer comes. A read that must have its
// answer at once (a picture's orientation) takes over a pending one.
TEST(InfoPaneReads, TheWindowDoesNotWaitForTheAnswer)
{
    const QString folder = ZMTest::NewTempFolder(QStringLiteral("slow"));
    const QString script = StandInExifTool(folder, "sleep 1");
    TExifToolStayOpen reader;
    reader.SetExifToolPath(script);
    reader.SetSelectedGroups({CatOther});
    TFrmMetadataPane pane;
    pane.SetReader(&reader);
    QSignalSpy shown(&pane, &TFrmMetadataPane::MetadataShown);

    // Asking does not wait for the answer (the stand-in takes a second).
    pane.ShowMetadataAndMapLater(folder + "a.jpg");
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_TRUE(pane.IsReading());
    EXPECT_TRUE(pane.Lines().isEmpty());
    ASSERT_TRUE(shown.wait(10000));
    EXPECT_EQ(shown.at(0).at(0).toString(), folder + "a.jpg");
    ASSERT_EQ(pane.Lines().size(), 2);
    EXPECT_EQ(pane.Lines()[1].Value, folder + "a.jpg");
    EXPECT_FALSE(pane.IsReading());

    pane.ShowMetadataAndMapLater(folder + "b.jpg");
    pane.ShowMetadataAndMap(folder + "c.jpg");
    ASSERT_EQ(pane.Lines().size(), 2);
    EXPECT_EQ(pane.Lines()[1].Value, folder + "c.jpg") << "the pending answer was read through, not taken for this one";
    QTest::qWait(1500);
    EXPECT_EQ(pane.ShownPath(), folder + "c.jpg") << "the dropped read never shows";
    EXPECT_EQ(shown.size(), 2);
}

// The pane's file size is the status bar's, in the program's units, and it
// follows the file when another program shortens it.
TEST_F(InfoPane, TheFileSizeIsTheStatusBarsAndFollowsAShortenedFile)
{
    constexpr qint64 MiB = 1024 * 1024;
    const QString path = ZMTest::NewTempFolder(QStringLiteral("size")) + QStringLiteral("big.txt");
    ASSERT_TRUE(ZMTest::WriteFile(path, QByteArray(200 * MiB / 64, 'a').repeated(64)));
    TFrmViewer frame;
    frame.resize(800, 600);
    frame.show();
    frame.LoadFromIni(SettingsFilePath, "QuickView");
    frame.InfoAction()->setChecked(true);
    ASSERT_TRUE(frame.OpenPath(path));
    const auto paneSize = [&] {
        for (const TZMMetadataLine &line : frame.InfoPane()->Lines())
            if (line.Name.trimmed() == QLatin1String("File Size"))
                return line.Value;
        return QString();
    };
    const auto shows = [&](qint64 size) {
        const QString text = FormatFileSize(TFrmViewer::DynamicSizeFormat, size);
        return QTest::qWaitFor([&] { return paneSize() == text && frame.StatusTexts().join(u'|').contains(text); }, 20000);
    };
    EXPECT_TRUE(shows(200 * MiB)) << qPrintable(paneSize() + " / " + frame.StatusTexts().join(u'|'));
    ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), 3 * MiB), 0);
    EXPECT_TRUE(shows(3 * MiB)) << qPrintable(paneSize() + " / " + frame.StatusTexts().join(u'|'));
}

TEST_F(InfoPane, APictureIsTurnedByItsOrientation)
{
    // Where the red half ends up: left, right, top or bottom.
    struct Case
    {
        int Orientation;
        QSize Shown;
        QPoint Red;
    };
    const Case cases[] = {{1, {32, 16}, {4, 8}}, {3, {32, 16}, {28, 8}}, {6, {16, 32}, {8, 4}}, {8, {16, 32}, {8, 28}}};
    TFrmViewer frame;
    frame.resize(900, 700);
    frame.show();
    for (const Case &c : cases) {
        const QString photo = MakeTaggedPhoto(QStringLiteral("o%1.jpg").arg(c.Orientation),
                                        {QStringLiteral("-Orientation#=%1").arg(c.Orientation)}, {32, 16});
        ASSERT_FALSE(photo.isEmpty());
        ASSERT_TRUE(frame.OpenPath(photo));
        ASSERT_EQ(frame.CurrentMode(), vZMmodeImage);
        const QImage shown = frame.Picture()->pixmap().toImage();
        EXPECT_EQ(shown.size(), c.Shown) << c.Orientation;
        EXPECT_GT(qRed(shown.pixel(c.Red)), 200) << c.Orientation;
        EXPECT_LT(qBlue(shown.pixel(c.Red)), 60) << c.Orientation;
    }
}

TEST_F(InfoPane, APhotoWithAPositionShowsItsMapAndOneWithoutHidesIt)
{
    TZMLoopbackHttp services;
    const QByteArray png = ZMTest::FilledImageBytes(Qt::yellow, 256, "PNG");
    services.Answer = [&png](const TZMLoopbackHttp::TRequest &) { return TZMLoopbackHttp::TAnswer(200, png); };
    LoadMapsSettings();
    MapsSettings().Service = msOpenStreetMap;
    MapsSettings().Hosts.fill(services.Host().toString(), msCount);
    const QString south = MakeTaggedPhoto("sydney.jpg", {"-GPSLatitude=33.8688", "-GPSLatitudeRef=S", "-GPSLongitude=151.2093",
                                                   "-GPSLongitudeRef=E"});
    const QString plain = MakeTaggedPhoto("plain.jpg", {"-Artist=Ann"});
    ASSERT_FALSE(south.isEmpty() || plain.isEmpty());

    TFrmMetadataPane pane;
    pane.MapPanel()->Requester().SetCacheFolder(ZMTest::NewTempFolder("tiles"));
    QSignalSpy shown(pane.MapPanel(), &TZMMapPanel::MapShown);
    pane.ShowMetadataAndMap(south);
    ASSERT_TRUE(shown.wait(5000));
    const TZMMercatorTile tile33 = LatLonToMercatorTile(-33.8688, 151.2093, 13);
    ASSERT_EQ(services.Requests.size(), 1);
    EXPECT_EQ(services.Requests[0].Path, QStringLiteral("/13/%1/%2.png").arg(tile33.Column).arg(tile33.Row).toUtf8())
        << "south of the equator";
    // The tile, cut to the panel around the pin: away from the pin it is the tile's colour.
    const QImage map = pane.MapPanel()->Picture();
    ASSERT_FALSE(map.isNull());
    int yellow = 0;
    for (const QPoint corner : {QPoint(10, 10), QPoint(map.width() - 30, 10), QPoint(10, map.height() - 30),
                                QPoint(map.width() - 30, map.height() - 30)})
        yellow += map.pixelColor(corner) == QColor(Qt::yellow);
    EXPECT_GE(yellow, 3) << "the pin covers one corner at most";
    EXPECT_TRUE(pane.MapPanel()->isVisibleTo(&pane));

    pane.ShowMetadataAndMap(plain);
    EXPECT_FALSE(pane.MapPanel()->isVisibleTo(&pane));
    EXPECT_TRUE(pane.MapPanel()->Picture().isNull());
}

} // namespace
