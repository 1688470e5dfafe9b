#pragma once
// The difference component the callers use: it owns one engine of each kind
// and runs the selected one; and the line hash the text comparison aligns
// lines on.
#include "frmDiff/Diff_ND.h"
#include "frmDiff/Diff_NP.h"

#include <QByteArrayView>
#include <QString>

#include <atomic>
#include <cstdint>

class TDiff
{
public:
    TDiff() = default;
    TDiff(const TDiff &) = delete;
    TDiff &operator=(const TDiff &) = delete;

    // Both return false, doing nothing, while a run of this object is in
    // progress; otherwise true, also when the run was cancelled (test
    // Cancelled() afterwards).
    bool Execute(const std::vector<std::uint32_t> &list1, const std::vector<std::uint32_t> &list2,
                 TDiffAlgorithm algorithm = algNP);
    bool Execute(const QString &s1, const QString &s2, TDiffAlgorithm algorithm = algNP, bool ignoreCase = false);

    // Any thread: stops the run at its next check point.
    void Cancel();
    void Clear() { Engine().Clear(); }
    // Called by long runs at fixed intervals; answering false cancels.
    void SetCheckPoint(const TDiffEngine::TCheckPoint &checkPoint);

    int Count() const { return Engine().Count(); }
    TCompareRec Compares(int index) const { return Engine().Compares(index); }
    const TCompareList &CompareList() const { return Engine().CompareList(); }
    TCompareList TakeCompareList() { return Engine().TakeCompareList(); }
    TDiffStats DiffStats() const { return Engine().DiffStats(); }
    bool Cancelled() const { return FCancelled; }
    TDiffAlgorithm DiffAlgorithm() const { return FDiffAlgorithm; }

private:
    template <typename TRun>
    bool Run(TDiffAlgorithm algorithm, TRun run);
    TDiffEngine &Engine() { return FDiffAlgorithm == algND ? static_cast<TDiffEngine &>(FDiff_ND) : FDiff_NP; }
    const TDiffEngine &Engine() const
    {
        return FDiffAlgorithm == algND ? static_cast<const TDiffEngine &>(FDiff_ND) : FDiff_NP;
    }

    std::atomic<bool> FCancelled{false};
    std::atomic<bool> FExecuting{false};
    std::atomic<TDiffAlgorithm> FDiffAlgorithm{algNP};
    TNDDiff FDiff_ND;
    TNPDiff FDiff_NP;
};

// CRC-32 (the reflected 0xEDB88320 polynomial) of n UTF-16 code units taken
// as little-endian bytes; 0 for none.
std::uint32_t Crc32OfWideChars(const char16_t *buffer, qsizetype n);

// The hash a text line is aligned on. ignoreWhiteSpace drops every white-space
// character anywhere in the line; ignoreCase upper-cases what is left in the
// locale the process started in.
std::uint32_t HashLine(const QString &line, bool ignoreCase, bool ignoreWhiteSpace);
// The same hash of a line of 8-bit text when all its bytes are ASCII (the
// line decodes to the same characters in every 8-bit text the reader takes);
// false, leaving hash alone, when one is not. With widened (room for
// line.size() code units) the line's characters are written there too: the
// decoded line, in the same pass.
bool HashAsciiLine(QByteArrayView line, bool ignoreCase, bool ignoreWhiteSpace, std::uint32_t &hash,
                   char16_t *widened = nullptr);
