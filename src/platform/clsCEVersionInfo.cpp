/*
 * Fills the version fields from build constants when the given name denotes the running program,
 * and leaves them blank otherwise. The constructor calls GetInfo, which asks IsOwnExecutable, sets
 * the fields and then has SplitFileVersion derive the four number parts from FileVersion, so
 * FileVersion must be set before the split.
 */
#include "platform/clsCEVersionInfo.h"

#include "zmBuildInfo.h"

#include <QFile>
#include <QFileInfo>

namespace {

const QString &OwnLink()
{
    static const QString link = QStringLiteral("/proc/self/exe");
    return link;
}

// Where the running executable was started from. Once that file is replaced
// or removed on disk (an upgrade while the program runs) the kernel marks the
// name with " (deleted)"; the program running is still the one this build made.
QString RunningExecutablePath()
{
    // The suffix is cut only when no file bears the full name, so a program whose real name ends
    // in " (deleted)" keeps it.
    QString self = QFile::symLinkTarget(OwnLink());
    const QLatin1String deleted(" (deleted)");
    if (self.endsWith(deleted) && !QFileInfo::exists(self))
        self.chop(deleted.size());
    return self;
}

bool IsOwnExecutable(const QString &fileName)
{
    if (fileName.isEmpty())
        return false;
    if (fileName == OwnLink())
        return true;
    const QString self = RunningExecutablePath();
    // A replaced or removed executable may have no canonical path; the absolute path is then
    // compared with the shortened link target.
    const QFileInfo given(fileName);
    const QString canonical = given.canonicalFilePath();
    return !self.isEmpty() && (canonical.isEmpty() ? given.absoluteFilePath() : canonical) == self;
}

} // namespace

TCEVersionInfo::TCEVersionInfo(const QString &FileName) { GetInfo(FileName); }

void TCEVersionInfo::GetInfo(const QString &FName)
{
    *this = TCEVersionInfo();
    // The reset above comes first, so a reused object keeps nothing of an earlier file.
    if (!IsOwnExecutable(FName))
        return;
    ProductName = QStringLiteral("Zelmarosh");
    FileDescription = QStringLiteral("Zelmarosh - Dual-pane file manager");
    Internalname = QStringLiteral("zelmarosh");
    OriginalFilename = QStringLiteral("zelmarosh");
    ProductVersion = QStringLiteral(ZM_VERSION_TEXT);
    FileVersion = QStringLiteral("%1.%2.%3.%4")
                      .arg(ZM_VERSION_MAJOR).arg(ZM_VERSION_MINOR).arg(ZM_VERSION_PATCH).arg(ZM_VERSION_BUILD);
    SplitFileVersion();
}

void TCEVersionInfo::SplitFileVersion()
{
    MajorVersion = MinorVersion = Release = Build = QString();
    const QChar separator = FileVersion.contains(QLatin1Char('.'))   ? QLatin1Char('.')
                            : FileVersion.contains(QLatin1Char(',')) ? QLatin1Char(',')
                                                                     : QChar();
    // Without a separator the four parts stay empty, even if FileVersion holds text.
    if (separator.isNull())
        return;
    QString *const parts[] = {&MajorVersion, &MinorVersion, &Release, &Build};
    QString rest = FileVersion;
    for (int i = 0; i < 4; ++i) {
        const qsizetype at = rest.indexOf(separator);
        // "1.2.3.4.5" gives 1, 2, 3 and "4.5"; "1,2" gives 1 and 2 and leaves Release and Build
        // empty.
        if (at < 0 || i == 3) {
            *parts[i] = rest;
            return;
        }
        *parts[i] = rest.left(at);
        rest = rest.mid(at + 1);
    }
}
