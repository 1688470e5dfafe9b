#pragma once
// Archives read through a packer plug-in: a shared object with the packer C
// functions (uWCXApi.h), loaded by the absolute path the handler table names
// for the archive's extension. The handler lists and extracts; it changes
// nothing (its capabilities never claim changes, whatever the plug-in says).
//
// Every archive handle the plug-in gives is closed within the call that
// opened it: the listing reads all headers and closes, an extraction opens a
// handle of its own. So no handle outlives the library, and none is open in
// list mode while entries are extracted.
//
// Threads: listing on the thread that opens the handler, extraction on the
// job's thread. The plug-in's progress callback carries no context, so one
// plug-in extraction runs at a time in the process and the callback finds it
// through one process-wide slot; a second one is refused while it runs.
#include "nonwinfs/clsArcBaseNonWinFS.h"
#include "nonwinfs/uWCXApi.h"
#include "platform/uDynamicLibrary.h"

#include <memory>

class TExtractTargets;
class TZMBeneathFolder;

class TArcWCXNonWinFS : public TArcBaseNonWinFS
{
public:
    TArcWCXNonWinFS();
    ~TArcWCXNonWinFS() override;

    // Loads the library named by NonFSPIPath and resolves OpenArchive,
    // ReadHeader, CloseArchive, ProcessFile and GetPackerCaps, and the wide
    // set when the plug-in exports it. When one is missing the library is
    // unloaded, the handler becomes nwtNone with no capabilities and the
    // error text names what is missing.
    bool LoadPackerEntryPoints();
    // True when the plug-in is driven through its wide (UTF-16) functions.
    bool UsesWideSet() const { return FUseWide; }

    // The plug-in's CanYouHandleThisFile; false (and nwtNone) without it.
    bool CanYouHandleThis(const QString &filePath) override;
    // Reads every header, then closes the archive handle. Throws
    // EZMNonWinFSError with the plug-in's error text.
    void OpenNonWinFS(const QString &nonWinFSPath) override;
    void CloseNonWinFS() override;
    // Refused (false, error kept) while a plug-in extraction runs.
    bool GetFiles(const QStringList &srcFullPaths, const QString &containerPath, const QString &dstFullPath,
                  const QString &nonFSRootDir, const QString &filesMask, const TActionToEnd &actionToEnd,
                  bool backGround, bool noConfirmCollision) override;
    void OperationThreadTerminated(TTrdNonFS *sender) override;
    // Each file is written by the plug-in under a temporary name beside its
    // target and renamed over it once the plug-in reports it whole.
    void ThreadExtract(TTrdNonFS *thread, const QStringList *srcFullPaths, const QString &containerPath,
                       const QString &dstFullPath, const QString &nonFSRootDir) override;
    QString GetItemsProperties(bool, PArcZMItem) override { return {}; }

    // The current file of an extraction, as the plug-in's progress calls
    // move it.
    struct TProgress
    {
        TTrdNonFS *Thread = nullptr;
        QString CurFilenameFrom; // the entry's name
        QString CurFilenameTo;   // where the plug-in writes it
        qint64 CurFileVolToHandle = 0;
        qint64 CurFileVolDone = 0;
        qint64 Reported = 0; // of CurFileVolDone, added to the job's bytes

        void StartFile(const QString &from, const QString &to, qint64 size);
        // A progress call: Size 0 or more is bytes since the last call of
        // this file (a call for another file starts it over), -1 .. -100 a
        // percentage of the file, anything smaller is ignored. 0 asks the
        // plug-in to stop (the job was cancelled), else 1.
        int Report(const QString &fileName, int size);
    };
    // The callback's body: the report goes to the running extraction.
    static int ProcessData(const QString &fileName, int size);

protected:
    std::unique_ptr<TArcBaseNonWinFS> NewWorker() const override;

private:
    class TArchiveHandle;
    struct TEntryPoints;
    struct THeader;

    bool LoadLibrary();
    void UnloadPlugin(const QString &reason);
    void AppendEntry(const THeader &header, const QString &archivePath, quint64 archiveTime);
    // Extracts the chosen files of an open extraction handle; the plug-in's
    // last answer.
    int ExtractEntries(TTrdNonFS &thread, TArchiveHandle &archive, TZMBeneathFolder &destination,
                       TExtractTargets &targets, TProgress &progress);
    // Gives the file the plug-in wrote under the temporary name its mode and
    // time and renames it over the target.
    bool CommitWritten(TZMBeneathFolder &destination, const QString &temporary, const QString &relative,
                       const THeader &header, quint64 fileTime, int &error);
    [[noreturn]] void Raise(const QString &text);

    TDynamicLibrary FLibrary;
    std::unique_ptr<TEntryPoints> FEntry;
    bool FUseWide = false;
    QString FDefaultName; // for an entry without a name
};
