#include "platform/clsCEVersionInfo.h"

#include "zmBuildInfo.h"

#include <QFileInfo>

namespace {

bool IsOwnExecutable(const QString &fileName)
{
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    return !fileName.isEmpty() && !self.isEmpty() && QFileInfo(fileName).canonicalFilePath() == self;
}

} // namespace

TCEVersionInfo::TCEVersionInfo(const QString &FileName) { GetInfo(FileName); }

void TCEVersionInfo::GetInfo(const QString &FName)
{
    *this = TCEVersionInfo();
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
    if (separator.isNull())
        return;
    QString *const parts[] = {&MajorVersion, &MinorVersion, &Release, &Build};
    QString rest = FileVersion;
    for (int i = 0; i < 4; ++i) {
        const qsizetype at = rest.indexOf(separator);
        if (at < 0 || i == 3) {
            *parts[i] = rest;
            return;
        }
        *parts[i] = rest.left(at);
        rest = rest.mid(at + 1);
    }
}
