#pragma once
// Work a window wants done soon, but not before the user sees it: run once
// the widget has been painted for the first time (from the event loop, after
// that paint), or at once when it was painted already.
#include <functional>

class QWidget;

void ZMAfterFirstPaint(QWidget *widget, std::function<void()> work);

// Reads the pictures of the icons a window's buttons draw in its first paint
// (theme files found and decoded, SVG drawn, disabled forms made), so that
// the first paint only copies them. Call it once show() has returned, before
// the event loop runs again: the buttons are laid out, those the window shows
// are visible, and nothing is painted yet. The work is the same; the window
// on the screen no longer waits for it in the middle of its first paint.
void ZMReadButtonIconsBeforeFirstPaint(QWidget *window);
