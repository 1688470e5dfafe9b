#include "UtilsUI/uFormPlacement.h"

#include "Utils/uSettingsFiles.h"

#include <QScreen>
#include <QWidget>
#include <QWindow>

void PlaceWindow(QWidget *window, QPoint frameCorner, QSize clientSize, bool maximized)
{
    if (!window)
        return;
    // A size below what the content needs would grow when shown, and that
    // late growth moves the window by its client area again: grow it now.
    window->resize(clientSize.expandedTo(window->minimumSizeHint()).expandedTo(window->minimumSize()));
    // A top-level window's move() places its frame; setGeometry() would place
    // the client area.
    window->move(frameCorner);
    if (maximized)
        window->setWindowState(window->windowState() | Qt::WindowMaximized);
}

QPoint NormalFrameCorner(const QWidget *window)
{
    const QRect normal = window->normalGeometry().isValid() ? window->normalGeometry() : window->geometry();
    // The frame's margins as the window manager drew them around the client
    // (the window's own, which follow the manager at once, where the widget's
    // frame geometry may lag until the widget is next moved).
    const QWindow *handle = window->windowHandle();
    const QMargins margins = handle ? handle->frameMargins() : QMargins();
    return normal.topLeft() - QPoint(margins.left(), margins.top());
}

void SaveFormPlacement(const QString &section, QWidget *window, TZMIniFile *ini, int screenDpi)
{
    if (!window || !window->testAttribute(Qt::WA_WState_Created))
        return;
    const QRect normal = window->normalGeometry().isValid() ? window->normalGeometry() : window->geometry();
    const QPoint corner = NormalFrameCorner(window);
    TFormPlacement placement;
    placement.Maximized = window->isMaximized();
    placement.Top = corner.y();
    placement.Left = corner.x();
    placement.Width = normal.width();
    placement.Height = normal.height();
    WriteFormPlacement(section, placement, ini, screenDpi > 0 ? screenDpi : window->logicalDpiY());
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
