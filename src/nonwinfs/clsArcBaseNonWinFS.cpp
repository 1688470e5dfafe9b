/*
 * Holds an archive's entries as a flat list of full paths and presents them as folders, columns
 * and jobs. AppendItem feeds two views of the same objects: FullArcZMNonWinFSList owns them,
 * lItemsListSorted finds them by path. OpenNonWinFS then adds the folders that entries merely
 * imply, and SetPath picks one folder's direct children into the displayed list, which SortList
 * orders and GetPArcZMItem indexes. A job works on a separate worker object that NewJob opens and
 * StartJob sets going. Errors travel as EZMNonWinFSError or through FLastErrorMsg and
 * FLastOperationOnError.
 */
#include "nonwinfs/clsArcBaseNonWinFS.h"

#include "lang/uLang.h"
#include "Utils/libFileUtils.h"
#include "nonwinfs/trdNonFS.h"
#include "platform/uBeneathFolder.h"
#include "platform/uPosixFiles.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Drops the last element: "a/b/c" gives "a/b", "a" gives an empty string. The loops that climb a
// path rely on that empty string to end.
QString ParentPath(const QString &path, QChar delimiter)
{
    const qsizetype at = path.lastIndexOf(delimiter);
    return at < 0 ? QString() : path.left(at);
}

} // namespace

TArcBaseNonWinFS::TArcBaseNonWinFS(TNonWinFSType type) : TBaseNonWinFS(type, QLatin1Char('/')) {}

TArcBaseNonWinFS::~TArcBaseNonWinFS() = default;

void TArcBaseNonWinFS::ClearItemLists()
{
    // The sorted and displayed lists hold plain pointers into the full list, so they are emptied
    // before the list that owns the items.
    lFolderList.clear();
    lFileList.clear();
    lItemsListSorted.clear();
    DisplayedArcZMNonWinFSList.clear();
    FullArcZMNonWinFSList.clear();
    FItemCount = 0;
}

QString TArcBaseNonWinFS::LastElement(const QString &path) const
{
    return path.mid(path.lastIndexOf(FDelimiter) + 1); // the whole path when it has no delimiter
}

// Takes ownership and returns a pointer that holds until ClearItemLists. The item's full path must
// be set beforehand, because it becomes the key in the sorted list and is not updated there later.
TFSItem *TArcBaseNonWinFS::AppendItem(std::unique_ptr<TFSItem> item)
{
    TFSItem *raw = item.get();
    // Growing the vector moves the owning pointers and not the items, so the addresses kept in the
    // other lists stay valid.
    FullArcZMNonWinFSList.push_back(std::move(item));
    // Archives mostly list their entries in order: one placed after the
    // last one costs a comparison or two instead of a walk down the tree.
    // An equal path still goes before its namesakes, as elsewhere.
    const QString path = raw->FullPath();
    if (!lItemsListSorted.isEmpty() && std::prev(lItemsListSorted.cend()).key() < path)
        lItemsListSorted.insert(lItemsListSorted.cend(), path, raw);
    else
        lItemsListSorted.insert(path, raw);
    return raw;
}

// Climbs from path until it meets an entry that exists. With only "a" present, "a/b/c" adds
// "a/b/c", then "a/b", and stops at "a". The lookup sees the items added just before, so a second
// call for the same path adds nothing.
void TArcBaseNonWinFS::AddMissingFolderItems(QString path, const TFSItem &from)
{
    while (!path.isEmpty() && !lItemsListSorted.contains(path)) {
        auto folder = std::make_unique<TFSItem>();
        folder->SetFullPath(path);
        folder->DisplayName = LastElement(path);
        folder->FileData.dwFileAttributes = FILE_ATTRIBUTE_DIRECTORY;
        folder->IsFolder = true;
        folder->LVSize = LVSizeFolder;
        folder->IsFileSystem = true;
        folder->ImageIndex = folder->OpenImageIndex = folder->ClosedImageIndex = folder->OverlayIndex = -1;
        TFSItemExtra &archived = folder->ExtraToWrite();
        // A folder the archive does not list has no data of its own; it borrows the host, time,
        // version and method of the entry that revealed it.
        archived.HostOS = from.Extra().HostOS;
        archived.FileTime = from.Extra().FileTime;
        folder->FileData.ftLastWriteTime = from.Extra().FileTime;
        archived.UnpVer = from.Extra().UnpVer;
        archived.Method = from.Extra().Method;
        AppendItem(std::move(folder));
        path = ParentPath(path, FDelimiter);
    }
}

