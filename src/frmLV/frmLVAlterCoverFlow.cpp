#include "frmLV/frmLVAlterCoverFlow.h"

#include "frmLV/clsFrmLVControler.h"
#include "frmLV/uFlyingCow.h"
#include "platform/IconRegistry.h"
#include "platform/uPathBytes.h"
#include "UtilsUI/uDarkStyle.h"
#include "UtilsUI/uFirstPaint.h"
#include "Utils/uSettings.h"
#include "Utils/uThumbnails.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

// Qt's own blur, the one its drop-shadow effect draws with.
Q_WIDGETS_EXPORT void qt_blurImage(QPainter *p, QImage &blurImage, qreal radius, bool quality, bool alphaOnly,
                                   int transposed = 0);

namespace {

// The drawing surface: shows the renderer's last frame.
class TCoverFlowSurface : public QWidget
{
public:
    explicit TCoverFlowSurface(QWidget *parent) : QWidget(parent)
    {
        setMouseTracking(true);
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    TFlyingCow *Renderer = nullptr;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const QImage frame = Renderer ? Renderer->Frame() : QImage();
        if (frame.isNull())
            p.fillRect(rect(), palette().color(QPalette::Window));
        else
            p.drawImage(rect(), frame);
    }
    void resizeEvent(QResizeEvent *e) override
    {
        QWidget::resizeEvent(e);
        if (Renderer)
            Renderer->SetViewportSize(size());
    }
};

// The name of the current item, white and bold on the flow's grey, in a soft
// light glow. The glow is drawn here, from the text alone: a graphics effect
// on the label would render it through QWidget::render, which walks the
// whole window each time (and marks every widget in it for a repaint).
class TGlowingNameLabel : public QLabel
{
public:
    explicit TGlowingNameLabel(QWidget *parent) : QLabel(parent) { setTextFormat(Qt::PlainText); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const QRect box = contentsRect();
        const qreal ratio = devicePixelRatioF();
        const QString key = text() + u'\n' + QString::number(width()) + u'x' + QString::number(height()) + u'@'
                            + QString::number(ratio) + font().key();
        if (key != FGlowKey) {
            FGlowKey = key;
            FGlow = Glow(box, ratio);
        }
        p.drawImage(QPoint(0, 0), FGlow);
        style()->drawItemText(&p, box, int(alignment()), palette(), isEnabled(), text(), foregroundRole());
    }

private:
    static constexpr qreal GlowRadius = 6;

    // The text's shape, blurred and filled with the glow's colour.
    QImage Glow(const QRect &box, qreal ratio) const
    {
        QImage shape(size() * ratio, QImage::Format_ARGB32_Premultiplied);
        shape.setDevicePixelRatio(ratio);
        shape.fill(Qt::transparent);
        if (text().isEmpty())
            return shape;
        QPainter text(&shape);
        text.setFont(font());
        text.setPen(Qt::black);
        text.drawText(box, int(alignment()), QLabel::text());
        text.end();
        QImage glow(shape.size(), QImage::Format_ARGB32_Premultiplied);
        glow.setDevicePixelRatio(ratio);
        glow.fill(Qt::transparent);
        QPainter blur(&glow);
        qt_blurImage(&blur, shape, GlowRadius, false, true);
        blur.end();
        QPainter tint(&glow);
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(glow.rect(), Qt::lightGray);
        return glow;
    }

    QString FGlowKey;
    QImage FGlow;
};

} // namespace

