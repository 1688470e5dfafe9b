/*
 * Registers the PDF and comic book readers by file extension, once per process even when several
 * threads call at the same time.
 */
#include "viewer/uZMViewerDocumentFormats.h"

#include <mutex>

void ZMRegisterViewerDocumentFormats()
{
    static std::once_flag registered;
    std::call_once(registered, [] {
        ZMRegisterDocumentFormat({QStringLiteral("pdf")}, ZMOpenPdfDocument);
        ZMRegisterDocumentFormat({QStringLiteral("cbz"), QStringLiteral("cbr"), QStringLiteral("cb7"), QStringLiteral("cbt")},
                                 ZMOpenComicDocument);
    });
}
