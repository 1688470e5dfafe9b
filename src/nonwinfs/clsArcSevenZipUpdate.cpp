// The changing half of the built-in archive handler: new archives from the
// creation options, and adding, renaming, deleting and new folders in an
// open archive. Every change writes a complete new archive through the
// library; the archive file is replaced only once that archive is whole.
#include "nonwinfs/clsArcSevenZipNonWinFS.h"

#include "Utils/libFileUtils.h"
#include "lang/uLang.h"
#include "nonwinfs/trdNonFS.h"
#include "platform/uFileSystem.h"
#include "platform/uPosixFiles.h"
#include "platform/uZMRemoval.h"

#include <QSet>

#include <algorithm>

namespace {

// Catalogue texts may mark the place of the name as %s or as %1, so both forms are filled in.
QString TextWithName(const char *key, const QString &arg)
{
    return ZMText(key).replace(QLatin1String("%s"), arg).replace(QLatin1String("%1"), arg);
}

// The part after the last slash. A path that ends in a slash gives an empty name ("docs/" gives
// ""), so callers strip the end delimiter first where they need a name.
QString NameOf(const QString &path) { return path.section(u'/', -1); }
// Keeps the closing slash, so a name can be appended directly: "docs/a.txt" gives "docs/", and a
// bare "a.txt" gives an empty string.
QString ParentOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? QString() : path.left(slash + 1);
}

// The progress of a write reaches the job. A source that vanished since it
// was listed is put to the user as an error: OK passes over it (the job ends
// naming it), Cancel ends the write and leaves every archive as it was.
void BindWriter(T7zOutArchive &writer, TTrdNonFS *thread, const T7zBatchList &batch)
{
    TZMJob &job = thread->Job();
    job.SetTotals(qint64(T7zOutArchive::VolumeOf(batch)), qint64(batch.size()));
    // The highest byte value reported so far. It is shared because the callback outlives this
    // function. The reported value is a running total while the job takes increments, so values of
    // 100, 80 and 150 add 100, nothing and 50.
    auto done = std::make_shared<quint64>(0);
    writer.Callbacks.Progress = [thread, done](quint64 value, quint64) {
        if (value > *done)
            thread->Job().AddProcessed(qint64(value - *done), 0);
        *done = std::max(*done, value);
        return thread->Job().CheckPoint();
    };
    // Counts the entry with no bytes, because the bytes of the same entry reach the job through
    // Progress. Counting them here as well would double them.
    writer.Callbacks.SourceOpened = [thread](const T7zBatchItem &item) {
        thread->Job().SetCurrent(item.FileName, item.PackedPath);
        thread->Job().SetCurrentSize(qint64(item.Size));
        thread->Job().AddProcessed(0, 1);
    };
    writer.Callbacks.SourceFailed = [thread](const T7zBatchItem &item, int) {
        const QString text = ZMText("ZMErrFileNotFound") + QStringLiteral("\r\n") + item.FileName;
        // Cancel marks the job before false goes back to the writer, so WriteUpdate finds the job
        // cancelled when the write returns. Any other answer passes over the source.
        if (thread->DisplayMessage(msgError, item.FileName, {}, nullptr, text) == dmmrCancel) {
            thread->Job().Cancel();
            return false;
        }
        thread->NoteSkipped(text);
        return true;
    };
}

// The tars of a tar stage live in a private folder that goes with this
// object, whatever way the stage ends.
struct TTarFolder
{
    // Empty until the tar stage has created its folder; while it is empty the destructor removes
    // nothing.
    QString Folder;
    ~TTarFolder()
    {
        if (!Folder.isEmpty())
            RemoveTreeNoFollow(Folder);
    }
};

} // namespace

// ------------------------------------------------------------------ UI side

bool TArcSevenZipNonWinFS::PutFiles(const QStringList &srcFullPaths, const QString &, const QString &dstFullPath,
                                    const QString &, const TActionToEnd &actionToEnd, bool)
{
    // The container path, the mask and the background flag are not used here; what the thread side
    // needs travels in the fields of the job. When no job is given, the result is false and
    // actionToEnd is not passed on.
    TTrdNonFS *thread = NewJob(okAddToArchive, "ZMOpsTrdArchive");
    if (!thread)
        return false;
    thread->aSrcFullPath = srcFullPaths;
    thread->adstFullPath = ResolveDotSegments(dstFullPath);
    thread->aNonFSRootDir = FPath;
    return StartJob(thread, actionToEnd);
}

