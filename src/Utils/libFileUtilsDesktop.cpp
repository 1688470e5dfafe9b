#include "Utils/libFileUtils.h"

#include "platform/IconRegistry.h"
#include "platform/uXdgApps.h"

#include <QFontMetrics>
#include <QMimeDatabase>

// What of the file helpers needs icons, the desktop's applications or fonts:
// apart, so a program that links only the rest maps no graphics library.

int GetTypeSystemIconIndex(const QString &extension, bool openIcon, quint32 attributes)
{
    IconRegistry &icons = IconRegistry::Instance();
    if (attributes & ZM_FILE_ATTRIBUTE_DIRECTORY)
        return icons.IndexForFileName(QString(), true, openIcon);
    const QString ext = extension.isEmpty() || extension.startsWith(u'.') ? extension : u'.' + extension;
    return icons.IndexForFileName(FileTypeQueryName(ext));
}

void GetAssociatedExecutable(const QString &fileName, TAssociatedExececutable &record)
{
    for (QString *text : {&record.FriendlyAppName, &record.FriendlyDocName, &record.ExecutablePath, &record.Prog_ID,
                          &record.App_ID, &record.App_IconRef, &record.App_Publisher})
        text->clear();
    const QMimeType type = QMimeDatabase().mimeTypeForFile(fileName);
    const auto app = ZMXdgApps::DefaultApplication(type.name());
    if (!app)
        return; // nothing registered: like the system's "open with" chooser, no program
    record.ExecutablePath = ZMXdgApps::ExecProgram(*app);
    if (record.GetFriendlyAppName)
        record.FriendlyAppName = app->Name;
    if (record.GetFriendlyDocName)
        record.FriendlyDocName = type.comment().isEmpty() ? QStringLiteral("*") : type.comment();
    if (record.GetProg_ID)
        record.Prog_ID = type.name();
    if (record.GetApp_ID)
        record.App_ID = app->Id;
    if (record.GetApp_IconRef)
        record.App_IconRef = app->Icon;
}

QString EllipsizeText(const QFontMetrics *metrics, const QString &text, int width, int mode)
{
    if (!metrics || text.isEmpty() || width <= 0)
        return QString();
    // Mode 0 keeps both ends of a path; the others cut at the end.
    return metrics->elidedText(text, mode == 0 ? Qt::ElideMiddle : Qt::ElideRight, width);
}
