#include "viewer/uCodeLexers.h"

#include "Utils/uZMMask.h"
#include "platform/uCodePages.h"

#include <QFile>
#include <QFont>
#include <QRegularExpression>

#include <Qsci/qsciscintillabase.h>

#include <cmath>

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

template <class L> QsciLexer *Make(QObject *parent) { return new L(parent); }

// A colour text of a style file: "#RRGGBB", a colour name, or a number in the
// 0x00BBGGRR order colours are stored in elsewhere in the settings.
bool ParseColor(const QString &text, QColor &color)
{
    const QString t = text.trimmed();
    if (t.startsWith(u'#')) {
        color = QColor::fromString(t);
        return color.isValid() && (t.size() == 7 || t.size() == 4);
    }
    bool ok = false;
    const uint value = t.startsWith(u'$') ? t.mid(1).toUInt(&ok, 16) : t.toUInt(&ok, 0);
    if (ok) {
        color = QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
        return true;
    }
    color = QColor::fromString(t);
    return color.isValid();
}

QString ColorText(const QColor &c) { return c.name(QColor::HexRgb).toUpper(); }

} // namespace

const QList<TZMCodeLanguage> &CodeLanguages()
{
    static const QList<TZMCodeLanguage> languages = {
        {QStringLiteral("Assembler"), QStringLiteral("*.asm;*.s;*.S"), {}},
        {QStringLiteral("AVS"), QStringLiteral("*.avs;*.avsi"), Make<QsciLexerAVS>},
        {QStringLiteral("Bash"), QStringLiteral("*.sh;*.bash;*.zsh;*.ksh;.bashrc;.profile;.bash_profile;PKGBUILD"), Make<QsciLexerBash>},
        {QStringLiteral("Batch"), QStringLiteral("*.bat;*.cmd;*.nt"), Make<QsciLexerBatch>},
        {QStringLiteral("C#"), QStringLiteral("*.cs"), Make<QsciLexerCSharp>},
        {QStringLiteral("C++"), QStringLiteral("*.c;*.cc;*.cpp;*.cxx;*.c++;*.h;*.hh;*.hpp;*.hxx;*.h++;*.inl;*.ino"), Make<QsciLexerCPP>},
        {QStringLiteral("CMake"), QStringLiteral("CMakeLists.txt;*.cmake"), Make<QsciLexerCMake>},
        {QStringLiteral("CoffeeScript"), QStringLiteral("*.coffee"), Make<QsciLexerCoffeeScript>},
        {QStringLiteral("CSS"), QStringLiteral("*.css"), Make<QsciLexerCSS>},
        {QStringLiteral("D"), QStringLiteral("*.d;*.di"), Make<QsciLexerD>},
        {QStringLiteral("Diff"), QStringLiteral("*.diff;*.patch"), Make<QsciLexerDiff>},
        {QStringLiteral("EDIFACT"), QStringLiteral("*.edi;*.edifact"), Make<QsciLexerEDIFACT>},
        {QStringLiteral("Fortran"), QStringLiteral("*.f90;*.f95;*.f03;*.f08;*.f2k"), Make<QsciLexerFortran>},
        {QStringLiteral("Fortran77"), QStringLiteral("*.f;*.for;*.f77"), Make<QsciLexerFortran77>},
        {QStringLiteral("Go"), QStringLiteral("*.go"), {}},
        {QStringLiteral("HTML"), QStringLiteral("*.htm;*.html;*.xhtml;*.shtml;*.php;*.asp;*.jsp"), Make<QsciLexerHTML>},
        {QStringLiteral("IDL"), QStringLiteral("*.idl;*.odl"), Make<QsciLexerIDL>},
        {QStringLiteral("Java"), QStringLiteral("*.java"), Make<QsciLexerJava>},
        {QStringLiteral("JavaScript"), QStringLiteral("*.js;*.mjs;*.cjs;*.jsx;*.ts"), Make<QsciLexerJavaScript>},
        {QStringLiteral("JSON"), QStringLiteral("*.json"), Make<QsciLexerJSON>},
        {QStringLiteral("Lua"), QStringLiteral("*.lua"), Make<QsciLexerLua>},
        {QStringLiteral("Makefile"), QStringLiteral("Makefile;makefile;GNUmakefile;*.mak;*.mk"), Make<QsciLexerMakefile>},
        {QStringLiteral("Markdown"), QStringLiteral("*.md;*.markdown"), Make<QsciLexerMarkdown>},
        {QStringLiteral("Matlab"), QStringLiteral("*.m"), Make<QsciLexerMatlab>},
        {QStringLiteral("Octave"), QStringLiteral("*.m"), Make<QsciLexerOctave>},
        {QStringLiteral("Pascal"), QStringLiteral("*.pas;*.dpr;*.dpk;*.lpr;*.pp"), Make<QsciLexerPascal>},
        {QStringLiteral("Perl"), QStringLiteral("*.pl;*.pm"), Make<QsciLexerPerl>},
        {QStringLiteral("PO"), QStringLiteral("*.po;*.pot"), Make<QsciLexerPO>},
        {QStringLiteral("PostScript"), QStringLiteral("*.ps;*.eps"), Make<QsciLexerPostScript>},
        {QStringLiteral("POV"), QStringLiteral("*.pov"), Make<QsciLexerPOV>},
        {QStringLiteral("Properties"), QStringLiteral("*.ini;*.properties;*.conf;*.cfg;*.desktop"), Make<QsciLexerProperties>},
        {QStringLiteral("Python"), QStringLiteral("*.py;*.pyw;*.pyi"), Make<QsciLexerPython>},
        {QStringLiteral("Ruby"), QStringLiteral("*.rb;*.rbw;Rakefile;Gemfile"), Make<QsciLexerRuby>},
        {QStringLiteral("Rust"), QStringLiteral("*.rs"), {}},
        {QStringLiteral("Spice"), QStringLiteral("*.cir;*.sp"), Make<QsciLexerSpice>},
        {QStringLiteral("SQL"), QStringLiteral("*.sql"), Make<QsciLexerSQL>},
        {QStringLiteral("TCL"), QStringLiteral("*.tcl;*.tk"), Make<QsciLexerTCL>},
        {QStringLiteral("TeX"), QStringLiteral("*.tex;*.sty;*.cls"), Make<QsciLexerTeX>},
        {QStringLiteral("Verilog"), QStringLiteral("*.v;*.vh;*.sv"), Make<QsciLexerVerilog>},
        {QStringLiteral("VHDL"), QStringLiteral("*.vhd;*.vhdl"), Make<QsciLexerVHDL>},
        {QStringLiteral("XML"), QStringLiteral("*.xml;*.xsl;*.xslt;*.xsd;*.svg;*.plist;*.ui;*.qrc;*.csproj;*.vcxproj"), Make<QsciLexerXML>},
        {QStringLiteral("YAML"), QStringLiteral("*.yml;*.yaml"), Make<QsciLexerYAML>},
    };
    return languages;
}

