/*
 * Finds a module's function by name, loading its library on first use. A lookup tries the provided
 * entries first, then the remembered failures, then the loaded libraries. All three tables share
 * one lock.
 */
#include "platform/uModules.h"

#include "platform/uZMUserFolders.h"

#include <QLibrary>
#include <QMutex>
#include <QMutexLocker>

#include <map>
#include <memory>
#include <string>

namespace {

struct TModuleTable
{
    // Held while a library loads, too, and not recursive: code that runs during loading must not
    // call back into these functions.
    QMutex Lock;
    // Keyed by the entry name alone, whichever module is asked for, so entry names must differ
    // between modules.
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

void ZMProvideModuleEntry(const char *entry, QFunctionPointer function)
{
    TModuleTable &table = Modules();
    QMutexLocker locker(&table.Lock);
    table.Provided[entry] = function;
}

QFunctionPointer ZMModuleEntry(const char *module, const char *entry, QString *error)
{
    TModuleTable &table = Modules();
    QMutexLocker locker(&table.Lock);
    if (const auto provided = table.Provided.find(entry); provided != table.Provided.end())
        return provided->second;
    if (const auto failed = table.Failed.find(module); failed != table.Failed.end()) {
        SetError(error, failed->second);
        return nullptr;
    }
    // Makes an empty slot for a module not seen before; it is filled only after a successful load.
    std::unique_ptr<QLibrary> &library = table.Loaded[module];
    if (!library) {
        const QString path = ProgramModuleFolder() + QStringLiteral("zelmarosh-%1.so").arg(QLatin1String(module));
        auto candidate = std::make_unique<QLibrary>(path);
        // Every symbol now: a module that does not fit this executable fails
        // here with the name it lacks, not later in the middle of a call.
        candidate->setLoadHints(QLibrary::ResolveAllSymbolsHint);
        if (!candidate->load()) {
            const QString text = QStringLiteral("The program's %1 module could not be loaded: %2")
                                     .arg(QLatin1String(module), candidate->errorString());
            // This ends the life of the slot that library refers to, so library must not be used
            // after it.
            table.Loaded.erase(module);
            table.Failed[module] = text;
            SetError(error, text);
            return nullptr;
        }
        library = std::move(candidate);
    }
    // A missing entry is not put in Failed: the module stays loaded and its other entries still
    // resolve.
    const QFunctionPointer function = library->resolve(entry);
    if (!function)
        SetError(error, QStringLiteral("The program's %1 module has no entry %2: %3")
                            .arg(QLatin1String(module), QLatin1String(entry), library->fileName()));
    return function;
}
