#pragma once
// The archive library (7z.so) bound through our own interface declarations
// (uSevenZipAbi.h): loading, the archive stream over one file or the numbered
// parts of a split archive, and the reader that lists and extracts.
#include "nonwinfs/uArchiveReader.h"
#include "nonwinfs/uSevenZipAbi.h"
#include "platform/uDynamicLibrary.h"

#include <QFile>
#include <QString>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <vector>

// Loading or binding failed; the text is for the user.
class E7zLibraryError : public std::runtime_error
{
public:
    explicit E7zLibraryError(const QString &text) : std::runtime_error(text.toStdString()), FText(text) {}
    QString Text() const { return FText; }

private:
    QString FText;
};

// The loaded library and its entry points. Each reader holds its own; a
// library found good stays loaded for the program's life.
class T7zPlugin
{
public:
    // Loads the library at an absolute path; throws E7zLibraryError.
    explicit T7zPlugin(const QString &path);
    Z7::HRESULT CreateObject(const Z7::GUID &classId, const Z7::GUID &interfaceId, void **object) const;
    Z7::BSTR AllocString(const QString &text) const;
    // A path of ours (uPathBytes.h) for the library: its bytes that are not
    // UTF-8 reach the archive unchanged.
    Z7::BSTR AllocPath(const QString &path) const;
    void FreeString(Z7::BSTR text) const;
    void ClearVariant(Z7::PROPVARIANT &value) const;

    // The library path the program uses: Resources/7zip/7z.so beside the
    // executable when present, else Debian's.
    static QString DefaultPath();

private:
    TDynamicLibrary FLibrary;
    Z7::CreateObjectFunc FCreateObject = nullptr;
    Z7::SysAllocStringFunc FSysAllocString = nullptr;
    Z7::SysFreeStringFunc FSysFreeString = nullptr;
    Z7::VariantClearFunc FVariantClear = nullptr;
};

// A reference-counted object of ours handed to the library.
template <typename... TInterfaces> class T7zObject : public TInterfaces...
{
public:
    quint32 AddRef() override { return ++FRefs; }
    quint32 Release() override
    {
        const quint32 left = --FRefs;
        if (left == 0)
            delete this;
        return left;
    }

protected:
    virtual ~T7zObject() = default;
    // Answers an interface of this object by identifier.
    template <typename TInterface> bool Answer(const Z7::GUID &iid, const Z7::GUID &wanted, void **object)
    {
        if (!(iid == wanted))
            return false;
        *object = static_cast<TInterface *>(this);
        AddRef();
        return true;
    }

private:
    std::atomic<quint32> FRefs{0};
};

// Holds a reference to a library object for a scope.
template <typename T> struct T7zRef
{
    T *Object;
    explicit T7zRef(T *object) : Object(object) { Object->AddRef(); }
    ~T7zRef() { Object->Release(); }
    T7zRef(const T7zRef &) = delete;
    T7zRef &operator=(const T7zRef &) = delete;
};

// The archive as a stream: one file, or the parts name.001, name.002, ...
// when the name ends in .000 or .001; the size and the end span every part.
class T7zStream final : public T7zObject<Z7::IInStream, Z7::IStreamGetSize>
{
public:
    // Opens the file (and its further parts); throws E7zLibraryError.
    explicit T7zStream(const QString &archivePath);
    int PartCount() const { return int(FParts.size()); }

    Z7::HRESULT QueryInterface(const Z7::GUID &iid, void **object) override;
    Z7::HRESULT Read(void *data, quint32 size, quint32 *processedSize) override;
    Z7::HRESULT Seek(qint64 offset, quint32 seekOrigin, quint64 *newPosition) override;
    Z7::HRESULT GetSize(quint64 *size) override;

    // The names of the parts a split archive's first part brings along.
    static QStringList PartNames(const QString &archivePath);
    // What a file that could not be opened or created for the library is
    // told with: its name and the system's reason for errno.
    static QString OpenErrorText(const QString &fileName, int error);
    static QString CreateErrorText(const QString &fileName, int error);

    // A read smaller than this is served from one read of this size ahead.
    static constexpr qint64 ReadAheadSize = 64 * 1024;

private:
    // Reads from the parts at a position of the stream; the bytes read,
    // fewer at the end, or -1 on failure.
    qint64 ReadParts(qint64 position, char *out, qint64 size) const;

    struct TPart
    {
        std::unique_ptr<QFile> File;
        qint64 Start = 0;
        qint64 Size = 0;
    };
    std::vector<TPart> FParts;
    qint64 FPosition = 0;
    qint64 FSize = 0;
    // The library reads an entry's headers a few bytes at a time, entry
    // after entry: the bytes from FAheadStart were read in one go.
    std::unique_ptr<char[]> FAhead;
    qint64 FAheadStart = 0;
    qint64 FAheadSize = 0;
};

// Lists and extracts one archive through the library.
class T7zInArchive final : public TArcReader
{
public:
    // formatClass: the byte of the format class identifier (FormatClassByte).
    T7zInArchive(const QString &libraryPath, int formatClass);
    ~T7zInArchive() override;

    bool Open(const QString &path, const TArcPasswordAsk &askPassword, QString &error) override;
    const QList<TArcEntry> &Entries() const override { return FEntries; }
    bool Extract(const QList<int> &indexes, TArcExtractSink &sink, QString &error) override;
    QString ArchiveDamage() const override;
    void Close();

    // One raw property of an item, converted to the types the handler uses.
    bool ItemProperty(quint32 index, quint32 propId, Z7::PROPVARIANT &value) const;

    // The open archive's updater (a new reference), or null when the format
    // cannot be changed; the plugin it lives in.
    Z7::IOutArchive *CreateUpdater() const;
    const T7zPlugin *Plugin() const { return FPlugin.get(); }
    // The library asked for the password while opening: the names are encrypted.
    bool NamesEncrypted() const { return FNamesEncrypted; }

private:
    void ReadEntries();
    // Adds what the library says is wrong with the archive now.
    void NoteErrorFlags();

    QString FLibraryPath;
    int FFormatClass;
    std::unique_ptr<T7zPlugin> FPlugin;
    Z7::IInArchive *FArchive = nullptr;
    QList<TArcEntry> FEntries;
    bool FNamesEncrypted = false;
    quint32 FErrorFlags = 0;
};
