#include "platform/uMappedFile.h"

#include "platform/uPathBytes.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

// One guarded map, as its owner and the bus fault handler see it.
struct TZMMapGuard
{
    std::atomic<unsigned> Sequence{0};
    std::atomic<std::uintptr_t> Begin{0};
    std::atomic<std::uintptr_t> End{0};
    std::atomic<int> Fd{-1};
    // Set by the handler, read and cleared by the owner.
    std::atomic<bool> ZeroedPastEnd{false};
    std::atomic<bool> ZeroedUnreadable{false};
};

namespace {

// Pages of a map past the end of a file that another program shortened fault
// with SIGBUS when touched, and no check of the size beforehand closes the
// race. The bus fault handler puts zero-filled pages in place of the missing
// ones inside our maps, so a reader (a paint, a key, a worker) sees zeros where
// the bytes were and the owner learns the new size on its next look, instead of
// the process ending. A page inside the file's size that faults could not be
// read (a failing medium, a full memory file system): it reads as zeros too,
// and the map remembers it so that its owner can say so. Faults outside our
// maps, and bus signals another process sent, go where they went before.
//
// The handler reads the slots without a lock. An owner rewrites a slot between
// two steps of its sequence number (odd while it writes), and the handler takes
// a slot's fields only from a read that no rewrite overlapped. Slots come in
// blocks that are linked on demand and never freed, so any number of maps is
// guarded and the handler never meets freed memory.
using TGuardedRange = TZMMapGuard;

struct TGuardedRangeBlock
{
    static constexpr int Count = 256;
    TGuardedRange Ranges[Count];
    std::atomic<TGuardedRangeBlock *> Next{nullptr};
};

TGuardedRangeBlock FirstGuardedRanges;
std::mutex GuardedRangesLock; // between owners; the handler never takes it
std::uintptr_t PageSize = 4096;
struct sigaction PreviousBusAction {};

struct TGuardedRangeView
{
    std::uintptr_t Begin = 0;
    std::uintptr_t End = 0;
    int Fd = -1;
};

// One consistent view of a slot; false for a free slot or one being rewritten
// (never the slot of a map that is being read: a map is guarded before its
// owner hands it out and unguarded after the last reader let it go).
bool ViewOf(const TGuardedRange &range, TGuardedRangeView &view)
{
    for (;;) {
        const unsigned before = range.Sequence.load(std::memory_order_acquire);
        if (before & 1U)
            return false;
        view.Begin = range.Begin.load(std::memory_order_relaxed);
        view.End = range.End.load(std::memory_order_relaxed);
        view.Fd = range.Fd.load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        if (range.Sequence.load(std::memory_order_relaxed) == before)
            return view.Begin != 0;
    }
}

// Owners only, under GuardedRangesLock.
void Rewrite(TGuardedRange &range, std::uintptr_t begin, std::uintptr_t end, int fd)
{
    const unsigned sequence = range.Sequence.load(std::memory_order_relaxed);
    range.Sequence.store(sequence + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    range.Begin.store(begin, std::memory_order_relaxed);
    range.End.store(end, std::memory_order_relaxed);
    range.Fd.store(fd, std::memory_order_relaxed);
    range.ZeroedPastEnd.store(false, std::memory_order_relaxed);
    range.ZeroedUnreadable.store(false, std::memory_order_relaxed);
    range.Sequence.store(sequence + 2, std::memory_order_release);
}

bool PutZeros(std::uintptr_t from, std::uintptr_t to)
{
    return ::mmap(reinterpret_cast<void *>(from), to - from, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0)
        != MAP_FAILED;
}

bool ZeroFillInGuardedRange(std::uintptr_t address)
{
    for (TGuardedRangeBlock *block = &FirstGuardedRanges; block; block = block->Next.load(std::memory_order_acquire)) {
        for (TGuardedRange &range : block->Ranges) {
            TGuardedRangeView view;
            if (!ViewOf(range, view) || address < view.Begin || address >= view.End)
                continue;
            const std::uintptr_t page = address & ~(PageSize - 1);
            struct stat st {};
            const bool insideTheFile = ::fstat(view.Fd, &st) == 0 && address - view.Begin < std::uintptr_t(st.st_size);
            if (insideTheFile) {
                // The bytes are there but could not be read: only this page.
                range.ZeroedUnreadable.store(true, std::memory_order_release);
                return PutZeros(page, page + PageSize);
            }
            range.ZeroedPastEnd.store(true, std::memory_order_release);
            return PutZeros(page, view.End);
        }
    }
    return false;
}

bool PassedOnToPreviousHandler(int signal, siginfo_t *info, void *context)
{
    if (PreviousBusAction.sa_flags & SA_SIGINFO) {
        PreviousBusAction.sa_sigaction(signal, info, context);
        return true;
    }
    if (PreviousBusAction.sa_handler != SIG_DFL && PreviousBusAction.sa_handler != SIG_IGN) {
        PreviousBusAction.sa_handler(signal);
        return true;
    }
    return false;
}

// A bus signal another process sent: what it would have done without us (the
// default ends the process), and the guard stays for the maps that follow.
void ActAsWithoutGuard(int signal)
{
    if (PreviousBusAction.sa_handler == SIG_IGN && !(PreviousBusAction.sa_flags & SA_SIGINFO))
        return;
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    struct sigaction guard {};
    ::sigaction(signal, &byDefault, &guard);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signal);
    ::sigaction(signal, &guard, nullptr); // not reached unless the default was stopped
}

void OnBusFault(int signal, siginfo_t *info, void *context)
{
    const int savedErrno = errno;
    // Only a fault of an access carries an address (si_code above 0); a signal
    // sent by a process, or queued, does not.
    if (info->si_code <= 0) {
        if (!PassedOnToPreviousHandler(signal, info, context))
            ActAsWithoutGuard(signal);
    } else if (!(info->si_code == BUS_ADRERR && ZeroFillInGuardedRange(reinterpret_cast<std::uintptr_t>(info->si_addr)))
               && !PassedOnToPreviousHandler(signal, info, context)) {
        // Not ours and nobody else's: the read faults again on return and the
        // process ends as it would have without us.
        ::signal(SIGBUS, SIG_DFL);
    }
    errno = savedErrno; // a handled fault runs the read again and finds zeros
}

void InstallBusFaultHandler()
{
    static std::once_flag once;
    std::call_once(once, [] {
        PageSize = std::uintptr_t(::sysconf(_SC_PAGESIZE));
        struct sigaction action {};
        action.sa_sigaction = OnBusFault;
        action.sa_flags = SA_SIGINFO;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGBUS, &action, &PreviousBusAction);
    });
}

