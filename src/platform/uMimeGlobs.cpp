/*
 * Gathers the dotless globs of the globs2 files found in the data folders into one list without
 * duplicates, in the order they are met.
 */
#include "platform/uMimeGlobs.h"

#include <QFile>
#include <QStandardPaths>

QStringList ParseGlobsWithoutDot(const QByteArray &text)
{
    QStringList globs;
    for (const QByteArray &line : text.split('\n')) {
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QList<QByteArray> fields = line.split(':');
        // "50:text/x-makefile:makefile" gives "makefile"; "50:text/plain:*.txt" is dropped for its
        // dot, and a line with fewer than three fields is skipped.
        if (fields.size() < 3 || fields[2].isEmpty() || fields[2].contains('.'))
            continue;
        const QString glob = QString::fromUtf8(fields[2]);
        if (!globs.contains(glob))
            globs << glob;
    }
    return globs;
}

const QStringList &MimeGlobsWithoutDot()
{
    // The language runs this initialiser once, even when threads race; later changes to the files
    // stay unseen.
    static const QStringList globs = [] {
        QStringList all;
        for (const QString &path : QStandardPaths::locateAll(QStandardPaths::GenericDataLocation,
                                                             QStringLiteral("mime/globs2"))) {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                continue;
            for (const QString &glob : ParseGlobsWithoutDot(file.readAll())) {
                if (!all.contains(glob))
                    all << glob;
            }
        }
        return all;
    }();
    return globs;
}
