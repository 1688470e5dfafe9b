#pragma once
// The viewer's modules (platform/uModules.h), loaded the first time a file
// needs them: "documents" (the readers of PDF, XPS, DjVu, CHM, comics and
// e-books, with poppler, libgxps, djvulibre, chmlib, libmobi) and "media" (the
// GStreamer and Qt Multimedia engines, and the projectM visualiser). A viewer
// showing text, and the main window, never map those libraries.
#include "platform/uModules.h"

#include <QString>
#include <QStringList>

class TAudioDevicesWatcher;
class TBaseMMWrapper;

// The entries the modules export (extern "C": found by name).
extern "C" {
// Registers every reader of the documents module with the document registry.
void ZMRegisterDocumentReaders();
// A new engine of the media module (mmselDS: GStreamer, mmselWMP9: Qt
// Multimedia); null for a kind it does not have.
TBaseMMWrapper *ZMNewMediaEngine(int kind);
// The visualiser's process (media module, as it draws with projectM):
// "-ZMVisualiser CHANNEL"; its exit code.
int ZMRunVisualiser(const QStringList *arguments);
// The system's audio outputs (media module, with Qt Multimedia): the watcher
// hears of every change of the list; the default output's identity.
bool ZMWatchAudioOutputs(TAudioDevicesWatcher *watcher);
void ZMDefaultAudioOutputId(QByteArray *id);
}

// The extensions the documents module reads, known before it is loaded.
QStringList ZMModuleDocumentExtensions();
// Registers, for each of those extensions without a reader yet, a reader that
// loads the module, lets it register its real readers and opens through them.
void ZMRegisterModuleDocumentFormats();
