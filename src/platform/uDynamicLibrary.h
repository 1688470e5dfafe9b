#pragma once
// A shared library loaded at run time (dlopen with immediate binding, its
// symbols kept local). Owns the handle: unloaded when destroyed. Not thread
// safe by itself; owners serialise loading and unloading.
#include <QString>

class TDynamicLibrary
{
public:
    TDynamicLibrary() = default;
    ~TDynamicLibrary() { Unload(); }
    TDynamicLibrary(const TDynamicLibrary &) = delete;
    TDynamicLibrary &operator=(const TDynamicLibrary &) = delete;

    // Loads the library at an absolute path; false with ErrorText set when it
    // cannot be loaded.
    bool Load(const QString &Path);
    void Unload();
    bool IsLoaded() const { return FHandle != nullptr; }
    // The address of an exported symbol, or null.
    void *Symbol(const char *Name) const;
    QString ErrorText() const { return FErrorText; }

private:
    void *FHandle = nullptr;
    QString FErrorText;
};
