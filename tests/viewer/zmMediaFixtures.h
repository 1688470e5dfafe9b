#pragma once
// Tiny media made once per test process with gst-launch-1.0, and the engine
// outputs switched to nowhere (no sound card, no picture window here).
#include <QString>

#include "viewer/ZMPlayListsMngr.h"

#include <functional>

namespace ZMMediaTest {

enum TMedia {
    Tone,        // 0.5 s of 1 kHz in Ogg Vorbis
    Clip,        // 0.5 s of a 160x120 test picture with a tone, Matroska
    OggClip,     // the same in Ogg
    Multi,       // a picture, two named audio tracks and a subtitle, Matroska
    Rotated,     // an MP4 whose track is turned by 90 degrees
    Corrupt,     // random bytes named .mp4
    LongTone,    // 3 s of a picture and 440 Hz in Ogg, for positions and seeking
    Song,        // 3 s of 440 Hz in Ogg Vorbis, sound only
    Bars,        // 20 s of 320x240 colour bars alone (blue at the right, colours at full size: 4:4:4), for pictures read off the screen
    PictureOgg,  // 2 s of a picture alone in Ogg (its demuxer knows no frame rate)
    Subtitled,   // 20 s of a black picture with a subtitle cue every half second, Matroska
};

// The file of that kind; empty (with the reason in *error) when it could not be made.
QString MediaFile(TMedia kind, QString *error = nullptr);
// Sends sound and picture nowhere; call before the first engine opens.
void UseNullOutputs();
// A playlist item of a file.
TZMPlayListItem ItemOf(const QString &path);
// Spins the event loop until the condition holds, at most `ms` as the normal
// build counts it (a helper process or the player is slower under the sanitizer).
bool WaitFor(const std::function<bool()> &condition, int ms = 8000);

} // namespace ZMMediaTest
