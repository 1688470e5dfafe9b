#include "viewer/uAudioDeviceWatch.h"

#include "viewer/uViewerModules.h"

TAudioDevicesWatcher::TAudioDevicesWatcher(QObject *parent, bool watchSystem) : QObject(parent)
{
    if (!watchSystem)
        return;
    const auto watch = ZM_MODULE_FUNCTION("media", ZMWatchAudioOutputs, nullptr);
    // Without the media module there is no list to watch, and nothing is raised.
    FWatchesSystem = watch && watch(this);
    if (FWatchesSystem)
        OutputsChanged(); // the default at the start, taken without an event
}

QByteArray TAudioDevicesWatcher::DefaultOutputId() const
{
    QByteArray id;
    if (!FWatchesSystem)
        return id;
    if (const auto read = ZM_MODULE_FUNCTION("media", ZMDefaultAudioOutputId, nullptr))
        read(&id);
    return id;
}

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
