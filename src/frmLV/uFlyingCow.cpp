#include "frmLV/uFlyingCow.h"

#include <QElapsedTimer>
#include <QMatrix4x4>
#include <QMutex>
#include <QPainter>
#include <QPolygonF>
#include <QThread>
#include <QVector3D>
#include <QWaitCondition>
#include <atomic>
#include <cmath>
#include <tuple>

namespace {

// Where an item stands and where it is heading, and its picture.
struct TItemState
{
    double X = 0, Angle = 0, Depth = 0;
    double TargetX = 0, TargetAngle = 0, TargetDepth = 0;
    QImage Picture;    // premultiplied ARGB; null: none yet
    QImage Silhouette; // the picture's alpha in black, for dimming pictures with alpha
    double Sx = 0, Sy = 0;
    quint64 LastUsed = 0; // stamp of the last upload or frame that showed it
    bool Shown = false;   // on screen in the last frame
};

constexpr double SideAngle = 65.0 * M_PI / 180.0;
constexpr double BaseY = -0.75;

void SetTarget(TItemState &s, int index, int current)
{
    s.TargetX = 2.0 * (index - current);
    s.TargetAngle = index < current ? -SideAngle : index > current ? SideAngle : 0.0;
    s.TargetDepth = index == current ? 1.0 : 0.0;
}

// Where the scene lands on a surface of a given size: the perspective
// projection, and which items a frame draws and in what order it asks for
// their missing pictures.
class TProjection
{
public:
    explicit TProjection(const QSize &viewport) : W(viewport.width()), H(viewport.height())
    {
        Mvp.perspective(45.0f, float(W) / float(qMax(1, H)), 0.1f, 100.0f);
        Mvp.translate(0.0f, -0.1f, -3.0f);
    }

    QPointF Project(double x, double y, double z) const
    {
        const QVector3D ndc = Mvp.map(QVector3D(float(x), float(y), float(z)));
        return QPointF((ndc.x() + 1.0) / 2.0 * W, (1.0 - ndc.y()) / 2.0 * H);
    }

    // Side items are tested by their far edge; those near the centre count as shown.
    double ScreenX(double x, double angle) const
    {
        if (x < -2)
            return Project(x + std::cos(angle), 0, -3 * std::abs(std::sin(angle))).x();
        if (x > 2)
            return Project(x - std::cos(angle), 0, -3 * std::abs(std::sin(angle))).x();
        return W / 2.0;
    }

    bool Drawn(const TItemState &s) const
    {
        const double px = ScreenX(s.X, s.Angle);
        return px >= -W / 2.0 && px < 1.5 * W;
    }

    // The order missing pictures are asked for: nearest the centre where the
    // item is heading; the items near the centre all project there, so the
    // one closest in the row comes first among them.
    std::pair<double, double> AskOrder(const TItemState &s) const
    {
        return {std::abs(ScreenX(s.TargetX, s.TargetAngle) - W / 2.0), std::abs(s.TargetX)};
    }

    // Beyond this distance from the centre an item is off any surface of this
    // shape (its far edge projects past one and a half widths).
    double Reach() const { return 5.0 * (H > 0 ? double(W) / H : 1.0) + 5.0; }

    const int W, H;

private:
    QMatrix4x4 Mvp;
};

// One picture quad as it lands on the screen, for picking.
struct TDrawnQuad
{
    int Index;
    QPolygonF Corners;
};

} // namespace

class TFlyingCow::TShared
{
public:
    mutable QMutex Mutex;
    QWaitCondition Wake;   // owner -> thread: a request or a change
    QWaitCondition Served; // thread -> owner: a handshake was served
    QVector<TItemState> States;
    int Current = 0;
    int Reported = -1; // current item last reported as arrived
    bool DoRender = true;
    bool FrameDone = false;
    bool Terminate = false;
    bool Dirty = true;
    bool Poked = false;
    bool Updating = false; // the owner's update bracket is open: no wake per change
    // The owner waits for the frame of its update: drawn at once, not at the
    // frame spacing (which paces the animation, not the owner's changes).
    bool FrameAwaited = false;
    int Pictures = 0;      // states holding a picture
    std::atomic<bool> PendingPreview{false};
    std::atomic<bool> FrameSignalPending{false};
    QPoint MousePos{-1, -1};
    int ItemUnderMouse = -1;
    QSize Viewport;
    QColor Back{Qt::gray};
    int ImageSizeRef = 100;
    QVector<TDrawnQuad> Quads; // of the last frame, in drawing order
    QVector<int> LastShown;    // the items the last frame showed
    QImage Frame;
    quint64 FrameCount = 0;
    quint64 Stamp = 0;

