#pragma once
// The display's bell, rung with the name of the sound it stands for. On an
// X11 display the bell carries the name through the keyboard extension (XKB
// named bells): a desktop that maps bells to its sound theme plays the named
// event ("dialog-warning", "dialog-error", ...), any other rings its plain bell.
//
// Thread rules: UI thread (the application's own connection to the display).

namespace ZMDisplayBell {

// Rings the bell named soundName; false when there is no X11 display with
// the keyboard extension (the caller then rings the plain bell).
bool Ring(const char *soundName);

} // namespace ZMDisplayBell
