/*
 * Rolls a panel up to its header bar and back, a step per timer tick. A click on the bar or its
 * button reaches HeaderClicked, which flips the state through SetRollState; StartRoll then works
 * out the target heights, RollStep moves towards them and FinishRoll sets them. FRollState names
 * the state being rolled to, so it changes before the heights do. The parent can follow, and
 * FParentTaken records what it really gave up, so that unrolling returns just that.
 */
#include "UtilsUI/uRollPanel.h"

#include "UtilsUI/uDarkStyle.h"

#include <QApplication>
#include <QCursor>
#include <QEnterEvent>
#include <QLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

TMLPanel::TMLPanel(QWidget *parent)
    : QFrame(parent)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
}

void TMLPanel::enterEvent(QEnterEvent *event)
{
    SetHovering(true);
    QFrame::enterEvent(event);
}

void TMLPanel::leaveEvent(QEvent *event)
{
    SetHovering(false);
    QFrame::leaveEvent(event);
}

// Repaints and signals only on a change, so FollowPointer may be called at each move of the panel.
void TMLPanel::SetHovering(bool hovering)
{
    if (hovering == MouseIsHovering)
        return;
    MouseIsHovering = hovering;
    update();
    emit OnMouseHitStatusChanged(this);
}

void TMLPanel::FollowPointer()
{
    // The glyph button lies on the bar: the pointer on it is over the bar.
    QWidget *under = isVisible() ? QApplication::widgetAt(QCursor::pos()) : nullptr;
    SetHovering(under && (under == this || isAncestorOf(under)));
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
    // HeaderColor shows only under a skin without a panel colour of its own, such as the built-in
    // default one.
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
    PanelHeader->installEventFilter(this);
    connect(PanelHeader, &TMLPanel::OnMouseHitStatusChanged, this, &TRollPanel::HeaderHovered);

    auto *bar = new QHBoxLayout(PanelHeader);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->addStretch(1);
    bar->addWidget(PanelButton);
    PanelButton->setObjectName(QStringLiteral("PanelButton"));
    PanelButton->setAutoRaise(true);
    PanelButton->setCursor(Qt::PointingHandCursor);
    PanelButton->setFocusPolicy(Qt::NoFocus);
    // pointSize() is -1 for a font sized in pixels; 9 points are taken then.
    QFont glyphFont = CaptionGlyphFont(font().pointSize() > 0 ? font().pointSize() : 9);
    glyphFont.setBold(true);
    PanelButton->setFont(glyphFont);
    PanelButton->setFixedWidth(ScaledPx(21));
    connect(PanelButton, &QToolButton::clicked, this, &TRollPanel::HeaderClicked);
    PanelButton->installEventFilter(this);

    FRollTimer.setInterval(15);
    connect(&FRollTimer, &QTimer::timeout, this, &TRollPanel::RollStep);
    UpdateButtonGlyph();
}

void TRollPanel::HeaderClicked()
{
    // Set before the state changes, since without animation FinishRoll runs inside that call and
    // raises OnHeaderClick there. A roll started by SetRollState alone leaves the flag unset and
    // raises nothing.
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
    // Checked against the present list, so the images have to be set before the index; an index
    // outside it becomes -1, which shows the text glyph.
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
    // Height and limits are remembered only from a panel at rest. Collapsing again halfway through
    // unrolling would otherwise store a partial height, and the fixed limits of the roll, as the
    // unrolled ones.
    if (FRollState == rsExpanded && !FRollTimer.isActive()) {
        FExpandedHeigth = height();
        FMinHeight = minimumHeight();
        FMaxHeight = maximumHeight();
    }
    FRollState = state;
    UpdateButtonGlyph();
    StartRoll();
}

void TRollPanel::SetHeightOf(QWidget *widget, int height)
{
    // A window stays resizable; another widget has its least and greatest height fixed, so that a
    // layout can't stretch it back.
    if (widget->isWindow())
        widget->resize(widget->width(), height);
    else
        widget->setFixedHeight(height);
}

void TRollPanel::SetParentHeight(int height)
{
    QWidget *parent = parentWidget();
    const int before = parent->height();
    // A window's least height follows the panel's new one before it is
    // resized: a window never gets smaller than its contents need.
    if (parent->isWindow() && parent->layout())
        parent->layout()->activate();
    SetHeightOf(parent, height);
    // Counts what the parent really changed by. Asked to go from 500 to 326 but held at 450 by its
    // contents, it has 50 taken; unrolling back to 500 brings the count to 0. The -1 for nothing
    // taken yet counts as 0.
    FParentTaken = std::max(FParentTaken, 0) + before - parent->height();
}