// Brings a stored path to the form used as a key: no delimiter at the end, no "./" in front.
// "./a/b/" becomes "a/b". False means the entry is the archive's root, which gets no item.
bool TArcBaseNonWinFS::NormaliseEntryPath(QString &path) const
{
    constexpr int MaxPathLength = 4096; // PATH_MAX
    // Most paths need nothing: neither end is a delimiter, and no dot leads.
    if (path.isEmpty())
        return true;
    const QChar first = path.at(0); // read without detaching the shared text
    if (first != FDelimiter && first != u'.' && path.at(path.size() - 1) != FDelimiter)
        return true;
    // Done before the "./" loop: a stored "./" is thereby cut to ".", which the last line
    // recognises as the root.
    while (path.endsWith(FDelimiter))
        path.chop(1);
    if (path.startsWith(FDelimiter))
        path = path.mid(1).left(MaxPathLength);
    // "tar cf x.tar ." stores "./" before every name and "." for the root.
    while (path.startsWith(QLatin1String("./")))
        path = path.mid(2);
    return path != QLatin1String(".");
}

namespace {
constexpr qint64 FileTimeUnixEpoch = 116444736000000000LL; // 1970 in 100 ns since 1601
} // namespace

qint64 TArcBaseNonWinFS::UnixNsOfFileTime(quint64 fileTime)
{
    // 64 bits of nanoseconds reach from 1677 to 2262 only, while an archive's
    // header may state any time from 1601 to far beyond: such a time is kept
    // at the nearer end instead of wrapping round to an unrelated one.
    constexpr quint64 Earliest = quint64(FileTimeUnixEpoch + std::numeric_limits<qint64>::min() / 100);
    constexpr quint64 Latest = quint64(FileTimeUnixEpoch) + quint64(std::numeric_limits<qint64>::max() / 100);
    // The limits were divided by 100 beforehand, so multiplying by 100 cannot overflow. One second
    // after 1970 is 116444736010000000; less the epoch that is 10000000 ticks, or 1000000000 ns.
    return (qint64(std::clamp(fileTime, Earliest, Latest)) - FileTimeUnixEpoch) * 100;
}

// A millisecond is 10000 ticks of 100 ns: 1000 ms gives 10000000 plus the epoch. Unlike the
// conversion above, nothing is clamped here.
quint64 TArcBaseNonWinFS::FileTimeOfUnixMs(qint64 ms) { return quint64(ms * 10000 + FileTimeUnixEpoch); }

// Belongs after the entries have been appended and before SetPath, whose climb to an existing
// folder needs the parents to be entries too.
void TArcBaseNonWinFS::OpenNonWinFS(const QString &nonWinFSPath)
{
    CurrentFileDealingWith = nonWinFSPath;
    // New folders are appended while walking; walk by index so they are
    // visited too. Neighbours mostly share their folder: one found (or
    // made) for the last entry is not looked up again.
    QString present;
    for (size_t i = 0; i < FullArcZMNonWinFSList.size(); ++i) {
        // Refers to the item itself and not to the vector's slot, so it survives the appends made
        // below.
        const TFSItem &item = *FullArcZMNonWinFSList[i];
        const QString path = item.FullPath();
        const qsizetype at = path.lastIndexOf(FDelimiter);
        // Entries at the top level have no parent to add.
        if (at <= 0 || QStringView(path).left(at) == present)
            continue;
        QString parent = path.left(at);
        AddMissingFolderItems(parent, item);
        present = std::move(parent);
    }
}

