// Engine 0: GStreamer's playbin. The picture goes through the video-overlay
// interface into a native window of the player; the sound goes through a bin
// whose tee feeds the audio output and an appsink, the tap the scope and the
// visualiser read. Bus messages are handed to the UI thread.
#include "viewer/uMMEngines.h"
#include "viewer/uMMWrapper.h"
#include "viewer/uVideoSurface.h"
#include "viewer/ZMPlayListsMngr.h"

#include "lang/uLang.h"
#include "platform/uPathBytes.h"

#include <algorithm>
#include <QMutex>
#include <QPointer>

#include <gst/app/gstappsink.h>
#include <gst/audio/audio.h>
#include <gst/gst.h>
#include <gst/pbutils/pbutils.h>
#include <gst/video/video.h>
#include <gst/video/videooverlay.h>

#include <atomic>
#include <memory>
#include <optional>

namespace {

// How long an open waits for a local file to preroll before it takes the
// file for one whose demuxer error was lost. Built with AddressSanitizer,
// every decoder runs about ten times slower, so a busy machine would refuse
// files that play.
#if defined(__SANITIZE_ADDRESS__)
#define ZM_MEDIA_SLOW_BUILD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang announces the sanitizer through __has_feature, GCC through its own macro. The test has an
// #if of its own because a compiler without __has_feature could not parse the call.
#define ZM_MEDIA_SLOW_BUILD 1
#endif
#endif
#ifdef ZM_MEDIA_SLOW_BUILD
constexpr GstClockTime PrerollWait = 40 * GST_SECOND;
#else
constexpr GstClockTime PrerollWait = 5 * GST_SECOND;
#endif
// playbin's flag that shows subtitles.
constexpr guint PlayFlagText = 1u << 2;

bool InitGStreamer(QString *error)
{
    // Once, from whichever thread asks first (the length reader asks off the UI thread).
    static const std::optional<QString> failure = []() -> std::optional<QString> {
        // The first call's outcome is kept for the life of the process: a failed start is not
        // tried again, and every later caller gets the same text. The initialisation of a static
        // local lets other threads wait for the one that runs it.
        GError *err = nullptr;
        const bool ok = gst_init_check(nullptr, nullptr, &err);
        const QString text = err ? QString::fromUtf8(err->message) : QStringLiteral("GStreamer cannot start");
        if (err)
            g_error_free(err);
        return ok ? std::nullopt : std::optional<QString>(text);
    }();
    if (failure && error)
        *error = *failure;
    return !failure;
}

struct TGstUnref
{
    // Deleter for TMessagePtr: the copies of the pointer share one reference to the message, given
    // back with the last copy.
    void operator()(GstMessage *m) const { gst_message_unref(m); }
};
using TMessagePtr = std::shared_ptr<GstMessage>;

QString TagText(GstTagList *tags, const char *tag)
{
    // The tag list hands out a copy of the string, which has to be freed here. No list, or no such
    // tag, gives an empty text.
    gchar *value = nullptr;
    QString text;
    if (tags && gst_tag_list_get_string(tags, tag, &value)) {
        text = QString::fromUtf8(value);
        g_free(value);
    }
    return text;
}

GstElement *MakeElement(const char *factory, const char *name = nullptr)
{
    // Null when the plugin with that element is not installed, so callers check. The new element's
    // reference is floating: the bin or playbin it is put into takes it over.
    return gst_element_factory_make(factory, name);
}

// One playbin, built at the first open and reused for later media. UI-thread code drives it;
// OnBusSync, OnTapSample and OnSinkAsksNewSize run on GStreamer's threads and touch only the tap,
// the pending error under its lock and the atomic generation. Everything else they have to say is
// queued to the UI thread with the generation it belongs to, and is dropped there when a newer one
// has begun.
class TGstMMWrapper : public TBaseMMWrapper
{
public:
    TGstMMWrapper() = default;
    ~TGstMMWrapper() override
    {
        // The order matters: Close stops the streaming threads, then the bus handler, which holds
        // this object's address, is removed, then the pipeline goes. The surface is deleted last,
        // so the sink does not lose its window while it still exists.
        Close();
        if (FPipeline) {
            GstBus *bus = gst_element_get_bus(FPipeline);
            gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
            gst_object_unref(bus);
            gst_object_unref(FPipeline);
            // The tap dies with this object, so whoever kept the pointer from MakePipeline's
            // signal must let go of it now.
            emit OnMediaFilterGraphChanged(nullptr);
        }
        delete FSurface;
    }

