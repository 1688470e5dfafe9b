#pragma once
// Moving, recycling or deleting the files the user selected in the duplicate
// finder, as one job of the long-work shape. Nothing is lost on the way:
// - a file removed as a duplicate of content is first compared byte for
//   byte with the file its group keeps; one that differs is left alone;
// - an empty file or folder is removed only while it is still empty;
// - a move never replaces anything: an existing name at the destination
//   makes the file take a free name ("name (2).ext");
// - every failure is reported with its path and reason.
#include "Utils/uZMJob.h"

#include <QString>
#include <QStringList>
#include <QVector>

enum class TDupOperationKind { Move, Recycle, Kill };

struct TDupOperationItem
{
    QString Path;
    QString KeptPath;         // the group's kept file to compare with; empty: no comparison
    bool MustBeEmpty = false; // empty files and folders of the empty lists
};

struct TDupOperationReport
{
    int Done = 0;
    QStringList Problems; // "path: reason", in item order
    QStringList Targets;  // where each moved item went, in item order
};

// Runs on the job's thread: checks each item, then moves, recycles or
// deletes it. A cancelled job stops before the next item.
TDupOperationReport RunDupOperation(TZMJob &job, TDupOperationKind kind, const QVector<TDupOperationItem> &items,
                                    const QString &destFolder);

// A name in the folder that does not exist yet: the name itself, else
// "base (n).ext" with the smallest n from 2.
QString DupFreeTargetName(const QString &folder, const QString &name);
