#pragma once
// A page of tag soup (the HTML inside CHM and MOBI files, often not
// well-formed) made safe for the flowed layout: only its body, without
// scripts, styles and embedded objects, every tag's attributes cut down to
// the few the layout uses, and every picture or link pointed inside the book
// or dropped.
#include <QString>

#include <functional>

namespace ZMHtmlPart {
// PartName is the page's name in the book; HasPart tells whether a resolved
// name is in the book.
QString ToHtml(const QString &html, const QString &partName, const std::function<bool(const QString &)> &hasPart);
} // namespace ZMHtmlPart
