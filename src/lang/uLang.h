#pragma once
// The language table: every user-visible text is looked up here by key.
// The built-in English texts come from the resource files src/lang/builtin/*.lng
// (one file per area, "key=text" lines); a language file loaded later
// overrides them key by key.
//
// A language file ("*.lng" in the Lang/ folder) uses the same "key=text" lines
// and names its language in a [Language] section:
//   [Language]
//   ID=1036            ; the language identifier the settings store
//   Name=Français
//   [Texts]
//   ZMTitle=...
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

// One registered language file.
struct TZMLanguageFile
{
    QString FileName;
    int LangID = 0;
    QString Name;
};

// The built-in texts are English.
constexpr int ZMBuiltinLangID = 1033;

class TZMLanguageTable : public QObject
{
    Q_OBJECT
public:
    static TZMLanguageTable &Instance();

    // Text of a key in the current language; the built-in English text when the
    // language has none; the key itself when no table knows it.
    QString Text(const QString &key) const;
    bool HasKey(const QString &key) const;

    // Parses "key=text" lines: "\n", "\r", "\t" and "\\" are escapes, lines
    // starting with ";" or "#" are ignored; keys of the [Language] section
    // are not texts and are left out.
    static QHash<QString, QString> ParseLngText(const QString &text);
    // Reads the [Language] header of a file; false when the file cannot be
    // read or names no language identifier.
    static bool ReadLanguageHeader(const QString &fileName, TZMLanguageFile &info);

    // Replaces the overriding texts and emits TextsChanged(), then LanguageChanged().
    void SetLanguageTexts(const QHash<QString, QString> &texts);
    void ResetToBuiltin();

    // Registers every "*.lng" of the folder (not recursive) that names its
    // language; returns how many were registered. Earlier registrations stay.
    int RegisterLanguageFiles(const QString &folder);
    QList<TZMLanguageFile> LanguageFiles() const { return FFiles; }
    // Makes the language's file the current texts. A language without a
    // registered file (and 0) leaves the built-in texts in force; the answer
    // is then false and CurrentLanguageID() is 0.
    bool SelectLanguage(int langID);
    int CurrentLanguageID() const { return FCurrentID; }
    // Loads one file as the current texts; false when it cannot be read.
    bool LoadLanguageFile(const QString &fileName);

signals:
    // For the words kept apart from the table (size units, operation names):
    // told before any window re-labels itself, so a window's new texts are
    // made of new words whenever it connected.
    void TextsChanged();
    void LanguageChanged();

private:
    TZMLanguageTable();
    QHash<QString, QString> FBuiltin;
    QHash<QString, QString> FCurrent;
    QList<TZMLanguageFile> FFiles;
    int FCurrentID = 0;
};

// Shorthand used everywhere: the localised text of a key.
QString ZMText(const char *key);
QString ZMText(const QString &key);
// A counted noun: the key's text for any count but one, the key with "One"
// appended for exactly one ("%1 items" / "%1 item"), the count in "%1".
QString ZMCountText(const char *key, qint64 count);
// The key's text with a name in its place holder, written "%s" or "%1" as the
// translation chose; one pass, so a "%1" or "%s" inside the name stays.
QString ZMTextWithName(const char *key, const QString &name);

// The locale's long time format (seconds included) without its time-zone name.
QString ZMLongTimeFormat();

// Language identifier of an installer language name ("French" -> 1036); 0 for
// an unknown or empty name. Names compare case-sensitively.
int InstallerLanguageNameToID(const QString &name);

// The start-up choice of language: reads [General] "LanguageName" of the
// installer's file (when it exists) and deletes that file, registers the
// language files of langFolder, then selects the installer's language, else
// configuredLangID, else English. Returns the identifier in force (0 = built-in).
int SelectStartupLanguage(const QString &installerIniPath, const QString &langFolder, int configuredLangID);
