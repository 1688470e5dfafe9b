/*
 * Works out where the settings live, either beside the executable or in the user's configuration
 * folder, and reads and writes the small INI entries handled outside the main settings load and
 * save. InitSettingsPaths fills the shared path variables first; window placement, remembered
 * choices, skin loading, the portable welcome page and the removal of old files all build on them.
 * Access to an INI file goes either through a single attempt or through a retry loop that waits
 * for another process to release it. Most failures end quietly, with a default value or an
 * unchanged file.
 */
#include "Utils/uSettingsFiles.h"

#include "Utils/uWebAddresses.h"
#include "platform/uPosixFiles.h"
#include "platform/uZMRemoval.h"
#include "platform/uZMUserFolders.h"
#include "platform/uAtomicFile.h"

#include <QDesktopServices>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QStringConverter>
#include <QThread>

#include <algorithm>
#include <cmath>

// Empty until InitSettingsPaths has run. File names are appended directly, so each folder value
// has to end in "/".
QString ExeFolder;
QString ShippedDataFolder;
QString DataFolder;
QString IniFolder;
QString SettingsFilePath;
bool PortableMode = false;
// When empty, CheckPortableFirstRun opens the program's own site instead.
QString PortableWelcomeAddress;

namespace {

// Its presence in the Ini folder beside the executable selects portable mode; what it contains
// plays no part in that choice.
const QString PortableMarker = QStringLiteral("Portable.ini");
const QString RememberedChoicesSection = QStringLiteral("MsgBoxRemChoices");
constexpr int RetryStepMs = 100;
constexpr int SumatraSaveTimeoutMs = 10000;

// The loader sits inside the function so that it is constructed on first use, whatever the
// initialisation order of other source files. It stays empty until SetSkinFileLoader is called.
TSkinFileLoader &SkinFileLoader()
{
    static TSkinFileLoader loader;
    return loader;
}

TUrlOpener &UrlOpener()
{
    static TUrlOpener opener = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
    return opener;
}

// The settings file, opened once without retry; nullptr when it is busy.
std::unique_ptr<TZMIniFile> OpenSettingsOnce()
{
    // One attempt only, so a caller on the GUI thread never sleeps here. Any EZMIniFileError gives
    // nullptr, which callers treat as "no stored value" or "nothing written".
    try {
        return std::make_unique<TZMIniFile>(SettingsFilePath);
    } catch (const EZMIniFileError &) {
        return nullptr;
    }
}

void FlushQuietly(TZMIniFile &ini)
{
    try {
        ini.UpdateFile();
    } catch (const EZMIniFileError &) {
        // The settings file stays as it was; nothing is reported.
    }
}

int PrimaryScreenDpi()
{
    // Without a screen the result is 96, which makes both scaling functions return their input
    // unchanged.
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? qRound(screen->logicalDotsPerInchY()) : 96;
}

// Key, value and line break must not let one setting become several lines.
QString OneLine(QString text)
{
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

} // namespace

// Both arguments must end in "/". With "/opt/zm/" and "/home/u/.config/" and no marker, the
// settings file becomes "/home/u/.config/Zelmarosh/Ini/Zelmarosh.ini"; with the marker it is
// "/opt/zm/Ini/Zelmarosh.ini".
TSettingsPaths ComputeSettingsPaths(const QString &exeFolder, const QString &roamingFolder)
{
    TSettingsPaths paths;
    paths.ExeFolder = exeFolder;
    paths.DataFolder = exeFolder;
    paths.IniFolder = exeFolder + QStringLiteral("Ini/");
    paths.PortableMode = QFileInfo::exists(paths.IniFolder + PortableMarker);
    if (!paths.PortableMode) {
        const QString userFolder = roamingFolder + QStringLiteral("Zelmarosh/");
        // mkpath also succeeds when the folder already exists, so only a folder that cannot be
        // made leads to the fallback.
        if (QDir().mkpath(userFolder)) {
            paths.DataFolder = userFolder;
            paths.IniFolder = userFolder + QStringLiteral("Ini/");
        } else {
            // The paths still point beside the executable at this stage, so setting the flag is
            // enough. PortableMode can therefore be true without a marker file.
            paths.PortableMode = true;
        }
    }
    // Creates one level only, as the parent exists by now. The result is ignored because mkdir
    // also returns false for a folder that is already there.
    QDir().mkdir(paths.IniFolder);
    paths.SettingsFilePath = paths.IniFolder + QStringLiteral("Zelmarosh.ini");
    return paths;
}

QString ToolBarsIniPath() { return IniFolder + QStringLiteral("ZMToolBars.ini"); }

void InitSettingsPaths()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    const TSettingsPaths paths = ComputeSettingsPaths(ExecutableFolder(), XdgConfigHome());
    ExeFolder = paths.ExeFolder;
    ShippedDataFolder = ProgramDataFolder();
    DataFolder = paths.DataFolder;
    IniFolder = paths.IniFolder;
    SettingsFilePath = paths.SettingsFilePath;
    PortableMode = paths.PortableMode;
}

