/*
 * Creates what the user picks from the "New" choices. CreateShellNewItem handles the fixed
 * negative choices itself and takes any other number as an index into the list of template types,
 * which it passes on to CreateShellNewItemOfType. Names come from FreeNewItemName, files are
 * written by CreateNewFile, and failures leave through Failed, which reports them. The type list
 * and the flag that it was scanned last for the whole process.
 */
#include "Utils/libShellNew.h"

#include "Utils/libShellLink.h"
#include "Utils/uPIDL.h"
#include "Utils/uUserQuestions.h"
#include "lang/uLang.h"
#include "platform/uPathBytes.h"
#include "platform/uPosixFiles.h"
#include "platform/uXdgDirs.h"
#include "platform/uZMRemoval.h"

#include <QDir>
#include <QFile>
#include <QMimeDatabase>

namespace {

// Kept inside a function so that the list is built at its first use, whatever the order in which
// other globals are set up.
QList<TFileNew> &TypeList()
{
    static QList<TFileNew> types;
    return types;
}

bool &Scanned()
{
    static bool scanned = false;
    return scanned;
}

bool EntryExists(const QString &path) { return ZMPosix::EntryStat(path).has_value(); }

// Returns false in every case, so a caller can report and leave in one statement. Without a window
// no message box opens and the reason is found only in errorText.
bool Failed(QWidget *window, QString *errorText, const QString &reason)
{
    if (errorText)
        *errorText = reason;
    if (window)
        AskUser(reason, ZMText("ZMExecErrError"), MB_OK | MB_ICONERROR, IDOK);
    return false;
}

// Creates a new file under a free name; the file is opened O_EXCL so a name
// taken meanwhile moves on to the next one.
bool CreateNewFile(const QString &folder, const QString &base, const QString &extension, const QByteArray &content,
                   QString &newPath, QString &reason)
{
    // A name that was free when checked can be taken before the open, so each round asks for a
    // fresh one. The limit keeps a folder that is being filled constantly from holding the caller
    // for ever.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString path = FreeNewItemName(folder, base, extension);
        QFile file; // opened on the path's own bytes: the folder's name need not be UTF-8
        int error = 0;
        if (!ZMPosix::OpenFile(file, path, QIODevice::WriteOnly | QIODevice::NewOnly, &error)) {
            // An entry that is there now means the name was lost to someone else; with none there,
            // the cause is another, such as a missing folder, and trying again would not help.
            if (EntryExists(path))
                continue;
            reason = ZMPosix::ErrorText(error);
            return false;
        }
        // QFile buffers what is written, so a full disk may show only at the flush. The
        // half-written file is then removed, and the reason is fetched first because close() can
        // reset it.
        if (file.write(content) != content.size() || !file.flush()) {
            reason = file.errorString();
            file.close();
            RemoveFileNoFollow(path);
            return false;
        }
        newPath = path;
        return true;
    }
    reason = ZMText("ZMExecErrAccessDenied");
    return false;
}

} // namespace

QList<TFileNew> ReadTemplateTypes(const QString &templatesFolder)
{
    QList<TFileNew> types;
    const QDir dir(templatesFolder);
    // The empty name needs its own test: QDir takes it as the working directory, whose files would
    // then be listed as templates.
    if (templatesFolder.isEmpty() || !dir.exists())
        return types;
    for (const QFileInfo &info : dir.entryInfoList(QDir::Files | QDir::Readable, QDir::Name | QDir::IgnoreCase)) {
        TFileNew type;
        const QString suffix = info.suffix();
        // Only the part after the last dot is the suffix: "report.tar.gz" gives the extension
        // ".gz" and the type name "report.tar".
        type.Extension = suffix.isEmpty() ? QString() : u'.' + suffix;
        type.FileType = suffix.isEmpty() ? info.fileName() : info.completeBaseName();
        type.IconeIndex = GetSystemIconIndexOfPath(info.absoluteFilePath());
        type.CreationMode = cmFileName;
        // Only the path is kept. The content is read when an item is created, so a template edited
        // after the scan is copied as it is then.
        type.CreationMedium = info.absoluteFilePath();
        type.RegistryKey = info.absoluteFilePath();
        types.append(type);
    }
    return types;
}

void ScanShellNewTypes()
{
    // The flag is set before the scan, so a scan that finds nothing is not repeated either.
    if (std::exchange(Scanned(), true))
        return;
    // A templates folder set to the home folder means "no templates".
    const QString folder = XdgUserDir(QStringLiteral("TEMPLATES"));
    if (QDir(folder) != QDir(HomeFolder()))
        TypeList() = ReadTemplateTypes(folder);
}

const QList<TFileNew> &ShellNewTypes()
{
    ScanShellNewTypes();
    return TypeList();
}

