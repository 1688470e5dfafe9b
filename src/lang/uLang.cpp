/*
 * Turns "key=text" files into lookup tables and answers a text request from the loaded language
 * first and the built-in texts second. One line walker, ForEachLngEntry, serves the texts, the
 * language headers and the installer's file, each caller keeping the sections it wants. The table
 * is a single object made at first use. Files have to be registered before SelectLanguage can find
 * them, and a change of texts goes through SetLanguageTexts, which stores them and then signals.
 */
#include "lang/uLang.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>

#include <functional>

// The files of src/lang/builtin, merged when the program is built.
extern const char ZMBuiltinLanguageTexts[];

namespace {

// An empty file and one that cannot be opened both give an empty text; ok tells them apart.
QString ReadUtf8File(const QString &fileName, bool &ok)
{
    QFile file(fileName);
    ok = file.open(QIODevice::ReadOnly);
    return ok ? QString::fromUtf8(file.readAll()) : QString();
}

// Reads left to right and consumes the backslash with its follower, so a doubled backslash before
// "n" gives one backslash and an "n", not a line break. An unknown escape keeps its character and
// loses the backslash; a lone backslash at the end stays.
QString Unescape(QStringView raw)
{
    if (!raw.contains(u'\\'))
        return raw.toString();
    QString value;
    value.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw[i];
        if (c == u'\\' && i + 1 < raw.size()) {
            const QChar n = raw[++i];
            value += n == u'n' ? QChar(u'\n') : n == u'r' ? QChar(u'\r') : n == u't' ? QChar(u'\t') : n;
        } else {
            value += c;
        }
    }
    return value;
}

// Walks the "key=text" lines of a language text, telling each its section.
void ForEachLngEntry(const QString &text,
                     const std::function<void(const QString &section, const QString &key, const QString &value)> &onEntry)
{
    // Stays empty until the first bracket line, so entries ahead of any section still reach the
    // callback.
    QString section;
    for (QStringView line : QStringView(text).split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        const QStringView trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(u';') || trimmed.startsWith(u'#'))
            continue;
        if (trimmed.startsWith(u'[')) {
            // "[Texts]" and an unclosed "[Texts" both give "Texts".
            section = trimmed.mid(1).chopped(trimmed.endsWith(u']') ? 1 : 0).trimmed().toString();
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        if (eq <= 0)
            continue;
        // The key is trimmed but the text is not: blanks after "=" or at the line's end belong to
        // the text. Callers that want a bare value trim it themselves.
        onEntry(section, line.left(eq).trimmed().toString(), Unescape(line.mid(eq + 1)));
    }
}

bool IsHeaderSection(const QString &section) { return section.compare(u"Language", Qt::CaseInsensitive) == 0; }

} // namespace

TZMLanguageTable &TZMLanguageTable::Instance()
{
    static TZMLanguageTable table;
    return table;
}

TZMLanguageTable::TZMLanguageTable()
{
    FBuiltin = ParseLngText(QString::fromUtf8(ZMBuiltinLanguageTexts));
}

// When a key appears twice, the later line wins.
QHash<QString, QString> TZMLanguageTable::ParseLngText(const QString &text)
{
    QHash<QString, QString> result;
    ForEachLngEntry(text, [&](const QString &section, const QString &key, const QString &value) {
        if (!IsHeaderSection(section))
            result.insert(key, value);
    });
    return result;
}

bool TZMLanguageTable::ReadLanguageHeader(const QString &fileName, TZMLanguageFile &info)
{
    bool ok = false;
    const QString text = ReadUtf8File(fileName, ok);
    if (!ok)
        return false;
    // Clears what an earlier file left in info. A file that cannot be opened returns before this
    // and leaves info as it was.
    info = TZMLanguageFile{fileName, 0, QString()};
    ForEachLngEntry(text, [&](const QString &section, const QString &key, const QString &value) {
        if (!IsHeaderSection(section))
            return;
        if (key.compare(u"ID", Qt::CaseInsensitive) == 0)
            info.LangID = value.trimmed().toInt();
        else if (key.compare(u"Name", Qt::CaseInsensitive) == 0)
            info.Name = value.trimmed();
    });
    return info.LangID > 0;
}

QString TZMLanguageTable::Text(const QString &key) const
{
    // Tests for presence, not content: an empty text in the language file still hides the built-in
    // one.
    if (auto it = FCurrent.constFind(key); it != FCurrent.constEnd())
        return it.value();
    return FBuiltin.value(key, key);
}

bool TZMLanguageTable::HasKey(const QString &key) const
{
    return FCurrent.contains(key) || FBuiltin.contains(key);
}

void TZMLanguageTable::SetLanguageTexts(const QHash<QString, QString> &texts)
{
    // Stored before the signals, so a slot calling Text() gets the new words.
    FCurrent = texts;
    emit TextsChanged();
    emit LanguageChanged();
}

void TZMLanguageTable::ResetToBuiltin()
{
    // Set first, because SetLanguageTexts signals and a slot may ask for the current identifier.
    FCurrentID = 0;
    SetLanguageTexts({});
}

