/*
 * Measures, paints and places a pop-up hint, and puts it in place of the usual tooltips.
 * CalcHintRect comes first: it stores the text and sets HeaderHeight, which painting and the
 * picture's position rely on, and ActivateHint then shows the window at the rectangle. For
 * ordinary controls an event filter on the application catches tooltip events, asks HintAt for the
 * text and runs the same steps on one window of its own. A timer or the user's next action takes
 * that window down.
 */
#include "UtilsUI/uZMHintWindow.h"

#include "UtilsUI/uDarkStyle.h"
#include "UtilsUI/uZMStyle.h"

#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPaintEvent>
#include <QScreen>
#include <QTabBar>
#include <QTimer>

namespace {
// Measuring and painting share these flags; were they to differ, the text would not fit the size
// worked out for it.
constexpr int TextFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextExpandTabs;
constexpr int BodyPadding = 2; // space above and below the body text

QFont MainWindowFont()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->inherits("QMainWindow"))
            return w->font();
    }
    return QApplication::font();
}
} // namespace

TZMHintWindow::TZMHintWindow(QObject *caller)
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint)
    , FCaller(caller)
{
    setObjectName(QStringLiteral("ZMHintWindow"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFont(MainWindowFont());
}

TZMHintWindow::~TZMHintWindow() = default;

// Asks isHidden, not isVisible: a child counts as invisible while its window is not shown, and
// CalcHintRect must count the picture before that.
bool TZMHintWindow::PictureVisible() const { return ABitmap && !ABitmap->isHidden(); }

QRect TZMHintWindow::CalcHintRect(int maxWidth, const QString &hint, const QVariant &)
{
    HeaderHeight = 0;
    WideCaption = hint;
    const QFontMetrics fm(font());
    const QRect text = fm.boundingRect(QRect(0, 0, maxWidth, maxWidth), TextFlags, hint);
    // Text of 200 by 30 with maxWidth 500 gives 206 + 20 = 226 by 30 + 2 + 4 = 36. A 96 by 96
    // picture makes that 327 by 106, and a header 15 high sets HeaderHeight to 21 and the height
    // to 127. maxWidth limits the text part only; picture and header can take the window past it.
    int width = qMin(text.width() + 6, maxWidth) + 20;
    int height = text.height() + 2 + 2 * BodyPadding;
    if (PictureVisible()) {
        width += ABitmap->width() + 5;
        height = qMax(height, ABitmap->height() + 10);
    }
    if (!Header.isEmpty()) {
        QFont bold = font();
        bold.setBold(true);
        const QRect header = QFontMetrics(bold).boundingRect(QRect(0, 0, maxWidth, maxWidth), TextFlags, Header);
        width = qMax(width, header.width() + 20);
        HeaderHeight = header.height() + 6;
        height += HeaderHeight;
    }
    return QRect(0, 0, width, height);
}

void TZMHintWindow::ActivateHint(const QRect &rect, const QString &hint)
{
    WideCaption = hint;
    setGeometry(rect);
    show();
    // A window already up at the same rectangle is not repainted by the calls above, so a changed
    // text needs this one.
    update();
}

void TZMHintWindow::ActivateHintData(const QRect &rect, const QString &hint, const QVariant &)
{
    ActivateHint(rect, hint);
}

void TZMHintWindow::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    const QRect clip = rect();
    p.fillRect(event->rect(), GetSkinColor(skFocusedBackground));
    const QColor ink = GetSkinColor(skFocusedText);
    p.setPen(ink);
    if (!Header.isEmpty()) {
        QFont bold = font();
        bold.setBold(true);
        p.setFont(bold);
        p.drawLine(0, HeaderHeight, clip.right() - 5, HeaderHeight);
        p.drawText(QRect(5, 1, clip.width() - 10, HeaderHeight - 1), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, Header);
        p.setFont(font());
    }
    QRect body = clip;
    // A picture 96 wide covers x 5 to 100; with the margin added below, the text starts at 96 + 5
    // + 5 = 106.
    if (PictureVisible())
        body.setLeft(body.left() + ABitmap->width() + 5);
    if (!Header.isEmpty())
        body.setTop(body.top() + HeaderHeight);
    body.adjust(5, BodyPadding, -5, 0);
    p.drawText(body, TextFlags | int(layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : 0), WideCaption);
    // A thin frame, as hint windows have.
    p.setPen(palette().color(QPalette::Mid));
    // A one-pixel outline reaches one past the rectangle's width and height, so without the -1 the
    // right and bottom edges would fall outside.
    p.drawRect(clip.adjusted(0, 0, -1, -1));
}

void TZMHintWindow::UpdateBitmap(const QImage &thumb)
{
    if (!thumb.isNull()) {
        if (!ABitmap) {
            ABitmap = new QLabel(this);
            ABitmap->setObjectName(QStringLiteral("ABitmap"));
            ABitmap->hide();
        }
        // Transparent parts of the thumbnail show the hint background.
        ABitmap->setAttribute(Qt::WA_TranslucentBackground);
        ABitmap->setPixmap(QPixmap::fromImage(thumb));
        ABitmap->setGeometry(5, HeaderHeight + 5, thumb.width(), thumb.height());
        ABitmap->show();
    } else if (ABitmap) {
        ABitmap->hide();
    }
    const QPoint topLeft = pos();
    // Done once the picture is shown or hidden, since its size counts. HeaderHeight may change
    // here, so the picture is moved again afterwards.
    const QRect needed = CalcHintRect(500, WideCaption);
    if (ABitmap && PictureVisible())
        ABitmap->move(5, HeaderHeight + 5);
    ActivateHint(QRect(topLeft, needed.size()), WideCaption);
}

void TZMHintWindow::Hide()
{
    // The picture is hidden by itself as well, or PictureVisible would still count it for the next
    // hint.
    if (ABitmap)
        ABitmap->hide();
    hide();
    Tag = -1;
}

namespace {

// An action's tooltip that is only its own caption (what QAction gives when
// none was set) says nothing a menu entry does not show already.
bool IsCaptionOnly(const QAction *action)
{
    QString caption = action->text();
    caption.remove(u'&');
    if (caption.endsWith(QStringLiteral("...")))
        caption.chop(3);
    else if (caption.endsWith(QChar(0x2026)))
        caption.chop(1);
    // "Save &As..." has become "Save As" here, the same text QAction derives as its default
    // tooltip.
    return action->toolTip() == caption.trimmed();
}

// The hint a control keeps for the part under the pointer (a tab, a menu
// entry), or its own when it keeps none per part.
QString HintAt(const QWidget *widget, const QPoint &pos)
{
    if (const auto *tabs = qobject_cast<const QTabBar *>(widget)) {
        if (const int tab = tabs->tabAt(pos); tab >= 0 && !tabs->tabToolTip(tab).isEmpty())
            return tabs->tabToolTip(tab);
    } else if (const auto *menu = qobject_cast<const QMenu *>(widget)) {
        // A menu shows its entries' hints only when asked to, never its own.
        const QAction *action = menu->toolTipsVisible() ? menu->actionAt(pos) : nullptr;
        return action && !IsCaptionOnly(action) ? action->toolTip() : QString();
    }
    return widget->toolTip();
}

// Shows every control's tooltip in the program's hint window.
class TZMHintFilter : public QObject
{
public:
    explicit TZMHintFilter(QObject *parent)
        : QObject(parent)
    {
        FHideTimer.setSingleShot(true);
        connect(&FHideTimer, &QTimer::timeout, this, &TZMHintFilter::HideNow);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::ToolTip: {
            auto *widget = qobject_cast<QWidget *>(watched);
            const auto *help = static_cast<QHelpEvent *>(event);
            const QString hint = widget ? HintAt(widget, help->pos()) : QString();
            if (hint.isEmpty()) {
                // The pointer went on to a part without a hint (another tab,
                // another entry): the last part's hint no longer applies.
                HideNow();
                // Qt now offers the event to the parent widget, which comes through this filter
                // again, so the parent's hint can show instead.
                return false;
            }
            ShowFor(widget, hint, help->globalPos());
            return true;
        }
        case QEvent::Leave:
        case QEvent::MouseButtonPress:
        case QEvent::KeyPress:
        case QEvent::Wheel:
        case QEvent::WindowDeactivate:
            // Events of the hint window itself must not close it.
            if (FHint && FHint->isVisible() && watched != FHint)
                FHint->Hide();
            return false;
        default:
            return false;
        }
    }

private:
    void ShowFor(const QWidget *widget, const QString &hint, const QPoint &globalPos)
    {
        if (!FHint)
            FHint = new TZMHintWindow(qApp);
        FHint->Header.clear();
        FHint->UpdateBitmap(QImage());
        QRect r = FHint->CalcHintRect(500, hint);
        r.moveTopLeft(globalPos + QPoint(2, 20));
        if (const QScreen *screen = widget->screen()) {
            const QRect area = screen->availableGeometry();
            // On a 1920 by 1080 screen with the pointer at (1850, 1060), a hint of 226 by 36 would
            // end at x 2077 and is moved left to end at 1919.
            if (r.right() > area.right())
                r.moveRight(area.right());
            // A hint that is too low goes above the pointer, in that example ending at y 1056;
            // pushed up only to the screen's edge, it would lie under the pointer.
            if (r.bottom() > area.bottom())
                r.moveBottom(globalPos.y() - 4);
        }
        FHint->ActivateHint(r, hint);
        // Starting a running timer restarts it, so each hint gets its full time.
        FHideTimer.start(HintHideDelay());
    }

    void HideNow()
    {
        if (FHint && FHint->isVisible())
            FHint->Hide();
    }

    QPointer<TZMHintWindow> FHint;
    QTimer FHideTimer;
};

} // namespace

void InstallZMHintWindow()
{
    static TZMHintFilter *filter = nullptr;
    // Later calls do nothing, so one filter and one window serve the process.
    if (!filter) {
        filter = new TZMHintFilter(qApp);
        qApp->installEventFilter(filter);
    }
}
