// Engine 2: libvlc 3, loaded at run time from Resources/VLC beside the
// executable, else the system's. libvlc raises its events on threads of its
// own; they reach this engine only queued to the UI thread.
#include "viewer/uMMEngines.h"
#include "viewer/uMMWrapper.h"
#include "viewer/uVideoSurface.h"
#include "viewer/ZMPlayListsMngr.h"

#include "lang/uLang.h"
#include "platform/uPathBytes.h"

#include <algorithm>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPointer>
#include <QThread>

#include <vlc/vlc.h>

#include <condition_variable>
#include <dlfcn.h>
#include <mutex>

namespace {

// Upper bounds in milliseconds for waits that block the calling thread. A wait that runs out is no
// error in itself; the code goes on with whatever state libvlc has reached by then.
constexpr int StopWaitMs = 1000;
constexpr int PlayStartWaitMs = 1000;
constexpr int ParseWaitMs = 3000;

// The entry points used, resolved by name.
struct TZMLibVlc
{
// Each member borrows its exact pointer type from the declaration in vlc.h, so the headers are
// needed to build but calls go through the table. A name added here must be added to Resolve too,
// or its pointer stays null.
#define ZM_VLC_FN(name) decltype(&::name) name = nullptr
    ZM_VLC_FN(libvlc_new);
    ZM_VLC_FN(libvlc_release);
    ZM_VLC_FN(libvlc_retain);
    ZM_VLC_FN(libvlc_get_version);
    ZM_VLC_FN(libvlc_errmsg);
    ZM_VLC_FN(libvlc_media_new_path);
    ZM_VLC_FN(libvlc_media_new_location);
    ZM_VLC_FN(libvlc_media_release);
    ZM_VLC_FN(libvlc_media_add_option);
    ZM_VLC_FN(libvlc_media_parse_with_options);
    ZM_VLC_FN(libvlc_media_get_parsed_status);
    ZM_VLC_FN(libvlc_media_tracks_get);
    ZM_VLC_FN(libvlc_media_tracks_release);
    ZM_VLC_FN(libvlc_media_event_manager);
    ZM_VLC_FN(libvlc_media_player_new);
    ZM_VLC_FN(libvlc_media_player_release);
    ZM_VLC_FN(libvlc_media_player_set_media);
    ZM_VLC_FN(libvlc_media_player_play);
    ZM_VLC_FN(libvlc_media_player_set_pause);
    ZM_VLC_FN(libvlc_media_player_can_pause);
    ZM_VLC_FN(libvlc_media_player_stop);
    ZM_VLC_FN(libvlc_media_player_get_state);
    ZM_VLC_FN(libvlc_media_player_get_time);
    ZM_VLC_FN(libvlc_media_player_set_time);
    ZM_VLC_FN(libvlc_media_player_get_length);
    ZM_VLC_FN(libvlc_media_player_is_seekable);
    ZM_VLC_FN(libvlc_media_player_set_xwindow);
    ZM_VLC_FN(libvlc_media_player_event_manager);
    ZM_VLC_FN(libvlc_event_attach);
    ZM_VLC_FN(libvlc_event_detach);
    ZM_VLC_FN(libvlc_audio_set_volume);
    ZM_VLC_FN(libvlc_audio_get_volume);
    ZM_VLC_FN(libvlc_audio_get_track_count);
    ZM_VLC_FN(libvlc_audio_get_track_description);
    ZM_VLC_FN(libvlc_audio_get_track);
    ZM_VLC_FN(libvlc_audio_set_track);
    ZM_VLC_FN(libvlc_video_get_spu_count);
    ZM_VLC_FN(libvlc_video_get_spu_description);
    ZM_VLC_FN(libvlc_video_get_spu);
    ZM_VLC_FN(libvlc_video_set_spu);
    ZM_VLC_FN(libvlc_track_description_list_release);
    ZM_VLC_FN(libvlc_video_get_size);
    ZM_VLC_FN(libvlc_video_set_mouse_input);
    ZM_VLC_FN(libvlc_video_set_key_input);
#undef ZM_VLC_FN

    // Null unless the library is loaded and all its entry points were found; LibVlc goes by this
    // alone.
    void *Handle = nullptr;
    QString Error;

