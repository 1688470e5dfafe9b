#include "frmDiff/Diff_ND.h"

#include <algorithm>
#include <stdexcept>

namespace {
constexpr int DistancesPerPump = 200; // edit distances between two check points
} // namespace

void TNDDiff::Search(int len1, int len2)
{
    int offset1 = FBase, offset2 = FBase;
    while (len1 > 0 && len2 > 0 && Same(offset1 + len1 - 1, offset2 + len2 - 1)) {
        --len1;
        --len2;
    }
    while (len1 > 0 && len2 > 0 && Same(offset1, offset2)) {
        ++offset1;
        ++offset2;
        --len1;
        --len2;
    }
    FMaxD = std::min(std::max(len1, len2), MaxDiagonal);
    FDiagBuffer.assign(std::size_t(2 * FMaxD + 3), -1);
    bDiagBuffer.assign(std::size_t(2 * FMaxD + 3), -1);
    RecursiveDiff(offset1, offset2, len1, len2);
    FDiagBuffer = {};
    bDiagBuffer = {};
}

// Solves positions offset1 .. offset1 + len1 - 1 against offset2 ..
// offset2 + len2 - 1. The middle snake is searched from both ends at once;
// fDiag[k] holds how far the forward search got on diagonal k = x - y (in
// elements of sequence 1), bDiag[k] the same for the search from the end.
void TNDDiff::RecursiveDiff(int offset1, int offset2, int len1, int len2)
{
    if (FCancelled)
        return;
    while (len1 > 0 && len2 > 0 && Same(offset1, offset2)) {
        ++offset1;
        ++offset2;
        --len1;
        --len2;
    }
    while (len1 > 0 && len2 > 0 && Same(offset1 + len1 - 1, offset2 + len2 - 1)) {
        --len1;
        --len2;
    }
    if (len1 == 0 || len2 == 0) {
        if (len1 == 0 && len2 == 0)
            return;
        AppendChange(offset1, len1 == 0 ? len2 : len1, len1 == 0 ? ckAdd : ckDelete);
        return;
    }
    if (len1 == 1 && len2 == 1) {
        if (Same(offset1, offset2))
            throw std::logic_error("oops!");
        AppendChange(offset1, 1, ckDelete);
        AppendChange(offset1, 1, ckAdd);
        return;
    }

    const int maxD = std::min((len1 + len2 + 1) / 2, FMaxD);
    const int center = maxD + 1;
    std::int32_t *fDiag = FDiagBuffer.data() + center;
    std::int32_t *bDiag = bDiagBuffer.data() + center;
    std::fill(fDiag - maxD - 1, fDiag + maxD + 2, -1);
    std::fill(bDiag - maxD - 1, bDiag + maxD + 2, -1);
    fDiag[1] = 0;
    bDiag[1] = 0;
    const int delta = len1 - len2;
    const bool oddDelta = (delta & 1) != 0;
    // Diagonals that left the rectangle are not searched again.
    int fStart = 0, fEnd = 0, bStart = 0, bEnd = 0;

    for (int d = 0; d <= maxD; ++d) {
        if (d > 0 && d % DistancesPerPump == 0 && !Pump())
            return;
        for (int k = -d + fStart; k <= d - fEnd; k += 2) {
            int x = (k == -d || (k != d && fDiag[k - 1] < fDiag[k + 1])) ? fDiag[k + 1] : fDiag[k - 1] + 1;
            int y = x - k;
            while (x < len1 && y < len2 && Same(offset1 + x, offset2 + y)) {
                ++x;
                ++y;
            }
            fDiag[k] = x;
            if (x > len1) {
                fEnd += 2;
            } else if (y > len2) {
                fStart += 2;
            } else if (oddDelta) {
                const int kb = delta - k;
                if (kb >= -maxD && kb <= maxD && bDiag[kb] >= 0 && x >= len1 - bDiag[kb]) {
                    // Met going forward: the parts before and after the meeting point.
                    SolveAround(offset1, offset2, len1, len2, x, y);
                    return;
                }
            }
        }
        for (int k = -d + bStart; k <= d - bEnd; k += 2) {
            int x = (k == -d || (k != d && bDiag[k - 1] < bDiag[k + 1])) ? bDiag[k + 1] : bDiag[k - 1] + 1;
            int y = x - k;
            while (x < len1 && y < len2 && Same(offset1 + len1 - x - 1, offset2 + len2 - y - 1)) {
                ++x;
                ++y;
            }
            bDiag[k] = x;
            if (x > len1) {
                bEnd += 2;
            } else if (y > len2) {
                bStart += 2;
            } else if (!oddDelta) {
                const int kf = delta - k;
                if (kf >= -maxD && kf <= maxD && fDiag[kf] >= 0 && fDiag[kf] >= len1 - x) {
                    // Met going backward: the part before the forward end on
                    // that diagonal; the rest starts with equal elements,
                    // which its own head stripping follows.
                    const int meet1 = fDiag[kf];
                    SolveAround(offset1, offset2, len1, len2, meet1, meet1 - kf);
                    return;
                }
            }
        }
    }
    throw std::runtime_error("oops - error in RecursiveDiffInt()");
}

void TNDDiff::SolveAround(int offset1, int offset2, int len1, int len2, int x, int y)
{
    const bool splits = x >= 0 && y >= 0 && x <= len1 && y <= len2 && x + y > 0 && x + y < len1 + len2;
    if (!splits)
        throw std::logic_error("oops!");
    RecursiveDiff(offset1, offset2, x, y);
    RecursiveDiff(offset1 + x, offset2 + y, len1 - x, len2 - y);
}
