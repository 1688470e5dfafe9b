#include "frmDiff/Diff_NP.h"

#include "platform/uProcessMemory.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>
#include <type_traits>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace {
constexpr std::int32_t DiagUnreachedF = -std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t DiagUnreachedB = std::numeric_limits<std::int32_t>::max();
constexpr int StagesPerPump = 1024; // stages of a search between two check points
// An element that does not occur on the other side at all (TNPDiff::OccurrenceStarts).
constexpr std::uint32_t NoOccurrence = std::numeric_limits<std::uint32_t>::max();

// A list about to be written whole: its pages made present at once, not a
// page fault every few hundred entries.
template <typename T>
void ResizePresent(std::vector<T> &list, std::size_t count)
{
    list.reserve(count);
    MakeMemoryPresent(list.data(), count * sizeof(T));
    list.resize(count);
}

// The settings of TNPDiff::UseTailTracking.
std::atomic<int> TailFirstStageWanted{511};
std::atomic<int> TailStageIntervalWanted{64};
std::atomic<int> TailShortestWanted{32};
std::atomic<int> TailMarginWanted{8};

// The setting of TNPDiff::UseHalvesSideBySide.
std::atomic<int> HalvesSideBySideFrom{20000};

// What a block of diagonals needs of the sub-problem: its elements, and the
// diagonals of both directions (own: the sweep's, other: the one it meets).
struct TSweepData
{
    const std::uint32_t *Keys1, *Keys2;
    std::int32_t Len1, Len2;
    std::int32_t *Own;
    const std::int32_t *Other;
    // Sixteen at a time only: per diagonal of Own, the element of the side
    // that stays when a diagonal of the next stage takes this point over
    // unchanged, and the point it was read for (NoPoint: none).
    std::uint32_t *Kept;
    std::int32_t *KeptFor;
};
constexpr std::int32_t NoPoint = std::numeric_limits<std::int32_t>::min(); // no diagonal holds it

#if defined(__x86_64__) && defined(__GNUC__)
#define ZM_DIAG_BLOCKS 1
// The widest block of diagonals the processor settles at once: 16 with
// AVX-512, 8 with AVX2, else 0 (one diagonal at a time).
int DiagBlockLanesAvailable()
{
    static const int lanes = __builtin_cpu_supports("avx512f") ? 16 : __builtin_cpu_supports("avx2") ? 8 : 0;
    return lanes;
}
std::atomic<int> DiagBlockLanesWanted{16};
int DiagBlockLanes(int wanted)
{
    const int available = DiagBlockLanesAvailable();
    return wanted >= 16 && available >= 16 ? 16 : wanted >= 8 && available >= 8 ? 8 : 0;
}

// Eight diagonals of a sweep at once, k, k + step, ... k + 7 step. Without
// a snake the furthest points follow from the neighbours alone: going
// forward y(k) = max(y(previous) + 1, y'(k + 1)) ascending and
// max(y(previous), y'(k - 1) + 1) descending; going backward
// min(y(previous), y'(k + 1) - 1) ascending and min(y(previous) - 1,
// y'(k - 1)) descending (y' the last stage's value). That is a running
// maximum (minimum), taken in three steps across the eight lanes. The
// diagonals are settled up to the first one where a snake could start
// (its two next elements are equal) or the other search is reached: that
// one is left to the diagonal-by-diagonal step, which splits there.
// Returns how many diagonals were settled, the last one's value in carried.
#define ZM_DIAG_TARGET __attribute__((target("avx2")))

// Lane j holds diagonal k + j * Step: a descending block's memory order reversed.
template <int Step>
ZM_DIAG_TARGET inline __m256i InSweepOrder(__m256i v)
{
    if constexpr (Step > 0)
        return v;
    return _mm256_permutevar8x32_epi32(v, _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0));
}

// The furthest of two points: forward the larger y, backward the smaller.
template <bool Forward>
ZM_DIAG_TARGET inline __m256i Furthest(__m256i a, __m256i b)
{
    if constexpr (Forward)
        return _mm256_max_epi32(a, b);
    return _mm256_min_epi32(a, b);
}

