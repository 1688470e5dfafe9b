/*
 * Holds the program's settings as global variables and moves them between memory and an ini file.
 * One table ties section and key to the address, kind and default of a variable, and loading,
 * saving and resetting walk that table. LoadSettings resets, reads, corrects and then remembers
 * the stored texts; SaveSettings compares against those texts to decide which rows to write. Root
 * paths, old column keys and the settings lists are handled beside the table. The state is plain
 * globals without locking here.
 */
#include "Utils/uSettings.h"

#include "Utils/uSettingsFiles.h"
#include "Utils/uSettingsLists.h"
#include "Utils/uSettingsSections.h"
#include "Utils/uSettingsTable.h"
#include "lang/uLang.h"
#include "platform/TZMIniFile.h"
#include "platform/uAtomicFile.h"
#include "platform/uPathBytes.h"
#include "platform/uPosixFiles.h"

#include <QFont>
#include <QGuiApplication>
#include <QScreen>

#include <cerrno>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

namespace ZMSettings {

// These two have no row in the table: they are stored in pieces by WriteRootPath, joined again by
// ReadRootPath and cleared by name in ResetSettingsToDefaults.
QString CheminLV1, CheminLV2;

// The initialisers from here on repeat the fixed defaults of BuildSettingsTable and hold until
// settings are reset or loaded. A changed default has to go into both places.
int StyleLV1 = 0, StyleLV2 = 0;
bool ThumbFlowLV1Visible = true, ThumbFlowLV2Visible = false;
QList<int> ColumnsWidthLV1{270, 26, 90, 120, 120, 120, 120, 50};
QList<int> ColumnsWidthLV2{270, 26, 90, 120, 120, 120, 120, 50};
int AllWaysSameDirLV1 = -1, AllWaysSameDirLV2 = -1;
QString AllWaysDirLV1, AllWaysDirLV2;
int SortOnLV1 = 0, SortOnLV2 = 0;
bool SortOrderLV1 = true, SortOrderLV2 = true;
bool TreeVisibleLV1 = false, TreeVisibleLV2 = false;
int TreeWidthLV1 = 136, TreeWidthLV2 = 136;
QString ColOrderLV1 = QStringLiteral("0123456"), ColOrderLV2 = QStringLiteral("0123456");
QString CurrentFilterNameLV1 = QStringLiteral("*"), CurrentFilterNameLV2 = QStringLiteral("*");
QDateTime CurrentFilterModDateFromLV1, CurrentFilterModDateFromLV2;
QDateTime CurrentFilterModDateToLV1, CurrentFilterModDateToLV2;
QDateTime CurrentFilterCreatDateFromLV1, CurrentFilterCreatDateFromLV2;
QDateTime CurrentFilterCreatDateToLV1, CurrentFilterCreatDateToLV2;
QDateTime CurrentFilterLastAccDateFromLV1, CurrentFilterLastAccDateFromLV2;
QDateTime CurrentFilterLastAccDateToLV1, CurrentFilterLastAccDateToLV2;
int CurrentFilterAttributesLV1 = 0, CurrentFilterAttributesLV2 = 0;
bool ApplyFilterFNLV1 = true, ApplyFilterFNLV2 = true;
bool ApplyFilterModLV1 = false, ApplyFilterModLV2 = false;
bool ApplyFilterCreatLV1 = false, ApplyFilterCreatLV2 = false;
bool ApplyFilterLastAccLV1 = false, ApplyFilterLastAccLV2 = false;
bool ApplyFilterAttributesLV1 = false, ApplyFilterAttributesLV2 = false;

bool ShowHiddenSystem = false;
bool SortFolders = false;
bool SortWithLogicalOrder = true;
bool AlternateNames = false;
bool CustomizeColors = true;
bool HotTrackAndSingleClick = false;
int HotTrackTimeMS = 400;
bool ShowCheckBoxes = true;
bool ShowRectangleMarquee = true;
bool ThumbnailInInfotip = true;
bool AutoShowInfotip = true;
bool ShowListToolbar = true;
QString CloudSyncRoots;

bool CentralToolBarVisible = true;
int FormatSize = 0;
bool PutInSysTray = false;
bool PutInSysTrayOnClose = false;
bool WinMaximized = true;
int WinTop = 0, WinLeft = 0, WinWidth = 0, WinHeight = 0;
bool GridLine = false;
bool UnderlineFolders = true;
bool ShowColumnLastAccDate = false;
bool ShowColumnCreationDate = false;
bool ShowColumnAttributes = false;
bool RunOnce = false;
bool GUIFontUseSystem = true;
QString GUIFont;
int GUIFontSize = 9;
bool BrowseTroughShell = true;
int SplitterPercent = 50;
QString LastTheme = QStringLiteral("Alien");
bool ForceSharedOverlay = true;
bool UseSystemForFileOperationsForVistaUp = false;
bool ShowOldToolbars = false;
bool ShowRibbonExpanded = true;
bool Use64bitsContextMenu = true;
bool DisplayAppBarWithBigIcons = false;
bool DisplayFolderTabAtBottom = true;
int LanguageID = 1033;

bool UserColor = true;
bool ImmersiveSkin = true;
TColor ColorBackground = clWindow;
TColor ColorTexte = clWindowText;
TColor ColorSelection = clHighlight;
TColor ColorBackgrSelection = clWindow;
TColor ColorCurrTexte = 0;
TColor ColorCurrBckGrTexte = 0xADADD6;
TColor ColorCompressed = 0xFF0000;
TColor ColorOdd = 0xC0C0C0;
bool SelectedBold = false;
bool OddLine = true;

int Size = 100;
int IExtractPrior = 0;
bool ExtractForFolder = true;

int Frequency = 0;
QDateTime LastChecked;
QDateTime DontAskBefore;
bool GetNewsRSS = true;

TColor ColorMissing = 0xBBBBFF;
TColor ColorModified = 0xDDDDFF;
bool UseInternalDiffTool = true;
QString PathOfExternalDiffTool;
QString ParamsOfExternalDiffTool = QStringLiteral("%1 %2");

int SumatraPDFDefaultDisplayMode = 0;
int OpenWithMode = 0;

} // namespace ZMSettings

