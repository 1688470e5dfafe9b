// The engine contract without real engines: the order setting, the factory's
// slots and kept errors, the fall-back through the order (rotated pictures
// first to VLC), full screen entered once and left cleanly, and the audio tap.
#include "viewer/frmFullScreen.h"
#include "viewer/frmMediaPlayer.h"
#include "viewer/uMMWrapper.h"

#include "zmMediaFixtures.h"

#include <QApplication>
#include <QScreen>
#include <QBoxLayout>
#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

using ZMMediaTest::ItemOf;

namespace {

// An engine whose open answers from a table per kind.
struct TFakeOutcome
{
    // The defaults describe a plain success, so a test lists just the kinds that are to fail.
    bool Opens = true;
    QString Error;
    bool Throws = false;
};
QHash<int, TFakeOutcome> FakeOutcomes;
QList<int> FakeOpened; // kinds in the order their open was called
// Counted up and down by the fake's constructor and destructor and not reset by TFakeEngines, so a
// test that leaves an engine alive shifts the count for the next one.
int FakeLiving = 0;

class TFakeMMWrapper : public TBaseMMWrapper
{
public:
    explicit TFakeMMWrapper(int kind) : FKind(kind) { ++FakeLiving; }
    ~TFakeMMWrapper() override { --FakeLiving; }
    int Kind() const override { return FKind; }
    bool OpenMedia(const QString &path, QWidget *dest) override
    {
        // The base runs before the kind is recorded: an open that the base leaves by an exception
        // does not show up in FakeOpened.
        TBaseMMWrapper::OpenMedia(path, dest);
        FakeOpened << FKind;
        // value() gives a default outcome for a kind without an entry, which means it opens. The
        // kind is already recorded here, so a throwing engine still counts as tried.
        const TFakeOutcome outcome = FakeOutcomes.value(FKind);
        if (outcome.Throws)
            throw std::runtime_error("engine blew up");
        FLastError = outcome.Error;
        FCurrentMediaPath = path;
        return outcome.Opens;
    }
    TMMState PlayState() const override { return FState; }
    qint64 MediaPositionMSec() const override { return 0; }
    void SetMediaPositionMSec(qint64) override {}
    void SetMediaVolume10(qint64 v) override { FMediaVolume10 = v; }
    quintptr VideoHandle() const override { return 0; }
    int AudioCurrent() override { return 0; }
    void SetAudioCurrent(int) override {}
    int SubtitleCurrent() override { return -1; }
    void SetSubtitleCurrent(int) override {}
    void Play() override { FState = mmsPlaying; }
    void Pause() override { FState = mmsPaused; }
    void Stop() override { FState = mmsStopped; }
    void Close() override { FState = mmsUninitialized; }
    void AdjustAspectRatio() override {}
    void VisualisationShowHide(bool) override {}

private:
    int FKind;
    // The fake reports playing from the start, without a call of Play.
    TMMState FState = mmsPlaying;
};

// Swaps the creators of all kinds for fakes while it lives. Declare it before the widgets and
// players of a test: it is then destroyed last, and they still find the fake creators and media
// facts while they go.
struct TFakeEngines
{
    TFakeEngines()
    {
        FakeOutcomes.clear();
        FakeOpened.clear();
        // The kind is captured by value because the factory keeps the creator after the loop
        // variable is gone.
        for (int kind = 0; kind <= MMHighestKind; ++kind)
            TMMWrapperFactory::Instance().SetCreator(kind, [kind] { return new TFakeMMWrapper(kind); });
    }
    ~TFakeEngines()
    {
        for (int kind = 0; kind <= MMHighestKind; ++kind)
            TMMWrapperFactory::Instance().SetCreator(kind, {});
        // A test may have put a lambda here that refers to its own local variables, so it must not
        // outlive the test.
        MediaFacts() = TZMMediaFacts();
    }
};

} // namespace

