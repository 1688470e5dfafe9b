/*
 * Turns the desktop's own configuration into answers about applications: which ones exist, which
 * one opens a MIME type, and what argument list starts it. Environment variables give the folder
 * lists, a small key-file reader parses the .desktop, mimeapps.list and mimeinfo.cache files found
 * there, and the lookups combine the results in folder precedence order. Nothing is kept between
 * public calls; one request shares a TApplicationIndex across a type and its parents so that a
 * folder is loaded once. Exec lines go from ReadDesktopEntry through SplitExec to ExecArguments
 * and CommandLine, and stay argument lists throughout. The one write path edits the text of the
 * user's mimeapps.list and replaces the file.
 */
#include "platform/uXdgApps.h"

#include "platform/uProgramSearch.h"
#include "platform/uZMUserFolders.h"
#include "platform/uAtomicFile.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QMimeDatabase>
#include <QSet>

#include <algorithm>
#include <functional>

namespace {

using TKeyGroup = QHash<QString, QString>;

// Groups of a key file ("[Group]" then "key=value" lines), keys in raw form.
QHash<QString, TKeyGroup> ReadKeyFile(const QString &filePath)
{
    QHash<QString, TKeyGroup> groups;
    QFile file(filePath);
    // A file that is missing or cannot be read gives no groups, which callers treat like a file
    // without the group they want. That lets them pass candidate paths without testing them first.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return groups;
    QString group;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            group = line.mid(1, line.size() - 2);
            // Creates the group even if no key follows, so that a lookup can tell an empty group
            // from an absent one. A header that appears twice continues the same group.
            groups[group];
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        // Skips lines without "=", lines with an empty key ("=x" gives 0), and keys that stand
        // before the first group header.
        if (eq <= 0 || group.isEmpty())
            continue;
        TKeyGroup &values = groups[group];
        const QString key = line.left(eq).trimmed();
        if (!values.contains(key)) // the first occurrence wins
            values.insert(key, line.mid(eq + 1).trimmed());
    }
    return groups;
}

// Escapes of string values: \s \n \t \r \\ (and "\;" kept for lists).
QString UnescapeValue(const QString &raw)
{
    // Copies character by character and resolves each escape once. An unknown escape loses its
    // backslash, while a lone backslash at the very end is kept as it is.
    QString out;
    out.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw[i] != u'\\' || i + 1 >= raw.size()) {
            out += raw[i];
            continue;
        }
        // Moves past the escaped character, so it is not read again as the start of another
        // escape: the raw text "\\s" becomes a backslash and an "s", not a backslash and a space.
        const QChar n = raw[++i];
        if (n == u's') out += u' ';
        else if (n == u'n') out += u'\n';
        else if (n == u't') out += u'\t';
        else if (n == u'r') out += u'\r';
        else if (n == u';') out += QStringLiteral("\\;");
        else out += n;
    }
    return out;
}

// Order and duplicates are kept, empty items are not: "a; ;b;" gives "a" and "b". The usual
// closing semicolon therefore adds no item.
QStringList SplitList(const QString &value)
{
    QStringList items;
    for (const QString &item : value.split(u';', Qt::SkipEmptyParts)) {
        const QString trimmed = item.trimmed();
        if (!trimmed.isEmpty())
            items << trimmed;
    }
    return items;
}

// Tries the most specific key first: under de_AT, "Name" is looked up as Name[de_AT], then
// Name[de], then Name. The first key present wins even if its value is empty; with none present
// the result is an empty string.
QString LocalisedValue(const TKeyGroup &group, const QString &key)
{
    const QString locale = QLocale().name(); // "lang_COUNTRY"
    const QString lang = locale.section(u'_', 0, 0);
    for (const QString &candidate : {key + u'[' + locale + u']', key + u'[' + lang + u']', key}) {
        auto it = group.constFind(candidate);
        if (it != group.constEnd())
            return UnescapeValue(it.value());
    }
    return QString();
}

// Only the exact lower-case word counts, so a missing key reads as false.
bool IsTrue(const QString &value) { return value == QLatin1String("true"); }