using namespace ZMSettings;

namespace {

// The name last passed to LoadSettings or SaveSettings, set at the start of the call and so kept
// even when the file could not be opened.
QString GSettingsFileOfRecord;
QString GSettingsDamageNotice;
// When set, it replaces the real screens in CurrentSettingsScreen, and through it the DPI used for
// Pixels rows and the desktop used to fit the window.
std::optional<TSettingsScreen> GScreenOverride;

const QString SecRootPaths = QStringLiteral("RootPaths");
const QString SecGeneral = QStringLiteral("General");
using ZMSettingsSections::SecFiles;
const QString SecColors = QStringLiteral("Colors");
const QString SecThumbnails = QStringLiteral("Thumbnails");
const QString SecAutoUpdate = QStringLiteral("AutoUpdate");
const QString SecComparison = QStringLiteral("Comparison");
using ZMSettingsSections::SecQuickView;
const QString SecFileOp = QStringLiteral("FileOp");

// In the column order that ReadOldColumnWidths spells out. Unlike Pixels rows, these widths go to
// and from the file without DPI scaling.
const QList<int> DefaultColumnWidths{270, 26, 90, 120, 120, 120, 120, 50};
// Longest part of a root path, in QString characters, that goes into one ini value.
constexpr int RootPathPieceLength = 1024;

// A pane number other than 1 gives the right pane.
QString PaneSection(int pane)
{
    return pane == 1 ? QStringLiteral("LeftPane") : QStringLiteral("RightPane");
}

// Collects the rows in the order they are added. That order becomes the row index by which
// SaveSettings matches a setting with its remembered text.
class TTableBuilder
{
public:
    QList<TSettingDef> Rows;

    // Returns the row just added so that the caller can set a flag on it in the same statement.
    // The reference must not be kept, since the next append may move the rows in memory.
    TSettingDef &Add(const QString &section, const QString &key, TSettingKind kind, void *value,
                     const QVariant &def, TSettingDefault rule = TSettingDefault::Fixed)
    {
        TSettingDef row;
        row.Section = section;
        row.Key = key;
        row.Kind = kind;
        row.Value = value;
        row.Default = def;
        row.DefaultRule = rule;
        Rows.append(row);
        return Rows.last();
    }

