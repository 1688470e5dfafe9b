#pragma once
// Types shared by the difference engines and their callers: one aligned row
// of a comparison and the counters of a run.
#include <QChar>

#include <cstdint>
#include <vector>

enum TDiffAlgorithm : std::uint8_t { algND, algNP };

enum TChangeKind : std::uint8_t {
    ckNone,   // the two elements match
    ckAdd,    // present only in the second sequence
    ckDelete, // present only in the first sequence
    ckModify, // a deleted and an added element shown side by side
};

// One aligned row. Positions of value-list runs are 0-based list indexes,
// those of character runs 1-based character positions. A row without an
// element on one side keeps there the last position consumed on that side
// and the value 0.
struct TCompareRec
{
    TChangeKind Kind = ckNone;
    std::int32_t oldIndex1 = -1;
    std::int32_t oldIndex2 = -1;
    // The elements of the row: values of a value-list run, or the UTF-16
    // code units of a character run.
    std::uint32_t int1 = 0;
    std::uint32_t int2 = 0;

    QChar chr1() const { return QChar(char16_t(int1)); }
    QChar chr2() const { return QChar(char16_t(int2)); }
};

using TCompareList = std::vector<TCompareRec>;

struct TDiffStats
{
    std::int32_t matches = 0;
    std::int32_t adds = 0;
    std::int32_t deletes = 0;
    std::int32_t modifies = 0;
};
