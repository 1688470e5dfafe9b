#pragma once
// The parts of the viewer that need large libraries live in modules beside
// the executable, "zelmarosh-<name>.so", loaded the first time a file needs
// them: "documents" (the readers of PDF, XPS, DjVu, CHM, comics and e-books,
// with poppler, libgxps, djvulibre, chmlib, libmobi) and "media" (the
// GStreamer and Qt Multimedia engines). A viewer showing text, and the main
// window, never map those libraries: loading them was most of a start.
//
// A module reaches the program's own functions through the symbols the
// executable exports. Programs that link a module's code themselves (the
// tests, the benchmarks) provide its entries up front instead.
//
// Threads: any. Each module is loaded at most once per process, under a lock;
// a module that failed to load is not tried again and keeps its error.
#include <QString>
#include <QStringList>

class TBaseMMWrapper;

// The entries the modules export (extern "C": found by name).
extern "C" {
// Registers every reader of the documents module with the document registry.
void ZMRegisterDocumentReaders();
// A new engine of the media module (mmselDS: GStreamer, mmselWMP9: Qt
// Multimedia); null for a kind it does not have.
TBaseMMWrapper *ZMNewMediaEngine(int kind);
}

// The function Entry of Module; null with *Error naming the module's file and
// why it could not be used (missing, or a symbol it needs is not there).
QFunctionPointer ZMViewerModuleEntry(const char *module, const char *entry, QString *error);
// Makes Entry known without loading its module.
void ZMProvideViewerModuleEntry(const char *entry, QFunctionPointer function);

// The extensions the documents module reads, known before it is loaded.
QStringList ZMModuleDocumentExtensions();
// Registers, for each of those extensions without a reader yet, a reader that
// loads the module, lets it register its real readers and opens through them.
void ZMRegisterModuleDocumentFormats();
