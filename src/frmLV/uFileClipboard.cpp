/*
 * Turns lists of system paths into clipboard or drag data and back, and ends a cut once its files
 * have left. Writing offers the same list in several formats side by side; reading prefers the
 * GNOME format and falls back to the URI list with the KDE flag. Both directions share one pair of
 * URL functions, and the hook run after a paste compares the clipboard with the pasted list
 * through the same reader.
 */
#include "frmLV/uFileClipboard.h"

#include "Utils/uOperationService.h"
#include "platform/uPathBytes.h"
#include "platform/uPosixFiles.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

QByteArray FileUrlOfPath(const QByteArray &path)
{
    return "file://" + path.toPercentEncoding("/");
}

QByteArray PathOfFileUrl(const QByteArray &url)
{
    // Lists end their lines in CRLF and are split at "\n", so a "\r" is still attached here.
    const QByteArray trimmed = url.trimmed();
    if (!trimmed.startsWith("file://"))
        return {};
    QByteArray rest = trimmed.mid(7);
    const qsizetype slash = rest.indexOf('/');
    if (slash < 0)
        return {};
    const QByteArray host = rest.left(slash);
    if (!host.isEmpty() && host != "localhost")
        return {};
    rest = rest.mid(slash);
    // Cut before decoding, so that an encoded "%3F" stays part of the name.
    if (const qsizetype cut = rest.indexOf('?'); cut >= 0)
        rest.truncate(cut);
    if (const qsizetype cut = rest.indexOf('#'); cut >= 0)
        rest.truncate(cut); // a literal "#" in a name is always encoded
    const QByteArray path = QByteArray::fromPercentEncoding(rest);
    return path.contains('\0') ? QByteArray() : path;
}

QMimeData *MakeFileMimeData(const QList<QByteArray> &paths, bool cut)
{
    auto *data = new QMimeData;
    QByteArray uriList;
    QByteArray gnome = cut ? "cut" : "copy";
    QStringList texts;
    for (const QByteArray &path : paths) {
        const QByteArray url = FileUrlOfPath(path);
        uriList += url + "\r\n";
        gnome += '\n' + url;
        texts << ZMPathFromBytes(path);
    }
    data->setData(QString::fromLatin1(ZMMimeUriList), uriList);
    data->setData(QString::fromLatin1(ZMMimeGnomeCopiedFiles), gnome);
    data->setData(QString::fromLatin1(ZMMimeKdeCutSelection), cut ? "1" : "0");
    data->setText(texts.join(u'\n'));
    return data;
}

TZMClipFiles ReadFileMimeData(const QMimeData *data)
{
    TZMClipFiles files;
    if (!data)
        return files;
    QList<QByteArray> lines;
    const QString gnomeType = QString::fromLatin1(ZMMimeGnomeCopiedFiles);
    if (data->hasFormat(gnomeType)) {
        lines = data->data(gnomeType).split('\n');
        // The first line is the verb, not a URL, and has to come off before the paths are read.
        if (!lines.isEmpty())
            files.Cut = lines.takeFirst().trimmed() == "cut";
    } else {
        lines = data->data(QString::fromLatin1(ZMMimeUriList)).split('\n');
        files.Cut = data->data(QString::fromLatin1(ZMMimeKdeCutSelection)).startsWith('1');
    }
    for (const QByteArray &line : std::as_const(lines)) {
        if (line.startsWith('#'))
            continue;
        const QByteArray path = PathOfFileUrl(line);
        if (!path.isEmpty())
            files.Paths << path;
    }
    if (files.Paths.isEmpty() && data->hasFormat(QString::fromLatin1(ZMMimeFilesFailure)))
        files.Failure = QString::fromUtf8(data->data(QString::fromLatin1(ZMMimeFilesFailure)));
    return files;
}

void ForgetCutWhenMoved(TFileOpCallbacks &callbacks, const TZMClipFiles &pasted)
{
    if (!pasted.Cut)
        return;
    auto previous = callbacks.OnFinished;
    // The paths are captured by value because the callback runs after this function has returned.
    callbacks.OnFinished = [previous, paths = pasted.Paths](const TZMJobResult &result) {
        if (previous)
            previous(result);
        for (const QByteArray &path : paths)
            if (ZMPosix::EntryStat(ZMPathFromBytes(path)))
                return; // still there: the cut is not over
        QClipboard *clipboard = QGuiApplication::clipboard();
        const TZMClipFiles offered = ReadFileMimeData(clipboard->mimeData());
        // The clipboard may have been given something else during the move; only a cut of the same
        // paths in the same order is cleared.
        if (offered.Cut && offered.Paths == paths)
            clipboard->clear();
    };
}