// The job receives the item's path as text, not the item itself. ThreadRename looks the entry up
// again by that path, since reopening the archive after a write builds a new index.
bool TArcSevenZipNonWinFS::RenameItem(PArcZMItem item, const QString &newFullPath, const TActionToEnd &actionToEnd,
                                      bool)
{
    if (!item)
        return false;
    TTrdNonFS *thread = NewJob(okRename, "ZMOpsTrdRename");
    if (!thread)
        return false;
    thread->aSrcFullPath = QStringList{item->FullPath()};
    thread->adstFullPath = newFullPath;
    thread->aNonFSRootDir = FPath;
    return StartJob(thread, actionToEnd);
}

// Null items are left out. A list that ends up empty still starts a job, and ThreadDelete refuses
// an empty list with its own message.
bool TArcSevenZipNonWinFS::DeleteItems(const QList<PArcZMItem> &srcArcItems, const QString &,
                                       const TActionToEnd &actionToEnd, bool)
{
    QStringList paths;
    for (PArcZMItem item : srcArcItems)
        if (item)
            paths << item->FullPath();
    TTrdNonFS *thread = NewJob(okKill, "ZMOpsTrdKill");
    if (!thread)
        return false;
    thread->aSrcFullPath = paths;
    thread->aNonFSRootDir = FPath;
    return StartJob(thread, actionToEnd);
}

// The new name goes in as the source path. ThreadAddOrCreateDir does not put the destination
// folder before it in this mode, so newDirName has to be the full path inside the archive.
bool TArcSevenZipNonWinFS::CreateDir(const QString &newDirName, const TActionToEnd &actionToEnd, bool)
{
    TTrdNonFS *thread = NewJob(okCreateFolder, "ZMOpsTrdCreateDir");
    if (!thread)
        return false;
    thread->aSrcFullPath = QStringList{newDirName};
    return StartJob(thread, actionToEnd);
}

// ------------------------------------------------------------------ thread side

void TArcSevenZipNonWinFS::Fail(TTrdNonFS *thread, const QString &text)
{
    // The flag and the text are set before the throw, so both are in place when the exception is
    // caught. Callers rely on this method not returning and have no return of their own after it.
    thread->LastOperOnError = true;
    FLastErrorMsg = text;
    throw EZMNonWinFSError(text);
}

QList<int> TArcSevenZipNonWinFS::IndexesOf(const QString &fullPath) const
{
    QList<int> indexes;
    // The delimiter is part of the prefix so that only real descendants match: with "/" as
    // delimiter, "docs" finds "docs" and "docs/a.txt" but not "docs2/b.txt".
    const QString below = fullPath + FDelimiter;
    for (const auto &[item, index] : FReaderIndex) {
        const QString path = item->FullPath();
        if (path == fullPath || path.startsWith(below))
            indexes << index;
    }
    // std::unique removes only neighbouring duplicates, so the sort has to come first. The result
    // is ascending with each index once.
    std::sort(indexes.begin(), indexes.end());
    indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
    return indexes;
}

