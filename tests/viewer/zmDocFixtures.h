#pragma once
// Small documents the document tests write themselves, and the checks they
// share: a zip of named parts, a picture of one colour, whether a rendered
// page shows anything or a colour.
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
} // namespace ZMDocTest
