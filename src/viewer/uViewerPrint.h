#pragma once
// The viewer's print dialog, in the "print" module (platform/uModules.h):
// Qt's print support and the printing system's libraries are mapped when the
// user first prints, not at every start. The pages themselves are drawn by
// the viewer on the printer it is handed, as on any paged device.
#include <QString>

#include <functional>
#include <memory>

class QPagedPaintDevice;
class QWidget;

struct TZMPrintSetup
{
    // A page range the dialog offers, first to last from 1 (none when LastPage is 0).
    int FirstPage = 0;
    int LastPage = 0;
    // "Selection" is offered, and chosen at first.
    bool OfferSelection = false;
    bool HighResolution = false;
};

// What the user chose: the selection only, or the pages FromPage to ToPage
// (from 1; 0 for both: every page).
struct TZMPrintChoice
{
    bool SelectionOnly = false;
    int FromPage = 0;
    int ToPage = 0;
};

// Runs once the dialog is gone, when the user accepted it; the printer is
// the caller's to keep as long as it prints.
using TZMPrintAccepted = std::function<void(std::shared_ptr<QPagedPaintDevice> printer, const TZMPrintChoice &choice)>;

// Opens the print dialog over parent (it is shown, not run). False with
// *error when the print module cannot be loaded.
bool ZMOpenPrintDialog(QWidget *parent, const TZMPrintSetup &setup, TZMPrintAccepted accepted, QString *error);

extern "C" {
// The print module's entry.
void ZMModuleOpenPrintDialog(QWidget *parent, const TZMPrintSetup *setup, const TZMPrintAccepted *accepted);
}
