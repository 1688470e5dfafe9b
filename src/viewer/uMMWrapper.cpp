/*
 * Runs the player's media engines: it makes them, opens media in them, moves their picture into
 * and out of full screen and buffers their decoded sound. The factory tries one kind per call. It
 * keeps the engine in a slot, hands a new one to its owner before opening, and frees the other
 * kinds only once the open succeeded. The abstract engine holds the facts of the open medium and
 * the saved places of the two widgets that full screen borrows. The tap is a ring of frames behind
 * a lock, written by one thread and read by another through running frame counters.
 */
#include "viewer/uMMWrapper.h"

#include "viewer/frmFullScreen.h"
#include "viewer/uMMEngines.h"
#include "viewer/uViewerModules.h"

#include "lang/uLang.h"

#include <QApplication>
#include <QBoxLayout>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <stdexcept>

QString MMFrameworkName(int kind)
{
    switch (kind) {
    case mmselDS:
        return QStringLiteral("GStreamer");
    case mmselWMP9:
        return QStringLiteral("FFmpeg");
    case mmselVLC:
        return QStringLiteral("VLC");
    default:
        return QString();
    }
}

// Each character is one try, in reading order: "210" gives 2, 1, 0. One character outside 0 to
// MMHighestKind refuses the whole text, so "03" gives nothing rather than a shortened order.
// Repeated digits are kept.
std::optional<QList<int>> ParseMMFrameworkOrder(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    QList<int> order;
    for (QChar c : text) {
        if (c < u'0' || c > QChar(u'0' + MMHighestKind))
            return std::nullopt;
        order << c.unicode() - u'0';
    }
    return order;
}

TMMOutputs &MMOutputs()
{
    static TMMOutputs outputs;
    return outputs;
}

TZMMediaFacts &MediaFacts()
{
    static TZMMediaFacts facts;
    return facts;
}

// --- audio tap -------------------------------------------------------------

void TZMAudioTap::Push(const float *interleaved, int frames, int channels, int rate)
{
    if (frames <= 0 || channels <= 0)
        return;
    QMutexLocker lock(&FLock);
    // The ring is laid out for one channel count, so a change of count makes the old samples
    // unreadable: the ring is refilled with silence and both counters start again.
    if (channels != FChannels) {
        FChannels = channels;
        FRing.fill(0.0f, Capacity * channels);
        FWritten = FTaken = 0;
    }
    FRate = rate;
    for (int f = 0; f < frames; ++f) {
        // FWritten keeps growing and only its remainder picks the slot: frame 8193 of a stereo
        // stream lands in slot 1, at float 2, over the frame written there one round earlier.
        float *slot = FRing.data() + (FWritten % Capacity) * channels;
        std::copy_n(interleaved + qsizetype(f) * channels, channels, slot);
        ++FWritten;
    }
}

void TZMAudioTap::Clear()
{
    // The layout and the ring's size stay. With the counters at 0, Latest returns false and
    // TakeNew hands out nothing until the next Push.
    QMutexLocker lock(&FLock);
    FRing.fill(0.0f);
    FWritten = FTaken = 0;
}

bool TZMAudioTap::Latest(int frames, QVector<float> &left, QVector<float> &right, int *rate, int *channels) const
{
    QMutexLocker lock(&FLock);
    if (FWritten == 0 || FChannels == 0 || frames <= 0)
        return false;
    frames = qMin(frames, Capacity);
    left.resize(frames);
    right.resize(frames);
    for (int i = 0; i < frames; ++i) {
        // Counts back from the newest frame. With 4 frames asked and 1 written, the numbers run
        // -3, -2, -1, 0: three frames of silence, then the real one, so the newest sample is at
        // the end of the result.
        const qint64 frame = FWritten - frames + i;
        if (frame < 0) {
            left[i] = right[i] = 0.0f;
            continue;
        }
        const float *slot = FRing.constData() + (frame % Capacity) * FChannels;
        left[i] = slot[0];
        right[i] = FChannels > 1 ? slot[1] : slot[0];
    }
    if (rate)
        *rate = FRate;
    if (channels)
        *channels = FChannels;
    return true;
}

