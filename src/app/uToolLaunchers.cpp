/*
 * Turns a request for a tool into a launch plan: a program, its argument list and a status, with
 * nothing started. Both the comparison and the hash tool end in OwnRolePlan, unless a usable
 * external comparison program is set. Only the hash list touches the disk, and it must be complete
 * before its plan is returned.
 */
#include "app/uToolLaunchers.h"

#include "Utils/libFileUtils.h"
#include "Utils/uCommandLine.h"
#include "Utils/uSettings.h"
#include "platform/uPaths.h"
#include "platform/uPosixFiles.h"
#include "platform/uAtomicFile.h"

#include <QCoreApplication>
#include <QStringEncoder>

TLaunchPlan OwnRolePlan(const QString &role, const QStringList &arguments)
{
    return TLaunchPlan{QCoreApplication::applicationFilePath(), QStringList{role} + arguments, seOk};
}

TLaunchPlan ComparisonPlan(const QString &first, const QString &second)
{
    const QString external = ZMSettings::PathOfExternalDiffTool.trimmed();
    // A configured program that has gone missing falls back to the internal tool rather than to a
    // failing plan.
    if (ZMSettings::UseInternalDiffTool || external.isEmpty() || !ZMPosix::IsRegularFile(external))
        return OwnRolePlan(QStringLiteral("-ZMDiff"), {first, second});
    // Each path is one argument of its own: no quoting, no shell.
    QStringList arguments = SplitArguments(ZMSettings::ParamsOfExternalDiffTool);
    // Looked up before the substitution replaces the placeholders. With parameters "-L %1" the
    // result is -L, the first path, then the second path appended.
    const bool hasFirst = HasPlaceholder(arguments, 1);
    const bool hasSecond = HasPlaceholder(arguments, 2);
    arguments = SubstitutePlaceholders(arguments, {first, second});
    if (!hasFirst)
        arguments << first;
    if (!hasSecond)
        arguments << second;
    return TLaunchPlan{external, arguments, seOk};
}

QString WriteHashListFile(const QStringList &paths)
{
    // A folder of its own: two hand-overs at once never share a list.
    const QString folder = CreateUniqueTempFolder();
    if (folder.isEmpty())
        return QString();
    const QString listPath = IncludeTrailingSlash(folder) + QStringLiteral("ZMHash.lst");
    QString text;
    for (const QString &path : paths)
        text += path + QStringLiteral("\r\n");
    QStringEncoder encoder(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
    if (!ZMReplaceFile(listPath, encoder.encode(text)))
        return QString();
    return listPath;
}

TLaunchPlan HashToolPlan(const QStringList &files)
{
    // An empty list also takes the route through the list file.
    if (files.size() == 1)
        return OwnRolePlan(QStringLiteral("-ZMHash"), files);
    const QString list = WriteHashListFile(files);
    // The plan carries an error and no program, so the caller can report it.
    if (list.isEmpty())
        return TLaunchPlan{QString(), QStringList(), seAccessDenied};
    return OwnRolePlan(QStringLiteral("-ZMHash"), {list});
}
