#pragma once
// The command of an elevated replay: an operation kind and its work list with
// each entry's status. UTF-16 little endian with a byte-order mark, lines
// ended by CR LF: the kind (0-4), one line per entry
// "source|destination|size|status", then the number of entries. In the two
// paths "\\" stands for a backslash, "\p" for "|", "\r" and "\n" for the line
// breaks, so every name a file system allows comes back as it was.
#include "fileops/uFileOpTypes.h"

#include <QByteArray>
#include <QList>

struct TOperationCommand
{
    TOperationKind Kind = okCopy;
    QList<TOperationItem> Items;
    qint64 VolTotal = 0;
};

// Entries failed or handed over are written as to do; done, skipped and
// "delete the source only" keep their status.
QByteArray WriteOperationCommand(TOperationKind kind, const QList<TOperationItem> &items);
// False for anything but a complete, well-formed command.
bool ReadOperationCommand(const QByteArray &data, TOperationCommand &command);
