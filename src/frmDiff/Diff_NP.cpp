#include "frmDiff/Diff_NP.h"

#include <algorithm>
#include <limits>

namespace {
constexpr std::int32_t DiagUnreachedF = -std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t DiagUnreachedB = std::numeric_limits<std::int32_t>::max();
constexpr int StagesPerPump = 1024; // stages of a search between two check points
} // namespace

void TNPDiff::Search(int len1, int len2)
{
    const std::size_t diagonals = std::size_t(len1) + std::size_t(len2) + 3;
    FDiagBufferF.assign(diagonals, 0);
    FDiagBufferB.assign(diagonals, 0);
    FDiffList.clear();
    FDiffList.reserve(FBase == 0 ? 64 : 1024);
    FDiffList.push_back({FBase, FBase, len1, len2});
    // Halves are pushed second half first, so records come strictly from
    // left to right.
    while (!FDiffList.empty()) {
        const TSubProblem range = FDiffList.back();
        FDiffList.pop_back();
        if (FCancelled)
            continue;
        DiffRange(range);
    }
    FDiagBufferF = {};
    FDiagBufferB = {};
    FDiagF = FDiagB = nullptr;
}

void TNPDiff::DiffRange(TSubProblem r)
{
    if (FBase == 0) {
        r.Len1 = std::min(r.Len1, FCount1 - r.Offset1);
        r.Len2 = std::min(r.Len2, FCount2 - r.Offset2);
    }
    while (r.Len1 > 0 && r.Len2 > 0 && Same(r.Offset1, r.Offset2)) {
        ++r.Offset1;
        ++r.Offset2;
        --r.Len1;
        --r.Len2;
    }
    while (r.Len1 > 0 && r.Len2 > 0 && Same(r.Offset1 + r.Len1 - 1, r.Offset2 + r.Len2 - 1)) {
        --r.Len1;
        --r.Len2;
    }
    if (r.Len1 <= 0) {
        AppendChange(r.Offset1, std::max(r.Len2, 0), ckAdd);
    } else if (r.Len2 <= 0) {
        AppendChange(r.Offset1, r.Len1, ckDelete);
    } else if (r.Len1 == 1 && r.Len2 == 1) {
        AppendChange(r.Offset1, 1, ckDelete);
        AppendChange(r.Offset1, 1, ckAdd);
    } else {
        MiddleSnake(r);
    }
}

void TNPDiff::InitDiagonals(int len1, int len2)
{
    // Diagonals -(len1 + 1) .. len2 + 1 are the ones a sub-problem can touch.
    FDiagF = FDiagBufferF.data() + len1 + 1;
    FDiagB = FDiagBufferB.data() + len1 + 1;
    std::fill(FDiagF - (len1 + 1), FDiagF + len2 + 2, DiagUnreachedF);
    std::fill(FDiagB - (len1 + 1), FDiagB + len2 + 2, DiagUnreachedB);
    FDiagF[1] = -1;
    FDiagB[len2 - len1 + 1] = len2;
}

void TNPDiff::MiddleSnake(const TSubProblem &r)
{
    const int delta = r.Len2 - r.Len1;
    InitDiagonals(r.Len1, r.Len2);
    // Every stage widens both searches by one diagonal each way; the two meet
    // before the stage count passes the longer side.
    const int lastStage = std::max(r.Len1, r.Len2) + 1;
    for (int p = 0; p <= lastStage; ++p) {
        if (p % StagesPerPump == StagesPerPump - 1 && !Pump())
            return;
        if (delta >= 0) {
            for (int k = -p; k <= delta - 1; ++k)
                if (ForwardSnake(r, k))
                    return;
            for (int k = delta + p; k >= delta + 1; --k)
                if (ForwardSnake(r, k))
                    return;
            for (int k = delta + p; k >= 1; --k)
                if (BackwardSnake(r, k))
                    return;
            for (int k = -p; k <= -1; ++k)
                if (BackwardSnake(r, k))
                    return;
        } else {
            for (int k = p; k >= delta + 1; --k)
                if (ForwardSnake(r, k))
                    return;
            for (int k = delta - p; k <= delta - 1; ++k)
                if (ForwardSnake(r, k))
                    return;
            for (int k = delta - p; k <= -1; ++k)
                if (BackwardSnake(r, k))
                    return;
            for (int k = p; k >= 1; --k)
                if (BackwardSnake(r, k))
                    return;
        }
        if (ForwardSnake(r, delta) || BackwardSnake(r, 0))
            return;
    }
    // Not reached for consistent input; never loop or lose elements.
    AppendChange(r.Offset1, r.Len1, ckDelete);
    AppendChange(r.Offset1 + r.Len1, r.Len2, ckAdd);
}

bool TNPDiff::ForwardSnake(const TSubProblem &r, int k)
{
    long long y = FDiagF[k - 1] < FDiagF[k + 1] ? FDiagF[k + 1] : FDiagF[k - 1] + 1LL;
    long long x = y - k;
    if (x >= -1 && y >= -1)
        while (x < r.Len1 - 1 && y < r.Len2 - 1 && Same(r.Offset1 + int(x) + 1, r.Offset2 + int(y) + 1)) {
            ++x;
            ++y;
        }
    FDiagF[k] = std::int32_t(std::clamp<long long>(y, DiagUnreachedF, DiagUnreachedB));
    return y >= FDiagB[k] && Split(r, x, y);
}

bool TNPDiff::BackwardSnake(const TSubProblem &r, int k)
{
    long long y = FDiagB[k + 1] > FDiagB[k - 1] ? FDiagB[k - 1] : FDiagB[k + 1] - 1LL;
    long long x = y - k;
    if (x < r.Len1 && y < r.Len2)
        while (x >= 0 && y >= 0 && Same(r.Offset1 + int(x), r.Offset2 + int(y))) {
            --x;
            --y;
        }
    FDiagB[k] = std::int32_t(std::clamp<long long>(y, DiagUnreachedF, DiagUnreachedB));
    return y <= FDiagF[k] && Split(r, x, y);
}

// The two searches met: elements up to (x, y) form the first half. The first
// half is pushed last so that it is solved next.
bool TNPDiff::Split(const TSubProblem &r, long long x, long long y)
{
    const bool inside = x >= -1 && y >= -1 && x < r.Len1 && y < r.Len2;
    const bool smaller = x + 1 + y + 1 < r.Len1 + r.Len2 && x + y > -2;
    if (!inside || !smaller)
        return false;
    FDiffList.push_back({r.Offset1 + int(x) + 1, r.Offset2 + int(y) + 1, r.Len1 - int(x) - 1, r.Len2 - int(y) - 1});
    FDiffList.push_back({r.Offset1, r.Offset2, int(x) + 1, int(y) + 1});
    return true;
}