    // Fills every pointer from Handle. It does not stop at the first failure, so Error ends up
    // naming the last entry point that was not found.
    bool Resolve()
    {
        bool ok = true;
        // The parameter is a reference to the member, so its type has the reference stripped
        // before the void pointer from dlsym can be cast to it.
        auto get = [&](auto &fn, const char *name) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(Handle, name));
            if (!fn) {
                Error = QStringLiteral("%1 is missing").arg(QLatin1String(name));
                ok = false;
            }
        };
#define ZM_VLC_GET(name) get(name, #name)
        ZM_VLC_GET(libvlc_new); ZM_VLC_GET(libvlc_release); ZM_VLC_GET(libvlc_retain); ZM_VLC_GET(libvlc_get_version); ZM_VLC_GET(libvlc_errmsg);
        ZM_VLC_GET(libvlc_media_new_path); ZM_VLC_GET(libvlc_media_new_location); ZM_VLC_GET(libvlc_media_release);
        ZM_VLC_GET(libvlc_media_add_option); ZM_VLC_GET(libvlc_media_parse_with_options);
        ZM_VLC_GET(libvlc_media_get_parsed_status); ZM_VLC_GET(libvlc_media_tracks_get);
        ZM_VLC_GET(libvlc_media_tracks_release); ZM_VLC_GET(libvlc_media_event_manager);
        ZM_VLC_GET(libvlc_media_player_new); ZM_VLC_GET(libvlc_media_player_release);
        ZM_VLC_GET(libvlc_media_player_set_media); ZM_VLC_GET(libvlc_media_player_play);
        ZM_VLC_GET(libvlc_media_player_set_pause); ZM_VLC_GET(libvlc_media_player_can_pause); ZM_VLC_GET(libvlc_media_player_stop);
        ZM_VLC_GET(libvlc_media_player_get_state); ZM_VLC_GET(libvlc_media_player_get_time);
        ZM_VLC_GET(libvlc_media_player_set_time); ZM_VLC_GET(libvlc_media_player_get_length);
        ZM_VLC_GET(libvlc_media_player_is_seekable); ZM_VLC_GET(libvlc_media_player_set_xwindow);
        ZM_VLC_GET(libvlc_media_player_event_manager); ZM_VLC_GET(libvlc_event_attach);
        ZM_VLC_GET(libvlc_event_detach); ZM_VLC_GET(libvlc_audio_set_volume); ZM_VLC_GET(libvlc_audio_get_volume);
        ZM_VLC_GET(libvlc_audio_get_track_count); ZM_VLC_GET(libvlc_audio_get_track_description);
        ZM_VLC_GET(libvlc_audio_get_track); ZM_VLC_GET(libvlc_audio_set_track);
        ZM_VLC_GET(libvlc_video_get_spu_count); ZM_VLC_GET(libvlc_video_get_spu_description);
        ZM_VLC_GET(libvlc_video_get_spu); ZM_VLC_GET(libvlc_video_set_spu);
        ZM_VLC_GET(libvlc_track_description_list_release); ZM_VLC_GET(libvlc_video_get_size);
        ZM_VLC_GET(libvlc_video_set_mouse_input); ZM_VLC_GET(libvlc_video_set_key_input);
#undef ZM_VLC_GET
        return ok;
    }
};

