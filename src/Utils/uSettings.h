#pragma once
// The settings of "Zelmarosh.ini": one process-wide value per key, named after
// its key. LoadSettings reads them all (a missing key or a value that does not
// parse gives the key's default); SaveSettings writes them all back and drops
// keys of older versions. Pane settings come in pairs: keys ending in "1" are
// the left pane ([LeftPane]), "2" the right pane ([RightPane]).
//
// Sizes marked "pixels" are held at the screen's DPI and stored at 96 DPI.
// Colours are colour words (uColorWord.h). The list-valued settings and their
// lookups live in uSettingsLists.h.
//
// The values are plain variables without locks: LoadSettings and SaveSettings
// run on the GUI thread; workers only read.
#include "Utils/uColorWord.h"

#include <QDateTime>
#include <QList>
#include <QRect>
#include <QString>

#include <optional>

namespace ZMSettings {

// [RootPaths]: last folder of each pane, text form of its item-ID list.
extern QString CheminLV1, CheminLV2;

// [LeftPane] / [RightPane]
extern int StyleLV1, StyleLV2;                                   // view mode code, 0
extern bool ThumbFlowLV1Visible, ThumbFlowLV2Visible;            // true / false
extern QList<int> ColumnsWidthLV1, ColumnsWidthLV2;              // 270;26;90;120;120;120;120;50
extern int AllWaysSameDirLV1, AllWaysSameDirLV2;                 // start-folder choice, -1
extern QString AllWaysDirLV1, AllWaysDirLV2;                     // fixed start folder, empty
extern int SortOnLV1, SortOnLV2;                                 // 0
extern bool SortOrderLV1, SortOrderLV2;                          // ascending, true
extern bool TreeVisibleLV1, TreeVisibleLV2;                      // false
extern int TreeWidthLV1, TreeWidthLV2;                           // pixels, 136
extern QString ColOrderLV1, ColOrderLV2;                         // "0123456"
extern QString CurrentFilterNameLV1, CurrentFilterNameLV2;       // "*"
extern QDateTime CurrentFilterModDateFromLV1, CurrentFilterModDateFromLV2;       // moment of loading
extern QDateTime CurrentFilterModDateToLV1, CurrentFilterModDateToLV2;
extern QDateTime CurrentFilterCreatDateFromLV1, CurrentFilterCreatDateFromLV2;
extern QDateTime CurrentFilterCreatDateToLV1, CurrentFilterCreatDateToLV2;
extern QDateTime CurrentFilterLastAccDateFromLV1, CurrentFilterLastAccDateFromLV2;
extern QDateTime CurrentFilterLastAccDateToLV1, CurrentFilterLastAccDateToLV2;
extern int CurrentFilterAttributesLV1, CurrentFilterAttributesLV2; // 0
extern bool ApplyFilterFNLV1, ApplyFilterFNLV2;                  // true
extern bool ApplyFilterModLV1, ApplyFilterModLV2;                // false
extern bool ApplyFilterCreatLV1, ApplyFilterCreatLV2;            // false
extern bool ApplyFilterLastAccLV1, ApplyFilterLastAccLV2;        // false
extern bool ApplyFilterAttributesLV1, ApplyFilterAttributesLV2;  // false

// [Files]
extern bool ShowHiddenSystem;        // false
extern bool SortFolders;             // false
extern bool SortWithLogicalOrder;    // true
extern bool AlternateNames;          // false
extern bool CustomizeColors;         // true
extern bool HotTrackAndSingleClick;  // false
extern int HotTrackTimeMS;           // 400
extern bool ShowCheckBoxes;          // true
extern bool ShowRectangleMarquee;    // true
extern bool ThumbnailInInfotip;      // true
extern bool AutoShowInfotip;         // true
extern bool ShowListToolbar;         // true
extern QString CloudSyncRoots;       // cloud sync-root folders separated by "|"; empty

// [General]
extern bool CentralToolBarVisible;   // true
extern int FormatSize;               // 0 bytes .. 4 TB, 5 dynamic; 0
extern bool PutInSysTray;            // false
extern bool PutInSysTrayOnClose;     // false
extern bool WinMaximized;            // true
extern int WinTop, WinLeft, WinWidth, WinHeight; // pixels; a zero size becomes 3/4 of the first monitor
extern bool GridLine;                // false
extern bool UnderlineFolders;        // true
extern bool ShowColumnLastAccDate;   // false
extern bool ShowColumnCreationDate;  // false
extern bool ShowColumnAttributes;    // false
extern bool RunOnce;                 // false
extern bool GUIFontUseSystem;        // true
extern QString GUIFont;              // system font name; stored only when GUIFontUseSystem is false
extern int GUIFontSize;              // system font size (points); same rule
extern bool BrowseTroughShell;       // true
extern int SplitterPercent;          // 50
extern QString LastTheme;            // "Alien"
extern bool ForceSharedOverlay;      // true
extern bool UseSystemForFileOperationsForVistaUp; // false
extern bool ShowOldToolbars;         // false
extern bool ShowRibbonExpanded;      // true
extern bool Use64bitsContextMenu;    // true
extern bool DisplayAppBarWithBigIcons; // false
extern bool DisplayFolderTabAtBottom;  // true
// Language in use: set by start-up when it selects the language; written by
// SaveSettings, never read by LoadSettings (start-up reads the key itself).
extern int LanguageID;               // 1033

// [Colors]
extern bool UserColor;               // true
extern bool ImmersiveSkin;           // true; takes precedence over UserColor
extern TColor ColorBackground;       // clWindow
extern TColor ColorTexte;            // clWindowText
extern TColor ColorSelection;        // clHighlight
extern TColor ColorBackgrSelection;  // clWindow
extern TColor ColorCurrTexte;        // 0 (black)
extern TColor ColorCurrBckGrTexte;   // 0xADADD6
extern TColor ColorCompressed;       // 0xFF0000 (blue)
extern TColor ColorOdd;              // 0xC0C0C0
extern bool SelectedBold;            // false
extern bool OddLine;                 // true

// [Thumbnails]
extern int Size;                     // pixels, 100: thumbnail edge
extern int IExtractPrior;            // 0
extern bool ExtractForFolder;        // true

// [AutoUpdate]
extern int Frequency;                // 0..3; anything else reads as 0
extern QDateTime LastChecked;        // 60 days before loading; a future date reads as that
extern QDateTime DontAskBefore;      // 60 days before loading; more than 31 days from LastChecked reads as that
extern bool GetNewsRSS;              // true

// [Comparison]
extern TColor ColorMissing;          // 0xBBBBFF
extern TColor ColorModified;         // 0xDDDDFF
extern bool UseInternalDiffTool;     // true
extern QString PathOfExternalDiffTool;   // empty
extern QString ParamsOfExternalDiffTool; // "%1 %2"

// [QuickView]
extern int SumatraPDFDefaultDisplayMode; // 0
extern int OpenWithMode;                 // 0

} // namespace ZMSettings

