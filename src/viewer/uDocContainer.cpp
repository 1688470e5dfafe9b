/*
 * Unpacks a zipped book into memory and turns references between its parts into part names. Load
 * stores each entry under the name EntryName gives it, relative to the root and with forward
 * slashes. Resolve builds names of the same form, so its result can be looked up directly with
 * Contains or Part. Load clears the earlier parts first, and when it fails it may leave those read
 * so far, so the container is meant for use after a true result.
 */
#include "viewer/uDocContainer.h"

#include "viewer/uZMDocument.h"

#include <QRegularExpression>
#include <QUrl>
#include <QXmlStreamReader>

#include <archive.h>
#include <archive_entry.h>

#include <memory>

namespace {

// Frees the reader on every way out of Load, including the early failures.
struct TArchiveCloser
{
    void operator()(archive *a) const { archive_read_free(a); }
};

// Entries are named relative to the root, without "./" or a leading "/".
QString EntryName(archive_entry *entry)
{
    const char *utf8 = archive_entry_pathname_utf8(entry);
    // A name that cannot be given as UTF-8 is taken byte by byte as Latin-1, so the entry is still
    // listed.
    QString name = utf8 ? QString::fromUtf8(utf8) : QString::fromLatin1(archive_entry_pathname(entry));
    // Backslashes are changed first so that the loops below also catch them: ".\text\a.html"
    // becomes "text/a.html".
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (name.startsWith(QLatin1String("./")))
        name.remove(0, 2);
    while (name.startsWith(QLatin1Char('/')))
        name.remove(0, 1);
    return name;
}

} // namespace

bool TZMDocContainer::Load(const QByteArray &data, QString *error)
{
    auto fail = [error](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    FParts.clear();
    FNames.clear();
    std::unique_ptr<archive, TArchiveCloser> reader(archive_read_new());
    archive_read_support_format_zip(reader.get());
    archive_read_support_filter_all(reader.get());
    if (archive_read_open_memory(reader.get(), data.constData(), size_t(data.size())) != ARCHIVE_OK)
        return fail(QStringLiteral("libarchive: %1").arg(QString::fromUtf8(archive_error_string(reader.get()))));

    qint64 total = 0;
    archive_entry *entry = nullptr;
    for (;;) {
        const int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF)
            break;
        // Worse results have lower values, so an entry that comes with a mere warning is still
        // read.
        if (status < ARCHIVE_WARN)
            return fail(QStringLiteral("libarchive: %1").arg(QString::fromUtf8(archive_error_string(reader.get()))));
        if (archive_entry_filetype(entry) != AE_IFREG)
            continue;
        const QString name = EntryName(entry);
        // The first of two entries with the same name wins, which keeps FNames free of duplicates
        // and in step with FParts.
        if (name.isEmpty() || FParts.contains(name))
            continue;
        // The stated size is checked first; the bytes read are checked again,
        // as a zip may understate it.
        const qint64 stated = archive_entry_size_is_set(entry) ? archive_entry_size(entry) : 0;
        // The stated size is tested alone first, so a huge value cannot overflow the sum.
        if (stated > ZMDocLimits::MaxPartBytes || total + stated > ZMDocLimits::MaxPartBytes)
            return fail(QStringLiteral("The part \"%1\" is larger than a book may be.").arg(name));
        QByteArray content;
        content.reserve(qsizetype(stated));
        char block[65536];
        for (;;) {
            const la_ssize_t got = archive_read_data(reader.get(), block, sizeof block);
            if (got < 0)
                return fail(QStringLiteral("libarchive: %1 (%2)")
                                .arg(QString::fromUtf8(archive_error_string(reader.get())), name));
            if (got == 0)
                break;
            // Tested before the block is appended, so the stored parts together never exceed the
            // limit.
            if (total + content.size() + got > ZMDocLimits::MaxPartBytes)
                return fail(QStringLiteral("The part \"%1\" is larger than a book may be.").arg(name));
            content.append(block, qsizetype(got));
        }
        total += content.size();
        FNames << name;
        FParts.insert(name, content);
    }
    if (FNames.isEmpty())
        return fail(QStringLiteral("libarchive: the archive holds no files."));
    return true;
}

QString TZMDocContainer::FindNoCase(const QString &name) const
{
    if (FParts.contains(name))
        return name;
    // If several names differ just in case, the first in the archive's order is returned.
    for (const QString &candidate : FNames)
        if (candidate.compare(name, Qt::CaseInsensitive) == 0)
            return candidate;
    return {};
}

QString TZMDocContainer::Resolve(const QString &base, const QString &reference, QString *fragment)
{
    QString target = reference.trimmed();
    QString frag;
    // Fragment and query are cut off before percent-decoding, so an encoded "#" stays in the name:
    // "a%23b.html#n2" gives the part "a#b.html" and the fragment "n2".
    const qsizetype hash = target.indexOf(QLatin1Char('#'));
    if (hash >= 0) {
        frag = target.mid(hash + 1);
        target.truncate(hash);
    }
    const qsizetype query = target.indexOf(QLatin1Char('?'));
    if (query >= 0)
        target.truncate(query);
    if (fragment)
        *fragment = QUrl::fromPercentEncoding(frag.toUtf8());
    // A scheme ("http:", "file:", "data:") never names a part.
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
    if (scheme.match(target).hasMatch())
        return {};
    target = QUrl::fromPercentEncoding(target.toUtf8());
    if (target.contains(QChar(0)))
        return {};
    target.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // A bare "#fragment" points into the base part itself.
    if (target.isEmpty())
        return base;

    QStringList parts;
    // From "text/ch1.html", the reference "../img/a.png" starts with the list "text", drops it at
    // ".." and ends as "img/a.png". An absolute reference starts with an empty list.
    if (!target.startsWith(QLatin1Char('/'))) {
        parts = base.split(QLatin1Char('/'));
        parts.removeLast(); // the base part's own name
    }
    // Decoding and the slash change are already done, so an encoded ".." such as "%2e%2e" counts
    // as a step up too.
    for (const QString &piece : target.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (piece == QLatin1String("."))
            continue;
        if (piece == QLatin1String("..")) {
            if (parts.isEmpty())
                return {};
            parts.removeLast();
            continue;
        }
        parts << piece;
    }
    return parts.join(QLatin1Char('/'));
}

QString ZMXmlAttribute(const QXmlStreamReader &reader, const char *name)
{
    // The comparison ignores any namespace prefix, so "xlink:href" is found as "href"; the first
    // match is taken.
    for (const QXmlStreamAttribute &attribute : reader.attributes())
        if (attribute.name() == QLatin1String(name))
            return attribute.value().toString();
    return {};
}
