#pragma once
// A small notification window of our own: frameless, on top, never taking the
// focus unless asked to; it grows or fades in, stays DisplayDuration ms
// (0 = until closed), shrinks or fades out, and stays fully visible while the
// mouse rests on it. Alerts in a corner stack from that corner along its edge;
// an alert can also sit at a given place, or at a corner or the centre of a
// window. The user can drag it by its caption strip, click its message when
// that is offered, and close it with Alt+F4 or its close button.
#include <QColor>
#include <QIcon>
#include <QPointer>
#include <QToolButton>
#include <QWidget>

#include <functional>

class QAction;
class QLabel;
class QMenu;
class QTimer;

// Options, as bits.
enum TZMDesktopAlertOption : unsigned {
    daoCanClick = 1u << 0,
    daoCanMove = 1u << 1,
    daoCanMoveAnywhere = 1u << 2,
    daoCanClose = 1u << 3,
};
constexpr unsigned daoAll = daoCanClick | daoCanMove | daoCanMoveAnywhere | daoCanClose;

enum TDesktopAlertPosition {
    dapTopLeft, dapTopRight, dapBottomLeft, dapBottomRight, dapCustom,
    dapDesktopCenter, dapMainFormCenter, dapOwnerFormCenter, dapActiveFormCenter,
    dapMainFormTopLeft, dapMainFormTopRight, dapMainFormBottomLeft, dapMainFormBottomRight,
    dapOwnerFormTopLeft, dapOwnerFormTopRight, dapOwnerFormBottomLeft, dapOwnerFormBottomRight,
    dapActiveFormTopLeft, dapActiveFormTopRight, dapActiveFormBottomLeft, dapActiveFormBottomRight,
};

enum TZMAlertStyle { asFade, asCenterGrow };

enum TDesktopAlertButtonType {
    abtArrowLeft, abtArrowRight, abtClose, abtMaximize, abtMinimize, abtDropDown, abtDropDownChevron, abtRestore, abtImage,
};

// A small button of the alert, 21 x 21: the window-button glyph of its type,
// or, for abtImage, the picture ImageIndex of Images centred (nothing
// without a valid one).
class TZMDesktopAlertButton : public QToolButton
{
    Q_OBJECT
public:
    TZMDesktopAlertButton(TDesktopAlertButtonType toolType, QWidget *parent);
    TDesktopAlertButtonType ToolType() const { return FToolType; }
    void SetImages(const QList<QIcon> &images, int imageIndex);
    int ImageIndex() const { return FImageIndex; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TDesktopAlertButtonType FToolType;
    QList<QIcon> FImages;
    int FImageIndex = -1;
};

// One user button of an alert, shown along its bottom edge.
struct TZMDesktopAlertButtonItem
{
    int ImageIndex = -1;
    std::function<void()> OnClick;
    int Tag = 0;
};

struct TZMDesktopAlertColors
{
    QColor Frame{0, 48, 148};
    QColor WindowFrom{206, 231, 255};
    QColor WindowTo{123, 166, 231};
    QColor CaptionFrom{82, 134, 214};
    QColor CaptionTo{16, 65, 148};
    QColor Text; // invalid: the palette's
};

struct TZMDesktopAlertLocation
{
    TDesktopAlertPosition Position = dapBottomRight;
    bool AlwaysResetPosition = true; // a dragged alert stays in its corner's stack
    int Top = 0, Left = 0;           // for dapCustom
    int Width = 0, Height = 0;       // 0: the default size
};

class TZMDesktopAlert : public QWidget
{
    Q_OBJECT
public:
    // The owner is the window the "owner form" positions refer to.
    explicit TZMDesktopAlert(QWidget *owner = nullptr);
    ~TZMDesktopAlert() override;

