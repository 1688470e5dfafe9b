/*
 * Copies or moves a list of files as one shell operation, or links them one at a time, according
 * to the drop effect; any other effect returns false with nothing done.
 */
#include "frmLV/uFileTransfer.h"

#include "platform/ShellFolder.h"
#include "platform/uPathBytes.h"
#include "Utils/libFileQueries.h"
#include "Utils/libShellLink.h"
#include "Utils/libShellNew.h"

#include <QFileInfo>

bool TransferFilesInto(const QList<QByteArray> &sources, const QString &targetFolder, int dropEffect,
                       QString *errorText)
{
    const QString target = targetFolder.endsWith(u'/') ? targetFolder : targetFolder + u'/';
    QStringList paths;
    for (const QByteArray &s : sources)
        paths << ZMPathFromBytes(s);
    if (dropEffect == DROPEFFECT_LINK) {
        bool ok = true;
        for (const QString &source : std::as_const(paths)) {
            // QFileInfo gives an empty file name for a path ending in "/", so "/a/docs/" is
            // shortened to "/a/docs" to yield "docs".
            const QString name = QFileInfo(source.endsWith(u'/') ? source.chopped(1) : source).fileName();
            const QString link = FreeNewItemName(target, name, QString()); // a full path
            QString error;
            if (!CreateShortcut(source, QString(), link, nullptr, &error)) {
                if (errorText)
                    *errorText = error;
                // The remaining links are still tried, so errorText ends up with the last
                // failure's reason.
                ok = false;
            }
        }
        return ok;
    }
    if (dropEffect != DROPEFFECT_COPY && dropEffect != DROPEFFECT_MOVE)
        return false;
    return ShellFileOperation(paths, {target}, dropEffect == DROPEFFECT_MOVE ? FO_MOVE : FO_COPY,
                              FOF_SILENT | FOF_NOCONFIRMMKDIR);
}
