#pragma once
// What both difference engines share: the run's inputs, the guard against a
// second run, cancellation, and the building of the compare records from the
// changes the search reports strictly from left to right.
//
// A run is synchronous. Long runs call the check point at fixed intervals of
// the search; when it answers false (or Cancel() was called from another
// thread) the run stops, its result is cleared and Execute returns false.
// The comparison frame runs the engine on a job's worker and hands the job's
// CheckPoint() in here.
#include "frmDiff/DiffTypes.h"

#include <QString>

#include <atomic>
#include <functional>
#include <vector>

class TDiffEngine
{
public:
    using TCheckPoint = std::function<bool()>; // false: stop the run

    TDiffEngine() = default;
    virtual ~TDiffEngine() = default;
    TDiffEngine(const TDiffEngine &) = delete;
    TDiffEngine &operator=(const TDiffEngine &) = delete;

    // Aligns two lists of values (0-based positions). False when a run is
    // already in progress, or when the run was cancelled (result empty).
    bool Execute(const std::vector<std::uint32_t> &list1, const std::vector<std::uint32_t> &list2);
    // Aligns the characters of two strings (1-based positions); with
    // ignoreCase two characters are equal when their lower-case forms are.
    bool Execute(const QString &s1, const QString &s2, bool ignoreCase);

    void Cancel() { FCancelled = true; }
    void Clear();
    void SetCheckPoint(TCheckPoint checkPoint) { FCheckPoint = std::move(checkPoint); }

    int Count() const { return int(FCompareList.size()); }
    // A copy of one record; raises std::out_of_range outside 0..Count()-1.
    TCompareRec Compares(int index) const { return FCompareList.at(std::size_t(index)); }
    const TCompareList &CompareList() const { return FCompareList; }
    TCompareList TakeCompareList();
    TDiffStats DiffStats() const { return FDiffStats; }
    bool Cancelled() const { return FCancelled; }
    bool Executing() const { return FExecuting; }

protected:
    // Solves the whole problem: positions FBase .. FBase + len - 1 of each
    // side. Returns early when Pump() says so.
    virtual void Search(int len1, int len2) = 0;

    // Appends the pending matches up to position offset1 - 1 of sequence 1,
    // then count records of the kind.
    void AppendChange(int offset1, int count, TChangeKind kind);
    // What a search reports, noted where the search solves a part of the
    // problem for another engine (on a thread of its own): that engine
    // appends the changes, in their order, once its own part is done.
    struct TReportedChange
    {
        int Offset1, Count;
        TChangeKind Kind;
    };
    std::vector<TReportedChange> *FReportedChanges = nullptr; // set: AppendChange only notes
    // The check point of long searches: false once the run is cancelled.
    bool Pump();

    bool Same(int pos1, int pos2) const { return FKeys1[pos1] == FKeys2[pos2]; }
    // The elements compared: position p of a side is index p of its array
    // (character runs keep an unused element 0).
    const std::uint32_t *FKeys1 = nullptr;
    const std::uint32_t *FKeys2 = nullptr;
    int FBase = 0;   // first position: 0 for value lists, 1 for characters
    int FCount1 = 0; // elements of each side
    int FCount2 = 0;

    std::atomic<bool> FCancelled{false};

private:
    bool Run(int count1, int count2);
    void AppendMatch();
    void AppendOneSided(TChangeKind kind);
    std::uint32_t Value1(int pos) const;
    std::uint32_t Value2(int pos) const;

    std::atomic<bool> FExecuting{false};
    TCheckPoint FCheckPoint;
    TCompareList FCompareList;
    TCompareRec FLastCompareRec; // Kind: the last appended run; indexes: last consumed positions
    TDiffStats FDiffStats;
    const std::uint32_t *FValues1 = nullptr; // what the records carry
    const std::uint32_t *FValues2 = nullptr;
    std::vector<std::uint32_t> FStr1, FStr2;         // the characters of a character run
    std::vector<std::uint32_t> FFolded1, FFolded2;   // their lower-case forms when ignoring case
};
