/*
 * Turns FictionBook XML, bare or zipped, into one flowing HTML book. Open unpacks the zip, has
 * DecodeLegacyXml convert old code pages and hands the XML to TFb2Reader, which walks it once.
 * Outside a body, ReadDescription and ReadBinary take the metadata and the pictures; inside one,
 * Start writes an element's HTML and pushes its closing tags on FClose, and End pops them. Section
 * titles are gathered for the outline along the way. Pictures stay in Binaries by id and reach the
 * document through FetchImage.
 */
#include "viewer/uDocFb2.h"

#include "platform/uCodePages.h"
#include "viewer/uDocContainer.h"
#include "viewer/uDocFlow.h"

#include <QHash>
#include <QRegularExpression>
#include <QXmlStreamReader>

namespace {

// Reading stops once the HTML is this long, and Read closes what is still open.
constexpr qsizetype MaxFb2HtmlChars = 64 * 1024 * 1024;
// Elements nested deeper get no tags from TagsFor, but their text is kept.
constexpr int MaxFb2Depth = 64;

// The HTML a FictionBook element opens and closes; empty for content only.
QPair<QString, QString> TagsFor(QStringView name, int sectionDepth)
{
    static const QHash<QString, QPair<QString, QString>> tags = {
        {"p", {"<p>", "</p>"}},
        {"v", {"<p style=\"margin: 0\">", "</p>"}},
        {"stanza", {"<div style=\"margin-bottom: 1em\">", "</div>"}},
        {"subtitle", {"<p align=\"center\"><b>", "</b></p>"}},
        {"epigraph", {"<blockquote><i>", "</i></blockquote>"}},
        {"cite", {"<blockquote>", "</blockquote>"}},
        {"text-author", {"<p align=\"right\"><i>", "</i></p>"}},
        {"emphasis", {"<i>", "</i>"}},
        {"strong", {"<b>", "</b>"}},
        {"strikethrough", {"<s>", "</s>"}},
        {"sub", {"<sub>", "</sub>"}},
        {"sup", {"<sup>", "</sup>"}},
        {"code", {"<code>", "</code>"}},
        {"table", {"<table border=\"1\" cellpadding=\"2\">", "</table>"}},
        {"tr", {"<tr>", "</tr>"}},
        {"td", {"<td>", "</td>"}},
        {"th", {"<th>", "</th>"}},
    };
    // The title of a body has depth 0 and gives h1, that of a top section gives h2, and from depth
    // 5 on it stays at h6.
    if (name == QLatin1String("title")) {
        const int level = std::clamp(sectionDepth + 1, 1, 6);
        return {QStringLiteral("<h%1>").arg(level), QStringLiteral("</h%1>").arg(level)};
    }
    return tags.value(name.toString());
}

class TFb2Reader
{
public:
    // The book from its XML: as text when it was decoded here, else as bytes.
    bool Read(const QByteArray &bytes, const QString &decoded, QString *error);
    TZMFlowBook Book;
    QHash<QString, QByteArray> Binaries;

private:
    void Start();
    void End();
    void ReadDescription();
    void ReadBinary();
    // The prefix keeps ids from the book apart from the section anchors, which begin with
    // fb2:section.
    QString Anchor(const QString &id) const { return QStringLiteral("fb2#") + id; }
    // Anchors go in front of the next text, inside its block: an empty anchor
    // between two blocks would not survive the layout.
    void FlushAnchors()
    {
        FHtml += FPendingAnchors;
        FPendingAnchors.clear();
    }

