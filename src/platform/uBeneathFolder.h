#pragma once
// A destination folder that untrusted relative paths (archive entries) are
// written beneath. Every path is resolved inside the folder without following
// any symbolic link (openat2 with RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS, or
// component by component with O_NOFOLLOW where the kernel lacks openat2), so
// nothing lands outside it and nothing is written through a link, whatever
// the entries or the links already there.
//
// Relative paths use "/" and must not be empty, absolute, or hold "." or ".."
// components (IsSafeRelativePath says so before any call). Failing calls
// return false or -1 with errno in *error; the calls go through the fault
// layer (uFileSystem.h) so tests can make them fail.
//
// One object per thread; the descriptors are closed when it is destroyed.
#include <QByteArrayList>
#include <QString>

#include <functional>
#include <vector>

#include <sys/types.h>

class TZMBeneathFolder
{
public:
    TZMBeneathFolder() = default;
    ~TZMBeneathFolder();
    TZMBeneathFolder(const TZMBeneathFolder &) = delete;
    TZMBeneathFolder &operator=(const TZMBeneathFolder &) = delete;

    // Opens the destination (which may itself be reached through links: the
    // user chose it).
    bool Open(const QString &folder, int *error);
    const QString &Folder() const { return FFolder; }

    // A relative path without empty, ".", ".." components, NUL or a leading "/".
    static bool IsSafeRelativePath(const QString &relative);

    enum class TKind { None, File, Folder, Link, Other };
    TKind KindOf(const QString &relative) const;

    // Creates the folder and its missing parents beneath the destination.
    bool MakeFolders(const QString &relative, int *error);
    // A new file (mode 0600, O_EXCL) under a temporary name beside the
    // target, its parents created; the descriptor, and the temporary's
    // relative path in tempRelative. A plain name is ASCII and owes nothing
    // to the target's, for writers that would mangle other names.
    int CreateTemporary(const QString &relative, QString &tempRelative, int *error, bool plainName = false);
    // A new file (mode 0600) at the relative path itself, its parents
    // created; fails with EEXIST when anything is there already (a link
    // included), so only a target that did not exist is written in place.
    // The writer removes it with Discard unless it is written whole.
    int CreateNewFile(const QString &relative, int *error);
    // Opens a regular file beneath the destination (a temporary that another
    // writer filled) for its mode and time to be set; never through a link.
    // The descriptor, or -1; its size in *size.
    int OpenRegularFile(const QString &relative, qint64 *size, int *error) const;
    // Renames the finished temporary over the target (a file or a link there
    // is replaced, never followed).
    bool Commit(const QString &tempRelative, const QString &relative, int *error);
    // Removes a temporary that will not be committed (or a new file that
    // was not written whole).
    void Discard(const QString &tempRelative);
    // A symbolic link holding target, created beside and renamed over the
    // relative path.
    bool MakeLink(const QByteArray &target, const QString &relative, int *error);
    // A named pipe with the permission bits of mode, created beside and
    // renamed over the relative path.
    bool MakeFifo(const QString &relative, mode_t mode, int *error);
    // A second name at relative for the node at targetRelative (a regular
    // file, a FIFO or a symbolic link itself, never what a link points to),
    // both beneath the destination, created beside and renamed over it.
    // Where the file system refuses hard links the second name of a regular
    // file gets a copy of the content instead.
    bool MakeHardLink(const QString &targetRelative, const QString &relative, int *error);
    // Permission bits only (no set-id or sticky bit) and the last-write time
    // on an open file; owners are never changed.
    static bool SetModeAndTime(int fd, mode_t mode, qint64 mtimeUnixNs, int *error);
    // The last-write time of a folder beneath the destination (never one
    // reached through a link), once nothing more is written into it.
    bool SetFolderTime(const QString &relative, qint64 mtimeUnixNs, int *error);
    static bool CloseFile(int fd, int *error);

private:
    // The folder holding the last component, opened beneath the root; its
    // descriptor (owned by this object, valid until the next call) or -1.
    // name receives the last component as bytes.
    int ParentFd(const QString &relative, QByteArray &name, bool create, int *error) const;
    void CloseAll();
    // The node at relative, opened as a path only (O_PATH, a link not
    // followed); its file type (S_IFMT bits) in type. -1 on failure.
    int OpenNodePath(const QString &relative, mode_t &type, int *error) const;
    // A new file (mode 0600, O_EXCL, never through a link) named name in parent.
    int CreateExclusive(int parent, const QByteArray &name, const QString &relative, int *error);
    // Puts what makeAt created at a temporary name beside relative over it.
    bool CreateBeside(const QString &relative, int *error,
                      const std::function<bool(int parent, const QByteArray &temp)> &makeAt);

    // Walks from the deepest folder of the open chain that the path shares
    // down to the folder of parts; its descriptor (the chain's last) or -1.
    int WalkChain(const QByteArrayList &parts, bool create, int *error) const;

    int FRoot = -1;
    QString FFolder;
    // The folders of the last parent walked, one open descriptor for each
    // of its components from the top (FChain[i] is the folder of the first
    // i + 1 names in FChainNames): the next entry mostly shares most of
    // them, and is walked from the deepest one shared. At most
    // KMaxChain deep; a deeper parent is walked from the top each time.
    static constexpr int KMaxChain = 32;
    mutable std::vector<int> FChain;
    mutable QByteArrayList FChainNames;
    // The last parent folder opened ("a/b/"), and its descriptor: the
    // chain's last, or FDeepFd for a parent deeper than the chain holds.
    mutable QString FCachedParent;
    mutable int FCachedFd = -1;
    mutable int FDeepFd = -1;
};
