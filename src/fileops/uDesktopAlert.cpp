#include "fileops/uDesktopAlert.h"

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
#include <QMetaMethod>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRegion>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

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
constexpr int KMargin = 8; // from the edge of the work area and between stacked alerts
// Animation: steps x interval.
constexpr int KStartMs = 10 * 25;
constexpr int KEndMs = 10 * 50;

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
    const int x = left ? area.left() + KMargin : area.right() - KMargin - size.width() + 1;
    const int y = top ? area.top() + KMargin + offset : area.bottom() - KMargin - size.height() + 1 - offset;
    return {x, y};
}

} // namespace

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
    FCloseButton = new QPushButton(QStringLiteral("\u00d7"), this);
    FCloseButton->setObjectName(QStringLiteral("tbClose"));
    FCloseButton->setFlat(true);
    FCloseButton->setFixedSize(KCloseSide, KCloseSide);
    FCloseButton->setFocusPolicy(Qt::NoFocus);
    connect(FCloseButton, &QPushButton::clicked, this, &QWidget::close);
    headerRow->addWidget(FHeader, 1);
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
    FAnimation = new QVariantAnimation(this);
    connect(FAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { ShowFrame(v.toDouble()); });
    connect(FAnimation, &QVariantAnimation::finished, this, [this] {
        if (FEnding)
            close();
        else if (FDisplayMs > 0)
            FDisplayTimer->start(FDisplayMs);
    });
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

void TZMDesktopAlert::StartAnimation(bool ending)
{
    FEnding = ending;
    FAnimation->stop();
    FAnimation->setDuration(ending ? KEndMs : KStartMs);
    FAnimation->setStartValue(ending ? FVisible : 0.0);
    FAnimation->setEndValue(ending ? 0.0 : 1.0);
    FAnimation->start();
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
    FAnimation->stop();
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
}

void TZMDesktopAlert::leaveEvent(QEvent *event)
{
    if (FDisplayMs > 0 && !FDragging && !FDisplayTimer->isActive() && FAnimation->state() != QAbstractAnimation::Running)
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
    FAnimation->stop();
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
        offset += alert->height() + KMargin;
        if (alert->pos() != origin && !alert->underMouse() && !alert->FDragging)
            alert->move(origin);
    }
}
