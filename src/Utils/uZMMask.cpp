/*
 * Compiles a ";"-separated mask list into token patterns once, in the constructor, and then tests
 * names against them as often as needed. A name is presented either as code points with a folded
 * copy or, when its bytes are all ASCII, as a plain view, and one matching template reads both
 * forms. Literals are folded while compiling and compared with folded characters, whereas sets
 * keep their bounds as typed and are tested with the raw character. A name matches as soon as one
 * pattern takes the whole of it. A malformed mask adds no pattern and clears the validity flag.
 */
#include "Utils/uZMMask.h"

#include "platform/uPathBytes.h"

namespace {

// Masks match by character, not by UTF-16 unit: a character outside the basic
// plane is one character. A lone surrogate (an undecodable byte of a file
// name) stays one character of its own.
QList<char32_t> CodePoints(const QString &text)
{
    QList<char32_t> out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text.at(i).unicode();
        // A pair such as D83D DE00 becomes one entry, so a single "?" takes it; the length test
        // keeps a high surrogate at the very end from reading past the text.
        if (QChar::isHighSurrogate(u) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out.append(QChar::surrogateToUcs4(u, text.at(i + 1).unicode()));
            ++i;
        } else {
            out.append(u);
        }
    }
    return out;
}

char32_t Fold(char32_t c) { return QChar::toCaseFolded(c); }

// A name as characters, with their folded forms.
struct TCharName
{
    // Chars must stay declared before FoldedChars, which is initialised as a copy of it. Folding
    // is one to one, so one index serves both lists.
    QList<char32_t> Chars, FoldedChars;
    explicit TCharName(const QString &text) : Chars(CodePoints(text)), FoldedChars(Chars)
    {
        for (char32_t &c : FoldedChars)
            c = Fold(c);
    }
    qsizetype size() const { return Chars.size(); }
    char32_t Folded(qsizetype i) const { return FoldedChars.at(i); }
    char32_t Raw(qsizetype i) const { return Chars.at(i); }
};

