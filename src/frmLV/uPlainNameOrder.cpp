#include "frmLV/uPlainNameOrder.h"

#include <QThreadPool>

#include <algorithm>
#include <array>
#include <mutex>

namespace {

// A run of digits longer than this is cut in parts by the collator.
constexpr qsizetype LongestPlainNumber = 200;

bool IsPlainDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

QLocale PlainOrderLocale() { return QLocale(QLocale::English, QLocale::UnitedStates); }

// The rules the ranks are taken from.
bool TakesPlainOrder(const QCollator &collator)
{
    return collator.locale().language() == QLocale::English && collator.numericMode()
           && collator.caseSensitivity() == Qt::CaseInsensitive && !collator.ignorePunctuation();
}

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

const TPlainNameOrder &TPlainNameOrder::Shared()
{
    static const TPlainNameOrder order;
    return order;
}

const TPlainNameOrder *TPlainNameOrder::For(const QCollator &collator)
{
    if (!TakesPlainOrder(collator))
        return nullptr;
    const TPlainNameOrder &order = Shared();
    return order.FUsable ? &order : nullptr;
}

void TPlainNameOrder::MakeAhead(const QCollator &collator)
{
    static std::once_flag started;
    if (TakesPlainOrder(collator))
        std::call_once(started, [] { QThreadPool::globalInstance()->start([] { Shared(); }); });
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
    // Written in place: a key takes at most three bytes for each character
    // of the name (a one-digit number), and the keys are cut back to their
    // length when the name turns out not to be plain.
    const qsizetype at = keys.size();
    const qsizetype most = at + 3 * name.size();
    if (most > keys.capacity())
        keys.reserve(std::max(most, 2 * keys.capacity()));
    keys.resize(most);
    char *const start = keys.data() + at;
    char *out = start;
    const char16_t *const chars = reinterpret_cast<const char16_t *>(name.data());
    const qsizetype size = name.size();
    for (qsizetype i = 0; i < size;) {
        const char16_t c = chars[i];
        if (c >= 128 || FRank[c] == 0) {
            keys.resize(at);
            return false;
        }
        if (!IsPlainDigit(c)) {
            *out++ = FRank[c];
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < size && IsPlainDigit(chars[end]))
            ++end;
        if (end - i > LongestPlainNumber) {
            keys.resize(at);
            return false;
        }
        // Leading zeros do not count: "007" and "7" are equal, as for the collator.
        qsizetype first = i;
        while (first < end - 1 && chars[first] == u'0')
            ++first;
        // The length goes first: a longer number is a larger one.
        *out++ = FDigitRank;
        *out++ = char(end - first);
        for (qsizetype d = first; d < end; ++d)
            *out++ = char(chars[d]);
        i = end;
    }
    keys.resize(at + (out - start));
    return true;
}
