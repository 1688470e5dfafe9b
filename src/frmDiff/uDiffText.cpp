#include "frmDiff/uDiffText.h"

#include "frmDiff/Diff.h"

#include <QFile>
#include <QFileInfo>

namespace {
constexpr int ReadBufferSize = 61440;
} // namespace

bool LoadDiffTextFile(const QString &path, TDiffTextFile &file, QString &error)
{
    file = TDiffTextFile{};
    QFile device(path);
    if (!device.open(QIODevice::ReadOnly)) {
        error = device.errorString();
        return false;
    }
    try {
        TWideBufferedStreamReader reader(&device, false, ReadBufferSize);
        file.Lines.reserve(qsizetype(device.size() / 32));
        QString line;
        int longest = -1;
        while (reader.GetWideLine(line) >= 0) {
            if (line.size() > longest) {
                longest = int(line.size());
                file.LongestLine = int(file.Lines.size());
            }
            file.Lines.append(line);
        }
        file.EOLStyle = reader.EOLStyle();
        file.Charset = reader.Charset();
    } catch (const std::exception &e) {
        error = QString::fromLocal8Bit(e.what());
        file = TDiffTextFile{};
        return false;
    }
    if (device.error() != QFileDevice::NoError) {
        error = device.errorString();
        file = TDiffTextFile{};
        return false;
    }
    return true;
}

std::vector<std::uint32_t> BuildHashList(const QStringList &lines)
{
    std::vector<std::uint32_t> hashes;
    hashes.reserve(std::size_t(lines.size()));
    for (const QString &line : lines)
        hashes.push_back(HashLine(line, true, true));
    return hashes;
}

TTextComparison CompareTextLines(const QStringList &lines1, const QStringList &lines2,
                                 const std::vector<std::uint32_t> &hashes1,
                                 const std::vector<std::uint32_t> &hashes2,
                                 const TDiffEngine::TCheckPoint &checkPoint)
{
    TTextComparison result;
    TDiff diff;
    diff.SetCheckPoint(checkPoint);
    diff.Execute(hashes1, hashes2, algNP);
    if (diff.Cancelled()) {
        result.Cancelled = true;
        return result;
    }
    result.Stats = diff.DiffStats();
    result.Rows = diff.TakeCompareList();
    for (TCompareRec &row : result.Rows) {
        if (row.Kind == ckNone && lines1.at(row.oldIndex1) != lines2.at(row.oldIndex2)) {
            row.Kind = ckModify;
            --result.Stats.matches;
            ++result.Stats.modifies;
        }
    }
    return result;
}