QStringList XdgDirs(const char *envName, const QString &fallback)
{
    QStringList dirs;
    // Relative paths are dropped. Cleaning before the slash is added makes "/usr/share" and
    // "/usr/share/" the same string, which the removeDuplicates calls of the callers depend on.
    for (const QString &dir : qEnvironmentVariable(envName, fallback).split(u':', Qt::SkipEmptyParts))
        if (dir.startsWith(u'/'))
            dirs << QDir::cleanPath(dir) + u'/';
    return dirs;
}

bool IsInstalled(const std::optional<TZMDesktopEntry> &entry)
{
    // The optional is tested first, so the result of a failed lookup can be passed directly.
    // Whether the program itself exists is not checked here; ExecProgram answers that.
    return entry && !entry->Hidden && entry->Type == QLatin1String("Application") && !entry->Exec.isEmpty();
}

// Every application entry of the folders, in folder precedence order (a
// higher folder hides an entry of the same id below it); hidden ones and those
// without an Exec line count as not installed.
// The entries of one application folder (ids from their place below it),
// sorted by file name; hidden ones and those without Exec are left out.
QList<TZMDesktopEntry> ApplicationsOfFolder(const QString &folder, QSet<QString> *seen = nullptr)
{
    QList<TZMDesktopEntry> entries;
    QDirIterator it(folder, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
    QStringList files;
    while (it.hasNext())
        files << it.next();
    // The iterator promises no order, so sorting makes the result repeatable. It also settles two
    // files that map to one id: "a-b.desktop" sorts before "a/b.desktop" and is met first, the
    // same preference FindDesktopEntry has.
    files.sort();
    for (const QString &file : std::as_const(files)) {
        // The folder must end in a slash for this cut to work: below "/usr/share/applications/",
        // the file "kde/foo.desktop" gets the id "kde-foo.desktop".
        const QString id = file.mid(folder.size()).replace(u'/', u'-');
        if (seen) {
            if (seen->contains(id))
                continue;
            // Recorded before the entry is read and judged, so a hidden or unusable file still
            // blocks the same id in lower folders.
            seen->insert(id);
        }
        auto entry = ZMXdgApps::ReadDesktopEntry(file, id);
        if (IsInstalled(entry))
            entries << *entry;
    }
    return entries;
}

// Every application entry of the folders, in folder precedence order (a
// higher folder hides an entry of the same id below it).
QList<TZMDesktopEntry> AllApplications()
{
    QList<TZMDesktopEntry> entries;
    QSet<QString> seen;
    // The one set passed through all folders is what carries the precedence from a higher folder
    // to the lower ones.
    for (const QString &folder : ZMXdgApps::ApplicationFolders())
        entries += ApplicationsOfFolder(folder, &seen);
    return entries;
}

// What all mimeapps.list files together say about one type. Defaults and Added may hold duplicates
// and ids that are not installed; ApplicationsForOneType sorts that out.
struct TAssociations
{
    QStringList Defaults; // in precedence order
    QStringList Added;
    QSet<QString> Removed;
};

TAssociations AssociationsOf(const QString &mimeType)
{
    TAssociations result;
    for (const QString &listFile : ZMXdgApps::MimeAppsListFiles()) {
        const auto groups = ReadKeyFile(listFile);
        result.Defaults += SplitList(groups.value(QStringLiteral("Default Applications")).value(mimeType));
        // Additions are taken before this file's own removals are recorded, so a removal acts on
        // lower lists only. If the first file removes x and the second adds it, x stays out; if
        // the first adds x and the second removes it, x stays in Added.
        for (const QString &id : SplitList(groups.value(QStringLiteral("Added Associations")).value(mimeType)))
            if (!result.Removed.contains(id))
                result.Added << id;
        for (const QString &id : SplitList(groups.value(QStringLiteral("Removed Associations")).value(mimeType)))
            result.Removed.insert(id);
    }
    return result;
}

// The type itself, then its parents (nearest first).
QStringList TypeAndAncestors(const QString &mimeType)
{
    // The name as asked comes first because lists and entries may use an alias, and they are
    // matched by plain text. A type unknown to the MIME database yields just that name.
    QStringList types{mimeType};
    const QMimeType type = QMimeDatabase().mimeTypeForName(mimeType);
    if (type.isValid()) {
        if (type.name() != mimeType)
            types << type.name(); // an alias
        types += type.allAncestors();
    }
    types.removeDuplicates();
    return types;
}

// Which applications declare a type, for one request. A folder with a
// mimeinfo.cache (what update-desktop-database writes) names them there, so
// only their entries are read; the entries of a folder without one are read
// all, once. An id found in a folder is taken as the desktop resolves it
// (the highest folder that has it), and only when that entry still declares
// the type: a stale cache or an override never adds a wrong one.
class TApplicationIndex
{
public:
    QList<TZMDesktopEntry> Declaring(const QString &mimeType)
    {
        QList<TZMDesktopEntry> found;
        // Several folders may name the same id. It is resolved once, at the place of the first
        // folder that names it.
        QSet<QString> seen;
        for (const QString &folder : FFolders) {
            for (const QString &id : CandidatesIn(folder, mimeType)) {
                if (seen.contains(id))
                    continue;
                seen.insert(id);
                const auto entry = ZMXdgApps::FindDesktopEntry(id);
                if (IsInstalled(entry) && entry->MimeTypes.contains(mimeType))
                    found << *entry;
            }
        }
        return found;
    }

private:
    // What is known of one folder, filled at the first question about it. Either Cache or Entries
    // is used, depending on Indexed.
    struct TFolder
    {
        // Tells a folder not looked at yet from one that was read and turned out empty, which
        // would otherwise be read again for every type.
        bool Read = false;
        bool Indexed = false;
        QHash<QString, QString> Cache;       // type -> "a.desktop;b.desktop;"
        QList<TZMDesktopEntry> Entries;      // when not indexed
    };

    QStringList CandidatesIn(const QString &folder, const QString &mimeType)
    {
        // Creates the record on first use. The reference stays valid because nothing below adds
        // another folder to the hash before the return.
        TFolder &f = FRead[folder];
        if (!f.Read) {
            f.Read = true;
            const QString cacheFile = folder + QStringLiteral("mimeinfo.cache");
            f.Indexed = QFileInfo::exists(cacheFile);
            if (f.Indexed)
                f.Cache = ReadKeyFile(cacheFile).value(QStringLiteral("MIME Cache"));
            else
                f.Entries = ApplicationsOfFolder(folder);
        }
        if (f.Indexed)
            return SplitList(f.Cache.value(mimeType));
        QStringList ids;
        for (const TZMDesktopEntry &entry : std::as_const(f.Entries))
            if (entry.MimeTypes.contains(mimeType))
                ids << entry.Id;
        return ids;
    }

    // Fixed when the index is built, so all types of one request see the same folders in the same
    // order.
    QStringList FFolders = ZMXdgApps::ApplicationFolders();
    QHash<QString, TFolder> FRead;
};

// The applications of one type: the default named by mimeapps.list, the
// added associations, then those that declare it (none of the last when
// only the first is wanted and a list names it).
QList<TZMDesktopEntry> ApplicationsForOneType(const QString &mimeType, bool firstOnly, TApplicationIndex &index)
{
    QList<TZMDesktopEntry> found;
    QSet<QString> ids;
    // An application may be default, added and declared at once; the id check keeps it at its
    // first and strongest place.
    auto add = [&](const TZMDesktopEntry &entry) {
        if (!ids.contains(entry.Id)) {
            ids.insert(entry.Id);
            found << entry;
        }
    };
    const TAssociations assoc = AssociationsOf(mimeType);
    for (const QString &id : assoc.Defaults) {
        auto entry = ZMXdgApps::FindDesktopEntry(id);
        if (IsInstalled(entry)) {
            add(*entry);
            // Only the first installed default counts. Later ones get no special place and appear
            // only if they are also added or declared.
            break;
        }
    }
    // Returns before the index is asked, which spares reading the application folders when a list
    // already settles the matter.
    if (firstOnly && !found.isEmpty())
        return found;
    for (const QString &id : assoc.Added) {
        auto entry = ZMXdgApps::FindDesktopEntry(id);
        if (IsInstalled(entry)) {
            add(*entry);
            if (firstOnly)
                return found;
        }
    }
    for (const TZMDesktopEntry &entry : index.Declaring(mimeType)) {
        // Removals affect only applications that merely declare the type; a default or an added
        // association was accepted above without this test.
        if (!assoc.Removed.contains(entry.Id)) {
            add(entry);
            if (firstOnly)
                return found;
        }
    }
    return found;
}

// Application folders of Flatpak and Snap that a session started without
// their profile scripts lacks in XDG_DATA_DIRS.
QStringList SandboxExportFolders()
{
    // The parts are joined without a separator, so XdgDataHome() has to end in a slash. The
    // trailing slashes here are needed too, as ids are cut from paths by folder length.
    return {XdgDataHome() + QStringLiteral("flatpak/exports/share/applications/"),
            QStringLiteral("/var/lib/flatpak/exports/share/applications/"),
            QStringLiteral("/var/lib/snapd/desktop/applications/")};
}

} // namespace

