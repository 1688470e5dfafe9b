#pragma once
// Writing archives through the archive library: a batch of items (new files,
// folders, links, or existing entries kept, renamed or dropped), the
// format's properties, and the update callback the library pulls the items
// through. A new archive replaces its file only once it is complete
// (TZMAtomicFile): a failure at any point leaves the old file as it was.
#include "nonwinfs/uSevenZip.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <variant>
#include <vector>

// The compression methods, in the order the option lists use.
enum class NCompressMethodID : int {
    kCopy, kLZMA, kLZMA2, kPPMd, kBZip2, kDeflate, kDeflate64, kPPMdZip, kSha256, kSha1, kCrc32, kCrc64, kGnu, kPosix,
};
constexpr int CompressMethodCount = 14;
// The library's name of a method ("LZMA2", "DEFLATE", ...).
QString MethodPropertyText(NCompressMethodID method);

// How an archive was packed, as far as the library's method texts of its
// entries tell ("LZMA2:26 BCJ", "PPMD:o6:mem23", "Deflate:Maximum"): an
// update packs what it adds the same way. Empty / unset where the texts say
// nothing; a dictionary or memory size is kept only when it is above the
// library's default, so what is added never gets less than that.
struct TArchivePacking
{
    QString Method;             // the library's property value ("LZMA2", "PPMd", "Deflate", "Copy")
    quint32 Level = 0xFFFFFFFFu; // 0..9
    quint64 Dictionary = 0;     // bytes (PPMd: its memory)
    quint32 Order = 0xFFFFFFFFu; // PPMd's model order
};
TArchivePacking PackingOfMethods(const QStringList &entryMethods, bool sevenZip);

enum class TSourceMode { smStream, smFile };
using enum TSourceMode;

// Bits of T7zBatchItem::Modification.
namespace TBatchModification {
constexpr int NewData = 1;
constexpr int NewProperties = 2;
constexpr int Existing = 4; // an entry of the archive, at IndexBeforeDelete
} // namespace TBatchModification

// One item of an update batch. An entry with Modification 0 keeps the
// archive's item of the same index unchanged.
struct T7zBatchItem
{
    TSourceMode SourceMode = smFile;
    QByteArray Data;           // smStream: the content (a link's target)
    quint32 Attributes = 0;    // FILE_ATTRIBUTE_* with 0x8000 | mode << 16 when PosixMode is known
    quint64 CreationTime = 0;  // FILETIME, UTC
    quint64 LastWriteTime = 0; // FILETIME, UTC
    QString PackedPath;        // path inside the archive, "/" delimited
    bool IsFolder = false;
    bool IsAnti = false;
    QString FileName; // smFile: the source on disk
    quint64 Size = 0;
    int Modification = 0;
    quint32 IndexBeforeDelete = 0;
    bool HasPosixMode = false;
    quint32 PosixMode = 0; // st_mode, type bits included
};
using T7zBatchList = std::vector<T7zBatchItem>;

// The writer's view of the caller while the library writes.
struct T7zWriteCallbacks
{
    // Progress of the whole write; false cancels.
    std::function<bool(quint64 done, quint64 total)> Progress;
    // A source the library asks for is about to be read (counting, names).
    std::function<void(const T7zBatchItem &item)> SourceOpened;
    // A source that cannot be opened: the item is passed over (true) or the
    // write stops (false). errno-style code.
    std::function<bool(const T7zBatchItem &item, int error)> SourceFailed;
};

class I7zOutArchive
{
public:
    virtual ~I7zOutArchive() = default;
    // An existing file (a link as a link); nothing for a missing one.
    virtual void AddFile(const QString &fileName, const QString &packedPath) = 0;
    // The files of dir matching the ";"-separated wildcards, below path in
    // the archive; folders entered when recurse (dot-folders too, links
    // never followed); an empty folder becomes a folder item.
    virtual void AddFiles(const QString &dir, const QString &path, const QString &wildcards, bool recurse) = 0;
    virtual void SetPassword(const QString &password) = 0;
    virtual void SetProperty(const QString &name, const QString &value) = 0;
    virtual void SetProperty(const QString &name, quint32 value) = 0;
    virtual void ClearBatch() = 0;
    virtual int GetBatchCount() const = 0;
    virtual quint64 GetBatchSize() const = 0;
    // Writes the batch as a new archive replacing fileName; false with error.
    virtual bool SaveToFile(const QString &fileName, QString &error) = 0;
    // Writes the given batch through an updater of an open archive into
    // fileName (the archive itself, replaced when complete).
    virtual bool UpdateToFile(const T7zBatchList &batch, const QString &fileName, QString &error) = 0;
};

class T7zOutArchive final : public I7zOutArchive
{
public:
    // A writer of a new archive of the format class (FormatClassByte).
    T7zOutArchive(const QString &libraryPath, int formatClass);
    // A writer over the updater of an open archive; plugin must outlive it.
    T7zOutArchive(const T7zPlugin &plugin, Z7::IOutArchive *updater);
    ~T7zOutArchive() override;

    T7zWriteCallbacks Callbacks;

    void AddFile(const QString &fileName, const QString &packedPath) override { AddFileTo(fileName, packedPath, FBatch); }
    void AddFiles(const QString &dir, const QString &path, const QString &wildcards, bool recurse) override
    {
        AddFilesTo(dir, path, wildcards, recurse, FBatch);
    }
    static void AddFileTo(const QString &fileName, const QString &packedPath, T7zBatchList &list);
    static void AddFilesTo(const QString &dir, const QString &path, const QString &wildcards, bool recurse,
                           T7zBatchList &list);
    // A new folder item named packedPath, dated now.
    static void CreateFolderTree(const QString &packedPath, T7zBatchList &list);
    static quint64 VolumeOf(const T7zBatchList &list);

    void SetPassword(const QString &password) override { FPassword = password; }
    void SetProperty(const QString &name, const QString &value) override { FProperties.push_back({name, value}); }
    void SetProperty(const QString &name, quint32 value) override { FProperties.push_back({name, value}); }
    void ClearBatch() override { FBatch.clear(); }
    int GetBatchCount() const override { return int(FBatch.size()); }
    quint64 GetBatchSize() const override { return VolumeOf(FBatch); }
    T7zBatchList &Batch() { return FBatch; }
    bool SaveToFile(const QString &fileName, QString &error) override;
    bool UpdateToFile(const T7zBatchList &batch, const QString &fileName, QString &error) override;

    // Writes a batch into an open descriptor (seekable); false with error.
    bool WriteTo(int fd, const T7zBatchList &batch, QString &error);

private:
    Z7::IOutArchive *Archive(QString &error);
    bool ApplyProperties(QString &error);

    std::unique_ptr<T7zPlugin> FOwnPlugin;
    const T7zPlugin *FPlugin = nullptr;
    int FFormatClass = -1;
    Z7::IOutArchive *FArchive = nullptr;
    T7zBatchList FBatch;
    QString FPassword;
    std::vector<std::pair<QString, std::variant<QString, quint32>>> FProperties;
};
