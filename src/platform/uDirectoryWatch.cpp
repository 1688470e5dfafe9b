#include "platform/uDirectoryWatch.h"

#include <QFileSystemWatcher>

TDirectoryWatch::TDirectoryWatch(QObject *parent) : QObject(parent), FWatcher(new QFileSystemWatcher(this))
{
    connect(FWatcher, &QFileSystemWatcher::directoryChanged, this, [this] {
        if (FActive)
            emit Changed();
    });
}

TDirectoryWatch::~TDirectoryWatch() = default;

void TDirectoryWatch::SetDirectory(const QString &path)
{
    if (path == FDirectory)
        return;
    FDirectory = path;
    Rearm();
}

void TDirectoryWatch::SetActive(bool value)
{
    FActive = value;
    Rearm();
}

void TDirectoryWatch::Rearm()
{
    if (const QStringList watched = FWatcher->directories(); !watched.isEmpty())
        FWatcher->removePaths(watched);
    if (FActive && !FDirectory.isEmpty())
        FWatcher->addPath(FDirectory);
}
