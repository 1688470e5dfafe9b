#pragma once
// The freedesktop Trash: the home trash ($XDG_DATA_HOME/Trash/) and the
// per-volume trashes ($topdir/.Trash/$uid/ and $topdir/.Trash-$uid/), each with
// files/ and info/. Errors come back as errno values.
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

struct TTrashItem
{
    QString TrashDir;      // with a trailing "/"
    QByteArray Name;       // raw name under files/ (and of info/<Name>.trashinfo)
    QString OriginalPath;  // where it was, absolute
    QDateTime DeletionDate; // local time, as the info file writes it

    QString FilesPath() const;
    QString InfoPath() const;
};

QString HomeTrashDir();
// The per-volume trash folders of a mount point that exist and may be trusted.
QStringList VolumeTrashDirs(const QString &mountPoint);
// Trash folders that exist now: the home trash and those of the local mounts.
QStringList ExistingTrashDirs();

// Reads info/<name>.trashinfo; false when missing or malformed, or when its
// path leaves the volume of a per-volume trash.
bool ReadTrashInfo(const QString &trashDir, const QByteArray &name, TTrashItem &item);
// Items of one trash folder whose info and files entries both exist.
QList<TTrashItem> ListTrash(const QString &trashDir);
QList<TTrashItem> ListAllTrash();

// Moves a file or folder into the trash of its volume.
bool MoveToTrash(const QString &path, TTrashItem *item = nullptr, int *error = nullptr);
// Whether the path's text may name something in or around a trash folder
// (it has a "files/" part below a "Trash" or ".Trash..." one): a test on the
// text alone, false for most paths, which then need no closer look.
bool MayBeNearTrash(QStringView path);
// The trash folder whose files/ holds the path (at any depth), or empty.
QString TrashDirHolding(const QString &path);
// Whether there are paths and each lies in a trash folder's files/.
bool AreInsideTrash(const QStringList &paths);
// The trashed item a path names: an entry directly in a trash folder's files/
// with a readable info file. False for anything else, also for what lies
// inside a trashed folder.
bool TrashItemOfPath(const QString &path, TTrashItem &item);
// Drops the item's info file once its entry has left files/ (deleted, or
// moved out by an operation); false while the entry is still there.
bool ForgetTrashItem(const TTrashItem &item);
// Every entry of the files/ folders of the existing trash folders, with or
// without an info file: what emptying the Trash removes.
QStringList TrashEntryPaths();
// Info files of the existing trash folders whose entry is missing.
QStringList OrphanedTrashInfos();

// Puts an item back at its original path, recreating missing parent folders;
// never replaces an existing item there (EEXIST).
bool RestoreFromTrash(const TTrashItem &item, int *error = nullptr);
