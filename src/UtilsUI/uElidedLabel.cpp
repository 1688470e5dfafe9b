/*
 * Works out the shortened text anew at each call from the contents width, so painting and callers
 * of ShownText() get the same string.
 */
#include "UtilsUI/uElidedLabel.h"

#include <QPainter>
#include <QStyle>

QString TZMElidedLabel::ShownText() const
{
    return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
}

void TZMElidedLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    style()->drawItemText(&painter, contentsRect(), int(alignment()) | Qt::TextSingleLine, palette(), isEnabled(),
                          ShownText(), foregroundRole());
}
