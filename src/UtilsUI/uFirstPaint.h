#pragma once
// Work a window wants done soon, but not before the user sees it: run once
// the widget has been painted for the first time (from the event loop, after
// that paint), or at once when it was painted already.
#include <functional>

class QWidget;

void ZMAfterFirstPaint(QWidget *widget, std::function<void()> work);