    void SetHeader(const QString &text);
    void SetMessage(const QString &text);
    void SetIcon(const QIcon &icon);
    void SetDisplayDuration(int ms) { FDisplayMs = ms; }
    // The fade or growth: so many steps, one every so many milliseconds
    // (25 ms x 10 in, 50 ms x 10 out); never fewer than one step.
    void SetStartInterval(int ms) { FStartInterval = qMax(0, ms); }
    void SetStartSteps(int steps) { FStartSteps = qMax(1, steps); }
    void SetEndInterval(int ms) { FEndInterval = qMax(0, ms); }
    void SetEndSteps(int steps) { FEndSteps = qMax(1, steps); }
    int StartInterval() const { return FStartInterval; }
    int StartSteps() const { return FStartSteps; }
    int EndInterval() const { return FEndInterval; }
    int EndSteps() const { return FEndSteps; }
    // The user buttons, built along the bottom edge when shown, with the
    // pictures they take by index.
    QList<TZMDesktopAlertButtonItem> &Buttons() { return FButtonItems; }
    void SetImages(const QList<QIcon> &images) { FImages = images; }
    // A menu behind the drop-down button, which shows only with one.
    void SetDropDownMenu(QMenu *menu);
    // Runs instead of closing when the close button is clicked.
    std::function<void()> OnCloseButtonClick;
    // The mouse came onto the alert, or left it.
    std::function<void()> OnMouseEnter;
    std::function<void()> OnMouseLeave;
    void SetOptions(unsigned options) { FOptions = options & daoCanMove ? options : options & ~daoCanMoveAnywhere; }
    unsigned Options() const { return FOptions; }
    void SetStyle(TZMAlertStyle style) { FStyle = style; }
    TZMAlertStyle Style() const { return FStyle; }
    void SetColors(const TZMDesktopAlertColors &colors);
    const TZMDesktopAlertColors &Colors() const { return FColors; }
    TZMDesktopAlertLocation &Location() { return FLocation; }
    // The window the "main form" positions refer to (default: the owner's window).
    void SetMainForm(QWidget *form) { FMainForm = form; }
    // Takes the keyboard focus when shown (by default it leaves it where it is).
    void SetAutoFocus(bool on) { FAutoFocus = on; }
    // Shows the alert; it deletes itself once closed.
    void Execute();
    // Closes at once, or through the end animation.
    void Close(bool immediate);

    QString Header() const;
    QString Message() const;
    QLabel *MessageLabel() const { return FMessage; }
    TZMDesktopAlertButton *CloseButton() const { return FCloseButton; }
    TZMDesktopAlertButton *DropDownButton() const { return FDropDownButton; }
    QList<TZMDesktopAlertButton *> UserButtons() const { return FUserButtons; }
    // The strip at the top that the user drags the alert by.
    QRect CaptionStrip() const;
    // The visible part while growing or shrinking (the whole window otherwise).
    QRect VisibleRect() const;
    // The alerts of the corner stack on screen, in stacking order.
    static QList<TZMDesktopAlert *> Stack();

signals:
    void MessageClicked();
    void UserMoved();
    void Closed();

protected:
    void enterEvent(QEnterEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QRect PlacedGeometry() const;
    void StartAnimation(bool ending);
    void AnimationStep();
    void ShowFrame(double progress); // 0 = hidden, 1 = whole
    void RebuildUserButtons();
    void PlaceUserButtons();
    // Runs a handler the user started with no end animation in its way, then
    // lets the alert go unless the mouse rests on it.
    void RunUserClick(const std::function<void()> &handler);
    void AbortAnimation();
    void StartEnd();
    bool CanDragAt(const QPoint &pos) const;
    static void Arrange();

    QLabel *FIcon = nullptr;
    QLabel *FHeader = nullptr;
    QLabel *FMessage = nullptr;
    TZMDesktopAlertButton *FCloseButton = nullptr;
    TZMDesktopAlertButton *FDropDownButton = nullptr;
    QList<TZMDesktopAlertButton *> FUserButtons;
    QList<TZMDesktopAlertButtonItem> FButtonItems;
    QList<QIcon> FImages;
    QPointer<QMenu> FDropDownMenu;
    QAction *FCloseAction = nullptr;
    QTimer *FDisplayTimer = nullptr;
    QTimer *FStepTimer = nullptr;
    int FCurrentStep = 0;
    int FStartInterval = 25, FStartSteps = 10, FEndInterval = 50, FEndSteps = 10;
    QPointer<QWidget> FOwner;
    QPointer<QWidget> FMainForm;
    TZMDesktopAlertColors FColors;
    TZMDesktopAlertLocation FLocation;
    TZMAlertStyle FStyle = asFade;
    unsigned FOptions = daoAll;
    int FDisplayMs = 5000;
    double FVisible = 1.0;
    bool FEnding = false;
    bool FAutoFocus = false;
    bool FInStack = false;
    QPoint FDragOffset;
    bool FDragging = false;
};
