// The player frame and the viewer's media mode with the real engines on tiny
// media: the time label, end of media and Repeat, stream menus, a list
// played on, and a file no engine plays ending in a message and the bytes;
// on X, the picture drawn into the window after full screen.
#include "viewer/frmMediaPlayer.h"
#include "UtilsUI/uSkins.h"
#include "viewer/frmQuickViewer.h"
#include "viewer/frmViewer.h"
#include "viewer/uViewerMedia.h"

#include "Utils/uUserQuestions.h"
#include "zmFakeQuestions.h"

#include "zmMediaFixtures.h"
#include "zmPrivateBus.h"
#include "platform/uMediaPlayerBus.h"
#include "zmTestEnv.h"
#include "zmXvfb.h"

#include "lang/uLang.h"
#include "viewer/frmFullScreen.h"
#include "viewer/uVisualiserHost.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDBusConnectionInterface>
#include <QDBusMetaType>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QBoxLayout>
#include <QFile>
#include <QLabel>
#include <QScreen>
#include <QToolBar>
#include <QToolButton>
#include <QWindow>
#include <QTest>
#include <QMenu>
#include <QSlider>
#include <QTime>

#include <QFontInfo>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <memory>

using namespace ZMMediaTest;

namespace {

// A shown viewer frame whose boxes are answered by the fake.
struct TViewerRun
{
    TFakeQuestions Questions;
    std::unique_ptr<TFrmViewer> Frame;
    explicit TViewerRun(const QByteArray &settings = QByteArray())
    {
        UseNullOutputs();
        SetUserQuestions(&Questions);
        Frame = std::make_unique<TFrmViewer>();
        if (!settings.isEmpty()) {
            const QString ini = ZMTest::NewTempFolder() + QStringLiteral("viewer.ini");
            ZMTest::WriteFile(ini, "[QuickView]\n" + settings);
            Frame->LoadFromIni(ini, QStringLiteral("QuickView"));
        }
        Frame->resize(640, 480);
        Frame->show();
    }
    ~TViewerRun()
    {
        Frame.reset();
        SetUserQuestions(nullptr);
    }
};

// The tone copied under a name of the caller's, played by a shown player
// (480 x 320) with the first engine.
::testing::AssertionResult OpensASongNamed(TfrmMMPlayer &player, const QString &fileName)
{
    const QString song = ZMTest::NewTempFolder() + fileName;
    if (!QFile::copy(MediaFile(Tone), song))
        return ::testing::AssertionFailure() << "cannot copy the tone to " << song.toStdString();
    player.resize(480, 320);
    player.show();
    player.MMFramework = mmselDS;
    if (!player.Open(ItemOf(song)))
        return ::testing::AssertionFailure() << player.LastError.toStdString();
    return ::testing::AssertionSuccess();
}

// The share of the area's pixels on the screen whose colour passes.
double ShareOnScreen(const QRect &globalArea, const std::function<bool(const QColor &)> &passes)
{
    const QImage shot = QGuiApplication::primaryScreen()
                            ->grabWindow(0, globalArea.x(), globalArea.y(), globalArea.width(), globalArea.height())
                            .toImage();
    if (shot.isNull())
        return 0;
    qint64 count = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            count += passes(shot.pixelColor(x, y));
    return double(count) / (qint64(shot.width()) * shot.height());
}

// The share of the area's pixels in the colour bars' blue.
double BlueShareOnScreen(const QRect &globalArea)
{
    return ShareOnScreen(globalArea, [](const QColor &c) { return c.blue() > 140 && c.red() < 90 && c.green() < 90; });
}

// A player frame in a window of its own on X, the picture drawn by the
// engine, the sound sent nowhere.
struct TPlayerOnX
{
    QWidget Window;
    TfrmMMPlayer *Player = new TfrmMMPlayer;
    explicit TPlayerOnX(QSize size)
    {
        MMOutputs().NullAudio = true;
        MMOutputs().NullVideo = false;
        (new QVBoxLayout(&Window))->addWidget(Player);
        Window.resize(size);
        Window.show();
    }
    ~TPlayerOnX()
    {
        delete Player;
        TMMWrapperFactory::Instance().FreeAll();
    }
    // Opens the colour bars in the engine of that kind and waits for them to play.
    bool PlayBars(int kind)
    {
        const QString bars = MediaFile(Bars);
        if (bars.isEmpty() || !QTest::qWaitForWindowExposed(&Window))
            return false;
        Player->MMFramework = kind;
        return Player->Open(ItemOf(bars))
               && WaitFor([&] { return Player->PlaybackState() == mmsPlaying && Player->Engine()->HasVideo(); });
    }
    // The length of what plays once the seek bar takes clicks; 0 when it does not.
    qint64 SeekableDuration() const
    {
        return WaitFor([&] { return Player->SeekBar()->isEnabled() && Player->Engine()->MediaDurationMSec() > 0; })
                   ? Player->Engine()->MediaDurationMSec()
                   : 0;
    }
    // A click of the first button through the X server three quarters along the seek bar.
    bool ClickSeekBarAtThreeQuarters() const
    {
        const QSlider *seek = Player->SeekBar();
        const QPoint at = seek->mapToGlobal(QPoint(seek->width() * 3 / 4, seek->height() / 2));
        QProcess xdo;
        xdo.start(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(at.x()),
                                              QString::number(at.y()), QStringLiteral("click"), QStringLiteral("1")});
        return xdo.waitForFinished(30000) && xdo.exitCode() == 0;
    }
    QToolButton *Button(const char *key) const
    {
        for (QToolButton *b : Player->findChildren<QToolButton *>())
            if (b->defaultAction() && b->defaultAction()->text() == ZMText(key))
                return b;
        return nullptr;
    }
};

} // namespace

