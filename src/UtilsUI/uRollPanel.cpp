#include "UtilsUI/uRollPanel.h"

#include "UtilsUI/uDarkStyle.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

TMLPanel::TMLPanel(QWidget *parent)
    : QFrame(parent)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
}

void TMLPanel::enterEvent(QEnterEvent *event)
{
    MouseIsHovering = true;
    update();
    emit OnMouseHitStatusChanged(this);
    QFrame::enterEvent(event);
}

void TMLPanel::leaveEvent(QEvent *event)
{
    MouseIsHovering = false;
    update();
    emit OnMouseHitStatusChanged(this);
    QFrame::leaveEvent(event);
}

void TMLPanel::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit Clicked();
    QFrame::mouseReleaseEvent(event);
}

void TMLPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const bool skinned = TZMSkinManager::Instance().CurrentSkin().Colors[skPanel].isValid();
    p.fillRect(rect(), skinned || !HeaderColor.isValid() ? GetSkinColor(skPanel, true) : HeaderColor);
    QFont f = font();
    f.setUnderline(MouseIsHovering);
    p.setFont(f);
    p.setPen(TextColor.isValid() ? TextColor : GetSkinColor(isEnabled() ? skText : skDisabledText, true));
    p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, Caption);
}

TRollPanel::TRollPanel(QWidget *parent)
    : QFrame(parent)
    , PanelHeader(new TMLPanel(this))
    , PanelButton(new QToolButton(PanelHeader))
    , FHeaderColor(0xFF, 0xFB, 0xF0) // cream
{
    FExpandedHeigth = height();
    FHeaderCaption = QStringLiteral("Header_") + objectName();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(PanelHeader);
    layout->addStretch(1);

    PanelHeader->setObjectName(QStringLiteral("PanelHeader"));
    PanelHeader->setFixedHeight(22);
    PanelHeader->HeaderColor = FHeaderColor;
    PanelHeader->Caption = FHeaderCaption;
    QFont bold = font();
    bold.setBold(true);
    PanelHeader->setFont(bold);
    connect(PanelHeader, &TMLPanel::Clicked, this, &TRollPanel::HeaderClicked);
    connect(PanelHeader, &TMLPanel::OnMouseHitStatusChanged, this, &TRollPanel::HeaderHovered);

    auto *bar = new QHBoxLayout(PanelHeader);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->addStretch(1);
    bar->addWidget(PanelButton);
    PanelButton->setObjectName(QStringLiteral("PanelButton"));
    PanelButton->setAutoRaise(true);
    PanelButton->setCursor(Qt::PointingHandCursor);
    PanelButton->setFocusPolicy(Qt::NoFocus);
    QFont glyphFont = CaptionGlyphFont(font().pointSize() > 0 ? font().pointSize() : 9);
    glyphFont.setBold(true);
    PanelButton->setFont(glyphFont);
    PanelButton->setFixedWidth(ScaledPx(21));
    connect(PanelButton, &QToolButton::clicked, this, &TRollPanel::HeaderClicked);

    FRollTimer.setInterval(15);
    connect(&FRollTimer, &QTimer::timeout, this, &TRollPanel::RollStep);
    UpdateButtonGlyph();
}

void TRollPanel::HeaderClicked()
{
    FClickPending = true;
    SetRollState(FRollState == rsExpanded ? rsCollapsed : rsExpanded);
}

void TRollPanel::HeaderHovered()
{
    PanelHeader->TextColor = PanelHeader->MouseIsHovering ? FHoverTextColor : FHeaderTextColor;
    PanelHeader->update();
}

void TRollPanel::SetHeaderCaption(const QString &caption)
{
    FHeaderCaption = caption;
    PanelHeader->Caption = caption;
    PanelHeader->update();
}

int TRollPanel::HeaderHeight() const { return PanelHeader->height(); }

void TRollPanel::SetHeaderHeight(int height)
{
    PanelHeader->setFixedHeight(height);
}

