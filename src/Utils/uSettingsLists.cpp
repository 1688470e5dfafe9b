/*
 * Holds the list-type settings of the program in globals: filter and content histories, file
 * colours, editors, plugins, forced view modes and the handler table for archives.
 * LoadSettingsLists fills most of them from the settings file and notes what it read;
 * SaveSettingsLists uses those notes to decide which lists to write, and SettingsListsWritten must
 * follow once the file is really on disk. The handler table has an INI object and a load, save and
 * free cycle of its own. The remaining functions answer questions from the loaded lists, such as
 * which editor or view mode fits a file name, and convert lists to and from one line of text.
 */
#include "Utils/uSettingsLists.h"

#include "Utils/uSettingParsers.h"
#include "Utils/uSettingsSections.h"
#include "Utils/uZMMask.h"
#include "platform/TZMIniFile.h"
#include "platform/uProgramSearch.h"
#include "platform/uXdgApps.h"

#include <QGuiApplication>
#include <QRegularExpression>

#include <array>

namespace ZMSettings {

QStringList FilterHistory;
QStringList ContentHistory;
QList<TFileColor> FileColors;
// Entry 0 is the default editor with the mask "*.*"; the associations start at index 1, which is
// also the number of the key SaveEditors gives them.
QList<TEditFile> EditFiles;
QList<ZMXPlugins> PluginsZMX;
// No value and an empty list differ: without a value SaveForcedViewModes leaves the file's keys
// alone, while an empty list deletes them and writes a count of 0.
std::optional<QStringList> ForcedViewModes;
QList<TNonWinFSIniRecord> NonWinFSHandlers;

QString LastSearchContent;
bool LastSearchCaseSensitive = false;
bool LastSearchWholeWord = false;
bool LastSearchHexa = false;

} // namespace ZMSettings

using namespace ZMSettings;

