#pragma once
// The contract of every source that is not a plain folder: archives (read by
// the archive library or by a packer plug-in) and FTP servers. A pane's
// archive or FTP model holds one handler and reaches it only through these
// operations. The handler owns its entries; a pane lists copies of them
// (HandlerEntryForListing) and hands entries back by their paths.
//
// Expected calling order: create the handler (packer plug-in: set
// NonFSPIPath first), set Password when known, OpenNonWinFS(source), then
// SetPath("") and read ItemCount()/GetPArcZMItem(0 .. ItemCount()-1); each
// later change of folder is a SetPath; CloseNonWinFS before destruction.
//
// A handler is used by the UI thread only. An operation thread gets a second
// handler of its own on the same source and calls the thread-side operations
// on it (PrepareExtraction .. ThreadDelete).
#include "Utils/uOperationKind.h"
#include "frmLV/uFSItem.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <stdexcept>

class TTrdNonFS;
class QObject;

enum class TNonWinFSType : quint8 { nwtNone, nwtARCWCX, nwtARCZMX, nwtFTP };
using enum TNonWinFSType;

// What a handler is asked about; its capabilities are packer plug-in
// capability bits (see TNonWinFSCapBits) and each member is tested alone.
enum class TNonWinFSCaps : quint8 {
    nwcCanGet,
    nwcCanPut,
    nwcCanPutMultiple,
    nwcCanModify,
    nwcPriorToSystem,
    nwcCanCreate,
    nwcHasOptions,
    nwcCanDetect,
    nwcCanSearchContent,
    nwcCanEncrypt,
};
using enum TNonWinFSCaps;

// The packer plug-in capability word, as stored in the handler table.
namespace TNonWinFSCapBits {
constexpr int NewArchives = 1;
constexpr int Modify = 2;
constexpr int MultipleFiles = 4;
constexpr int Delete = 8;
constexpr int Options = 16;
constexpr int MemoryPacking = 32;
constexpr int DetectByContent = 64;
constexpr int SearchText = 128;
constexpr int HideFromSystem = 256;
constexpr int Encryption = 512;
} // namespace TNonWinFSCapBits

enum class TSizeDisp : quint8 { sdB, sdKB, sdMB, sdGB, sdDynamic };
using enum TSizeDisp;
enum class TSortType : quint8 { stString, stNumeric };
using enum TSortType;
enum class TFormatType : quint8 { ftNone, ftNumeric, ftFileTime };
using enum TFormatType;
enum class TMsgReason : quint8 { msgExistingDestination, msgNoDiskSpace, msgSimpleMessageOK, msgConfirmation, msgError };
using enum TMsgReason;

struct THeaderDetails
{
    QString Caption;
    Qt::Alignment Alignment = Qt::AlignLeft; // left- or right-justified
    int Width = 0;                           // pixels
};
using THeaderCol = QList<THeaderDetails>;

// One entry of an archive or server listing; owned by its handler.
using PArcZMItem = TFSItem *;

// One archive of a several-archive extraction.
struct TArcToUnarc
{
    QString ArcPath;
    QString ArcHandler; // the packer plug-in's library path; empty for the built-in handler
    TNonWinFSType ArcHandlerType = nwtNone;
};

// Run on the UI thread after an operation thread has ended (the pane
// refreshes through it).
using TActionToEnd = std::function<void()>;

class TBaseNonWinFS
{
public:
    virtual ~TBaseNonWinFS();
    TBaseNonWinFS(const TBaseNonWinFS &) = delete;
    TBaseNonWinFS &operator=(const TBaseNonWinFS &) = delete;

    TNonWinFSType NonWinFSType() const { return FNonWinFSType; }
    TSizeDisp SizeDisp() const { return FSizeDisp; }
    void SetSizeDisp(TSizeDisp value) { FSizeDisp = value; }
    int ItemCount() const { return FItemCount; }
    bool CanRename() const { return FCanRename; }
    const QString &NonFSPIPath() const { return FNonFSPIPath; }
    void SetNonFSPIPath(const QString &value) { FNonFSPIPath = value; }
    int NonFSCaps() const { return FNonFSCaps; }
    bool RefreshNeedsReopening() const { return FRefreshNeedsReopening; }
    void SetRefreshNeedsReopening(bool value) { FRefreshNeedsReopening = value; }
    bool LastOperationOnError() const { return FLastOperationOnError; }
    // The current folder, relative to the source root, ending with the
    // delimiter; empty at the root.
    const QString &Path() const { return FPath; }
    QChar Delimiter() const { return FDelimiter; }

    QString Password;
    QString CurrentFileDealingWith;
    // A folder asked for that cannot be shown (UI thread).
    std::function<void()> OnBeep;

    // Changes the folder and rebuilds its entry list; a folder that does not
    // exist moves up to the nearest existing one.
    virtual void SetPath(const QString &value) = 0;

