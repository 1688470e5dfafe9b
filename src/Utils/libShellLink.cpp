/*
 * Reads shortcuts back to their targets and works out what a new shortcut points at and is called.
 * GetShellLinkInfo does the reading: a symbolic link is recognised first, then a desktop entry,
 * whose keys ReadDesktopGroup parses. The functions that return just a target call it and pick one
 * field from the result. Nothing is cached, so a query reads the disk again.
 */
#include "Utils/libShellLink.h"

#include "Utils/uPIDL.h"
#include "platform/ShellFolder.h"
#include "platform/uPathBytes.h"
#include "platform/uPosixFiles.h"
#include "platform/uXdgApps.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QUrl>

bool IsSchemeAddress(const QString &text)
{
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    return scheme.match(text).hasMatch();
}

QString ParsingNameOfUrl(const QString &url)
{
    // Paths are let through before QUrl sees them, since it would take # or ? in a file name as
    // URL syntax and cut a path such as /tmp/a#b short.
    if (url.startsWith(u'/') || url.startsWith(QLatin1String("::")))
        return url;
    // QUrl lower-cases the scheme, and toLocalFile undoes percent escapes: a file URL ending in
    // a%20b gives a path ending in "a b". For the virtual folders the scheme alone counts, so the
    // address of an item inside the Trash gives the Trash itself.
    const QUrl parsed(url);
    if (parsed.isLocalFile())
        return parsed.toLocalFile();
    if (parsed.scheme() == u"trash")
        return VirtualParsingName(ShellGuids::Trash);
    if (parsed.scheme() == u"computer")
        return VirtualParsingName(ShellGuids::Computer);
    if (parsed.scheme() == u"network")
        return VirtualParsingName(ShellGuids::Network);
    return QString();
}

