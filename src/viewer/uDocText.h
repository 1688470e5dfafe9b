#pragma once
// A page's words as one searchable text: the words in the reader's order,
// one blank between two of them, so a phrase is found across the words of a
// line and across lines. Offsets count characters of that text; the boxes of
// a stretch of it are the words' boxes, cut where the stretch starts or ends
// inside a word.
#include "viewer/uZMDocument.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

class TZMDocPageText
{
public:
    TZMDocPageText() = default;
    explicit TZMDocPageText(QList<TZMDocTextBox> words);

    const QString &Text() const { return FText; }
    int WordCount() const { return int(FWords.size()); }
    int WordStart(int word) const { return FStarts.value(word, int(FText.size())); }
    int WordEnd(int word) const { return word < WordCount() ? FStarts[word] + int(FWords[word].Text.size()) : int(FText.size()); }
    // The word the offset falls in, or the first one after it (WordCount() at the end).
    int WordAt(int offset) const;
    // The word under Point (page points), else the nearest one on its line, else
    // the nearest one; -1 for a page without words.
    int WordNear(const QPointF &point) const;

    // The first match starting at or after From, or with Backward the last one
    // starting before From; -1 when none. Runs of blanks in the needle match
    // one blank.
    int Find(const QString &needle, int from, bool backward, bool caseSensitive, bool wholeWord) const;

    // The boxes of the text [From, From + Length), one per word it touches.
    QList<QRectF> Boxes(int from, int length) const;
    // The text [From, From + Length) as a reader copies it: a line break
    // where the next word starts a new line.
    QString Copy(int from, int length) const;

    // The needle as Find looks for it.
    static QString Needle(const QString &value) { return value.simplified(); }

private:
    bool IsWholeWord(int at, int length) const;

    QList<TZMDocTextBox> FWords;
    QList<int> FStarts;
    QString FText;
};
