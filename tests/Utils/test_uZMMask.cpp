// File-name masks: one parser for checking typed masks and for matching.
#include "Utils/uZMMask.h"

#include <gtest/gtest.h>

namespace {

TEST(ZMMask, MatchesNames)
{
    struct TCase
    {
        const char *Mask;
        const char *Name;
        bool Matches;
    };
    const TCase cases[] = {
        {"*.txt", "notes.txt", true},
        {"*.txt", "NOTES.TXT", true},          // case is ignored
        {"*.txt", "notes.txt.bak", false},
        {"*.*", "Makefile", true},             // every name, dot or not
        {"*", "", true},                       // a star also matches an empty run
        {"a?c", "abc", true},
        {"a?c", "ac", false},
        {"*a*b*c", "xxaxxbxxc", true},
        {"*a*b*c", "xxaxxcxxb", false},
        {"[a-c]*.log", "B1.log", true},        // sets ignore case too
        {"[a-c]*.log", "d1.log", false},
        {"[!0-9]*", "9lives", false},
        {"[^0-9]*", "lives", true},
        {"[]]x", "]x", true},                  // "]" first is a member
        {"*.txt; *.md", "README.md", true},    // blanks around masks are dropped
        {"*.txt;;", "a.png", false},
        {"", "a", false},
        {"Ärger.txt", "ärger.TXT", true},
        // By character, not by UTF-16 unit: these lie outside the basic plane.
        {"?.txt", "\xF0\x9F\x98\x80.txt", true},
        {"??.txt", "\xF0\x9F\x98\x80.txt", false},
        {"a?b", "a\xF0\x90\x8D\x88" "b", true},
        {"[\xF0\x9F\x98\x80-\xF0\x9F\x98\x82].txt", "\xF0\x9F\x98\x81.txt", true},
        {"[\xF0\x9F\x98\x80-\xF0\x9F\x98\x82].txt", "\xF0\x9F\x98\x83.txt", false},
        {"[!\xF0\x9F\x98\x80]x", "\xF0\x9F\x98\x81x", true},
        {"*\xF0\x9F\x98\x80", "ab\xF0\x9F\x98\x80", true},
        {"\xF0\x90\x90\x80*", "\xF0\x90\x90\xA8x", true}, // Deseret capital and small letter
        {"\xE2\x84\xAA*", "kelvin", true},  // the Kelvin sign folds to an ASCII "k"
        {"[\xC3\xA0-\xC3\xBF]x", "Zx", false},
    };
    for (const TCase &c : cases) {
        const QString mask = QString::fromUtf8(c.Mask), name = QString::fromUtf8(c.Name);
        EXPECT_EQ(TZMMask::MatchesMask(name, mask), c.Matches) << c.Mask << " / " << c.Name;
        // Names as the system's bytes match alike, ASCII or not.
        EXPECT_EQ(TZMMask(mask).MatchesBytes(QByteArrayView(c.Name)), c.Matches) << "bytes: " << c.Mask << " / " << c.Name;
    }
}

TEST(ZMMask, AnUndecodableByteOfANameIsOneCharacter)
{
    const QString name = QStringLiteral("caf") + QChar(0xDCE9) + QStringLiteral(".txt");
    EXPECT_TRUE(TZMMask::MatchesMask(name, QStringLiteral("caf?.txt")));
    EXPECT_TRUE(TZMMask::MatchesMask(name, QStringLiteral("CAF*")));
    EXPECT_FALSE(TZMMask::MatchesMask(name, QStringLiteral("caf??.txt")));
    const QByteArray latin1Name("caf\xE9.txt");
    EXPECT_TRUE(TZMMask(QStringLiteral("CAF?.TXT")).MatchesBytes(latin1Name));
    EXPECT_FALSE(TZMMask(QStringLiteral("caf??.txt")).MatchesBytes(latin1Name));
}

TEST(ZMMask, ValidityOfTypedMasks)
{
    for (const char *valid : {"*.*", "a?b", "[abc]*", "[a-z][!0-9]", "x;y;z", ""})
        EXPECT_TRUE(TZMMask::IsValidMask(QString::fromLatin1(valid))) << valid;
    for (const char *invalid : {"[abc", "*.[", "ok;bad[", "[]", "[!]"})
        EXPECT_FALSE(TZMMask::IsValidMask(QString::fromLatin1(invalid))) << invalid;
    // A malformed mask matches nothing; the well-formed ones of the list still do.
    const TZMMask mixed(QStringLiteral("bad[;*.txt"));
    EXPECT_FALSE(mixed.IsValid());
    EXPECT_TRUE(mixed.Matches(QStringLiteral("a.txt")));
    EXPECT_FALSE(mixed.Matches(QStringLiteral("bad[")));
}

} // namespace
