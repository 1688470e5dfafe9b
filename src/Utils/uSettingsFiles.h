#pragma once
// Where the program keeps its data, and the small services that touch the
// settings file outside the big load and save.
//
// Portable mode (Ini/Portable.ini beside the executable): everything stays in
// the executable's folder. Otherwise the data folder is
// $XDG_CONFIG_HOME/Zelmarosh/; when that cannot be created the process runs
// portable. Every role of the executable computes the same paths.
#include "platform/TZMIniFile.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <memory>


// Fixed by InitSettingsPaths; folder paths end with "/".
extern QString ExeFolder;
// The program's own read-only data (languages, skins, credits, code-view
// styles): share/zelmarosh/ of an installed tree, else ExeFolder.
extern QString ShippedDataFolder;
extern QString DataFolder;
extern QString IniFolder;
extern QString SettingsFilePath; // IniFolder + "Zelmarosh.ini"
extern bool PortableMode;

// Where the windows keep their toolbar layouts, one section per window.
QString ToolBarsIniPath();

// Fixes the paths above once per process (a second call does nothing).
void InitSettingsPaths();
// Whether this start has a settings file to read, found without making any
// folder (InitSettingsPaths makes the settings folders it chooses).
bool SettingsFileExists();

// The paths for a given executable folder and roaming data folder; creates
// the data and settings folders it chooses. Used by InitSettingsPaths.
struct TSettingsPaths
{
    QString ExeFolder, DataFolder, IniFolder, SettingsFilePath;
    bool PortableMode = false;
};
TSettingsPaths ComputeSettingsPaths(const QString &exeFolder, const QString &roamingFolder);

// The time-out every caller uses for the settings file.
constexpr int IniRetryTimeoutMs = 5000;

// Opens an INI file, trying again every 100 ms while another process holds
// its lock, until timeoutMs have passed; nullptr when every attempt failed, and
// at once (with a warning) when the path is no regular file or cannot be read.
std::unique_ptr<TZMIniFile> OpenIniWithRetry(const QString &fileName, int timeoutMs = IniRetryTimeoutMs);
// Write one value and flush at once; nothing is written (or reported) when the
// file stays unavailable.
void WriteIniStringRetry(const QString &fileName, const QString &section, const QString &key, const QString &value);
void WriteIniIntegerRetry(const QString &fileName, const QString &section, const QString &key, int value);

// Pixel sizes are stored at 96 DPI: MulDiv with rounding to the nearest integer.
int ScaleTo96Dpi(int pixels, int screenDpi);
int ScaleFrom96Dpi(int stored, int screenDpi);

struct TFormPlacement
{
    bool Maximized = false;
    int Top = 0, Left = 0, Width = 0, Height = 0; // a zero size: nothing stored
};
// A window's normal placement under a section of its own ("WinMaximized",
// "WinTop", "WinLeft", "WinWidth", "WinHeight"). Without an INI object the
// settings file is opened (and, on save, flushed). screenDpi 0 = the DPI of the
// window's screen (on load, of the primary screen). Saving a window itself
// is SaveFormPlacement (UtilsUI/uFormPlacement.h); this writes a placement
// given at screenDpi (0 = the primary screen's).
void WriteFormPlacement(const QString &section, const TFormPlacement &placement, TZMIniFile *ini, int screenDpi = 0);
TFormPlacement LoadFormPlacement(const QString &section, TZMIniFile *ini, int screenDpi = 0);

// Answers the message boxes remember, in [MsgBoxRemChoices]; -1 when never answered.
int ReadRememberedChoice(const QString &key);
void WriteRememberedChoice(const QString &key, int choice);


// Hands every skin file of ExeFolder/Skins/ and DataFolder/Skins/ to the
// skin loader (the skin manager installs one).
using TSkinFileLoader = std::function<void(const QString &skinFile)>;
void SetSkinFileLoader(TSkinFileLoader loader);
void LoadSkins();

// The page opened once on the first portable start; empty: the program's
// web site (the build's ZM_WEB_BASE).
extern QString PortableWelcomeAddress;
// Opens an address in the default browser; tests replace it.
using TUrlOpener = std::function<bool(const QUrl &url)>;
void SetUrlOpener(TUrlOpener opener);
void CheckPortableFirstRun();

// Sets "key = value" in the PDF reader's own settings file
// ($XDG_DATA_HOME/SumatraPDF/SumatraPDF-settings.txt) when that file exists.
void SetSumatraPDFSetting(const QString &key, const QString &value);

// Removes files and folders left in the executable's folder by older versions.
void DeleteObsoleteFiles();
