#pragma once
// Work a window wants done soon, but not before the user sees it: run once
// the widget has been painted for the first time (from the event loop, after
// that paint), or at once when it was painted already.
#include <functional>

class QWidget;

void ZMAfterFirstPaint(QWidget *widget, std::function<void()> work);

// Work that can wait until the window is on the screen and its start has
// settled (its lists read, its pictures in): run once, after the widget's
// first paint, when the event loop has had nothing to do for a short while,
// and at the latest a few seconds after that paint. Nothing runs if the
// widget goes first.
void ZMWhenQuietAfterFirstPaint(QWidget *widget, std::function<void()> work);

// Reads the pictures of the icons a window's buttons draw in its first paint
// (theme files found and decoded, SVG drawn, disabled forms made), so that
// the first paint only copies them. Call it just before the window's show():
// the buttons the window will show are those not hidden within it, and the
// window is not on the screen yet. The work is the same; a window already
// mapped no longer waits for it before its first paint, unable to answer.
void ZMReadButtonIconsBeforeFirstPaint(QWidget *window);

// Right after the application object and its library paths: a worker reads
// what the first window asks for the first time, each a shared store that
// any thread fills the same way, while the UI thread reads the settings and
// builds the window: the font database (the system's font configuration and
// list, and the fallbacks of the application font), the MIME database, and
// the image formats the plug-ins read. Whatever the UI thread asks for first
// waits for the worker's reading instead of doing it again.
void ZMReadStartupDataAhead();

// While a window is still being built, once its size is set and before its
// show(): its native window (not mapped) and its backing store are made now,
// at that size. On X the server makes its side of the window's picture (a
// pixmap of its size, which it clears) on receiving the request: while the
// window is still being built, not between the show and the first paint.
// A window manager that gives the window another size (maximising it) has
// the picture made again at the first paint, as it would be anyway.
void ZMMakeBackingStoreAhead(QWidget *window);

// Right after a window's show(): its backing store takes its size now rather
// than at the first paint, and a worker makes the pages of its picture
// present and touches each once, until the window's first paint. On X the
// server then makes its copy of the window while the window is still being
// set up, and the first paint neither waits for that on its first round trip
// nor takes a page fault every few kilobytes of the picture it draws.
void ZMPrepareBackingStore(QWidget *window);

// A shown widget whose size hint just changed (a label given a new text) is
// placed by its parents' layouts at once, not on the layout request Qt posts:
// a paint already due would come first, and the new place would be painted
// again after it. Does nothing for a hidden widget (laid out when shown).
void ZMLayOutNow(QWidget *changed);
