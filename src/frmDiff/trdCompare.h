#pragma once
// A folder comparison run: both folders are listed (recursively when asked),
// their items paired by relative path, every pair compared, and the pairs
// arranged in a tree. The run is a TZMJob (TTrdCompare); its result is one
// TDirComparison that the folder comparison frame takes over when the job
// has finished. Nothing here touches a widget.
//
// Pairing: a left item pairs first with the right item of exactly the same
// relative path, and only then, when either side's file system ignores letter
// case, with one that differs in case alone; where both file systems tell
// names apart by case, such names are two items. A file never pairs with
// a folder. A folder reached a second time (a link loop, a bind mount) is not
// listed again.
#include "Utils/uZMJob.h"

#include <QObject>
#include <QString>

#include <memory>
#include <vector>

// One listed file or folder of one side.
struct TFolderItem
{
    QString AbsolutePath;           // folder + name (folders without a trailing "/")
    QString RelativePath;           // below the compared root
    QString RelativePathForCompare; // the pairing key: "/" + RelativePath for folders
    QString Name;
    qint64 Size = -1;               // -1 for folders
    quint64 ModDate = 0;            // last write, 100 ns units since 1601 (UTC)
    quint32 CRC32Content = 0;
    bool IsFolder = false;
    bool IsSysOrHidden = false;
    bool IsLink = false;            // the entry is a symbolic link
    quint32 HardLinks = 1;          // names of a file
    TFolderItem *ParentItem = nullptr;
    bool InternalHit = false;
    bool FolderCrawled = false;
};

enum TExistenceInSide : quint8 { esUnk, esLeft, esRight, esBoth };

// The mark of a pair; the values are the tags of the frame's actions.
enum TOperationTodo : quint8 {
    otNone,
    otCopyLTR,
    otCopyRTL,
    otMoveLTR,
    otMoveRTL,
    otDelLeft,
    otDelRight,
    otDelBoth,
    otCompare,
    otQuickViewLeft,
    otQuickViewRight,
    otEditLeft,
    otEditRight,
};

// Status flags of a pair (CommentID).
enum : quint8 {
    cidLeftPresent = 1,
    cidRightOnly = 2,
    cidLeftOnly = 4,
    cidContent = 8,
    cidSize = 16,
    cidDate = 32,
    cidNameCase = 64,
    cidContentSkipped = 128,
};

// One compared pair.
struct TFolderDiffItem
{
    TOperationTodo OperationTodo = otNone;
    TExistenceInSide Existence = esUnk;
    bool Modified = false;
    // The content could not be read completely: the pair is neither
    // identical nor known to differ; shown as an error, counted as modified.
    bool ContentError = false;
    bool IsFolder = false;
    quint8 CommentID = 0;
    QString DisplayName;
    TFolderDiffItem *ParentItem = nullptr;
    std::vector<TFolderDiffItem *> ChildrenItems;
    mutable int IconIndex = -1; // of its type, looked up when first drawn
    TFolderItem *FolderItem1 = nullptr;
    TFolderItem *FolderItem2 = nullptr;
    bool IsVisible = true;
    int Row = 0; // position among its parent's children (or the roots)

    // Not on both sides, or differing.
    bool IsDifference() const { return Existence != esBoth || Modified; }
};

struct TDirCompareOptions
{
    QString Mask = QStringLiteral("*");
    QString MaskExclude;
    bool Recursive = true;
    bool IgnoreNameCase = true;
    // Off by default: with the date and name case ignored too, a file whose
    // bytes changed but not its size would otherwise show as identical.
    bool IgnoreContent = false;
    bool IgnoreDate = true;
    bool IgnoreReparse = true;
    bool IgnoreHardLinks = true;
    bool IgnoreOnlineOnly = true;
};

struct TDirSideTotals
{
    qint64 Folders = 0;
    qint64 Files = 0;
    qint64 Bytes = 0;
};

// The result of one run.
struct TDirComparison
{
    QString Root1, Root2;
    std::vector<std::unique_ptr<TFolderItem>> Items1, Items2;
    std::vector<std::unique_ptr<TFolderDiffItem>> Pairs; // folders first, then by name
    std::vector<TFolderDiffItem *> Roots;                // the pairs without parent, in that order
    TDirSideTotals Totals1, Totals2;
    bool Aborted = false;

    // The pairs in tree order: depth first, parents before their children.
    std::vector<TFolderDiffItem *> TreeOrder() const;
};

// Why two roots cannot be compared.
enum TRootsCheck { rcOk, rcLeftInvalid, rcRightInvalid, rcSame, rcNested };
TRootsCheck CheckCompareRoots(const QString &root1, const QString &root2);

// The comparison itself, on the calling thread; the job gives the check
// point (pause, abort) and receives the counts.
std::unique_ptr<TDirComparison> CompareFolders(const QString &root1, const QString &root2,
                                               const TDirCompareOptions &options, TZMJob &job);

// Outcome of comparing two files byte by byte.
enum TContentCompare { ccSame, ccDifferent, ccError };
TContentCompare CompareFileContents(const QString &file1, const QString &file2);

// The comparison run as a job on a thread of its own.
class TTrdCompare : public QObject
{
    Q_OBJECT
public:
    TTrdCompare(const QString &root1, const QString &root2, const TDirCompareOptions &options,
                QObject *parent = nullptr);

    TZMJob &Job() { return *FJob; }
    bool Start();
    // The result once the job has finished (null before, or taken).
    std::unique_ptr<TDirComparison> TakeResult() { return std::move(FResult); }
    const TDirCompareOptions &Options() const { return FOptions; }

private:
    QString FRoot1, FRoot2;
    TDirCompareOptions FOptions;
    TZMJob *FJob;
    std::unique_ptr<TDirComparison> FResult;
};
