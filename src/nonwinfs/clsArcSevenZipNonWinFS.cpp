/*
 * Opens archives through the 7-Zip library, or RAR archives through libarchive, lists their
 * entries as items and extracts chosen ones into a folder. Opening detects the type, sets up a
 * reader, and turns the reader's entries into items while remembering which reader index each item
 * came from. Extraction maps the chosen items back to those indexes and hands the reader a sink,
 * which it drives entry by entry: begin, data blocks, end. The sink creates files, folders, links
 * and FIFOs beneath the destination and gathers failures, which decide at the end whether the job
 * throws. The reader, the item list and the index between them belong together and are dropped
 * together.
 */
#include "nonwinfs/clsArcSevenZipNonWinFS.h"

#include "lang/uLang.h"
#include "nonwinfs/trdNonFS.h"
#include "nonwinfs/uExtractTargets.h"
#include "nonwinfs/uLibArchiveReader.h"
#include "nonwinfs/uSevenZip.h"
#include "platform/uBeneathFolder.h"
#include "platform/uModules.h"
#include "platform/uFileSystem.h"
#include "platform/uPathBytes.h"
#include "platform/uPosixFiles.h"

#include <QFileInfo>
#include <QLocale>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace {

// The longest link target, in bytes, taken from an entry's data. Write appends a block before it
// tests the length, so 4096 bytes in total still pass and 4097 make it return false.
constexpr qint64 MaxLinkTarget = 4096;

// Writes the chosen entries beneath the destination: a file whose target
// does not exist yet is created there exclusively and removed again unless
// the library reports the entry whole; one that would replace something is
// written to a temporary name beside its target and renamed over it only
// when whole. Refused paths are logged and skipped.
class TExtractToFolder final : public TArcExtractSink
{
public:
    // items: the chosen item of each entry, by the reader's index (null for
    // an entry not chosen).
    TExtractToFolder(TTrdNonFS &thread, TArcSevenZipNonWinFS &handler, TZMBeneathFolder &destination,
                     const QList<TArcEntry> &entries, const std::vector<const TFSItem *> &items)
        : FThread(thread), FHandler(handler), FDestination(destination), FTargets(thread, destination),
          FEntries(entries), FItems(items), FReached(std::size_t(entries.size()), false),
          FKeepWritten(std::any_of(entries.cbegin(), entries.cend(),
                                   [](const TArcEntry &entry) { return !entry.HardLinkTarget.isEmpty(); }))
    {
    }

    // Decides what becomes of an entry before its data comes. Folders, devices, FIFOs and hard
    // links are dealt with here and answer Skip; files and symbolic links fill FCurrent and answer
    // Write, and are finished in EndEntry. The order of the tests matters: the path is checked
    // before anything is made, and collisions are settled only for entries that will really create
    // something.
    TSinkAnswer BeginEntry(int index) override
    {
        if (FThread.Cancelled() || FTargets.Stopped())
            return TSinkAnswer::Abort;
        // Marked before the entry is judged, so one that is skipped, refused or fails still counts
        // as reached and ReportDamage does not name it a second time.
        if (index >= 0 && std::size_t(index) < FReached.size())
            FReached[std::size_t(index)] = true;
        const TFSItem *item = ItemAt(index);
        if (!item)
            return TSinkAnswer::Skip;
        const TArcEntry &entry = FEntries[index];
        const QString &dst = FDestination.Folder();
        const QString itemPath = item->FullPath();
        QString relative = FTargets.CheckedRelative(itemPath, FHandler.RelativeDestination(itemPath));
        if (relative.isEmpty())
            return TSinkAnswer::Skip;
        FThread.Job().SetCurrent(itemPath, dst + relative);
        FThread.Job().SetCurrentSize(qint64(entry.Size));
        int error = 0;
        // A folder is made with its parents and has no data to wait for. Its time is only noted
        // here, since files written into it later would change it again.
        if (item->IsFolder) {
            if (FDestination.MakeFolders(relative, &error))
                FFolderTimes.append({relative, TArcBaseNonWinFS::UnixNsOfFileTime(item->Extra().FileTime)});
            else if (!FTargets.RefusedForLink(itemPath, error))
                FTargets.Fail(ZMTextWithName("ZMOpsTrdErrCreateDir", dst + relative), error);
            return TSinkAnswer::Skip;
        }
        if (entry.IsDevice) {
            // A device node from an archive is never made: it is listed instead.
            FThread.NoteSkipped(itemPath + QStringLiteral(" - ") + ZMText("ZMArcSkippedDevice"));
            return TSinkAnswer::Skip;
        }
        // Must come before ResolveCollision, which would find the entry's own file in the way.
        // With "a" already written, a hard link named "./a" to "a" lands on the same path and just
        // counts as done. A target not written yet gives an empty string, which cannot equal the
        // relative path, as an empty one has been skipped above.
        if (!entry.HardLinkTarget.isEmpty()
            && FWritten.value(EntryKey(entry.HardLinkTarget)) == relative) {
            // A second name that names the node already there (itself).
            FThread.Job().AddProcessed(0, 1);
            return TSinkAnswer::Skip;
        }
        const TSinkAnswer collision = FTargets.ResolveCollision(relative);
        if (collision != TSinkAnswer::Write)
            return collision;
        if (entry.IsFifo || !entry.HardLinkTarget.isEmpty()) {
            MakeNode(entry, *item, relative);
            return TSinkAnswer::Skip;
        }
        FCurrent = {};
        FCurrent.Active = true;
        FCurrent.Relative = relative;
        FCurrent.Entry = &entry;
        FCurrent.Item = item;
        // The target is already known from the entry's header, so the link is made from it in
        // EndEntry. Otherwise the target is the entry's data, which Write collects in memory;
        // neither case opens a file.
        if (entry.IsLink && !entry.LinkTarget.isEmpty()) {
            FCurrent.LinkFromContent = false;
            return TSinkAnswer::Write; // the data, if any, is ignored
        }
        FCurrent.LinkFromContent = entry.IsLink;
        if (!entry.IsLink) {
            // Exclusive creation settles in one step whether the target exists, with no gap
            // between a test and the creation. A new "a.txt" is written under its own name; when
            // "a.txt" is there already, the data goes to a temporary name and the old file stays
            // untouched until EndEntry renames over it.
            FCurrent.Fd = FDestination.CreateNewFile(relative, &error);
            if (FCurrent.Fd >= 0)
                FCurrent.TempRelative = relative;
            else if (error == EEXIST)
                FCurrent.Fd = FDestination.CreateTemporary(relative, FCurrent.TempRelative, &error);
            if (FCurrent.Fd < 0) {
                // Cleared before returning, so that a later Write or EndEntry finds nothing
                // active. A path refused because of a link costs only this entry; another error,
                // such as a full disk, would hit the next files too and ends the extraction.
                FCurrent = {};
                if (FTargets.RefusedForLink(itemPath, error))
                    return TSinkAnswer::Skip;
                FTargets.FailWithReason(T7zStream::CreateErrorText(dst + relative, error), error);
                return TSinkAnswer::Abort;
            }
        }
        return TSinkAnswer::Write;
    }