// Derives the folders itself instead of using the shared variables, so it can be called before
// InitSettingsPaths, and it creates nothing. With the marker present, a file in the user's folder
// does not count.
bool SettingsFileExists()
{
    // A portable copy's, the user's, or (when the user's folder could not be
    // made) the one beside the executable.
    const QString beside = ExecutableFolder() + QStringLiteral("Ini/");
    return ZMPosix::Exists(beside + QStringLiteral("Zelmarosh.ini"))
           || (!ZMPosix::Exists(beside + PortableMarker)
               && ZMPosix::Exists(XdgConfigHome() + QStringLiteral("Zelmarosh/Ini/Zelmarosh.ini")));
}

std::unique_ptr<TZMIniFile> OpenIniWithRetry(const QString &fileName, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        try {
            return std::make_unique<TZMIniFile>(fileName);
        } catch (const EZMIniFileBusy &) {
            // The coming pause is counted in advance so that the wait does not run past the limit.
            // With 250 ms, attempts fall at about 0, 100 and 200 ms, then it gives up; with 0
            // there is exactly one attempt.
            if (clock.elapsed() + RetryStepMs > timeoutMs)
                return nullptr;
            QThread::msleep(RetryStepMs);
        } catch (const EZMIniFileError &error) {
            // Not a regular file, or no access: waiting would not change it.
            qWarning("%s", error.what());
            return nullptr;
        }
    }
}

void WriteIniStringRetry(const QString &fileName, const QString &section, const QString &key, const QString &value)
{
    // Checked before opening, so an unusable name costs no waiting and leaves the file untouched.
    if (!TZMIniFile::IsValidSectionName(section) || !TZMIniFile::IsValidKeyName(key)) {
        qWarning("Setting name cannot be stored: [%s] %s", qUtf8Printable(section), qUtf8Printable(key));
        return;
    }
    const std::unique_ptr<TZMIniFile> ini = OpenIniWithRetry(fileName);
    if (!ini)
        return;
    ini->WriteString(section, key, value);
    FlushQuietly(*ini);
}

void WriteIniIntegerRetry(const QString &fileName, const QString &section, const QString &key, int value)
{
    WriteIniStringRetry(fileName, section, key, QString::number(value));
}

// Pixels to the stored size: 150 pixels at 144 DPI are stored as 100. Halves round away from zero,
// also for the negative positions of a monitor left of or above the first one.
int ScaleTo96Dpi(int pixels, int screenDpi)
{
    return screenDpi > 0 ? static_cast<int>(std::lround(double(pixels) * 96 / screenDpi)) : pixels;
}

// The reverse direction: a stored 100 gives 150 pixels at 144 DPI, and 91 gives 136.5, rounded to
// 137.
int ScaleFrom96Dpi(int stored, int screenDpi)
{
    return screenDpi > 0 ? static_cast<int>(std::lround(double(stored) * screenDpi / 96)) : stored;
}

