#pragma once
// The picture formats Qt reads, without loading a reader.
#include <QStringList>

// The formats QImageReader::supportedImageFormats() names, lower case: those
// built into Qt and the keys the image-format plug-ins declare in their
// metadata. Asking QImageReader loads every plug-in, and the libraries behind
// them, only to learn whether a file name is a picture's. Built once.
const QStringList &ReadableImageFormats();