template <bool Forward, int Step>
ZM_DIAG_TARGET __attribute__((always_inline)) inline int SettleDiagonalBlock(const TSweepData &d, int k,
                                                                             std::int32_t &carried)
{
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const int low = Step > 0 ? k : k - 7; // the block in memory order
    // The neighbour from the last stage (ascending: k + 1, descending: k - 1).
    __m256i y = InSweepOrder<Step>(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(d.Own + low + Step)));
    // The change from one lane to the next along a run of inserted or deleted elements.
    constexpr int Inc = Forward ? (Step > 0 ? 1 : 0) : (Step > 0 ? 0 : -1);
    if constexpr (Forward && Step < 0)
        y = _mm256_add_epi32(y, _mm256_set1_epi32(1));
    if constexpr (!Forward && Step > 0)
        y = _mm256_sub_epi32(y, _mm256_set1_epi32(1));
    // Each lane takes the lane 1, 2 and 4 before it (lane 0 stays).
    const auto fromBefore = [&](__m256i from, int shift, __m256i reaches) ZM_DIAG_TARGET {
        const __m256i moved =
            _mm256_add_epi32(_mm256_permutevar8x32_epi32(y, from), _mm256_set1_epi32(shift * Inc));
        y = _mm256_blendv_epi8(y, Furthest<Forward>(y, moved), reaches);
    };
    fromBefore(_mm256_setr_epi32(0, 0, 1, 2, 3, 4, 5, 6), 1, _mm256_setr_epi32(0, -1, -1, -1, -1, -1, -1, -1));
    fromBefore(_mm256_setr_epi32(0, 0, 0, 1, 2, 3, 4, 5), 2, _mm256_setr_epi32(0, 0, -1, -1, -1, -1, -1, -1));
    fromBefore(_mm256_setr_epi32(0, 0, 0, 0, 0, 1, 2, 3), 4, _mm256_setr_epi32(0, 0, 0, 0, -1, -1, -1, -1));
    y = Furthest<Forward>(y, _mm256_add_epi32(_mm256_set1_epi32(carried),
                                    _mm256_mullo_epi32(_mm256_add_epi32(lane, _mm256_set1_epi32(1)),
                                                       _mm256_set1_epi32(Inc))));
    const __m256i diagonal = _mm256_add_epi32(_mm256_set1_epi32(k), _mm256_mullo_epi32(lane, _mm256_set1_epi32(Step)));
    // x wraps only where y lies far outside the texts; such lanes are masked.
    const __m256i x = _mm256_sub_epi32(y, diagonal);
    const __m256i one = _mm256_set1_epi32(1);
    __m256i inside, at1, at2;
    if constexpr (Forward) { // the next elements, x + 1 and y + 1, exist
        const __m256i minusTwo = _mm256_set1_epi32(-2);
        inside = _mm256_and_si256(
            _mm256_and_si256(_mm256_cmpgt_epi32(y, minusTwo), _mm256_cmpgt_epi32(x, minusTwo)),
            _mm256_and_si256(_mm256_cmpgt_epi32(_mm256_set1_epi32(d.Len1 - 1), x),
                             _mm256_cmpgt_epi32(_mm256_set1_epi32(d.Len2 - 1), y)));
        at1 = _mm256_add_epi32(x, one);
        at2 = _mm256_add_epi32(y, one);
    } else { // the elements x and y exist
        const __m256i minusOne = _mm256_set1_epi32(-1);
        inside = _mm256_and_si256(
            _mm256_and_si256(_mm256_cmpgt_epi32(y, minusOne), _mm256_cmpgt_epi32(x, minusOne)),
            _mm256_and_si256(_mm256_cmpgt_epi32(_mm256_set1_epi32(d.Len1), x),
                             _mm256_cmpgt_epi32(_mm256_set1_epi32(d.Len2), y)));
        at1 = x;
        at2 = y;
    }
    // The next elements of the eight diagonals, gathered; a lane outside the
    // texts reads nothing and is masked.
    const __m256i zero = _mm256_setzero_si256();
    const __m256i next1 = _mm256_mask_i32gather_epi32(zero, reinterpret_cast<const int *>(d.Keys1), at1, inside, 4);
    const __m256i next2 = _mm256_mask_i32gather_epi32(zero, reinterpret_cast<const int *>(d.Keys2), at2, inside, 4);
    const __m256i snake = _mm256_and_si256(inside, _mm256_cmpeq_epi32(next1, next2));
    const __m256i other = InSweepOrder<Step>(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(d.Other + low)));
    // Forward meets backward where y >= y(backward); backward where y <= y(forward).
    const __m256i meets = Forward ? _mm256_cmpgt_epi32(y, _mm256_sub_epi32(other, one))
                                  : _mm256_cmpgt_epi32(_mm256_add_epi32(other, one), y);
    const unsigned events = unsigned(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_or_si256(snake, meets))));
    if (events == 0) {
        // The common case: the next block takes the last value straight from
        // the register, not through the search for the first event.
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(d.Own + low), InSweepOrder<Step>(y));
        carried = _mm256_extract_epi32(y, 7);
        return 8;
    }
    const int settled = __builtin_ctz(events);
    if (settled == 0)
        return 0;
    const __m256i keep = _mm256_cmpgt_epi32(_mm256_set1_epi32(settled), lane); // sweep positions < settled
    _mm256_maskstore_epi32(d.Own + low, InSweepOrder<Step>(keep), InSweepOrder<Step>(y));
    alignas(32) std::int32_t values[8];
    _mm256_store_si256(reinterpret_cast<__m256i *>(values), y);
    carried = values[settled - 1];
    return settled;
}

// Blocks of eight from k toward last while at least eight diagonals are
// left; stops at the block where an event lies. Returns how many diagonals
// were settled.
template <bool Forward, int Step>
ZM_DIAG_TARGET int SettleDiagonalBlocks(const TSweepData &data, int k, int last, std::int32_t &carried)
{
    const TSweepData d = data; // in registers across the stores to the diagonals
    std::int32_t reached = carried;
    int done = 0;
    while ((last - k) * Step >= 7) {
        const int settled = SettleDiagonalBlock<Forward, Step>(d, k, reached);
        done += settled;
        k += settled * Step;
        if (settled < 8)
            break;
    }
    carried = reached;
    return done;
}

// The same sixteen diagonals at a time, with AVX-512: the running maximum
// (minimum) takes four steps, the masks are the processor's own.
// (GCC 12's AVX-512 header starts results from a value it leaves undefined
// on purpose, and warns about its own code once inlined.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#define ZM_WIDE_TARGET __attribute__((target("avx2,avx512f")))

template <int Step>
ZM_WIDE_TARGET inline __m512i InSweepOrder16(__m512i v)
{
    if constexpr (Step > 0)
        return v;
    return _mm512_permutexvar_epi32(_mm512_setr_epi32(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0), v);
}

