/*
 * Rewrites one HTML page of a book with regular expressions instead of a parser, since the markup
 * may not be well-formed. BodyOf first cuts the page down to its body and removes unwanted
 * elements; ToHtml then copies the text between opening tags unchanged and rebuilds each opening
 * tag with the attributes it accepts. Closing tags do not match the tag pattern and pass through
 * as text.
 */
#include "viewer/uDocHtmlPart.h"

#include "viewer/uDocContainer.h"
#include "viewer/uDocFlow.h"
#include "viewer/uDocXhtml.h"

#include <QRegularExpression>

namespace {

// The dot matches line breaks as well, so an element or comment may span lines.
QRegularExpression Soup(const char *pattern)
{
    return QRegularExpression(QLatin1String(pattern), QRegularExpression::CaseInsensitiveOption
                                                          | QRegularExpression::DotMatchesEverythingOption);
}

QString BodyOf(const QString &html)
{
    QString body = html;
    static const QRegularExpression bodyTag = Soup("<body\\b[^>]*>");
    static const QRegularExpression droppedElements =
        Soup("<(script|style|head|title|object|embed|iframe|noscript|applet|form)\\b.*?</\\1\\s*>");
    static const QRegularExpression droppedTags = Soup("<(script|style|link|meta|object|embed|iframe|input|base)\\b[^>]*>");
    static const QRegularExpression comments = Soup("<!--.*?-->");
    const QRegularExpressionMatch open = bodyTag.match(body);
    // A page without a body tag is used from its start.
    if (open.hasMatch())
        body = body.mid(open.capturedEnd());
    const qsizetype close = body.lastIndexOf(QLatin1String("</body"), -1, Qt::CaseInsensitive);
    if (close >= 0)
        body.truncate(close);
    body.remove(comments);
    // Whole elements go before single tags. The other way round, a script's opening tag would
    // vanish first and its content would remain as visible text.
    body.remove(droppedElements);
    body.remove(droppedTags);
    return body;
}

} // namespace

namespace ZMHtmlPart {

QString ToHtml(const QString &html, const QString &partName, const std::function<bool(const QString &)> &hasPart)
{
    static const QStringList kept = {"align", "colspan", "rowspan", "alt"};
    const QString body = BodyOf(html);
    static const QRegularExpression tag = Soup("<([a-z][a-z0-9:]*)((?:\\s+[^>]*?)?)(/?)>");
    static const QRegularExpression attribute = Soup("([a-z][a-z0-9:_-]*)\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)'|([^\\s>]+))");
    QString out;
    out.reserve(body.size());
    qsizetype at = 0;
    for (auto tags = tag.globalMatch(body); tags.hasNext();) {
        const QRegularExpressionMatch match = tags.next();
        out += body.mid(at, match.capturedStart() - at);
        at = match.capturedEnd();
        const QString name = match.captured(1).toLower();
        if (name == QLatin1String("mbp:pagebreak")) {
            out += ZMFlow::SectionBreak();
            continue;
        }
        QString rebuilt = QLatin1Char('<') + name;
        // An id becomes a named anchor placed right after the tag it was on.
        QString anchor;
        bool hasSource = false;
        for (auto attributes = attribute.globalMatch(match.captured(2)); attributes.hasNext();) {
            const QRegularExpressionMatch a = attributes.next();
            const QString key = a.captured(1).toLower();
            // At most one of the three groups has matched (double-quoted, single-quoted or bare),
            // so joining them gives the value.
            const QString value = a.captured(2) + a.captured(3) + a.captured(4);
            if (key == QLatin1String("src") || key == QLatin1String("href")) {
                QString fragment;
                const QString part = TZMDocContainer::Resolve(partName, value, &fragment);
                // Only the attribute is dropped: a link that leads out of the book loses its href
                // but keeps its text.
                if (part.isEmpty() || !hasPart(part))
                    continue;
                hasSource = true;
                // Link targets and the anchors made from ids both go through AnchorFor, so their
                // names agree. The leading "#" is what the flowed document looks for when it
                // collects links.
                const QString target = key == QLatin1String("src") ? ZMFlow::ImageSource(part)
                                                                   : QLatin1Char('#') + ZMXhtml::AnchorFor(part, fragment);
                rebuilt += QStringLiteral(" %1=\"%2\"").arg(key, target.toHtmlEscaped());
            } else if (key == QLatin1String("id") || (key == QLatin1String("name") && name == QLatin1String("a"))) {
                anchor = ZMFlow::AnchorHtml(ZMXhtml::AnchorFor(partName, value));
            } else if (kept.contains(key)) {
                rebuilt += QStringLiteral(" %1=\"%2\"").arg(key, value.toHtmlEscaped());
            }
        }
        // A picture from outside the book is left out, not shown as a broken one.
        if (name == QLatin1String("img") && !hasSource)
            continue;
        out += rebuilt + match.captured(3) + QLatin1Char('>') + anchor;
    }
    // The text after the last opening tag, or the whole body if there was none.
    out += body.mid(at);
    return out;
}

} // namespace ZMHtmlPart