    void Poke()
    {
        Dirty = true;
        if (Updating)
            return; // the bracket's end wakes the thread once
        Poked = true;
        Wake.wakeAll();
    }

    // Makes the picture an item's, with its quad's size and, for a picture
    // with alpha, its silhouette. The frame being drawn holds its own copies.
    void TakePictureLocked(int index, const QImage &pic, bool alpha)
    {
        TItemState &s = States[index];
        const double w = pic.width(), h = pic.height();
        const double ref = qMax(1, ImageSizeRef);
        // Small pictures keep their size relative to the reference; larger ones are one unit high.
        if (w < ref && h < ref) {
            s.Sx = w / ref;
            s.Sy = h / ref;
        } else {
            s.Sx = w / h;
            s.Sy = 1.0;
        }
        if (s.Picture.isNull())
            ++Pictures;
        if (alpha) {
            s.Picture = pic.convertToFormat(QImage::Format_ARGB32_Premultiplied);
            s.Silhouette = s.Picture;
            QPainter p(&s.Silhouette);
            p.setCompositionMode(QPainter::CompositionMode_SourceIn);
            p.fillRect(s.Silhouette.rect(), Qt::black);
        } else {
            s.Picture = pic.convertToFormat(QImage::Format_RGB32);
            s.Silhouette = QImage();
        }
        s.LastUsed = ++Stamp;
    }

    void DropPicture(TItemState &s)
    {
        if (s.Picture.isNull())
            return;
        s.Picture = QImage();
        s.Silhouette = QImage();
        --Pictures;
    }

    int PickLocked(const QPoint &p) const
    {
        for (auto it = Quads.crbegin(); it != Quads.crend(); ++it)
            if (it->Corners.containsPoint(QPointF(p) + QPointF(0.5, 0.5), Qt::OddEvenFill))
                return it->Index;
        return -1;
    }

    // Targets depend on an item's place against the current item: from a given place on.
    void RetargetLocked(int from = 0)
    {
        for (int i = qMax(0, from); i < States.size(); ++i)
            SetTarget(States[i], i, Current);
    }
};

// ---------------------------------------------------------------- render thread

class TFlyingCow::TRenderThread : public QThread
{
public:
    TRenderThread(TFlyingCow *owner, std::shared_ptr<TShared> shared) : FOwner(owner), S(std::move(shared)) {}

protected:
    void run() override;

private:
    // The items near enough the centre to be drawn, with their places in the row.
    struct TSnapshot
    {
        QVector<TItemState> States;
        QVector<int> Index;
        int Current;
        QSize Viewport;
        QColor Back;
    };
    void KeepBudget();
    void ReportArrival();
    bool Animate(qint64 steps);
    void DrawFrame();
    QImage Render(const TSnapshot &snap, QVector<TDrawnQuad> &quads, QVector<int> &shown, int &wanted) const;

    TFlyingCow *FOwner;
    std::shared_ptr<TShared> S;
    QElapsedTimer FTick;
    qint64 FClock = 0;
};