namespace ZMXdgApps {

QStringList DataFolders(const QString &sub)
{
    QStringList folders{XdgDataHome() + sub};
    for (const QString &dir : XdgDirs("XDG_DATA_DIRS", QStringLiteral("/usr/local/share:/usr/share")))
        folders << dir + sub;
    // Keeps the first occurrence, so a folder named twice holds its higher precedence.
    folders.removeDuplicates();
    return folders;
}

QStringList ApplicationFolders()
{
    // The export folders go last, but one already present through XDG_DATA_DIRS keeps its earlier
    // place, since the later duplicate is dropped.
    QStringList folders = DataFolders(QStringLiteral("applications/")) + SandboxExportFolders();
    folders.removeDuplicates();
    return folders;
}

QStringList MimeAppsListFiles()
{
    // With XDG_CURRENT_DESKTOP set to "ubuntu:GNOME", each folder gives ubuntu-mimeapps.list,
    // gnome-mimeapps.list and mimeapps.list, in that order. All configuration folders come before
    // all data folders. The paths are candidates and need not exist.
    QStringList desktops;
    for (const QString &name : qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(u':', Qt::SkipEmptyParts))
        desktops << name.toLower();
    QStringList configDirs{XdgConfigHome()};
    configDirs += XdgDirs("XDG_CONFIG_DIRS", QStringLiteral("/etc/xdg"));
    QStringList dataDirs;
    for (const QString &folder : ApplicationFolders())
        dataDirs << folder;
    QStringList files;
    for (const QStringList *dirs : {&configDirs, &dataDirs}) {
        for (const QString &dir : *dirs) {
            for (const QString &desktop : desktops)
                files << dir + desktop + QStringLiteral("-mimeapps.list");
            files << dir + QStringLiteral("mimeapps.list");
        }
    }
    files.removeDuplicates();
    return files;
}

QStringList SourcesToWatch()
{
    QStringList paths;
    for (const QString &list : MimeAppsListFiles()) {
        // The folder is watched as well as the list, because a list that is created or replaced by
        // renaming shows as a change of its folder.
        paths << QFileInfo(list).absolutePath();
        paths << list;
    }
    for (const QString &folder : ApplicationFolders()) {
        paths << folder;
        // A folder made later (the user's first application) shows in its
        // parent; the folders end in a slash, which would name them again.
        paths << QFileInfo(QDir::cleanPath(folder)).absolutePath();
        for (const QFileInfo &sub : QDir(folder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot))
            paths << sub.absoluteFilePath();
    }
    paths.removeDuplicates();
    QStringList existing;
    // Filtered only at the end, so the answer depends on what exists now. Once a folder or list
    // appears, a new call is needed to include it.
    for (const QString &path : std::as_const(paths))
        if (QFileInfo::exists(path))
            existing << path;
    return existing;
}

QString SourcesEnvironment()
{
    QString variables;
    // The line break after each value keeps the variables apart: without it, a text moving from
    // one variable to the next would give the same result.
    for (const char *name : {"HOME", "XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS",
                             "XDG_CURRENT_DESKTOP"})
        variables += qEnvironmentVariable(name) + u'\n';
    return variables;
}

std::optional<TZMDesktopEntry> ReadDesktopEntry(const QString &filePath, const QString &id,
                                                const QString &group)
{
    const auto groups = ReadKeyFile(filePath);
    auto it = groups.constFind(group);
    // Also the way out for a file that could not be read. Type and Hidden are not judged in this
    // function; callers do that, mostly through IsInstalled.
    if (it == groups.constEnd())
        return std::nullopt;
    const TKeyGroup &g = it.value();
    TZMDesktopEntry entry;
    // Without an id the bare file name is used, which leaves out any sub-folder; callers that know
    // the application folder pass the full id.
    entry.Id = id.isEmpty() ? QFileInfo(filePath).fileName() : id;
    entry.FilePath = filePath;
    entry.Type = g.value(QStringLiteral("Type"));
    entry.Name = LocalisedValue(g, QStringLiteral("Name"));
    entry.GenericName = LocalisedValue(g, QStringLiteral("GenericName"));
    entry.Comment = LocalisedValue(g, QStringLiteral("Comment"));
    entry.Icon = LocalisedValue(g, QStringLiteral("Icon"));
    // First of two layers of escapes; SplitExec resolves the quoting afterwards. The file text
    // "\\$x" in double quotes becomes "\$x" here and the argument $x there, so the order must not
    // change.
    entry.Exec = UnescapeValue(g.value(QStringLiteral("Exec")));
    entry.TryExec = UnescapeValue(g.value(QStringLiteral("TryExec")));
    entry.WorkingFolder = UnescapeValue(g.value(QStringLiteral("Path")));
    entry.MimeTypes = SplitList(g.value(QStringLiteral("MimeType")));
    entry.Categories = SplitList(g.value(QStringLiteral("Categories")));
    entry.Keywords = SplitList(LocalisedValue(g, QStringLiteral("Keywords")));
    entry.Terminal = IsTrue(g.value(QStringLiteral("Terminal")));
    entry.NoDisplay = IsTrue(g.value(QStringLiteral("NoDisplay")));
    entry.Hidden = IsTrue(g.value(QStringLiteral("Hidden")));
    return entry;
}

std::optional<TZMDesktopEntry> FindDesktopEntry(const QString &id)
{
    // Ids come from the text of list and cache files. An id with ".." or a leading slash is
    // refused because it is appended to a folder path and could point outside that folder.
    if (id.isEmpty() || id.contains(QLatin1String("..")) || id.startsWith(u'/'))
        return std::nullopt;
    for (const QString &folder : ApplicationFolders()) {
        // "vendor-app.desktop" may be "vendor/app.desktop": try each dash as a folder.
        QString relative = id;
        // Dashes turn into slashes one after the other from the left: "a-b-c.desktop" is tried as
        // it is, then as "a/b-c.desktop", then as "a/b/c.desktop". Starting at -1 makes the first
        // search begin at position 0.
        for (qsizetype pos = -1;;) {
            if (QFileInfo::exists(folder + relative)) {
                auto entry = ReadDesktopEntry(folder + relative, id);
                // The first folder that has the file decides, whatever the file holds. Entries of
                // another Type or without Exec are returned too, so callers that want something to
                // start test IsInstalled.
                if (entry && !entry->Hidden)
                    return entry;
                return std::nullopt; // hidden here hides it below too
            }
            pos = relative.indexOf(u'-', pos + 1);
            if (pos < 0)
                break;
            relative[pos] = u'/';
        }
    }
    return std::nullopt;
}

std::optional<TZMDesktopEntry> DefaultApplication(const QString &mimeType)
{
    TApplicationIndex index;
    // The nearest type with any usable application wins; a parent's explicit default is not
    // considered before an application that merely declares the type itself.
    for (const QString &type : TypeAndAncestors(mimeType)) {
        const auto found = ApplicationsForOneType(type, true, index);
        if (!found.isEmpty())
            return found.first();
    }
    return std::nullopt;
}

QList<TZMDesktopEntry> ApplicationsFor(const QString &mimeType)
{
    QList<TZMDesktopEntry> all;
    QSet<QString> ids;
    TApplicationIndex index;
    for (const QString &type : TypeAndAncestors(mimeType)) {
        // Applications of the type itself come before those of its parents, and one that handles
        // both stays at its first place.
        for (const TZMDesktopEntry &entry : ApplicationsForOneType(type, false, index)) {
            if (!ids.contains(entry.Id)) {
                ids.insert(entry.Id);
                all << entry;
            }
        }
    }
    return all;
}

QStringList SplitExec(const QString &exec)
{
    QStringList args;
    QString current;
    // hasArg marks that an argument has begun even if its text is empty: the line prog "" a gives
    // three arguments, the second one empty.
    bool inQuotes = false, hasArg = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (inQuotes) {
            if (c == u'"') {
                // A closing quote ends the quoting, not the argument: "a b"c is the single
                // argument "a bc". Only a blank outside quotes or the end of the line completes
                // one.
                inQuotes = false;
            } else if (c == u'\\' && i + 1 < exec.size()
                       && QStringView(u"\"`$\\").contains(exec[i + 1])) {
                // Within quotes a backslash escapes just the double quote, backtick, dollar sign
                // and backslash. Before any other character it is kept as text.
                current += exec[++i];
            } else {
                current += c;
            }
        } else if (c == u'"') {
            inQuotes = hasArg = true;
        } else if (c == u' ' || c == u'\t') {
            if (hasArg)
                args << current;
            current.clear();
            hasArg = false;
        } else {
            current += c;
            hasArg = true;
        }
    }
    // An unclosed quote makes the whole line unusable. The empty list passes on through
    // ExecProgram and CommandLine, so nothing is started from a half-read line.
    if (inQuotes)
        return {};
    if (hasArg)
        args << current;
    return args;
}

