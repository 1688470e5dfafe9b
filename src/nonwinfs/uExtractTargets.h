#pragma once
// The rules every archive extraction keeps for its targets, whichever
// back-end reads the archive: an entry's target is checked to stay beneath
// the destination, an existing target goes through the collision question of
// the job, refusals and failures are logged, and the first failure is the
// one reported. Used on the extracting thread.
#include "nonwinfs/uArchiveReader.h"

#include <QString>

class TTrdNonFS;
class TZMBeneathFolder;

class TExtractTargets
{
public:
    TExtractTargets(TTrdNonFS &thread, TZMBeneathFolder &destination);

    // The path of an item beneath the destination, relative to it; empty
    // (and logged as refused) when it would leave the destination.
    QString RelativeTarget(const QString &itemPath, const QString &destinationPath);
    // The same for a target already relative to the destination.
    QString CheckedRelative(const QString &itemPath, const QString &relative);
    // The collision protocol: Write (the target is replaced), Skip or Abort;
    // a Rename answer changes relative.
    TSinkAnswer ResolveCollision(QString &relative);
    void Refuse(const QString &path);
    // A path that runs through a link (already there or extracted before)
    // is refused like a path with "..": the kernel stopped it.
    bool RefusedForLink(const QString &path, int error);
    // Records a failure; failures with a system error stop the extraction.
    void Fail(const QString &text, int error);
    // Records the failure of one entry that concerns it alone (a node the
    // file system would not make): the extraction goes on, unless the error
    // means that no later entry can be written either (no space, a
    // read-only or failing medium).
    void FailEntry(const QString &text, int error);
    // The same two, for a text that already names the system's reason.
    void FailWithReason(const QString &line, int error);
    void FailEntryWithReason(const QString &line, int error);
    bool Stopped() const { return FStopped; }

    // What the extraction reports at its end: the first failure, else the
    // reader's own error, else the refusal; empty when all went well.
    QString FinalError(const QString &readerError) const;

    QString FirstError;
    int Refused = 0;

private:
    void Record(const QString &line, int error, bool stops);
    static bool StopsEveryEntry(int error);
    static QString LineWithReason(const QString &text, int error);

    TTrdNonFS &FThread;
    TZMBeneathFolder &FDestination;
    bool FNoToAll = false;
    bool FStopped = false;
};
