#pragma once
// The languages of the code view: our own table of names and file masks over
// the lexers QScintilla has. A language QScintilla has no lexer for is still
// listed (so its files open in the code view and it can be chosen), and shows
// plain text.
//
// The style files: "Lexers/<language without '/'>.ini" and the common
// "Lexers/_ZMSciHighlighter.ini", lines of key=value:
//   style.<language>.<n>=fore:#RRGGBB,back:#RRGGBB,bold,italic,underline,font:Name,size:N
//   style.*.<n>=...            the same for every language
//   foldmargincolor=#RRGGBB, foldmarginhighlightcolor=#RRGGBB
// "#" or ";" at the start of a line begins a comment.
#include <QColor>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>

class QObject;
class QsciLexer;
class QsciScintillaBase;

inline const QString NullLanguage = QStringLiteral("null");

struct TZMCodeLanguage
{
    QString Name;
    QString Masks; // ";"-separated wildcard masks of file names
    bool Lexer = false; // false: no lexer, plain text
    bool HasLexer() const { return Lexer; }
};

// Every language, sorted by name (case-insensitive); "null" is not listed.
const QList<TZMCodeLanguage> &CodeLanguages();
const TZMCodeLanguage *FindCodeLanguage(const QString &name);
// The languages whose masks match the name part of fileName, in table order.
QStringList LexersForFileName(const QString &fileName);
// The lexer of a language of the table, made by the code view's module
// (uCodeLexersQsci.cpp); null for a language without one.
QsciLexer *MakeCodeLexer(const QString &language, QObject *parent);
// The style file of a language: the name with every "/" removed, ".ini" added.
QString StyleFileNameOf(const QString &language);

// The brightness test of a background: dark backgrounds invert style colours.
bool ColorsNeedInversion(const QColor &background);
QColor InvertedColor(const QColor &color);

// One value of a style file as it is stored once colours are adapted: every
// "fore:" and "back:" colour (and the whole value of the fold-margin keys)
// inverted when invert is set, written back as "#RRGGBB". A colour that cannot
// be read leaves the whole value as it was.
QString AdaptStyleValue(const QString &key, const QString &value, bool invert);

// A style as a style file gives it; unset members leave the lexer's own.
struct TZMStyleSpec
{
    QColor Fore, Back;
    int Bold = -1, Italic = -1, Underline = -1; // -1 unset
    QString Font;
    int Size = 0;
    void MergeFrom(const QString &value);
};

// What the style files loaded so far say: styles per language ("*" for all)
// and the fold-margin colours.
struct TZMStyleSet
{
    QHash<QString, QHash<int, TZMStyleSpec>> Styles; // language (lower case) -> style number -> spec
    QColor FoldMargin, FoldMarginHighlight;
    // Reads one file; false when it cannot be read. Colours are adapted as
    // AdaptStyleValue says.
    bool LoadFile(const QString &path, bool invert);
    void Clear() { *this = {}; }
    // Gives the lexer the styles of "*" and then those of its language (these
    // two in the code view's module).
    void ApplyTo(QsciLexer *lexer, const QString &language) const;
    // Gives the editor the shared styles 33 to 39 (line numbers, braces, ...).
    void ApplyToEditor(QsciScintillaBase *editor, const QString &language) const;

private:
    void ForEach(const QString &language, const std::function<void(int, const TZMStyleSpec &)> &apply) const;
};

// Windows code-page names and aliases an XML declaration may use, to the
// names iconv knows. "UTF-8" for the Unicode forms; empty when unknown.
QByteArray XmlDeclaredCodePage(const QByteArray &head);
