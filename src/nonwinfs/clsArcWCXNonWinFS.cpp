/*
 * Lists and extracts archives through a packer plug-in loaded as a shared library, calling either
 * its 8-bit or its UTF-16 entry points. Opening an archive loads the plug-in and walks its headers
 * once to build the item list. Extraction opens the archive again, walks it in the same order and
 * matches normalised names against the chosen files. The plug-in writes each file under a
 * temporary name, and the result is checked before it gets its final one. Its progress callback
 * carries no context, so the running extraction is found through a process-wide pointer, which
 * admits one extraction at a time.
 */
#include "nonwinfs/clsArcWCXNonWinFS.h"

#include "lang/uLang.h"
#include "nonwinfs/trdNonFS.h"
#include "nonwinfs/uExtractTargets.h"
#include "platform/FindData.h"
#include "platform/uBeneathFolder.h"
#include "platform/uPathBytes.h"

#include <QDateTime>
#include <QFileInfo>
#include <QSet>

#include <atomic>
#include <cstring>
#include <string>

namespace {

// The type bits of a POSIX mode: a plug-in that fills FileAttr with st_mode
// sets some of them, file attributes never do.
constexpr quint32 ModeTypeMask = 0170000;
// Compare these with the whole masked field, not as single bits: a block device is 0060000, which
// contains the folder bit 0040000.
constexpr quint32 ModeFolder = 0040000;
constexpr quint32 ModeSymLink = 0120000;

// The running plug-in extraction, for the progress callback.
std::atomic<TArcWCXNonWinFS::TProgress *> GActiveExtraction{nullptr};
// Extraction jobs started and not yet ended, in the whole process.
std::atomic<int> GPluginJobs{0};

// A null name becomes an empty string, which Report counts towards the current file.
int ProcessDataProc(char *fileName, int size)
{
    return TArcWCXNonWinFS::ProcessData(fileName ? ZMPathFromBytes(QByteArray(fileName)) : QString(), size);
}

int ProcessDataProcW(char16_t *fileName, int size)
{
    return TArcWCXNonWinFS::ProcessData(fileName ? QString::fromUtf16(fileName) : QString(), size);
}

// Codes without a known text still give a message, one that shows the number.
QString PluginErrorText(int code)
{
    const QString known = TArcBaseNonWinFS::PackerErrorText(code);
    return known.isEmpty() ? ZMText("ZMArcErrPluginCode").arg(code) : known;
}

// A plug-in can return no handle and yet leave OpenResult at 0; that code names no error, so the
// general open message is used.
QString OpenErrorText(int code)
{
    return code == 0 ? ZMText("ZMArcErrOpenArc") : PluginErrorText(code);
}

QString FolderWithSlash(const QString &folder) { return folder.endsWith(u'/') ? folder : folder + u'/'; }

// A packed DOS date and time in local time, as a UTC file time; 0 when it
// holds no valid date.
quint64 FileTimeOfDosTime(quint32 dos)
{
    // From the top: 7 bits of years since 1980, 4 of month, 5 of day, 5 of hour, 6 of minute and 5
    // of seconds halved. So 0x586F73CA is 2024-03-15 14:30:20: year field 44, month 3, day 15,
    // hour 14, minute 30, seconds field 10.
    const QDate date(int(1980 + ((dos >> 25) & 0x7F)), int((dos >> 21) & 0x0F), int((dos >> 16) & 0x1F));
    const QTime time(int((dos >> 11) & 0x1F), int((dos >> 5) & 0x3F), int(dos & 0x1F) * 2);
    // The fields can hold impossible values, such as month 0 or a seconds field of 30, which would
    // mean second 60.
    if (!date.isValid() || !time.isValid())
        return 0;
    return TArcBaseNonWinFS::FileTimeOfUnixMs(QDateTime(date, time).toMSecsSinceEpoch());
}

// The cast is unchecked, so Fn must be the exact signature of the export called name.
template <typename Fn>
Fn Resolve(const TDynamicLibrary &library, const char *name)
{
    return reinterpret_cast<Fn>(library.Symbol(name));
}

} // namespace