int TZMLanguageTable::RegisterLanguageFiles(const QString &folder)
{
    const QDir dir(folder);
    int count = 0;
    // Sorted by name, which settles the order in which SelectLanguage tries files sharing an
    // identifier.
    for (const QString &name : dir.entryList({QStringLiteral("*.lng")}, QDir::Files | QDir::Readable, QDir::Name)) {
        TZMLanguageFile info;
        if (!ReadLanguageHeader(dir.filePath(name), info))
            continue;
        // Registering the same folder again replaces a file's record instead of doubling it; the
        // file still counts in the result.
        FFiles.erase(std::remove_if(FFiles.begin(), FFiles.end(),
                                    [&](const TZMLanguageFile &f) { return f.FileName == info.FileName; }),
                     FFiles.end());
        FFiles.append(info);
        ++count;
    }
    return count;
}

bool TZMLanguageTable::SelectLanguage(int langID)
{
    for (const TZMLanguageFile &file : std::as_const(FFiles)) {
        // A registered file that can no longer be read is passed over, and the next one with the
        // same identifier is tried.
        if (file.LangID == langID && LoadLanguageFile(file.FileName))
            return true;
    }
    ResetToBuiltin();
    return false;
}

bool TZMLanguageTable::LoadLanguageFile(const QString &fileName)
{
    TZMLanguageFile info;
    bool ok = false;
    const QString text = ReadUtf8File(fileName, ok);
    if (!ok)
        return false;
    // A file without a valid header still loads, under identifier 0. The identifier is set ahead
    // of the signals; a failed read above changes nothing.
    FCurrentID = ReadLanguageHeader(fileName, info) ? info.LangID : 0;
    SetLanguageTexts(ParseLngText(text));
    return true;
}

QString ZMText(const char *key) { return TZMLanguageTable::Instance().Text(QString::fromLatin1(key)); }
QString ZMText(const QString &key) { return TZMLanguageTable::Instance().Text(key); }

QString ZMCountText(const char *key, qint64 count)
{
    const QString name = QString::fromLatin1(key);
    return ZMText(count == 1 ? name + QStringLiteral("One") : name).arg(count);
}

QString ZMTextWithName(const char *key, const QString &name)
{
    const QString text = ZMText(key);
    // Both place holders are two characters long, hence the at + 2. "Delete %s?" with the name
    // "a%1" is cut at 7 and gives "Delete a%1?".
    const qsizetype at = text.indexOf(QLatin1String("%s")) >= 0 ? text.indexOf(QLatin1String("%s"))
                                                                 : text.indexOf(QLatin1String("%1"));
    return at < 0 ? text : text.left(at) + name + text.mid(at + 2);
}

int InstallerLanguageNameToID(const QString &name)
{
    static const QHash<QString, int> ids = {
        {QStringLiteral("Arabic"), 1025},  {QStringLiteral("ChineseSimplified"), 2052},
        {QStringLiteral("Czech"), 1029},   {QStringLiteral("Danish"), 1030},
        {QStringLiteral("Dutch"), 1043},   {QStringLiteral("English"), 1033},
        {QStringLiteral("French"), 1036},  {QStringLiteral("German"), 1031},
        {QStringLiteral("Hungarian"), 1038}, {QStringLiteral("Italian"), 1040},
        {QStringLiteral("Japanese"), 1041}, {QStringLiteral("Polish"), 1045},
        {QStringLiteral("Russian"), 1049}, {QStringLiteral("Slovak"), 1051},
        {QStringLiteral("Spanish"), 1034}, {QStringLiteral("Slovenian"), 1060},
        {QStringLiteral("Swedish"), 1053},
    };
    return ids.value(name, 0);
}

int SelectStartupLanguage(const QString &installerIniPath, const QString &langFolder, int configuredLangID)
{
    int installerID = 0;
    if (QFile::exists(installerIniPath)) {
        bool ok = false;
        const QString text = ReadUtf8File(installerIniPath, ok);
        ForEachLngEntry(text, [&](const QString &section, const QString &key, const QString &value) {
            if (section.compare(u"General", Qt::CaseInsensitive) == 0 && key.compare(u"LanguageName", Qt::CaseInsensitive) == 0)
                installerID = InstallerLanguageNameToID(value.trimmed());
        });
        // Removed even when it named no known language, so the installer's choice is considered at
        // one start only.
        QFile::remove(installerIniPath);
    }
    auto &table = TZMLanguageTable::Instance();
    table.RegisterLanguageFiles(langFolder);
    // configuredLangID counts only when the installer named no known language. A failed selection
    // has already put the built-in texts back, so if no English file is registered either, the
    // identifier returned is 0.
    if (!table.SelectLanguage(installerID != 0 ? installerID : configuredLangID))
        table.SelectLanguage(ZMBuiltinLangID);
    return table.CurrentLanguageID();
}

QString ZMLongTimeFormat()
{
    QString format = QLocale().timeFormat(QLocale::LongFormat);
    // Takes the blanks in front along with the zone letters: "HH:mm:ss t" becomes "HH:mm:ss".
    format.remove(QRegularExpression(QStringLiteral("\\s*\\bt+\\b")));
    return format.trimmed();
}
