#pragma once
// The document readers the viewer brings itself: PDF (poppler) and comic
// book archives (cbz, cbr, cb7, cbt: their pictures as pages).
#include "viewer/uZMDocument.h"

// Registers them; called once when a viewer starts (later calls do nothing).
void ZMRegisterViewerDocumentFormats();

std::unique_ptr<TZMDocument> ZMOpenPdfDocument(const QByteArray &path, QString *error);
std::unique_ptr<TZMDocument> ZMOpenComicDocument(const QByteArray &path, QString *error);
