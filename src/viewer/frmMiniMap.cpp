/*
 * Shows a small second view of the main editor's Scintilla document, with a rectangle over the
 * part the main view displays. Both views share one document, but styles belong to a view, so
 * RefreshStyling copies them across. The mouse never reaches the small view: a layer on top takes
 * it, and the event filter turns presses, moves and the wheel into scrolling of the main view.
 * These paths end in UpdateRectangle, which reads the main view's position back and places the
 * rectangle, scrolling the small view when needed.
 */
#include "viewer/frmMiniMap.h"

#include <Qsci/qsciscintillabase.h>

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>

namespace {

using Sci = QsciScintillaBase;

// The rectangle over the visible lines: half-transparent, red edged.
class TZMVisibleArea : public QWidget
{
public:
    explicit TZMVisibleArea(QWidget *parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0, 0, 0, 127));
        painter.setPen(QPen(QColor(255, 0, 0, 127), 2));
        // The pen is 2 wide and centred on its line, so the inset of 1 keeps the whole edge inside
        // the widget.
        painter.drawRect(rect().adjusted(1, 1, -1, -1));
    }
};

// The layer over everything that takes the mouse: almost invisible.
class TZMMouseCatcher : public QWidget
{
public:
    explicit TZMMouseCatcher(QWidget *parent) : QWidget(parent) { setCursor(Qt::PointingHandCursor); }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), QColor(0, 0, 0, 10)); }
};

// Picks the overload with numeric arguments; calls that pass a text buffer go to SendScintilla
// directly.
long Send(QsciScintillaBase *view, unsigned int message, unsigned long w = 0, long l = 0)
{
    return view->SendScintilla(message, w, l);
}

// At least 1, because callers divide by it.
int TextHeight(QsciScintillaBase *view) { return qMax(1, int(Send(view, Sci::SCI_TEXTHEIGHT, 0))); }

} // namespace

TZMSciMinimap::TZMSciMinimap(QWidget *parent, QsciScintillaBase *mainView) : QWidget(parent), FMainView(mainView)
{
    FMinimap = new QsciScintillaBase(this);
    FMinimap->setFrameShape(QFrame::NoFrame);
    FMinimap->setFocusPolicy(Qt::NoFocus);
    FVisibleRect = new TZMVisibleArea(this);
    FVisibleRect->setGeometry(0, 0, width(), 20);
    // Created last, so it lies above both the small view and the rectangle.
    FInvisibleRect = new TZMMouseCatcher(this);
    FInvisibleRect->installEventFilter(this);
    // Zooming the small view (the keyboard's zoom keys) snaps back.
    connect(FMinimap, &QsciScintillaBase::SCN_ZOOM, this, [this] {
        // Setting the zoom raises this signal again; the second time the values agree, which ends
        // the loop.
        if (Send(FMinimap, Sci::SCI_GETZOOM) != MinimapZoom)
            Send(FMinimap, Sci::SCI_SETZOOM, static_cast<unsigned long>(MinimapZoom));
        UpdateRectangle();
    });
    if (FMainView)
        InitMinimap();
}

// Scintilla counts a document's users: pointer 0 gives the small view an empty document of its own
// and releases its hold on the shared one.
TZMSciMinimap::~TZMSciMinimap()
{
    // Let go of the shared document before the small view goes.
    Send(FMinimap, Sci::SCI_SETDOCPOINTER, 0, 0);
}

void TZMSciMinimap::InitMinimap()
{
    // Sharing the document means that edits appear in both views without any copying of text.
    const long document = Send(FMainView, Sci::SCI_GETDOCPOINTER);
    Send(FMinimap, Sci::SCI_SETDOCPOINTER, 0, document);
    Send(FMinimap, Sci::SCI_SETZOOM, static_cast<unsigned long>(MinimapZoom));
    Send(FMinimap, Sci::SCI_SETVSCROLLBAR, 0);
    Send(FMinimap, Sci::SCI_SETHSCROLLBAR, 0);
    Send(FMinimap, Sci::SCI_SETREADONLY, 1);
    for (unsigned long margin = 0; margin <= 3; ++margin)
        Send(FMinimap, Sci::SCI_SETMARGINWIDTHN, margin, 0);
    Send(FMinimap, Sci::SCI_SETCARETSTYLE, 0);
    Send(FMinimap, Sci::SCI_SETIDLESTYLING, 3);
    RefreshStyling();
    AdaptOnResize();
}

