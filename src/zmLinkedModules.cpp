// Programs that link the modules' code themselves (the tests, the
// benchmarks) get each module entry provided before main(): they have no
// exported symbols for a loaded module to bind to.
#include "Utils/uSecretStore.h"
#include "hashdup/uHashImpl.h"
#include "nonwinfs/uLibArchiveReader.h"
#include "platform/uGioFileOps.h"
#include "viewer/MMTagWrapper.h"
#include "viewer/uViewerModules.h"

namespace {

const bool Provided = [] {
    ZMProvideModuleEntry("ZMRegisterDocumentReaders", QFunctionPointer(&ZMRegisterDocumentReaders));
    ZMProvideModuleEntry("ZMNewMediaEngine", QFunctionPointer(&ZMNewMediaEngine));
    ZMProvideModuleEntry("ZMRunVisualiser", QFunctionPointer(&ZMRunVisualiser));
    ZMProvideModuleEntry("ZMWatchAudioOutputs", QFunctionPointer(&ZMWatchAudioOutputs));
    ZMProvideModuleEntry("ZMDefaultAudioOutputId", QFunctionPointer(&ZMDefaultAudioOutputId));
    ZMProvideModuleEntry("ZMNewModuleHash", QFunctionPointer(&ZMNewModuleHash));
    ZMProvideModuleEntry("ZMReadAudioTags", QFunctionPointer(&ZMReadAudioTags));
    ZMProvideModuleEntry("ZMNewLibArchiveReader", QFunctionPointer(&ZMNewLibArchiveReader));
    ZMProvideModuleEntry("ZMGioIsLocalFolder", QFunctionPointer(&ZMGioIsLocalFolder));
    ZMProvideModuleEntry("ZMGioIsFolder", QFunctionPointer(&ZMGioIsFolder));
    ZMProvideModuleEntry("ZMGioRun", QFunctionPointer(&ZMGioRun));
    ZMProvideModuleEntry("ZMRunSecretJob", QFunctionPointer(&ZMRunSecretJob));
    return true;
}();

} // namespace