template <bool Forward, int Step>
ZM_WIDE_TARGET __attribute__((always_inline)) inline int SettleDiagonalBlock16(const TSweepData &d, int k,
                                                                               std::int32_t &carried)
{
    const __m512i lane = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const int low = Step > 0 ? k : k - 15;
    const __m512i neighbour = InSweepOrder16<Step>(_mm512_loadu_si512(d.Own + low + Step));
    __m512i y = neighbour;
    constexpr int Inc = Forward ? (Step > 0 ? 1 : 0) : (Step > 0 ? 0 : -1);
    if constexpr (Forward && Step < 0)
        y = _mm512_add_epi32(y, _mm512_set1_epi32(1));
    if constexpr (!Forward && Step > 0)
        y = _mm512_sub_epi32(y, _mm512_set1_epi32(1));
    const __m512i takenOver = y; // the neighbour's point moved onto this diagonal
    // The furthest of y and a point in the lanes given (forward the larger
    // y, backward the smaller).
    const auto furthest = [&](__mmask16 lanes, __m512i point) ZM_WIDE_TARGET {
        y = Forward ? _mm512_mask_max_epi32(y, lanes, y, point) : _mm512_mask_min_epi32(y, lanes, y, point);
    };
    // Each lane from shift on takes the lane shift before it (1, 2, 4, 8).
    const auto fromBefore = [&](int shift, __m512i from) ZM_WIDE_TARGET {
        furthest(__mmask16(0xFFFFu << shift),
                 _mm512_add_epi32(_mm512_permutexvar_epi32(from, y), _mm512_set1_epi32(shift * Inc)));
    };
    fromBefore(1, _mm512_setr_epi32(0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14));
    fromBefore(2, _mm512_setr_epi32(0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13));
    fromBefore(4, _mm512_setr_epi32(0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11));
    fromBefore(8, _mm512_setr_epi32(0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7));
    furthest(0xFFFF, _mm512_add_epi32(_mm512_set1_epi32(carried),
                                      _mm512_mullo_epi32(_mm512_add_epi32(lane, _mm512_set1_epi32(1)), _mm512_set1_epi32(Inc))));
    const __m512i diagonal = _mm512_add_epi32(_mm512_set1_epi32(k), _mm512_mullo_epi32(lane, _mm512_set1_epi32(Step)));
    const __m512i x = _mm512_sub_epi32(y, diagonal);
    const __m512i one = _mm512_set1_epi32(1);
    __mmask16 inside;
    __m512i at1, at2;
    if constexpr (Forward) { // the next elements, x + 1 and y + 1, exist
        const __m512i minusTwo = _mm512_set1_epi32(-2);
        inside = _mm512_cmpgt_epi32_mask(y, minusTwo);
        inside = _mm512_mask_cmpgt_epi32_mask(inside, x, minusTwo);
        inside = _mm512_mask_cmpgt_epi32_mask(inside, _mm512_set1_epi32(d.Len1 - 1), x);
        inside = _mm512_mask_cmpgt_epi32_mask(inside, _mm512_set1_epi32(d.Len2 - 1), y);
        at1 = _mm512_add_epi32(x, one);
        at2 = _mm512_add_epi32(y, one);
    } else { // the elements x and y exist
        const __m512i minusOne = _mm512_set1_epi32(-1);
        inside = _mm512_cmpgt_epi32_mask(y, minusOne);
        inside = _mm512_mask_cmpgt_epi32_mask(inside, x, minusOne);
        inside = _mm512_mask_cmpgt_epi32_mask(inside, _mm512_set1_epi32(d.Len1), x);
        inside = _mm512_mask_cmpgt_epi32_mask(inside, _mm512_set1_epi32(d.Len2), y);
        at1 = x;
        at2 = y;
    }
    // Taking the neighbour's point over moves it along one side only
    // (forward ascending and backward descending along the first, the others
    // along the second); the element of the side that stays is the one the
    // neighbour kept, where it kept it for that point. Most lanes do, and
    // then only the moving side's elements are gathered.
    constexpr bool Stays2 = Forward == (Step > 0);
    const __m512i keptFor = InSweepOrder16<Step>(_mm512_loadu_si512(d.KeptFor + low + Step));
    const __m512i kept = InSweepOrder16<Step>(_mm512_loadu_si512(d.Kept + low + Step));
    const __mmask16 reuse =
        _mm512_mask_cmpeq_epi32_mask(_mm512_cmpeq_epi32_mask(y, takenOver), keptFor, neighbour);
    const __mmask16 gather = inside & __mmask16(~reuse);
    const __m512i zero = _mm512_setzero_si512();
    __m512i still = kept;
    if (gather != 0)
        still = Stays2 ? _mm512_mask_i32gather_epi32(kept, gather, at2, d.Keys2, 4)
                       : _mm512_mask_i32gather_epi32(kept, gather, at1, d.Keys1, 4);
    const __m512i moving = Stays2 ? _mm512_mask_i32gather_epi32(zero, inside, at1, d.Keys1, 4)
                                  : _mm512_mask_i32gather_epi32(zero, inside, at2, d.Keys2, 4);
    const __mmask16 snake = _mm512_mask_cmpeq_epi32_mask(inside, still, moving);
    // What this block keeps: its points' elements of the side that stays,
    // for the points inside the texts.
    const __m512i keepFor = _mm512_mask_blend_epi32(inside, _mm512_set1_epi32(NoPoint), y);
    const __m512i other = InSweepOrder16<Step>(_mm512_loadu_si512(d.Other + low));
    // As the eight-lane block: y >= y(backward) forward, y <= y(forward) backward.
    const __mmask16 meets = Forward ? _mm512_cmpgt_epi32_mask(y, _mm512_sub_epi32(other, one))
                                    : _mm512_cmpgt_epi32_mask(_mm512_add_epi32(other, one), y);
    const unsigned events = unsigned(snake | meets);
    if (events == 0) {
        _mm512_storeu_si512(d.Own + low, InSweepOrder16<Step>(y));
        _mm512_storeu_si512(d.Kept + low, InSweepOrder16<Step>(still));
        _mm512_storeu_si512(d.KeptFor + low, InSweepOrder16<Step>(keepFor));
        carried = _mm_extract_epi32(_mm512_extracti32x4_epi32(y, 3), 3);
        return 16;
    }
    const int settled = __builtin_ctz(events);
    if (settled == 0)
        return 0;
    const unsigned keep = (1u << settled) - 1; // sweep positions < settled
    const __mmask16 stored = __mmask16(Step > 0 ? keep : keep << (16 - settled));
    _mm512_mask_storeu_epi32(d.Own + low, stored, InSweepOrder16<Step>(y));
    _mm512_mask_storeu_epi32(d.Kept + low, stored, InSweepOrder16<Step>(still));
    _mm512_mask_storeu_epi32(d.KeptFor + low, stored, InSweepOrder16<Step>(keepFor));
    carried = _mm_cvtsi128_si32(_mm512_castsi512_si128(_mm512_permutexvar_epi32(_mm512_set1_epi32(settled - 1), y)));
    return settled;
}

template <bool Forward, int Step>
ZM_WIDE_TARGET int SettleDiagonalBlocksWide(const TSweepData &data, int k, int last, std::int32_t &carried)
{
    const TSweepData d = data;
    std::int32_t reached = carried;
    int done = 0;
    while ((last - k) * Step >= 15) {
        const int settled = SettleDiagonalBlock16<Forward, Step>(d, k, reached);
        done += settled;
        k += settled * Step;
        if (settled < 16) {
            carried = reached;
            return done;
        }
    }
    if ((last - k) * Step >= 7)
        done += SettleDiagonalBlock<Forward, Step>(d, k, reached);
    carried = reached;
    return done;
}
#pragma GCC diagnostic pop
#endif
} // namespace