// The library, loaded once: first the program's own copy, then the system's.
// Null with the reason when neither loads.
const TZMLibVlc *LibVlc(QString *error)
{
    // One table for the whole process. Because tried is set before the attempt, a failure is
    // final: later calls return the same reason without touching the disk again.
    static TZMLibVlc lib;
    static bool tried = false;
    if (!tried) {
        tried = true;
        const QString own = QCoreApplication::applicationDirPath() + QStringLiteral("/Resources/VLC/");
        if (QFileInfo::exists(own + QStringLiteral("libvlc.so.5"))) {
            // Must be set before libvlc_new, which reads it when it looks for plug-ins. A value
            // the user has set is left alone.
            if (QFileInfo::exists(own + QStringLiteral("plugins")) && qEnvironmentVariableIsEmpty("VLC_PLUGIN_PATH"))
                qputenv("VLC_PLUGIN_PATH", QFile::encodeName(own + QStringLiteral("plugins")));
            // RTLD_NOW makes an unresolved dependency fail here, where it can be reported, instead
            // of at some later call. RTLD_LOCAL keeps the library's symbols out of the global
            // scope.
            lib.Handle = dlopen(QFile::encodeName(own + QStringLiteral("libvlc.so.5")).constData(), RTLD_NOW | RTLD_LOCAL);
        }
        // Reached when there is no private copy and also when that copy would not load; the text
        // from dlerror below then tells of this second attempt.
        if (!lib.Handle)
            lib.Handle = dlopen("libvlc.so.5", RTLD_NOW | RTLD_LOCAL);
        if (!lib.Handle)
            lib.Error = QString::fromLocal8Bit(dlerror());
        else if (!lib.Resolve()) {
            // Some pointers may be filled already, but with Handle null again the table is not
            // given out, so none of them is called after the unload.
            dlclose(lib.Handle);
            lib.Handle = nullptr;
        }
    }
    if (!lib.Handle) {
        if (error)
            *error = ZMText("ZMViewMMVLCError") + QLatin1Char('\n') + lib.Error;
        return nullptr;
    }
    return &lib;
}

// libvlc hands out UTF-8, and null where it has no name or no error message; null becomes an empty
// string that callers test with isEmpty.
QString DecodeName(const char *name) { return name ? QString::fromUtf8(name) : QString(); }

// One libvlc instance serves all media opened through an object, while player and picture window
// are made anew by each OpenMedia that gets that far. A non-null FPlayer implies that FLib and
// FInstance are set, so methods check only FPlayer. Apart from the two callbacks, everything runs
// on the thread that owns the object.
class TVLCMMWrapper : public TBaseMMWrapper
{
public:
    // The order matters: playback stops, ReleasePlayer detaches the callbacks that hold this
    // pointer, and only then go the instance and the window the player was drawing into.
    ~TVLCMMWrapper() override
    {
        Close();
        ReleasePlayer();
        if (FInstance)
            FLib->libvlc_release(FInstance);
        delete FSurface;
    }

    int Kind() const override { return mmselVLC; }

    // Runs from library to instance, media, track check, player, window and start. False leaves
    // the reason in FLastError. True means that libvlc accepted the start; an error met later
    // arrives through OnEvent.
    bool OpenMedia(const QString &path, QWidget *destControl) override
    {
        TBaseMMWrapper::OpenMedia(path, destControl);
        QString error;
        FLib = LibVlc(&error);
        if (!FLib) {
            FLastError = error;
            return false;
        }
        Close();
        ResetMediaFacts();
        if (!MakeInstance()) {
            FLastError = ZMText("ZMViewMMVLCError") + QLatin1Char('\n') + DecodeName(FLib->libvlc_errmsg());
            return false;
        }
        // Set after Close, which empties it, and before DetectMediaType, which may need it for its
        // fallback.
        FCurrentMediaPath = path;
        FAlreadyOpen = false;
        // Here -1 stands for not read yet, and makes ReadStreams ask libvlc for the lists of this
        // medium.
        FAudioCount = FSubtitleCount = -1;
        ++FGeneration;

        libvlc_media_t *media = NewMedia(path);
        if (!media) {
            FLastError = ZMText("ZMViewMMVLCError") + QLatin1Char('\n') + DecodeName(FLib->libvlc_errmsg());
            return false;
        }
        if (!DetectMediaType(media, IsMMProtocolPath(path))) {
            // No player has taken the media, so it is released here. Clearing the path makes
            // PlayState report uninitialized even if the stopped player of the previous media is
            // still there.
            FLib->libvlc_media_release(media);
            FLastError = ZMText("ZMViewMMUnableToRender");
            FCurrentMediaPath.clear();
            return false;
        }
        // The exact opposite of the condition under which MakeInstance picks the dummy video
        // output. When false, neither goom picture nor window is made.
        const bool drawVideo = !MMOutputs().NullVideo && ZMCanDrawVideo();
        // A song plays with the goom picture, where the library has it (from 2.0 on).
        if (FDetectedMediaType == dmtAudio && drawVideo
            && !QByteArray(FLib->libvlc_get_version()).startsWith("1."))
            FLib->libvlc_media_add_option(media, ":audio-visual=goom");
        // Each media gets a player and a picture window of its own: nothing of
        // the previous one's video output (its window, its size, its last
        // picture) carries over.
        ReleasePlayer();
        // Comes after ReleasePlayer, as the old player draws into this window. The QPointer turns
        // null, so VideoHandle gives 0 until MakeSurface has run.
        delete FSurface;
        MakePlayer();
        FLib->libvlc_media_player_set_media(FPlayer, media);
        // The player holds a reference of its own from set_media on, so ours can go.
        FLib->libvlc_media_release(media);
        if (drawVideo) {
            MakeSurface();
            // The window has to be known before play, or libvlc opens one of its own. X11 window
            // ids fit in 32 bits, hence the cast.
            FLib->libvlc_media_player_set_xwindow(FPlayer, uint32_t(FSurface->Handle()));
        }
        if (FLib->libvlc_media_player_play(FPlayer) != 0) {
            FLastError = ZMText("ZMViewMMVLCError") + QLatin1Char('\n') + DecodeName(FLib->libvlc_errmsg());
            return false;
        }
        WaitWhileStarting();
        return true;
    }

