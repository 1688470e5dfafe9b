// The three real engines on tiny media, with sound and picture sent nowhere:
// opening, states, stream lists, end of media, seeking, the audio tap, and
// the refusal of a corrupt file with a reason.
#include "viewer/uDisplayRender.h"
#include "viewer/uMMWrapper.h"

#include "zmMediaFixtures.h"

#include <QWidget>

#include <gtest/gtest.h>

using namespace ZMMediaTest;

namespace {

struct TEngineRun
{
    QWidget Window;
    QWidget *Panel = new QWidget(&Window);
    TBaseMMWrapper *Engine = nullptr;
    int Opened = 0, Ended = 0, Errors = 0, AudioFound = 0, SubsFound = 0;

    explicit TEngineRun(int kind, TMedia media)
    {
        UseNullOutputs();
        Window.resize(320, 240);
        Panel->resize(320, 240);
        const QString file = MediaFile(media);
        if (file.isEmpty())
            return;
        Engine = TMMWrapperFactory::Instance().CreateMMWrapper(file, Panel, kind, [this](TBaseMMWrapper *e) {
            QObject::connect(e, &TBaseMMWrapper::OnMediaOpen, [this] { ++Opened; });
            QObject::connect(e, &TBaseMMWrapper::OnMediaEnded, [this] { ++Ended; });
            QObject::connect(e, &TBaseMMWrapper::OnMediaError, [this] { ++Errors; });
            QObject::connect(e, &TBaseMMWrapper::OnMediaMultiAudio, [this] { ++AudioFound; });
            QObject::connect(e, &TBaseMMWrapper::OnMediaSubsFound, [this] { ++SubsFound; });
        });
    }
    ~TEngineRun() { TMMWrapperFactory::Instance().FreeAll(); }
    bool WaitOpened() { return Engine && WaitFor([this] { return Opened > 0 || Errors > 0; }) && Opened > 0; }
};

class MediaEngine : public ::testing::TestWithParam<int>
{
};

} // namespace

class MediaEngineToEnd : public ::testing::TestWithParam<int>
{
};

TEST_P(MediaEngineToEnd, PlaysAClipToItsEndAndAgain)
{
    // Qt's FFmpeg back-end (6.4) gives a Matroska file no length of its own:
    // the engine reads it apart.
    TEngineRun run(GetParam(), Clip);
    ASSERT_NE(run.Engine, nullptr) << TMMWrapperFactory::Instance().LastError().toStdString();
    ASSERT_TRUE(run.WaitOpened()) << run.Engine->LastError().toStdString();
    EXPECT_EQ(run.Opened, 1);
    EXPECT_TRUE(WaitFor([&] { return run.Engine->HasVideo(); }, 2000));
    EXPECT_TRUE(WaitFor([&] { return run.Engine->MediaDurationMSec() > 0; }, 2000));
    EXPECT_NEAR(double(run.Engine->MediaDurationMSec()), 500.0, 120.0);
    // That back-end keeps a place asked for within the length it knows
    // itself: it went back to the start, so it offers no seeking here.
    if (GetParam() == mmselWMP9)
        EXPECT_FALSE(run.Engine->CanSeek());
    EXPECT_TRUE(WaitFor([&] { return run.Engine->PlayState() == mmsPlaying || run.Ended > 0; }, 3000));
    ASSERT_TRUE(WaitFor([&] { return run.Ended > 0; }, 8000));
    EXPECT_EQ(run.Ended, 1);
    EXPECT_EQ(run.Errors, 0);
    // Played again after its end, it starts over.
    run.Engine->Play();
    EXPECT_TRUE(WaitFor([&] { return run.Ended > 1; }, 8000)) << "a repeated song ends again";
}

