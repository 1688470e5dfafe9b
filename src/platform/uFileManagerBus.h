#pragma once
// The freedesktop file manager interface on the session bus: bus name and
// interface "org.freedesktop.FileManager1" at "/org/freedesktop/FileManager1",
// with ShowFolders, ShowItems and ShowItemProperties (a list of URIs and the
// caller's startup id). Browsers' "Show in folder" and other programs reach
// the main window through it.
//
// Only file:// URIs on this machine are taken; any other URI gets an
// InvalidArgs error and nothing of the call is done (a remote address is never
// followed). An address that is no valid URI (a raw space in it) is refused
// the same way, and its error says it is malformed. A path that names nothing gets a FileNotFound error. The paths
// reach the handler by their bytes (percent-encoded bytes that are no UTF-8
// stay as they are).
//
// Thread rules: the UI thread only; the handler runs from the event loop.
#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QStringList>

#include <functional>

enum class TFileManagerShow { Folders, Items, ItemProperties };

struct TFileManagerRequest
{
    TFileManagerShow What = TFileManagerShow::Folders;
    QStringList Paths;  // every one exists
    QString StartupId;  // the caller's startup id (activation token); may be empty
};

class TFileManagerBus : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    static constexpr const char *ServiceName = "org.freedesktop.FileManager1";
    static constexpr const char *ObjectPath = "/org/freedesktop/FileManager1";

    using THandler = std::function<void(const TFileManagerRequest &)>;
    explicit TFileManagerBus(THandler handler, QObject *parent = nullptr);
    ~TFileManagerBus() override;

    // Exports the interface and takes the bus name on the connection; false
    // when the bus cannot be reached or another process holds the name (it is
    // never taken over, and the request is not queued).
    bool Register(QDBusConnection connection);
    // Register on the user's session bus, when one is known (its address in
    // the environment, or the socket in $XDG_RUNTIME_DIR): the bus is never
    // launched for it.
    bool RegisterOnSessionBus();

    // Why an address names no local path.
    enum class TUriFault { None, Malformed, NotLocal };
    // The local path of a "file:" URI by its bytes; empty for an address
    // that is no valid URI or has no absolute path (Malformed), and for any
    // other scheme or a host other than "localhost" (NotLocal).
    static QString PathOfFileUri(const QString &uri, TUriFault *fault = nullptr);

public slots:
    Q_SCRIPTABLE void ShowFolders(const QStringList &uris, const QString &startupId);
    Q_SCRIPTABLE void ShowItems(const QStringList &uris, const QString &startupId);
    Q_SCRIPTABLE void ShowItemProperties(const QStringList &uris, const QString &startupId);

private:
    void Take(TFileManagerShow what, const QStringList &uris, const QString &startupId);

    THandler FHandler;
    QDBusConnection FConnection{QString()};
    bool FRegistered = false;
};
