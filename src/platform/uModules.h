#pragma once
// The parts of the program that need large libraries live in modules beside
// the executable, "zelmarosh-<name>.so", loaded the first time they are
// needed, so that a process that never uses them never maps those libraries:
// loading them was most of a viewer's start. The module list is
// ZM_MODULES in src/CMakeLists.txt; each module declares its extern "C"
// entries once, in the header of the code that calls them. The module's
// definition includes that header (a C function defined with another
// signature does not compile), and callers and providers take the entry's
// type from that declaration through ZM_MODULE_FUNCTION and
// ZM_PROVIDE_MODULE_ENTRY, so no call spells the type by hand.
//
// A module reaches the program's own functions through the symbols the
// executable exports. Programs that link a module's code themselves (the
// tests, the benchmarks: src/zmLinkedModules.cpp) provide its entries up
// front instead.
//
// Threads: any. Each module is loaded at most once per process, under a lock;
// a module that failed to load is not tried again and keeps its error.
#include <QString>

// The function Entry of Module; null with *Error naming the module's file and
// why it could not be used (missing, or a symbol it needs is not there).
QFunctionPointer ZMModuleEntry(const char *module, const char *entry, QString *error);
// Makes Entry known without loading its module.
void ZMProvideModuleEntry(const char *entry, QFunctionPointer function);

// ZMModuleEntry typed as the entry's own function type.
template <class TFunction>
TFunction *ZMModuleFunction(const char *module, const char *entry, QString *error)
{
    return reinterpret_cast<TFunction *>(ZMModuleEntry(module, entry, error));
}

// The entry Entry (an extern "C" function declared in a header) of Module,
// typed as its declaration says and looked up by that very name.
#define ZM_MODULE_FUNCTION(Module, Entry, Error) ZMModuleFunction<decltype(Entry)>(Module, #Entry, Error)
// Makes Entry known without loading its module (programs that link it).
#define ZM_PROVIDE_MODULE_ENTRY(Entry) ZMProvideModuleEntry(#Entry, QFunctionPointer(&Entry))