// On X, a click on the picture pauses and the next one plays on, whichever
// engine draws it (one that let the click through to the panel below paused
// and played again at once), and the toolbar offers what comes next: Play
// while paused, Pause while playing (an engine whose pause lands later than
// it is asked left Pause offered on a paused picture).
TEST(MediaPlayerOnX, AClickOnThePicturePausesAndTheNextPlaysOn)
{
    if (!ZMTest::RunCurrentTestOnX())
        return;
    for (int kind = 0; kind <= MMHighestKind; ++kind) {
        SCOPED_TRACE(qPrintable(MMFrameworkName(kind)));
        TPlayerOnX x(QSize(420, 400));
        ASSERT_TRUE(x.PlayBars(kind)) << qPrintable(x.Player->LastError);
        QToolButton *play = x.Button("ZMViewMMPlay");
        QToolButton *pause = x.Button("ZMViewMMPause");
        ASSERT_TRUE(play && pause);
        const auto offers = [&](QToolButton *shown, QToolButton *hidden) {
            return WaitFor([&] { return shown->isVisible() && !hidden->isVisible(); });
        };
        ASSERT_TRUE(ZMTest::XdoClickInto(x.Player->VideoPanel()));
        EXPECT_TRUE(WaitFor([&] { return x.Player->PlaybackState() == mmsPaused; }));
        EXPECT_TRUE(offers(play, pause));
        ASSERT_TRUE(ZMTest::XdoClickInto(x.Player->VideoPanel()));
        EXPECT_TRUE(WaitFor([&] { return x.Player->PlaybackState() == mmsPlaying; }));
        EXPECT_TRUE(offers(pause, play));
    }
}

// On X: a click on the seek bar takes the media to that place (a page
// toward it, a second and a half, was all a click did).
TEST(MediaPlayerOnX, AClickOnTheSeekBarGoesToThatPlace)
{
    if (!ZMTest::RunCurrentTestOnX())
        return;
    TPlayerOnX x(QSize(420, 400));
    ASSERT_TRUE(x.PlayBars(mmselDS)) << qPrintable(x.Player->LastError);
    const qint64 duration = x.SeekableDuration();
    ASSERT_GT(duration, 0);
    ASSERT_TRUE(x.ClickSeekBarAtThreeQuarters());
    EXPECT_TRUE(WaitFor([&] { return x.Player->Engine()->MediaPositionMSec() > duration * 6 / 10; }))
        << x.Player->Engine()->MediaPositionMSec() << " of " << duration;
    EXPECT_LT(x.Player->Engine()->MediaPositionMSec(), duration * 9 / 10);
}

// On X, paused: a click on the seek bar goes there and the time says so (it
// kept the time of the pause, no tick of the clock coming while paused).
TEST(MediaPlayerOnX, PausedAClickOnTheSeekBarShowsTheTimeOfThatPlace)
{
    if (!ZMTest::RunCurrentTestOnX())
        return;
    TPlayerOnX x(QSize(420, 400));
    ASSERT_TRUE(x.PlayBars(mmselDS)) << qPrintable(x.Player->LastError);
    const qint64 duration = x.SeekableDuration();
    ASSERT_GT(duration, 0);
    x.Player->Pause();
    ASSERT_TRUE(WaitFor([&] { return x.Player->PlaybackState() == mmsPaused; }));
    ASSERT_TRUE(x.ClickSeekBarAtThreeQuarters());
    ASSERT_TRUE(WaitFor([&] { return x.Player->Engine()->MediaPositionMSec() > duration * 6 / 10; }));
    // "hh:mm:ss -- hh:mm:ss": the seconds shown before the dashes.
    const QTime shown = QTime::fromString(x.Player->TimeLabel()->text().section(QStringLiteral(" -- "), 0, 0),
                                          QStringLiteral("hh:mm:ss"));
    ASSERT_TRUE(shown.isValid()) << qPrintable(x.Player->TimeLabel()->text());
    EXPECT_GT(shown.msecsSinceStartOfDay(), duration * 6 / 10 - 1000) << qPrintable(x.Player->TimeLabel()->text());
    EXPECT_EQ(x.Player->PlaybackState(), mmsPaused);
}

// On X: the visualiser of a song fills the video panel in full screen (the
// whole screen) and again after it, as does the album picture in its place.
TEST(MediaPlayerOnX, TheVisualisationFillsThePanelInAndAfterFullScreen)
{
    if (!ZMTest::RunCurrentTestOnX())
        return;
    TPlayerOnX x(QSize(420, 400));
    TfrmMMPlayer *player = x.Player;
    player->MMFramework = mmselDS;
    ASSERT_TRUE(player->Open(ItemOf(MediaFile(Song)))) << qPrintable(player->LastError);
    QToolButton *fullScreen = x.Button("ZMViewMMFullscreen");
    QToolButton *play = x.Button("ZMViewMMPlay");
    ASSERT_TRUE(fullScreen && play);
    ASSERT_TRUE(WaitFor([&] { return fullScreen->isEnabled() && fullScreen->isVisible() && !play->isVisible(); }));
    QWidget *panel = player->VideoPanel();
    const auto filled = [&] {
        return player->Visualiser()->geometry() == panel->rect()
               && std::ranges::all_of(panel->findChildren<QLabel *>(Qt::FindDirectChildrenOnly),
                                      [&](QLabel *cover) { return cover->geometry() == panel->rect(); });
    };
    ASSERT_TRUE(ZMTest::XdoClickInto(fullScreen));
    ASSERT_TRUE(WaitFor([&] { return player->PlayingFullScreen(); }));
    EXPECT_TRUE(WaitFor([&] { return panel->size() == panel->screen()->size() && filled(); }))
        << "visualiser " << player->Visualiser()->width() << "x" << player->Visualiser()->height();
    player->PlayNormalScreen();
    ASSERT_TRUE(WaitFor([&] { return !player->PlayingFullScreen(); }));
    EXPECT_TRUE(WaitFor([&] { return panel->width() < panel->screen()->size().width() && filled(); }))
        << "visualiser " << player->Visualiser()->width() << "x" << player->Visualiser()->height();
}