void TFlyingCow::TRenderThread::run()
{
    FTick.start();
    QMutexLocker lock(&S->Mutex);
    qint64 nextFrame = 0;
    bool moving = false;
    while (!S->Terminate) {
        S->Poked = false;
        KeepBudget();
        ReportArrival();
        // The animation clock trails the tick by 9 ms; one step per millisecond.
        const qint64 now = FTick.elapsed();
        const qint64 steps = qMax<qint64>(0, now - 9 - FClock);
        FClock += steps;
        bool drawn = false;
        if (S->DoRender) {
            moving = Animate(steps);
            if ((S->Dirty || moving) && (now >= nextFrame || S->FrameAwaited)) {
                nextFrame = now + MinFrameSpacingMs;
                S->Dirty = false;
                S->FrameAwaited = false;
                lock.unlock();
                DrawFrame();
                lock.relock();
                drawn = true;
            }
        }
        const bool owesFrame = S->DoRender && (S->Dirty || moving) && !drawn;
        if (!owesFrame) {
            S->FrameAwaited = false;
            S->FrameDone = true;
            S->Served.wakeAll();
        }
        if (S->Terminate || S->Poked)
            continue;
        if (S->DoRender && (S->Dirty || moving)) {
            S->Wake.wait(&S->Mutex, QDeadlineTimer(qMax<qint64>(1, nextFrame - FTick.elapsed())));
        } else {
            S->Wake.wait(&S->Mutex); // idle: nothing moves until the owner changes something
            FClock = FTick.elapsed() - 9;
        }
    }
}

void TFlyingCow::TRenderThread::KeepBudget()
{
    // The picture drawn longest ago goes first; one on screen only when all are
    // (pictures may arrive faster than frames are drawn).
    auto older = [](const TItemState &a, const TItemState &b) {
        return std::tie(a.Shown, a.LastUsed) < std::tie(b.Shown, b.LastUsed);
    };
    while (S->Pictures > PictureBudget) {
        int oldest = -1;
        for (int i = 0; i < S->States.size(); ++i)
            if (!S->States[i].Picture.isNull() && (oldest < 0 || older(S->States[i], S->States[oldest])))
                oldest = i;
        S->DropPicture(S->States[oldest]);
    }
}

void TFlyingCow::TRenderThread::ReportArrival()
{
    const int c = S->Current;
    if (c == S->Reported || c < 0 || c >= S->States.size() || std::abs(S->States[c].X) >= 0.1)
        return;
    S->Reported = c;
    TFlyingCow *owner = FOwner;
    QMetaObject::invokeMethod(owner, [owner, c] { emit owner->ItemArrived(c); }, Qt::QueuedConnection);
}

bool TFlyingCow::TRenderThread::Animate(qint64 steps)
{
    // v <- 0.995 v + 0.005 target, once per step, in closed form.
    const double keep = std::pow(0.995, double(steps));
    bool moving = false;
    for (TItemState &s : S->States) {
        s.X = s.TargetX + (s.X - s.TargetX) * keep;
        s.Angle = s.TargetAngle + (s.Angle - s.TargetAngle) * keep;
        s.Depth = s.TargetDepth + (s.Depth - s.TargetDepth) * keep;
        moving = moving || std::abs(s.X - s.TargetX) > 1e-4 || std::abs(s.Angle - s.TargetAngle) > 1e-5
                 || std::abs(s.Depth - s.TargetDepth) > 1e-5;
    }
    return moving;
}

void TFlyingCow::TRenderThread::DrawFrame()
{
    TSnapshot snap;
    qsizetype count = 0;
    {
        QMutexLocker lock(&S->Mutex);
        count = S->States.size();
        snap.Current = S->Current;
        snap.Viewport = S->Viewport;
        snap.Back = S->Back;
        const double reach = TProjection(S->Viewport).Reach();
        for (int i = 0; i < S->States.size(); ++i)
            if (std::abs(S->States[i].X) < reach) {
                snap.States << S->States[i];
                snap.Index << i;
            }
    }
    QVector<TDrawnQuad> quads;
    QVector<int> shown;
    int wanted = -1;
    QImage frame = Render(snap, quads, shown, wanted);

    QMutexLocker lock(&S->Mutex);
    const quint64 stamp = ++S->Stamp;
    if (S->States.size() == count) { // not changed while drawing
        for (int i : std::as_const(S->LastShown))
            if (i < S->States.size())
                S->States[i].Shown = false;
        for (int i : std::as_const(shown)) {
            S->States[i].LastUsed = stamp;
            S->States[i].Shown = true;
        }
        S->LastShown = shown;
    }
    // A frame like the last one (a picture handed in where it does not show,
    // one handed in again) is not shown again: the surface would be drawn
    // anew for nothing.
    const bool unchanged = frame == S->Frame;
    S->Frame = frame;
    ++S->FrameCount;
    S->Quads = quads;
    S->ItemUnderMouse = S->PickLocked(S->MousePos);
    TFlyingCow *owner = FOwner;
    if (!unchanged && !S->FrameSignalPending.exchange(true)) {
        QMetaObject::invokeMethod(
            owner,
            [owner, shared = S] {
                shared->FrameSignalPending = false;
                emit owner->FrameReady();
            },
            Qt::QueuedConnection);
    }
    if (wanted >= 0 && !S->PendingPreview.exchange(true)) {
        // The mark is cleared once the owner handled the request.
        QMetaObject::invokeMethod(
            owner,
            [owner, shared = S, wanted] {
                bool missing;
                {
                    // The owner may have handed it in since the frame was drawn.
                    QMutexLocker check(&shared->Mutex);
                    missing = wanted < shared->States.size() && shared->States[wanted].Picture.isNull();
                }
                if (missing)
                    emit owner->PictureWanted(wanted);
                shared->PendingPreview = false;
                QMutexLocker again(&shared->Mutex);
                // The next missing picture is looked for at once: a row of
                // them fills in one pass, not one per frame spacing.
                shared->FrameAwaited = true;
                shared->Poke();
            },
            Qt::QueuedConnection);
    }
}