    // Opening, buffering and error all count as uninitialized. That is why OpenMedia and Play wait
    // for the start before they return.
    TMMState PlayState() const override
    {
        if (!FPlayer)
            return mmsUninitialized;
        switch (FLib->libvlc_media_player_get_state(FPlayer)) {
        case libvlc_Playing:
            // libvlc still says Playing between the request to pause and the pause itself; the
            // flag hides that gap.
            return FPauseAsked ? mmsPaused : mmsPlaying;
        case libvlc_Paused:
            return mmsPaused;
        case libvlc_Stopped:
        case libvlc_Ended:
            // Stop and Close both leave a stopped player behind. The path tells them apart: Stop
            // keeps it and gives stopped, Close empties it and gives uninitialized.
            return FCurrentMediaPath.isEmpty() ? mmsUninitialized : mmsStopped;
        default:
            return mmsUninitialized;
        }
    }

    qint64 MediaPositionMSec() const override
    {
        // libvlc answers -1 when it has no time to give; callers see 0 instead.
        return FPlayer ? qMax<qint64>(0, FLib->libvlc_media_player_get_time(FPlayer)) : 0;
    }
    void SetMediaPositionMSec(qint64 value) override
    {
        if (FPlayer)
            FLib->libvlc_media_player_set_time(FPlayer, value);
    }
    void SetMediaVolume10(qint64 value) override
    {
        // The program's scale is 0 to 10 and libvlc's is in percent: 7 is sent as 70, and 14 is
        // first cut to 10 and sent as 100. RefreshFacts later overwrites the field with what the
        // player reports.
        FMediaVolume10 = std::clamp<qint64>(value, 0, 10);
        if (FPlayer)
            FLib->libvlc_audio_set_volume(FPlayer, int(FMediaVolume10 * 10));
    }
    quintptr VideoHandle() const override { return FPlayer && FSurface ? FSurface->Handle() : 0; }
    // The numbers are libvlc track ids, the same that ReadStreams puts in the description lists,
    // not positions in those lists.
    int AudioCurrent() override { return FPlayer ? FLib->libvlc_audio_get_track(FPlayer) : -1; }
    void SetAudioCurrent(int id) override
    {
        if (FPlayer)
            FLib->libvlc_audio_set_track(FPlayer, id);
    }
    // A result of -1 means subtitles off as well as no player.
    int SubtitleCurrent() override { return FPlayer ? FLib->libvlc_video_get_spu(FPlayer) : -1; }
    void SetSubtitleCurrent(int id) override
    {
        if (FPlayer)
            FLib->libvlc_video_set_spu(FPlayer, id);
    }