// On X: a picture paused in full screen is shown whole once full screen is
// left, not the full-screen picture cut to the window until it plays again,
// whichever engine draws it. The colour bars' blue stands at the picture's
// right: the upper right quarter of the window holds it only when the whole
// picture is shown, in its own colours (its colour planes are full size, which
// Qt's FFmpeg back-end reads as quarter ones: the blue was lost), and drawn
// at all (that engine's picture stayed black in full screen and after it).
TEST(MediaPlayerOnX, APicturePausedInFullScreenIsShownWholeAfterwards)
{
    if (!ZMTest::RunCurrentTestOnX())
        return;
    for (int kind : {mmselDS, mmselWMP9, mmselVLC}) {
        SCOPED_TRACE(qPrintable(MMFrameworkName(kind)));
        // Half the screen: a full-screen picture cut to it loses its right side.
        TPlayerOnX x(QSize(420, 400));
        TfrmMMPlayer *player = x.Player;
        ASSERT_TRUE(x.PlayBars(kind)) << qPrintable(player->LastError);
        QToolButton *fullScreen = x.Button("ZMViewMMFullscreen");
        QToolButton *play = x.Button("ZMViewMMPlay");
        ASSERT_NE(fullScreen, nullptr);
        ASSERT_NE(play, nullptr);
        // Once playing, Play gives way to Pause and the buttons after it move: click after that.
        ASSERT_TRUE(WaitFor([&] { return fullScreen->isEnabled() && fullScreen->isVisible() && !play->isVisible(); }));
        ASSERT_TRUE(ZMTest::XdoClickInto(fullScreen));
        ASSERT_TRUE(WaitFor([&] { return player->PlayingFullScreen(); }));
        const QRect screen = player->window()->screen()->geometry();
        const QRect upperRight(screen.center().x(), screen.top(), screen.width() / 2, screen.height() / 2);
        ASSERT_TRUE(WaitFor([&] { return BlueShareOnScreen(upperRight) > 0.1; }, 15000))
            << "the bars fill the screen while playing in full screen";

        // A click on the picture pauses; Escape leaves full screen.
        ASSERT_TRUE(ZMTest::XdoClickInto(player->VideoPanel()));
        ASSERT_TRUE(WaitFor([&] { return player->PlaybackState() == mmsPaused; }));
        TFullScreenForm *form = player->Engine()->FullScreenForm();
        ASSERT_NE(form, nullptr);
        // Its window as X knows it now: a picture drawn through Qt's graphics
        // layer makes Qt build the form's window anew, and the widget's own
        // winId() goes on naming the first one.
        ASSERT_NE(form->windowHandle(), nullptr);
        QProcess xdo;
        xdo.start(QStringLiteral("xdotool"),
                  {QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(form->windowHandle()->winId()),
                   QStringLiteral("key"), QStringLiteral("Escape")});
        ASSERT_TRUE(xdo.waitForFinished(30000) && xdo.exitCode() == 0) << xdo.readAllStandardError().toStdString();
        ASSERT_TRUE(WaitFor([&] { return !player->PlayingFullScreen(); }));
        EXPECT_EQ(player->PlaybackState(), mmsPaused);

        QWidget *video = player->VideoPanel();
        const QPoint origin = video->mapToGlobal(QPoint(0, 0));
        const QRect windowUpperRight(origin.x() + video->width() / 2, origin.y(), video->width() / 2,
                                     video->height() / 2);
        EXPECT_TRUE(WaitFor([&] { return BlueShareOnScreen(windowUpperRight) > 0.05; }, 15000))
            << "the paused picture is shown whole in the window (blue share "
            << BlueShareOnScreen(windowUpperRight) << ")";
    }
}

namespace {
// The share of the area's pixels that are light grey to white (a subtitle's letters).
double LightShareOnScreen(const QRect &globalArea)
{
    return ShareOnScreen(globalArea, [](const QColor &c) { return c.red() > 100 && c.green() > 100 && c.blue() > 100; });
}
} // namespace

