#include "app/uCommandLineSwitches.h"

#include "Utils/libShellLink.h"
#include "lang/uLang.h"

#include "zmBuildInfo.h"

#include <algorithm>
#include <cstdio>

namespace {

const TCommandLineSwitch SwitchTable[] = {
    {"-New", nullptr, nullptr, "ZMHelpNew", false, false},
    {"-ZMLeft", nullptr, "ZMHelpArgFolder", "ZMHelpLeft", false, false, 1},
    {"-ZMRight", nullptr, "ZMHelpArgFolder", "ZMHelpRight", false, false, 1},
    {"-ZMViewer", nullptr, "ZMHelpArgFile", "ZMHelpViewer", true, false, 1},
    {"-ZMDiff", nullptr, "ZMHelpArgTwo", "ZMHelpDiff", true, false, 2},
    {"-ZMHash", nullptr, "ZMHelpArgPath", "ZMHelpHash", true, false, 1},
    {"-ZMDupFinder", nullptr, "ZMHelpArgFolder", "ZMHelpDupFinder", true, false, 1},
    {"--help", "-h", nullptr, "ZMHelpHelp", false, false},
    {"--version", "-v", nullptr, "ZMHelpVersion", false, false},
    {"-ZMViewerIPC", nullptr, nullptr, "ZMHelpViewerIPC", true, true},
    {"-ZMOperation", nullptr, nullptr, "ZMHelpOperation", true, true},
    {"-ZMVisualiser", nullptr, nullptr, "ZMHelpVisualiser", true, true},
};

// Qt's own options (QGuiApplication and QApplication take them out of the
// command line): those followed by a value, and those alone.
const char *const QtOptionsWithValue[] = {"platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry",
                                          "geometry", "qwindowicon", "icon", "qwindowtitle", "title", "display",
                                          "name", "session", "style", "stylesheet", "visual"};
const char *const QtFlags[] = {"reverse", "widgetcount", "nograb", "dograb", "sync", "testability"};

const TCommandLineSwitch *FindSwitch(const QString &argument)
{
    for (const TCommandLineSwitch &entry : SwitchTable)
        if (argument.compare(QLatin1String(entry.Name), Qt::CaseInsensitive) == 0
            || (entry.ShortName && argument.compare(QLatin1String(entry.ShortName), Qt::CaseInsensitive) == 0))
            return &entry;
    return nullptr;
}

bool AsksFor(const QStringList &arguments, const char *name)
{
    for (const QString &argument : arguments.mid(1))
        if (const TCommandLineSwitch *entry = FindSwitch(argument); entry && qstrcmp(entry->Name, name) == 0)
            return true;
    return false;
}

// How many arguments a Qt option takes with it (its value), or -1 when it is none of Qt's.
int QtOptionLength(const QString &argument)
{
    // Qt reads "--option" as "-option", and "-style=fusion" as one argument.
    QString name = argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
    const bool valueInside = name.contains(u'=');
    name = name.section(u'=', 0, 0);
    for (const char *option : QtOptionsWithValue)
        if (name == QLatin1String(option))
            return valueInside ? 0 : 1;
    for (const char *flag : QtFlags)
        if (name == QLatin1String(flag))
            return 0;
    return -1;
}

// A terminal is 80 columns wide unless told otherwise: a help line longer
// than that breaks wherever the terminal likes, the columns of the switch
// table included.
constexpr int HelpWidth = 80;
constexpr int SwitchColumn = 29; // where each switch's text starts

// The words of the text on lines of at most HelpWidth characters: the first
// line goes on from "first" (what stands before the text on that line), the
// others start "indent" columns in. A word longer than a line stands alone.
QString Wrapped(const QString &first, const QString &text, int indent)
{
    QString out, line = first;
    bool lineHasWord = false;
    for (const QString &word : text.split(u' ', Qt::SkipEmptyParts)) {
        if (lineHasWord && line.size() + 1 + word.size() > HelpWidth) {
            out += line + u'\n';
            line = QString(indent, u' ');
            lineHasWord = false;
        }
        if (lineHasWord)
            line += u' ';
        line += word;
        lineHasWord = true;
    }
    return out + line;
}

// Each line of a text of the language table wrapped on its own, its
// continuation lines indented as far as the line itself.
QString WrappedLines(const QString &text)
{
    QStringList lines = text.split(u'\n');
    for (QString &line : lines) {
        qsizetype lead = 0;
        while (lead < line.size() && line.at(lead) == u' ')
            ++lead;
        line = Wrapped(line.left(lead), line.mid(lead), int(lead));
    }
    return lines.join(u'\n');
}

// The value of one of Qt's options on the command line ("-platform xcb",
// "--platform=xcb"); empty when it is not there.
QString QtOptionValue(const QStringList &arguments, const char *option)
{
    for (int i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (!argument.startsWith(u'-'))
            continue;
        const QString name = argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
        if (name == QLatin1String(option))
            return arguments.value(i + 1);
        if (name.startsWith(QLatin1String(option) + u'='))
            return name.section(u'=', 1);
    }
    return QString();
}

// The path against the folder; "." parts and doubled slashes go, ".." stays
// (after a link it leads where the link's target lies, not back).
QString AbsoluteArgument(const QString &path, const QString &folder)
{
    if (path.isEmpty() || path.startsWith(u'/') || IsSchemeAddress(path))
        return path;
    QStringList parts = folder.split(u'/', Qt::SkipEmptyParts);
    for (const QString &part : path.split(u'/', Qt::SkipEmptyParts))
        if (part != QLatin1String("."))
            parts << part;
    const bool asFolder = path.endsWith(u'/') && !parts.isEmpty();
    return u'/' + parts.join(u'/') + (asFolder ? QStringLiteral("/") : QString());
}

QString HelpLine(const TCommandLineSwitch &entry)
{
    QString usage = QLatin1String("  ");
    if (entry.ShortName)
        usage += QLatin1String(entry.ShortName) + QLatin1String(", ");
    usage += QLatin1String(entry.Name);
    if (entry.ArgumentKey)
        usage += u' ' + ZMText(entry.ArgumentKey);
    return Wrapped(usage.leftJustified(SwitchColumn - 1) + u' ', ZMText(entry.TextKey), SwitchColumn) + u'\n';
}

} // namespace

