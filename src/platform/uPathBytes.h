#pragma once
// The one pair of routines that turns a path of ours into the bytes the
// system uses and back. Every place where a path meets the system (open,
// stat, rename, readdir names, .trashinfo) goes through these two, so a name
// read from the disk always names the same file again.
#include <QByteArray>
#include <QString>

QByteArray ZMPathToBytes(const QString &path);
QString ZMPathFromBytes(const QByteArray &bytes);