// On X, with each engine: a medium starts with its subtitles off (the only
// light pixels on its black picture would be the subtitle's letters), the
// Subtitles menu offers them with an entry that switches them off again
// first, and what it switches on shows. Qt's FFmpeg back-end (6.4) crashes
// decoding a subtitle: that engine offers none.
TEST(MediaPlayerOnX, SubtitlesStartOffAndTheMenuSwitchesThem)
{
    if (!ZMTest::RunCurrentTestOnX())
        return;
    const QString file = MediaFile(Subtitled);
    ASSERT_FALSE(file.isEmpty());
    const struct
    {
        int Kind;
        bool Offers;
    } cases[] = {{mmselDS, true}, {mmselWMP9, false}, {mmselVLC, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(qPrintable(MMFrameworkName(c.Kind)));
        TPlayerOnX x(QSize(420, 400));
        TfrmMMPlayer *player = x.Player;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&x.Window));
        player->MMFramework = c.Kind;
        ASSERT_TRUE(player->Open(ItemOf(file))) << qPrintable(player->LastError);
        QMenu *menu = player->SubtitlesMenu();
        ASSERT_TRUE(WaitFor([&] {
            return player->PlaybackState() == mmsPlaying && player->Engine()->HasVideo()
                   && (menu->actions().size() >= 2 || !c.Offers) && player->Engine()->MediaPositionMSec() > 1000;
        })) << "subtitle entries " << menu->actions().size();
        QWidget *video = player->VideoPanel();
        const QRect picture(video->mapToGlobal(QPoint(0, 0)), video->size());
        EXPECT_EQ(player->Engine()->SubtitleCurrent(), -1);
        EXPECT_EQ(LightShareOnScreen(picture), 0.0) << "no subtitle shows at the start";
        if (!c.Offers) {
            EXPECT_TRUE(menu->isEmpty());
            continue;
        }
        QAction *off = menu->actions().first();
        QAction *track = menu->actions().at(1);
        EXPECT_EQ(off->data().toInt(), -1);
        track->trigger();
        EXPECT_TRUE(WaitFor([&] { return LightShareOnScreen(picture) > 0.0002; }, 15000)) << "the chosen subtitle shows";
        EXPECT_EQ(player->Engine()->SubtitleCurrent(), track->data().toInt());
        off->trigger();
        EXPECT_TRUE(WaitFor([&] { return LightShareOnScreen(picture) == 0.0; }, 15000)) << "switched off, it goes";
        EXPECT_EQ(player->Engine()->SubtitleCurrent(), -1);
    }
}

TEST(MediaPlayerTime, HoursGoOnPastADay)
{
    const struct
    {
        qint64 Ms;
        const char *Text;
    } cases[] = {{0, "00:00:00"},          {999, "00:00:00"},           {61000, "00:01:01"},
                 {3600000, "01:00:00"},    {25 * 3600000LL, "25:00:00"}, {100 * 3600000LL + 5000, "100:00:05"},
                 {-5, "00:00:00"}};
    for (const auto &c : cases)
        EXPECT_EQ(FormatMediaTime(c.Ms), QString::fromLatin1(c.Text)) << c.Ms;
}

TEST(MediaPlayerFrame, ShowsTheTimeAndTellsTheEndOnce)
{
    UseNullOutputs();
    const struct
    {
        int Kind;
        TMedia Media;
        bool TapsTheSound;
    } cases[] = {
        {mmselDS, Clip, true},
        {mmselWMP9, OggClip, false}, // it opens before its open call returns
        {mmselVLC, Clip, false},
    };
    for (const auto &c : cases) {
        const std::string engine = MMFrameworkName(c.Kind).toStdString();
        SCOPED_TRACE(engine);
        TfrmMMPlayer player;
        player.resize(480, 320);
        player.show();
        int opened = 0, ended = 0;
        QObject::connect(&player, &TfrmMMPlayer::OnMediaOpen, [&] { ++opened; });
        QObject::connect(&player, &TfrmMMPlayer::OnMediaEnded, [&] { ++ended; });
        player.MMFramework = c.Kind;
        ASSERT_TRUE(player.Open(ItemOf(MediaFile(c.Media)))) << player.LastError.toStdString();
        ASSERT_TRUE(WaitFor([&] { return opened > 0; }));
        EXPECT_EQ(player.MMFrameworkFriendlyName().toStdString(), engine);
        EXPECT_TRUE(player.TimeLabel()->text().endsWith(QStringLiteral(" -- 00:00:00"))) << player.TimeLabel()->text().toStdString();
        EXPECT_EQ(player.SeekBar()->maximum(), int(player.Engine()->MediaDurationMSec() / TfrmMMPlayer::TimerIntervalMs));
        EXPECT_EQ(player.Oscilloscope()->isVisibleTo(&player), c.TapsTheSound);
        ASSERT_TRUE(WaitFor([&] { return ended > 0; }));
        WaitFor([] { return false; }, 300);
        EXPECT_EQ(ended, 1);
        EXPECT_EQ(player.PlaybackState(), mmsStopped);
        player.Close(true);
        EXPECT_TRUE(player.TimeLabel()->text().isEmpty());
    }
    TMMWrapperFactory::Instance().FreeAll();
}

// A song's long name is cut with an ellipsis in its label: the label keeps
// the whole text, and the player does not widen for it.
TEST(MediaPlayerFrame, ALongSongNameDoesNotWidenThePlayer)
{
    UseNullOutputs();
    const QString name = QString(200, u'n') + QStringLiteral(".ogg");
    {
        TfrmMMPlayer player;
        ASSERT_TRUE(OpensASongNamed(player, name));
        EXPECT_EQ(player.TitleLabel()->text(), name);
        EXPECT_LE(player.minimumSizeHint().width(), 480);
        EXPECT_LE(player.TitleLabel()->geometry().right(), player.width());
    }
    TMMWrapperFactory::Instance().FreeAll();
}