    bool Write(const char *data, qint64 size) override
    {
        // Data of an entry that is not being written is dropped, and the answer is true so that
        // the reading goes on.
        if (!FCurrent.Active)
            return true;
        if (FThread.Cancelled())
            return false;
        if (FCurrent.Entry->IsLink) {
            FCurrent.Link.append(data, size);
            return FCurrent.Link.size() <= MaxLinkTarget;
        }
        if (!ZMFs::WriteAll(FCurrent.Fd, data, size_t(size))) {
            // Makes EndEntry treat the file as not whole and remove it, whatever result the reader
            // passes.
            FCurrent.WriteFailed = true;
            FTargets.Fail(ZMText("ZMArcErrEWrite") + QStringLiteral("\r\n") + FDestination.Folder() + FCurrent.Relative, errno);
            return false;
        }
        return true;
    }

    // Finishes what BeginEntry started: makes the symbolic link, or completes the file or removes
    // it. A result of arOK is not enough for an entry to be whole; a failed write or a cancelled
    // job also rules it out.
    void EndEntry(int result) override
    {
        if (!FCurrent.Active)
            return;
        // Taken out of FCurrent first, so the sink is idle again on each way out and only this
        // copy holds the descriptor to close.
        TCurrent current = std::exchange(FCurrent, {});
        const bool whole = result == arOK && !current.WriteFailed && !FThread.Cancelled();
        // Named in a failure only.
        const auto target = [&] { return FDestination.Folder() + current.Relative; };
        int error = 0;
        if (current.Entry->IsLink) {
            const QByteArray linkTarget = current.LinkFromContent ? current.Link : current.Entry->LinkTarget;
            if (whole && FDestination.MakeLink(linkTarget, current.Relative, &error))
                NoteWritten(*current.Entry, current.Relative); // a hard link may name it
            else if (whole && !FTargets.RefusedForLink(current.Item->FullPath(), error))
                FTargets.FailWithReason(T7zStream::CreateErrorText(target(), error), error);
        } else if (whole) {
            NoteWritten(*current.Entry, current.Relative);
            const qint64 mtime = TArcBaseNonWinFS::UnixNsOfFileTime(current.Item->Extra().FileTime);
            // The steps run in this order and stop at the first failure. Mode and time need the
            // open descriptor; closing can still report a write error, so it comes before the
            // rename, and an existing target is replaced only by a file that closed without error.
            // A file created under its final name needs no rename. The descriptor is exchanged for
            // -1 on closing, so the cleanup below does not close it twice.
            const bool done = TZMBeneathFolder::SetModeAndTime(current.Fd, TArcSevenZipNonWinFS::ModeOfEntry(*current.Entry),
                                                               mtime, &error)
                              && TZMBeneathFolder::CloseFile(std::exchange(current.Fd, -1), &error)
                              && (current.WrittenInPlace()
                                  || FDestination.Commit(current.TempRelative, current.Relative, &error));
            if (!done) {
                FDestination.Discard(current.TempRelative);
                FTargets.Fail(ZMText("ZMArcErrEWrite") + QStringLiteral("\r\n") + target(), error);
            }
        }
        // Reached with an open descriptor when the entry is not whole or setting its mode or time
        // failed. Discarding cannot hit a file that was there before: TempRelative is either a
        // name created exclusively or the temporary one. Links have no descriptor and pass by.
        if (current.Fd >= 0) {
            TZMBeneathFolder::CloseFile(current.Fd, nullptr);
            FDestination.Discard(current.TempRelative);
        }
        if (whole)
            FThread.Job().AddProcessed(0, 1);
        else if (result != arOK && !FThread.Cancelled() && !current.WriteFailed) // a failed write is logged already
            FTargets.Fail(current.Item->FullPath() + QStringLiteral(" - ") + ArchiveResultText(result), 0);
    }

