#include "viewer/uDocText.h"

#include <algorithm>

namespace {

bool IsWordChar(QChar c) { return c.isLetterOrNumber() || c == u'_' || c.isMark(); }

// Whether Next starts a line below Previous.
bool StartsNewLine(const QRectF &previous, const QRectF &next) { return next.top() > previous.center().y(); }

} // namespace

TZMDocPageText::TZMDocPageText(QList<TZMDocTextBox> words)
{
    words.removeIf([](const TZMDocTextBox &word) { return Needle(word.Text).isEmpty(); });
    FWords = std::move(words);
    FStarts.reserve(FWords.size());
    for (TZMDocTextBox &word : FWords) {
        // A word never holds a blank of its own: the blanks are the ones between words.
        word.Text = Needle(word.Text);
        if (!FText.isEmpty())
            FText += QLatin1Char(' ');
        FStarts << int(FText.size());
        FText += word.Text;
    }
}

int TZMDocPageText::WordAt(int offset) const
{
    // The last word starting at or before the offset, if the offset lies in it.
    const auto after = std::upper_bound(FStarts.cbegin(), FStarts.cend(), offset);
    if (after == FStarts.cbegin())
        return 0;
    const int word = int(after - FStarts.cbegin()) - 1;
    return offset < FStarts[word] + FWords[word].Text.size() ? word : word + 1;
}

int TZMDocPageText::WordNear(const QPointF &point) const
{
    int nearest = -1;
    qreal best = 0;
    for (int i = 0; i < FWords.size(); ++i) {
        const QRectF &box = FWords[i].Box;
        if (box.contains(point))
            return i;
        // Distance across the line counts far more than along it, so a point
        // beside a line picks a word of that line.
        const qreal dx = std::max({box.left() - point.x(), 0.0, point.x() - box.right()});
        const qreal dy = std::max({box.top() - point.y(), 0.0, point.y() - box.bottom()});
        const qreal distance = dx + 1000 * dy;
        if (nearest < 0 || distance < best)
            nearest = i, best = distance;
    }
    return nearest;
}

bool TZMDocPageText::IsWholeWord(int at, int length) const
{
    return (at == 0 || !IsWordChar(FText.at(at - 1))) && (at + length >= FText.size() || !IsWordChar(FText.at(at + length)));
}

int TZMDocPageText::Find(const QString &value, int from, bool backward, bool caseSensitive, bool wholeWord) const
{
    const QString needle = Needle(value);
    if (needle.isEmpty())
        return -1;
    const Qt::CaseSensitivity cs = caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    if (!backward) {
        for (qsizetype at = FText.indexOf(needle, std::max(0, from), cs); at >= 0; at = FText.indexOf(needle, at + 1, cs))
            if (!wholeWord || IsWholeWord(int(at), int(needle.size())))
                return int(at);
        return -1;
    }
    // lastIndexOf looks from a start it is given; a negative one would count from the end.
    for (qsizetype start = std::min<qsizetype>(from, FText.size()) - 1; start >= 0;) {
        const qsizetype at = FText.lastIndexOf(needle, start, cs);
        if (at < 0)
            return -1;
        if (!wholeWord || IsWholeWord(int(at), int(needle.size())))
            return int(at);
        start = at - 1;
    }
    return -1;
}

QList<QRectF> TZMDocPageText::Boxes(int from, int length) const
{
    QList<QRectF> boxes;
    const int end = from + length;
    for (int word = WordAt(from); word < FWords.size() && FStarts[word] < end; ++word) {
        const TZMDocTextBox &box = FWords[word];
        const qreal size = qreal(box.Text.size());
        // The part of the word in the stretch, its width in proportion to its characters.
        const qreal first = std::max(0, from - FStarts[word]) / size;
        const qreal last = std::min<qreal>(size, end - FStarts[word]) / size;
        boxes << QRectF(box.Box.left() + box.Box.width() * first, box.Box.top(), box.Box.width() * (last - first),
                        box.Box.height());
    }
    return boxes;
}

QString TZMDocPageText::Copy(int from, int length) const
{
    QString text;
    const int end = std::min<int>(from + length, int(FText.size()));
    for (int word = WordAt(from); word < FWords.size() && FStarts[word] < end; ++word) {
        const int start = std::max(from, FStarts[word]);
        const int stop = std::min<int>(end, FStarts[word] + int(FWords[word].Text.size()));
        if (!text.isEmpty())
            text += StartsNewLine(FWords[word - 1].Box, FWords[word].Box) ? QLatin1Char('\n') : QLatin1Char(' ');
        text += FText.mid(start, stop - start);
    }
    return text;
}