namespace {

using ZMSettingsSections::SecFiles;
const QString SecEditors = QStringLiteral("Editors");
const QString SecPluginsZMX = QStringLiteral("PluginsZMX");
using ZMSettingsSections::SecQuickView;
const QString KeyFilterString = QStringLiteral("FilterString");
const QString KeyContentStrings = QStringLiteral("ContentStrings");
const QString KeyForcedCount = QStringLiteral("ForcedViewModeCnt");

constexpr QChar HistorySeparator = u'%';
constexpr QChar ExtensionSeparator = u',';
constexpr int MaxEditorCommandLength = 260;
constexpr int MaxPackerPathLength = 260;
constexpr int MaxHandlerValueLength = 264;
constexpr int MaxPlugins = 999;

// Set from LoadNonWinFSHandlers until FreeNonWinFSHandlers. It doubles as the "already loaded"
// flag and as the file that SaveNonWinFSHandlers writes to.
std::unique_ptr<TZMIniFile> GNonWinFSIni;

// Space and every control character count as blank, as in TrimControl. SplitListText ends an
// unquoted item at a blank, so NeedsQuotes has to use this same test.
bool IsListBlank(QChar c)
{
    return c.unicode() <= 32;
}

// An empty item gets no quotes; it is joined as nothing between two separators, and SplitListText
// drops it on reading.
bool NeedsQuotes(const QString &item, QChar separator)
{
    if (item.isEmpty())
        return false;
    for (QChar c : item)
        if (IsListBlank(c) || c == separator || c == QLatin1Char('"'))
            return true;
    return false;
}

QString TrimControl(const QString &text)
{
    qsizetype start = 0, end = text.size();
    while (start < end && text.at(start).unicode() < 33)
        ++start;
    while (end > start && text.at(end - 1).unicode() < 33)
        --end;
    return text.mid(start, end - start);
}

// The newest entry is at the front, so cutting from the end drops the oldest ones.
void TruncateHistory(QStringList &history)
{
    while (history.size() > MaxHistoryItems)
        history.removeLast();
}

QStringList ReadHistory(const TZMIniFile &ini, const QString &key)
{
    QStringList history = SplitListText(ini.ReadString(SecFiles, key, QString()), HistorySeparator);
    TruncateHistory(history);
    return history;
}

// Puts the trimmed text at the front and removes earlier entries that differ only in case, so the
// newest spelling stays: adding "*.h" to {"*.cpp", "*.H"} gives {"*.h", "*.cpp"}. Blank text
// leaves the history as it is, but the caller's list, when given, still receives a copy.
void AddToHistory(QStringList &history, const QString &text, QStringList *list)
{
    const QString item = TrimControl(text);
    if (!item.isEmpty()) {
        // Runs backwards because removeAt shifts the entries behind the removed one.
        for (qsizetype i = history.size() - 1; i >= 0; --i)
            if (history.at(i).compare(item, Qt::CaseInsensitive) == 0)
                history.removeAt(i);
        history.prepend(item);
        TruncateHistory(history);
    }
    if (list)
        *list = history;
}

// Appends to FileColors, so the list must be empty beforehand. Masks and colour sit in two keys
// with the same number, and the first missing or empty "FileColor<n>" ends the list.
void LoadFileColors(const TZMIniFile &ini)
{
    for (int n = 0;; ++n) {
        const QString masks = ini.ReadString(SecFiles, QStringLiteral("FileColor%1").arg(n), QString());
        if (masks.isEmpty())
            break;
        TFileColor color;
        color.FileExtension = masks;
        // An unreadable colour becomes 0, so the masks are kept and the numbering goes on.
        if (!ParseSettingColor(ini.ReadString(SecFiles, QStringLiteral("FileColorValue%1").arg(n), QString()),
                               color.FileColor))
            color.FileColor = 0;
        FileColors.append(color);
    }
}

// Deletes "<prefix>n" for n = 0, 1, ... up to the first empty or missing one.
void DeleteNumberedKeys(TZMIniFile &ini, const QString &section, const QString &prefix)
{
    // A gap in the numbering ends the deletion, just as it ends the loading; keys behind the gap
    // stay in the file.
    for (int n = 0;; ++n) {
        const QString key = prefix + QString::number(n);
        if (ini.ReadString(section, key, QString()).isEmpty())
            break;
        ini.DeleteKey(section, key);
    }
}

void SaveFileColors(TZMIniFile &ini)
{
    // Must come before the writing: with three colours in the file and two here, "FileColor2"
    // would otherwise survive and be loaded again. The matching "FileColorValue2" stays, but
    // without its masks key the loader does not reach it.
    DeleteNumberedKeys(ini, SecFiles, QStringLiteral("FileColor"));
    for (int n = 0; n < FileColors.size(); ++n) {
        ini.WriteString(SecFiles, QStringLiteral("FileColor%1").arg(n), FileColors.at(n).FileExtension);
        ini.WriteString(SecFiles, QStringLiteral("FileColorValue%1").arg(n), QString::number(FileColors.at(n).FileColor));
    }
}

TEditFile DefaultEditor(const QString &command)
{
    return TEditFile{QStringLiteral("*.*"), command};
}

// Replaces the whole list: first the default editor, then the lines "masks|command" numbered from
// 1 up to the first missing or empty one.
void LoadEditors(const TZMIniFile &ini)
{
    EditFiles = {DefaultEditor(ini.ReadString(SecEditors, QStringLiteral("Default"), DefaultEditorCommand()))};
    for (int n = 1;; ++n) {
        const QString line = ini.ReadString(SecEditors, QString::number(n), QString());
        if (line.isEmpty())
            break;
        const qsizetype bar = line.indexOf(QLatin1Char('|'));
        // A line without a bar is skipped but does not end the list. The next save numbers the
        // entries anew and so closes the gap.
        if (bar < 0)
            continue;
        EditFiles.append(TEditFile{line.left(bar), line.mid(bar + 1, MaxEditorCommandLength)});
    }
}

void SaveEditors(TZMIniFile &ini)
{
    ini.EraseSection(SecEditors);
    // Read from EditFiles before the numbered entries, since entry 0 goes under "Default" and not
    // under a number.
    const QString defaultCommand = EditFiles.isEmpty() ? DefaultEditorCommand() : EditFiles.first().AppForEdition;
    ini.WriteString(SecEditors, QStringLiteral("Default"), defaultCommand);
    for (int n = 1; n < EditFiles.size(); ++n)
        ini.WriteString(SecEditors, QString::number(n),
                        EditFiles.at(n).ExtensionMask + QLatin1Char('|') + EditFiles.at(n).AppForEdition);
}

// Pads the number to three digits: prefix "PIPlugin" and 7 give "PIPlugin007". MaxPlugins is the
// largest number that fits this width.
QString PluginKey(const char *prefix, int n)
{
    return QString::fromLatin1(prefix) + QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0'));
}

void LoadPlugins(const TZMIniFile &ini)
{
    for (int n = 1; n <= MaxPlugins; ++n) {
        const QString path = ini.ReadString(SecPluginsZMX, PluginKey("PIPlugin", n), QString());
        if (path.isEmpty())
            break;
        PluginsZMX.append(ZMXPlugins{
            path, SplitListText(ini.ReadString(SecPluginsZMX, PluginKey("PIAssoc", n), QString()), ExtensionSeparator)});
    }
}

// The section is erased first, so keys of plugins removed here do not linger. Index i in the list
// is stored as number i + 1, and entries beyond MaxPlugins are not written.
void SavePlugins(TZMIniFile &ini)
{
    ini.EraseSection(SecPluginsZMX);
    for (int i = 0; i < PluginsZMX.size() && i < MaxPlugins; ++i) {
        ini.WriteString(SecPluginsZMX, PluginKey("PIPlugin", i + 1), PluginsZMX.at(i).Name);
        ini.WriteString(SecPluginsZMX, PluginKey("PIAssoc", i + 1), JoinListText(PluginsZMX.at(i).ExtLst, ExtensionSeparator));
    }
}

// A missing count or one that is not a number gives 0, which both callers treat as no stored
// entries.
int ReadForcedCount(const TZMIniFile &ini)
{
    int count = 0;
    if (!ParseSettingInt(ini.ReadString(SecQuickView, KeyForcedCount, QString()), count))
        count = 0;
    return count;
}

QString ForcedKey(int n)
{
    return QStringLiteral("ForcedViewMode_%1").arg(n);
}

// With a count of 0 or less ForcedViewModes stays without a value, so an empty list that was saved
// comes back as an absent one. A count larger than the keys present is harmless to the loop, which
// stops at the first missing key.
void LoadForcedViewModes(const TZMIniFile &ini)
{
    const int count = ReadForcedCount(ini);
    if (count <= 0)
        return;
    ForcedViewModes = QStringList();
    for (int n = 0; n < count; ++n) {
        if (!ini.ValueExists(SecQuickView, ForcedKey(n)))
            break;
        ForcedViewModes->append(ini.ReadString(SecQuickView, ForcedKey(n), QString()));
    }
}

void SaveForcedViewModes(TZMIniFile &ini)
{
    if (!ForcedViewModes)
        return;
    // Uses the count still in the file, so it must run before the new count is written. Going from
    // five entries to two, it deletes numbers 4 to 0, and only then are 0 and 1 written.
    for (int n = ReadForcedCount(ini) - 1; n >= 0; --n)
        ini.DeleteKey(SecQuickView, ForcedKey(n));
    ini.WriteString(SecQuickView, KeyForcedCount, QString::number(ForcedViewModes->size()));
    for (int n = 0; n < ForcedViewModes->size(); ++n)
        ini.WriteString(SecQuickView, ForcedKey(n), ForcedViewModes->at(n));
}

} // namespace