    int Kind() const override { return mmselDS; }

    bool OpenMedia(const QString &path, QWidget *destControl) override
    {
        // Throws for a bad control before anything is closed.
        TBaseMMWrapper::OpenMedia(path, destControl);
        // Back to the NULL state, in which playbin accepts a new address and no streaming thread
        // runs. The tap and the error text can then be cleared without picking up leftovers of the
        // previous medium.
        Close();
        ResetMediaFacts();
        QString error;
        if (!InitGStreamer(&error) || !MakePipeline(&error)) {
            FLastError = error;
            return false;
        }
        ++FGeneration;
        FAlreadyOpen = false;
        FStopped = FEnded = false;
        FTap.Clear();
        {
            QMutexLocker lock(&FErrorLock);
            FPendingError.clear();
        }
        const bool stream = IsMMProtocolPath(path);
        QByteArray uri;
        if (stream) {
            uri = path.toUtf8();
        } else {
            gchar *u = g_filename_to_uri(ZMPathToBytes(path).constData(), nullptr, nullptr);
            uri = u ? QByteArray(u) : QByteArray();
            g_free(u);
        }
        FCurrentMediaPath = path;
        // The sink must know its window before it starts; without one it would open a window of
        // its own.
        AttachSurface();
        // The subtitles' branch is built while the medium prerolls, and only
        // with their flag set: set now, it is cleared before playing, so that
        // every medium starts with its subtitles off (the pipeline is kept
        // from the previous one, and so would a subtitle chosen there) and the
        // menu can still switch one on.
        SetTextFlag(true);
        g_object_set(FPipeline, "uri", uri.constData(), nullptr);
        // PAUSED makes the pipeline decode up to its first frame without playing, which shows
        // whether the medium can be rendered at all.
        GstStateChangeReturn change = gst_element_set_state(FPipeline, GST_STATE_PAUSED);
        // A file shows at once whether it can be played; a stream may take its time.
        if (change == GST_STATE_CHANGE_ASYNC && !stream)
            change = WaitForPreroll();
        if (change == GST_STATE_CHANGE_FAILURE) {
            QMutexLocker lock(&FErrorLock);
            FLastError = FPendingError.isEmpty() ? ZMText("ZMViewMMUnableToRender") : FPendingError;
            // Released before the pipeline is stopped: stopping waits for the streaming threads,
            // and one of them may be in OnBusSync waiting for this very lock.
            lock.unlock();
            gst_element_set_state(FPipeline, GST_STATE_NULL);
            return false;
        }
        SetTextFlag(false);
        gst_element_set_state(FPipeline, GST_STATE_PLAYING);
        return true;
    }

    // An error of a streaming thread does not always fail the pending state
    // change (it may come before the change is committed, and then the
    // preroll never ends): an error noted meanwhile fails the open too. So
    // does a file still not prerolled when the wait ends: its demuxer's error
    // can be lost on the way to the bus, and the player would then wait for
    // a first frame that never comes while the next engine could play it.
    GstStateChangeReturn WaitForPreroll()
    {
        // The wait is cut into slices of 50 ms so that an error noted by OnBusSync ends it soon:
        // at most 100 rounds for 5 seconds. The calling thread is blocked meanwhile.
        constexpr GstClockTime Slice = 50 * GST_MSECOND;
        GstStateChangeReturn change = GST_STATE_CHANGE_ASYNC;
        for (GstClockTime waited = 0; change == GST_STATE_CHANGE_ASYNC && waited < PrerollWait; waited += Slice) {
            // Still ASYNC when the slice runs out; any other result ends the loop. The error lock
            // is taken only afterwards, so the streaming threads can note errors during the wait.
            change = gst_element_get_state(FPipeline, nullptr, nullptr, Slice);
            QMutexLocker lock(&FErrorLock);
            if (!FPendingError.isEmpty())
                return GST_STATE_CHANGE_FAILURE;
        }
        return change == GST_STATE_CHANGE_ASYNC ? GST_STATE_CHANGE_FAILURE : change;
    }

