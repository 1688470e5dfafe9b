/*
 * Plays one media item at a time through an engine held in FMMWrapper and ties its picture, cover,
 * visualiser and oscilloscope to a bar of controls. Open gets an engine from the factory, then the
 * engine's signals lead on: EngineOpened enables the controls and starts the position timer,
 * EngineEnded repeats the item or reports its end, EngineError passes the failure on. Two timers
 * feed the display: TimerTick reads time, duration and state, and RenderScope carries samples from
 * the audio tap to the visualiser and the scope. UpdateVisualisation chooses what covers the video
 * panel. Close resets the display but keeps the engine pointer, which is null until an engine has
 * been made.
 */
#include "viewer/frmMediaPlayer.h"

#include "viewer/uDisplayRender.h"
#include "viewer/uVisualiserHost.h"

#include "UtilsUI/uElidedLabel.h"
#include "lang/uLang.h"
#include "platform/uOSServices.h"
#include "platform/uPathBytes.h"
#include "platform/uPosixFiles.h"

#include <QActionGroup>
#include <QBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QSlider>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>

// Whole seconds are split into fields of at least two digits: 3723999 ms is 3723 s, which gives
// 01:02:03. Hours are not wrapped, so a hundred hours show as 100:00:00.
QString FormatMediaTime(qint64 ms)
{
    // A negative position counts as zero, and the part below a second is cut off, not rounded.
    const qint64 seconds = qMax<qint64>(0, ms) / 1000;
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg((seconds / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// Fills the %s marks of a language text from left to right. Surplus arguments are dropped, and
// marks without an argument stay in the text.
QString MMText(const char *key, const QStringList &args)
{
    QString text = ZMText(key);
    // The pattern is the four typed characters backslash, r, backslash, n as they stand in the
    // text, not a real line break.
    text.replace(QLatin1String("\\r\\n"), QLatin1String("\n"));
    qsizetype from = 0;
    for (const QString &arg : args) {
        const qsizetype at = text.indexOf(QLatin1String("%s"), from);
        if (at < 0)
            break;
        text.replace(at, 2, arg);
        // The search goes on behind the inserted text, so a %s inside an argument is not filled in
        // turn: "%s of %s" with the arguments "%s" and "b" gives "%s of b".
        from = at + arg.size();
    }
    return text;
}

namespace {
// A style glyph in the palette's button-text colour (greyed when disabled):
// the style draws its media glyphs dark, which a dark skin would hide.
QIcon GlyphIcon(QStyle::StandardPixmap glyph, const QStyle *style, const QPalette &palette)
{
    const QIcon source = style->standardIcon(glyph);
    QIcon icon;
    // The glyph is rendered at three sizes, and a size for which the style has no picture is left
    // out of the icon.
    for (const int side : {16, 24, 32}) {
        const QPixmap shape = source.pixmap(QSize(side, side));
        if (shape.isNull())
            continue;
        for (const auto &[mode, group] : {std::pair{QIcon::Normal, QPalette::Active}, std::pair{QIcon::Disabled, QPalette::Disabled}}) {
            QPixmap tinted(shape.size());
            // The ratio is copied so that the tinted pixmap has the same logical size as the glyph
            // on a scaled screen.
            tinted.setDevicePixelRatio(shape.devicePixelRatio());
            tinted.fill(Qt::transparent);
            QPainter painter(&tinted);
            painter.drawPixmap(0, 0, shape);
            // SourceIn keeps the alpha of what is already painted and takes the colour from the
            // fill, so the glyph's shape and soft edges survive in the new colour.
            painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
            painter.fillRect(tinted.rect(), palette.color(group, QPalette::ButtonText));
            // Painting has to end before the pixmap is handed to the icon.
            painter.end();
            icon.addPixmap(tinted, mode);
        }
    }
    return icon;
}

// A press on the seek bar's groove takes the bar to that place (and goes on
// as a drag), not a page toward it.
class TSeekBarStyle : public QProxyStyle
{
public:
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        // The hint's value is a set of mouse buttons; the other hints go on to the proxied style,
        // so the slider looks as it did before.
        if (hint == SH_Slider_AbsoluteSetButtons)
            return Qt::LeftButton;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// A click on a label (the cover picture, the scope).
class TClickFilter : public QObject
{
public:
    TClickFilter(QObject *parent, std::function<void()> onClick) : QObject(parent), FOnClick(std::move(onClick)) {}

protected:
    // A press and its release on the same widget: a release alone (the end
    // of a click that began elsewhere) is no click.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A quick second click arrives as a double click: it is a press too.
        const bool press = event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick;
        // The event type is tested before the cast: only a mouse event may be read as QMouseEvent.
        const bool left = (press || event->type() == QEvent::MouseButtonRelease)
                          && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton;
        if (left && press) {
            FPressed = true;
            return true;
        }
        if (left && FPressed) {
            // The mark is cleared before the handler runs, so one press gives one call, even if
            // the handler causes further events.
            FPressed = false;
            FOnClick();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> FOnClick;
    bool FPressed = false;
};

// The filter is a child of the widget, so it lives exactly as long as the widget needs it and
// nobody has to delete it.
void OnClick(QWidget *w, std::function<void()> handler) { w->installEventFilter(new TClickFilter(w, std::move(handler))); }

// Cuts white space and control characters from both ends and leaves those inside alone. A name
// made of nothing else comes back empty, which FillStreamMenu answers with a numbered caption.
QString TrimmedName(const QString &name)
{
    qsizetype b = 0, e = name.size();
    while (b < e && (name.at(b).isSpace() || name.at(b).category() == QChar::Other_Control))
        ++b;
    // The end never moves below the start found above, so the length passed to mid cannot become
    // negative.
    while (e > b && (name.at(e - 1).isSpace() || name.at(e - 1).category() == QChar::Other_Control))
        --e;
    return name.mid(b, e - b);
}
} // namespace

// The order matters: Close touches the widgets that BuildUi makes and clears the renderer, so both
// must exist before it puts the player into its empty state.
TfrmMMPlayer::TfrmMMPlayer(QWidget *parent) : QWidget(parent)
{
    BuildUi();
    FRenderer = new TDisplayRender;
    FTimerMM.setInterval(TimerIntervalMs);
    connect(&FTimerMM, &QTimer::timeout, this, &TfrmMMPlayer::TimerTick);
    FScopeTimer.setInterval(ScopeIntervalMs);
    connect(&FScopeTimer, &QTimer::timeout, this, &TfrmMMPlayer::RenderScope);
    Close(false);
}

// Close still needs the engine and the renderer, so it runs first.
TfrmMMPlayer::~TfrmMMPlayer()
{
    Close(true);
    if (FMMWrapper) {
        const int kind = FMMWrapper->Kind();
        // The kind is read first and the pointer cleared before the engine is freed, so a late
        // signal from that engine no longer matches FMMWrapper in ConnectEngine's handlers.
        FMMWrapper = nullptr;
        TMMWrapperFactory::Instance().FreeEngine(kind);
    }
    delete FRenderer;
}

// Builds the video panel above the control area. Lambdas connected here use members that are
// created further down, which is fine as long as they run after this method; direct calls such as
// UpdatePresetItems need their widgets made already.
void TfrmMMPlayer::BuildUi()
{
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    FPnlVideoOut = new QWidget(this);
    FPnlVideoOut->setObjectName(QStringLiteral("PnlVideoOut"));
    FPnlVideoOut->setCursor(Qt::PointingHandCursor);
    FPnlVideoOut->setAutoFillBackground(true);
    QPalette black = FPnlVideoOut->palette();
    black.setColor(QPalette::Window, Qt::black);
    FPnlVideoOut->setPalette(black);
    FPnlVideoOut->setContextMenuPolicy(Qt::CustomContextMenu);
    FPnlVideoOut->setMouseTracking(true);
    FImgAlbumCoverVis = new QLabel(FPnlVideoOut);
    FImgAlbumCoverVis->setAlignment(Qt::AlignCenter);
    FImgAlbumCoverVis->hide();
    OnClick(FPnlVideoOut, [this] { TogglePause(); });
    OnClick(FImgAlbumCoverVis, [this] { TogglePause(); });
    FVisualiser = new TZMVisualiserHost(FPnlVideoOut);
    FVisualiser->hide();
    connect(FVisualiser, &TZMVisualiserHost::OnVisualiserClicked, this, &TfrmMMPlayer::TogglePause);
    // A visualiser that cannot draw leaves the album picture in its place.
    connect(FVisualiser, &TZMVisualiserHost::OnVisualiserFailed, this, [this] { SetAudioVisualType(vtAlbumCover); });
    root->addWidget(FPnlVideoOut, 1);
    // This filter joins the click filter on the same panel. Qt asks the one installed last first,
    // and eventFilter lets events through, so clicks still reach the other one.
    FPnlVideoOut->installEventFilter(this);

    FPnlControls = new QWidget(this);
    FPnlControls->setObjectName(QStringLiteral("pnlControls"));
    FPnlControls->setAutoFillBackground(true);
    auto *controls = new QVBoxLayout(FPnlControls);
    controls->setContentsMargins(4, 2, 4, 2);
    auto *upper = new QHBoxLayout;
    auto *tags = new QVBoxLayout;
    FLblTrackArtistTitle = new TZMElidedLabel(FPnlControls);
    // "Segoe UI" is rarely installed here: the font matcher's nearest sans
    // face stands in for it.
    QFont bold = FLblTrackArtistTitle->font();
    bold.setFamilies({QStringLiteral("Segoe UI")});
    bold.setStyleHint(QFont::SansSerif);
    bold.setBold(true);
    bold.setPixelSize(16);
    FLblTrackArtistTitle->setFont(bold);
    FLblTrackArtistTitle->setAlignment(Qt::AlignCenter);
    FSeekBar = new QSlider(Qt::Horizontal, FPnlControls);
    FSeekBar->setAccessibleName(ZMText("ZMViewMMSeek"));
    // A placeholder range: EngineOpened and TimerTick set the maximum to the duration counted in
    // timer intervals.
    FSeekBar->setRange(0, 100);
    FSeekBar->setPageStep(10);
    // setStyle does not take ownership of a style, so the slider is made its parent.
    auto *seekStyle = new TSeekBarStyle;
    seekStyle->setParent(FSeekBar);
    FSeekBar->setStyle(seekStyle);
    FLblTrackAlbum = new TZMElidedLabel(FPnlControls);
    FLblTrackAlbum->setAlignment(Qt::AlignCenter);
    FLblTrackTime = new TZMElidedLabel(FPnlControls);
    FLblTrackTime->setAlignment(Qt::AlignCenter);
    for (QWidget *w : {static_cast<QWidget *>(FLblTrackArtistTitle), static_cast<QWidget *>(FSeekBar),
                       static_cast<QWidget *>(FLblTrackAlbum), static_cast<QWidget *>(FLblTrackTime)})
        tags->addWidget(w);
    // The song's picture, square at the left of its texts.
    FPnlTags = new QWidget(FPnlControls);
    FPnlTags->setObjectName(QStringLiteral("pnlTags"));
    // Its width is set from the frame's on every resize, never from its texts.
    FPnlTags->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto *tagsPanel = new QHBoxLayout(FPnlTags);
    tagsPanel->setContentsMargins(32, 0, 0, 0);
    FImgAlbumCover = new QLabel(FPnlTags);
    FImgAlbumCover->setAlignment(Qt::AlignCenter);
    FImgAlbumCover->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    FImgAlbumCover->installEventFilter(this);
    tagsPanel->addWidget(FImgAlbumCover);
    tagsPanel->addLayout(tags, 1);
    upper->addWidget(FPnlTags, 1);
    upper->addStretch(0);
    FPnlOscillo = new QWidget(FPnlControls);
    auto *oscillo = new QVBoxLayout(FPnlOscillo);
    oscillo->setContentsMargins(0, 0, 0, 0);
    FImgOscilloscope = new QLabel(FPnlOscillo);
    FImgOscilloscope->setFixedSize(110, 70);
    FImgOscilloscope->setCursor(Qt::PointingHandCursor);
    oscillo->addWidget(FImgOscilloscope);
    FPnlOscillo->hide();
    // Steps to the next drawing mode; past the last one SetOscilloRenderMode goes back to 0.
    OnClick(FImgOscilloscope, [this] { SetOscilloRenderMode(FoscilloRM + 1); });
    upper->addWidget(FPnlOscillo);
    controls->addLayout(upper);

    FTbCtrls = new QToolBar(FPnlControls);
    FTbCtrls->setIconSize(QSize(16, 16));
    QStyle *st = style();
    // The empty icons are filled in by UpdateGlyphs from the list in FGlyphs further down.
    FActPlay = FTbCtrls->addAction(QIcon(), ZMText("ZMViewMMPlay"), this, &TfrmMMPlayer::Play);
    FActPause = FTbCtrls->addAction(QIcon(), ZMText("ZMViewMMPause"), this, &TfrmMMPlayer::Pause);
    FActStop = FTbCtrls->addAction(QIcon(), ZMText("ZMViewMMStop"), this, [this] { Stop(true); });
    // In full screen the item is stopped first, which also returns to the normal window, before
    // another file is asked for. The lambda is copied into both actions because the local one ends
    // with this method.
    auto stepTo = [this](bool next) {
        if (PlayingFullScreen())
            Stop(false);
        emit next ? MMNeedNextFile() : MMNeedPrevFile();
    };
    FActPrev = FTbCtrls->addAction(QIcon(), ZMText("ZMViewMMPrevious"), this,
                                   [stepTo] { stepTo(false); });
    FActNext = FTbCtrls->addAction(QIcon(), ZMText("ZMViewMMNext"), this,
                                   [stepTo] { stepTo(true); });
    FActRepeat = FTbCtrls->addAction(st->standardIcon(QStyle::SP_BrowserReload), ZMText("ZMViewMMRepeat"));
    FActRepeat->setCheckable(true);
    // triggered comes from the user's click and not from setChecked, so Open and SetRepeatList can
    // set the mark without reporting a changed setting.
    connect(FActRepeat, &QAction::triggered, this, [this](bool on) {
        RepeatList = on;
        emit SettingsChangedByUser();
    });
    FTbCtrls->addSeparator();
    FActFullscreen = FTbCtrls->addAction(QIcon(), ZMText("ZMViewMMFullscreen"),
                                         this, [this] { PlayingFullScreen() ? PlayNormalScreen() : PlayFullScreen(); });
    FTbCtrls->addSeparator();
    FMenuAudio = new QMenu(ZMText("ZMViewMMAudio"), this);
    FMenuSubtitles = new QMenu(ZMText("ZMViewMMSubtitles"), this);
    FActAudio = FTbCtrls->addAction(ZMText("ZMViewMMAudio"));
    FActAudio->setMenu(FMenuAudio);
    FActSubtitles = FTbCtrls->addAction(ZMText("ZMViewMMSubtitles"));
    FActSubtitles->setMenu(FMenuSubtitles);
    // The marks are set at the moment the menu opens, from the engine's current track, by
    // comparing it with the id that FillStreamMenu stored as the item's data.
    for (QMenu *m : {FMenuAudio, FMenuSubtitles})
        connect(m, &QMenu::aboutToShow, this, [this, m] {
            if (!FMMWrapper)
                return;
            const int current = m == FMenuAudio ? FMMWrapper->AudioCurrent() : FMMWrapper->SubtitleCurrent();
            for (QAction *a : m->actions())
                a->setChecked(a->data().toInt() == current);
        });
    FTbCtrls->addSeparator();
    FMenuVisualization = new QMenu(ZMText("ZMViewMMVisualization"), this);
    auto *visGroup = new QActionGroup(this);
    auto visItem = [&](const char *key, TVisualType type) {
        QAction *a = FMenuVisualization->addAction(ZMText(key), this, [this, type] {
            SetAudioVisualType(type);
            emit SettingsChangedByUser();
        });
        a->setCheckable(true);
        visGroup->addAction(a);
        return a;
    };
    FActVisNone = visItem("ZMViewMMNoVisualisation", vtNone);
    FActVisAlbum = visItem("ZMViewMMAlbumPicture", vtAlbumCover);
    FActVisRandom = visItem("ZMViewMMAudioVisRandom", vtAudioVisualizer);
    FActVisRandom->setChecked(true);
    FMenuVisualization->addSeparator();
    // The title item must stay last: FPresetActions.last() is made checkable below, and
    // SetAudioVisShowPresetName sets its mark.
    const std::pair<const char *, void (TZMVisualiserHost::*)()> presets[] = {
        {"ZMViewMMPresetSoftCut", &TZMVisualiserHost::PresetNextSoftCut},
        {"ZMViewMMPresetHardCut", &TZMVisualiserHost::PresetNextHardCut},
        {"ZMViewMMPresetPrevious", &TZMVisualiserHost::PresetPrevious},
        {"ZMViewMMPresetTitle", &TZMVisualiserHost::PresetShowHideTitle},
    };
    for (const auto &[key, command] : presets)
        FPresetActions << FMenuVisualization->addAction(ZMText(key), this, [this, command = command] {
            // The title is a lasting choice, so it is stored even while no visualiser runs. The
            // other commands act on a running picture and are dropped while the visualiser is
            // hidden.
            if (command == &TZMVisualiserHost::PresetShowHideTitle) {
                SetAudioVisShowPresetName(!FAudioVisShowPresetName);
                emit SettingsChangedByUser();
            } else if (!FVisualiser->isHidden())
                (FVisualiser->*command)();
        });
    FPresetActions.last()->setCheckable(true);
    UpdatePresetItems();
    FActVisualization = FTbCtrls->addAction(ZMText("ZMViewMMVisualization"));
    FActVisualization->setMenu(FMenuVisualization);
    FMenuFrameworks = new QMenu(ZMText("ZMViewMMFrameworks"), this);
    auto *engineGroup = new QActionGroup(this);
    for (int kind = 0; kind <= MMHighestKind; ++kind) {
        QAction *a = FMenuFrameworks->addAction(MMFrameworkName(kind), this, [this, kind] { SwitchFramework(kind); });
        a->setCheckable(true);
        a->setData(kind);
        engineGroup->addAction(a);
    }
    connect(FMenuFrameworks, &QMenu::aboutToShow, this, [this] {
        for (QAction *a : FMenuFrameworks->actions())
            a->setChecked(a->data().toInt() == MMFramework);
    });
    FActFrameworks = FTbCtrls->addAction(ZMText("ZMViewMMFrameworks"));
    FActFrameworks->setMenu(FMenuFrameworks);
    FTbCtrls->addSeparator();
    FActVolMin = FTbCtrls->addAction(QIcon(), ZMText("ZMViewMMVolumeMin"), this,
                                     [this] { FVolumeBar->setValue(FVolumeBar->minimum()); });
    // The slider's range of 0 to 10 is the scale that SetMediaVolume10 is given. The two volume
    // buttons only move the slider, so their change reaches the engine through valueChanged too.
    FVolumeBar = new QSlider(Qt::Horizontal, FTbCtrls);
    FVolumeBar->setAccessibleName(ZMText("ZMViewMMVolume"));
    FVolumeBar->setRange(0, 10);
    FVolumeBar->setValue(5);
    FVolumeBar->setMaximumWidth(100);
    FTbCtrls->addWidget(FVolumeBar);
    FActVolMax = FTbCtrls->addAction(QIcon(), ZMText("ZMViewMMVolumeMax"), this,
                                     [this] { FVolumeBar->setValue(FVolumeBar->maximum()); });
    // The list stores the action pointers, so it must be filled after the last of these actions
    // has been created.
    FGlyphs = {{FActPlay, QStyle::SP_MediaPlay},          {FActPause, QStyle::SP_MediaPause},
               {FActStop, QStyle::SP_MediaStop},          {FActPrev, QStyle::SP_MediaSkipBackward},
               {FActNext, QStyle::SP_MediaSkipForward},   {FActFullscreen, QStyle::SP_TitleBarMaxButton},
               {FActVolMin, QStyle::SP_MediaVolumeMuted}, {FActVolMax, QStyle::SP_MediaVolume}};
    UpdateGlyphs();
    FTbCtrls->installEventFilter(this);
    // A menu item of the bar opens its menu at a click.
    for (QAction *a : {FActAudio, FActSubtitles, FActVisualization, FActFrameworks})
        if (auto *button = qobject_cast<QToolButton *>(FTbCtrls->widgetForAction(a)))
            button->setPopupMode(QToolButton::InstantPopup);
    controls->addWidget(FTbCtrls);
    root->addWidget(FPnlControls);

    connect(FVolumeBar, &QSlider::valueChanged, this, [this](int v) {
        if (FMMWrapper)
            FMMWrapper->SetMediaVolume10(v);
    });
    connect(FSeekBar, &QSlider::valueChanged, this, [this](int v) {
        // The flag tells the player's own moves of the bar from the user's. Without it each timer
        // tick would seek the engine to the place it had just reported.
        if (!FPosUpdatedByTimer && FMMWrapper) {
            // One step of the bar is one timer interval: if the interval were 500 ms, value 20
            // would seek to 10000 ms. The cast widens the value before the product, which could
            // overflow an int in long media.
            FMMWrapper->SetMediaPositionMSec(qint64(v) * TimerIntervalMs);
            // Paused, no tick follows: the time tells the place chosen now.
            if (!FTimerMM.isActive())
                ShowTime(qint64(v) * TimerIntervalMs);
        }
    });
    // The timer rests while the handle is held, as a tick would pull it back to the playing
    // position. On release it starts again only if the engine is playing; a paused item stays
    // without ticks.
    connect(FSeekBar, &QSlider::sliderPressed, &FTimerMM, &QTimer::stop);
    connect(FSeekBar, &QSlider::sliderReleased, this, [this] {
        if (FMMWrapper && FMMWrapper->PlayState() == mmsPlaying)
            FTimerMM.start();
    });

    // The context menu holds the same actions as the bar, so enabling, hiding or renaming one
    // there shows here as well.
    FPopupMMedia = new QMenu(this);
    FPopupMMedia->addAction(FActPlay);
    FPopupMMedia->addAction(FActPause);
    FPopupMMedia->addAction(FActStop);
    FPopupMMedia->addAction(FActNext);
    FPopupMMedia->addAction(FActPrev);
    FPopupMMedia->addSeparator();
    FPopupMMedia->addAction(FActFullscreen);
    FPopupMMedia->addSeparator();
    FPopupMMedia->addMenu(FMenuAudio);
    FPopupMMedia->addMenu(FMenuSubtitles);
    connect(FPnlVideoOut, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { FPopupMMedia->popup(FPnlVideoOut->mapToGlobal(at)); });
}

// True means that an engine was made for the item, not that it plays yet: the transport buttons
// and the seek bar stay off until EngineOpened. The item before it is closed even when the new one
// is refused.
bool TfrmMMPlayer::Open(const TZMPlayListItem &item)
{
    LastError.clear();
    Close(false);
    // A protocol item is not looked up on disk; any other must be a regular file. This refusal
    // leaves LastError empty, because it was cleared above.
    if (item.FilePath.isEmpty() || !(item.IsMMProtocol || ZMPosix::IsRegularFile(item.FilePath)))
        return false;
    FCurrentPLItem = item;
    ShowTags();
    for (QAction *a : {FActFullscreen, FActPlay, FActPause, FActStop, FActAudio, FActSubtitles})
        a->setEnabled(false);
    FSeekBar->setEnabled(false);
    FActRepeat->setChecked(RepeatList);
    FPosUpdatedByTimer = false;
    // TimerTick sets this once the position has moved past zero, and EngineEnded reads it to
    // decide whether a repeat makes sense.
    FPlayedSinceStart = false;
    try {
        FMMWrapper = TMMWrapperFactory::Instance().CreateMMWrapper(
            item.FilePath, FPnlVideoOut, MMFramework, [this](TBaseMMWrapper *engine) { ConnectEngine(engine); });
        if (!FMMWrapper) {
            LastError = TMMWrapperFactory::Instance().LastError();
            return false;
        }
        FMMWrapper->PanelControl = FPnlControls;
        FMMWrapper->SetPopupMenu(FPopupMMedia);
        FMMWrapper->BlockScreenSaverInFullScreen = BlockScreenSaverInFullscr;
        FMMWrapper->HideMouseCursorInFullScreen = HideMouseCursorInFullScr;
        // Both settings outlive the item, so they are applied again for the engine just made.
        // FEngineOpened is still false here, so a visualiser left from the last song is not
        // restarted.
        SetAudioVisualType(FAudioVisualType);
        SetAudioVisShowPresetName(FAudioVisShowPresetName);
        ResetScope();
        return true;
    } catch (const std::exception &e) {
        // An exception from the engine's creation or setup ends as an ordinary failure with its
        // message, so OpenWithOrder can go on to the next kind.
        LastError = QString::fromUtf8(e.what());
        return false;
    }
}

// Tries the engine kinds in the given order, starting at used, until Open succeeds; used then
// tells the index reached. With order {2, 0, 1} and used 1, kind 0 is tried, then kind 1, and kind
// 2 is not, as the search never turns back.
bool TfrmMMPlayer::OpenWithOrder(const TZMPlayListItem &item, const QList<int> &order, int &used)
{
    if (order.isEmpty())
        return false;
    // The start is forced into the list: with three entries, 9 becomes 2 and -1 becomes 0. An
    // empty list has returned already, so the upper bound is at least 0.
    used = qBound(0, used, int(order.size()) - 1);
    // The check is a function that may not be set, so it is tested before it is called; protocol
    // items are not asked about.
    const bool rotated = MediaFacts().IsRotatedVideo && !item.IsMMProtocol && MediaFacts().IsRotatedVideo(item.FilePath);
    QStringList failures;
    MMFramework = rotated ? int(mmselVLC) : order.at(used);
    for (;;) {
        if (Open(item))
            return true;
        failures << QStringLiteral("%1: %2").arg(MMFrameworkName(MMFramework), LastError);
        if (used >= order.size() - 1)
            break;
        MMFramework = order.at(++used);
    }
    // The text names each kind that was tried with its own error, one per line, in place of the
    // last error alone.
    LastError = failures.join(QLatin1Char('\n'));
    return false;
}

// Opened, ended and error signals count only when their sender is the engine in use, so a late
// signal from an earlier engine cannot change the state of the current item.
void TfrmMMPlayer::ConnectEngine(TBaseMMWrapper *engine)
{
    connect(engine, &TBaseMMWrapper::OnMediaOpen, this, [this](TBaseMMWrapper *e) {
        if (e == FMMWrapper)
            EngineOpened();
    });
    connect(engine, &TBaseMMWrapper::OnMediaEnded, this, [this](TBaseMMWrapper *e) {
        if (e == FMMWrapper)
            EngineEnded();
    });
    connect(engine, &TBaseMMWrapper::OnMediaError, this, [this](TBaseMMWrapper *e) {
        if (e == FMMWrapper)
            EngineError();
    });
    connect(engine, &TBaseMMWrapper::OnMediaMultiAudio, this, [this] { FillStreamMenu(FMenuAudio, true); });
    connect(engine, &TBaseMMWrapper::OnMediaSubsFound, this, [this] { FillStreamMenu(FMenuSubtitles, false); });
    connect(engine, &TBaseMMWrapper::OnClick, this, &TfrmMMPlayer::TogglePause);
    // The engine choice is hidden in full screen, where SwitchFramework would refuse it anyway.
    connect(engine, &TBaseMMWrapper::OnMediaChangedFullscreenStatus, this,
            [this](TBaseMMWrapper *e) { FActFrameworks->setVisible(!e->FullScreen()); });
}

// Brings the controls in line with media that the engine has just opened.
void TfrmMMPlayer::EngineOpened()
{
    FEngineOpened = true;
    for (QAction *a : {FActPlay, FActPause, FActStop, FActFullscreen})
        a->setEnabled(true);
    UpdateVisualisation();
    FCurrentMediaDuration = FMMWrapper->MediaDurationMSec();
    // Changing the value or the maximum can emit valueChanged, which would seek the freshly opened
    // media without this flag.
    FPosUpdatedByTimer = true;
    FSeekBar->setValue(0);
    FSeekBar->setMaximum(int(FCurrentMediaDuration / TimerIntervalMs));
    FPosUpdatedByTimer = false;
    FSeekBar->setEnabled(FMMWrapper->CanSeek());
    FVolumeBar->setEnabled(true);
    // The slider reports only changes, so the engine has to be told the present volume here.
    FMMWrapper->SetMediaVolume10(FVolumeBar->value());
    ShowCover();
    TimerTick();
    FTimerMM.start();
    // A request for one opening only, so it is cleared when used. Pause comes after the timer's
    // start because it stops that timer again.
    if (PauseWhenOpened) {
        PauseWhenOpened = false;
        Pause();
    }
    emit OnMediaOpen();
}

// A list of fewer than two items repeats here. In other cases the player stops and the end is
// passed on through OnMediaEnded, unless the duration is zero.
void TfrmMMPlayer::EngineEnded()
{
    if (Playlist && Playlist->Count() < 2 && RepeatList) {
        // An item that ended without getting past its start (cut short or
        // broken) would only end again at once: it stays stopped instead.
        if (FPlayedSinceStart || FMMWrapper->MediaPositionMSec() > 0) {
            // Cleared before playing again, so the next round must prove its own progress. The
            // position is asked above as well, for an item so short that no tick saw it move.
            FPlayedSinceStart = false;
            Play();
        } else {
            Stop(false);
        }
        return;
    }
    // Read before PlayNormalScreen, which would make the answer false.
    const bool wasFullScreen = PlayingFullScreen();
    PlayNormalScreen();
    Stop(false);
    if (FCurrentMediaDuration != 0)
        emit OnMediaEnded();
    // Full screen is asked for through the event queue, after the handlers of OnMediaEnded have
    // returned. The engine is tested again because such a handler may have opened another item.
    if (wasFullScreen && FMMWrapper)
        QMetaObject::invokeMethod(this, &TfrmMMPlayer::PlayFullScreen, Qt::QueuedConnection);
}

void TfrmMMPlayer::EngineError()
{
    // If the engine has no message, an earlier LastError is kept.
    if (!FMMWrapper->LastError().isEmpty())
        LastError = FMMWrapper->LastError();
    emit OnMediaError();
}

// Rebuilds the menu of audio tracks or subtitles from the engine's list. With no entries the menu
// and its button stay as they are.
void TfrmMMPlayer::FillStreamMenu(QMenu *menu, bool audio)
{
    if (!FMMWrapper)
        return;
    const int count = audio ? FMMWrapper->AudioCount() : FMMWrapper->SubtitleCount();
    if (count <= 0)
        return;
    menu->clear();
    auto *group = new QActionGroup(menu);
    for (int i = 0; i < count; ++i) {
        // The index only walks the list; the engine's id, which may differ from it, is what is
        // stored, compared and sent back on a choice.
        const int id = audio ? FMMWrapper->AudioID(i) : FMMWrapper->SubtitleID(i);
        QString caption = TrimmedName(audio ? FMMWrapper->AudioDescription(i) : FMMWrapper->SubtitleDescription(i));
        if (caption.isEmpty())
            caption = MMText(audio ? "ZMViewMMAudioNum" : "ZMViewMMSubtitleNum", {QString::number(id)});
        QAction *a = menu->addAction(caption, this, [this, audio, id] {
            if (FMMWrapper)
                audio ? FMMWrapper->SetAudioCurrent(id) : FMMWrapper->SetSubtitleCurrent(id);
        });
        a->setCheckable(true);
        a->setData(id);
        group->addAction(a);
    }
    (audio ? FActAudio : FActSubtitles)->setEnabled(true);
    menu->menuAction()->setEnabled(true);
}

// Reads the engine's state into the display. Besides the timer, EngineOpened, Pause and Stop call
// it directly, to show a change at once.
void TfrmMMPlayer::TimerTick()
{
    if (!FMMWrapper)
        return;
    // Repeated on each tick while playing; Pause, Stop and Close lift it again.
    if (FMMWrapper->PlayState() == mmsPlaying)
        PreventSystemSleep();
    // The duration can become known or grow during play, so the bar's length and the right to seek
    // are read again when it differs.
    if (FMMWrapper->MediaDurationMSec() != FCurrentMediaDuration) {
        FCurrentMediaDuration = FMMWrapper->MediaDurationMSec();
        FSeekBar->setMaximum(int(FCurrentMediaDuration / TimerIntervalMs));
        FSeekBar->setEnabled(FMMWrapper->CanSeek());
    }
    // The button is enabled just for media without video, so equal values mean that it is out of
    // date: video found late gives true and true, and UpdateVisualisation then disables it.
    if (FMMWrapper->HasVideo() == FActVisualization->isEnabled())
        UpdateVisualisation();
    const qint64 position = FMMWrapper->MediaPositionMSec();
    FPlayedSinceStart = FPlayedSinceStart || position > 0;
    ShowTime(position);
    FPosUpdatedByTimer = true;
    FSeekBar->setValue(int(position / TimerIntervalMs));
    FPosUpdatedByTimer = false;
    UpdateTransport();
}

// A position of 65000 ms in an item of 200000 ms reads 00:01:05 -- 00:03:20.
void TfrmMMPlayer::ShowTime(qint64 position)
{
    FLblTrackTime->setText(FormatMediaTime(position) + QStringLiteral(" -- ") + FormatMediaTime(FCurrentMediaDuration));
}

// Play and Pause share one place in the bar: one of the two is shown, depending on whether the
// engine is playing.
void TfrmMMPlayer::UpdateTransport()
{
    const TMMState state = PlaybackState();
    FActPlay->setVisible(state != mmsPlaying);
    FActPause->setVisible(state == mmsPlaying);
    FActFrameworks->setEnabled(!FMenuFrameworks->isEmpty());
    FActFrameworks->setText(MMFrameworkFriendlyName().isEmpty() ? ZMText("ZMViewMMFrameworks") : MMFrameworkFriendlyName());
}

void TfrmMMPlayer::Play()
{
    if (!FMMWrapper)
        return;
    FTimerMM.start();
    FMMWrapper->Play();
    UpdateVisualisation();
    if (!FVisualiser->isHidden())
        FVisualiser->Open(); // once more after a failure or a stop; a running one stays
    UpdatePresetItems();
}

void TfrmMMPlayer::Pause()
{
    if (!FMMWrapper)
        return;
    FMMWrapper->Pause();
    FTimerMM.stop();
    // With the timer stopped, one tick by hand shows the final position and swaps the buttons.
    // Sleep is allowed after it, since the tick would prevent sleep again if the engine still
    // reported playing.
    TimerTick();
    AllowSystemSleep();
}

// Leaves full screen, then stops the engine. The Stop button passes true to end the visualiser
// too; false lets it run on into the next song.
void TfrmMMPlayer::Stop(bool freeVisualiser)
{
    PlayNormalScreen();
    if (FMMWrapper) {
        FMMWrapper->Stop();
        FTimerMM.stop();
        TimerTick();
        AllowSystemSleep();
    }
    if (freeVisualiser) {
        FVisualiser->Close();
        UpdatePresetItems();
    }
}

// A click acts only while playing or paused, so it does not start an item that is stopped.
void TfrmMMPlayer::TogglePause()
{
    if (PlaybackState() == mmsPlaying)
        Pause();
    else if (PlaybackState() == mmsPaused)
        Play();
}

// Returns the player to its state without an item. Stop goes first because its tick still reads
// the engine and writes the time text, which is cleared afterwards.
void TfrmMMPlayer::Close(bool freeVisualiser)
{
    Stop(freeVisualiser);
    AllowSystemSleep();
    FTimerMM.stop();
    FScopeTimer.stop();
    FEngineOpened = false;
    if (FMMWrapper)
        FMMWrapper->Close();
    FRenderer->Clear();
    FImgOscilloscope->clear();
    FCurrentPLItem = TZMPlayListItem();
    FCurrentMediaDuration = 0;
    FLblTrackArtistTitle->clear();
    FLblTrackAlbum->clear();
    FLblTrackTime->clear();
    FImgAlbumCoverVis->hide();
    FCover = QImage();
    FImgAlbumCover->clear();
    // Everything in the bar goes off, then the controls that make sense without an item come back
    // on.
    for (QAction *a : FTbCtrls->actions())
        a->setEnabled(false);
    FSeekBar->setEnabled(false);
    for (QAction *a : {FActPrev, FActNext, FActFrameworks, FActVolMin, FActVolMax, FActRepeat})
        a->setEnabled(true);
    // The slider sits in the bar as a widget action, and the loop above disables it along with
    // that action, so it is enabled again itself.
    FVolumeBar->setEnabled(true);
    FMenuAudio->clear();
    FMenuSubtitles->clear();
}

void TfrmMMPlayer::PlayFullScreen()
{
    if (FMMWrapper && !FMMWrapper->FullScreen())
        FMMWrapper->SetFullScreen(true);
}

// The owner's window is activated only when full screen was really left, so a plain Stop does not
// bring it to the front.
void TfrmMMPlayer::PlayNormalScreen()
{
    if (FMMWrapper && FMMWrapper->FullScreen()) {
        FMMWrapper->SetFullScreen(false);
        if (OwnerForm)
            OwnerForm->activateWindow();
    }
}

void TfrmMMPlayer::SwitchFramework(int kind)
{
    if (PlayingFullScreen())
        return;
    MMFramework = kind;
    // A copy is needed: Open calls Close, which empties FCurrentPLItem, and a reference to it
    // would then hold no path.
    const TZMPlayListItem item = FCurrentPLItem;
    if (!Open(item))
        emit OnMediaError();
}

void TfrmMMPlayer::ShowTags()
{
    // A song without tags (a stream, a file no reader knows) shows its name.
    TZMSongTexts texts{ZMPathForDisplay(FCurrentPLItem.Filename), QString(), QImage()};
    const int index = PlaylistIndexOfCurrent();
    if (index >= 0)
        Playlist->SongTexts(index, texts);
    FLblTrackArtistTitle->setText(texts.ArtistTitle);
    FLblTrackAlbum->setText(texts.Album);
    FCover = texts.Cover;
    ShowCover();
}

// Finds the list entry by file path, or gives -1. The list's current index is tried first, so a
// file listed twice gives the entry being played: with paths a, b, a and current index 2, the
// answer for a is 2, not 0.
int TfrmMMPlayer::PlaylistIndexOfCurrent() const
{
    if (!Playlist)
        return -1;
    const auto isCurrent = [this](int i) { return Playlist->PlayListItem(i)->FilePath == FCurrentPLItem.FilePath; };
    // The index is checked against the list before isCurrent uses the entry.
    if (Playlist->CurrentIndex() >= 0 && Playlist->CurrentIndex() < Playlist->Count() && isCurrent(Playlist->CurrentIndex()))
        return Playlist->CurrentIndex();
    for (int i = 0; i < Playlist->Count(); ++i)
        if (isCurrent(i))
            return i;
    return -1;
}

void TfrmMMPlayer::ShowCover()
{
    // A song without a cover shows the picture of its kind instead.
    const QSize box = FImgAlbumCoverVis->size().isEmpty() ? QSize(256, 256) : FImgAlbumCoverVis->size();
    const QPixmap picture = FCover.isNull()
        ? QIcon::fromTheme(QStringLiteral("audio-x-generic")).pixmap(qMin(128, qMin(box.width(), box.height())))
        : QPixmap::fromImage(FCover.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    FImgAlbumCoverVis->setPixmap(picture);
    // The small one: the cover, else the picture of its kind for a song
    // known to have no picture of its own.
    if (!FImgAlbumCover)
        return;
    const int side = qMax(16, FImgAlbumCover->height());
    if (!FCover.isNull())
        FImgAlbumCover->setPixmap(QPixmap::fromImage(FCover.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    else if (FEngineOpened && FMMWrapper && !FMMWrapper->HasVideo())
        FImgAlbumCover->setPixmap(picture.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    else
        FImgAlbumCover->clear();
}

// Used by the menu and by a visualiser that failed, so it does not report a changed setting
// itself; the menu items emit that.
void TfrmMMPlayer::SetAudioVisualType(TVisualType type)
{
    FAudioVisualType = type;
    FActVisNone->setChecked(type == vtNone);
    FActVisAlbum->setChecked(type == vtAlbumCover);
    FActVisRandom->setChecked(type == vtAudioVisualizer);
    UpdateVisualisation();
}

void TfrmMMPlayer::SetAudioVisShowPresetName(bool on)
{
    FAudioVisShowPresetName = on;
    FPresetActions.last()->setChecked(on);
    // The visualiser offers only a toggle, so it is sent just when its state differs from the
    // wanted one. A second call with the same value would otherwise turn the title the wrong way.
    if (FVisualiser->Loaded() && !FVisualiser->isHidden() && FVisualiser->PresetNameShowing() != on)
        FVisualiser->PresetShowHideTitle();
}

void TfrmMMPlayer::SetRepeatList(bool on)
{
    RepeatList = on;
    FActRepeat->setChecked(on);
}

// Can be called at any time, as it derives everything from the present state. The visualiser needs
// an engine with an audio tap, media without video and the matching visual type.
void TfrmMMPlayer::UpdateVisualisation()
{
    const bool video = FMMWrapper && FMMWrapper->HasVideo();
    const bool tap = FMMWrapper && FMMWrapper->FilterGraph();
    FActVisualization->setEnabled(FMMWrapper && !video);
    // Started once the engine knows the media has no picture, and kept from
    // song to song: until the next song is known to be one, it stays as it is.
    const bool wanted = tap && !video && FAudioVisualType == vtAudioVisualizer;
    if (wanted && FEngineOpened) {
        FVisualiser->setGeometry(FPnlVideoOut->rect());
        FVisualiser->show();
        FVisualiser->raise();
        if (!FVisualiser->Loaded())
            FVisualiser->Open();
    } else if (!wanted || FEngineOpened) {
        FVisualiser->Close();
        FVisualiser->hide();
    }
    UpdatePresetItems();
    FImgAlbumCoverVis->setVisible(FMMWrapper && !video && FAudioVisualType == vtAlbumCover);
    if (FMMWrapper)
        FMMWrapper->VisualisationShowHide(video || FAudioVisualType == vtAudioVisualizer);
    FPnlOscillo->setVisible(tap);
    // Starting a running timer would begin its interval anew, so it is started only when idle.
    if (tap && !FScopeTimer.isActive())
        FScopeTimer.start();
    else if (!tap)
        FScopeTimer.stop();
}

void TfrmMMPlayer::UpdatePresetItems()
{
    // Shown only while the visualiser runs.
    for (QAction *a : FPresetActions) {
        // The visual type decides whether the items can be used, the loaded visualiser whether
        // they are seen. It has to be called after the visualiser is opened or closed.
        a->setEnabled(FAudioVisualType == vtAudioVisualizer);
        a->setVisible(FVisualiser->Loaded());
    }
}

void TfrmMMPlayer::ResetScope()
{
    FRenderer->SetRendedRect(FImgOscilloscope->rect());
    FRenderer->SetRenderMode(FoscilloRM);
    FImgOscilloscope->setPixmap(QPixmap::fromImage(FRenderer->VideoBuffer()));
}

void TfrmMMPlayer::SetOscilloRenderMode(int mode)
{
    // A mode outside the range becomes 0. That covers a bad stored value as well as the click that
    // steps past the last mode.
    FoscilloRM = mode >= 0 && mode < TDisplayRender::ModeCount ? mode : 0;
    FRenderer->SetRenderMode(FoscilloRM);
}

void TfrmMMPlayer::SetWaveFFTRendererColors(QColor background, QColor right, QColor left, QColor middle, QColor peaks,
                                            QColor diff, bool allowNone)
{
    FRenderer->AllowClNoneColor = allowNone;
    FRenderer->SetColors(background, right, left, middle, peaks, diff);
    FRenderer->Clear();
    // The scope is redrawn here so that new colours show without waiting for the next tick of the
    // scope timer.
    FImgOscilloscope->setPixmap(QPixmap::fromImage(FRenderer->VideoBuffer()));
}

// Feeds the visualiser first and draws the scope second, so the visualiser goes on receiving
// samples while this widget is hidden.
void TfrmMMPlayer::RenderScope()
{
    TZMAudioTap *tap = FMMWrapper ? FMMWrapper->FilterGraph() : nullptr;
    if (tap && FVisualiser->Loaded()) {
        int channels = 0, rate = 0;
        const QVector<float> samples = tap->TakeNew(&channels, &rate);
        FVisualiser->SendSamples(samples, channels);
    }
    if (!tap || !isVisible())
        return;
    const int w = FImgOscilloscope->width(), h = FImgOscilloscope->height();
    QVector<float> left, right;
    int rate = 0, channels = 0;
    if (FRenderer->RendedRect().size() != QSize(w, h))
        FRenderer->SetRendedRect(QRect(0, 0, w, h));
    // Modes 0 to 4 draw the wave of both channels, the higher ones the spectrum of their mean.
    if (FoscilloRM < 5) {
        // At least 256 samples are asked for, or one per pixel column if the scope is wider. When
        // the tap cannot deliver, the last picture stays.
        if (!tap->Latest(qMax(w, 256), left, right, &rate, &channels))
            return;
        FRenderer->Render(WaveColumns(left, right, channels == 1, w, h), {});
    } else {
        if (!tap->Latest(2048, left, right, &rate))
            return;
        QVector<float> mono(left.size());
        for (qsizetype i = 0; i < left.size(); ++i)
            mono[i] = (left[i] + right[i]) / 2;
        FRenderer->Render({}, SpectrumColumns(SpectrumLevels(mono, rate, w), w, h));
    }
    FImgOscilloscope->setPixmap(QPixmap::fromImage(FRenderer->VideoBuffer()));
}

void TfrmMMPlayer::UpdateGlyphs()
{
    // The icons are made anew from the bar's present style and palette, because a tinted pixmap
    // does not follow a later change of colours.
    for (const auto &[action, glyph] : FGlyphs)
        action->setIcon(GlyphIcon(glyph, FTbCtrls->style(), FTbCtrls->palette()));
}

void TfrmMMPlayer::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The song's texts get at most two fifths of the width: a player 1000 wide leaves them 400.
    FPnlTags->setMaximumWidth(width() * 2 / 5);
    if (FMMWrapper)
        FMMWrapper->AdjustAspectRatio();
}

// Watches the tool bar, the small cover and the video panel. It reacts and then passes the event
// on, so the widgets still handle it themselves.
bool TfrmMMPlayer::eventFilter(QObject *watched, QEvent *event)
{
    // Another skin: the glyphs take the colours of the bar's palette.
    if (watched == FTbCtrls && (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange))
        UpdateGlyphs();
    // The cover and the visualiser fill the video panel at every size, also
    // the screen's when the panel moves into full screen and back.
    // Its width follows its height.
    if (watched == FImgAlbumCover && event->type() == QEvent::Resize
        && FImgAlbumCover->width() != FImgAlbumCover->height()) {
        // The new width causes another resize event, but width and height are equal by then, so
        // the test above ends the cycle. ShowCover rescales the picture to the new side.
        FImgAlbumCover->setFixedWidth(FImgAlbumCover->height());
        ShowCover();
    }
    if (watched == FPnlVideoOut && event->type() == QEvent::Resize) {
        FImgAlbumCoverVis->setGeometry(FPnlVideoOut->rect());
        FVisualiser->setGeometry(FPnlVideoOut->rect());
        ShowCover();
    }
    return QWidget::eventFilter(watched, event);
}