TEST(MediaEngineOrder, SettingIsTakenOnlyWhenEveryDigitNamesAnEngine)
{
    // The text is taken whole or not at all: "0a1" does not become {0, 1}. Kind 3 is already
    // unknown, an empty text gives no order rather than an empty one, and "1102" keeps its
    // repeated 1.
    const struct
    {
        const char *Text;
        std::optional<QList<int>> Order;
    } cases[] = {
        {"012", QList<int>{0, 1, 2}}, {"2", QList<int>{2}},      {"1102", QList<int>{1, 1, 0, 2}},
        {"0a1", std::nullopt},        {"013", std::nullopt},     {"", std::nullopt},
        {"-1", std::nullopt},         {"0 1", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ParseMMFrameworkOrder(QString::fromLatin1(c.Text)), c.Order) << c.Text;
}

TEST(MediaEngineFactory, KeepsOneEngineOfTheKindThatOpenedAndTheErrorOfOneThatFailed)
{
    TFakeEngines fakes;
    QWidget window;
    // The panel needs a parent, since an open into a widget without one is refused, as the orphan
    // below shows.
    QWidget *panel = new QWidget(&window);
    auto &factory = TMMWrapperFactory::Instance();
    int connected = 0;
    auto onCreated = [&](TBaseMMWrapper *) { ++connected; };

    TBaseMMWrapper *first = factory.CreateMMWrapper(QStringLiteral("/a.ogg"), panel, 0, onCreated);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(factory.CreateMMWrapper(QStringLiteral("/b.ogg"), panel, 0, onCreated), first) << "the engine is re-used";
    EXPECT_EQ(connected, 1) << "a kept engine is not connected twice";

    ASSERT_NE(factory.CreateMMWrapper(QStringLiteral("/b.ogg"), panel, 2, onCreated), nullptr);
    EXPECT_EQ(factory.Engine(0), nullptr) << "another kind opening frees the first";
    EXPECT_EQ(FakeLiving, 1);

    // The engine of kind 1 fails while that of kind 2 is in use. The factory may let go of the old
    // engine only after the new one has opened, or a failed switch would leave nothing.
    FakeOutcomes[1] = {false, QStringLiteral("no decoder for this"), false};
    EXPECT_EQ(factory.CreateMMWrapper(QStringLiteral("/c.xyz"), panel, 1, onCreated), nullptr);
    EXPECT_EQ(factory.LastError(), QStringLiteral("no decoder for this"));
    EXPECT_EQ(factory.Engine(1), nullptr);
    EXPECT_NE(factory.Engine(2), nullptr) << "a failure leaves the engine in use alone";

    // The exception must not leave the factory: it comes back as nullptr, with its what() text as
    // the error.
    FakeOutcomes[1] = {false, QString(), true};
    EXPECT_EQ(factory.CreateMMWrapper(QStringLiteral("/c.xyz"), panel, 1, onCreated), nullptr);
    EXPECT_EQ(factory.LastError(), QStringLiteral("engine blew up"));
    FakeOutcomes[1] = {false, QString(), false};
    EXPECT_EQ(factory.CreateMMWrapper(QStringLiteral("/c.xyz"), panel, 1, onCreated), nullptr);
    EXPECT_TRUE(factory.LastError().contains(QStringLiteral("FFmpeg"))) << "a silent failure still says which engine";

    EXPECT_EQ(factory.CreateMMWrapper(QStringLiteral("/a.ogg"), panel, 7, onCreated), nullptr) << "no such kind";

    QWidget orphan;
    EXPECT_EQ(factory.CreateMMWrapper(QStringLiteral("/a.ogg"), &orphan, 0, onCreated), nullptr);
    EXPECT_EQ(factory.LastError(), QStringLiteral("TBaseMMWrapper.OpenMedia: DestControl.Parent cannot be \"nil\""));
    EXPECT_EQ(factory.CreateMMWrapper(QStringLiteral("/a.ogg"), nullptr, 0, onCreated), nullptr);
    EXPECT_EQ(factory.LastError(), QStringLiteral("TBaseMMWrapper.OpenMedia: DestControl cannot be \"nil\""));
    // Frees the engine of kind 2, still kept after all the failures, while the panel it was opened
    // on exists.
    factory.FreeAll();
    EXPECT_EQ(FakeLiving, 0);
}

TEST(MediaEngineOrder, PlayerFallsThroughTheOrderAndNamesEveryFailure)
{
    const QString file = ZMMediaTest::MediaFile(ZMMediaTest::Tone);
    ASSERT_FALSE(file.isEmpty());
    // Used is a place in the order, not a kind: with "2" the engine of kind 2 opens at place 0,
    // and with "1102" and kind 1 failing both 1s are tried before kind 0 opens at place 2. For a
    // rotated picture VLC stands in the first place, so after its failure kind 1 follows at place
    // 1 and kind 0 is not tried.
    const struct
    {
        const char *Order;
        QList<int> Failing;
        bool Rotated;
        QList<int> Tried;
        int Used; // -1: none opened
    } cases[] = {
        {"012", {}, false, {0}, 0},
        {"012", {0}, false, {0, 1}, 1},
        {"012", {0, 1}, false, {0, 1, 2}, 2},
        {"2", {}, false, {2}, 0},
        {"1102", {1}, false, {1, 1, 0}, 2},
        {"012", {0, 1, 2}, false, {0, 1, 2}, -1},
        // A turned picture goes to VLC first; when VLC fails, the order's second entry is next.
        {"012", {}, true, {2}, 0},
        {"012", {2}, true, {2, 1}, 1},
    };
    for (const auto &c : cases) {
        // Made anew for each case, which empties the outcomes and the list of opened kinds left by
        // the one before.
        TFakeEngines fakes;
        for (int kind : c.Failing)
            FakeOutcomes[kind] = {false, QStringLiteral("kind %1 refuses").arg(kind), false};
        MediaFacts().IsRotatedVideo = [&](const QString &) { return c.Rotated; };
        TfrmMMPlayer player;
        int used = 0;
        // The order can be dereferenced unchecked because each text in the table parses. used says
        // something only when the open succeeded.
        const bool opened = player.OpenWithOrder(ItemOf(file), *ParseMMFrameworkOrder(QString::fromLatin1(c.Order)), used);
        EXPECT_EQ(FakeOpened, c.Tried) << c.Order << " rotated " << c.Rotated;
        EXPECT_EQ(opened, c.Used >= 0) << c.Order;
        if (opened) {
            EXPECT_EQ(used, c.Used) << c.Order;
            // Failures of earlier kinds are dropped once a later one opens; only when none does
            // are they all reported.
            EXPECT_TRUE(player.LastError.isEmpty());
        } else {
            for (int kind : c.Failing)
                EXPECT_TRUE(player.LastError.contains(QStringLiteral("kind %1 refuses").arg(kind))) << player.LastError.toStdString();
        }
    }
}

TEST(MediaFullScreen, EntersOnceLeavesOnceAndPutsTheControlsBack)
{
    TFakeEngines fakes;
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    QWidget *video = new QWidget;
    QWidget *panel = new QWidget;
    panel->setFixedHeight(40);
    // Adding the widgets to the layout makes the window their parent, which the open below needs
    // of its target.
    layout->addWidget(video, 1);
    layout->addWidget(panel);
    window.resize(400, 300);
    window.show();
    TBaseMMWrapper *engine = TMMWrapperFactory::Instance().CreateMMWrapper(QStringLiteral("/a.ogg"), video, 0, {});
    ASSERT_NE(engine, nullptr);
    engine->PanelControl = panel;
    int changes = 0;
    QObject::connect(engine, &TBaseMMWrapper::OnMediaChangedFullscreenStatus, [&] { ++changes; });

    engine->SetFullScreen(false);
    EXPECT_EQ(changes, 0) << "leaving outside full screen does nothing";
    engine->SetFullScreen(true);
    // Kept from before the second call, so that a form replaced by that call would be noticed.
    TFullScreenForm *form = engine->FullScreenForm();
    engine->SetFullScreen(true);
    EXPECT_EQ(engine->FullScreenForm(), form) << "entering twice enters once";
    EXPECT_EQ(changes, 1);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(video->window(), form);
    EXPECT_EQ(panel->parentWidget(), video);
    // The panel is half as wide as the form, centred at its bottom edge. On a 1920 by 1080 screen
    // that is x 480, y 1040, width 960, height 40.
    EXPECT_EQ(panel->geometry(), QRect(form->width() / 4, form->height() - 40, form->width() / 2, 40));
    EXPECT_EQ(form->geometry(), window.screen()->geometry());
    EXPECT_EQ(QApplication::activeModalWidget(), form) << "the program's other windows wait while it shows";

    // Any key closes the form; the controls come back without a nested loop.
    QTest::keyClick(form, Qt::Key_Space);
    ASSERT_TRUE(ZMMediaTest::WaitFor([&] { return !engine->FullScreen(); }, 2000));
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(video->parentWidget(), &window);
    EXPECT_EQ(panel->parentWidget(), &window);
    // Moving a widget to another parent takes it out of its layout, so the right parent alone does
    // not prove that it is back in its old place.
    EXPECT_EQ(layout->indexOf(video), 0);
    EXPECT_EQ(layout->indexOf(panel), 1);
    EXPECT_TRUE(ZMMediaTest::WaitFor([] { return QApplication::activeModalWidget() == nullptr; }, 2000));
    // The engine goes while the video widget and the counter its signal writes to still exist.
    TMMWrapperFactory::Instance().FreeAll();
}

TEST(MediaFullScreen, CursorAndPanelHideAfterStillnessAndReturnOnRealMovement)
{
    // Both settings run side by side: the one that hides shows when the stillness has
    // lasted, and the one that does not is looked at after the same time.
    struct TCase
    {
        bool Hide;
        TFullScreenForm Form;
        QWidget *Panel = nullptr;
    };
    // The forms cannot be copied, so the array is made first and its members are set afterwards;
    // Hide has no value until then.
    TCase cases[2];
    cases[0].Hide = true;
    cases[1].Hide = false;
    QElapsedTimer still;
    // Started before either form, so the time measured is no shorter than the stillness of the
    // first. The check allows a tenth less for a timer that fires slightly early.
    still.start();
    for (TCase &c : cases) {
        c.Panel = new QWidget(&c.Form);
        c.Form.ControlPanel = c.Panel;
        c.Form.HideMouseCursor = c.Hide;
        c.Form.Start();
        c.Form.show();
        c.Panel->show();
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return cases[0].Form.ControlsHidden(); }, TFullScreenForm::HideAfterMs + 5000));
    EXPECT_GE(still.elapsed(), TFullScreenForm::HideAfterMs * 9 / 10) << "hidden only after the stillness";
    // The second form was started after the first; the extra wait lets its time run out too, so
    // that its controls still showing means something.
    QTest::qWait(300);
    for (TCase &c : cases) {
        const bool hide = c.Hide;
        TFullScreenForm &form = c.Form;
        EXPECT_EQ(form.ControlsHidden(), hide);
        EXPECT_EQ(c.Panel->isVisible(), !hide);
        // The same place again is no movement.
        form.MouseMovedTo(QCursor::pos());
        EXPECT_EQ(form.ControlsHidden(), hide);
        form.MouseMovedTo(QCursor::pos() + QPoint(3, 3));
        EXPECT_FALSE(form.ControlsHidden());
        EXPECT_TRUE(c.Panel->isVisible());
    }
}

