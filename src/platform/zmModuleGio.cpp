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

// Calls Each with every child of a folder; false on the first failure.
bool ForEachChild(GFile *folder, QString *error, const std::function<bool(GFile *child)> &each)
{
    GError *gerror = nullptr;
    TObj it(g_file_enumerate_children(folder, G_FILE_ATTRIBUTE_STANDARD_NAME,
                                      G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, nullptr, &gerror));
    if (!it.P)
        return FailWithGError(gerror, folder, error);
    for (;;) {
        GFileInfo *info = nullptr;
        GFile *child = nullptr;
        if (!g_file_enumerator_iterate(G_FILE_ENUMERATOR(it.P), &info, &child, nullptr, &gerror))
            return FailWithGError(gerror, folder, error);
        if (!info)
            return true; // the enumerator owns info and child
        if (!each(child))
            return false;
    }
}

bool CopyTree(GFile *src, GFile *dst, QString *error, const TKeepGoing &keepGoing)
{
    if (Cancelled(keepGoing, src, error))
        return false;
    GError *gerror = nullptr;
    if (TypeOf(src) != G_FILE_TYPE_DIRECTORY) {
        const auto flags = GFileCopyFlags(G_FILE_COPY_NOFOLLOW_SYMLINKS | G_FILE_COPY_ALL_METADATA);
        if (!g_file_copy(src, dst, flags, nullptr, nullptr, nullptr, &gerror))
            return FailWithGError(gerror, dst, error);
        return true;
    }
    // An existing folder is merged into; its files are never replaced.
    if (!g_file_make_directory(dst, nullptr, &gerror)) {
        if (!g_error_matches(gerror, G_IO_ERROR, G_IO_ERROR_EXISTS) || TypeOf(dst) != G_FILE_TYPE_DIRECTORY)
            return FailWithGError(gerror, dst, error);
        g_error_free(gerror);
    }
    return ForEachChild(src, error, [&](GFile *child) {
        char *name = g_file_get_basename(child);
        TObj target(g_file_get_child(dst, name));
        g_free(name);
        return CopyTree(child, target.File(), error, keepGoing);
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
        && !ForEachChild(file, error, [&](GFile *child) { return DeleteTree(child, error, keepGoing); }))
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

bool ZMGioRun(int opIn, const QString *sourceIn, const QString *destFolderIn, QString *error, const TKeepGoing *keepGoingIn,
              const QString *targetName)
{
    const TGioOp op = TGioOp(opIn);
    const QString &source = *sourceIn, &destFolder = *destFolderIn;
    const TKeepGoing &keepGoing = *keepGoingIn;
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
        return CopyTree(src.File(), dst.File(), error, keepGoing);
    const auto flags = GFileCopyFlags(G_FILE_COPY_NOFOLLOW_SYMLINKS | G_FILE_COPY_ALL_METADATA);
    if (g_file_move(src.File(), dst.File(), flags, nullptr, nullptr, nullptr, &gerror))
        return true;
    // A folder across file systems: copied whole, then its source removed.
    if (!g_error_matches(gerror, G_IO_ERROR, G_IO_ERROR_WOULD_RECURSE)
        && !g_error_matches(gerror, G_IO_ERROR, G_IO_ERROR_WOULD_MERGE))
        return FailWithGError(gerror, dst.File(), error);
    g_error_free(gerror);
    return CopyTree(src.File(), dst.File(), error, keepGoing) && DeleteTree(src.File(), error, keepGoing);
}
