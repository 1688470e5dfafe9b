// The gio module's entries (uGioFileOps.h): the work done through GIO.
// GIO's headers use "signals" as a name: they come before any Qt header.
#include <gio/gio.h>

#include "platform/uGioFileOps.h"

#include "platform/uFileSystem.h"
#include "platform/uPathBytes.h"

#include <fcntl.h>


namespace ZMGio {
namespace {

struct TObj
{
    gpointer P = nullptr;
    explicit TObj(gpointer p = nullptr) : P(p) {}
    ~TObj()
    {
        if (P)
            g_object_unref(P);
    }
    TObj(const TObj &) = delete;
    TObj &operator=(const TObj &) = delete;
    GFile *File() const { return G_FILE(P); }
};

GFile *NewFile(const QString &location)
{
    if (IsUri(location))
        return g_file_new_for_uri(location.toUtf8().constData());
    return g_file_new_for_path(ZMPathToBytes(location).constData());
}

QString ParseNameOf(GFile *file)
{
    char *name = g_file_get_parse_name(file);
    const QString text = QString::fromUtf8(name);
    g_free(name);
    return text;
}

// Takes the error: false with its message.
bool FailWithGError(GError *gerror, GFile *file, QString *error)
{
    if (error)
        *error = QStringLiteral("%1: %2").arg(ParseNameOf(file), QString::fromUtf8(gerror ? gerror->message : "?"));
    if (gerror)
        g_error_free(gerror);
    return false;
}

bool Cancelled(const TKeepGoing &keepGoing, GFile *file, QString *error)
{
    if (!keepGoing || keepGoing())
        return false;
    if (error)
        *error = QStringLiteral("%1: %2").arg(ParseNameOf(file), QStringLiteral("cancelled"));
    return true;
}

GFileType TypeOf(GFile *file)
{
    return g_file_query_file_type(file, G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, nullptr);
}

// What a tree walk reads of each entry.
constexpr const char *KindAndSize = G_FILE_ATTRIBUTE_STANDARD_NAME "," G_FILE_ATTRIBUTE_STANDARD_TYPE
    "," G_FILE_ATTRIBUTE_STANDARD_SIZE;

// Calls Each with every child of a folder and what was read of it (the
// attributes asked); false on the first failure.
bool ForEachChild(GFile *folder, QString *error, const std::function<bool(GFile *child, GFileInfo *info)> &each,
                  const char *attributes = G_FILE_ATTRIBUTE_STANDARD_NAME)
{
    GError *gerror = nullptr;
    TObj it(g_file_enumerate_children(folder, attributes, G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, nullptr, &gerror));
    if (!it.P)
        return FailWithGError(gerror, folder, error);
    for (;;) {
        GFileInfo *info = nullptr;
        GFile *child = nullptr;
        if (!g_file_enumerator_iterate(G_FILE_ENUMERATOR(it.P), &info, &child, nullptr, &gerror))
            return FailWithGError(gerror, folder, error);
        if (!info)
            return true; // the enumerator owns info and child
        if (!each(child, info))
            return false;
    }
}

// The bytes of the regular files of a tree; false once told to stop.
bool SumBytes(GFile *file, GFileType type, qint64 size, qint64 &total, const TKeepGoing &keepGoing)
{
    if (type == G_FILE_TYPE_REGULAR)
        total += size;
    if (type != G_FILE_TYPE_DIRECTORY)
        return true;
    if (keepGoing && !keepGoing())
        return false;
    bool stopped = false;
    ForEachChild(
        file, nullptr,
        [&](GFile *child, GFileInfo *info) {
            stopped = !SumBytes(child, g_file_info_get_file_type(info), g_file_info_get_size(info), total, keepGoing);
            return !stopped;
        },
        KindAndSize);
    return !stopped;
}

// A local file by its path, anything else by the name the desktop shows.
QString LocationOf(GFile *file)
{
    char *path = g_file_get_path(file);
    const QString location = path ? ZMPathFromBytes(QByteArray(path)) : ParseNameOf(file);
    g_free(path);
    return location;
}

// One file's copy as GIO reports it: its bytes told on, the keep-going
// check asked at every step, a stop handed to GIO as a cancel.
struct TFileCopy
{
    GCancellable *Cancel = nullptr;
    const TKeepGoing *KeepGoing = nullptr;
    const TOnBytes *OnBytes = nullptr;
    QString File, Target;
    qint64 Size = 0;
};

void OnFileBytes(goffset done, goffset, gpointer data)
{
    auto *copy = static_cast<TFileCopy *>(data);
    if (*copy->OnBytes)
        (*copy->OnBytes)(copy->File, copy->Target, copy->Size, done);
    if (*copy->KeepGoing && !(*copy->KeepGoing)())
        g_cancellable_cancel(copy->Cancel);
}

// Copies or moves one entry that is not a folder. What it wrote of a file it
// did not finish is removed again: the destination was new, so no one else's
// data is touched, and the source still holds it all.
bool TransferEntry(GFile *src, GFile *dst, bool move, QString *error, const TKeepGoing &keepGoing,
                   const TOnBytes &onBytes)
{
    const auto flags = GFileCopyFlags(G_FILE_COPY_NOFOLLOW_SYMLINKS | G_FILE_COPY_ALL_METADATA);
    TObj cancel(g_cancellable_new());
    TFileCopy copy{G_CANCELLABLE(cancel.P), &keepGoing, &onBytes, {}, {}, 0};
    GError *gerror = nullptr;
    GFileInfo *info = g_file_query_info(src, KindAndSize, G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, nullptr, nullptr);
    const bool regular = info && g_file_info_get_file_type(info) == G_FILE_TYPE_REGULAR;
    if (regular) {
        copy.File = LocationOf(src);
        copy.Target = LocationOf(dst);
        copy.Size = g_file_info_get_size(info);
    }
    if (info)
        g_object_unref(info);
    if (regular && onBytes)
        onBytes(copy.File, copy.Target, copy.Size, 0);
    const bool wasThere = TypeOf(dst) != G_FILE_TYPE_UNKNOWN;
    const GFileProgressCallback progress = regular ? OnFileBytes : nullptr;
    if (move ? g_file_move(src, dst, flags, copy.Cancel, progress, &copy, &gerror)
             : g_file_copy(src, dst, flags, copy.Cancel, progress, &copy, &gerror))
        return true;
    const bool ownPart = regular && !wasThere && !g_error_matches(gerror, G_IO_ERROR, G_IO_ERROR_EXISTS)
                         && TypeOf(dst) == G_FILE_TYPE_REGULAR && TypeOf(src) == G_FILE_TYPE_REGULAR;
    if (ownPart)
        g_file_delete(dst, nullptr, nullptr);
    // A stop asked for reads as one, whatever GIO was doing when it came.
    if (g_cancellable_is_cancelled(copy.Cancel)) {
        g_error_free(gerror);
        if (error)
            *error = QStringLiteral("%1: %2").arg(ParseNameOf(src), QStringLiteral("cancelled"));
        return false;
    }
    return FailWithGError(gerror, dst, error);
}

bool CopyTree(GFile *src, GFile *dst, QString *error, const TKeepGoing &keepGoing, const TOnBytes &onBytes)
{
    if (Cancelled(keepGoing, src, error))
        return false;
    GError *gerror = nullptr;
    if (TypeOf(src) != G_FILE_TYPE_DIRECTORY)
        return TransferEntry(src, dst, false, error, keepGoing, onBytes);
    // An existing folder is merged into; its files are never replaced.
    if (!g_file_make_directory(dst, nullptr, &gerror)) {
        if (!g_error_matches(gerror, G_IO_ERROR, G_IO_ERROR_EXISTS) || TypeOf(dst) != G_FILE_TYPE_DIRECTORY)
            return FailWithGError(gerror, dst, error);
        g_error_free(gerror);
    }
    return ForEachChild(src, error, [&](GFile *child, GFileInfo *) {
        char *name = g_file_get_basename(child);
        TObj target(g_file_get_child(dst, name));
        g_free(name);
        return CopyTree(child, target.File(), error, keepGoing, onBytes);
    });
}

// A local tree is removed folder descriptor by folder descriptor: GIO names
// every child by its whole path, so a folder swapped for a link meanwhile
// would lead its removal outside the tree.
bool DeleteLocalTree(GFile *file, QString *error, const TKeepGoing &keepGoing)
{
    char *path = g_file_get_path(file);
    const bool removed = ZMFs::RemoveTreeAt(AT_FDCWD, QByteArray(path), keepGoing);
    const int code = errno;
    g_free(path);
    if (!removed && error)
        *error = QStringLiteral("%1: %2").arg(ParseNameOf(file), QString::fromUtf8(g_strerror(code)));
    return removed;
}

bool DeleteTree(GFile *file, QString *error, const TKeepGoing &keepGoing)
{
    if (Cancelled(keepGoing, file, error))
        return false;
    if (g_file_is_native(file))
        return DeleteLocalTree(file, error, keepGoing);
    if (TypeOf(file) == G_FILE_TYPE_DIRECTORY
        && !ForEachChild(file, error, [&](GFile *child, GFileInfo *) { return DeleteTree(child, error, keepGoing); }))
        return false;
    GError *gerror = nullptr;
    if (!g_file_delete(file, nullptr, &gerror))
        return FailWithGError(gerror, file, error);
    return true;
}

} // namespace

} // namespace ZMGio

