#pragma once
// DjVu documents through djvulibre's ddjvuapi: pages decoded and rendered on
// the calling thread, words from the hidden text layer, bookmarks and the
// document's metadata annotations.
#include "viewer/uZMDocument.h"

namespace ZMDjvu {
// Null with *Error saying why DjVuLibre refused the file.
std::unique_ptr<TZMDocument> Open(const QByteArray &path, QString *error);
} // namespace ZMDjvu
