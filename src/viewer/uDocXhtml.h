#pragma once
// The XHTML of a book's part, read with QXmlStreamReader (external entities
// are never fetched) and written out again as the small HTML the flowed
// layout takes: text, emphasis, headings, lists, tables and pictures. Scripts,
// styles, forms and embedded objects are dropped; a picture or link keeps its
// target only when it names a part of the same book.
#include <QByteArray>
#include <QString>

#include <functional>

struct TZMXhtmlContext
{
    QString PartName; // the part's own name in the book, for relative references
    // Whether the book has a part of this name (already resolved inside it).
    std::function<bool(const QString &name)> HasPart;
};

namespace ZMXhtml {
// The part's body as HTML. A part that is not well-formed keeps what was read
// before the fault; *Error then says where it stopped.
QString ToHtml(const QByteArray &xhtml, const TZMXhtmlContext &context, QString *error = nullptr);
// The anchor name for a place in the book: a part, or an element of it.
QString AnchorFor(const QString &part, const QString &fragment);
// The character of an HTML entity an XHTML file uses without declaring it.
QString NamedEntity(const QString &name);
} // namespace ZMXhtml
