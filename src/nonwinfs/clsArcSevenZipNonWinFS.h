#pragma once
// The built-in archive handler: recognises an archive by its content, lists
// it through the archive library (RAR through libarchive) and extracts
// entries on an operation job. Nothing it extracts lands outside the chosen
// folder or is written through a link; a file replaces its target only once
// the library has reported it whole.
#include "nonwinfs/clsArcBaseNonWinFS.h"
#include "nonwinfs/uArchiveReader.h"
#include "nonwinfs/uArchiveTypes.h"
#include "nonwinfs/uSevenZipOut.h"
#include "platform/uPosixFiles.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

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

    void ThreadExtract(TTrdNonFS *thread, const QStringList *srcFullPaths, const QString &containerPath,
                       const QString &dstFullPath, const QString &nonFSRootDir) override;
    // Changes of the open archive, each on an operation job of its own that
    // writes a complete new archive and only then replaces the file. They
    // return at once: true when the job started; actionToEnd runs after it.
    bool PutFiles(const QStringList &srcFullPaths, const QString &containerPath, const QString &dstFullPath,
                  const QString &filesMask, const TActionToEnd &actionToEnd, bool backGround) override;
    bool RenameItem(PArcZMItem item, const QString &newFullPath, const TActionToEnd &actionToEnd,
                    bool backGround) override;
    bool DeleteItems(const QList<PArcZMItem> &srcArcItems, const QString &filesMask, const TActionToEnd &actionToEnd,
                     bool backGround) override;
    bool CreateDir(const QString &newDirName, const TActionToEnd &actionToEnd, bool backGround) override;

    // Thread side of the changes; new archives from the thread's CompressionInfos.
    void ThreadInsert(TTrdNonFS *thread, const QStringList *srcFullPaths, const QString &containerPath,
                      const QString &dstFullPath) override;
    void ThreadRename(TTrdNonFS *thread, const QString &oldPath, const QString &newFullPath) override;
    void ThreadAddOrCreateDir(TTrdNonFS *thread, const QStringList *srcFullPaths, bool isCreateDir) override;
    void ThreadDelete(TTrdNonFS *thread, const QStringList *srcFullPaths) override;

    QString GetItemsProperties(bool fullArchive, PArcZMItem item) override;

    // Asked on the UI thread when an archive with encrypted names opens and
    // no Password is set; false cancels the open.
    std::function<bool(QString &password)> AskOpenPassword;
    // The archive library; the program's default when empty.
    QString LibraryPath;

    TArchiveType bLastCheckedArcType = atUnk;
    QString FLastCheckedFilename;
    // Mode bits the extraction gives an entry without stored permissions.
    static quint32 ModeOfEntry(const TArcEntry &entry);

protected:
    std::unique_ptr<TArcBaseNonWinFS> NewWorker() const override;
    void OpenWorker(TArcBaseNonWinFS &worker) override;

private:
    // Writes the batch through the archive's updater into a new archive that
    // replaces the file, then reads it again. Throws EZMNonWinFSError.
    void WriteUpdate(TTrdNonFS *thread, const T7zBatchList &batch);
    // Reader indexes of an item and, for a folder, of everything below it.
    QList<int> IndexesOf(const QString &fullPath) const;
    [[noreturn]] void Fail(TTrdNonFS *thread, const QString &text);
    void SetCapsForType(TArchiveType type);
    QString DefaultEntryName(const QString &path, TArchiveType type) const;
    void BuildItems(TArchiveType type, const QString &path);
    // Lists the entries of the open reader as the archive at path.
    void ListOpenReader(TArchiveType type, const QString &path);

    std::unique_ptr<TArcReader> FReader;
    // The reader's index of each listed item, in the order they were listed
    // (some entries are not listed): a pair appended per entry costs less
    // than a hashed one, and only an update looks an item up.
    std::vector<std::pair<const TFSItem *, int>> FReaderIndex;
    // The archive file as it was when the reader opened it.
    std::optional<ZMPosix::TZMFileVersion> FReaderVersion;
    QString FDstExtractDirectory;
};

// The text of one entry's result as the archive library reports it (the
// library's numbering); empty for success.
QString ArchiveResultText(int result);