    // Resumes if paused or about to be, otherwise starts the media over or anew. The resume path
    // leaves generation and open flag alone, since the same playback goes on.
    void Play() override
    {
        if (!FPlayer)
            return;
        // A pause still on its way is undone by a resume queued after it.
        const bool pauseAsked = std::exchange(FPauseAsked, false);
        const libvlc_state_t state = FLib->libvlc_media_player_get_state(FPlayer);
        if (state == libvlc_Paused || pauseAsked) {
            FLib->libvlc_media_player_set_pause(FPlayer, 0);
            return;
        }
        if (state == libvlc_Ended)
            StopPlayer(); // an ended player starts over only from stopped
        // Events still queued from the run before, such as its end, no longer match and are
        // dropped. FAlreadyOpen is set ahead so that this start does not emit OnMediaOpen a second
        // time.
        ++FGeneration;
        FAlreadyOpen = true;
        FLib->libvlc_media_player_play(FPlayer);
        WaitWhileStarting();
    }
    void Pause() override
    {
        // Some media, live streams for one, cannot pause. The flag then stays unset, so PlayState
        // does not claim a pause that will not come.
        if (!FPlayer || !FLib->libvlc_media_player_can_pause(FPlayer))
            return;
        // libvlc pauses on a thread of its own, later on a busy machine: until
        // it has, the pause asked for is the state (the player shows Play).
        FLib->libvlc_media_player_set_pause(FPlayer, 1);
        FPauseAsked = true;
    }
    void Stop() override
    {
        LeaveFullScreenNow();
        StopPlayer();
    }
    // Player and window stay allocated, the window hidden, until the next OpenMedia or the
    // destructor frees them. Works without a player too, as on the first OpenMedia.
    void Close() override
    {
        StopPlayer();
        ++FGeneration; // events of the media closed are dropped
        FCurrentMediaPath.clear();
        if (FSurface)
            FSurface->hide();
    }
    // Nothing to do: libvlc by default fits the picture into its window and keeps the proportions.
    void AdjustAspectRatio() override {}
    // With real video the window shows the media's own picture and is left as it is; only a window
    // without one, as with the goom picture, is shown or hidden.
    void VisualisationShowHide(bool show) override
    {
        if (FSurface && !FHasVideo)
            FSurface->setVisible(show);
    }

protected:
    void VideoWindowChanged() override
    {
        // libvlc keeps the number it was given, so a new window id has to be passed on again.
        if (FPlayer && FSurface)
            FLib->libvlc_media_player_set_xwindow(FPlayer, uint32_t(FSurface->Handle()));
    }

private:
    // Does its work once per object. The output choices are read at that moment, and a later
    // change to MMOutputs does not reach an existing instance.
    bool MakeInstance()
    {
        if (FInstance)
            return true;
        // The player holds the screen saver off itself.
        QList<QByteArray> args{"--no-osd", "--no-video-title-show", "--quiet", "--no-disable-screensaver",
                               "--snapshot-format=png"};
        if (MMOutputs().NullAudio)
            args << "--aout=adummy";
        if (MMOutputs().NullVideo || !ZMCanDrawVideo())
            args << "--vout=vdummy";
        // Holds bare pointers into the byte arrays of args, so args must stay unchanged and alive
        // until libvlc_new returns.
        QVector<const char *> argv;
        for (const QByteArray &a : args)
            argv << a.constData();
        FInstance = FLib->libvlc_new(int(argv.size()), argv.data());
        // libvlc unloads its plug-ins with its last instance, and its tag
        // reader leaves its file-type hooks in TagLib's list behind: the next
        // tag read anywhere in the process would call into unloaded code. The
        // first instance is kept for the process's life, and the plug-ins with it.
        static bool pluginsKept = false;
        // The flag is shared by all objects. The first instance goes to two references, and the
        // destructor's release leaves one. A failed libvlc_new does not use up the flag, so the
        // next success is the one kept.
        if (FInstance && !std::exchange(pluginsKept, true))
            FLib->libvlc_retain(FInstance);
        return FInstance != nullptr;
    }

    libvlc_media_t *NewMedia(const QString &path)
    {
        // libvlc wants a URL for a location and a file-system path for a path. The caller owns the
        // media returned and must release it; null means failure.
        if (IsMMProtocolPath(path))
            return FLib->libvlc_media_new_location(FInstance, path.toUtf8().constData());
        return FLib->libvlc_media_new_path(FInstance, ZMPathToBytes(path).constData());
    }

