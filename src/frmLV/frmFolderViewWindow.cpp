#include "frmLV/frmFolderViewWindow.h"

#include "frmLV/clsIShellFolderList.h"
#include "frmLV/frmLVSyncsManager.h"
#include "frmLV/uLVModelBinding.h"
#include "lang/uLang.h"
#include "platform/uPathBytes.h"
#include "Utils/libShellExecute.h"
#include "Utils/uColorWord.h"
#include "Utils/uSettings.h"

#include <QMessageBox>

TfrmFolderViewWindow::TfrmFolderViewWindow(const QString &startPath, QWidget *parent)
    : QMainWindow(parent), FModel(std::make_unique<TIShellFolderList>())
{
    FFrame = new TfrmLVSyncsManager(this);
    setCentralWidget(FFrame);
    FBinding = new TLVModelBinding(FFrame, FModel.get(), this);
    FModel->ColumnHeaders = FFrame->ZMColumnHeaders();
    FModel->SetImageSortAscIdx(TfrmLVSyncsManager::SortAscendingImage);
    FModel->SetImageSortDescIdx(TfrmLVSyncsManager::SortDescendingImage);
    FFrame->SetColorWindowBackground(ColorWordToQColor(ZMSettings::ColorBackground));
    FFrame->SetColorTexte(ColorWordToQColor(ZMSettings::ColorTexte));
    FFrame->SetColorSelection(ColorWordToQColor(ZMSettings::ColorSelection));
    FFrame->SetColorBackgrSelection(ColorWordToQColor(ZMSettings::ColorBackgrSelection));
    FFrame->SetColorCurrTexte(ColorWordToQColor(ZMSettings::ColorCurrTexte));
    FFrame->SetColorCurrBckGrTexte(ColorWordToQColor(ZMSettings::ColorCurrBckGrTexte));
    FFrame->SetColorOdd(ColorWordToQColor(ZMSettings::ColorOdd));
    FFrame->SetColorCompressed(ColorWordToQColor(ZMSettings::ColorCompressed));
    FFrame->SetShowGridLineInReport(ZMSettings::GridLine);
    FModel->bShowHiddenSystem = ZMSettings::ShowHiddenSystem;
    FModel->SetbSortFolders(ZMSettings::SortFolders);
    FModel->SetSortWithLogicalOrder(ZMSettings::SortWithLogicalOrder);
    // Through our own launcher: a file URL would re-encode a name that is not UTF-8.
    FModel->OnOpenFile = [this](const QString &path) { ShellExecuteFile(this, path, QString()); };
    FModel->OnErrorMessage = [this](const QString &text) { QMessageBox::warning(this, ZMText("ZMTitle"), text); };
    FModel->OnRenameError = FModel->OnErrorMessage;
    FModel->OnColumnsChanged = [this] { FFrame->SetViewMode(FFrame->ViewMode()); };
    FModel->SetPath(startPath, true);
    UpdateCaption();
    connect(FBinding, &TLVModelBinding::LocationMayHaveChanged, this, &TfrmFolderViewWindow::UpdateCaption);
}

TfrmFolderViewWindow::~TfrmFolderViewWindow()
{
    delete FBinding;
    FModel->CloseFS();
}

void TfrmFolderViewWindow::UpdateCaption()
{
    const QString caption = FModel->Address.isEmpty() ? ZMText("ZMTitle")
                                                      : ZMPathForDisplay(FModel->Address) + QStringLiteral(" - ") + ZMText("ZMTitle");
    if (windowTitle() != caption)
        setWindowTitle(caption);
}
