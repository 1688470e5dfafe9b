#include "platform/uMappedFile.h"

#include "platform/uPathBytes.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Pages of a map past the end of a file that another program shortened fault
// with SIGBUS when touched, and no check of the size beforehand closes the
// race. The bus fault handler puts zero-filled pages in place of the missing
// ones inside our maps, so a reader (a paint, a key, a worker) sees zeros where
// the bytes were and the owner learns the new size on its next look, instead of
// the process ending. Faults outside our maps go to the handler before ours.
//
// The slots are read by the handler without a lock: a map is entered with its
// end stored last and left with its end cleared first.
struct TGuardedRange
{
    std::atomic<std::uintptr_t> Begin{0};
    std::atomic<std::uintptr_t> End{0};
};
constexpr int GuardedRangeCount = 256;
TGuardedRange GuardedRanges[GuardedRangeCount];
std::mutex GuardedRangesLock; // between owners; the handler never takes it
std::uintptr_t PageSize = 4096;
struct sigaction PreviousBusAction {};

bool ZeroFillInGuardedRange(std::uintptr_t address)
{
    for (TGuardedRange &range : GuardedRanges) {
        const std::uintptr_t end = range.End.load(std::memory_order_acquire);
        const std::uintptr_t begin = range.Begin.load(std::memory_order_acquire);
        if (begin == 0 || address < begin || address >= end)
            continue;
        const std::uintptr_t from = address & ~(PageSize - 1);
        void *zeros = ::mmap(reinterpret_cast<void *>(from), end - from, PROT_READ,
                             MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
        return zeros != MAP_FAILED;
    }
    return false;
}

void OnBusFault(int signal, siginfo_t *info, void *context)
{
    const int savedErrno = errno;
    // Only a fault of an access carries an address; a signal sent by a process does not.
    const bool handled = info->si_code == BUS_ADRERR && ZeroFillInGuardedRange(reinterpret_cast<std::uintptr_t>(info->si_addr));
    errno = savedErrno;
    if (handled)
        return; // the faulting read runs again and finds zeros
    if (PreviousBusAction.sa_flags & SA_SIGINFO) {
        PreviousBusAction.sa_sigaction(signal, info, context);
    } else if (PreviousBusAction.sa_handler != SIG_DFL && PreviousBusAction.sa_handler != SIG_IGN) {
        PreviousBusAction.sa_handler(signal);
    } else {
        // Not ours and nobody else's: the default action when the read faults again.
        ::signal(SIGBUS, SIG_DFL);
    }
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

void GuardRange(const void *data, qint64 size)
{
    InstallBusFaultHandler();
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t end = begin + ((std::uintptr_t(size) + PageSize - 1) & ~(PageSize - 1));
    const std::lock_guard lock(GuardedRangesLock);
    for (TGuardedRange &range : GuardedRanges) {
        if (range.Begin.load(std::memory_order_relaxed) != 0)
            continue;
        range.Begin.store(begin, std::memory_order_release);
        range.End.store(end, std::memory_order_release);
        return;
    }
    // All slots taken: this map is read unguarded, as any map would be.
}

void UnguardRange(const void *data)
{
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    const std::lock_guard lock(GuardedRangesLock);
    for (TGuardedRange &range : GuardedRanges) {
        if (range.Begin.load(std::memory_order_relaxed) != begin)
            continue;
        range.End.store(0, std::memory_order_release);
        range.Begin.store(0, std::memory_order_release);
        return;
    }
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
    GuardRange(FData, FSize);
    return true;
}

void TZMMappedFile::Unmap()
{
    if (FData) {
        UnguardRange(FData);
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
    if (::fstat(FFd, &st) != 0 || st.st_size == FSize)
        return false;
    Unmap();
    FSize = st.st_size;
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