QVector<float> TZMAudioTap::TakeNew(int *channels, int *rate)
{
    QMutexLocker lock(&FLock);
    *channels = FChannels;
    *rate = FRate;
    QVector<float> out;
    if (FChannels == 0)
        return out;
    // Frames already overwritten are skipped: with 10000 written and none taken, reading starts at
    // 1808, the oldest frame still in the ring.
    const qint64 first = qMax(FTaken, FWritten - Capacity);
    out.reserve((FWritten - first) * FChannels);
    for (qint64 frame = first; frame < FWritten; ++frame) {
        const float *slot = FRing.constData() + (frame % Capacity) * FChannels;
        for (int c = 0; c < FChannels; ++c)
            out.append(slot[c]);
    }
    FTaken = FWritten;
    return out;
}

// --- base engine -------------------------------------------------------------

TBaseMMWrapper::TBaseMMWrapper(QObject *parent) : QObject(parent) {}

TBaseMMWrapper::~TBaseMMWrapper()
{
    if (FFullScreenForm) {
        // Disconnected first, because LeaveFullScreenNow emits a signal and calls the virtual
        // VideoWindowChanged, and the derived engine is already destroyed here. EndFullScreen
        // alone gives the widgets back.
        QObject::disconnect(FFullScreenForm, nullptr, this, nullptr);
        EndFullScreen();
    }
}

bool TBaseMMWrapper::OpenMedia(const QString &, QWidget *destControl)
{
    if (!destControl)
        throw std::invalid_argument("TBaseMMWrapper.OpenMedia: DestControl cannot be \"nil\"");
    if (!destControl->parentWidget())
        throw std::invalid_argument("TBaseMMWrapper.OpenMedia: DestControl.Parent cannot be \"nil\"");
    // Stored only after both checks, so a refused control leaves the previous one in place. The
    // exceptions end in CreateMMWrapper, which turns them into its error text.
    FDestControl = destControl;
    return true;
}

void TBaseMMWrapper::ResetMediaFacts()
{
    // Clears what belongs to one medium. The volume, the path and the destination control are left
    // alone.
    FMediaDurationMSec = 0;
    FHasVideo = false;
    FCanSeek = false;
    FOriginalVideoRect = QRect();
    FLastError.clear();
    FAudioCount = FSubtitleCount = 0;
    FAudioDescription.clear();
    FSubtitleDescription.clear();
}

void TBaseMMWrapper::PrependSubtitlesOff(QList<TTrackDescription> &list)
{
    // An empty list stays empty, so a medium without subtitles still counts 0. Two tracks give
    // three entries, and the list index is then one more than the track's place: callers must go
    // through SubtitleID.
    if (!list.isEmpty())
        list.prepend({-1, ZMText("ZMViewMMSubtitlesOff")});
}

void TBaseMMWrapper::ReportError(const QString &text)
{
    // Stored before the signal, so a slot can read LastError.
    FLastError = text;
    emit OnMediaError(this);
}

namespace {
QString DescriptionAt(const QList<TTrackDescription> &list, int index)
{
    return index >= 0 && index < list.size() ? list.at(index).Name : QString();
}
int IdAt(const QList<TTrackDescription> &list, int index)
{
    // An index out of range gives 0, which can also be a real track's ID; check the index against
    // the count first.
    return index >= 0 && index < list.size() ? list.at(index).ID : 0;
}
} // namespace

QString TBaseMMWrapper::AudioDescription(int index) const { return DescriptionAt(FAudioDescription, index); }
int TBaseMMWrapper::AudioID(int index) const { return IdAt(FAudioDescription, index); }
QString TBaseMMWrapper::SubtitleDescription(int index) const { return DescriptionAt(FSubtitleDescription, index); }
int TBaseMMWrapper::SubtitleID(int index) const { return IdAt(FSubtitleDescription, index); }

void TBaseMMWrapper::VideoMouseMove()
{
    if (FFullScreen && FFullScreenForm)
        FFullScreenForm->MouseMovedTo(QCursor::pos());
}

namespace {
// The screen of the process's main window: the top window of the first
// visible top-level widget that is not the full-screen form.
QScreen *MainFormScreen(QWidget *near)
{
    QWidget *top = near ? near->window() : nullptr;
    if (top && top->screen())
        return top->screen();
    return QGuiApplication::primaryScreen();
}

void RestoreInto(QWidget *control, QWidget *parent, const QRect &bounds, int layoutIndex, int stretch)
{
    if (!control)
        return;
    // Changing the parent hides a widget, hence the show at the end. A parent destroyed meanwhile
    // reads null here, and the control then becomes a window of its own.
    control->setParent(parent);
    control->setGeometry(bounds);
    if (parent && parent->layout()) {
        // The index is capped because the layout may have lost items meanwhile: saved place 3 in a
        // box now holding 1 item inserts at 1. The saved bounds matter only where no layout sets
        // the geometry.
        if (auto *box = qobject_cast<QBoxLayout *>(parent->layout()); box && layoutIndex >= 0)
            box->insertWidget(qMin(layoutIndex, box->count()), control, stretch);
        else
            parent->layout()->addWidget(control);
    }
    control->show();
}
} // namespace

