#include "viewer/uViewerModules.h"

#include "Utils/uSettingsFiles.h"
#include "viewer/uZMDocument.h"

#include <QLibrary>
#include <QMutex>
#include <QMutexLocker>
#include <QScopeGuard>

#include <map>
#include <memory>
#include <string>

namespace {

struct TModuleTable
{
    QMutex Lock;
    std::map<std::string, QFunctionPointer> Provided;
    std::map<std::string, std::unique_ptr<QLibrary>> Loaded; // never unloaded: their code may be running
    std::map<std::string, QString> Failed;
};

TModuleTable &Modules()
{
    static TModuleTable table;
    return table;
}

void SetError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

} // namespace

void ZMProvideViewerModuleEntry(const char *entry, QFunctionPointer function)
{
    TModuleTable &table = Modules();
    QMutexLocker locker(&table.Lock);
    table.Provided[entry] = function;
}

QFunctionPointer ZMViewerModuleEntry(const char *module, const char *entry, QString *error)
{
    TModuleTable &table = Modules();
    QMutexLocker locker(&table.Lock);
    if (const auto provided = table.Provided.find(entry); provided != table.Provided.end())
        return provided->second;
    if (const auto failed = table.Failed.find(module); failed != table.Failed.end()) {
        SetError(error, failed->second);
        return nullptr;
    }
    std::unique_ptr<QLibrary> &library = table.Loaded[module];
    if (!library) {
        const QString path = ExeFolder + QStringLiteral("zelmarosh-%1.so").arg(QLatin1String(module));
        auto candidate = std::make_unique<QLibrary>(path);
        // Every symbol now: a module that does not fit this executable fails
        // here with the name it lacks, not later in the middle of a call.
        candidate->setLoadHints(QLibrary::ResolveAllSymbolsHint);
        if (!candidate->load()) {
            const QString text = QStringLiteral("The viewer's %1 module could not be loaded: %2")
                                     .arg(QLatin1String(module), candidate->errorString());
            table.Loaded.erase(module);
            table.Failed[module] = text;
            SetError(error, text);
            return nullptr;
        }
        library = std::move(candidate);
    }
    const QFunctionPointer function = library->resolve(entry);
    if (!function)
        SetError(error, QStringLiteral("The viewer's %1 module has no entry %2: %3")
                            .arg(QLatin1String(module), QLatin1String(entry), library->fileName()));
    return function;
}

// --- documents ---------------------------------------------------------------

QStringList ZMModuleDocumentExtensions()
{
    return {QStringLiteral("pdf"),  QStringLiteral("cbz"),  QStringLiteral("cbr"),     QStringLiteral("cb7"),
            QStringLiteral("cbt"),  QStringLiteral("xps"),  QStringLiteral("oxps"),    QStringLiteral("djvu"),
            QStringLiteral("djv"),  QStringLiteral("chm"),  QStringLiteral("mobi"),    QStringLiteral("azw"),
            QStringLiteral("azw3"), QStringLiteral("pdb"),  QStringLiteral("prc"),     QStringLiteral("epub"),
            QStringLiteral("fb2"),  QStringLiteral("fb2z"), QStringLiteral("zfb2"),    QStringLiteral("fb2.zip")};
}

namespace {

std::unique_ptr<TZMDocument> OpenThroughModule(const QByteArray &path, QString *error)
{
    // Once the module registered its readers this opener is gone; met again,
    // the module lacks a reader for the extension.
    static thread_local bool handingOver = false;
    if (handingOver) {
        SetError(error, QStringLiteral("The viewer's documents module has no reader for this kind of document."));
        return nullptr;
    }
    const auto registerReaders = reinterpret_cast<void (*)()>(ZMViewerModuleEntry("documents", "ZMRegisterDocumentReaders", error));
    if (!registerReaders)
        return nullptr;
    registerReaders();
    handingOver = true;
    const auto done = qScopeGuard([] { handingOver = false; });
    return ZMOpenDocument(path, error);
}

} // namespace

void ZMRegisterModuleDocumentFormats()
{
    QStringList missing;
    for (const QString &extension : ZMModuleDocumentExtensions())
        if (!ZMDocumentExtensions().contains(extension))
            missing << extension;
    if (!missing.isEmpty())
        ZMRegisterDocumentFormat(missing, OpenThroughModule);
}
