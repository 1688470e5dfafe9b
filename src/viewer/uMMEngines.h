#pragma once
// The three real engines, made by the factory (uMMWrapper.h).
class QString;
class TBaseMMWrapper;

TBaseMMWrapper *NewGstMMWrapper();
TBaseMMWrapper *NewQtMMWrapper();
TBaseMMWrapper *NewVLCMMWrapper();

// Sets the Qt Multimedia back-end to FFmpeg; must run before the first media
// player of the process (GStreamer is engine 0 already).
void ZMChooseQtMediaBackend();

// The length of a medium file in ms, read by GStreamer's discoverer; 0 when
// it cannot tell. Blocks (up to a few seconds): call it off the UI thread.
long long ZMMediaLengthMSec(const QString &path);
