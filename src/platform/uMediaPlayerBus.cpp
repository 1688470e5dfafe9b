/*
 * Puts a play state on D-Bus and passes the bus's requests on to a handler. Register exports the
 * two adaptors, takes the bus name and starts the timer; from then on CheckStatus compares the
 * reader's answer with the state last announced and signals a difference. Requests come the other
 * way, through the adaptor slots into the handler. All bus work needs a successful Register first,
 * which the destructor undoes.
 */
#include "platform/uMediaPlayerBus.h"

#include "platform/uSessionBus.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>

#include <optional>

namespace {

// The state is polled, so a pause that begins and ends between two ticks is never announced.
constexpr int StatusCheckMs = 250;

std::optional<QDBusConnection> &GivenMediaBusConnection()
{
    static std::optional<QDBusConnection> connection;
    return connection;
}

QString MediaBusStatusText(TMediaBusStatus status)
{
    switch (status) {
    case TMediaBusStatus::Playing: return QStringLiteral("Playing");
    case TMediaBusStatus::Paused: return QStringLiteral("Paused");
    case TMediaBusStatus::Stopped: break;
    }
    return QStringLiteral("Stopped");
}

} // namespace

QString TMediaBusRootAdaptor::Identity() const { return QCoreApplication::applicationName(); }

QString TMediaBusPlayerAdaptor::PlaybackStatus() const { return MediaBusStatusText(FBus->Status()); }

QVariantMap TMediaBusPlayerAdaptor::Metadata() const
{
    // The interface's own "no track" path: there is no track list to name one in.
    return {{QStringLiteral("mpris:trackid"),
             QVariant::fromValue(QDBusObjectPath(QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack")))}};
}

TMediaPlayerBus::TMediaPlayerBus(THandler handler, TStatusReader status, QObject *parent)
    : QObject(parent), FHandler(std::move(handler)), FStatus(std::move(status))
{
    // Both adaptors are children of this object: ExportAdaptors finds them there, and QObject
    // deletes them with it.
    new TMediaBusRootAdaptor(this);
    new TMediaBusPlayerAdaptor(this);
    FStatusTimer.setInterval(StatusCheckMs);
    connect(&FStatusTimer, &QTimer::timeout, this, &TMediaPlayerBus::CheckStatus);
}

TMediaPlayerBus::~TMediaPlayerBus()
{
    // Until Register succeeds FConnection is only a placeholder with an empty name, and there is
    // nothing to take back.
    if (!FRegistered)
        return;
    FConnection.unregisterObject(QLatin1String(ObjectPath));
    FConnection.unregisterService(ServiceName());
}

QString TMediaPlayerBus::ServiceName()
{
    return QStringLiteral("org.mpris.MediaPlayer2.zelmarosh.instance%1").arg(QCoreApplication::applicationPid());
}

bool TMediaPlayerBus::Register(QDBusConnection connection)
{
    // A repeated call answers true and keeps the first connection; a connection that cannot be
    // used answers false.
    if (FRegistered || !connection.isConnected() || !connection.interface())
        return FRegistered;
    // The object goes first, so that a client that sees the name appear finds the interfaces
    // already there.
    if (!connection.registerObject(QLatin1String(ObjectPath), this, QDBusConnection::ExportAdaptors))
        return false;
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = connection.interface()->registerService(
        ServiceName(), QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
    // With DontQueueService a taken name is refused at once. The object is withdrawn again, so
    // that a failed call leaves nothing exported.
    if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered) {
        connection.unregisterObject(QLatin1String(ObjectPath));
        return false;
    }
    FConnection = connection;
    FRegistered = true;
    // Taken as already announced: the first signal is sent only once the state differs from the
    // one at registration.
    FAnnounced = FStatus();
    FStatusTimer.start();
    return true;
}

bool TMediaPlayerBus::RegisterOnSessionBus()
{
    if (const std::optional<QDBusConnection> &given = GivenMediaBusConnection())
        return Register(*given);
    return SessionBusKnown() && Register(QDBusConnection::sessionBus());
}

void TMediaPlayerBus::UseConnection(const QDBusConnection &connection)
{
    if (connection.isConnected())
        GivenMediaBusConnection() = connection;
    else
        GivenMediaBusConnection().reset();
}

void TMediaPlayerBus::CheckStatus()
{
    const TMediaBusStatus now = FStatus();
    if (!FRegistered || now == FAnnounced)
        return;
    FAnnounced = now;
    QDBusMessage changed = QDBusMessage::createSignal(QLatin1String(ObjectPath), QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("PropertiesChanged"));
    // The signal carries the interface, the changed values and the names of invalidated
    // properties, here none.
    changed << QStringLiteral("org.mpris.MediaPlayer2.Player")
            << QVariantMap{{QStringLiteral("PlaybackStatus"), MediaBusStatusText(now)}} << QStringList();
    FConnection.send(changed);
}
