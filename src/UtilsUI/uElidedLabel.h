#pragma once
// A one-line label that never widens its window: it asks for no width of its
// own, and a text longer than the room the layout gives it is cut at its end
// with an ellipsis when painted; text() keeps the whole text.
#include <QLabel>

class TZMElidedLabel : public QLabel
{
public:
    using QLabel::QLabel;
    // The text as painted at the label's present width.
    QString ShownText() const;
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }
    QSize sizeHint() const override { return {0, QLabel::sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent *event) override;
};
