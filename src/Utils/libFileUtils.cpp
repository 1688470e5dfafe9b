/*
 * Builds the texts shown for file types, sizes and operations, reworks paths and names, and
 * creates and clears temporary files. The path helpers work mostly on the text alone, while the
 * temporary folder functions ask the file system again on each call. Two pieces of state are
 * shared between threads, each under its own lock: the program's temporary folder with the reason
 * for its refusal, and the cached language texts, which load on first use and are refreshed when
 * the language table signals a change.
 */
#include "Utils/libFileUtils.h"

#include "lang/uLang.h"
#include "platform/clsCEVersionInfo.h"
#include "platform/uPosixFiles.h"
#include "platform/uPaths.h"
#include "platform/uZMRemoval.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QMimeDatabase>
#include <QMutex>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>

#include <cerrno>
#include <chrono>

// ---------------------------------------------------------------------------
// Types and associations

QString GetFileTypeDescription(const QString &extension, quint32 attributes)
{
    const QMimeDatabase db;
    if (attributes & ZM_FILE_ATTRIBUTE_DIRECTORY)
        return ZMText("ZMShellFileFolder"); // the word the folder panes use
    QString ext = extension.startsWith(u'.') ? extension : u'.' + extension;
    // An empty extension has become "." by now and is described as plain binary data, without the
    // bracketed prefix. Both "TXT" and ".TXT" lead to "[.txt] " followed by the type's comment.
    const bool placeholder = ext == QLatin1String(".");
    const QMimeType type = placeholder ? db.mimeTypeForName(QStringLiteral("application/octet-stream"))
                                       : db.mimeTypeForFile(FileTypeQueryName(ext), QMimeDatabase::MatchExtension);
    const QString name = type.comment();
    if (name.isEmpty())
        return QString();
    return placeholder ? name : u'[' + ext.toLower() + QStringLiteral("] ") + name;
}

QString GetFileDescription(const QString &fileName)
{
    const QString description = TCEVersionInfo(fileName).FileDescription.trimmed();
    return description.isEmpty() ? QFileInfo(fileName.trimmed()).fileName().trimmed() : description;
}

// ---------------------------------------------------------------------------
// Paths and names

QString GetLongPathOf(const QString &path)
{
    const QString trimmed = path.trimmed();
    // The trimmed form is used only if it exists; otherwise the path goes back untouched, outer
    // spaces included.
    return ZMPosix::Exists(trimmed) ? trimmed : path;
}

QString GetShortPathOf(const QString &path) { return GetLongPathOf(path); }

QString ResolveDotSegments(const QString &path)
{
    const QChar sep = path.contains(u'/') ? u'/' : u'\\';
    // A path with no dot next to a separator is returned as it is, so doubled or trailing
    // separators survive. A lone "." or ".." has no separator and also stays.
    if (!path.contains(QString(u'.') + sep) && !path.contains(sep + QString(u'.')))
        return path;
    if (path.trimmed().isEmpty())
        return QString();
    // An absolute path splits into an empty first segment, which stands for the root.
    // "/a/./b/../c" keeps "", "a" and "c" and joins to "/a/c". A ".." with nothing before it to
    // cancel is kept, so "../x" stays relative to the parent.
    QStringList kept;
    for (const QString &segment : path.split(sep)) {
        if (segment == QLatin1String("."))
            continue;
        if (segment == QLatin1String("..") && !kept.isEmpty() && kept.last() != QLatin1String("..")) {
            // ".." at the root of an absolute path stays at the root.
            if (!(kept.size() == 1 && kept.first().isEmpty()))
                kept.removeLast();
            continue;
        }
        kept << segment;
    }
    // Only the root's empty segment is left, as for "/a/..", and joining it would give an empty
    // text instead of "/".
    if (kept.size() == 1 && kept.first().isEmpty())
        return path.startsWith(sep) ? QString(sep) : QString();
    return kept.join(sep);
}

QString ReplaceInvalidPathChars(const QString &text, QChar replacement)
{
    // "/" separates the parts of a path here, so it stays like the other separator.
    static const QString invalid = QStringLiteral("\"*<>?|");
    QString out = text;
    for (qsizetype i = 0; i < out.size(); ++i) {
        // A colon is accepted only at index 1, where a drive letter has it: "C:\a:b" with "_"
        // becomes "C:\a_b".
        if (invalid.contains(out[i]) || (out[i] == u':' && i != 1))
            out[i] = replacement;
    }
    return out;
}

