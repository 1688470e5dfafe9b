// The code view's side of the language table: the QScintilla lexers and the
// style files' styles given to them (part of the codeview module).
#include "viewer/uCodeLexers.h"

#include <QFont>
#include <QHash>

#include <Qsci/qsciscintillabase.h>
#include <Qsci/qscilexeravs.h>
#include <Qsci/qscilexerbash.h>
#include <Qsci/qscilexerbatch.h>
#include <Qsci/qscilexercmake.h>
#include <Qsci/qscilexercoffeescript.h>
#include <Qsci/qscilexercpp.h>
#include <Qsci/qscilexercsharp.h>
#include <Qsci/qscilexercss.h>
#include <Qsci/qscilexerd.h>
#include <Qsci/qscilexerdiff.h>
#include <Qsci/qscilexeredifact.h>
#include <Qsci/qscilexerfortran.h>
#include <Qsci/qscilexerfortran77.h>
#include <Qsci/qscilexerhtml.h>
#include <Qsci/qscilexeridl.h>
#include <Qsci/qscilexerjava.h>
#include <Qsci/qscilexerjavascript.h>
#include <Qsci/qscilexerjson.h>
#include <Qsci/qscilexerlua.h>
#include <Qsci/qscilexermakefile.h>
#include <Qsci/qscilexermarkdown.h>
#include <Qsci/qscilexermatlab.h>
#include <Qsci/qscilexeroctave.h>
#include <Qsci/qscilexerpascal.h>
#include <Qsci/qscilexerperl.h>
#include <Qsci/qscilexerpo.h>
#include <Qsci/qscilexerpostscript.h>
#include <Qsci/qscilexerpov.h>
#include <Qsci/qscilexerproperties.h>
#include <Qsci/qscilexerpython.h>
#include <Qsci/qscilexerruby.h>
#include <Qsci/qscilexerspice.h>
#include <Qsci/qscilexersql.h>
#include <Qsci/qscilexertcl.h>
#include <Qsci/qscilexertex.h>
#include <Qsci/qscilexerverilog.h>
#include <Qsci/qscilexervhdl.h>
#include <Qsci/qscilexerxml.h>
#include <Qsci/qscilexeryaml.h>

namespace {

// Gives each lexer class a plain function of one signature, which the table can hold as a pointer;
// a constructor has no address of its own.
template <class L> QsciLexer *MakeLexerOf(QObject *parent) { return new L(parent); }

} // namespace

// The name must match a key exactly, capitals included; "Go", "Rust", "Assembler" and any unknown
// name give null. Each call makes a new lexer, which belongs to parent when there is one and
// otherwise to the caller.
QsciLexer *MakeCodeLexer(const QString &language, QObject *parent)
{
    // Holds one entry for each CodeLanguages row whose Lexer is true, so a language gaining a
    // lexer needs both changed. Built on the first call and kept.
    static const QHash<QString, QsciLexer *(*)(QObject *)> lexers = {
        {QStringLiteral("AVS"), MakeLexerOf<QsciLexerAVS>},
        {QStringLiteral("Bash"), MakeLexerOf<QsciLexerBash>},
        {QStringLiteral("Batch"), MakeLexerOf<QsciLexerBatch>},
        {QStringLiteral("C#"), MakeLexerOf<QsciLexerCSharp>},
        {QStringLiteral("C++"), MakeLexerOf<QsciLexerCPP>},
        {QStringLiteral("CMake"), MakeLexerOf<QsciLexerCMake>},
        {QStringLiteral("CoffeeScript"), MakeLexerOf<QsciLexerCoffeeScript>},
        {QStringLiteral("CSS"), MakeLexerOf<QsciLexerCSS>},
        {QStringLiteral("D"), MakeLexerOf<QsciLexerD>},
        {QStringLiteral("Diff"), MakeLexerOf<QsciLexerDiff>},
        {QStringLiteral("EDIFACT"), MakeLexerOf<QsciLexerEDIFACT>},
        {QStringLiteral("Fortran"), MakeLexerOf<QsciLexerFortran>},
        {QStringLiteral("Fortran77"), MakeLexerOf<QsciLexerFortran77>},
        {QStringLiteral("HTML"), MakeLexerOf<QsciLexerHTML>},
        {QStringLiteral("IDL"), MakeLexerOf<QsciLexerIDL>},
        {QStringLiteral("Java"), MakeLexerOf<QsciLexerJava>},
        {QStringLiteral("JavaScript"), MakeLexerOf<QsciLexerJavaScript>},
        {QStringLiteral("JSON"), MakeLexerOf<QsciLexerJSON>},
        {QStringLiteral("Lua"), MakeLexerOf<QsciLexerLua>},
        {QStringLiteral("Makefile"), MakeLexerOf<QsciLexerMakefile>},
        {QStringLiteral("Markdown"), MakeLexerOf<QsciLexerMarkdown>},
        {QStringLiteral("Matlab"), MakeLexerOf<QsciLexerMatlab>},
        {QStringLiteral("Octave"), MakeLexerOf<QsciLexerOctave>},
        {QStringLiteral("Pascal"), MakeLexerOf<QsciLexerPascal>},
        {QStringLiteral("Perl"), MakeLexerOf<QsciLexerPerl>},
        {QStringLiteral("PO"), MakeLexerOf<QsciLexerPO>},
        {QStringLiteral("PostScript"), MakeLexerOf<QsciLexerPostScript>},
        {QStringLiteral("POV"), MakeLexerOf<QsciLexerPOV>},
        {QStringLiteral("Properties"), MakeLexerOf<QsciLexerProperties>},
        {QStringLiteral("Python"), MakeLexerOf<QsciLexerPython>},
        {QStringLiteral("Ruby"), MakeLexerOf<QsciLexerRuby>},
        {QStringLiteral("Spice"), MakeLexerOf<QsciLexerSpice>},
        {QStringLiteral("SQL"), MakeLexerOf<QsciLexerSQL>},
        {QStringLiteral("TCL"), MakeLexerOf<QsciLexerTCL>},
        {QStringLiteral("TeX"), MakeLexerOf<QsciLexerTeX>},
        {QStringLiteral("Verilog"), MakeLexerOf<QsciLexerVerilog>},
        {QStringLiteral("VHDL"), MakeLexerOf<QsciLexerVHDL>},
        {QStringLiteral("XML"), MakeLexerOf<QsciLexerXML>},
        {QStringLiteral("YAML"), MakeLexerOf<QsciLexerYAML>},
    };
    const auto make = lexers.constFind(language);
    return make == lexers.cend() ? nullptr : (*make)(parent);
}

