#pragma once
// Registers the readers of XPS, DjVu, CHM, EPUB, FictionBook, MOBI and
// PalmDOC with the document registry; the host calls it once at start-up.
void ZMRegisterBookDocumentFormats();

#include <QByteArray>
#include <QString>

// The whole file at Path (bytes), for the readers that parse it in memory;
// refused with *Error set when it is larger than a document may be.
bool ZMReadDocumentFile(const QByteArray &path, QByteArray &content, QString *error);