// The batch describes the whole new archive: an entry that is not in it is gone afterwards. On
// success the archive has been opened again, so TFSItem pointers and reader indexes obtained
// before the call must not be used after it.
void TArcSevenZipNonWinFS::WriteUpdate(TTrdNonFS *thread, const T7zBatchList &batch)
{
    // A missing reader or one of another class gives null here and ends in the same "not
    // supported" failure as a reader that offers no updater.
    auto *reader = dynamic_cast<T7zInArchive *>(FReader.get());
    Z7::IOutArchive *updater = reader ? reader->CreateUpdater() : nullptr;
    if (!updater)
        Fail(thread, ZMText("ZMArcErrUpdateNotSupported"));
    // The writer holds objects of the library the reader loaded: it is gone
    // before the reader, and with it maybe the library, is replaced below.
    {
        T7zOutArchive writer(*reader->Plugin(), updater);
        // Gives up the reference obtained from CreateUpdater. This has to follow the construction
        // of the writer, which goes on using the updater.
        updater->Release();
        // What is added is packed as the archive was, where its entries tell.
        const bool sevenZip = bLastCheckedArcType == at7z;
        if (sevenZip || bLastCheckedArcType == atZip) {
            // Folders are left out, so only the methods of files decide how new data is packed.
            QStringList methods;
            for (const auto &[item, index] : FReaderIndex)
                if (!item->IsFolder)
                    methods << item->Extra().Method;
            const TArchivePacking packing = PackingOfMethods(methods, sevenZip);
            if (packing.Level != OptionUnset)
                writer.SetProperty(QStringLiteral("x"), packing.Level);
            if (!packing.Method.isEmpty())
                writer.SetProperty(sevenZip ? QStringLiteral("0") : QStringLiteral("m"), packing.Method);
            // In 7z the properties of the first method carry its number, in zip they stand alone.
            // A dictionary of 16777216 bytes becomes "0d" = "16777216B" for 7z and "d" =
            // "16777216B" for zip; PPMd uses "mem" instead of "d".
            const QString prefix = sevenZip ? QStringLiteral("0") : QString();
            const bool ppmd = packing.Method == QLatin1String("PPMd");
            if (packing.Dictionary)
                writer.SetProperty(prefix + (ppmd ? QStringLiteral("mem") : QStringLiteral("d")),
                                   QString::number(packing.Dictionary) + u'B');
            if (packing.Order != OptionUnset)
                writer.SetProperty(prefix + QStringLiteral("o"), packing.Order);
        }
        // New entries are encrypted as the archive is, names included.
        writer.SetPassword(Password);
        if (reader->NamesEncrypted() && bLastCheckedArcType == at7z)
            writer.SetProperty(QStringLiteral("he"), QStringLiteral("on"));
        BindWriter(writer, thread, batch);
        thread->Job().SetCurrent(FLongNonFSPath);
        QString error;
        if (!writer.UpdateToFile(batch, FLongNonFSPath, error)) {
            // After a cancel the log is emptied, so the user's own decision is not listed as an
            // error. The exception is still thrown, which keeps the callers from going on as if
            // the archive had been written.
            if (thread->Cancelled())
                thread->ClearLog();
            Fail(thread, error);
        }
    }
    // The handler goes on with the new archive and its current folder.
    const QString folder = FPath;
    OpenNonWinFS(FLongNonFSPath);
    SetPath(folder);
}

// Builds a batch with one entry for every entry of the reader, takes out the chosen ones and has
// WriteUpdate write the rest. Paths that match nothing are ignored; if none matches, no archive is
// written.
void TArcSevenZipNonWinFS::ThreadDelete(TTrdNonFS *thread, const QStringList *srcFullPaths)
{
    if (!srcFullPaths || srcFullPaths->isEmpty())
        Fail(thread, ZMText("ZMErrNoItemSelected"));
    // A set, because the selection may overlap: a folder and a file inside it both yield the index
    // of that file, and erasing it twice would remove a neighbour.
    QSet<int> chosen;
    for (const QString &path : *srcFullPaths)
        for (int index : IndexesOf(path))
            chosen.insert(index);
    if (chosen.isEmpty())
        return;
    // Counted from the reader and not from FReaderIndex, because some entries are not listed.
    // Those have to be in the batch too, or the deletion would drop them unnoticed.
    const int count = int(FReader->Entries().size());
    T7zBatchList batch(static_cast<size_t>(count));
    for (int c = 0; c < count; ++c) {
        // The original index is recorded because the position in the batch no longer tells it once
        // entries in front have been erased.
        batch[size_t(c)].Modification = TBatchModification::Existing;
        batch[size_t(c)].IndexBeforeDelete = quint32(c);
    }
    QList<int> indexes(chosen.begin(), chosen.end());
    // Erasing runs from the highest index down so that the remaining indexes stay valid. With 1
    // and 3 chosen out of five, 3 goes first and then 1, leaving 0, 2 and 4; the other way round,
    // index 3 would by then point at entry 4.
    std::sort(indexes.begin(), indexes.end(), std::greater<>());
    for (int index : std::as_const(indexes))
        if (index < count)
            batch.erase(batch.begin() + index);
    WriteUpdate(thread, batch);
}