// Goes to the nearest existing folder of the path and rebuilds the displayed list. If "docs/old"
// is gone but "docs" remains, "/docs/old/" ends with FPath at "docs/". The list comes out in
// archive order, so a sort has to be applied again afterwards.
void TArcBaseNonWinFS::SetPath(const QString &value)
{
    QString path = value.startsWith(FDelimiter) ? value.mid(1) : value;
    path = RemoveEndPathDelim(path);
    // Blanks typed around the path go only when no entry has them: a name
    // may begin or end with one.
    if (!path.isEmpty() && !lItemsListSorted.contains(path))
        for (const QString &form : TypedPathForms(path))
            if (lItemsListSorted.contains(RemoveEndPathDelim(form))) {
                path = RemoveEndPathDelim(form);
                break;
            }
    const bool wanted = !path.isEmpty();
    while (!path.isEmpty() && !lItemsListSorted.contains(path))
        path = ParentPath(path, FDelimiter);
    // Nothing of the path exists, not even its first folder: stay where we
    // are (at the root when that folder went with a change).
    if (wanted && path.isEmpty()) {
        if (OnBeep)
            OnBeep();
        // The old path is looked up again, since the entries may have changed after it was set.
        const QString kept = RemoveEndPathDelim(FPath);
        path = lItemsListSorted.contains(kept) ? kept : QString();
    }
    // FPath is either empty, for the root, or ends with a delimiter. Code that puts a name behind
    // it, or uses it as a prefix, counts on that.
    FPath = path.isEmpty() ? QString() : path + FDelimiter;
    DisplayedArcZMNonWinFSList.clear();
    for (const auto &item : FullArcZMNonWinFSList) {
        const QString full = item->FullPath();
        // Cleared on the whole archive and not just the shown folder, so no selection outlives a
        // change of folder.
        item->Selected = item->Focused = item->Bolded = false;
        // Names compare with case, as paths do here: Docs and docs are two folders.
        if (full.startsWith(FPath) && full.size() > FPath.size()
            && !QStringView(full).mid(FPath.size()).contains(FDelimiter))
            DisplayedArcZMNonWinFSList.append(item.get());
    }
    FItemCount = int(DisplayedArcZMNonWinFSList.size());
}

// The index counts in the displayed list, so its meaning changes with SetPath and SortList.
// Outside the list the answer is null.
PArcZMItem TArcBaseNonWinFS::GetPArcZMItem(int index)
{
    return index >= 0 && index < DisplayedArcZMNonWinFSList.size() ? DisplayedArcZMNonWinFSList[index] : nullptr;
}

// The counterpart of StartJob: takes back the count raised there and keeps the job's error state
// after the job is gone.
void TArcBaseNonWinFS::OperationThreadTerminated(TTrdNonFS *sender)
{
    FLastOperationOnError = sender->LastOperOnError.load();
    --ThreadRunningCount;
}

bool TArcBaseNonWinFS::GetFiles(const QStringList &srcFullPaths, const QString &containerPath,
                                const QString &dstFullPath, const QString &nonFSRootDir, const QString &,
                                const TActionToEnd &actionToEnd, bool, bool noConfirmCollision)
{
    // A null job has already left its reason in FLastErrorMsg.
    TTrdNonFS *thread = NewJob(okExtract, "ZMOpsTrdExtract");
    if (!thread)
        return false;
    thread->ActOnExistingDestination = noConfirmCollision ? aqSilent : aqConfirmAll;
    // No selection extracts the whole archive.
    if (!srcFullPaths.isEmpty())
        thread->aSrcFullPath = srcFullPaths;
    // Replaces the container path that NewJob filled in with this object's own.
    thread->aContainerPath = containerPath;
    thread->adstFullPath = dstFullPath;
    thread->aNonFSRootDir = nonFSRootDir;
    return StartJob(thread, actionToEnd);
}

// Builds a second archive object for the job, so that the job does not work on the lists shown
// here. The result is not started yet: the caller fills in its fields and hands it to StartJob.
// Null means failure, with the message and the error flag set.
TTrdNonFS *TArcBaseNonWinFS::NewJob(TOperationKind operation, const char *caption)
{
    std::unique_ptr<TArcBaseNonWinFS> worker = NewWorker();
    if (!worker) {
        FLastErrorMsg = PackerErrorText(24);
        FLastOperationOnError = true;
        return nullptr;
    }
    // The password and path are handed over before the opening, so that OpenWorker finds them set.
    worker->Password = Password;
    worker->SetNonFSPIPath(FNonFSPIPath);
    try {
        OpenWorker(*worker);
        // SetPath looks the folder up among the worker's own entries, so it has to follow the
        // opening.
        worker->SetPath(FPath);
    } catch (const EZMNonWinFSError &e) {
        FLastErrorMsg = e.Message();
        FLastOperationOnError = true;
        return nullptr;
    }
    // Set after the opening because OpenNonWinFS writes the same field.
    worker->CurrentFileDealingWith = FLongNonFSPath;
    auto *thread = new TTrdNonFS(std::move(worker), operation);
    thread->sOperation = ZMText(caption);
    thread->aContainerPath = FLongNonFSPath;
    return thread;
}

