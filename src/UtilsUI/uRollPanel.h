#pragma once
// A collapsible panel: a bold header bar on top; a click on the bar or on its
// glyph button rolls the panel up to the bar or unrolls it to its remembered
// height, in visible steps driven by a timer, and can make its parent grow or
// shrink by the same amount.
#include <QColor>
#include <QFrame>
#include <QIcon>
#include <QList>
#include <QPointer>
#include <QTimer>

class QToolButton;

enum TRollpanelState { rsExpanded, rsCollapsed };

// The header bar: knows whether the mouse is over it and underlines its
// caption then.
class TMLPanel : public QFrame
{
    Q_OBJECT
public:
    explicit TMLPanel(QWidget *parent = nullptr);
    bool MouseIsHovering = false;
    QString Caption;
    QColor HeaderColor;
    QColor TextColor; // invalid: the skin's text colour

    // The hover look follows where the pointer is now: a bar moved under a
    // still pointer, or away from it, gets no enter or leave.
    void FollowPointer();

signals:
    void OnMouseHitStatusChanged(QObject *sender);
    void Clicked();

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void SetHovering(bool hovering);
};

class TRollPanel : public QFrame
{
    Q_OBJECT
public:
    explicit TRollPanel(QWidget *parent = nullptr);

    TRollpanelState RollState() const { return FRollState; }
    void SetRollState(TRollpanelState state);
    int ExpandedHeigth() const { return FExpandedHeigth; }
    void SetExpandedHeigth(int height) { FExpandedHeigth = height; }
    QString HeaderCaption() const { return FHeaderCaption; }
    void SetHeaderCaption(const QString &caption);
    int HeaderHeight() const;
    void SetHeaderHeight(int height);
    QColor HeaderColor() const { return FHeaderColor; }
    void SetHeaderColor(const QColor &color);
    QColor HeaderTextColor() const { return FHeaderTextColor; }
    void SetHeaderTextColor(const QColor &color) { FHeaderTextColor = color; HeaderHovered(); }
    QColor HoverTextColor() const { return FHoverTextColor; }
    void SetHoverTextColor(const QColor &color) { FHoverTextColor = color; }
    bool ApplyHeightVariationToParent() const { return FApplyHeightVariationToParent; }
    void SetApplyHeightVariationToParent(bool apply) { FApplyHeightVariationToParent = apply; }
    void SetImageList(const QList<QIcon> &images);
    int CollapsedImage() const { return FCollapsedImage; }
    void SetCollapsedImage(int index);
    int ExpandedImage() const { return FExpandedImage; }
    void SetExpandedImage(int index);
    bool IsRolling() const { return FRollTimer.isActive(); }

    bool RollAnimation = true;
    TMLPanel *PanelHeader;
    QToolButton *PanelButton;

signals:
    // Raised after each roll, once the heights have reached their targets.
    void OnHeaderClick(QObject *sender);

public slots:
    void HeaderClicked();

protected:
    void changeEvent(QEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void HeaderHovered();
    void UpdateButtonGlyph();
    void StartRoll();
    void RollStep();
    void FinishRoll();
    static void SetHeightOf(QWidget *widget, int height);
    void SetParentHeight(int height);

    QList<QIcon> FImageList;
    int FCollapsedImage = -1, FExpandedImage = -1;
    bool FApplyHeightVariationToParent = false;
    QColor FHeaderColor;
    TRollpanelState FRollState = rsExpanded;
    int FExpandedHeigth = 0;
    QString FHeaderCaption;
    QColor FHeaderTextColor, FHoverTextColor;
    QTimer FRollTimer;
    int FPanelTarget = 0, FParentTarget = 0;
    // What rolling up took from the parent and unrolling gives back; none
    // taken yet: the panel's own variation.
    int FParentTaken = -1;
    // The panel's height limits while unrolled: a panel its layout sized
    // freely is freed again once unrolled.
    int FMinHeight = 0, FMaxHeight = QWIDGETSIZE_MAX;
    bool FClickPending = false;
    bool FSwallowRelease = false;
    // The contents hidden while rolled up, shown again when unrolling (what
    // their owner had hidden stays hidden).
    QList<QPointer<QWidget>> FRolledAway;
    void HideContents();
    void ShowContents();
};