    // Parses the media (bounded wait) for its track kinds; false when a
    // local file turns out to hold nothing VLC can play.
    bool DetectMediaType(libvlc_media_t *media, bool stream)
    {
        FDetectedMediaType = dmtUnknown;
        // Lives on this stack while a libvlc thread writes to it, so the callback must be detached
        // before the function returns.
        struct TWait
        {
            std::mutex Lock;
            std::condition_variable Done;
            bool Parsed = false;
        } wait;
        libvlc_event_manager_t *events = FLib->libvlc_media_event_manager(media);
        auto onParsed = [](const libvlc_event_t *, void *data) {
            auto *w = static_cast<TWait *>(data);
            std::lock_guard lock(w->Lock);
            w->Parsed = true;
            w->Done.notify_all();
        };
        // Attached before parsing starts, so that a parse that finishes at once is not missed.
        FLib->libvlc_event_attach(events, libvlc_MediaParsedChanged, onParsed, &wait);
        if (FLib->libvlc_media_parse_with_options(media, stream ? libvlc_media_parse_network : libvlc_media_parse_local,
                                                  ParseWaitMs)
            == 0) {
            std::unique_lock lock(wait.Lock);
            // The predicate covers a result that came before the wait began as well as spurious
            // wake-ups. libvlc gets 3000 ms and this wait 3500, which lets libvlc's own timeout
            // report first.
            wait.Done.wait_for(lock, std::chrono::milliseconds(ParseWaitMs + 500), [&] { return wait.Parsed; });
        }
        FLib->libvlc_event_detach(events, libvlc_MediaParsedChanged, onParsed, &wait);
        const libvlc_media_parsed_status_t status = FLib->libvlc_media_get_parsed_status(media);
        libvlc_media_track_t **tracks = nullptr;
        const unsigned count = FLib->libvlc_media_tracks_get(media, &tracks);
        // Video wins in either order: after audio it replaces the kind, and audio after video
        // changes nothing because it only fills in unknown. Subtitle tracks alone leave the kind
        // unknown.
        for (unsigned i = 0; i < count; ++i) {
            if (tracks[i]->i_type == libvlc_track_video)
                FDetectedMediaType = dmtVideo;
            else if (tracks[i]->i_type == libvlc_track_audio && FDetectedMediaType == dmtUnknown)
                FDetectedMediaType = dmtAudio;
        }
        if (tracks)
            FLib->libvlc_media_tracks_release(tracks, count);
        // An optional second opinion on the kind. It does not affect the result below, which rests
        // on libvlc's answer alone.
        if (FDetectedMediaType == dmtUnknown && MediaFacts().TrackKind)
            FDetectedMediaType = MediaFacts().TrackKind(FCurrentMediaPath);
        // A stream may show its tracks only once it plays, so it is accepted even with none found.
        if (stream)
            return true;
        // A parse that merely ran out of time still passes if it has turned up a track.
        return status != libvlc_media_parsed_status_failed && count > 0;
    }

    // Expects FInstance to be set and the old player released, since FPlayer is simply
    // overwritten. Events are attached before the media is set, so the first Playing is caught.
    void MakePlayer()
    {
        FPlayer = FLib->libvlc_media_player_new(FInstance);
        // The window takes the mouse; the player pauses and full screen sees moves.
        FLib->libvlc_video_set_mouse_input(FPlayer, 0);
        FLib->libvlc_video_set_key_input(FPlayer, 0);
        libvlc_event_manager_t *events = FLib->libvlc_media_player_event_manager(FPlayer);
        for (libvlc_event_type_t type : EventTypes)
            FLib->libvlc_event_attach(events, type, &TVLCMMWrapper::OnVlcEvent, this);
    }

    // Detaching takes the same type, function and data as attaching, so both loops must run over
    // the same list. May be called with no player.
    void ReleasePlayer()
    {
        if (!FPlayer)
            return;
        libvlc_event_manager_t *events = FLib->libvlc_media_player_event_manager(FPlayer);
        for (libvlc_event_type_t type : EventTypes)
            FLib->libvlc_event_detach(events, type, &TVLCMMWrapper::OnVlcEvent, this);
        FLib->libvlc_media_player_release(FPlayer);
        FPlayer = nullptr;
    }

    // Stops and waits a bounded time for the player to leave playing.
    void StopPlayer()
    {
        // Cleared even without a player, so that an old request to pause cannot colour the state
        // of the next media.
        FPauseAsked = false;
        if (!FPlayer)
            return;
        FLib->libvlc_media_player_stop(FPlayer);
        WaitWhilePlaying();
    }

