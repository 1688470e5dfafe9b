/*
 * Turns the bytes of an EPUB into one flowing HTML book. Open loads the zip container,
 * RootFileName finds the package file in it and ReadPackage fills a TPackage with metadata,
 * manifest and spine. The parts named by the spine are then converted and joined in that order,
 * each behind an anchor made from its name, and the outline points at anchors from
 * ZMXhtml::AnchorFor. The container is shared with the book's callbacks, so it lives on after Open
 * returns.
 */
#include "viewer/uDocEpub.h"

#include "viewer/uDocContainer.h"
#include "viewer/uDocXhtml.h"

#include <QXmlStreamReader>

#include <memory>

namespace {

// An id missing from the manifest yields an empty item, so an empty Name means there is no such
// part.
struct TManifestItem
{
    QString Name; // the part, resolved inside the container
    QString MediaType;
    QString Properties;
};

struct TPackage
{
    QList<QPair<QString, QString>> Metadata;
    QHash<QString, TManifestItem> Manifest; // by id
    QStringList Spine;                      // ids in reading order
    QString TocId;                          // the NCX's id
};

QString RootFileName(const TZMDocContainer &container, QString *error)
{
    const QString name = container.FindNoCase(QStringLiteral("META-INF/container.xml"));
    if (name.isEmpty()) {
        *error = QStringLiteral("EPUB reader: META-INF/container.xml is missing.");
        return {};
    }
    QXmlStreamReader reader(container.Part(name));
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && reader.name() == QLatin1String("rootfile")) {
            const QString root = TZMDocContainer::Resolve(QString(), ZMXmlAttribute(reader, "full-path"));
            // The first package file that exists wins; later ones are not looked at.
            if (!root.isEmpty() && container.Contains(root))
                return root;
        }
    }
    *error = QStringLiteral("EPUB reader: the container names no package file.");
    return {};
}

// Title, author and the like under their names in the metadata pane.
QString MetadataLabel(QStringView element)
{
    static const QHash<QString, QString> labels = {
        {"title", "Title"},         {"creator", "Author"}, {"contributor", "Contributor"},
        {"language", "Language"},   {"publisher", "Publisher"}, {"date", "Date"},
        {"subject", "Subject"},     {"identifier", "Identifier"}, {"rights", "Rights"},
        {"description", "Description"},
    };
    // An element without a label gives an empty string, and ReadPackage drops it.
    return labels.value(element.toString());
}

bool ReadPackage(const QByteArray &opf, const QString &opfName, TPackage &package, QString *error)
{
    QXmlStreamReader reader(opf);
    reader.setNamespaceProcessing(true);
    bool inMetadata = false;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isEndElement() && reader.name() == QLatin1String("metadata"))
            inMetadata = false;
        if (!reader.isStartElement())
            continue;
        const QStringView name = reader.name();
        if (name == QLatin1String("metadata")) {
            inMetadata = true;
        } else if (inMetadata && reader.namespaceUri() == QLatin1String("http://purl.org/dc/elements/1.1/")) {
            // The label is looked up first: name is a view into the reader, and reading the text
            // moves the reader past the element.
            const QString label = MetadataLabel(name);
            const QString value = reader.readElementText(QXmlStreamReader::IncludeChildElements).simplified();
            if (!label.isEmpty() && !value.isEmpty())
                package.Metadata << qMakePair(label, value);
        } else if (name == QLatin1String("item")) {
            const QString part = TZMDocContainer::Resolve(opfName, ZMXmlAttribute(reader, "href"));
            // An item whose href does not resolve is left out, so spine entries naming it are
            // skipped in Open.
            if (!part.isEmpty())
                package.Manifest.insert(ZMXmlAttribute(reader, "id"),
                                        {part, ZMXmlAttribute(reader, "media-type"), ZMXmlAttribute(reader, "properties")});
        } else if (name == QLatin1String("spine")) {
            package.TocId = ZMXmlAttribute(reader, "toc");
        } else if (name == QLatin1String("itemref")) {
            if (package.Spine.size() < ZMDocLimits::MaxPages)
                package.Spine << ZMXmlAttribute(reader, "idref");
        }
    }
    // Broken XML is fatal only when no spine entry was read before it; otherwise the book opens
    // with what was found.
    if (reader.hasError() && package.Spine.isEmpty()) {
        *error = QStringLiteral("EPUB reader: %1, line %2: %3").arg(opfName).arg(reader.lineNumber()).arg(reader.errorString());
        return false;
    }
    if (package.Spine.isEmpty()) {
        *error = QStringLiteral("EPUB reader: the package lists no pages to read.");
        return false;
    }
    return true;
}

