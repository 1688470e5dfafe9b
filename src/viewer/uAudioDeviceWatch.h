#pragma once
// Tells its owner when the default audio output changes (a headset plugged
// in, another card chosen), so what listens to the default output can start
// again on the new one. Outputs added, removed or changed without a new
// default raise nothing.
//
// The system's list of outputs is read in the media module, beside Qt
// Multimedia: a viewer that plays nothing never loads it.
//
// Thread rules: UI thread; the device list's signal arrives there.
#include <QByteArray>
#include <QObject>

class TAudioDevicesWatcher : public QObject
{
    Q_OBJECT
public:
    // Watches the system's outputs; `watchSystem` false leaves the feeding to a subclass (tests).
    explicit TAudioDevicesWatcher(QObject *parent = nullptr, bool watchSystem = true);

    // The list of outputs changed: raise the event when the default did.
    void OutputsChanged();

signals:
    void OnDefaultChanged(TAudioDevicesWatcher *sender);

protected:
    // The identity of the default output now; empty when there is none.
    virtual QByteArray DefaultOutputId() const;

private:
    QByteArray FLastDefault;
    bool FStarted = false;
    bool FWatchesSystem = false;
};