TGuardedRange *FreeGuardedRange()
{
    TGuardedRangeBlock *block = &FirstGuardedRanges;
    for (;;) {
        for (TGuardedRange &range : block->Ranges)
            if (range.Begin.load(std::memory_order_relaxed) == 0)
                return &range;
        TGuardedRangeBlock *next = block->Next.load(std::memory_order_relaxed);
        if (!next) {
            next = new TGuardedRangeBlock; // reachable from the first block for good
            block->Next.store(next, std::memory_order_release);
        }
        block = next;
    }
}

TGuardedRange *GuardRange(const void *data, qint64 size, int fd)
{
    InstallBusFaultHandler();
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t end = begin + ((std::uintptr_t(size) + PageSize - 1) & ~(PageSize - 1));
    const std::lock_guard lock(GuardedRangesLock);
    TGuardedRange *range = FreeGuardedRange();
    Rewrite(*range, begin, end, fd);
    return range;
}

void UnguardRange(TGuardedRange *range)
{
    const std::lock_guard lock(GuardedRangesLock);
    Rewrite(*range, 0, 0, -1);
}

} // namespace

TZMMappedFile::~TZMMappedFile() { Close(); }

bool TZMMappedFile::Open(const QString &path)
{
    Close();
    FPath = path;
    FError = 0;
    FFd = ::open(ZMPathToBytes(path).constData(), O_RDONLY | O_CLOEXEC);
    if (FFd < 0) {
        FError = errno;
        return false;
    }
    struct stat st {};
    if (::fstat(FFd, &st) != 0 || !S_ISREG(st.st_mode)) {
        FError = S_ISDIR(st.st_mode) ? EISDIR : (errno ? errno : EINVAL);
        Close();
        return false;
    }
    FSize = st.st_size;
    FChanged = st.st_mtim;
    if (!Map()) {
        Close();
        return false;
    }
    return true;
}