// The pointers lead into the loaded library and are valid only while it stays loaded, so this set
// is dropped before each unload. A non-null FEntry means that the five required exports were
// found; the others may be null and need a test before use.
struct TArcWCXNonWinFS::TEntryPoints
{
    WCX::FnOpenArchive OpenArchive = nullptr;
    WCX::FnReadHeader ReadHeader = nullptr;
    WCX::FnCloseArchive CloseArchive = nullptr;
    WCX::FnProcessFile ProcessFile = nullptr;
    WCX::FnGetPackerCaps GetPackerCaps = nullptr;
    WCX::FnSetProcessDataProc SetProcessDataProc = nullptr;
    WCX::FnCanYouHandleThisFile CanYouHandleThisFile = nullptr;
    WCX::FnOpenArchiveW OpenArchiveW = nullptr;
    WCX::FnReadHeaderExW ReadHeaderExW = nullptr;
    WCX::FnProcessFileW ProcessFileW = nullptr;
    WCX::FnSetProcessDataProcW SetProcessDataProcW = nullptr;
    WCX::FnCanYouHandleThisFileW CanYouHandleThisFileW = nullptr;
};

// A header of either set, sizes and CRC read as unsigned.
struct TArcWCXNonWinFS::THeader
{
    // The name as the plug-in gave it. Listing and extraction each normalise a copy before they
    // use it.
    QString Name;
    quint64 PackSize = 0;
    quint64 UnpSize = 0;
    int HostOS = 0;
    quint32 FileCRC = 0;
    quint32 FileTime = 0;
    int UnpVer = 0;
    int Method = 0;
    quint32 FileAttr = 0;

    // Plug-ins written for POSIX systems give st_mode in FileAttr and the
    // POSIX time in FileTime; the others give file attributes and a DOS time.
    bool IsPosix() const { return FileAttr & ModeTypeMask; }

    // A trailing slash decides first, whatever the attributes say. Otherwise a mode such as
    // 0040755 is masked to 0040000 and matches, while plain file attributes are tested for their
    // directory bit.
    bool IsFolder() const
    {
        if (Name.endsWith(u'/'))
            return true;
        if (IsPosix())
            return (FileAttr & ModeTypeMask) == ModeFolder;
        return FileAttr & WCX::AttrDirectory;
    }
    bool IsSymLink() const { return IsPosix() && (FileAttr & ModeTypeMask) == ModeSymLink; }
    // Permission bits the extracted file gets.
    quint32 Mode() const
    {
        // Keeps the nine permission bits and drops set-user-ID, set-group-ID and sticky: 0104755
        // gives 0755.
        if (IsPosix())
            return FileAttr & 0777;
        // File attributes hold no permissions, so defaults stand in, and read-only takes the write
        // bits away: 0644 becomes 0444.
        const quint32 mode = IsFolder() ? 0755 : 0644;
        return (FileAttr & FILE_ATTRIBUTE_READONLY) ? mode & ~0222u : mode;
    }
    // The UTC file time; 0 when the plug-in gave none (0 or negative).
    quint64 UtcFileTime() const
    {
        if (qint32(FileTime) <= 0)
            return 0;
        // The seconds are widened to 64 bits before the multiplication, since present-day values
        // times 1000 do not fit in 32 bits.
        return IsPosix() ? TArcBaseNonWinFS::FileTimeOfUnixMs(qint64(FileTime) * 1000) : FileTimeOfDosTime(FileTime);
    }
};

// One archive handle of the plug-in, closed when it goes.
class TArcWCXNonWinFS::TArchiveHandle
{
public:
    // The set is chosen once for the life of the object, so a handle opened by one set is also
    // read and processed by that set. The entry points are held by reference and must outlive this
    // object.
    TArchiveHandle(const TEntryPoints &entry, bool wide) : FEntry(entry), FWide(wide) {}
    ~TArchiveHandle() { Close(); }
    // A copy would close the same plug-in handle a second time.
    TArchiveHandle(const TArchiveHandle &) = delete;
    TArchiveHandle &operator=(const TArchiveHandle &) = delete;

    // False with OpenResult set when the plug-in refuses.
    bool Open(const QString &path, int mode)
    {
        if (FWide) {
            std::u16string name = path.toStdU16String();
            WCX::tOpenArchiveDataW data{};
            data.ArcName = name.data();
            data.OpenMode = mode;
            FHandle = FEntry.OpenArchiveW(&data);
            OpenResult = data.OpenResult;
        } else {
            QByteArray name = ZMPathToBytes(path);
            WCX::tOpenArchiveData data{};
            data.ArcName = name.data();
            data.OpenMode = mode;
            FHandle = FEntry.OpenArchive(&data);
            OpenResult = data.OpenResult;
        }
        return FHandle != nullptr;
    }