QString MakeValidFileName(const QString &text)
{
    static const QString invalid = QStringLiteral("\"*<>?|/\\:");
    QString out = text;
    for (QChar &c : out) {
        // Unlike ReplaceInvalidPathChars this takes a single name, so separators and every colon
        // go too: "a/b:c" becomes "a_b_c". The length does not change, and an empty text stays
        // empty.
        if (c.unicode() < 32 || invalid.contains(c))
            c = u'_';
    }
    return out;
}

bool IsAbsolutePath(const QString &path) { return path.startsWith(u'/'); }

QStringList TypedPathForms(const QString &typed)
{
    qsizetype first = 0, end = typed.size();
    while (first < end && typed.at(first).isSpace())
        ++first;
    while (end > first && typed.at(end - 1).isSpace())
        --end;
    // The typed text comes first, because a real name may begin or end with a space. " a " gives "
    // a ", "a ", " a" and "a"; forms that come out equal are listed once, and a text of spaces
    // only also yields an empty form.
    QStringList forms{typed};
    for (const QString &form : {typed.mid(first), typed.left(end), typed.mid(first, end - first)})
        if (!forms.contains(form))
            forms << form;
    return forms;
}

QString ApplyNameMask(const QString &sourcePath, const QString &maskPath)
{
    const QString sourceName = sourcePath.section(u'/', -1);
    const qsizetype dot = sourceName.lastIndexOf(u'.');
    const QString base = dot >= 0 ? sourceName.left(dot) : sourceName;
    // The extension keeps its dot, so ".*" in the mask is replaced as a unit and adds no stray dot
    // for a source without an extension.
    const QString ext = dot >= 0 ? sourceName.mid(dot) : QString();
    const qsizetype slash = maskPath.lastIndexOf(u'/');
    const QString maskName = maskPath.mid(slash + 1);
    const QString maskFolder = slash >= 0 ? maskPath.left(slash + 1) : QString();

    // One pass, so that "*" and "?" coming from the source name stay literal.
    QString name;
    bool extensionPlaced = false;
    qsizetype nextChar = 0;
    for (qsizetype i = 0; i < maskName.size(); ++i) {
        const QChar c = maskName[i];
        if (!extensionPlaced && c == u'.' && i + 1 < maskName.size() && maskName[i + 1] == u'*') {
            name += ext;
            extensionPlaced = true;
            ++i;
        } else if (c == u'*') {
            name += base;
        } else if (c == u'?') {
            if (nextChar < base.size())
                name += base[nextChar++];
        } else {
            name += c;
        }
    }
    return maskFolder + name;
}

QString ExpandEnvVars(const QString &text)
{
    if (!text.contains(u'%') && !text.contains(u'$'))
        return text.trimmed();
    // %NAME%, ${NAME} and $NAME; unknown names stay as written.
    static const QRegularExpression pattern(QStringLiteral(R"(%([^%\s]+)%|\$\{([A-Za-z_][A-Za-z0-9_]*)\}|\$([A-Za-z_][A-Za-z0-9_]*))"));
    QString out;
    qsizetype last = 0;
    auto it = pattern.globalMatch(text);
    // The text is matched once, so a "%" or "$" inside a variable's value is not expanded again.
    // Just one of the three groups is filled per match. A variable that is set but empty is
    // replaced by nothing, while an unset one keeps its written form.
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        QString name = m.captured(1);
        if (name.isEmpty()) name = m.captured(2);
        if (name.isEmpty()) name = m.captured(3);
        out += text.mid(last, m.capturedStart() - last);
        const QByteArray key = name.toLocal8Bit();
        out += qEnvironmentVariableIsSet(key.constData()) ? qEnvironmentVariable(key.constData()) : m.captured(0);
        last = m.capturedEnd();
    }
    out += text.mid(last);
    return out.trimmed();
}

QString GetNetworkDriveTarget(const QString &mountPoint) { return ZMPosix::NetworkMountSource(mountPoint); }

// ---------------------------------------------------------------------------
// Temporary files

QString GetTempFolder() { return IncludeTrailingSlash(QDir::tempPath()); }

namespace {

QMutex gTempFolderLock;
QString gProgramTempFolder; // without trailing slash; empty when refused
QString gProgramTempFolderRefusal; // why it was

} // namespace

QString GetProgramTempFolder()
{
    // Asked each time: the folder follows a changed runtime or temporary
    // folder, is made again when it was taken away, and one replaced by a
    // link or opened to others is refused at once.
    QMutexLocker lock(&gTempFolderLock);
    gProgramTempFolderRefusal.clear();
    gProgramTempFolder = ZMPosix::ProgramTempFolder(&gProgramTempFolderRefusal);
    return IncludeTrailingSlash(gProgramTempFolder);
}