// A caller that passes its own ini also has to flush it; only a file opened here is flushed here.
// A screenDpi of 0 or less means the primary screen's value.
void WriteFormPlacement(const QString &section, const TFormPlacement &placement, TZMIniFile *ini, int screenDpi)
{
    std::unique_ptr<TZMIniFile> own;
    if (!ini) {
        own = OpenIniWithRetry(SettingsFilePath);
        if (!own)
            return;
        ini = own.get();
    }
    const int dpi = screenDpi > 0 ? screenDpi : PrimaryScreenDpi();
    ini->WriteBool(section, QStringLiteral("WinMaximized"), placement.Maximized);
    ini->WriteInteger(section, QStringLiteral("WinTop"), ScaleTo96Dpi(placement.Top, dpi));
    ini->WriteInteger(section, QStringLiteral("WinLeft"), ScaleTo96Dpi(placement.Left, dpi));
    ini->WriteInteger(section, QStringLiteral("WinWidth"), ScaleTo96Dpi(placement.Width, dpi));
    ini->WriteInteger(section, QStringLiteral("WinHeight"), ScaleTo96Dpi(placement.Height, dpi));
    if (own)
        FlushQuietly(*own);
}

TFormPlacement LoadFormPlacement(const QString &section, TZMIniFile *ini, int screenDpi)
{
    // Declared outside the block because ini points into it until the last read.
    std::unique_ptr<TZMIniFile> own;
    if (!ini) {
        own = OpenIniWithRetry(SettingsFilePath);
        if (!own)
            return {};
        ini = own.get();
    }
    const int dpi = screenDpi > 0 ? screenDpi : PrimaryScreenDpi();
    // A missing key reads as 0 and stays 0 after scaling, so a caller can recognise a size that
    // was never stored.
    auto read = [&](const char *key) { return ScaleFrom96Dpi(ini->ReadInteger(section, QLatin1String(key), 0), dpi); };
    TFormPlacement placement;
    placement.Maximized = ini->ReadBool(section, QStringLiteral("WinMaximized"), false);
    placement.Top = read("WinTop");
    placement.Left = read("WinLeft");
    placement.Width = read("WinWidth");
    placement.Height = read("WinHeight");
    return placement;
}

// Gives -1 both when no choice is stored and when the file cannot be opened at once.
int ReadRememberedChoice(const QString &key)
{
    const std::unique_ptr<TZMIniFile> ini = OpenSettingsOnce();
    return ini ? ini->ReadInteger(RememberedChoicesSection, key, -1) : -1;
}

void WriteRememberedChoice(const QString &key, int choice)
{
    if (!TZMIniFile::IsValidKeyName(key)) {
        qWarning("Setting name cannot be stored: %s", qUtf8Printable(key));
        return;
    }
    // If the file cannot be opened at this moment the choice is dropped, and later reads keep
    // returning the former one.
    if (const std::unique_ptr<TZMIniFile> ini = OpenSettingsOnce()) {
        ini->WriteInteger(RememberedChoicesSection, key, choice);
        FlushQuietly(*ini);
    }
}

void SetSkinFileLoader(TSkinFileLoader loader) { SkinFileLoader() = std::move(loader); }

// Shipped skins are passed on first, then the user's, each folder sorted by name, so the loader
// sees a user's file after a shipped one of the same name. A missing folder simply yields no
// files.
void LoadSkins()
{
    QStringList folders{ShippedDataFolder + QStringLiteral("Skins/")};
    if (DataFolder != ShippedDataFolder) // in portable mode both are the same folder
        folders.append(DataFolder + QStringLiteral("Skins/"));
    for (const QString &folder : folders) {
        QStringList files = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
        for (const QString &name : files)
            if (SkinFileLoader())
                SkinFileLoader()(folder + name);
    }
}

void SetUrlOpener(TUrlOpener opener) { UrlOpener() = std::move(opener); }

