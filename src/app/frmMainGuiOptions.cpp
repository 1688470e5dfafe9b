// The main window's "Preferences": the options dialog with what only the
// window knows (its view modes, its commands, its menus), and the settings
// taken back into both panes after Apply.
#include "app/frmMainGui.h"

#include "Utils/uSettings.h"
#include "app/frmOptions.h"
#include "app/frmRibbon.h"
#include "frmLV/frmFrame2.h"
#include "frmLV/frmLVSyncsManager.h"
#include "lang/uLang.h"

#include <QAction>

QStringList AllViewerModeCaptions()
{
    // By mode number: text, binary, hex, Unicode, Unicode hex, rich text,
    // media, preview, web, document, image, plug-in. The modes the viewer has
    // a button for take its own caption, so one translation names both.
    const char *const keys[] = {"ZMViewModeText",  "ZMViewModeBinary", "ZMViewModeHexa",     "ZMViewModeUnicode",
                                "ZMViewModeUHex",  "ZMViewModeRtf",    "ZMPrefsModeMedia",   "ZMViewModeOLE",
                                "ZMViewModeWeb",   "ZMViewModeDocument", "ZMPrefsModeImage", "ZMPrefsModePlugin"};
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
        // The six views of the side, as its view menu lists them.
        for (const TPlaced &view : PlaceSpec(TPlace::MenuViewModes).Entries) {
            const QAction *action = Action(view.Id, left ? TActionSide::Left : TActionSide::Right);
            captions << action->text().remove(u'&');
            if (action->isChecked())
                selected = captions.last();
        }
    }
    dialog.ListViewerModes = AllViewerModeCaptions();
    for (const TActionId id : {TActionId::DisplayAppBarWithBigIcons, TActionId::FolderTabBottom,
                               TActionId::LVAutoShowInfotip, TActionId::LVCheckBoxes, TActionId::LVRectangleMarquee,
                               TActionId::ShowHideCentreBar})
        dialog.BoundActions.insert(id, Action(id));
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
        pane->Views()->SetShowGridLineInReport(GridLine);
        // The flow shows over the details view.
        SetViewMode(pane, side == 0 && styles[side] > 4 ? 0 : std::clamp(styles[side], 0, 4));
        if (flows[side])
            SetThumbFlow(pane);
    }
    Action(TActionId::ShowHideHiddenItems)->setChecked(ShowHiddenSystem);
    Action(TActionId::SortFolder)->setChecked(SortFolders);
    Action(TActionId::SortWithLogicalOrder)->setChecked(SortWithLogicalOrder);
    Action(TActionId::ThumbInInfoTip)->setChecked(ThumbnailInInfotip);
    Action(TActionId::SendToTray)->setChecked(PutInSysTray);
    Action(TActionId::CloseToTray)->setChecked(PutInSysTrayOnClose);
    ShowPaneToolBars(ShowListToolbar);
    RefreshNewsMenu();
}