QString FreeNewItemName(const QString &folder, const QString &base, const QString &extension)
{
    // Keeps a folder given with its slash, such as "/", from getting a second one.
    const QString dir = folder.endsWith(u'/') ? folder : folder + u'/';
    QString path = dir + base + extension;
    // The answer holds only for the moment of the check; whoever creates the entry must still
    // refuse to replace an existing one.
    for (int n = 2; EntryExists(path); ++n)
        path = dir + QStringLiteral("%1 (%2)%3").arg(base).arg(n).arg(extension);
    return path;
}

bool CreateShellNewItemOfType(QWidget *window, const TFileNew &type, const QString &folder, QString &newPath,
                              const QString &wantedName, QString *errorText)
{
    newPath.clear();
    // The wanted name comes without its extension, which the type adds: "Plan" with ".odt" gives
    // "Plan.odt", while "Plan.odt" would give "Plan.odt.odt".
    const QString base = wantedName.isEmpty() ? ZMText("ZMNewItemOfType").arg(type.FileType) : wantedName;
    QByteArray content;
    switch (type.CreationMode) {
    case cmNullFile:
        break;
    case cmFileName: {
        QFile source(type.CreationMedium);
        // The template is read before anything is created, so a failure here leaves nothing behind
        // in the folder.
        if (!source.open(QIODevice::ReadOnly))
            return Failed(window, errorText, ZMText("ZMNewErrTemplate").arg(type.CreationMedium, source.errorString()));
        content = source.readAll();
        // readAll returns what it got without signalling a failure; without this test a partly
        // read template would be copied as if complete.
        if (source.error() != QFileDevice::NoError)
            return Failed(window, errorText, ZMText("ZMNewErrTemplate").arg(type.CreationMedium, source.errorString()));
        break;
    }
    case cmData:
        content = type.CreationData;
        break;
    case cmDataString:
        // One byte per character, its low eight bits: U+00E9 becomes the byte E9, and U+20AC keeps
        // only AC.
        for (QChar c : type.CreationMedium)
            content.append(char(c.unicode() & 0xFF));
        break;
    // cmUnknown and cmCommand end here, as they supply no content to write.
    default:
        return Failed(window, errorText, ZMText("ZMExecErrAssocIncomplete"));
    }
    QString reason;
    if (!CreateNewFile(folder, base, type.Extension, content, newPath, reason))
        return Failed(window, errorText, reason);
    return true;
}

bool CreateShellNewItem(QWidget *window, int choice, const QString &folder, QString &newPath, const QString &wantedName,
                        const QString &linkTarget, QString *errorText)
{
    newPath.clear();
    QString reason;
    switch (choice) {
    case ZMNewSimpleFile:
        if (CreateNewFile(folder, wantedName.isEmpty() ? ZMText("ZMNewFileName") : wantedName, QString(), {}, newPath, reason))
            return true;
        return Failed(window, errorText, reason);
    case ZMNewFolder: {
        const QString path = FreeNewItemName(folder, wantedName.isEmpty() ? ZMText("ZMNewFolderName") : wantedName, QString());
        // Tried once only: unlike in CreateNewFile, a name taken since the check is reported as a
        // failure.
        if (!ZMPosix::MakeFolder(path))
            return Failed(window, errorText, ZMText("ZMNewErrFolder").arg(ZMPathForDisplay(path)));
        newPath = path;
        return true;
    }
    case ZMNewShortcut: {
        if (linkTarget.isEmpty())
            return Failed(window, errorText, ZMText("ZMNewErrNoLinkTarget"));
        // Named after the target, keeping a file's extension after the number.
        const bool virtualTarget = !linkTarget.startsWith(u'/');
        // The suffix is given here so that FreeNewItemName checks the very name CreateShortcut
        // will use; that function adds none when it is already there. A wanted name for a file
        // target is used as it is, without the target's extension.
        QString base = wantedName, extension = virtualTarget ? QStringLiteral(".desktop") : QString();
        if (base.isEmpty() && virtualTarget) {
            base = GetPathDisplayName(linkTarget);
        } else if (base.isEmpty()) {
            // "/data/report.pdf" gives "report" and ".pdf", so a second link is "report (2).pdf".
            // A folder "/data/v1.2" keeps its whole name and becomes "v1.2 (2)", since its dot
            // starts no extension.
            const QFileInfo target(linkTarget);
            const bool file = target.isFile() && !target.suffix().isEmpty();
            base = file ? target.completeBaseName() : QDir(linkTarget).dirName();
            if (file)
                extension = u'.' + target.suffix();
        }
        QString created;
        const QString path = FreeNewItemName(folder, base, extension);
        if (!CreateShortcut(linkTarget, QString(), path, &created, &reason))
            return Failed(window, errorText, reason);
        newPath = created;
        return true;
    }
    }
    // Reached by choices the switch does not know. The index counts in the order of ShellNewTypes;
    // other negative numbers and the separator's tag, beyond the end of the list, are refused.
    const QList<TFileNew> &types = ShellNewTypes();
    if (choice < 0 || choice >= types.size())
        return Failed(window, errorText, ZMText("ZMExecErrAssocIncomplete"));
    return CreateShellNewItemOfType(window, types[choice], folder, newPath, wantedName, errorText);
}