// The empty command is a marker: IsChosenEditorCommand rejects it, and GetEditorForFile then turns
// to DesktopTextEditor.
QString DefaultEditorCommand()
{
    // None chosen: the desktop's text editor (see DesktopTextEditor).
    return QString();
}

bool IsChosenEditorCommand(const QString &command)
{
    // "xdg-open" was the default of earlier versions and is kept in their
    // settings files; it opens a file with its type's application, which is
    // no editor for most types and nothing at all for an empty file.
    const QString program = SplitCommandLine(command).Program;
    return !program.isEmpty() && program != QLatin1String("xdg-open");
}

// Tries the application registered for text/plain first, then the known editors in the order of
// the table. The result has an empty Program when none is found, which callers must be ready for.
TProgramCommand DesktopTextEditor(const QString &fileName)
{
    // A terminal editor runs inside the system's terminal.
    if (const auto entry = ZMXdgApps::DefaultApplication(QStringLiteral("text/plain")))
        if (const QStringList command = ZMXdgApps::CommandLine(*entry, {fileName}); !command.isEmpty())
            return {command.first(), command.mid(1)};
    static const char *const KnownEditors[] = {"gnome-text-editor", "gedit", "kate", "kwrite", "mousepad",
                                               "pluma", "xed", "featherpad", "geany", "leafpad"};
    for (const char *name : KnownEditors) {
        const QString program = ZMFindProgram(QLatin1String(name));
        if (!program.isEmpty())
            return {program, {fileName}};
    }
    return {};
}