    // The plug-in's answer: 0 with the next header, EndArchive at the end.
    int Next(THeader &header)
    {
        header = {};
        if (FWide) {
            auto data = std::make_unique<WCX::tHeaderDataExW>();
            const int result = FEntry.ReadHeaderExW(FHandle, data.get());
            if (result != WCX::Ok)
                return result;
            const char16_t *name = data->FileName;
            // A name that fills the whole array has no terminator, so the search for its end is
            // bounded by the array size.
            header.Name = QString::fromUtf16(name, std::find(name, name + WCX::WideNameSize, u'\0') - name);
            // The high half is widened before the shift, as shifting a 32-bit value by 32 is
            // undefined. High 1 and low 0 give 4294967296.
            header.PackSize = quint64(data->PackSizeHigh) << 32 | data->PackSize;
            header.UnpSize = quint64(data->UnpSizeHigh) << 32 | data->UnpSize;
            Fill(header, *data);
            return result;
        }
        WCX::tHeaderData data{};
        const int result = FEntry.ReadHeader(FHandle, &data);
        if (result != WCX::Ok)
            return result;
        header.Name = ZMPathFromBytes(QByteArray(data.FileName, int(qstrnlen(data.FileName, WCX::NameSize))));
        // Going through quint32 keeps a size of 2 GiB or more positive: the bits 0x80000000 read
        // as 2147483648 and are not sign-extended.
        header.PackSize = quint32(data.PackSize);
        header.UnpSize = quint32(data.UnpSize);
        Fill(header, data);
        return result;
    }

    // Skips the current entry (empty destination) or writes it there.
    int Process(int operation, const QString &destination)
    {
        // The full target path goes in the last argument, the name, and the separate folder
        // argument stays null. A skip passes null for both.
        if (FWide) {
            std::u16string name = destination.toStdU16String();
            return FEntry.ProcessFileW(FHandle, operation, nullptr, destination.isEmpty() ? nullptr : name.data());
        }
        QByteArray name = ZMPathToBytes(destination);
        return FEntry.ProcessFile(FHandle, operation, nullptr, destination.isEmpty() ? nullptr : name.data());
    }

    // Must be true before ReportProgress is called, because that falls back to the 8-bit setter
    // without testing it. The UTF-16 setter counts only for a handle opened through the wide set.
    bool CanReportProgress() const
    {
        return FEntry.SetProcessDataProc || (FWide && FEntry.SetProcessDataProcW);
    }

    // Needs an open handle, since the callback is registered on it.
    void ReportProgress()
    {
        if (FWide && FEntry.SetProcessDataProcW)
            FEntry.SetProcessDataProcW(FHandle, ProcessDataProcW);
        else
            FEntry.SetProcessDataProc(FHandle, ProcessDataProc);
    }

    // CloseArchive's answer; nothing is called on a handle that is not open.
    int Close()
    {
        // The handle is cleared as it is passed on, so the destructor does nothing after an
        // explicit Close, and a second Close answers Ok.
        return FHandle ? FEntry.CloseArchive(std::exchange(FHandle, nullptr)) : WCX::Ok;
    }

    int OpenResult = 0;

private:
    // Copies the fields that both header structures share by name; the file name and sizes differ
    // between them and are read in Next.
    template <typename Data>
    static void Fill(THeader &header, const Data &data)
    {
        header.HostOS = data.HostOS;
        header.FileCRC = quint32(data.FileCRC);
        header.FileTime = quint32(data.FileTime);
        header.UnpVer = data.UnpVer;
        header.Method = data.Method;
        header.FileAttr = quint32(data.FileAttr);
    }

    const TEntryPoints &FEntry;
    const bool FWide;
    WCX::Handle FHandle = nullptr;
};

// ---------------------------------------------------------------- progress

void TArcWCXNonWinFS::TProgress::StartFile(const QString &from, const QString &to, qint64 size)
{
    // Has to run before the plug-in is told to extract, or the first callbacks would be counted
    // against the previous file.
    CurFilenameFrom = from;
    CurFilenameTo = to;
    CurFileVolToHandle = size;
    CurFileVolDone = Reported = 0;
}