// Gives the entry, and for a folder everything below it, a new path and lets WriteUpdate write the
// archive. An existing file of the new name is deleted first, after the user has agreed.
void TArcSevenZipNonWinFS::ThreadRename(TTrdNonFS *thread, const QString &oldPath, const QString &newFullPath)
{
    const QString oldName = RemoveEndPathDelim(oldPath);
    const QString newName = RemoveEndPathDelim(newFullPath);
    // ".." is refused as a whole path component only; a name such as "a..b" passes.
    if (oldName.isEmpty() || newName.isEmpty() || oldName == newName
        || newName.split(FDelimiter).contains(QStringLiteral("..")))
        Fail(thread, ZMText("ZMArcErrRenameRefused"));
    // The colliding name is found exactly: a.txt and A.txt are two entries.
    if (const TFSItem *existing = FindItem(newName)) {
        if (existing->IsFolder)
            Fail(thread, TextWithName("ZMOpsTrdErrCreateFileCollision", newName));
        // No leaves both entries as they are: nothing failed.
        if (thread->DisplayMessage(msgConfirmation, newName, FLongNonFSPath, nullptr,
                                   TextWithName("ZMOpsTrdErrCreateCollision", newName))
            != dmmrYes) {
            thread->Job().Cancel();
            return;
        }
        try {
            const QStringList one{newName};
            // This is a complete write of its own that reopens the archive. "existing" is no
            // longer valid afterwards, and the lookups for the rename come below so that they use
            // the new index.
            ThreadDelete(thread, &one);
        } catch (const EZMNonWinFSError &) {
            Fail(thread, TextWithName("ZMOpsTrdErrOverwrite", newName));
        }
        thread->LastOperOnError = false;
    }
    const QString from = oldName;
    const TFSItem *single = FindItem(from);
    // A path that is not found as an item is treated as a folder, so entries below it are still
    // moved.
    const bool folder = !single || single->IsFolder;
    // One default entry per reader entry, at the same position. Nothing is removed from this
    // batch, so the reader index can address it directly.
    T7zBatchList batch(FReader->Entries().size());
    int made = 0;
    for (const auto &[item, index] : FReaderIndex) {
        const QString path = item->FullPath();
        QString target;
        if (path == from)
            target = newName;
        else if (folder && path.startsWith(from + FDelimiter))
            target = newName + path.mid(from.size());
        else
            continue;
        T7zBatchItem &entry = batch[size_t(index)];
        entry.SourceMode = smStream;
        // Attributes, time, size and the folder flag are repeated from the listed item, so that
        // the entry keeps them under its new path. The one stored time serves as both creation and
        // write time.
        entry.Attributes = item->FileData.dwFileAttributes;
        entry.CreationTime = entry.LastWriteTime = item->Extra().FileTime;
        entry.IsFolder = item->IsFolder;
        entry.Size = quint64(item->Extra().UnpSize);
        entry.Modification = TBatchModification::NewProperties;
        entry.PackedPath = target;
        ++made;
    }
    if (made == 0)
        Fail(thread, ZMText("ZMArcErrRenameRefused"));
    WriteUpdate(thread, batch);
}

