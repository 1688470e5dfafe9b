// The archive module's entry (uLibArchiveReader.h).
#include "nonwinfs/uLibArchiveReader.h"

TArcReader *ZMNewLibArchiveReader() { return new TLibArchiveReader; }