using namespace ZMGio;

bool ZMGioIsLocalFolder(const QString *location)
{
    TObj file(NewFile(*location));
    return g_file_is_native(file.File()) && TypeOf(file.File()) == G_FILE_TYPE_DIRECTORY;
}

bool ZMGioIsFolder(const QString *location)
{
    TObj file(NewFile(*location));
    return g_file_query_file_type(file.File(), G_FILE_QUERY_INFO_NONE, nullptr) == G_FILE_TYPE_DIRECTORY;
}

qint64 ZMGioBytesOf(const QString *location, const TKeepGoing *keepGoing)
{
    TObj file(NewFile(*location));
    GFileInfo *info = g_file_query_info(file.File(), KindAndSize, G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, nullptr, nullptr);
    if (!info)
        return 0;
    qint64 total = 0;
    SumBytes(file.File(), g_file_info_get_file_type(info), g_file_info_get_size(info), total, *keepGoing);
    g_object_unref(info);
    return total;
}

bool ZMGioRun(int opIn, const QString *sourceIn, const QString *destFolderIn, QString *error, const TKeepGoing *keepGoingIn,
              const QString *targetName, const TOnBytes *onBytesIn)
{
    const TGioOp op = TGioOp(opIn);
    const QString &source = *sourceIn, &destFolder = *destFolderIn;
    const TKeepGoing &keepGoing = *keepGoingIn;
    const TOnBytes &onBytes = *onBytesIn;
    TObj src(NewFile(source));
    if (!g_file_query_exists(src.File(), nullptr)
        && TypeOf(src.File()) == G_FILE_TYPE_UNKNOWN) { // a dangling link still exists
        if (error)
            *error = QStringLiteral("%1: %2").arg(source, QString::fromUtf8(g_strerror(ENOENT)));
        return false;
    }
    GError *gerror = nullptr;
    switch (op) {
    case TGioOp::Trash:
        if (!g_file_trash(src.File(), nullptr, &gerror))
            return FailWithGError(gerror, src.File(), error);
        return true;
    case TGioOp::Delete: return DeleteTree(src.File(), error, keepGoing);
    case TGioOp::Copy:
    case TGioOp::Move: break;
    }
    TObj folder(NewFile(destFolder));
    QByteArray name = ZMPathToBytes(*targetName);
    if (name.isEmpty()) {
        char *own = g_file_get_basename(src.File());
        name = own;
        g_free(own);
    }
    // One name inside the folder, never a path that leads elsewhere.
    if (name.contains('/') || name == "." || name == "..") {
        if (error)
            *error = QStringLiteral("%1: %2").arg(ZMPathFromBytes(name), QString::fromUtf8(g_strerror(EINVAL)));
        return false;
    }
    TObj dst(g_file_get_child(folder.File(), name.constData()));
    if (g_file_equal(src.File(), dst.File()) || g_file_has_prefix(dst.File(), src.File())) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(ParseNameOf(dst.File()), QString::fromUtf8(g_strerror(EINVAL)));
        return false;
    }
    if (op == TGioOp::Copy)
        return CopyTree(src.File(), dst.File(), error, keepGoing, onBytes);
    if (TypeOf(src.File()) != G_FILE_TYPE_DIRECTORY)
        return TransferEntry(src.File(), dst.File(), true, error, keepGoing, onBytes);
    const auto flags = GFileCopyFlags(G_FILE_COPY_NOFOLLOW_SYMLINKS | G_FILE_COPY_ALL_METADATA);
    if (g_file_move(src.File(), dst.File(), flags, nullptr, nullptr, nullptr, &gerror))
        return true;
    // A folder across file systems: copied whole, then its source removed.
    if (!g_error_matches(gerror, G_IO_ERROR, G_IO_ERROR_WOULD_RECURSE)
        && !g_error_matches(gerror, G_IO_ERROR, G_IO_ERROR_WOULD_MERGE))
        return FailWithGError(gerror, dst.File(), error);
    g_error_free(gerror);
    return CopyTree(src.File(), dst.File(), error, keepGoing, onBytes) && DeleteTree(src.File(), error, keepGoing);
}
