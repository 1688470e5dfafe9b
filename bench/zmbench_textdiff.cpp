// Compares two text files the way the text comparison frame does: reads both
// through the wide-text reader, hashes every line, aligns the hashes and marks
// aligned lines whose texts differ.
//
// What it times: the whole process, from its start to its exit, is the
// figure to compare (time it from outside); the steps inside (load, hash,
// compare) go to stderr for finding where the time goes; the lines are hashed
// for the frame while they are read, so "hash" is only the plain run's.
//
// Equal work: the frame always aligns lines ignoring letter case and white
// space, so the program to set it beside is `diff -i -w FILE1 FILE2`. With
// --plain the lines are hashed as they stand (neither option), and the program
// to set it beside is a plain `diff FILE1 FILE2`.
//
// Usage:
//   zmbench_textdiff make FOLDER [lines] [percent] [run]
//       writes FOLDER/a.txt and FOLDER/b.txt: source-like lines, of which the
//       given percentage (default 100,000 lines, 1 %) is changed in b.txt
//       (a third replaced, a third deleted, a third inserted); with run > 1
//       the changed lines come clustered, in runs of that many lines in a
//       row (default 1: spread)
//   zmbench_textdiff [--plain] FILE1 FILE2
//       compares and writes the differences as diff does by default
//       (stdout), the counters and the time of each step (stderr); exit
//       status 1 when the files differ, as diff's
#include "frmDiff/uDiffText.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QStringEncoder>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
const char *const Words[] = {"value", "index", "count", "result", "buffer", "item", "node", "length",
                             "offset", "total", "name", "path", "state", "flags", "error", "line"};

QByteArray RandomLine(QRandomGenerator &random)
{
    QByteArray line(int(random.bounded(4)) * 4, ' ');
    const int words = 2 + int(random.bounded(6));
    for (int i = 0; i < words; ++i) {
        line += Words[random.bounded(16)];
        line += i + 1 < words ? (random.bounded(3) == 0 ? " = " : ", ") : ";";
    }
    line += " // ";
    line += QByteArray::number(random.generate());
    return line;
}