    // The reader reports a running total while the job wants increments. Totals of 100, 250 and
    // 200 add 100, 150 and nothing, and FDone stays at 250, so a total that falls back is not
    // counted twice. Returning false asks the reader to stop, either because the job's check point
    // says so or because a failure stopped the extraction.
    bool Progress(quint64 done, quint64) override
    {
        if (done > FDone)
            FThread.Job().AddProcessed(qint64(done - FDone), 0);
        FDone = std::max(done, FDone);
        return FThread.Job().CheckPoint() && !FTargets.Stopped();
    }

    bool Password(QString &password) override { return FThread.AskPassword(password); }

    // The folders made for folder entries take the entries' times last, as
    // each file written into one changed its time.
    void SetFolderTimes()
    {
        // A folder whose time cannot be set is logged and the loop goes on to the next one.
        for (const auto &[relative, mtime] : std::as_const(FFolderTimes)) {
            int error = 0;
            if (!FDestination.SetFolderTime(relative, mtime, &error))
                FTargets.Fail(ZMText("ZMArcErrEWrite") + QStringLiteral("\r\n") + FDestination.Folder() + relative, error);
        }
    }

    // The failures and refusals; every one is in the log.
    const TExtractTargets &Targets() const { return FTargets; }

    // Says why the reading did not end as it should (the archive is damaged
    // as a whole, or the library failed), then names each chosen entry it
    // never reached. Nothing when the extraction stopped on a failure of
    // ours: that is named already.
    void ReportDamage(const QString &archive, const QString &damage, const QList<int> &indexes)
    {
        if (FTargets.Stopped() || FThread.Cancelled())
            return;
        FTargets.Fail(archive + QStringLiteral(" - ") + damage, 0);
        // With entries 1 and 3 chosen and the reading broken off after 1, only 3 is named. Entry 2
        // was not chosen, so ItemAt gives null for it.
        for (int index : indexes)
            if (const TFSItem *item = ItemAt(index);
                item && !(index >= 0 && std::size_t(index) < FReached.size() && FReached[std::size_t(index)]))
                FTargets.Fail(item->FullPath() + QStringLiteral(" - ") + ZMText("ZMArcErrNotReached"), 0);
    }

private:
    // Gives null both for an index out of range and for an entry not chosen, so callers need one
    // test. FItems is as long as FEntries, so an index that yields an item is also valid in
    // FEntries.
    const TFSItem *ItemAt(int index) const
    {
        return index >= 0 && std::size_t(index) < FItems.size() ? FItems[std::size_t(index)] : nullptr;
    }

    // An entry's path as stored, as hard links name it ("./a" and "a" alike).
    static QString EntryKey(QString path)
    {
        // Both are loops because the parts may repeat: "././dir//" becomes "dir". Keys are made
        // this way when an entry is recorded and when a hard link looks it up; the two must stay
        // the same or links would miss their targets.
        while (path.startsWith(QLatin1String("./")))
            path.remove(0, 2);
        while (path.endsWith(u'/'))
            path.chop(1);
        return path;
    }

    // Where an entry landed, for the hard links that name it (none to keep
    // in an archive without hard links).
    void NoteWritten(const TArcEntry &entry, const QString &relative)
    {
        // The key is the path in the archive and the value the path beneath the destination. These
        // can differ, as the destination path is worked out separately by RelativeDestination.
        if (FKeepWritten)
            FWritten.insert(EntryKey(entry.Path), relative);
    }