TEST(MediaAudioTap, KeepsTheLastFramesPerChannel)
{
    TZMAudioTap tap;
    QVector<float> l, r;
    EXPECT_FALSE(tap.Latest(4, l, r)) << "nothing played yet";
    // Samples are interleaved, left before right: three frames of two channels. The last two
    // frames are therefore 0.2, -0.2 and 0.3, -0.3, which Latest parts into one list per channel.
    const float stereo[] = {0.1f, -0.1f, 0.2f, -0.2f, 0.3f, -0.3f};
    tap.Push(stereo, 3, 2, 48000);
    int rate = 0, channels = 0;
    ASSERT_TRUE(tap.Latest(2, l, r, &rate, &channels));
    EXPECT_EQ(l, (QVector<float>{0.2f, 0.3f}));
    EXPECT_EQ(r, (QVector<float>{-0.2f, -0.3f}));
    EXPECT_EQ(rate, 48000);
    EXPECT_EQ(channels, 2);
    int ch = 0;
    // All six samples are still there: reading with Latest does not use them up, while TakeNew
    // does.
    EXPECT_EQ(tap.TakeNew(&ch, &rate).size(), 6);
    EXPECT_TRUE(tap.TakeNew(&ch, &rate).isEmpty()) << "each frame is handed out once";

    // A mono stream gives its samples as both channels; a wrap keeps the newest.
    QVector<float> mono(TZMAudioTap::Capacity + 5);
    // Each sample holds its own index, so the values read back tell which frames were kept. Five
    // more than Capacity forces the wrap, and the last three must be the highest indices.
    for (int i = 0; i < mono.size(); ++i)
        mono[i] = float(i);
    tap.Push(mono.constData(), int(mono.size()), 1, 44100);
    ASSERT_TRUE(tap.Latest(3, l, r, nullptr, &channels));
    EXPECT_EQ(channels, 1);
    EXPECT_EQ(l, (QVector<float>{float(mono.size() - 3), float(mono.size() - 2), float(mono.size() - 1)}));
    EXPECT_EQ(l, r);
}
