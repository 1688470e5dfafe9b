// The entry of the media module (see uViewerModules.h).
#include "viewer/uAudioDeviceWatch.h"
#include "viewer/uMMEngines.h"
#include "viewer/uMMWrapper.h"
#include "viewer/uViewerModules.h"

#include <QAudioDevice>
#include <QMediaDevices>

extern "C" Q_DECL_EXPORT TBaseMMWrapper *ZMNewMediaEngine(int kind)
{
    switch (kind) {
    case mmselDS:
        return NewGstMMWrapper();
    case mmselWMP9:
        return NewQtMMWrapper();
    default:
        return nullptr;
    }
}

extern "C" Q_DECL_EXPORT bool ZMWatchAudioOutputs(TAudioDevicesWatcher *watcher)
{
    auto *devices = new QMediaDevices(watcher);
    QObject::connect(devices, &QMediaDevices::audioOutputsChanged, watcher, &TAudioDevicesWatcher::OutputsChanged);
    return true;
}

extern "C" Q_DECL_EXPORT void ZMDefaultAudioOutputId(QByteArray *id)
{
    *id = QMediaDevices::defaultAudioOutput().id();
}
