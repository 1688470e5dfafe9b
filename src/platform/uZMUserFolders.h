#pragma once
// Where this process and the user keep their files, as folder paths with a
// trailing "/".
#include <QString>

// Folder of the running executable (from /proc/self/exe, symlinks resolved).
QString ExecutableFolder();
// $XDG_CONFIG_HOME, or ~/.config when unset or not absolute: the roaming
// application-data folder.
QString XdgConfigHome();
// $XDG_DATA_HOME, or ~/.local/share: the local application-data folder.
QString XdgDataHome();
