#pragma once
// A one-line label that never widens its window: a text longer than the
// room it is given is cut at its end with an ellipsis when painted; text()
// keeps the whole text.
#include <QLabel>

class TZMElidedLabel : public QLabel
{
public:
    using QLabel::QLabel;
    // The text as painted at the label's present width.
    QString ShownText() const;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};
