#include "platform/uFileSystem.h"

#include "platform/uPathBytes.h"

#include <QByteArray>
#include <QMap>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace ZMFs {
namespace {

struct TArmedFault
{
    TFsFault Fault;
    int Seen = 0;
    int Fired = 0;
};

std::mutex FaultLock;
std::vector<TArmedFault> Faults;
std::atomic<bool> AnyFaults{false};
std::atomic<bool> Counting{false}; // from the first SetFaults on
std::atomic<int> Calls[int(TFsOp::Count)];
std::atomic<int> SlowDownUs{0};
std::atomic<qint64> AvailableSpaceLimit{-1};

QByteArray B(const QString &path) { return ZMPathToBytes(path); }

struct TFd
{
    int Fd = -1;
    explicit TFd(int fd) : Fd(fd) {}
    ~TFd()
    {
        if (Fd >= 0)
            close(Fd);
    }
    TFd(const TFd &) = delete;
    TFd &operator=(const TFd &) = delete;
};

void MaybeSlowDown()
{
    if (const int us = SlowDownUs.load(std::memory_order_relaxed))
        usleep(us);
}

} // namespace

void SetFaults(const QList<TFsFault> &faults)
{
    std::lock_guard lock(FaultLock);
    Faults.clear();
    for (const TFsFault &f : faults)
        Faults.push_back({f, 0, 0});
    for (auto &c : Calls)
        c = 0;
    Counting = true;
    AnyFaults = !Faults.empty();
    AvailableSpaceLimit = -1;
}

void ClearFaults() { SetFaults({}); }

int CallCount(TFsOp op) { return Calls[int(op)].load(); }

void SetSlowDown(int microSeconds) { SlowDownUs = microSeconds; }

void SetAvailableSpaceLimit(qint64 bytes) { AvailableSpaceLimit = bytes; }

bool InjectedFailure(TFsOp op, const QString &path)
{
    if (!Counting.load(std::memory_order_relaxed))
        return false;
    Calls[int(op)].fetch_add(1, std::memory_order_relaxed);
    if (!AnyFaults.load(std::memory_order_relaxed))
        return false;
    int hangMs = 0;
    int error = 0;
    std::function<void()> action;
    {
        std::lock_guard lock(FaultLock);
        for (TArmedFault &armed : Faults) {
            const TFsFault &f = armed.Fault;
            if (f.Op != op || (!f.PathPart.isEmpty() && !path.contains(f.PathPart)))
                continue;
            if (++armed.Seen <= f.SkipCalls || (f.Times >= 0 && armed.Fired >= f.Times))
                continue;
            ++armed.Fired;
            hangMs = f.HangMs;
            error = f.Errno;
            action = f.Action;
            break;
        }
    }
    // The lock is not held while hanging or acting: other calls go on meanwhile.
    if (hangMs > 0)
        usleep(useconds_t(hangMs) * 1000);
    if (action)
        action();
    if (error == 0)
        return false;
    errno = error;
    return true;
}

bool InjectedFailure(TFsOp op, const QString &folder, const QString &name)
{
    if (AnyFaults.load(std::memory_order_relaxed))
        return InjectedFailure(op, folder + name);
    if (Counting.load(std::memory_order_relaxed))
        Calls[int(op)].fetch_add(1, std::memory_order_relaxed);
    return false;
}

bool StatVfs(const QString &path, struct statvfs &out)
{
    if (path.isEmpty() || InjectedFailure(TFsOp::StatVfs, path))
        return false;
    if (::statvfs(B(path).constData(), &out) != 0)
        return false;
    const qint64 limit = AvailableSpaceLimit.load(std::memory_order_relaxed);
    if (limit >= 0 && out.f_frsize > 0) {
        const auto blocks = fsblkcnt_t(limit / qint64(out.f_frsize));
        out.f_bavail = std::min(out.f_bavail, blocks);
        out.f_bfree = std::min(out.f_bfree, blocks);
    }
    return true;
}

// --- Walking below held folders ------------------------------------------------