namespace {

// The keys of the [Desktop Entry] group (escapes \s \n \t \r \\ undone).
QHash<QString, QString> ReadDesktopGroup(const QString &fileName)
{
    QHash<QString, QString> keys;
    QFile file;
    // A file that cannot be opened or is larger than 1 MiB gives no keys; callers then find no
    // Type and treat it as no shortcut.
    if (!ZMPosix::OpenFile(file, fileName, QIODevice::ReadOnly) || file.size() > 1024 * 1024)
        return keys;
    bool inGroup = false;
    for (const QString &raw : QString::fromUtf8(file.readAll()).split(u'\n')) {
        const QString line = raw.trimmed();
        // Each header sets the flag anew, so a key of a later group cannot replace the same key of
        // the main one.
        if (line.startsWith(u'[')) {
            inGroup = line == u"[Desktop Entry]";
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        if (!inGroup || eq <= 0 || line.startsWith(u'#'))
            continue;
        QString value;
        // Trimmed before the escapes are undone, so a leading \s survives as a space.
        const QString rawValue = line.mid(eq + 1).trimmed();
        for (qsizetype i = 0; i < rawValue.size(); ++i) {
            // The second character of an escape is consumed here, so an escaped backslash followed
            // by n stays a backslash and an n, not a line break. An unknown escape gives its
            // second character; a lone backslash at the end is kept.
            if (rawValue[i] == u'\\' && i + 1 < rawValue.size()) {
                const QChar c = rawValue[++i];
                value += c == u's' ? QChar(u' ') : c == u'n' ? QChar(u'\n') : c == u't' ? QChar(u'\t') : c == u'r' ? QChar(u'\r') : c;
            } else {
                value += rawValue[i];
            }
        }
        keys.insert(line.left(eq).trimmed(), value);
    }
    return keys;
}

// A regular file of the desktop's link format, itself no symbolic link.
bool IsDesktopFile(const QString &path)
{
    const auto entry = ZMPosix::EntryStat(path);
    return path.endsWith(ZMShortcutFiles::DesktopSuffix) && entry && !entry->IsSymLink && ZMPosix::IsRegularFile(path);
}

bool ParsingNameExists(const QString &name)
{
    if (name.isEmpty())
        return false;
    return name.startsWith(u'/') ? ZMPosix::Exists(name) : !PathToPIDL(name).IsNone();
}

QString QuotedArgument(const QString &arg)
{
    // An empty argument needs quotes too, or it would vanish when the arguments are joined with
    // spaces. An argument say "hi" becomes "say \"hi\"".
    if (!arg.isEmpty() && !arg.contains(u' ') && !arg.contains(u'"'))
        return arg;
    return u'"' + QString(arg).replace(u'"', QStringLiteral("\\\"")) + u'"';
}

} // namespace

bool CreateShortcutToPIDL(const ItemIdList &target, const QString &description, const QString &linkFile,
                          QString *createdFile, QString *error)
{
    const QString name = target.IsNone() ? QString() : PIDLToPath(target);
    if (name.isEmpty()) {
        if (error)
            *error = QStringLiteral("the target has no parsing name");
        return false;
    }
    return CreateShortcut(name, description, linkFile, createdFile, error);
}

QString ShortcutTargetOf(const ItemIdList &item)
{
    if (item.IsNone())
        return {};
    if (QString path = PathOfAbsoluteList(item); !path.isEmpty())
        return path;
    const QString parsing = PIDLToPath(item);
    return parsing.startsWith(QLatin1String("::{")) ? parsing : QString();
}

QString ShortcutNameOf(const QString &target)
{
    if (target.startsWith(QLatin1String("::{"))) {
        // A shown name with a slash cannot be a file name, so the parsing name itself is used
        // instead.
        if (const QString shown = GetPathDisplayName(target); !shown.isEmpty() && !shown.contains(u'/'))
            return shown;
    }
    QString path = target;
    // "/home/docs/" gives "docs". The size test keeps "/" from being emptied; nothing follows its
    // slash, so the name returned for it is empty.
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path.mid(path.lastIndexOf(u'/') + 1);
}

bool IsShellLink(const QString &linkFile)
{
    // Whether the target exists is not tested here, whereas GetShellLinkInfo answers false without
    // it. An entry of Type=Application is no link here, though GetShellLinkInfo reads it.
    if (!ZMPosix::SymLinkTarget(linkFile).isEmpty())
        return true;
    return IsDesktopFile(linkFile) &&
           ReadDesktopGroup(linkFile).value(QStringLiteral("Type")).compare(u"Link", Qt::CaseInsensitive) == 0;
}

bool GetShellLinkInfo(const QString &linkFile, TShellLinkInfo &info)
{
    // Emptied first, so a struct used before carries nothing over into a failed read.
    info = TShellLinkInfo();
    QString parsingName;
    if (const QString target = ZMPosix::SymLinkTarget(linkFile); !target.isEmpty()) {
        parsingName = target;
        info.PathName = parsingName;
    } else if (IsDesktopFile(linkFile)) {
        const QHash<QString, QString> keys = ReadDesktopGroup(linkFile);
        const QString type = keys.value(QStringLiteral("Type"));
        info.Description = keys.value(QStringLiteral("Comment"));
        info.IconLocation = keys.value(QStringLiteral("Icon"));
        if (type.compare(u"Link", Qt::CaseInsensitive) == 0) {
            // The parsing-name key goes before URL, which stands in only when that key is missing
            // or empty.
            parsingName = keys.value(ZMShortcutFiles::ParsingNameKey);
            if (parsingName.isEmpty())
                parsingName = ParsingNameOfUrl(keys.value(QStringLiteral("URL")));
            if (parsingName.startsWith(u'/'))
                info.PathName = parsingName;
        } else if (type.compare(u"Application", Qt::CaseInsensitive) == 0) {
            const auto entry = ZMXdgApps::ReadDesktopEntry(linkFile);
            const QStringList args = entry ? ZMXdgApps::ExecArguments(*entry, {}) : QStringList();
            parsingName = entry ? ZMXdgApps::ExecProgram(*entry) : QString();
            info.PathName = parsingName;
            QStringList quoted;
            // The first argument is left out because the program is already in PathName.
            for (const QString &arg : args.mid(1))
                quoted << QuotedArgument(arg);
            info.Arguments = quoted.join(u' ');
            info.WorkingDirectory = keys.value(QStringLiteral("Path"));
        } else {
            return false;
        }
    } else {
        return false;
    }
    // Tested last, so the fields stay filled in on failure: an application entry whose program was
    // removed still gives its description and icon.
    if (!ParsingNameExists(parsingName))
        return false;
    info.PIDL = PathToPIDL(parsingName);
    return true;
}

QString GetShellLinkTargetParsingName(const QString &linkFile)
{
    TShellLinkInfo info;
    if (!GetShellLinkInfo(linkFile, info))
        return QString();
    return info.PathName.isEmpty() ? PIDLToPath(info.PIDL) : info.PathName;
}

QString GetShellLinkTarget(const QString &linkFile)
{
    TShellLinkInfo info;
    return GetShellLinkInfo(linkFile, info) ? info.PathName : QString();
}

ItemIdList GetShellLinkTargetPIDL(const QString &linkFile)
{
    TShellLinkInfo info;
    return GetShellLinkInfo(linkFile, info) ? info.PIDL : ItemIdList();
}

ItemIdList GetShellLinkTargetPIDLOfItem(const ItemIdList &linkItem)
{
    // Only an item with a path can be a link file; a virtual item's "::" name gives an empty list.
    const QString path = linkItem.IsNone() ? QString() : PIDLToPath(linkItem);
    return path.startsWith(u'/') ? GetShellLinkTargetPIDL(path) : ItemIdList();
}