    // A pane pair: keyPattern holds "%1" where the pane number goes.
    void Pair(const char *keyPattern, TSettingKind kind, void *left, void *right, const QVariant &defLeft,
              const QVariant &defRight, TSettingDefault rule = TSettingDefault::Fixed)
    {
        // "StyleLV%1" becomes StyleLV1 in the LeftPane section and StyleLV2 in RightPane.
        const QString pattern = QString::fromLatin1(keyPattern);
        Add(PaneSection(1), pattern.arg(1), kind, left, defLeft, rule);
        Add(PaneSection(2), pattern.arg(2), kind, right, defRight, rule);
    }
    void Pair(const char *keyPattern, TSettingKind kind, void *left, void *right, const QVariant &def,
              TSettingDefault rule = TSettingDefault::Fixed)
    {
        Pair(keyPattern, kind, left, right, def, def, rule);
    }
};

// The address is held as a void pointer and cast back by kind alone, so the compiler cannot catch
// a mismatch: Bool needs a bool, Int, Pixels and Color an int, Text a QString, DateTime a
// QDateTime and ColumnWidths a QList<int>. The key strings are what existing files contain, so an
// odd spelling has to stay or the stored value is no longer found.
QList<TSettingDef> BuildSettingsTable()
{
    using K = TSettingKind;
    using D = TSettingDefault;
    TTableBuilder t;
    const QVariant widths = QVariant::fromValue(DefaultColumnWidths);

    t.Pair("StyleLV%1", K::Int, &StyleLV1, &StyleLV2, 0);
    t.Pair("ThumbFlowLV%1Visible", K::Bool, &ThumbFlowLV1Visible, &ThumbFlowLV2Visible, true, false);
    t.Pair("ColumnsWidthLV%1", K::ColumnWidths, &ColumnsWidthLV1, &ColumnsWidthLV2, widths);
    t.Pair("AllWaysSameDirLV%1", K::Int, &AllWaysSameDirLV1, &AllWaysSameDirLV2, -1);
    t.Pair("AllWaysDirLV%1", K::Text, &AllWaysDirLV1, &AllWaysDirLV2, QString());
    t.Pair("SortOnLV%1", K::Int, &SortOnLV1, &SortOnLV2, 0);
    t.Pair("SortOrderLV%1", K::Bool, &SortOrderLV1, &SortOrderLV2, true);
    t.Pair("TreeVisibleLV%1", K::Bool, &TreeVisibleLV1, &TreeVisibleLV2, false);
    // Pixels rows are held in memory at the screen's DPI and written back at 96 DPI, so the same
    // file suits screens of different density.
    t.Pair("TreeWidthLV%1", K::Pixels, &TreeWidthLV1, &TreeWidthLV2, 136);
    t.Pair("ColOrderLV%1", K::Text, &ColOrderLV1, &ColOrderLV2, QStringLiteral("0123456"));
    t.Pair("CurrentFilterNameLV%1", K::Text, &CurrentFilterNameLV1, &CurrentFilterNameLV2, QStringLiteral("*"));
    // The date filters have no fixed default: SettingDefaultValue takes the current time on each
    // call.
    t.Pair("CurrentFilterModDateFromLV%1", K::DateTime, &CurrentFilterModDateFromLV1,
           &CurrentFilterModDateFromLV2, QVariant(), D::Now);
    t.Pair("CurrentFilterModDateToLV%1", K::DateTime, &CurrentFilterModDateToLV1, &CurrentFilterModDateToLV2,
           QVariant(), D::Now);
    t.Pair("CurrentFilterCreatDateFromLV%1", K::DateTime, &CurrentFilterCreatDateFromLV1,
           &CurrentFilterCreatDateFromLV2, QVariant(), D::Now);
    t.Pair("CurrentFilterCreatDateToLV%1", K::DateTime, &CurrentFilterCreatDateToLV1,
           &CurrentFilterCreatDateToLV2, QVariant(), D::Now);
    t.Pair("CurrentFilterLastAccDateFromLV%1", K::DateTime, &CurrentFilterLastAccDateFromLV1,
           &CurrentFilterLastAccDateFromLV2, QVariant(), D::Now);
    t.Pair("CurrentFilterLastAccDateToLV%1", K::DateTime, &CurrentFilterLastAccDateToLV1,
           &CurrentFilterLastAccDateToLV2, QVariant(), D::Now);
    t.Pair("CurrentFilterAttributesLV%1", K::Int, &CurrentFilterAttributesLV1, &CurrentFilterAttributesLV2, 0);
    // Written with this spelling since the first versions; keys ignore case.
    t.Pair("ApplyfilterFNLV%1", K::Bool, &ApplyFilterFNLV1, &ApplyFilterFNLV2, true);
    t.Pair("ApplyFilterModLV%1", K::Bool, &ApplyFilterModLV1, &ApplyFilterModLV2, false);
    t.Pair("ApplyFilterCreatLV%1", K::Bool, &ApplyFilterCreatLV1, &ApplyFilterCreatLV2, false);
    t.Pair("ApplyFilterLastAccLV%1", K::Bool, &ApplyFilterLastAccLV1, &ApplyFilterLastAccLV2, false);
    t.Pair("ApplyFilterAttributesLV%1", K::Bool, &ApplyFilterAttributesLV1, &ApplyFilterAttributesLV2, false);

    t.Add(SecFiles, "ShowHiddenSystem", K::Bool, &ShowHiddenSystem, false);
    t.Add(SecFiles, "SortFolders", K::Bool, &SortFolders, false);
    t.Add(SecFiles, "SortWithLogicalOrder", K::Bool, &SortWithLogicalOrder, true);
    t.Add(SecFiles, "AlternateNames", K::Bool, &AlternateNames, false);
    t.Add(SecFiles, "CustomizeColors", K::Bool, &CustomizeColors, true);
    t.Add(SecFiles, "HotTrackAndSingleClick", K::Bool, &HotTrackAndSingleClick, false);
    t.Add(SecFiles, "HotTrackTimeMS", K::Int, &HotTrackTimeMS, 400);
    t.Add(SecFiles, "ShowCheckBoxes", K::Bool, &ShowCheckBoxes, true);
    t.Add(SecFiles, "ShowRectangleMarquee", K::Bool, &ShowRectangleMarquee, true);
    t.Add(SecFiles, "ThumbnailInInfotip", K::Bool, &ThumbnailInInfotip, true);
    t.Add(SecFiles, "AutoShowInfotip", K::Bool, &AutoShowInfotip, true);
    t.Add(SecFiles, "ShowListToolbar", K::Bool, &ShowListToolbar, true);
    t.Add(SecFiles, "CloudSyncRoots", K::Text, &CloudSyncRoots, QString());

    t.Add(SecGeneral, "CentralToolBarVisible", K::Bool, &CentralToolBarVisible, true);
    t.Add(SecGeneral, "FormatSize", K::Int, &FormatSize, 0);
    t.Add(SecGeneral, "PutInSysTray", K::Bool, &PutInSysTray, false);
    t.Add(SecGeneral, "PutInSysTrayOnClose", K::Bool, &PutInSysTrayOnClose, false);
    t.Add(SecGeneral, "WinMaximized", K::Bool, &WinMaximized, true);
    t.Add(SecGeneral, "WinTop", K::Pixels, &WinTop, 0);
    t.Add(SecGeneral, "WinLeft", K::Pixels, &WinLeft, 0);
    t.Add(SecGeneral, "WinWidth", K::Pixels, &WinWidth, 0);
    t.Add(SecGeneral, "WinHeight", K::Pixels, &WinHeight, 0);
    t.Add(SecGeneral, "GridLine", K::Bool, &GridLine, false);
    t.Add(SecGeneral, "UnderlineFolders", K::Bool, &UnderlineFolders, true);
    t.Add(SecGeneral, "ShowColumnLastAccDate", K::Bool, &ShowColumnLastAccDate, false);
    t.Add(SecGeneral, "ShowColumnCreationDate", K::Bool, &ShowColumnCreationDate, false);
    t.Add(SecGeneral, "ShowColumnAttributes", K::Bool, &ShowColumnAttributes, false);
    t.Add(SecGeneral, "RunOnce", K::Bool, &RunOnce, false);
    t.Add(SecGeneral, "GUIFontUseSystem", K::Bool, &GUIFontUseSystem, true);
    // While GUIFontUseSystem is on, the two font rows are skipped by ReadAllSettings and their
    // keys are deleted by SaveSettings.
    t.Add(SecGeneral, "GUIFont", K::Text, &GUIFont, QVariant(), D::SystemFontName).OnlyWithCustomFont = true;
    t.Add(SecGeneral, "GUIFontSize", K::Int, &GUIFontSize, QVariant(), D::SystemFontSize).OnlyWithCustomFont = true;
    t.Add(SecGeneral, "BrowseTroughShell", K::Bool, &BrowseTroughShell, true);
    t.Add(SecGeneral, "SplitterPercent", K::Int, &SplitterPercent, 50);
    t.Add(SecGeneral, "LastTheme", K::Text, &LastTheme, QStringLiteral("Alien"));
    t.Add(SecGeneral, "ForceSharedOverlay", K::Bool, &ForceSharedOverlay, true);
    t.Add(SecGeneral, "UseSystemForFileOperationsForVistaUp", K::Bool, &UseSystemForFileOperationsForVistaUp, false);
    t.Add(SecGeneral, "ShowOldToolbars", K::Bool, &ShowOldToolbars, false);
    t.Add(SecGeneral, "ShowRibbonExpanded", K::Bool, &ShowRibbonExpanded, true);
    t.Add(SecGeneral, "Use64bitsContextMenu", K::Bool, &Use64bitsContextMenu, true);
    t.Add(SecGeneral, "DisplayAppBarWithBigIcons", K::Bool, &DisplayAppBarWithBigIcons, false);
    t.Add(SecGeneral, "DisplayFolderTabAtBottom", K::Bool, &DisplayFolderTabAtBottom, true);
    // With Load off, ReadAllSettings passes over this row and LoadSettings carries the current
    // value across its reset. SaveSettings still treats it like other rows.
    t.Add(SecGeneral, "LanguageID", K::Int, &LanguageID, 1033).Load = false;

    t.Add(SecColors, "UserColor", K::Bool, &UserColor, true);
    t.Add(SecColors, "ImmersiveSkin", K::Bool, &ImmersiveSkin, true);
    t.Add(SecColors, "ColorBackground", K::Color, &ColorBackground, clWindow);
    t.Add(SecColors, "ColorTexte", K::Color, &ColorTexte, clWindowText);
    t.Add(SecColors, "ColorSelection", K::Color, &ColorSelection, clHighlight);
    t.Add(SecColors, "ColorBackgrSelection", K::Color, &ColorBackgrSelection, clWindow);
    t.Add(SecColors, "ColorCurrTexte", K::Color, &ColorCurrTexte, 0);
    t.Add(SecColors, "ColorCurrBckGrTexte", K::Color, &ColorCurrBckGrTexte, 0xADADD6);
    t.Add(SecColors, "ColorCompressed", K::Color, &ColorCompressed, 0xFF0000);
    t.Add(SecColors, "ColorOdd", K::Color, &ColorOdd, 0xC0C0C0);
    t.Add(SecColors, "SelectedBold", K::Bool, &SelectedBold, false);
    t.Add(SecColors, "OddLine", K::Bool, &OddLine, true);

    t.Add(SecThumbnails, "Size", K::Pixels, &Size, 100);
    t.Add(SecThumbnails, "IExtractPrior", K::Int, &IExtractPrior, 0);
    t.Add(SecThumbnails, "ExtractForFolder", K::Bool, &ExtractForFolder, true);

    t.Add(SecAutoUpdate, "Frequency", K::Int, &Frequency, 0);
    t.Add(SecAutoUpdate, "LastChecked", K::DateTime, &LastChecked, QVariant(), D::SixtyDaysAgo);
    // Written only with the update dates, by their own writer.
    t.Add(SecAutoUpdate, "DontAskBefore", K::DateTime, &DontAskBefore, QVariant(), D::SixtyDaysAgo).Save = false;
    t.Add(SecAutoUpdate, "GetNewsRSS", K::Bool, &GetNewsRSS, true);

    t.Add(SecComparison, "ColorMissing", K::Color, &ColorMissing, 0xBBBBFF);
    t.Add(SecComparison, "ColorModified", K::Color, &ColorModified, 0xDDDDFF);
    t.Add(SecComparison, "UseInternalDiffTool", K::Bool, &UseInternalDiffTool, true);
    t.Add(SecComparison, "PathOfExternalDiffTool", K::Text, &PathOfExternalDiffTool, QString());
    t.Add(SecComparison, "ParamsOfExternalDiffTool", K::Text, &ParamsOfExternalDiffTool, QStringLiteral("%1 %2"));

    t.Add(SecQuickView, "SumatraPDFDefaultDisplayMode", K::Int, &SumatraPDFDefaultDisplayMode, 0);
    t.Add(SecQuickView, "OpenWithMode", K::Int, &OpenWithMode, 0);
    return t.Rows;
}

QFont ApplicationFont()
{
    return QGuiApplication::font();
}

// Widths stored as "w1;w2;...;": one trailing ";" dropped, 120 for an item
// that is not a number.
QList<int> ParseColumnWidths(const QString &text)
{
    // Just one trailing ";" goes: "270;26;" gives 270, 26, while "270;26;;" gives 270, 26, 120,
    // because the empty item left over is not a number. The count of items is not checked against
    // the number of columns.
    QString body = text.trimmed();
    if (body.endsWith(QLatin1Char(';')))
        body.chop(1);
    // Without this, blank text or a lone ";" would split into one empty item and give a single
    // column of 120.
    if (body.isEmpty())
        return DefaultColumnWidths;
    QList<int> widths;
    for (const QString &item : body.split(QLatin1Char(';'))) {
        int width = 0;
        widths.append(ParseSettingInt(item, width) ? width : 120);
    }
    return widths;
}

// Puts a ";" after each width, the last one included, which ParseColumnWidths expects: 270 and 26
// become "270;26;". An empty list gives empty text, which reads back as the default widths.
QString ColumnWidthsText(const QList<int> &widths)
{
    QString text;
    for (int width : widths)
        text += QString::number(width) + QLatin1Char(';');
    return text;
}

// Older versions kept one key per column; when they are present they win.
void ReadOldColumnWidths(const TZMIniFile &ini, int pane, QList<int> &widths)
{
    const QString section = PaneSection(pane);
    const QString n = QString::number(pane);
    // The name column's key decides for the whole set: without it the other old keys are ignored
    // and the widths already loaded stay.
    if (!ini.ValueExists(section, QStringLiteral("ColNameW") + n))
        return;
    auto read = [&](const char *name, int def) {
        int value = def;
        // A missing key reads as empty text, which fails to parse, so that column gets its default
        // while the others keep their stored widths.
        if (!ParseSettingInt(ini.ReadString(section, QString::fromLatin1(name) + n, QString()), value))
            value = def;
        return value;
    };
    // The second column has no old key and gets its fixed 26.
    widths = {read("ColNameW", 270), 26,
              read("ColSizeW", 90), read("ColTypeW", 120),
              read("ColModW", 120), read("ColLastW", 120),
              read("ColCreW", 120), read("ColAttrW", 50)};
}

// Joins the numbered pieces of a pane's path, starting at 1. The first missing or empty piece ends
// the path, so pieces behind a gap are ignored.
QString ReadRootPath(const TZMIniFile &ini, int pane)
{
    const QString prefix = QStringLiteral("CheminLV%1-").arg(pane);
    QString path;
    for (int n = 1;; ++n) {
        const QString piece = ini.ReadString(SecRootPaths, prefix + QString::number(n), QString());
        if (piece.isEmpty())
            break;
        path += piece;
    }
    return path;
}

// Cuts the path into pieces numbered from 1: 2500 characters give pieces of 1024, 1024 and 452. An
// empty path writes no key. The section must be erased beforehand, or the surplus pieces of a
// longer old path would be joined onto the new one.
void WriteRootPath(TZMIniFile &ini, int pane, const QString &path)
{
    const QString prefix = QStringLiteral("CheminLV%1-").arg(pane);
    for (int start = 0, n = 1; start < path.size(); start += RootPathPieceLength, ++n)
        ini.WriteString(SecRootPaths, prefix + QString::number(n), path.mid(start, RootPathPieceLength));
}

// A zero size becomes three quarters of the first monitor; an edge outside the
// virtual desktop brings the window back to the desktop's top or left.
void FitWindowRectangle(const TSettingsScreen &screen)
{
    // On a 1024 x 768 monitor a window without a stored size becomes 768 x 576. This has to come
    // before the edge tests below, which add the size to the position.
    if (WinWidth == 0)
        WinWidth = screen.FirstMonitor.width() * 3 / 4;
    if (WinHeight == 0)
        WinHeight = screen.FirstMonitor.height() * 3 / 4;
    const QRect desk = screen.VirtualDesktop;
    // With a desktop 768 high starting at 0, a window at top 300 and 576 high would end at 876, so
    // its top goes back to 0. The size is not reduced: a window larger than the desktop starts at
    // the desktop's edge and reaches beyond the other side.
    if (WinTop < desk.top() || WinTop + WinHeight > desk.top() + desk.height())
        WinTop = desk.top();
    if (WinLeft < desk.left() || WinLeft + WinWidth > desk.left() + desk.width())
        WinLeft = desk.left();
}

// A date in the future, or a "don't ask" date far from the last check, is not trusted.
void CorrectAutoUpdate()
{
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime sixtyDaysAgo = now.addDays(-60);
    // Values other than 0 to 3 fall back to 0, the default in the table.
    if (Frequency < 0 || Frequency > 3)
        Frequency = 0;
    // LastChecked is corrected first because the test of DontAskBefore measures the distance from
    // it.
    if (!LastChecked.isValid() || LastChecked > now)
        LastChecked = sixtyDaysAgo;
    constexpr qint64 msPerDay = 24 * 3600 * 1000;
    // The distance counts in either direction and is cut to whole days: 31 days and 23 hours still
    // pass, 32 days do not.
    if (!DontAskBefore.isValid() || std::abs(LastChecked.msecsTo(DontAskBefore)) / msPerDay > 31)
        DontAskBefore = sixtyDaysAgo;
}

// SaveSettings runs this on each save, after the current values are in the ini object. The old
// column keys in particular have to go: ReadOldColumnWidths lets them win, so if they stayed, the
// next load would override the widths just saved.
void DeleteObsoleteKeys(TZMIniFile &ini)
{
    for (const char *key : {"UseFont", "UseFontSize", "allwaysmax"})
        ini.DeleteKey(SecGeneral, QString::fromLatin1(key));
    for (const char *key : {"FormTop", "FormLeft"})
        ini.DeleteKey(SecFileOp, QString::fromLatin1(key));
    for (const char *key : {"FrameName", "Height", "Width"})
        ini.DeleteKey(SecThumbnails, QString::fromLatin1(key));
    for (int pane = 1; pane <= 2; ++pane)
        for (const char *key : {"ColNameW", "ColSizeW", "ColTypeW", "ColModW", "ColLastW", "ColCreW", "ColAttrW"})
            ini.DeleteKey(PaneSection(pane), QString::fromLatin1(key) + QString::number(pane));
    for (const char *key : {"VisID", "VisOscillo"})
        ini.DeleteKey(SecQuickView, QString::fromLatin1(key));
}

// Tests the live value of GUIFontUseSystem, so the answer for a font row can differ between
// loading and saving if the user switched the option meanwhile.
bool RowApplies(const TSettingDef &def)
{
    return !def.OnlyWithCustomFont || !GUIFontUseSystem;
}

} // namespace