void TBaseMMWrapper::SetFullScreen(bool value)
{
    if (value == FFullScreen)
        return; // entering twice enters once; leaving outside full screen does nothing
    if (!value) {
        if (FFullScreenForm && FFullScreenForm->isVisible())
            FFullScreenForm->close(); // its Closed puts the controls back
        else
            LeaveFullScreenNow();
        return;
    }
    // Without a control, before the first open or after it was destroyed, the engine stays out of
    // full screen and no signal is sent.
    if (!FDestControl)
        return;
    QScreen *screen = MainFormScreen(FDestControl);
    FFullScreenForm = new TFullScreenForm(FDestControl->window());
    FFullScreenForm->setGeometry(screen ? screen->geometry() : QRect(0, 0, 800, 600));
    FFullScreenForm->BlockScreenSaver = BlockScreenSaverInFullScreen;
    FFullScreenForm->HideMouseCursor = HideMouseCursorInFullScreen;

    // Must run before the control gets its new parent: that takes it out of its layout, and its
    // index and stretch could no longer be read.
    auto save = [](TSavedPlace &place, QWidget *control) {
        place.Control = control;
        place.Parent = control->parentWidget();
        place.Bounds = control->geometry();
        place.LayoutIndex = place.Parent && place.Parent->layout() ? place.Parent->layout()->indexOf(control) : -1;
        auto *box = place.Parent ? qobject_cast<QBoxLayout *>(place.Parent->layout()) : nullptr;
        place.Stretch = box && place.LayoutIndex >= 0 ? box->stretch(place.LayoutIndex) : 0;
    };
    save(FSavedDisplay, FDestControl);
    const QSize size = FFullScreenForm->size();
    FDestControl->setParent(FFullScreenForm);
    FDestControl->setGeometry(0, 0, size.width(), size.height());
    FDestControl->show();
    FFullScreenForm->DisplayControl = FDestControl;
    if (PanelControl) {
        save(FSavedPanel, PanelControl);
        // Its own height as its layout wants it (a stretched panel would cover the picture).
        const int h = PanelControl->sizeHint().isValid() ? PanelControl->sizeHint().height() : PanelControl->height();
        PanelControl->setParent(FDestControl);
        // Its own native window keeps it above the picture drawn into the control's.
        PanelControl->setAttribute(Qt::WA_NativeWindow);
        // Centred at the bottom, half the width: on a 1920 x 1080 screen a panel 60 high gets x
        // 480, y 1020, width 960.
        PanelControl->setGeometry(size.width() / 4, size.height() - h, size.width() / 2, h);
        PanelControl->show();
        PanelControl->raise();
        FFullScreenForm->ControlPanel = PanelControl;
    }
    // At once, not queued: the controls must be back in their window before
    // the form's own is closed, which takes its native child windows with it.
    // An engine drawing into one (libvlc draws into the window it was given
    // when its output started) would go on drawing into a window gone.
    connect(FFullScreenForm, &TFullScreenForm::Closed, this, &TBaseMMWrapper::LeaveFullScreenNow);
    // Set before the signal, so that its slots already read FullScreen() as true, though the
    // window is not shown yet.
    FFullScreen = true;
    emit OnMediaChangedFullscreenStatus(this);
    FFullScreenForm->Start();
    // Modal to the whole program as long as it shows, though nothing waits on it:
    // its Closed signal ends full screen.
    FFullScreenForm->setWindowModality(Qt::ApplicationModal);
    FFullScreenForm->showFullScreen();
    VideoWindowChanged();
}

void TBaseMMWrapper::LeaveFullScreenNow()
{
    // Reached from the form's Closed signal, from SetFullScreen and from an engine's Stop;
    // whichever comes second finds no form and does nothing.
    if (!FFullScreenForm)
        return;
    EndFullScreen();
    VideoWindowChanged();
    emit OnMediaChangedFullscreenStatus(this);
}