int TNPDiff::UseDiagonalBlocks(int lanes)
{
#ifdef ZM_DIAG_BLOCKS
    DiagBlockLanesWanted = lanes;
    return DiagBlockLanes(lanes);
#else
    (void)lanes;
    return 0;
#endif
}

void TNPDiff::UseTailTracking(int firstStage, int stageInterval, int shortestTail, int margin)
{
    // A tail is never empty (its points are read back) and the stage test
    // takes the interval's remainder. From stage 2 on, a tail lies beyond
    // the diagonal next to min(0, delta) (max(0, delta)) whatever the
    // margin; at stages 0 and 1 it could take diagonals the sweeps cover.
    TailFirstStageWanted = std::max(firstStage, 2);
    TailStageIntervalWanted = std::max(stageInterval, 1);
    TailShortestWanted = std::max(shortestTail, 1);
    TailMarginWanted = std::max(margin, 0);
}

void TNPDiff::UseHalvesSideBySide(int fromElements) { HalvesSideBySideFrom = std::max(fromElements, 2); }

void TNPDiff::Search(int len1, int len2)
{
    FTailTracking = {TailFirstStageWanted, TailStageIntervalWanted, TailShortestWanted, TailMarginWanted};
#ifdef ZM_DIAG_BLOCKS
    FLanes = DiagBlockLanes(DiagBlockLanesWanted);
#endif
    MakeBuffers(std::size_t(len1) + std::size_t(len2) + 3);
    FOccurrences1.clear();
    FOccurrences2.clear();
    FOccurrenceStarts1.clear();
    FOccurrenceStarts2.clear();
    FDiffList.clear();
    FDiffList.reserve(FBase == 0 ? 64 : 1024);
    FDiffList.push_back({FBase, FBase, len1, len2});
    if (len1 + len2 >= HalvesSideBySideFrom)
        SolveHalvesSideBySide();
    else
        SolveStack();
    DropBuffers();
}

void TNPDiff::MakeBuffers(std::size_t diagonals)
{
    FDiagBufferF = std::make_unique_for_overwrite<std::int32_t[]>(diagonals);
    FDiagBufferB = std::make_unique_for_overwrite<std::int32_t[]>(diagonals);
    if (FLanes == 16) {
        FKeptBufferF = std::make_unique_for_overwrite<std::uint32_t[]>(diagonals);
        FKeptBufferB = std::make_unique_for_overwrite<std::uint32_t[]>(diagonals);
        FKeptForBufferF = std::make_unique_for_overwrite<std::int32_t[]>(diagonals);
        FKeptForBufferB = std::make_unique_for_overwrite<std::int32_t[]>(diagonals);
    }
}

// Halves are pushed second half first, so records come strictly from left
// to right.
void TNPDiff::SolveStack()
{
    while (!FDiffList.empty()) {
        const TSubProblem range = FDiffList.back();
        FDiffList.pop_back();
        if (FCancelled)
            continue;
        DiffRange(range);
    }
}

// The two halves of the first split are independent: the second is solved
// by a helper on a thread of its own while this thread solves the first,
// and its changes are appended after the first's, as they would have come.
// Most of a long comparison's time is in the many small sub-problems of the
// halves, not in the first split.
void TNPDiff::SolveHalvesSideBySide()
{
    const TSubProblem whole = FDiffList.back();
    FDiffList.pop_back();
    DiffRange(whole);
    if (FCancelled || FDiffList.size() != 2) {
        SolveStack();
        return;
    }
    const TSubProblem second = FDiffList.front();
    FDiffList.erase(FDiffList.begin());
    TNPDiff helper;
    helper.TakeSettingsOf(*this, std::size_t(FCount1) + std::size_t(FCount2) + 3);
    std::vector<TReportedChange> secondChanges;
    helper.FReportedChanges = &secondChanges;
    helper.FDiffList.push_back(second);
    std::mutex lock;
    std::condition_variable ended;
    bool done = false, failed = false;
    std::thread thread;
    try {
        thread = std::thread([&] {
            try {
                helper.SolveStack();
            } catch (const std::exception &) { // out of memory: this thread solves the half instead
                failed = true;
            }
            const std::lock_guard guard(lock);
            done = true;
            ended.notify_one();
        });
    } catch (const std::system_error &) { // no thread to be had: one after the other
        FDiffList.insert(FDiffList.begin(), second);
        SolveStack();
        return;
    }
    struct TJoinOnLeaving // also when this thread's half throws
    {
        std::thread &Thread;
        TNPDiff &Helper;
        ~TJoinOnLeaving()
        {
            if (Thread.joinable()) {
                Helper.Cancel();
                Thread.join();
            }
        }
    } joinOnLeaving{thread, helper};
    SolveStack();
    // The check point is this thread's to call: asked while the helper ends,
    // a cancel stops it too.
    for (;;) {
        {
            std::unique_lock wait(lock);
            if (ended.wait_for(wait, std::chrono::milliseconds(10), [&] { return done; }))
                break;
        }
        if (FCancelled || !Pump())
            helper.Cancel();
    }
    thread.join();
    if (FCancelled || helper.FCancelled) {
        FCancelled = true;
        return;
    }
    if (failed) {
        FDiffList.push_back(second);
        SolveStack();
        return;
    }
    for (const TReportedChange &change : secondChanges)
        AppendChange(change.Offset1, change.Count, change.Kind);
}

void TNPDiff::TakeSettingsOf(const TNPDiff &main, std::size_t diagonals)
{
    FKeys1 = main.FKeys1;
    FKeys2 = main.FKeys2;
    FBase = main.FBase;
    FCount1 = main.FCount1;
    FCount2 = main.FCount2;
    FTailTracking = main.FTailTracking;
    FLanes = main.FLanes;
    MakeBuffers(diagonals);
    for (int side : {0, 1}) {
        const auto &made = side == 0 ? main.FOccurrences1 : main.FOccurrences2;
        const auto &starts = side == 0 ? main.FOccurrenceStarts1 : main.FOccurrenceStarts2;
        FSharedOccurrences[side] = made.empty() ? nullptr : &made;
        FSharedOccurrenceStarts[side] = starts.empty() ? nullptr : &starts;
    }
}