    // libvlc starts to play on a thread of its own: a bounded wait until it
    // plays (or has failed), so the state asked right after is the one reached.
    void WaitWhileStarting()
    {
        // Looks every 10 ms, about a hundred times at most. Playing, Paused, Stopped, Ended and
        // Error each end the wait.
        QElapsedTimer waited;
        waited.start();
        for (;;) {
            const libvlc_state_t state = FLib->libvlc_media_player_get_state(FPlayer);
            if ((state != libvlc_NothingSpecial && state != libvlc_Opening && state != libvlc_Buffering)
                || waited.elapsed() >= PlayStartWaitMs)
                return;
            // The sleep does not run the event loop, so events queued meanwhile reach OnEvent only
            // after the caller has returned to it.
            QThread::msleep(10);
        }
    }

    // Waits on Playing alone; any other state, paused included, returns at once.
    void WaitWhilePlaying()
    {
        QElapsedTimer waited;
        waited.start();
        while (FLib->libvlc_media_player_get_state(FPlayer) == libvlc_Playing && waited.elapsed() < StopWaitMs)
            QThread::msleep(10);
    }

    // The earlier window must be gone before this, as the pointer is overwritten. Clicks and moves
    // come from the Qt widget because MakePlayer turns libvlc's own mouse handling off.
    void MakeSurface()
    {
        FSurface = new TZMVideoSurface(FDestControl);
        connect(FSurface, &TZMVideoSurface::Clicked, this, [this] { emit OnClick(this); });
        connect(FSurface, &TZMVideoSurface::MouseMoved, this, &TBaseMMWrapper::VideoMouseMove);
        FSurface->show();
    }

    // Read by both MakePlayer and ReleasePlayer. A type added here also needs a case in OnEvent,
    // whose default ignores it.
    static constexpr libvlc_event_type_t EventTypes[] = {
        libvlc_MediaPlayerPlaying,       libvlc_MediaPlayerEndReached,    libvlc_MediaPlayerEncounteredError,
        libvlc_MediaPlayerLengthChanged, libvlc_MediaPlayerTimeChanged,   libvlc_MediaPlayerSeekableChanged};

    // A libvlc thread: only the event's kind and value travel, queued.
    static void OnVlcEvent(const libvlc_event_t *event, void *data)
    {
        auto *self = static_cast<TVLCMMWrapper *>(data);
        const int type = event->type;
        // The event's data is a union; this member may be read only for the matching type.
        const qint64 value = type == libvlc_MediaPlayerSeekableChanged ? event->u.media_player_seekable_changed.new_seekable
                                                                      : 0;
        // libvlc keeps its last error per thread, so the text must be fetched here; on the UI
        // thread it would not be this one.
        const QString error = type == libvlc_MediaPlayerEncounteredError ? DecodeName(self->FLib->libvlc_errmsg())
                                                                         : QString();
        // Taken when the event is raised and compared when it is handled. Raised under 4 and
        // handled after Close has made it 5, the event is dropped.
        const quint64 generation = self->FGeneration;
        // The event is gone once this callback returns, so values are captured and not the
        // pointer. With self as context, Qt discards the call if the object dies first.
        QMetaObject::invokeMethod(
            self, [self, type, value, error, generation] { self->OnEvent(type, value, error, generation); },
            Qt::QueuedConnection);
    }

    void OnEvent(int type, qint64 value, const QString &error, quint64 generation)
    {
        if (generation != FGeneration || !FPlayer)
            return;
        switch (type) {
        case libvlc_MediaPlayerPlaying:
            // Facts come before the signal, so that its receivers find duration and volume filled
            // in. Playing is also raised on resume, hence the flag.
            RefreshFacts();
            if (!FAlreadyOpen) {
                FAlreadyOpen = true;
                emit OnMediaOpen(this);
            }
            break;
        case libvlc_MediaPlayerSeekableChanged:
            FCanSeek = value != 0;
            RefreshFacts();
            break;
        case libvlc_MediaPlayerLengthChanged:
            RefreshFacts();
            break;
        case libvlc_MediaPlayerTimeChanged:
            // The regular tick of playback, used to pick up picture size and track lists that were
            // not known at the start.
            RefreshVideoFlag();
            ReadStreams();
            break;
        case libvlc_MediaPlayerEndReached:
            // The player stays in the Ended state; a later Play takes it through stopped first.
            emit OnMediaEnded(this);
            break;
        case libvlc_MediaPlayerEncounteredError:
            ReportError(error.isEmpty() ? ZMText("ZMViewMMUnableToRender") : error);
            break;
        default:
            break;
        }
    }