int Make(const char *folder, int lines, double percent, int run)
{
    QRandomGenerator random(20261213);
    QByteArray a, b;
    run = std::max(run, 1);
    int inRun = 0; // changed lines still to come in the current run
    for (int i = 0; i < lines; ++i) {
        const QByteArray line = RandomLine(random);
        a += line + '\n';
        if (inRun == 0 && random.bounded(1.0) * 100 * run < percent)
            inRun = run;
        if (inRun == 0) {
            b += line + '\n';
            continue;
        }
        --inRun;
        switch (random.bounded(3)) {
        case 0: b += RandomLine(random) + '\n'; break;            // replaced
        case 1: break;                                              // deleted
        default: b += RandomLine(random) + '\n' + line + '\n'; break; // inserted before
        }
    }
    for (const auto &[name, data] : {std::pair{"/a.txt", &a}, std::pair{"/b.txt", &b}}) {
        QFile file(QString::fromLocal8Bit(folder) + QLatin1String(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(*data) != data->size()) {
            std::fprintf(stderr, "cannot write %s%s\n", folder, name);
            return 1;
        }
    }
    return 0;
}

// One line, its mark before it and its break after it, added to the output
// in UTF-8 without a temporary copy.
void AppendLine(QByteArray &out, const char *mark, const QString &line, QStringEncoder &utf8)
{
    const qsizetype at = out.size();
    out.resize(at + 2 + utf8.requiredSpace(line.size()) + 1);
    char *p = out.data() + at;
    std::memcpy(p, mark, 2);
    p = utf8.appendToBuffer(p + 2, line);
    *p++ = '\n';
    out.truncate(p - out.constData());
}

// The differences as diff writes them by default ("2,3c2", "< old", "---",
// "> new"), so that both sides write the same: rows that differ only in
// letter case or white space are no difference here, as for diff -i -w; a
// modified row whose lines differ in more is a line taken out and one put in.
// They go out through one buffer of a fixed size, as diff's do, not built
// whole first: memory the size of the output would be fresh pages, each
// made present on its first touch.
void WriteNormalHunks(std::FILE *stream, const TCompareList &rows, const QStringList &lines1,
                      const QStringList &lines2, const std::vector<std::uint32_t> &hashes1,
                      const std::vector<std::uint32_t> &hashes2)
{
    constexpr qsizetype FlushAt = 1 << 16;
    const auto differs = [&](const TCompareRec &row) {
        return row.Kind == ckAdd || row.Kind == ckDelete
               || (row.Kind == ckModify && hashes1[size_t(row.oldIndex1)] != hashes2[size_t(row.oldIndex2)]);
    };
    QByteArray out;
    out.reserve(2 * FlushAt);
    const auto flush = [&] {
        std::fwrite(out.constData(), 1, size_t(out.size()), stream);
        out.resize(0); // keeps the buffer
    };
    QStringEncoder utf8(QStringEncoder::Utf8);
    const auto range = [&](int first, int last) { // 1-based, inclusive
        out += QByteArray::number(first);
        if (first != last)
            out += ',' + QByteArray::number(last);
    };
    int done1 = 0, done2 = 0; // lines of each file before the next row
    std::vector<int> deleted, added;
    for (size_t r = 0; r < rows.size();) {
        if (!differs(rows[r])) {
            ++done1; // a row without a difference holds a line of each file
            ++done2;
            ++r;
            continue;
        }
        deleted.clear();
        added.clear();
        for (; r < rows.size() && differs(rows[r]); ++r) {
            if (rows[r].Kind != ckAdd)
                deleted.push_back(rows[r].oldIndex1);
            if (rows[r].Kind != ckDelete)
                added.push_back(rows[r].oldIndex2);
        }
        const int first1 = done1 + 1, first2 = done2 + 1;
        done1 += int(deleted.size());
        done2 += int(added.size());
        if (added.empty()) {
            range(first1, done1);
            out += 'd' + QByteArray::number(done2) + '\n';
        } else if (deleted.empty()) {
            out += QByteArray::number(done1) + 'a';
            range(first2, done2);
            out += '\n';
        } else {
            range(first1, done1);
            out += 'c';
            range(first2, done2);
            out += '\n';
        }
        for (int line : deleted)
            AppendLine(out, "< ", lines1[line], utf8);
        if (!deleted.empty() && !added.empty())
            out += "---\n";
        for (int line : added)
            AppendLine(out, "> ", lines2[line], utf8);
        if (out.size() >= FlushAt)
            flush();
    }
    flush();
}

int Compare(const char *path1, const char *path2, bool plain)
{
    QElapsedTimer clock;
    clock.start();
    // Read side by side, as the frame reads the two files it is started with.
    std::array<TDiffTextLoad, 2> loads = LoadDiffTextFiles(QString::fromLocal8Bit(path1), QString::fromLocal8Bit(path2));
    for (const TDiffTextLoad &load : loads)
        if (!load.Ok) {
            std::fprintf(stderr, "%s\n", qPrintable(load.Error));
            return 2;
        }
    TDiffTextFile &file1 = loads[0].File, &file2 = loads[1].File;
    const qint64 loaded = clock.restart();
    // Read with the frame's hashes; other options hash the lines again.
    const auto hashes1 = plain ? BuildHashList(file1.Lines, false, false) : std::move(file1.Hashes);
    const auto hashes2 = plain ? BuildHashList(file2.Lines, false, false) : std::move(file2.Hashes);
    const qint64 hashed = clock.restart();
    const TTextComparison result = CompareTextLines(file1.Lines, file2.Lines, hashes1, hashes2);
    const qint64 compared = clock.elapsed();
    WriteNormalHunks(stdout, result.Rows, file1.Lines, file2.Lines, hashes1, hashes2);
    const qint64 written = clock.elapsed() - compared;
    std::fprintf(stderr, "rows %zu matches %d modifies %d adds %d deletes %d\n", result.Rows.size(),
                 result.Stats.matches, result.Stats.modifies, result.Stats.adds, result.Stats.deletes);
    std::fprintf(stderr, "load %lld ms, hash %lld ms, compare %lld ms, write %lld ms\n", loaded, hashed, compared,
                 written);
    // The comparison is done here. The frame keeps the lines and rows on
    // screen; handing their many small blocks back one by one is no work a
    // user waits for (diff leaves its own to the end of the process too).
    std::fflush(stdout);
    std::_Exit(result.Stats.modifies + result.Stats.adds + result.Stats.deletes > 0 ? 1 : 0);
}
} // namespace

int main(int argc, char **argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "make") == 0)
        return Make(argv[2], argc > 3 ? std::atoi(argv[3]) : 100000, argc > 4 ? std::atof(argv[4]) : 1.0,
                    argc > 5 ? std::atoi(argv[5]) : 1);
    if (argc == 3)
        return Compare(argv[1], argv[2], false);
    if (argc == 4 && std::strcmp(argv[1], "--plain") == 0)
        return Compare(argv[2], argv[3], true);
    std::fprintf(stderr, "usage: zmbench_textdiff make FOLDER [lines] [percent] [run] | [--plain] FILE1 FILE2\n");
    return 2;
}