// Built on the first call and unchanged afterwards. GStoredTexts relies on this, as it refers to
// rows by index alone.
const QList<TSettingDef> &SettingsTable()
{
    static const QList<TSettingDef> table = BuildSettingsTable();
    return table;
}

// Worked out anew on each call, since some rules depend on the clock, the application font or the
// current screen. Pixels defaults come back already scaled, ready for SetSettingValue.
QVariant SettingDefaultValue(const TSettingDef &def)
{
    switch (def.DefaultRule) {
    case TSettingDefault::Fixed:
        // Pixel defaults are given at 96 DPI and held at the screen's.
        if (def.Kind == TSettingKind::Pixels)
            return ScaleFrom96Dpi(def.Default.toInt(), CurrentSettingsScreen().DPI);
        return def.Default;
    case TSettingDefault::Now:
        return QDateTime::currentDateTime();
    case TSettingDefault::SixtyDaysAgo:
        return QDateTime::currentDateTime().addDays(-60);
    case TSettingDefault::SystemFontName:
        return ApplicationFont().family();
    case TSettingDefault::SystemFontSize: {
        // Qt returns -1 here for a font whose size was set in pixels; 9 points are used then.
        const int points = ApplicationFont().pointSize();
        return points > 0 ? points : 9;
    }
    }
    return def.Default;
}

