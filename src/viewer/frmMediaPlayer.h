#pragma once
// The media player the viewer shows in its media mode: plays one playlist
// item at a time through an engine chosen by kind (uMMWrapper.h), with a
// seek bar, the time, transport commands, stream and engine menus, the
// volume, a visualisation choice and, with an engine that taps the sound, a
// small scope or spectrum. It asks its owner for the previous and next file.
#include "viewer/uMMWrapper.h"
#include "viewer/ZMPlayListsMngr.h"

#include <QImage>
#include <QPointer>
#include <QStyle>
#include <QTimer>
#include <QWidget>

class QAction;
class QActionGroup;
class QLabel;
class QMenu;
class QSlider;
class QToolBar;
class TDisplayRender;
class TZMVisualiserHost;

// "hh:mm:ss" of a time in ms; the hours go on past 24.
QString FormatMediaTime(qint64 ms);
// The key's text with each "%s" filled in turn, "\r\n" as a line break.
QString MMText(const char *key, const QStringList &args = {});

enum TVisualType { vtNone, vtAlbumCover, vtAudioVisualizer };

class TfrmMMPlayer : public QWidget
{
    Q_OBJECT
public:
    static constexpr int TimerIntervalMs = 150;
    static constexpr int ScopeIntervalMs = 40;

    explicit TfrmMMPlayer(QWidget *parent = nullptr);
    ~TfrmMMPlayer() override;

    // Opens the item in the engine of MMFramework; false with LastError set.
    bool Open(const TZMPlayListItem &item);
    // Opens the item trying the engines of `order` from index `used` on (a
    // rotated picture tries VLC first); `used` is left at the last one tried.
    // False when none opened: LastError then names every engine's failure.
    bool OpenWithOrder(const TZMPlayListItem &item, const QList<int> &order, int &used);
    void Close(bool freeVisualiser);
    void Play();
    void Pause();
    void Stop(bool freeVisualiser);
    void PlayFullScreen();
    void PlayNormalScreen();
    // A click on the picture: pause while playing, play while paused.
    void TogglePause();
    void TimerTick();

    TBaseMMWrapper *Engine() const { return FMMWrapper; }
    TMMState PlaybackState() const { return FMMWrapper ? FMMWrapper->PlayState() : mmsUninitialized; }
    bool PlayingFullScreen() const { return FMMWrapper && FMMWrapper->FullScreen(); }
    QString MMFrameworkFriendlyName() const { return FMMWrapper ? MMFrameworkName(MMFramework) : QString(); }
    int OscilloRenderMode() const { return FoscilloRM; }
    void SetOscilloRenderMode(int mode);
    // The scope advances one frame from the engine's tap (the timer does this every 40 ms).
    void RenderScope();
    void SetWaveFFTRendererColors(QColor background, QColor right, QColor left, QColor middle, QColor peaks,
                                  QColor diff, bool allowNone);
    TVisualType AudioVisualType() const { return FAudioVisualType; }
    void SetAudioVisualType(TVisualType type);
    // The visualiser's preset title shown: kept, checked in the menu and
    // given to a running visualiser.
    bool AudioVisShowPresetName() const { return FAudioVisShowPresetName; }
    void SetAudioVisShowPresetName(bool on);
    // Repeat: the list starts over after its last item (a single item plays again).
    void SetRepeatList(bool on);
    QAction *RepeatAction() const { return FActRepeat; }
    // The next media opened is paused as soon as it is open (viewers started side by side).
    bool PauseWhenOpened = false;

    QString LastError;
    int MMFramework = mmselDS;
    bool RepeatList = false; // set through SetRepeatList
    bool BlockScreenSaverInFullscr = true;
    bool HideMouseCursorInFullScr = true;
    QPointer<QWidget> OwnerForm;
    TZMPlaylistManager *Playlist = nullptr; // the viewer's list, for Repeat on a single item
    const TZMPlayListItem &CurrentPLItem() const { return FCurrentPLItem; }

