#pragma once
// The language table: every user-visible text is looked up here by key.
// The built-in English texts come from the resource files src/lang/builtin/*.lng
// (one file per area, "key=text" lines); a language file loaded later
// overrides them key by key.
#include <QHash>
#include <QObject>
#include <QString>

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
    // starting with ";" or "#" and "[section]" lines are ignored.
    static QHash<QString, QString> ParseLngText(const QString &text);

    // Replaces the overriding texts and emits LanguageChanged().
    void SetLanguageTexts(const QHash<QString, QString> &texts);
    void ResetToBuiltin();

signals:
    void LanguageChanged();

private:
    TZMLanguageTable();
    QHash<QString, QString> FBuiltin;
    QHash<QString, QString> FCurrent;
};

// Shorthand used everywhere: the localised text of a key.
QString ZMText(const char *key);
QString ZMText(const QString &key);