const TZMCodeLanguage *FindCodeLanguage(const QString &name)
{
    for (const TZMCodeLanguage &language : CodeLanguages())
        if (language.Name.compare(name, Qt::CaseInsensitive) == 0)
            return &language;
    return nullptr;
}

QStringList LexersForFileName(const QString &fileName)
{
    const QString name = fileName.mid(fileName.lastIndexOf(u'/') + 1);
    QStringList found;
    if (name.isEmpty())
        return found;
    // Compiled once: every file shown asks, the first one before it is painted.
    static const QList<TZMMask> masks = [] {
        QList<TZMMask> list;
        for (const TZMCodeLanguage &language : CodeLanguages())
            list << TZMMask(language.Masks);
        return list;
    }();
    for (qsizetype i = 0; i < masks.size(); ++i)
        if (masks.at(i).Matches(name))
            found << CodeLanguages().at(i).Name.trimmed();
    found.removeDuplicates();
    return found;
}

QString StyleFileNameOf(const QString &language) { return QString(language).remove(u'/') + QStringLiteral(".ini"); }

bool ColorsNeedInversion(const QColor &background)
{
    const double r = background.red(), g = background.green(), b = background.blue();
    return qRound(std::sqrt(0.241 * r * r + 0.691 * g * g + 0.068 * b * b)) <= 128;
}