bool TArcBaseNonWinFS::StartJob(TTrdNonFS *thread, const TActionToEnd &actionToEnd)
{
    thread->ActionToPerformAtTerminate = actionToEnd;
    thread->Password = Password;
    thread->EndHandler = this;
    // Raised before the start, so that even a job ending at once finds its count to take back. The
    // listener below also hears of the job before it runs.
    ++ThreadRunningCount;
    if (OnOperationStarted)
        OnOperationStarted(thread);
    return thread->Start();
}

QString TArcBaseNonWinFS::RelativeDestination(const QString &itemPath) const
{
    // The root the items came from ("a/b", or "a/b/" alike) is cut off the
    // front; without it the item's whole path is kept.
    const QString &root = RootDirOfOrigin;
    // With the root "a/b", "a/b/c.txt" has a delimiter at 3, so 4 characters go and "c.txt" is
    // left. "a/bc" begins with the same letters but has no delimiter there and keeps its whole
    // path.
    qsizetype cut = 0;
    if (!root.isEmpty() && itemPath.startsWith(root)) {
        if (root.endsWith(FDelimiter))
            cut = root.size();
        else if (itemPath.size() > root.size() && itemPath.at(root.size()) == FDelimiter)
            cut = root.size() + 1;
    }
    QString relative = cut > 0 ? itemPath.mid(cut) : itemPath;
    // The result names a place on disk, where the separator is "/" whatever the archive uses.
    if (FDelimiter != QLatin1Char('/'))
        relative.replace(FDelimiter, QLatin1Char('/'));
    return relative;
}

QString TArcBaseNonWinFS::GetDestinationPath(const QString &itemPath, const QString &dstDir)
{
    return (dstDir.endsWith(QLatin1Char('/')) ? dstDir : dstDir + QLatin1Char('/')) + RelativeDestination(itemPath);
}

// Gathers the folders and files to extract, reports their totals and, if asked, makes the folders.
// A null srcFullPaths takes the whole archive, while an empty list takes nothing. Failures are
// thrown as EZMNonWinFSError with the same text left in FLastErrorMsg.
void TArcBaseNonWinFS::PrepareExtraction(TTrdNonFS *thread, bool createFolders, const QStringList *srcFullPaths,
                                         const QString &, const QString &dstFolder, const QString &rootDirOfOrigin)
{
    // RelativeDestination reads this, so it must be in place before the destination paths are
    // worked out below.
    RootDirOfOrigin = rootDirOfOrigin;
    lFolderList.clear();
    lFileList.clear();
    qint64 bytes = 0, files = 0;
    auto take = [&](const TFSItem &item) {
        if (item.IsFolder) {
            lFolderList.append(item.FullPath());
            return;
        }
        lFileList.append(item.FullPath());
        bytes += item.Extra().UnpSize;
        ++files;
    };
    if (srcFullPaths) {
        for (const QString &path : *srcFullPaths) {
            // One unknown path ends the whole job before any folder is made.
            if (!FindItem(path)) {
                FLastErrorMsg = path + QStringLiteral("\r\n") + ZMText("ZMErrItemNotFound");
                throw EZMNonWinFSError(FLastErrorMsg);
            }
            // Entries below a chosen file come along as well: an archive may
            // hold "d" as a link and then "d/file", which is refused by name
            // when it is written, never dropped unseen.
            const QString below = path + FDelimiter;
            for (const auto &item : FullArcZMNonWinFSList)
                if (item->FullPath() == path || item->FullPath().startsWith(below))
                    take(*item);
        }
    } else {
        for (const auto &item : FullArcZMNonWinFSList)
            take(*item);
    }
    // Folders are made parents first; the files need no order (they are
    // written in the archive's order, and looked up by name).
    lFolderList.sort();
    // Choosing a folder together with its parent gathers it twice. The sort has put "a" before
    // "a/b", and removing repeats keeps that order.
    lFolderList.removeDuplicates();
    if (thread)
        thread->Job().AddTotals(bytes, files);
    if (!createFolders)
        return;
    auto failCreate = [&](const QString &folder) {
        FLastErrorMsg = ZMText("ZMOpsTrdErrCreateDir").replace(QLatin1String("%s"), folder);
        throw EZMNonWinFSError(FLastErrorMsg);
    };
    // The destination has to exist before it can be opened; the folders below are then made
    // through the opened one.
    if (!ZMPosix::MakePath(dstFolder))
        failCreate(dstFolder);
    TZMBeneathFolder destination;
    int error = 0;
    if (!destination.Open(dstFolder, &error))
        failCreate(dstFolder);
    const QString dst = destination.Folder();
    for (const QString &folder : std::as_const(lFolderList)) {
        // GetDestinationPath puts dst in front, and cutting dst.size() characters leaves the part
        // below it: with "/out/" and "a/b", "/out/a/b" becomes "a/b".
        const QString relative = GetDestinationPath(folder, dst).mid(dst.size());
        // Entries that would leave the destination are refused when the
        // files are written; their folders are not made either.
        if (relative.isEmpty() || !TZMBeneathFolder::IsSafeRelativePath(relative))
            continue;
        if (!destination.MakeFolders(relative, &error))
            failCreate(dst + relative);
    }
}