void TNPDiff::DropBuffers()
{
    FDiagBufferF.reset();
    FDiagBufferB.reset();
    FKeptBufferF.reset();
    FKeptBufferB.reset();
    FKeptForBufferF.reset();
    FKeptForBufferB.reset();
    FOccurrences1 = {};
    FOccurrences2 = {};
    FOccurrenceStarts1 = {};
    FOccurrenceStarts2 = {};
    FSharedOccurrences[0] = FSharedOccurrences[1] = nullptr;
    FSharedOccurrenceStarts[0] = FSharedOccurrenceStarts[1] = nullptr;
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
    // Diagonals -(len1 + 1) .. len2 + 1 are the ones a sub-problem can touch;
    // stage p of its search touches only those from min(0, delta) - p - 1 to
    // max(0, delta) + p + 1, so the entries are set as the stages reach
    // them (WidenDiagonals), those of stage 0 here.
    const int delta = len2 - len1;
    FDiagF = FDiagBufferF.get() + len1 + 1;
    FDiagB = FDiagBufferB.get() + len1 + 1;
    if (FLanes == 16) {
        FKeptF = FKeptBufferF.get() + len1 + 1;
        FKeptB = FKeptBufferB.get() + len1 + 1;
        FKeptForF = FKeptForBufferF.get() + len1 + 1;
        FKeptForB = FKeptForBufferB.get() + len1 + 1;
    }
    FDiagLowest = -(len1 + 1);
    FDiagHighest = len2 + 1;
    FDiagLow = std::min(0, delta) - 1;
    FDiagHigh = std::max(0, delta) + 1;
    for (int k = FDiagLow; k <= FDiagHigh; ++k)
        SetUnreached(k);
    FDiagF[1] = -1;
    FDiagB[delta + 1] = len2;
}

// A diagonal no search of the sub-problem has reached; what the blocks kept
// for it belongs to another sub-problem (or to none: the element is set too,
// so that no entry a block loads is left uninitialised).
void TNPDiff::SetUnreached(int k)
{
    FDiagF[k] = DiagUnreachedF;
    FDiagB[k] = DiagUnreachedB;
    if (FLanes == 16) {
        FKeptForF[k] = FKeptForB[k] = NoPoint;
        FKeptF[k] = FKeptB[k] = 0;
    }
}

// Sets the entries of the diagonals stage p adds on either side.
void TNPDiff::WidenDiagonals(int p)
{
    const int delta = FDiagHighest + FDiagLowest; // len2 - len1
    const int low = std::max(std::min(0, delta) - p - 1, FDiagLowest);
    const int high = std::min(std::max(0, delta) + p + 1, FDiagHighest);
    for (; FDiagLow > low; --FDiagLow)
        SetUnreached(FDiagLow - 1);
    for (; FDiagHigh < high; ++FDiagHigh)
        SetUnreached(FDiagHigh + 1);
}


// Far from where the two searches work, a stage only moves the diagonals'
// points on: going forward, the points below (k < min(0, delta)) keep their
// y and move one diagonal down (x + 1), those above (k > max(0, delta))
// keep their x and move one up (y + 1); going backward, those below keep
// their x (y - 1) and those above their y (x - 1). A run of such diagonals
// at either end, a tail, needs no sweep as long as
//  - its points stay in the order that makes the move the sweep's choice
//    (below: forward y rising with k, backward y not rising; above: forward
//    not rising, backward rising), which each stage's point taken over from
//    the window's edge keeps or breaks;
//  - no point of one search reaches the other's on its diagonal, which that
//    order bounds by the two points next to the window;
//  - no point starts a snake: a point moving along one side meets the
//    element of the other side it would match at a stage found from where
//    that element occurs next.
// The sweeps then cover the window between the tails. A tail that can no
// longer be kept is written back as the stage before left it and swept
// again. The points are those the sweeps would give: the rows are the same.
class TMovingTails
{
public:
    TMovingTails(TNPDiff &engine, const TNPDiff::TSubProblem &r, std::int32_t *diagF, std::int32_t *diagB)
        : FEngine(engine), FR(r), FDiagF(diagF), FDiagB(diagB), FLow(std::min(0, r.Len2 - r.Len1)),
          FHigh(std::max(0, r.Len2 - r.Len1)), FKeys1(engine.FKeys1 + r.Offset1), FKeys2(engine.FKeys2 + r.Offset2),
          FirstTailStage(engine.FTailTracking.FirstStage), TailStageInterval(engine.FTailTracking.StageInterval),
          ShortestTail(engine.FTailTracking.ShortestTail), TailMargin(engine.FTailTracking.Margin)
    {
    }
    // The first diagonal stage p sweeps below (ascending) and above (descending).
    int LowFirst(int p) const { return FBelow.On ? FBelow.Edge : FLow - p; }
    int HighFirst(int p) const { return FAbove.On ? FAbove.Edge : FHigh + p; }

    // Before stage p's sweeps: the tails take their next point from the
    // window's edge, or are written back.
    void Advance(int p)
    {
        if (FBelow.On)
            AdvanceBelow(p);
        if (FAbove.On)
            AdvanceAbove(p);
    }
    // After stage p: a tail is made where the stages have grown wide. Tails
    // need each side's occurrences, made when a run's first long search
    // asks; once they are made, a search gains by tails from a quarter of
    // the first stage on.
    void Extend(int p)
    {
        const bool occurrencesMade = !FEngine.FOccurrences1.empty() || !FEngine.FOccurrences2.empty();
        const int first = occurrencesMade ? std::max(2, FirstTailStage / 4) : FirstTailStage;
        if (p < first || p % TailStageInterval != TailStageInterval - 1)
            return;
        if (!FBelow.On)
            MakeBelow(p);
        if (!FAbove.On)
            MakeAbove(p);
    }

private:
    static constexpr int Never = std::numeric_limits<int>::max();
    struct TTail
    {
        bool On = false;
        int Edge = 0;            // the window's outermost diagonal next to the tail
        // Points from the outermost diagonal in, as stored; and the first
        // stage at which a point up to each one starts a snake.
        std::vector<std::int32_t> F, B;
        std::vector<int> FirstSnake;
    };

