#pragma once
// The shared middle layer of the archive back-ends: a back-end's open only
// appends one entry per archive entry; this class adds the folders the
// archive did not list, keeps the current folder and its entries, answers
// the existence queries and prepares an extraction (which entries, which
// folders, the totals).
#include "nonwinfs/clsBaseNonWinFS.h"

#include <QMultiMap>

#include <functional>
#include <memory>
#include <vector>

class TArcBaseNonWinFS : public TBaseNonWinFS
{
public:
    ~TArcBaseNonWinFS() override;

    void SetPath(const QString &value) override;
    void OpenNonWinFS(const QString &nonWinFSPath) override;
    void CloseNonWinFS() override {}
    void OperationThreadTerminated(TTrdNonFS *sender) override;
    bool IsOperationThreadRunning() override { return ThreadRunningCount > 0; }
    // Starts the extraction job on a second handler opened on this archive
    // and returns at once, in the foreground too (nothing waits for a job):
    // true when it started. An empty list extracts the whole archive.
    bool GetFiles(const QStringList &srcFullPaths, const QString &containerPath, const QString &dstFullPath,
                  const QString &nonFSRootDir, const QString &filesMask, const TActionToEnd &actionToEnd,
                  bool backGround, bool noConfirmCollision) override;
    QString GetDestinationPath(const QString &itemPath, const QString &dstDir) override;
    // The same path relative to the destination folder, "/" delimited.
    QString RelativeDestination(const QString &itemPath) const;
    void PrepareExtraction(TTrdNonFS *thread, bool createFolders, const QStringList *srcFullPaths,
                           const QString &containerPath, const QString &dstFolder,
                           const QString &rootDirOfOrigin) override;

    // Operations this layer does not offer refuse.
    void ThreadInsert(TTrdNonFS *, const QStringList *, const QString &, const QString &) override;
    void ThreadRename(TTrdNonFS *, const QString &, const QString &) override;
    void ThreadAddOrCreateDir(TTrdNonFS *, const QStringList *, bool) override;
    void ThreadDelete(TTrdNonFS *, const QStringList *) override;
    bool PutFiles(const QStringList &, const QString &, const QString &, const QString &, const TActionToEnd &,
                  bool) override { return false; }
    bool RenameItem(PArcZMItem, const QString &, const TActionToEnd &, bool) override { return false; }
    bool DeleteItems(const QList<PArcZMItem> &, const QString &, const TActionToEnd &, bool) override { return false; }
    bool CreateDir(const QString &, const TActionToEnd &, bool) override { return false; }

    void GetHeaders(THeaderCol &headerCol) override;
    void SortList(int columnIndex, bool ascending) override;
    QString GetItemText(PArcZMItem item, int columnIndex) override;
    PArcZMItem GetPArcZMItem(int itemIndexInHandlerList) override;
    QString GetLastErrorMsg() override { return FLastErrorMsg; }
    TSortType ColumnSortType(int columnIndex) override;
    TFormatType ColumnFormatType(int columnIndex) override;
    QString GetHintText(PArcZMItem item) override;
    void CalcDirSize(PArcZMItem item) override;
    bool FolderIsSubfolderOfThisPath(const QString &relativePath) override;
    bool FolderIsSubfolderOfThisArc(const QString &absolutePath) override;
    QString GetPluginName() override { return QStringLiteral("Plugin/") + FPluginName; }
    // A back-end that tells its files by their content, or has properties to
    // show, says so; this layer knows neither.
    bool CanYouHandleThis(const QString &) override { return false; }
    QString GetItemsProperties(bool, PArcZMItem) override { return {}; }
    bool EnumerateSubFolders(const QString &rootPath, bool onlyFolder, bool sorted, bool showHidden,
                             QStringList &itemList) override;
    bool HasSubFolder(const QString &fullPath) override;
    bool FileExistsInArc(const QString &fileName) override;
    bool FolderExistsInArc(const QString &folderName) override;

    // Every entry, in the order read.
    const std::vector<std::unique_ptr<TFSItem>> &AllItems() const { return FullArcZMNonWinFSList; }
    const QStringList &FileList() const { return lFileList; }
    const QStringList &FolderList() const { return lFolderList; }

    // Told of every operation job this handler starts, before it runs: the
    // caller attaches its progress window (or a test its answers) and goes
    // on from the job's Finished signal.
    std::function<void(TTrdNonFS *thread)> OnOperationStarted;
    int ThreadRunningCount = 0;

    // The localised text of a packer error code; empty for unknown codes.
    static QString PackerErrorText(int code);
    // A size as "1,234.5 KB" in the given unit (dynamic: the largest unit
    // below which the value stays, up to GB).
    static QString ConvertSizeToString(double size, TSizeDisp sizeDisp);
    // "R", "H", "S", "A", "C" for the attribute bits that are set.
    static QString AttributesToText(quint32 attributes);
    // Nanoseconds since 1970 of a UTC file time (100 ns since 1601); a time
    // before 1677 or after 2262 gives the nearer of the two.
    static qint64 UnixNsOfFileTime(quint64 fileTime);
    static quint64 FileTimeOfUnixMs(qint64 ms);

protected:
    explicit TArcBaseNonWinFS(TNonWinFSType type);
    // A handler of the same kind for an operation job, not opened yet; null
    // where this back-end runs no jobs.
    virtual std::unique_ptr<TArcBaseNonWinFS> NewWorker() const { return nullptr; }
    // Opens this archive in a job's worker (throws EZMNonWinFSError).
    virtual void OpenWorker(TArcBaseNonWinFS &worker) { worker.OpenNonWinFS(FLongNonFSPath); }
    // A job on a second handler opened on this archive, or null (error kept).
    TTrdNonFS *NewJob(TOperationKind operation, const char *caption);
    bool StartJob(TTrdNonFS *thread, const TActionToEnd &actionToEnd);
    void ClearItemLists();
    // Appends an entry; the list owns it.
    TFSItem *AppendItem(std::unique_ptr<TFSItem> item);
    TFSItem *FindItem(const QString &fullPath) const { return lItemsListSorted.value(fullPath, nullptr); }
    // The name an entry shows: its path after the last delimiter.
    QString LastElement(const QString &path) const;
    // An entry's path as stored, made relative to the archive's root: no
    // final or leading delimiter, no "./" before it. False for the root
    // itself ("."), which is not listed; an empty path is left empty.
    bool NormaliseEntryPath(QString &path) const;

    QStringList lFolderList;
    QStringList lFileList;
    QString FLastErrorMsg;
    std::vector<std::unique_ptr<TFSItem>> FullArcZMNonWinFSList;
    QList<PArcZMItem> DisplayedArcZMNonWinFSList;
    QMultiMap<QString, TFSItem *> lItemsListSorted;
    QString RootDirOfOrigin;
    QString FPluginName;

private:
    void AddMissingFolderItems(QString path, const TFSItem &from);
};

// An entry's CRC as the archive's column shows it: the number in decimal.
QString ArchiveCrcText(const TFSItem &item);