void TRollPanel::StartRoll()
{
    // With a 22 pixel bar, a panel of 200 in a parent of 500 rolls up to 26: rolled is 174 and the
    // parent's target 326. Unrolled after the parent gave all 174, the targets are 200 and 500.
    const int collapsed = HeaderHeight() + 4;
    const bool collapsing = FRollState == rsCollapsed;
    // A roll reversed halfway goes back by what was already rolled.
    const int rolled = collapsing ? height() - collapsed : FExpandedHeigth - height();
    FPanelTarget = collapsing ? collapsed : FExpandedHeigth;
    // Unrolling gives the parent back what rolling up took from it, which
    // is less than the panel's variation where the parent's contents left
    // it no smaller.
    const int parentHeight = parentWidget() ? parentWidget()->height() : 0;
    FParentTarget = collapsing ? parentHeight - rolled : parentHeight + (FParentTaken >= 0 ? FParentTaken : rolled);
    // Contents are shown before the panel grows, so that they appear as it unrolls; rolling up,
    // they are hidden only at the end.
    if (!collapsing)
        ShowContents();
    if (RollAnimation)
        FRollTimer.start();
    else
        FinishRoll();
}

void TRollPanel::RollStep()
{
    const int step = ScaledPx(99);
    const bool collapsing = FRollState == rsCollapsed;
    // A step is made only while a whole one fits; the rest is left to FinishRoll. With a step of
    // 99, a panel of 200 bound for 26 goes to 101, and as 101 is below 26 + 99, the next tick ends
    // the roll.
    const bool stepLeft = collapsing ? height() >= FPanelTarget + step : height() <= FPanelTarget - step;
    if (!stepLeft) {
        FinishRoll();
        return;
    }
    const bool withParent = FApplyHeightVariationToParent && parentWidget();
    const int parentNext = !withParent ? 0
                           : collapsing ? std::max(parentWidget()->height() - step, FParentTarget)
                                        : std::min(parentWidget()->height() + step, FParentTarget);
    // Rolling up, the panel gives the room up first; unrolling, the parent
    // makes it first.
    if (withParent && !collapsing)
        SetParentHeight(parentNext);
    SetHeightOf(this, height() + (collapsing ? -step : step));
    if (withParent && collapsing)
        SetParentHeight(parentNext);
}

void TRollPanel::FinishRoll()
{
    FRollTimer.stop();
    const bool withParent = FApplyHeightVariationToParent && parentWidget();
    const bool collapsing = FRollState == rsCollapsed;
    if (withParent && !collapsing)
        SetParentHeight(FParentTarget);
    SetHeightOf(this, FPanelTarget);
    if (withParent && collapsing)
        SetParentHeight(FParentTarget);
    if (collapsing)
        HideContents();
    // Unrolled, a panel its layout sized freely follows its parent again.
    if (!collapsing && FMinHeight != FMaxHeight) {
        // SetHeightOf has just fixed both limits, so the ones saved by SetRollState are put back.
        setMinimumHeight(FMinHeight);
        setMaximumHeight(FMaxHeight);
    }
    PanelHeader->FollowPointer();
    // The flag is cleared before the signal, so a roll started by a handler does not count as a
    // click.
    if (std::exchange(FClickPending, false))
        emit OnHeaderClick(this);
}

// Rolled up, the panel keeps a few pixels below its bar: they show the
// panel, not the top of what it holds (a group's caption would show there).
void TRollPanel::HideContents()
{
    for (QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        // Hidden children are left out of FRolledAway, so ShowContents won't reveal them; child
        // windows, such as dialogs, take no room in the panel.
        if (child == PanelHeader || child->isWindow() || child->isHidden())
            continue;
        child->hide();
        FRolledAway << child;
    }
}

void TRollPanel::ShowContents()
{
    // Emptied as it is read, so a roll reversed before its end, which has hidden nothing yet,
    // shows nothing. The pointers turn null for children deleted meanwhile.
    for (const QPointer<QWidget> &child : std::exchange(FRolledAway, {}))
        if (child)
            child->show();
}

void TRollPanel::moveEvent(QMoveEvent *event)
{
    // A neighbour's roll moves this panel's bar under a still pointer.
    PanelHeader->FollowPointer();
    QFrame::moveEvent(event);
}

bool TRollPanel::eventFilter(QObject *watched, QEvent *event)
{
    // One double click, one roll: its second press (the double click) and
    // the release after it do nothing, on the bar and on its glyph button.
    if (watched == PanelHeader || watched == PanelButton) {
        // A double click arrives as press, release, double click, release: the first pair rolls,
        // the second is eaten. A new press clears the flag, in case the release it waited for
        // never came.
        switch (event->type()) {
        case QEvent::MouseButtonPress: FSwallowRelease = false; break;
        case QEvent::MouseButtonDblClick: FSwallowRelease = true; return true;
        case QEvent::MouseButtonRelease:
            if (std::exchange(FSwallowRelease, false))
                return true;
            break;
        default: break;
        }
    }
    return QFrame::eventFilter(watched, event);
}

void TRollPanel::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange) {
        // The bar and the button have fonts of their own, so the panel's new font is handed on
        // here; the button takes only the size.
        QFont bold = font();
        bold.setBold(true);
        PanelHeader->setFont(bold);
        QFont glyph = PanelButton->font();
        glyph.setPointSizeF(font().pointSizeF());
        PanelButton->setFont(glyph);
    }
    QFrame::changeEvent(event);
}