// This class itself cannot change an archive: inserting, renaming, adding and deleting all throw
// the "not supported" text of code 24.
void TArcBaseNonWinFS::ThreadInsert(TTrdNonFS *, const QStringList *, const QString &, const QString &)
{
    throw EZMNonWinFSError(PackerErrorText(24));
}
void TArcBaseNonWinFS::ThreadRename(TTrdNonFS *, const QString &, const QString &)
{
    throw EZMNonWinFSError(PackerErrorText(24));
}
void TArcBaseNonWinFS::ThreadAddOrCreateDir(TTrdNonFS *, const QStringList *, bool)
{
    throw EZMNonWinFSError(PackerErrorText(24));
}
void TArcBaseNonWinFS::ThreadDelete(TTrdNonFS *, const QStringList *) { throw EZMNonWinFSError(PackerErrorText(24)); }

// A row's place in this table is the column number GetItemText answers to, so the two must be
// changed together. The captions are looked up at each call and follow a change of language.
void TArcBaseNonWinFS::GetHeaders(THeaderCol &headerCol)
{
    static const struct
    {
        const char *Key;
        bool Right;
        int Width;
    } columns[] = {{"ZMListColName", false, 120},      {"ZMListColSize", true, 100},  {"ZMListColType", false, 120},
                   {"ZMListColPackedSize", true, 100}, {"ZMListColCRC", true, 100},   {"ZMListColDate", true, 100},
                   {"ZMListColMethod", false, 120},    {"ZMListColAttrs", false, 120}};
    headerCol.clear();
    for (const auto &c : columns)
        headerCol.append({ZMText(c.Key), c.Right ? Qt::AlignRight : Qt::AlignLeft, c.Width});
}