    TMMState PlayState() const override
    {
        if (!FPipeline || FCurrentMediaPath.isEmpty())
            return mmsUninitialized;
        // Asked before the pipeline, whose state would mislead: Stop leaves it PAUSED, and at the
        // end of the medium it is still PLAYING.
        if (FStopped || FEnded)
            return mmsStopped;
        GstState state = GST_STATE_NULL, pending = GST_STATE_VOID_PENDING;
        // A timeout of 0 only looks. While a change is under way its target counts, so right after
        // Play the answer is already mmsPlaying.
        gst_element_get_state(FPipeline, &state, &pending, 0);
        if (pending != GST_STATE_VOID_PENDING)
            state = pending;
        switch (state) {
        case GST_STATE_PLAYING:
            return mmsPlaying;
        case GST_STATE_PAUSED:
            return mmsPaused;
        case GST_STATE_READY:
            return mmsStopped;
        default:
            return mmsUninitialized;
        }
    }

    qint64 MediaPositionMSec() const override
    {
        // GStreamer counts in nanoseconds: 1500000000 becomes 1500 ms. Stopped, closed or not yet
        // known all read 0.
        gint64 pos = 0;
        if (!FPipeline || FCurrentMediaPath.isEmpty() || FStopped
            || !gst_element_query_position(FPipeline, GST_FORMAT_TIME, &pos))
            return 0;
        return pos / GST_MSECOND;
    }

    void SetMediaPositionMSec(qint64 value) override
    {
        // The flush drops what is already queued, so the jump is heard and seen at once. The
        // key-unit flag lands on a key frame, so the position read afterwards may differ from the
        // one asked for. Negative values go to the start.
        if (FPipeline && !FCurrentMediaPath.isEmpty())
            gst_element_seek_simple(FPipeline, GST_FORMAT_TIME, GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_KEY_UNIT),
                                    qMax<qint64>(0, value) * GST_MSECOND);
    }

    void SetMediaVolume10(qint64 value) override
    {
        // Ten steps onto playbin's linear scale: 7 sets 0.7, and 12 is cut to 10 and sets 1.0.
        FMediaVolume10 = std::clamp<qint64>(value, 0, 10);
        if (FPipeline)
            g_object_set(FPipeline, "volume", double(FMediaVolume10) / 10.0, nullptr);
    }

    // None until the pipeline exists; afterwards it is the same tap for every medium, and it lives
    // as long as the engine.
    TZMAudioTap *FilterGraph() const override { return FPipeline ? const_cast<TZMAudioTap *>(&FTap) : nullptr; }
    quintptr VideoHandle() const override { return FSurface && FVideoOverlay ? FSurface->Handle() : 0; }

    int AudioCurrent() override { return IntProperty("current-audio"); }
    void SetAudioCurrent(int id) override
    {
        if (FPipeline)
            g_object_set(FPipeline, "current-audio", id, nullptr);
    }
    int SubtitleCurrent() override
    {
        guint flags = 0;
        if (!FPipeline)
            return -1;
        g_object_get(FPipeline, "flags", &flags, nullptr);
        // With the flag off playbin still names a current text stream, so the flag decides. The -1
        // is the ID of the entry PrependSubtitlesOff puts first.
        return flags & PlayFlagText ? IntProperty("current-text") : -1;
    }
    void SetSubtitleCurrent(int id) override
    {
        if (!FPipeline)
            return;
        // Any negative ID switches subtitles off and leaves the chosen stream as it is; 0 and
        // above switch them on and choose the stream.
        SetTextFlag(id >= 0);
        if (id >= 0)
            g_object_set(FPipeline, "current-text", id, nullptr);
    }

    void Play() override
    {
        if (!FPipeline || FCurrentMediaPath.isEmpty())
            return;
        // After Stop or the end of the medium playing starts from the beginning; after Pause it
        // goes on where it stood. Clearing both flags lets PlayState follow the pipeline again.
        if (FStopped || FEnded)
            SetMediaPositionMSec(0);
        FStopped = FEnded = false;
        gst_element_set_state(FPipeline, GST_STATE_PLAYING);
    }

    void Pause() override
    {
        if (FPipeline && !FCurrentMediaPath.isEmpty())
            gst_element_set_state(FPipeline, GST_STATE_PAUSED);
    }

