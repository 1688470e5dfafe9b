/*
 * Reads a book through libmobi and joins its HTML parts into one TZMFlowBook for the flowed
 * layout. Open loads the file, refuses encrypted books, lets the library rebuild the markup, and
 * then collects the text, outline, metadata and a picture function. The library's objects live in
 * a shared TMobiBook, which the picture function holds on to, so they last as long as the flowed
 * document. Each refusal returns null and leaves a message.
 */
#include "viewer/uDocMobi.h"

#include "viewer/uDocEpub.h"
#include "viewer/uDocFlow.h"
#include "viewer/uDocHtmlPart.h"

#include <QRegularExpression>

#include <mobi.h>

#include <cstdlib>

namespace {

// Codes that mean the same to a reader share one message; the rest show their number.
QString MobiError(MOBI_RET code)
{
    switch (code) {
    case MOBI_DATA_CORRUPT:
    case MOBI_BUFFER_END:
        return QStringLiteral("libmobi: the book is damaged.");
    case MOBI_FILE_NOT_FOUND:
        return QStringLiteral("libmobi: the file cannot be opened.");
    case MOBI_FILE_ENCRYPTED:
    case MOBI_DRM_KEYNOTFOUND:
    case MOBI_DRM_UNSUPPORTED:
        return QStringLiteral("libmobi: the book is protected by DRM.");
    case MOBI_FILE_UNSUPPORTED:
        return QStringLiteral("libmobi: this kind of book is not supported.");
    case MOBI_MALLOC_FAILED:
        return QStringLiteral("libmobi: out of memory.");
    default:
        return QStringLiteral("libmobi: the book cannot be read (code %1).").arg(int(code));
    }
}

// The library's objects; the flowed book keeps them for its pictures.
struct TMobiBook
{
    MOBIData *Data = nullptr;
    MOBIRawml *Rawml = nullptr;
    // Also runs on the early returns of Open, when one or both pointers are still null. A copy
    // would free the same objects twice, so the book is passed around by shared_ptr.
    ~TMobiBook()
    {
        if (Rawml)
            mobi_free_rawml(Rawml);
        if (Data)
            mobi_free(Data);
    }

    // "resource00012.jpg" names the resource of uid 12; "part00003.html" a markup part.
    MOBIPart *Named(const QString &name) const
    {
        // Nine digits at most keep the uid within size_t even where that has 32 bits. The file
        // extension is not compared with the part's real type.
        static const QRegularExpression pattern(QStringLiteral("^(resource|part)(\\d{1,9})\\.\\w+$"));
        const QRegularExpressionMatch match = pattern.match(name);
        if (!match.hasMatch())
            return nullptr;
        const size_t uid = match.captured(2).toULongLong();
        return match.captured(1) == QLatin1String("part") ? mobi_get_part_by_uid(Rawml, uid)
                                                          : mobi_get_resource_by_uid(Rawml, uid);
    }
};

// Takes ownership of a string allocated by libmobi and frees it. Null gives an empty string, which
// Open leaves out of the metadata.
QString TakeString(char *text)
{
    const QString value = QString::fromUtf8(text ? text : "");
    std::free(text);
    return value.simplified();
}

} // namespace

namespace ZMMobi {

std::unique_ptr<TZMDocument> Open(const QByteArray &path, QString *error)
{
    QString localError;
    // Lets the code below write its message without asking each time whether the caller wants one.
    QString &problem = error ? *error : localError;
    auto mobi = std::make_shared<TMobiBook>();
    mobi->Data = mobi_init();
    if (!mobi->Data) {
        problem = MobiError(MOBI_INIT_FAILED);
        return nullptr;
    }
    if (const MOBI_RET loaded = mobi_load_filename(mobi->Data, path.constData()); loaded != MOBI_SUCCESS) {
        problem = MobiError(loaded);
        return nullptr;
    }
    if (mobi_is_encrypted(mobi->Data)) {
        problem = MobiError(MOBI_FILE_ENCRYPTED);
        return nullptr;
    }
    mobi->Rawml = mobi_init_rawml(mobi->Data);
    if (!mobi->Rawml) {
        problem = MobiError(MOBI_MALLOC_FAILED);
        return nullptr;
    }
    if (const MOBI_RET parsed = mobi_parse_rawml(mobi->Rawml, mobi->Data); parsed != MOBI_SUCCESS) {
        problem = MobiError(parsed);
        return nullptr;
    }
    // Tells ToHtml and NcxOutline which names exist in this book, so other links and pictures are
    // dropped.
    const auto hasPart = [mobi](const QString &name) { return mobi->Named(name) != nullptr; };
    TZMFlowBook book;
    qint64 total = 0;
    for (const MOBIPart *part = mobi->Rawml->markup; part; part = part->next) {
        if (part->type != T_HTML || !part->data)
            continue;
        // The sizes are added up before a part is converted, so an oversized book is refused
        // before its text is built.
        total += qint64(part->size);
        if (total > ZMDocLimits::MaxPartBytes) {
            problem = QStringLiteral("libmobi: the book is larger than a book may be.");
            return nullptr;
        }
        // Uid 3 gives "part00003.html", the form that Named takes apart again.
        const QString name = QStringLiteral("part%1.html").arg(part->uid, 5, 10, QLatin1Char('0'));
        // The break goes between parts only; one before the first would start the book with a
        // break.
        if (!book.Html.isEmpty())
            book.Html += ZMFlow::SectionBreak();
        // The part's bare name is an anchor too. The flowed document falls back to it when a
        // link's exact anchor is not found.
        book.Html += ZMFlow::AnchorHtml(name)
                     + ZMHtmlPart::ToHtml(QString::fromUtf8(reinterpret_cast<const char *>(part->data), qsizetype(part->size)),
                                          name, hasPart);
    }
    // Each accepted part adds at least its anchor, so this means that no HTML part with data was
    // found, not that the parts were blank.
    if (book.Html.isEmpty()) {
        problem = QStringLiteral("libmobi: the book has no text.");
        return nullptr;
    }
    // libmobi writes the book's table of contents as an NCX resource that
    // names the markup parts as we do.
    for (const MOBIPart *part = mobi->Rawml->resources; part; part = part->next)
        if (part->type == T_NCX && part->data && part->size <= size_t(ZMDocLimits::MaxPartBytes)) {
            book.Outline = ZMEpub::NcxOutline(QByteArray(reinterpret_cast<const char *>(part->data), qsizetype(part->size)),
                                              QStringLiteral("toc.ncx"), hasPart);
            break;
        }
    const QString title = TakeString(mobi_meta_get_title(mobi->Data));
    const QString author = TakeString(mobi_meta_get_author(mobi->Data));
    if (!title.isEmpty())
        book.Metadata << qMakePair(QStringLiteral("Title"), title);
    if (!author.isEmpty())
        book.Metadata << qMakePair(QStringLiteral("Author"), author);
    // Captures the shared pointer by value, which keeps libmobi's memory alive after Open returns.
    // The bytes are copied out, and an empty result makes the layout leave the picture out.
    book.FetchImage = [mobi](const QString &name) -> QByteArray {
        const MOBIPart *part = mobi->Named(name);
        if (!part || !part->data || part->size > size_t(ZMDocLimits::MaxPartBytes))
            return {};
        return QByteArray(reinterpret_cast<const char *>(part->data), qsizetype(part->size));
    };
    return ZMCreateFlowDocument(std::move(book), &problem);
}

} // namespace ZMMobi
