// A page's words as one searchable text: matches across words and lines,
// in both directions, by case and whole word; the boxes of a match that
// starts or ends inside a word; the text a selection copies.
#include "viewer/uDocText.h"

#include <gtest/gtest.h>

namespace {

// Two lines: "The keeper's lamp" at y 0..10, "lamps keep" at y 20..30; each
// character 10 points wide.
TZMDocPageText TwoLines()
{
    QList<TZMDocTextBox> words;
    qreal x = 0, y = 0;
    for (const char *word : {"The", "keeper's", "lamp", "", "lamps", " keep "}) {
        const QString text = QString::fromLatin1(word).trimmed();
        if (QString::fromLatin1(word).isEmpty()) { // the next line
            x = 0, y = 20;
            continue;
        }
        words << TZMDocTextBox{QString::fromLatin1(word), QRectF(x, y, 10 * text.size(), 10)};
        x += 10 * text.size() + 5;
    }
    return TZMDocPageText(words);
}

TEST(DocPageText, FindsPhrasesAcrossWordsAndLinesBothWays)
{
    const TZMDocPageText page = TwoLines();
    ASSERT_EQ(page.Text(), "The keeper's lamp lamps keep");
    struct Case
    {
        const char *needle;
        int from;
        bool backward, caseSensitive, wholeWord;
        int expected;
    };
    const Case cases[] = {
        {"keep", 0, false, false, false, 4},           // inside "keeper's"
        {"keep", 5, false, false, false, 24},          // the next one, on the second line
        {"keep", 0, false, false, true, 24},           // "keeper's" is no whole word "keep"
        {"keeper", 0, false, false, true, 4},          // the apostrophe ends the word
        {"keeper's", 0, false, false, true, 4},
        {"lamp", 0, false, false, true, 13},
        {"lamp  lamps", 0, false, false, false, 13},   // blanks in the needle match the one between words
        {"LAMP", 0, false, true, false, -1},
        {"the", 0, false, true, false, -1},
        {"the", 0, false, false, false, 0},
        {"lamp", 100, true, false, false, 18},         // backward from beyond the end: the last one
        {"lamp", 18, true, false, false, 13},          // backward: the last one starting before From
        {"lamp", 13, true, false, false, -1},
        {"keep", 28, true, false, true, 24},
        {"keep", 24, true, false, true, -1},           // only "keeper's" before it, no whole word
        {"lamps keep", 0, false, false, false, 18},    // across the line break
        {"   ", 0, false, false, false, -1},
        {"boat", 0, false, false, false, -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(page.Find(QString::fromLatin1(c.needle), c.from, c.backward, c.caseSensitive, c.wholeWord), c.expected)
            << c.needle << " from " << c.from << (c.backward ? " backward" : "");
}

TEST(DocPageText, BoxesAndCopiesOfAStretch)
{
    const TZMDocPageText page = TwoLines();
    // "eper's lamp la": from inside "keeper's" to inside "lamps".
    const int from = page.Find(QStringLiteral("eper"), 0, false, false, false);
    const int length = page.Find(QStringLiteral("lamps"), 0, false, false, false) + 2 - from;
    const QList<QRectF> boxes = page.Boxes(from, length);
    ASSERT_EQ(boxes.size(), 3);
    EXPECT_EQ(boxes[0], QRectF(35 + 20, 0, 60, 10)) << "the word's box cut to its last six characters";
    EXPECT_EQ(boxes[1], QRectF(120, 0, 40, 10));
    EXPECT_EQ(boxes[2], QRectF(0, 20, 20, 10)) << "the first two characters of the next line's word";
    EXPECT_EQ(page.Copy(from, length), "eper's lamp\nla");
    EXPECT_EQ(page.Copy(0, int(page.Text().size())), "The keeper's lamp\nlamps keep");
    EXPECT_TRUE(page.Boxes(int(page.Text().size()), 4).isEmpty());
    EXPECT_TRUE(TZMDocPageText().Copy(0, 10).isEmpty());
}

TEST(DocPageText, TheWordUnderOrNearestAPoint)
{
    const TZMDocPageText page = TwoLines();
    EXPECT_EQ(page.WordNear(QPointF(50, 5)), 1);    // on "keeper's"
    EXPECT_EQ(page.WordNear(QPointF(400, 4)), 2);   // right of the first line: its last word
    EXPECT_EQ(page.WordNear(QPointF(-30, 26)), 3);  // left of the second line: its first word
    EXPECT_EQ(page.WordNear(QPointF(10, 300)), 3);  // below everything: the second line
    EXPECT_EQ(page.WordStart(1), 4);
    EXPECT_EQ(page.WordEnd(1), 12);
    EXPECT_EQ(page.WordAt(12), 2) << "the blank after a word belongs to the next";
    EXPECT_EQ(TZMDocPageText().WordNear(QPointF(1, 1)), -1);
}

} // namespace