QColor InvertedColor(const QColor &color) { return QColor(255 - color.red(), 255 - color.green(), 255 - color.blue()); }

QString AdaptStyleValue(const QString &key, const QString &value, bool invert)
{
    const QString lowerKey = key.trimmed().toLower();
    auto adapt = [invert](const QString &text, QString &out) {
        QColor color;
        if (!ParseColor(text, color))
            return false;
        out = ColorText(invert ? InvertedColor(color) : color);
        return true;
    };
    if (lowerKey == QLatin1String("foldmarginhighlightcolor") || lowerKey == QLatin1String("foldmargincolor")) {
        QString out;
        return adapt(value, out) ? out : value;
    }
    if (!lowerKey.startsWith(QLatin1String("style")))
        return value;
    QStringList parts = value.split(u',');
    for (QString &part : parts) {
        const QString trimmed = part.trimmed();
        for (const QLatin1String prefix : {QLatin1String("fore:"), QLatin1String("back:")}) {
            if (!trimmed.startsWith(prefix, Qt::CaseInsensitive))
                continue;
            QString out;
            if (!adapt(trimmed.mid(prefix.size(), 20), out))
                return value;
            part = prefix + out;
        }
    }
    return parts.join(u',');
}

void TZMStyleSpec::MergeFrom(const QString &value)
{
    for (const QString &raw : value.split(u',', Qt::SkipEmptyParts)) {
        const QString part = raw.trimmed();
        const QString lower = part.toLower();
        QColor color;
        if (lower.startsWith(QLatin1String("fore:")) && ParseColor(part.mid(5), color))
            Fore = color;
        else if (lower.startsWith(QLatin1String("back:")) && ParseColor(part.mid(5), color))
            Back = color;
        else if (lower.startsWith(QLatin1String("font:")))
            Font = part.mid(5).trimmed();
        else if (lower.startsWith(QLatin1String("size:")))
            Size = part.mid(5).toInt();
        else if (lower == QLatin1String("bold") || lower == QLatin1String("notbold"))
            Bold = lower == QLatin1String("bold");
        else if (lower == QLatin1String("italics") || lower == QLatin1String("italic") || lower == QLatin1String("notitalics"))
            Italic = !lower.startsWith(QLatin1String("not"));
        else if (lower == QLatin1String("underlined") || lower == QLatin1String("notunderlined"))
            Underline = lower == QLatin1String("underlined");
    }
}

bool TZMStyleSet::LoadFile(const QString &path, bool invert)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    static const QRegularExpression styleKey(QStringLiteral("^style\\.([^.]+)\\.(\\d+)$"),
                                             QRegularExpression::CaseInsensitiveOption);
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(u'#') || line.startsWith(u';') || line.startsWith(u'['))
            continue;
        const qsizetype eq = line.indexOf(u'=');
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = AdaptStyleValue(key, line.mid(eq + 1).trimmed(), invert);
        const QString lowerKey = key.toLower();
        QColor color;
        if (lowerKey == QLatin1String("foldmargincolor") && ParseColor(value, color))
            FoldMargin = color;
        else if (lowerKey == QLatin1String("foldmarginhighlightcolor") && ParseColor(value, color))
            FoldMarginHighlight = color;
        else if (const QRegularExpressionMatch m = styleKey.match(key); m.hasMatch())
            Styles[m.captured(1).toLower()][m.captured(2).toInt()].MergeFrom(value);
    }
    return true;
}