// One "key=value" line in the form of the handler section: the extensions are the key, then come
// the capabilities, a comma and the packer's path. LoadNonWinFSHandlers splits it at the equals
// sign.
QString DefaultNonWinFSHandlerLine()
{
    return QStringLiteral("7z;arj;bz2;cab;cpgz;cpio;deb;dmg;elf;gz;hfs;iso;lzh;lzma;nrg;o;rar;rpm;tar;tbz;tbz2;tgz;tlz;"
                          "tpz;taz;wim;xar;z;zip=192,ZELMAROSH.ZMX");
}

namespace {

// A save leaves alone a list this process did not change when another
// process of the program stored a new one meanwhile (the viewer saving its
// options page while the main window runs); any other list is written, which
// also tidies its keys.
struct TStoredList
{
    // A reference, not a copy: the string named in the table must live as long as the table
    // itself.
    const QString &Section;
    // StoredKeys compares by prefix, so one entry covers related keys: "FileColor" also takes in
    // "FileColorValue0", and "ForcedViewMode" both the count and the numbered keys.
    const char *KeyPrefix; // the list's keys in the section; "": the whole section
    QStringList (*Lines)(); // the value held here, as text to compare
    void (*Save)(TZMIniFile &ini);
};

QStringList ColorLines()
{
    QStringList lines;
    for (const TFileColor &color : FileColors)
        lines << color.FileExtension + u'|' + QString::number(color.FileColor);
    return lines;
}

QStringList EditorLines()
{
    QStringList lines;
    for (const TEditFile &editor : EditFiles)
        lines << editor.ExtensionMask + u'|' + editor.AppForEdition;
    return lines;
}

QStringList PluginLines()
{
    QStringList lines;
    for (const ZMXPlugins &plugin : PluginsZMX)
        lines << plugin.Name + u'\n' + plugin.ExtLst.join(u'\n');
    return lines;
}

QStringList ForcedLines()
{
    // An absent list is never written; the count tells it from an empty one.
    return ForcedViewModes ? QStringList{QString::number(ForcedViewModes->size())} + *ForcedViewModes : QStringList();
}

void SaveFilterHistory(TZMIniFile &ini)
{
    ini.WriteString(SecFiles, KeyFilterString, JoinListText(FilterHistory, HistorySeparator));
}

void SaveContentHistory(TZMIniFile &ini)
{
    ini.WriteString(SecFiles, KeyContentStrings, JoinListText(ContentHistory, HistorySeparator));
}

// The position in this table is also the index into GStoredStates and GPendingStates. A new list
// needs a function that turns everything its Save writes into lines; a detail left out there would
// make a change to it look like no change.
const TStoredList StoredLists[] = {
    {SecFiles, "FilterString", [] { return FilterHistory; }, SaveFilterHistory},
    {SecFiles, "ContentStrings", [] { return ContentHistory; }, SaveContentHistory},
    {SecFiles, "FileColor", ColorLines, SaveFileColors},
    {SecEditors, "", EditorLines, SaveEditors},
    {SecPluginsZMX, "", PluginLines, SavePlugins},
    {SecQuickView, "ForcedViewMode", ForcedLines, SaveForcedViewModes},
};
constexpr std::size_t StoredListCount = std::size(StoredLists);

// The list's keys as the file holds them, "key=value" in file order.
QStringList StoredKeys(const TZMIniFile &ini, const TStoredList &list)
{
    QStringList keys;
    for (const auto &[key, value] : ini.ReadSectionValues(list.Section))
        if (key.startsWith(QLatin1String(list.KeyPrefix), Qt::CaseInsensitive))
            keys << key + u'=' + value;
    return keys;
}

struct TStoredState
{
    // Taken from memory after parsing, not from the file's text, so a value shortened or skipped
    // while loading does not look like a change made here.
    QStringList Lines; // the value as this process last read or wrote it
    QStringList Keys;  // the file's keys of the list at that moment
};
using TStoredStates = std::array<std::optional<TStoredState>, StoredListCount>;
TStoredStates GStoredStates;  // none: nothing read or written yet, every list is written
TStoredStates GPendingStates; // after SaveSettingsLists, until the file is written

} // namespace