TEST_P(MediaEngine, ShowsAPictureAndItsStreams)
{
    TEngineRun run(GetParam(), Multi);
    ASSERT_NE(run.Engine, nullptr) << TMMWrapperFactory::Instance().LastError().toStdString();
    ASSERT_TRUE(run.WaitOpened()) << run.Engine->LastError().toStdString();
    EXPECT_TRUE(WaitFor([&] { return run.Engine->HasVideo(); }, 3000));
    // Qt's FFmpeg back-end (6.4) crashes decoding a subtitle: that engine offers none.
    const bool offersSubtitles = GetParam() != mmselWMP9;
    ASSERT_TRUE(WaitFor([&] { return run.AudioFound > 0 && (run.SubsFound > 0 || !offersSubtitles); }, 5000))
        << "audio " << run.AudioFound << " subs " << run.SubsFound;
    EXPECT_EQ(run.Engine->AudioCount(), 2);
    QStringList names{run.Engine->AudioDescription(0), run.Engine->AudioDescription(1)};
    EXPECT_TRUE(names.join(u'|').contains(QStringLiteral("First")) && names.join(u'|').contains(QStringLiteral("Second")))
        << names.join(u'|').toStdString();
    EXPECT_TRUE(run.Engine->AudioDescription(2).isEmpty()) << "past the list there is no name";
    EXPECT_EQ(run.Engine->AudioID(5), 0);
    // The one track, after the entry that switches subtitles off.
    EXPECT_EQ(run.Engine->SubtitleCount() >= 2, offersSubtitles) << run.Engine->SubtitleCount();
    if (offersSubtitles)
        EXPECT_EQ(run.Engine->SubtitleID(0), -1);
    // Choosing the second audio stream makes it the current one (Qt's
    // FFmpeg back-end cannot switch without an audio output).
    if (GetParam() == mmselWMP9)
        return;
    const int second = run.Engine->AudioID(1);
    run.Engine->SetAudioCurrent(second);
    EXPECT_TRUE(WaitFor([&] { return run.Engine->AudioCurrent() == second; }, 3000));
}

TEST_P(MediaEngine, OpensASongWithoutPicture)
{
    TEngineRun run(GetParam(), Tone);
    ASSERT_NE(run.Engine, nullptr) << TMMWrapperFactory::Instance().LastError().toStdString();
    ASSERT_TRUE(run.WaitOpened());
    EXPECT_TRUE(WaitFor([&] { return run.Engine->MediaDurationMSec() > 0; }, 2000));
    EXPECT_NEAR(double(run.Engine->MediaDurationMSec()), 510.0, 120.0);
    EXPECT_FALSE(run.Engine->HasVideo());
    EXPECT_TRUE(WaitFor([&] { return run.AudioFound > 0 || GetParam() == mmselVLC; }, 2000));
}

TEST_P(MediaEngine, SeeksPausesAndStops)
{
    TEngineRun run(GetParam(), LongTone);
    ASSERT_NE(run.Engine, nullptr) << TMMWrapperFactory::Instance().LastError().toStdString();
    ASSERT_TRUE(run.WaitOpened());
    ASSERT_TRUE(WaitFor([&] { return run.Engine->CanSeek() && run.Engine->PlayState() == mmsPlaying; }, 4000));
    run.Engine->Pause();
    EXPECT_TRUE(WaitFor([&] { return run.Engine->PlayState() == mmsPaused; }, 3000));
    // Paused, only the seek moves it (played on, it would get there by itself).
    ASSERT_LT(run.Engine->MediaPositionMSec(), 1750);
    run.Engine->SetMediaPositionMSec(2000);
    // Qt's FFmpeg back-end lands on the key frame before (one every 200 ms here).
    EXPECT_TRUE(WaitFor([&] { return run.Engine->MediaPositionMSec() >= 1750; }, 3000)) << run.Engine->MediaPositionMSec();
    run.Engine->Play();
    EXPECT_TRUE(WaitFor([&] { return run.Engine->PlayState() == mmsPlaying; }, 3000));
    run.Engine->Stop();
    EXPECT_TRUE(WaitFor([&] { return run.Engine->PlayState() == mmsStopped; }, 3000));
    run.Engine->Close();
    EXPECT_EQ(run.Engine->MediaPositionMSec(), 0) << "a closed engine is at no position";
}