QString TempFolderFailedText()
{
    QString reason;
    {
        // The lock is held only to copy the reason, not during the text lookup. The reason belongs
        // to the latest GetProgramTempFolder call, so ask for this text right after the failure.
        QMutexLocker lock(&gTempFolderLock);
        reason = gProgramTempFolder.isEmpty() ? gProgramTempFolderRefusal : QString();
    }
    const QString text = ZMText("ZMOpsMngrErrTmpFolderFailed");
    return reason.isEmpty() ? text : text + u'\n' + reason;
}

QString CreateUniqueTempFolder()
{
    const QString base = GetProgramTempFolder();
    if (base.isEmpty())
        return QString();
    constexpr int kMaxCandidates = 100000;
    for (int n = 0; n < kMaxCandidates; ++n) {
        const QString candidate = base + QStringLiteral("Tmp") + QString::number(n);
        // Creating the folder is itself the test for a free number, so two processes cannot both
        // be given the same one. EEXIST means the number is taken and the next is tried.
        if (ZMPosix::MakeFolderExclusive(candidate))
            return candidate;
        if (ZMPosix::LastError() != EEXIST)
            break; // not writable at all: no point trying further numbers
    }
    return QString();
}

bool IsInUniqueTempFolder(const QString &path)
{
    const QString temp = GetProgramTempFolder();
    const QString ownTemp = temp.isEmpty() ? QString() : ZMPosix::CanonicalPath(temp);
    // The parent is resolved, not the path itself, so a link is judged by where it lies and not by
    // its target. For <temp>/Tmp3/a.txt the folder is <temp>/Tmp3, whose parent must be the
    // program's folder; anything deeper or higher is refused.
    const QString folder = ZMPosix::CanonicalPath(ParentFolderOf(path));
    return !ownTemp.isEmpty() && !folder.isEmpty() && ParentFolderOf(folder) == ownTemp;
}

namespace {

// A folder (no link to one) just below the program's temporary folder.
bool IsUniqueTempFolder(const QString &path)
{
    const QString temp = GetProgramTempFolder();
    const QString ownTemp = temp.isEmpty() ? QString() : ZMPosix::CanonicalPath(temp);
    const QString parent = ZMPosix::CanonicalPath(ParentFolderOf(path));
    return !ownTemp.isEmpty() && parent == ownTemp && ZMPosix::IsFolder(path) && ZMPosix::SymLinkTarget(path).isEmpty();
}

} // namespace

bool IsHandedOverCopy(const QString &path, bool folders)
{
    // With folders set, either a TmpN folder itself or a real folder directly inside one
    // qualifies; without it, only regular files directly inside one do.
    if (folders && IsUniqueTempFolder(path))
        return true;
    if (!IsInUniqueTempFolder(path))
        return false;
    return ZMPosix::IsRegularFile(path) || (folders && ZMPosix::IsFolder(path) && ZMPosix::SymLinkTarget(path).isEmpty());
}

void DeleteHandedOverCopies(const QStringList &copies, bool folders)
{
    for (const QString &copy : copies) {
        // Asked again: the folder may have been replaced meanwhile.
        if (!IsHandedOverCopy(copy, folders))
            continue;
        // A TmpN folder goes with all its contents. The loop moves on at once because its parent
        // is the program's temporary folder, which has to stay.
        if (IsUniqueTempFolder(copy)) {
            RemoveTreeNoFollow(copy);
            continue;
        }
        if (ZMPosix::IsRegularFile(copy))
            RemoveFileNoFollow(copy);
        else
            RemoveTreeNoFollow(copy);
        // Tried after each copy, so the TmpN folder goes with the last of its copies and stays
        // while others remain in it.
        ZMPosix::RemoveEmptyFolder(ParentFolderOf(copy));
    }
}

QString GetUniqueTempFileName(const QString &folder, const QString &prefix)
{
    const QString stem = IncludeTrailingSlash(folder) + prefix.left(3);
    quint32 number = QRandomGenerator::global()->bounded(0x10000u);
    // Starts at a random number and wraps from FFFF to 0, so the 65536 tries cover each number
    // once. The file is created, not just named, which reserves it for the caller. Any error but
    // EEXIST ends the search.
    for (int tries = 0; !folder.isEmpty() && tries < 0x10000; ++tries, number = (number + 1) & 0xFFFF) {
        const QString candidate = stem + QString::number(number, 16).toUpper() + QStringLiteral(".tmp");
        if (ZMPosix::CreateFileExclusive(candidate))
            return candidate;
        if (ZMPosix::LastError() != EEXIST)
            break;
    }
    // Reached for an empty folder or a failed search. This result is a bare name: it has no folder
    // in front and no file was created for it.
    return prefix + QString::number(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch()).count());
}

// ---------------------------------------------------------------------------
// Texts

