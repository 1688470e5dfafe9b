#include "fileops/uDesktopAlert.h"

#include <QEnterEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QList<TZMDesktopAlert *> &Alerts()
{
    static QList<TZMDesktopAlert *> alerts;
    return alerts;
}

constexpr int KFadeInMs = 250;
constexpr int KFadeOutMs = 500;
constexpr int KMargin = 8;
constexpr int KWidth = 330;

} // namespace

TZMDesktopAlert::TZMDesktopAlert(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::NoFocus);
    setFixedWidth(KWidth);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 4, 4, 10);
    auto *caption = new QHBoxLayout;
    FHeader = new QLabel(this);
    FHeader->setTextFormat(Qt::PlainText);
    QFont bold = FHeader->font();
    bold.setBold(true);
    FHeader->setFont(bold);
    auto *close = new QPushButton(QStringLiteral("\u00d7"), this);
    close->setFlat(true);
    close->setFixedSize(20, 20);
    close->setFocusPolicy(Qt::NoFocus);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    caption->addWidget(FHeader, 1);
    caption->addWidget(close);
    layout->addLayout(caption);

    auto *body = new QHBoxLayout;
    FIcon = new QLabel(this);
    FIcon->setAlignment(Qt::AlignTop);
    FMessage = new QLabel(this);
    FMessage->setTextFormat(Qt::PlainText);
    FMessage->setWordWrap(true);
    body->addWidget(FIcon);
    body->addWidget(FMessage, 1);
    layout->addLayout(body);

    FDisplayTimer = new QTimer(this);
    FDisplayTimer->setSingleShot(true);
    connect(FDisplayTimer, &QTimer::timeout, this, [this] {
        if (!underMouse())
            StartEnd();
    });
    FFade = new QPropertyAnimation(this, "windowOpacity", this);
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

void TZMDesktopAlert::SetIcon(const QIcon &icon)
{
    FIcon->setPixmap(icon.isNull() ? QPixmap() : icon.pixmap(32, 32));
    FIcon->setVisible(!icon.isNull());
}

void TZMDesktopAlert::Execute()
{
    adjustSize();
    Alerts().append(this);
    Arrange();
    setWindowOpacity(0.0);
    show();
    FFade->stop();
    FFade->setDuration(KFadeInMs);
    FFade->setStartValue(0.0);
    FFade->setEndValue(1.0);
    FFade->start();
    if (FDisplayMs > 0)
        FDisplayTimer->start(KFadeInMs + FDisplayMs);
}

void TZMDesktopAlert::StartEnd()
{
    FEnding = true;
    FFade->stop();
    FFade->setDuration(KFadeOutMs);
    FFade->setStartValue(windowOpacity());
    FFade->setEndValue(0.0);
    disconnect(FFade, &QPropertyAnimation::finished, this, nullptr);
    connect(FFade, &QPropertyAnimation::finished, this, [this] {
        if (FEnding)
            close();
    });
    FFade->start();
}

void TZMDesktopAlert::enterEvent(QEnterEvent *event)
{
    // The mouse brings a fading alert back, and it stays while the mouse does.
    FEnding = false;
    FFade->stop();
    setWindowOpacity(1.0);
    QWidget::enterEvent(event);
}

void TZMDesktopAlert::leaveEvent(QEvent *event)
{
    if (FDisplayMs > 0 && !FDisplayTimer->isActive())
        StartEnd();
    QWidget::leaveEvent(event);
}

void TZMDesktopAlert::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    p.fillRect(QRect(0, 0, width(), 3), palette().highlight());
    p.setPen(palette().mid().color());
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void TZMDesktopAlert::Arrange()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    int bottom = area.bottom() - KMargin;
    for (TZMDesktopAlert *alert : std::as_const(Alerts())) {
        const QPoint origin(area.right() - KMargin - alert->width() + 1, bottom - alert->height() + 1);
        if (alert->pos() != origin && !alert->underMouse())
            alert->move(origin);
        bottom = origin.y() - KMargin - 1;
    }
}