// The batch starts with one default entry for each existing entry, and new ones are appended
// behind them. Collisions are then settled entry by entry, either by dropping the new entry or by
// moving it into the slot of the old one, before WriteUpdate writes the result.
void TArcSevenZipNonWinFS::ThreadAddOrCreateDir(TTrdNonFS *thread, const QStringList *srcFullPaths, bool isCreateDir)
{
    if (!srcFullPaths || srcFullPaths->isEmpty())
        Fail(thread, ZMText("ZMErrNoItemSelected"));
    const size_t existing = FReader->Entries().size();
    T7zBatchList batch(existing);
    // The folder inside the archive, ending with the delimiter unless it is the root.
    QString destination = thread->adstFullPath;
    // Reduces a destination that includes the archive file to the path inside it: with the
    // container "/tmp/a.zip", "/tmp/a.zip/docs" becomes "docs" and, further down, "docs/".
    if (!thread->aContainerPath.isEmpty())
        destination.replace(thread->aContainerPath + FDelimiter, QString());
    while (destination.startsWith(FDelimiter))
        destination.remove(0, 1);
    if (!destination.isEmpty() && !destination.endsWith(FDelimiter))
        destination += FDelimiter;
    for (const QString &source : *srcFullPaths) {
        if (isCreateDir) {
            T7zOutArchive::CreateFolderTree(RemoveEndPathDelim(source), batch);
            continue;
        }
        // The end delimiter has to go before NameOf is asked, or a source folder given as
        // "/home/docs/" would have an empty name.
        const QString packed = destination + NameOf(RemoveEndPathDelim(source));
        if (ZMFs::Entry(source).IsDir())
            T7zOutArchive::AddFilesTo(source, packed, QStringLiteral("*.*"), true, batch);
        else
            T7zOutArchive::AddFileTo(source, packed, batch);
    }
    // New entries that meet existing ones, from the last to the first.
    bool overwrite = false;
    bool cancelled = false;
    // Entries are marked instead of erased, so the positions in the batch hold while the loop
    // runs.
    std::vector<bool> dropped(batch.size(), false);
    // Visits only the appended entries. With 3 existing entries and a batch of 5, i takes the
    // values 4 and 3 and then the loop stops, so slots 0 to 2 are not examined as new ones.
    for (size_t i = batch.size(); i-- > existing && !cancelled;) {
        T7zBatchItem &entry = batch[i];
        // Only a rename goes round again, because the new name may collide as well; every other
        // outcome leaves this loop.
        for (;;) {
            const TFSItem *there = FindItem(entry.PackedPath);
            if (!there)
                break;
            // A folder is not replaced and does not replace anything. When files are added, an
            // incoming folder that meets an existing item is dropped without a message, while a
            // file that meets a folder is logged.
            if (entry.IsFolder || there->IsFolder) {
                if (isCreateDir)
                    thread->DisplayMessage(msgSimpleMessageOK, entry.PackedPath, FLongNonFSPath, nullptr,
                                           ZMText("ZMOpsTrdConfirmDirExists"));
                else if (!entry.IsFolder)
                    thread->AppendLog(TextWithName("ZMOpsTrdErrCreateFileCollision", entry.PackedPath));
                dropped[i] = true;
                break;
            }
            if (thread->ActOnExistingDestination != aqSilent) {
                QString renamed;
                switch (thread->DisplayMessage(msgExistingDestination, entry.PackedPath, FLongNonFSPath, &renamed)) {
                case dmmrYes: overwrite = true; break;
                case dmmrNo: overwrite = false; break;
                // "overwrite" is declared outside the loop, so this answer holds for the remaining
                // entries once the silent mode suppresses the question.
                case dmmrYesToAll: overwrite = true; thread->ActOnExistingDestination = aqSilent; break;
                case dmmrNoToAll: overwrite = false; thread->ActOnExistingDestination = aqSilent; break;
                case dmmrRename:
                    // Only the last component of the answer is used, so the renamed entry stays in
                    // its folder. An empty name, "." or ".." counts as No.
                    if (const QString name = NameOf(renamed); !name.isEmpty() && name != QLatin1String("..")
                                                              && name != QLatin1String(".")) {
                        entry.PackedPath = ParentOf(entry.PackedPath) + name;
                        continue; // examined again under its new name
                    }
                    overwrite = false;
                    break;
                default: cancelled = true; break;
                }
            }
            if (cancelled)
                break;
            if (!overwrite) {
                dropped[i] = true;
                break;
            }
            // The new data takes the place of the existing entry.
            const auto at = std::find_if(FReaderIndex.cbegin(), FReaderIndex.cend(),
                                         [there](const auto &listed) { return listed.first == there; });
            if (at == FReaderIndex.cend()) {
                dropped[i] = true;
                break;
            }
            // The slot of the old entry takes the new one and the appended copy is dropped. If the
            // new entry 4 meets reader index 1, batch[1] receives it and 4 is left out, so the
            // path occurs once.
            batch[size_t(at->second)] = entry;
            dropped[i] = true;
            break;
        }
    }
    if (cancelled) {
        thread->Job().Cancel();
        return;
    }
    // Only appended entries can be dropped, so the existing ones keep their reader positions. The
    // size counts both kinds, which the one-file check below needs: one existing file plus an
    // added one makes 2 and is refused, while a replacement stays at 1.
    T7zBatchList final;
    final.reserve(batch.size());
    for (size_t i = 0; i < batch.size(); ++i)
        if (!dropped[i])
            final.push_back(std::move(batch[i]));
    // Modification 0 stands for an entry taken over unchanged. If nothing else is left, for
    // instance because every collision was answered with No, the archive is not rewritten.
    const bool anyNew = std::any_of(final.begin(), final.end(), [](const T7zBatchItem &e) { return e.Modification != 0; });
    if (!anyNew)
        return;
    // A format of one file takes one file.
    if (!(FNonFSCaps & TNonWinFSCapBits::MultipleFiles)
        && (isCreateDir || final.size() > 1 || (final.size() == 1 && final.front().IsFolder)))
        Fail(thread, ZMText("ZMErrArcOnlyOneFile"));
    WriteUpdate(thread, final);
}