QImage TFlyingCow::TRenderThread::Render(const TSnapshot &snap, QVector<TDrawnQuad> &quads, QVector<int> &shown,
                                         int &wanted) const
{
    const int w = snap.Viewport.width(), h = snap.Viewport.height();
    if (w <= 0 || h <= 0)
        return {};
    QImage frame(snap.Viewport, QImage::Format_RGB32);
    frame.fill(snap.Back);
    QPainter p(&frame);
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);

    const TProjection view(snap.Viewport);
    auto project = [&](double x, double y, double z) { return view.Project(x, y, z); };

    // Back to front: the items before the current one from the left, those after
    // it from the right, the current one last.
    const int c = snap.Current;
    QVector<int> order; // positions in the snapshot
    order.reserve(snap.Index.size());
    for (int k = 0; k < snap.Index.size() && snap.Index[k] < c; ++k)
        order << k;
    for (qsizetype k = snap.Index.size() - 1; k >= 0 && snap.Index[k] > c; --k)
        order << int(k);
    for (int k = 0; k < snap.Index.size(); ++k)
        if (snap.Index[k] == c)
            order << k;

    std::pair<double, double> nearest;
    for (int k : std::as_const(order)) {
        const TItemState &s = snap.States[k];
        const int i = snap.Index[k];
        if (!view.Drawn(s))
            continue;
        if (s.Picture.isNull()) {
            if (const auto ask = view.AskOrder(s); wanted < 0 || ask < nearest) {
                wanted = i;
                nearest = ask;
            }
            continue;
        }
        shown << i;
        const double ca = std::cos(s.Angle), sa = std::sin(s.Angle);
        const double xL = s.X - ca * s.Sx, xR = s.X + ca * s.Sx;
        const double lift = -s.Sx + std::abs(sa * s.Sx) - 2 + 3 * s.Depth;
        const double zL = -sa * s.Sx + lift, zR = sa * s.Sx + lift;
        const double top = BaseY + 2 * s.Sy, bottom = BaseY - 2 * s.Sy;
        // The picture's top-left, top-right, bottom-right, bottom-left corners on screen.
        const QPolygonF picture{project(xL, top, zL), project(xR, top, zR), project(xR, BaseY, zR),
                                project(xL, BaseY, zL)};
        const QPolygonF mirror{project(xL, bottom, zL), project(xR, bottom, zR), project(xR, BaseY, zR),
                               project(xL, BaseY, zL)};
        const double dim = std::abs(s.X) / 7.0;
        auto draw = [&](const QPolygonF &quad, double grey) {
            QTransform t;
            const QPolygonF source(QRectF(s.Picture.rect()));
            if (!QTransform::quadToQuad(QPolygonF{source[0], source[1], source[2], source[3]}, quad, t))
                return;
            grey = qBound(0.0, grey, 1.0);
            // Dimmed like a modulated texture: black where the picture covers, then
            // the picture at the grey level over it.
            if (s.Silhouette.isNull()) {
                p.setPen(Qt::NoPen);
                p.setBrush(Qt::black);
                p.drawPolygon(quad);
            } else {
                p.setTransform(t);
                p.drawImage(0, 0, s.Silhouette);
            }
            p.setTransform(t);
            p.setOpacity(grey);
            p.drawImage(0, 0, s.Picture);
            p.setOpacity(1.0);
            p.resetTransform();
        };
        draw(mirror, 0.5 - dim * 0.5);
        draw(picture, 1.0 - dim);
        quads.append({i, mirror});
        quads.append({i, picture});
    }
    return frame;
}