bool TZMMappedFile::Map()
{
    if (FSize == 0)
        return true;
    void *p = ::mmap(nullptr, size_t(FSize), PROT_READ, MAP_SHARED, FFd, 0);
    if (p == MAP_FAILED) {
        FError = errno;
        FSize = 0;
        return false;
    }
    FData = static_cast<const uchar *>(p);
    FGuard = GuardRange(FData, FSize, FFd);
    return true;
}

void TZMMappedFile::Unmap()
{
    if (FGuard)
        UnguardRange(FGuard);
    FGuard = nullptr;
    if (FData) {
        ::munmap(const_cast<uchar *>(FData), size_t(FSize));
    }
    FData = nullptr;
    FSize = 0;
}

void TZMMappedFile::Close()
{
    Unmap();
    if (FFd >= 0)
        ::close(FFd);
    FFd = -1;
}

bool TZMMappedFile::Refresh()
{
    if (FFd < 0)
        return false;
    struct stat st {};
    if (::fstat(FFd, &st) != 0)
        return false;
    // A file shortened and grown back has its old size and zeros in the map.
    const bool same = st.st_size == FSize && st.st_mtim.tv_sec == FChanged.tv_sec
        && st.st_mtim.tv_nsec == FChanged.tv_nsec && !ZeroedPastEnd() && !Unreadable();
    if (same)
        return false;
    Unmap();
    FSize = st.st_size;
    FChanged = st.st_mtim;
    if (!Map())
        FSize = 0;
    return true;
}

qint64 TZMMappedFile::ReadAt(qint64 pos, qint64 length, char *out) const
{
    if (FFd < 0 || pos < 0 || length < 0)
        return -1;
    qint64 done = 0;
    while (done < length) {
        const ssize_t n = ::pread(FFd, out + done, size_t(length - done), off_t(pos + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break; // the file ends here now
        done += n;
    }
    return done;
}

qint64 TZMMappedFile::CurrentSize() const
{
    struct stat st {};
    return FFd >= 0 && ::fstat(FFd, &st) == 0 ? qint64(st.st_size) : -1;
}

bool TZMMappedFile::ZeroedPastEnd() const { return FGuard && FGuard->ZeroedPastEnd.load(std::memory_order_acquire); }

bool TZMMappedFile::Unreadable() const { return FGuard && FGuard->ZeroedUnreadable.load(std::memory_order_acquire); }

QString TZMMappedFile::ErrorText() const { return FError ? QString::fromLocal8Bit(std::strerror(FError)) : QString(); }

qint64 TZMMappedFile::NextData(qint64 pos) const
{
    if (FFd < 0 || pos >= FSize)
        return FSize;
    const off_t at = ::lseek(FFd, off_t(pos), SEEK_DATA);
    if (at < 0)
        return errno == ENXIO ? FSize : pos;
    return qMin<qint64>(at, FSize);
}

qint64 TZMMappedFile::NextHole(qint64 pos) const
{
    if (FFd < 0 || pos >= FSize)
        return FSize;
    const off_t at = ::lseek(FFd, off_t(pos), SEEK_HOLE);
    return at < 0 ? FSize : qMin<qint64>(at, FSize);
}