// The cover and the song's texts take 2/5 of the frame's width at every
// size, however long the texts; the title is bold, 16 pixels high, in
// "Segoe UI" or the nearest face the machine has.
TEST(MediaPlayerFrame, TheSongsTextsTakeTwoFifthsOfTheWidthInTheTitleFont)
{
    UseNullOutputs();
    {
        TfrmMMPlayer player;
        ASSERT_TRUE(OpensASongNamed(player, QString(120, u'w') + QStringLiteral(".ogg")));
        for (const int width : {1001, 800, 479, 1600}) {
            player.resize(width, 320);
            ASSERT_TRUE(WaitFor([&] { return player.TagsPanel()->width() == width * 2 / 5; }))
                << width << ": " << player.TagsPanel()->width();
            EXPECT_TRUE(player.TagsPanel()->isAncestorOf(player.TitleLabel()));
            EXPECT_TRUE(player.TagsPanel()->isAncestorOf(player.SmallCover()));
        }
        const QFont title = player.TitleLabel()->font();
        EXPECT_EQ(title.families().value(0), QStringLiteral("Segoe UI"));
        EXPECT_TRUE(title.bold());
        EXPECT_EQ(title.pixelSize(), 16);
        EXPECT_FALSE(QFontInfo(title).family().isEmpty()) << "some face stands in";
        EXPECT_NE(player.TimeLabel()->font().families(), title.families()) << "only the title asks for it";
    }
    TMMWrapperFactory::Instance().FreeAll();
}

TEST(MediaPlayerFrame, RepeatRestartsASingleItemWithoutEnding)
{
    UseNullOutputs();
    for (int kind : {int(mmselDS), int(mmselVLC)}) {
        TZMPlaylistManager list;
        list.AddPlaylistItemPath(MediaFile(Clip));
        TfrmMMPlayer player;
        player.Playlist = &list;
        player.RepeatList = true;
        player.MMFramework = kind;
        int ended = 0;
        QObject::connect(&player, &TfrmMMPlayer::OnMediaEnded, [&] { ++ended; });
        ASSERT_TRUE(player.Open(ItemOf(MediaFile(Clip)))) << player.LastError.toStdString();
        // Three plays of half a second each: it keeps playing and never says it ended.
        WaitFor([] { return false; }, 1800);
        EXPECT_EQ(ended, 0) << MMFrameworkName(kind).toStdString();
        EXPECT_TRUE(WaitFor([&] { return player.PlaybackState() == mmsPlaying; }, 2000)) << MMFrameworkName(kind).toStdString();
    }
}

// A single item cut short, which ends as soon as it starts, is not started
// again and again with Repeat on (it kept a processor busy for good): it
// stops at its start, as a user can see and try again.
TEST(MediaPlayerFrame, RepeatLeavesAnItemThatEndsWithoutPlayingStopped)
{
    UseNullOutputs();
    QFile bars(MediaFile(Bars));
    ASSERT_TRUE(bars.open(QIODevice::ReadOnly));
    const QString cut = ZMTest::NewTempFolder() + QStringLiteral("cut.mkv");
    ZMTest::WriteFile(cut, bars.read(12000));
    for (int kind : {int(mmselDS), int(mmselVLC)}) {
        const std::string engine = MMFrameworkName(kind).toStdString();
        TZMPlaylistManager list;
        list.AddPlaylistItemPath(cut);
        TfrmMMPlayer player;
        player.Playlist = &list;
        player.RepeatList = true;
        player.MMFramework = kind;
        if (!player.Open(ItemOf(cut)))
            continue; // this engine refuses the cut file at once: nothing to repeat
        int ends = 0;
        QObject::connect(player.Engine(), &TBaseMMWrapper::OnMediaEnded, [&] { ++ends; });
        if (!WaitFor([&] { return ends > 0; }, 5000))
            continue; // this engine plays on or reports an error: no end to repeat
        WaitFor([] { return false; }, 1000);
        EXPECT_LE(ends, 2) << engine;
        EXPECT_NE(player.PlaybackState(), mmsPlaying) << engine;
    }
}

TEST(MediaPlayerFrame, ListsTheStreamsByName)
{
    UseNullOutputs();
    TfrmMMPlayer player;
    player.MMFramework = mmselDS;
    ASSERT_TRUE(player.Open(ItemOf(MediaFile(Multi))));
    ASSERT_TRUE(WaitFor([&] { return player.AudioMenu()->actions().size() == 2 && !player.SubtitlesMenu()->isEmpty(); }));
    EXPECT_TRUE(player.AudioMenu()->actions().at(0)->text().contains(QStringLiteral("First")));
    EXPECT_TRUE(player.AudioMenu()->actions().at(1)->text().contains(QStringLiteral("Second")));
    player.AudioMenu()->actions().at(1)->trigger();
    EXPECT_TRUE(WaitFor([&] { return player.Engine()->AudioCurrent() == 1; }));
}

TEST(ViewerMediaMode, AFileNoEngineOpensEndsInTheMessageAndBinary)
{
    TViewerRun run;
    run.Frame->OpenPath(MediaFile(Corrupt));
    EXPECT_TRUE(WaitFor([&] { return run.Frame->CurrentMode() == vZMmodeBinary && !run.Questions.Texts.isEmpty(); }));
    ASSERT_EQ(run.Questions.Texts.size(), 1);
    const QString text = run.Questions.Texts.first();
    EXPECT_TRUE(text.contains(QStringLiteral("corrupt.mp4")));
    EXPECT_TRUE(text.contains(QStringLiteral("GStreamer: "))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("VLC: ")));
}

TEST(ViewerMediaMode, PlaysAListOnAndTakesTheEngineOrder)
{
    TViewerRun run("MMFrameworkOrder=2\n");
    TFrmViewer &frame = *run.Frame;
    const QString first = MediaFile(Clip), second = MediaFile(Tone);
    ASSERT_TRUE(frame.OpenFileList({first, second}, false));
    EXPECT_EQ(frame.CurrentMode(), vZMmodeVideo);
    EXPECT_EQ(frame.Media()->Order(), QList<int>{2});
    EXPECT_EQ(frame.Media()->Player()->MMFrameworkFriendlyName(), QStringLiteral("VLC"));
    EXPECT_TRUE(WaitFor([&] { return frame.FilePlaying() == second; }, 10000)) << "the next item plays when one ends";
    EXPECT_EQ(frame.CurrentMode(), vZMmodeVideo);
    EXPECT_TRUE(run.Questions.Texts.isEmpty()) << run.Questions.Texts.join(u'\n').toStdString();
}

