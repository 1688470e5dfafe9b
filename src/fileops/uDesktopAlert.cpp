#include "fileops/uDesktopAlert.h"

#include "UtilsUI/uDarkStyle.h"
#include "lang/uLang.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLinearGradient>
#include <QMenu>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QList<TZMDesktopAlert *> &Alerts()
{
    static QList<TZMDesktopAlert *> alerts;
    return alerts;
}

// Sizes at 96 dots per inch.
constexpr int KWidth = 329;
constexpr int KHeight = 90;
constexpr int KCaptionHeight = 12;
constexpr int KIconColumn = 40;
constexpr int KCloseSide = 15;
constexpr int KGripWidth = 50;
constexpr int KUserButtonSide = 21;

QRect WorkArea()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

bool IsCorner(TDesktopAlertPosition p) { return p <= dapBottomRight || p >= dapMainFormTopLeft; }

// A form corner as the plain corner it stands for.
TDesktopAlertPosition PlainCorner(TDesktopAlertPosition p)
{
    if (p <= dapBottomRight)
        return p;
    return TDesktopAlertPosition((p - dapMainFormTopLeft) % 4);
}

QPoint CornerOrigin(TDesktopAlertPosition corner, const QRect &area, const QSize &size, int offset)
{
    const bool left = corner == dapTopLeft || corner == dapBottomLeft;
    const bool top = corner == dapTopLeft || corner == dapTopRight;
    const int x = left ? area.left() : area.right() - size.width() + 1;
    const int y = top ? area.top() + offset : area.bottom() - size.height() + 1 - offset;
    return {x, y};
}

QChar GlyphOfType(TDesktopAlertButtonType type)
{
    const TCaptionGlyphs &glyphs = CaptionGlyphs();
    switch (type) {
    case abtArrowLeft: return glyphs.LeftArrow;
    case abtArrowRight: return glyphs.RightArrow;
    case abtClose: return glyphs.Close;
    case abtMaximize: return glyphs.Maximize;
    case abtMinimize: return glyphs.Minimize;
    case abtDropDown:
    case abtDropDownChevron: return glyphs.DownArrow;
    case abtRestore: return glyphs.Restore;
    case abtImage: break;
    }
    return QChar();
}

} // namespace

TZMDesktopAlertButton::TZMDesktopAlertButton(TDesktopAlertButtonType toolType, QWidget *parent)
    : QToolButton(parent), FToolType(toolType)
{
    setAutoRaise(true);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(KUserButtonSide, KUserButtonSide);
    setFont(CaptionGlyphFont());
}

void TZMDesktopAlertButton::SetImages(const QList<QIcon> &images, int imageIndex)
{
    FImages = images;
    FImageIndex = imageIndex;
    update();
}

void TZMDesktopAlertButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (underMouse() || isDown()) {
        QColor hover = palette().color(QPalette::Highlight);
        hover.setAlpha(isDown() ? 120 : 60);
        painter.fillRect(rect(), hover);
    }
    if (FToolType == abtImage) {
        if (FImageIndex >= 0 && FImageIndex < FImages.size() && !FImages[FImageIndex].isNull()) {
            const QSize side = QSize(16, 16).boundedTo(size());
            QRect where(QPoint(), side);
            where.moveCenter(rect().center());
            FImages[FImageIndex].paint(&painter, where);
        }
        return;
    }
    painter.setPen(palette().color(isEnabled() ? QPalette::WindowText : QPalette::PlaceholderText));
    painter.drawText(rect(), Qt::AlignCenter, QString(GlyphOfType(FToolType)));
}

