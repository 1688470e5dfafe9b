#pragma once
// What the listing needs of the shared MIME database's glob files beyond
// QMimeDatabase: the globs that have no dot.
#include <QByteArray>
#include <QStringList>

// The globs of the globs2 files of the XDG data folders that contain no dot
// ("makefile", "readme*", "*~"): the only ones that can fit a name without
// one. Read once; safe from any thread.
const QStringList &MimeGlobsWithoutDot();
// The dotless globs of one globs2 text ("weight:type:glob[:flags]" lines,
// "#" comments), each once.
QStringList ParseGlobsWithoutDot(const QByteArray &text);