void TRollPanel::SetHeaderColor(const QColor &color)
{
    FHeaderColor = color;
    PanelHeader->HeaderColor = color;
    PanelHeader->update();
}

void TRollPanel::SetImageList(const QList<QIcon> &images)
{
    FImageList = images;
    PanelButton->setIconSize(images.isEmpty() ? QSize() : images.first().availableSizes().value(0, QSize(16, 16)));
    UpdateButtonGlyph();
}

void TRollPanel::SetCollapsedImage(int index)
{
    FCollapsedImage = index >= 0 && index < FImageList.size() ? index : -1;
    UpdateButtonGlyph();
}

void TRollPanel::SetExpandedImage(int index)
{
    FExpandedImage = index >= 0 && index < FImageList.size() ? index : -1;
    UpdateButtonGlyph();
}

void TRollPanel::UpdateButtonGlyph()
{
    const int image = FRollState == rsExpanded ? FExpandedImage : FCollapsedImage;
    if (image >= 0 && image < FImageList.size()) {
        PanelButton->setIcon(FImageList[image]);
        PanelButton->setText(QString());
        PanelButton->setToolButtonStyle(Qt::ToolButtonIconOnly);
    } else {
        PanelButton->setIcon(QIcon());
        PanelButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
        PanelButton->setText(FRollState == rsExpanded ? CaptionGlyphs().Minimize : CaptionGlyphs().Restore);
    }
}

void TRollPanel::SetRollState(TRollpanelState state)
{
    if (state == FRollState)
        return;
    if (FRollState == rsExpanded && !FRollTimer.isActive())
        FExpandedHeigth = height();
    FRollState = state;
    UpdateButtonGlyph();
    StartRoll();
}

void TRollPanel::SetHeightOf(QWidget *widget, int height)
{
    if (widget->isWindow())
        widget->resize(widget->width(), height);
    else
        widget->setFixedHeight(height);
}

void TRollPanel::StartRoll()
{
    const int collapsed = HeaderHeight() + 4;
    QWidget *parent = parentWidget();
    const int parentHeight = parent ? parent->height() : 0;
    // A roll reversed halfway goes back by what was already rolled.
    const int rolled = FRollState == rsCollapsed ? height() - collapsed : FExpandedHeigth - height();
    FPanelTarget = FRollState == rsCollapsed ? collapsed : FExpandedHeigth;
    FParentTarget = FRollState == rsCollapsed ? parentHeight - rolled : parentHeight + rolled;
    if (RollAnimation)
        FRollTimer.start();
    else
        FinishRoll();
}

void TRollPanel::RollStep()
{
    const int step = ScaledPx(99);
    QWidget *parent = FApplyHeightVariationToParent ? parentWidget() : nullptr;
    const bool collapsing = FRollState == rsCollapsed;
    // The parent leads when it follows the panel; otherwise the panel itself.
    const int current = parent ? parent->height() : height();
    const int target = parent ? FParentTarget : FPanelTarget;
    const bool stepLeft = collapsing ? current >= target + step : current <= target - step;
    if (!stepLeft) {
        FinishRoll();
        return;
    }
    const int sign = collapsing ? -1 : 1;
    if (parent)
        SetHeightOf(parent, parent->height() + sign * step);
    SetHeightOf(this, height() + sign * step);
}

void TRollPanel::FinishRoll()
{
    FRollTimer.stop();
    if (FApplyHeightVariationToParent && parentWidget())
        SetHeightOf(parentWidget(), FParentTarget);
    SetHeightOf(this, FPanelTarget);
    if (std::exchange(FClickPending, false))
        emit OnHeaderClick(this);
}

void TRollPanel::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange) {
        QFont bold = font();
        bold.setBold(true);
        PanelHeader->setFont(bold);
        QFont glyph = PanelButton->font();
        glyph.setPointSizeF(font().pointSizeF());
        PanelButton->setFont(glyph);
    }
    QFrame::changeEvent(event);
}