void TBaseMMWrapper::EndFullScreen()
{
    FFullScreen = false;
    TFullScreenForm *form = FFullScreenForm;
    // Forgotten before anything is moved or hidden, so a Closed signal raised on the way finds no
    // form and cannot restore twice.
    FFullScreenForm = nullptr;
    form->DisplayControl = nullptr;
    form->ControlPanel = nullptr;
    // The panel goes back first: in full screen it is a child of the video control and would
    // otherwise travel back with it.
    if (FSavedPanel.Control)
        RestoreInto(FSavedPanel.Control, FSavedPanel.Parent, FSavedPanel.Bounds, FSavedPanel.LayoutIndex,
                    FSavedPanel.Stretch);
    if (FSavedDisplay.Control)
        RestoreInto(FSavedDisplay.Control, FSavedDisplay.Parent, FSavedDisplay.Bounds, FSavedDisplay.LayoutIndex,
                    FSavedDisplay.Stretch);
    FSavedPanel = FSavedDisplay = TSavedPlace();
    form->hide();
    // Deleted later, because this may be running inside the form's own Closed signal.
    form->deleteLater();
}

// --- factory -------------------------------------------------------------

TMMWrapperFactory &TMMWrapperFactory::Instance()
{
    static TMMWrapperFactory factory;
    return factory;
}

TMMWrapperFactory::TMMWrapperFactory() = default;

TBaseMMWrapper *TMMWrapperFactory::Make(int kind, QString *error) const
{
    // A creator set by SetCreator wins over the real engine. The kind is used as an index
    // unchecked: CreateMMWrapper has already checked its range.
    if (FCreators[kind])
        return FCreators[kind]();
    switch (kind) {
    case mmselDS:
    case mmselWMP9: {
        // GStreamer and Qt Multimedia live in the media module (uViewerModules.h).
        const auto make = ZM_MODULE_FUNCTION("media", ZMNewMediaEngine, error);
        return make ? make(kind) : nullptr;
    }
    case mmselVLC:
        return NewVLCMMWrapper();
    default:
        return nullptr;
    }
}

TBaseMMWrapper *TMMWrapperFactory::Engine(int kind) const
{
    return kind >= 0 && kind <= MMHighestKind ? FSlots[kind].data() : nullptr;
}

void TMMWrapperFactory::FreeEngine(int kind)
{
    if (TBaseMMWrapper *engine = Engine(kind)) {
        // The slot is emptied before Close, so code that runs during the shutdown and asks for
        // this engine finds none.
        FSlots[kind] = nullptr;
        engine->Close();
        delete engine;
    }
}

void TMMWrapperFactory::FreeAll()
{
    for (int kind = 0; kind <= MMHighestKind; ++kind)
        FreeEngine(kind);
}

void TMMWrapperFactory::SetCreator(int kind, TCreator creator)
{
    if (kind >= 0 && kind <= MMHighestKind) {
        // The engine made the old way goes too; otherwise CreateMMWrapper would keep reusing it
        // and the new creator would not be asked.
        FreeEngine(kind);
        FCreators[kind] = std::move(creator);
    }
}

TBaseMMWrapper *TMMWrapperFactory::CreateMMWrapper(const QString &path, QWidget *destControl, int kind,
                                                   const std::function<void(TBaseMMWrapper *)> &onCreated)
{
    FLastError.clear();
    // Returns with LastError() empty, unlike the other failures.
    if (kind < 0 || kind > MMHighestKind)
        return nullptr;
    TBaseMMWrapper *engine = FSlots[kind];
    if (!engine) {
        QString why;
        engine = Make(kind, &why);
        if (!engine) {
            FLastError = QStringLiteral("%1: not available").arg(MMFrameworkName(kind));
            if (!why.isEmpty())
                FLastError += QStringLiteral(" (%1)").arg(why);
            return nullptr;
        }
        FSlots[kind] = engine;
        // Called only for a new engine, so a kept one does not get its signals connected twice,
        // and before the open, so signals sent during it are heard.
        if (onCreated)
            onCreated(engine);
    }
    bool opened = false;
    QString error;
    try {
        opened = engine->OpenMedia(path, destControl);
        // Copied now, because a failed open deletes the engine and its text with it.
        error = engine->LastError();
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    }
    if (!opened) {
        FLastError = error.isEmpty() ? QStringLiteral("%1: the media could not be opened").arg(MMFrameworkName(kind))
                                     : error;
        FreeEngine(kind);
        return nullptr;
    }
    // Only after success: while this kind is being tried, and when it fails, the engines of the
    // other kinds stay as they were.
    for (int other = 0; other <= MMHighestKind; ++other)
        if (other != kind)
            FreeEngine(other);
    return engine;
}
