#include "frmLV/clsIShellFolderList.h"

#include "frmLV/clsZMColumnHeader.h"
#include "lang/uLang.h"
#include "platform/IconRegistry.h"
#include "platform/uMimeGlobs.h"
#include "platform/uMounts.h"
#include "platform/uPathBytes.h"
#include "platform/uPaths.h"
#include "platform/uPosixFiles.h"
#include "platform/uTrash.h"
#include "Utils/libFileQueries.h"
#include "Utils/libFileUtils.h"
#include "Utils/uOnlineStorage.h"
#include "Utils/uPIDL.h"
#include "Utils/uSettings.h"
#include "Utils/uThreadManager.h"
#include "Utils/uThreadRequests.h"
#include "Utils/uThumbnails.h"
#include "Utils/uZMJob.h"
#include "UtilsUI/uZMCommons.h"
#include <QApplication>
#include <QGuiApplication>

#include <QDir>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QMutex>
#include <QThread>
#include <QThreadPool>
#include <QWaitCondition>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QMimeDatabase>
#include <QTimeZone>
#include <QRegularExpression>

#include <algorithm>
#include <atomic>
#include <optional>

namespace {

ItemIdList ComputerList()
{
    return ItemIdList::Desktop().Appended(ItemIdList::RootItem(TItemRoot::Computer));
}

// Sum of the sizes of every file below a folder; symlinks are counted as
// themselves and never followed. Stops early when cancelled.
qint64 FolderSizeBelow(const QString &root, const std::atomic<bool> &cancel)
{
    qint64 total = 0;
    QStringList work{root};
    while (!work.isEmpty() && !cancel.load()) {
        const QString folder = work.takeFirst();
        ReadFolderEntries(folder, false, [&](const QByteArray &raw, const FindData &d) {
            const bool link = d.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT;
            if ((d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !link)
                work << folder + ZMPathFromBytes(raw) + u'/';
            else
                total += qint64(d.nFileSize);
            return !cancel.load();
        });
    }
    return total;
}

// Type texts of the files of one listing, by the name's tail from its first
// dot (what the MIME globs match on); a listing worker owns one, so the MIME
// database is asked once per kind of file, not once per file.
class TTypeNameCache
{
public:
    // Made on the interface's thread: the language table is read there.
    TTypeNameCache()
        : FFolderText(ZMText("ZMShellFileFolder")), FLinkText(ZMText("ZMShellTypeOfLink")),
          FBrokenLinkText(ZMText("ZMShellBrokenLink"))
    {
    }

    // A symbolic link reads as the type of what it points to, marked as a
    // link, so that it sorts beside its kind; one that leads nowhere says so.
    QString LinkTypeName(const QString &linkPath)
    {
        const QString target = ZMPosix::CanonicalLinkTarget(linkPath, FLinkFolders);
        FindData data;
        if (target.isEmpty() || !GetFindData(target, data))
            return FBrokenLinkText;
        const bool folder = data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
        return FLinkText.arg(TypeName(target.mid(target.lastIndexOf(u'/') + 1), data.dwFileAttributes, folder));
    }

    QString TypeName(const QString &name, quint32 attributes, bool isFolder)
    {
        if (isFolder)
            return FFolderText;
        const qsizetype dot = name.indexOf(u'.');
        if (dot < 0 && !MayHaveGlobType(name)) {
            // No glob of the database fits: every such file has the same type.
            auto found = FUntyped.constFind(attributes);
            if (found == FUntyped.constEnd())
                found = FUntyped.insert(attributes, Compute(name, attributes));
            return *found;
        }
        if (dot <= 0)
            return Compute(name, attributes);
        const QString tail = name.mid(dot);
        auto found = FByTail.constFind(tail);
        if (found == FByTail.constEnd())
            found = FByTail.insert(tail, Compute(name, attributes));
        return *found;
    }

private:
    // Whether a MIME glob without a dot ("makefile", "readme*", "*~") may fit
    // a name that has none; the database is asked only then. Each worker
    // compiles its own expression.
    bool MayHaveGlobType(const QString &name)
    {
        if (!FDotlessGlobs) {
            QStringList parts;
            for (const QString &glob : MimeGlobsWithoutDot())
                parts << QRegularExpression::wildcardToRegularExpression(glob, QRegularExpression::UnanchoredWildcardConversion);
            // Without glob files nothing can be ruled out.
            FDotlessGlobs.emplace(parts.isEmpty() ? QStringLiteral(".*") : "^(?:" + parts.join(u'|') + ")$",
                                  QRegularExpression::CaseInsensitiveOption);
        }
        return FDotlessGlobs->match(name).hasMatch();
    }

    // The shell's type text of a plain file: "[.ext]  comment".
    static QString Compute(const QString &name, quint32 attributes)
    {
        static const QMimeDatabase db;
        const QString comment = db.mimeTypeForFile(name, QMimeDatabase::MatchExtension).comment();
        const QString suffix = QFileInfo(name).suffix().toLower();
        if (comment.isEmpty())
            return GetFileTypeDescription(suffix, attributes).simplified();
        return ExtensionTypeText(suffix, comment);
    }

    QString FFolderText, FLinkText, FBrokenLinkText;
    QHash<QString, QString> FByTail;
    QHash<quint32, QString> FUntyped; // names no glob fits, by attributes
    QHash<QByteArray, QByteArray> FLinkFolders; // the folders links' texts lead to, resolved
    std::optional<QRegularExpression> FDotlessGlobs;
};

// A row's date: the local time of a file time, with the zone's rules read
// once (converting through the C library re-reads them for every value).
QString ListDateText(quint64 fileTime)
{
    static const QTimeZone zone = QTimeZone::systemTimeZone();
    const QDateTime utc = FileTimeToUtcDateTime(fileTime);
    return utc.isValid() ? QLocale().toString(utc.toTimeZone(zone), QLocale::ShortFormat) : QString();
}

// The type text a listing shows for an entry of the folder at folderPath
// (ending in "/"; empty for a folder not on the disk).
QString ListedTypeName(TTypeNameCache &types, const QString &folderPath, const FindData &data)
{
    const bool isFolder = data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
    const bool isLink = data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT;
    return isLink && !folderPath.isEmpty() ? types.LinkTypeName(folderPath + data.cFileName)
                                           : types.TypeName(data.cFileName, data.dwFileAttributes, isFolder);
}

// The record of a file-system entry, made from its find data alone (any
// thread). Its ID and path are its parent's with its name added.
PFSItem MakeFileSystemItem(const TFSItemParentPtr &parent, FindData findData, TTypeNameCache *types = nullptr)
{
    auto *item = new TFSItem;
    item->IDForm = TFSItemIDForm::FromName;
    item->Parent = parent;
    item->FileData = std::move(findData);
    const FindData &data = item->FileData;
    item->DisplayName = data.cFileName;
    item->IsFileSystem = true;
    item->IsFolder = data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
    item->IsLink = data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT;
    if (types) {
        item->TypeName = ListedTypeName(*types, parent ? parent->Path : QString(), data);
        item->GotTypeName = true;
    }
    return item;
}

TFSItemParentPtr MakeItemParent(const ShellFolderPtr &folder, const ItemIdList &list)
{
    return std::make_shared<const TFSItemParent>(TFSItemParent{folder, list, folder ? folder->FileSystemPath() : QString()});
}

// ---------------------------------------------------------------- folders read ahead

// How old a read ahead may be when its listing takes it: it stands for the
// folder as the window's start found it, not for later looks.
constexpr qint64 FolderReadAheadKeptMs = 2000;
// A folder changed this recently may be changing still: it is not read ahead.
constexpr qint64 FolderReadAheadQuietMs = 1000;
// A folder this big is listed in parts side by side and shown while it is
// read: a read ahead that finds more entries gives up and leaves it to that.
constexpr size_t FolderReadAheadMostEntries = 20000;
// How long a listing waits for a read ahead still under way (a folder on a
// slow volume) before it gives it up and reads the folder itself, showing
// its rows as they come.
constexpr int FolderReadAheadWaitMs = 50;

// A folder read ahead: its entries with their type texts, as a listing
// would make them, and the folder's own state when the read began.
struct TFolderReadAhead
{
    struct TEntry
    {
        FindData Data;
        QString TypeName;
    };

    QString Path; // cleaned: no "/" at the end
    bool ReadOnly = false; // the volume's state, found by the read
    quint64 FolderWritten = 0; // the folder's modification time and link count
    quint32 FolderLinks = 0;
    QElapsedTimer Age;

    std::atomic<bool> Abandoned{false}; // its listing read the folder itself
    QMutex Lock;
    QWaitCondition Ended;
    bool Started = false;
    bool Done = false;
    bool Ok = false;
    std::vector<TEntry> Entries;

    void Read(TTypeNameCache &types)
    {
        {
            QMutexLocker locked(&Lock);
            if (Abandoned) {
                Done = true;
                Ended.wakeAll();
                return;
            }
            Started = true;
        }
        const auto mount = MountOfPath(CurrentMounts(), Path);
        ReadOnly = mount && mount->ReadOnly; // read by its listing once the read has ended
        const QString folder = Path.endsWith(u'/') ? Path : Path + u'/';
        std::vector<TEntry> entries;
        bool gaveUp = false; // too big, or its listing came
        const bool ok = ReadFolderEntries(Path, ReadOnly, [&](const QByteArray &, const FindData &data) {
            if (entries.size() >= FolderReadAheadMostEntries || Abandoned.load(std::memory_order_relaxed)) {
                gaveUp = true;
                return false;
            }
            entries.push_back({data, ListedTypeName(types, folder, data)});
            return true;
        });
        QMutexLocker locked(&Lock);
        Ok = ok && !gaveUp;
        if (Ok)
            Entries = std::move(entries);
        Done = true;
        Ended.wakeAll();
    }

    // Whether the folder still is as it was when the read began.
    bool FolderUnchanged() const
    {
        FindData now;
        return GetFindData(Path, now) && now.ftLastWriteTime == FolderWritten && now.nNumberOfLinks == FolderLinks;
    }
};

// The reads started ahead, until their listing takes them; one that grew too
// old goes at the next look.
class TFolderReadsAhead
{
public:
    static TFolderReadsAhead &Instance()
    {
        static TFolderReadsAhead reads;
        return reads;
    }

    void Add(const std::shared_ptr<TFolderReadAhead> &read)
    {
        QMutexLocker locked(&FLock);
        DropOld();
        FReads.push_back(read);
    }

    // The read of that folder, kept or taken out.
    std::shared_ptr<TFolderReadAhead> Find(const QString &path, bool takeOut = false)
    {
        QMutexLocker locked(&FLock);
        DropOld();
        const auto found = std::find_if(FReads.begin(), FReads.end(), [&path](const auto &read) { return read->Path == path; });
        if (found == FReads.end())
            return nullptr;
        std::shared_ptr<TFolderReadAhead> read = *found;
        if (takeOut)
            FReads.erase(found);
        return read;
    }

    // The read of that folder, ended, if it may stand for the folder now.
    std::shared_ptr<TFolderReadAhead> Take(const QString &path, bool readOnly)
    {
        const std::shared_ptr<TFolderReadAhead> read = Find(path, true);
        if (!read)
            return nullptr;
        {
            // A read still waiting for a worker is not waited for, one under
            // way only a little.
            QMutexLocker locked(&read->Lock);
            const QDeadlineTimer deadline(FolderReadAheadWaitMs);
            while (read->Started && !read->Done)
                if (!read->Ended.wait(&read->Lock, deadline))
                    break;
            if (!read->Done) {
                read->Abandoned = true;
                return nullptr;
            }
        }
        if (!read->Ok || read->ReadOnly != readOnly || read->Age.elapsed() > FolderReadAheadKeptMs || !read->FolderUnchanged())
            return nullptr;
        return read;
    }

private:
    void DropOld()
    {
        std::erase_if(FReads, [](const auto &read) { return read->Age.elapsed() > FolderReadAheadKeptMs; });
    }

    QMutex FLock;
    std::vector<std::shared_ptr<TFolderReadAhead>> FReads;
};

QString FolderReadAheadKey(const QString &path)
{
    return ZMPosix::CleanPath(path);
}

// A listing made from a read ahead: the records a listing of the folder
// makes, handed over as it hands them.
TZMJobResult ListReadAhead(const TFolderReadAhead &read, const TFSItemParentPtr &parent, const TLocationBatchSink &sink,
                           TZMJob &job)
{
    QList<PFSItem> batch;
    batch.reserve(qsizetype(std::min<size_t>(read.Entries.size(), 4096)));
    for (const TFolderReadAhead::TEntry &entry : read.Entries) {
        if (batch.size() % 64 == 0 && !job.CheckPoint())
            break;
        PFSItem item = MakeFileSystemItem(parent, entry.Data);
        item->TypeName = entry.TypeName;
        item->GotTypeName = true;
        batch.append(item);
        if (batch.size() >= 4096) {
            sink(std::move(batch));
            batch.clear();
        }
    }
    if (!batch.isEmpty())
        sink(std::move(batch));
    return TZMJobResult::Done();
}

} // namespace

struct TIShellFolderList::TDirSizeRun
{
    struct TOne
    {
        std::shared_ptr<std::atomic<bool>> Cancel = std::make_shared<std::atomic<bool>>(false);
        PFSItem Item = nullptr;
        ItemIdList ID;
        quint64 Generation = 0;
        int IndexHint = -1;
    };
    std::vector<std::unique_ptr<TOne>> Runs;

