#pragma once
// Mobipocket books (.mobi, .prc, .azw, .azw3) through libmobi: its
// reconstructed HTML parts and pictures, flowed like an EPUB.
#include "viewer/uZMDocument.h"

namespace ZMMobi {
// Null with *Error saying why libmobi refused the file.
std::unique_ptr<TZMDocument> Open(const QByteArray &path, QString *error);
} // namespace ZMMobi
