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
    // The sub-problem's elements and diagonals in locals: the compiler then
    // keeps them in registers across the stores to the diagonals.
    std::int32_t *const diagF = FDiagF;
    std::int32_t *const diagB = FDiagB;
    const std::uint32_t *const keys1 = FKeys1 + r.Offset1;
    const std::uint32_t *const keys2 = FKeys2 + r.Offset2;
    const long long len1 = r.Len1, len2 = r.Len2;
    // The furthest point of diagonal k going forward (from the start) and
    // backward (from the end), from the values of its two neighbours; true
    // once the two searches met there and the sub-problem was split. The
    // value stored is handed back in reached: a sweep passes it on to the
    // next diagonal in a register rather than reading it back.
    const auto forward = [&](int k, std::int32_t below, std::int32_t above, std::int32_t &reached) {
        long long y = below < above ? above : below + 1LL;
        long long x = y - k;
        if (x >= -1 && y >= -1) {
            const long long room = std::min(len1 - 1 - x, len2 - 1 - y);
            const std::uint32_t *const a = keys1 + x + 1;
            const std::uint32_t *const b = keys2 + y + 1;
            long long run = 0;
            while (run < room && a[run] == b[run])
                ++run;
            x += run;
            y += run;
        }
        reached = diagF[k] = std::int32_t(std::clamp<long long>(y, DiagUnreachedF, DiagUnreachedB));
        return y >= diagB[k] && Split(r, x, y);
    };
    const auto backward = [&](int k, std::int32_t below, std::int32_t above, std::int32_t &reached) {
        long long y = above > below ? below : above - 1LL;
        long long x = y - k;
        if (x < len1 && y < len2) {
            const long long room = std::min(x, y) + 1;
            long long run = 0;
            while (run < room && keys1[x - run] == keys2[y - run])
                ++run;
            x -= run;
            y -= run;
        }
        reached = diagB[k] = std::int32_t(std::clamp<long long>(y, DiagUnreachedF, DiagUnreachedB));
        return y <= diagF[k] && Split(r, x, y);
    };
    // One direction's diagonals first .. last (inclusive, first <= last or
    // first >= last as step says); each takes the value just stored on the
    // diagonal before it.
    const auto sweep = [](auto snake, std::int32_t *diag, int first, int last, int step) {
        if ((last - first) * step < 0)
            return false;
        std::int32_t reached = diag[first - step];
        for (int k = first;; k += step) {
            const bool met = step > 0 ? snake(k, reached, diag[k + 1], reached)
                                      : snake(k, diag[k - 1], reached, reached);
            if (met)
                return true;
            if (k == last)
                return false;
        }
    };
    const auto single = [](auto snake, std::int32_t *diag, int k) {
        std::int32_t reached;
        return snake(k, diag[k - 1], diag[k + 1], reached);
    };
    // Every stage widens both searches by one diagonal each way; the two meet
    // before the stage count passes the longer side.
    const int lastStage = std::max(r.Len1, r.Len2) + 1;
    for (int p = 0; p <= lastStage; ++p) {
        if (p % StagesPerPump == StagesPerPump - 1 && !Pump())
            return;
        if (delta >= 0) {
            if (sweep(forward, diagF, -p, delta - 1, 1) || sweep(forward, diagF, delta + p, delta + 1, -1) ||
                sweep(backward, diagB, delta + p, 1, -1) || sweep(backward, diagB, -p, -1, 1))
                return;
        } else {
            if (sweep(forward, diagF, p, delta + 1, -1) || sweep(forward, diagF, delta - p, delta - 1, 1) ||
                sweep(backward, diagB, delta - p, -1, 1) || sweep(backward, diagB, p, 1, -1))
                return;
        }
        if (single(forward, diagF, delta) || single(backward, diagB, 0))
            return;
    }
    // Not reached for consistent input; never loop or lose elements.
    AppendChange(r.Offset1, r.Len1, ckDelete);
    AppendChange(r.Offset1 + r.Len1, r.Len2, ckAdd);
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