namespace {

thread_local TFolderWalk *CurrentWalk = nullptr;

// Folders opened on the way down, beyond which the cache starts over; the
// first held folders stay, later ones are opened again by path when needed.
constexpr int KMaxOpenFolders = 256;
constexpr int KMaxPinnedAnchors = 64;

THeldFd HoldFd(int fd) { return THeldFd::Take(fd); }

QByteArray WithoutTrailingSlashes(QByteArray b)
{
    while (b.size() > 1 && b.endsWith('/'))
        b.chop(1);
    return b;
}

QByteArray FolderKey(const QString &path) { return WithoutTrailingSlashes(B(path)); }

// Opens a folder one component at a time from "/", following a link only
// when root or trusted owns it; -1 with errno set otherwise.
int OpenTrustingLinksOf(const QByteArray &path, uid_t trusted)
{
    QList<QByteArray> todo = path.split('/');
    TFd at(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    int links = 0;
    while (at.Fd >= 0 && !todo.isEmpty()) {
        const QByteArray name = todo.takeFirst();
        if (name.isEmpty() || name == ".")
            continue;
        TFd next(openat(at.Fd, name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        struct stat st{};
        if (next.Fd < 0 || fstat(next.Fd, &st) != 0)
            return -1;
        if (S_ISDIR(st.st_mode)) {
            std::swap(at.Fd, next.Fd);
            continue;
        }
        QByteArray target(4096, '\0');
        const ssize_t n = S_ISLNK(st.st_mode) ? readlinkat(next.Fd, "", target.data(), size_t(target.size())) : -1;
        if (n <= 0 || (st.st_uid != 0 && st.st_uid != trusted) || ++links > 40) {
            errno = S_ISLNK(st.st_mode) ? ELOOP : ENOTDIR;
            return -1;
        }
        target.truncate(int(n));
        todo = target.split('/') + todo;
        if (target.startsWith('/')) {
            TFd root(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
            std::swap(at.Fd, root.Fd);
        }
    }
    return std::exchange(at.Fd, -1);
}

} // namespace

struct TFolderWalk::TImpl
{
    bool Strict = false; // anchors follow only links of root or TrustedUser
    uid_t TrustedUser = 0;
    QSet<QByteArray> Anchors;
    QSet<QByteArray> Pinned; // anchors held all along (the first few)
    QMap<QByteArray, THeldFd> Open; // folder path -> O_PATH descriptor
    // The folders asked for last: a copy asks for its source's and its
    // destination's in turn, file after file.
    // Text: the folder as the caller's paths spell it, so a path in it is
    // found without converting the folder's part again.
    struct TRecent
    {
        QByteArray Folder;
        THeldFd Fd;
        QString Text;
    };
    // Four: a copy that goes into a new folder also asks about the two
    // folders above its source and its destination, which would push the
    // two it is about to use out of a pair.
    TRecent Recent[4];

    THeldFd OpenAnchor(const QByteArray &folder)
    {
        const int fd = Strict ? OpenTrustingLinksOf(folder, TrustedUser)
                              : open(folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return {};
        auto held = HoldFd(fd);
        Open.insert(folder, held);
        return held;
    }

    // Drops what is cached at or below folder: we renamed or removed it.
    void Forget(const QByteArray &folder)
    {
        const QByteArray below = folder == "/" ? folder : folder + '/';
        for (TRecent &r : Recent)
            if (r.Folder == folder || r.Folder.startsWith(below))
                r = {};
        Open.remove(folder);
        for (auto it = Open.lowerBound(below); it != Open.end() && it.key().startsWith(below);)
            it = Open.erase(it);
    }

    void TrimCache()
    {
        if (Open.size() <= KMaxOpenFolders)
            return;
        for (TRecent &r : Recent)
            r = {};
        for (auto it = Open.begin(); it != Open.end();)
            it = Pinned.contains(it.key()) ? std::next(it) : Open.erase(it);
    }

    // The held descriptor of folder, opening each component below the
    // nearest held folder without following links. Null with errno set on
    // failure; *anchored false (and null) when no held folder lies above.
    // text: the folder as the caller spelt it, kept for Recent (null: not known).
    THeldFd Folder(QByteArrayView folder, bool *anchored, QStringView text = {})
    {
        *anchored = true;
        for (TRecent &r : Recent)
            if (r.Fd && folder == r.Folder) {
                if (r.Text.isNull() && !text.isNull())
                    r.Text = text.toString();
                return r.Fd;
            }
        THeldFd fd = Find(folder.toByteArray(), anchored);
        if (fd) {
            std::move_backward(std::begin(Recent), std::end(Recent) - 1, std::end(Recent));
            Recent[0] = {folder.toByteArray(), fd, text.isNull() ? QString() : text.toString()};
        }
        return fd;
    }

    // The recent folder the caller spelt as text, or null.
    const TRecent *RecentByText(QStringView text) const
    {
        for (const TRecent &r : Recent)
            if (r.Fd && !r.Text.isNull() && ZMSamePath(text, r.Text))
                return &r;
        return nullptr;
    }

    // Folder without the look at the last one.
    THeldFd Find(const QByteArray &folder, bool *anchored)
    {
        TrimCache();
        QByteArray at = folder;
        QList<QByteArray> below;
        THeldFd fd;
        for (;;) {
            if (const auto it = Open.constFind(at); it != Open.cend()) {
                fd = it.value();
                break;
            }
            if (Anchors.contains(at)) {
                fd = OpenAnchor(at);
                if (!fd)
                    return {};
                break;
            }
            const int slash = at.lastIndexOf('/');
            if (at == "/" || slash < 0) {
                *anchored = false;
                return {};
            }
            below.prepend(at.mid(slash + 1));
            at = slash == 0 ? QByteArray("/") : at.left(slash);
        }
        for (const QByteArray &name : std::as_const(below)) {
            if (name.isEmpty() || name == "." || name == "..") {
                errno = EINVAL;
                return {};
            }
            const int next = openat(*fd, name.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (next < 0)
                return {};
            at = at == "/" ? at + name : at + '/' + name;
            fd = HoldFd(next);
            Open.insert(at, fd);
        }
        return fd;
    }
};

THeldFd THeldFd::Take(int fd)
{
    THeldFd held;
    held.FBox = new TBox{fd, 1};
    return held;
}

void THeldFd::reset()
{
    if (FBox && --FBox->Holders == 0) {
        close(FBox->Fd);
        delete FBox;
    }
    FBox = nullptr;
}

TFolderWalk::TFolderWalk() : D(std::make_unique<TImpl>()) {}

TFolderWalk::~TFolderWalk() = default;

void TFolderWalk::AddAnchor(const QString &folder)
{
    const QByteArray key = FolderKey(folder);
    if (key.isEmpty() || D->Anchors.contains(key))
        return;
    D->Anchors.insert(key);
    if (D->Pinned.size() < KMaxPinnedAnchors && D->OpenAnchor(key))
        D->Pinned.insert(key);
}

void TFolderWalk::TrustLinksOnlyOf(uid_t user)
{
    D->Strict = true;
    D->TrustedUser = user;
}

bool TFolderWalk::IsBelowAnchor(const QString &path) const
{
    QByteArray at = FolderKey(path);
    if (D->Anchors.contains(at))
        return false; // a folder the user chose is taken as the user's path leads
    while (at != "/") {
        const int slash = at.lastIndexOf('/');
        if (slash < 0)
            return false;
        at = slash == 0 ? QByteArray("/") : at.left(slash);
        if (D->Anchors.contains(at))
            return true;
    }
    return false;
}

TWalkScope::TWalkScope(TFolderWalk &walk) : FPrevious(CurrentWalk) { CurrentWalk = &walk; }

TWalkScope::~TWalkScope() { CurrentWalk = FPrevious; }

bool ResolveAt(const QString &path, TPathAt &at)
{
    at.Dir = AT_FDCWD;
    at.Name.clear();
    at.Walked = false;
    at.Hold.reset();
    if (!CurrentWalk) {
        at.Name = B(path);
        return true;
    }
    // Calls come file after file in the same folder or two: a path in one
    // of them converts only its name.
    qsizetype textSlash = path.size() - 1;
    const QChar *const text = path.constData();
    while (textSlash >= 0 && text[textSlash] != u'/')
        --textSlash;
    const bool plain = textSlash > 0 && textSlash + 1 < path.size(); // no trailing slash, not in "/"
    const QStringView folderText = plain ? QStringView(path).first(textSlash) : QStringView();
    if (plain) {
        if (const auto *recent = CurrentWalk->D->RecentByText(folderText)) {
            const QStringView name = QStringView(path).sliced(textSlash + 1);
            const qsizetype n = name.size();
            // Copied unit by unit and checked for ASCII once at the end: a
            // loop without an early exit the compiler can widen.
            char16_t any = 0x80;
            if (n < qsizetype(sizeof at.ShortName)) {
                const char16_t *units = name.utf16();
                any = 0;
                for (qsizetype i = 0; i < n; ++i) {
                    any |= units[i];
                    at.ShortName[i] = char(units[i]);
                }
            }
            if (any < 0x80) {
                at.ShortName[n] = '\0';
                at.Name = QByteArray::fromRawData(at.ShortName, n);
            } else {
                at.Name = ZMPathToBytes(name);
            }
            at.Hold = recent->Fd;
            at.Dir = *at.Hold;
            at.Walked = true;
            return true;
        }
    }
    at.Name = B(path);
    const QByteArray b = WithoutTrailingSlashes(at.Name);
    const int slash = b.lastIndexOf('/');
    if (slash < 0 || b == "/")
        return true;
    bool anchored = false;
    at.Hold = CurrentWalk->D->Folder(slash == 0 ? QByteArrayView("/") : QByteArrayView(b).first(slash), &anchored,
                                     folderText);
    if (!anchored)
        return true;
    if (!at.Hold)
        return false;
    at.Dir = *at.Hold;
    at.Name = b.mid(slash + 1);
    at.Walked = true;
    return true;
}

namespace {

// Our own rename or removal of a folder: what was cached below it is stale.
// (A walked path's folder and name are its own bytes without trailing
// slashes, so the key is the path's either way.)
void ForgetFolder(const QString &path)
{
    if (CurrentWalk)
        CurrentWalk->D->Forget(FolderKey(path));
}

} // namespace

TEntry Entry(const QString &path)
{
    TEntry e;
    TPathAt at;
    e.Exists = ResolveAt(path, at) && fstatat(at.Dir, at.Name.constData(), &e.St, AT_SYMLINK_NOFOLLOW) == 0;
    return e;
}

int OpenRead(const QString &path)
{
    if (InjectedFailure(TFsOp::Open, path))
        return -1;
    TPathAt at;
    if (!ResolveAt(path, at))
        return -1;
    return openat(at.Dir, at.Name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
}

int OpenRegularFile(const QString &path, struct stat &st)
{
    if (InjectedFailure(TFsOp::Open, path))
        return -1;
    TPathAt at;
    if (!ResolveAt(path, at))
        return -1;
    // O_NONBLOCK changes nothing for a regular file.
    const int fd = openat(at.Dir, at.Name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    const bool read = fstat(fd, &st) == 0;
    const int code = !read ? errno : S_ISREG(st.st_mode) ? 0 : EINVAL;
    if (code == 0)
        return fd;
    close(fd);
    errno = code;
    return -1;
}

int CreateExclusive(const QString &path)
{
    if (InjectedFailure(TFsOp::Open, path))
        return -1;
    TPathAt at;
    if (!ResolveAt(path, at))
        return -1;
    return openat(at.Dir, at.Name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

int CreateUnnamed(const QString &path, mode_t mode, TPathAt *kept)
{
    if (InjectedFailure(TFsOp::Open, path))
        return -1;
    TPathAt own;
    TPathAt &at = kept ? *kept : own;
    if (!ResolveAt(path, at))
        return -1;
    mode &= 0777;
    if (at.Walked)
        return openat(at.Dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    const qsizetype slash = at.Name.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : at.Name.left(slash);
    return openat(at.Dir, folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
}

mode_t CreationMask()
{
    const TFd status(open("/proc/self/status", O_RDONLY | O_CLOEXEC));
    char text[4096];
    ssize_t n = -1;
    if (status.Fd >= 0)
        do
            n = read(status.Fd, text, sizeof text - 1);
        while (n < 0 && errno == EINTR);
    if (n <= 0)
        return 0777;
    text[n] = '\0';
    const char *line = std::strstr(text, "\nUmask:");
    if (!line)
        return 0777;
    char *end = nullptr;
    const unsigned long mask = std::strtoul(line + 7, &end, 8);
    return end == line + 7 || mask > 0777 ? mode_t(0777) : mode_t(mask);
}

namespace {

// A folder opened to read its entries or attributes, below held folders
// never through a link; -1 with errno set.
int OpenFolderForReading(const QString &folder)
{
    TPathAt at;
    if (!ResolveAt(folder, at))
        return -1;
    return openat(at.Dir, at.Name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (at.Walked ? O_NOFOLLOW : 0));
}

} // namespace

bool HandsDownAcl(const QString &folder)
{
    const TFd dir(OpenFolderForReading(folder));
    if (dir.Fd < 0)
        return true;
    const ssize_t n = fgetxattr(dir.Fd, "system.posix_acl_default", nullptr, 0);
    return n > 0 || (n < 0 && errno != ENODATA && errno != ENOTSUP);
}

namespace {

// "/proc/self/fd/N" of a descriptor, written on the stack: a file named
// through its /proc entry is named so for every file of a copy.
struct TProcFdText
{
    char Text[32] = "/proc/self/fd/";
    explicit TProcFdText(int fd)
    {
        char digits[12];
        int n = 0;
        unsigned value = unsigned(fd);
        do
            digits[n++] = char('0' + value % 10);
        while ((value /= 10) != 0);
        char *at = Text + sizeof "/proc/self/fd/" - 1;
        while (n > 0)
            *at++ = digits[--n];
        *at = '\0';
    }
};

bool LinkUnnamedAt(int fd, const TPathAt &at)
{
    // The descriptor's own way refused where the /proc way worked: this
    // process lacks the right, and takes the /proc way from then on.
    static std::atomic<bool> byDescriptorRefused{false};
    // By the descriptor itself where we may (CAP_DAC_READ_SEARCH), else
    // through its /proc entry, which any owner of the descriptor may follow.
    const bool tried = !byDescriptorRefused.load(std::memory_order_relaxed);
    if (tried) {
        if (linkat(fd, "", at.Dir, at.Name.constData(), AT_EMPTY_PATH) == 0)
            return true;
        if (errno != ENOENT && errno != EPERM)
            return false;
    }
    const TProcFdText self(fd);
    if (linkat(AT_FDCWD, self.Text, at.Dir, at.Name.constData(), AT_SYMLINK_FOLLOW) != 0)
        return false;
    if (tried)
        byDescriptorRefused = true;
    return true;
}

} // namespace

bool LinkUnnamed(int fd, const QString &path)
{
    TPathAt at;
    return ResolveAt(path, at) && LinkUnnamedAt(fd, at);
}

bool PlaceUnnamed(int fd, const QString &path, const TPathAt *at)
{
    if (InjectedFailure(TFsOp::Rename, path))
        return false;
    return at ? LinkUnnamedAt(fd, *at) : LinkUnnamed(fd, path);
}

bool Close(int fd)
{
    return fd < 0 || close(fd) == 0;
}

ssize_t Read(int fd, void *buffer, size_t size)
{
    MaybeSlowDown();
    if (InjectedFailure(TFsOp::Read))
        return -1;
    ssize_t n;
    do
        n = read(fd, buffer, size);
    while (n < 0 && errno == EINTR);
    return n;
}

bool WriteAll(int fd, const void *buffer, size_t size)
{
    MaybeSlowDown();
    const char *p = static_cast<const char *>(buffer);
    while (size > 0) {
        if (InjectedFailure(TFsOp::Write))
            return false;
        const ssize_t n = write(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0) {
            errno = EIO;
            return false;
        }
        p += n;
        size -= size_t(n);
    }
    return true;
}

bool Truncate(int fd, qint64 size) { return ftruncate(fd, size) == 0; }

bool Sync(int fd) { return fdatasync(fd) == 0; }

void StartWriteBack(int fd, qint64 offset, qint64 length)
{
    (void)sync_file_range(fd, off64_t(offset), off64_t(length), SYNC_FILE_RANGE_WRITE);
}

bool Clone(int fdIn, int fdOut, const QString &path)
{
    if (InjectedFailure(TFsOp::Clone, path))
        return false;
    return ioctl(fdOut, FICLONE, fdIn) == 0;
}

ssize_t CopyRange(int fdIn, int fdOut, size_t size, const QString &path)
{
    MaybeSlowDown();
    if (InjectedFailure(TFsOp::CopyRange, path))
        return -1;
    ssize_t n;
    do
        n = copy_file_range(fdIn, nullptr, fdOut, nullptr, size, 0);
    while (n < 0 && errno == EINTR);
    return n;
}

bool Rename(const QString &from, const QString &to, bool noReplace)
{
    if (InjectedFailure(TFsOp::Rename, from))
        return false;
    TPathAt src, dst;
    if (!ResolveAt(from, src) || !ResolveAt(to, dst))
        return false;
    if (renameat2(src.Dir, src.Name.constData(), dst.Dir, dst.Name.constData(), noReplace ? RENAME_NOREPLACE : 0) != 0)
        return false;
    ForgetFolder(from);
    ForgetFolder(to);
    return true;
}

bool Unlink(const QString &path)
{
    if (InjectedFailure(TFsOp::Unlink, path))
        return false;
    TPathAt at;
    return ResolveAt(path, at) && unlinkat(at.Dir, at.Name.constData(), 0) == 0;
}

void RemoveQuietly(const QString &path)
{
    TPathAt at;
    if (ResolveAt(path, at))
        unlinkat(at.Dir, at.Name.constData(), 0);
}

bool RemoveDir(const QString &path)
{
    if (InjectedFailure(TFsOp::RemoveDir, path))
        return false;
    TPathAt at;
    if (!ResolveAt(path, at) || unlinkat(at.Dir, at.Name.constData(), AT_REMOVEDIR) != 0)
        return false;
    ForgetFolder(path);
    return true;
}

bool MakeDir(const QString &path, mode_t mode)
{
    if (InjectedFailure(TFsOp::MakeDir, path))
        return false;
    TPathAt at;
    return ResolveAt(path, at) && mkdirat(at.Dir, at.Name.constData(), mode) == 0;
}

bool SymLink(const QByteArray &target, const QString &linkPath)
{
    if (InjectedFailure(TFsOp::SymLink, linkPath))
        return false;
    TPathAt at;
    return ResolveAt(linkPath, at) && symlinkat(target.constData(), at.Dir, at.Name.constData()) == 0;
}

QByteArray ReadLink(const QString &path)
{
    QByteArray buffer(4096, '\0');
    TPathAt at;
    if (!ResolveAt(path, at))
        return {};
    const ssize_t n = readlinkat(at.Dir, at.Name.constData(), buffer.data(), size_t(buffer.size()));
    if (n < 0)
        return {};
    buffer.truncate(int(n));
    return buffer;
}

namespace {

// Copies every extended attribute the source has and we may set; the security
// and ACL attributes come along, so ACLs survive as they do with cp -a. By
// path, the paths are /proc/self/fd links of descriptors already opened
// without following a link (see CopyXattrsAt).
bool CopyXattrs(int srcFd, int dstFd, const QByteArray &srcPath, const QByteArray &dstPath, bool *anySet = nullptr)
{
    const bool byFd = srcFd >= 0;
    auto list = [&](char *buf, size_t size) {
        return byFd ? flistxattr(srcFd, buf, size) : listxattr(srcPath.constData(), buf, size);
    };
    const ssize_t needed = list(nullptr, 0);
    if (needed <= 0)
        return needed == 0 || errno == ENOTSUP;
    QByteArray names(int(needed), '\0');
    const ssize_t got = list(names.data(), size_t(names.size()));
    if (got < 0)
        return false;
    bool ok = true;
    for (const QByteArray &name : names.left(int(got)).split('\0')) {
        if (name.isEmpty())
            continue;
        auto get = [&](void *buf, size_t size) {
            return byFd ? fgetxattr(srcFd, name.constData(), buf, size)
                        : getxattr(srcPath.constData(), name.constData(), buf, size);
        };
        const ssize_t len = get(nullptr, 0);
        if (len < 0)
            continue;
        QByteArray value(int(len), '\0');
        const ssize_t vlen = get(value.data(), size_t(value.size()));
        if (vlen < 0)
            continue;
        const int rc = byFd ? fsetxattr(dstFd, name.constData(), value.constData(), size_t(vlen), 0)
                            : setxattr(dstPath.constData(), name.constData(), value.constData(), size_t(vlen), 0);
        // Attributes of a namespace we may not write (trusted.* as a user)
        // are dropped as cp -a drops them; anything else is a failure.
        if (rc != 0 && errno != EPERM && errno != ENOTSUP)
            ok = false;
        if (rc == 0 && anySet)
            *anySet = true;
    }
    return ok;
}

QByteArray ProcFdPath(int fd) { return QByteArray(TProcFdText(fd).Text); }

// Extended attributes between two entries that are not links. They have no
// *at() calls: each entry is opened as a path descriptor (never following a
// link) and reached through its /proc/self/fd link.
bool CopyXattrsAt(const TPathAt &src, const TPathAt &dst)
{
    const TFd from(openat(src.Dir, src.Name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    const TFd to(openat(dst.Dir, dst.Name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat a{}, b{};
    if (from.Fd < 0 || to.Fd < 0 || fstat(from.Fd, &a) != 0 || fstat(to.Fd, &b) != 0)
        return false;
    if (S_ISLNK(a.st_mode) || S_ISLNK(b.st_mode))
        return true; // Linux keeps no user attributes on links
    return CopyXattrs(-1, -1, ProcFdPath(from.Fd), ProcFdPath(to.Fd));
}

} // namespace

bool CopyMetaToFd(const struct stat &source, int sourceFd, int targetFd, const QString &path, bool ownedAlready,
                  bool modeAlready)
{
    if (InjectedFailure(TFsOp::SetMeta, path))
        return false;
    const bool ownerKept = ownedAlready || fchown(targetFd, source.st_uid, source.st_gid) == 0;
    mode_t mode = source.st_mode & 07777;
    if (!ownerKept)
        mode &= ~mode_t(S_ISUID | S_ISGID);
    bool attributesSet = false;
    bool ok = CopyXattrs(sourceFd, targetFd, {}, {}, &attributesSet);
    // The mode after the ACL attributes: setting them rewrites the group bits.
    if (!modeAlready || !ownedAlready || attributesSet)
        ok = fchmod(targetFd, mode) == 0 && ok;
    const struct timespec times[2] = {source.st_atim, source.st_mtim};
    ok = futimens(targetFd, times) == 0 && ok;
    return ok;
}

bool CopyMetaToPath(const QString &sourcePath, const struct stat &source, const QString &targetPath)
{
    if (InjectedFailure(TFsOp::SetMeta, targetPath))
        return false;
    TPathAt src, dst;
    if (!ResolveAt(sourcePath, src) || !ResolveAt(targetPath, dst))
        return false;
    const char *name = dst.Name.constData();
    const bool ownerKept = fchownat(dst.Dir, name, source.st_uid, source.st_gid, AT_SYMLINK_NOFOLLOW) == 0;
    bool ok = true;
    if (!S_ISLNK(source.st_mode)) {
        ok = CopyXattrsAt(src, dst);
        mode_t mode = source.st_mode & 07777;
        if (!ownerKept)
            mode &= ~mode_t(S_ISUID | S_ISGID);
        // The mode after the ACL attributes: setting them rewrites the group bits.
        ok = fchmodat(dst.Dir, name, mode, AT_SYMLINK_NOFOLLOW) == 0 && ok;
    }
    const struct timespec times[2] = {source.st_atim, source.st_mtim};
    ok = utimensat(dst.Dir, name, times, AT_SYMLINK_NOFOLLOW) == 0 && ok;
    return ok;
}

bool IsWritable(const QString &path, const struct stat *known)
{
    TPathAt at;
    struct stat st{};
    if (!ResolveAt(path, at))
        return true;
    if (!known) {
        if (fstatat(at.Dir, at.Name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return true;
        known = &st;
    }
    if (S_ISLNK(known->st_mode))
        return true;
    return faccessat(at.Dir, at.Name.constData(), W_OK, 0) == 0;
}

bool MakePath(const QString &path)
{
    const QByteArray b = B(path);
    for (int i = 1; i <= b.size(); ++i) {
        if (i < b.size() && b[i] != '/')
            continue;
        const QString part = ZMPathFromBytes(b.left(i));
        // Up to the folders the user chose links lead where the user's path
        // leads; below them a link is never followed.
        struct stat st{};
        const bool walked = CurrentWalk && CurrentWalk->IsBelowAnchor(part);
        const TEntry e = walked ? Entry(part) : TEntry{stat(b.left(i).constData(), &st) == 0, st};
        if (e.Exists) {
            if (!S_ISDIR(e.St.st_mode)) {
                errno = ENOTDIR;
                return false;
            }
            continue;
        }
        if (errno != ENOENT || (!MakeDir(part, 0777) && errno != EEXIST))
            return false;
    }
    return true;
}

namespace {

// Calls onEntry(folderFd, entry) for each entry of folder except "." and
// "..". The entries come in blocks straight from the system, into a block on
// the stack: a walk lists every folder, and a DIR stream would cost each one
// a look at the descriptor's flags and a large buffer from the heap. A
// failure partway ends the listing as the end of the folder would.
// onBlock(bytes), called before the entries of each block, lets the caller
// make room for them at once: an entry takes 24 bytes of a block at least.
template <typename TOnEntry, typename TOnBlock>
bool ReadFolder(const QString &folder, TOnEntry onEntry, TOnBlock onBlock)
{
    const TFd dir(OpenFolderForReading(folder));
    if (dir.Fd < 0)
        return false;
    alignas(dirent64) char block[16384];
    for (;;) {
        const ssize_t got = getdents64(dir.Fd, block, sizeof block);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        onBlock(qsizetype(got));
        for (ssize_t off = 0; off < got;) {
            const auto *e = reinterpret_cast<const dirent64 *>(block + off);
            off += e->d_reclen;
            const char *n = e->d_name;
            if (!(n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))))
                onEntry(dir.Fd, e);
        }
    }
    return true;
}

template <typename TOnEntry>
bool ReadFolder(const QString &folder, TOnEntry onEntry)
{
    return ReadFolder(folder, onEntry, [](qsizetype) {});
}

bool StatListedEntry(int dirFd, const char *name, TEntry &entry)
{
    return entry.Exists = fstatat(dirFd, name, &entry.St, AT_SYMLINK_NOFOLLOW) == 0;
}

} // namespace

bool ListNames(const QString &folder, QList<QByteArray> &names, QList<mode_t> *types, QList<TEntry> *entries)
{
    names.clear();
    if (types)
        types->clear();
    if (entries)
        entries->clear();
    return ReadFolder(folder, [&](int dirFd, const dirent64 *e) {
        names.append(QByteArray(e->d_name));
        if (types)
            types->append(e->d_type == DT_UNKNOWN ? mode_t(0) : mode_t(DTTOIF(e->d_type)));
        if (entries)
            StatListedEntry(dirFd, e->d_name, entries->emplace_back());
    });
}

bool ListFolder(const QString &folder, TFolderListing &listing)
{
    listing.Names.clear();
    listing.Ends.clear();
    listing.Entries.clear();
    // Room for a block's entries is made once: growing entry by entry
    // would move the entries read so far again and again.
    const auto makeRoom = [&](qsizetype bytes) {
        const qsizetype most = bytes / 24;
        listing.Names.reserve(listing.Names.size() + bytes);
        listing.Ends.reserve(listing.Ends.size() + most);
        listing.Entries.reserve(listing.Entries.size() + most);
    };
    return ReadFolder(
        folder,
        [&](int dirFd, const dirent64 *e) {
            const qsizetype length = qsizetype(std::strlen(e->d_name)) + 1;
            const qsizetype at = listing.Names.size();
            listing.Names.resize(at + length); // within the room made: no allocation
            std::memcpy(listing.Names.data() + at, e->d_name, size_t(length));
            listing.Ends.append(at + length - 1);
            StatListedEntry(dirFd, e->d_name, listing.Entries.emplace_back());
        },
        makeRoom);
}

bool IsFolder(const QString &path)
{
    TPathAt at;
    struct stat st{};
    const bool walked = CurrentWalk && CurrentWalk->IsBelowAnchor(path);
    if (!walked)
        return stat(B(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
    return ResolveAt(path, at) && fstatat(at.Dir, at.Name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0
        && S_ISDIR(st.st_mode);
}

bool IsFolderWithin(const QString &folder, const QString &ancestor)
{
    struct stat top{};
    if (stat(B(ancestor).constData(), &top) != 0 || !S_ISDIR(top.st_mode))
        return false;
    TFd at(open(B(folder).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    while (at.Fd >= 0) {
        struct stat st{};
        if (fstat(at.Fd, &st) != 0)
            return false;
        if (st.st_dev == top.st_dev && st.st_ino == top.st_ino)
            return true;
        TFd up(openat(at.Fd, "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
        struct stat ust{};
        if (up.Fd < 0 || fstat(up.Fd, &ust) != 0 || (ust.st_dev == st.st_dev && ust.st_ino == st.st_ino))
            return false; // "/" is its own parent
        std::swap(at.Fd, up.Fd);
    }
    return false;
}

namespace {

struct TRemoval
{
    dev_t Dev;                         // other file systems mounted below stay
    const std::function<bool()> &KeepGoing;
    int Error = 0;                     // the first failure's errno
};

// Empties the folder name of dirFd.
void RemoveContent(int dirFd, const char *name, TRemoval &removal)
{
    int *error = &removal.Error;
    const int fd = openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    DIR *dir = fd >= 0 ? fdopendir(fd) : nullptr;
    if (!dir) {
        if (!*error)
            *error = errno;
        Close(fd);
        return;
    }
    // Names first: removing while reading a folder may skip entries.
    QList<QByteArray> names;
    while (dirent *e = readdir(dir)) {
        const char *n = e->d_name;
        if (!(n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))))
            names.append(QByteArray(n));
    }
    auto note = [error](bool ok) {
        if (!ok && errno != ENOENT && !*error)
            *error = errno;
    };
    for (const QByteArray &child : std::as_const(names)) {
        if (removal.KeepGoing && !removal.KeepGoing()) {
            errno = ECANCELED;
            note(false);
            break;
        }
        struct stat st{};
        if (fstatat(fd, child.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            note(false);
            continue;
        }
        if (!S_ISDIR(st.st_mode)) {
            note(unlinkat(fd, child.constData(), 0) == 0);
            continue;
        }
        if (st.st_dev != removal.Dev) {
            errno = EXDEV;
            note(false);
            continue;
        }
        RemoveContent(fd, child.constData(), removal);
        note(unlinkat(fd, child.constData(), AT_REMOVEDIR) == 0);
    }
    closedir(dir);
}

} // namespace

bool RemoveTreeAt(int dirFd, const QByteArray &name, const std::function<bool()> &keepGoing)
{
    struct stat st{};
    if (fstatat(dirFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    if (!S_ISDIR(st.st_mode))
        return unlinkat(dirFd, name.constData(), 0) == 0 || errno == ENOENT;
    TRemoval removal{st.st_dev, keepGoing};
    RemoveContent(dirFd, name.constData(), removal);
    if (!removal.Error && unlinkat(dirFd, name.constData(), AT_REMOVEDIR) != 0 && errno != ENOENT)
        removal.Error = errno;
    errno = removal.Error;
    return removal.Error == 0;
}

QString ErrorText(int code) { return QString::fromLocal8Bit(strerror(code)); }

} // namespace ZMFs