// Leaves EditFiles and the noted states as they are. A save right after this call would take the
// emptied lists for changes made here and store them empty.
void FreeSettingsLists()
{
    FileColors.clear();
    FilterHistory.clear();
    ContentHistory.clear();
    ForcedViewModes.reset();
    PluginsZMX.clear();
}

void ResetSettingsLists()
{
    FreeSettingsLists();
    GStoredStates = {}; // a save then writes every list
    EditFiles = {DefaultEditor(DefaultEditorCommand())};
}

void LoadSettingsLists(const TZMIniFile &ini)
{
    // Has to come first, since several of the loaders only append to their list.
    ResetSettingsLists();
    FilterHistory = ReadHistory(ini, KeyFilterString);
    ContentHistory = ReadHistory(ini, KeyContentStrings);
    LoadFileColors(ini);
    LoadEditors(ini);
    LoadPlugins(ini);
    LoadForcedViewModes(ini);
    // Notes the starting point for the next save: the value held here and the file's keys, both
    // from the same INI object.
    for (std::size_t i = 0; i < StoredListCount; ++i)
        GStoredStates[i] = TStoredState{StoredLists[i].Lines(), StoredKeys(ini, StoredLists[i])};
}

// Writes the lists into the INI object and collects the new states apart from the current ones.
// The caller writes the file and then calls SettingsListsWritten; if the writing fails and that
// call is left out, the next save still compares with the last state known to be stored.
void SaveSettingsLists(TZMIniFile &ini)
{
    // Starts from the current states so that a skipped list keeps its old one. Taking over the
    // newer keys from the file instead would make the next save see no difference and overwrite
    // them with the older value held here.
    GPendingStates = GStoredStates;
    for (std::size_t i = 0; i < StoredListCount; ++i) {
        const TStoredList &list = StoredLists[i];
        const std::optional<TStoredState> &stored = GStoredStates[i];
        QStringList lines = list.Lines();
        // Example: both processes loaded filter "a" and the other one stored "b%a". If the value
        // here is still "a", the keys differ and the file's version stays. If the value here has
        // changed too, the condition fails and this process's version is written.
        if (stored && stored->Lines == lines && stored->Keys != StoredKeys(ini, list))
            continue; // unchanged here, newer in the file
        list.Save(ini);
        // The keys are read again after Save, so they include what it has just written and
        // deleted.
        GPendingStates[i] = TStoredState{std::move(lines), StoredKeys(ini, list)};
    }
    DeleteNumberedKeys(ini, SecFiles, QStringLiteral("FoldColor")); // folder colours of older versions
}

void SettingsListsWritten()
{
    GStoredStates = GPendingStates;
}

// Reverse of SplitListText for non-empty items. An item with a blank, the separator or a quote is
// put in quotes and its inner quotes are doubled: with the separator "%", the items a, b c and 5"
// become a%"b c"%"5""".
QString JoinListText(const QStringList &items, QChar separator)
{
    QStringList parts;
    parts.reserve(items.size());
    for (const QString &item : items) {
        if (NeedsQuotes(item, separator)) {
            QString quoted = item;
            quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
            parts.append(QLatin1Char('"') + quoted + QLatin1Char('"'));
        } else {
            parts.append(item);
        }
    }
    return parts.join(separator);
}

