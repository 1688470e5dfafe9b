#pragma once
// Calls back each time the watched object gets an event of the type (its
// own handling goes on as before).
#include <QEvent>
#include <QObject>

#include <functional>
#include <utility>

namespace ZMTest {

class TEventWatch : public QObject
{
public:
    TEventWatch(QObject *watched, QEvent::Type type, std::function<void()> then) : FType(type), FThen(std::move(then))
    {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == FType)
            FThen();
        return false;
    }

private:
    QEvent::Type FType;
    std::function<void()> FThen;
};

} // namespace ZMTest
