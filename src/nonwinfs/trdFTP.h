#pragma once
// The operations that change a server or bring its files here: download,
// upload, delete, rename and new folder. Each runs as a job on a connection
// of its own (the pane keeps browsing meanwhile), asks its questions through
// the job and ends with one result: a failed item the user chose to go past
// still makes the operation end in error.
//
// Downloads keep the extraction rules: every name is checked under the
// destination, written under a temporary name and renamed over its target
// only after the server reported the whole file sent. Recursive walks never
// descend through a link: a linked folder met inside a downloaded folder is
// skipped and reported, one met inside a deleted folder is removed as a link.
//
// Thread rules: RunFTPOperation runs on the job's thread; StartFTPOperation
// on the UI thread.
#include "nonwinfs/uFTPClient.h"
#include "Utils/uOperationKind.h"
#include "Utils/uZMJob.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

class TFTPLogSink;
template <typename T> class QPointer;

// An entry of the server, as the pane listed it.
struct TFTPRemoteItem
{
    QString Path; // absolute server path, no final "/"
    bool IsFolder = false;
    bool IsLink = false;
    quint64 Size = 0;
    QDateTime Modified; // from the listing; invalid when the server gave none
};

struct TFTPOperationRequest
{
    // okDownload, okUpload, okKill, okRename or okCreateFolder.
    TOperationKind Kind = okDownload;
    TFTPConnectOptions Connection;
    QList<TFTPRemoteItem> Remote; // download, delete, rename (one)
    QStringList Local;            // upload: local files and folders (byte-preserving paths)
    QString LocalFolder;          // download: the destination folder
    QString Mask;                 // download: the files taken (folders are walked); empty: all
    QString RemoteFolder;         // upload, new folder: the server folder, ending with "/"
    QString NewName;              // rename, new folder: one name
    bool ReplacesFile = false;    // rename: the new name is a file's, replaced once the user agrees
};

// Whether a server performs operations of the kind.
bool IsFTPOperationKind(TOperationKind kind);

// The body of the operation, on the job's thread.
TZMJobResult RunFTPOperation(TZMJob &job, const TFTPOperationRequest &request,
                             const std::function<void(const QString &)> &log);

// Starts the operation on a new job, deleted after its end; attach runs
// first (the caller's progress window and end). Null when it did not start.
TZMJob *StartFTPOperation(const TFTPOperationRequest &request, const QPointer<TFTPLogSink> &log,
                          const std::function<void(TZMJob &job)> &attach);

// A text of the language table with its one argument, written "%1" or "%s".
QString FTPText(const char *key, const QString &arg);
