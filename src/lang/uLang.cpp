#include "lang/uLang.h"

#include <QDir>
#include <QFile>

static void InitBuiltinLangResources() { Q_INIT_RESOURCE(zmlang); }

TZMLanguageTable &TZMLanguageTable::Instance()
{
    static TZMLanguageTable table;
    return table;
}

TZMLanguageTable::TZMLanguageTable()
{
    InitBuiltinLangResources();
    const QDir builtinDir(QStringLiteral(":/lang/builtin"));
    for (const QString &name : builtinDir.entryList({QStringLiteral("*.lng")}, QDir::Files, QDir::Name)) {
        QFile file(builtinDir.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            FBuiltin.insert(ParseLngText(QString::fromUtf8(file.readAll())));
    }
}

QHash<QString, QString> TZMLanguageTable::ParseLngText(const QString &text)
{
    QHash<QString, QString> result;
    for (QStringView line : QStringView(text).split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        const QStringView trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(u';') || trimmed.startsWith(u'#') || trimmed.startsWith(u'['))
            continue;
        const qsizetype eq = line.indexOf(u'=');
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed().toString();
        const QStringView raw = line.mid(eq + 1);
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
        result.insert(key, value);
    }
    return result;
}

QString TZMLanguageTable::Text(const QString &key) const
{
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
    FCurrent = texts;
    emit LanguageChanged();
}

void TZMLanguageTable::ResetToBuiltin() { SetLanguageTexts({}); }

QString ZMText(const char *key) { return TZMLanguageTable::Instance().Text(QString::fromLatin1(key)); }
QString ZMText(const QString &key) { return TZMLanguageTable::Instance().Text(key); }