namespace {

struct TLanguageTexts
{
    QMutex Lock;
    bool Loaded = false;
    QString Units[6];
    QString OpTitles[5]; // by shell operation code 1..4
};

TLanguageTexts &LanguageTexts()
{
    static TLanguageTexts texts;
    return texts;
}

void EnsureLanguageTexts()
{
    TLanguageTexts &t = LanguageTexts();
    {
        // The lock must be released before the update below, which takes the same non-recursive
        // mutex and would otherwise deadlock. Two threads may both load the texts on first use;
        // the second just stores them again.
        QMutexLocker lock(&t.Lock);
        if (t.Loaded)
            return;
    }
    UpdateFileUtilsLanguageTexts();
    // The static initialiser runs once even with several threads, so the update is connected to
    // the signal a single time.
    static const bool connected = [] {
        QObject::connect(&TZMLanguageTable::Instance(), &TZMLanguageTable::TextsChanged,
                         &TZMLanguageTable::Instance(), &UpdateFileUtilsLanguageTexts);
        return true;
    }();
    Q_UNUSED(connected);
}

QString FormatSizeNumber(double value)
{
    QLocale locale;
    // Clearing the flag makes the locale write its group separators. One decimal is kept unless it
    // is zero: 1.5 stays "1.5", while 2.0 becomes "2".
    locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    QString text = locale.toString(value, 'f', 1);
    const QString zeroDecimal = locale.decimalPoint() + locale.zeroDigit();
    if (text.endsWith(zeroDecimal))
        text.chop(zeroDecimal.size());
    return text;
}

} // namespace

void UpdateFileUtilsLanguageTexts()
{
    static const char *const unitKeys[6] = {"ZMUnitByte", "ZMUnitKB", "ZMUnitMB", "ZMUnitGB", "ZMUnitTB", "ZMUnitPB"};
    static const char *const opKeys[5] = {nullptr, "ZMOpsTrdMove", "ZMOpsTrdCopy", "ZMOpsTrdDelete", "ZMOpsTrdRename"};
    QString units[6], titles[5];
    // The texts are fetched into local arrays first, so the lock is held only for the copy and
    // never while calling into the language table.
    for (int i = 0; i < 6; ++i)
        units[i] = ZMText(unitKeys[i]);
    for (int i = 1; i < 5; ++i)
        titles[i] = ZMText(opKeys[i]);
    TLanguageTexts &t = LanguageTexts();
    QMutexLocker lock(&t.Lock);
    std::copy(std::begin(units), std::end(units), t.Units);
    std::copy(std::begin(titles), std::end(titles), t.OpTitles);
    t.Loaded = true;
}

QString SizeUnitText(int unit)
{
    EnsureLanguageTexts();
    TLanguageTexts &t = LanguageTexts();
    QMutexLocker lock(&t.Lock);
    return unit >= 0 && unit < 6 ? t.Units[unit] : QString();
}

QString ShellOperationTitle(int operation)
{
    EnsureLanguageTexts();
    TLanguageTexts &t = LanguageTexts();
    QMutexLocker lock(&t.Lock);
    return operation >= 1 && operation <= 4 ? t.OpTitles[operation] : QString();
}

QString FormatFileSize(int format, qint64 size)
{
    // The low seven bits choose the unit: 0 to 4 fix it, and any other value picks it by size.
    // Format 2 with 1572864 bytes divides twice by 1024 and shows 1.5 with unit 2.
    const int unit = format & 0x7F;
    if (unit <= 4) {
        double value = double(size);
        for (int i = 0; i < unit; ++i)
            value /= 1024.0;
        return FormatSizeNumber(value) + u' ' + SizeUnitText(unit);
    }
    double value = double(size);
    int dynamicUnit = 0;
    // The comparison is strict, so exactly 1024 bytes stay in unit 0, while 1536 become 1.5 in
    // unit 1. The limit of 5 is the last index of the unit texts; larger sizes just get a larger
    // number there. A negative size is never divided.
    while (value > 1024.0 && dynamicUnit < 5) {
        value /= 1024.0;
        ++dynamicUnit;
    }
    return FormatSizeNumber(value) + u' ' + SizeUnitText(dynamicUnit);
}

QString GetSystemErrorText(int errorCode) { return ZMPosix::ErrorText(errorCode); }

namespace {
std::function<bool()> &AdministratorCheck()
{
    static std::function<bool()> check;
    return check;
}
} // namespace

// A check that has been set replaces the system's answer entirely; setting an empty function
// brings ZMPosix::IsSuperUser back.
bool UserIsAdministrator() { return AdministratorCheck() ? AdministratorCheck()() : ZMPosix::IsSuperUser(); }

void SetAdministratorCheck(std::function<bool()> check) { AdministratorCheck() = std::move(check); }
