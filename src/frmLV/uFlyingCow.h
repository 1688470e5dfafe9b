#pragma once
// A row of pictures in 3-D: the current item faces the viewer, the items
// before it turn to the left, those after it to the right, each with a dimmed
// mirror image below, and the row glides whenever the current item changes.
// Frames are drawn with QPainter into an image on a render thread of its own:
// each picture's corners are projected through a perspective matrix and the
// picture is painted through that projective transform, back to front, so the
// last quad drawn under a point is the one the user sees there.
//
// The renderer knows nothing of files: items are a name, a kind and a tag,
// pictures are handed in as images. It asks for the picture of the missing
// item nearest the centre, one request at a time, and keeps at most 250
// pictures, letting go of those drawn longest ago.
//
// Threads: every public function is for the owner's (UI) thread. Structural
// changes happen while the render thread is paused or under its lock; the
// signals reach the owner queued, so the render thread never waits for it.
#include <QColor>
#include <QImage>
#include <QObject>
#include <QPoint>
#include <QSizeF>
#include <QString>
#include <QVector>
#include <memory>

struct TFlyingCowItem
{
    QString Name;
    QString Kind; // "0" no picture yet, "1" an opaque picture, "2" a picture with alpha
    QString Tag;
};

class TFlyingCow : public QObject
{
    Q_OBJECT
public:
    static constexpr int PictureBudget = 250;
    static constexpr int MinFrameSpacingMs = 16;

    explicit TFlyingCow(QObject *parent = nullptr);
    ~TFlyingCow() override; // stops the render thread and waits for it

    int Count() const;
    void Add(const TFlyingCowItem &item);
    void Insert(int index, const TFlyingCowItem &item);
    void Delete(int index);
    void Clear();
    TFlyingCowItem getItem(int index) const;
    void SetItemKind(int index, const QString &kind);

    // Brackets around many changes: nothing is drawn or animated in between.
    // EndUpdate returns once the render thread went round again.
    void BeginUpdate();
    void EndUpdate();
    bool InUpdate() const { return FUpdateCount > 0; }
    int UpdateDepth() const { return FUpdateCount; }

    int CurrentItem() const;
    void SetCurrentItem(int index); // the row glides there

    // Makes picture the item's picture (its Kind says whether alpha counts)
    // at once, without waiting for the render thread. An index outside the items
    // or a picture without width or height is refused (false).
    // Inside an update bracket the picture is drawn at the bracket's end.
    bool SetPreview(int index, const QImage &picture);
    // The items a frame drawn now would show without a picture, in the order
    // it would ask for them (the centre outwards).
    QVector<int> MissingInView() const;

    // The item drawn last under the mouse position, -1 on the background.
    int ItemUnderMouse() const;
    QPoint MousePos() const;
    void SetMousePos(const QPoint &pos);
    int ImageSizeRef() const;
    void SetImageSizeRef(int size);
    QColor BackColor() const;
    void SetBackColor(const QColor &color);
    // The size of the surface frames are drawn for, in device pixels.
    void SetViewportSize(const QSize &size);
    // The last frame drawn (null before the first), and how many were drawn.
    QImage Frame() const;
    quint64 FrameCount() const;

    // What the render thread holds of an item, for the owner's checks.
    bool HasPicture(int index) const;
    int PictureCount() const;
    QSizeF QuadHalfSize(int index) const; // in scene units; empty without a picture
    double ItemX(int index) const;        // the item's current position in the row

signals:
    // The item is on screen (or nearly) and has no picture: call SetPreview.
    // No further request comes before the receivers of this one returned.
    void PictureWanted(int index);
    // The current item arrived in the centre; once per change of the current item.
    void ItemArrived(int index);
    // A new frame is ready in Frame(); several frames in a row give one
    // signal, and one like the frame before it none.
    void FrameReady();

private:
    class TShared;
    class TRenderThread;
    void Pause();
    void Resume();

    std::shared_ptr<TShared> FShared;
    std::unique_ptr<TRenderThread> FThread;
    QList<TFlyingCowItem> FItems;
    int FUpdateCount = 0;
};