void TArcBaseNonWinFS::SortList(int columnIndex, bool ascending)
{
    // The key of each column: the name, its extension, the packed and
    // unpacked sizes and the CRC (by their low 32 bits), the date, the method
    // and the attributes; equal keys fall back to the name.
    const auto extension = [](const TFSItem *item) {
        // Only the last dot counts: "a.tar.gz" gives "gz", and a name without a dot gives an empty
        // extension.
        const qsizetype dot = item->DisplayName.lastIndexOf(QLatin1Char('.'));
        return dot < 0 ? QString() : item->DisplayName.mid(dot + 1);
    };
    const auto compareKeys = [&](TFSItem *a, TFSItem *b) -> int {
        const auto low32 = [](qint64 value) { return quint32(value); };
        // Compares instead of subtracting, because a difference of unsigned values would wrap
        // round.
        const auto numbers = [](auto x, auto y) { return x < y ? -1 : x > y ? 1 : 0; };
        switch (columnIndex) {
        case 1: return extension(a).compare(extension(b), Qt::CaseInsensitive);
        case 2: return numbers(low32(a->Extra().PackSize), low32(b->Extra().PackSize));
        case 3: return numbers(low32(a->Extra().UnpSize), low32(b->Extra().UnpSize));
        case 4: return numbers(low32(a->Extra().FileCRC), low32(b->Extra().FileCRC));
        case 5: return numbers(a->Extra().FileTime, b->Extra().FileTime);
        case 6: return a->Extra().Method.compare(b->Extra().Method, Qt::CaseInsensitive);
        case 7: return GetItemText(a, 7).compare(GetItemText(b, 7));
        default: return 0;
        }
    };
    std::stable_sort(DisplayedArcZMNonWinFSList.begin(), DisplayedArcZMNonWinFSList.end(), [&](TFSItem *a, TFSItem *b) {
        if (a->IsFolder != b->IsFolder && columnIndex != 5)
            return a->IsFolder; // folders first whatever the direction, but by date alone on the date column
        int order = compareKeys(a, b);
        if (order == 0)
            order = a->DisplayName.compare(b->DisplayName, Qt::CaseInsensitive);
        // Equal items must answer false in both directions, as std::stable_sort requires; negating
        // the ascending test would break that.
        return ascending ? order < 0 : order > 0;
    });
}

QString TArcBaseNonWinFS::GetItemText(PArcZMItem item, int columnIndex)
{
    // A folder's size cells stay blank until CalcDirSize has added up its contents, so that an
    // uncounted folder does not show as 0.
    const bool sizeUnknown = item->IsFolder && !item->DirSizeComputed;
    switch (columnIndex) {
    case 0: return item->DisplayName;
    case 1: return sizeUnknown ? QString() : ConvertSizeToString(double(item->Extra().UnpSize), FSizeDisp);
    case 2: {
        const qsizetype dot = item->DisplayName.lastIndexOf(QLatin1Char('.'));
        return GetFileTypeDescription(dot < 0 ? QString() : item->DisplayName.mid(dot),
                                      item->FileData.dwFileAttributes);
    }
    case 3: return sizeUnknown ? QString() : ConvertSizeToString(double(item->Extra().PackSize), FSizeDisp);
    case 4: return ArchiveCrcText(*item);
    case 5: {
        // The short date and the long time, seconds included.
        const QDateTime when = FileTimeToUtcDateTime(item->Extra().FileTime).toLocalTime();
        return when.isValid() ? QLocale().toString(when.date(), QLocale::ShortFormat) + QLatin1Char(' ')
                                    + QLocale().toString(when.time(), ZMLongTimeFormat())
                              : QString();
    }
    case 6: return item->Extra().Method;
    case 7:
        // Made at the first request and kept in the item. A later change of the attributes would
        // not show unless LVAttrs is emptied.
        if (item->Extra().LVAttrs.isEmpty())
            item->ExtraToWrite().LVAttrs = AttributesToText(item->FileData.dwFileAttributes);
        return item->Extra().LVAttrs;
    default: return {};
    }
}

QString TArcBaseNonWinFS::ConvertSizeToString(double size, TSizeDisp sizeDisp)
{
    static const char *const units[] = {"ZMUnitByte", "ZMUnitKB", "ZMUnitMB", "ZMUnitGB"};
    int unit = 0;
    switch (sizeDisp) {
    case sdB: unit = 0; break;
    case sdKB: unit = 1; break;
    case sdMB: unit = 2; break;
    case sdGB: unit = 3; break;
    case sdDynamic:
        // Moves up only above 1024: 1024 bytes stay bytes, while 1536 becomes 1.5 of the next
        // unit. The loop ends at the largest unit, so greater sizes just get longer numbers.
        while (unit < 3 && size / std::pow(1024.0, unit) > 1024)
            ++unit;
        break;
    }
    // One decimal at most, and none when it would be 0.
    const double value = std::round(size / std::pow(1024.0, unit) * 10) / 10;
    // The value is already rounded when tested, so 2.04 has become 2 and prints without a decimal.
    return QLocale().toString(value, 'f', value == std::floor(value) ? 0 : 1) + QLatin1Char(' ') + ZMText(units[unit]);
}