    void CancelAll()
    {
        for (auto &r : Runs)
            r->Cancel->store(true);
    }
};

// The Trash's columns, as the desktop's Trash shows them: the name, the
// folder each item was deleted from and when (its .trashinfo Path and
// DeletionDate), its size and its type. Name, size and type are the default
// columns' own.
class TIShellFolderList::TTrashColumns : public TShellColumnSource
{
public:
    enum TColumn { tcName, tcOrigin, tcDeleted, tcSize, tcType, tcCount };
    // The default column that a Trash column shows; -1 for the Trash's own.
    static int AsDefault(int column)
    {
        switch (column) {
        case tcName: return dcName;
        case tcSize: return dcSize;
        case tcType: return dcType;
        default: return -1;
        }
    }
    bool GetColumnInfo(int column, TShellColumnInfo &info) override
    {
        static const char *const captions[tcCount] = {"ZMListColName", "ZMListColOriginalLocation",
                                                      "ZMListColDeletionDate", "ZMListColSize", "ZMListColType"};
        static const int averageChars[tcCount] = {40, 50, 25, 15, 25};
        if (column < 0 || column >= tcCount)
            return false;
        info.Caption = ZMText(captions[column]);
        info.Format = column == tcSize ? 1 : 0;
        info.AverageChars = averageChars[column];
        return true;
    }
    // The deletion date's text, then its file time as the sort key.
    bool GetColumnText(const ItemIdList &child, int column, QString &text) override
    {
        if (child.Kind(0) != TItemKind::TrashEntry)
            return false;
        TTrashItem trashed;
        if (!ReadTrashInfo(child.TrashDir(0), child.EntryName(0), trashed))
            return false;
        switch (column) {
        case tcOrigin: text = ParentFolderOf(trashed.OriginalPath); return true;
        case tcDeleted: text = QLocale().toString(trashed.DeletionDate, QLocale::ShortFormat); return true;
        case tcCount: text = QString::number(DateTimeToFileTime(trashed.DeletionDate.toUTC())); return true;
        default: return false;
        }
    }
};

TIShellFolderList::TIShellFolderList()
    : TLocationRows(this), TLocationExtras(this), Beep([] { QApplication::beep(); }), FNotifier(std::make_unique<QObject>()),
      FDirSizeRun(std::make_unique<TDirSizeRun>())
{
}

// The model showing this location has stopped its listing by now (it owns it).
TIShellFolderList::~TIShellFolderList()
{
    FDirSizeRun->CancelAll(); // their results go to the notifier, which goes with us
    if (FCallbackDestinator)
        SharedThreadManager()->FlushAllMessageCache(FCallbackDestinator, nullptr);
}

void TIShellFolderList::Attach(TLVViewSync * /*views*/, QObject *callbackDestinator)
{
    FCallbackDestinator = callbackDestinator;
}

void TIShellFolderList::Detach() { AbortCalcDirSize(); }

TItemCount TIShellFolderList::CountsAs(PFSItem item)
{
    return item->IsFileSystem ? TLocationRows::CountsAs(item) : TItemCount::Virtual;
}

bool TIShellFolderList::IsVirtualFolder() const { return !FIShellFolder || FIShellFolder->FileSystemPath().isEmpty(); }

QList<PFSItem> TIShellFolderList::ActionItems() const { return Host() ? Host()->ActionItems() : QList<PFSItem>(); }

PFSItem TIShellFolderList::FocusedItem() const { return Host() ? Host()->FocusedItem() : nullptr; }

void TIShellFolderList::ShowError(const QString &text) const
{
    if (Host())
        Host()->ShowError(text);
    else if (OnErrorMessage)
        OnErrorMessage(text);
}

void TIShellFolderList::ListAgain()
{
    if (Host())
        Host()->ListAgain();
    else if (OnListAgain)
        OnListAgain();
}

void TIShellFolderList::ListAgainFocusing(const ItemIdList &focus)
{
    if (Host())
        Host()->ShowFolderID(FFolderID, focus);
    else if (OnListAgain)
        OnListAgain();
}

bool TIShellFolderList::ShowHidden() const { return Host() && Host()->HostState().ShowHidden; }

// ---------------------------------------------------------------- listing

QString TIShellFolderList::ResolvePathText(const QString &text) const
{
    if (text.isEmpty() || text.startsWith(QStringLiteral("::")))
        return text;
    if (text == u'~' || text.startsWith(QStringLiteral("~/")))
        return QDir::cleanPath(QDir::homePath() + text.mid(1));
    if (text.startsWith(u'/'))
        return QDir::cleanPath(text);
    // Relative texts resolve against the folder shown, never the process's folder.
    const QString base = FIShellFolder ? FIShellFolder->FileSystemPath() : QString();
    return base.isEmpty() ? QString() : QDir::cleanPath(base + text);
}

ItemIdList TIShellFolderList::ListOfPathText(const QString &text)
{
    if (text.startsWith(QStringLiteral("::")))
        return PathToPIDL(text);
    return text.isEmpty() ? ItemIdList() : AbsoluteListOfPath(text, true);
}

bool TIShellFolderList::MoveTo(const ItemIdList &list)
{
    const ShellFolderPtr folder = list.IsDesktop() ? DesktopShellFolder() : BindToAbsolute(list);
    if (!folder)
        return false;
    AbortCalcDirSize(); // their folders are no longer shown
    FLastItemParent.reset(); // the previous folder's record lives on only in its items
    FFolderID = list;
    FIShellFolder = folder;
    FIParentFolder = list.IsDesktop() ? DesktopShellFolder() : BindToAbsolute(list.Parent());
    if (!FIParentFolder)
        FIParentFolder = DesktopShellFolder();
    if (list.IsDesktop()) {
        FFolderText = VirtualParsingName(ShellGuids::Desktop);
    } else {
        FFolderText = folder->FileSystemPath();
        if (FFolderText.isEmpty())
            FFolderText = FIParentFolder->GetDisplayNameOf(list.Last(), SHGDN_FORPARSING);
    }
    return true;
}

bool TIShellFolderList::OpenFolder(const QString &path)
{
    QString text = path;
    if (const qsizetype nul = text.indexOf(QChar(0)); nul >= 0)
        text.truncate(nul);
    const QString resolved = ResolvePathText(text);
    ItemIdList focus;
    if (const ItemIdList list = ListOfPathText(resolved); !list.IsNone() && OpenFolderIDQuietly(list, focus)) {
        FOpenedFor = focus;
        return true;
    }
    // Not there: the nearest folder above it that is, else the Desktop.
    FFallbacks.clear();
    FFallbackFocus = ItemIdList();
    FShownBefore = FFolderID;
    for (QString up = resolved; up.startsWith(u'/');) {
        const QString parent = QFileInfo(up).path();
        if (parent == up)
            break;
        up = parent;
        if (const ItemIdList list = ListOfPathText(up); !list.IsNone())
            FFallbacks << list;
    }
    FFallbacks << (PIDLDesktop.IsNone() ? ItemIdList::Desktop() : PIDLDesktop);
    return false;
}

bool TIShellFolderList::OpenFolderID(const ItemIdList &list, ItemIdList &focus)
{
    if (OpenFolderIDQuietly(list, focus))
        return true;
    if (Beep)
        Beep();
    return false;
}

void TIShellFolderList::LeaveRoot()
{
    if (Beep)
        Beep();
}

// A text that names no folder climbs to one that exists (OpenFolder): no bell there.
bool TIShellFolderList::OpenFolderIDQuietly(const ItemIdList &list, ItemIdList &focus)
{
    ItemIdList work = list.IsNone() ? ComputerList() : list;
    ItemIdList file;
    // A file: its folder is shown with the file focused.
    if (PIDLIsFileItem(work)) {
        file = work;
        work = work.Parent();
    }
    const ItemIdList before = FFolderID;
    if (!MoveTo(work))
        return false;
    if (!file.IsNone())
        focus = file;
    // When it cannot be read: its nearest readable parent, else the folder
    // shown before, else Computer, with the folder asked for focused.
    FFallbacks.clear();
    for (ItemIdList up = work; up.Count() > 0;) {
        up = up.Parent();
        FFallbacks << up;
    }
    if (!before.IsNone() && before != work)
        FFallbacks << before;
    FFallbacks << ComputerList();
    FFallbackFocus = work;
    FShownBefore = before;
    FOpenedFor = ItemIdList();
    return true;
}

bool TIShellFolderList::OpenFallbackFolder(ItemIdList &focus)
{
    FOpenedFor = ItemIdList();
    while (!FFallbacks.isEmpty()) {
        if (MoveTo(FFallbacks.takeFirst())) {
            focus = FFallbackFocus;
            return true;
        }
    }
    if (!FShownBefore.IsNone())
        MoveTo(FShownBefore);
    return false;
}

TLocationFolderView TIShellFolderList::FolderView()
{
    TLocationFolderView view;
    if (FFolderID.IsDesktop()) {
        view.DisplayName = view.Address = ZMText("ZMShellDesktop");
        ContainsAtLeast1Virtual = false;
    } else {
        const ItemIdList child = FFolderID.Last();
        view.DisplayName = FIParentFolder->GetDisplayNameOf(child, SHGDN_NORMAL);
        view.Address = FIParentFolder->GetDisplayNameOf(child, SHGDN_FORADDRESSBAR);
        if (view.Address.isEmpty())
            view.Address = FFolderText;
        view.UpItem = MakeUpDirItem(FFolderID.Parent());
    }
    const QString fsPath = FIShellFolder->FileSystemPath();
    view.Online = !fsPath.isEmpty() && (IsUnderSyncRoot(fsPath) || IsSyncRootFolder(fsPath));
    view.Virtual = fsPath.isEmpty();
    view.Focus = std::exchange(FOpenedFor, ItemIdList());
    SetupColumns(view.Online);
    return view;
}

TZMJob::TWork TIShellFolderList::FolderReadingWork(const ShellFolderPtr &folder, const ItemIdList &list,
                                                   TLocationBatchSink sink)
{
    const QString path = folder->FileSystemPath();
    const auto mount = MountOfPath(CurrentMounts(), path);
    const bool readOnly = mount && mount->ReadOnly;
    const TTypeNameCache types; // the texts it needs, read here
    const TFSItemParentPtr parent = MakeItemParent(folder, list);
    // A big folder's statx are made in parts side by side; each part makes
    // its own records and hands them over in batches of its own.
    const int parts = std::clamp(QThread::idealThreadCount() / 2, 1, 4);
    return [parent, path, readOnly, sink, types, parts](TZMJob &job) {
        if (const auto ahead = TFolderReadsAhead::Instance().Take(FolderReadAheadKey(path), readOnly))
            return ListReadAhead(*ahead, parent, sink, job);
        struct TPart
        {
            TTypeNameCache Types;
            QList<PFSItem> Batch;
            QElapsedTimer SinceFlush;
        };
        std::vector<std::unique_ptr<TPart>> state;
        for (int k = 0; k < parts; ++k) {
            state.push_back(std::make_unique<TPart>(TPart{types, {}, {}}));
            state.back()->SinceFlush.start();
        }
        const auto flush = [&](TPart &part) {
            if (!part.Batch.isEmpty())
                sink(std::move(part.Batch));
            part.Batch.clear();
            part.SinceFlush.restart();
        };
        const bool ok = ReadFolderEntriesInParts(path, readOnly, parts,
                                                 [&](int k, const QByteArray &, const FindData &data) {
            TPart &part = *state[size_t(k)];
            // Pause, cancel and the clock are looked at every 64 entries, not each one.
            if (part.Batch.size() % 64 == 0 && !job.CheckPoint())
                return false;
            part.Batch.append(MakeFileSystemItem(parent, data, &part.Types));
            if (part.Batch.size() >= 4096 || (part.Batch.size() % 64 == 0 && part.SinceFlush.elapsed() >= 40))
                flush(part);
            return true;
        });
        for (auto &part : state)
            flush(*part);
        return ok ? TZMJobResult::Done() : TZMJobResult::Error(path);
    };
}

TFSItemParentPtr TIShellFolderList::MakeListedParent(const ShellFolderPtr &folder, const ItemIdList &list)
{
    return MakeItemParent(folder, list);
}

PFSItem TIShellFolderList::MakeListedFileItem(const TFSItemParentPtr &parent, FindData data)
{
    return MakeFileSystemItem(parent, std::move(data));
}

void TIShellFolderList::ItemAdopted(PFSItem item)
{
    if (item->FileData.dwFileAttributes == 0)
        ContainsAtLeast1Virtual = true;
}

// ---------------------------------------------------------------- the location contract

TZMJob::TWork TIShellFolderList::ListingWork(TLocationBatchSink sink)
{
    const ShellFolderPtr folder = FIShellFolder;
    const ItemIdList list = FFolderID;
    ContainsAtLeast1Virtual = false;
    if (ReadsByDifferenceNow())
        return FolderReadingWork(folder, list, std::move(sink));
    // A virtual folder (or a file-system folder asked through the shell) is
    // enumerated through its shell folder, here and now.
    QList<PFSItem> batch;
    std::vector<TShellChild> children;
    quint32 flags = SHCONTF_FOLDERS | SHCONTF_NONFOLDERS;
    if (ShowHidden())
        flags |= SHCONTF_INCLUDEHIDDEN;
    const bool ok = folder && folder->EnumObjects(flags, children);
    if (ok) {
        batch.reserve(qsizetype(children.size()));
        for (const TShellChild &c : children)
            batch << AddShellItem(folder, c.Id, c.Data, true);
    }
    return [batch, sink, ok, name = FFolderText](TZMJob &) mutable {
        if (!ok)
            return TZMJobResult::Error(name);
        sink(std::move(batch));
        return TZMJobResult::Done();
    };
}

TLocationCapabilities TIShellFolderList::Capabilities() const
{
    TLocationCapabilities caps;
    caps.Rename = caps.Delete = caps.AcceptDrops = caps.RunItems = true;
    caps.CreateFolder = !IsVirtualFolder();
    caps.LocalPaths = caps.MoveToTrash = caps.NewFromTemplates = caps.KeepFolderIDs = caps.CopyOut = caps.Clipboard = true;
    // Its folders have item IDs and a parent above each, up to the Desktop.
    caps.LeftAtItsRoot = FFolderID.IsNone();
    caps.OwnColumns = ShowsOwnColumns();
    caps.ShowsDrives = FFolderID == ComputerList();
    caps.ReadsByDifference = ReadsByDifferenceNow();
    return caps;
}

TLocationAnswer TIShellFolderList::MakeJob(const TLocationRequest &request)
{
    QList<ItemIdList> items = request.Items;
    if (items.isEmpty() && request.SourceIsParentFolder) {
        items << FFolderID;
    } else if (items.isEmpty()) {
        for (PFSItem item : ActionItems())
            items << item->FullID();
        if (items.isEmpty()) {
            ShowError(ZMText("ZMErrNoItemSelected"));
            return TLocationAnswer::Refused(QString());
        }
    }
    // The shell folder shows its own reasons when it refuses.
    const bool started =
        StartOperationOn(request.Target, request.Callbacks, items, request.Kind, request.BackGround, request.Silent);
    return started ? TLocationAnswer::Done() : TLocationAnswer::Refused(QString());
}

PFSItem TIShellFolderList::AddShellItem(const ShellFolderPtr &parent, const ItemIdList &child, const FindData &data,
                                        bool nameFromShell)
{
    if (!FLastItemParent || FLastItemParent->Folder != parent)
        FLastItemParent = MakeItemParent(parent, parent->AbsoluteList());
    if (!nameFromShell && !data.cFileName.isEmpty())
        return MakeFileSystemItem(FLastItemParent, data);
    auto *item = new TFSItem;
    item->IDForm = TFSItemIDForm::Relative;
    item->Parent = FLastItemParent;
    item->ExtraToWrite().OwnID = child;
    item->FileData = data;
    item->DisplayName = parent->GetDisplayNameOf(child, SHGDN_INFOLDER);
    if (item->DisplayName.isEmpty())
        item->DisplayName = data.cFileName;
    item->SetFullPath(parent->GetDisplayNameOf(child, SHGDN_FORPARSING));
    if (item->DisplayName.isEmpty())
        item->DisplayName = item->FullPath();
    const quint32 attrs = parent->GetAttributesOf(child, SFGAO_FILESYSTEM | SFGAO_FOLDER | SFGAO_SHARE | SFGAO_LINK);
    item->IsFileSystem = attrs & SFGAO_FILESYSTEM;
    item->IsFolder = item->IsFileSystem && data.dwFileAttributes != 0
                         ? bool(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                         : bool(attrs & SFGAO_FOLDER);
    item->IsShared = attrs & SFGAO_SHARE;
    item->IsLink = attrs & SFGAO_LINK;
    return item;
}

PFSItem TIShellFolderList::MakeUpDirItem(const ItemIdList &parentList)
{
    auto *item = new TFSItem;
    item->IsUpDir = true;
    item->SetFullID(parentList);
    ShellFolderPtr grandParent;
    ItemIdList last;
    if (!BindToParentFolder(parentList, grandParent, last))
        grandParent = DesktopShellFolder();
    item->Parent = std::make_shared<const TFSItemParent>(TFSItemParent{grandParent, parentList.Parent(), QString()});
    item->DisplayName = QStringLiteral("..");
    item->TypeName = parentList.IsDesktop() ? ZMText("ZMShellDesktop") : GetPIDLDisplayName(parentList);
    item->IsFolder = true;
    item->IsFileSystem = !PathOfAbsoluteList(parentList).isEmpty();
    item->ThumbExtractionStatus = tesExtractedIfAny;
    item->ThumbIsForViewOnly = true;
    item->LVSize = LVSizeNone;
    item->ExtraToWrite().sInfoTip = ZMText("ZMListParentFolder");
    item->OverlayIndex = -1;
    return item;
}

void TIShellFolderList::SetupColumns(bool online)
{
    if (!ColumnHeaders)
        return;
    const bool wasDefault = ColumnHeaders->IsDefaultColumns;
    ColumnHeaders->SetIsOnlineStorageFolder(online);
    if (FFolderID == PIDLRecycleBin) {
        // The Trash says where its items come from and when they went.
        if (!FTrashColumns)
            FTrashColumns = std::make_unique<TTrashColumns>();
        ColumnHeaders->GetColumnsTitles(FTrashColumns.get(), FFolderID);
        ColumnHeaders->ApplyColumnTitles(true);
    } else {
        // Other folders of ours announce no columns of their own: the default set.
        ColumnHeaders->InsertDefaultColumnHeaders();
    }
    if (wasDefault != ColumnHeaders->IsDefaultColumns && OnColumnsChanged)
        OnColumnsChanged();
}

bool TIShellFolderList::ReadsByDifferenceNow() const
{
    const bool throughShell = Host() && Host()->HostState().ListsThroughShell;
    return FIShellFolder && !FIShellFolder->FileSystemPath().isEmpty() && !throughShell;
}

// ---------------------------------------------------------------- columns and texts

bool TIShellFolderList::ShowsTrashColumns() const
{
    return FTrashColumns && ColumnHeaders && !ColumnHeaders->IsDefaultColumns && FFolderID == PIDLRecycleBin;
}

// The Trash's own texts of an item, read from its information file once.
void TIShellFolderList::EnsureTrashDetails(TFSItem &item)
{
    if (item.Extra().VirtColDetails.size() > TTrashColumns::tcCount)
        return;
    QStringList &details = item.ExtraToWrite().VirtColDetails;
    details = QStringList(TTrashColumns::tcCount + 1, QString());
    for (int column : {int(TTrashColumns::tcOrigin), int(TTrashColumns::tcDeleted), int(TTrashColumns::tcCount)})
        FTrashColumns->GetColumnText(item.ID(), column, details[column]);
}

// In the Trash: the text of one of its own columns (true), or the default
// column that a column of the Trash shows, in place of the column.
bool TIShellFolderList::TrashOwnText(PFSItem item, int &column, QString &text)
{
    if (!ShowsTrashColumns())
        return false;
    if (TTrashColumns::AsDefault(column) >= 0) {
        column = TTrashColumns::AsDefault(column);
        return false;
    }
    EnsureTrashDetails(*item);
    text = item->Extra().VirtColDetails.value(column);
    return true;
}

// The Trash's columns sort as the default ones do: by the engine's keys.
bool TIShellFolderList::ShowsOwnColumns() const
{
    return ColumnHeaders && !ColumnHeaders->IsDefaultColumns && !ShowsTrashColumns();
}

TLocationColumnKind TIShellFolderList::ColumnKind(int column)
{
    if (ShowsTrashColumns()) {
        if (column == TTrashColumns::tcDeleted)
            return TLocationColumnKind::Date;
        return column == TTrashColumns::tcSize ? TLocationColumnKind::Size : TLocationColumnKind::Text;
    }
    if (ShowsOwnColumns())
        return TLocationColumnKind::Text;
    if (column == dcModified || column == dcLastAccess || column == dcCreated)
        return TLocationColumnKind::Date;
    if (column == dcOnlineStatus || column == dcSize)
        return TLocationColumnKind::Size;
    return TLocationColumnKind::Text;
}

int TIShellFolderList::CompareIDs(int, const ItemIdList &a, const ItemIdList &b)
{
    if (!FIShellFolder)
        return 0;
    const int r = FIShellFolder->CompareIDs(a, b);
    return r < 0 ? -1 : r > 0 ? 1 : 0;
}

QString TIShellFolderList::SortText(PFSItem item, int column)
{
    if (QString own; TrashOwnText(item, column, own))
        return own;
    if (ShowsOwnColumns())
        return column >= 1 && column < item->Extra().VirtColDetails.size() ? item->Extra().VirtColDetails[column]
                                                                            : item->DisplayName;
    switch (column) {
    case dcName:
        return item->FileData.cFileName.isEmpty() ? item->DisplayName : item->FileData.cFileName;
    case dcType:
        EnsureTypeName(*item);
        return item->TypeName;
    case dcAttributes:
        return FindDataAttributesText(item->FileData);
    default:
        return {};
    }
}

// Entries read by the listing worker have theirs; others (virtual objects,
// entries added one by one) ask the shell once.
void TIShellFolderList::EnsureTypeName(TFSItem &item)
{
    if (item.GotTypeName || item.IsUpDir)
        return;
    if (item.IsLink && item.Parent && !item.Parent->Path.isEmpty())
        item.TypeName = TTypeNameCache().LinkTypeName(item.Parent->Path + item.FileData.cFileName);
    else
        // A folder's text comes with a space before it; the column shows
        // it as the listing worker's, without.
        item.TypeName = GetShellItemTypeName(item.FullID(), item.FileData, true).trimmed();
    item.GotTypeName = true;
}

quint64 TIShellFolderList::SortDate(PFSItem item, int column)
{
    if (ShowsTrashColumns()) {
        if (column != TTrashColumns::tcDeleted)
            return 0;
        EnsureTrashDetails(*item);
        return item->Extra().VirtColDetails.value(TTrashColumns::tcCount).toULongLong();
    }
    switch (column) {
    case dcModified:
        return item->FileData.ftLastWriteTime;
    case dcLastAccess:
        return item->FileData.ftLastAccessTime;
    case dcCreated:
        return item->FileData.ftCreationTime;
    default:
        return 0;
    }
}

qint64 TIShellFolderList::SortSize(PFSItem item, int column)
{
    if (column == dcOnlineStatus)
        return item->OnlineStorageStatus;
    if (item->LVSize == LVSizeNotComputed)
        return GetFindDataSize(item->FileData, false);
    return item->LVSize;
}

void TIShellFolderList::PrepareItem(TFSItem &item)
{
    if (!item.Empty)
        return;
    item.Bolded = false;
    if (item.IsUpDir) {
        item.ImageIndex = UpDirIconIndex();
        item.ThumbExtractionStatus = tesExtractedIfAny;
        item.Empty = false;
        return;
    }
    if (item.IsFileSystem) {
        item.OverlayIndex = item.IsLink ? 1 : (item.IsShared && ZMSettings::ForceSharedOverlay ? 0 : -1);
    } else {
        item.OverlayIndex = GetShellOverlayIndex(item.FullID(), false);
    }
    item.IsGhosted = item.FileData.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN;
    item.IsNTFSCompressed = item.FileData.dwFileAttributes & FILE_ATTRIBUTE_COMPRESSED;
    if (item.LVSize < 0)
        item.LVSize = GetFindDataSize(item.FileData, false);
    EnsureTypeName(item);
    item.Empty = false;
}

QString TIShellFolderList::ItemText(PFSItem item, int column, int formatSizeSetting)
{
    if (QString own; TrashOwnText(item, column, own))
        return own;
    if (ShowsOwnColumns())
        return column >= 0 && column < item->Extra().VirtColDetails.size() ? item->Extra().VirtColDetails[column]
                                                                            : QString();
    switch (column) {
    case dcName:
        return item->DisplayName;
    case dcSize:
        if (item->LVSize == LVSizeFolder)
            return ZMText("ZMListDirType");
        if (item->LVSize < 0)
            return {};
        return FormatFileSize(formatSizeSetting, item->LVSize);
    case dcType:
        return item->IsUpDir ? ZMText("ZMListUpDirType") : item->TypeName;
    case dcModified:
        return ListDateText(item->FileData.ftLastWriteTime);
    case dcLastAccess:
        return ListDateText(item->FileData.ftLastAccessTime);
    case dcCreated:
        return ListDateText(item->FileData.ftCreationTime);
    case dcAttributes: // a few letters, made when the row is painted
        return FindDataAttributesText(item->FileData);
    default:
        return {};
    }
}

QString TIShellFolderList::ItemHint(PFSItem item)
{
    if (item->IsUpDir)
        return ZMText("ZMListParentFolder") + QStringLiteral(" (") + item->TypeName + u')';
    if (!item->Extra().sInfoTip.isEmpty()) {
        if (item->sInfoTipOnlyForToolTip) {
            item->ExtraToWrite().sInfoTip.clear();
            item->sInfoTipOnlyForToolTip = false;
        }
        return item->Extra().sInfoTip;
    }
    PrepareItem(*item);
    const QString first = item->FileData.cFileName.isEmpty() ? item->DisplayName : item->FileData.cFileName;
    QString hint = GetShellItemInfoTip(item->ShellFolder(), item->ID(), first);
    if (hint.isEmpty() && item->IsFileSystem && !item->IsFolder)
        hint = first + QStringLiteral("\r\n") + item->TypeName + QStringLiteral("\r\n") + FormatFileSize(5, item->LVSize);
    // A file the file system keeps compressed: what it takes on the disk,
    // whenever the disk tells it.
    if (item->IsFileSystem && !item->IsFolder && (item->FileData.dwFileAttributes & FILE_ATTRIBUTE_COMPRESSED)) {
        if (const auto onDisk = GetCompressedSize(item->FullPath()))
            hint += QStringLiteral("\r\n") + ZMTextWithName("ZMListCompressedHint", FormatFileSize(5, *onDisk));
    }
    item->ExtraToWrite().sInfoTip = hint;
    return hint;
}

// ---------------------------------------------------------------- icons and thumbnails

// Opening and renaming: clsShellFolderActions.cpp.

// ---------------------------------------------------------------- folder sizes

bool TIShellFolderList::FolderSize(PFSItem item)
{
    TLocationHost *host = Host();
    if (!host || item->IsUpDir || !item->IsFolder || !item->IsFileSystem || item->IsLink)
        return false;
    auto run = std::make_unique<TDirSizeRun::TOne>();
    run->Item = item;
    run->ID = item->FullID();
    run->Generation = host->HostState().Generation;
    run->IndexHint = item->IndexInList;
    TDirSizeRun::TOne *one = run.get();
    const QString root = IncludeTrailingSlash(item->FullPath());
    auto cancel = one->Cancel;
    RunInBackground(
        FNotifier.get(), [root, cancel] { return QVariant(FolderSizeBelow(root, *cancel)); },
        [this, one, host](const QVariant &result) {
            const bool aborted = one->Cancel->load();
            const QList<PFSItem> &items = host->ShownItems();
            PFSItem target = nullptr;
            if (!aborted && one->Generation == host->HostState().Generation) {
                if (one->IndexHint >= 0 && one->IndexHint < items.size() && items[one->IndexHint] == one->Item)
                    target = one->Item;
                else if (items.contains(one->Item))
                    target = one->Item;
            }
            if (target && target->FullID() == one->ID) {
                target->LVSize = result.toLongLong();
                host->RowChanged(target); // its size sorts anew
            }
            auto &runs = FDirSizeRun->Runs;
            auto it = std::find_if(runs.begin(), runs.end(), [one](const auto &r) { return r.get() == one; });
            if (it != runs.end())
                runs.erase(it);
        });
    FDirSizeRun->Runs.push_back(std::move(run));
    return true;
}

void TIShellFolderList::AbortCalcDirSize()
{
    if (FDirSizeRun)
        FDirSizeRun->CancelAll();
}

bool TIShellFolderList::IsCalcDirSizeRunning() const { return FDirSizeRun && !FDirSizeRun->Runs.empty(); }

// ---------------------------------------------------------------- path queries

static bool FirstExistingVariant(QString &text, bool mayRewrite, const std::function<QString(const QString &)> &make)
{
    for (const QString &v : TypedPathForms(text)) {
        if (!v.isEmpty() && ZMPosix::IsFolder(make(v))) {
            if (mayRewrite)
                text = v;
            return true;
        }
    }
    return false;
}

bool TIShellFolderList::IsRelativePath(QString &path, bool mayRewrite)
{
    const QString base = FIShellFolder ? FIShellFolder->FileSystemPath() : QString();
    if (base.isEmpty() || path.startsWith(u'/'))
        return false;
    return FirstExistingVariant(path, mayRewrite, [&base](const QString &v) { return base + v + u'/'; });
}

bool TIShellFolderList::IsAbsolutePath(QString &path, bool mayRewrite)
{
    return FirstExistingVariant(path, mayRewrite, [](const QString &v) {
        return v.startsWith(u'/') ? v + u'/' : QString();
    });
}

bool TIShellFolderList::IsStillAvailable() { return PIDLIsReachable(FFolderID); }

bool TIShellFolderList::FolderHasSubFolder(const QString &path)
{
    if (!ZMPosix::IsFolder(path))
        return false;
    bool found = false;
    ReadFolderEntries(path.endsWith(u'/') ? path : path + u'/', false, [&](const QByteArray &, const FindData &d) {
        found = d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
        return !found;
    });
    return found;
}

bool TIShellFolderList::EnumerateIDs(const ItemIdList &root, bool onlyFolder, bool showHidden,
                                     QList<ItemIdList> &lists)
{
    lists.clear();
    if (!PIDLIsFolderItem(root))
        return false;
    const ShellFolderPtr folder = root.IsDesktop() ? DesktopShellFolder() : BindToAbsolute(root);
    if (!folder)
        return false;
    std::vector<TShellChild> children;
    quint32 flags = SHCONTF_FOLDERS | (onlyFolder ? 0 : SHCONTF_NONFOLDERS);
    if (showHidden)
        flags |= SHCONTF_INCLUDEHIDDEN;
    if (!folder->EnumObjects(flags, children))
        return false;
    for (const TShellChild &c : children) {
        if (onlyFolder && !(c.Data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            continue;
        lists << root.Appended(c.Id);
    }
    return true;
}

bool TIShellFolderList::EnumeratePaths(const QString &rootPath, bool onlyFolder, bool sorted, bool showHidden,
                                       QStringList &paths)
{
    paths.clear();
    if (!ZMPosix::IsFolder(rootPath))
        return false;
    const QString base = rootPath.endsWith(u'/') ? rootPath : rootPath + u'/';
    ReadFolderEntries(base, false, [&](const QByteArray &raw, const FindData &d) {
        if (onlyFolder && !(d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            return true;
        if (!showHidden && (d.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN))
            return true;
        paths << base + ZMPathFromBytes(raw);
        return true;
    });
    if (sorted)
        paths.sort(Qt::CaseInsensitive);
    return true;
}

void TIShellFolderList::LanguageChanged()
{
    if (ColumnHeaders)
        ColumnHeaders->SetDefaultColumnsTitles();
    if (!Host())
        return;
    for (PFSItem item : std::as_const(Host()->ShownItems())) {
        if (item->IsUpDir)
            item->ExtraToWrite().sInfoTip = ZMText("ZMListParentFolder");
        else if (!item->Extra().sInfoTip.isEmpty())
            item->ExtraToWrite().sInfoTip.clear();
        // "Folder" and the link and broken-link texts are the language's:
        // asked again when next shown.
        if (item->IsFolder || item->IsLink)
            item->GotTypeName = false;
        item->Empty = true;
    }
    SetupColumns(Host()->HostState().Online);
}

// ---------------------------------------------------------------- folders read ahead

void ZMReadFolderAhead(const QString &path)
{
    const QString key = FolderReadAheadKey(path);
    FindData folder;
    // A link to a folder is left alone: the times looked at later would be the link's.
    if (key.isEmpty() || !GetFindData(key, folder) || !(folder.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        || (folder.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) || TFolderReadsAhead::Instance().Find(key))
        return;
    const quint64 now = DateTimeToFileTime(QDateTime::currentDateTimeUtc());
    if (now < folder.ftLastWriteTime + quint64(FolderReadAheadQuietMs) * 10000)
        return;
    auto read = std::make_shared<TFolderReadAhead>();
    read->Path = key;
    read->FolderWritten = folder.ftLastWriteTime;
    read->FolderLinks = folder.nNumberOfLinks;
    read->Age.start();
    TFolderReadsAhead::Instance().Add(read);
    QThreadPool::globalInstance()->start([read, types = TTypeNameCache()]() mutable { read->Read(types); });
}

bool ZMFolderReadAheadEnded(const QString &path)
{
    const auto read = TFolderReadsAhead::Instance().Find(FolderReadAheadKey(path));
    if (!read)
        return false;
    QMutexLocker locked(&read->Lock);
    return read->Done;
}