bool ExecTakesOneFile(const TZMDesktopEntry &entry)
{
    bool single = false;
    for (const QString &arg : SplitExec(entry.Exec)) {
        if (arg == QLatin1String("%F") || arg == QLatin1String("%U"))
            return false;
        // The single-file codes may be part of a longer argument, such as "--file=%f". The loop
        // still runs on, since a later %F or %U overrules them.
        single = single || arg.contains(QLatin1String("%f")) || arg.contains(QLatin1String("%u"));
    }
    return single;
}

QStringList ExecArguments(const TZMDesktopEntry &entry, const QStringList &files)
{
    // Splitting comes before expansion, so a file name with blanks or quotes stays one argument.
    // The first element of the result is the program as the Exec line writes it, not its resolved
    // path.
    const QStringList raw = SplitExec(entry.Exec);
    if (raw.isEmpty())
        return {};
    QStringList args;
    bool usedFiles = false;
    for (const QString &arg : raw) {
        // A code standing alone may expand to several arguments or none.
        if (arg == QLatin1String("%F") || arg == QLatin1String("%U")) {
            args += files;
            usedFiles = true;
            continue;
        }
        if (arg == QLatin1String("%i")) {
            if (!entry.Icon.isEmpty())
                args << QStringLiteral("--icon") << entry.Icon;
            continue;
        }
        QString out;
        bool dropArg = false;
        for (qsizetype i = 0; i < arg.size(); ++i) {
            // A percent sign at the very end has no code after it and is kept as text.
            if (arg[i] != u'%' || i + 1 >= arg.size()) {
                out += arg[i];
                continue;
            }
            const QChar code = arg[++i];
            if (code == u'%') {
                out += u'%';
            } else if (code == u'f' || code == u'u') {
                usedFiles = true;
                // Without files, an argument that is just "%f" disappears, while "--file=%f" stays
                // as "--file=".
                if (files.isEmpty())
                    dropArg = arg.size() == 2;
                else
                    out += files.first();
            } else if (code == u'c') {
                out += entry.Name;
            } else if (code == u'k') {
                out += entry.FilePath;
            } // other codes are deprecated or not for embedding: removed
        }
        // Also drops an argument that was a lone code and expanded to nothing, for example "%c"
        // with an empty name. An empty argument written as "" has size 0, not 2, and is kept.
        if (!dropArg && !(out.isEmpty() && arg.size() == 2 && arg[0] == u'%'))
            args << out;
    }
    // Set as soon as a file code is met, even with no files to insert, so files are never passed
    // twice.
    if (!usedFiles)
        args += files;
    return args;
}