// Letters follow the table's order: 0x21 holds 0x1 and 0x20 and gives "RA". The directory bit has
// no letter, so a plain folder gives an empty text.
QString TArcBaseNonWinFS::AttributesToText(quint32 attributes)
{
    static const struct
    {
        quint32 Bit;
        char Letter;
    } letters[] = {{0x1, 'R'}, {0x2, 'H'}, {0x4, 'S'}, {0x20, 'A'}, {0x800, 'C'}};
    QString text;
    for (const auto &l : letters)
        if (attributes & l.Bit)
            text += QLatin1Char(l.Letter);
    return text;
}

TSortType TArcBaseNonWinFS::ColumnSortType(int columnIndex)
{
    return columnIndex >= 2 && columnIndex <= 6 ? stNumeric : stString;
}

TFormatType TArcBaseNonWinFS::ColumnFormatType(int columnIndex)
{
    if (columnIndex == 2 || columnIndex == 3)
        return ftNumeric;
    return columnIndex == 5 ? ftFileTime : ftNone;
}

QString TArcBaseNonWinFS::GetHintText(PArcZMItem item)
{
    const QString crlf = QStringLiteral("\r\n");
    QString hint = ZMText("ZMListNonFSHint");
    // Each value takes the first "%s" still left, so the translated text must name them in this
    // order: name, packed size, unpacked size.
    for (const QString &value : {item->DisplayName, ConvertSizeToString(double(item->Extra().PackSize), sdB),
                                 ConvertSizeToString(double(item->Extra().UnpSize), sdB)})
        if (const qsizetype at = hint.indexOf(QLatin1String("%s")); at >= 0)
            hint.replace(at, 2, value);
    hint += crlf;
    // The test also guards the division. 25 packed out of 100 gives 75, the share saved; a file
    // that grew to 120 gives -20. "%%" in the text stands for one percent sign.
    if (item->Extra().UnpSize > 0)
        hint += ZMText("ZMListNonFSHintRatio")
                    .replace(QLatin1String("%s"), QString::number(100 - item->Extra().PackSize * 100 / item->Extra().UnpSize))
                    .replace(QLatin1String("%%"), QLatin1String("%"))
                + crlf;
    const qsizetype dot = item->DisplayName.lastIndexOf(QLatin1Char('.'));
    return hint + GetFileTypeDescription(dot < 0 ? QString() : item->DisplayName.mid(dot), item->FileData.dwFileAttributes);
}

// Adds up the files at any depth below the folder and stores the sums in the folder's own item,
// where GetItemText finds them. The sums are those of the moment and do not follow later changes.
void TArcBaseNonWinFS::CalcDirSize(PArcZMItem item)
{
    if (!item->IsFolder)
        return;
    // The closing delimiter keeps "docs2/x" out of the total for "docs".
    const QString below = item->FullPath() + FDelimiter;
    qint64 unpacked = 0, packed = 0;
    // Folders are skipped, since one already computed carries the sum of files counted here
    // anyway.
    for (const auto &entry : FullArcZMNonWinFSList)
        if (!entry->IsFolder && entry->FullPath().startsWith(below)) {
            unpacked += entry->Extra().UnpSize;
            packed += entry->Extra().PackSize;
        }
    TFSItemExtra &archived = item->ExtraToWrite();
    archived.UnpSize = unpacked;
    archived.PackSize = packed;
    item->DirSizeComputed = true;
}

bool TArcBaseNonWinFS::FolderIsSubfolderOfThisPath(const QString &relativePath)
{
    const QString relative = RemoveEndPathDelim(relativePath);
    // FPath already ends with a delimiter, so the two parts join directly.
    return FolderIsSubfolderOfThisArc(FPath.isEmpty() ? relative : FPath + relative);
}

