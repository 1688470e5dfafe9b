#pragma once
// Tells a test what of a widget is painted: called at each of its paint
// events, before the widget paints, with the region the event repaints.
#include <QObject>
#include <QPaintEvent>
#include <QRegion>
#include <QWidget>

#include <functional>
#include <utility>

namespace ZMTest {

class TPaintSpy : public QObject
{
public:
    TPaintSpy(QWidget *widget, std::function<void(const QRegion &)> painting) : FPainting(std::move(painting))
    {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            FPainting(static_cast<QPaintEvent *>(event)->region());
        return false;
    }

private:
    std::function<void(const QRegion &)> FPainting;
};

} // namespace ZMTest