TZMDesktopAlert::TZMDesktopAlert(QWidget *owner)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus),
      FOwner(owner), FMainForm(owner ? owner->window() : nullptr)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::NoFocus);
    if (owner)
        setFont(owner->window()->font());

    auto *columns = new QHBoxLayout(this);
    columns->setContentsMargins(0, KCaptionHeight, 2, 4);
    columns->setSpacing(5);
    FIcon = new QLabel(this);
    FIcon->setFixedWidth(KIconColumn);
    FIcon->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    columns->addWidget(FIcon);

    auto *texts = new QVBoxLayout;
    texts->setContentsMargins(0, 2, 0, 0);
    auto *headerRow = new QHBoxLayout;
    FHeader = new QLabel(this);
    FHeader->setTextFormat(Qt::PlainText);
    QFont bold = FHeader->font();
    bold.setBold(true);
    FHeader->setFont(bold);
    FCloseButton = new TZMDesktopAlertButton(abtClose, this);
    FCloseButton->setObjectName(QStringLiteral("tbClose"));
    FCloseButton->setFixedSize(KCloseSide, KCloseSide);
    connect(FCloseButton, &QToolButton::clicked, this, [this] {
        if (OnCloseButtonClick)
            OnCloseButtonClick();
        else
            close();
    });
    // The drop-down button stands 16 pixels left of the close button, and in
    // its place when closing is not offered.
    FDropDownButton = new TZMDesktopAlertButton(abtDropDown, this);
    FDropDownButton->setObjectName(QStringLiteral("tbDropDown"));
    FDropDownButton->setFixedSize(KCloseSide, KCloseSide);
    FDropDownButton->setPopupMode(QToolButton::InstantPopup);
    FDropDownButton->hide();
    headerRow->setSpacing(1);
    headerRow->addWidget(FHeader, 1);
    headerRow->addWidget(FDropDownButton, 0, Qt::AlignTop);
    headerRow->addWidget(FCloseButton, 0, Qt::AlignTop);
    texts->addLayout(headerRow);
    FMessage = new QLabel(this);
    FMessage->setTextFormat(Qt::PlainText);
    FMessage->setWordWrap(true);
    FMessage->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    FMessage->installEventFilter(this);
    texts->addWidget(FMessage, 1);
    columns->addLayout(texts, 1);

    FCloseAction = new QAction(ZMText("ZMClose"), this);
    FCloseAction->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F4));
    FCloseAction->setShortcutContext(Qt::WindowShortcut);
    connect(FCloseAction, &QAction::triggered, this, [this] {
        if (FOptions & daoCanClose)
            close();
    });
    addAction(FCloseAction);

    FDisplayTimer = new QTimer(this);
    FDisplayTimer->setSingleShot(true);
    connect(FDisplayTimer, &QTimer::timeout, this, [this] {
        if (!underMouse() && !FDragging)
            StartEnd();
    });
    FStepTimer = new QTimer(this);
    connect(FStepTimer, &QTimer::timeout, this, &TZMDesktopAlert::AnimationStep);
}

TZMDesktopAlert::~TZMDesktopAlert()
{
    Alerts().removeOne(this);
    Arrange();
}

void TZMDesktopAlert::SetHeader(const QString &text) { FHeader->setText(text); }
void TZMDesktopAlert::SetMessage(const QString &text) { FMessage->setText(text); }
QString TZMDesktopAlert::Header() const { return FHeader->text(); }
QString TZMDesktopAlert::Message() const { return FMessage->text(); }
QList<TZMDesktopAlert *> TZMDesktopAlert::Stack() { return Alerts(); }
QRect TZMDesktopAlert::CaptionStrip() const { return QRect(0, 0, width(), KCaptionHeight); }

void TZMDesktopAlert::SetIcon(const QIcon &icon)
{
    FIcon->setPixmap(icon.isNull() ? QPixmap() : icon.pixmap(32, 32));
}

void TZMDesktopAlert::SetColors(const TZMDesktopAlertColors &colors)
{
    FColors = colors;
    QPalette p = palette();
    if (colors.Text.isValid())
        for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText})
            p.setColor(role, colors.Text);
    setPalette(p);
    update();
}

QRect TZMDesktopAlert::VisibleRect() const
{
    if (FStyle != asCenterGrow)
        return rect();
    const QRegion shown = mask();
    return shown.isEmpty() ? rect() : shown.boundingRect();
}

// Where the alert goes: a corner (stacked there), a given place, or a centre.
QRect TZMDesktopAlert::PlacedGeometry() const
{
    const QSize size(FLocation.Width > 0 ? FLocation.Width : KWidth,
                     FLocation.Height > 0 ? FLocation.Height : qMax(KHeight, sizeHint().height()));
    const TDesktopAlertPosition p = FLocation.Position;
    auto formRect = [this](QWidget *form) { return form ? form->window()->frameGeometry() : WorkArea(); };
    QRect reference = WorkArea();
    if (p == dapMainFormCenter || (p >= dapMainFormTopLeft && p <= dapMainFormBottomRight))
        reference = formRect(FMainForm);
    else if (p == dapOwnerFormCenter || (p >= dapOwnerFormTopLeft && p <= dapOwnerFormBottomRight))
        reference = formRect(FOwner);
    else if (p == dapActiveFormCenter || p >= dapActiveFormTopLeft)
        reference = formRect(QApplication::activeWindow());
    if (p == dapCustom)
        return QRect(QPoint(FLocation.Left, FLocation.Top), size);
    if (!IsCorner(p)) {
        QRect centred(QPoint(), size);
        centred.moveCenter(reference.center());
        return centred;
    }
    return QRect(CornerOrigin(PlainCorner(p), reference, size, 0), size);
}

