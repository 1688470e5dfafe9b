/*
 * Keeps one state and one percentage for the process and broadcasts them as a D-Bus signal for
 * task bars to show. Both setters store their value and call Announce, which builds the
 * properties, drops them if they equal the last ones sent, and connects on first need.
 */
#include "platform/uTaskbarProgress.h"

#include "platform/uSessionBus.h"

#include <QDBusMessage>
#include <QGuiApplication>

#include <algorithm>

TTaskbarProgress &TTaskbarProgress::Instance()
{
    static TTaskbarProgress progress;
    return progress;
}

void TTaskbarProgress::SetState(TTaskbarProgressState state)
{
    FState = state;
    Announce();
}

void TTaskbarProgress::SetValue(int percent)
{
    FValue = std::clamp(percent, 0, 100);
    Announce();
}

QVariantMap TTaskbarProgress::Properties() const
{
    // An empty plain bar is shown as no bar: an operation that ends within its
    // first second leaves the button as it was.
    const bool shown = FState != TTaskbarProgressState::None && (FState != TTaskbarProgressState::Normal || FValue > 0);
    // A hidden bar reports 0.0 whatever the value, so moving from 10 to 40 under None yields equal
    // properties and sends nothing. Normal at 40 gives 0.4 and visible.
    return {{QStringLiteral("progress"), shown ? FValue / 100.0 : 0.0},
            {QStringLiteral("progress-visible"), shown},
            {QStringLiteral("urgent"), FState == TTaskbarProgressState::Error}};
}

QString TTaskbarProgress::ApplicationUri()
{
    return QStringLiteral("application://") + QGuiApplication::desktopFileName() + QStringLiteral(".desktop");
}

void TTaskbarProgress::SetConnection(const QDBusConnection &connection)
{
    FConnection = connection;
    FConnectionChosen = true;
    // Forgetting what was sent makes the next announcement reach the new bus even if nothing
    // changed.
    FLastSent.clear();
}

bool TTaskbarProgress::EnsureConnection()
{
    if (!FConnectionChosen) {
        // Set before the test, so the session bus is looked for once, whether found or not.
        FConnectionChosen = true;
        // Only a bus that runs: connecting must not start one.
        if (SessionBusKnown())
            FConnection = QDBusConnection::sessionBus();
    }
    return FConnection.isConnected();
}

void TTaskbarProgress::Announce()
{
    const QVariantMap properties = Properties();
    if (properties == FLastSent || !EnsureConnection())
        return;
    // Recorded only once a connection exists, so properties held back for want of a bus do not
    // count as sent.
    FLastSent = properties;
    QDBusMessage signal = QDBusMessage::createSignal(QLatin1String(ObjectPath), QLatin1String(Interface),
                                                     QStringLiteral("Update"));
    signal << ApplicationUri() << properties;
    FConnection.send(signal);
}