    void Stop() override
    {
        if (!FPipeline || FCurrentMediaPath.isEmpty())
            return;
        LeaveFullScreenNow();
        // PAUSED and not NULL, so the medium stays loaded and Play needs no new open. FStopped
        // then makes PlayState and the position report a stopped player.
        gst_element_set_state(FPipeline, GST_STATE_PAUSED);
        SetMediaPositionMSec(0);
        FStopped = true;
    }

    void Close() override
    {
        // Before the generation goes up: messages posted while the pipeline shuts down still carry
        // the old number and are dropped with the rest. Close may be called repeatedly, and before
        // any pipeline exists.
        if (FPipeline)
            gst_element_set_state(FPipeline, GST_STATE_NULL);
        ++FGeneration; // messages of the media closed are dropped
        FCurrentMediaPath.clear();
        FStopped = FEnded = false;
        if (FSurface)
            FSurface->hide();
    }

    void AdjustAspectRatio() override
    {
        // Has the sink draw its last picture again; force-aspect-ratio, set in MakeVideoSink, does
        // the fitting. The surface's Exposed signal ends here too.
        if (FVideoOverlay && FSurface && FSurface->isVisible())
            gst_video_overlay_expose(FVideoOverlay);
    }

    void VisualisationShowHide(bool) override {} // the player draws its own scope and visualiser

protected:
    void VideoWindowChanged() override
    {
        // Called by the base after each move into or out of full screen. The surface may have got
        // a new native window with its new parent, and the sink would go on drawing into the old
        // one.
        if (FVideoOverlay && FSurface) {
            gst_video_overlay_set_window_handle(FVideoOverlay, FSurface->Handle());
            gst_video_overlay_expose(FVideoOverlay);
        }
    }

private:
    void SetTextFlag(bool on)
    {
        guint flags = 0;
        // Read, changed and written back, so playbin's other flags survive: 0x17 with the text bit
        // (4) cleared becomes 0x13. Needs a pipeline.
        g_object_get(FPipeline, "flags", &flags, nullptr);
        g_object_set(FPipeline, "flags", on ? flags | PlayFlagText : flags & ~PlayFlagText, nullptr);
    }

    int IntProperty(const char *name) const
    {
        gint value = -1;
        if (FPipeline)
            g_object_get(FPipeline, name, &value, nullptr);
        return value;
    }

    bool MakePipeline(QString *error)
    {
        // Built once; later opens reuse it with its sinks, volume and tap.
        if (FPipeline)
            return true;
        FPipeline = MakeElement("playbin", "zmplaybin");
        if (!FPipeline) {
            *error = QStringLiteral("GStreamer: the playbin element is missing");
            return false;
        }
        GstElement *audio = MakeAudioBin();
        if (!audio) {
            *error = QStringLiteral("GStreamer: the audio output cannot be built");
            gst_object_unref(FPipeline);
            // Cleared so that the next open tries again instead of taking half a pipeline for a
            // finished one.
            FPipeline = nullptr;
            return false;
        }
        // playbin takes over both sinks. FVideoOverlay, set inside MakeVideoSink, points at one of
        // them without a reference of its own and is valid only as long as the pipeline.
        g_object_set(FPipeline, "audio-sink", audio, "video-sink", MakeVideoSink(), nullptr);
        GstBus *bus = gst_element_get_bus(FPipeline);
        // The handler is called in whichever thread posts the message, so errors are noted even
        // while the UI thread is blocked in WaitForPreroll.
        gst_bus_set_sync_handler(bus, &TGstMMWrapper::OnBusSync, this, nullptr);
        gst_object_unref(bus);
        emit OnMediaFilterGraphChanged(&FTap);
        return true;
    }