TfrmLVAlterCoverFlow::TfrmLVAlterCoverFlow(QWidget *parent) : TfrmLVAlterBase(parent)
{
    setObjectName(QStringLiteral("frmLVAlterCoverFlow"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::gray);
    pal.setColor(QPalette::WindowText, Qt::white);
    setPalette(pal);
    resize(570, 269);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    lblItemName = new TGlowingNameLabel(this);
    lblItemName->setText(QStringLiteral(".."));
    lblItemName->setFixedHeight(25);
    lblItemName->setAlignment(Qt::AlignCenter);
    QFont font = ZMSettings::GUIFontUseSystem || ZMSettings::GUIFont.isEmpty()
                     ? QFont() : QFont(ZMSettings::GUIFont, ZMSettings::GUIFontSize);
    font.setBold(true);
    lblItemName->setFont(font);
    layout->addWidget(lblItemName);
    auto *surface = new TCoverFlowSurface(this);
    pnlCoverFlow = surface;
    pnlCoverFlow->installEventFilter(this);
    layout->addWidget(pnlCoverFlow, 1);

    btnClose = new QToolButton(this);
    btnClose->setAutoRaise(true);
    btnClose->setFocusPolicy(Qt::NoFocus);
    btnClose->setFixedSize(16, 16);
    btnClose->setText(CaptionGlyphs().Close);
    btnClose->setFont(CaptionGlyphFont());
    connect(btnClose, &QToolButton::clicked, this, [this] {
        if (OnCloseRequest)
            OnCloseRequest(this);
    });
}

TfrmLVAlterCoverFlow::~TfrmLVAlterCoverFlow()
{
    if (fc)
        Clear();
    fc.reset(); // stops the render thread and waits for it
}

// Made when an item first needs one: a flow shown at start would otherwise
// read the icons at the flow's size before the window is on the screen.
const QImage &TfrmLVAlterCoverFlow::PlaceholderOf(bool folder)
{
    QImage &picture = folder ? FolderIcon : FileIcon;
    if (picture.isNull())
        picture = Placeholder(folder);
    return picture;
}

int TfrmLVAlterCoverFlow::PlaceholderSize() { return qMax(16, ZMSettings::Size); }

int TfrmLVAlterCoverFlow::PlaceholderIndex(bool folder)
{
    return IconRegistry::Instance().StandardIndex(folder ? TFallbackIcon::Folder : TFallbackIcon::File);
}

// The theme's pictures of the placeholders (its largest icons, read whole to
// be drawn smaller) are read on a worker while the window is being made,
// not on the first frames the flow draws. Called once, as the renderer is made.
void TfrmLVAlterCoverFlow::ReadPlaceholdersAhead()
{
    for (const bool folder : {true, false})
        IconRegistry::Instance().PixmapAhead(PlaceholderIndex(folder), PlaceholderSize());
}

QImage TfrmLVAlterCoverFlow::Placeholder(bool folder) const
{
    const int size = PlaceholderSize();
    IconRegistry &icons = IconRegistry::Instance();
    const int index = PlaceholderIndex(folder);
    QImage picture(size, size, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.drawPixmap(picture.rect(), icons.Pixmap(index, size));
    return picture;
}

void TfrmLVAlterCoverFlow::SetParentLV(TFrmLVControler *controller)
{
    FParentLV = controller;
    if (fc)
        return;
    fc = std::make_unique<TFlyingCow>();
    ReadPlaceholdersAhead();
    static_cast<TCoverFlowSurface *>(pnlCoverFlow)->Renderer = fc.get();
    fc->SetBackColor(palette().color(QPalette::Window));
    fc->SetViewportSize(pnlCoverFlow->size());
    connect(fc.get(), &TFlyingCow::PictureWanted, this, &TfrmLVAlterCoverFlow::PictureWanted);
    connect(fc.get(), &TFlyingCow::FrameReady, pnlCoverFlow, qOverload<>(&QWidget::update));
}

void TfrmLVAlterCoverFlow::SetFocusedItem(int index)
{
    if (!fc || index < 0 || index >= FListCount)
        return;
    ShowWindowAround(index);
    const PFSItem item = ItemAt(index);
    lblItemName->setText(item ? ZMPathForDisplay(item->DisplayName) : QString());
}

int TfrmLVAlterCoverFlow::RowIndex(int listIndex) const
{
    const int row = listIndex - FWindowStart;
    return fc && row >= 0 && row < fc->Count() ? row : -1;
}

void TfrmLVAlterCoverFlow::ShowWindowAround(int index)
{
    const int size = qMin(WindowItems, FListCount);
    const int margin = WindowItems / 4;
    const int row = index - FWindowStart;
    const bool atStart = FWindowStart == 0, atEnd = FWindowStart + size == FListCount;
    const bool inside = fc->Count() == size && row >= 0 && row < size && (row >= margin || atStart)
                        && (row < size - margin || atEnd);
    if (!inside) {
        const int start = qBound(0, index - WindowItems / 2, FListCount - size);
        fc->BeginUpdate();
        fc->Clear();
        // New items stand at rest around the current one: the old current item's
        // place in the new window, so the row glides on from where it was.
        fc->SetCurrentItem(FListCurrent - start);
        for (int i = 0; i < size; ++i)
            fc->Add({});
        FWindowStart = start;
        fc->EndUpdate();
    }
    FListCurrent = index;
    fc->SetCurrentItem(index - FWindowStart);
}

void TfrmLVAlterCoverFlow::Clear()
{
    FListCount = 0;
    lblItemName->clear(); // no item, no name
    if (fc)
        fc->Clear();
}

void TfrmLVAlterCoverFlow::AddItem(PFSItem item)
{
    if (fc && item)
        ++FListCount; // the row is filled when the update ends
}

void TfrmLVAlterCoverFlow::BeginUpdate()
{
    FIsUpdating = true;
    if (fc)
        fc->BeginUpdate();
}

void TfrmLVAlterCoverFlow::EndUpdate()
{
    if (!fc)
        return;
    if (fc->UpdateDepth() == 1 && FListCount > 0) {
        ShowWindowAround(qBound(0, FListCurrent, FListCount - 1));
        // The items in view get their pictures (or placeholders) before the
        // bracket's end frame: the row shows whole in that frame instead of
        // filling one picture a frame while the window draws. A flow not on
        // the screen yet (made with the window) fills its row once it has
        // been painted, so that making the placeholders and the thumbnails
        // does not hold up the window's showing.
        if (pnlCoverFlow->isVisible())
            FillRowInView();
        else if (!FRowFillAwaitsPaint) {
            FRowFillAwaitsPaint = true;
            ZMAfterFirstPaint(pnlCoverFlow, [this] {
                FRowFillAwaitsPaint = false;
                if (!fc || fc->InUpdate() || FListCount == 0)
                    return;
                fc->BeginUpdate();
                FillRowInView();
                fc->EndUpdate();
            });
        }
    }
    fc->EndUpdate();
    FIsUpdating = fc->InUpdate();
}

// Centre first, within a few milliseconds, so that a listing that fills the
// row again and again holds the window up no longer; the items left, and
// those further out, are asked for one at a time. A placeholder is made
// once, for the first item that needs it (reading the theme's large icon):
// that time is not counted, the items after it are as quick as ever.
void TfrmLVAlterCoverFlow::FillRowInView()
{
    QElapsedTimer spent;
    spent.start();
    qint64 placeholdersMs = 0;
    const auto placeholdersMissing = [this] { return int(FolderIcon.isNull()) + int(FileIcon.isNull()); };
    for (const int row : fc->MissingInView()) {
        if (spent.elapsed() - placeholdersMs >= RowFillBudgetMs)
            break;
        const int missing = placeholdersMissing();
        const qint64 before = spent.elapsed();
        PictureWanted(row);
        if (placeholdersMissing() != missing)
            placeholdersMs += spent.elapsed() - before;
    }
}

void TfrmLVAlterCoverFlow::PictureWanted(int rowIndex)
{
    if (!fc || rowIndex < 0 || rowIndex >= fc->Count())
        return;
    const PFSItem item = ItemAt(rowIndex + FWindowStart);
    if (!item)
        return;
    if (item->ThumbExtractionStatus == tesExtractedIfAny && ShowThumbnail(item))
        return;
    // The placeholder stands in while the thumbnail is made (also when another
    // view started it, or when the item has none), so the renderer does not ask
    // for this item again.
    fc->SetItemKind(rowIndex, QStringLiteral("2"));
    fc->SetPreview(rowIndex, PlaceholderOf(item->IsFolder));
    if (item->ThumbExtractionStatus == tesNothing)
        AskThumbnail(rowIndex);
}

// As the flow is painted for the first time, the request worker starts on
// the thumbnails of the row in view, and reads the theme's pictures of those
// that are icons, while the window's picture is drawn and copied: the row
// filled after that paint takes what is in, and the placeholders stand in for
// the rest. Asked any sooner, they would take the processors from the
// window's building and showing.
void TfrmLVAlterCoverFlow::AskThumbnailsInView()
{
    for (const int row : fc->MissingInView())
        AskThumbnail(row); // an item asked for already is not asked again
}

void TfrmLVAlterCoverFlow::AskThumbnail(int rowIndex)
{
    if (FCurrentSource)
        FCurrentSource->GenerateThumbnail(rowIndex + FWindowStart, true);
    else if (FParentLV)
        FParentLV->ModelInUse()->GenerateThumbnail(rowIndex + FWindowStart, true);
}

// The items are those of the model that filled the view: a model that lists
// before the pane shows it (a server logging in) is not the pane's model yet.
PFSItem TfrmLVAlterCoverFlow::ItemAt(int index) const
{
    if (FCurrentSource)
        return FCurrentSource->GetFSItem(index);
    return FParentLV ? FParentLV->ModelInUse()->GetFSItem(index) : nullptr;
}

void TfrmLVAlterCoverFlow::ThumbGenerated(PFSItem item)
{
    if (!fc || !item)
        return;
    const auto &format = item->ThumbRqstFrmt;
    if (!format || !format->IsIcon() || RowIndex(item->IndexInList) < 0) {
        ShowThumbnail(item);
        return;
    }
    // An item's icon standing in for its thumbnail is drawn from the theme's
    // largest picture, which takes milliseconds to read: the pictures of the
    // thumbnails that arrive together are read side by side on workers and
    // shown once the results at hand are in, not one a frame.
    format->ReadIconAhead();
    FIconThumbsDue.append({item->IndexInList, item});
    if (FIconThumbsDue.size() == 1)
        QMetaObject::invokeMethod(this, &TfrmLVAlterCoverFlow::ShowIconThumbsDue, Qt::QueuedConnection);
}

void TfrmLVAlterCoverFlow::ShowIconThumbsDue()
{
    const QList<std::pair<int, PFSItem>> due = std::exchange(FIconThumbsDue, {});
    if (!fc)
        return;
    // In one frame: the renderer would draw the first at once and the others
    // a frame spacing later.
    fc->BeginUpdate();
    for (const auto &[index, item] : due)
        if (const PFSItem listed = ItemAt(index); listed && listed == item) // still the item the list holds
            ShowThumbnail(listed);
    fc->EndUpdate();
}

bool TfrmLVAlterCoverFlow::ShowThumbnail(PFSItem item)
{
    const int index = RowIndex(item->IndexInList);
    if (index < 0 || item->ThumbExtractionStatus != tesExtractedIfAny || !item->ThumbRqstFrmt
        || !item->ThumbRqstFrmt->HasBitmap())
        return false;
    const QImage picture = item->ThumbRqstFrmt->IsIcon() ? item->ThumbRqstFrmt->MakePixmap().toImage()
                                                         : item->ThumbRqstFrmt->Bitmap;
    const bool alpha = picture.hasAlphaChannel();
    fc->SetItemKind(index, alpha ? QStringLiteral("2") : QStringLiteral("1"));
    return fc->SetPreview(index, picture);
}

void TfrmLVAlterCoverFlow::SurfacePressed(const QPoint &pos)
{
    if (!fc)
        return;
    fc->SetMousePos(pos);
    const int index = fc->ItemUnderMouse();
    if (index >= 0 && index < fc->Count() && OnFocusedItemChanged)
        OnFocusedItemChanged(this, index + FWindowStart);
}

void TfrmLVAlterCoverFlow::SurfaceMoved(const QPoint &pos)
{
    if (!fc)
        return;
    fc->SetMousePos(pos);
    pnlCoverFlow->setCursor(fc->ItemUnderMouse() >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

bool TfrmLVAlterCoverFlow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == pnlCoverFlow) {
        if (event->type() == QEvent::MouseButtonPress) {
            auto *me = static_cast<QMouseEvent *>(event);
            if (me->button() == Qt::LeftButton)
                SurfacePressed(me->position().toPoint());
        } else if (event->type() == QEvent::MouseMove) {
            SurfaceMoved(static_cast<QMouseEvent *>(event)->position().toPoint());
        } else if (event->type() == QEvent::Paint && FRowFillAwaitsPaint) {
            AskThumbnailsInView();
        }
    }
    return TfrmLVAlterBase::eventFilter(watched, event);
}

void TfrmLVAlterCoverFlow::resizeEvent(QResizeEvent *e)
{
    TfrmLVAlterBase::resizeEvent(e);
    btnClose->move(width() - btnClose->width() - 3, 3);
    btnClose->raise();
}
