/*
 * Wraps dlopen, dlsym and dlclose around a single handle; Load drops the previous library first,
 * so after a failure nothing is loaded.
 */
#include "platform/uDynamicLibrary.h"

#include "platform/uPathBytes.h"

#include <QFile>

#include <dlfcn.h>

bool TDynamicLibrary::Load(const QString &Path)
{
    Unload();
    // A relative name would make the loader search its own path list.
    if (!Path.startsWith(QLatin1Char('/'))) {
        FErrorText = QStringLiteral("not an absolute path: %1").arg(Path);
        return false;
    }
    FHandle = ::dlopen(ZMPathToBytes(Path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!FHandle) {
        // dlerror describes the latest loader error and may return null, hence the empty text.
        const char *error = ::dlerror();
        FErrorText = error ? QString::fromLocal8Bit(error) : QString();
        return false;
    }
    FErrorText.clear();
    return true;
}

// Addresses obtained from Symbol must not be used after this.
void TDynamicLibrary::Unload()
{
    if (FHandle)
        ::dlclose(FHandle);
    FHandle = nullptr;
}

void *TDynamicLibrary::Symbol(const char *Name) const
{
    return FHandle ? ::dlsym(FHandle, Name) : nullptr;
}
