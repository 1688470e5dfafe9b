#pragma once
// The second difference engine: Myers' linear-space O(ND) search, solving the
// two parts around each middle snake recursively. It builds the same records
// as TNPDiff; no caller selects it, TDiff runs it on request.
#include "frmDiff/uDiffEngine.h"

class TNDDiff : public TDiffEngine
{
public:
    // Longest reach of the search in either direction.
    static constexpr int MaxDiagonal = 0xFFFFFF;

protected:
    void Search(int len1, int len2) override;

private:
    void RecursiveDiff(int offset1, int offset2, int len1, int len2);
    void SolveAround(int offset1, int offset2, int len1, int len2, int x, int y);

    std::vector<std::int32_t> FDiagBuffer, bDiagBuffer;
    int FMaxD = 0;
};
