#include "nonwinfs/uSevenZip.h"

#include "lang/uLang.h"
#include "platform/uPathBytes.h"
#include "platform/uPosixFiles.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHash>
#include <QMutex>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

using namespace Z7;

namespace {

QString FromBstr(BSTR text)
{
    return text ? QString::fromWCharArray(text) : QString();
}

// The library hands each byte of a stored name that is not UTF-8 as the
// code point U+EF00 + byte (U+EF80..U+EFFF), as `7z x` writes it back; a
// character beyond U+FFFF may come as a pair of UTF-16 surrogates in two of
// its 4-byte units. A name as the stored bytes, so that it reaches the disk
// unchanged.
QByteArray NameBytesOfBstr(BSTR text)
{
    qsizetype units = 0;
    while (text && text[units])
        ++units;
    // Written in place, at most 4 bytes a unit, then cut to what was written:
    // an archive lists every entry's name, and appending byte by byte cost
    // more than the library's reading of them.
    QByteArray bytes(units * 4, Qt::Uninitialized);
    char *out = bytes.data();
    auto appendUtf8 = [&out](char32_t c) {
        if (c < 0x80) {
            *out++ = char(c);
        } else if (c < 0x800) {
            *out++ = char(0xC0 | (c >> 6));
            *out++ = char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            *out++ = char(0xE0 | (c >> 12));
            *out++ = char(0x80 | ((c >> 6) & 0x3F));
            *out++ = char(0x80 | (c & 0x3F));
        } else {
            *out++ = char(0xF0 | (c >> 18));
            *out++ = char(0x80 | ((c >> 12) & 0x3F));
            *out++ = char(0x80 | ((c >> 6) & 0x3F));
            *out++ = char(0x80 | (c & 0x3F));
        }
    };
    for (qsizetype i = 0; i < units; ++i) {
        const auto c = char32_t(text[i]);
        const auto next = char32_t(text[i + 1]);
        if (c >= 0xEF80 && c <= 0xEFFF) {
            *out++ = char(c & 0xFF); // an escaped byte
        } else if (c >= 0xD800 && c < 0xDC00 && next >= 0xDC00 && next < 0xE000) {
            appendUtf8(0x10000 + ((c - 0xD800) << 10) + (next - 0xDC00));
            ++i;
        } else if ((c >= 0xD800 && c < 0xE000) || c > 0x10FFFF) {
            appendUtf8(0xFFFD); // no character: nothing a name could hold
        } else {
            appendUtf8(c);
        }
    }
    bytes.truncate(out - bytes.constData());
    return bytes;
}

// A path of the library as a path of ours (uPathBytes.h): its bytes kept.
// Most names are ASCII, which reads the same either way: taken over directly.
QString PathOfBstr(BSTR text)
{
    qsizetype units = 0;
    bool ascii = true;
    for (; text && text[units]; ++units)
        ascii = ascii && std::uint32_t(text[units]) < 0x80;
    if (!ascii)
        return ZMPathFromBytes(NameBytesOfBstr(text));
    QString path(units, Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(path.data());
    for (qsizetype i = 0; i < units; ++i)
        out[i] = char16_t(text[i]);
    return path;
}

// A path of ours in the library's form: each byte that is not UTF-8 (a lone
// U+DC80..U+DCFF of ours) as the library's escape, which it writes back as
// that byte; a character beyond U+FFFF as its UTF-16 pair, one unit each, as
// the library keeps its own names (a single 4-byte unit would be cut in a
// 7z archive's UTF-16 names).
std::wstring LibraryTextOfPath(const QString &path)
{
    std::wstring text;
    text.reserve(size_t(path.size()));
    for (qsizetype i = 0; i < path.size(); ++i) {
        const char16_t c = path.at(i).unicode();
        const char16_t next = i + 1 < path.size() ? path.at(i + 1).unicode() : 0;
        if (QChar::isHighSurrogate(c) && QChar::isLowSurrogate(next)) {
            text.push_back(wchar_t(c));
            text.push_back(wchar_t(next));
            ++i;
        } else if (c >= 0xDC80 && c <= 0xDCFF) {
            text.push_back(wchar_t(0xEF00 + (c & 0xFF)));
        } else {
            text.push_back(wchar_t(QChar::isSurrogate(c) ? 0xFFFD : c));
        }
    }
    return text;
}

// A text that most entries share (a method, a host system): the one kept
// from an earlier entry when it reads the same, so each entry holds no copy.
const QString &SharedText(BSTR text, QString &kept)
{
    qsizetype length = 0;
    while (text && text[length])
        ++length;
    bool same = text && kept.size() == length;
    for (qsizetype i = 0; same && i < length; ++i)
        same = text[i] >= 0 && text[i] < 0xD800 && kept.at(i).unicode() == char16_t(text[i]);
    if (!same)
        kept = FromBstr(text);
    return kept;
}

// Our answer to the library's password question: the text in a string the
// library allocates (it frees it).
HRESULT AnswerPassword(const T7zPlugin &plugin, const QString &password, BSTR *out)
{
    *out = plugin.AllocString(password);
    return *out ? S_OK : E_FAIL;
}

// The open callback: asks for the password of an archive with encrypted names.
class TOpenCallback final : public T7zObject<IArchiveOpenCallback, ICryptoGetTextPassword>
{
public:
    TOpenCallback(const T7zPlugin &plugin, const TArcPasswordAsk &ask) : FPlugin(plugin), FAsk(ask) {}
    HRESULT QueryInterface(const GUID &iid, void **object) override
    {
        if (Answer<IArchiveOpenCallback>(iid, IID_IArchiveOpenCallback, object)
            || Answer<IArchiveOpenCallback>(iid, IID_IUnknown, object)
            || Answer<ICryptoGetTextPassword>(iid, IID_ICryptoGetTextPassword, object))
            return S_OK;
        *object = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT SetTotal(const quint64 *, const quint64 *) override { return S_OK; }
    HRESULT SetCompleted(const quint64 *, const quint64 *) override { return S_OK; }
    HRESULT CryptoGetTextPassword(BSTR *password) override
    {
        Asked = true;
        QString text;
        if (!FAsk || !FAsk(text)) {
            Cancelled = true;
            return E_ABORT;
        }
        return AnswerPassword(FPlugin, text, password);
    }
    bool Cancelled = false;
    bool Asked = false;

private:
    const T7zPlugin &FPlugin;
    TArcPasswordAsk FAsk;
};

// Hands an entry's bytes to the sink.
class TSinkOutStream final : public T7zObject<ISequentialOutStream>
{
public:
    explicit TSinkOutStream(TArcExtractSink &sink) : FSink(sink) {}
    HRESULT QueryInterface(const GUID &iid, void **object) override
    {
        if (Answer<ISequentialOutStream>(iid, IID_ISequentialOutStream, object)
            || Answer<ISequentialOutStream>(iid, IID_IUnknown, object))
            return S_OK;
        *object = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT Write(const void *data, quint32 size, quint32 *processedSize) override
    {
        if (processedSize)
            *processedSize = 0;
        if (!FSink.Write(static_cast<const char *>(data), size))
            return E_ABORT;
        if (processedSize)
            *processedSize = size;
        return S_OK;
    }

private:
    TArcExtractSink &FSink;
};

class TExtractCallback final : public T7zObject<IArchiveExtractCallback, ICryptoGetTextPassword>
{
public:
    TExtractCallback(const T7zPlugin &plugin, TArcExtractSink &sink) : FPlugin(plugin), FSink(sink) {}
    HRESULT QueryInterface(const GUID &iid, void **object) override
    {
        if (Answer<IArchiveExtractCallback>(iid, IID_IArchiveExtractCallback, object)
            || Answer<IArchiveExtractCallback>(iid, IID_IProgress, object)
            || Answer<IArchiveExtractCallback>(iid, IID_IUnknown, object)
            || Answer<ICryptoGetTextPassword>(iid, IID_ICryptoGetTextPassword, object))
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
        return FSink.Progress(done ? *done : 0, FTotal) ? S_OK : E_ABORT;
    }
    HRESULT GetStream(quint32 index, ISequentialOutStream **outStream, qint32 askExtractMode) override
    {
        *outStream = nullptr;
        if (askExtractMode != kExtract)
            return S_OK;
        switch (FSink.BeginEntry(int(index))) {
        case TSinkAnswer::Abort:
            return E_ABORT;
        case TSinkAnswer::Skip:
            FOpen = true;
            return S_OK;
        case TSinkAnswer::Write:
            break;
        }
        FOpen = true;
        *outStream = new TSinkOutStream(FSink);
        (*outStream)->AddRef();
        return S_OK;
    }
    HRESULT PrepareOperation(qint32) override { return S_OK; }
    HRESULT SetOperationResult(qint32 result) override
    {
        if (FOpen)
            FSink.EndEntry(result);
        FOpen = false;
        return S_OK;
    }
    HRESULT CryptoGetTextPassword(BSTR *password) override
    {
        QString text;
        if (!FSink.Password(text))
            return E_ABORT;
        return AnswerPassword(FPlugin, text, password);
    }
    // An entry begun and not yet ended when the library stopped.
    void EndOpenEntry()
    {
        if (FOpen)
            FSink.EndEntry(arUnexpectedEnd);
        FOpen = false;
    }

private:
    const T7zPlugin &FPlugin;
    TArcExtractSink &FSink;
    quint64 FTotal = 0;
    bool FOpen = false;
};


} // namespace

// --- T7zPlugin --------------------------------------------------------------

namespace {

// A library found good stays loaded while the program runs: a pane opens
// and leaves archives one after another, and mapping and relocating the
// library each time cost about as much as reading the list of an archive
// of thousands of entries. A reader's own load then only counts a use.
// The handles are never closed, not even at exit, when other objects may
// still release what the library made.
void KeepLibraryLoaded(const QString &path)
{
    static QMutex mutex;
    static auto *kept = new QHash<QString, TDynamicLibrary *>;
    const QMutexLocker lock(&mutex);
    if (kept->contains(path))
        return;
    auto library = std::make_unique<TDynamicLibrary>();
    if (library->Load(path))
        kept->insert(path, library.release());
}

} // namespace

T7zPlugin::T7zPlugin(const QString &path)
{
    if (!FLibrary.Load(path))
        throw E7zLibraryError(ZMTextWithName("ZMArcErrLoadLibrary", path));
    FCreateObject = reinterpret_cast<CreateObjectFunc>(FLibrary.Symbol("CreateObject"));
    if (!FCreateObject)
        throw E7zLibraryError(ZMTextWithName("ZMArcErrNot7zLibrary", path));
    if (!FLibrary.Symbol("GetHandlerProperty"))
        throw E7zLibraryError(ZMTextWithName("ZMArcErrNotFormatLibrary", path));
    FSysAllocString = reinterpret_cast<SysAllocStringFunc>(FLibrary.Symbol("SysAllocString"));
    FSysFreeString = reinterpret_cast<SysFreeStringFunc>(FLibrary.Symbol("SysFreeString"));
    FVariantClear = reinterpret_cast<VariantClearFunc>(FLibrary.Symbol("VariantClear"));
    // Our interface declarations have no virtual destructor: a library whose
    // objects carry one has a different slot layout and is refused.
    const auto moduleProp = reinterpret_cast<GetModulePropFunc>(FLibrary.Symbol("GetModuleProp"));
    PROPVARIANT kind;
    if (!moduleProp || moduleProp(0, &kind) != S_OK || kind.vt != VT_UI4 || kind.ulVal != 0 || !FSysAllocString
        || !FSysFreeString || !FVariantClear)
        throw E7zLibraryError(ZMTextWithName("ZMArcErrNot7zLibrary", path));
    KeepLibraryLoaded(path);
}

HRESULT T7zPlugin::CreateObject(const GUID &classId, const GUID &interfaceId, void **object) const
{
    return FCreateObject(&classId, &interfaceId, object);
}

BSTR T7zPlugin::AllocString(const QString &text) const
{
    std::wstring wide = text.toStdWString();
    return FSysAllocString(wide.c_str());
}

BSTR T7zPlugin::AllocPath(const QString &path) const { return FSysAllocString(LibraryTextOfPath(path).c_str()); }

void T7zPlugin::FreeString(BSTR text) const
{
    if (text)
        FSysFreeString(text);
}

void T7zPlugin::ClearVariant(PROPVARIANT &value) const { FVariantClear(&value); }

QString T7zPlugin::DefaultPath()
{
    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/Resources/7zip/7z.so");
    return QFileInfo::exists(beside) ? beside : QStringLiteral("/usr/lib/p7zip/7z.so");
}

// --- T7zStream --------------------------------------------------------------

QStringList T7zStream::PartNames(const QString &archivePath)
{
    QStringList names{archivePath};
    const qsizetype dot = archivePath.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot < 0 ? QString() : archivePath.mid(dot + 1);
    if (extension != QLatin1String("000") && extension != QLatin1String("001"))
        return names;
    for (int number = extension.toInt() + 1; number < 1000; ++number) {
        const QString part = archivePath.left(dot + 1) + QStringLiteral("%1").arg(number, 3, 10, QLatin1Char('0'));
        if (!ZMPosix::IsRegularFile(part))
            break;
        names << part;
    }
    return names;
}

QString T7zStream::OpenErrorText(const QString &fileName, int error)
{
    return ZMText("ZMArcErrOpenFile").arg(ZMPathForDisplay(fileName), ZMPosix::ErrorText(error));
}

QString T7zStream::CreateErrorText(const QString &fileName, int error)
{
    return ZMText("ZMArcErrCreateFile").arg(ZMPathForDisplay(fileName), ZMPosix::ErrorText(error));
}

T7zStream::T7zStream(const QString &archivePath)
{
    for (const QString &name : PartNames(archivePath)) {
        auto file = std::make_unique<QFile>();
        int error = 0;
        if (!ZMPosix::OpenFile(*file, name, QIODevice::ReadOnly | QIODevice::Unbuffered, &error)) {
            // A part that cannot be read ends the archive before it.
            if (FParts.empty())
                throw E7zLibraryError(OpenErrorText(name, error));
            break;
        }
        const qint64 size = file->size();
        FParts.push_back({std::move(file), FSize, size});
        FSize += size;
    }
}

HRESULT T7zStream::QueryInterface(const GUID &iid, void **object)
{
    if (Answer<IInStream>(iid, IID_IInStream, object) || Answer<IInStream>(iid, IID_ISequentialInStream, object)
        || Answer<IInStream>(iid, IID_IUnknown, object) || Answer<IStreamGetSize>(iid, IID_IStreamGetSize, object))
        return S_OK;
    *object = nullptr;
    return E_NOINTERFACE;
}

qint64 T7zStream::ReadParts(qint64 position, char *out, qint64 size) const
{
    qint64 done = 0;
    for (const TPart &part : FParts) {
        if (done == size)
            break;
        if (position >= part.Start + part.Size || position < part.Start)
            continue;
        const qint64 offset = position - part.Start;
        const qint64 wanted = std::min<qint64>(size - done, part.Size - offset);
        // Read at the stream's own position: no seek, and none of the
        // device's bookkeeping.
        const qint64 got = ZMPosix::ReadAt(part.File->handle(), out + done, wanted, offset);
        if (got < 0)
            return -1;
        done += got;
        position += got;
        if (got < wanted)
            break;
    }
    return done;
}

HRESULT T7zStream::Read(void *data, quint32 size, quint32 *processedSize)
{
    if (processedSize)
        *processedSize = 0;
    auto *out = static_cast<char *>(data);
    qint64 done = 0;
    while (done < qint64(size)) {
        if (FPosition >= FAheadStart && FPosition < FAheadStart + FAheadSize) {
            const qint64 count = std::min<qint64>(size - done, FAheadStart + FAheadSize - FPosition);
            std::memcpy(out + done, FAhead.get() + (FPosition - FAheadStart), size_t(count));
            done += count;
            FPosition += count;
            continue;
        }
        const qint64 wanted = size - done;
        if (wanted >= ReadAheadSize) {
            const qint64 got = ReadParts(FPosition, out + done, wanted);
            if (got < 0)
                return E_FAIL;
            done += got;
            FPosition += got;
            break;
        }
        if (!FAhead)
            FAhead = std::make_unique_for_overwrite<char[]>(size_t(ReadAheadSize));
        FAheadSize = 0;
        const qint64 got = ReadParts(FPosition, FAhead.get(), ReadAheadSize);
        if (got < 0)
            return E_FAIL;
        if (got == 0)
            break; // the end
        FAheadStart = FPosition;
        FAheadSize = got;
    }
    if (processedSize)
        *processedSize = quint32(done);
    return S_OK;
}

HRESULT T7zStream::Seek(qint64 offset, quint32 seekOrigin, quint64 *newPosition)
{
    qint64 base = 0;
    switch (seekOrigin) {
    case 0: base = 0; break;
    case 1: base = FPosition; break;
    case 2: base = FSize; break;
    default: return E_INVALIDARG;
    }
    if (base + offset < 0)
        return qint32(0x80070083u); // negative seek
    FPosition = base + offset;
    if (newPosition)
        *newPosition = quint64(FPosition);
    return S_OK;
}

HRESULT T7zStream::GetSize(quint64 *size)
{
    *size = quint64(FSize);
    return FSize > 0 ? S_OK : S_FALSE; // an empty file is no archive
}

// --- T7zInArchive -----------------------------------------------------------

T7zInArchive::T7zInArchive(const QString &libraryPath, int formatClass)
    : FLibraryPath(libraryPath), FFormatClass(formatClass)
{
}

T7zInArchive::~T7zInArchive() { Close(); }

void T7zInArchive::Close()
{
    if (FArchive) {
        FArchive->Close();
        FArchive->Release();
        FArchive = nullptr;
    }
    FEntries.clear();
    FNamesEncrypted = false;
    FErrorFlags = 0;
}

bool T7zInArchive::Open(const QString &path, const TArcPasswordAsk &askPassword, QString &error)
{
    Close();
    try {
        if (!FPlugin)
            FPlugin = std::make_unique<T7zPlugin>(FLibraryPath);
        if (FFormatClass < 0)
            throw E7zLibraryError(ZMText("ZMArcErrUnknownFormat"));
        void *object = nullptr;
        if (FPlugin->CreateObject(FormatClassId(quint8(FFormatClass)), IID_IInArchive, &object) != S_OK || !object)
            throw E7zLibraryError(ZMText("ZMArcErrUnknownFormat"));
        FArchive = static_cast<IInArchive *>(object);
        auto *stream = new T7zStream(path);
        T7zRef streamRef(stream);
        auto *callback = new TOpenCallback(*FPlugin, askPassword);
        T7zRef callbackRef(callback);
        const quint64 maxStart = 1 << 20;
        if (FArchive->Open(stream, &maxStart, callback) != S_OK)
            throw E7zLibraryError(callback->Cancelled ? ZMText("ZMArcErrEAborted")
                                                      : ZMText("ZMArcErrOpenArc") + QStringLiteral("\r\n") + path);
        FNamesEncrypted = callback->Asked;
        NoteErrorFlags();
        ReadEntries();
        return true;
    } catch (const E7zLibraryError &e) {
        Close();
        error = e.Text();
        return false;
    }
}

IOutArchive *T7zInArchive::CreateUpdater() const
{
    void *object = nullptr;
    if (!FArchive || FArchive->QueryInterface(IID_IOutArchive, &object) != S_OK)
        return nullptr;
    return static_cast<IOutArchive *>(object);
}

bool T7zInArchive::ItemProperty(quint32 index, quint32 propId, PROPVARIANT &value) const
{
    value = PROPVARIANT();
    return FArchive && FArchive->GetProperty(index, propId, &value) == S_OK && value.vt != VT_EMPTY;
}

namespace {

// Frees what a property value holds. Numbers, flags and times hold nothing:
// only the other kinds (a text) go to the library to be freed, which saves
// a call into it for most of the properties of every entry.
void ReleaseValue(const T7zPlugin &plugin, PROPVARIANT &value)
{
    switch (value.vt) {
    case VT_EMPTY: case VT_BOOL: case VT_I1: case VT_UI1: case VT_I2: case VT_UI2: case VT_I4: case VT_UI4:
    case VT_INT: case VT_UINT: case VT_I8: case VT_UI8: case VT_FILETIME:
        value.vt = VT_EMPTY;
        return;
    default:
        plugin.ClearVariant(value);
    }
}

// A numeric property of any integer type.
bool NumberOf(const PROPVARIANT &value, quint64 &number)
{
    switch (value.vt) {
    case VT_UI1: number = quint8(value.uiVal); return true;
    case VT_UI2: number = value.uiVal; return true;
    case VT_I2: number = quint64(qint64(value.iVal)); return true;
    case VT_UI4: case VT_UINT: number = value.ulVal; return true;
    case VT_I4: case VT_INT: number = quint64(qint64(value.lVal)); return true;
    case VT_UI8: case VT_I8: number = value.uhVal; return true;
    default: return false;
    }
}

} // namespace

void T7zInArchive::ReadEntries()
{
    quint32 count = 0;
    FArchive->GetNumberOfItems(&count);
    FEntries.reserve(int(count));
    QString method, hostOS;
    for (quint32 i = 0; i < count; ++i) {
        // Filled where it is kept: the list holds room for every entry.
        TArcEntry &entry = FEntries.emplaceBack();
        PROPVARIANT v;
        auto number = [&](quint32 prop, bool *has = nullptr) {
            quint64 result = 0;
            const bool found = ItemProperty(i, prop, v) && NumberOf(v, result);
            if (has)
                *has = found;
            ReleaseValue(*FPlugin, v);
            return result;
        };
        auto shared = [&](quint32 prop, QString &kept) {
            QString result;
            if (ItemProperty(i, prop, v) && v.vt == VT_BSTR)
                result = SharedText(v.bstrVal, kept);
            ReleaseValue(*FPlugin, v);
            return result;
        };
        auto flag = [&](quint32 prop) {
            const bool result = ItemProperty(i, prop, v) && v.vt == VT_BOOL && v.boolVal != 0;
            ReleaseValue(*FPlugin, v);
            return result;
        };
        auto path = [&](quint32 prop, QByteArray *bytes = nullptr) {
            QString result;
            if (ItemProperty(i, prop, v) && v.vt == VT_BSTR) {
                if (bytes)
                    *bytes = NameBytesOfBstr(v.bstrVal);
                else
                    result = PathOfBstr(v.bstrVal);
            }
            ReleaseValue(*FPlugin, v);
            return result;
        };
        entry.Path = path(kpidPath);
        entry.IsFolder = flag(kpidIsDir);
        entry.Size = number(kpidSize);
        entry.PackSize = number(kpidPackSize);
        entry.Attributes = quint32(number(kpidAttrib, &entry.HasAttributes));
        entry.PosixMode = quint32(number(kpidPosixAttrib, &entry.HasPosixMode));
        entry.Crc = quint32(number(kpidCRC, &entry.HasCrc));
        entry.UnpVer = qint64(number(kpidUnpackVer));
        entry.Method = shared(kpidMethod, method);
        entry.HostOS = shared(kpidHostOS, hostOS);
        if (ItemProperty(i, kpidMTime, v) && v.vt == VT_FILETIME)
            entry.FileTime = quint64(v.filetime.dwHighDateTime) << 32 | v.filetime.dwLowDateTime;
        ReleaseValue(*FPlugin, v);
        path(kpidSymLink, &entry.LinkTarget);
        const quint32 mode = entry.HasPosixMode ? entry.PosixMode
                             : (entry.HasAttributes && (entry.Attributes & 0x8000)) ? entry.Attributes >> 16
                                                                                   : 0;
        entry.IsLink = (mode & 0170000) == 0120000 || !entry.LinkTarget.isEmpty();
        entry.HardLinkTarget = path(kpidHardLink);
        entry.IsFifo = (mode & 0170000) == 0010000;
        entry.IsDevice = (mode & 0170000) == 0020000 || (mode & 0170000) == 0060000;
    }
}

bool T7zInArchive::Extract(const QList<int> &indexes, TArcExtractSink &sink, QString &error)
{
    if (!FArchive) {
        error = ZMText("ZMArcErrOpenArc");
        return false;
    }
    std::vector<quint32> list;
    list.reserve(size_t(indexes.size()));
    for (int index : indexes)
        list.push_back(quint32(index));
    std::sort(list.begin(), list.end());
    auto *callback = new TExtractCallback(*FPlugin, sink);
    T7zRef callbackRef(callback);
    const HRESULT result = indexes.isEmpty() ? FArchive->Extract(nullptr, 0xFFFFFFFFu, 0, callback)
                                             : FArchive->Extract(list.data(), quint32(list.size()), 0, callback);
    callback->EndOpenEntry();
    NoteErrorFlags(); // some formats find the damage only as they read on
    if (result == S_OK)
        return true;
    error = result == E_ABORT ? ZMText("ZMArcErrEAborted") : ZMText("ZMArcErrBadData");
    return false;
}

void T7zInArchive::NoteErrorFlags()
{
    PROPVARIANT value;
    quint64 flags = 0;
    if (FArchive && FArchive->GetArchiveProperty(kpidErrorFlags, &value) == S_OK && NumberOf(value, flags))
        FErrorFlags |= quint32(flags);
    if (FPlugin)
        FPlugin->ClearVariant(value);
}

QString T7zInArchive::ArchiveDamage() const
{
    // Data after the end and a start that needed searching lose nothing; a
    // method that is not supported is named with its entry.
    if (FErrorFlags & kErrorUnexpectedEnd)
        return ZMText("ZMArcErrUnexpectedEnd");
    if (FErrorFlags & (kErrorHeaders | kErrorEncryptedHeaders | kErrorUnavailableStart | kErrorUnsupportedFeature))
        return ZMText("ZMArcErrHeadersError");
    if (FErrorFlags & (kErrorData | kErrorCrc))
        return ZMText("ZMArcErrBadData");
    return {};
}
