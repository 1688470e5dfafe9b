/*
 * Turns one XHTML part of a book into the reduced HTML of the flowed layout. ToHtml first rewrites
 * named entities in the raw bytes, then a TXhtmlWriter pulls tokens from the XML reader and
 * appends to a single output string. RuleFor decides the fate of an element when it opens, and a
 * stack of closing tags remembers that decision until it ends. Ids and internal links are both
 * spelled by AnchorFor, which is what lets a link find its place. Input that breaks off midway
 * still yields balanced HTML.
 */
#include "viewer/uDocXhtml.h"

#include "viewer/uDocContainer.h"
#include "viewer/uDocFlow.h"

#include <QHash>
#include <QXmlStreamReader>

#include <cctype>

namespace {

enum class TKeep { Content, Tag, Skip };

// What becomes of an element: kept as a tag (maybe renamed), only its content
// kept, or dropped whole.
struct TElementRule
{
    TKeep Keep = TKeep::Content;
    QString Tag;
};

// Names are matched exactly and in lower case, so the caller must lower them first. The dropped
// list is asked before the tag table, and a name found in neither, such as html, body or svg,
// loses its tag but keeps its content.
TElementRule RuleFor(const QString &name)
{
    static const QHash<QString, QString> tags = [] {
        QHash<QString, QString> t;
        for (const char *same : {"p", "div", "h1", "h2", "h3", "h4", "h5", "h6", "blockquote", "pre", "ul", "ol", "li",
                                 "dl", "dt", "dd", "table", "thead", "tbody", "tfoot", "tr", "td", "th", "caption",
                                 "center", "hr", "br", "span", "b", "strong", "i", "em", "u", "s", "strike", "del",
                                 "ins", "sub", "sup", "code", "tt", "small", "big", "cite", "kbd", "var", "samp",
                                 "a", "img"})
            t.insert(QLatin1String(same), QLatin1String(same));
        for (const char *block : {"section", "article", "aside", "header", "footer", "nav", "main", "figure",
                                  "figcaption", "address"})
            t.insert(QLatin1String(block), QStringLiteral("div"));
        for (const char *inlineTag : {"q", "abbr", "font", "dfn", "mark", "time"})
            t.insert(QLatin1String(inlineTag), QStringLiteral("span"));
        t.insert(QStringLiteral("image"), QStringLiteral("img")); // a picture inside SVG
        return t;
    }();
    static const QStringList skipped = {"head", "script", "style", "title", "object", "embed", "iframe", "audio",
                                        "video", "noscript", "form", "input", "button", "select", "textarea",
                                        "math", "template", "canvas"};
    if (skipped.contains(name))
        return {TKeep::Skip, {}};
    const auto it = tags.constFind(name);
    if (it != tags.constEnd())
        return {TKeep::Tag, *it};
    return {TKeep::Content, {}};
}

// Nesting deeper than this keeps its text but no more tags, so a hostile
// book cannot drive the layout into endless recursion.
constexpr int MaxDepth = 64;
// Counted in characters of the output, not in bytes of the input.
constexpr qsizetype MaxHtmlChars = 64 * 1024 * 1024;

// Holds references to the reader and the context, so both must outlive it. Every start element
// outside a dropped one pushes exactly one entry on FOpen, even an empty one, because End pops one
// entry without looking at the name.
class TXhtmlWriter
{
public:
    TXhtmlWriter(QXmlStreamReader &reader, const TZMXhtmlContext &context) : FReader(reader), FContext(context) {}
    QString Run(QString *error);

private:
    void Start();
    void End();
    void AnchorForId(const QXmlStreamAttributes &attributes);
    QString Attribute(const QXmlStreamAttributes &attributes, const char *name) const;
    QString LinkTarget(const QString &href) const;

