#pragma once
// The list-valued settings of "Zelmarosh.ini" and the lookups on them:
// search histories, file colours, external editors, thumbnail plug-ins,
// viewer modes forced by mask, and the archive handler table ([NonWinFS]).
// LoadSettings/SaveSettings read and write them through LoadSettingsLists and
// SaveSettingsLists; they are owned here and live until FreeSettingsLists.
#include "Utils/uColorWord.h"
#include "Utils/uCommandLine.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class TZMIniFile;

constexpr int MaxHistoryItems = 40;

struct TFileColor
{
    QString FileExtension; // masks separated by ";"
    TColor FileColor = 0;
};

struct TEditFile
{
    QString ExtensionMask; // masks separated by ";"
    QString AppForEdition; // command line as stored
};

struct ZMXPlugins
{
    QString Name;       // path of the plug-in library
    QStringList ExtLst; // extensions it handles
};

// Kind of an archive handler, from the extension of its file.
enum TNonWinFSPIType { piUnknown = 0, piWCX = 1, piZMX = 2 };

struct TNonWinFSIniRecord
{
    QString Extensions;  // lower case, separated by ";"
    QString PackerPath;
    int Capabilities = 0;
    int PIType = piUnknown; // not stored
};

namespace ZMSettings {

extern QStringList FilterHistory;   // [Files] "FilterString"
extern QStringList ContentHistory;  // [Files] "ContentStrings"
extern QList<TFileColor> FileColors; // [Files] "FileColor"n / "FileColorValue"n
// [Editors]: element 0 is the default editor (mask "*.*", key "Default").
extern QList<TEditFile> EditFiles;
extern QList<ZMXPlugins> PluginsZMX; // [PluginsZMX] "PIPlugin"nnn / "PIAssoc"nnn
// [QuickView] "ForcedViewMode_"n: "masks|mode". Absent until the file holds
// a positive count or the options dialog creates it.
extern std::optional<QStringList> ForcedViewModes;

// The archive handler table, read once per process by LoadNonWinFSHandlers.
extern QList<TNonWinFSIniRecord> NonWinFSHandlers;

// The last search of the focused pane, handed to the viewer.
extern QString LastSearchContent;
extern bool LastSearchCaseSensitive;
extern bool LastSearchWholeWord;
extern bool LastSearchHexa;

} // namespace ZMSettings

// Command of the default editor when the file names none: empty, the
// desktop's text editor.
QString DefaultEditorCommand();
// Whether an editor command names a program the user chose.
bool IsChosenEditorCommand(const QString &command);
// The desktop's text editor for a file: the default application of plain
// text, else a known editor found on PATH; empty when there is none.
TProgramCommand DesktopTextEditor(const QString &fileName);
// The handler line used when the handler section is empty.
QString DefaultNonWinFSHandlerLine();

// Lists to their empty state; the editors list keeps its default element.
void FreeSettingsLists();
void ResetSettingsLists();
// Loading remembers what the file held. Saving writes every list except one
// unchanged here whose keys another process rewrote since, so that newer list
// survives. Call SettingsListsWritten once the file saved into is stored.
void LoadSettingsLists(const TZMIniFile &ini);
void SaveSettingsLists(TZMIniFile &ini);
void SettingsListsWritten();

// History and extension-list texts: items joined by a separator; an item
// holding a blank, a control character, the separator or a double quote is
// quoted with inner quotes doubled. Reading also splits at blanks outside quotes.
QString JoinListText(const QStringList &items, QChar separator);
QStringList SplitListText(const QString &text, QChar separator);

// Put a text at the head of its history (trimmed, no duplicate regardless of
// case, at most MaxHistoryItems); an empty text changes nothing. When a list
// is given it receives a copy of the history.
void AddToFilterHistory(const QString &text, QStringList *list = nullptr);
void AddToContentHistory(const QString &text, QStringList *list = nullptr);

// Masks with "*", "?" and "[set]" matched against a whole name, ignoring
// case; "*" also crosses "/", and "*.*" matches every name. Blanks around a
// mask are part of it. Both go through TZMMask (Utils/uZMMask.h).
bool MatchesMask(const QString &name, const QString &mask);
// Any of the masks of a ";"-separated list.
bool MatchesMaskList(const QString &name, const QString &maskList);

// The editor for a file: the first editor whose masks match, else the
// default (the desktop's text editor when none was chosen); with shiftDown
// the default always. The program comes back with
// its arguments, the file already put in place of "%1".
TProgramCommand GetEditorForFile(const QString &fileName, bool shiftDown);
// Same, taking the Shift state from the keyboard.
TProgramCommand GetEditorForFile(const QString &fileName);
TProgramCommand ExpandEditorCommand(const QString &command, const QString &fileName);

// Viewer mode forced for a file name by [QuickView], or -1.
int GetForcedViewMode(const QString &fileName);

// Reads the handler table once per process (later calls return at once) and
// keeps the INI object for SaveNonWinFSHandlers.
void LoadNonWinFSHandlers(const QString &iniFileName, const QString &section);
// Rewrites the section from the table; false when nothing was loaded, an
// entry's extensions cannot be stored as a key (nothing is changed then), or
// the file could not be written.
bool SaveNonWinFSHandlers(const QString &section);
// Drops the table and its INI object (module shutdown; tests).
void FreeNonWinFSHandlers();
TNonWinFSIniRecord ParseNonWinFSHandlerLine(const QString &key, const QString &value);
int NonWinFSPITypeOf(const QString &packerPath);

// "ccc" + expression: case-sensitive, whole word, hexadecimal as "1"/"0";
// "000" when there is no expression.
QString EncodeLastSearchExpression();