    // The first entry from "from" on that is not below the target (Less:
    // std::less) or above it (std::less_equal), galloping: the entries of one
    // element lie together, mostly one or two.
    template <typename Less>
    static std::size_t FirstEntryFrom(const std::vector<std::uint64_t> &entries, std::size_t from,
                                      std::uint64_t target, Less less)
    {
        const std::size_t n = entries.size();
        std::size_t step = 1;
        while (from < n && less(entries[from], target)) {
            const std::size_t next = from + step;
            if (next >= n || !less(entries[next], target))
                return std::size_t(std::partition_point(entries.begin() + std::ptrdiff_t(from) + 1,
                                                        entries.begin() + std::ptrdiff_t(std::min(next, n)),
                                                        [&](std::uint64_t e) { return less(e, target); }) -
                                   entries.begin());
            from = next;
            step *= 2;
        }
        return from;
    }
    // The element at position "of" of the other side (sub-problem positions)
    // and the first of its entries among the side's occurrences; false when
    // it occurs nowhere on the side.
    bool EntriesOf(int side, long long of, std::size_t &start, std::uint32_t &value) const
    {
        const long long position = (side == 1 ? FR.Offset2 : FR.Offset1) + of - FEngine.FBase;
        const std::uint32_t first = FEngine.OccurrenceStarts(3 - side)[std::size_t(position)];
        start = first;
        value = side == 1 ? FKeys2[of] : FKeys1[of];
        return first != NoOccurrence;
    }
    // The first position of a side from "from" on, or the last up to upTo,
    // that holds the element at position "of" of the other side (sub-problem
    // positions); -1 for none.
    long long NextPosition(int side, long long of, long long from) const
    {
        const long long offset = side == 1 ? FR.Offset1 : FR.Offset2, len = side == 1 ? FR.Len1 : FR.Len2;
        from = std::max(from, 0LL);
        if (from >= len)
            return -1;
        std::size_t start = 0;
        std::uint32_t value = 0;
        if (!EntriesOf(side, of, start, value))
            return -1;
        const auto &occurrences = FEngine.Occurrences(side);
        const std::size_t i = FirstEntryFrom(occurrences, start, std::uint64_t(value) << 32 | std::uint32_t(offset + from),
                                             std::less<std::uint64_t>());
        if (i == occurrences.size() || std::uint32_t(occurrences[i] >> 32) != value)
            return -1;
        const long long at = (long long)std::uint32_t(occurrences[i]) - offset;
        return at < len ? at : -1;
    }
    long long LastPosition(int side, long long of, long long upTo) const
    {
        const long long offset = side == 1 ? FR.Offset1 : FR.Offset2, len = side == 1 ? FR.Len1 : FR.Len2;
        upTo = std::min(upTo, len - 1);
        if (upTo < 0)
            return -1;
        std::size_t start = 0;
        std::uint32_t value = 0;
        if (!EntriesOf(side, of, start, value))
            return -1;
        const auto &occurrences = FEngine.Occurrences(side);
        std::size_t i = FirstEntryFrom(occurrences, start, std::uint64_t(value) << 32 | std::uint32_t(offset + upTo),
                                       std::less_equal<std::uint64_t>());
        if (i == start || std::uint32_t(occurrences[--i] >> 32) != value)
            return -1;
        const long long at = (long long)std::uint32_t(occurrences[i]) - offset;
        return at >= 0 ? at : -1;
    }
    static int StageAfter(int stage, long long at, long long steps)
    {
        return at < 0 ? Never : int(std::min<long long>(stage + steps, Never));
    }
    // The first stage from "stage" on at which a tail's point starts a snake,
    // given where it is at that stage. Going forward it compares the
    // elements after (x, y), backward those at (x, y); below, forward points
    // move along side 1 (x rises) and backward ones along side 2 (y falls),
    // above, forward points along side 2 (y rises) and backward ones along
    // side 1 (x falls).
    int ForwardSnake(int stage, bool below, long long x, long long y) const
    {
        const long long fixed = below ? y + 1 : x + 1, moving = below ? x + 1 : y + 1;
        if (fixed < 0 || fixed > (below ? FR.Len2 : FR.Len1) - 1)
            return Never;
        const long long at = NextPosition(below ? 1 : 2, fixed, moving);
        return StageAfter(stage, at, at - moving);
    }
    int BackwardSnake(int stage, bool below, long long x, long long y) const
    {
        const long long fixed = below ? x : y, moving = below ? y : x;
        if (fixed < 0 || fixed > (below ? FR.Len1 : FR.Len2) - 1)
            return Never;
        const long long at = LastPosition(below ? 2 : 1, fixed, moving);
        return StageAfter(stage, at, moving - at);
    }

    // The tail below holds entry i for diagonal FLow - stage + i; the one
    // above for diagonal FHigh + stage - i. Forward points are stored as
    // y below and y - stage above, backward points as y + stage below and y
    // above: entries stay as their points move on.
    std::int32_t ForwardAt(const TTail &t, bool below, std::size_t i, int stage) const
    {
        return std::int32_t(below ? t.F[i] : t.F[i] + std::int64_t(stage));
    }
    std::int32_t BackwardAt(const TTail &t, bool below, std::size_t i, int stage) const
    {
        return std::int32_t(below ? t.B[i] - std::int64_t(stage) : t.B[i]);
    }
    int DiagonalOf(bool below, std::size_t i, int stage) const
    {
        return below ? FLow - stage + int(i) : FHigh + stage - int(i);
    }
    // Stage p keeps the tail's entries before i (none: the whole tail is
    // swept again): the others are written back as stage p - 1 left them,
    // and the window's new edge gets the point stage p moves next to it.
    void Cut(TTail &t, bool below, int p, std::size_t i)
    {
        const int step = below ? 1 : -1;
        if (i > 0) {
            // The order of the kept entries holds; the searches must not meet on them.
            const long long f = ForwardAt(t, below, i - 1, p), b = BackwardAt(t, below, i - 1, p);
            const long long bBefore = i >= 2 ? BackwardAt(t, below, i - 2, p - 1) : DiagUnreachedB;
            if (!(f < bBefore && b > f))
                i = 0;
        }
        for (std::size_t j = i == 0 ? 0 : i - 1; j < t.F.size(); ++j) {
            const int k = DiagonalOf(below, j, p - 1);
            FDiagF[k] = ForwardAt(t, below, j, p - 1);
            FDiagB[k] = BackwardAt(t, below, j, p - 1);
        }
        if (i == 0) {
            t = TTail{};
            return;
        }
        t.Edge = DiagonalOf(below, i - 1, p) + step;
        FDiagF[t.Edge - step] = ForwardAt(t, below, i - 1, p);
        FDiagB[t.Edge - step] = BackwardAt(t, below, i - 1, p);
        t.F.resize(i);
        t.B.resize(i);
        t.FirstSnake.resize(i);
    }
    // The first entry whose points start a snake by stage p, or the size.
    static std::size_t Snaking(const TTail &t, int p)
    {
        return std::size_t(std::partition_point(t.FirstSnake.begin(), t.FirstSnake.end(),
                                                [p](int stage) { return stage > p; }) -
                           t.FirstSnake.begin());
    }
    void Push(TTail &t, bool below, int p, long long f, long long b, int snake)
    {
        const int step = below ? 1 : -1;
        t.F.push_back(std::int32_t(below ? f : f - p));
        t.B.push_back(std::int32_t(below ? b + p : b));
        t.FirstSnake.push_back(std::min(t.FirstSnake.empty() ? Never : t.FirstSnake.back(), snake));
        FDiagF[t.Edge - step] = std::int32_t(f);
        FDiagB[t.Edge - step] = std::int32_t(b);
    }

