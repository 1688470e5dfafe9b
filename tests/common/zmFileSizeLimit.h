#pragma once
// A disk that fills up, for a plain user as for root: while the object lives
// the kernel lets this process grow no file past a size (RLIMIT_FSIZE). With
// SIGXFSZ ignored a write past it fails with EFBIG, as one on a full disk
// fails with ENOSPC; data a buffered writer still holds fails on its flush.
// Only the soft limit is lowered, so it can always be put back.
#include <csignal>

#include <sys/resource.h>

namespace ZMTest {

class TFileSizeLimit
{
public:
    explicit TFileSizeLimit(rlim_t bytes)
    {
        FOldHandler = std::signal(SIGXFSZ, SIG_IGN);
        if (getrlimit(RLIMIT_FSIZE, &FOld) != 0)
            return;
        rlimit limit = FOld;
        limit.rlim_cur = bytes;
        FSet = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~TFileSizeLimit()
    {
        if (FSet)
            setrlimit(RLIMIT_FSIZE, &FOld);
        std::signal(SIGXFSZ, FOldHandler);
    }
    TFileSizeLimit(const TFileSizeLimit &) = delete;
    TFileSizeLimit &operator=(const TFileSizeLimit &) = delete;

    bool Set() const { return FSet; }

private:
    rlimit FOld{};
    void (*FOldHandler)(int) = SIG_DFL;
    bool FSet = false;
};

} // namespace ZMTest