void TZMStyleSet::ForEach(const QString &language, const std::function<void(int, const TZMStyleSpec &)> &apply) const
{
    for (const QString &which : {QStringLiteral("*"), language.toLower()}) {
        const auto styles = Styles.constFind(which);
        if (styles != Styles.cend())
            for (auto it = styles->cbegin(); it != styles->cend(); ++it)
                apply(it.key(), it.value());
    }
}

void TZMStyleSet::ApplyTo(QsciLexer *lexer, const QString &language) const
{
    if (!lexer)
        return;
    ForEach(language, [lexer](int style, const TZMStyleSpec &spec) {
        if (lexer->description(style).isEmpty())
            return;
        if (spec.Fore.isValid())
            lexer->setColor(spec.Fore, style);
        if (spec.Back.isValid())
            lexer->setPaper(spec.Back, style);
        if (spec.Bold >= 0 || spec.Italic >= 0 || spec.Underline >= 0 || !spec.Font.isEmpty() || spec.Size > 0) {
            QFont font = lexer->font(style);
            if (!spec.Font.isEmpty())
                font.setFamily(spec.Font);
            if (spec.Size > 0)
                font.setPointSize(spec.Size);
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

void TZMStyleSet::ApplyToEditor(QsciScintillaBase *editor, const QString &language) const
{
    // The styles every view has (line numbers, braces, ...), not a lexer's.
    auto bgr = [](const QColor &c) { return long(c.red() | c.green() << 8 | c.blue() << 16); };
    ForEach(language, [&](int style, const TZMStyleSpec &spec) {
        if (style < 33 || style > 39)
            return;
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

QByteArray XmlDeclaredCodePage(const QByteArray &head)
{
    const QString text = QString::fromLatin1(head.left(256)).trimmed().toLower();
    if (!text.startsWith(QLatin1String("<?xml version=")))
        return {};
    const qsizetype at = text.indexOf(QLatin1String("encoding="));
    if (at < 0)
        return {};
    const QString rest = text.mid(at + 9, 256).trimmed();
    if (rest.isEmpty())
        return {};
    const QChar quote = rest.front();
    const qsizetype close = rest.indexOf(quote, 1);
    if (close < 0)
        return {};
    const QString name = rest.mid(1, close - 1).trimmed();
    if (name.isEmpty())
        return {};
    static const QStringList unicodeNames = {QStringLiteral("utf-8"), QStringLiteral("utf8"), QStringLiteral("utf-16"),
                                             QStringLiteral("utf-16le"), QStringLiteral("unicode")};
    if (unicodeNames.contains(name))
        return QByteArrayLiteral("UTF-8");
    if (ZMCodePageAvailable(name.toLatin1()))
        return name.toLatin1().toUpper();
    // Names iconv does not know, and the code pages they stand for.
    static const struct
    {
        const char *Names;
        const char *CodePages; // the iconv names to try, in order
    } aliases[] = {
        {"|cp874|windows-874|tis620|iso-8859-11|iso-ir-166|tis-620|tis620-0|tis620.2529-1|tis620.2533-0|tis620.2533-1|thai8|",
         "CP874|TIS-620"},
        {"|macthai|x-mac-thai|mac-thai|", "MACTHAI|MAC-THAI|CP10021"},
        {"|euc-jp|eucjp|x-euc-jp|", "EUC-JP"},
        {"|johab|korean.johab|", "JOHAB|CP1361"},
        {"|ks_c_5601-1987|ksc5601|euc-kr|euckr|x-euc-kr|", "CP949|EUC-KR"},
        {"|gbk|gb2312|", "GBK|CP936"},
    };
    const QString needle = u'|' + name + u'|';
    for (const auto &alias : aliases) {
        if (!QString::fromLatin1(alias.Names).contains(needle))
            continue;
        for (const QByteArray &page : QByteArray(alias.CodePages).split('|'))
            if (ZMCodePageAvailable(page))
                return page;
    }
    return {};
}
