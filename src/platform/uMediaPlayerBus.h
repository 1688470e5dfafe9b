#pragma once
// The freedesktop media player interface (MPRIS 2) of a viewer that shows a
// medium: bus name "org.mpris.MediaPlayer2.zelmarosh.instance<pid>", object
// "/org/mpris/MediaPlayer2", interfaces "org.mpris.MediaPlayer2" and
// "org.mpris.MediaPlayer2.Player". The desktop sends it the media keys the
// program in front leaves unused (play, pause, stop, next, previous), so they
// reach the player while another program has the focus.
//
// It tells the play state (Playing, Paused, Stopped) and announces each
// change (PropertiesChanged). It does not seek and opens no addresses: Seek,
// SetPosition and OpenUri do nothing, as CanSeek false and the empty scheme
// list say.
//
// Thread rules: the UI thread only; the handler runs from the event loop.
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>

#include <functional>

enum class TMediaBusRequest { Play, Pause, PlayPause, Stop, Next, Previous, Raise };
enum class TMediaBusStatus { Playing, Paused, Stopped };

class TMediaPlayerBus : public QObject
{
    Q_OBJECT
public:
    static constexpr const char *ObjectPath = "/org/mpris/MediaPlayer2";

    using THandler = std::function<void(TMediaBusRequest)>;
    using TStatusReader = std::function<TMediaBusStatus()>;
    TMediaPlayerBus(THandler handler, TStatusReader status, QObject *parent = nullptr);
    ~TMediaPlayerBus() override;

    // Exports the interfaces and takes this process's bus name on the
    // connection; false when the bus cannot be reached or the name is taken.
    bool Register(QDBusConnection connection);
    // Registers on the connection given to UseConnection, else on the user's
    // session bus when one is known (never launched for it).
    bool RegisterOnSessionBus();
    // The connection later RegisterOnSessionBus calls use in place of the
    // session bus (a private bus, for instance); a disconnected one resets it.
    static void UseConnection(const QDBusConnection &connection);

    bool Registered() const { return FRegistered; }
    // This process's bus name.
    static QString ServiceName();

    TMediaBusStatus Status() const { return FStatus(); }
    void Request(TMediaBusRequest request) { FHandler(request); }
    // Announces the play state when it changed since the last announcement
    // (also run on a timer while registered).
    void CheckStatus();

private:
    THandler FHandler;
    TStatusReader FStatus;
    QDBusConnection FConnection{QString()};
    bool FRegistered = false;
    TMediaBusStatus FAnnounced = TMediaBusStatus::Stopped;
    QTimer FStatusTimer;
};

// The two interfaces on the bus object (made by TMediaPlayerBus).
class TMediaBusRootAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ CanQuit)
    Q_PROPERTY(bool CanRaise READ CanRaise)
    Q_PROPERTY(bool HasTrackList READ HasTrackList)
    Q_PROPERTY(QString Identity READ Identity)
    Q_PROPERTY(QStringList SupportedUriSchemes READ SupportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ SupportedMimeTypes)
public:
    explicit TMediaBusRootAdaptor(TMediaPlayerBus *bus) : QDBusAbstractAdaptor(bus), FBus(bus) {}
    bool CanQuit() const { return false; }
    bool CanRaise() const { return true; }
    bool HasTrackList() const { return false; }
    QString Identity() const;
    QStringList SupportedUriSchemes() const { return {}; }
    QStringList SupportedMimeTypes() const { return {}; }

public slots:
    void Raise() { FBus->Request(TMediaBusRequest::Raise); }
    void Quit() {}

private:
    TMediaPlayerBus *FBus;
};

class TMediaBusPlayerAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ PlaybackStatus)
    Q_PROPERTY(double Rate READ Rate)
    Q_PROPERTY(double MinimumRate READ Rate)
    Q_PROPERTY(double MaximumRate READ Rate)
    Q_PROPERTY(QVariantMap Metadata READ Metadata)
    Q_PROPERTY(double Volume READ Volume)
    Q_PROPERTY(qlonglong Position READ Position)
    Q_PROPERTY(bool CanGoNext READ CanControl)
    Q_PROPERTY(bool CanGoPrevious READ CanControl)
    Q_PROPERTY(bool CanPlay READ CanControl)
    Q_PROPERTY(bool CanPause READ CanControl)
    Q_PROPERTY(bool CanSeek READ CanSeek)
    Q_PROPERTY(bool CanControl READ CanControl)
public:
    explicit TMediaBusPlayerAdaptor(TMediaPlayerBus *bus) : QDBusAbstractAdaptor(bus), FBus(bus) {}
    QString PlaybackStatus() const;
    double Rate() const { return 1.0; }
    QVariantMap Metadata() const;
    double Volume() const { return 1.0; }
    qlonglong Position() const { return 0; }
    bool CanSeek() const { return false; }
    bool CanControl() const { return true; }

public slots:
    void Play() { FBus->Request(TMediaBusRequest::Play); }
    void Pause() { FBus->Request(TMediaBusRequest::Pause); }
    void PlayPause() { FBus->Request(TMediaBusRequest::PlayPause); }
    void Stop() { FBus->Request(TMediaBusRequest::Stop); }
    void Next() { FBus->Request(TMediaBusRequest::Next); }
    void Previous() { FBus->Request(TMediaBusRequest::Previous); }
    void Seek(qlonglong) {}
    void SetPosition(const QDBusObjectPath &, qlonglong) {}
    void OpenUri(const QString &) {}

private:
    TMediaPlayerBus *FBus;
};
