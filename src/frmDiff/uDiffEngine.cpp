#include "frmDiff/uDiffEngine.h"

#include "platform/uProcessMemory.h"

#include <algorithm>

namespace {
// Position 0 is unused so that 1-based character positions index directly.
std::vector<std::uint32_t> CodeUnits(const QString &s, bool lowerCase)
{
    std::vector<std::uint32_t> units(std::size_t(s.size()) + 1, 0);
    for (qsizetype i = 0; i < s.size(); ++i)
        units[std::size_t(i) + 1] = lowerCase ? s.at(i).toLower().unicode() : s.at(i).unicode();
    return units;
}

struct TExecutingGuard
{
    std::atomic<bool> &Flag;
    ~TExecutingGuard() { Flag = false; }
};
} // namespace

bool TDiffEngine::Execute(const std::vector<std::uint32_t> &list1, const std::vector<std::uint32_t> &list2)
{
    if (FExecuting.exchange(true))
        return false;
    TExecutingGuard guard{FExecuting};
    FKeys1 = FValues1 = list1.data();
    FKeys2 = FValues2 = list2.data();
    FBase = 0;
    return Run(int(list1.size()), int(list2.size()));
}

bool TDiffEngine::Execute(const QString &s1, const QString &s2, bool ignoreCase)
{
    if (FExecuting.exchange(true))
        return false;
    TExecutingGuard guard{FExecuting};
    FStr1 = CodeUnits(s1, false);
    FStr2 = CodeUnits(s2, false);
    FValues1 = FStr1.data();
    FValues2 = FStr2.data();
    if (ignoreCase) {
        FFolded1 = CodeUnits(s1, true);
        FFolded2 = CodeUnits(s2, true);
        FKeys1 = FFolded1.data();
        FKeys2 = FFolded2.data();
    } else {
        FKeys1 = FValues1;
        FKeys2 = FValues2;
    }
    FBase = 1;
    return Run(int(s1.size()), int(s2.size()));
}

bool TDiffEngine::Run(int count1, int count2)
{
    FCancelled = false;
    Clear();
    FCount1 = count1;
    FCount2 = count2;
    FCompareList.reserve(std::size_t(count1) + std::size_t(count2));
    // A row takes an element of one side at least, so the records up to the
    // longer side's count are all written: made present at once rather than
    // a page fault every two hundred records.
    MakeMemoryPresent(FCompareList.data(), std::size_t(std::max(count1, count2)) * sizeof(TCompareRec));
    FLastCompareRec.oldIndex1 = FLastCompareRec.oldIndex2 = FBase - 1;

    Search(count1, count2);
    if (FCancelled) {
        Clear();
        return false;
    }
    // A deletion paired with an addition of the same element is a match.
    for (TCompareRec &rec : FCompareList) {
        if (rec.Kind == ckModify && rec.int1 == rec.int2) {
            rec.Kind = ckNone;
            --FDiffStats.modifies;
            ++FDiffStats.matches;
        }
    }
    AppendChange(FBase + count1, 0, ckNone);
    FStr1.clear();
    FStr2.clear();
    FFolded1.clear();
    FFolded2.clear();
    return true;
}

void TDiffEngine::Clear()
{
    FCompareList.clear();
    FLastCompareRec = TCompareRec{};
    FDiffStats = TDiffStats{};
}

TCompareList TDiffEngine::TakeCompareList()
{
    TCompareList taken;
    taken.swap(FCompareList);
    return taken;
}

bool TDiffEngine::Pump()
{
    if (FCheckPoint && !FCheckPoint())
        FCancelled = true;
    return !FCancelled;
}

std::uint32_t TDiffEngine::Value1(int pos) const
{
    return pos >= FBase && pos < FBase + FCount1 ? FValues1[pos] : 0;
}

std::uint32_t TDiffEngine::Value2(int pos) const
{
    return pos >= FBase && pos < FBase + FCount2 ? FValues2[pos] : 0;
}

void TDiffEngine::AppendChange(int offset1, int count, TChangeKind kind)
{
    if (FReportedChanges) {
        FReportedChanges->push_back({offset1, count, kind});
        return;
    }
    while (FLastCompareRec.oldIndex1 < offset1 - 1)
        AppendMatch();
    for (int i = 0; i < count; ++i) {
        switch (kind) {
        case ckNone: AppendMatch(); break;
        case ckAdd:
        case ckDelete: AppendOneSided(kind); break;
        case ckModify: break; // the search never reports one
        }
    }
}

void TDiffEngine::AppendMatch()
{
    const int pos1 = ++FLastCompareRec.oldIndex1;
    const int pos2 = ++FLastCompareRec.oldIndex2;
    FCompareList.push_back({ckNone, pos1, pos2, Value1(pos1), Value2(pos2)});
    FLastCompareRec.Kind = ckNone;
    ++FDiffStats.matches;
}

// A row with an element on one side only. An addition directly after
// deletions takes the place of the earliest deletion not yet paired (and a
// deletion after additions likewise): the two become one modified row.
void TDiffEngine::AppendOneSided(TChangeKind kind)
{
    const bool added = kind == ckAdd;
    const int pos = added ? ++FLastCompareRec.oldIndex2 : ++FLastCompareRec.oldIndex1;
    const std::uint32_t value = added ? Value2(pos) : Value1(pos);
    if (FLastCompareRec.Kind == (added ? ckDelete : ckAdd)) {
        std::size_t index = FCompareList.size() - 1;
        while (index > 0 && FCompareList[index - 1].Kind == FLastCompareRec.Kind)
            --index;
        TCompareRec &rec = FCompareList[index];
        rec.Kind = ckModify;
        (added ? rec.oldIndex2 : rec.oldIndex1) = pos;
        (added ? rec.int2 : rec.int1) = value;
        --(added ? FDiffStats.deletes : FDiffStats.adds);
        ++FDiffStats.modifies;
        if (index == FCompareList.size() - 1)
            FLastCompareRec.Kind = ckModify;
        return;
    }
    FCompareList.push_back({kind, FLastCompareRec.oldIndex1, FLastCompareRec.oldIndex2, added ? 0 : value,
                            added ? value : 0});
    FLastCompareRec.Kind = kind;
    ++(added ? FDiffStats.adds : FDiffStats.deletes);
}