// Blanks end an unquoted item just as the separator does, so "a b%c" gives a, b and c, while "\"a
// b\"%c" gives a b and c. A quote left open runs to the end of the text.
QStringList SplitListText(const QString &text, QChar separator)
{
    QStringList items;
    qsizetype pos = 0;
    const qsizetype length = text.size();
    while (pos < length) {
        while (pos < length && IsListBlank(text.at(pos)))
            ++pos;
        if (pos >= length)
            break;
        QString item;
        if (text.at(pos) == QLatin1Char('"')) {
            ++pos;
            while (pos < length) {
                if (text.at(pos) == QLatin1Char('"')) {
                    // Two quotes in a row stand for one quote inside the item; a single one closes
                    // it.
                    if (pos + 1 < length && text.at(pos + 1) == QLatin1Char('"')) {
                        item += QLatin1Char('"');
                        pos += 2;
                        continue;
                    }
                    ++pos;
                    break;
                }
                item += text.at(pos++);
            }
            // Anything glued to the closing quote belongs to the same item.
            while (pos < length && !IsListBlank(text.at(pos)) && text.at(pos) != separator)
                item += text.at(pos++);
        } else {
            while (pos < length && !IsListBlank(text.at(pos)) && text.at(pos) != separator)
                item += text.at(pos++);
        }
        items.append(item);
        while (pos < length && IsListBlank(text.at(pos)))
            ++pos;
        if (pos < length && text.at(pos) == separator)
            ++pos;
    }
    // Two separators in a row, or an empty pair of quotes, produce an empty item; these are
    // dropped here in one go.
    items.removeAll(QString());
    return items;
}

void AddToFilterHistory(const QString &text, QStringList *list)
{
    AddToHistory(FilterHistory, text, list);
}

void AddToContentHistory(const QString &text, QStringList *list)
{
    AddToHistory(ContentHistory, text, list);
}

bool MatchesMask(const QString &name, const QString &mask)
{
    return TZMMask(mask, TZMMask::bkKeep).Matches(name);
}

bool MatchesMaskList(const QString &name, const QString &maskList)
{
    return TZMMask(maskList, TZMMask::bkKeep).Matches(name);
}

// Puts the file name where the command has a placeholder for it, or else adds it as the last
// argument. It is handed over as one argument of its own, so a name with spaces needs no quoting.
TProgramCommand ExpandEditorCommand(const QString &command, const QString &fileName)
{
    TProgramCommand result = SplitCommandLine(command);
    if (HasPlaceholder(result.Arguments, 1))
        result.Arguments = SubstitutePlaceholders(result.Arguments, {fileName});
    else
        result.Arguments.append(fileName);
    return result;
}

// The first association with a matching mask wins, so their order matters. Holding Shift skips the
// associations and goes straight to the default editor. Without a chosen default the desktop's
// text editor is used.
TProgramCommand GetEditorForFile(const QString &fileName, bool shiftDown)
{
    const QString defaultCommand = EditFiles.isEmpty() ? DefaultEditorCommand() : EditFiles.first().AppForEdition;
    if (!shiftDown) {
        // Starts at 1 because entry 0 is the default, whose "*.*" is not meant to compete with the
        // associations.
        for (int i = 1; i < EditFiles.size(); ++i) {
            for (const QString &mask : EditFiles.at(i).ExtensionMask.split(QLatin1Char(';'), Qt::SkipEmptyParts))
                if (MatchesMask(fileName, mask))
                    return ExpandEditorCommand(EditFiles.at(i).AppForEdition, fileName);
        }
    }
    return IsChosenEditorCommand(defaultCommand) ? ExpandEditorCommand(defaultCommand, fileName)
                                                 : DesktopTextEditor(fileName);
}

TProgramCommand GetEditorForFile(const QString &fileName)
{
    return GetEditorForFile(fileName, QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier));
}

// Each entry reads "masks|mode" and the first match wins: with "*.txt;*.log|3" a file a.log gives
// 3. The result -1 means that nothing is forced.
int GetForcedViewMode(const QString &fileName)
{
    if (!ForcedViewModes)
        return -1;
    for (const QString &item : *ForcedViewModes) {
        const qsizetype bar = item.indexOf(QLatin1Char('|'));
        if (bar < 0)
            continue;
        int mode = 0;
        // A mode that is not a number counts as 0, which is still returned as a forced mode and
        // differs from -1.
        if (!ParseSettingInt(item.mid(bar + 1), mode))
            mode = 0;
        for (const QString &mask : SplitListText(item.left(bar), QLatin1Char(';')))
            if (MatchesMask(fileName, mask))
                return mode;
    }
    return -1;
}

