#pragma once
// XPS and OpenXPS documents: libgxps draws the pages through cairo; the text
// comes from the pages' glyph runs, read from the package by us.
#include "viewer/uZMDocument.h"

#include <functional>

namespace ZMXps {
// Null with *Error saying why libgxps refused the file.
std::unique_ptr<TZMDocument> Open(const QByteArray &path, QString *error);
// The bytes of the font a glyph run names by its FontUri; empty when missing.
using TFontBytes = std::function<QByteArray(const QString &fontUri)>;
// The words of a fixed page's XML with their boxes in points, positions
// taken from the glyph runs' origins and transforms. Widths come from the
// run's own advances (Indices), else from its font, else are estimated from
// the em size (an obfuscated font, or none given).
QList<TZMDocTextBox> GlyphWords(const QByteArray &pageXml, const TFontBytes &fontBytes = {});
} // namespace ZMXps
