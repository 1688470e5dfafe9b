#pragma once
// FictionBook 2 books: plain .fb2 files and the zipped forms (.fb2.zip,
// .fb2z, .zfb2). Sections become chapters and the outline, binaries the
// pictures, the title-info the metadata.
#include "viewer/uZMDocument.h"

namespace ZMFb2 {
// The book in the bytes of a .fb2 file or of a zip holding one.
std::unique_ptr<TZMDocument> Open(const QByteArray &data, QString *error);
} // namespace ZMFb2