TEST_P(MediaEngine, RefusesACorruptFileWithAReason)
{
    TEngineRun run(GetParam(), Corrupt);
    // GStreamer's demuxer fails while the open waits for the first frame:
    // the open refuses the file then, also when the error came before the
    // pipeline's state change was committed.
    if (GetParam() == mmselDS)
        EXPECT_EQ(run.Engine, nullptr);
    if (run.Engine) // an engine that finds out only while playing reports it
        ASSERT_TRUE(WaitFor([&] { return run.Errors > 0; }, 8000));
    else
        EXPECT_FALSE(TMMWrapperFactory::Instance().LastError().isEmpty());
    // Qt's FFmpeg back-end calls the file loaded before it reads its boxes.
    if (GetParam() != mmselWMP9)
        EXPECT_EQ(run.Opened, 0);
}

// A picture alone in Ogg, whose demuxer knows no frame rate: Qt's FFmpeg
// back-end divided by it and ended the process; its engine now refuses the
// file with the reason, and the others play it.
TEST_P(MediaEngine, APictureWithoutFrameRateIsPlayedOrRefusedWithAReason)
{
    TEngineRun run(GetParam(), PictureOgg);
    if (GetParam() == mmselWMP9) {
        EXPECT_EQ(run.Engine, nullptr);
        EXPECT_TRUE(TMMWrapperFactory::Instance().LastError().contains(QStringLiteral("frame rate")))
            << TMMWrapperFactory::Instance().LastError().toStdString();
        return;
    }
    ASSERT_NE(run.Engine, nullptr) << TMMWrapperFactory::Instance().LastError().toStdString();
    ASSERT_TRUE(run.WaitOpened()) << run.Engine->LastError().toStdString();
    EXPECT_TRUE(WaitFor([&] { return run.Engine->HasVideo(); }, 3000));
}

INSTANTIATE_TEST_SUITE_P(Kinds, MediaEngine, ::testing::Values(int(mmselDS), int(mmselWMP9), int(mmselVLC)),
                         [](const auto &info) { return MMFrameworkName(info.param).toStdString(); });

INSTANTIATE_TEST_SUITE_P(Kinds, MediaEngineToEnd, ::testing::Values(int(mmselDS), int(mmselWMP9), int(mmselVLC)),
                         [](const auto &info) { return MMFrameworkName(info.param).toStdString(); });

TEST(MediaEngineTap, GStreamerHandsTheDecodedSoundToTheSpectrum)
{
    TEngineRun run(mmselDS, LongTone);
    ASSERT_NE(run.Engine, nullptr);
    TZMAudioTap *tap = run.Engine->FilterGraph();
    ASSERT_NE(tap, nullptr);
    QVector<float> left, right;
    int rate = 0;
    ASSERT_TRUE(WaitFor([&] { return tap->Latest(4096, left, right, &rate) && left.first() != 0.0f && left.last() != 0.0f; }, 5000));
    EXPECT_GT(rate, 0);
    const QVector<int> levels = SpectrumLevels(left, rate, 64);
    const int peak = int(std::max_element(levels.begin(), levels.end()) - levels.begin());
    EXPECT_EQ(peak, SpectrumBandOf(440.0, rate, 64));
    EXPECT_GT(levels[peak], 200) << "a loud tone is near the top";
}

// libvlc's tag reader leaves hooks in TagLib behind when its plug-ins are
// unloaded: a VLC engine made after the last one was freed must still read
// a file's tags.
TEST(MediaEngineVlc, OpensAgainAfterTheLastOneWasFreed)
{
    for (const TMedia media : {Tone, Corrupt, Tone, Corrupt}) {
        TEngineRun run(mmselVLC, media);
        if (run.Engine)
            WaitFor([&] { return run.Opened > 0 || run.Errors > 0; }, 5000);
        if (media == Tone)
            EXPECT_TRUE(run.Opened > 0) << "each new engine plays";
    }
}