// Returns a copy of the live variable as a QVariant. Pixels values come out as held in memory, at
// the screen's DPI; SettingText gives the form used in the file.
QVariant SettingValue(const TSettingDef &def)
{
    switch (def.Kind) {
    case TSettingKind::Bool:
        return *static_cast<bool *>(def.Value);
    case TSettingKind::Int:
    case TSettingKind::Pixels:
    case TSettingKind::Color:
        return *static_cast<int *>(def.Value);
    case TSettingKind::Text:
        return *static_cast<QString *>(def.Value);
    case TSettingKind::DateTime:
        return *static_cast<QDateTime *>(def.Value);
    case TSettingKind::ColumnWidths:
        return QVariant::fromValue(*static_cast<QList<int> *>(def.Value));
    }
    return {};
}

// Stores through the row's pointer without a range check. Pixels values must already be at the
// screen's DPI, as SettingDefaultValue and ReadSetting deliver them.
void SetSettingValue(const TSettingDef &def, const QVariant &value)
{
    switch (def.Kind) {
    case TSettingKind::Bool:
        *static_cast<bool *>(def.Value) = value.toBool();
        break;
    case TSettingKind::Int:
    case TSettingKind::Pixels:
    case TSettingKind::Color:
        *static_cast<int *>(def.Value) = value.toInt();
        break;
    case TSettingKind::Text:
        *static_cast<QString *>(def.Value) = value.toString();
        break;
    case TSettingKind::DateTime:
        *static_cast<QDateTime *>(def.Value) = value.toDateTime();
        break;
    case TSettingKind::ColumnWidths:
        *static_cast<QList<int> *>(def.Value) = value.value<QList<int>>();
        break;
    }
}

