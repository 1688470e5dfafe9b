/*
 * Turns ini text into numbers, leaving the caller's variable untouched on failure.
 */
#include "Utils/uSettingParsers.h"

#include <limits>

bool ParseSettingInt(const QString &text, int &value)
{
    bool ok = false;
    const int parsed = text.trimmed().toInt(&ok, 10);
    if (ok)
        value = parsed;
    return ok;
}

bool ParseSettingColor(const QString &text, qint32 &value)
{
    bool ok = false;
    const qint64 parsed = text.trimmed().toLongLong(&ok, 10);
    if (!ok || parsed < std::numeric_limits<qint32>::min() || parsed > std::numeric_limits<quint32>::max())
        return false;
    // Signed and unsigned spellings meet here: 4294967295 and -1 both become -1.
    value = static_cast<qint32>(static_cast<quint32>(parsed));
    return true;
}
