#pragma once
// Files on the clipboard and in drags, in the forms the desktop's file
// managers read and write: text/uri-list, x-special/gnome-copied-files
// ("copy" or "cut" and the URLs) and application/x-kde-cutselection. Paths
// are the system's bytes, so names that are not UTF-8 travel unchanged.
#include <QByteArray>
#include <QList>
#include <QString>

class QMimeData;
struct TFileOpCallbacks;

inline constexpr char ZMMimeUriList[] = "text/uri-list";
inline constexpr char ZMMimeGnomeCopiedFiles[] = "x-special/gnome-copied-files";
inline constexpr char ZMMimeKdeCutSelection[] = "application/x-kde-cutselection";
// Data of ours that was to bring files made when first asked for (archive
// entries extracted on demand) gives here why it brought none.
inline constexpr char ZMMimeFilesFailure[] = "application/x-zelmarosh-files-failure";

struct TZMClipFiles
{
    QList<QByteArray> Paths; // absolute system paths
    bool Cut = false;
    QString Failure; // no paths: why the data could not bring its files (empty: it offers none)
};

// "file://" URL of a system path, every byte outside the unreserved set encoded.
QByteArray FileUrlOfPath(const QByteArray &path);
// The system path of a local "file:" URL (host empty or "localhost"); empty otherwise.
QByteArray PathOfFileUrl(const QByteArray &url);

// New data offering the files (copied or cut); the caller owns it.
QMimeData *MakeFileMimeData(const QList<QByteArray> &paths, bool cut);
// The local files the data offers; URLs that are not local files are left out.
TZMClipFiles ReadFileMimeData(const QMimeData *data);

// What a paste of the clipboard's files does at the end of its move: a cut is
// over once every file left its place, and the clipboard (when it still
// offers that cut) offers it no more. A move cancelled or refused keeps it.
void ForgetCutWhenMoved(TFileOpCallbacks &callbacks, const TZMClipFiles &pasted);
