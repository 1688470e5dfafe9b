#pragma once
// The difference engine in use: a bidirectional form of the O(NP) scheme
// solving sub-problems from an explicit work stack (no recursion, so deep
// inputs cannot exhaust the call stack).
#include "frmDiff/uDiffEngine.h"

class TNPDiff : public TDiffEngine
{
public:
    // Whether the search settles runs of diagonals eight at a time where the
    // processor can (the default) or always one by one; the rows are the same
    // either way. False when the processor cannot.
    static bool UseDiagonalBlocks(bool use);

protected:
    void Search(int len1, int len2) override;

private:
    struct TSubProblem
    {
        int Offset1, Offset2, Len1, Len2;
    };

    void DiffRange(TSubProblem range);
    void MiddleSnake(const TSubProblem &range);
    void InitDiagonals(int len1, int len2);
    bool Split(const TSubProblem &range, long long x, long long y);

    std::vector<TSubProblem> FDiffList; // the work stack
    std::vector<std::int32_t> FDiagBufferF, FDiagBufferB;
    std::int32_t *FDiagF = nullptr; // indexed by diagonal k = y - x
    std::int32_t *FDiagB = nullptr;
};
