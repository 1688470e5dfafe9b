/*
 * Looks only at environment variables and a path's existence: no connection is tried, and an empty
 * address counts as unset.
 */
#include "platform/uSessionBus.h"

#include <QFileInfo>
#include <QString>

bool SessionBusKnown()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")
           || (!runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus")));
}
