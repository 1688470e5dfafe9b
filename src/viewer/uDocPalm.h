#pragma once
// PalmDOC e-books (.pdb, .prc of type TEXt/REAd): the Palm database's text
// records, stored or compressed with PalmDOC's LZ77, flowed as plain text.
#include "viewer/uZMDocument.h"

namespace ZMPalm {
// Whether the Palm database is a Mobipocket book, which libmobi reads.
bool IsMobipocket(const QByteArray &data);
std::unique_ptr<TZMDocument> Open(const QByteArray &data, QString *error);
// One PalmDOC-compressed record, at most MaxSize bytes out; false when the
// record refers back before its start or runs out.
bool Decompress(const QByteArray &record, qsizetype maxSize, QByteArray &out);
} // namespace ZMPalm