// Lays the stored styles over the lexer's present ones, those of "*" first and the language's
// after. Members a spec leaves unset are skipped, so the lexer's own value, or the one just set
// from "*", stays.
void TZMStyleSet::ApplyTo(QsciLexer *lexer, const QString &language) const
{
    if (!lexer)
        return;
    ForEach(language, [lexer](int style, const TZMStyleSpec &spec) {
        // A lexer describes only the style numbers it uses; an empty description means this one is
        // not its own, as with numbers in a "*" section meant for other lexers or for the editor.
        if (lexer->description(style).isEmpty())
            return;
        if (spec.Fore.isValid())
            lexer->setColor(spec.Fore, style);
        if (spec.Back.isValid())
            lexer->setPaper(spec.Back, style);
        // Font, size, weight, slant and underline share one QFont, so it is fetched and set back
        // only when the spec names at least one of them.
        if (spec.Bold >= 0 || spec.Italic >= 0 || spec.Underline >= 0 || !spec.Font.isEmpty() || spec.Size > 0) {
            // Starts from the current font, so a spec with just "bold" keeps the family and size.
            QFont font = lexer->font(style);
            if (!spec.Font.isEmpty())
                font.setFamily(spec.Font);
            if (spec.Size > 0)
                font.setPointSize(spec.Size);
            // -1 has to be kept out here, since as a bool it would turn bold on; 0 passes and
            // turns it off. The two below work alike.
            if (spec.Bold >= 0)
                font.setBold(spec.Bold);
            if (spec.Italic >= 0)
                font.setItalic(spec.Italic);
            if (spec.Underline >= 0)
                font.setUnderline(spec.Underline);
            lexer->setFont(font, style);
        }
    });
}

// Sends the shared styles straight to the editor, without a lexer. Of a spec only the colours,
// bold and italic are used; font, size and underline are not sent.
void TZMStyleSet::ApplyToEditor(QsciScintillaBase *editor, const QString &language) const
{
    // The styles every view has (line numbers, braces, ...), not a lexer's.
    auto bgr = [](const QColor &c) { return long(c.red() | c.green() << 8 | c.blue() << 16); };
    // Scintilla takes colours with red in the lowest byte, so bgr turns #102030 into 0x302010. The
    // language's own specs come after those of "*" and override them.
    ForEach(language, [&](int style, const TZMStyleSpec &spec) {
        // Other numbers are left to ApplyTo, so one style file can feed both.
        if (style < 33 || style > 39)
            return;
        // The casts to unsigned long and long pick the SendScintilla overload for plain numbers.
        const auto s = static_cast<unsigned long>(style);
        if (spec.Fore.isValid())
            editor->SendScintilla(QsciScintillaBase::SCI_STYLESETFORE, s, bgr(spec.Fore));
        if (spec.Back.isValid())
            editor->SendScintilla(QsciScintillaBase::SCI_STYLESETBACK, s, bgr(spec.Back));
        if (spec.Bold >= 0)
            editor->SendScintilla(QsciScintillaBase::SCI_STYLESETBOLD, s, long(spec.Bold));
        if (spec.Italic >= 0)
            editor->SendScintilla(QsciScintillaBase::SCI_STYLESETITALIC, s, long(spec.Italic));
    });
}