    // A FIFO, or a second name of an entry extracted before (a file, a FIFO
    // or a link); a hard link whose target would lie outside the destination
    // is refused. A node that cannot be made is logged and the extraction
    // goes on.
    void MakeNode(const TArcEntry &entry, const TFSItem &item, const QString &relative)
    {
        const QString target = FDestination.Folder() + relative;
        int error = 0;
        bool made = false;
        // A second name first: its entry may carry the type of what it names.
        if (entry.HardLinkTarget.isEmpty()) {
            made = FDestination.MakeFifo(relative, TArcSevenZipNonWinFS::ModeOfEntry(entry), &error);
        } else {
            const QString key = EntryKey(entry.HardLinkTarget);
            // The target path comes from the archive, so it is checked before the lookup, and a
            // path leading outside is refused rather than reported as merely not found.
            if (!TZMBeneathFolder::IsSafeRelativePath(key)) {
                FTargets.Refuse(item.FullPath());
                return;
            }
            const auto written = FWritten.constFind(key);
            // Only entries this extraction has written can be linked to. A target that was not
            // chosen, was skipped or comes later in the archive is missing here, and the link
            // fails alone.
            if (written == FWritten.constEnd()) {
                FTargets.FailEntry(item.FullPath() + QStringLiteral(" - ") + ZMText("ZMArcErrHardLinkTarget"), 0);
                return;
            }
            made = FDestination.MakeHardLink(*written, relative, &error);
        }
        if (made) {
            // The new name is recorded as well, so a third name may refer to this second one.
            NoteWritten(entry, relative);
            FThread.Job().AddProcessed(0, 1);
        } else if (!FTargets.RefusedForLink(item.FullPath(), error))
            FTargets.FailEntryWithReason(T7zStream::CreateErrorText(target, error), error);
    }

    // The entry between BeginEntry and EndEntry. The default state is inactive with no descriptor,
    // and assigning {} returns to it. Fd is not closed by this struct, so resetting it while a
    // file is open would leak the descriptor; EndEntry does the closing. Entry and Item only point
    // into the lists given to the sink.
    struct TCurrent
    {
        bool Active = false;
        QString Relative;
        QString TempRelative; // the name written: Relative itself for a new target
        bool WrittenInPlace() const { return TempRelative == Relative; }
        int Fd = -1;
        const TArcEntry *Entry = nullptr;
        const TFSItem *Item = nullptr;
        bool LinkFromContent = false;
        QByteArray Link;
        bool WriteFailed = false;
    };

    // The references here and the two lists below are borrowed and must outlive the sink. In
    // particular, the reader that owns the entries must not be closed while an extraction runs.
    TTrdNonFS &FThread;
    TArcSevenZipNonWinFS &FHandler;
    TZMBeneathFolder &FDestination;
    TExtractTargets FTargets;
    const QList<TArcEntry> &FEntries;
    const std::vector<const TFSItem *> &FItems;
    TCurrent FCurrent;
    std::vector<bool> FReached; // the entries the reading began, by index
    const bool FKeepWritten;     // some entry is a hard link
    quint64 FDone = 0;
    // Where each entry written so far landed, by its stored path.
    QHash<QString, QString> FWritten;
    QList<std::pair<QString, qint64>> FFolderTimes; // relative path, last-write time (Unix ns)
};

bool ListsAsFolder(TArchiveType type)
{
    switch (type) {
    case atZ: case atGz: case atBz2: case atDeb: case atRpm: case atNsis: case atLzma: case atPe: case atElf:
    case atMach_O: case atMub: case atDmg: case atXz: case atLzma86: case atMSLZ: case atSWF: case atSWFc:
    case atFLV: case atMBR:
        return false;
    default:
        return true;
    }
}

} // namespace

// Turns a reader's result into text for the log. Success gives an empty string, several codes
// share one message, and a code not named here is reported as bad data, so a failure does not go
// without a message.
QString ArchiveResultText(int result)
{
    switch (result) {
    case arOK: return {};
    case arUnsupportedMethod: return ZMText("ZMArcErrUnsuppMethod");
    case arCRCError: case arUnavailable: case arIsNotArc: return ZMText("ZMArcErrBadArchive");
    case arWrongPassword: return ZMText("ZMArcErrWrongPassword");
    case arEncryptionUnsupported: return ZMText("ZMArcErrRarEncrypted");
    default: return ZMText("ZMArcErrBadData");
    }
}

TArcSevenZipNonWinFS::TArcSevenZipNonWinFS() : TArcBaseNonWinFS(nwtARCZMX) { FRefreshNeedsReopening = true; }

TArcSevenZipNonWinFS::~TArcSevenZipNonWinFS() { CloseNonWinFS(); }

TArchiveType TArcSevenZipNonWinFS::DetectArchiveType(const QString &fileName)
{
    // Reset before detecting, so a failure leaves the type unknown and the next open of the same
    // path detects again instead of using the type of an earlier file.
    bLastCheckedArcType = atUnk;
    FLastCheckedFilename = fileName;
    try {
        bLastCheckedArcType = DetectArchiveTypeOfFile(fileName);
    } catch (const EArchiveDetectError &e) {
        FPluginName = QStringLiteral("7zdll-") + QLatin1String(ArchiveTypeNames[atUnk]);
        throw EZMNonWinFSError(QString::fromStdString(e.what()));
    }
    FPluginName = QStringLiteral("7zdll-") + QLatin1String(ArchiveTypeNames[bLastCheckedArcType]);
    return bLastCheckedArcType;
}