QString ExecProgram(const TZMDesktopEntry &entry)
{
    const QStringList args = SplitExec(entry.Exec);
    if (args.isEmpty())
        return QString();
    return ZMFindProgram(args.first());
}

QStringList CommandLine(const TZMDesktopEntry &entry, const QStringList &files)
{
    const QString program = ExecProgram(entry);
    const QStringList arguments = ExecArguments(entry, files);
    if (program.isEmpty() || arguments.isEmpty())
        return {};
    // mid(1) drops the program as written in the Exec line; the path found by ExecProgram takes
    // its place.
    if (!entry.Terminal)
        return QStringList{program} + arguments.mid(1);
    // Started without one, a terminal program finds no terminal and ends.
    const QString terminal = ZMFindProgram(QStringLiteral("x-terminal-emulator"));
    if (terminal.isEmpty())
        return {};
    // For "vim %F" with files a and b, the terminal receives "-e", the path of vim, a and b as
    // separate arguments.
    return QStringList{terminal, QStringLiteral("-e"), program} + arguments.mid(1);
}

QList<TZMDesktopEntry> InstalledApplications()
{
    QList<TZMDesktopEntry> shown;
    for (const TZMDesktopEntry &entry : AllApplications())
        if (!entry.NoDisplay && !ExecProgram(entry).isEmpty())
            shown << entry;
    std::sort(shown.begin(), shown.end(), [](const TZMDesktopEntry &a, const TZMDesktopEntry &b) {
        return QString::localeAwareCompare(a.Name.toLower(), b.Name.toLower()) < 0;
    });
    return shown;
}