// ---------------------------------------------------------------- owner side

TFlyingCow::TFlyingCow(QObject *parent) : QObject(parent), FShared(std::make_shared<TShared>())
{
    FThread = std::make_unique<TRenderThread>(this, FShared);
    FThread->start();
}

TFlyingCow::~TFlyingCow()
{
    {
        QMutexLocker lock(&FShared->Mutex);
        FShared->Terminate = true;
        FShared->Wake.wakeAll();
    }
    FThread->wait();
}

void TFlyingCow::Pause()
{
    QMutexLocker lock(&FShared->Mutex);
    FShared->DoRender = false;
    FShared->FrameDone = false;
    FShared->Poke();
    FShared->Updating = true;
    while (!FShared->FrameDone && !FShared->Terminate)
        FShared->Served.wait(&FShared->Mutex);
}

void TFlyingCow::Resume()
{
    QMutexLocker lock(&FShared->Mutex);
    FShared->DoRender = true;
    FShared->FrameDone = false;
    FShared->FrameAwaited = true;
    FShared->Updating = false;
    FShared->Poke();
    while (!FShared->FrameDone && !FShared->Terminate)
        FShared->Served.wait(&FShared->Mutex);
}

void TFlyingCow::BeginUpdate()
{
    if (FUpdateCount++ == 0)
        Pause();
}

void TFlyingCow::EndUpdate()
{
    if (FUpdateCount > 0 && --FUpdateCount == 0)
        Resume();
}

int TFlyingCow::Count() const { return FItems.size(); }

TFlyingCowItem TFlyingCow::getItem(int index) const { return FItems.value(index); }

void TFlyingCow::SetItemKind(int index, const QString &kind)
{
    if (index >= 0 && index < FItems.size())
        FItems[index].Kind = kind;
}

void TFlyingCow::Add(const TFlyingCowItem &item) { Insert(FItems.size(), item); }

void TFlyingCow::Insert(int index, const TFlyingCowItem &item)
{
    index = qBound(0, index, int(FItems.size()));
    FItems.insert(index, item);
    QMutexLocker lock(&FShared->Mutex);
    FShared->States.insert(index, TItemState());
    FShared->RetargetLocked(index);
    // A new item stands at its place at once; it does not glide in.
    TItemState &s = FShared->States[index];
    s.X = s.TargetX;
    s.Angle = s.TargetAngle;
    s.Depth = s.TargetDepth;
    FShared->Poke();
}

void TFlyingCow::Delete(int index)
{
    if (index < 0 || index >= FItems.size())
        return;
    FItems.removeAt(index);
    QMutexLocker lock(&FShared->Mutex);
    FShared->DropPicture(FShared->States[index]); // its picture goes with it
    FShared->States.removeAt(index);
    FShared->Quads.clear();
    FShared->ItemUnderMouse = -1;
    FShared->RetargetLocked(index);
    FShared->Poke();
}

void TFlyingCow::Clear()
{
    const bool bracket = FUpdateCount == 0;
    if (bracket)
        BeginUpdate();
    FItems.clear();
    {
        QMutexLocker lock(&FShared->Mutex);
        FShared->States.clear();
        FShared->Pictures = 0;
        FShared->Quads.clear();
        FShared->ItemUnderMouse = -1;
        FShared->Poke();
    }
    if (bracket)
        EndUpdate();
}

int TFlyingCow::CurrentItem() const
{
    QMutexLocker lock(&FShared->Mutex);
    return FShared->Current;
}

