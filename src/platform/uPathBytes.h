#pragma once
// The one pair of routines that turns a path of ours into the bytes the
// system uses and back. Every place where a path meets the system (open,
// stat, rename, readdir names, .trashinfo) goes through these two, so a name
// read from the disk always names the same file again.
//
// Linux names are bytes, not text. Bytes that form valid UTF-8 become the
// characters they encode; every other byte (0x80..0xFF outside a valid
// sequence, including encoded surrogates and overlong forms) becomes the lone
// low surrogate U+DC00 + byte, which valid UTF-8 can never produce. So
// ZMPathToBytes(ZMPathFromBytes(b)) == b for every byte string b, and two
// different names never meet in one string. Lone surrogates survive QString's
// own operations (mid, split, compare, case folding, QDir::cleanPath), but
// not toUtf8()/QFile::encodeName(): never hand such a path to QFile, QDir or
// QFileInfo for a call that reaches the disk; call the system with the bytes
// from ZMPathToBytes (or open the fd first and give it to QFile).
// Any other lone surrogate, which no name read from the disk holds, is written
// as U+FFFD.
#include <QByteArray>
#include <QString>

#include <cstring>

QByteArray ZMPathToBytes(const QString &path);
// The same for a part of a path (a name, a folder), without copying it first.
QByteArray ZMPathToBytes(QStringView path);
QString ZMPathFromBytes(const QByteArray &bytes);
// A path a file dialog returned (the toolkit's own decoding of the name's
// bytes) in the form every other path travels in.
QString ZMPathFromDialog(const QString &chosen);

// Whether two paths are the same text, unit for unit, as == compares them.
// Paths asked about file after file differ, if at all, mostly at their end
// (sibling folders), so the last unit is looked at first.
inline bool ZMSamePath(QStringView a, QStringView b)
{
    const qsizetype n = a.size();
    return n == b.size()
        && (n == 0 || (a[n - 1] == b[n - 1] && std::memcmp(a.data(), b.data(), size_t(n) * sizeof(QChar)) == 0));
}

// True when the path holds bytes that are not valid UTF-8.
bool ZMPathHasRawBytes(const QString &path);
// The path as shown to people: each undecodable byte as U+FFFD.
QString ZMPathForDisplay(const QString &path);
