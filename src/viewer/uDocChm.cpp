/*
 * Turns a compiled help file into one flowed HTML book. Open lists the file's objects, reads the
 * first .hhc contents file into topics, and from these builds the page order and the outline. Each
 * page is then read, converted and appended behind an anchor that carries its name. One shared
 * TChmFile serves the page reads, the link test and the later picture requests, so the chmlib
 * handle stays open as long as the book's picture callback exists.
 */
#include "viewer/uDocChm.h"

#include "viewer/uDocContainer.h"
#include "viewer/uDocFlow.h"
#include "viewer/uDocHtmlPart.h"
#include "viewer/uDocXhtml.h"

#include <QRegularExpression>
#include <QSet>

#include <chm_lib.h>

namespace {

// The open help file; the flowed book keeps it for its pictures. Names are
// kept without chmlib's leading "/".
class TChmFile
{
public:
    // Takes over the handle, which must not be null, and closes it in the destructor. Copying is
    // disabled because two owners would close the same handle twice.
    explicit TChmFile(chmFile *file) : FFile(file) {}
    ~TChmFile() { chm_close(FFile); }
    TChmFile(const TChmFile &) = delete;
    TChmFile &operator=(const TChmFile &) = delete;

    QStringList Names() const
    {
        QStringList names;
        chm_enumerate(FFile, CHM_ENUMERATE_NORMAL | CHM_ENUMERATE_FILES,
                      [](chmFile *, chmUnitInfo *unit, void *context) {
                          auto *list = static_cast<QStringList *>(context);
                          // Returning SUCCESS ends the enumeration early, so a file with a huge
                          // directory gives a shortened list instead of growing it without bound.
                          if (list->size() >= ZMDocLimits::MaxPages * 4)
                              return CHM_ENUMERATOR_SUCCESS;
                          list->append(QString::fromUtf8(unit->path).mid(1));
                          return CHM_ENUMERATOR_CONTINUE;
                      },
                      &names);
        return names;
    }
    bool Has(const QString &name) const
    {
        chmUnitInfo unit{};
        // The leading "/" that Names cut off is put back here. An empty name is refused first, as
        // it would otherwise ask for "/" itself.
        return !name.isEmpty() && chm_resolve_object(FFile, ('/' + name).toUtf8().constData(), &unit) == CHM_RESOLVE_SUCCESS;
    }
    // The object's bytes; empty when it is missing, larger than the limit or
    // cannot be read whole (a damaged or cut file).
    QByteArray Read(const QString &name) const
    {
        chmUnitInfo unit{};
        if (name.isEmpty() || chm_resolve_object(FFile, ('/' + name).toUtf8().constData(), &unit) != CHM_RESOLVE_SUCCESS
            || unit.length > quint64(ZMDocLimits::MaxPartBytes))
            return {};
        // The length comes from the file, so it is compared with the limit before this allocation.
        // The buffer starts uninitialised; the check for a short read below keeps unfilled bytes
        // from reaching a caller.
        QByteArray bytes(qsizetype(unit.length), Qt::Uninitialized);
        const LONGINT64 got = chm_retrieve_object(FFile, &unit, reinterpret_cast<unsigned char *>(bytes.data()), 0,
                                                  LONGINT64(unit.length));
        if (got != LONGINT64(unit.length))
            return {};
        return bytes;
    }

private:
    chmFile *FFile;
};

QString Unescaped(QString text)
{
    text.replace(QLatin1String("&lt;"), QLatin1String("<")).replace(QLatin1String("&gt;"), QLatin1String(">"));
    text.replace(QLatin1String("&quot;"), QLatin1String("\"")).replace(QLatin1String("&#39;"), QLatin1String("'"));
    // The ampersand comes last so that text is unescaped just once: "&amp;lt;" becomes "&lt;" and
    // not "<".
    return text.replace(QLatin1String("&amp;"), QLatin1String("&"));
}

// One line of the contents. Part is empty for a heading that leads to no page, and Level is 0 for
// the outermost list.
struct TTopic
{
    QString Title;
    QString Part;
    QString Fragment;
    int Level = 0;
};

// The contents file: nested <UL> lists of sitemap objects with a Name and a
// Local parameter.
QList<TTopic> ReadContents(const QString &hhc, const QString &hhcName, const TChmFile &file)
{
    // Group 1 is an opened list, group 2 a closed one, group 3 the inside of a sitemap object. The
    // dot has to match line ends because an object's parameters may stand on several lines.
    static const QRegularExpression token(
        QStringLiteral("(<ul\\b)|(</ul\\s*>)|<object\\b[^>]*text/sitemap[^>]*>(.*?)</object\\s*>"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression parameter(
        QStringLiteral("<param\\s+name\\s*=\\s*\"?(name|local)\"?\\s+value\\s*=\\s*\"([^\"]*)\""),
        QRegularExpression::CaseInsensitiveOption);
    QList<TTopic> topics;
    int depth = 0;
    for (auto tokens = token.globalMatch(hhc); tokens.hasNext() && topics.size() < ZMDocLimits::MaxPages;) {
        const QRegularExpressionMatch match = tokens.next();
        if (!match.captured(1).isEmpty()) {
            ++depth;
            continue;
        }
        if (!match.captured(2).isEmpty()) {
            // A surplus closing tag must not push the depth below zero, or later topics would get
            // too low a level.
            depth = std::max(0, depth - 1);
            continue;
        }
        TTopic topic;
        // A topic in the first list is at depth 1 and gets level 0; one list deeper, depth 2 gives
        // level 1. A topic outside any list also gets 0.
        topic.Level = std::max(0, depth - 1);
        for (auto parameters = parameter.globalMatch(match.captured(3)); parameters.hasNext();) {
            const QRegularExpressionMatch p = parameters.next();
            if (p.captured(1).compare(QLatin1String("name"), Qt::CaseInsensitive) == 0)
                topic.Title = Unescaped(p.captured(2)).simplified();
            else
                topic.Part = TZMDocContainer::Resolve(hhcName, Unescaped(p.captured(2)), &topic.Fragment);
        }
        // A topic whose target is not in the file stays as a plain heading, so the topics nested
        // below it keep their parent in the outline.
        if (!topic.Part.isEmpty() && !file.Has(topic.Part))
            topic.Part.clear();
        if (!topic.Title.isEmpty())
            topics << topic;
    }
    return topics;
}

bool IsPage(const QString &name)
{
    return name.endsWith(QLatin1String(".htm"), Qt::CaseInsensitive)
           || name.endsWith(QLatin1String(".html"), Qt::CaseInsensitive);
}

} // namespace

namespace ZMChm {

std::unique_ptr<TZMDocument> Open(const QByteArray &path, QString *error)
{
    QString localError;
    // From here on messages can be written without a null test, even when the caller passed no
    // error string.
    QString &problem = error ? *error : localError;
    chmFile *handle = chm_open(path.constData());
    if (!handle) {
        problem = QStringLiteral("chmlib: the file is no compiled help file, or it is damaged.");
        return nullptr;
    }
    auto file = std::make_shared<TChmFile>(handle);
    const QStringList names = file->Names();
    const auto hhc = std::find_if(names.cbegin(), names.cend(), [](const QString &name) {
        return name.endsWith(QLatin1String(".hhc"), Qt::CaseInsensitive);
    });
    const QList<TTopic> topics =
        hhc == names.cend() ? QList<TTopic>() : ReadContents(ZMFlow::DecodeText(file->Read(*hhc)), *hhc, *file);

    // The topics in the contents' order, then any page it leaves out.
    QStringList pages;
    QSet<QString> seen;
    // Several topics may point into one page: "a.htm#x" and "a.htm#y" add a.htm once here but
    // still give two outline entries below.
    for (const TTopic &topic : topics)
        if (!topic.Part.isEmpty() && !seen.contains(topic.Part)) {
            pages << topic.Part;
            seen.insert(topic.Part);
        }
    for (const QString &name : names)
        if (IsPage(name) && !seen.contains(name) && !name.startsWith(QLatin1Char('#')) && pages.size() < ZMDocLimits::MaxPages) {
            pages << name;
            seen.insert(name);
        }

    const auto hasPart = [file](const QString &name) { return file->Has(name); };
    TZMFlowBook book;
    qint64 total = 0;
    QStringList unreadable;
    for (const QString &page : std::as_const(pages)) {
        const QByteArray bytes = file->Read(page);
        // Read gives no bytes for a missing, oversized, damaged or zero-length page alike. Such a
        // page is noted and skipped, so the rest of the book still opens.
        if (bytes.isEmpty()) {
            unreadable << page;
            continue;
        }
        total += bytes.size();
        if (total > ZMDocLimits::MaxPartBytes) {
            problem = QStringLiteral("chmlib: the help file is larger than a book may be.");
            return nullptr;
        }
        // The break goes between pages that were read, so a skipped page leaves no empty section.
        if (!book.Html.isEmpty())
            book.Html += ZMFlow::SectionBreak();
        book.Html += ZMFlow::AnchorHtml(page) + ZMHtmlPart::ToHtml(ZMFlow::DecodeText(bytes), page, hasPart);
    }
    if (book.Html.isEmpty()) {
        problem = unreadable.isEmpty() ? QStringLiteral("chmlib: the help file holds no pages.")
                                       : QStringLiteral("chmlib: no page can be read; the file is damaged.");
        return nullptr;
    }
    if (!unreadable.isEmpty())
        book.Fault = QStringLiteral("chmlib: these pages cannot be read: %1").arg(unreadable.join(QStringLiteral(", ")));
    for (const TTopic &topic : topics)
        book.Outline << TZMFlowOutlineEntry{topic.Title, topic.Part.isEmpty() ? QString() : ZMXhtml::AnchorFor(topic.Part, topic.Fragment),
                                            topic.Level};
    // The callback holds a share of the file, which keeps the handle open after this function
    // returns.
    book.FetchImage = [file](const QString &name) { return file->Read(name); };
    return ZMCreateFlowDocument(std::move(book), &problem);
}

} // namespace ZMChm
