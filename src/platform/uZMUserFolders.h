#pragma once
// Where this process and the user keep their files, as folder paths with a
// trailing "/".
#include <QString>

// Folder of the running executable (from /proc/self/exe, symlinks resolved).
QString ExecutableFolder();
// The program's own read-only data (language files, code-view styles, skins):
// "<prefix>/share/zelmarosh/" when the executable runs from an installed tree
// (bin/ beside share/), else the executable's own folder: the build tree and a
// portable copy (with "Ini/Portable.ini") keep everything beside it.
QString ProgramDataFolder();
// The program's modules and private plug-ins: "<prefix>/lib/<multiarch>/zelmarosh/"
// when installed, else the executable's own folder (as ProgramDataFolder).
QString ProgramModuleFolder();
// $XDG_CONFIG_HOME, or ~/.config when unset or not absolute: the roaming
// application-data folder.
QString XdgConfigHome();
// $XDG_DATA_HOME, or ~/.local/share: the local application-data folder.
QString XdgDataHome();