// Starts from the default and replaces it only when the text parses, so a malformed number or date
// gives the default and not zero. The variable is set on each path, and what it held before does
// not survive the call.
void ReadSetting(const TZMIniFile &ini, const TSettingDef &def)
{
    const QVariant fallback = SettingDefaultValue(def);
    if (!ini.ValueExists(def.Section, def.Key)) {
        SetSettingValue(def, fallback);
        return;
    }
    const QString text = ini.ReadString(def.Section, def.Key, QString());
    QVariant value = fallback;
    int number = 0;
    switch (def.Kind) {
    case TSettingKind::Bool:
        // Any non-zero number means true, so "2" and "-1" do as well; a word such as "true" is not
        // a number and leaves the default.
        if (ParseSettingInt(text, number))
            value = number != 0;
        break;
    case TSettingKind::Int:
        if (ParseSettingInt(text, number))
            value = number;
        break;
    case TSettingKind::Pixels:
        if (ParseSettingInt(text, number))
            value = ScaleFrom96Dpi(number, CurrentSettingsScreen().DPI);
        break;
    case TSettingKind::Color:
        if (ParseSettingColor(text, number))
            value = number;
        break;
    case TSettingKind::Text:
        // Taken as it is, without trimming. A key that exists with an empty value gives empty
        // text, not the default, so a text the user cleared stays cleared.
        value = text;
        break;
    case TSettingKind::DateTime: {
        double days = 0;
        // Dates are stored as a number of days. Infinity and NaN are turned away before the
        // conversion, and a number that gives no valid date keeps the default.
        if (TZMIniFile::ParseFloat(text.trimmed(), days) && std::isfinite(days)) {
            const QDateTime moment = TZMIniFile::DaysToDateTime(days);
            if (moment.isValid())
                value = moment;
        }
        break;
    }
    case TSettingKind::ColumnWidths:
        value = QVariant::fromValue(ParseColumnWidths(text));
        break;
    }
    SetSettingValue(def, value);
}

// The counterpart of ReadSetting: gives the text that SaveSettings writes and compares with the
// remembered one. A change to the format of one kind has to be matched there, or stored values
// stop loading.
QString SettingText(const TSettingDef &def)
{
    switch (def.Kind) {
    case TSettingKind::Bool:
        return *static_cast<bool *>(def.Value) ? QStringLiteral("1") : QStringLiteral("0");
    case TSettingKind::Int:
    case TSettingKind::Color:
        // Colours are written as signed decimal numbers: 0xBBBBFF becomes 12303359, and a colour
        // with the top bit set comes out negative, which ParseSettingColor accepts.
        return QString::number(*static_cast<int *>(def.Value));
    case TSettingKind::Pixels:
        return QString::number(ScaleTo96Dpi(*static_cast<int *>(def.Value), CurrentSettingsScreen().DPI));
    case TSettingKind::Text:
        return *static_cast<QString *>(def.Value);
    case TSettingKind::DateTime:
        return TZMIniFile::DateTimeText(*static_cast<QDateTime *>(def.Value));
    case TSettingKind::ColumnWidths:
        return ColumnWidthsText(*static_cast<QList<int> *>(def.Value));
    }
    return {};
}

QString SettingsFileOfRecord()
{
    return GSettingsFileOfRecord;
}

// Covers the table rows, the root paths and the settings lists. It also puts LanguageID back to
// its default, and a caller that wants to keep the language has to save it first, as LoadSettings
// does.
void ResetSettingsToDefaults()
{
    CheminLV1.clear();
    CheminLV2.clear();
    for (const TSettingDef &def : SettingsTable())
        SetSettingValue(def, SettingDefaultValue(def));
    FreeSettingsLists();
    ResetSettingsLists();
}