void TZMDesktopAlert::Execute()
{
    if (isVisible())
        hide();
    // The message invites a click only when someone listens.
    const bool clickable = (FOptions & daoCanClick) && isSignalConnected(QMetaMethod::fromSignal(&TZMDesktopAlert::MessageClicked));
    FMessage->setCursor(clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    FCloseButton->setVisible(FOptions & daoCanClose);
    FDropDownButton->setVisible(!FDropDownMenu.isNull());
    RebuildUserButtons();
    setWindowFlag(Qt::WindowDoesNotAcceptFocus, !FAutoFocus);
    setAttribute(Qt::WA_ShowWithoutActivating, !FAutoFocus);
    setGeometry(PlacedGeometry());
    FInStack = IsCorner(FLocation.Position);
    if (FInStack && !Alerts().contains(this))
        Alerts().append(this);
    Arrange();
    FEnding = false;
    ShowFrame(0.0);
    show();
    if (FAutoFocus)
        activateWindow();
    StartAnimation(false);
}

void TZMDesktopAlert::Close(bool immediate)
{
    if (!isVisible())
        return;
    if (immediate)
        close();
    else
        StartEnd();
}

void TZMDesktopAlert::SetDropDownMenu(QMenu *menu)
{
    if (FDropDownMenu)
        disconnect(FDropDownMenu, nullptr, this, nullptr);
    FDropDownMenu = menu;
    FDropDownButton->setMenu(menu);
    // Once the user has opened the menu, the alert leaves without fading.
    if (menu)
        connect(menu, &QMenu::aboutToShow, this, [this] { FEndInterval = 0; });
    if (isVisible())
        FDropDownButton->setVisible(menu != nullptr);
}

// One picture button per item, left to right along the bottom edge.
void TZMDesktopAlert::RebuildUserButtons()
{
    qDeleteAll(FUserButtons);
    FUserButtons.clear();
    for (const TZMDesktopAlertButtonItem &item : std::as_const(FButtonItems)) {
        auto *button = new TZMDesktopAlertButton(abtImage, this);
        button->SetImages(FImages, item.ImageIndex);
        button->setProperty("tag", item.Tag);
        const std::function<void()> handler = item.OnClick;
        connect(button, &QToolButton::clicked, this, [this, handler] { RunUserClick(handler); });
        FUserButtons << button;
    }
    PlaceUserButtons();
}

void TZMDesktopAlert::PlaceUserButtons()
{
    for (int index = 0; index < FUserButtons.size(); ++index) {
        TZMDesktopAlertButton *button = FUserButtons[index];
        button->move(2 + (KUserButtonSide + 1) * index, height() - KUserButtonSide - 2);
        button->raise();
        button->show();
    }
}

void TZMDesktopAlert::RunUserClick(const std::function<void()> &handler)
{
    const QPointer<TZMDesktopAlert> self(this);
    const int endInterval = FEndInterval;
    FEndInterval = 0;
    if (handler)
        handler();
    if (!self)
        return;
    FEndInterval = endInterval;
    if (!underMouse())
        StartEnd();
}

void TZMDesktopAlert::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    PlaceUserButtons();
}

// Each step of the start shows frame k of StartSteps, then k + 1; each step
// of the end moves one frame further out; the last one closes.
void TZMDesktopAlert::StartAnimation(bool ending)
{
    FEnding = ending;
    FDisplayTimer->stop();
    FCurrentStep = 0;
    ShowFrame(ending ? 1.0 : 0.0);
    FStepTimer->start(ending ? FEndInterval : FStartInterval);
}

void TZMDesktopAlert::AnimationStep()
{
    if (!FEnding) {
        ShowFrame(double(FCurrentStep) / FStartSteps);
        if (++FCurrentStep < FStartSteps)
            return;
        FStepTimer->stop();
        ShowFrame(1.0);
        if (FDisplayMs > 0)
            FDisplayTimer->start(FDisplayMs);
        return;
    }
    ++FCurrentStep;
    ShowFrame(1.0 - double(FCurrentStep) / FEndSteps);
    if (FCurrentStep >= FEndSteps) {
        FStepTimer->stop();
        close();
    }
}

void TZMDesktopAlert::ShowFrame(double progress)
{
    FVisible = progress;
    if (FStyle == asCenterGrow) {
        setWindowOpacity(1.0);
        if (progress >= 1.0) {
            clearMask();
        } else {
            const QSize part(qRound(width() * progress), qRound(height() * progress));
            QRect shown(QPoint(), part.expandedTo(QSize(1, 1)));
            shown.moveCenter(rect().center());
            setMask(QRegion(shown));
        }
    } else {
        setWindowOpacity(progress);
    }
}

// The mouse brings an ending alert back whole; a starting one goes on.
void TZMDesktopAlert::AbortAnimation()
{
    if (!FEnding)
        return;
    FStepTimer->stop();
    FEnding = false;
    ShowFrame(1.0);
}

void TZMDesktopAlert::StartEnd()
{
    if (!FEnding)
        StartAnimation(true);
}

