#pragma once
// XPS and OpenXPS documents: libgxps draws the pages through cairo; the text
// comes from the pages' glyph runs, read from the package by us.
#include "viewer/uZMDocument.h"

namespace ZMXps {
// Null with *Error saying why libgxps refused the file.
std::unique_ptr<TZMDocument> Open(const QByteArray &path, QString *error);
// The words of a fixed page's XML with their boxes in points, positions
// taken from the glyph runs' origins and transforms; widths are estimated
// from the em size, as the package's fonts are not read.
QList<TZMDocTextBox> GlyphWords(const QByteArray &pageXml);
} // namespace ZMXps