TEST(ViewerMediaMode, ATurnedPictureOpensInVlcFirst)
{
    TViewerRun run;
    for (auto [media, engine] : {std::pair{Rotated, "VLC"}, std::pair{Clip, "GStreamer"}}) {
        const QString file = MediaFile(media);
        ASSERT_FALSE(file.isEmpty());
        run.Frame->OpenPath(file);
        EXPECT_EQ(run.Frame->CurrentMode(), vZMmodeVideo);
        EXPECT_EQ(run.Frame->Media()->Player()->MMFrameworkFriendlyName(), QLatin1String(engine)) << file.toStdString();
        EXPECT_EQ(run.Frame->Media()->EngineUsed(), 0) << "the order's place is kept";
    }
}

// Viewers started side by side by the comparison tool or the duplicate
// finder (an n/m position) start their media paused; one on its own plays.
TEST(ViewerMediaMode, ViewersStartedSideBySideStartTheirMediaPaused)
{
    UseNullOutputs();
    TFakeQuestions questions;
    SetUserQuestions(&questions);
    for (const char *position : {"1/2", ""}) {
        TZMQuickViewer window;
        window.Filelist = {MediaFile(LongTone)};
        window.FMultiInstancePosNum = QString::fromLatin1(position);
        window.ShowAndOpen();
        TFrmViewer *frame = window.FrmViewerOut();
        ASSERT_EQ(frame->CurrentMode(), vZMmodeVideo) << position;
        TfrmMMPlayer *player = frame->Media()->Player();
        ASSERT_TRUE(WaitFor([&] { return player->PlaybackState() == mmsPaused || player->PlaybackState() == mmsPlaying; }))
            << position;
        WaitFor([] { return false; }, 800);
        if (*position) {
            EXPECT_EQ(player->PlaybackState(), mmsPaused) << position;
            EXPECT_LT(player->Engine()->MediaPositionMSec(), 300) << position;
        } else {
            EXPECT_EQ(player->PlaybackState(), mmsPlaying);
        }
        window.close();
    }
    SetUserQuestions(nullptr);
}

// The media keys the main window hands on: stop, play/pause, play, pause.
TEST(ViewerMediaMode, MediaCommandsReachThePlayer)
{
    TViewerRun run;
    TFrmViewer &frame = *run.Frame;
    ASSERT_TRUE(frame.OpenPath(MediaFile(LongTone)));
    TfrmMMPlayer *player = frame.Media()->Player();
    ASSERT_TRUE(WaitFor([&] { return player->PlaybackState() == mmsPlaying; }));
    const struct
    {
        int Command;
        TMMState Expected;
    } steps[] = {{47, mmsPaused}, {46, mmsPlaying}, {14, mmsPaused}, {14, mmsPlaying}, {13, mmsStopped}};
    for (const auto &step : steps) {
        EXPECT_TRUE(frame.AppCommand(step.Command)) << step.Command;
        EXPECT_TRUE(WaitFor([&] { return player->PlaybackState() == step.Expected; }, 4000)) << step.Command;
    }
    // The keyboard's own media keys go the same way (a media key types no
    // character: keyClick would look for one and abort).
    QTest::sendKeyEvent(QTest::Click, &frame, Qt::Key_MediaTogglePlayPause, QString(), Qt::NoModifier);
    EXPECT_TRUE(WaitFor([&] { return player->PlaybackState() == mmsPlaying; }, 4000));
    // Outside the media mode they are not taken.
    const QString text = ZMTest::NewTempFolder() + "a.txt";
    ZMTest::WriteFile(text, "text");
    ASSERT_TRUE(frame.OpenPath(text));
    EXPECT_FALSE(frame.AppCommand(14));
}

