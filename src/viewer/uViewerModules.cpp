/*
 * Gives the viewer entry points to code that lives in loadable modules: each looks its function up
 * with ZM_MODULE_FUNCTION when it is called and fails with an error text if that gives nothing.
 * For documents the entry is an opener registered per extension; its first use lets the module
 * register its readers and then opens the same path again through the registry.
 */
#include "viewer/uViewerModules.h"

#include "viewer/uViewerPrint.h"
#include "viewer/uVisualiserHost.h"
#include "viewer/uZMDocument.h"

#include <QScopeGuard>

#include <cstdio>
#include <memory>

namespace {

void SetError(QString *error, const QString &text)
{
    // Callers that do not want the text may pass null.
    if (error)
        *error = text;
}

} // namespace

// --- documents ---------------------------------------------------------------

QStringList ZMModuleDocumentExtensions()
{
    return {QStringLiteral("pdf"),  QStringLiteral("cbz"),  QStringLiteral("cbr"),     QStringLiteral("cb7"),
            QStringLiteral("cbt"),  QStringLiteral("xps"),  QStringLiteral("oxps"),    QStringLiteral("djvu"),
            QStringLiteral("djv"),  QStringLiteral("chm"),  QStringLiteral("mobi"),    QStringLiteral("azw"),
            QStringLiteral("azw3"), QStringLiteral("pdb"),  QStringLiteral("prc"),     QStringLiteral("epub"),
            QStringLiteral("fb2"),  QStringLiteral("fb2z"), QStringLiteral("zfb2"),    QStringLiteral("fb2.zip")};
}

namespace {

std::unique_ptr<TZMDocument> OpenThroughModule(const QByteArray &path, QString *error)
{
    // Once the module registered its readers this opener is gone; met again,
    // the module lacks a reader for the extension.
    static thread_local bool handingOver = false;
    if (handingOver) {
        SetError(error, QStringLiteral("The viewer's documents module has no reader for this kind of document."));
        return nullptr;
    }
    const auto registerReaders = ZM_MODULE_FUNCTION("documents", ZMRegisterDocumentReaders, error);
    if (!registerReaders)
        return nullptr;
    registerReaders();
    handingOver = true;
    // Cleared on every way out, so a failed open does not make the next document on this thread
    // look like one the module has no reader for.
    const auto done = qScopeGuard([] { handingOver = false; });
    return ZMOpenDocument(path, error);
}

} // namespace

void ZMRegisterModuleDocumentFormats()
{
    QStringList missing;
    for (const QString &extension : ZMModuleDocumentExtensions())
        if (!ZMDocumentExtensions().contains(extension))
            missing << extension;
    if (!missing.isEmpty())
        ZMRegisterDocumentFormat(missing, OpenThroughModule);
}

// --- visualiser ----------------------------------------------------------------

int RunVisualiserRole(const QStringList &args)
{
    QString error;
    const auto run = ZM_MODULE_FUNCTION("media", ZMRunVisualiser, &error);
    if (!run) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 2;
    }
    return run(&args);
}

bool ZMOpenPrintDialog(QWidget *parent, const TZMPrintSetup &setup, TZMPrintAccepted accepted, QString *error)
{
    const auto open = ZM_MODULE_FUNCTION("print", ZMModuleOpenPrintDialog, error);
    if (!open)
        return false;
    // Both addresses are good for this call only, and accepted is destroyed when it returns, so a
    // dialog that stays open needs its own copies.
    open(parent, &setup, &accepted);
    return true;
}