    void RefreshVideoFlag()
    {
        unsigned w = 0, h = 0;
        // The goom picture of a song is not the media's.
        FHasVideo = FDetectedMediaType != dmtAudio && FLib->libvlc_video_get_size(FPlayer, 0, &w, &h) == 0 && w != 0;
        if (FHasVideo)
            FOriginalVideoRect = QRect(0, 0, int(w), int(h));
    }

    void RefreshFacts()
    {
        RefreshVideoFlag();
        // An unknown volume of -1 counts as 0, and the division rounds down: 75 percent becomes 7.
        FMediaVolume10 = qMax(0, FLib->libvlc_audio_get_volume(FPlayer)) / 10;
        FMediaDurationMSec = qMax<qint64>(0, FLib->libvlc_media_player_get_length(FPlayer));
        // Can only turn the flag on. It goes back to false only through the SeekableChanged event,
        // and then only if the player agrees when asked here.
        FCanSeek = FCanSeek || FLib->libvlc_media_player_is_seekable(FPlayer);
    }

    // Once per media: libvlc's first audio entry is "Disable" and is left
    // out; the subtitles keep theirs, so they can be switched off.
    void ReadStreams()
    {
        // Takes over the list and releases it. With skip 1, the entries Disable, A and B give a
        // list of A and B.
        auto read = [this](libvlc_track_description_t *list, QList<TTrackDescription> &out, int skip) {
            out.clear();
            int index = 0;
            for (libvlc_track_description_t *d = list; d; d = d->p_next, ++index)
                if (index >= skip)
                    out.append({d->i_id, DecodeName(d->psz_name)});
            if (list)
                FLib->libvlc_track_description_list_release(list);
        };
        if (FAudioCount == -1) {
            // None yet (its stream may come later): asked again at the next tick.
            const int n = FLib->libvlc_audio_get_track_count(FPlayer);
            if (n > 0) {
                // The count includes Disable: 3 gives an FAudioCount of 2 and two entries. Once
                // set, the question is not asked again for this medium.
                FAudioCount = n - 1;
                if (n >= 2) {
                    read(FLib->libvlc_audio_get_track_description(FPlayer), FAudioDescription, 1);
                    emit OnMediaMultiAudio(this);
                }
            }
        }
        if (FSubtitleCount == -1) {
            // A negative count means not known yet and is asked again; 0 is a final answer. The id
            // -1 used below is libvlc's for no subtitle.
            const int n = FLib->libvlc_video_get_spu_count(FPlayer);
            if (n >= 0) {
                FSubtitleCount = n;
                if (n > 0) {
                    // A medium starts with its subtitles off: libvlc shows a
                    // track its container marks as the default one by itself.
                    if (FLib->libvlc_video_get_spu(FPlayer) != -1)
                        FLib->libvlc_video_set_spu(FPlayer, -1);
                    read(FLib->libvlc_video_get_spu_description(FPlayer), FSubtitleDescription, 0);
                    emit OnMediaSubsFound(this);
                }
            }
        }
    }

    // Points to the static table in LibVlc and is not owned; null until an OpenMedia has found the
    // library.
    const TZMLibVlc *FLib = nullptr;
    libvlc_instance_t *FInstance = nullptr;
    libvlc_media_player_t *FPlayer = nullptr;
    // A QPointer, because a Qt parent may delete the widget first; it then reads as null and every
    // use checks it.
    QPointer<TZMVideoSurface> FSurface;
    // Atomic because libvlc threads read it in OnVlcEvent while the UI thread raises it.
    std::atomic<quint64> FGeneration{0};
    bool FAlreadyOpen = false;
    bool FPauseAsked = false; // asked of libvlc, perhaps not done yet
    TDetectedMediaType FDetectedMediaType = dmtUnknown;
};

} // namespace

// The caller owns the object. libvlc itself is not loaded until the first OpenMedia.
TBaseMMWrapper *NewVLCMMWrapper() { return new TVLCMMWrapper; }