std::span<const TCommandLineSwitch> CommandLineSwitches() { return SwitchTable; }

QString CommandLineHelp()
{
    QString text = WrappedLines(ZMText("ZMHelpUsage")) + QLatin1String("\n\n") + WrappedLines(ZMText("ZMHelpIntro"))
                   + QLatin1String("\n\n") + WrappedLines(ZMText("ZMHelpSwitches")) + u'\n';
    for (const TCommandLineSwitch &entry : SwitchTable)
        if (!entry.Internal)
            text += HelpLine(entry);
    text += u'\n' + WrappedLines(ZMText("ZMHelpInternal")) + u'\n';
    for (const TCommandLineSwitch &entry : SwitchTable)
        if (entry.Internal)
            text += HelpLine(entry);
    return text + u'\n' + WrappedLines(ZMText("ZMHelpQtOptions")) + u'\n';
}

QString CommandLineVersion() { return QStringLiteral("Zelmarosh " ZM_VERSION_TEXT "\n"); }

QStringList UnknownSwitches(const QStringList &arguments)
{
    QStringList unknown;
    if (arguments.size() < 2)
        return unknown;
    if (const TCommandLineSwitch *first = FindSwitch(arguments.at(1)); first && first->StartsTool)
        return unknown;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument.size() < 2 || !argument.startsWith(u'-'))
            continue; // a path, or "-" alone
        if (const TCommandLineSwitch *entry = FindSwitch(argument)) {
            if (entry->ArgumentKey)
                ++i; // its value, whatever it looks like
            continue;
        }
        const int length = QtOptionLength(argument);
        if (length < 0)
            unknown << argument;
        else
            i += length;
    }
    return unknown;
}

QStringList ProgramArguments(const QStringList &arguments)
{
    QStringList own = arguments.mid(0, 1);
    for (int i = 1; i < arguments.size(); ++i) {
        const int length = arguments.at(i).startsWith(u'-') ? QtOptionLength(arguments.at(i)) : -1;
        if (length < 0)
            own << arguments.at(i);
        else
            i += length;
    }
    return own;
}

QStringList AbsoluteCommandLine(const QStringList &arguments, const QString &startFolder)
{
    QStringList absolute = arguments;
    const auto makeAbsolute = [&](int from, int count) {
        for (int i = from; i < from + count && i < absolute.size(); ++i)
            absolute[i] = AbsoluteArgument(absolute.at(i), startFolder);
    };
    if (arguments.size() < 2)
        return absolute;
    if (const TCommandLineSwitch *first = FindSwitch(arguments.at(1)); first && first->StartsTool) {
        makeAbsolute(2, first->PathArguments); // what follows is the tool's own
        return absolute;
    }
    for (int i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (const TCommandLineSwitch *entry = FindSwitch(argument)) {
            makeAbsolute(i + 1, entry->PathArguments);
            i += entry->PathArguments;
        } else if (argument.startsWith(u'-')) {
            i += std::max(0, QtOptionLength(argument)); // a Qt option's value is no path
        }
    }
    return absolute;
}

QString FirstProgramArgument(const QStringList &arguments) { return ProgramArguments(arguments).value(1); }

bool DisplayNamed(const QStringList &arguments)
{
    const bool x11 = !qEnvironmentVariableIsEmpty("DISPLAY") || !QtOptionValue(arguments, "display").isEmpty();
    const bool wayland = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    QString platforms = QtOptionValue(arguments, "platform");
    if (platforms.isEmpty())
        platforms = qEnvironmentVariable("QT_QPA_PLATFORM");
    // Qt tries each plug-in of a list in turn ("wayland;xcb"); one with
    // parameters reads "xcb:option=value".
    const QStringList tried = platforms.split(u';', Qt::SkipEmptyParts);
    if (tried.isEmpty())
        return x11 || wayland;
    for (const QString &platform : tried)
        if (platform.section(u':', 0, 0) != QLatin1String("xcb") || x11)
            return true;
    return false;
}

int AnswerCommandLineBeforeGui(const QStringList &arguments)
{
    if (arguments.size() >= 2) {
        if (const TCommandLineSwitch *first = FindSwitch(arguments.at(1)); first && first->StartsTool)
            return -1; // the tool's arguments are its own, "--help" a file name among them
    }
    // Nothing starts on a line the program cannot read as meant: not even
    // "--help" beside an unknown switch, which the user may have mistyped.
    const QStringList unknown = UnknownSwitches(arguments);
    for (const QString &name : unknown)
        std::fprintf(stderr, "%s\n", qPrintable(ZMText("ZMUnknownSwitch").arg(name)));
    if (!unknown.isEmpty())
        return UnknownSwitchExitCode;
    QString answer;
    if (AsksFor(arguments, "--help"))
        answer = CommandLineHelp();
    else if (AsksFor(arguments, "--version"))
        answer = CommandLineVersion();
    else
        return -1;
    std::fputs(answer.toUtf8().constData(), stdout);
    std::fflush(stdout);
    return 0;
}