int TArcWCXNonWinFS::TProgress::Report(const QString &fileName, int size)
{
    // The answer goes back to the plug-in: 1 lets it go on, 0 asks it to stop.
    if (!Thread)
        return 1;
    if (Thread->Cancelled())
        return 0;
    if (size >= 0) {
        // A size of 0 or more is the number of bytes handled since the last call. It is added up
        // while the name is empty or matches the entry or its target; another name starts the
        // count again at this size.
        const bool sameFile = fileName.isEmpty() || fileName.compare(CurFilenameFrom, Qt::CaseInsensitive) == 0
                              || fileName.compare(CurFilenameTo, Qt::CaseInsensitive) == 0;
        CurFileVolDone = sameFile ? CurFileVolDone + size : size;
    } else if (size >= -100) {
        // Sizes from -1 to -100 are a percentage of the current file: -25 for a file of 2000 bytes
        // gives 500. Anything below -100 leaves the count as it is.
        CurFileVolDone = CurFileVolToHandle * -size / 100;
    }
    // The count is held within the size from the header, so a plug-in that reports too much cannot
    // push the job total past this file's share.
    const qint64 shown = qBound(qint64(0), CurFileVolDone, CurFileVolToHandle);
    // Only growth is passed on: after 500 bytes were reported, a step back to 400 adds nothing,
    // and a later 600 adds 100.
    if (shown > Reported) {
        Thread->Job().AddProcessed(shown - Reported, 0);
        Reported = shown;
    }
    return Thread->Job().CheckPoint() ? 1 : 0;
}

int TArcWCXNonWinFS::ProcessData(const QString &fileName, int size)
{
    // A callback that arrives while no extraction is registered is told to go on.
    TProgress *progress = GActiveExtraction.load();
    return progress ? progress->Report(fileName, size) : 1;
}

// ---------------------------------------------------------------- loading

TArcWCXNonWinFS::TArcWCXNonWinFS() : TArcBaseNonWinFS(nwtARCWCX) { FRefreshNeedsReopening = true; }

TArcWCXNonWinFS::~TArcWCXNonWinFS()
{
    // The entry points go before the library; no archive handle is open here.
    FEntry.reset();
    FLibrary.Unload();
}

std::unique_ptr<TArcBaseNonWinFS> TArcWCXNonWinFS::NewWorker() const { return std::make_unique<TArcWCXNonWinFS>(); }

// Does not return. The text is stored before the throw, so FLastErrorMsg and the exception say the
// same.
void TArcWCXNonWinFS::Raise(const QString &text)
{
    FLastErrorMsg = text;
    throw EZMNonWinFSError(text);
}

bool TArcWCXNonWinFS::LoadLibrary()
{
    if (FLibrary.IsLoaded())
        return true;
    if (!FLibrary.Load(FNonFSPIPath)) {
        // The type nwtNone marks a handler whose plug-in could not be used; UnloadPlugin leaves
        // the same mark.
        FNonWinFSType = nwtNone;
        FLastErrorMsg = ZMText("ZMArcErrLoadLibrary").replace(QLatin1String("%s"), FNonFSPIPath) + QStringLiteral("\r\n")
                        + FLibrary.ErrorText();
        return false;
    }
    // All dots go, so a plug-in file "foo.wcx" is named "foowcx".
    FPluginName = QFileInfo(FNonFSPIPath).fileName().remove(u'.');
    return true;
}

void TArcWCXNonWinFS::UnloadPlugin(const QString &reason)
{
    // The function pointers lead into the library, so they go first. With FEntry empty, a later
    // LoadPackerEntryPoints loads everything anew.
    FEntry.reset();
    FLibrary.Unload();
    FNonWinFSType = nwtNone;
    FNonFSCaps = 0;
    FLastErrorMsg = reason;
}