// The styles are copied, not linked, so this has to run again after the main view's styles change.
void TZMSciMinimap::RefreshStyling()
{
    if (!FMainView)
        return;
    // Style 32 (the default) first: clearing all copies it onto every style.
    auto copyStyle = [this](unsigned long style) {
        Send(FMinimap, Sci::SCI_STYLESETFORE, style, Send(FMainView, Sci::SCI_STYLEGETFORE, style));
        Send(FMinimap, Sci::SCI_STYLESETBACK, style, Send(FMainView, Sci::SCI_STYLEGETBACK, style));
        Send(FMinimap, Sci::SCI_STYLESETWEIGHT, style, Send(FMainView, Sci::SCI_STYLEGETWEIGHT, style));
        Send(FMinimap, Sci::SCI_STYLESETITALIC, style, Send(FMainView, Sci::SCI_STYLEGETITALIC, style));
        Send(FMinimap, Sci::SCI_STYLESETSIZE, style, Send(FMainView, Sci::SCI_STYLEGETSIZE, style));
        Send(FMinimap, Sci::SCI_STYLESETEOLFILLED, style, Send(FMainView, Sci::SCI_STYLEGETEOLFILLED, style));
        char font[128] = {};
        // Called without a buffer, this returns the length without the closing zero: 127
        // characters still fit, while a longer name is skipped and the style keeps the default
        // style's font.
        if (Send(FMainView, Sci::SCI_STYLEGETFONT, style, 0) < long(sizeof font)) {
            FMainView->SendScintilla(Sci::SCI_STYLEGETFONT, style, font);
            FMinimap->SendScintilla(Sci::SCI_STYLESETFONT, style, font);
        }
    };
    copyStyle(32);
    Send(FMinimap, Sci::SCI_STYLECLEARALL);
    for (unsigned long style = 0; style < 256; ++style)
        if (style != 32)
            copyStyle(style);
    Send(FMinimap, Sci::SCI_SETCARETLINEVISIBLE, Send(FMainView, Sci::SCI_GETCARETLINEVISIBLE));
    Send(FMinimap, Sci::SCI_SETCARETLINEBACK, Send(FMainView, Sci::SCI_GETCARETLINEBACK));
    Send(FMinimap, Sci::SCI_SETCARETFORE, Send(FMainView, Sci::SCI_GETCARETFORE));
    // An end of -1 means up to the end of the document.
    Send(FMinimap, Sci::SCI_COLOURISE, 0, -1);
    FMinimap->viewport()->update();
    // New fonts can change the line height, on which the rectangle's place and size depend.
    UpdateRectangle();
}

void TZMSciMinimap::AdaptOnResize()
{
    FMinimap->setGeometry(rect());
    FInvisibleRect->setGeometry(rect());
    FInvisibleRect->raise();
    UpdateRectangle();
}

void TZMSciMinimap::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    AdaptOnResize();
}

QRect TZMSciMinimap::VisibleAreaRect() const { return FVisibleRect->geometry(); }

void TZMSciMinimap::UpdateRectangle()
{
    if (!FMainView || !FMinimap || FUpdating)
        return;
    // A nested call returns at once while this is set. It must be cleared on every way out, or the
    // rectangle would stop following.
    FUpdating = true;
    // What the main view shows, in document lines (the last line shown is
    // never past the document's end).
    const long mainFirst = Send(FMainView, Sci::SCI_GETFIRSTVISIBLELINE);
    // Wrapping and folding make displayed lines differ from document lines, hence the conversion.
    const long a = Send(FMainView, Sci::SCI_DOCLINEFROMVISIBLE, mainFirst);
    const int hm = TextHeight(FMainView);
    const long mainLines = Send(FMainView, Sci::SCI_GETLINECOUNT);
    const long e = qMin(Send(FMainView, Sci::SCI_DOCLINEFROMVISIBLE, mainFirst + FMainView->viewport()->height() / hm - 1),
                        mainLines - 1);
    // Where that lies in the small view, scrolling it so that it shows.
    const long n = Send(FMinimap, Sci::SCI_GETLINECOUNT);
    const int g = TextHeight(FMinimap);
    const int H = FMinimap->height();
    int r = e >= a ? int(qMin<long>((e - a + 1) * g, H)) : g;
    r = qMin(r, H);
    const long capacity = qMax(1, H / g);
    // The first line of the small view's last page: 1000 lines and room for 100 give 900.
    const long last = qMax(n - capacity, 0L);
    long f = Send(FMinimap, Sci::SCI_GETFIRSTVISIBLELINE);
    long top = g * (a - f);
    if (top < 0) {
        // Rounds up to whole lines: with a = 100, f = 130 and g = 4, top is -120, and 123 / 4 = 30
        // lines back gives f = 100.
        f = qMax(f - (g - top - 1) / g, 0L);
        Send(FMinimap, Sci::SCI_SETFIRSTVISIBLELINE, f);
        // Read back, since Scintilla may stop short of the line asked for, and top must match the
        // real position.
        f = Send(FMinimap, Sci::SCI_GETFIRSTVISIBLELINE);
        top = g * (a - f);
    } else if (top + r > H) {
        // Scrolls just far enough: with a = 300, f = 130, r = 120 and H = 400, top is 680, so f
        // moves by 403 / 4 = 100 to 230 and the rectangle ends at the bottom edge.
        const long wanted = qMin(f + (g + r + top - H - 1) / g, last);
        Send(FMinimap, Sci::SCI_SETFIRSTVISIBLELINE, wanted);
        f = Send(FMinimap, Sci::SCI_GETFIRSTVISIBLELINE);
        top = g * (a - f);
        // The small view cannot scroll further here, so the rectangle is held at the bottom.
        if (f >= last && top + r > H)
            top = H - r;
    }
    top = qMax(top, 0L);
    const int y = int(top + r > H ? H - r : top);
    FVisibleRect->setGeometry(FMinimap->x(), FMinimap->y() + y, FMinimap->width(), r);
    FInvisibleRect->raise();
    FUpdating = false;
}

