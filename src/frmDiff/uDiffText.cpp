#include "frmDiff/uDiffText.h"

#include "frmDiff/Diff.h"

#include "Utils/uSharedLineBlock.h"

#include "platform/uMappedFile.h"
#include "platform/uProcessMemory.h"
#include "platform/uPosixFiles.h"

#include <QFile>

#include <algorithm>
#include <cstring>
#include <system_error>
#include <thread>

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
void RecordLineBreak(TEOLStyle &style, TEOLStyle seen)
{
    style = style == esUnknown ? seen : style == seen ? style : esMixed;
}

// The lines of 8-bit text held whole in memory, cut exactly as the wide-text
// reader cuts them from a stream (see GetLine): a break is CR, LF, CR LF or
// LF CR; a line longer than limit comes in pieces; an empty line with its
// break at the end is followed by one more empty line.
template <typename TOnLine>
TEOLStyle SplitEightBitLines(const char *p, const char *end, TStreamCharSet charset, qsizetype limit, TOnLine onLine)
{
    TEOLStyle style = esUnknown;
    bool emptyLineDue = false;
    for (;;) {
        const qsizetype span = std::min<qsizetype>(end - p, limit);
        const auto *lf = static_cast<const char *>(std::memchr(p, '\n', size_t(span)));
        const qsizetype untilLf = lf ? lf - p : span;
        const auto *cr = static_cast<const char *>(std::memchr(p, '\r', size_t(untilLf)));
        const qsizetype n = cr ? cr - p : untilLf;
        if (n < span) {
            onLine(p, n);
            emptyLineDue = n == 0;
            const char lineBreak = p[n];
            p += n + 1;
            if (lineBreak == '\n') {
                RecordLineBreak(style, esUnix);
                p += p < end && *p == '\r';
            } else if (p < end && *p == '\n') {
                RecordLineBreak(style, esDos);
                ++p;
            } else {
                RecordLineBreak(style, esMac);
            }
            continue;
        }
        const qsizetype piece = n == limit && charset == csUtf8 ? TWideBufferedStreamReader::CutOnCharacter(p, n) : n;
        if (piece > 0) {
            onLine(p, piece);
            emptyLineDue = false;
            p += piece;
            continue;
        }
        if (emptyLineDue)
            onLine(p, 0);
        return style;
    }
}

// A list filled line by line has its reserved room made present a part at
// a time ahead of the lines, rather than a page fault every few hundred
// lines; presentUpTo is the entries made so far.
template <typename TList>
void MakeListRoomPresent(TList &list, std::size_t &presentUpTo)
{
    constexpr std::size_t PartBytes = 256 * 1024;
    const auto size = std::size_t(list.size()), capacity = std::size_t(list.capacity());
    if (size < presentUpTo || size >= capacity)
        return;
    const std::size_t entry = sizeof(*list.data());
    presentUpTo = std::min(capacity, size + PartBytes / entry);
    MakeMemoryPresent(list.data() + size, (presentUpTo - size) * entry);
}

// The whole 8-bit text through a map of the file, decoded line by line
// straight into the list and hashed while the line is at hand (an ASCII
// line widened and hashed in one pass over its bytes): no stream buffer, no
// copy of each line's bytes.
// False where the stream reader must do it: no regular file, an empty one,
// UTF-16, or pages that could not be read (the reader then says why).
bool LoadMappedEightBitText(const QString &path, TDiffTextFile &file)
{
    TZMMappedFile map;
    if (!map.Open(path) || map.Size() == 0)
        return false;
    const char *data = reinterpret_cast<const char *>(map.Data());
    const qsizetype size = map.Size();
    const auto byteAt = [&](qsizetype i) { return i < size ? int(static_cast<unsigned char>(data[i])) : -1; };
    const TStreamCharSet charset = TWideBufferedStreamReader::CharsetOfMark(byteAt(0), byteAt(1), byteAt(2));
    if (charset == csUnicode || charset == csUnicodeSwapped)
        return false;
    file.Lines.reserve(size / 32);
    file.Hashes.reserve(std::size_t(size / 32));
    // Every line's code units and terminator: at most one unit per byte, a
    // terminator per line break, and one for each piece of an overlong line
    // and the last line.
    const qsizetype limit = TWideBufferedStreamReader::MaxAllowedLineLength - 1;
    TSharedLineBlock block(size + size / limit + 2);
    qsizetype longest = -1;
    std::size_t linesPresent = 0, hashesPresent = 0;
    file.EOLStyle = SplitEightBitLines(
        data + (charset == csUtf8 ? 3 : 0), data + size, charset,
        limit, [&](const char *line, qsizetype n) {
            const QByteArrayView bytes(line, n);
            QString text;
            std::uint32_t hash = 0;
            if (char16_t *room = n > 0 ? block.Room(n) : nullptr; room && HashAsciiLine(bytes, true, true, hash, room))
                text = block.Line(room, n);
            if (text.isEmpty()) {
                text = TWideBufferedStreamReader::DecodeLine(bytes, charset);
                hash = HashLine(text, true, true);
            }
            MakeListRoomPresent(file.Hashes, hashesPresent);
            file.Hashes.push_back(hash);
            if (text.size() > longest) {
                longest = text.size();
                file.LongestLine = int(file.Lines.size());
            }
            MakeListRoomPresent(file.Lines, linesPresent);
            file.Lines.append(std::move(text));
        });
    file.Charset = charset;
    file.FinalLineBreak = data[size - 1] == '\n' || data[size - 1] == '\r';
    if (map.Unreadable() || map.ZeroedPastEnd()) {
        file = TDiffTextFile{};
        return false;
    }
    return true;
}
// Exactly the same code units: most aligned lines are, and a plain memory
// comparison settles it faster than a general string comparison.
bool SameText(const QString &a, const QString &b)
{
    return a.size() == b.size()
           && (a.isEmpty() || std::memcmp(a.constData(), b.constData(), size_t(a.size()) * sizeof(QChar)) == 0);
}
} // namespace

bool LoadDiffTextFile(const QString &path, TDiffTextFile &file, QString &error)
{
    file = TDiffTextFile{};
    if (LoadMappedEightBitText(path, file))
        return true;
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
        file.Hashes = BuildHashList(file.Lines);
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

std::array<TDiffTextLoad, 2> LoadDiffTextFiles(const QString &path1, const QString &path2)
{
    std::array<TDiffTextLoad, 2> loads;
    const auto load = [](const QString &path, TDiffTextLoad &into) {
        try {
            into.Ok = LoadDiffTextFile(path, into.File, into.Error);
        } catch (const std::exception &e) { // out of memory: that file is not read
            into = TDiffTextLoad{};
            into.Error = QString::fromLocal8Bit(e.what());
        }
    };
    std::thread second;
    try {
        second = std::thread(load, std::cref(path2), std::ref(loads[1]));
    } catch (const std::system_error &) { // no thread to be had: one after the other
    }
    load(path1, loads[0]);
    if (second.joinable())
        second.join();
    else
        load(path2, loads[1]);
    return loads;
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
        if (row.Kind == ckNone && !SameText(lines1.at(row.oldIndex1), lines2.at(row.oldIndex2))) {
            row.Kind = ckModify;
            --result.Stats.matches;
            ++result.Stats.modifies;
        }
    }
    return result;
}
