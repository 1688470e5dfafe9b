// The two difference engines: records of small sequences against the rules
// (positions, pairing of deletions and additions, counters), a property run
// on random sequences, cancellation and the re-entrance guard; the line hash
// and the reading of a text file into lines.
#include "frmDiff/Diff.h"
#include "frmDiff/Diff_NP.h"
#include "frmDiff/uDiffText.h"
#include "zmTestEnv.h"

#include <QBuffer>

#include <gtest/gtest.h>

#include <array>
#include <initializer_list>
#include <random>
#include <sstream>
#include <string>

#include <zlib.h>

namespace {
using TValues = std::vector<std::uint32_t>;

char KindLetter(TChangeKind kind)
{
    switch (kind) {
    case ckNone: return 'N';
    case ckAdd: return 'A';
    case ckDelete: return 'D';
    case ckModify: return 'M';
    }
    return '?';
}

// "D0,-1 N1,0": kind and both positions of every record.
std::string Describe(const TCompareList &records)
{
    std::ostringstream out;
    for (const TCompareRec &rec : records)
        out << (out.tellp() > 0 ? " " : "") << KindLetter(rec.Kind) << rec.oldIndex1 << ',' << rec.oldIndex2;
    return out.str();
}

// Everything a result of aligning a with b must satisfy, whatever the engine:
// both sides are consumed in order, every record carries the elements at its
// positions, matches are equal, modifications differ, the counters count the
// records, and the elements of every row but deletions spell b. A row with
// one element keeps for the other side the last position consumed when it
// was appended (rows paired after it do not move it).
template <typename TSeq, typename TElement>
void ExpectValidAlignment(const TCompareList &records, const TDiffStats &stats, const TSeq &a, const TSeq &b,
                          int base, TElement element)
{
    int next1 = base, next2 = base;
    TDiffStats counted;
    TValues rebuilt;
    for (const TCompareRec &rec : records) {
        if (rec.Kind != ckAdd) {
            ASSERT_EQ(rec.oldIndex1, next1++) << Describe(records);
            ASSERT_EQ(rec.int1, element(a, rec.oldIndex1 - base));
        } else {
            ASSERT_LE(rec.oldIndex1, next1 - 1);
            ASSERT_GE(rec.oldIndex1, base - 1);
            ASSERT_EQ(rec.int1, 0u);
        }
        if (rec.Kind != ckDelete) {
            ASSERT_EQ(rec.oldIndex2, next2++) << Describe(records);
            ASSERT_EQ(rec.int2, element(b, rec.oldIndex2 - base));
            rebuilt.push_back(rec.int2);
        } else {
            ASSERT_LE(rec.oldIndex2, next2 - 1);
            ASSERT_GE(rec.oldIndex2, base - 1);
            ASSERT_EQ(rec.int2, 0u);
        }
        if (rec.Kind == ckNone)
            ASSERT_EQ(rec.int1, rec.int2);
        if (rec.Kind == ckModify)
            ASSERT_NE(rec.int1, rec.int2);
        ++(rec.Kind == ckNone ? counted.matches : rec.Kind == ckAdd ? counted.adds
                                                  : rec.Kind == ckDelete ? counted.deletes : counted.modifies);
    }
    EXPECT_EQ(next1 - base, int(a.size()));
    EXPECT_EQ(next2 - base, int(b.size()));
    EXPECT_EQ(counted.matches, stats.matches);
    EXPECT_EQ(counted.adds, stats.adds);
    EXPECT_EQ(counted.deletes, stats.deletes);
    EXPECT_EQ(counted.modifies, stats.modifies);
    ASSERT_EQ(rebuilt.size(), b.size());
    for (std::size_t i = 0; i < b.size(); ++i)
        ASSERT_EQ(rebuilt[i], element(b, int(i)));
}

void ExpectValidValues(TDiff &diff, const TValues &a, const TValues &b)
{
    ExpectValidAlignment(diff.CompareList(), diff.DiffStats(), a, b, 0,
                         [](const TValues &s, int i) { return s[std::size_t(i)]; });
}

struct TEngineCase
{
    friend void PrintTo(const TEngineCase &c, std::ostream *os) { *os << c.Name; }
    const char *Name;
    TValues List1, List2;
    const char *Records; // kinds and positions
    bool SameForND;      // the second engine meets the same order of changes
};

// 'x', 'y', 'z' and letters stand for line hashes.
const TEngineCase EngineCases[] = {
    {"both empty", {}, {}, "", true},
    {"first empty", {}, {7, 8, 9}, "A-1,0 A-1,1 A-1,2", true},
    {"second empty", {7, 8, 9}, {}, "D0,-1 D1,-1 D2,-1", true},
    {"all equal", {1, 2, 3}, {1, 2, 3}, "N0,0 N1,1 N2,2", true},
    {"all different", {'a', 'b'}, {'c', 'd'}, "M0,0 M1,1", true},
    {"one against two", {'a'}, {'b', 'c'}, "M0,0 A0,1", false},
    {"three against one", {'a', 'b', 'c'}, {'d'}, "M0,0 D1,0 D2,0", false},
    {"change at the start", {9, 2, 3, 4}, {8, 2, 3, 4}, "M0,0 N1,1 N2,2 N3,3", true},
    {"change in the middle", {1, 2, 3, 4, 5}, {1, 2, 7, 4, 5}, "N0,0 N1,1 M2,2 N3,3 N4,4", true},
    {"addition at the end", {1, 2, 3}, {1, 2, 3, 4}, "N0,0 N1,1 N2,2 A2,3", true},
    {"deletion at the end", {1, 2, 3}, {1, 2}, "N0,0 N1,1 D2,1", true},
    {"repeated lines", {1, 1, 1}, {1, 1}, "N0,0 N1,1 D2,1", false},
    {"deletions around an addition", {'x', 'a', 'b', 'c', 'y'}, {'a', 'b', 'z', 'c'},
     "D0,-1 N1,0 N2,1 A2,2 N3,3 D4,3", true},
    {"run of deletions then additions", {1, 'a', 'b', 'c', 2}, {1, 'x', 2}, "N0,0 M1,1 D2,1 D3,1 N4,2", false},
    // Few distinct lines: the searches take several stages from both ends,
    // and which of the equal lines pair is the search's own choice.
    {"repeats, forward and backward", {'a', 'b', 'c', 'c', 'b', 'c', 'c', 'b', 'b'},
     {'a', 'c', 'c', 'a', 'b', 'c', 'b', 'a'}, "N0,0 D1,0 N2,1 N3,2 A3,3 N4,4 D5,4 N6,5 N7,6 M8,7", false},
    {"repeats, a leading addition", {'a', 'c', 'c', 'a', 'a', 'b', 'b', 'c', 'c'},
     {'b', 'a', 'b', 'a', 'a', 'b', 'b', 'b'}, "A-1,0 N0,1 M1,2 D2,1 N3,3 N4,4 N5,5 N6,6 M7,7 D8,7", false},
    {"repeats, modifications apart", {'c', 'b', 'b', 'c', 'b', 'a', 'a', 'a', 'a'},
     {'c', 'a', 'a', 'a', 'c', 'a', 'c', 'b'}, "N0,0 M1,1 M2,2 A2,3 N3,4 D4,4 N5,5 M6,6 M7,7 D8,6", false},
};

class DiffEngineTable : public ::testing::TestWithParam<TEngineCase>
{
};

TEST_P(DiffEngineTable, RecordsFollowTheRules)
{
    const TEngineCase &c = GetParam();
    for (TDiffAlgorithm algorithm : {algNP, algND}) {
        if (algorithm == algND && !c.SameForND)
            continue;
        SCOPED_TRACE(algorithm == algNP ? "NP" : "ND");
        TDiff diff;
        ASSERT_TRUE(diff.Execute(c.List1, c.List2, algorithm));
        EXPECT_FALSE(diff.Cancelled());
        EXPECT_EQ(Describe(diff.CompareList()), c.Records);
        ExpectValidValues(diff, c.List1, c.List2);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, DiffEngineTable, ::testing::ValuesIn(EngineCases),
                         [](const auto &info) {
                             std::string name = info.param.Name;
                             for (char &ch : name)
                                 if (!isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

TEST(DiffEngine, SearchPairingIsTurnedIntoAMatchByThePostPass)
{
    // The search pairs the 0 at position 4 with the 0 at position 5 as a
    // modification; the post-pass makes it a match.
    TDiff diff;
    const TValues a{1, 1, 2, 2, 0, 0, 1, 1, 1}, b{0, 0, 2, 1, 2, 0, 2};
    ASSERT_TRUE(diff.Execute(a, b));
    EXPECT_EQ(diff.Count(), 10);
    const TDiffStats stats = diff.DiffStats();
    EXPECT_EQ(stats.matches, 3);
    EXPECT_EQ(stats.adds, 1);
    EXPECT_EQ(stats.deletes, 3);
    EXPECT_EQ(stats.modifies, 3);
    bool pairedZeros = false;
    for (const TCompareRec &rec : diff.CompareList())
        pairedZeros |= rec.Kind == ckNone && rec.oldIndex1 == 4 && rec.oldIndex2 == 5;
    EXPECT_TRUE(pairedZeros) << Describe(diff.CompareList());
    ExpectValidValues(diff, a, b);
}

TEST(DiffEngine, CharacterRunsUseOneBasedPositionsAndOptionallyFoldCase)
{
    TDiff diff;
    ASSERT_TRUE(diff.Execute(QStringLiteral("abc"), QStringLiteral("abd")));
    EXPECT_EQ(Describe(diff.CompareList()), "N1,1 N2,2 M3,3");
    EXPECT_EQ(diff.Compares(2).chr1(), QChar('c'));
    EXPECT_EQ(diff.Compares(2).chr2(), QChar('d'));
    EXPECT_EQ(diff.DiffStats().matches, 2);
    EXPECT_EQ(diff.DiffStats().modifies, 1);

    ASSERT_TRUE(diff.Execute(QStringLiteral("ab"), QStringLiteral("xaby")));
    EXPECT_EQ(Describe(diff.CompareList()), "A0,1 N1,2 N2,3 A2,4");

    ASSERT_TRUE(diff.Execute(QStringLiteral("Hello"), QStringLiteral("hELLo"), algNP, true));
    EXPECT_EQ(diff.DiffStats().matches, 5);
    EXPECT_EQ(diff.Compares(0).chr1(), QChar('H')); // the records keep the real characters
    EXPECT_EQ(diff.Compares(0).chr2(), QChar('h'));
    ASSERT_TRUE(diff.Execute(QStringLiteral("Hello"), QStringLiteral("hELLo"), algNP, false));
    EXPECT_EQ(diff.DiffStats().matches, 1);

    EXPECT_THROW(diff.Compares(diff.Count()), std::out_of_range);
}

// Random sequences over small alphabets (many repeated elements, the hard
// case for tie-breaks) and long near-identical ones.
TEST(DiffEngine, RecordsTurnRandomFirstSequencesIntoTheSecond)
{
    std::mt19937 random(20261213);
    TDiff diff;
    for (int round = 0; round < 3000; ++round) {
        const int alphabet = 2 + round % 5;
        auto randomList = [&](int maxLen) {
            TValues list(std::size_t(random() % std::uint32_t(maxLen + 1)));
            for (auto &v : list)
                v = 1 + random() % std::uint32_t(alphabet);
            return list;
        };
        const TValues a = randomList(round % 3 == 0 ? 8 : 40), b = randomList(round % 3 == 0 ? 8 : 40);
        for (TDiffAlgorithm algorithm : {algNP, algND}) {
            ASSERT_TRUE(diff.Execute(a, b, algorithm));
            ASSERT_NO_FATAL_FAILURE(ExpectValidValues(diff, a, b)) << "round " << round << " alg " << int(algorithm);
        }
    }
    for (int round = 0; round < 20; ++round) {
        TValues a(3000);
        for (auto &v : a)
            v = random();
        TValues b = a;
        for (int edit = 0; edit < 30; ++edit) {
            const std::size_t at = random() % b.size();
            switch (random() % 3) {
            case 0: b[at] = random(); break;
            case 1: b.erase(b.begin() + std::ptrdiff_t(at)); break;
            default: b.insert(b.begin() + std::ptrdiff_t(at), random()); break;
            }
        }
        for (TDiffAlgorithm algorithm : {algNP, algND}) {
            ASSERT_TRUE(diff.Execute(a, b, algorithm));
            ASSERT_NO_FATAL_FAILURE(ExpectValidValues(diff, a, b));
            // 30 edits touch at most 60 rows.
            const TDiffStats s = diff.DiffStats();
            EXPECT_LE(s.adds + s.deletes + s.modifies, 60);
        }
    }
}

// The plain O(NP) search, without the engine's shortcuts: every
// sub-problem gets diagonal arrays of its own over its whole range, and the
// snakes run one diagonal at a time in the given order. (Like the engine it
// follows a snake only from a point inside the texts, and splits only where
// both halves are smaller, so that it never reads outside the lists or
// loops.)
class TPlainNPDiff : public TDiffEngine
{
protected:
    void Search(int len1, int len2) override
    {
        std::vector<std::array<int, 4>> stack{{0, 0, len1, len2}};
        while (!stack.empty()) {
            auto [o1, o2, l1, l2] = stack.back();
            stack.pop_back();
            if (FCancelled)
                continue;
            l1 = std::min(l1, FCount1 - o1);
            l2 = std::min(l2, FCount2 - o2);
            for (; l1 > 0 && l2 > 0 && Same(o1, o2); --l1, --l2)
                ++o1, ++o2;
            for (; l1 > 0 && l2 > 0 && Same(o1 + l1 - 1, o2 + l2 - 1); --l1, --l2) {
            }
            if (l1 == 0) {
                AppendChange(o1, l2, ckAdd);
            } else if (l2 == 0) {
                AppendChange(o1, l1, ckDelete);
            } else if (l1 == 1 && l2 == 1) {
                AppendChange(o1, 1, ckDelete);
                AppendChange(o1, 1, ckAdd);
            } else if (!MiddleSnake(stack, o1, o2, l1, l2)) {
                AppendChange(o1, l1, ckDelete);
                AppendChange(o1 + l1, l2, ckAdd);
            }
        }
    }

private:
    bool MiddleSnake(std::vector<std::array<int, 4>> &stack, int o1, int o2, long long l1, long long l2)
    {
        const long long delta = l2 - l1, margin = l1 + l2 + 4;
        std::vector<long long> bufferF(std::size_t(2 * margin + 1), -2147483647LL);
        std::vector<long long> bufferB(std::size_t(2 * margin + 1), 2147483647LL);
        long long *const f = bufferF.data() + margin, *const b = bufferB.data() + margin;
        f[1] = -1;
        b[delta + 1] = l2;
        const auto same = [&](long long x, long long y) { return FKeys1[o1 + x] == FKeys2[o2 + y]; };
        const auto split = [&](long long x, long long y) {
            if (x < -1 || y < -1 || x >= l1 || y >= l2 || x + y + 2 >= l1 + l2 || x + y <= -2)
                return false;
            stack.push_back({o1 + int(x) + 1, o2 + int(y) + 1, int(l1 - x - 1), int(l2 - y - 1)});
            stack.push_back({o1, o2, int(x) + 1, int(y) + 1});
            return true;
        };
        const auto forward = [&](long long k) {
            long long y = f[k - 1] < f[k + 1] ? f[k + 1] : f[k - 1] + 1, x = y - k;
            for (; x >= -1 && y >= -1 && x < l1 - 1 && y < l2 - 1 && same(x + 1, y + 1); ++x, ++y) {
            }
            f[k] = y;
            return y >= b[k] && split(x, y);
        };
        const auto backward = [&](long long k) {
            long long y = b[k + 1] > b[k - 1] ? b[k - 1] : b[k + 1] - 1, x = y - k;
            for (; x >= 0 && y >= 0 && x < l1 && y < l2 && same(x, y); --x, --y) {
            }
            b[k] = y;
            return y <= f[k] && split(x, y);
        };
        const auto run = [](auto snake, long long first, long long last, int step) {
            for (long long k = first; (last - k) * step >= 0; k += step)
                if (snake(k))
                    return true;
            return false;
        };
        for (long long p = 0; p <= std::max(l1, l2) + 1; ++p) {
            if (p % 1024 == 1023 && !Pump())
                return true;
            const bool met = delta >= 0 ? run(forward, -p, delta - 1, 1) || run(forward, delta + p, delta + 1, -1) ||
                                              run(backward, delta + p, 1, -1) || run(backward, -p, -1, 1)
                                        : run(forward, p, delta + 1, -1) || run(forward, delta - p, delta - 1, 1) ||
                                              run(backward, delta - p, -1, 1) || run(backward, p, 1, -1);
            if (met || forward(delta) || backward(0))
                return true;
        }
        return false;
    }
};

// Pairs of sequences for comparing the engine with the plain search: second
// sequences made from the first with many edits, spread or in runs (long
// searches over wide stages, either side the longer, both parities of the
// length difference), over few distinct elements (snakes start on most
// diagonals) or unique ones (on hardly any), and unrelated pairs; short
// sequences put the ends of the stages inside a block of eight, long ones
// make stages thousands of diagonals wide.
struct TComparisonShape
{
    const char *Name;
    int Rounds, MinLength, MaxLength;
};
template <class TCheck>
void ForEachComparison(std::initializer_list<TComparisonShape> shapes, std::uint32_t seed, TCheck check)
{
    std::mt19937 random(seed);
    int deltaParities[2] = {};
    for (const TComparisonShape &shape : shapes) {
        for (int round = 0; round < shape.Rounds; ++round) {
            const std::uint32_t alphabet = round % 3 == 0 ? 3 : round % 3 == 1 ? 40 : 1u << 30;
            TValues a(std::size_t(shape.MinLength) + random() % std::uint32_t(shape.MaxLength - shape.MinLength + 1));
            for (auto &v : a)
                v = 1 + random() % alphabet;
            TValues b;
            const std::uint32_t percent = round % 5 == 4 ? 100 : 5 + random() % 60; // 100: unrelated
            const int run = round % 4 == 3 ? 2 + int(random() % 12) : 1; // edited lines in a row
            int inRun = 0;
            for (std::uint32_t v : a) {
                if (inRun == 0 && random() % (100 * std::uint32_t(run)) < percent)
                    inRun = run;
                if (inRun == 0) {
                    b.push_back(v);
                    continue;
                }
                --inRun;
                switch (random() % (round % 2 == 0 ? 3 : 4)) { // odd rounds delete more: b the shorter
                case 0: b.push_back(1 + random() % alphabet); break;
                case 1: b.push_back(1 + random() % alphabet); b.push_back(v); break;
                default: break;
                }
            }
            ++deltaParities[(b.size() - a.size()) % 2];
            SCOPED_TRACE(std::string(shape.Name) + " round " + std::to_string(round));
            ASSERT_NO_FATAL_FAILURE(check(a, b));
        }
    }
    EXPECT_GT(deltaParities[0], 0);
    EXPECT_GT(deltaParities[1], 0);
}

// The engine's rows, with every width of diagonal blocks the processor has
// and one diagonal at a time, are those of the plain search.
void ExpectRowsOfThePlainSearch(std::initializer_list<TComparisonShape> shapes, std::uint32_t seed)
{
    struct TRestore
    {
        ~TRestore() { TNPDiff::UseDiagonalBlocks(16); }
    } restore;
    std::vector<int> widths;
    for (int lanes : {16, 8})
        if (TNPDiff::UseDiagonalBlocks(lanes) == lanes)
            widths.push_back(lanes);
    widths.push_back(0);
    ForEachComparison(shapes, seed, [&](const TValues &a, const TValues &b) {
        TPlainNPDiff plain;
        ASSERT_TRUE(plain.Execute(a, b));
        const std::string rows = Describe(plain.CompareList());
        for (int lanes : widths) {
            SCOPED_TRACE(std::to_string(lanes) + " lanes");
            TDiff engine;
            TNPDiff::UseDiagonalBlocks(lanes);
            ASSERT_TRUE(engine.Execute(a, b));
            ASSERT_EQ(Describe(engine.CompareList()), rows);
            ASSERT_NO_FATAL_FAILURE(ExpectValidValues(engine, a, b));
        }
    });
}

// The engine sets the diagonals of a sub-problem as its stages reach them,
// and settles runs of diagonals sixteen or eight at a time where the
// processor can; long searches follow the diagonals far from where the two
// searches work without sweeping them.
TEST(DiffEngine, RowsAreThoseOfThePlainSearch)
{
    ExpectRowsOfThePlainSearch({{"short", 600, 1, 40}, {"medium", 400, 20, 720}, {"long", 16, 2000, 6000}}, 83);
}

// Tracking from the first stages on, with the shortest runs and none of the
// ordered run left to the sweeps: small comparisons then track runs right
// next to where the searches work, which must often be written back, in
// part or whole.
TEST(DiffEngine, RowsAreThoseOfThePlainSearchWithTailsTrackedEarly)
{
    struct TRestore
    {
        ~TRestore() { TNPDiff::UseTailTracking(511, 64, 32, 8); }
    } restore;
    TNPDiff::UseTailTracking(2, 1, 1, 0);
    ExpectRowsOfThePlainSearch({{"short", 600, 1, 40}, {"medium", 400, 20, 720}, {"long", 4, 2000, 6000}}, 91);
}

// Two lists without a common element need more than a thousand stages of
// the search, so the check point is reached.
TValues Distinct(std::uint32_t from, int count)
{
    TValues list(static_cast<std::size_t>(count));
    for (auto &v : list)
        v = from++;
    return list;
}

// The two halves of the first split solved side by side (from two elements
// on, so that every comparison that splits does so), also with the tails
// tracked early (the helper then reads the occurrence lists the first split
// made): the rows are those of the plain search.
TEST(DiffEngine, RowsAreThoseOfThePlainSearchWithTheHalvesSideBySide)
{
    struct TRestore
    {
        ~TRestore()
        {
            TNPDiff::UseHalvesSideBySide(20000);
            TNPDiff::UseTailTracking(511, 64, 32, 8);
        }
    } restore;
    TNPDiff::UseHalvesSideBySide(2);
    ExpectRowsOfThePlainSearch({{"short", 300, 1, 40}, {"medium", 200, 20, 720}, {"long", 8, 2000, 6000}}, 97);
    TNPDiff::UseTailTracking(2, 1, 1, 0);
    ExpectRowsOfThePlainSearch({{"medium", 100, 20, 720}, {"long", 4, 2000, 6000}}, 101);
}

// Cancelled at any check point, also while the halves are solved side by
// side, a run leaves no rows; one that is not has them all.
TEST(DiffEngine, ACancelWhileTheHalvesAreSolvedSideBySideLeavesNoRows)
{
    struct TRestore
    {
        ~TRestore() { TNPDiff::UseHalvesSideBySide(20000); }
    } restore;
    TNPDiff::UseHalvesSideBySide(2);
    // Unrelated: each half is a long search again, with check points of its own.
    TValues a = Distinct(0, 6000), b = Distinct(100000, 6000);
    for (int i = 0; i < 6000; i += 7)
        b[std::size_t(i)] = a[std::size_t(i)];
    TPlainNPDiff plain;
    ASSERT_TRUE(plain.Execute(a, b));
    const std::string rows = Describe(plain.CompareList());
    int cancelled = 0;
    for (int stopAt = 1; stopAt <= 12; ++stopAt) {
        SCOPED_TRACE(stopAt);
        TNPDiff engine;
        int calls = 0;
        engine.SetCheckPoint([&] { return ++calls < stopAt; });
        if (engine.Execute(a, b)) {
            EXPECT_EQ(Describe(engine.CompareList()), rows);
        } else {
            ++cancelled;
            EXPECT_TRUE(engine.Cancelled());
            EXPECT_EQ(engine.Count(), 0);
        }
    }
    EXPECT_GE(cancelled, 3);
}

// Character runs count their positions from 1: tracked early, their rows
// are those of the same runs searched without tracking (too short to reach
// the default first stage).
TEST(DiffEngine, CharacterRunsWithTailsTrackedEarlyKeepTheirRows)
{
    struct TRestore
    {
        ~TRestore() { TNPDiff::UseTailTracking(511, 64, 32, 8); }
    } restore;
    std::mt19937 random(19);
    for (int round = 0; round < 200; ++round) {
        const auto randomText = [&](int letters) {
            QString s;
            const int len = 20 + int(random() % 200);
            for (int i = 0; i < len; ++i)
                s += QChar(u"abcdefghAB"[random() % std::uint32_t(letters)]);
            return s;
        };
        const int letters = round % 2 == 0 ? 3 : 10;
        const QString a = randomText(letters), b = randomText(letters);
        const bool ignoreCase = round % 4 < 2;
        TDiff diff;
        TNPDiff::UseTailTracking(511, 64, 32, 8);
        ASSERT_TRUE(diff.Execute(a, b, algNP, ignoreCase));
        const std::string rows = Describe(diff.CompareList());
        TNPDiff::UseTailTracking(2, 1, 1, 0);
        ASSERT_TRUE(diff.Execute(a, b, algNP, ignoreCase));
        ASSERT_EQ(Describe(diff.CompareList()), rows) << a.toStdString() << " / " << b.toStdString();
    }
}

TEST(DiffEngine, CharacterRunsOfRandomStringsAreValid)
{
    std::mt19937 random(7);
    TDiff diff;
    for (int round = 0; round < 500; ++round) {
        auto randomText = [&] {
            QString s;
            const int len = int(random() % 30);
            for (int i = 0; i < len; ++i)
                s += QChar(u"abcAB \t"[random() % 7]);
            return s;
        };
        const QString a = randomText(), b = randomText();
        for (TDiffAlgorithm algorithm : {algNP, algND}) {
            ASSERT_TRUE(diff.Execute(a, b, algorithm));
            ASSERT_NO_FATAL_FAILURE(ExpectValidAlignment(diff.CompareList(), diff.DiffStats(), a, b, 1,
                                                         [](const QString &s, int i) { return std::uint32_t(s.at(i).unicode()); }));
        }
    }
}

TEST(DiffEngine, ACheckPointAnsweringFalseCancelsTheRun)
{
    const TValues a = Distinct(0, 3000), b = Distinct(10000, 3000);
    for (TDiffAlgorithm algorithm : {algNP, algND}) {
        TDiff diff;
        ASSERT_TRUE(diff.Execute(TValues{1}, TValues{1}, algorithm));
        int checks = 0;
        diff.SetCheckPoint([&] {
            ++checks;
            return false;
        });
        EXPECT_TRUE(diff.Execute(a, b, algorithm)); // the component reports the run, not its outcome
        EXPECT_TRUE(diff.Cancelled());
        EXPECT_EQ(diff.Count(), 0);
        EXPECT_EQ(checks, 1);
        EXPECT_EQ(diff.DiffStats().modifies, 0);

        diff.SetCheckPoint({});
        ASSERT_TRUE(diff.Execute(a, b, algorithm));
        EXPECT_FALSE(diff.Cancelled());
        EXPECT_EQ(diff.DiffStats().modifies, 3000);
    }
    TNPDiff engine; // the engine itself answers false for a cancelled run
    engine.SetCheckPoint([] { return false; });
    EXPECT_FALSE(engine.Execute(a, b));
    EXPECT_TRUE(engine.Cancelled());
}

TEST(DiffEngine, ASecondRunWhileOneIsInProgressIsRefused)
{
    TDiff diff;
    const TValues a = Distinct(0, 3000), b = Distinct(10000, 3000);
    int inner = -1;
    diff.SetCheckPoint([&] {
        if (inner < 0)
            inner = diff.Execute(TValues{1}, TValues{2}) ? 1 : 0;
        return true;
    });
    ASSERT_TRUE(diff.Execute(a, b));
    EXPECT_EQ(inner, 0);
    EXPECT_EQ(diff.Count(), 3000); // the outer run's result is intact
}

TEST(LineHash, IsTheCrcOfTheLittleEndianCodeUnits)
{
    // Published CRC-32 values of the UTF-16LE bytes.
    const struct
    {
        QString Text;
        std::uint32_t Crc;
    } cases[] = {
        {QStringLiteral("123456789"), 0xa290e877u},
        {QStringLiteral("ab"), 0xf515465fu},
        {QStringLiteral("AB"), 0xc0a3cdc3u},
        {QString::fromUtf8("ÀB"), 0x95461c9du},
        {QString(), 0u},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Crc32OfWideChars(reinterpret_cast<const char16_t *>(c.Text.constData()), c.Text.size()), c.Crc)
            << c.Text.toStdString();
        EXPECT_EQ(HashLine(c.Text, false, false), c.Crc);
    }
}

TEST(LineHash, FoldedLinesHashAsZlibHashesTheirFoldedText)
{
    // Lines of every length around the hash's steps and blocks, ASCII and
    // not, with blanks and both letter cases: the hash of a folded line is
    // zlib's CRC-32 of the folded text's UTF-16LE bytes.
    const QString alphabet = QString::fromUtf8("aZ q\tm~0 \r\vXy_\x7f\x01 ");
    const QString accented = QString::fromUtf8("\u00e9\u3000");
    for (int length = 0; length < 300; ++length) {
        QString ascii;
        for (int i = 0; i < length; ++i)
            ascii += alphabet.at((i * 7 + length) % alphabet.size());
        for (const QString &line : {ascii, ascii + accented, accented + ascii}) {
            for (const bool ignoreCase : {false, true}) {
                for (const bool ignoreWhiteSpace : {false, true}) {
                    QString folded = line;
                    if (ignoreWhiteSpace)
                        folded.removeIf([](QChar c) { return c.isSpace(); });
                    if (ignoreCase)
                        folded = folded.toUpper();
                    const QByteArray bytes(reinterpret_cast<const char *>(folded.utf16()), folded.size() * 2);
                    const auto expected = std::uint32_t(
                        crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef *>(bytes.constData()), uInt(bytes.size())));
                    ASSERT_EQ(HashLine(line, ignoreCase, ignoreWhiteSpace), expected)
                        << length << " " << ignoreCase << ignoreWhiteSpace << " " << line.toStdString();
                }
            }
        }
    }
}

TEST(LineHash, EightBitLinesHashAsTheirCharacters)
{
    // A line read as bytes is hashed (and widened) in the same pass as it is
    // decoded: every length around the hash's steps, blanks and both cases
    // at every position, gives the hash and the characters of its text; a
    // byte past ASCII anywhere (amid the line or in its last units) leaves
    // it to the decoder.
    const QByteArray alphabet("aZ q\tm~0 \r\vXy_\x7f\x01  ");
    for (int length = 0; length < 300; ++length) {
        QByteArray line;
        for (int i = 0; i < length; ++i)
            line += alphabet.at((i * 7 + length) % alphabet.size());
        const QString text = QString::fromLatin1(line);
        for (const bool ignoreCase : {false, true}) {
            for (const bool ignoreWhiteSpace : {false, true}) {
                std::uint32_t hash = 1;
                std::vector<char16_t> widened(std::size_t(length) + 1, u'#');
                ASSERT_TRUE(HashAsciiLine(line, ignoreCase, ignoreWhiteSpace, hash, widened.data())) << length;
                EXPECT_EQ(hash, HashLine(text, ignoreCase, ignoreWhiteSpace)) << length << " " << line.toStdString();
                EXPECT_EQ(QStringView(widened.data(), length), text) << length;
                EXPECT_EQ(widened[std::size_t(length)], u'#') << length; // nothing written past the line
                for (const int at : {length / 2, length - 1}) { // amid the line, and among its last units
                    if (at < 0 || at >= length)
                        continue;
                    QByteArray other = line;
                    other[at] = char(0xE9);
                    std::uint32_t untouched = 7;
                    EXPECT_FALSE(HashAsciiLine(other, ignoreCase, ignoreWhiteSpace, untouched)) << length << " " << at;
                    EXPECT_EQ(untouched, 7u);
                }
            }
        }
    }
}

TEST(LineHash, IgnoresCaseAndWhiteSpaceOnRequest)
{
    EXPECT_EQ(HashLine(QStringLiteral("A b"), true, true), HashLine(QStringLiteral("ab"), true, true));
    EXPECT_EQ(HashLine(QStringLiteral("ab"), true, true), 0xc0a3cdc3u); // hashed upper-cased
    EXPECT_EQ(HashLine(QString(), true, true), 0u);
    EXPECT_EQ(HashLine(QStringLiteral(" \t\r\n"), true, true), 0u);
    // Other separators: no-break space, next line, ideographic space, line
    // and paragraph separators; a zero-width space is no white space.
    EXPECT_EQ(HashLine(QString::fromUtf8("a\u00A0\u0085b\u3000\u2028\u2029"), false, true),
              HashLine(QStringLiteral("ab"), false, false));
    EXPECT_NE(HashLine(QString::fromUtf8("a\u200Bb"), false, true), HashLine(QStringLiteral("ab"), false, false));
    // Each option alone.
    EXPECT_NE(HashLine(QStringLiteral("A b"), true, false), HashLine(QStringLiteral("ab"), true, false));
    EXPECT_NE(HashLine(QStringLiteral("A b"), false, true), HashLine(QStringLiteral("ab"), false, true));
    EXPECT_EQ(HashLine(QString::fromUtf8("àb"), true, false), HashLine(QString::fromUtf8("ÀB"), false, false));
}
TEST(LineHash, EachOptionDecidesWhichLinesHashAlike)
{
    // Whether two lines hash alike with neither option, case only, white
    // space only, and both. Long lines and non-ASCII letters take other
    // routes through the hash than short ASCII ones.
    const QString longA = QString(1500, u'x') + QStringLiteral(" End");
    const QString longB = QString(1500, u'X') + QStringLiteral("end");
    const struct
    {
        const char *Name;
        QString A, B;
        bool Plain, Case, Space, Both;
    } cases[] = {
        {"identical", QStringLiteral("int a;"), QStringLiteral("int a;"), true, true, true, true},
        {"letter case", QStringLiteral("Int A;"), QStringLiteral("int a;"), false, true, false, true},
        {"blanks", QStringLiteral("int  a ;"), QStringLiteral("int a;"), false, false, true, true},
        {"case and blanks", QStringLiteral("INT a ;"), QStringLiteral("int a;"), false, false, false, true},
        {"accented case", QString::fromUtf8("Éa b"), QString::fromUtf8("éab"), false, false, false, true},
        {"long line", longA, longB, false, false, false, true},
        {"different text", QStringLiteral("int a;"), QStringLiteral("int b;"), false, false, false, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(HashLine(c.A, false, false) == HashLine(c.B, false, false), c.Plain) << c.Name;
        EXPECT_EQ(HashLine(c.A, true, false) == HashLine(c.B, true, false), c.Case) << c.Name;
        EXPECT_EQ(HashLine(c.A, false, true) == HashLine(c.B, false, true), c.Space) << c.Name;
        EXPECT_EQ(HashLine(c.A, true, true) == HashLine(c.B, true, true), c.Both) << c.Name;
    }
    EXPECT_EQ(HashLine(longA, false, false),
              Crc32OfWideChars(reinterpret_cast<const char16_t *>(longA.constData()), longA.size()));
}
} // namespace

namespace {
// The lines as the wide-text reader gives them from a stream.
TDiffTextFile ReadThroughStream(const QByteArray &content)
{
    QBuffer device;
    device.setData(content);
    device.open(QIODevice::ReadOnly);
    TWideBufferedStreamReader reader(&device, false, 16); // a small buffer: lines cross its fills
    TDiffTextFile file;
    QString line;
    while (reader.GetWideLine(line) >= 0)
        file.Lines.append(line);
    file.EOLStyle = reader.EOLStyle();
    file.Charset = reader.Charset();
    return file;
}
} // namespace

// Lines align when they differ only in letter case or white space, but only
// lines of the very same text are a match; the others show as modified.
TEST(TextComparison, AlignedLinesMatchOnlyWhenTheirTextsAreEqual)
{
    const struct
    {
        const char *Name;
        QString Old, New;
        TChangeKind Kind;
    } cases[] = {
        {"same text", QStringLiteral("int a = 1;"), QStringLiteral("int a = 1;"), ckNone},
        {"both empty", QString(), QString(), ckNone},
        {"empty and blanks", QString(), QStringLiteral("  \t"), ckModify},
        {"letter case", QStringLiteral("int a = 1;"), QStringLiteral("INT a = 1;"), ckModify},
        {"white space", QStringLiteral("int a = 1;"), QStringLiteral("int a=1;"), ckModify},
        {"last character", QStringLiteral("int a = 1;"), QStringLiteral("int a = 1:"), ckModify},
        {"longer", QStringLiteral("int a = 1;"), QStringLiteral("int a = 1; "), ckModify},
    };
    for (const auto &c : cases) {
        // The line between two equal neighbours, so that it is aligned.
        const QStringList lines1{QStringLiteral("first"), c.Old, QStringLiteral("last")};
        const QStringList lines2{QStringLiteral("first"), c.New, QStringLiteral("last")};
        const TTextComparison result = CompareTextLines(lines1, lines2, BuildHashList(lines1), BuildHashList(lines2));
        ASSERT_EQ(result.Rows.size(), 3u) << c.Name;
        EXPECT_EQ(result.Rows[1].Kind, c.Kind) << c.Name;
        EXPECT_EQ(result.Stats.matches, c.Kind == ckNone ? 3 : 2) << c.Name;
        EXPECT_EQ(result.Stats.modifies, c.Kind == ckNone ? 0 : 1) << c.Name;
    }
}

TEST(DiffTextFile, LoadsTheLinesTheStreamReaderReads)
{
    const QByteArray cut(TWideBufferedStreamReader::MaxAllowedLineLength - 1, 'x');
    const QByteArray euro("\xE2\x82\xAC");
    const struct
    {
        const char *Name;
        QByteArray Content;
        bool FinalLineBreak;
    } cases[] = {
        {"one line", "abc", false},
        {"unix", "a\nb\n", true},
        {"dos", "a\r\nb\r\n", true},
        {"mac", "a\rb\r", true},
        {"lf cr is one break", "a\n\rb", false},
        {"mixed", "a\r\nb\nc\rd", false},
        {"empty lines", "\n\na\n\n", true},
        {"only a break", "\n", true},
        {"break pair at the end", "a\r\n\r\n", true},
        {"cut line", cut + "yz\nend", false},
        {"line as long as the cut", cut + "\nend\n", true},
        {"line one shorter", cut.left(cut.size() - 1) + "\r\n", true},
        {"utf-8 with its mark", "\xEF\xBB\xBF" "caf\xC3\xA9\n\xEF\xBB\xBFmark again\n", true},
        {"utf-8 character cut", "\xEF\xBB\xBF" + cut.left(cut.size() - 1) + euro + "tail", false},
        {"utf-8 mark alone", "\xEF\xBB\xBF", false},
        {"locale text, bad utf-8", "caf\xE9\n\xFF\xFE", false},
        {"cut without a mark", cut.left(cut.size() - 2) + euro + "\n", true},
        {"case and blanks", "  Int A;\t// x\r\n\x7f\x01 ASCII \xC3\x89t\xC3\xA9\n", true},
    };
    for (const auto &c : cases) {
        const QString path = ZMTest::NewTempFolder() + QStringLiteral("text.txt");
        ASSERT_TRUE(ZMTest::WriteFile(path, c.Content));
        TDiffTextFile loaded;
        QString error;
        ASSERT_TRUE(LoadDiffTextFile(path, loaded, error)) << c.Name << error.toStdString();
        const TDiffTextFile streamed = ReadThroughStream(c.Content);
        EXPECT_EQ(loaded.Lines, streamed.Lines) << c.Name;
        EXPECT_EQ(loaded.EOLStyle, streamed.EOLStyle) << c.Name;
        EXPECT_EQ(loaded.Charset, streamed.Charset) << c.Name;
        EXPECT_EQ(loaded.FinalLineBreak, c.FinalLineBreak) << c.Name;
        EXPECT_EQ(loaded.Hashes, BuildHashList(loaded.Lines)) << c.Name;
        qsizetype longest = -1;
        int longestLine = -1;
        for (int i = 0; i < loaded.Lines.size(); ++i)
            if (loaded.Lines.at(i).size() > longest)
                longest = loaded.Lines.at(i).size(), longestLine = i;
        EXPECT_EQ(loaded.LongestLine, longestLine) << c.Name;
    }
}

TEST(DiffTextFile, ReadsUtf16AndSaysWhyAFileCannotBeRead)
{
    const QString folder = ZMTest::NewTempFolder();
    ASSERT_TRUE(ZMTest::WriteFile(folder + QStringLiteral("wide.txt"), QByteArray("\xFF\xFE" "a\0\n\0b\0", 8)));
    TDiffTextFile file;
    QString error;
    ASSERT_TRUE(LoadDiffTextFile(folder + QStringLiteral("wide.txt"), file, error));
    EXPECT_EQ(file.Lines, QStringList({QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(file.Charset, csUnicode);
    EXPECT_EQ(file.Hashes, BuildHashList(file.Lines));
    ASSERT_TRUE(ZMTest::WriteFile(folder + QStringLiteral("empty.txt"), QByteArray()));
    ASSERT_TRUE(LoadDiffTextFile(folder + QStringLiteral("empty.txt"), file, error));
    EXPECT_TRUE(file.Lines.isEmpty());
    EXPECT_TRUE(file.FinalLineBreak);
    EXPECT_FALSE(LoadDiffTextFile(folder + QStringLiteral("missing.txt"), file, error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(LoadDiffTextFile(folder, file, error)); // a folder is no text
    EXPECT_FALSE(error.isEmpty());
}

// Read side by side, each file comes out as it does alone, and a file that
// cannot be read fails on its own side only.
TEST(DiffTextFile, TwoFilesReadSideBySideAreEachAsReadAlone)
{
    const QString folder = ZMTest::NewTempFolder();
    QByteArray eight, wide("\xFF\xFE", 2);
    for (int i = 0; i < 5000; ++i) {
        eight += "  Line " + QByteArray::number(i) + (i % 3 ? "\r\n" : "\n");
        for (const char c : "w" + QByteArray::number(i) + "\n")
            wide += QByteArray(1, c) + '\0';
    }
    const QString first = folder + QStringLiteral("eight.txt"), second = folder + QStringLiteral("wide.txt");
    ASSERT_TRUE(ZMTest::WriteFile(first, eight));
    ASSERT_TRUE(ZMTest::WriteFile(second, wide));
    const auto alone = [](const QString &path) {
        TDiffTextLoad load;
        load.Ok = LoadDiffTextFile(path, load.File, load.Error);
        return load;
    };
    const auto same = [](const TDiffTextLoad &a, const TDiffTextLoad &b) {
        EXPECT_EQ(a.Ok, b.Ok);
        EXPECT_EQ(a.Error, b.Error);
        EXPECT_EQ(a.File.Lines, b.File.Lines);
        EXPECT_EQ(a.File.Hashes, b.File.Hashes);
        EXPECT_EQ(a.File.LongestLine, b.File.LongestLine);
        EXPECT_EQ(a.File.EOLStyle, b.File.EOLStyle);
        EXPECT_EQ(a.File.Charset, b.File.Charset);
        EXPECT_EQ(a.File.FinalLineBreak, b.File.FinalLineBreak);
    };
    const std::array<TDiffTextLoad, 2> both = LoadDiffTextFiles(first, second);
    ASSERT_TRUE(both[0].Ok && both[1].Ok);
    EXPECT_EQ(both[0].File.Lines.size(), 5000);
    EXPECT_EQ(both[1].File.Charset, csUnicode);
    same(both[0], alone(first));
    same(both[1], alone(second));

    const QString missing = folder + QStringLiteral("missing.txt");
    for (const auto &[one, other] : {std::pair{missing, first}, std::pair{first, missing}}) {
        SCOPED_TRACE(one.toStdString());
        const std::array<TDiffTextLoad, 2> loads = LoadDiffTextFiles(one, other);
        same(loads[0], alone(one));
        same(loads[1], alone(other));
        EXPECT_NE(loads[0].Ok, loads[1].Ok);
    }
}
