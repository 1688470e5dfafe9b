/*
 * Keeps one table from file extension to reader, shared by the whole program and locked on every
 * access, and opens a document by looking up the reader for its name and calling it.
 */
#include "viewer/uZMDocument.h"

#include <QMutex>
#include <QMutexLocker>

#include <map>

namespace {

struct TFormatTable
{
    QMutex Lock;
    std::map<QString, TZMDocumentOpener> ByExtension;
};

TFormatTable &Formats()
{
    // Built on the first call, so a reader may register even while other static objects are still
    // being constructed.
    static TFormatTable table;
    return table;
}

} // namespace

void ZMRegisterDocumentFormat(const QStringList &extensions, TZMDocumentOpener opener)
{
    TFormatTable &table = Formats();
    QMutexLocker locker(&table.Lock);
    for (const QString &extension : extensions)
        table.ByExtension[extension.toLower()] = opener;
}

TZMDocumentOpener ZMDocumentOpenerFor(const QByteArray &path)
{
    const QString name = QString::fromUtf8(path.mid(path.lastIndexOf('/') + 1)).toLower();
    TFormatTable &table = Formats();
    QMutexLocker locker(&table.Lock);
    TZMDocumentOpener best;
    qsizetype bestLength = 0;
    for (const auto &[extension, opener] : table.ByExtension) {
        // The dot keeps "xpdf" from matching "pdf". For "book.fb2.zip" both "zip" (3) and
        // "fb2.zip" (7) fit, and the longer wins in whatever order they come.
        if (extension.size() > bestLength && name.size() > extension.size()
            && name.endsWith(QLatin1Char('.') + extension)) {
            best = opener;
            bestLength = extension.size();
        }
    }
    return best;
}

std::unique_ptr<TZMDocument> ZMOpenDocument(const QByteArray &path, QString *error)
{
    const TZMDocumentOpener opener = ZMDocumentOpenerFor(path);
    if (!opener) {
        if (error)
            *error = QStringLiteral("No reader takes this kind of document.");
        return nullptr;
    }
    // Runs on a copy of the opener with the table unlocked, so a slow file holds up no other
    // lookup.
    return opener(path, error);
}

QStringList ZMDocumentExtensions()
{
    TFormatTable &table = Formats();
    QMutexLocker locker(&table.Lock);
    QStringList extensions;
    for (const auto &entry : table.ByExtension)
        extensions << entry.first;
    return extensions;
}