// Detects the type without opening a reader; a detection error simply means no. Any archive open
// in this handler is closed, but the detected type and path are kept, so an OpenNonWinFS of the
// same path right after does not detect again.
bool TArcSevenZipNonWinFS::CanYouHandleThis(const QString &filePath)
{
    TArchiveType type = atUnk;
    try {
        type = DetectArchiveType(filePath);
    } catch (const EZMNonWinFSError &) {
    }
    CloseNonWinFS();
    return type != atUnk;
}

// Builds the capabilities from scratch, so none of the previous archive's stay. The three tests
// are independent: gzip gets the editing flags but not MultipleFiles, while CHM gets MultipleFiles
// and HideFromSystem but no editing flags.
void TArcSevenZipNonWinFS::SetCapsForType(TArchiveType type)
{
    using namespace TNonWinFSCapBits;
    FNonFSCaps = DetectByContent;
    if (type == atUnk || type == atZip || type == at7z || type == atTar || type == atGz || type == atBz2
        || type == atWim || type == atXz)
        FNonFSCaps |= NewArchives | Modify | Delete;
    if (type != atZ && type != atGz && type != atBz2 && type != atRpm && type != atLzma && type != atXz
        && type != atMSLZ)
        FNonFSCaps |= MultipleFiles;
    if (type == atChm || type == atNsis || type == atComp || type == atPe || type == atHfs || type == atSWF
        || type == atSWFc || type == atFLV)
        FNonFSCaps |= HideFromSystem;
}

// Makes up a name for an entry stored without one, from the archive's own name. A gzip
// "backup.tgz" gives "backup.tar", "pkg.rpm" gives "pkg.cpio.gz", and a compressed "movie.swf"
// gives "movie~.swf". "backup.tar.gz" needs no special case, as only its last extension is cut.
// The detected type must agree with the extension, or the plain base name is used.
QString TArcSevenZipNonWinFS::DefaultEntryName(const QString &path, TArchiveType type) const
{
    const QFileInfo info(path);
    QString name = info.completeBaseName();
    const QString extension = info.suffix().toUpper();
    if (((extension == QLatin1String("TBZ") || extension == QLatin1String("TBZ2")) && type == atBz2)
        || ((extension == QLatin1String("TGZ") || extension == QLatin1String("TPZ")) && type == atGz)
        || (extension == QLatin1String("TAZ") && type == atZ)
        || (extension == QLatin1String("TLZ") && (type == atLzma || type == atLzma86)))
        name += QStringLiteral(".tar");
    if (extension == QLatin1String("CPGZ") && type == atGz)
        name += QStringLiteral(".cpio");
    else if (type == atRpm)
        name += QStringLiteral(".cpio.gz");
    else if (type == atSWFc)
        name += QStringLiteral("~.swf");
    return name;
}

// Works out the permissions used for listing and for extracting. Bit 0x8000 of the attributes says
// that their upper 16 bits hold a POSIX mode, which is preferred to a separately stored one. For
// example 0x81ED8000 gives 0755 from its upper half 0x81ED, and with the read-only bit set as well
// the result is 0555.
quint32 TArcSevenZipNonWinFS::ModeOfEntry(const TArcEntry &entry)
{
    quint32 mode = 0;
    if (entry.HasAttributes && (entry.Attributes & 0x8000))
        mode = (entry.Attributes >> 16) & 07777;
    else if (entry.HasPosixMode)
        mode = entry.PosixMode & 07777;
    // Covers entries without a mode as well as those whose stored permission bits are all zero, so
    // an extracted file or folder stays readable. The read-only attribute is applied afterwards
    // and so also narrows these defaults: 0644 becomes 0444.
    if ((mode & 0777) == 0)
        mode = entry.IsFolder ? 0755 : 0644;
    if (entry.HasAttributes && (entry.Attributes & FILE_ATTRIBUTE_READONLY))
        mode &= ~0222u;
    // Permission bits only: never set-user-id, set-group-id or sticky.
    return mode & 0777;
}

