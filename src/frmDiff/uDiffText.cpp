#include "frmDiff/uDiffText.h"

#include "frmDiff/Diff.h"

#include "platform/uPosixFiles.h"

#include <QFile>

namespace {
constexpr int ReadBufferSize = 61440;
// Whether the last character of the text is a line break, in the code units
// of its character set.
bool EndsWithLineBreak(QFile &device, TStreamCharSet charset)
{
    const qint64 size = device.size();
    if (size == 0)
        return true;
    const bool wide = charset == csUnicode || charset == csUnicodeSwapped;
    if (!device.seek(size - (wide ? 2 : 1)))
        return true;
    const QByteArray tail = device.read(wide ? 2 : 1);
    const char last = charset == csUnicode ? tail.at(0) : tail.at(tail.size() - 1);
    const char other = wide ? (charset == csUnicode ? tail.at(1) : tail.at(0)) : 0;
    return other == 0 && (last == '\n' || last == '\r');
}
} // namespace

bool LoadDiffTextFile(const QString &path, TDiffTextFile &file, QString &error)
{
    file = TDiffTextFile{};
    QFile device;
    int code = 0;
    if (!ZMPosix::OpenFile(device, path, QIODevice::ReadOnly, &code)) {
        error = ZMPosix::ErrorText(code);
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
        file.FinalLineBreak = EndsWithLineBreak(device, file.Charset);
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

std::vector<std::uint32_t> BuildHashList(const QStringList &lines, bool ignoreCase, bool ignoreWhiteSpace)
{
    std::vector<std::uint32_t> hashes;
    hashes.reserve(std::size_t(lines.size()));
    for (const QString &line : lines)
        hashes.push_back(HashLine(line, ignoreCase, ignoreWhiteSpace));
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
