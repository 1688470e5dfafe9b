#include "Utils/libShellLink.h"

#include "platform/ShellFolder.h"
#include "platform/uPathBytes.h"
#include "platform/uPosixFiles.h"
#include "platform/uZMRemoval.h"

#include <QFile>

#include <cerrno>

// Making a shortcut needs none of the item-ID list machinery that reading
// one back does, so the operation engine links without it.
namespace ZMShortcutFiles {
const QString DesktopSuffix = QStringLiteral(".desktop");
const QString ParsingNameKey = QStringLiteral("X-Zelmarosh-ParsingName");
} // namespace ZMShortcutFiles

using namespace ZMShortcutFiles;

namespace {

// Addresses other desktop programs know for our virtual folders.
QString StandardUrlOf(const QString &parsingName)
{
    if (parsingName == VirtualParsingName(ShellGuids::Trash))
        return QStringLiteral("trash:///");
    if (parsingName == VirtualParsingName(ShellGuids::Computer))
        return QStringLiteral("computer:///");
    if (parsingName == VirtualParsingName(ShellGuids::Network))
        return QStringLiteral("network:///");
    return parsingName;
}

QString EscapeDesktopValue(QString value)
{
    return value.replace(u'\\', QStringLiteral("\\\\")).replace(u'\n', QStringLiteral("\\n")).replace(u'\r', QStringLiteral("\\r"));
}

bool Fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

} // namespace

bool CreateShortcut(const QString &target, const QString &description, const QString &linkFile, QString *createdFile,
                    QString *error)
{
    if (createdFile)
        createdFile->clear();
    if (target.isEmpty() || linkFile.isEmpty())
        return Fail(error, QStringLiteral("no target or no shortcut name"));
    if (target.startsWith(u'/')) {
        QString path = target;
        while (path.size() > 1 && path.endsWith(u'/'))
            path.chop(1);
        if (ZMPosix::EntryStat(linkFile))
            return Fail(error, ZMPosix::ErrorText(EEXIST)); // the system's own words, as for any other cause
        int code = 0;
        if (!ZMPosix::MakeSymLink(path, linkFile, &code)) // never replaces an existing file
            return Fail(error, ZMPosix::ErrorText(code));
        if (createdFile)
            *createdFile = linkFile;
        return true;
    }

    const QString fileName = linkFile.endsWith(DesktopSuffix) ? linkFile : linkFile + DesktopSuffix;
    QString name = fileName.mid(fileName.lastIndexOf(u'/') + 1);
    name.chop(DesktopSuffix.size());
    QString text = QStringLiteral("[Desktop Entry]\nType=Link\nName=%1\nURL=%2\n%3=%4\n")
                       .arg(EscapeDesktopValue(name), EscapeDesktopValue(StandardUrlOf(target)), ParsingNameKey,
                            EscapeDesktopValue(target));
    if (!description.isEmpty())
        text += QStringLiteral("Comment=%1\n").arg(EscapeDesktopValue(description));
    // The name is the user's, in any bytes: opened through the platform, and
    // never over a file that is there.
    QFile file;
    int code = 0;
    if (!ZMPosix::OpenFile(file, fileName, QIODevice::WriteOnly | QIODevice::NewOnly, &code))
        return Fail(error, ZMPosix::ErrorText(code));
    const QByteArray bytes = text.toUtf8();
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        const QString reason = file.errorString();
        file.close();
        RemoveFileNoFollow(fileName);
        return Fail(error, reason);
    }
    file.close();
    if (createdFile)
        *createdFile = fileName;
    return true;
}
