#include "UtilsUI/uFormPlacement.h"

#include "Utils/uSettingsFiles.h"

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
