// Programs that link the modules' code themselves (the tests, the
// benchmarks) get each module entry provided before main(): they have no
// exported symbols for a loaded module to bind to. A program that reaches
// only some modules names them (ZM_LINKED_SOME and ZM_LINKED_<module>=1):
// the libraries of the others are then not mapped at its every start.
#ifndef ZM_LINKED_SOME
#define ZM_LINKED_documents 1
#define ZM_LINKED_media 1
#define ZM_LINKED_tags 1
#define ZM_LINKED_print 1
#define ZM_LINKED_secrets 1
#define ZM_LINKED_gio 1
#define ZM_LINKED_net 1
#define ZM_LINKED_archive 1
#define ZM_LINKED_ftp 1
#define ZM_LINKED_hashing 1
#define ZM_LINKED_codeview 1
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
#if ZM_LINKED_ftp
#include "nonwinfs/uFTPClient.h"
#endif
#if ZM_LINKED_gio
#include "platform/uGioFileOps.h"
#endif
#if ZM_LINKED_net
#include "platform/uZMHttp.h"
#endif
#if ZM_LINKED_tags
#include "viewer/MMTagWrapper.h"
#endif
#if ZM_LINKED_documents || ZM_LINKED_media
#include "viewer/uViewerModules.h"
#endif
#if ZM_LINKED_codeview
#include "viewer/uCodeView.h"
#endif
#if ZM_LINKED_print
#include "viewer/uViewerPrint.h"
#endif

namespace {

const bool Provided = [] {
#if ZM_LINKED_documents
    ZM_PROVIDE_MODULE_ENTRY(ZMRegisterDocumentReaders);
#endif
#if ZM_LINKED_media
    ZM_PROVIDE_MODULE_ENTRY(ZMNewMediaEngine);
    ZM_PROVIDE_MODULE_ENTRY(ZMRunVisualiser);
    ZM_PROVIDE_MODULE_ENTRY(ZMWatchAudioOutputs);
    ZM_PROVIDE_MODULE_ENTRY(ZMDefaultAudioOutputId);
#endif
#if ZM_LINKED_codeview
    ZM_PROVIDE_MODULE_ENTRY(ZMNewCodeView);
#endif
#if ZM_LINKED_print
    ZM_PROVIDE_MODULE_ENTRY(ZMModuleOpenPrintDialog);
#endif
#if ZM_LINKED_hashing
    ZM_PROVIDE_MODULE_ENTRY(ZMNewModuleHash);
#endif
#if ZM_LINKED_tags
    ZM_PROVIDE_MODULE_ENTRY(ZMReadAudioTags);
#endif
#if ZM_LINKED_archive
    ZM_PROVIDE_MODULE_ENTRY(ZMNewLibArchiveReader);
#endif
#if ZM_LINKED_ftp
    ZM_PROVIDE_MODULE_ENTRY(ZMNewFTPSession);
    ZM_PROVIDE_MODULE_ENTRY(ZMFTPTlsAvailable);
#endif
#if ZM_LINKED_gio
    ZM_PROVIDE_MODULE_ENTRY(ZMGioIsLocalFolder);
    ZM_PROVIDE_MODULE_ENTRY(ZMGioIsFolder);
    ZM_PROVIDE_MODULE_ENTRY(ZMGioRun);
    ZM_PROVIDE_MODULE_ENTRY(ZMGioBytesOf);
#endif
#if ZM_LINKED_secrets
    ZM_PROVIDE_MODULE_ENTRY(ZMRunSecretJob);
#endif
#if ZM_LINKED_net
    ZM_PROVIDE_MODULE_ENTRY(ZMNewModuleHttpClient);
    ZM_PROVIDE_MODULE_ENTRY(ZMPrepareModuleHttp);
#endif
    return true;
}();

} // namespace
