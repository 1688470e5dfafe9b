#include "viewer/uAudioDeviceWatch.h"

#include <QAudioDevice>
#include <QMediaDevices>

TAudioDevicesWatcher::TAudioDevicesWatcher(QObject *parent, bool watchSystem) : QObject(parent)
{
    if (watchSystem) {
        auto *devices = new QMediaDevices(this);
        connect(devices, &QMediaDevices::audioOutputsChanged, this, &TAudioDevicesWatcher::OutputsChanged);
        OutputsChanged(); // the default at the start, taken without an event
    }
}

QByteArray TAudioDevicesWatcher::DefaultOutputId() const { return QMediaDevices::defaultAudioOutput().id(); }

void TAudioDevicesWatcher::OutputsChanged()
{
    const QByteArray now = DefaultOutputId();
    const bool first = !FStarted;
    FStarted = true;
    if (now == FLastDefault)
        return;
    FLastDefault = now;
    if (!first)
        emit OnDefaultChanged(this);
}