    void AdvanceBelow(int p)
    {
        TTail &t = FBelow;
        const int edge = t.Edge;
        const long long fTop = t.F.back();                  // forward, diagonal edge - 1, stage p - 1
        const long long bTop = t.B.back() - (p - 1LL);      // backward, the same
        const long long fOld = FDiagF[edge], bOld = FDiagB[edge];
        const long long f = fOld, b = bOld - 1;             // the points diagonal edge - 1 takes over
        if (!(f >= fTop + 1 && bOld <= bTop && f < bTop && b > f))
            return Cut(t, true, p, 0);
        const std::size_t snaking = Snaking(t, p);
        if (snaking < t.F.size())
            return Cut(t, true, p, snaking);
        const int snake = std::min(ForwardSnake(p, true, f - (edge - 1), f), BackwardSnake(p, true, b - (edge - 1), b));
        if (snake <= p)
            return Cut(t, true, p, t.F.size());
        Push(t, true, p, f, b, snake);
    }
    void AdvanceAbove(int p)
    {
        TTail &t = FAbove;
        const int edge = t.Edge;
        const long long fTop = t.F.back() + (p - 1LL);      // forward, diagonal edge + 1, stage p - 1
        const long long bTop = t.B.back();                  // backward, the same
        const long long fOld = FDiagF[edge], bOld = FDiagB[edge];
        const long long f = fOld + 1, b = bOld;             // the points diagonal edge + 1 takes over
        if (!(fOld >= fTop && bTop >= bOld + 1 && f < bTop && b > f))
            return Cut(t, false, p, 0);
        const std::size_t snaking = Snaking(t, p);
        if (snaking < t.F.size())
            return Cut(t, false, p, snaking);
        const int snake = std::min(ForwardSnake(p, false, f - (edge + 1), f),
                                   BackwardSnake(p, false, b - (edge + 1), b));
        if (snake <= p)
            return Cut(t, false, p, t.F.size());
        Push(t, false, p, f, b, snake);
    }

    void MakeBelow(int p)
    {
        const int outer = FLow - p, last = FLow - 2;
        int k = outer;
        while (k < last && FDiagF[k + 1] >= FDiagF[k] + 1LL && FDiagB[k + 1] <= FDiagB[k])
            ++k;
        TTail t;
        int d = outer;
        for (; d <= k - TailMargin; ++d) {
            const long long f = FDiagF[d], b = FDiagB[d];
            // At stage p + 1 the points are on diagonal d - 1.
            const int snake = std::min(ForwardSnake(p + 1, true, f - d + 1, f),
                                       BackwardSnake(p + 1, true, b - d, b - 1));
            if (snake <= p + TailStageInterval)
                break; // the tail ends before a point that starts a snake soon
            t.FirstSnake.push_back(std::min(t.FirstSnake.empty() ? Never : t.FirstSnake.back(), snake));
            t.F.push_back(std::int32_t(f));
            t.B.push_back(std::int32_t(b + p));
        }
        if (d - outer < ShortestTail)
            return;
        t.On = true;
        t.Edge = d;
        FBelow = std::move(t);
    }
    void MakeAbove(int p)
    {
        const int outer = FHigh + p, last = FHigh + 2;
        int k = outer;
        while (k > last && FDiagF[k - 1] >= FDiagF[k] && FDiagB[k] >= FDiagB[k - 1] + 1LL)
            --k;
        TTail t;
        int d = outer;
        for (; d >= k + TailMargin; --d) {
            const long long f = FDiagF[d], b = FDiagB[d];
            // At stage p + 1 the points are on diagonal d + 1.
            const int snake = std::min(ForwardSnake(p + 1, false, f - d, f + 1),
                                       BackwardSnake(p + 1, false, b - d - 1, b));
            if (snake <= p + TailStageInterval)
                break;
            t.FirstSnake.push_back(std::min(t.FirstSnake.empty() ? Never : t.FirstSnake.back(), snake));
            t.F.push_back(std::int32_t(f - p));
            t.B.push_back(std::int32_t(b));
        }
        if (outer - d < ShortestTail)
            return;
        t.On = true;
        t.Edge = d;
        FAbove = std::move(t);
    }

    TNPDiff &FEngine;
    const TNPDiff::TSubProblem &FR;
    std::int32_t *const FDiagF, *const FDiagB;
    const int FLow, FHigh; // min(0, delta), max(0, delta)
    const std::uint32_t *const FKeys1, *const FKeys2;
    // TNPDiff::UseTailTracking's settings for the run.
    const int FirstTailStage, TailStageInterval, ShortestTail;
    const int TailMargin; // diagonals of the ordered run left to the window
    TTail FBelow, FAbove;
};

