/*
 * Answers D-Bus requests to show files, turning their URIs into local paths for one handler.
 * Register exports the object and claims the name, and the destructor gives both back. The three
 * slots differ only in the kind they pass to Take, which checks the whole list before the handler
 * hears of it.
 */
#include "platform/uFileManagerBus.h"

#include "platform/uPathBytes.h"
#include "platform/uPosixFiles.h"
#include "platform/uSessionBus.h"

#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusReply>
#include <QUrl>

TFileManagerBus::TFileManagerBus(THandler handler, QObject *parent) : QObject(parent), FHandler(std::move(handler)) {}

TFileManagerBus::~TFileManagerBus()
{
    // Without a successful Register the name may be another process's and FConnection is still the
    // unconnected default, so there is nothing to give back.
    if (!FRegistered)
        return;
    FConnection.unregisterObject(QLatin1String(ObjectPath));
    FConnection.unregisterService(QLatin1String(ServiceName));
}

bool TFileManagerBus::Register(QDBusConnection connection)
{
    // Once registered, a further call changes nothing and returns true; before that, a connection
    // without a bus returns false.
    if (FRegistered || !connection.isConnected() || !connection.interface())
        return FRegistered;
    // Exported before the name is claimed, so a call sent as soon as the name appears finds the
    // object.
    if (!connection.registerObject(QLatin1String(ObjectPath), QLatin1String(ServiceName), this,
                                   QDBusConnection::ExportScriptableSlots))
        return false;
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = connection.interface()->registerService(
        QLatin1String(ServiceName), QDBusConnectionInterface::DontQueueService,
        QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered) {
        // Undoes the export, so that the path is free when Register is tried again.
        connection.unregisterObject(QLatin1String(ObjectPath));
        return false;
    }
    FConnection = connection;
    FRegistered = true;
    return true;
}

bool TFileManagerBus::RegisterOnSessionBus()
{
    // The check comes first because sessionBus() would itself try to connect.
    return SessionBusKnown() && Register(QDBusConnection::sessionBus());
}

QString TFileManagerBus::PathOfFileUri(const QString &uri, TUriFault *fault)
{
    TUriFault dummy;
    TUriFault &why = fault ? *fault : dummy;
    why = TUriFault::None;
    const QUrl url(uri, QUrl::StrictMode);
    if (!url.isValid()) {
        // A raw space, a stray "%", a character no address may hold.
        why = TUriFault::Malformed;
        return QString();
    }
    if (url.scheme().compare(QLatin1String("file"), Qt::CaseInsensitive) != 0
        || (!url.host().isEmpty() && url.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0)) {
        why = TUriFault::NotLocal;
        return QString();
    }
    // The path's own bytes: a name that is no UTF-8 arrives percent-encoded.
    const QByteArray bytes = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    // Checked after decoding: a %00 has become a zero byte here, which would end the path early in
    // system calls.
    if (!bytes.startsWith('/') || bytes.contains('\0')) {
        why = TUriFault::Malformed;
        return QString();
    }
    return ZMPathFromBytes(bytes);
}

void TFileManagerBus::ShowFolders(const QStringList &uris, const QString &startupId)
{
    Take(TFileManagerShow::Folders, uris, startupId);
}

void TFileManagerBus::ShowItems(const QStringList &uris, const QString &startupId)
{
    Take(TFileManagerShow::Items, uris, startupId);
}

void TFileManagerBus::ShowItemProperties(const QStringList &uris, const QString &startupId)
{
    Take(TFileManagerShow::ItemProperties, uris, startupId);
}

void TFileManagerBus::Take(TFileManagerShow what, const QStringList &uris, const QString &startupId)
{
    TFileManagerRequest request{what, {}, startupId};
    for (const QString &uri : uris) {
        TUriFault fault;
        const QString path = PathOfFileUri(uri, &fault);
        if (path.isEmpty()) {
            // An error reply needs a D-Bus message to answer; on a direct call the request is
            // dropped silently.
            if (calledFromDBus())
                sendErrorReply(QDBusError::InvalidArgs, fault == TUriFault::Malformed
                                                            ? QStringLiteral("Malformed address: %1").arg(uri)
                                                            : QStringLiteral("Only local file: URIs are shown: %1").arg(uri));
            return;
        }
        if (!ZMPosix::Exists(path)) {
            if (calledFromDBus())
                sendErrorReply(QStringLiteral("org.freedesktop.DBus.Error.FileNotFound"), QStringLiteral("No such file or folder: %1").arg(uri));
            return;
        }
        request.Paths << path;
    }
    // An empty list of URIs ends here, without the handler and without an error.
    if (!request.Paths.isEmpty() && FHandler)
        FHandler(request);
}