    // Thread side.
    virtual void PrepareExtraction(TTrdNonFS *thread, bool createFolders, const QStringList *srcFullPaths,
                                   const QString &containerPath, const QString &dstFolder,
                                   const QString &rootDirOfOrigin) = 0;
    virtual void ThreadExtract(TTrdNonFS *thread, const QStringList *srcFullPaths, const QString &containerPath,
                               const QString &dstFullPath, const QString &nonFSRootDir) = 0;
    virtual void ThreadInsert(TTrdNonFS *thread, const QStringList *srcFullPaths, const QString &containerPath,
                              const QString &dstFullPath) = 0;
    virtual void ThreadRename(TTrdNonFS *thread, const QString &oldPath, const QString &newFullPath) = 0;
    virtual void ThreadAddOrCreateDir(TTrdNonFS *thread, const QStringList *srcFullPaths, bool isCreateDir) = 0;
    virtual void ThreadDelete(TTrdNonFS *thread, const QStringList *srcFullPaths) = 0;
    // The end of every operation thread, on the UI thread.
    virtual void OperationThreadTerminated(TTrdNonFS *sender) = 0;
    // File-system path of an entry under DstDir: the entry path less the
    // folder of origin, one safe name per component.
    virtual QString GetDestinationPath(const QString &itemPath, const QString &dstDir) = 0;

    // Reads the whole listing; raises EZMNonWinFSError on failure.
    virtual void OpenNonWinFS(const QString &nonWinFSPath) = 0;
    virtual void CloseNonWinFS() = 0;

    // Start an operation thread; in the background they return at once (true
    // when the thread started), otherwise after it (true when it succeeded).
    virtual bool GetFiles(const QStringList &srcFullPaths, const QString &containerPath, const QString &dstFullPath,
                          const QString &nonFSRootDir, const QString &filesMask, const TActionToEnd &actionToEnd,
                          bool backGround, bool noConfirmCollision) = 0;
    virtual bool PutFiles(const QStringList &srcFullPaths, const QString &containerPath, const QString &dstFullPath,
                          const QString &filesMask, const TActionToEnd &actionToEnd, bool backGround) = 0;
    virtual bool RenameItem(PArcZMItem item, const QString &newFullPath, const TActionToEnd &actionToEnd,
                            bool backGround) = 0;
    virtual bool DeleteItems(const QList<PArcZMItem> &srcArcItems, const QString &filesMask,
                             const TActionToEnd &actionToEnd, bool backGround) = 0;
    virtual bool CreateDir(const QString &newDirName, const TActionToEnd &actionToEnd, bool backGround) = 0;

    // Listing and texts.
    virtual void GetHeaders(THeaderCol &headerCol) = 0;
    virtual void SortList(int columnIndex, bool ascending) = 0;
    virtual QString GetItemText(PArcZMItem item, int columnIndex) = 0;
    virtual PArcZMItem GetPArcZMItem(int itemIndexInHandlerList) = 0;
    virtual QString GetLastErrorMsg() = 0;
    virtual TSortType ColumnSortType(int columnIndex) = 0;
    virtual TFormatType ColumnFormatType(int columnIndex) = 0;
    virtual QString GetHintText(PArcZMItem item) = 0;
    virtual void CalcDirSize(PArcZMItem item) = 0;
    virtual bool IsOperationThreadRunning() = 0;

    // One rule for every handler; see TNonWinFSCapBits.
    static bool CompareCapsToNonFSCaps(int handlerCaps, TNonWinFSCaps capsToMatch);

    virtual bool CanYouHandleThis(const QString &filePath) = 0;
    virtual bool FolderIsSubfolderOfThisPath(const QString &relativePath) = 0;
    virtual bool FolderIsSubfolderOfThisArc(const QString &absolutePath) = 0;
    virtual QString GetPluginName() = 0;
    virtual QString GetItemsProperties(bool fullArchive, PArcZMItem item) = 0;

    // The path with one delimiter at its end (the delimiter alone for an
    // empty path) / without a final delimiter / with one at its start; its
    // blanks are kept, as a name may begin or end with one.
    virtual QString AddEndPathDelim(const QString &path);
    virtual QString RemoveEndPathDelim(const QString &path);
    virtual QString AddRootDelimiter(const QString &path);

    virtual bool EnumerateSubFolders(const QString &rootPath, bool onlyFolder, bool sorted, bool showHidden,
                                     QStringList &itemList) = 0;
    virtual bool HasSubFolder(const QString &fullPath) = 0;
    virtual bool FileExistsInArc(const QString &fileName) = 0;
    virtual bool FolderExistsInArc(const QString &folderName) = 0;

protected:
    explicit TBaseNonWinFS(TNonWinFSType type, QChar delimiter = QLatin1Char('/'));

    TNonWinFSType FNonWinFSType = nwtNone;
    TSizeDisp FSizeDisp = sdDynamic;
    int FItemCount = 0;
    bool FCanRename = false;
    QString FNonFSPIPath;
    QString FShortNonFSPath;
    QString FLongNonFSPath;
    int FNonFSCaps = 0;
    bool FRefreshNeedsReopening = true;
    QString FPath;
    QChar FDelimiter;
    bool FLastOperationOnError = false;
};

// Failure of opening, closing or a thread-side operation; the text is
// localised and also kept for GetLastErrorMsg.
class EZMNonWinFSError : public std::runtime_error
{
public:
    explicit EZMNonWinFSError(const QString &message);
    QString Message() const { return FMessage; }

private:
    QString FMessage;
};