void TFlyingCow::SetCurrentItem(int index)
{
    QMutexLocker lock(&FShared->Mutex);
    FShared->Current = index;
    FShared->RetargetLocked();
    FShared->Poke();
}

bool TFlyingCow::SetPreview(int index, const QImage &picture)
{
    // A picture without width or height has no quad size; the item keeps what it shows.
    if (index < 0 || index >= FItems.size() || picture.isNull() || picture.width() <= 0 || picture.height() <= 0)
        return false;
    // Taken here, under the lock, without waiting for a frame the thread may
    // be drawing; the next frame (inside an update bracket: its end frame) shows it.
    QMutexLocker lock(&FShared->Mutex);
    FShared->TakePictureLocked(index, picture, FItems[index].Kind == QLatin1String("2"));
    FShared->Poke();
    return true;
}

QVector<int> TFlyingCow::MissingInView() const
{
    QMutexLocker lock(&FShared->Mutex);
    const TProjection view(FShared->Viewport);
    if (view.W <= 0 || view.H <= 0)
        return {};
    QVector<std::pair<std::pair<double, double>, int>> missing;
    for (int i = 0; i < FShared->States.size(); ++i)
        if (const TItemState &s = FShared->States[i];
            s.Picture.isNull() && std::abs(s.X) < view.Reach() && view.Drawn(s))
            missing.append({view.AskOrder(s), i});
    std::stable_sort(missing.begin(), missing.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    QVector<int> rows;
    rows.reserve(missing.size());
    for (const auto &entry : std::as_const(missing))
        rows << entry.second;
    return rows;
}

int TFlyingCow::ItemUnderMouse() const
{
    QMutexLocker lock(&FShared->Mutex);
    return FShared->ItemUnderMouse;
}

QPoint TFlyingCow::MousePos() const
{
    QMutexLocker lock(&FShared->Mutex);
    return FShared->MousePos;
}

void TFlyingCow::SetMousePos(const QPoint &pos)
{
    QMutexLocker lock(&FShared->Mutex);
    FShared->MousePos = pos;
    FShared->ItemUnderMouse = FShared->PickLocked(pos);
}

int TFlyingCow::ImageSizeRef() const
{
    QMutexLocker lock(&FShared->Mutex);
    return FShared->ImageSizeRef;
}

void TFlyingCow::SetImageSizeRef(int size)
{
    QMutexLocker lock(&FShared->Mutex);
    FShared->ImageSizeRef = size;
}

QColor TFlyingCow::BackColor() const
{
    QMutexLocker lock(&FShared->Mutex);
    return FShared->Back;
}

void TFlyingCow::SetBackColor(const QColor &color)
{
    QMutexLocker lock(&FShared->Mutex);
    FShared->Back = color;
    FShared->Poke();
}

void TFlyingCow::SetViewportSize(const QSize &size)
{
    QMutexLocker lock(&FShared->Mutex);
    if (FShared->Viewport == size)
        return;
    FShared->Viewport = size;
    FShared->Poke();
}

QImage TFlyingCow::Frame() const
{
    QMutexLocker lock(&FShared->Mutex);
    return FShared->Frame;
}

quint64 TFlyingCow::FrameCount() const
{
    QMutexLocker lock(&FShared->Mutex);
    return FShared->FrameCount;
}

bool TFlyingCow::HasPicture(int index) const
{
    QMutexLocker lock(&FShared->Mutex);
    return index >= 0 && index < FShared->States.size() && !FShared->States[index].Picture.isNull();
}

int TFlyingCow::PictureCount() const
{
    QMutexLocker lock(&FShared->Mutex);
    return FShared->Pictures;
}

QSizeF TFlyingCow::QuadHalfSize(int index) const
{
    QMutexLocker lock(&FShared->Mutex);
    if (index < 0 || index >= FShared->States.size() || FShared->States[index].Picture.isNull())
        return {};
    return {FShared->States[index].Sx, FShared->States[index].Sy};
}

double TFlyingCow::ItemX(int index) const
{
    QMutexLocker lock(&FShared->Mutex);
    return index >= 0 && index < FShared->States.size() ? FShared->States[index].X : 0.0;
}
