#include "Utils/uSharedLineBlock.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <cstring>

namespace {
// Writes each text into the block as a loader does: into the room, then taken.
QStringList Fill(TSharedLineBlock &block, std::initializer_list<const char16_t *> texts)
{
    QStringList lines;
    for (const char16_t *text : texts) {
        const auto n = qsizetype(std::char_traits<char16_t>::length(text));
        char16_t *room = block.Room(n);
        if (!room) {
            ADD_FAILURE() << "no room for a line of " << n;
            return lines;
        }
        std::memcpy(room, text, size_t(n) * sizeof(char16_t));
        lines.append(block.Line(room, n));
    }
    return lines;
}
} // namespace

// Lines share one block, one after the other, and behave as strings of their own: each ends with a
// terminator, a change to one is copied out and leaves its neighbours alone,
// and the lines outlive the block they were made in, down to the last one
// left, which may then grow where dead lines were.
TEST(SharedLineBlock, LinesAreIndependentStringsThatOutliveTheirBlock)
{
    QStringList lines;
    {
        TSharedLineBlock block(64);
        lines = Fill(block, {u"first", u"second", u"", u"fourth line"});
    }
    ASSERT_EQ(lines, QStringList({u"first"_qs, u"second"_qs, QString(), u"fourth line"_qs}));
    EXPECT_EQ(lines[0].utf16()[5], u'\0');
    EXPECT_EQ(QString::fromUtf16(reinterpret_cast<const char16_t *>(lines[1].utf16())), u"second"_qs);
    EXPECT_EQ(lines[1].constData(), lines[0].constData() + 6); // one block, line after line

    lines[0].append(u" grown"_qs);
    lines[1][0] = u'S';
    lines[3].prepend(u">"_qs);
    EXPECT_EQ(lines, QStringList({u"first grown"_qs, u"Second"_qs, QString(), u">fourth line"_qs}));

    QString last = lines[1];
    lines.clear();
    last.append(QString(200, u'x'));
    EXPECT_EQ(last, u"Second"_qs + QString(200, u'x'));
}

// A block answers no room once a line and its terminator would not fit,
// and lines already taken keep their texts.
TEST(SharedLineBlock, AFullBlockHasNoRoomAndKeepsWhatItHolds)
{
    TSharedLineBlock block(10);
    const QStringList lines = Fill(block, {u"abcd", u"efgh"}); // 5 + 5 units
    EXPECT_EQ(block.Room(0), nullptr);
    TSharedLineBlock roomy(10);
    Fill(roomy, {u"abcd"});
    EXPECT_NE(roomy.Room(4), nullptr);
    EXPECT_EQ(roomy.Room(5), nullptr);
    EXPECT_EQ(lines, QStringList({u"abcd"_qs, u"efgh"_qs}));
}

// A block of several large pages, made present a part at a time as lines
// reach each part: lines written across its parts, up to its very end,
// read back as written.
TEST(SharedLineBlock, ABlockOfManyPagesHoldsLinesUpToItsEnd)
{
    constexpr qsizetype capacity = 3 * 1024 * 1024; // 6 MiB of code units
    TSharedLineBlock block(capacity);
    QStringList lines;
    qsizetype used = 0;
    for (int i = 0; used + 80 <= capacity; ++i) {
        const QString text = QString::number(i).repeated(1 + i % 13).left(79);
        char16_t *room = block.Room(text.size());
        ASSERT_NE(room, nullptr) << "line " << i;
        std::memcpy(room, text.utf16(), size_t(text.size()) * sizeof(char16_t));
        lines.append(block.Line(room, text.size()));
        used += text.size() + 1;
    }
    const qsizetype last = capacity - used - 1; // the room left, to the last unit
    char16_t *room = block.Room(last);
    ASSERT_NE(room, nullptr);
    std::fill_n(room, last, u'z');
    lines.append(block.Line(room, last));
    EXPECT_EQ(block.Room(0), nullptr);
    for (int i = 0; i + 1 < lines.size(); ++i)
        ASSERT_EQ(lines[i], QString::number(i).repeated(1 + i % 13).left(79)) << "line " << i;
    EXPECT_EQ(lines.last(), QString(last, u'z'));
}
