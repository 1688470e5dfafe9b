#include "Utils/uZMMask.h"

namespace {

QChar Fold(QChar c)
{
    return c.toCaseFolded();
}

QString FoldText(const QString &text)
{
    return text.toCaseFolded();
}

} // namespace

TZMMask::TZMMask(const QString &maskList, TBlanks blanks)
    : FText(maskList)
{
    const QStringList masks = maskList.split(QLatin1Char(';'));
    for (const QString &raw : masks) {
        const QString mask = blanks == bkTrim ? raw.trimmed() : raw;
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
    if (mask == QLatin1String("*.*")) {
        pattern.MatchesAll = true;
        return true;
    }
    for (qsizetype i = 0; i < mask.size(); ++i) {
        const QChar c = mask.at(i);
        TToken token;
        if (c == QLatin1Char('*')) {
            // Runs of stars are one star.
            if (!pattern.Tokens.isEmpty() && pattern.Tokens.last().Kind == TToken::tkAnyRun)
                continue;
            token.Kind = TToken::tkAnyRun;
        } else if (c == QLatin1Char('?')) {
            token.Kind = TToken::tkAnyOne;
        } else if (c == QLatin1Char('[')) {
            token.Kind = TToken::tkSet;
            qsizetype j = i + 1;
            if (j < mask.size() && (mask.at(j) == QLatin1Char('!') || mask.at(j) == QLatin1Char('^'))) {
                token.Negated = true;
                ++j;
            }
            // A "]" right after the opening bracket is a member of the set.
            const qsizetype firstMember = j;
            bool closed = false;
            for (; j < mask.size(); ++j) {
                const QChar s = mask.at(j);
                if (s == QLatin1Char(']') && j > firstMember) {
                    closed = true;
                    break;
                }
                if (j + 2 < mask.size() && mask.at(j + 1) == QLatin1Char('-') && mask.at(j + 2) != QLatin1Char(']')) {
                    QChar low = s, high = mask.at(j + 2);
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
            i = j;
        } else {
            token.Char = Fold(c);
        }
        pattern.Tokens.append(token);
    }
    return true;
}

bool TZMMask::SetMatches(const TToken &token, QChar c)
{
    const QChar variants[3] = {c, c.toLower(), c.toUpper()};
    bool inSet = false;
    for (const auto &range : token.Ranges) {
        for (QChar v : variants) {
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
bool TZMMask::MatchPattern(const TPattern &pattern, const QString &foldedName, const QString &name)
{
    if (pattern.MatchesAll)
        return true;
    const auto &tokens = pattern.Tokens;
    const qsizetype tokenCount = tokens.size();
    const qsizetype length = foldedName.size();
    qsizetype t = 0, n = 0;
    qsizetype starToken = -1, starName = 0;
    while (n < length) {
        if (t < tokenCount) {
            const TToken &token = tokens.at(t);
            if (token.Kind == TToken::tkAnyRun) {
                starToken = t++;
                starName = n;
                continue;
            }
            bool ok = false;
            switch (token.Kind) {
            case TToken::tkAnyOne: ok = true; break;
            case TToken::tkChar: ok = token.Char == foldedName.at(n); break;
            case TToken::tkSet: ok = SetMatches(token, name.at(n)); break;
            case TToken::tkAnyRun: break;
            }
            if (ok) {
                ++t;
                ++n;
                continue;
            }
        }
        if (starToken < 0)
            return false;
        t = starToken + 1;
        n = ++starName;
    }
    while (t < tokenCount && tokens.at(t).Kind == TToken::tkAnyRun)
        ++t;
    return t == tokenCount;
}

bool TZMMask::Matches(const QString &name) const
{
    if (FPatterns.isEmpty())
        return false;
    // Folding keeps the length for the characters of file names; when it
    // does not (a few ligatures), compare the name as it is.
    QString folded = FoldText(name);
    if (folded.size() != name.size())
        folded = name;
    for (const TPattern &pattern : FPatterns) {
        if (MatchPattern(pattern, folded, name))
            return true;
    }
    return false;
}

bool TZMMask::IsValidMask(const QString &maskList)
{
    return TZMMask(maskList).IsValid();
}

bool TZMMask::MatchesMask(const QString &name, const QString &maskList)
{
    return TZMMask(maskList).Matches(name);
}