// On X, in the viewer window the program opens on a playlist file: Text,
// clicked while the list plays, shows the playlist file and leaves its list
// in the pane as it was; MM then plays the list on from the item that played.
TEST(ViewerMediaModeOnX, TextWhileAListPlaysKeepsTheListAndMMPlaysItOn)
{
    if (!ZMTest::RunCurrentTestOnX())
        return;
    UseNullOutputs();
    TFakeQuestions questions;
    SetUserQuestions(&questions);
    const QString dir = ZMTest::NewTempFolder(QStringLiteral("playlist"));
    const QStringList names{QStringLiteral("first.ogg"), QStringLiteral("second.ogg"), QStringLiteral("third.ogg")};
    for (const QString &name : names)
        ASSERT_TRUE(QFile::copy(MediaFile(name == names.first() ? Song : Tone), dir + name)) << qPrintable(name);
    const QString m3u = dir + QStringLiteral("list.m3u");
    ASSERT_TRUE(ZMTest::WriteFile(m3u, "#EXTM3U\n" + names.join(u'\n').toUtf8() + '\n'));

    TZMQuickViewer window;
    window.Filelist = {m3u};
    window.ShowAndOpen();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    TFrmViewer *frame = window.FrmViewerOut();
    const auto button = [frame](TZMViewerMode mode) -> QWidget * {
        for (QToolBar *bar : frame->findChildren<QToolBar *>())
            if (QWidget *b = bar->widgetForAction(frame->ModeAction(mode)))
                return b;
        return nullptr;
    };
    auto *list = frame->findChild<QAbstractItemView *>(QStringLiteral("lvPlaylist"));
    ASSERT_TRUE(list && button(vZMmodeText) && button(vZMmodeVideo));
    const auto listed = [list] {
        QStringList rows;
        for (int row = 0; row < list->model()->rowCount(); ++row)
            rows << list->model()->index(row, 0).data().toString();
        return rows.join(u'|').toStdString();
    };
    const std::string all = names.join(u'|').toStdString();
    ASSERT_EQ(frame->FilePlaying(), dir + names.first());
    ASSERT_TRUE(WaitFor([&] { return frame->Media()->Player()->PlaybackState() == mmsPlaying; }));
    ASSERT_EQ(listed(), all);

    ASSERT_TRUE(ZMTest::XdoClickInto(button(vZMmodeText)));
    ASSERT_TRUE(WaitFor([&] { return frame->FilePlaying() == m3u; })) << qPrintable(frame->FilePlaying());
    EXPECT_EQ(frame->CurrentMode(), vZMmodeText);
    EXPECT_TRUE(list->isVisible());
    EXPECT_EQ(listed(), all) << "the playlist pane keeps the list";
    EXPECT_EQ(list->currentIndex().row(), 0) << "the item that played stays the current one";

    ASSERT_TRUE(ZMTest::XdoClickInto(button(vZMmodeVideo)));
    ASSERT_TRUE(WaitFor([&] { return frame->FilePlaying() == dir + names.first(); })) << qPrintable(frame->FilePlaying());
    EXPECT_EQ(frame->CurrentMode(), vZMmodeVideo);
    EXPECT_EQ(listed(), all);
    EXPECT_TRUE(WaitFor([&] { return frame->FilePlaying() == dir + names.at(1); }, 15000)) << "the list plays on";
    EXPECT_EQ(frame->CurrentMode(), vZMmodeVideo);
    EXPECT_TRUE(questions.Texts.isEmpty()) << qPrintable(questions.Texts.join(u'\n'));
    window.close();
    SetUserQuestions(nullptr);
}

// The toolbar's glyphs take the skin's button-text colour, also when the
// skin changes while the player shows: on a dark skin the style's own dark
// glyphs could not be seen.
TEST(MediaPlayerFrame, TheToolbarGlyphsFollowTheSkin)
{
    TZMSkinManager &skins = TZMSkinManager::Instance();
    const QString skinBefore = skins.CurrentSkinName();
    TfrmMMPlayer player;
    player.resize(480, 320);
    player.show();
    // The mean colour of a glyph's drawn pixels, enabled or greyed.
    const auto glyphColor = [&](const char *key, QIcon::Mode mode) {
        for (QToolButton *b : player.findChildren<QToolButton *>()) {
            if (!b->defaultAction() || b->defaultAction()->text() != ZMText(key))
                continue;
            const QImage image = b->defaultAction()->icon().pixmap(QSize(16, 16), mode).toImage();
            qint64 r = 0, g = 0, bl = 0, n = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    if (const QColor c = image.pixelColor(x, y); c.alpha() > 200)
                        r += c.red(), g += c.green(), bl += c.blue(), ++n;
            return n ? QColor(int(r / n), int(g / n), int(bl / n)) : QColor();
        }
        return QColor();
    };
    for (const char *skin : {"Dark", "Default"}) {
        skins.SetCurrentSkin(QString::fromLatin1(skin));
        QApplication::processEvents();
        const QPalette palette = player.findChild<QToolBar *>()->palette();
        for (const char *key : {"ZMViewMMPlay", "ZMViewMMStop", "ZMViewMMNext", "ZMViewMMFullscreen"}) {
            const QColor shown = glyphColor(key, QIcon::Normal);
            ASSERT_TRUE(shown.isValid()) << key;
            EXPECT_LT(std::abs(shown.lightness() - palette.color(QPalette::Active, QPalette::ButtonText).lightness()), 40)
                << skin << " " << key << " " << shown.name().toStdString();
            EXPECT_LT(std::abs(glyphColor(key, QIcon::Disabled).lightness()
                               - palette.color(QPalette::Disabled, QPalette::ButtonText).lightness()),
                      40)
                << skin << " " << key << " greyed";
        }
    }
    skins.SetCurrentSkin(skinBefore);
}

// The play states the player announces on the bus (PropertiesChanged).
class TPlayStateListener : public QObject
{
    Q_OBJECT
public:
    explicit TPlayStateListener(QDBusConnection connection)
    {
        connection.connect(QString(), QStringLiteral("/org/mpris/MediaPlayer2"), QStringLiteral("org.freedesktop.DBus.Properties"),
                           QStringLiteral("PropertiesChanged"), this, SLOT(Heard(QDBusMessage)));
    }
    QStringList Heard() const { return FHeard; }

private slots:
    void Heard(const QDBusMessage &message)
    {
        const QList<QVariant> args = message.arguments();
        if (args.size() == 3 && args[0].toString() == QLatin1String("org.mpris.MediaPlayer2.Player"))
            FHeard << qdbus_cast<QVariantMap>(args[1]).value(QStringLiteral("PlaybackStatus")).toString();
    }

private:
    QStringList FHeard;
};

