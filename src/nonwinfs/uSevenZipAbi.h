/*
 * Lets the program and the separately built library call each other's objects by agreeing on
 * memory layout alone: plain data types first, then the interfaces, then the types of the exported
 * functions. A class identifier and an interface identifier go to the CreateObjectFunc entry
 * point, which yields an object such as IInArchive; that object pulls bytes from an IInStream and
 * reports back through callback interfaces the program implements. The order of virtual methods,
 * their parameter types and the field offsets are the contract, and apart from three size checks
 * the compiler can't verify it: a reordered method still builds but calls the wrong slot.
 */
#pragma once
// The binary interface of the archive library (7z.so), declared here from its
// documented COM-like conventions: interfaces are C++ classes of pure virtual
// methods in a fixed slot order, reference counted through the first three
// slots. The library answers GetModuleProp(0) = 0, meaning its IUnknown has
// no virtual destructor; so have ours. Results are 32-bit codes, strings are
// BSTRs of 4-byte wchar_t allocated and freed by the library's own
// SysAllocString/SysFreeString, and a property value is a 16-byte PROPVARIANT.
#include <QtGlobal>

#include <cstring>

namespace Z7 {

using HRESULT = qint32;
// Failure codes have the top bit set and so are negative as qint32: 0x80004001 becomes
// -2147467263. S_FALSE is positive, so a test for below zero lets it pass while a comparison with
// S_OK does not.
constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = qint32(0x80004001u);
constexpr HRESULT E_NOINTERFACE = qint32(0x80004002u);
constexpr HRESULT E_ABORT = qint32(0x80004004u);
constexpr HRESULT E_FAIL = qint32(0x80004005u);
constexpr HRESULT E_INVALIDARG = qint32(0x80070057u);

using BSTR = wchar_t *;
static_assert(sizeof(wchar_t) == 4, "the library's strings are 4-byte wchar_t");

struct GUID
{
    quint32 Data1;
    quint16 Data2;
    quint16 Data3;
    quint8 Data4[8];
    // Comparing raw bytes is valid because the fields leave no padding: 4 + 2 + 2 + 8 = 16, which
    // the assertion below holds fixed.
    bool operator==(const GUID &other) const { return std::memcmp(this, &other, sizeof(GUID)) == 0; }
};
static_assert(sizeof(GUID) == 16);

// {23170F69-40C1-278A-0000-00gg00ii0000}
constexpr GUID InterfaceId(quint8 group, quint8 id) { return {0x23170F69, 0x40C1, 0x278A, {0, 0, 0, group, 0, id, 0, 0}}; }
// {23170F69-40C1-278A-1000-000110xx0000}
constexpr GUID FormatClassId(quint8 format) { return {0x23170F69, 0x40C1, 0x278A, {0x10, 0, 0, 0x01, 0x10, format, 0, 0}}; }

constexpr GUID IID_IUnknown = {0, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr GUID IID_IProgress = InterfaceId(0x00, 0x05);
// Group 3, id 1 gives {23170F69-40C1-278A-0000-000300010000}.
constexpr GUID IID_ISequentialInStream = InterfaceId(0x03, 0x01);
constexpr GUID IID_ISequentialOutStream = InterfaceId(0x03, 0x02);
constexpr GUID IID_IInStream = InterfaceId(0x03, 0x03);
constexpr GUID IID_IStreamGetSize = InterfaceId(0x03, 0x06);
constexpr GUID IID_ICryptoGetTextPassword = InterfaceId(0x05, 0x10);
constexpr GUID IID_IArchiveOpenCallback = InterfaceId(0x06, 0x10);
constexpr GUID IID_IArchiveExtractCallback = InterfaceId(0x06, 0x20);
constexpr GUID IID_IInArchive = InterfaceId(0x06, 0x60);
constexpr GUID IID_IOutStream = InterfaceId(0x03, 0x04);
constexpr GUID IID_ICryptoGetTextPassword2 = InterfaceId(0x05, 0x11);
constexpr GUID IID_ISetProperties = InterfaceId(0x06, 0x03);
constexpr GUID IID_IArchiveUpdateCallback = InterfaceId(0x06, 0x80);
constexpr GUID IID_IOutArchive = InterfaceId(0x06, 0xA0);

enum VarType : quint16 {
    VT_EMPTY = 0, VT_I2 = 2, VT_I4 = 3, VT_BSTR = 8, VT_BOOL = 11, VT_I1 = 16, VT_UI1 = 17, VT_UI2 = 18,
    VT_UI4 = 19, VT_I8 = 20, VT_UI8 = 21, VT_INT = 22, VT_UINT = 23, VT_FILETIME = 64,
};

struct PROPVARIANT
{
    // Says which union member is valid: VT_UI8 means uhVal, VT_BSTR means bstrVal, VT_FILETIME
    // means filetime. With the three reserved fields it fills 8 bytes, so the union starts at
    // offset 8.
    quint16 vt = VT_EMPTY;
    quint16 wReserved1 = 0, wReserved2 = 0, wReserved3 = 0;
    union {
        qint16 iVal;
        quint16 uiVal;
        qint32 lVal;
        quint32 ulVal;
        qint64 hVal;
        quint64 uhVal;
        qint16 boolVal; // VARIANT_BOOL: -1 true
        BSTR bstrVal;
        // The value is high * 2^32 + low, in 100 ns units since 1601; high 1 and low 2 make
        // 4294967298.
        struct
        {
            quint32 dwLowDateTime, dwHighDateTime;
        } filetime;
    };
    // Zeroes all 8 bytes through a full-width member, so bstrVal starts out null. There is no
    // destructor: a string received here stays allocated until it is released through the
    // library's VariantClear or SysFreeString.
    PROPVARIANT() : uhVal(0) {}
};
static_assert(sizeof(PROPVARIANT) == 16);

// Item properties the handler reads.
enum PropId : quint32 {
    kpidPath = 3, kpidName = 4, kpidExtension = 5, kpidIsDir = 6, kpidSize = 7, kpidPackSize = 8, kpidAttrib = 9,
    kpidCTime = 10, kpidATime = 11, kpidMTime = 12, kpidEncrypted = 15, kpidIsAnti = 21, kpidCRC = 19, kpidMethod = 22, kpidHostOS = 23, kpidPosixAttrib = 53,
    kpidSymLink = 54, kpidHardLink = 90, kpidUnpackVer = 4609,
};

// Archive properties: what opening (and extracting) found wrong with the
// archive as a whole, as a set of the flags below.
enum ArchivePropId : quint32 { kpidErrorFlags = 71 };
// Several bits can be set at once, so test with a mask: 1056 is 32 + 1024, an unexpected end
// together with a CRC error.
enum ErrorFlag : quint32 {
    kErrorIsNotArc = 1u << 0, kErrorHeaders = 1u << 1, kErrorEncryptedHeaders = 1u << 2,
    kErrorUnavailableStart = 1u << 3, kErrorUnconfirmedStart = 1u << 4, kErrorUnexpectedEnd = 1u << 5,
    kErrorDataAfterEnd = 1u << 6, kErrorUnsupportedMethod = 1u << 7, kErrorUnsupportedFeature = 1u << 8,
    kErrorData = 1u << 9, kErrorCrc = 1u << 10,
};

// Extraction modes passed to IArchiveExtractCallback::GetStream.
enum AskMode : qint32 { kExtract = 0, kTest = 1, kSkip = 2 };

// A virtual destructor here would add table entries and shift the slots of every derived
// interface. Objects are therefore let go through Release, never by delete on an interface
// pointer.
class IUnknown
{
public:
    virtual HRESULT QueryInterface(const GUID &iid, void **object) = 0;
    virtual quint32 AddRef() = 0;
    virtual quint32 Release() = 0;
};

class ISequentialInStream : public IUnknown
{
public:
    // May deliver fewer bytes than asked for; S_OK with zero bytes processed marks the end of the
    // stream.
    virtual HRESULT Read(void *data, quint32 size, quint32 *processedSize) = 0;
};

class IInStream : public ISequentialInStream
{
public:
    virtual HRESULT Seek(qint64 offset, quint32 seekOrigin, quint64 *newPosition) = 0;
};

// Derives from IUnknown separately from IInStream, so an object implementing both has two distinct
// IUnknown bases. QueryInterface must return the pointer cast to the exact interface asked for.
class IStreamGetSize : public IUnknown
{
public:
    virtual HRESULT GetSize(quint64 *size) = 0;
};

class ISequentialOutStream : public IUnknown
{
public:
    virtual HRESULT Write(const void *data, quint32 size, quint32 *processedSize) = 0;
};

class IOutStream : public ISequentialOutStream
{
public:
    virtual HRESULT Seek(qint64 offset, quint32 seekOrigin, quint64 *newPosition) = 0;
    virtual HRESULT SetSize(quint64 newSize) = 0;
};

class IProgress : public IUnknown
{
public:
    virtual HRESULT SetTotal(quint64 total) = 0;
    virtual HRESULT SetCompleted(const quint64 *completeValue) = 0;
};

class IArchiveOpenCallback : public IUnknown
{
public:
    virtual HRESULT SetTotal(const quint64 *files, const quint64 *bytes) = 0;
    virtual HRESULT SetCompleted(const quint64 *files, const quint64 *bytes) = 0;
};

class IArchiveExtractCallback : public IProgress
{
public:
    // Called for an item before PrepareOperation and SetOperationResult. The stream handed out
    // carries a reference that the library releases; a null stream leaves the item's data
    // unwritten.
    virtual HRESULT GetStream(quint32 index, ISequentialOutStream **outStream, qint32 askExtractMode) = 0;
    virtual HRESULT PrepareOperation(qint32 askExtractMode) = 0;
    virtual HRESULT SetOperationResult(qint32 opRes) = 0;
};

class ICryptoGetTextPassword : public IUnknown
{
public:
    // The library frees this string, so it must come from the library's own SysAllocString.
    virtual HRESULT CryptoGetTextPassword(BSTR *password) = 0;
};

class IInArchive : public IUnknown
{
public:
    virtual HRESULT Open(IInStream *stream, const quint64 *maxCheckStartPosition, IArchiveOpenCallback *openCallback) = 0;
    virtual HRESULT Close() = 0;
    virtual HRESULT GetNumberOfItems(quint32 *numItems) = 0;
    virtual HRESULT GetProperty(quint32 index, quint32 propID, PROPVARIANT *value) = 0;
    // The indices must be in ascending order; numItems of 0xFFFFFFFF stands for all items. A
    // nonzero testMode decodes without writing.
    virtual HRESULT Extract(const quint32 *indices, quint32 numItems, qint32 testMode,
                            IArchiveExtractCallback *extractCallback) = 0;
    virtual HRESULT GetArchiveProperty(quint32 propID, PROPVARIANT *value) = 0;
    virtual HRESULT GetNumberOfProperties(quint32 *numProps) = 0;
    virtual HRESULT GetPropertyInfo(quint32 index, BSTR *name, quint32 *propID, quint16 *varType) = 0;
    virtual HRESULT GetNumberOfArchiveProperties(quint32 *numProps) = 0;
    virtual HRESULT GetArchivePropertyInfo(quint32 index, BSTR *name, quint32 *propID, quint16 *varType) = 0;
};

class ICryptoGetTextPassword2 : public IUnknown
{
public:
    virtual HRESULT CryptoGetTextPassword2(qint32 *passwordIsDefined, BSTR *password) = 0;
};

class IArchiveUpdateCallback : public IProgress
{
public:
    // indexInArchive is the item's index in the old archive, or 0xFFFFFFFF for an item it did not
    // have. With newData 0 the old packed data is reused; with 1 the library asks GetStream for
    // the contents.
    virtual HRESULT GetUpdateItemInfo(quint32 index, qint32 *newData, qint32 *newProperties,
                                      quint32 *indexInArchive) = 0;
    virtual HRESULT GetProperty(quint32 index, quint32 propID, PROPVARIANT *value) = 0;
    virtual HRESULT GetStream(quint32 index, ISequentialInStream **inStream) = 0;
    virtual HRESULT SetOperationResult(qint32 operationResult) = 0;
};

class IOutArchive : public IUnknown
{
public:
    // numItems counts the items of the resulting archive, so deleting one of five means passing 4
    // and mapping each to its old index.
    virtual HRESULT UpdateItems(ISequentialOutStream *outStream, quint32 numItems,
                                IArchiveUpdateCallback *updateCallback) = 0;
    virtual HRESULT GetFileTimeType(quint32 *type) = 0;
};

class ISetProperties : public IUnknown
{
public:
    // names and values are parallel arrays of numProps elements; settings have to be made before
    // UpdateItems to affect it.
    virtual HRESULT SetProperties(const wchar_t *const *names, const PROPVARIANT *values, quint32 numProps) = 0;
};

// Exported entry points.
using CreateObjectFunc = HRESULT (*)(const GUID *classId, const GUID *interfaceId, void **object);
using GetHandlerPropertyFunc = HRESULT (*)(quint32 propId, PROPVARIANT *value);
using GetModulePropFunc = HRESULT (*)(quint32 propId, PROPVARIANT *value);
using SysAllocStringFunc = BSTR (*)(const wchar_t *text);
using SysFreeStringFunc = void (*)(BSTR text);
using VariantClearFunc = HRESULT (*)(PROPVARIANT *value);

} // namespace Z7