int NonWinFSPITypeOf(const QString &packerPath)
{
    if (packerPath.endsWith(QLatin1String(".wcx"), Qt::CaseInsensitive))
        return piWCX;
    if (packerPath.endsWith(QLatin1String(".zmx"), Qt::CaseInsensitive))
        return piZMX;
    return piUnknown;
}

// For the key "ZIP" and the value "192,ZELMAROSH.ZMX" the record gets the extensions "zip", the
// capabilities 192, that path and piZMX. Only the first comma splits, so the path may contain more
// of them. Without a comma only the extensions are filled in.
TNonWinFSIniRecord ParseNonWinFSHandlerLine(const QString &key, const QString &value)
{
    TNonWinFSIniRecord record;
    record.Extensions = key.trimmed().toLower();
    const QString rest = value.left(MaxHandlerValueLength);
    const qsizetype comma = rest.indexOf(QLatin1Char(','));
    if (comma < 0)
        return record;
    // A capability that is not a number counts as none; the rest of the table still loads.
    if (!ParseSettingInt(rest.left(comma), record.Capabilities))
        record.Capabilities = 0;
    record.PackerPath = rest.mid(comma + 1).trimmed().left(MaxPackerPathLength);
    record.PIType = NonWinFSPITypeOf(record.PackerPath);
    return record;
}

// Loads once; later calls return at once, whatever file or section they name, until
// FreeNonWinFSHandlers has run. An empty or missing section gives the built-in default line, which
// reaches the file only through a save.
void LoadNonWinFSHandlers(const QString &iniFileName, const QString &section)
{
    if (GNonWinFSIni)
        return;
    GNonWinFSIni = std::make_unique<TZMIniFile>(iniFileName);
    NonWinFSHandlers.clear();
    QList<QPair<QString, QString>> lines = GNonWinFSIni->ReadSectionValues(section);
    if (lines.isEmpty()) {
        const QString line = DefaultNonWinFSHandlerLine();
        const qsizetype equal = line.indexOf(QLatin1Char('='));
        lines.append({line.left(equal), line.mid(equal + 1)});
    }
    for (const auto &[key, value] : lines)
        NonWinFSHandlers.append(ParseNonWinFSHandlerLine(key, value));
}

// Needs a preceding LoadNonWinFSHandlers, otherwise it returns false. The section is rebuilt from
// NonWinFSHandlers, and an exception while writing is also reported as false.
bool SaveNonWinFSHandlers(const QString &section)
{
    if (!GNonWinFSIni)
        return false;
    // An entry the file cannot hold would vanish or change another one on the
    // next read: refuse the whole table before anything is changed.
    for (const TNonWinFSIniRecord &record : NonWinFSHandlers)
        if (!TZMIniFile::IsValidKeyName(record.Extensions))
            return false;
    try {
        GNonWinFSIni->EraseSection(section);
        for (const TNonWinFSIniRecord &record : NonWinFSHandlers)
            GNonWinFSIni->WriteString(section, record.Extensions,
                                      QString::number(record.Capabilities) + QLatin1Char(',') + record.PackerPath);
        GNonWinFSIni->UpdateFile();
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

// Drops the INI object along with the table, so the next load reads the file afresh.
void FreeNonWinFSHandlers()
{
    GNonWinFSIni.reset();
    NonWinFSHandlers.clear();
}

// Three digits for case, whole word and hexa, followed by the text: a case-sensitive hexa search
// for 4D gives "1014D". The fixed width lets the text itself begin with digits. Without a text the
// flags are ignored and the result is "000".
QString EncodeLastSearchExpression()
{
    if (LastSearchContent.isEmpty())
        return QStringLiteral("000");
    auto flag = [](bool on) { return on ? QLatin1Char('1') : QLatin1Char('0'); };
    return QString(flag(LastSearchCaseSensitive)) + flag(LastSearchWholeWord) + flag(LastSearchHexa) + LastSearchContent;
}