// The EPUB 3 navigation document's table of contents: nested lists of links.
QList<TZMFlowOutlineEntry> NavOutline(const QByteArray &nav, const QString &navName,
                                      const std::function<bool(const QString &)> &hasPart)
{
    QList<TZMFlowOutlineEntry> entries;
    QXmlStreamReader reader(nav);
    reader.setNamespaceProcessing(true);
    // Nested nav elements are counted as well, so that only the end tag of the toc nav itself
    // finishes the reading.
    int navDepth = 0; // > 0 inside the toc nav
    int listDepth = 0;
    while (!reader.atEnd() && entries.size() < ZMDocLimits::MaxPages) {
        reader.readNext();
        if (reader.isStartElement()) {
            if (reader.name() == QLatin1String("nav")) {
                if (navDepth > 0 || ZMXmlAttribute(reader, "type") == QLatin1String("toc"))
                    ++navDepth;
            } else if (navDepth > 0 && reader.name() == QLatin1String("ol")) {
                ++listDepth;
            } else if (navDepth > 0 && (reader.name() == QLatin1String("a") || reader.name() == QLatin1String("span"))) {
                // The href must be read first, as readElementText moves on to the end tag; it also
                // flattens markup inside the title.
                const QString href = ZMXmlAttribute(reader, "href");
                const QString title = reader.readElementText(QXmlStreamReader::IncludeChildElements).simplified();
                QString fragment;
                const QString part = TZMDocContainer::Resolve(navName, href, &fragment);
                const bool inside = !part.isEmpty() && hasPart(part);
                // A link in the outermost list has listDepth 1 and level 0, one in a list within
                // it level 1. An entry whose target is not in the book keeps its title and gets no
                // anchor.
                if (!title.isEmpty())
                    entries << TZMFlowOutlineEntry{title, inside ? ZMXhtml::AnchorFor(part, fragment) : QString(),
                                                   std::max(0, listDepth - 1)};
            }
        } else if (reader.isEndElement()) {
            if (reader.name() == QLatin1String("nav") && navDepth > 0) {
                if (--navDepth == 0)
                    break;
            } else if (navDepth > 0 && reader.name() == QLatin1String("ol")) {
                --listDepth;
            }
        }
    }
    return entries;
}

} // namespace

