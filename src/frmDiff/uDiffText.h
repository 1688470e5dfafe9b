#pragma once
// The text comparison without its window: reading a text file into lines,
// the line hashes, and the alignment of two texts (the work a comparison job
// runs off the UI thread).
#include "Utils/uBufferedStreamReaderWide.h"
#include "frmDiff/uDiffEngine.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <vector>

struct TDiffTextFile
{
    QStringList Lines;
    // The HashLine value of each line as the comparison aligns them (letter
    // case and white space ignored), taken while the line was read.
    std::vector<std::uint32_t> Hashes;
    int LongestLine = -1; // index of the line with the most characters
    TEOLStyle EOLStyle = esUnknown;
    TStreamCharSet Charset = csAnsi;
    bool FinalLineBreak = true; // the last line ends with a line break (or there is none)
};

// Reads a text file line by line through the wide-text reader (any byte-order
// mark, UTF-8 or the locale's 8-bit text). False, with the reason in Error,
// when the file cannot be opened or a read fails: a file that cannot be read
// is never taken for an empty one.
bool LoadDiffTextFile(const QString &path, TDiffTextFile &file, QString &error);

struct TDiffTextLoad
{
    TDiffTextFile File;
    QString Error; // why it could not be read
    bool Ok = false;
};
// The two files of a comparison, each read as LoadDiffTextFile reads it, side
// by side: the second on a thread of its own while the caller's reads the first.
std::array<TDiffTextLoad, 2> LoadDiffTextFiles(const QString &path1, const QString &path2);

// One HashLine value per line; the comparison frame ignores letter case and
// white space.
std::vector<std::uint32_t> BuildHashList(const QStringList &lines, bool ignoreCase = true,
                                         bool ignoreWhiteSpace = true);

struct TTextComparison
{
    TCompareList Rows;
    TDiffStats Stats;
    bool Cancelled = false;
};

// Aligns two texts on their line hashes. Lines are aligned as equal when they
// differ only in letter case or white space, but such a pair is shown as
// modified: a match always means equal texts.
TTextComparison CompareTextLines(const QStringList &lines1, const QStringList &lines2,
                                 const std::vector<std::uint32_t> &hashes1,
                                 const std::vector<std::uint32_t> &hashes2,
                                 const TDiffEngine::TCheckPoint &checkPoint = {});