// Here y counts small-view pixels from the start of the document, not from the panel's top.
void TZMSciMinimap::ScrollMainViewTo(int y)
{
    y = qMax(y, 0);
    const long line = y / TextHeight(FMinimap);
    const long docLine = Send(FMinimap, Sci::SCI_DOCLINEFROMVISIBLE,
                              line + Send(FMinimap, Sci::SCI_VISIBLEFROMDOCLINE, 0));
    const long smallLines = qMax(1L, Send(FMinimap, Sci::SCI_GETLINECOUNT));
    const long mainLines = Send(FMainView, Sci::SCI_GETLINECOUNT);
    // Multiplied as a double to keep the fraction. With one shared document the counts agree, so
    // the line comes out unchanged.
    Send(FMainView, Sci::SCI_SETFIRSTVISIBLELINE, qRound64(double(mainLines) * docLine / smallLines));
    UpdateRectangle();
}

void TZMSciMinimap::MousePress(const QPoint &pos)
{
    // The height of what is scrolled off above the panel; adding it turns a panel position into a
    // document one.
    const int s = TextHeight(FMinimap) * int(Send(FMinimap, Sci::SCI_GETFIRSTVISIBLELINE));
    const QRect area = FVisibleRect->geometry();
    if (area.contains(pos)) {
        FDragging = true;
        // Two offsets for the two ways MouseMove drags: this one leads to a document position,
        // FGrabY to a place inside the panel.
        FDragOffsetY = pos.y() - s - area.top();
        FGrabY = pos.y() - area.top();
        return;
    }
    // Elsewhere: the rectangle centres on the point.
    const int top = pos.y() + s - area.height() / 2;
    FVisibleRect->move(area.left(), top);
    ScrollMainViewTo(top);
}

void TZMSciMinimap::MouseMove(const QPoint &pos)
{
    if (!FDragging)
        return;
    const int g = TextHeight(FMinimap);
    const int H = FMinimap->height();
    const long shown = Send(FMinimap, Sci::SCI_VISIBLEFROMDOCLINE, Send(FMinimap, Sci::SCI_GETLINECOUNT));
    const long capacity = qMax(1, H / g);
    if (shown <= capacity) {
        ScrollMainViewTo(pos.y() - FDragOffsetY);
        return;
    }
    // The map shows only part of a long document, and the rectangle cannot
    // be dragged past the panel: its place between the panel's top and
    // bottom stands for the main view's between the document's start and
    // its last page, and the map scrolls alike, so the rectangle stays under
    // the mouse.
    const int r = FVisibleRect->height();
    // With H = 400, r = 120 and a grab at 30, a mouse at 170 gives 140 / 280 = 0.5. The clamp
    // covers a mouse outside the panel, the qMax a rectangle as high as the panel.
    const double share = std::clamp(double(pos.y() - FGrabY) / qMax(1, H - r), 0.0, 1.0);
    const long mainShown = Send(FMainView, Sci::SCI_VISIBLEFROMDOCLINE, Send(FMainView, Sci::SCI_GETLINECOUNT));
    const long mainLast = qMax(0L, mainShown - Send(FMainView, Sci::SCI_LINESONSCREEN));
    // At 0.5, 1000 lines with room for 100 put the map at 450, and 30 on screen put the main view
    // at 485: the rectangle lands at 35 * 4 = 140, where the mouse holds it.
    Send(FMinimap, Sci::SCI_SETFIRSTVISIBLELINE, qRound64(share * (shown - capacity)));
    Send(FMainView, Sci::SCI_SETFIRSTVISIBLELINE, qRound64(share * mainLast));
    UpdateRectangle();
}

void TZMSciMinimap::Wheel(int lines)
{
    Send(FMainView, Sci::SCI_LINESCROLL, 0, lines);
    UpdateRectangle();
}

bool TZMSciMinimap::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != FInvisibleRect)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    // Qt sends a double click in place of the second press, so without this case a quick second
    // click would be lost.
    case QEvent::MouseButtonDblClick:
        if (auto *mouse = static_cast<QMouseEvent *>(event); mouse->button() == Qt::LeftButton)
            MousePress(mouse->position().toPoint());
        return true;
    case QEvent::MouseMove:
        MouseMove(static_cast<QMouseEvent *>(event)->position().toPoint());
        return true;
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
            MouseRelease();
        return true;
    case QEvent::Wheel: {
        const int delta = static_cast<QWheelEvent *>(event)->angleDelta().y();
        // Each event scrolls three lines whatever its size; a purely horizontal one scrolls
        // nothing but is still consumed.
        if (delta != 0)
            Wheel(delta > 0 ? -3 : 3);
        return true;
    }
    default:
        return QWidget::eventFilter(watched, event);
    }
}