    // For tests and the viewer: the parts a user sees.
    QLabel *TimeLabel() const { return FLblTrackTime; }
    QLabel *TitleLabel() const { return FLblTrackArtistTitle; }
    QLabel *AlbumLabel() const { return FLblTrackAlbum; }
    QImage Cover() const { return FCover; }
    QLabel *SmallCover() const { return FImgAlbumCover; }
    QWidget *TagsPanel() const { return FPnlTags; }
    QSlider *SeekBar() const { return FSeekBar; }
    QSlider *VolumeBar() const { return FVolumeBar; }
    QMenu *AudioMenu() const { return FMenuAudio; }
    QMenu *SubtitlesMenu() const { return FMenuSubtitles; }
    QMenu *FrameworksMenu() const { return FMenuFrameworks; }
    QMenu *VisualisationMenu() const { return FMenuVisualization; }
    QLabel *Oscilloscope() const { return FImgOscilloscope; }
    QWidget *VideoPanel() const { return FPnlVideoOut; }
    QWidget *ControlPanel() const { return FPnlControls; }
    TZMVisualiserHost *Visualiser() const { return FVisualiser; }

signals:
    void OnMediaOpen();
    void OnMediaEnded();
    void OnMediaError();
    void MMNeedPrevFile();
    void MMNeedNextFile();
    // The user switched Repeat, the visualisation or the preset title.
    void SettingsChangedByUser();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void BuildUi();
    void ConnectEngine(TBaseMMWrapper *engine);
    void EngineOpened();
    void EngineEnded();
    void EngineError();
    void FillStreamMenu(QMenu *menu, bool audio);
    void UpdateVisualisation();
    void UpdatePresetItems();
    void UpdateTransport();
    // The toolbar's glyphs in the colours of the current palette.
    void UpdateGlyphs();
    // The song's artist and title, album and cover (or the picture of its kind).
    void ShowTags();
    void ShowTime(qint64 position); // the time label: the position and the length
    int PlaylistIndexOfCurrent() const;
    void ShowCover();
    void ResetScope();
    void SwitchFramework(int kind);

    TZMPlayListItem FCurrentPLItem;
    qint64 FCurrentMediaDuration = 0;
    int FoscilloRM = 0;
    TBaseMMWrapper *FMMWrapper = nullptr;
    bool FPosUpdatedByTimer = false;
    bool FPlayedSinceStart = false; // a position past the start was seen since the item (re)started
    TVisualType FAudioVisualType = vtAudioVisualizer;
    bool FAudioVisShowPresetName = false;
    bool FEngineOpened = false; // the engine said the media is open: what it holds is known
    TDisplayRender *FRenderer = nullptr;
    QTimer FTimerMM;
    QTimer FScopeTimer;

    QWidget *FPnlVideoOut = nullptr;
    QLabel *FImgAlbumCoverVis = nullptr;
    QLabel *FImgAlbumCover = nullptr; // the small cover beside the song's texts
    QImage FCover; // the song's first cover; null when it has none
    TZMVisualiserHost *FVisualiser = nullptr;
    QWidget *FPnlControls = nullptr;
    QWidget *FPnlTags = nullptr; // the cover and the song's texts, 2/5 of the frame's width
    QLabel *FLblTrackArtistTitle = nullptr;
    QLabel *FLblTrackAlbum = nullptr;
    QLabel *FLblTrackTime = nullptr;
    QSlider *FSeekBar = nullptr;
    QSlider *FVolumeBar = nullptr;
    QWidget *FPnlOscillo = nullptr;
    QLabel *FImgOscilloscope = nullptr;
    QToolBar *FTbCtrls = nullptr;
    QList<std::pair<QAction *, QStyle::StandardPixmap>> FGlyphs;
    QMenu *FPopupMMedia = nullptr;
    QMenu *FMenuAudio = nullptr;
    QMenu *FMenuSubtitles = nullptr;
    QMenu *FMenuVisualization = nullptr;
    QMenu *FMenuFrameworks = nullptr;
    QAction *FActPlay = nullptr, *FActPause = nullptr, *FActStop = nullptr, *FActPrev = nullptr,
            *FActNext = nullptr, *FActRepeat = nullptr, *FActFullscreen = nullptr, *FActAudio = nullptr,
            *FActSubtitles = nullptr, *FActVisualization = nullptr, *FActFrameworks = nullptr,
            *FActVolMin = nullptr, *FActVolMax = nullptr;
    QAction *FActVisNone = nullptr, *FActVisAlbum = nullptr, *FActVisRandom = nullptr;
    QList<QAction *> FPresetActions;
};