    QXmlStreamReader &FReader;
    const TZMXhtmlContext &FContext;
    QString FOut;
    QStringList FOpen; // per element: the closing tag written for it, may be empty
    int FSkipDepth = 0; // > 0 inside a dropped element
};

// Compares local names, so xlink:href is found as href whatever its prefix. The first match wins,
// and a missing attribute reads the same as an empty one.
QString TXhtmlWriter::Attribute(const QXmlStreamAttributes &attributes, const char *name) const
{
    for (const QXmlStreamAttribute &attribute : attributes)
        if (attribute.name() == QLatin1String(name))
            return attribute.value().toString();
    return {};
}

// Empty when the reference leads to no part of the book; Start then writes the a element without
// an href, and its text stays. HasPart must be set, since calling an empty std::function throws.
QString TXhtmlWriter::LinkTarget(const QString &href) const
{
    QString fragment;
    const QString part = TZMDocContainer::Resolve(FContext.PartName, href, &fragment);
    if (part.isEmpty() || !FContext.HasPart(part))
        return {};
    return ZMXhtml::AnchorFor(part, fragment);
}

void TXhtmlWriter::AnchorForId(const QXmlStreamAttributes &attributes)
{
    QString id = Attribute(attributes, "id");
    if (id.isEmpty())
        id = Attribute(attributes, "name");
    if (!id.isEmpty())
        FOut += ZMFlow::AnchorHtml(ZMXhtml::AnchorFor(FContext.PartName, id));
}

void TXhtmlWriter::Start()
{
    // Elements inside a dropped one are only counted, so that End can tell which end tag closes
    // the dropped one. For a script in head the depth goes 1, 2, 1, 0, and output resumes after
    // head.
    if (FSkipDepth > 0) {
        ++FSkipDepth;
        return;
    }
    const QString name = FReader.name().toString().toLower();
    const TElementRule rule = RuleFor(name);
    if (rule.Keep == TKeep::Skip) {
        FSkipDepth = 1;
        return;
    }
    const QXmlStreamAttributes attributes = FReader.attributes();
    // Elements without a tag of their own count towards the depth too: html and body already use
    // two of the 64 levels. The anchor is still written, so links into deeply nested text keep
    // working.
    if (rule.Keep == TKeep::Content || FOpen.size() >= MaxDepth) {
        AnchorForId(attributes);
        FOpen << QString();
        return;
    }
    if (rule.Tag == QLatin1String("img")) {
        QString source = Attribute(attributes, "src");
        if (source.isEmpty())
            source = Attribute(attributes, "href"); // SVG's xlink:href
        const QString part = TZMDocContainer::Resolve(FContext.PartName, source);
        // Both values go in through one arg call, so a percent sign in the part name is not taken
        // for the second placeholder. A picture outside the book leaves nothing, not even its alt
        // text.
        if (!part.isEmpty() && FContext.HasPart(part))
            FOut += QStringLiteral("<img src=\"%1\" alt=\"%2\">")
                        .arg(ZMFlow::ImageSource(part).toHtmlEscaped(), Attribute(attributes, "alt").toHtmlEscaped());
        FOpen << QString();
        return;
    }
    // These have no closing tag, hence the empty entry for End to pop.
    if (rule.Tag == QLatin1String("br") || rule.Tag == QLatin1String("hr")) {
        FOut += QLatin1Char('<') + rule.Tag + QLatin1Char('>');
        FOpen << QString();
        return;
    }
    QString open = QLatin1Char('<') + rule.Tag;
    if (rule.Tag == QLatin1String("a")) {
        const QString target = LinkTarget(Attribute(attributes, "href"));
        if (!target.isEmpty())
            open += QStringLiteral(" href=\"#%1\"").arg(target.toHtmlEscaped());
    } else if (rule.Tag == QLatin1String("td") || rule.Tag == QLatin1String("th")) {
        // Spans are bounded so that a cell cannot claim a huge grid: "3" is written as 3, "5000"
        // as 64, while "1", "0" and text that is no number write no attribute.
        for (const char *span : {"colspan", "rowspan"}) {
            const int count = Attribute(attributes, span).toInt();
            if (count > 1)
                open += QStringLiteral(" %1=\"%2\"").arg(QLatin1String(span)).arg(std::min(count, 64));
        }
    }
    FOut += open + QLatin1Char('>');
    // The anchor has to follow the opening tag so that it lies inside the element it names.
    AnchorForId(attributes);
    FOpen << QStringLiteral("</") + rule.Tag + QLatin1Char('>');
}

void TXhtmlWriter::End()
{
    if (FSkipDepth > 0) {
        --FSkipDepth;
        return;
    }
    if (!FOpen.isEmpty())
        FOut += FOpen.takeLast();
}

QString TXhtmlWriter::Run(QString *error)
{
    // The size is tested between tokens, so the last token may carry the output past the limit.
    while (!FReader.atEnd() && FOut.size() < MaxHtmlChars) {
        switch (FReader.readNext()) {
        case QXmlStreamReader::StartElement:
            Start();
            break;
        case QXmlStreamReader::EndElement:
            End();
            break;
        case QXmlStreamReader::Characters:
            // The reader has already decoded the text, so it must be escaped again: otherwise a
            // written &lt; would come out as the start of a tag.
            if (FSkipDepth == 0)
                FOut += FReader.text().toString().toHtmlEscaped();
            break;
        case QXmlStreamReader::EntityReference:
            if (FSkipDepth == 0)
                FOut += ZMXhtml::NamedEntity(FReader.name().toString()).toHtmlEscaped();
            break;
        default:
            break;
        }
    }
    // An XML error takes precedence over the size message. In both cases the text read so far is
    // still returned.
    if (FReader.hasError() && error)
        *error = QStringLiteral("%1, line %2: %3")
                     .arg(FContext.PartName)
                     .arg(FReader.lineNumber())
                     .arg(FReader.errorString());
    else if (FOut.size() >= MaxHtmlChars && error)
        *error = QStringLiteral("%1: the part is too large.").arg(FContext.PartName);
    // After an early stop elements are still open; closing them innermost first keeps the HTML
    // nested properly.
    while (!FOpen.isEmpty())
        FOut += FOpen.takeLast();
    return FOut;
}

// XHTML files use HTML's named entities without declaring them, which XML
// does not allow: each becomes a character reference (an unknown one U+FFFD)
// before the XML reader sees it. XML's own five stay as they are.
QByteArray WithCharacterReferences(const QByteArray &xhtml)
{
    static const QList<QByteArray> own = {"amp", "lt", "gt", "quot", "apos"};
    QByteArray out;
    qsizetype at = 0;
    for (qsizetype amp = xhtml.indexOf('&'); amp >= 0; amp = xhtml.indexOf('&', amp + 1)) {
        qsizetype end = amp + 1;
        // The name is scanned for a bounded length, so a stray ampersand before a long run of
        // letters costs little. Numeric references such as &#160; end the scan at once and are
        // left alone.
        while (end < xhtml.size() && end - amp <= 32 && std::isalnum(uchar(xhtml.at(end))))
            ++end;
        if (end == amp + 1 || end >= xhtml.size() || xhtml.at(end) != ';' || !std::isalpha(uchar(xhtml.at(amp + 1))))
            continue;
        const QByteArray name = xhtml.mid(amp + 1, end - amp - 1);
        if (own.contains(name))
            continue;
        const QString character = ZMXhtml::NamedEntity(QString::fromLatin1(name));
        // Copies everything since the last replacement, including ampersands that were passed
        // over. For "a&nbsp;b" this adds "a", then "&#xa0;", and the tail "b" follows after the
        // loop.
        out += xhtml.mid(at, amp - at);
        out += "&#x" + QByteArray::number(character.isEmpty() ? 0xFFFD : character.at(0).unicode(), 16) + ';';
        at = end + 1;
    }
    // A replacement moves this past zero, so zero means that nothing changed and the input can be
    // returned as it is.
    if (at == 0)
        return xhtml;
    out += xhtml.mid(at);
    return out;
}

} // namespace