    QXmlStreamReader FReader;
    QString FHtml;
    QStringList FClose; // per open element inside a body
    int FSectionDepth = 0;
    int FSections = 0; // chapters of the main text begun
    bool FInBody = false;
    bool FInTitle = false;
    int FTitleEntry = -1; // the outline entry the open section title names
    QString FCoverId;
    QString FPendingAnchors;
};

void TFb2Reader::ReadDescription()
{
    QString author;
    while (!FReader.atEnd()) {
        FReader.readNext();
        if (FReader.isEndElement() && FReader.name() == QLatin1String("description"))
            break;
        if (!FReader.isStartElement())
            continue;
        // Wrappers such as title-info match no branch, so the loop goes on into their children.
        const QStringView name = FReader.name();
        if (name == QLatin1String("book-title"))
            Book.Metadata << qMakePair(QStringLiteral("Title"), FReader.readElementText().simplified());
        else if (name == QLatin1String("author") && Book.Metadata.size() < 1000) {
            author.clear();
            // readNextStartElement returns false at the end tag of author, so the parts of the
            // name are joined with spaces and nothing after them is touched.
            while (FReader.readNextStartElement())
                author += FReader.readElementText().simplified() + QLatin1Char(' ');
            if (!author.trimmed().isEmpty())
                Book.Metadata << qMakePair(QStringLiteral("Author"), author.simplified());
        } else if (name == QLatin1String("genre"))
            Book.Metadata << qMakePair(QStringLiteral("Subject"), FReader.readElementText().simplified());
        else if (name == QLatin1String("lang"))
            Book.Metadata << qMakePair(QStringLiteral("Language"), FReader.readElementText().simplified());
        else if (name == QLatin1String("publisher"))
            Book.Metadata << qMakePair(QStringLiteral("Publisher"), FReader.readElementText().simplified());
        else if (name == QLatin1String("annotation") || name == QLatin1String("history"))
            FReader.skipCurrentElement();
        else if (name == QLatin1String("image") && FCoverId.isEmpty())
            FCoverId = ZMXmlAttribute(FReader, "href").mid(1);
        else if (name == QLatin1String("document-info") || name == QLatin1String("custom-info"))
            FReader.skipCurrentElement();
    }
}

void TFb2Reader::ReadBinary()
{
    QString id;
    for (const QXmlStreamAttribute &attribute : FReader.attributes())
        if (attribute.name() == QLatin1String("id"))
            id = attribute.value().toString();
    const QString text = FReader.readElementText();
    // Base64 takes 4 characters for 3 bytes, so a limit of 3000 bytes would allow 4000 + 1024
    // characters. The element has been read either way, and the reader stands at its end tag.
    if (id.isEmpty() || text.size() > ZMDocLimits::MaxPartBytes / 3 * 4 + 1024)
        return;
    // fromBase64 skips line breaks and other characters outside its alphabet. A repeated id
    // replaces the earlier picture.
    Binaries.insert(id, QByteArray::fromBase64(text.toLatin1()));
}

void TFb2Reader::Start()
{
    const QStringView name = FReader.name();
    QString id;
    for (const QXmlStreamAttribute &attribute : FReader.attributes())
        if (attribute.name() == QLatin1String("id"))
            id = attribute.value().toString();
    if (name == QLatin1String("section")) {
        ++FSectionDepth;
        // A chapter of the main text starts a page.
        if (FSectionDepth == 1 && FSections++ > 0)
            FHtml += ZMFlow::SectionBreak();
        // Entries are removed only after the reading, so the size is a number no other section
        // has, and also the index of the entry added below.
        const QString anchor = QStringLiteral("fb2:section%1").arg(Book.Outline.size());
        FPendingAnchors += ZMFlow::AnchorHtml(anchor);
        FTitleEntry = Book.Outline.size();
        Book.Outline << TZMFlowOutlineEntry{QString(), anchor, FSectionDepth - 1};
    }
    if (!id.isEmpty())
        FPendingAnchors += ZMFlow::AnchorHtml(Anchor(id));
    QString close;
    if (name == QLatin1String("title")) {
        FInTitle = true;
    } else if (name == QLatin1String("empty-line")) {
        FHtml += QStringLiteral("<br>");
    } else if (name == QLatin1String("image")) {
        const QString target = ZMXmlAttribute(FReader, "href");
        // A picture is content as well, so waiting anchors go in front of it.
        FlushAnchors();
        if (target.startsWith(QLatin1Char('#')))
            FHtml += QStringLiteral("<img src=\"%1\">").arg(ZMFlow::ImageSource(target.mid(1)).toHtmlEscaped());
    } else if (name == QLatin1String("a")) {
        const QString target = ZMXmlAttribute(FReader, "href");
        if (target.startsWith(QLatin1Char('#'))) {
            // A link to #n1 becomes #fb2#n1, the anchor made above for the element with the id n1.
            FHtml += QStringLiteral("<a href=\"#%1\">").arg(Anchor(target.mid(1)).toHtmlEscaped());
            close = QStringLiteral("</a>");
        }
    }
    if (FClose.size() < MaxFb2Depth) {
        const QPair<QString, QString> tags = TagsFor(name, FSectionDepth);
        FHtml += tags.first;
        close = tags.second + close;
    }
    // Pushed even when empty: End pops one string per element, and a missing one would shift the
    // closing tags of the outer elements.
    FClose << close;
}

void TFb2Reader::End()
{
    const QStringView name = FReader.name();
    if (name == QLatin1String("section")) {
        --FSectionDepth;
        FTitleEntry = -1;
    } else if (name == QLatin1String("title")) {
        FInTitle = false;
        // A later title in the same section does not add to the outline entry.
        FTitleEntry = -1;
    } else if (name == QLatin1String("p") && FInTitle && FTitleEntry >= 0) {
        // Keeps the lines of a title apart: Part One and The Road in two paragraphs become Part
        // One The Road once Read has simplified the spaces.
        Book.Outline[FTitleEntry].Title += QLatin1Char(' ');
    }
    if (!FClose.isEmpty())
        FHtml += FClose.takeLast();
}

bool TFb2Reader::Read(const QByteArray &bytes, const QString &decoded, QString *error)
{
    // Raw bytes let the reader find the encoding itself; decoded text needs none.
    if (decoded.isEmpty())
        FReader.addData(bytes);
    else
        FReader.addData(decoded);
    FReader.setNamespaceProcessing(true);
    // Counts the open elements from body down, so 0 means outside, where description and binary
    // are looked for.
    int bodyDepth = 0;
    while (!FReader.atEnd() && FHtml.size() < MaxFb2HtmlChars) {
        FReader.readNext();
        if (FReader.isStartElement()) {
            if (bodyDepth == 0 && FReader.name() == QLatin1String("description"))
                ReadDescription();
            else if (bodyDepth == 0 && FReader.name() == QLatin1String("binary"))
                ReadBinary();
            else if (bodyDepth > 0 || FReader.name() == QLatin1String("body")) {
                if (bodyDepth++ == 0 && FSections > 0)
                    FHtml += ZMFlow::SectionBreak(); // the notes after the text
                Start();
            }
        } else if (FReader.isEndElement() && bodyDepth > 0) {
            End();
            --bodyDepth;
        } else if (FReader.isCharacters() && bodyDepth > 0) {
            // Blank text between blocks leaves the anchors waiting for the text inside the next
            // block.
            if (!FReader.isWhitespace())
                FlushAnchors();
            FHtml += FReader.text().toString().toHtmlEscaped();
            if (FInTitle && FTitleEntry >= 0 && Book.Outline[FTitleEntry].Title.size() < 1000)
                Book.Outline[FTitleEntry].Title += FReader.text();
        }
    }
    // Elements are still open after broken XML or at the length limit; they are closed innermost
    // first.
    while (!FClose.isEmpty())
        FHtml += FClose.takeLast();
    for (TZMFlowOutlineEntry &entry : Book.Outline)
        entry.Title = entry.Title.simplified();
    // Removing untitled sections earlier would shift the index in FTitleEntry and repeat anchor
    // numbers.
    Book.Outline.removeIf([](const TZMFlowOutlineEntry &entry) { return entry.Title.isEmpty(); });
    if (FHtml.isEmpty()) {
        *error = FReader.hasError() ? QStringLiteral("FB2 reader: line %1: %2").arg(FReader.lineNumber()).arg(FReader.errorString())
                                    : QStringLiteral("FB2 reader: the book has no body.");
        return false;
    }
    // Text read before the XML broke is still shown, with the fault beside it.
    if (FReader.hasError())
        Book.Fault = QStringLiteral("FB2 reader: line %1: %2").arg(FReader.lineNumber()).arg(FReader.errorString());
    // Added after the test for an empty book, so a cover alone does not count as one. The section
    // break sets it apart from the text.
    if (!FCoverId.isEmpty())
        FHtml = QStringLiteral("<p align=\"center\"><img src=\"%1\"></p>")
                    .arg(ZMFlow::ImageSource(FCoverId).toHtmlEscaped())
                + ZMFlow::SectionBreak() + FHtml;
    Book.Html = std::move(FHtml);
    return true;
}

// The XML as text when it is in a legacy code page FictionBooks often use
// (windows-1251, koi8-r), through iconv; empty when Qt reads it itself.
QString DecodeLegacyXml(const QByteArray &data)
{
    static const QRegularExpression declaration(QStringLiteral("^\\s*<\\?xml[^>]*?encoding\\s*=\\s*[\"']([^\"']+)[\"'][^>]*\\?>"));
    // Latin-1 turns each byte into one character, so the matched length is also a length in bytes
    // and can be cut from data below.
    const QRegularExpressionMatch match = declaration.match(QString::fromLatin1(data.left(256)));
    if (match.hasMatch()) {
        const QByteArray encoding = match.captured(1).toLatin1().toUpper();
        if (!encoding.startsWith("UTF-") && encoding != "US-ASCII" && encoding != "ASCII") {
            TZMTextDecoder decoder(encoding);
            // The declaration is cut off, since the decoded text is no longer in the encoding it
            // names. When the decoder is not valid the result is empty, and the reader gets the
            // bytes.
            if (decoder.IsValid())
                return decoder.Decode(data.mid(match.capturedLength()));
        }
    }
    return {};
}

} // namespace