namespace {
// Per row of the table, the text the file held for it as this process last
// read or wrote it (for a key the file lacked: the text of the value loaded).
// A save writes only rows whose text changed since, so a newer value another
// process of the program saved meanwhile is not undone.
QList<QString> GStoredTexts;
// The root paths as last loaded or saved. Unset before the first load or save, which
// RootPathsChangedSinceStored counts as a change.
std::optional<std::pair<QString, QString>> GStoredRootPaths;

// Call it after the loaded values have been corrected, with a null ini when no file was read. One
// text goes in for each table row, also for rows that are not loaded or saved, so that the indexes
// match the table.
void RememberStoredTexts(const TZMIniFile *ini)
{
    GStoredTexts.clear();
    for (const TSettingDef &def : SettingsTable()) {
        // The file's own text is kept, not the value made from it, so a correction made while
        // loading shows up as a change. With "9" stored for Frequency, CorrectAutoUpdate makes it
        // 0, the texts differ, and the next save writes "0".
        const bool inFile = ini && ini->ValueExists(def.Section, def.Key);
        GStoredTexts << (inFile ? ini->ReadString(def.Section, def.Key, QString()) : SettingText(def));
    }
    GStoredRootPaths = std::pair{CheminLV1, CheminLV2};
}

// A missing section also counts as changed, so paths that vanished from the file are written
// again.
bool RootPathsChangedSinceStored(const TZMIniFile &ini)
{
    return !GStoredRootPaths || *GStoredRootPaths != std::pair{CheminLV1, CheminLV2} || !ini.SectionExists(SecRootPaths);
}

void ReadAllSettings(const TZMIniFile &ini)
{
    CheminLV1 = ReadRootPath(ini, 1);
    CheminLV2 = ReadRootPath(ini, 2);
    // GUIFontUseSystem decides whether the font rows are read, so it goes first.
    for (const TSettingDef &def : SettingsTable())
        if (def.Load && def.Key == QLatin1String("GUIFontUseSystem"))
            ReadSetting(ini, def);
    // Rows with Load off are left alone, and so are the font rows while the system font is in use;
    // those keep the defaults set by the reset.
    for (const TSettingDef &def : SettingsTable())
        if (def.Load && RowApplies(def))
            ReadSetting(ini, def);
    // Has to follow the table loop, which fills the same two lists from the newer keys; run
    // earlier, the old widths would be overwritten.
    ReadOldColumnWidths(ini, 1, ColumnsWidthLV1);
    ReadOldColumnWidths(ini, 2, ColumnsWidthLV2);
    LoadSettingsLists(ini);
}
} // namespace

void SelectInterfaceLanguage(int langID)
{
    TZMLanguageTable &languages = TZMLanguageTable::Instance();
    // The built-in language needs no lookup. A language that cannot be selected also ends with the
    // built-in texts.
    if (langID == ZMBuiltinLangID || !languages.SelectLanguage(langID))
        languages.ResetToBuiltin();
    // Holds the requested number even when the built-in texts had to step in, and this number is
    // also what goes into the file.
    LanguageID = langID;
    // Kept at once: the next start, or a window started meanwhile, speaks it.
    WriteIniIntegerRetry(SettingsFilePath, SecGeneral, QStringLiteral("LanguageID"), langID);
}

namespace {

// The reason put into the notice for the user; empty when there is no damage.
QString DamageText(TZMIniDamage damage)
{
    switch (damage) {
    case TZMIniDamage::NulBytes: return ZMText("ZMSettingsDamageNul");
    case TZMIniDamage::BinaryData: return ZMText("ZMSettingsDamageBinary");
    case TZMIniDamage::LongLine: return ZMText("ZMSettingsDamageLongLine").arg(TZMIniFile::MaxLineLength / 1024);
    case TZMIniDamage::None: break;
    }
    return {};
}

// Moves a damaged settings file out of the way under a name of its own:
// "<name>.bad", or "<name>.bad.2" and on when an earlier one is kept there,
// so no damaged file is lost to a later one. Only when 99 are kept does the
// newest take the place of the first. Returns the name it now has; empty when
// it could not be moved, also when another process of the program moved it first.
QString SetDamagedFileAside(const QString &fileName, int &error)
{
    // The new name is built from the path returned here and not from fileName, so for a link the
    // two may lie in different folders.
    const QString file = ZMFinalLinkTarget(fileName, &error);
    if (file.isEmpty())
        return {};
    constexpr int MaxKept = 99;
    for (int number = 1; number <= MaxKept; ++number) {
        // Gives ".bad" for 1, ".bad.2" for 2, and so on up to ".bad.99".
        const QString aside = file + QStringLiteral(".bad") + (number > 1 ? QStringLiteral(".%1").arg(number) : QString());
        if (ZMPosix::RenameEntry(file, aside, true, &error))
            return aside;
        // EEXIST means the name is taken and the next number is tried. Another error ends the
        // search and reaches the caller through error.
        if (error != EEXIST)
            return {};
    }
    const QString first = file + QStringLiteral(".bad");
    return ZMPosix::RenameEntry(file, first, false, &error) ? first : QString();
}

// Reads the settings file unless it is damaged. A damaged one is set aside
// and left unread: its values are not to be trusted, and the next save would
// merge the new ones into the junk. GSettingsDamageNotice says what was done.
std::unique_ptr<TZMIniFile> OpenUndamagedSettings(const QString &fileName)
{
    // May be null when the file could not be opened in time; that is passed on without a damage
    // notice.
    std::unique_ptr<TZMIniFile> ini = OpenIniWithRetry(fileName, IniRetryTimeoutMs);
    if (!ini || ini->Damage() == TZMIniDamage::None)
        return ini;
    // Fetched before ini is released, because the damage is recorded in that object.
    const QString reason = DamageText(ini->Damage());
    ini.reset();
    int error = 0;
    const QString aside = SetDamagedFileAside(fileName, error);
    // ENOENT is left without a notice: the file is already gone, moved by another process. Other
    // failures are reported with their system error text.
    if (!aside.isEmpty())
        GSettingsDamageNotice = ZMText("ZMSettingsDamaged").arg(ZMPathForDisplay(fileName), reason, ZMPathForDisplay(aside));
    else if (error != ENOENT)
        GSettingsDamageNotice = ZMText("ZMSettingsDamagedNotKept").arg(ZMPathForDisplay(fileName), reason,
                                                                       ZMPosix::ErrorText(error));
    return nullptr;
}

} // namespace

QString SettingsDamageNotice() { return GSettingsDamageNotice; }