    // tee -> queue -> output, tee -> queue -> convert -> F32 -> appsink (the tap).
    GstElement *MakeAudioBin()
    {
        GstElement *bin = gst_bin_new("zmaudio");
        GstElement *tee = MakeElement("tee");
        GstElement *q1 = MakeElement("queue");
        GstElement *out = MMOutputs().NullAudio ? MakeElement("fakesink") : MakeElement("autoaudiosink");
        GstElement *q2 = MakeElement("queue");
        GstElement *convert = MakeElement("audioconvert");
        GstElement *tap = MakeElement("appsink");
        // One missing plugin fails the whole bin. Nothing has been added to the bin yet, so each
        // element made has to be released by itself.
        if (!tee || !q1 || !out || !q2 || !convert || !tap) {
            for (GstElement *e : {tee, q1, out, q2, convert, tap})
                if (e)
                    gst_object_unref(e);
            gst_object_unref(bin);
            return nullptr;
        }
        if (MMOutputs().NullAudio)
            g_object_set(out, "sync", TRUE, nullptr);
        // When this queue is full it throws away its oldest buffers instead of blocking. A slow
        // tap would otherwise hold up the tee, and with it the sound output.
        g_object_set(q2, "leaky", 2 /* downstream */, "max-size-buffers", 8u, nullptr);
        GstCaps *caps = gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, "F32LE", "layout", G_TYPE_STRING,
                                            "interleaved", nullptr);
        // The caps make audioconvert deliver the interleaved floats that Push reads; rate and
        // channel count stay those of the stream. In step with the clock, the tap gets the sound
        // about when it is heard, and with more than 4 buffers waiting the old ones are dropped.
        g_object_set(tap, "caps", caps, "sync", TRUE, "drop", TRUE, "max-buffers", 4u, "emit-signals", FALSE, nullptr);
        gst_caps_unref(caps);
        GstAppSinkCallbacks callbacks{};
        callbacks.new_sample = &TGstMMWrapper::OnTapSample;
        gst_app_sink_set_callbacks(GST_APP_SINK(tap), &callbacks, this, nullptr);
        // The bin owns the elements from here on. They must be inside it before they are linked.
        gst_bin_add_many(GST_BIN(bin), tee, q1, out, q2, convert, tap, nullptr);
        gst_element_link_many(tee, q1, out, nullptr);
        gst_element_link_many(tee, q2, convert, tap, nullptr);
        // playbin links to a pad of the bin itself, so the tee's input is passed outward as the
        // bin's "sink".
        GstPad *pad = gst_element_get_static_pad(tee, "sink");
        gst_element_add_pad(bin, gst_ghost_pad_new("sink", pad));
        gst_object_unref(pad);
        return bin;
    }

    GstElement *MakeVideoSink()
    {
        if (!MMOutputs().NullVideo && ZMCanDrawVideo()) {
            // In order of preference: Xv scales the picture itself, while ximagesink needs
            // pictures made to the window's size.
            for (const char *name : {"xvimagesink", "ximagesink"}) {
                GstElement *sink = MakeElement(name);
                if (!sink)
                    continue;
                // Xv may exist without an adaptor (a virtual X server): try it.
                if (gst_element_set_state(sink, GST_STATE_READY) == GST_STATE_CHANGE_FAILURE) {
                    gst_element_set_state(sink, GST_STATE_NULL);
                    gst_object_unref(sink);
                    continue;
                }
                // The trial is over: back to NULL, so that playbin starts the sink itself later,
                // when it has its window.
                gst_element_set_state(sink, GST_STATE_NULL);
                g_object_set(sink, "force-aspect-ratio", TRUE, nullptr);
                FVideoOverlay = GST_VIDEO_OVERLAY(sink);
                GstPad *pad = gst_element_get_static_pad(sink, "sink");
                // The sink's request for a new size travels upstream through this pad, the one
                // place where the engine can notice it.
                gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_EVENT_UPSTREAM, &TGstMMWrapper::OnSinkAsksNewSize, this,
                                  nullptr);
                gst_object_unref(pad);
                return sink;
            }
        }
        // Without a drawing sink FVideoOverlay stays null, so no surface is made and VideoHandle
        // gives 0. The sync setting keeps the picture side at playing speed.
        GstElement *sink = MakeElement("fakesink");
        g_object_set(sink, "sync", TRUE, nullptr);
        return sink;
    }

    void AttachSurface()
    {
        if (!FVideoOverlay)
            return;
        // The surface is kept while the same control is used. It is a child of the control, so one
        // destroyed with its old control reads null here and is made anew.
        if (!FSurface || FSurface->parentWidget() != FDestControl) {
            delete FSurface;
            FSurface = new TZMVideoSurface(FDestControl);
            connect(FSurface, &TZMVideoSurface::Clicked, this, [this] { emit OnClick(this); });
            connect(FSurface, &TZMVideoSurface::MouseMoved, this, &TBaseMMWrapper::VideoMouseMove);
            connect(FSurface, &TZMVideoSurface::Exposed, this, &TGstMMWrapper::AdjustAspectRatio);
        }
        gst_video_overlay_set_window_handle(FVideoOverlay, FSurface->Handle());
    }

    // The sink's thread: a sink that does not scale (ximagesink) asks for
    // pictures of its window's new size once it sees the window resized. A
    // paused pipeline decodes none, so the picture kept would stay at the old
    // size, cut off in a smaller window (as after leaving full screen) or
    // small in a larger one, until it plays again.
    static GstPadProbeReturn OnSinkAsksNewSize(GstPad *, GstPadProbeInfo *info, gpointer data)
    {
        if (GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) == GST_EVENT_RECONFIGURE) {
            auto *self = static_cast<TGstMMWrapper *>(data);
            // Taken now, on the sink's thread, so that a request from a medium closed before the
            // call arrives is dropped. The event itself passes on unchanged.
            const quint64 generation = self->FGeneration;
            QMetaObject::invokeMethod(
                self, [self, generation] { self->RedrawStill(generation); }, Qt::QueuedConnection);
        }
        return GST_PAD_PROBE_OK;
    }

    // Decodes the paused picture again where it stands, for the sink's present size.
    void RedrawStill(quint64 generation)
    {
        if (generation != FGeneration || !FPipeline || FCurrentMediaPath.isEmpty())
            return;
        GstState state = GST_STATE_NULL, pending = GST_STATE_VOID_PENDING;
        gint64 position = 0;
        // Acts only on a pipeline settled in PAUSED: a playing one soon decodes a picture of the
        // new size anyway, and one still busy with a seek is left alone.
        if (gst_element_get_state(FPipeline, &state, &pending, 0) != GST_STATE_CHANGE_SUCCESS
            || state != GST_STATE_PAUSED || !gst_element_query_position(FPipeline, GST_FORMAT_TIME, &position))
            return;
        // Accurate, unlike the user's seeks: a jump to the nearest key frame would show another
        // picture than the one paused on.
        gst_element_seek_simple(FPipeline, GST_FORMAT_TIME, GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                                position);
    }

    // Streaming thread: the decoded sound for the tap.
    static GstFlowReturn OnTapSample(GstAppSink *sink, gpointer data)
    {
        auto *self = static_cast<TGstMMWrapper *>(data);
        GstSample *sample = gst_app_sink_pull_sample(sink);
        // No sample comes at the end of the stream or while the sink is stopping; that is not an
        // error of the flow.
        if (!sample)
            return GST_FLOW_OK;
        GstAudioInfo info;
        GstBuffer *buffer = gst_sample_get_buffer(sample);
        GstMapInfo map;
        if (gst_audio_info_from_caps(&info, gst_sample_get_caps(sample)) && buffer
            && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            // Bytes to frames: 4096 bytes of stereo floats are 4096 / 4 / 2 = 512 frames. Push
            // copies them, so the buffer can be given back right after.
            const int channels = GST_AUDIO_INFO_CHANNELS(&info);
            if (channels > 0)
                self->FTap.Push(reinterpret_cast<const float *>(map.data), int(map.size / sizeof(float) / channels),
                                channels, GST_AUDIO_INFO_RATE(&info));
            gst_buffer_unmap(buffer, &map);
        }
        gst_sample_unref(sample);
        return GST_FLOW_OK;
    }

    // Any thread: errors are noted at once (an open waiting for preroll
    // needs them); everything goes on to the UI thread.
    static GstBusSyncReply OnBusSync(GstBus *, GstMessage *message, gpointer data)
    {
        auto *self = static_cast<TGstMMWrapper *>(data);
        if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
            GError *err = nullptr;
            gst_message_parse_error(message, &err, nullptr);
            QMutexLocker lock(&self->FErrorLock);
            // The first error is the one kept; those that follow it do not replace it. OpenMedia
            // empties the text before each start.
            if (self->FPendingError.isEmpty() && err)
                self->FPendingError = QString::fromUtf8(err->message);
            if (err)
                g_error_free(err);
        }
        switch (GST_MESSAGE_TYPE(message)) {
        case GST_MESSAGE_ERROR:
        case GST_MESSAGE_EOS:
        case GST_MESSAGE_STATE_CHANGED:
        case GST_MESSAGE_DURATION_CHANGED:
        case GST_MESSAGE_STREAM_COLLECTION:
        case GST_MESSAGE_ASYNC_DONE: {
            // The queued call outlives this handler, so it holds a reference of its own to the
            // message.
            TMessagePtr held(gst_message_ref(message), TGstUnref());
            const quint64 generation = self->FGeneration;
            QMetaObject::invokeMethod(
                self, [self, held, generation] { self->OnBusMessage(held.get(), generation); }, Qt::QueuedConnection);
            break;
        }
        default:
            break;
        }
        return GST_BUS_DROP;
    }

    void OnBusMessage(GstMessage *message, quint64 generation)
    {
        if (generation != FGeneration)
            return; // from a media closed since
        switch (GST_MESSAGE_TYPE(message)) {
        case GST_MESSAGE_ERROR: {
            GError *err = nullptr;
            gst_message_parse_error(message, &err, nullptr);
            const QString text = err ? QString::fromUtf8(err->message) : ZMText("ZMViewMMUnableToRender");
            if (err)
                g_error_free(err);
            // Errors after a successful open reach the player this way, as do those of a stream,
            // whose open does not wait for the preroll.
            ReportError(text);
            break;
        }
        case GST_MESSAGE_EOS:
            // Set before the signal, so a slot asking PlayState reads mmsStopped and one calling
            // Play starts from the beginning.
            FEnded = true;
            emit OnMediaEnded(this);
            break;
        case GST_MESSAGE_STATE_CHANGED: {
            // Every element inside the pipeline posts its own state changes; only the pipeline's
            // own says that the whole medium is ready.
            if (GST_MESSAGE_SRC(message) != GST_OBJECT(FPipeline))
                break;
            GstState oldState, newState;
            gst_message_parse_state_changed(message, &oldState, &newState, nullptr);
            // The first arrival at PAUSED or above counts as the opening. Later pauses and seeks
            // bring more such messages, and FAlreadyOpen keeps them from announcing the medium
            // again.
            if (newState >= GST_STATE_PAUSED && !FAlreadyOpen)
                MediaOpened();
            break;
        }
        case GST_MESSAGE_DURATION_CHANGED:
        // Some lengths become known or are corrected only while playing, so the duration and
        // whether seeking works are read again.
        case GST_MESSAGE_ASYNC_DONE:
            ReadDuration();
            break;
        default:
            break;
        }
    }

    void ReadDuration()
    {
        // A failed query or a length of 0 leaves the last known duration in place.
        gint64 duration = 0;
        if (FPipeline && gst_element_query_duration(FPipeline, GST_FORMAT_TIME, &duration) && duration > 0)
            FMediaDurationMSec = duration / GST_MSECOND;
        GstQuery *query = gst_query_new_seeking(GST_FORMAT_TIME);
        if (gst_element_query(FPipeline, query)) {
            gboolean seekable = FALSE;
            gst_query_parse_seeking(query, nullptr, &seekable, nullptr, nullptr);
            FCanSeek = seekable;
        }
        gst_query_unref(query);
    }

    void MediaOpened()
    {
        // Runs from the event loop, so after OpenMedia has returned. The duration, picture size
        // and volume are filled in before OnMediaOpen; the track lists come after it and are
        // announced by signals of their own, so a slot of OnMediaOpen still reads track counts of
        // 0.
        FAlreadyOpen = true;
        ReadDuration();
        gint videos = 0;
        g_object_get(FPipeline, "n-video", &videos, nullptr);
        FHasVideo = videos > 0;
        FOriginalVideoRect = QRect();
        if (FHasVideo) {
            GstPad *pad = nullptr;
            // Gives a reference to release, or null. The size is in the pad's caps once they are
            // negotiated; without them the rectangle stays empty.
            g_signal_emit_by_name(FPipeline, "get-video-pad", 0, &pad);
            if (pad) {
                if (GstCaps *caps = gst_pad_get_current_caps(pad)) {
                    GstVideoInfo info;
                    if (gst_video_info_from_caps(&info, caps))
                        FOriginalVideoRect = QRect(0, 0, GST_VIDEO_INFO_WIDTH(&info), GST_VIDEO_INFO_HEIGHT(&info));
                    gst_caps_unref(caps);
                }
                gst_object_unref(pad);
            }
        }
        // For sound alone the surface stays hidden and leaves the control's area to whatever else
        // is drawn there.
        if (FSurface)
            FSurface->setVisible(FHasVideo);
        double volume = 0;
        g_object_get(FPipeline, "volume", &volume, nullptr);
        // Read back because the pipeline keeps its volume from one medium to the next: 0.7 gives
        // 7, rounded so that 0.6999 does too.
        FMediaVolume10 = qRound64(volume * 10);
        emit OnMediaOpen(this);
        ListStreams("n-audio", "get-audio-tags", FAudioDescription);
        FAudioCount = int(FAudioDescription.size());
        // Sent from one track on, not only when there are several.
        if (FAudioCount > 0)
            emit OnMediaMultiAudio(this);
        ListStreams("n-text", "get-text-tags", FSubtitleDescription);
        PrependSubtitlesOff(FSubtitleDescription);
        FSubtitleCount = int(FSubtitleDescription.size());
        if (FSubtitleCount > 0)
            emit OnMediaSubsFound(this);
    }

    // A stream's name: its title and language when the container names them.
    void ListStreams(const char *countProperty, const char *tagsSignal, QList<TTrackDescription> &list)
    {
        list.clear();
        gint count = 0;
        g_object_get(FPipeline, countProperty, &count, nullptr);
        for (int i = 0; i < count; ++i) {
            GstTagList *tags = nullptr;
            g_signal_emit_by_name(FPipeline, tagsSignal, i, &tags);
            const QString title = TagText(tags, GST_TAG_TITLE);
            QString language = TagText(tags, GST_TAG_LANGUAGE_NAME);
            // The code, such as "en", stands in when the container gives no language name.
            if (language.isEmpty())
                language = TagText(tags, GST_TAG_LANGUAGE_CODE);
            if (tags)
                gst_tag_list_unref(tags);
            QString name = title;
            // Title "Commentary" with language "en" gives "Commentary [en]"; a language alone
            // gives "en"; with neither the name stays empty.
            if (!language.isEmpty())
                name = name.isEmpty() ? language : QStringLiteral("%1 [%2]").arg(name, language);
            // The ID is playbin's stream number, the value current-audio and current-text take.
            list.append({i, name});
        }
    }

    // Owned: one reference, given back in the destructor.
    GstElement *FPipeline = nullptr;
    GstVideoOverlay *FVideoOverlay = nullptr;
    // Owned by the control it sits in; the pointer turns null when the control takes it along.
    QPointer<TZMVideoSurface> FSurface;
    TZMAudioTap FTap;
    QMutex FErrorLock;
    // Guarded by FErrorLock: written by the thread that posts the error, read by the one that
    // opens.
    QString FPendingError;
    // Raised by Close and OpenMedia on the UI thread and read on GStreamer's threads, hence
    // atomic.
    std::atomic<quint64> FGeneration{0};
    bool FAlreadyOpen = false;
    // Stop and the end of the medium are known only from these two flags; the pipeline's state
    // does not show them.
    bool FStopped = false;
    bool FEnded = false;
};

} // namespace