// Closes what was open, settles the type, picks a reader and lists its entries. On failure it
// throws EZMNonWinFSError and leaves no reader and no items.
void TArcSevenZipNonWinFS::OpenNonWinFS(const QString &nonWinFSPath)
{
    CloseNonWinFS();
    TArchiveType type = bLastCheckedArcType;
    // Paths compare with case here: two files may differ only by it.
    if (nonWinFSPath != FLastCheckedFilename || type == atUnk)
        type = DetectArchiveType(nonWinFSPath);
    if (type == atUnk) {
        FLastErrorMsg = ZMText("ZMArcErrUnknownFormat");
        throw EZMNonWinFSError(FLastErrorMsg);
    }
    FLongNonFSPath = FShortNonFSPath = nonWinFSPath;
    SetCapsForType(type);
    // RAR is read by libarchive, whose reader is looked up in a module at run time, so a failed
    // lookup ends only the opening of a RAR archive. The other types go to the 7-Zip library, from
    // LibraryPath when that is set.
    if (type == atRar) {
        QString error;
        const auto newReader = ZM_MODULE_FUNCTION("archive", ZMNewLibArchiveReader, &error);
        if (!newReader) {
            FLastErrorMsg = error;
            throw EZMNonWinFSError(error);
        }
        FReader.reset(newReader());
    } else
        FReader = std::make_unique<T7zInArchive>(LibraryPath.isEmpty() ? T7zPlugin::DefaultPath() : LibraryPath,
                                                 FormatClassByte(type));
    // Taken before the reading starts, so a file changed while it is being read no longer matches
    // in OpenWorker, and the job opens it afresh.
    FReaderVersion = ZMPosix::FileVersion(nonWinFSPath);
    // A password already held is given without asking. One the user enters is kept in Password, so
    // later requests do not ask again; without a callback, or when it declines, the request fails.
    const TArcPasswordAsk ask = [this](QString &password) {
        if (!Password.isEmpty()) {
            password = Password;
            return true;
        }
        if (!AskOpenPassword || !AskOpenPassword(password))
            return false;
        Password = password;
        return true;
    };
    QString error;
    if (!FReader->Open(nonWinFSPath, ask, error)) {
        // A reader that failed to open is dropped, as ThreadExtract and OpenWorker take a non-null
        // FReader to mean an open archive.
        FReader.reset();
        FLastErrorMsg = error;
        throw EZMNonWinFSError(error);
    }
    ListOpenReader(type, nonWinFSPath);
}

// Shared by a normal open and by a worker that was handed a reader. FReader must be open already,
// and the items are built before the base class runs, because it works on the finished list to add
// the folders the archive left out.
void TArcSevenZipNonWinFS::ListOpenReader(TArchiveType type, const QString &path)
{
    BuildItems(type, path);
    FLastErrorMsg.clear();
    TArcBaseNonWinFS::OpenNonWinFS(path);
}

void TArcSevenZipNonWinFS::OpenWorker(TArcBaseNonWinFS &worker)
{
    // The reader this pane listed with serves the job while the file is the
    // one it read, unwritten since: the job reads no archive again. The pane
    // lists from its items alone; a later job opens the archive anew.
    auto *sevenZip = dynamic_cast<TArcSevenZipNonWinFS *>(&worker);
    if (!sevenZip || !FReader || !FReaderVersion || ZMPosix::FileVersion(FLongNonFSPath) != FReaderVersion) {
        TArcBaseNonWinFS::OpenWorker(worker);
        return;
    }
    // Closing comes first because it would drop the reader moved in below. The type, path and
    // capabilities that OpenNonWinFS would set are copied instead.
    sevenZip->CloseNonWinFS();
    sevenZip->bLastCheckedArcType = bLastCheckedArcType;
    sevenZip->FLastCheckedFilename = FLastCheckedFilename;
    sevenZip->FPluginName = FPluginName;
    sevenZip->FLongNonFSPath = sevenZip->FShortNonFSPath = FLongNonFSPath;
    sevenZip->FNonFSCaps = FNonFSCaps;
    sevenZip->FReader = std::move(FReader);
    sevenZip->FReaderVersion = std::exchange(FReaderVersion, std::nullopt);
    // The reader is gone from this handler, so its indexes mean nothing here any more; the items
    // stay for display. The worker builds its own items below, since the index must point at items
    // the worker owns.
    FReaderIndex.clear();
    sevenZip->ListOpenReader(bLastCheckedArcType, FLongNonFSPath);
}

