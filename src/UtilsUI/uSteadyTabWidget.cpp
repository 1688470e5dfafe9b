#include "UtilsUI/uSteadyTabWidget.h"

#include <QEvent>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionTabWidgetFrame>
#include <QTabBar>

TSteadyTabWidget::TSteadyTabWidget(QWidget *parent) : QTabWidget(parent) {}

bool TSteadyTabWidget::event(QEvent *event)
{
    if (event->type() == QEvent::LayoutRequest && LaidOut()) {
        updateGeometry(); // the parents still hear of the pages' new hints
        return true;
    }
    return QTabWidget::event(event);
}

// Whether the tab bar, the page stack and the corner widgets stand where the
// style puts them now. Only in document mode, where no frame around the
// pages depends on the selected tab's place, and only while shown (a hidden
// tab widget lays itself out when shown).
bool TSteadyTabWidget::LaidOut() const
{
    if (!documentMode() || !isVisible())
        return false;
    const auto *stack = findChild<QStackedWidget *>(QString(), Qt::FindDirectChildrenOnly);
    if (!stack)
        return false;
    QStyleOptionTabWidgetFrame option;
    initStyleOption(&option);
    const QStyle *look = style();
    if (tabBar()->geometry() != look->subElementRect(QStyle::SE_TabWidgetTabBar, &option, this)
        || stack->geometry() != look->subElementRect(QStyle::SE_TabWidgetTabContents, &option, this))
        return false;
    const struct
    {
        Qt::Corner Corner;
        QStyle::SubElement Element;
    } corners[] = {{Qt::TopLeftCorner, QStyle::SE_TabWidgetLeftCorner}, {Qt::TopRightCorner, QStyle::SE_TabWidgetRightCorner}};
    for (const auto &corner : corners)
        if (const QWidget *widget = cornerWidget(corner.Corner);
            widget && widget->geometry() != look->subElementRect(corner.Element, &option, this))
            return false;
    return true;
}
