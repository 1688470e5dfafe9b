#pragma once
// File-name masks as users type them: several masks separated by ";", each
// made of literal characters, "*" (any run), "?" (any one character) and
// bracketed sets ("[abc]", "[a-z]", "[!0-9]" or "[^0-9]"). Letter case is ignored and
// blanks around each mask are dropped; "*.*" matches every name, with or
// without a dot. An empty mask matches nothing.
//
// The same parser serves the checks of typed masks (IsValid) and the
// matching, so a mask accepted by a dialog matches exactly as it reads.
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QVector>

class TZMMask
{
public:
    // Blanks around each mask: dropped (what users type after a ";"), or
    // kept as part of the mask (lists whose format says so).
    enum TBlanks { bkTrim, bkKeep };

    TZMMask() = default;
    explicit TZMMask(const QString &maskList, TBlanks blanks = bkTrim);

    // The mask list this object was compiled from.
    const QString &Text() const { return FText; }
    // False when a mask of the list is malformed (an unclosed or empty set);
    // a malformed mask matches nothing, the others still do.
    bool IsValid() const { return FValid; }
    bool Matches(const QString &name) const;
    // The same for a name as the system's bytes (uPathBytes.h): a name all
    // in ASCII, as most are, is matched as it stands, without a conversion.
    bool MatchesBytes(QByteArrayView name) const;

    static bool IsValidMask(const QString &maskList);
    // One-shot match; compile a TZMMask to test many names.
    static bool MatchesMask(const QString &name, const QString &maskList);

private:
    struct TToken
    {
        enum TKind : unsigned char { tkChar, tkAnyOne, tkAnyRun, tkSet };
        TKind Kind = tkChar;
        bool Negated = false;
        char32_t Char = 0;                        // folded, for tkChar
        QVector<QPair<char32_t, char32_t>> Ranges; // for tkSet, bounds as typed
    };
    struct TPattern
    {
        QVector<TToken> Tokens;
        bool MatchesAll = false;
    };

    static bool Compile(const QString &mask, TPattern &pattern);
    static bool SetMatches(const TToken &token, char32_t c);
    // Name: size(), Folded(i) and Raw(i), the characters of a name.
    template <class Name>
    static bool MatchPattern(const TPattern &pattern, const Name &name);

    QString FText;
    QVector<TPattern> FPatterns;
    bool FValid = true;
};