bool TArcWCXNonWinFS::LoadPackerEntryPoints()
{
    if (FEntry)
        return true;
    if (!LoadLibrary())
        return false;
    auto entry = std::make_unique<TEntryPoints>();
    entry->OpenArchive = Resolve<WCX::FnOpenArchive>(FLibrary, "OpenArchive");
    entry->ReadHeader = Resolve<WCX::FnReadHeader>(FLibrary, "ReadHeader");
    entry->CloseArchive = Resolve<WCX::FnCloseArchive>(FLibrary, "CloseArchive");
    entry->ProcessFile = Resolve<WCX::FnProcessFile>(FLibrary, "ProcessFile");
    entry->GetPackerCaps = Resolve<WCX::FnGetPackerCaps>(FLibrary, "GetPackerCaps");
    // The first missing name is the one reported. This check has to come before GetPackerCaps is
    // called below.
    const std::pair<const char *, bool> required[] = {{"OpenArchive", entry->OpenArchive != nullptr},
                                                      {"ReadHeader", entry->ReadHeader != nullptr},
                                                      {"CloseArchive", entry->CloseArchive != nullptr},
                                                      {"ProcessFile", entry->ProcessFile != nullptr},
                                                      {"GetPackerCaps", entry->GetPackerCaps != nullptr}};
    for (const auto &[name, present] : required)
        if (!present) {
            UnloadPlugin(ZMText("ZMArcErrPluginMissing").arg(FNonFSPIPath, QLatin1String(name)));
            return false;
        }
    entry->SetProcessDataProc = Resolve<WCX::FnSetProcessDataProc>(FLibrary, "SetProcessDataProc");
    entry->CanYouHandleThisFile = Resolve<WCX::FnCanYouHandleThisFile>(FLibrary, "CanYouHandleThisFile");
    entry->OpenArchiveW = Resolve<WCX::FnOpenArchiveW>(FLibrary, "OpenArchiveW");
    entry->ReadHeaderExW = Resolve<WCX::FnReadHeaderExW>(FLibrary, "ReadHeaderExW");
    entry->ProcessFileW = Resolve<WCX::FnProcessFileW>(FLibrary, "ProcessFileW");
    entry->SetProcessDataProcW = Resolve<WCX::FnSetProcessDataProcW>(FLibrary, "SetProcessDataProcW");
    entry->CanYouHandleThisFileW = Resolve<WCX::FnCanYouHandleThisFileW>(FLibrary, "CanYouHandleThisFileW");
    // The wide set is used only when opening, reading and processing all exist in it, because one
    // handle must not be passed between the two sets. CloseArchive serves both.
    FUseWide = entry->OpenArchiveW && entry->ReadHeaderExW && entry->ProcessFileW;
    // This handler only reads: the pane offers no change, whatever the plug-in can do.
    using namespace TNonWinFSCapBits;
    FNonFSCaps = entry->GetPackerCaps() & ~(NewArchives | Modify | Delete);
    // Stored last, so FEntry is never set for a plug-in that failed the check above.
    FEntry = std::move(entry);
    return true;
}

bool TArcWCXNonWinFS::CanYouHandleThis(const QString &filePath)
{
    if (!LoadPackerEntryPoints())
        return false;
    // The UTF-16 question is asked only for a path that UTF-16 can carry; other paths go on to the
    // 8-bit export.
    if (FUseWide && FEntry->CanYouHandleThisFileW && !ZMPathHasRawBytes(filePath)) {
        std::u16string name = filePath.toStdU16String();
        return FEntry->CanYouHandleThisFileW(name.data()) != 0;
    }
    if (!FEntry->CanYouHandleThisFile) {
        UnloadPlugin(ZMText("ZMArcErrPluginMissing").arg(FNonFSPIPath, QStringLiteral("CanYouHandleThisFile")));
        return false;
    }
    QByteArray name = ZMPathToBytes(filePath);
    return FEntry->CanYouHandleThisFile(name.data()) != 0;
}

// ---------------------------------------------------------------- listing

void TArcWCXNonWinFS::OpenNonWinFS(const QString &nonWinFSPath)
{
    // Clears the list of an earlier open, so that opening again does not add the entries twice.
    CloseNonWinFS();
    if (!LoadPackerEntryPoints())
        Raise(FLastErrorMsg);
    FLongNonFSPath = FShortNonFSPath = nonWinFSPath;
    // The name for an entry that has none, as in single-file formats: "notes.txt.gz" gives
    // "notes.txt".
    FDefaultName = QFileInfo(nonWinFSPath).completeBaseName();
    FindData archiveData;
    const quint64 archiveTime = GetFindData(nonWinFSPath, archiveData) ? archiveData.ftLastWriteTime : 0;
    // UTF-16 cannot carry a name that is not valid UTF-8: such archives go
    // through the 8-bit set, listing and extraction alike.
    TArchiveHandle archive(*FEntry, FUseWide && !ZMPathHasRawBytes(nonWinFSPath));
    if (!archive.Open(nonWinFSPath, WCX::OpenList))
        Raise(OpenErrorText(archive.OpenResult));
    THeader header;
    int result = WCX::Ok;
    int entries = 0;
    bool skipFailed = false;
    // Each header read has to be followed by a Process call, here a skip, before the next one is
    // read.
    while ((result = archive.Next(header)) == WCX::Ok) {
        AppendEntry(header, nonWinFSPath, archiveTime);
        ++entries;
        // Keeps the skip's code in result and notes that it came from the skip, since a failed
        // skip, unlike an unreadable header, always fails the listing.
        if ((skipFailed = (result = archive.Process(WCX::Skip, {})) != WCX::Ok))
            break;
    }
    // Closed by hand because the answer matters: the destructor would drop it.
    const int closed = archive.Close();
    // Some plug-ins end every listing with a read error instead of the end
    // code: after entries, a header that cannot be read ends the listing.
    // What it did not list stays unknown; an extraction still reports every
    // listed file it does not meet.
    const bool ended = result == WCX::EndArchive || (entries > 0 && !skipFailed);
    // A read error after three entries keeps the list, while the same error on the first header
    // raises. A failed close discards the list too.
    if (!ended || closed != WCX::Ok) {
        ClearItemLists();
        Raise(PluginErrorText(!ended ? result : closed));
    }
    // A listing that ended with a read error is kept, but its error text stays readable here.
    FLastErrorMsg = result == WCX::EndArchive ? QString() : PluginErrorText(result);
    TArcBaseNonWinFS::OpenNonWinFS(nonWinFSPath);
}

