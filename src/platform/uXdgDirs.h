#pragma once
// The user's folders after the XDG base-directory and user-dirs conventions.
// Every folder path is absolute and ends with "/". Tests may replace the
// user dirs with a fixed set.
#include "platform/uZMUserFolders.h" // XdgConfigHome(), XdgDataHome()

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

QString HomeFolder();
QString XdgCacheHome();  // $XDG_CACHE_HOME, else ~/.cache/

// Keys of user-dirs.dirs without "XDG_" and "_DIR": DESKTOP, DOWNLOAD, TEMPLATES,
// PUBLICSHARE, DOCUMENTS, MUSIC, PICTURES, VIDEOS.
QStringList XdgUserDirKeys();
// The folder of a key from $XDG_CONFIG_HOME/user-dirs.dirs; when the file does
// not set it, the usual default under the home folder; empty for an unknown key.
QString XdgUserDir(const QString &key);
// Parses the user-dirs.dirs format ($HOME expanded; other lines ignored).
QHash<QString, QString> ParseUserDirs(const QString &text, const QString &home);
// Replaces the folders of the keys Dirs names (for tests); nullopt ends it.
void SetXdgUserDirsOverride(const std::optional<QHash<QString, QString>> &dirs);
