// Plain names sorted by rank keys must come out exactly as the collator
// orders them: every pair of a table of awkward names, then random ones.
#include "frmLV/uPlainNameOrder.h"
#include "zmFakeModel.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace {

QCollator LogicalCollator()
{
    QCollator collator(QLocale(QLocale::English, QLocale::UnitedStates));
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

int Sign(int v) { return (v > 0) - (v < 0); }

// Both orders of every pair agree with the collator, ties included.
void ExpectSameOrder(const TPlainNameOrder &order, const QCollator &collator, const QStringList &names)
{
    std::vector<QByteArray> keys;
    for (const QString &name : names) {
        const std::optional<QByteArray> key = order.Key(name);
        ASSERT_TRUE(key) << name.toStdString();
        keys.push_back(*key);
    }
    for (qsizetype i = 0; i < names.size(); ++i)
        for (qsizetype j = 0; j < names.size(); ++j)
            ASSERT_EQ(Sign(keys[size_t(i)].compare(keys[size_t(j)])), Sign(collator.compare(names[i], names[j])))
                << names[i].toStdString() << " | " << names[j].toStdString();
}

TEST(PlainNameOrder, RankKeysOrderAsTheCollator)
{
    const QCollator collator = LogicalCollator();
    const TPlainNameOrder *order = TPlainNameOrder::For(collator);
    ASSERT_NE(order, nullptr);
    QStringList names{
        "", " ", "a", "A", "ab", "a b", "a-b", "a_b", "a.b", "a,b", "a~b", "a$b", "a+b", "a=b", "a'b", "a\"b",
        "a(b)", "a[b]", "a{b}", "a@b", "a#b", "a%b", "a&b", "a*b", "a/b", "a\\b", "a^b", "a`b", "a|b", "a<b",
        "a>b", "a!b", "a?b", "a;b", "a:b", "file", "File", "FILE", "file1", "file2", "file10", "file010",
        "file0", "file00", "file01", "file1.txt", "file1-txt", "file1a", "file1 a", "file9z", "file10a",
        "f1.txt", "F1.TXT", "f12.txt", "f2.txt", "x9", "x10", "x09y", "x9y", "1", "01", "10", "9", "0",
        "123456789012345678901234567890", "123456789012345678901234567891", "z", "Z", "zz", ".hidden",
        "_under", "-dash", "~tilde", "Zeta", "beta", "alpha.png", "file10.txt", "file2.txt", "a1b2c3",
        "a1b10c3", "a01b2c3", "0a", "a0", "a00"};
    ExpectSameOrder(*order, collator, names);

    // Random names from an alphabet heavy in digits, case and punctuation.
    const QString alphabet = QStringLiteral("aAbBzZ0019 ._-~#()[]+,;'");
    QRandomGenerator random(67);
    QStringList randomNames;
    for (int n = 0; n < 400; ++n) {
        QString name;
        const int length = random.bounded(1, 9);
        for (int k = 0; k < length; ++k)
            name += alphabet[random.bounded(int(alphabet.size()))];
        randomNames << name;
    }
    ExpectSameOrder(*order, collator, randomNames);
}

TEST(PlainNameOrder, OtherNamesAndCollatorsGoThroughTheCollator)
{
    const QCollator collator = LogicalCollator();
    const TPlainNameOrder *order = TPlainNameOrder::For(collator);
    ASSERT_NE(order, nullptr);
    // Beyond printable ASCII, control characters (ignored by the collator)
    // and numbers long enough to be cut in parts: no rank key.
    for (const QString &name : {QStringLiteral("caf\u00e9"), QStringLiteral("a\tb"), QStringLiteral("\u0661"),
                                QStringLiteral("a\u0301"), QString(QChar(0x7f)), QString(300, u'7')}) {
        EXPECT_FALSE(order->Key(name)) << name.toStdString();
        // Appended after other keys, such a name leaves them as they were.
        QByteArray keys = *order->Key(QStringLiteral("x9"));
        const QByteArray before = keys;
        EXPECT_FALSE(order->AppendKey(name, keys)) << name.toStdString();
        EXPECT_EQ(keys, before) << name.toStdString();
    }

    QCollator caseSensitive = collator;
    caseSensitive.setCaseSensitivity(Qt::CaseSensitive);
    QCollator plainDigits = collator;
    plainDigits.setNumericMode(false);
    QCollator danish(QLocale(QLocale::Danish, QLocale::Denmark)); // "aa" sorts after "z" there
    danish.setNumericMode(true);
    danish.setCaseSensitivity(Qt::CaseInsensitive);
    for (const QCollator *other : {&caseSensitive, &plainDigits, &danish})
        EXPECT_EQ(TPlainNameOrder::For(*other), nullptr);
}

} // namespace

namespace {

// A list mixing plain names with others (accents, a tab, a long number) sorts
// as the model's collator orders the names, ties in list order.
TEST(PlainNameOrder, MixedListSortsAsTheCollator)
{
    using namespace ZMFakeModel;
    TFakePane pane;
    QStringList names;
    for (int i = 0; i < 60; ++i)
        names << QStringLiteral("f%1.txt").arg((i * 37) % 60) << QStringLiteral("F%1.TXT").arg(i % 7)
              << QStringLiteral("caf\u00e9%1").arg(i % 5) << QStringLiteral("cafe%1").arg(i % 6);
    names << QStringLiteral("a\tb") << QStringLiteral("ab") << QString(300, u'7') << QString(299, u'7')
          << QStringLiteral("x007") << QStringLiteral("x7") << QStringLiteral("\u00c9t\u00e9") << QStringLiteral("Ete");
    for (const QString &name : std::as_const(names))
        Add(pane.Model, name, File);
    pane.Sync();
    pane.Model.SortItems();
    QStringList expected = names;
    std::stable_sort(expected.begin(), expected.end(), [&](const QString &a, const QString &b) {
        return pane.Model.CompareSortTexts(a, b) < 0;
    });
    EXPECT_EQ(ZMFakeModel::Names(pane.Model), expected); // named in full: a batch of the tests-only build may hold another Names
}

} // namespace
