// The README against the program: the key table names each command's real
// keys, and every switch it shows is one the command line takes. A key moved
// in the action table, or a switch renamed, fails here until the README says so.
#include "app/uActionTable.h"
#include "app/uCommandLineSwitches.h"
#include "lang/uLang.h"

#include "zmTestEnv.h"

#include <QImage>
#include <QKeySequence>
#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

#include <set>

namespace {

// The path is joined at compile time from ZM_SOURCE_DIR, which must therefore be a string literal.
// Each call reads the README again from the source tree.
QString ReadmeText() { return QString::fromUtf8(ZMTest::ReadFile(QStringLiteral(ZM_SOURCE_DIR "/README.md"))); }

// The lines of the section under "## title", up to the next heading of that level.
QStringList ReadmeSection(const QString &title)
{
    const QStringList lines = ReadmeText().split(u'\n');
    // The whole line must equal the heading, case included. A title that isn't found gives an
    // empty section, which the tests report through their check for rows.
    const qsizetype start = lines.indexOf(QStringLiteral("## ") + title);
    if (start < 0)
        return {};
    QStringList section;
    // A deeper heading such as "### Notes" stays in the section, since its third character is "#"
    // and not a space.
    for (qsizetype i = start + 1; i < lines.size() && !lines.at(i).startsWith(QLatin1String("## ")); ++i)
        section << lines.at(i);
    return section;
}

// The cells of a table's body rows (the header and its rule left out).
QList<QStringList> TableRows(const QStringList &section)
{
    QList<QStringList> rows;
    bool header = true;
    for (const QString &line : section) {
        if (!line.startsWith(u'|'))
            continue;
        // The first line starting with a pipe is taken as the header, once per call, so a section
        // is expected to hold one table. The rule below it is recognised only when no space
        // follows its first pipe.
        if (std::exchange(header, false) || line.startsWith(QLatin1String("|---")))
            continue;
        QStringList cells = line.split(u'|');
        // "| a | b |" splits into four parts, the first and last empty; mid(1, 2) keeps "a" and
        // "b". A row must end with a pipe, or its last cell would be cut off here.
        cells = cells.mid(1, cells.size() - 2);
        for (QString &cell : cells)
            cell = cell.trimmed();
        rows << cells;
    }
    return rows;
}

QStringList CodeSpans(const QString &text)
{
    QStringList spans;
    // At least one character must stand between the backticks: "`F5` or `F6`" gives F5 and F6.
    static const QRegularExpression span(QStringLiteral("`([^`]+)`"));
    for (const QRegularExpressionMatch &match : span.globalMatch(text))
        spans << match.captured(1);
    return spans;
}

// "Keypad +" is how the README writes the keypad's keys; Qt's portable text says "Num++".
QKeyCombination ReadmeKey(QString text)
{
    text.replace(QLatin1String("Keypad "), QLatin1String("Num+"));
    const QKeySequence sequence = QKeySequence::fromString(text, QKeySequence::PortableText);
    // Text that parses to no key or to several chords, such as "Ctrl+K, Ctrl+C", gives the default
    // combination, whose key is Key_unknown; the key table test rejects that.
    return sequence.count() == 1 ? sequence[0] : QKeyCombination();
}

QString WhereText(const TActionKey &key)
{
    // The context decides first, and the side counts only for TKeyContext::Window. The texts
    // returned must match the table's third column word for word.
    switch (key.Context) {
    case TKeyContext::PaneList:
        return QStringLiteral("a pane's list");
    case TKeyContext::WindowFixed:
        return QStringLiteral("main window, also in text fields");
    case TKeyContext::Window:
        break;
    }
    switch (key.Side) {
    case TActionSide::Left:
        return QStringLiteral("main window, left pane");
    case TActionSide::Right:
        return QStringLiteral("main window, right pane");
    case TActionSide::Focused:
        break;
    }
    return QStringLiteral("main window");
}

// The caption's "&" marks its mnemonic and isn't written in the README: "&Copy" is compared as
// "Copy".
QString CommandText(TActionId id, TActionSide side) { return ZMText(ActionTextKey(id, side)).remove(u'&'); }

// Checks both directions: each row must match a bound key by key, command name and place, and each
// match is recorded in named. The second loop then requires every set key in the action table to
// be there.
TEST(Readme, TheKeyTableNamesEachCommandsOwnKeysAndAllOfThem)
{
    const QList<QStringList> rows = TableRows(ReadmeSection(QStringLiteral("Keys")));
    ASSERT_FALSE(rows.isEmpty()) << "the README has no key table under \"## Keys\"";
    std::set<std::pair<int, int>> named; // (command, index of its key)
    for (const QStringList &row : rows) {
        SCOPED_TRACE(row.join(QLatin1String(" | ")).toStdString());
        // Stops the test before the cells are read by index.
        ASSERT_EQ(row.size(), 3);
        const QStringList key = CodeSpans(row.at(0));
        ASSERT_EQ(key.size(), 1);
        const QKeyCombination combination = ReadmeKey(key.first());
        ASSERT_NE(combination.key(), Qt::Key_unknown) << "not a key";
        bool found = false;
        // The scan goes on after a match, so one row accounts for every binding that shares its
        // key, name and place.
        for (const TActionSpec &spec : ActionSpecs())
            for (int i = 0; i < int(spec.Keys.size()); ++i) {
                const TActionKey &bound = spec.Keys.at(i);
                if (bound.IsSet() && bound.Key == combination && CommandText(spec.Id, bound.Side) == row.at(1)
                    && WhereText(bound) == row.at(2)) {
                    found = true;
                    named.insert({int(spec.Id), i});
                }
            }
        EXPECT_TRUE(found) << "no command of that name has that key there";
    }
    for (const TActionSpec &spec : ActionSpecs())
        for (int i = 0; i < int(spec.Keys.size()); ++i)
            if (spec.Keys.at(i).IsSet())
                EXPECT_TRUE(named.count({int(spec.Id), i}))
                    << spec.Name << "'s key " << QKeySequence(spec.Keys.at(i).Key).toString().toStdString()
                    << " is missing from the README's key table";
}

// Gathers switches from the table's first column and from code spans anywhere in the README, then
// compares them with the command line's own list both ways.
TEST(Readme, EverySwitchItShowsIsTakenAndEveryOneIsShown)
{
    const QString readme = ReadmeText();
    const QList<QStringList> rows = TableRows(ReadmeSection(QStringLiteral("Starting it")));
    ASSERT_FALSE(rows.isEmpty()) << "the README has no switch table under \"## Starting it\"";
    std::set<QString> shown;
    for (const QStringList &row : rows)
        for (const QString &span : CodeSpans(row.first()))
            shown.insert(span.section(u' ', 0, 0));
    // Command lines and switches written in the text.
    for (const QString &span : CodeSpans(readme)) {
        // The trailing space leaves out spans that hold the program's name alone.
        if (span.startsWith(QLatin1String("zelmarosh "))) {
            const QStringList arguments = span.split(u' ', Qt::SkipEmptyParts);
            EXPECT_EQ(UnknownSwitches(arguments), QStringList()) << span.toStdString();
            // Skips the program name, values without a leading dash, and a lone "-".
            for (const QString &argument : arguments.mid(1))
                if (argument.size() > 1 && argument.startsWith(u'-'))
                    shown.insert(argument);
        } else if (span.startsWith(u'-') && !span.contains(u' ')) {
            shown.insert(span);
        }
    }
    ASSERT_FALSE(shown.empty());
    for (const QString &name : shown)
        EXPECT_EQ(UnknownSwitches({QStringLiteral("zelmarosh"), name}), QStringList()) << name.toStdString();

    // Ignores case, so the README may write a switch with other capitals than the table does.
    const auto isShown = [&shown](const char *name) {
        for (const QString &switchName : shown)
            if (switchName.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
                return true;
        return false;
    };
    for (const TCommandLineSwitch &entry : CommandLineSwitches()) {
        EXPECT_TRUE(isShown(entry.Name)) << entry.Name << " is not in the README";
        if (entry.ShortName)
            EXPECT_TRUE(isShown(entry.ShortName)) << entry.ShortName << " is not in the README";
    }
}

// The picture the README shows is the one the AppStream metadata offers.
TEST(Readme, TheScreenshotIsThereAndTheMetadataShowsIt)
{
    EXPECT_TRUE(ReadmeText().contains(QLatin1String("](docs/screenshot.png)")));
    const QImage picture(QStringLiteral(ZM_SOURCE_DIR "/docs/screenshot.png"));
    // A missing file and one that can't be decoded both load as a null image.
    ASSERT_FALSE(picture.isNull());
    EXPECT_GE(picture.width(), 640);
    const QString metadata =
        QString::fromUtf8(ZMTest::ReadFile(QStringLiteral(ZM_SOURCE_DIR "/data/org.zelmarosh.Zelmarosh.metainfo.xml.in")));
    // "[^<]*" accepts any address before the path but can't run past the end of the element.
    static const QRegularExpression image(QStringLiteral("<image>[^<]*docs/screenshot\\.png</image>"));
    EXPECT_TRUE(image.match(metadata).hasMatch()) << metadata.toStdString();
}

} // namespace
