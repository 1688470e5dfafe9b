#include "UtilsUI/uFormPlacement.h"

#include "Utils/uSettingsFiles.h"

#include <QScreen>
#include <QWidget>

void SaveFormPlacement(const QString &section, QWidget *window, TZMIniFile *ini, int screenDpi)
{
    if (!window || !window->testAttribute(Qt::WA_WState_Created))
        return;
    const QRect normal = window->normalGeometry();
    TFormPlacement placement;
    placement.Maximized = window->isMaximized();
    placement.Top = normal.top();
    placement.Left = normal.left();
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