// The steps depend on their order: defaults go in first, so that anything the file lacks has a
// value, then the file's values, then the corrections, and last the remembered texts that the next
// save compares with. When the file cannot be read, the settings stay at their corrected defaults.
void LoadSettings(const QString &fileName)
{
    GSettingsFileOfRecord = fileName;
    GSettingsDamageNotice.clear();
    // The reset below would put the language back to the default, and the file's LanguageID is not
    // loaded, so the current one is carried across.
    const int keptLanguage = LanguageID;
    ResetSettingsToDefaults();
    LanguageID = keptLanguage;
    // Another process of the program may be saving right now: wait for it as
    // every other settings access does; a file that stays unreadable gives defaults.
    const std::unique_ptr<TZMIniFile> ini = OpenUndamagedSettings(fileName);
    if (ini)
        ReadAllSettings(*ini);
    FitWindowRectangle(CurrentSettingsScreen());
    CorrectAutoUpdate();
    RememberStoredTexts(ini.get());
}

// Merges this process's changes into the file as it is now, opened afresh, and returns false with
// a message when that fails. The remembered texts and paths are replaced only after UpdateFile has
// succeeded, so after a failed save the same rows still count as changed and are tried again.
bool SaveSettings(const QString &fileName, QString *error)
{
    GSettingsFileOfRecord = fileName;
    // Lets each failure path fill the optional message and return false in one statement.
    const auto fail = [&](const QString &reason) {
        if (error)
            *error = ZMText("ZMSettingsNotSaved").arg(reason);
        return false;
    };
    try {
        const std::unique_ptr<TZMIniFile> ini = OpenIniWithRetry(fileName, IniRetryTimeoutMs);
        if (!ini)
            return fail(ZMText("ZMSettingsNotOpened").arg(ZMPathForDisplay(fileName)));
        if (RootPathsChangedSinceStored(*ini)) {
            // Erased as a whole before writing, because WriteRootPath replaces just the pieces it
            // needs.
            ini->EraseSection(SecRootPaths);
            WriteRootPath(*ini, 1, CheminLV1);
            WriteRootPath(*ini, 2, CheminLV2);
        }
        const QList<TSettingDef> &table = SettingsTable();
        // Changed on a copy, so that an exception before the end leaves GStoredTexts matching what
        // was last read or written.
        QList<QString> storedTexts = GStoredTexts;
        for (qsizetype row = 0; row < table.size(); ++row) {
            const TSettingDef &def = table[row];
            if (!def.Save)
                continue;
            if (!RowApplies(def)) {
                // Deleted and not just skipped, so a font chosen earlier does not come back when
                // the user later turns the system font off.
                ini->DeleteKey(def.Section, def.Key);
                continue;
            }
            const QString text = SettingText(def);
            // Example: both processes load Size 100, the other one saves 150, and this one, still
            // at 100, leaves the 150 alone. A key missing from the file is written even when
            // unchanged, which also carries widths from the old column keys over to the new one.
            // Without an earlier load there are no remembered texts, and the rows are all written.
            if (row < storedTexts.size() && storedTexts[row] == text && ini->ValueExists(def.Section, def.Key))
                continue; // unchanged here: keep what the file holds now
            ini->WriteString(def.Section, def.Key, text);
            if (row < storedTexts.size())
                storedTexts[row] = text;
        }
        SaveSettingsLists(*ini);
        DeleteObsoleteKeys(*ini);
        ini->UpdateFile();
        // Comes after UpdateFile, so the lists are not reported as written when the file could not
        // be replaced.
        SettingsListsWritten();
        GStoredTexts = storedTexts;
        GStoredRootPaths = std::pair{CheminLV1, CheminLV2};
        return true;
    } catch (const std::exception &e) {
        return fail(QString::fromLocal8Bit(e.what()));
    }
}

// Asks anew on each call, so a changed screen layout or DPI takes effect with the next setting
// converted.
TSettingsScreen CurrentSettingsScreen()
{
    if (GScreenOverride)
        return *GScreenOverride;
    TSettingsScreen result;
    const QList<QScreen *> screens = QGuiApplication::screens();
    // Without a screen, a 1024 x 768 desktop is assumed, so the window sizes computed from it do
    // not become zero.
    if (screens.isEmpty()) {
        result.FirstMonitor = result.VirtualDesktop = QRect(0, 0, 1024, 768);
        return result;
    }
    // Rounded to a whole number, as logical DPI can be fractional; a zero or negative result is
    // replaced by 96 to keep the scaling meaningful.
    result.DPI = qRound(screens.first()->logicalDotsPerInch());
    if (result.DPI <= 0)
        result.DPI = 96;
    result.FirstMonitor = screens.first()->geometry();
    // Spans the screens of the whole virtual desktop, so a window on a second monitor is not
    // pulled back to the first.
    result.VirtualDesktop = screens.first()->virtualGeometry();
    return result;
}

// An empty optional removes the override and brings the real screens back.
void OverrideSettingsScreen(const std::optional<TSettingsScreen> &screen)
{
    GScreenOverride = screen;
}

// Writes the two dates alone, without a full save, and to SettingsFilePath, not to the file of
// record. It does not touch the remembered texts, so a changed LastChecked is written once more by
// the next SaveSettings. When the file cannot be opened, it returns quietly.
void SaveAutoUpdateDates()
{
    const std::unique_ptr<TZMIniFile> ini = OpenIniWithRetry(SettingsFilePath);
    if (!ini)
        return;
    const QString section = QStringLiteral("AutoUpdate");
    ini->WriteDateTime(section, QStringLiteral("LastChecked"), ZMSettings::LastChecked);
    ini->WriteDateTime(section, QStringLiteral("DontAskBefore"), ZMSettings::DontAskBefore);
    try {
        ini->UpdateFile();
    } catch (const EZMIniFileError &) {
        // The settings file stays as it was; nothing is reported.
    }
}

// Fetches this one value without a full load and leaves the other settings as they are. A missing
// key or a file that cannot be opened gives true, the same default as in the table.
void ReadImmersiveSkinSetting()
{
    const std::unique_ptr<TZMIniFile> ini = OpenIniWithRetry(SettingsFilePath);
    ZMSettings::ImmersiveSkin = ini ? ini->ReadBool(QStringLiteral("Colors"), QStringLiteral("ImmersiveSkin"), true) : true;
}
