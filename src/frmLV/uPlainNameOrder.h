#pragma once
// The natural order of names (digit runs by value, case ignored) without a
// collation key per name, for the names that need none: printable ASCII in a
// locale whose collation leaves ASCII to the common rules (English). Such a
// name gets a short key of byte ranks, taken from the collator itself once,
// that compares byte for byte exactly as the collator's own key would. Any
// other name, or any other collator, goes through the collator.
#include <QByteArray>
#include <QCollator>
#include <QStringView>

#include <optional>

class TPlainNameOrder
{
public:
    // The order for names collated like collator, or none when its rules are
    // not the ones the ranks were taken from.
    static const TPlainNameOrder *For(const QCollator &collator);
    // Starts making the order on a worker, once, when collator takes it: the
    // first sort then finds it made (or waits for it) instead of making it.
    static void MakeAhead(const QCollator &collator);
    // The rank key of a plain name; none when the name is not plain.
    std::optional<QByteArray> Key(QStringView name) const;
    // Appends the rank key of a plain name to keys; false (and keys as they
    // were) when the name is not plain.
    bool AppendKey(QStringView name, QByteArray &keys) const;

private:
    TPlainNameOrder();
    static const TPlainNameOrder &Shared();
    bool FUsable = false;
    char FRank[128] = {}; // 0: not a plain character
    char FDigitRank = 0;  // a run of digits, compared by its value
};
