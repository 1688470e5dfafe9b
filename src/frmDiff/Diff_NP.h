#pragma once
// The difference engine in use: a bidirectional form of the O(NP) scheme
// solving sub-problems from an explicit work stack (no recursion, so deep
// inputs cannot exhaust the call stack).
#include "frmDiff/uDiffEngine.h"

#include <memory>

class TNPDiff : public TDiffEngine
{
public:
    // How many diagonals the search settles at once in runs without an
    // event: 16 or 8 where the processor can (16 the default), 0 one by one;
    // the rows are the same either way. Returns the number the processor
    // allows of those asked for (16 falls back to 8, 8 to 0).
    static int UseDiagonalBlocks(int lanes);
    // When diagonals far from where the two searches work are followed
    // without a sweep: from stage firstStage on (from a quarter of it once a
    // search of the run has made the occurrences they need), every
    // stageInterval stages,
    // runs of at least shortestTail diagonals, leaving margin diagonals of
    // their ordered run to the sweeps; the rows are the same either way.
    // Defaults 511, 64, 32, 8; tests use low values to reach the tracking
    // (and its write-backs) in small comparisons. Values out of range are
    // clamped (firstStage >= 2, margin >= 0, stageInterval and
    // shortestTail >= 1).
    static void UseTailTracking(int firstStage, int stageInterval, int shortestTail, int margin);
    // From how many elements of both sides together the two halves of the
    // first split are solved side by side, the second on a thread of its
    // own (default 20,000); the rows are the same either way.
    static void UseHalvesSideBySide(int fromElements);

protected:
    void Search(int len1, int len2) override;

private:
    struct TSubProblem
    {
        int Offset1, Offset2, Len1, Len2;
    };

    friend class TMovingTails;
    struct TTailTracking
    {
        int FirstStage, StageInterval, ShortestTail, Margin;
    };

    void MakeBuffers(std::size_t diagonals);
    void DropBuffers();
    void SolveStack();
    void SolveHalvesSideBySide();
    // A helper for the second half of main's first split: main's elements,
    // settings and the occurrence lists it has made, buffers of its own.
    void TakeSettingsOf(const TNPDiff &main, std::size_t diagonals);
    void DiffRange(TSubProblem range);
    void MiddleSnake(const TSubProblem &range);
    void InitDiagonals(int len1, int len2);
    void WidenDiagonals(int p);
    void SetUnreached(int k);
    bool Split(const TSubProblem &range, long long x, long long y);

    std::vector<TSubProblem> FDiffList; // the work stack
    // The diagonal buffers are left uninitialised: a sub-problem sets each
    // entry before its search reads it (SetUnreached), so only the pages of
    // the diagonals its stages reach are ever touched, not all len1 + len2.
    std::unique_ptr<std::int32_t[]> FDiagBufferF, FDiagBufferB;
    std::int32_t *FDiagF = nullptr; // indexed by diagonal k = y - x
    std::int32_t *FDiagB = nullptr;
    // The diagonals the buffers hold for the sub-problem (lowest .. highest)
    // and those whose entries were set so far (low .. high).
    int FDiagLowest = 0, FDiagHighest = 0, FDiagLow = 0, FDiagHigh = 0;
    int FLanes = 0; // diagonals settled at once in this run
    TTailTracking FTailTracking{}; // read once per run
    // With sixteen at once, per diagonal: the element the blocks kept, and
    // the point they kept it for.
    std::unique_ptr<std::uint32_t[]> FKeptBufferF, FKeptBufferB;
    std::unique_ptr<std::int32_t[]> FKeptForBufferF, FKeptForBufferB;
    std::uint32_t *FKeptF = nullptr, *FKeptB = nullptr;
    std::int32_t *FKeptForF = nullptr, *FKeptForB = nullptr;
    // Each side's positions in the order of their elements, then of
    // position, each with its element in the high half (element << 32 |
    // position), so that a search among them reads no other array: where an
    // element occurs next (or last) on a side. Made when a long search first
    // needs them.
    const std::vector<std::uint64_t> &Occurrences(int side);
    std::vector<std::uint64_t> FOccurrences1, FOccurrences2;
    // Per position of a side (from FBase), the first entry of the other
    // side's occurrences whose element is not below the position's: where
    // the search for the element's next (or last) occurrence there starts;
    // NoOccurrence where the element occurs nowhere on the other side.
    const std::vector<std::uint32_t> &OccurrenceStarts(int side);
    std::vector<std::uint32_t> FOccurrenceStarts1, FOccurrenceStarts2;
    // A helper's: main's lists made before the split (main never changes a
    // list once made), read in place of its own.
    const std::vector<std::uint64_t> *FSharedOccurrences[2] = {};
    const std::vector<std::uint32_t> *FSharedOccurrenceStarts[2] = {};
};
