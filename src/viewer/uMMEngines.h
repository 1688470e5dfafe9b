#pragma once
// The three real engines, made by the factory (uMMWrapper.h).
class TBaseMMWrapper;

TBaseMMWrapper *NewGstMMWrapper();
TBaseMMWrapper *NewQtMMWrapper();
TBaseMMWrapper *NewVLCMMWrapper();

// Sets the Qt Multimedia back-end to FFmpeg; must run before the first media
// player of the process (GStreamer is engine 0 already).
void ZMChooseQtMediaBackend();
