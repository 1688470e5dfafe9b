#include "UtilsUI/uFormPlacement.h"

#include "Utils/uSettingsFiles.h"

#include <QEvent>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <optional>

void SaveFormPlacement(const QString &section, QWidget *window, TZMIniFile *ini, int screenDpi)
{
    if (!window || !window->testAttribute(Qt::WA_WState_Created))
        return;
    const QRect normal = window->normalGeometry();
    const QPoint corner = NormalFramePosition(window);
    TFormPlacement placement;
    placement.Maximized = window->isMaximized();
    placement.Top = corner.y();
    placement.Left = corner.x();
    placement.Width = normal.width();
    placement.Height = normal.height();
    WriteFormPlacement(section, placement, ini, screenDpi > 0 ? screenDpi : window->logicalDpiY());
}

QPoint NormalFramePosition(const QWidget *window)
{
    const QRect normal = window->normalGeometry().isValid() ? window->normalGeometry() : window->geometry();
    // The frame's margins are those the window manager gives the window now.
    return normal.topLeft() - (window->geometry().topLeft() - window->frameGeometry().topLeft());
}

namespace {

// Once the window manager framed a window, moves it so that its frame stands
// at the corner: a window's place before it is shown is that of its client
// area, and the frame's margins are known only a moment after it shows, when
// the window manager put the frame around it. They are looked for a few
// times then (for three seconds at most); without a window manager (no frame
// ever) nothing moves.
class TFrameCornerKeeper : public QObject
{
public:
    TFrameCornerKeeper(QWidget *window, const QPoint &corner) : QObject(window), FWindow(window), FCorner(corner)
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == FWindow && event->type() == QEvent::Show) {
            FWindow->removeEventFilter(this);
            QTimer::singleShot(KLookStepMs, this, [this] { LookForTheFrame(); });
        }
        return false;
    }

private:
    static constexpr int KLookStepMs = 25;
    static constexpr int KLooks = 120;
    // The window's own geometry follows a move at once; the window manager's
    // answer (which may put the window back) comes a moment later.
    static constexpr int KSteadyLooks = 4;

    void LookForTheFrame()
    {
        const bool framed = FWindow->frameGeometry() != FWindow->geometry();
        const QPoint at = FWindow->frameGeometry().topLeft();
        FSteady = framed && at == FCorner ? FSteady + 1 : 0;
        // Done once the frame stays at the corner, or when the window went,
        // changed state or was moved elsewhere meanwhile (by the user).
        const bool done = !FWindow->isVisible() || FWindow->isMaximized() || FWindow->isFullScreen()
                          || FSteady >= KSteadyLooks || (framed && at != FCorner && FMovedFrom && at != *FMovedFrom);
        if (done || ++FLooks >= KLooks) {
            deleteLater();
            return;
        }
        // A shown window's move places its frame. A window manager still
        // busy placing the window may not take it: it is asked again.
        if (framed && at != FCorner) {
            FMovedFrom = at;
            FWindow->move(FCorner);
        }
        QTimer::singleShot(KLookStepMs, this, [this] { LookForTheFrame(); });
    }

    QWidget *FWindow;
    QPoint FCorner;
    int FLooks = 0;
    int FSteady = 0;
    std::optional<QPoint> FMovedFrom; // where the frame stood when it was moved
};

} // namespace

void PlaceWindow(QWidget *window, const QRect &placed)
{
    window->setGeometry(placed);
    if (!window->isVisible())
        new TFrameCornerKeeper(window, placed.topLeft());
    else
        window->move(placed.topLeft());
}

void CenterOnWindow(QWidget *window, const QWidget *origin)
{
    if (!window || !origin || origin == window)
        return;
    const QWidget *top = origin->window();
    QRect placed(QPoint(0, 0), window->size());
    placed.moveCenter(top->frameGeometry().center());
    if (const QScreen *screen = top->screen()) {
        const QRect area = screen->availableGeometry();
        placed.moveLeft(qBound(area.left(), placed.left(), qMax(area.left(), area.right() - placed.width())));
        placed.moveTop(qBound(area.top(), placed.top(), qMax(area.top(), area.bottom() - placed.height())));
    }
    window->move(placed.topLeft());
}
