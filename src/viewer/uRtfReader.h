#pragma once
// A small reader of Rich Text Format for the viewer's RTF mode: paragraphs,
// line breaks, tabs, bold, italic, underline, strike-out, font sizes, the
// colour table, code-page escapes and Unicode characters. Pictures, objects,
// fields and other destinations are skipped; nothing in the file is run.
#include <QByteArray>

class QTextDocument;

// False when the bytes do not start as RTF ("{\rtf"); the document is then empty.
bool ZMRtfToDocument(const QByteArray &rtf, QTextDocument &document);
