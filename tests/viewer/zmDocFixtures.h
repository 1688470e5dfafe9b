#pragma once
// Small documents the document tests write themselves, one or more of each
// format, and the checks they share: a zip of named parts, a picture of one
// colour, whether a rendered page shows anything or a colour.
#include "viewer/uZMDocument.h"

#include <QColor>
#include <QList>
#include <QPair>

namespace ZMDocTest {
using TParts = QList<QPair<QString, QByteArray>>;
// The parts as a deflated zip.
QByteArray Zip(const TParts &parts);
// The parts and then a part of zerosSize zero bytes (a whole number of MiB).
QByteArray ZipWithZeros(const TParts &parts, const QString &zerosName, qint64 zerosSize);
// A PNG of one colour.
QByteArray Png(const QColor &colour, int width = 40, int height = 40);
// Share of the image's pixels that are not near white.
double InkShare(const QImage &image);
// Whether some pixel is close to Colour.
bool HasColour(const QImage &image, const QColor &colour);
// The words of a page joined by blanks.
QString PageWords(TZMDocument &document, int page);
// The titles of the outline as "level:title@page" lines.
QStringList OutlineLines(TZMDocument &document);
// Data cut to Size bytes, written to a file under the sandbox; its path as bytes.
QByteArray WriteTemp(const QString &name, const QByteArray &data);

// An XHTML chapter with a heading, a style and a script.
QByteArray Chapter(const QString &title, const QString &body);
// A three-chapter EPUB ("Harbour", "Lighthouse" linking to "Storm"'s keeper,
// "Storm") with a navigation document and a picture; Extra parts are added
// or replace the defaults.
QByteArray Epub(const QString &chapter1Body, const TParts &extra = {});
// A FictionBook with a cover, Body, and a notes body.
QByteArray Fb2(const QString &body, const QString &encoding = QStringLiteral("utf-8"));
// Two chapters ("Salt on every stone" with a note reference, "Deep water").
extern const QString Fb2Sections;
// Two pages of 300 x 200 pixels at 100 dpi made by djvulibre's tools: a
// bitonal one with the hidden text "Lantern keeper", a colour one;
// bookmarks and a title. Folder gets the folder holding book.djvu.
QByteArray MakeDjvu(QString *folderOut = nullptr);
// A letter-size XPS fixed page holding Content.
QByteArray FixedPage(const QString &content);
// Two letter-size XPS pages: "Harbour lights {tide}", then a red square;
// an outline entry for the second page and a title.
QByteArray MakeXps();
// The help file kept with the fixtures: "Introduction" (linking to the
// second topic), then "Shears & Blades".
QByteArray HelpFixture();
QByteArray Be16(int v);
QByteArray Be32(quint32 v);
// A Palm database of TypeCreator with a PalmDOC header record and the text records.
QByteArray PalmDatabase(const QByteArray &typeCreator, int compression, const QList<QByteArray> &textRecords,
                        qint64 textLength);
} // namespace ZMDocTest