namespace {

// Sets the writer's properties from the options; unset options are left to
// the library.
void ApplyOptions(I7zOutArchive &writer, const TCompressionInfo &ci)
{
    const bool sevenZip = ci.ArcFormat == at7z;
    // PPMd has one method id for 7z and another for zip. Either one switches the names of the size
    // and order properties below, from "d" to "mem" and from "fb" to "o".
    const bool ppmd = ci.optComprMthd == quint32(NCompressMethodID::kPPMd)
                      || ci.optComprMthd == quint32(NCompressMethodID::kPPMdZip);
    const QString prefix = sevenZip ? QStringLiteral("0") : QString();
    if (ci.optComprLvl != OptionUnset)
        writer.SetProperty(QStringLiteral("x"), ci.optComprLvl);
    // For tar the method is the header form: GNU or POSIX.
    if (ci.optComprMthd != OptionUnset)
        writer.SetProperty(sevenZip ? QStringLiteral("0") : QStringLiteral("m"),
                           MethodPropertyText(NCompressMethodID(ci.optComprMthd)));
    if (ci.optDictSize != OptionUnset)
        writer.SetProperty(prefix + (ppmd ? QStringLiteral("mem") : QStringLiteral("d")),
                           QString::number(ci.optDictSize) + u'B');
    if (ci.optOrder != OptionUnset)
        writer.SetProperty(prefix + (ppmd ? QStringLiteral("o") : QStringLiteral("fb")), ci.optOrder);
    // A block of 0 bytes holds one file: the archive is not solid.
    if (ci.optSolidBlockSize != SolidUnset)
        writer.SetProperty(QStringLiteral("s"), QString::number(ci.optSolidBlockSize) + u'B');
    if (ci.optNbrThread != OptionUnset)
        writer.SetProperty(QStringLiteral("mt"), ci.optNbrThread);
    // The mode is set only together with encryption. Where header encryption is allowed by the
    // options, "he" is stated explicitly as on or off and not left to the library, even when
    // nothing is encrypted.
    if (ci.secEncrypt && !ci.secEncryptMode.isEmpty())
        writer.SetProperty(QStringLiteral("em"), ci.secEncryptMode);
    if (ci.secEncrypt) {
        writer.SetPassword(ci.secPassWord);
        if (ci.secEncryptHeaderAllowed)
            writer.SetProperty(QStringLiteral("he"), ci.secEncryptHeaderNames ? QStringLiteral("on") : QStringLiteral("off"));
    } else if (ci.secEncryptHeaderAllowed) {
        writer.SetProperty(QStringLiteral("he"), QStringLiteral("off"));
    }
}

void AddSource(T7zBatchList &batch, const QString &source)
{
    // Without the trailing slash NameOf yields the folder's own name, which becomes its path at
    // the root of the archive: "/home/docs/" is stored as "docs".
    const QString clean = source.endsWith(u'/') ? source.chopped(1) : source;
    if (ZMFs::Entry(clean).IsDir())
        T7zOutArchive::AddFilesTo(clean, NameOf(clean), QStringLiteral("*.*"), true, batch);
    else
        T7zOutArchive::AddFileTo(clean, NameOf(clean), batch);
}

QString WithExtension(const QString &path, const QString &extension)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    const qsizetype dot = path.lastIndexOf(u'.');
    // A dot counts only behind the last slash: "/x/report.txt" with ".tar" gives "/x/report.tar",
    // while "/a.b/file" gives "/a.b/file.tar". With neither dot nor slash both positions are -1
    // and the extension is simply appended.
    return (dot > slash ? path.left(dot) : path) + extension;
}

} // namespace

