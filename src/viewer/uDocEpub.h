#pragma once
// EPUB 2 and 3 books: the zip container, its package file, the spine in
// reading order, the table of contents (navigation document or NCX) and the
// Dublin Core metadata.
#include "viewer/uZMDocument.h"

#include "viewer/uDocFlow.h"

class TZMDocContainer;

namespace ZMEpub {
// The book in the bytes of an .epub file; null with *Error set.
std::unique_ptr<TZMDocument> Open(const QByteArray &data, QString *error);
// The entries of an NCX table of contents found in the part NcxName.
QList<TZMFlowOutlineEntry> NcxOutline(const QByteArray &ncx, const QString &ncxName,
                                      const std::function<bool(const QString &)> &hasPart);
} // namespace ZMEpub
