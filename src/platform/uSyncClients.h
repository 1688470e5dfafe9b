#pragma once
// The folders that the desktop's sync clients keep in step with a server, as
// the clients' own configuration names them: the folder lists of the
// Nextcloud and ownCloud desktop clients, the sync folder of the OneDrive
// client, and the mounts of rclone. Read only; nothing is asked of a client.
#include "platform/uMounts.h"

#include <QList>
#include <QString>
#include <QStringList>

// Every root found for this user, each with a trailing "/", without
// duplicates.
QStringList SyncClientRoots();
// The same from given places: the configuration folder ($XDG_CONFIG_HOME,
// with a trailing "/"), the home folder and the mount table.
QStringList SyncClientRoots(const QString &configHome, const QString &home, const QList<TMountEntry> &mounts);
// The configuration files read for that, whether they exist or not: a change
// of one of them may change the answer.
QStringList SyncClientConfigFiles(const QString &configHome);
