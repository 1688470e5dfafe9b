#pragma once
// The options dialog: eight pages chosen from a tree. A page is loaded from
// the settings the first time it is shown, and Apply writes back only the
// pages that were shown. The main window opens it whole; the viewer opens it
// on its own page alone.
#include "Utils/libShellExecute.h"
#include "app/uActionTable.h"

#include <QDialog>
#include <QHash>
#include <QMap>
#include <QStringList>

#include <array>
#include <functional>

class QAbstractButton;
class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFontComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSlider;
class QSpinBox;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;
class TZMColorEdit;

class TZMOptions : public QDialog
{
    Q_OBJECT
public:
    enum TPage { pgGeneral, pgExploration, pgColors, pgFileColors, pgFileEdition, pgThumbs, pgDiff, pgViewers, PageCount };
    // The tab items by page, as a request names them.
    static const std::array<const char *, PageCount> PageNames;

    explicit TZMOptions(QWidget *parent = nullptr);
    ~TZMOptions() override;

    // Set by the caller before the dialog is shown.
    QStringList ListDispLeft, ListDispRight; // the six view-mode captions of each pane
    QString SelectedDisplayModeLeft, SelectedDisplayModeRight;
    QStringList ListViewerModes;             // caption by viewer mode number; empty = not offered
    QString OptionRequestedPage;             // "tiViewers", ...; empty: the whole dialog
    std::function<void(TZMOptions *)> CallBackSwitchMenuToClassic, CallBackSwitchMenuToRibbon,
        CallBackApplySettings, CallBackRefreshLists;
    // Main-window commands some boxes act on at once, by action name.
    QMap<TActionId, QAction *> BoundActions;
    // What a confirmed restart does after the settings are written.
    std::function<void()> RestartProgram;

    bool PageVisited(TPage page) const { return FVisited[page]; }
    int ActivePage() const;
    void SelectPage(TPage page);
    QPushButton *ApplyButton() const { return FBtnApply; }
    // Writes the visited pages; false when a restart question was declined.
    bool BtnApplyClick();
    // Enables Apply; the change handler of most controls.
    void SimpleApplyEnable();

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void BuildFrame();
    QWidget *BuildGeneralPage();
    QWidget *BuildExplorationPage();
    QWidget *BuildColorsPage();
    QWidget *BuildFileColorsPage();
    QWidget *BuildFileEditionPage();
    QWidget *BuildThumbsPage();
    QWidget *BuildDiffPage();
    QWidget *BuildViewersPage();
    void RefreshTreeCaptions();
    void ApplySkin();
    // Every text of the dialog in the language in force.
    void RelabelTexts();
    void ShowFoundCloudRoots();
    void ShowActivePage();
    // A page loads once: false when it was shown before.
    bool BeginPageLoad(TPage page);
    void EndPageLoad(bool disableApply);

    void ShowGeneral();
    void ShowExploration();
    void ShowColors();
    void ShowFileColors();
    void ShowFileEdition();
    void ShowThumbs();
    void ShowDiff();
    void ShowViewers();

    bool ApplyGeneral(bool &restart);
    void ApplyExploration();
    void ApplyColors();
    void ApplyFileEdition();
    void ApplyViewers();

    void RepaintColorPreview();
    int SchemeChoice() const; // 0 system, 1 user, 2 immersive
    void UpdateColorEditsEnabled();
    void UpdateThumbPreview();
    void AddFileColor();
    void FillFileColorList();
    void ShowFileColorPanel(int row);
    void AddEditor();
    void MoveEditor(int step);
    void DeleteEditor();
    void AddForcedMode();
    void AddForcedModeRow(const QString &mask, int mode);
    void ShowForcedModePanel(QTreeWidgetItem *item);
    void BrowseForProgram(QLineEdit *edit);
    void BindActionBox(QCheckBox *box, TActionId id);

    std::array<bool, PageCount> FVisited{};
    bool FLoading = false;
    bool FChangePending = false; // an edit Apply has not written yet
    bool FTreeHidden = false;
    int FWidthWithTree = 0;

    QTreeWidget *FTree = nullptr;
    QStackedWidget *FPages = nullptr;
    QLabel *FHeaderIcon = nullptr;
    QLabel *FHeader = nullptr;
    QPushButton *FBtnApply = nullptr;

    // General
    QCheckBox *FCentralToolBar, *FRunOnce, *FSysTray, *FSysTrayOnClose, *FClassicUI, *FNewsRSS, *FUseCustFont,
        *FBigAppBarIcons;
    QComboBox *FAutoUpdate, *FThemes, *FLanguage;
    QFontComboBox *FFontName;
    QSpinBox *FFontSize;
    // File exploration
    QComboBox *FDispLeft, *FDispRight;
    QCheckBox *FListToolbar, *FGrid, *FSingleClick, *FUseSystemFileOps, *FUnderline, *FColLastAcc, *FColCreation,
        *FColAttributes, *FTabsBottom, *FAutoInfotip, *FCheckBoxes, *FMarquee;
    QLineEdit *FCloudRoots;
    QLabel *FFoundCloudRoots;
    // Colors
    QButtonGroup *FScheme;
    QTreeWidget *FColorPreview;
    std::array<TZMColorEdit *, 8> FColorEdits{}; // background, text, selection, selection bg, focused, focused bg, compressed, odd
    QCheckBox *FOddLine, *FSelectedBold;
    // Files and Folders color
    QCheckBox *FShowHidden, *FLogicalOrder, *FSortFolders, *FAltNames, *FColorize;
    QComboBox *FSizeFormat;
    QLineEdit *FColorMask;
    TZMColorEdit *FColorMaskColor;
    QPushButton *FColorAdd;
    QListWidget *FColorList;
    QWidget *FColorRowPanel;
    TZMColorEdit *FColorRowEdit;
    int FColorPanelRow = -1;
    // File edition
    QLineEdit *FDefaultEditor, *FEditMasks, *FEditCommand;
    QTreeWidget *FEditors;
    // Thumbnails
    QSlider *FThumbSize;
    QLabel *FThumbSizeLabel;
    QWidget *FThumbPreviewArea, *FThumbPreview;
    QButtonGroup *FSystemThumbs;
    QCheckBox *FThumbInInfotip;
    // Diff
    TZMColorEdit *FColorMissing, *FColorModified;
    QCheckBox *FExternalDiff;
    QLineEdit *FDiffPath, *FDiffParams;
    QList<QWidget *> FExternalDiffControls;
    // Viewers
    QLineEdit *FModeMask;
    QComboBox *FModeCombo, *FPdfMode;
    QTreeWidget *FForcedModes;
    QWidget *FModeRowPanel;
    QComboBox *FModeRowCombo;
    QTreeWidgetItem *FModePanelItem = nullptr;
    QButtonGroup *FOpenWithMode;
};

// A new main window of this program: "-New", or it would hand over to the
// window that is ending.
TLaunchPlan RestartPlan();
// Starts it and ends this one once the event loop is back.
void RestartMainWindow();
// The dialog as the viewer and other roles open it: on the requested page,
// without the main window's callbacks. True when settings were applied.
bool ShowOptionsForRequest(QWidget *parent, const QString &page, const QStringList &viewerModes);