void TArcWCXNonWinFS::AppendEntry(const THeader &header, const QString &, quint64 archiveTime)
{
    // Entries whose path cannot be normalised are left out. ExtractEntries applies the same test
    // and the same default name, so both walks agree on what an entry is called.
    QString fullPath = header.Name;
    if (!NormaliseEntryPath(fullPath))
        return;
    if (fullPath.isEmpty())
        fullPath = FDefaultName;
    auto item = std::make_unique<TFSItem>();
    item->SetFullPath(fullPath);
    item->DisplayName = fullPath.section(FDelimiter, -1);
    // A symbolic link, or a shortcut file of the other system.
    item->IsLink = header.IsSymLink() || item->DisplayName.endsWith(QLatin1String(".lnk"), Qt::CaseInsensitive);
    item->IsFolder = header.IsFolder();
    // A POSIX mode must not be copied here, as its bits mean something else as file attributes.
    // Read-only then follows from the owner's write bit: 0444 sets it, 0644 does not.
    quint32 attributes = header.IsPosix() ? 0 : header.FileAttr;
    if (item->IsFolder)
        attributes |= FILE_ATTRIBUTE_DIRECTORY;
    else if (!(header.Mode() & 0200))
        attributes |= FILE_ATTRIBUTE_READONLY;
    item->FileData.dwFileAttributes = attributes;
    item->FileData.dwUnixMode = header.Mode();
    item->LVSize = item->IsFolder ? LVSizeFolder : LVSizeNotComputed;
    TFSItemExtra &archived = item->ExtraToWrite();
    archived.UnpSize = item->IsFolder ? 0 : qint64(header.UnpSize);
    archived.PackSize = item->IsFolder ? 0 : qint64(header.PackSize);
    item->FileData.nFileSize = quint64(archived.UnpSize);
    archived.FileCRC = header.FileCRC;
    archived.HostOS = QString::number(header.HostOS);
    archived.Method = QString::number(header.Method);
    archived.UnpVer = header.UnpVer;
    const quint64 fileTime = header.UtcFileTime();
    // An entry without a usable time takes the archive's own. Extraction reads the time from this
    // item, so the written file gets the time that was listed.
    archived.FileTime = fileTime ? fileTime : archiveTime;
    item->FileData.ftLastWriteTime = archived.FileTime;
    item->ImageIndex = item->OpenImageIndex = item->ClosedImageIndex = item->OverlayIndex = -1;
    item->IsFileSystem = true;
    AppendItem(std::move(item));
}

// Only the list goes; the plug-in stays loaded for the next open.
void TArcWCXNonWinFS::CloseNonWinFS() { ClearItemLists(); }

// ---------------------------------------------------------------- extraction

bool TArcWCXNonWinFS::GetFiles(const QStringList &srcFullPaths, const QString &containerPath,
                               const QString &dstFullPath, const QString &nonFSRootDir, const QString &filesMask,
                               const TActionToEnd &actionToEnd, bool backGround, bool noConfirmCollision)
{
    // The callback cannot tell two extractions apart, so a second one is refused. The counter
    // covers a job from its start until its end is delivered, the pointer only the time in which
    // the plug-in is working.
    if (GPluginJobs.load() > 0 || GActiveExtraction.load()) {
        FLastErrorMsg = ZMText("ZMArcErrPluginBusy");
        FLastOperationOnError = true;
        return false;
    }
    // Counted before the job starts: a job that ends at once is uncounted
    // when its end is delivered, later on this thread.
    ++GPluginJobs;
    if (TArcBaseNonWinFS::GetFiles(srcFullPaths, containerPath, dstFullPath, nonFSRootDir, filesMask, actionToEnd,
                                   backGround, noConfirmCollision))
        return true;
    // No job was started, so no end will arrive to take the count back.
    --GPluginJobs;
    return false;
}