// The caller owns the engine. It has no pipeline until its first OpenMedia.
TBaseMMWrapper *NewGstMMWrapper() { return new TGstMMWrapper; }

long long ZMMediaLengthMSec(const QString &path)
{
    if (!InitGStreamer(nullptr))
        return 0;
    // Each step runs only when the one before gave something, so a refused path or a missing
    // discoverer falls through to a length of 0. This uses no playbin and shares nothing with an
    // engine but the start of GStreamer.
    gchar *uri = g_filename_to_uri(ZMPathToBytes(path).constData(), nullptr, nullptr);
    GstDiscoverer *discoverer = uri ? gst_discoverer_new(5 * GST_SECOND, nullptr) : nullptr;
    GstDiscovererInfo *info = discoverer ? gst_discoverer_discover_uri(discoverer, uri, nullptr) : nullptr;
    // Only a complete result counts; a timeout after 5 seconds or a missing decoder gives no
    // length, even if one was found on the way.
    const GstClockTime length = info && gst_discoverer_info_get_result(info) == GST_DISCOVERER_OK
                                    ? gst_discoverer_info_get_duration(info)
                                    : GST_CLOCK_TIME_NONE;
    if (info)
        g_object_unref(info);
    if (discoverer)
        g_object_unref(discoverer);
    g_free(uri);
    // 90500000000 ns gives 90500 ms. A medium without a known end, such as a live source, has no
    // valid length and gives 0.
    return GST_CLOCK_TIME_IS_VALID(length) ? qint64(length / GST_MSECOND) : 0;
}
