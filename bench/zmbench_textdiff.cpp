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
//   zmbench_textdiff make FOLDER [lines] [percent]
//       writes FOLDER/a.txt and FOLDER/b.txt: source-like lines, of which the
//       given percentage (default 100,000 lines, 1 %) is changed in b.txt
//       (a third replaced, a third deleted, a third inserted)
//   zmbench_textdiff [--plain] FILE1 FILE2
//       compares and prints the counters (stdout) and the time of each step
//       (stderr); exit status 1 when the files differ, as diff's
#include "frmDiff/uDiffText.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>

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

int Make(const char *folder, int lines, double percent)
{
    QRandomGenerator random(20261213);
    QByteArray a, b;
    for (int i = 0; i < lines; ++i) {
        const QByteArray line = RandomLine(random);
        a += line + '\n';
        if (random.bounded(1.0) * 100 >= percent) {
            b += line + '\n';
            continue;
        }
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

int Compare(const char *path1, const char *path2, bool plain)
{
    QElapsedTimer clock;
    clock.start();
    TDiffTextFile file1, file2;
    QString error;
    if (!LoadDiffTextFile(QString::fromLocal8Bit(path1), file1, error) ||
        !LoadDiffTextFile(QString::fromLocal8Bit(path2), file2, error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 2;
    }
    const qint64 loaded = clock.restart();
    // Read with the frame's hashes; other options hash the lines again.
    const auto hashes1 = plain ? BuildHashList(file1.Lines, false, false) : std::move(file1.Hashes);
    const auto hashes2 = plain ? BuildHashList(file2.Lines, false, false) : std::move(file2.Hashes);
    const qint64 hashed = clock.restart();
    const TTextComparison result = CompareTextLines(file1.Lines, file2.Lines, hashes1, hashes2);
    const qint64 compared = clock.elapsed();
    std::printf("rows %zu matches %d modifies %d adds %d deletes %d\n", result.Rows.size(), result.Stats.matches,
                result.Stats.modifies, result.Stats.adds, result.Stats.deletes);
    std::fprintf(stderr, "load %lld ms, hash %lld ms, compare %lld ms\n", loaded, hashed, compared);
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
        return Make(argv[2], argc > 3 ? std::atoi(argv[3]) : 100000, argc > 4 ? std::atof(argv[4]) : 1.0);
    if (argc == 3)
        return Compare(argv[1], argv[2], false);
    if (argc == 4 && std::strcmp(argv[1], "--plain") == 0)
        return Compare(argv[2], argv[3], true);
    std::fprintf(stderr, "usage: zmbench_textdiff make FOLDER [lines] [percent] | [--plain] FILE1 FILE2\n");
    return 2;
}
