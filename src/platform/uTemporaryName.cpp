/*
 * Joins the shortened name and a random 32-bit number padded to eight hex digits: 42 gives
 * "0000002a".
 */
#include "platform/uTemporaryName.h"

#include <QRandomGenerator>

QString TemporarySiblingName(const QString &name)
{
    return QStringLiteral(".%1.zmpart-%2")
        .arg(name.left(200))
        .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
}
