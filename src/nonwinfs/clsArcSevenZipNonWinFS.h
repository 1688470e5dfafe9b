#pragma once
// The built-in archive handler: recognises an archive by its content, lists
// it through the archive library (RAR through libarchive) and extracts
// entries on an operation job. Nothing it extracts lands outside the chosen
// folder or is written through a link; a file replaces its target only once
// the library has reported it whole.
#include "nonwinfs/clsArcBaseNonWinFS.h"
#include "nonwinfs/uArchiveReader.h"
#include "nonwinfs/uArchiveTypes.h"

#include <functional>
#include <memory>

class TTrdNonFS;

class TArcSevenZipNonWinFS : public TArcBaseNonWinFS
{
public:
    TArcSevenZipNonWinFS();
    ~TArcSevenZipNonWinFS() override;

    // Detection: the type of a file, cached with its name; sets the handler
    // name ("7zdll-" + short name). Throws EZMNonWinFSError when the file
    // cannot be read.
    TArchiveType DetectArchiveType(const QString &fileName);
    bool CanYouHandleThis(const QString &filePath) override;

    void OpenNonWinFS(const QString &nonWinFSPath) override;
    void CloseNonWinFS() override;

    // Starts the extraction job and returns at once, in the foreground too
    // (nothing waits for a job): true when it started. An empty list
    // extracts the whole archive.
    bool GetFiles(const QStringList &srcFullPaths, const QString &containerPath, const QString &dstFullPath,
                  const QString &nonFSRootDir, const QString &filesMask, const TActionToEnd &actionToEnd,
                  bool backGround, bool noConfirmCollision) override;
    void ThreadExtract(TTrdNonFS *thread, const QStringList *srcFullPaths, const QString &containerPath,
                       const QString &dstFullPath, const QString &nonFSRootDir) override;
    void OperationThreadTerminated(TTrdNonFS *sender) override;
    bool IsOperationThreadRunning() override { return ThreadRunningCount > 0; }
    QString GetItemsProperties(bool fullArchive, PArcZMItem item) override;

    // Asked on the UI thread when an archive with encrypted names opens and
    // no Password is set; false cancels the open.
    std::function<bool(QString &password)> AskOpenPassword;
    // Told of every operation job this handler starts, before it runs: the
    // caller attaches its progress window (or a test its answers) and goes
    // on from the job's Finished signal.
    std::function<void(TTrdNonFS *thread)> OnOperationStarted;
    // The archive library; the program's default when empty.
    QString LibraryPath;

    TArchiveType bLastCheckedArcType = atUnk;
    QString FLastCheckedFilename;
    int ThreadRunningCount = 0;
    // Mode bits the extraction gives an entry without stored permissions.
    static quint32 ModeOfEntry(const TArcEntry &entry);

private:
    void SetCapsForType(TArchiveType type);
    QString DefaultEntryName(const QString &path, TArchiveType type) const;
    void BuildItems(TArchiveType type, const QString &path);

    std::unique_ptr<TArcReader> FReader;
    // The reader's index of each listed item (some entries are not listed).
    QHash<const TFSItem *, int> FReaderIndex;
    QString FDstExtractDirectory;
};
