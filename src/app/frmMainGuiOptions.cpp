// The main window's "Preferences": the options dialog with what only the
// window knows (its view modes, its commands, its menus), and the settings
// taken back into both panes after Apply.
#include "app/frmMainGui.h"

#include "Utils/uSettings.h"
#include "app/frmOptions.h"
#include "app/frmRibbon.h"
#include "frmLV/frmFrame2.h"
#include "lang/uLang.h"

#include <QAction>

namespace {

const char *const SideViewActions[] = {"ActReport", "ActReportLarge", "ActIcons", "ActList", "ActThumbs", "ActFlow"};

} // namespace

QStringList AllViewerModeCaptions()
{
    // By mode number: text, binary, hex, Unicode, Unicode hex, rich text,
    // media, preview, web, document, image, plug-in.
    const char *const keys[] = {"ZMViewModeText",  "ZMViewModeBinary", "ZMViewModeHexa",     "ZMViewModeUnicode",
                                "ZMViewModeUHex",  "ZMViewModeRtf",    "ZMPrefsModeMedia",   "ZMPrefsModePreview",
                                "ZMViewModeWeb",   "ZMPrefsModeDocument", "ZMPrefsModeImage", "ZMPrefsModePlugin"};
    QStringList captions;
    for (const char *key : keys)
        captions << ZMText(key);
    return captions;
}

void TfrmMainGui::ShowPreferences()
{
    TZMOptions dialog(this);
    for (const bool left : {true, false}) {
        QStringList &captions = left ? dialog.ListDispLeft : dialog.ListDispRight;
        QString &selected = left ? dialog.SelectedDisplayModeLeft : dialog.SelectedDisplayModeRight;
        for (const char *name : SideViewActions) {
            const QAction *action = Action(QString::fromLatin1(name) + (left ? u'L' : u'R'));
            captions << action->text().remove(u'&');
            if (action->isChecked())
                selected = captions.last();
        }
    }
    dialog.ListViewerModes = AllViewerModeCaptions();
    for (const char *name : {"ActDisplayAppBarWithBigIcons", "ActFolderTabBottom", "ActLVAutoShowInfotip",
                             "ActLVCheckBoxes", "ActLVRectangleMarquee", "ActShowHideCentreBar"})
        dialog.BoundActions.insert(QString::fromLatin1(name), Action(QString::fromLatin1(name)));
    dialog.CallBackSwitchMenuToClassic = [this](TZMOptions *) { FRibbonMenus->itSwitchToMenuUIClick(); };
    dialog.CallBackSwitchMenuToRibbon = [this](TZMOptions *) { FRibbonMenus->itSwitchToRibbonUIClick(); };
    dialog.CallBackApplySettings = [this](TZMOptions *) { ApplyPreferences(); };
    dialog.CallBackRefreshLists = [this](TZMOptions *) {
        for (TFrame2 *pane : {FFrame21, FFrame22})
            if (pane->Controler())
                pane->tbToolRefreshClick(true);
    };
    dialog.exec();
}

void TfrmMainGui::ApplyPreferences()
{
    using namespace ZMSettings;
    const bool flows[] = {ThumbFlowLV1Visible, ThumbFlowLV2Visible};
    const int styles[] = {StyleLV1, StyleLV2};
    for (int side = 0; side < 2; ++side) {
        TFrame2 *pane = side == 0 ? FFrame21 : FFrame22;
        pane->SetFormatSizeSetting(FormatSize);
        pane->SetShowSystemAndHidden(ShowHiddenSystem);
        // The flow shows over the details view.
        SetViewMode(pane, side == 0 && styles[side] > 4 ? 0 : std::clamp(styles[side], 0, 4));
        if (flows[side])
            SetThumbFlow(pane);
    }
    Action(QStringLiteral("ActShowHideHiddenItems"))->setChecked(ShowHiddenSystem);
    Action(QStringLiteral("ActSortFolder"))->setChecked(SortFolders);
    Action(QStringLiteral("ActSortWithLogicalOrder"))->setChecked(SortWithLogicalOrder);
    Action(QStringLiteral("ActThumbInInfoTip"))->setChecked(ThumbnailInInfotip);
    Action(QStringLiteral("ActSendToTray"))->setChecked(PutInSysTray);
    Action(QStringLiteral("ActCloseToTray"))->setChecked(PutInSysTrayOnClose);
    ShowPaneToolBars(ShowListToolbar);
    RefreshNewsMenu();
}
