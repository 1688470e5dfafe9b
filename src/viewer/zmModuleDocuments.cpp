// The entry of the documents module (see uViewerModules.h).
#include "viewer/uViewerModules.h"
#include "viewer/uZMViewerDocumentFormats.h"

extern "C" Q_DECL_EXPORT void ZMRegisterDocumentReaders() { ZMRegisterViewerDocumentFormats(); }
