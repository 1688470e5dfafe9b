#include "UtilsUI/uElidedLabel.h"

#include <QPainter>
#include <QStyle>

QString TZMElidedLabel::ShownText() const
{
    return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
}

QSize TZMElidedLabel::minimumSizeHint() const
{
    // As narrow as an ellipsis: the layout, not the text, decides the width.
    const QSize full = QLabel::minimumSizeHint();
    return {fontMetrics().horizontalAdvance(QStringLiteral("…")), full.height()};
}

void TZMElidedLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    style()->drawItemText(&painter, contentsRect(), int(alignment()) | Qt::TextSingleLine, palette(), isEnabled(),
                          ShownText(), foregroundRole());
}