void TZMDesktopAlert::enterEvent(QEnterEvent *event)
{
    AbortAnimation();
    QWidget::enterEvent(event);
    if (OnMouseEnter)
        OnMouseEnter();
}

void TZMDesktopAlert::leaveEvent(QEvent *event)
{
    if (OnMouseLeave)
        OnMouseLeave();
    if (FDisplayMs > 0 && !FDragging && !FDisplayTimer->isActive() && !FStepTimer->isActive())
        StartEnd();
    QWidget::leaveEvent(event);
}

bool TZMDesktopAlert::CanDragAt(const QPoint &pos) const
{
    if ((FOptions & daoCanMove) && CaptionStrip().contains(pos))
        return true;
    return (FOptions & daoCanMoveAnywhere) && !childAt(pos);
}

void TZMDesktopAlert::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && CanDragAt(event->position().toPoint())) {
        AbortAnimation();
        FDragging = true;
        FDragOffset = event->globalPosition().toPoint() - pos();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void TZMDesktopAlert::mouseMoveEvent(QMouseEvent *event)
{
    if (!FDragging) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    const QPoint to = event->globalPosition().toPoint() - FDragOffset;
    if (to == pos())
        return;
    move(to);
    // A dragged alert leaves its corner's stack unless it is to return there.
    if (!FLocation.AlwaysResetPosition && FLocation.Position != dapCustom) {
        FLocation.Position = dapCustom;
        FInStack = false;
        Alerts().removeOne(this);
        Arrange();
    }
    emit UserMoved();
}

void TZMDesktopAlert::mouseReleaseEvent(QMouseEvent *event)
{
    if (FDragging && event->button() == Qt::LeftButton) {
        FDragging = false;
        if (FLocation.AlwaysResetPosition && FInStack)
            Arrange();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

bool TZMDesktopAlert::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == FMessage && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton && (FOptions & daoCanClick)
        && isSignalConnected(QMetaMethod::fromSignal(&TZMDesktopAlert::MessageClicked))) {
        const QPointer<TZMDesktopAlert> self(this);
        emit MessageClicked();
        if (self && !underMouse())
            StartEnd();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TZMDesktopAlert::closeEvent(QCloseEvent *event)
{
    FDisplayTimer->stop();
    FStepTimer->stop();
    if (FLocation.Position == dapCustom) {
        FLocation.Top = y();
        FLocation.Left = x();
    }
    Alerts().removeOne(this);
    emit Closed();
    QWidget::closeEvent(event);
    Arrange();
}

void TZMDesktopAlert::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QLinearGradient body(0, KCaptionHeight, 0, height());
    body.setColorAt(0, FColors.WindowFrom);
    body.setColorAt(1, FColors.WindowTo);
    p.fillRect(rect().adjusted(0, KCaptionHeight, 0, 0), body);
    QLinearGradient caption(0, 0, 0, KCaptionHeight);
    caption.setColorAt(0, FColors.CaptionFrom);
    caption.setColorAt(1, FColors.CaptionTo);
    p.fillRect(CaptionStrip(), caption);
    // The grip: a row of dots in the middle of the strip.
    const QColor dot = FColors.CaptionFrom.lightness() > 128 ? FColors.CaptionTo.darker(160) : FColors.CaptionFrom.lighter(170);
    const int left = (width() - KGripWidth) / 2;
    for (int x = left; x < left + KGripWidth; x += 4)
        p.fillRect(x, 3, 2, 2, dot);
    p.setPen(FColors.Frame);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

// The alerts of each corner from that corner along its edge; an alert under
// the mouse or being dragged keeps its place.
void TZMDesktopAlert::Arrange()
{
    QHash<QString, int> used; // per corner of a reference rectangle: the height taken so far
    for (TZMDesktopAlert *alert : std::as_const(Alerts())) {
        const QRect placed = alert->PlacedGeometry();
        const TDesktopAlertPosition corner = PlainCorner(alert->FLocation.Position);
        const QRect reference = placed; // origin of the alert alone in its corner
        const QString key = QStringLiteral("%1:%2,%3").arg(int(corner)).arg(reference.x()).arg(reference.y());
        int &offset = used[key];
        const bool top = corner == dapTopLeft || corner == dapTopRight;
        const QPoint origin = placed.topLeft() + QPoint(0, top ? offset : -offset);
        if (alert->underMouse() && !alert->FDragging && alert->pos() != origin) {
            // It keeps its place while the mouse rests on it: the alerts after
            // it go beyond it, never over it.
            const int at = top ? alert->y() - placed.y() : placed.y() - alert->y();
            offset = qMax(offset, at) + alert->height();
            continue;
        }
        offset += alert->height();
        if (alert->pos() != origin && !alert->FDragging)
            alert->move(origin);
    }
}
