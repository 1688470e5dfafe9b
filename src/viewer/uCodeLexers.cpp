/*
 * Maps file names to the code view's languages, reads style files into per-language styles, and
 * names the code page an XML head declares. The language table is the base: lookups by name and by
 * file mask both read it, and its masks are compiled once beside it in the same order. A style
 * line passes AdaptStyleValue, which inverts and normalises its colours, then MergeFrom, which
 * adds it to the spec already held under that language and style number. ForEach later hands the
 * specs out, shared ones first, so LoadFile has to come before it.
 */
#include "viewer/uCodeLexers.h"

#include "Utils/uZMMask.h"
#include "platform/uCodePages.h"

#include <QFile>
#include <QFont>
#include <QRegularExpression>


#include <cmath>


namespace {

// A colour text of a style file: "#RRGGBB", a colour name, or a number in the
// 0x00BBGGRR order colours are stored in elsewhere in the settings.
bool ParseColor(const QString &text, QColor &color)
{
    // Number forms are tried before names, and color is overwritten even when the answer is false,
    // so it counts only after true.
    const QString t = text.trimmed();
    if (t.startsWith(u'#')) {
        color = QColor::fromString(t);
        return color.isValid() && (t.size() == 7 || t.size() == 4);
    }
    bool ok = false;
    // A "$" marks hexadecimal, otherwise base 0 reads the prefix: 0x is hexadecimal and a leading
    // 0 octal. $0000FF and 255 both give red, as the lowest byte is red; the top byte is ignored.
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
    // MakeCodeLexer finds its lexer by the exact Name, so a name changed here must change there
    // too. Masks may overlap: *.m belongs to both Matlab and Octave, and table order decides which
    // comes first.
    static const QList<TZMCodeLanguage> languages = {
        {QStringLiteral("Assembler"), QStringLiteral("*.asm;*.s;*.S"), false},
        {QStringLiteral("AVS"), QStringLiteral("*.avs;*.avsi"), true},
        {QStringLiteral("Bash"), QStringLiteral("*.sh;*.bash;*.zsh;*.ksh;.bashrc;.profile;.bash_profile;PKGBUILD"), true},
        {QStringLiteral("Batch"), QStringLiteral("*.bat;*.cmd;*.nt"), true},
        {QStringLiteral("C#"), QStringLiteral("*.cs"), true},
        {QStringLiteral("C++"), QStringLiteral("*.c;*.cc;*.cpp;*.cxx;*.c++;*.h;*.hh;*.hpp;*.hxx;*.h++;*.inl;*.ino"), true},
        {QStringLiteral("CMake"), QStringLiteral("CMakeLists.txt;*.cmake"), true},
        {QStringLiteral("CoffeeScript"), QStringLiteral("*.coffee"), true},
        {QStringLiteral("CSS"), QStringLiteral("*.css"), true},
        {QStringLiteral("D"), QStringLiteral("*.d;*.di"), true},
        {QStringLiteral("Diff"), QStringLiteral("*.diff;*.patch"), true},
        {QStringLiteral("EDIFACT"), QStringLiteral("*.edi;*.edifact"), true},
        {QStringLiteral("Fortran"), QStringLiteral("*.f90;*.f95;*.f03;*.f08;*.f2k"), true},
        {QStringLiteral("Fortran77"), QStringLiteral("*.f;*.for;*.f77"), true},
        {QStringLiteral("Go"), QStringLiteral("*.go"), false},
        {QStringLiteral("HTML"), QStringLiteral("*.htm;*.html;*.xhtml;*.shtml;*.php;*.asp;*.jsp"), true},
        {QStringLiteral("IDL"), QStringLiteral("*.idl;*.odl"), true},
        {QStringLiteral("Java"), QStringLiteral("*.java"), true},
        {QStringLiteral("JavaScript"), QStringLiteral("*.js;*.mjs;*.cjs;*.jsx;*.ts"), true},
        {QStringLiteral("JSON"), QStringLiteral("*.json"), true},
        {QStringLiteral("Lua"), QStringLiteral("*.lua"), true},
        {QStringLiteral("Makefile"), QStringLiteral("Makefile;makefile;GNUmakefile;*.mak;*.mk"), true},
        {QStringLiteral("Markdown"), QStringLiteral("*.md;*.markdown"), true},
        {QStringLiteral("Matlab"), QStringLiteral("*.m"), true},
        {QStringLiteral("Octave"), QStringLiteral("*.m"), true},
        {QStringLiteral("Pascal"), QStringLiteral("*.pas;*.dpr;*.dpk;*.lpr;*.pp"), true},
        {QStringLiteral("Perl"), QStringLiteral("*.pl;*.pm"), true},
        {QStringLiteral("PO"), QStringLiteral("*.po;*.pot"), true},
        {QStringLiteral("PostScript"), QStringLiteral("*.ps;*.eps"), true},
        {QStringLiteral("POV"), QStringLiteral("*.pov"), true},
        {QStringLiteral("Properties"), QStringLiteral("*.ini;*.properties;*.conf;*.cfg;*.desktop"), true},
        {QStringLiteral("Python"), QStringLiteral("*.py;*.pyw;*.pyi"), true},
        {QStringLiteral("Ruby"), QStringLiteral("*.rb;*.rbw;Rakefile;Gemfile"), true},
        {QStringLiteral("Rust"), QStringLiteral("*.rs"), false},
        {QStringLiteral("Spice"), QStringLiteral("*.cir;*.sp"), true},
        {QStringLiteral("SQL"), QStringLiteral("*.sql"), true},
        {QStringLiteral("TCL"), QStringLiteral("*.tcl;*.tk"), true},
        {QStringLiteral("TeX"), QStringLiteral("*.tex;*.sty;*.cls"), true},
        {QStringLiteral("Verilog"), QStringLiteral("*.v;*.vh;*.sv"), true},
        {QStringLiteral("VHDL"), QStringLiteral("*.vhd;*.vhdl"), true},
        {QStringLiteral("XML"), QStringLiteral("*.xml;*.xsl;*.xslt;*.xsd;*.svg;*.plist;*.ui;*.qrc;*.csproj;*.vcxproj"), true},
        {QStringLiteral("YAML"), QStringLiteral("*.yml;*.yaml"), true},
    };
    return languages;
}

// Ignores case, so "json" finds JSON. The pointer leads into the static table, stays valid while
// the program runs and must not be deleted; an unknown name, "null" included, gives null.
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
        // One mask object per table row, in the same order, since the loop below uses one index
        // for both lists.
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

// Weighted brightness, with green counting most and the weights adding up to 1, so a grey keeps
// its own value: grey 128 counts as dark, grey 129 as light. Pure red comes to 125 and is dark,
// pure green to 212 and is light.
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
        // Runs even without inversion, so any readable notation, such as $0000FF, is stored as
        // #FF0000.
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
    // Only colour parts are rewritten; with inversion "fore:#102030, bold" becomes "fore:#EFDFCF,
    // bold", the other parts keeping their spaces.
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

// Only the members the value names change, so calls build on each other: "fore:#102030,bold" and
// then "notbold" keeps the colour and leaves Bold at 0, which is an order to switch bold off,
// unlike the unset -1.
void TZMStyleSpec::MergeFrom(const QString &value)
{
    for (const QString &raw : value.split(u',', Qt::SkipEmptyParts)) {
        const QString part = raw.trimmed();
        const QString lower = part.toLower();
        // A colour that cannot be read falls through the chain and changes nothing. A size that is
        // no number becomes 0, the unset value.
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

// Adds to what earlier files gave, so load order matters: for the same language and style the
// later file wins, member by member. Use Clear to start afresh, also when invert changes, because
// colours are stored already inverted. True means the file could be opened, even if no line was of
// use.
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
    // The shared styles go first so that the language's own can override them. Names are in lower
    // case because LoadFile stores them so; the numbers within a language come in no fixed order.
    for (const QString &which : {QStringLiteral("*"), language.toLower()}) {
        const auto styles = Styles.constFind(which);
        if (styles != Styles.cend())
            for (auto it = styles->cbegin(); it != styles->cend(); ++it)
                apply(it.key(), it.value());
    }
}

QByteArray XmlDeclaredCodePage(const QByteArray &head)
{
    // Latin-1 turns each byte into one character, so any bytes can be searched before the encoding
    // is known. Only the first 256 count.
    const QString text = QString::fromLatin1(head.left(256)).trimmed().toLower();
    if (!text.startsWith(QLatin1String("<?xml version=")))
        return {};
    const qsizetype at = text.indexOf(QLatin1String("encoding="));
    if (at < 0)
        return {};
    const QString rest = text.mid(at + 9, 256).trimmed();
    if (rest.isEmpty())
        return {};
    // The first character serves as the quote, so single and double quotes both work. With
    // "windows-1251" the closing one is at 13, and the 12 characters between are the name.
    const QChar quote = rest.front();
    const qsizetype close = rest.indexOf(quote, 1);
    if (close < 0)
        return {};
    const QString name = rest.mid(1, close - 1).trimmed();
    if (name.isEmpty())
        return {};
    static const QStringList unicodeNames = {QStringLiteral("utf-8"), QStringLiteral("utf8"), QStringLiteral("utf-16"),
                                             QStringLiteral("utf-16le"), QStringLiteral("unicode")};
    // UTF-16 names too give UTF-8: the declaration was just read one byte per character, which
    // UTF-16 text would not allow.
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
    // The bars make it a whole-name match: gb2312 is found, gb alone is not.
    const QString needle = u'|' + name + u'|';
    for (const auto &alias : aliases) {
        if (!QString::fromLatin1(alias.Names).contains(needle))
            continue;
        // The first name iconv has wins; if it has none of them the result is empty.
        for (const QByteArray &page : QByteArray(alias.CodePages).split('|'))
            if (ZMCodePageAvailable(page))
                return page;
    }
    return {};
}