namespace ZMEpub {

QList<TZMFlowOutlineEntry> NcxOutline(const QByteArray &ncx, const QString &ncxName,
                                      const std::function<bool(const QString &)> &hasPart)
{
    QList<TZMFlowOutlineEntry> entries;
    QXmlStreamReader reader(ncx);
    reader.setNamespaceProcessing(true);
    int depth = 0;
    while (!reader.atEnd() && entries.size() < ZMDocLimits::MaxPages) {
        reader.readNext();
        if (reader.isStartElement()) {
            if (reader.name() == QLatin1String("navPoint")) {
                ++depth;
                // The entry is added before its title and target are known, which puts parents in
                // front of their children; the first text and content that follow fill it in.
                entries << TZMFlowOutlineEntry{QString(), QString(), depth - 1};
            } else if (reader.name() == QLatin1String("text") && depth > 0 && entries.last().Title.isEmpty()) {
                entries.last().Title = reader.readElementText().simplified();
            } else if (reader.name() == QLatin1String("content") && depth > 0 && entries.last().Anchor.isEmpty()) {
                QString fragment;
                const QString part = TZMDocContainer::Resolve(ncxName, ZMXmlAttribute(reader, "src"), &fragment);
                if (!part.isEmpty() && hasPart(part))
                    entries.last().Anchor = ZMXhtml::AnchorFor(part, fragment);
            }
        } else if (reader.isEndElement() && reader.name() == QLatin1String("navPoint")) {
            --depth;
        }
    }
    // Only now is it certain that an entry got no title. The children of a removed entry keep
    // their level.
    entries.removeIf([](const TZMFlowOutlineEntry &entry) { return entry.Title.isEmpty(); });
    return entries;
}

std::unique_ptr<TZMDocument> Open(const QByteArray &data, QString *error)
{
    QString localError;
    // Error may be null; the messages then go to a local string.
    QString &problem = error ? *error : localError;
    // The callbacks below hold the container too, as images may be asked for after this function
    // has returned.
    auto container = std::make_shared<TZMDocContainer>();
    if (!container->Load(data, &problem)) {
        problem = QStringLiteral("EPUB reader: ") + problem;
        return nullptr;
    }
    const QString opfName = RootFileName(*container, &problem);
    if (opfName.isEmpty())
        return nullptr;
    TPackage package;
    if (!ReadPackage(container->Part(opfName), opfName, package, &problem))
        return nullptr;

    const auto hasPart = [container](const QString &name) { return container->Contains(name); };
    TZMFlowBook book;
    QStringList faults;
    for (const QString &id : std::as_const(package.Spine)) {
        const TManifestItem item = package.Manifest.value(id);
        // A spine entry without a part in the container is skipped, so one missing chapter does
        // not cost the whole book.
        if (item.Name.isEmpty() || !container->Contains(item.Name))
            continue;
        if (!book.Html.isEmpty())
            book.Html += ZMFlow::SectionBreak();
        book.Html += ZMFlow::AnchorHtml(item.Name);
        QString fault;
        book.Html += ZMXhtml::ToHtml(container->Part(item.Name), {item.Name, hasPart}, &fault);
        if (!fault.isEmpty())
            faults << fault;
    }
    if (book.Html.isEmpty()) {
        problem = QStringLiteral("EPUB reader: none of the pages the package lists is in the file.");
        return nullptr;
    }
    // Properties is a list separated by spaces; splitting it keeps a word that merely contains nav
    // from matching.
    for (const TManifestItem &item : std::as_const(package.Manifest))
        if (item.Properties.split(QLatin1Char(' ')).contains(QLatin1String("nav")) && container->Contains(item.Name))
            book.Outline = NavOutline(container->Part(item.Name), item.Name, hasPart);
    const TManifestItem ncx = package.Manifest.value(package.TocId);
    // The NCX is the fallback, used when the navigation document is absent or gave no entries.
    if (book.Outline.isEmpty() && !ncx.Name.isEmpty() && container->Contains(ncx.Name))
        book.Outline = NcxOutline(container->Part(ncx.Name), ncx.Name, hasPart);
    book.Metadata = package.Metadata;
    if (!faults.isEmpty())
        book.Fault = QStringLiteral("EPUB reader: ") + faults.join(QStringLiteral("; "));
    book.FetchImage = [container](const QString &name) { return container->Part(name); };
    // The book is moved away here, so the check below works with faults, which is kept beside it.
    std::unique_ptr<TZMDocument> document = ZMCreateFlowDocument(std::move(book), &problem);
    // One page without text, after a fault, counts as a failure: the first fault becomes the
    // message.
    if (document && !faults.isEmpty() && document->PageCount() == 1 && document->PageText(0).isEmpty()) {
        problem = faults.first();
        document.reset();
    }
    // Both kinds of failure get the prefix here.
    if (!document)
        problem = QStringLiteral("EPUB reader: ") + problem;
    return document;
}

} // namespace ZMEpub