std::optional<TZMDesktopEntry> ApplicationOfProgram(const QString &executable)
{
    const QString wanted = QFileInfo(executable).canonicalFilePath();
    // The canonical path is empty for a file that does not exist, and there is nothing to compare
    // then.
    if (wanted.isEmpty())
        return std::nullopt;
    for (const TZMDesktopEntry &entry : AllApplications()) {
        // Only the first word of the Exec line is compared. With several entries for one program,
        // the one from the higher folder, or earlier by file name, is returned.
        const QString program = ExecProgram(entry);
        if (!program.isEmpty() && QFileInfo(program).canonicalFilePath() == wanted)
            return entry;
    }
    return std::nullopt;
}

QList<TZMDesktopEntry> EverydayApplications()
{
    const QList<TZMDesktopEntry> installed = InstalledApplications();
    // The list is sorted by name, so among several matches the alphabetically first one is taken.
    const auto first = [&](const std::function<bool(const TZMDesktopEntry &)> &wanted) -> std::optional<TZMDesktopEntry> {
        for (const TZMDesktopEntry &entry : installed)
            if (wanted(entry))
                return entry;
        return std::nullopt;
    };
    const auto mentions = [](const TZMDesktopEntry &entry, const QString &word) {
        for (const QString &text : QStringList{entry.Name, entry.GenericName} + entry.Keywords)
            if (text.contains(word, Qt::CaseInsensitive))
                return true;
        return false;
    };
    std::optional<TZMDesktopEntry> editor = DefaultApplication(QStringLiteral("text/plain"));
    // DefaultApplication tests neither NoDisplay nor whether the program exists, so both are
    // tested here. A web browser registered for plain text is passed over in favour of an entry in
    // the TextEditor category.
    if (editor && (editor->NoDisplay || ExecProgram(*editor).isEmpty() || editor->Categories.contains(QStringLiteral("WebBrowser"))))
        editor.reset();
    if (!editor)
        editor = first([](const TZMDesktopEntry &e) { return e.Categories.contains(QStringLiteral("TextEditor")); });
    const std::optional<TZMDesktopEntry> picks[] = {
        first([](const TZMDesktopEntry &e) { return e.Categories.contains(QStringLiteral("TerminalEmulator")); }),
        editor,
        first([&](const TZMDesktopEntry &e) {
            return (e.Categories.contains(QStringLiteral("FileTools")) || e.Categories.contains(QStringLiteral("Utility")))
                   && mentions(e, QStringLiteral("search"));
        }),
    };
    QList<TZMDesktopEntry> result;
    // One application may match several picks, such as an editor that is also a terminal; it keeps
    // the first place. Picks that found nothing are skipped.
    for (const auto &pick : picks)
        if (pick && std::none_of(result.cbegin(), result.cend(), [&](const TZMDesktopEntry &e) { return e.Id == pick->Id; }))
            result << *pick;
    return result;
}