namespace ZMFb2 {

std::unique_ptr<TZMDocument> Open(const QByteArray &data, QString *error)
{
    QString localError;
    QString &problem = error ? *error : localError;
    QByteArray xml = data;
    if (data.startsWith("PK\x03\x04")) {
        TZMDocContainer container;
        if (!container.Load(data, &problem)) {
            problem = QStringLiteral("FB2 reader: ") + problem;
            return nullptr;
        }
        // The first name ending in .fb2 is the book; others in the zip are ignored.
        const auto fb2 = std::find_if(container.Names().cbegin(), container.Names().cend(), [](const QString &name) {
            return name.endsWith(QLatin1String(".fb2"), Qt::CaseInsensitive);
        });
        if (fb2 == container.Names().cend()) {
            problem = QStringLiteral("FB2 reader: the zip holds no .fb2 file.");
            return nullptr;
        }
        xml = container.Part(*fb2);
    }
    TFb2Reader reader;
    if (!reader.Read(xml, DecodeLegacyXml(xml), &problem))
        return nullptr;
    // The reader ends with this function, while the document may still ask for pictures, so they
    // move into shared storage.
    auto binaries = std::make_shared<QHash<QString, QByteArray>>(std::move(reader.Binaries));
    reader.Book.FetchImage = [binaries](const QString &id) { return binaries->value(id); };
    std::unique_ptr<TZMDocument> document = ZMCreateFlowDocument(std::move(reader.Book), &problem);
    // Messages from Read already carry the prefix; this one gets it here.
    if (!document)
        problem = QStringLiteral("FB2 reader: ") + problem;
    return document;
}

} // namespace ZMFb2