void CheckPortableFirstRun()
{
    const QString marker = IniFolder + PortableMarker;
    // PortableMode is not enough as a test, since it is also set when the user's folder could not
    // be made.
    if (!QFileInfo::exists(marker))
        return;
    const std::unique_ptr<TZMIniFile> ini = OpenIniWithRetry(marker);
    if (!ini)
        return;
    const QString general = QStringLiteral("General");
    if (!ini->ReadString(general, QStringLiteral("url"), {}).isEmpty()) {
        // The address is the program's own, never the one in the file. The
        // key stays until the page could be opened: a start without a
        // browser still shows it on a later one.
        const QString page = PortableWelcomeAddress.isEmpty() ? WebAddress(waSite) : PortableWelcomeAddress;
        if (UrlOpener() && UrlOpener()(QUrl(page)))
            ini->DeleteKey(general, QStringLiteral("url"));
    }
    if (!ini->SectionExists(general))
        ini->WriteString(general, QString(), QString());
    FlushQuietly(*ini);
}

// Changes one "key = value" line in the viewer's settings and keeps the other lines. Nothing
// happens when the file does not exist yet.
void SetSumatraPDFSetting(const QString &key, const QString &value)
{
    const QString fileName = XdgDataHome() + QStringLiteral("SumatraPDF/SumatraPDF-settings.txt");
    QFile file(fileName);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return;
    QString text = QString::fromUtf8(file.readAll());
    file.close();
    // The mark is written again below; left in place it would be doubled and would hide a key on
    // the first line.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    const QString lineBreak = text.contains(QLatin1String("\r\n")) ? QStringLiteral("\r\n") : QStringLiteral("\n");
    QStringList lines = text.split(lineBreak);
    // A text ending in a line break splits into a last empty entry. Dropping it keeps an appended
    // key from following a blank line and the file from growing by one break per save.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();

    const QString cleanKey = OneLine(key).trimmed();
    const QString newLine = cleanKey + QStringLiteral(" = ") + OneLine(value);
    // The key must be followed by "=": "Zoom" must not replace "ZoomVirtual = ...".
    auto isKeyLine = [&](const QString &line) {
        // Case is ignored but leading spaces are not: for "Zoom", the line "zoom = 50" matches,
        // while an indented "  Zoom = 50" does not.
        return line.startsWith(cleanKey, Qt::CaseInsensitive)
               && line.mid(cleanKey.size()).trimmed().startsWith(QLatin1Char('='));
    };
    // Only the first matching line is replaced; without one the setting goes to the end.
    const auto found = std::find_if(lines.begin(), lines.end(), isKeyLine);
    if (found != lines.end())
        *found = newLine;
    else
        lines.append(newLine);

    const QByteArray bytes = QByteArray("\xEF\xBB\xBF") + (lines.join(lineBreak) + lineBreak).toUtf8();
    QElapsedTimer clock;
    clock.start();
    // Sleeps on the calling thread between attempts, for up to about 10 seconds, then gives up
    // without a report.
    for (;;) {
        if (ZMReplaceFile(fileName, bytes))
            return;
        if (clock.elapsed() + RetryStepMs > SumatraSaveTimeoutMs)
            return;
        QThread::msleep(RetryStepMs);
    }
}

void DeleteObsoleteFiles()
{
    // Paths are relative to ExeFolder and are removed on every call, so a name has to leave this
    // list before a file is shipped under it again.
    static const char *const files[] = {
        "Lang/Français.lng", "Lang/Russian.lng", "Lang/magyar nyelv (Hungarian).lng",
        "Lang/官话 (Chinese Simplified).lng", "Skins/Dark.skn", "libeay32.dll", "ssleay32.dll",
        "Resources/Scintilla/SciLexer.dll", "Resources/OpenImageApps/OpenWindowsPhotoViewerSource.url.url",
        "Resources/7zip/7z.dll.9.20", "Resources/VLC/OpenImageViewer.exe",
        "Resources/VLC/OpenWindowsPhotoViewerSource.url.url"};
    static const char *const folders[] = {"Resources/SSL-TLS", "Resources/MediaInfo", "Resources/SoniqueVis"};
    // Before InitSettingsPaths has run there is no base folder for the relative names.
    if (ExeFolder.isEmpty())
        return;
    for (const char *file : files)
        RemoveFileBelowNoFollow(ExeFolder, QString::fromUtf8(file));
    for (const char *folder : folders)
        RemoveTreeBelowNoFollow(ExeFolder, QString::fromUtf8(folder));
}