// Turns each reader entry into an item and records the pair in FReaderIndex. Entries for the
// archive's root and most nameless ones are left out, so an item's position in the list need not
// equal its reader index.
void TArcSevenZipNonWinFS::BuildItems(TArchiveType type, const QString &path)
{
    FindData archiveData;
    GetFindData(path, archiveData);
    const QList<TArcEntry> &entries = FReader->Entries();
    const QString defaultName = DefaultEntryName(path, type);
    FReaderIndex.reserve(entries.size());
    for (int index = 0; index < entries.size(); ++index) {
        const TArcEntry &entry = entries[index];
        QString fullPath = entry.Path;
        if (!NormaliseEntryPath(fullPath))
            continue;
        if (fullPath.isEmpty()) {
            // A nameless entry can take the default name when it is the only one. Among several it
            // is left out, except in the two types named here.
            if (entries.size() != 1 && type != atMub && type != atFLV)
                continue;
            fullPath = defaultName;
        }
        auto item = std::make_unique<TFSItem>();
        item->SetFullPath(fullPath);
        item->DisplayName = LastElement(fullPath);
        // A symbolic link, or a shortcut file of the other system.
        const QString &name = item->DisplayName;
        // The single character comparison spares most names the case-insensitive one. "notes.LNK"
        // counts as a link, "xlnk" does not.
        item->IsLink = entry.IsLink
                       || (name.size() >= 4 && name.at(name.size() - 4) == u'.'
                           && name.endsWith(QLatin1String(".lnk"), Qt::CaseInsensitive));
        quint32 attributes = entry.HasAttributes ? entry.Attributes : 0;
        if (!entry.HasAttributes && entry.IsFolder && ListsAsFolder(type))
            attributes = FILE_ATTRIBUTE_DIRECTORY;
        if (entry.IsFolder)
            attributes |= FILE_ATTRIBUTE_DIRECTORY;
        // A stored POSIX mode without the owner's write bit reads as read-only.
        const bool hasMode = entry.HasPosixMode || (entry.HasAttributes && (entry.Attributes & 0x8000));
        // Only a mode that was really stored is judged: 0444 lacks the owner's write bit and is
        // marked read-only, while 0644 is not. Folders are left alone.
        if (hasMode && !entry.IsFolder && !(ModeOfEntry(entry) & 0200))
            attributes |= FILE_ATTRIBUTE_READONLY;
        // This entry is listed as a file although it is marked as a folder. IsFolder and the sizes
        // below follow from the final attributes and not from entry.IsFolder, so this correction
        // has to come before them.
        if (type == atXar && fullPath == QLatin1String("[TOC].xml") && attributes == FILE_ATTRIBUTE_DIRECTORY)
            attributes = 0;
        item->FileData.dwFileAttributes = attributes;
        item->FileData.dwUnixMode = ModeOfEntry(entry);
        item->IsFolder = attributes & FILE_ATTRIBUTE_DIRECTORY;
        item->LVSize = item->IsFolder ? LVSizeFolder : LVSizeNotComputed;
        TFSItemExtra &archived = item->ExtraToWrite();
        archived.UnpSize = item->IsFolder ? 0 : qint64(entry.Size);
        archived.PackSize = item->IsFolder ? 0 : qint64(entry.PackSize);
        item->FileData.nFileSize = quint64(archived.UnpSize);
        archived.FileCRC = entry.Crc;
        archived.HostOS = entry.HostOS;
        archived.Method = entry.Method;
        archived.UnpVer = entry.UnpVer;
        // An entry stored without a time shows the archive file's own last write time, and is
        // extracted with it too.
        archived.FileTime = entry.FileTime ? entry.FileTime : archiveData.ftLastWriteTime;
        item->FileData.ftLastWriteTime = archived.FileTime;
        item->ImageIndex = item->OpenImageIndex = item->ClosedImageIndex = item->OverlayIndex = -1;
        item->IsFileSystem = true;
        FReaderIndex.emplace_back(AppendItem(std::move(item)), index);
    }
}

// The index points at items owned by the list, so the two are cleared together. The last detected
// type and path are kept for the next open.
void TArcSevenZipNonWinFS::CloseNonWinFS()
{
    FReader.reset();
    FReaderVersion.reset();
    FReaderIndex.clear();
    ClearItemLists();
}

// The worker gets the same library path, so it loads the same library when OpenWorker has to open
// the archive again.
std::unique_ptr<TArcBaseNonWinFS> TArcSevenZipNonWinFS::NewWorker() const
{
    auto worker = std::make_unique<TArcSevenZipNonWinFS>();
    worker->LibraryPath = LibraryPath;
    return worker;
}