// The settings file last loaded or saved.
QString SettingsFileOfRecord();

// Every value to its default (dates relative to now, the font from the
// application). LoadSettings starts from here.
void ResetSettingsToDefaults();
// Reads the whole file, waiting up to 5 s for another process that is saving
// it; a missing or unreadable file gives all defaults. A damaged file (see
// TZMIniDamage) is not read: it is renamed "<name>.bad" (".bad.2" and on
// beside earlier ones) and SettingsDamageNotice says so.
void LoadSettings(const QString &fileName);
// What the last LoadSettings did with a damaged file, for the user; empty
// when the file was not damaged.
QString SettingsDamageNotice();
// Writes every setting and removes keys of older versions. Never raises;
// returns false when the file could not be opened or written (it then keeps
// its earlier content), with the reason for the user in *error.
bool SaveSettings(const QString &fileName, QString *error = nullptr);
// Switches the interface to the language and writes it to the settings file
// at once: the built-in texts for ZMBuiltinLangID, and for a language whose
// file cannot be read.
void SelectInterfaceLanguage(int langID);

// The screen the stored window rectangle and pixel sizes are measured against.
struct TSettingsScreen
{
    int DPI = 96;
    QRect FirstMonitor;   // geometry of the first monitor
    QRect VirtualDesktop; // union of all monitors
};
TSettingsScreen CurrentSettingsScreen();
// Tests fix the screen; std::nullopt returns to the real one.
void OverrideSettingsScreen(const std::optional<TSettingsScreen> &screen);

// Writes [AutoUpdate] "LastChecked" and "DontAskBefore" from their settings
// values and flushes the settings file.
void SaveAutoUpdateDates();
// Reads only [Colors] "ImmersiveSkin" (default true) into its setting, for a
// process that does not load all settings.
void ReadImmersiveSkinSetting();
