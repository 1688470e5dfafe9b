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
    ZM_PROVIDE_MODULE_ENTRY(ZMRegisterDocumentReaders);
    ZM_PROVIDE_MODULE_ENTRY(ZMNewMediaEngine);
    ZM_PROVIDE_MODULE_ENTRY(ZMRunVisualiser);
    ZM_PROVIDE_MODULE_ENTRY(ZMWatchAudioOutputs);
    ZM_PROVIDE_MODULE_ENTRY(ZMDefaultAudioOutputId);
    ZM_PROVIDE_MODULE_ENTRY(ZMNewModuleHash);
    ZM_PROVIDE_MODULE_ENTRY(ZMReadAudioTags);
    ZM_PROVIDE_MODULE_ENTRY(ZMNewLibArchiveReader);
    ZM_PROVIDE_MODULE_ENTRY(ZMGioIsLocalFolder);
    ZM_PROVIDE_MODULE_ENTRY(ZMGioIsFolder);
    ZM_PROVIDE_MODULE_ENTRY(ZMGioRun);
    ZM_PROVIDE_MODULE_ENTRY(ZMRunSecretJob);
    return true;
}();

} // namespace