// Runs in a job's worker: prepares the lists, opens the destination, lets the reader drive a sink,
// and then sorts out the outcome. It returns normally only when no error text remains; cancelling
// and failures end in EZMNonWinFSError with the text kept in FLastErrorMsg.
void TArcSevenZipNonWinFS::ThreadExtract(TTrdNonFS *thread, const QStringList *srcFullPaths,
                                         const QString &containerPath, const QString &dstFullPath,
                                         const QString &nonFSRootDir)
{
    if (!FReader) {
        thread->LastOperOnError = true;
        throw EZMNonWinFSError(FLastErrorMsg);
    }
    FDstExtractDirectory = dstFullPath.endsWith(QLatin1Char('/')) ? dstFullPath : dstFullPath + QLatin1Char('/');
    FLastErrorMsg.clear();
    // Fills lFileList and lFolderList, from which the chosen entries are picked below, so it has
    // to run before them.
    PrepareExtraction(thread, true, srcFullPaths, containerPath, FDstExtractDirectory, nonFSRootDir);
    TZMBeneathFolder destination;
    int error = 0;
    if (!destination.Open(FDstExtractDirectory, &error)) {
        FLastErrorMsg = ZMTextWithName("ZMOpsTrdErrCreateDir", FDstExtractDirectory);
        throw EZMNonWinFSError(FLastErrorMsg);
    }
    // Items by the reader's index; only the chosen files and folders (with
    // nothing chosen, every item is).
    const bool everything = !srcFullPaths;
    // Sets are used because every item of the archive is looked up, which would be slow against
    // long string lists.
    QSet<QString> chosen, chosenFolders;
    if (!everything) {
        chosen = QSet<QString>(lFileList.begin(), lFileList.end());
        chosenFolders = QSet<QString>(lFolderList.begin(), lFolderList.end());
    }
    // Has one slot for each reader entry, null where not chosen, so the sink can look up an item
    // directly by the index it is given. The separate list of indexes tells the reader what to
    // extract. If only the file with reader index 2 is chosen, slot 2 is set and the list is just
    // 2.
    std::vector<const TFSItem *> items(std::size_t(FReader->Entries().size()), nullptr);
    QList<int> indexes;
    indexes.reserve(FReaderIndex.size());
    for (const auto &[item, index] : FReaderIndex) {
        if (everything || chosen.contains(item->FullPath()) || chosenFolders.contains(item->FullPath())) {
            items[std::size_t(index)] = item;
            indexes.append(index);
        }
    }
    // Keeps references to the destination, the entries and the items, so these are declared before
    // it and must not change until it is done.
    TExtractToFolder sink(*thread, *this, destination, FReader->Entries(), items);
    QString extractError;
    // Nothing to extract is no failure, unless the archive was cut before
    // its first entry could be listed: that is said below.
    const bool nothingChosen = indexes.isEmpty() && lFileList.isEmpty();
    const bool extracted = nothingChosen || FReader->Extract(indexes, sink, extractError);
    // Checked before any damage is reported: a cancelled extraction also ends early, and its
    // unreached entries would otherwise be logged as failures. The log is cleared for the same
    // reason.
    if (thread->Cancelled()) {
        thread->ClearLog();
        FLastErrorMsg = PackerErrorText(21);
        throw EZMNonWinFSError(FLastErrorMsg);
    }
    // Done after the reader has finished, when no more files are written into the folders, and
    // before the final error is formed, so that failures here are included.
    sink.SetFolderTimes();
    // An archive cut short or with damaged headers may hold entries nobody
    // saw: that is said even when every entry listed came out whole.
    const QString damage = FReader->ArchiveDamage();
    // Damage to the archive takes precedence over the library's own error as the reason given.
    // Damage is reported even when extracted is true, and that alone is enough to put a failure in
    // the log.
    if (!damage.isEmpty() || !extracted)
        sink.ReportDamage(FLongNonFSPath, damage.isEmpty() ? extractError : damage, indexes);
    FLastErrorMsg = sink.Targets().FinalError(extracted ? QString() : extractError);
    if (!FLastErrorMsg.isEmpty()) {
        thread->LastOperOnError = true;
        throw EZMNonWinFSError(FLastErrorMsg);
    }
}

// Builds the text for the properties window. Details of the item come first, if one is given and
// the whole archive was not asked for; the totals of the archive follow in either case.
QString TArcSevenZipNonWinFS::GetItemsProperties(bool fullArchive, PArcZMItem item)
{
    const QString crlf = QStringLiteral("\r\n");
    auto line = [](const char *key, const QString &value) { return ZMText(key) + QStringLiteral(" - ") + value; };
    auto bothSizes = [](qint64 size) {
        return ConvertSizeToString(double(size), sdDynamic) + QStringLiteral(" (") + ConvertSizeToString(double(size), sdB)
               + QLatin1Char(')');
    };
    auto count = [](qint64 n) { return QLocale().toString(n); };
    QStringList lines;
    if (!fullArchive && item) {
        // Has to run before the lines are built, as they read the sizes from the item.
        CalcDirSize(item);
        lines << line("ZMListColName", GetItemText(item, 0)) << line("ZMListColType", GetItemText(item, 2))
              << line("ZMListColPackedSize", bothSizes(item->Extra().PackSize)) << line("ZMListColSize", bothSizes(item->Extra().UnpSize))
              << line("ZMListColCRC", GetItemText(item, 4)) << line("ZMListColDate", GetItemText(item, 5))
              << line("ZMListColMethod", GetItemText(item, 6)) << line("ZMListColAttrs", GetItemText(item, 7))
              << QString();
    }
    qint64 folders = 0, files = 0, unpacked = 0, packed = 0;
    for (const auto &entry : FullArcZMNonWinFSList) {
        // Folders are counted but add nothing to the totals, so that a folder's size cannot count
        // the files in it again.
        if (entry->IsFolder) {
            ++folders;
            continue;
        }
        ++files;
        unpacked += entry->Extra().UnpSize;
        packed += entry->Extra().PackSize;
    }
    lines << ZMText("ZMArcPlugInUsed").replace(QLatin1String("%s"), FPluginName)
          << line("ZMArcStatsNbrFolders", count(folders)) << line("ZMArcStatsNbrFiles", count(files))
          << line("ZMArcStatsUnpackSize", bothSizes(unpacked)) << line("ZMArcStatsPackedSize", bothSizes(packed));
    return lines.join(crlf);
}