// Takes its sources, target mask and options from the job's CompressionInfos; the other parameters
// are unused. An optional first stage packs the sources into tars, and the second stage then packs
// those tars in their place.
void TArcSevenZipNonWinFS::ThreadInsert(TTrdNonFS *thread, const QStringList *, const QString &, const QString &)
{
    // A copy, because the tar stage replaces OriginalItems with the tars it made.
    TCompressionInfo ci = thread->CompressionInfos;
    if (ci.OriginalItems.isEmpty())
        Fail(thread, ZMText("ZMErrNoItemSelected"));
    const QString library = LibraryPath.isEmpty() ? T7zPlugin::DefaultPath() : LibraryPath;
    // Writes one archive; false when the user chose to leave it out.
    auto write = [&](T7zOutArchive &writer, const QString &target) {
        QString destination = target;
        // In silent mode an existing target is replaced without a question. That mode may come
        // with the job or from an earlier "yes to all".
        if (ZMFs::Entry(destination).Exists && thread->ActOnExistingDestination != aqSilent) {
            QString renamed;
            switch (thread->DisplayMessage(msgExistingDestination, destination, ParentOf(destination), &renamed)) {
            case dmmrYes: break;
            case dmmrYesToAll: thread->ActOnExistingDestination = aqSilent; break;
            case dmmrRename:
                // A rename without a name falls through to No and leaves this archive out.
                if (!renamed.isEmpty()) {
                    destination = renamed;
                    break;
                }
                [[fallthrough]];
            case dmmrNo:
            case dmmrNoToAll: return false;
            default: thread->Job().Cancel(); Fail(thread, ZMText("ZMArcErrEAborted"));
            }
        }
        if (ZMFs::Entry(destination).IsDir())
            Fail(thread, TextWithName("ZMOpsTrdErrCreateFileCollision", destination));
        // Bound anew for each archive: the totals belong to this batch, and the byte count inside
        // the callbacks has to start from zero again.
        BindWriter(writer, thread, writer.Batch());
        thread->Job().SetCurrent(ci.OriginalItems.join(u' '), destination);
        QString error;
        if (!writer.SaveToFile(destination, error))
            Fail(thread, destination + QStringLiteral("\r\n") + error);
        return true;
    };
    try {
        // Declared before both writers, so it is destroyed after them. The tars therefore exist
        // while the second stage reads them and are removed on an early return or an exception
        // too.
        TTarFolder tars;
        if (ci.ArcPrecedeByTar && ci.ArcFormat != atTar) {
            // The tars go to a private folder: nothing of the user's is
            // overwritten, packed instead, or deleted.
            tars.Folder = CreateUniqueTempFolder();
            if (tars.Folder.isEmpty())
                Fail(thread, TempFolderFailedText());
            if (!tars.Folder.endsWith(u'/'))
                tars.Folder += u'/';
            T7zOutArchive tar(library, FormatClassByte(atTar));
            // Only the name of the masked target is kept and put into the private folder: a target
            // of "/out/site.tgz" gives "site.tar" there.
            auto tarName = [&](const QString &item) {
                return tars.Folder + NameOf(WithExtension(ApplyNameMask(item, ci.DestMask), QStringLiteral(".tar")));
            };
            QStringList made;
            for (const QString &item : std::as_const(ci.OriginalItems)) {
                AddSource(tar.Batch(), item);
                if (!ci.OneArcByItem)
                    continue;
                const QString name = tarName(item);
                write(tar, name);
                made << name;
                // The same writer makes the next tar; without this, that one would contain the
                // earlier items as well.
                tar.ClearBatch();
            }
            if (!ci.OneArcByItem) {
                const QString name = tarName(ci.OriginalItems.first());
                write(tar, name);
                made = {name};
            }
            ci.OriginalItems = made;
        }
        T7zOutArchive writer(library, FormatClassByte(ci.ArcFormat));
        // Applied once for all archives of this job, since only the batch is emptied between them.
        // The tars of the first stage are written without these options.
        ApplyOptions(writer, ci);
        for (const QString &item : std::as_const(ci.OriginalItems)) {
            AddSource(writer.Batch(), item);
            if (!ci.OneArcByItem)
                continue;
            write(writer, ApplyNameMask(item, ci.DestMask));
            writer.ClearBatch();
            if (thread->Cancelled())
                return;
        }
        if (!ci.OneArcByItem)
            write(writer, ApplyNameMask(ci.OriginalItems.first(), ci.DestMask));
    } catch (const E7zLibraryError &e) {
        // Library errors raised in either stage become the handler's own exception here. Those
        // thrown by Fail are of another type and pass through unchanged.
        Fail(thread, e.Text());
    }
}