const std::vector<std::uint64_t> &TNPDiff::Occurrences(int side)
{
    if (const auto *shared = FSharedOccurrences[side - 1])
        return *shared;
    std::vector<std::uint64_t> &list = side == 1 ? FOccurrences1 : FOccurrences2;
    const int count = side == 1 ? FCount1 : FCount2;
    if (!list.empty() || count == 0)
        return list;
    const std::uint32_t *keys = side == 1 ? FKeys1 : FKeys2;
    // Entries come in order of position; four stable passes of eight bits
    // sort them by their elements.
    std::vector<std::uint64_t> other;
    ResizePresent(other, std::size_t(count));
    ResizePresent(list, std::size_t(count));
    for (int i = 0; i < count; ++i) {
        const std::uint32_t pos = std::uint32_t(FBase + i);
        other[std::size_t(i)] = std::uint64_t(keys[pos]) << 32 | pos;
    }
    for (int shift = 32; shift < 64; shift += 8) {
        std::array<std::uint32_t, 257> start{};
        for (std::uint64_t entry : other)
            ++start[((entry >> shift) & 0xFF) + 1];
        for (std::size_t i = 1; i < start.size(); ++i)
            start[i] += start[i - 1];
        for (std::uint64_t entry : other)
            list[start[(entry >> shift) & 0xFF]++] = entry;
        list.swap(other);
    }
    list.swap(other);
    return list;
}

const std::vector<std::uint32_t> &TNPDiff::OccurrenceStarts(int side)
{
    if (const auto *shared = FSharedOccurrenceStarts[side - 1])
        return *shared;
    std::vector<std::uint32_t> &list = side == 1 ? FOccurrenceStarts1 : FOccurrenceStarts2;
    if (!list.empty())
        return list;
    // Both sides' entries in the order of their elements: one walk through
    // the two finds each element's first entry on the other side.
    const auto &own = Occurrences(side);
    const auto &other = Occurrences(3 - side);
    ResizePresent(list, own.size());
    std::size_t j = 0;
    for (const std::uint64_t entry : own) {
        const std::uint32_t value = std::uint32_t(entry >> 32);
        while (j < other.size() && std::uint32_t(other[j] >> 32) < value)
            ++j;
        const bool occurs = j < other.size() && std::uint32_t(other[j] >> 32) == value;
        list[std::uint32_t(entry) - std::uint32_t(FBase)] = occurs ? std::uint32_t(j) : NoOccurrence;
    }
    return list;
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
    // diagonal before it. Where the processor can, runs of diagonals without
    // a snake or a meeting are settled eight at a time (block), the others
    // one by one; so are the last few diagonals of a sweep, fewer than a
    // block takes, without a call to the block that would settle none (most
    // sweeps are short: the tails leave a window of a few dozen diagonals).
    const auto sweep = [](auto snake, auto block, std::int32_t *diag, int first, int last, int step) {
        if ((last - first) * step < 0)
            return false;
        std::int32_t reached = diag[first - step];
        for (int k = first;; k += step) {
            if constexpr (!std::is_same_v<decltype(block), std::nullptr_t>) {
                if ((last - k) * step >= 7) { // eight diagonals left at least
                    k += block(k, last, reached) * step;
                    if ((last - k) * step < 0)
                        return false;
                }
            }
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
    // before the stage count passes the longer side. The diagonals beyond
    // the window the tails leave are not swept.
    TMovingTails tails(*this, r, diagF, diagB);
    const auto stages = [&](auto forwardUp, auto forwardDown, auto backwardUp, auto backwardDown) {
        const int lastStage = std::max(r.Len1, r.Len2) + 1;
        for (int p = 0; p <= lastStage; ++p) {
            WidenDiagonals(p);
            if (p % StagesPerPump == StagesPerPump - 1 && !Pump())
                return true;
            tails.Advance(p);
            const int low = tails.LowFirst(p), high = tails.HighFirst(p);
            if (delta >= 0) {
                if (sweep(forward, forwardUp, diagF, low, delta - 1, 1) ||
                    sweep(forward, forwardDown, diagF, high, delta + 1, -1) ||
                    sweep(backward, backwardDown, diagB, high, 1, -1) ||
                    sweep(backward, backwardUp, diagB, low, -1, 1))
                    return true;
            } else {
                if (sweep(forward, forwardDown, diagF, high, delta + 1, -1) ||
                    sweep(forward, forwardUp, diagF, low, delta - 1, 1) ||
                    sweep(backward, backwardUp, diagB, low, -1, 1) ||
                    sweep(backward, backwardDown, diagB, high, 1, -1))
                    return true;
            }
            if (single(forward, diagF, delta) || single(backward, diagB, 0))
                return true;
            tails.Extend(p);
        }
        return false;
    };
#ifdef ZM_DIAG_BLOCKS
    const TSweepData toward{keys1, keys2, r.Len1, r.Len2, diagF, diagB, FKeptF, FKeptForF};
    const TSweepData back{keys1, keys2, r.Len1, r.Len2, diagB, diagF, FKeptB, FKeptForB};
    if (FLanes == 16) {
        if (stages([&](int k, int last, std::int32_t &v) { return SettleDiagonalBlocksWide<true, 1>(toward, k, last, v); },
                   [&](int k, int last, std::int32_t &v) { return SettleDiagonalBlocksWide<true, -1>(toward, k, last, v); },
                   [&](int k, int last, std::int32_t &v) { return SettleDiagonalBlocksWide<false, 1>(back, k, last, v); },
                   [&](int k, int last, std::int32_t &v) { return SettleDiagonalBlocksWide<false, -1>(back, k, last, v); }))
            return;
    } else if (FLanes == 8) {
        if (stages([&](int k, int last, std::int32_t &v) { return SettleDiagonalBlocks<true, 1>(toward, k, last, v); },
                   [&](int k, int last, std::int32_t &v) { return SettleDiagonalBlocks<true, -1>(toward, k, last, v); },
                   [&](int k, int last, std::int32_t &v) { return SettleDiagonalBlocks<false, 1>(back, k, last, v); },
                   [&](int k, int last, std::int32_t &v) { return SettleDiagonalBlocks<false, -1>(back, k, last, v); }))
            return;
    } else
#endif
        if (stages(nullptr, nullptr, nullptr, nullptr))
        return;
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