namespace ZMXhtml {

QString ToHtml(const QByteArray &xhtml, const TZMXhtmlContext &context, QString *error)
{
    QXmlStreamReader reader(WithCharacterReferences(xhtml));
    reader.setNamespaceProcessing(true);
    TXhtmlWriter writer(reader, context);
    return writer.Run(error);
}

// Ids and link targets must both be built here: "ch1.xhtml" with "n3" gives "ch1.xhtml#n3", and
// without a fragment the part name alone.
QString AnchorFor(const QString &part, const QString &fragment)
{
    return fragment.isEmpty() ? part : part + QLatin1Char('#') + fragment;
}

// Names are case-sensitive. An unknown one gives an empty string, and the caller chooses what
// stands in for it.
QString NamedEntity(const QString &name)
{
    static const QHash<QString, char16_t> entities = {
        {"nbsp", 0xA0},   {"shy", 0xAD},    {"mdash", 0x2014}, {"ndash", 0x2013}, {"hellip", 0x2026},
        {"lsquo", 0x2018}, {"rsquo", 0x2019}, {"ldquo", 0x201C}, {"rdquo", 0x201D}, {"laquo", 0xAB},
        {"raquo", 0xBB},  {"copy", 0xA9},   {"reg", 0xAE},     {"trade", 0x2122}, {"bull", 0x2022},
        {"middot", 0xB7}, {"times", 0xD7},  {"deg", 0xB0},     {"euro", 0x20AC},  {"pound", 0xA3},
        {"thinsp", 0x2009}, {"ensp", 0x2002}, {"emsp", 0x2003}, {"zwnj", 0x200C}, {"zwj", 0x200D},
        {"sect", 0xA7},   {"para", 0xB6},   {"iexcl", 0xA1},   {"iquest", 0xBF},  {"eacute", 0xE9},
    };
    const auto it = entities.constFind(name);
    return it == entities.constEnd() ? QString() : QString(QChar(*it));
}

} // namespace ZMXhtml
