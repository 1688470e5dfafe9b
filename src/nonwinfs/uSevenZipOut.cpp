/*
 * Turns a batch of items into an archive by letting the archive library pull them through
 * COM-style interfaces. Items are first collected from disk or built by hand; UpdateToFile then
 * opens a file, WriteTo gets the library's archive object, applies the stored properties and runs
 * UpdateItems, and Commit finishes the file. While UpdateItems runs, the library asks the callback
 * for flags, properties and source streams and writes to the output stream. Both objects record
 * what went wrong, and WriteTo reads that afterwards to choose the error text. Apart from this,
 * PackingOfMethods turns the method texts of existing entries into packing settings.
 */
#include "nonwinfs/uSevenZipOut.h"

#include "Utils/uZMMask.h"
#include "lang/uLang.h"
#include "platform/FindData.h"
#include "platform/uAtomicFile.h"
#include "platform/uFileSystem.h"
#include "platform/uPathBytes.h"

#include <QDateTime>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

using namespace Z7;

namespace {

// Tells a reader of the attributes that their upper 16 bits hold the Unix mode: a writable regular
// file with mode 0644 (st_mode 0x81A4) becomes 0x81A48000.
constexpr quint32 UnixExtension = 0x8000;

// A source file read through the fault layer; owns its descriptor.
class TFdInStream final : public T7zObject<ISequentialInStream>
{
public:
    explicit TFdInStream(int fd) : FFd(fd) {}
    ~TFdInStream() override { ::close(FFd); }
    HRESULT QueryInterface(const GUID &iid, void **object) override
    {
        if (Answer<ISequentialInStream>(iid, IID_ISequentialInStream, object)
            || Answer<ISequentialInStream>(iid, IID_IUnknown, object))
            return S_OK;
        *object = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT Read(void *data, quint32 size, quint32 *processedSize) override
    {
        // Cleared first, so a failed read reports no bytes.
        if (processedSize)
            *processedSize = 0;
        ssize_t got;
        // A signal can interrupt the call before any byte arrives; that is not a failure of the
        // source, so the read is repeated.
        do
            got = ZMFs::Read(FFd, data, size);
        while (got < 0 && errno == EINTR);
        if (got < 0)
            return E_FAIL;
        // May be less than size; zero bytes with S_OK is how the end of the stream is told.
        if (processedSize)
            *processedSize = quint32(got);
        return S_OK;
    }

private:
    int FFd;
};

// Serves content that has no file to read: link targets and the empty data of folders. It holds
// its own QByteArray, so the bytes stay valid for as long as the library keeps the stream.
class TMemoryInStream final : public T7zObject<ISequentialInStream>
{
public:
    explicit TMemoryInStream(QByteArray data) : FData(std::move(data)) {}
    HRESULT QueryInterface(const GUID &iid, void **object) override
    {
        if (Answer<ISequentialInStream>(iid, IID_ISequentialInStream, object)
            || Answer<ISequentialInStream>(iid, IID_IUnknown, object))
            return S_OK;
        *object = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT Read(void *data, quint32 size, quint32 *processedSize) override
    {
        // Cut to what is left: with 10 bytes, position 8 and size 5 this gives 2, and the next
        // call gives 0, the end of the data.
        const qsizetype n = std::min<qsizetype>(size, FData.size() - FPosition);
        std::memcpy(data, FData.constData() + FPosition, size_t(n));
        FPosition += n;
        if (processedSize)
            *processedSize = quint32(n);
        return S_OK;
    }

private:
    QByteArray FData;
    qsizetype FPosition = 0;
};

// The new archive: a seekable descriptor written through the fault layer.
// What is written goes to the disk in the background every few megabytes:
// the archive is flushed before it takes its name, and that flush then waits
// for the last part only.
class TFdOutStream final : public T7zObject<IOutStream>
{
public:
    // Tracking starts at the descriptor's present offset. FRunStart is initialised from FPosition,
    // so FPosition must stay declared before it.
    explicit TFdOutStream(int fd) : FFd(fd), FPosition(qint64(::lseek(fd, 0, SEEK_CUR))), FRunStart(FPosition) {}
    HRESULT QueryInterface(const GUID &iid, void **object) override
    {
        if (Answer<IOutStream>(iid, IID_IOutStream, object) || Answer<IOutStream>(iid, IID_ISequentialOutStream, object)
            || Answer<IOutStream>(iid, IID_IUnknown, object))
            return S_OK;
        *object = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT Write(const void *data, quint32 size, quint32 *processedSize) override
    {
        if (processedSize)
            *processedSize = 0;
        if (!ZMFs::WriteAll(FFd, data, size)) {
            // Saved at once, before another call can change errno; WriteTo later uses it to name
            // the disk error instead of a general failure.
            Error = errno;
            return E_FAIL;
        }
        NoteWritten(size);
        if (processedSize)
            *processedSize = size;
        return S_OK;
    }
    HRESULT Seek(qint64 offset, quint32 seekOrigin, quint64 *newPosition) override
    {
        // Origins 0 and 1 are the start and the current position; any other value is taken as the
        // end.
        const off_t at = ::lseek(FFd, offset, seekOrigin == 0 ? SEEK_SET : seekOrigin == 1 ? SEEK_CUR : SEEK_END);
        if (at < 0)
            return E_FAIL;
        // The run is not touched here: NoteWritten finds the break at the next write, and a seek
        // that ends where the run ends does not break it.
        FPosition = qint64(at);
        if (newPosition)
            *newPosition = quint64(at);
        return S_OK;
    }
    HRESULT SetSize(quint64 newSize) override { return ZMFs::Truncate(FFd, qint64(newSize)) ? S_OK : E_FAIL; }
    int Error = 0;

private:
    static constexpr qint64 WriteBackStep = qint64(8) << 20;

    // Called after the bytes are written, with FPosition still at their start. Two writes of 4 MiB
    // from offset 0 make a run of 8 MiB, which is handed to StartWriteBack as (0, 8 MiB); the next
    // run then starts at 8 MiB with length 0. If the library seeks back to 0 to fill in a header,
    // 0 differs from 8 MiB and a run starts there. A run broken off below the step is not handed
    // over and is left to the final flush.
    void NoteWritten(quint32 size)
    {
        // A run of writes that follow each other; a seek starts a new one.
        if (FPosition != FRunStart + FRunLength) {
            FRunStart = FPosition;
            FRunLength = 0;
        }
        FPosition += size;
        FRunLength += size;
        if (FRunLength >= WriteBackStep) {
            ZMFs::StartWriteBack(FFd, FRunStart, FRunLength);
            FRunStart = FPosition;
            FRunLength = 0;
        }
    }

    int FFd;
    qint64 FPosition;
    qint64 FRunStart;
    qint64 FRunLength = 0;
};

// The library's way to the batch: an index it passes is a position in FBatch. Plugin, batch and
// callbacks are held by reference, so they must outlive the UpdateItems call; the password is a
// copy. The three public flags are read by WriteTo once the library has returned.
class TUpdateCallback final : public T7zObject<IArchiveUpdateCallback, ICryptoGetTextPassword2>
{
public:
    TUpdateCallback(const T7zPlugin &plugin, const T7zBatchList &batch, const QString &password,
                    const T7zWriteCallbacks &callbacks)
        : FPlugin(plugin), FBatch(batch), FPassword(password), FCallbacks(callbacks)
    {
    }
    HRESULT QueryInterface(const GUID &iid, void **object) override
    {
        // IProgress and IUnknown are answered through the same base, because COM tells objects
        // apart by their IUnknown pointer and two bases would give two of them.
        if (Answer<IArchiveUpdateCallback>(iid, IID_IArchiveUpdateCallback, object)
            || Answer<IArchiveUpdateCallback>(iid, IID_IProgress, object)
            || Answer<IArchiveUpdateCallback>(iid, IID_IUnknown, object)
            || Answer<ICryptoGetTextPassword2>(iid, IID_ICryptoGetTextPassword2, object))
            return S_OK;
        *object = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT SetTotal(quint64 total) override
    {
        FTotal = total;
        return S_OK;
    }
    HRESULT SetCompleted(const quint64 *done) override
    {
        // A null count is passed on as 0, and the total is 0 until SetTotal has been called.
        // Cancelled is kept besides E_ABORT, so the caller's wish is recognised whatever code
        // UpdateItems ends with.
        if (FCallbacks.Progress && !FCallbacks.Progress(done ? *done : 0, FTotal)) {
            Cancelled = true;
            return E_ABORT;
        }
        return S_OK;
    }
    HRESULT GetUpdateItemInfo(quint32 index, qint32 *newData, qint32 *newProperties, quint32 *indexInArchive) override
    {
        if (index >= FBatch.size())
            return E_INVALIDARG;
        // Flags by example: 3 (NewData and NewProperties) gives 1, 1 and no old index; 6 (Existing
        // and NewProperties), a rename, gives 0, 1 and IndexBeforeDelete; 4, an entry whose
        // position shifted, gives 0, 0 and IndexBeforeDelete; 0 gives 0, 0 and the index itself.
        const T7zBatchItem &item = FBatch[index];
        using namespace TBatchModification;
        const bool data = item.Modification & NewData;
        if (newData)
            *newData = data ? 1 : 0;
        if (newProperties)
            *newProperties = item.Modification == 0 ? 0 : (item.Modification & NewProperties) ? 1 : 0;
        // 0xFFFFFFFF means the item has no counterpart in the old archive. NewData takes
        // precedence over Existing here.
        if (indexInArchive)
            *indexInArchive = data ? 0xFFFFFFFFu : (item.Modification & Existing) ? item.IndexBeforeDelete : index;
        return S_OK;
    }
    HRESULT GetProperty(quint32 index, quint32 propId, PROPVARIANT *value) override
    {
        *value = PROPVARIANT();
        if (index >= FBatch.size())
            return E_INVALIDARG;
        const T7zBatchItem &item = FBatch[index];
        // A property not filled in below, such as an empty path, an unknown mode or an unhandled
        // propId, keeps the default variant and still returns S_OK, so the library does not stop
        // over it.
        switch (propId) {
        case kpidPath:
            if (!item.PackedPath.isEmpty()) {
                value->vt = VT_BSTR;
                // By COM convention the receiver frees the string, so it is allocated through the
                // plugin.
                value->bstrVal = FPlugin.AllocPath(item.PackedPath);
            }
            break;
        // True is -1 in a VT_BOOL variant, not 1.
        case kpidIsDir: value->vt = VT_BOOL; value->boolVal = item.IsFolder ? -1 : 0; break;
        case kpidSize: value->vt = VT_UI8; value->uhVal = item.Size; break;
        case kpidAttrib: value->vt = VT_UI4; value->ulVal = item.Attributes; break;
        case kpidCTime: SetTime(*value, item.CreationTime); break;
        case kpidMTime: SetTime(*value, item.LastWriteTime); break;
        case kpidIsAnti: value->vt = VT_BOOL; value->boolVal = item.IsAnti ? -1 : 0; break;
        case kpidPosixAttrib:
            if (item.HasPosixMode) {
                value->vt = VT_UI4;
                value->ulVal = item.PosixMode;
            }
            break;
        default: break;
        }
        return S_OK;
    }
    // Gives the library a stream for one item, with a reference it releases when done. S_FALSE
    // with a null stream tells it to leave the item out and go on.
    HRESULT GetStream(quint32 index, ISequentialInStream **inStream) override
    {
        *inStream = nullptr;
        if (index >= FBatch.size())
            return E_INVALIDARG;
        const T7zBatchItem &item = FBatch[index];
        // Told before the open and for folders and links too, so a source that then cannot be
        // opened has already been announced.
        if (FCallbacks.SourceOpened)
            FCallbacks.SourceOpened(item);
        if (item.SourceMode == smStream || item.IsFolder) {
            // Some writers ask a folder for its (empty) data too.
            *inStream = new TMemoryInStream(item.IsFolder ? QByteArray() : item.Data);
        } else {
            const int fd = ZMFs::OpenRead(item.FileName);
            // errno must still be the one OpenRead left when it is passed to SourceFailed.
            if (fd < 0) {
                // A source gone since it was listed is passed over (or stops the write).
                if (FCallbacks.SourceFailed && FCallbacks.SourceFailed(item, errno))
                    return S_FALSE;
                // Reached when the handler returns false or none is set. The flag makes WriteTo
                // report a failure whatever UpdateItems returns.
                FailedSource = true;
                return E_FAIL;
            }
            *inStream = new TFdInStream(fd);
        }
        (*inStream)->AddRef();
        return S_OK;
    }
    // The result is just noted and the library goes on; WriteTo checks ItemFailed, since
    // UpdateItems may return S_OK all the same.
    HRESULT SetOperationResult(qint32 result) override
    {
        // Any result but success is a failure of the whole write.
        if (result != 0)
            ItemFailed = true;
        return S_OK;
    }
    // An empty password means no encryption. The string is allocated in that case too, so the
    // library gets a valid BSTR to free, and null is left to mean that memory ran out.
    HRESULT CryptoGetTextPassword2(qint32 *passwordIsDefined, BSTR *password) override
    {
        *passwordIsDefined = FPassword.isEmpty() ? 0 : 1;
        *password = FPlugin.AllocString(FPassword);
        return *password ? S_OK : E_OUTOFMEMORY;
    }

    bool Cancelled = false;
    bool ItemFailed = false;
    bool FailedSource = false;

private:
    static constexpr HRESULT E_OUTOFMEMORY = qint32(0x8007000Eu);
    // Splits the 64-bit FILETIME into halves: 0x01D9ABCD12345678 gives low 0x12345678 and high
    // 0x01D9ABCD.
    static void SetTime(PROPVARIANT &value, quint64 time)
    {
        value.vt = VT_FILETIME;
        value.filetime.dwLowDateTime = quint32(time);
        value.filetime.dwHighDateTime = quint32(time >> 32);
    }

    const T7zPlugin &FPlugin;
    const T7zBatchList &FBatch;
    QString FPassword;
    const T7zWriteCallbacks &FCallbacks;
    quint64 FTotal = 0;
};

// "a/b.txt" gives "b.txt" and a path without a slash comes back whole, but "a/b/" gives an empty
// string, so folder names have to come without the trailing slash.
QString LastPartOf(const QString &path) { return path.section(u'/', -1); }

// An item of a file-system entry (never followed when a link).
bool ItemOfEntry(const QString &fileName, const QString &packedPath, T7zBatchItem &item)
{
    // A missing entry returns false with item unchanged; callers use that to pass over it.
    const ZMFs::TEntry entry = ZMFs::Entry(fileName);
    if (!entry.Exists)
        return false;
    const struct stat &st = entry.St;
    item.FileName = fileName;
    item.PackedPath = packedPath;
    item.IsFolder = S_ISDIR(st.st_mode);
    item.HasPosixMode = true;
    item.PosixMode = st.st_mode;
    item.Attributes = UnixExtension | (quint32(st.st_mode) << 16);
    if (item.IsFolder)
        item.Attributes |= FILE_ATTRIBUTE_DIRECTORY;
    // Judged by the owner's write bit alone, not by whether this process could write.
    if (!(st.st_mode & S_IWUSR))
        item.Attributes |= FILE_ATTRIBUTE_READONLY;
    if (LastPartOf(fileName).startsWith(u'.'))
        item.Attributes |= FILE_ATTRIBUTE_HIDDEN;
    item.LastWriteTime = UnixTimeToFileTime(st.st_mtim.tv_sec, quint32(st.st_mtim.tv_nsec));
    // No separate creation time is taken from the entry, so both times are the same.
    item.CreationTime = item.LastWriteTime;
    item.Modification = TBatchModification::NewData | TBatchModification::NewProperties;
    if (S_ISLNK(st.st_mode)) {
        // Stored as a link: its target is the content.
        item.SourceMode = smStream;
        item.Data = ZMFs::ReadLink(fileName);
        // Counted from the target just read, so the size told to the library matches the bytes its
        // stream gives.
        item.Size = quint64(item.Data.size());
    } else {
        // st_size of a folder is the file system's own bookkeeping; counted in, it would inflate
        // VolumeOf.
        item.Size = item.IsFolder ? 0 : quint64(st.st_size);
    }
    return true;
}

} // namespace

// The table follows the order of NCompressMethodID, so a new method needs its text at the same
// place and a higher CompressMethodCount. The two PPMd ids share one name. An id outside the table
// gives a null string.
QString MethodPropertyText(NCompressMethodID method)
{
    static const char *const texts[CompressMethodCount] = {"COPY", "LZMA", "LZMA2", "PPMD", "BZIP2", "DEFLATE",
                                                           "DEFLATE64", "PPMD", "SHA256", "SHA1", "CRC32", "CRC64",
                                                           "GNU", "POSIX"};
    const int index = int(method);
    return index >= 0 && index < CompressMethodCount ? QString::fromLatin1(texts[index]) : QString();
}

namespace {

// "24" is 2^24 bytes; "384k", "64m", "1g" carry their unit.
quint64 SizeOfMethodParameter(const QString &text)
{
    static const QString units = QStringLiteral("bkmg");
    const QString lower = text.toLower();
    // The unit's place in "bkmg" times 10 is the shift: "384k" is 384 << 10 = 393216 and "64m" is
    // 64 << 20 = 67108864. The empty text is caught first, as back() needs a character; it then
    // fails as a number.
    const qsizetype unit = lower.isEmpty() ? -1 : units.indexOf(lower.back());
    bool ok = false;
    const quint64 value = (unit >= 0 ? lower.chopped(1) : lower).toULongLong(&ok);
    // 0 stands for "no size given"; callers compare with the default and so ignore it.
    if (!ok)
        return 0;
    if (unit >= 0)
        return value << (10 * unit);
    // A bare number below 64 is an exponent, so "24" gives 16777216; from 64 on the shift would be
    // undefined, and the number is taken as bytes.
    return value < 64 ? quint64(1) << value : value;
}

// The coder of a 7z method text: filters and encryption come beside it.
QString MainCoder(const QString &methodText)
{
    // Names are compared without their parameters and in upper case: "BCJ LZMA2:26 7zAES:19" skips
    // BCJ and returns "LZMA2:26", parameters kept. A text of nothing but these names gives an
    // empty string.
    static const QStringList others{QStringLiteral("BCJ"),   QStringLiteral("BCJ2"),  QStringLiteral("ARM"),
                                    QStringLiteral("ARM64"), QStringLiteral("ARMT"),  QStringLiteral("PPC"),
                                    QStringLiteral("IA64"),  QStringLiteral("SPARC"), QStringLiteral("DELTA"),
                                    QStringLiteral("SWAP2"), QStringLiteral("SWAP4"), QStringLiteral("7ZAES"),
                                    QStringLiteral("RISCV"), QStringLiteral("AES")};
    for (const QString &token : methodText.split(u' ', Qt::SkipEmptyParts))
        if (!others.contains(token.section(u':', 0, 0).toUpper()))
            return token;
    return {};
}

constexpr quint64 DefaultDictionary = quint64(1) << 24; // the library's at the normal level

} // namespace

// The first text that is not blank decides for the whole archive; later entries are not looked at.
// In a 7z, "LZMA2:26 BCJ" gives LZMA2, 64 MiB and level 9, "LZMA2:25" gives 32 MiB and level 7,
// and "LZMA2:24" sets the method alone, because 16 MiB is not above the default. An unknown method
// leaves the result unset.
TArchivePacking PackingOfMethods(const QStringList &entryMethods, bool sevenZip)
{
    TArchivePacking packing;
    QString text;
    for (const QString &method : entryMethods)
        if (!method.trimmed().isEmpty()) {
            text = method.trimmed();
            break;
        }
    // Outside 7z the text is not split at spaces; the whole of it is read as a name and its
    // parameters.
    const QString coder = sevenZip ? MainCoder(text) : text;
    const QStringList parts = coder.split(u':', Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return packing;
    const QString name = parts.first().toUpper();
    if (name == QLatin1String("LZMA") || name == QLatin1String("LZMA2")) {
        packing.Method = name;
        const quint64 dictionary = parts.size() > 1 ? SizeOfMethodParameter(parts[1]) : 0;
        if (sevenZip && dictionary > DefaultDictionary) {
            packing.Dictionary = dictionary;
            // Only the higher levels take dictionaries this big.
            packing.Level = dictionary >= (quint64(1) << 26) ? 9 : 7;
        }
    } else if (name == QLatin1String("PPMD")) {
        packing.Method = QStringLiteral("PPMd");
        // "PPMD:o6:mem26" gives order 6 and 64 MiB, while "mem23" is 8 MiB, below the default, and
        // leaves Dictionary at 0. The prefixes are matched in lower case.
        for (const QString &parameter : parts.mid(1)) {
            if (parameter.startsWith(u'o'))
                packing.Order = parameter.mid(1).toUInt();
            else if (parameter.startsWith(QLatin1String("mem")) && SizeOfMethodParameter(parameter.mid(3)) > DefaultDictionary)
                packing.Dictionary = SizeOfMethodParameter(parameter.mid(3));
        }
        // An order that is not a number reads as 0; it is put back to the unset mark so that 0 is
        // not taken for a real order.
        if (!packing.Order)
            packing.Order = 0xFFFFFFFFu;
    } else if (name == QLatin1String("BZIP2") || name == QLatin1String("DEFLATE64")) {
        packing.Method = name == QLatin1String("BZIP2") ? QStringLiteral("BZip2") : QStringLiteral("Deflate64");
    } else if (name == QLatin1String("DEFLATE")) {
        packing.Method = QStringLiteral("Deflate");
        // Zip keeps how hard Deflate worked in the entry's flags.
        const QString how = parts.size() > 1 ? parts[1].toLower() : QString();
        // Any other word, or none, leaves Level unset.
        if (how == QLatin1String("maximum"))
            packing.Level = 9;
        else if (how == QLatin1String("fast"))
            packing.Level = 3;
        else if (how.startsWith(QLatin1String("super")))
            packing.Level = 1;
    } else if (name == QLatin1String("STORE") || name == QLatin1String("COPY")) {
        packing.Method = QStringLiteral("Copy");
        packing.Level = 0;
    }
    return packing;
}

// FPlugin is taken from FOwnPlugin, which therefore has to stay declared first. The archive object
// is not made yet; Archive() does that at the first write, so a format that cannot be written
// shows up there.
T7zOutArchive::T7zOutArchive(const QString &libraryPath, int formatClass)
    : FOwnPlugin(std::make_unique<T7zPlugin>(libraryPath)), FPlugin(FOwnPlugin.get()), FFormatClass(formatClass)
{
}

T7zOutArchive::T7zOutArchive(const T7zPlugin &plugin, IOutArchive *updater) : FPlugin(&plugin), FArchive(updater)
{
    // Takes a reference of its own, so the caller keeps and releases its own; updater must not be
    // null.
    FArchive->AddRef();
}

T7zOutArchive::~T7zOutArchive()
{
    // Done in the destructor's body, while FOwnPlugin is still alive: members are destroyed after
    // it, and the object's code belongs to the plugin.
    if (FArchive)
        FArchive->Release();
}

// Folders and missing entries are passed over without a word; folders come in through AddFilesTo.
void T7zOutArchive::AddFileTo(const QString &fileName, const QString &packedPath, T7zBatchList &list)
{
    T7zBatchItem item;
    if (ItemOfEntry(fileName, packedPath, item) && !item.IsFolder)
        list.push_back(std::move(item));
}

// Walks one level, then calls itself for each folder found. With dir "/src" and path "a",
// "/src/x.txt" is stored as "a/x.txt" and "/src/sub" is walked with path "a/sub". The wildcards
// choose files and links; folder names are not tested against them.
void T7zOutArchive::AddFilesTo(const QString &dir, const QString &path, const QString &wildcards, bool recurse,
                               T7zBatchList &list)
{
    const QString folder = dir.endsWith(u'/') ? dir : dir + u'/';
    const QString prefix = path.isEmpty() ? QString() : (path.endsWith(u'/') ? path : path + u'/');
    const TZMMask mask(wildcards);
    // The list may already hold items from other calls, so what this folder brought is measured
    // from here.
    const size_t before = list.size();
    QList<QByteArray> names;
    ZMFs::ListNames(folder, names);
    // Sorted by raw bytes, so the order of items does not depend on the order the file system
    // lists them in.
    std::sort(names.begin(), names.end());
    QStringList subFolders;
    for (const QByteArray &raw : std::as_const(names)) {
        const QString name = ZMPathFromBytes(raw);
        const QString full = folder + name;
        T7zBatchItem item;
        if (!ItemOfEntry(full, prefix + name, item))
            continue;
        if (item.IsFolder) {
            if (recurse)
                subFolders << name;
        } else if (mask.Matches(name)) {
            list.push_back(std::move(item));
        }
    }
    // Entered after this level's own files, so the files of one folder stay together in the batch.
    for (const QString &name : std::as_const(subFolders))
        AddFilesTo(folder + name, prefix + name, wildcards, recurse, list);
    // A folder that brought nothing is kept as a folder of its own.
    if (list.size() == before && !path.isEmpty()) {
        T7zBatchItem item;
        // The slash is cut off so that the entry itself is examined and its last name part can be
        // read. A folder that is not on disk gets a made-up item instead; a dir that turns out to
        // be a link or a file adds nothing.
        if (!ItemOfEntry(folder.chopped(1), path.endsWith(u'/') ? path.chopped(1) : path, item))
            CreateFolderTree(path, list);
        else if (item.IsFolder)
            list.push_back(std::move(item));
    }
}

// Adds one item without looking at the disk; despite the plural sound of its name, parent folders
// get no items of their own. The mode is fixed at 0755.
void T7zOutArchive::CreateFolderTree(const QString &packedPath, T7zBatchList &list)
{
    T7zBatchItem item;
    item.PackedPath = packedPath.endsWith(u'/') ? packedPath.chopped(1) : packedPath;
    item.FileName = item.PackedPath;
    item.IsFolder = true;
    item.Attributes = FILE_ATTRIBUTE_DIRECTORY | UnixExtension | (quint32(S_IFDIR | 0755) << 16);
    item.HasPosixMode = true;
    item.PosixMode = S_IFDIR | 0755;
    item.LastWriteTime = item.CreationTime = DateTimeToFileTime(QDateTime::currentDateTimeUtc());
    item.Modification = TBatchModification::NewData | TBatchModification::NewProperties;
    list.push_back(std::move(item));
}

// The unpacked size of what will be read; entries that are kept or just renamed count for nothing.
quint64 T7zOutArchive::VolumeOf(const T7zBatchList &list)
{
    quint64 total = 0;
    for (const T7zBatchItem &item : list)
        if (item.Modification & TBatchModification::NewData)
            total += item.Size;
    return total;
}

// Creates the archive object once and keeps it for later writes; the reference CreateObject hands
// over is the one the destructor releases. An object made from an updater has FArchive set from
// the start and does not reach the format check.
IOutArchive *T7zOutArchive::Archive(QString &error)
{
    if (!FArchive) {
        void *object = nullptr;
        if (FFormatClass < 0
            || FPlugin->CreateObject(FormatClassId(quint8(FFormatClass)), IID_IOutArchive, &object) != S_OK || !object) {
            error = ZMText("ZMArcErrCreateOutArchive");
            return nullptr;
        }
        FArchive = static_cast<IOutArchive *>(object);
    }
    return FArchive;
}

// Needs FArchive to be set, so Archive() must have succeeded first. A format without
// ISetProperties counts as success, and its properties are then dropped silently.
bool T7zOutArchive::ApplyProperties(QString &error)
{
    if (FProperties.empty())
        return true;
    ISetProperties *setter = nullptr;
    if (FArchive->QueryInterface(IID_ISetProperties, reinterpret_cast<void **>(&setter)) != S_OK || !setter)
        return true;
    // hold has its own reference before the one from QueryInterface is given back, so the count
    // cannot fall to zero in between and each way out releases the object.
    T7zRef<ISetProperties> hold(setter);
    setter->Release();
    std::vector<std::wstring> names;
    std::vector<const wchar_t *> namePointers;
    std::vector<PROPVARIANT> values(FProperties.size());
    names.reserve(FProperties.size());
    for (size_t i = 0; i < FProperties.size(); ++i) {
        names.push_back(FProperties[i].first.toStdWString());
        if (const auto *text = std::get_if<QString>(&FProperties[i].second)) {
            values[i].vt = VT_BSTR;
            values[i].bstrVal = FPlugin->AllocString(*text);
        } else {
            values[i].vt = VT_UI4;
            values[i].ulVal = std::get<quint32>(FProperties[i].second);
        }
    }
    // Taken in a loop of their own once names has stopped growing: a move of the strings would
    // leave pointers to short ones dangling.
    for (const std::wstring &name : names)
        namePointers.push_back(name.c_str());
    const HRESULT result = setter->SetProperties(namePointers.data(), values.data(), quint32(values.size()));
    // The strings remain ours after the call and are freed whether or not it succeeded.
    for (PROPVARIANT &value : values)
        if (value.vt == VT_BSTR)
            FPlugin->FreeString(value.bstrVal);
    if (result != S_OK) {
        error = ZMText("ZMArcErrBadProperties");
        return false;
    }
    return true;
}

bool T7zOutArchive::WriteTo(int fd, const T7zBatchList &batch, QString &error)
{
    // The order matters: ApplyProperties uses the archive object this call provides.
    IOutArchive *archive = Archive(error);
    if (!archive || !ApplyProperties(error))
        return false;
    auto *stream = new TFdOutStream(fd);
    // These references keep both objects alive after the library has released its own, since their
    // flags are read below.
    T7zRef streamRef(stream);
    auto *callback = new TUpdateCallback(*FPlugin, batch, FPassword, Callbacks);
    T7zRef callbackRef(callback);
    const HRESULT result = archive->UpdateItems(stream, quint32(batch.size()), callback);
    // Causes are tested from the most specific on. A cancelled write comes first; a full disk
    // makes Write return E_FAIL, so stream->Error has to be looked at before the general result,
    // or the message would lose the system's reason.
    if (callback->Cancelled || result == E_ABORT) {
        error = ZMText("ZMArcErrEAborted");
        return false;
    }
    if (stream->Error) {
        error = ZMText("ZMArcErrEWrite") + QStringLiteral("\r\n") + ZMFs::ErrorText(stream->Error);
        return false;
    }
    // S_OK alone is not enough: an item can have failed, or its source been refused, while the
    // call as a whole succeeded.
    if (result != S_OK || callback->ItemFailed || callback->FailedSource) {
        error = result == E_NOTIMPL ? ZMText("ZMArcErrUpdateNotSupported") : ZMText("ZMArcErrUpdateFailed");
        return false;
    }
    return true;
}

bool T7zOutArchive::SaveToFile(const QString &fileName, QString &error) { return UpdateToFile(FBatch, fileName, error); }

bool T7zOutArchive::UpdateToFile(const T7zBatchList &batch, const QString &fileName, QString &error)
{
    TZMAtomicFile file;
    int code = 0;
    if (!file.Open(fileName, &code)) {
        error = T7zStream::CreateErrorText(fileName, code);
        return false;
    }
    // The library writes to the new descriptor, not to the file now at fileName, so an update can
    // still read kept entries from the old archive.
    if (!WriteTo(file.Fd(), batch, error))
        return false; // the file goes with the object
    // Flushing and renaming can fail too, so the write counts as done after this call and not
    // before.
    if (!file.Commit(&code)) {
        error = ZMText("ZMArcErrEWrite") + QStringLiteral("\r\n") + fileName + QStringLiteral("\r\n")
                + ZMFs::ErrorText(code);
        return false;
    }
    return true;
}
