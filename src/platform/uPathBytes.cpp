#include "platform/uPathBytes.h"

#include <QFile>

QByteArray ZMPathToBytes(const QString &path)
{
    return QFile::encodeName(path);
}

QString ZMPathFromBytes(const QByteArray &bytes)
{
    return QFile::decodeName(bytes);
}