// A name all in ASCII, where folding is lowering.
struct TAsciiName
{
    // A view, not a copy: the caller's bytes must outlive this object.
    QByteArrayView Bytes;
    qsizetype size() const { return Bytes.size(); }
    char32_t Folded(qsizetype i) const
    {
        const char c = Bytes[i];
        return char32_t(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
    }
    // Right for ASCII only: where char is signed, a byte from 0x80 up would widen to a huge value.
    char32_t Raw(qsizetype i) const { return char32_t(Bytes[i]); }
};

bool IsAscii(QByteArrayView bytes)
{
    for (const char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

} // namespace

TZMMask::TZMMask(const QString &maskList, TBlanks blanks)
    : FText(maskList)
{
    const QStringList masks = maskList.split(QLatin1Char(';'));
    for (const QString &raw : masks) {
        const QString mask = blanks == bkTrim ? raw.trimmed() : raw;
        // Empty pieces, as in "*.c;;*.h" or after a final ";", are skipped without making the list
        // invalid. With bkKeep a piece made of blanks is not empty and is compiled.
        if (mask.isEmpty())
            continue;
        TPattern pattern;
        if (Compile(mask, pattern))
            FPatterns.append(pattern);
        else
            FValid = false;
    }
}

bool TZMMask::Compile(const QString &mask, TPattern &pattern)
{
    // As tokens this mask would demand a dot in the name, so it is taken out before parsing. The
    // whole mask must be equal to it: "*.*.txt" is compiled like the others.
    if (mask == QLatin1String("*.*")) {
        pattern.MatchesAll = true;
        return true;
    }
    const QList<char32_t> chars = CodePoints(mask);
    for (qsizetype i = 0; i < chars.size(); ++i) {
        const char32_t c = chars.at(i);
        TToken token;
        if (c == U'*') {
            // Runs of stars are one star.
            if (!pattern.Tokens.isEmpty() && pattern.Tokens.last().Kind == TToken::tkAnyRun)
                continue;
            token.Kind = TToken::tkAnyRun;
        } else if (c == U'?') {
            token.Kind = TToken::tkAnyOne;
        } else if (c == U'[') {
            token.Kind = TToken::tkSet;
            qsizetype j = i + 1;
            if (j < chars.size() && (chars.at(j) == U'!' || chars.at(j) == U'^')) {
                token.Negated = true;
                ++j;
            }
            // A "]" right after the opening bracket is a member of the set.
            const qsizetype firstMember = j;
            bool closed = false;
            for (; j < chars.size(); ++j) {
                const char32_t s = chars.at(j);
                // "[]a]" is therefore the set of "]" and "a", and "[]" never closes, because its
                // bracket counts as a member.
                if (s == U']' && j > firstMember) {
                    closed = true;
                    break;
                }
                // For "[a-z]" the step of 2 plus the loop's own lands on the "]". In "[a-]" the
                // hyphen has no upper bound after it, so "a" and "-" become two single members.
                if (j + 2 < chars.size() && chars.at(j + 1) == U'-' && chars.at(j + 2) != U']') {
                    char32_t low = s, high = chars.at(j + 2);
                    if (high < low)
                        std::swap(low, high);
                    token.Ranges.append({low, high});
                    j += 2;
                } else {
                    token.Ranges.append({s, s});
                }
            }
            if (!closed || token.Ranges.isEmpty())
                return false;
            // Now on the closing bracket; the loop's increment steps past it.
            i = j;
        } else {
            token.Char = Fold(c);
        }
        pattern.Tokens.append(token);
    }
    return true;
}

bool TZMMask::SetMatches(const TToken &token, char32_t c)
{
    // The bounds are not folded, so the character is tried in both cases instead: "B" is outside
    // "[a-c]", but its lower form "b" is inside. Negation comes after all the variants, which
    // makes "[!a-c]" reject "B" too.
    const char32_t variants[3] = {c, QChar::toLower(c), QChar::toUpper(c)};
    bool inSet = false;
    for (const auto &range : token.Ranges) {
        for (char32_t v : variants) {
            if (range.first <= v && v <= range.second) {
                inSet = true;
                break;
            }
        }
        if (inSet)
            break;
    }
    return inSet != token.Negated;
}

// Greedy matching with one back-tracking point (the last star): linear in
// practice, at worst the product of the two lengths.
template <class Name>
bool TZMMask::MatchPattern(const TPattern &pattern, const Name &name)
{
    if (pattern.MatchesAll)
        return true;
    const auto &tokens = pattern.Tokens;
    const qsizetype tokenCount = tokens.size();
    const qsizetype length = name.size();
    qsizetype t = 0, n = 0;
    // starToken is the last star passed, -1 while there is none; starName is where the text after
    // that star is currently assumed to begin.
    qsizetype starToken = -1, starName = 0;
    while (n < length) {
        if (t < tokenCount) {
            const TToken &token = tokens.at(t);
            // A star takes nothing at first and is given more only when what follows it fails.
            if (token.Kind == TToken::tkAnyRun) {
                starToken = t++;
                starName = n;
                continue;
            }
            bool ok = false;
            switch (token.Kind) {
            case TToken::tkAnyOne: ok = true; break;
            case TToken::tkChar: ok = token.Char == name.Folded(n); break;
            case TToken::tkSet: ok = SetMatches(token, name.Raw(n)); break;
            case TToken::tkAnyRun: break;
            }
            if (ok) {
                ++t;
                ++n;
                continue;
            }
        }
        // Reached on a mismatch, or when the tokens ran out before the name. The last star then
        // takes one more character and the tokens after it start again. With "*.txt" and "a.b.txt"
        // the tail is tried from 0, 1 and 2 and fits from 3. Earlier stars need no retry, since
        // the part before the last star already matched as early as it could.
        if (starToken < 0)
            return false;
        t = starToken + 1;
        n = ++starName;
    }
    // The name is used up, and stars can stand for nothing: "abc*" takes "abc". Any other token
    // left over means the name was too short, as "a" is for "a?".
    while (t < tokenCount && tokens.at(t).Kind == TToken::tkAnyRun)
        ++t;
    return t == tokenCount;
}

bool TZMMask::Matches(const QString &name) const
{
    if (FPatterns.isEmpty())
        return false;
    // Decoded and folded once, then shared by all patterns.
    const TCharName chars(name);
    for (const TPattern &pattern : FPatterns) {
        if (MatchPattern(pattern, chars))
            return true;
    }
    return false;
}

bool TZMMask::MatchesBytes(QByteArrayView name) const
{
    if (FPatterns.isEmpty())
        return false;
    // "*" takes every name as it is: nothing of the name need be read.
    for (const TPattern &pattern : FPatterns)
        if (pattern.MatchesAll)
            return true;
    // Beyond ASCII one character spans several bytes, which would break "?", sets and folding, so
    // the name goes through the string matcher.
    if (!IsAscii(name))
        return Matches(ZMPathFromBytes(name.toByteArray()));
    const TAsciiName ascii{name};
    for (const TPattern &pattern : FPatterns) {
        if (MatchPattern(pattern, ascii))
            return true;
    }
    return false;
}

bool TZMMask::IsValidMask(const QString &maskList)
{
    // Compiled with blanks trimmed. An empty list counts as valid, although it matches nothing.
    return TZMMask(maskList).IsValid();
}

bool TZMMask::MatchesMask(const QString &name, const QString &maskList)
{
    return TZMMask(maskList).Matches(name);
}