QString UserMimeAppsListFile() { return XdgConfigHome() + QStringLiteral("mimeapps.list"); }

QByteArray WithDefaultApplication(const QByteArray &content, const QString &mimeType, const QString &desktopId)
{
    // Lines are kept as they are (comments, other groups, keys of other
    // types); only the type's key in the two groups is replaced or added.
    QList<QByteArray> lines = content.split('\n');
    // A closing line break leaves an empty last piece. It is removed here and put back by the
    // return, so the file does not grow by a line at each call. Empty content becomes no lines at
    // all.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    const QByteArray key = mimeType.toUtf8();
    const QByteArray id = desktopId.toUtf8();
    // Sets the key in one group. The callback receives the old value, or an empty one if the key
    // is new, and returns the text to store.
    auto setInGroup = [&](const QByteArray &group, const std::function<QByteArray(const QByteArray &)> &value) {
        // The group's keys lie between groupLine and end, where end is the next header or the end
        // of the file.
        qsizetype groupLine = -1, end = lines.size();
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QByteArray t = lines[i].trimmed();
            if (t.startsWith('[')) {
                if (groupLine >= 0) {
                    end = i;
                    break;
                }
                if (t == '[' + group + ']')
                    groupLine = i;
            }
        }
        if (groupLine < 0) {
            // A missing group is appended after one blank line, unless the text is empty or
            // already ends in one.
            if (!lines.isEmpty() && !lines.last().trimmed().isEmpty())
                lines << QByteArray();
            lines << '[' + group + ']' << key + '=' + value(QByteArray());
            return;
        }
        for (qsizetype i = groupLine + 1; i < end; ++i) {
            const qsizetype eq = lines[i].indexOf('=');
            if (eq > 0 && lines[i].left(eq).trimmed() == key) {
                // Changes the first occurrence of the key and stops, which is the one ReadKeyFile
                // uses when a key is repeated.
                lines[i] = key + '=' + value(lines[i].mid(eq + 1).trimmed());
                return;
            }
        }
        // With the header at 0, a key at 1, a blank line at 2 and the next header at 3, end goes
        // from 3 to 2. The new key is inserted at 2 and the blank line still precedes the next
        // header.
        while (end > groupLine + 1 && lines[end - 1].trimmed().isEmpty())
            --end; // keep a blank line between groups where there was one
        lines.insert(end, key + '=' + value(QByteArray()));
    };
    setInGroup("Default Applications", [&](const QByteArray &) { return id + ';'; });
    // The chosen one leads the added ones; the others stay behind it.
    setInGroup("Added Associations", [&](const QByteArray &old) {
        // The chosen id is written once even if it was listed before: choosing a with the old
        // value "b;a;c;" gives "a;b;c;".
        QByteArray list = id + ';';
        for (const QByteArray &other : old.split(';'))
            if (!other.trimmed().isEmpty() && other.trimmed() != id)
                list += other.trimmed() + ';';
        return list;
    });
    return lines.join('\n') + '\n';
}

bool SetDefaultApplication(const QString &mimeType, const QString &desktopId, QString *error)
{
    const QString path = UserMimeAppsListFile();
    QByteArray content;
    QFile current(path);
    // A list that exists but cannot be opened stops the change. Going on with empty content would
    // replace all the user's other choices with this one.
    if (current.exists() && !current.open(QIODevice::ReadOnly)) {
        if (error)
            *error = current.errorString();
        return false;
    }
    if (current.isOpen())
        content = current.readAll();
    // On a new account the configuration folder may not exist yet. A list that is missing is no
    // error: content is then empty and a fresh list is written.
    QDir().mkpath(QFileInfo(path).absolutePath());
    return ZMReplaceFile(path, WithDefaultApplication(content, mimeType, desktopId), error);
}

} // namespace ZMXdgApps