bool TArcBaseNonWinFS::FolderIsSubfolderOfThisArc(const QString &absolutePath)
{
    // Resolved by text alone: "a/b/../c" becomes "a/c". A ".." above the root is ignored, so the
    // path cannot climb out of the archive.
    QStringList resolved;
    for (const QString &part : RemoveEndPathDelim(absolutePath).split(FDelimiter, Qt::SkipEmptyParts)) {
        if (part == QLatin1String(".."))
            resolved.isEmpty() ? void() : resolved.removeLast();
        else if (part != QLatin1String("."))
            resolved.append(part);
    }
    return lItemsListSorted.contains(resolved.join(FDelimiter));
}

// Lists the direct children by full path. Like SetPath it falls back to the nearest existing
// folder, so the result may belong to a parent of rootPath. When even the first folder is missing
// it returns false and leaves itemList as it was.
bool TArcBaseNonWinFS::EnumerateSubFolders(const QString &rootPath, bool onlyFolder, bool sorted, bool showHidden,
                                           QStringList &itemList)
{
    QString path = RemoveEndPathDelim(rootPath.startsWith(FDelimiter) ? rootPath.mid(1) : rootPath);
    const bool wanted = !path.isEmpty();
    while (!path.isEmpty() && !lItemsListSorted.contains(path))
        path = ParentPath(path, FDelimiter);
    // Nothing of the path exists, not even its first folder: nothing to list.
    if (wanted && path.isEmpty())
        return false;
    const QString prefix = path.isEmpty() ? QString() : path + FDelimiter;
    itemList.clear();
    for (const auto &item : FullArcZMNonWinFSList) {
        const QString full = item->FullPath();
        if (!full.startsWith(prefix) || full.size() <= prefix.size()
            || full.mid(prefix.size()).contains(FDelimiter))
            continue;
        if ((onlyFolder && !item->IsFolder) || (item->IsGhosted && !showHidden))
            continue;
        itemList.append(full);
    }
    if (sorted)
        itemList.sort(Qt::CaseInsensitive);
    return true;
}

bool TArcBaseNonWinFS::HasSubFolder(const QString &fullPath)
{
    QString path = fullPath.startsWith(FDelimiter) ? fullPath.mid(1) : fullPath;
    // The delimiter keeps the folder from matching itself. An empty path stays empty and asks
    // whether the archive has any folder at all.
    if (!path.isEmpty() && !path.endsWith(FDelimiter))
        path += FDelimiter;
    return std::any_of(FullArcZMNonWinFSList.begin(), FullArcZMNonWinFSList.end(), [&](const auto &item) {
        return item->IsFolder && item->FullPath().startsWith(path);
    });
}

// Walks the full list because one path may belong to several entries, and a file among them has to
// be found whatever the others are. The match is exact, case included.
bool TArcBaseNonWinFS::FileExistsInArc(const QString &fileName)
{
    return std::any_of(FullArcZMNonWinFSList.begin(), FullArcZMNonWinFSList.end(), [&](const auto &item) {
        return !item->IsFolder && item->FullPath() == fileName;
    });
}

bool TArcBaseNonWinFS::FolderExistsInArc(const QString &folderName)
{
    return std::any_of(FullArcZMNonWinFSList.begin(), FullArcZMNonWinFSList.end(), [&](const auto &item) {
        return item->IsFolder && item->FullPath() == folderName;
    });
}

QString TArcBaseNonWinFS::PackerErrorText(int code)
{
    static const char *keys[] = {"ZMArcErrEndArchive",   "ZMArcErrNoMemory",     "ZMArcErrBadData",
                                 "ZMArcErrBadArchive",   "ZMArcErrUnknownFormat", "ZMArcErrEOpen",
                                 "ZMArcErrECreate",      "ZMArcErrEClose",        "ZMArcErrERead",
                                 "ZMArcErrEWrite",       "ZMArcErrSmallBuf",      "ZMArcErrEAborted",
                                 "ZMArcErrNoFiles",      "ZMArcErrTooManyFiles",  "ZMArcErrNotSupported"};
    // Codes run from 10 to 24 over the 15 keys: 10 takes the first, 24 the last at index 14. Other
    // codes give an empty text.
    return code >= 10 && code <= 24 ? ZMText(keys[code - 10]) : QString();
}

QString ArchiveCrcText(const TFSItem &item) { return QString::number(item.Extra().FileCRC); }
