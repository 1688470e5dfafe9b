// The print module's entry (uViewerPrint.h): the print dialog and its printer.
#include "viewer/uViewerPrint.h"

#include <QPrintDialog>
#include <QPrinter>

void ZMModuleOpenPrintDialog(QWidget *parent, const TZMPrintSetup *setup, const TZMPrintAccepted *accepted)
{
    // Shared because the dialog holds a plain pointer to it, while the caller's function receives
    // it after the dialog is gone.
    auto printer = std::make_shared<QPrinter>(setup->HighResolution ? QPrinter::HighResolution : QPrinter::ScreenResolution);
    // A last page of 0 means that no page range is offered.
    const bool pageRange = setup->LastPage > 0;
    if (pageRange)
        printer->setFromTo(setup->FirstPage, setup->LastPage);
    if (setup->OfferSelection)
        printer->setPrintRange(QPrinter::Selection);
    auto *dialog = new QPrintDialog(printer.get(), parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    if (pageRange) {
        dialog->setMinMax(setup->FirstPage, setup->LastPage);
        dialog->setOption(QAbstractPrintDialog::PrintPageRange, true);
    }
    dialog->setOption(QAbstractPrintDialog::PrintSelection, setup->OfferSelection);
    // The dialog is also destroyed after a cancel, so acceptance is noted here and checked in the
    // destroyed handler.
    auto chosen = std::make_shared<bool>(false);
    QObject::connect(dialog, &QDialog::accepted, dialog, [chosen] { *chosen = true; });
    // The dialog opens without blocking, so the caller's function is copied rather than reached
    // through its pointer later.
    QObject::connect(dialog, &QObject::destroyed, parent, [printer, chosen, done = *accepted] {
        if (!*chosen)
            return;
        const TZMPrintChoice choice{printer->printRange() == QPrinter::Selection, printer->fromPage(), printer->toPage()};
        done(printer, choice);
    });
    dialog->open();
}