void TArcWCXNonWinFS::OperationThreadTerminated(TTrdNonFS *sender)
{
    TArcBaseNonWinFS::OperationThreadTerminated(sender);
    // Taken back after the base class has handled the end, so an extraction started from within
    // that handling is still refused.
    --GPluginJobs;
}

void TArcWCXNonWinFS::ThreadExtract(TTrdNonFS *thread, const QStringList *srcFullPaths, const QString &containerPath,
                                    const QString &dstFullPath, const QString &nonFSRootDir)
{
    // The plug-in is not loaded here; its entry points must already be in place.
    if (!FEntry) {
        thread->LastOperOnError = true;
        Raise(FLastErrorMsg.isEmpty() ? PackerErrorText(WCX::NotSupported) : FLastErrorMsg);
    }
    const QString dst = FolderWithSlash(dstFullPath);
    FLastErrorMsg.clear();
    PrepareExtraction(thread, true, srcFullPaths, containerPath, dst, nonFSRootDir);
    if (lFileList.isEmpty())
        return; // the folders are made
    // The same choice of set as in OpenNonWinFS, so names are decoded alike and match the listed
    // ones.
    TArchiveHandle archive(*FEntry, FUseWide && !ZMPathHasRawBytes(FLongNonFSPath));
    // Without a callback the plug-in could neither report bytes nor be told to stop in the middle
    // of a file.
    if (!archive.CanReportProgress()) {
        thread->LastOperOnError = true;
        Raise(ZMText("ZMArcErrPluginMissing").arg(FNonFSPIPath, QStringLiteral("SetProcessDataProc")));
    }
    TZMBeneathFolder destination;
    int error = 0;
    if (!destination.Open(dst, &error))
        Raise(ZMText("ZMOpsTrdErrCreateDir").replace(QLatin1String("%s"), dst));
    TProgress progress;
    progress.Thread = thread;
    // The exchange succeeds only while no extraction is registered, so the test and the claim are
    // one step.
    TProgress *idle = nullptr;
    if (!GActiveExtraction.compare_exchange_strong(idle, &progress))
        Raise(ZMText("ZMArcErrPluginBusy"));
    // Declared after the claim, so a refused extraction never clears the pointer of the running
    // one. It is also destroyed before progress, so the pointer does not outlast the object it
    // leads to.
    struct TRelease
    {
        ~TRelease() { GActiveExtraction = nullptr; }
    } release;
    if (!archive.Open(FLongNonFSPath, WCX::OpenExtract))
        Raise(OpenErrorText(archive.OpenResult));
    // Set between opening and the first entry: it needs the handle, and data may be reported from
    // the first Process call on.
    archive.ReportProgress();
    TExtractTargets targets(*thread, destination);
    const int result = ExtractEntries(*thread, archive, destination, targets, progress);
    const int closed = archive.Close();
    // Comes before the other results, so that errors caused by the cancelling itself are replaced
    // by the abort message.
    if (thread->Cancelled()) {
        thread->ClearLog();
        Raise(PackerErrorText(WCX::Aborted));
    }
    QString pluginError;
    // Ok is no error here: the walk also ends with it when it was stopped between entries. A read
    // or extraction error takes precedence over one from closing.
    if (result != WCX::EndArchive && result != WCX::Ok)
        pluginError = PluginErrorText(result);
    else if (closed != WCX::Ok)
        pluginError = PluginErrorText(closed);
    const QString text = targets.FinalError(pluginError);
    if (!text.isEmpty()) {
        thread->LastOperOnError = true;
        Raise(text);
    }
}

bool TArcWCXNonWinFS::CommitWritten(TZMBeneathFolder &destination, const QString &temporary, const QString &relative,
                                    const THeader &header, quint64 fileTime, int &error)
{
    // The plug-in wrote by name: the file there must still be a plain file,
    // and not the empty one made for it when the entry has data.
    error = 0;
    qint64 size = 0;
    const int written = destination.OpenRegularFile(temporary, &size, &error);
    if (written < 0)
        return false;
    // An empty file passes only if the header says it is empty. With data present, the size is not
    // compared with the header's.
    bool done = size > 0 || header.UnpSize == 0;
    // Mode and time are set before the commit, so the file already has them when it appears under
    // its final name.
    done = done && TZMBeneathFolder::SetModeAndTime(written, header.Mode(), UnixNsOfFileTime(fileTime), &error);
    // CloseFile stands first, so the file is closed after a failure too. It gets the error
    // variable only if all went well so far, which keeps the first error.
    done = TZMBeneathFolder::CloseFile(written, done ? &error : nullptr) && done;
    return done && destination.Commit(temporary, relative, &error);
}