// Media keys pressed while another program is in front reach the player
// through the desktop's bus (the freedesktop media player interface), only
// while the media mode shows: a private bus stands for the session's.
TEST(ViewerMediaMode, TheDesktopsMediaKeysReachThePlayerThroughTheBus)
{
    if (!ZMTest::BusDaemonAvailable())
        GTEST_SKIP() << "needs dbus-daemon";
    ZMTest::TPrivateBus bus;
    ASSERT_FALSE(bus.Address().isEmpty());
    TMediaPlayerBus::UseConnection(bus.Connect(QStringLiteral("viewer")));
    QDBusConnection desktop = bus.Connect(QStringLiteral("desktop"));
    TPlayStateListener listener(desktop);
    const QString service = TMediaPlayerBus::ServiceName();
    const auto onBus = [&] { return desktop.interface()->isServiceRegistered(service).value(); };
    const auto call = [&](const QString &method) {
        QDBusMessage message = QDBusMessage::createMethodCall(service, QStringLiteral("/org/mpris/MediaPlayer2"),
                                                              QStringLiteral("org.mpris.MediaPlayer2.Player"), method);
        // Asynchronous: the player answers from this thread's event loop.
        const QDBusPendingCall pending = desktop.asyncCall(message);
        return WaitFor([&] { return pending.isFinished(); }, 4000) && !pending.isError();
    };
    const auto status = [&] {
        QDBusMessage get = QDBusMessage::createMethodCall(service, QStringLiteral("/org/mpris/MediaPlayer2"),
                                                          QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get << QStringLiteral("org.mpris.MediaPlayer2.Player") << QStringLiteral("PlaybackStatus");
        QDBusPendingCall pending = desktop.asyncCall(get);
        if (!WaitFor([&] { return pending.isFinished(); }, 4000) || pending.isError())
            return QString();
        return pending.reply().arguments().value(0).value<QDBusVariant>().variant().toString();
    };
    {
        TViewerRun run;
        TFrmViewer &frame = *run.Frame;
        const QString text = ZMTest::NewTempFolder() + "a.txt";
        ZMTest::WriteFile(text, "text");
        ASSERT_TRUE(frame.OpenPath(text));
        EXPECT_FALSE(onBus()) << "no player on the bus for a text";
        ASSERT_TRUE(frame.OpenPath(MediaFile(LongTone)));
        TfrmMMPlayer *player = frame.Media()->Player();
        ASSERT_TRUE(WaitFor([&] { return player->PlaybackState() == mmsPlaying; }));
        ASSERT_TRUE(onBus());
        EXPECT_EQ(status(), QStringLiteral("Playing"));
        const struct
        {
            const char *Method;
            TMMState Expected;
            const char *Status;
        } steps[] = {{"PlayPause", mmsPaused, "Paused"}, {"Play", mmsPlaying, "Playing"}, {"Pause", mmsPaused, "Paused"},
                     {"PlayPause", mmsPlaying, "Playing"}, {"Stop", mmsStopped, "Stopped"}};
        for (const auto &step : steps) {
            ASSERT_TRUE(call(QString::fromLatin1(step.Method))) << step.Method;
            EXPECT_TRUE(WaitFor([&] { return player->PlaybackState() == step.Expected; }, 4000)) << step.Method;
            EXPECT_EQ(status(), QString::fromLatin1(step.Status)) << step.Method;
            EXPECT_TRUE(WaitFor([&] { return listener.Heard().value(listener.Heard().size() - 1) == QLatin1String(step.Status); }, 4000))
                << step.Method << " is announced: " << listener.Heard().join(u',').toStdString();
        }
        // Back to a text: the player leaves the bus.
        ASSERT_TRUE(frame.OpenPath(text));
        EXPECT_TRUE(WaitFor([&] { return !onBus(); }, 4000));
    }
    TMediaPlayerBus::UseConnection(QDBusConnection(QString()));
}

// Repeat is one setting: the player's button shows it, it decides whether
// the list starts over after its last item, and it is written back.
TEST(ViewerMediaMode, RepeatDecidesWhetherTheListStartsOver)
{
    TViewerRun run("RepeatMultimediaPlaylist=0\nMMAudioVisualType=1\nMMAudioVisShowPresetName=1\n");
    TFrmViewer &frame = *run.Frame;
    const QString first = MediaFile(Clip), second = MediaFile(Tone);
    ASSERT_TRUE(frame.OpenFileList({first, second}, false));
    TfrmMMPlayer *player = frame.Media()->Player();
    EXPECT_FALSE(player->RepeatAction()->isChecked());
    EXPECT_EQ(player->AudioVisualType(), vtAlbumCover);
    EXPECT_TRUE(player->AudioVisShowPresetName());
    ASSERT_TRUE(WaitFor([&] { return frame.FilePlaying() == second; }, 10000));
    // The last item ends and nothing starts over.
    WaitFor([] { return false; }, 2500);
    EXPECT_EQ(frame.FilePlaying(), second);
    EXPECT_NE(player->PlaybackState(), mmsPlaying);
    // Repeat switched on in the player: the list goes round again.
    player->RepeatAction()->trigger();
    EXPECT_TRUE(frame.RepeatList());
    EXPECT_TRUE(frame.Settings().Bool("RepeatMultimediaPlaylist"));
    EXPECT_TRUE(frame.GoNext());
    EXPECT_EQ(frame.FilePlaying(), first);
    // Written back with the visualisation the player holds.
    const QString ini = ZMTest::NewTempFolder() + "out.ini";
    frame.SaveToIni(ini, "QuickView");
    const QByteArray saved = ZMTest::ReadFile(ini);
    EXPECT_TRUE(saved.contains("RepeatMultimediaPlaylist=1")) << saved.constData();
    EXPECT_TRUE(saved.contains("MMAudioVisualType=1")) << saved.constData();
    EXPECT_TRUE(saved.contains("MMAudioVisShowPresetName=1")) << saved.constData();
}

#include "test_frmMediaPlayer.moc"
