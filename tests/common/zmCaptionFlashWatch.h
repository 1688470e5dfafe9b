#pragma once
// Counts the caption flashes a window shows itself: each time the strip named
// CaptionFlashName() comes up over it, with where it lay and its colour.
#include "UtilsUI/uWindowServices.h"

#include <QChildEvent>
#include <QColor>
#include <QEvent>
#include <QObject>
#include <QPalette>
#include <QRect>
#include <QWidget>

namespace ZMTest {

class TCaptionFlashWatch : public QObject
{
public:
    explicit TCaptionFlashWatch(QWidget *window) : FWindow(window) { window->installEventFilter(this); }

    int Shown = 0;
    QRect Place;
    QColor Colour;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The strip is named once it is built: every new child is watched.
        if (watched == FWindow && event->type() == QEvent::ChildAdded)
            static_cast<QChildEvent *>(event)->child()->installEventFilter(this);
        else if (event->type() == QEvent::Show && watched->objectName() == CaptionFlashName()) {
            const auto *strip = static_cast<QWidget *>(watched);
            ++Shown;
            Place = strip->geometry();
            Colour = strip->palette().color(QPalette::Window);
        }
        return false;
    }

private:
    QWidget *FWindow;
};

} // namespace ZMTest
