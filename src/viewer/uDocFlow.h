#pragma once
// Books that have no pages of their own (EPUB, FB2, MOBI, PalmDOC, CHM):
// their text is flowed into a QTextDocument of a fixed page size, and the
// document's layout pages are the pages the host shows.
//
// Pictures come only through the book's own fetch function, by the names the
// reader put into "zmbook:" sources; nothing is ever loaded from the disk or
// the network, whatever the book's HTML says.
#include "viewer/uZMDocument.h"

#include <functional>

struct TZMFlowOutlineEntry
{
    QString Title;
    QString Anchor; // an anchor name in the book's HTML
    int Level = 0;
};

struct TZMFlowBook
{
    QString Html;
    // The bytes of a picture the HTML names as "zmbook:<name>"; empty when none.
    std::function<QByteArray(const QString &name)> FetchImage;
    QList<TZMFlowOutlineEntry> Outline;
    QList<QPair<QString, QString>> Metadata;
    bool PlainText = false; // Html holds plain text
    // What the reader could not read (a truncated or broken part): the book
    // opens with the rest, and Error() says what is missing.
    QString Fault;
};

namespace ZMFlow {
// The page every flowed book is laid out on, in points.
inline constexpr double PageWidth = 432;  // 6 inches
inline constexpr double PageHeight = 648; // 9 inches
inline constexpr double Margin = 36;

// The "zmbook:" source for a picture's name.
QString ImageSource(const QString &name);
// Text as HTML text (&, <, >, quotes escaped).
QString Escaped(const QString &text);
// An anchor at the current place, named Name.
QString AnchorHtml(const QString &name);
// The HTML that starts each book section on a new page.
QString SectionBreak();
// Text of an old e-book or help file: UTF-8 when it is valid UTF-8, else
// Windows-1252, the code page those formats default to.
QString DecodeText(const QByteArray &bytes);
} // namespace ZMFlow

// Lays the book out; null with *Error set when it is longer than the limits.
std::unique_ptr<TZMDocument> ZMCreateFlowDocument(TZMFlowBook book, QString *error);
