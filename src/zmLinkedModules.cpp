// Programs that link the modules' code themselves (the tests, the
// benchmarks) get each module entry provided before main(): they have no
// exported symbols for a loaded module to bind to. A program that reaches
// only some modules names them (ZM_LINKED_SOME and ZM_LINKED_<module>=1):
// the libraries of the others are then not mapped at its every start.
#ifndef ZM_LINKED_SOME
#define ZM_LINKED_documents 1
#define ZM_LINKED_media 1
#define ZM_LINKED_tags 1
#define ZM_LINKED_secrets 1
#define ZM_LINKED_gio 1
#define ZM_LINKED_archive 1
#define ZM_LINKED_hashing 1
#endif

#include "platform/uModules.h"
#if ZM_LINKED_secrets
#include "Utils/uSecretStore.h"
#endif
#if ZM_LINKED_hashing
#include "hashdup/uHashImpl.h"
#endif
#if ZM_LINKED_archive
#include "nonwinfs/uLibArchiveReader.h"
#endif
#if ZM_LINKED_gio
#include "platform/uGioFileOps.h"
#endif
#if ZM_LINKED_tags
#include "viewer/MMTagWrapper.h"
#endif
#if ZM_LINKED_documents || ZM_LINKED_media
#include "viewer/uViewerModules.h"
#endif

namespace {

const bool Provided = [] {
#if ZM_LINKED_documents
    ZMProvideModuleEntry("ZMRegisterDocumentReaders", QFunctionPointer(&ZMRegisterDocumentReaders));
#endif
#if ZM_LINKED_media
    ZMProvideModuleEntry("ZMNewMediaEngine", QFunctionPointer(&ZMNewMediaEngine));
    ZMProvideModuleEntry("ZMRunVisualiser", QFunctionPointer(&ZMRunVisualiser));
    ZMProvideModuleEntry("ZMWatchAudioOutputs", QFunctionPointer(&ZMWatchAudioOutputs));
    ZMProvideModuleEntry("ZMDefaultAudioOutputId", QFunctionPointer(&ZMDefaultAudioOutputId));
#endif
#if ZM_LINKED_hashing
    ZMProvideModuleEntry("ZMNewModuleHash", QFunctionPointer(&ZMNewModuleHash));
#endif
#if ZM_LINKED_tags
    ZMProvideModuleEntry("ZMReadAudioTags", QFunctionPointer(&ZMReadAudioTags));
#endif
#if ZM_LINKED_archive
    ZMProvideModuleEntry("ZMNewLibArchiveReader", QFunctionPointer(&ZMNewLibArchiveReader));
#endif
#if ZM_LINKED_gio
    ZMProvideModuleEntry("ZMGioIsLocalFolder", QFunctionPointer(&ZMGioIsLocalFolder));
    ZMProvideModuleEntry("ZMGioIsFolder", QFunctionPointer(&ZMGioIsFolder));
    ZMProvideModuleEntry("ZMGioRun", QFunctionPointer(&ZMGioRun));
#endif
#if ZM_LINKED_secrets
    ZMProvideModuleEntry("ZMRunSecretJob", QFunctionPointer(&ZMRunSecretJob));
#endif
    return true;
}();

} // namespace
