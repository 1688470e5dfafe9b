#include "frmLV/uPlainNameOrder.h"

#include <QVarLengthArray>

#include <algorithm>
#include <array>

namespace {

// A run of digits longer than this is cut in parts by the collator.
constexpr qsizetype LongestPlainNumber = 200;

bool IsPlainDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

QLocale PlainOrderLocale() { return QLocale(QLocale::English, QLocale::UnitedStates); }

} // namespace

TPlainNameOrder::TPlainNameOrder()
{
    QCollator collator(PlainOrderLocale());
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // The printable characters in the collator's order; equal ones share a rank.
    std::array<char16_t, 95> chars{};
    for (size_t i = 0; i < chars.size(); ++i)
        chars[i] = char16_t(0x20 + i);
    const auto text = [](char16_t c) { return QString(QChar(c)); };
    for (char16_t c : chars)
        if (collator.compare(text(c), QString()) == 0)
            return; // an ignorable character: ranks cannot stand for the key
    std::stable_sort(chars.begin(), chars.end(),
                     [&](char16_t a, char16_t b) { return collator.compare(text(a), text(b)) < 0; });
    int rank = 1;
    for (size_t i = 0; i < chars.size(); ++i) {
        if (i > 0 && collator.compare(text(chars[i - 1]), text(chars[i])) != 0)
            ++rank;
        FRank[chars[i]] = char(rank);
    }
    // Digits form one group between the other characters: a run of them is
    // one item there, ordered by its value.
    for (char16_t c : chars)
        if (!IsPlainDigit(c) && FRank[c] >= FRank[u'0'] && FRank[c] <= FRank[u'9'])
            return;
    FDigitRank = FRank[u'0'];
    FUsable = rank < 127;
}

const TPlainNameOrder *TPlainNameOrder::For(const QCollator &collator)
{
    if (collator.locale().language() != QLocale::English || !collator.numericMode()
        || collator.caseSensitivity() != Qt::CaseInsensitive || collator.ignorePunctuation())
        return nullptr;
    static const TPlainNameOrder order;
    return order.FUsable ? &order : nullptr;
}

std::optional<QByteArray> TPlainNameOrder::Key(QStringView name) const
{
    QByteArray key;
    if (!AppendKey(name, key))
        return std::nullopt;
    return key;
}

bool TPlainNameOrder::AppendKey(QStringView name, QByteArray &keys) const
{
    QVarLengthArray<char, 256> key; // appended in one step
    for (qsizetype i = 0; i < name.size();) {
        const char16_t c = name[i].unicode();
        if (c >= 128 || FRank[c] == 0)
            return false;
        if (!IsPlainDigit(c)) {
            key.append(FRank[c]);
            ++i;
            continue;
        }
        // Leading zeros do not count: "007" and "7" are equal, as for the collator.
        qsizetype end = i;
        while (end < name.size() && IsPlainDigit(name[end].unicode()))
            ++end;
        if (end - i > LongestPlainNumber)
            return false;
        qsizetype first = i;
        while (first < end - 1 && name[first] == u'0')
            ++first;
        // The length goes first: a longer number is a larger one.
        key.append(FDigitRank);
        key.append(char(end - first));
        for (qsizetype d = first; d < end; ++d)
            key.append(char(name[d].unicode()));
        i = end;
    }
    keys.append(key.constData(), key.size());
    return true;
}