int TArcWCXNonWinFS::ExtractEntries(TTrdNonFS &thread, TArchiveHandle &archive, TZMBeneathFolder &destination,
                                    TExtractTargets &targets, TProgress &progress)
{
    const QSet<QString> chosen(lFileList.begin(), lFileList.end());
    // The chosen files not yet seen; what is left at the end was listed but is missing from this
    // walk.
    QSet<QString> notMet = chosen;
    const QString dst = destination.Folder();
    THeader header;
    int result = WCX::Ok;
    int error = 0;
    bool headerUnreadable = false;
    // The skip's code lands in result, so a failed skip ends the loop through its condition.
    auto skip = [&] { result = archive.Process(WCX::Skip, {}); };
    while (result == WCX::Ok && !targets.Stopped() && !thread.Cancelled()) {
        if ((result = archive.Next(header)) != WCX::Ok) {
            headerUnreadable = result != WCX::EndArchive;
            break;
        }
        QString name = header.Name;
        // Folders are passed over because PrepareExtraction has made them. The entry must still be
        // skipped to reach the next header.
        if (!NormaliseEntryPath(name) || header.IsFolder() || !chosen.contains(name.isEmpty() ? FDefaultName : name)) {
            skip();
            continue;
        }
        if (name.isEmpty())
            name = FDefaultName;
        // Removed as soon as it is met, so a file later skipped or failed is not reported as
        // missing as well.
        notMet.remove(name);
        QString relative = targets.RelativeTarget(name, GetDestinationPath(name, dst));
        if (relative.isEmpty()) {
            skip();
            continue;
        }
        thread.Job().SetCurrent(name, dst + relative);
        thread.Job().SetCurrentSize(qint64(header.UnpSize));
        const TSinkAnswer collision = targets.ResolveCollision(relative);
        // No skip is needed as the walk ends here. The result is still Ok, so the files not
        // reached are not reported as missing.
        if (collision == TSinkAnswer::Abort)
            break;
        if (collision == TSinkAnswer::Skip) {
            skip();
            continue;
        }
        QString temporary;
        // The plug-in gets a plain name: it may not pass every byte of a name on.
        const int fd = destination.CreateTemporary(relative, temporary, &error, true);
        if (fd < 0) {
            // One file that cannot be created does not end the walk; the entry is skipped and the
            // next is tried.
            if (!targets.RefusedForLink(name, error))
                targets.Fail(ZMText("ZMArcErrECreate") + QStringLiteral("\r\n") + dst + relative, error);
            skip();
            continue;
        }
        // The plug-in takes a path and opens the file itself, so this descriptor is of no further
        // use.
        TZMBeneathFolder::CloseFile(fd, nullptr);
        progress.StartFile(name, dst + temporary, qint64(header.UnpSize));
        result = archive.Process(WCX::Extract, dst + temporary);
        // A failed extraction ends the whole walk, not just this file. After a cancel the partial
        // file is removed without an error entry.
        if (result != WCX::Ok || thread.Cancelled()) {
            destination.Discard(temporary);
            if (!thread.Cancelled())
                targets.Fail(name + QStringLiteral(" - ") + PluginErrorText(result), 0);
            break;
        }
        const TFSItem *item = FindItem(name);
        // After a failed commit the walk goes on without a skip, since Process has already moved
        // past this entry.
        if (!CommitWritten(destination, temporary, relative, header, item ? item->Extra().FileTime : 0, error)) {
            destination.Discard(temporary);
            targets.Fail(ZMText("ZMArcErrEWrite") + QStringLiteral("\r\n") + dst + relative, error);
            continue;
        }
        // Adds what the callbacks left out, so a file counts in full: 1000 bytes with 600 reported
        // adds 400, and one finished file.
        thread.Job().AddProcessed(qMax(qint64(0), qint64(header.UnpSize) - progress.Reported), 1);
    }
    // A file the listing showed and the extraction never met is not there.
    // A header that cannot be read after all of them ends it like the end
    // code (as some plug-ins end every archive).
    if ((result == WCX::EndArchive || headerUnreadable) && !thread.Cancelled()) {
        for (const QString &name : std::as_const(notMet))
            targets.Fail(name + QStringLiteral(" - ") + ZMText("ZMErrItemNotFound"), 0);
        // Turns an unreadable last header into a normal end once every chosen file was met. If
        // some are missing, the read error is returned.
        if (notMet.isEmpty())
            return WCX::EndArchive;
    }
    return result;
}
