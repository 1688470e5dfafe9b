// The pane as a search pane: the search panel above the list, the search
// model in use, its results opened, and the panel's progress in the status bar.
#include "frmLV/frmFrame2.h"

#include "UtilsUI/uTaskDialog.h"
#include "frmLV/clsZMColumnHeader.h"
#include "frmLV/frmBreadcrumb.h"
#include "frmLV/frmLVSyncsManager.h"
#include "frmLV/frmPaneStatusBar.h"
#include "frmLV/frmSearchFS.h"
#include "lang/uLang.h"

#include <QApplication>
#include <QVBoxLayout>

void TFrame2::BuildSearchPanel()
{
    FControler->SearchFrameShow();
    TFrmSearchFS *search = FControler->SearchResults();
    FSearchPanel = new TfrmSearchPanel(this);
    FColumn->insertWidget(0, FSearchPanel);
    if (search) {
        // The found items' own location asks and reports as the shell list
        // does; its texts are those of the default columns.
        TIShellFolderList &origin = search->Origin();
        BindShellModelCallbacks(&origin);
        origin.ColumnHeaders = nullptr;
        search->ColumnHeaders = FViews->ZMColumnHeaders();
        search->OnOpenFile = origin.OnOpenFile;
        search->OnShowProperties = origin.OnShowProperties;
        search->ApplyColumns();
        search->OnFolderToOpen = [this](const ItemIdList &folder, const ItemIdList &preselected) {
            emit SearchQueryOpenFolder(folder, preselected);
        };
        search->OnInformation = [this](const QString &text) { OpenTaskMessage(this, text, tiInformation); };
        search->OnEntriesRead = [this] { SetAppHintToSelectionState(); }; // the totals are whole now
    }
    FSearchPanel->SetModel(search);
    connect(FSearchPanel, &TfrmSearchPanel::SearchQuit, this, &TFrame2::SearchQuit);
    const auto searchRequest = [this](void (TFrmLVControler::*request)()) {
        try {
            (FControler.get()->*request)();
        } catch (const EZMControlerError &error) {
            emit SearchFailed(QString::fromUtf8(error.what()));
        }
    };
    connect(FSearchPanel, &TfrmSearchPanel::SearchStartAsked, this,
            [searchRequest] { searchRequest(&TFrmLVControler::SearchFrameStart); });
    connect(FSearchPanel, &TfrmSearchPanel::SearchAbortAsked, this,
            [searchRequest] { searchRequest(&TFrmLVControler::SearchFrameAbort); });
    connect(FSearchPanel, &TfrmSearchPanel::SearchError, this, &TFrame2::SearchFailed);
    connect(FSearchPanel, &TfrmSearchPanel::StatusText, this, [this](int label, const QString &text, const QColor &color) {
        TFitLabel *labels[] = {FStatusBars->FolderStats(), FStatusBars->DiskSpace(), FStatusBars->SelectionStats()};
        TFitLabel *target = labels[qBound(0, label, 2)];
        QPalette palette = target->palette();
        palette.setColor(QPalette::WindowText, color.isValid() ? color : FStatusBars->palette().color(QPalette::WindowText));
        target->setPalette(palette);
        target->SetForms({text});
    });
    // Keys typed in the panel are its fields' own: the window gives up its
    // standard keys (F2, Space, Backspace, Escape, ...) while they are there.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *now) {
        const auto inPanel = [this](QWidget *w) { return w && (w == FSearchPanel || FSearchPanel->isAncestorOf(w)); };
        if (!FSearchPanel || inPanel(old) == inPanel(now))
            return;
        FSearchPanel->SetEntered(inPanel(now));
        Notify(pcFrame2Focused, !inPanel(now));
    });
    connect(FSearchPanel, &TfrmSearchPanel::SearchFinishedShown, this, [this] {
        if (FViews->isVisible())
            FViews->setFocus();
    });
}

void TFrame2::SearchShow(const QStringList *itemMasks, const QStringList *baseDirs, TSearchLiteSetting lite)
{
    if (!FSearchPanel)
        BuildSearchPanel();
    FSidePanels->Hide();
    FCrumbBar->hide();
    FTabs->Strip()->hide();
    for (TFitLabel *label : {FStatusBars->FolderStats(), FStatusBars->DiskSpace(), FStatusBars->SelectionStats()})
        label->SetForms({QStringLiteral(" ")});
    FStatusBars->Gauge()->hide();
    FSearchMode = true;
    FControler->SearchFrameShow();
    FSearchPanel->ShowSystemAndHidden = FShowSystemAndHidden;
    FSearchPanel->show();
    FSearchPanel->SearchShow(itemMasks, baseDirs, lite);
}
