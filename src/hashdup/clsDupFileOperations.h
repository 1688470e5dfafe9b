#pragma once
// Moving, recycling or deleting the files the user selected in the duplicate
// finder through the file-operation engine. Before the engine gets a path,
// on the job's thread:
// - a file removed as a duplicate of content is compared byte for byte with
//   the file its group keeps; one that differs is left alone (MD5 alone can
//   be made to collide), and so is one that is the kept file itself under
//   another name (a hard or symbolic link);
// - a move leaves alone an item that already lies in the destination folder;
// - an empty file or folder goes only while it is still empty.
// A move hands the engine source/target pairs. Unless collisions are to be
// confirmed, the targets are free names ("name (2).ext") and the engine is
// told never to replace an existing file, so a name taken meanwhile leaves
// the file where it was; with confirmation each item keeps its name and the
// engine asks about every name taken. Every item not done is reported with
// its path and reason.
#include "Utils/uOperationService.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>

struct TDupOperationItem
{
    QString Path;
    QString KeptPath;         // the group's kept file to compare with; empty: no comparison
    bool MustBeEmpty = false; // empty files and folders of the empty lists
};

struct TDupOperationReport
{
    int Done = 0;
    QStringList Problems; // "path: reason"
};

// The request for the operation service: the kind (okMove, okRecycle
// or okKill), the destination folder of a move, and the checks above around
// the engine on the operation's job; the report is complete once the job
// ended.
TZMOperationRequest DupOperationRequest(TOperationKind kind, const QString &destFolder,
                                        bool confirmOverwrites, const QVector<TDupOperationItem> &items,
                                        const std::shared_ptr<TDupOperationReport> &report);
