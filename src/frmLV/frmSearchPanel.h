#pragma once
// The search panel of a search pane: a lite form (masks only) or the
// advanced one (names and folders, depth, a phrase with its options, dates,
// sizes, fifteen attributes), the buttons that start, abort and leave a
// search, and saved searches (INI files of their own).
//
// The panel maps its controls to the engine's criteria (FillCriteria), shows
// the progress of the search it started, and never waits: questions and
// file choices open and answer later.
//
// Thread rules: UI thread. The folder the engine enters reaches the panel
// from the engine's thread through FCurrentFolder, under its lock.
#include "Utils/uFindFileW.h"

#include <QColor>
#include <QIcon>
#include <QMutex>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <array>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QFileDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTimeEdit;
class QToolButton;
class TFrmSearchFS;
class TRollPanel;
class TZMIniFile;

enum TSearchLiteSetting { slsForceLite, slsForceAdvanced, slsKeepAsItIs };

// The formats of dates and times in saved searches: the locale's short date
// with a four-digit year (two digits read back in another century), its long
// time without a zone.
QString SearchDateFormat();
QString SearchTimeFormat();

class TfrmSearchPanel : public QWidget
{
    Q_OBJECT
public:
    explicit TfrmSearchPanel(QWidget *parent = nullptr);
    ~TfrmSearchPanel() override;

    // The list the search fills (the pane's search model).
    void SetModel(TFrmSearchFS *model);
    // Whether the pane shows hidden items (the default of Hidden and System).
    bool ShowSystemAndHidden = false;

    // Enters or refreshes search mode: masks and base folders (none: keep),
    // the panel's form.
    void SearchShow(const QStringList *itemMasks, const QStringList *baseDirs, TSearchLiteSetting lite);
    bool IsLite() const;
    bool Searching() const;
    // The Search button's images while a search runs, one per progress tick.
    static const QList<QIcon> &SearchProgressImages();

    // The criteria the controls stand for. False for a phrase that should be
    // hexadecimal and is not (error: the text for the user).
    bool FillCriteria(TSearchCriteria &criteria, QString &error) const;
    void SaveSearch(TZMIniFile &ini) const;
    void LoadSearch(const TZMIniFile &ini);
    void ResetDefaultAttributes();

    // The buttons.
    void btnSearchClick();
    // The keys entered the panel (true) or left it.
    void SetEntered(bool entered);
    // Every text of the panel again, in the language of the moment.
    void LanguageChanged();
    // The search's status labels again, in the language of the moment (after
    // a change of language, which gave the labels to the folder's statistics).
    void RestateStatus();
    void btnExitClick();
    void btnAdvSearchClick();
    void btnSaveSearchClick();
    void btnLoadSearchClick();
    // Where the save and load dialogs open (made when missing).
    static QString SavedSearchesFolder();
    void ChooseFolder();

    // What the last search looked for, for highlighting it in viewers.
    QString LastValidSearchExpression;
    bool LastValidSearchWholeWord = false;
    bool LastValidSearchCaseSensitive = false;
    bool LastValidSearchHexa = false;

    // ---- controls
    QWidget *pnlSearchLite;
    QLabel *lblNameMaskLite;
    QComboBox *cboFileMasksLite;
    QPushButton *btnAdvSearch;
    QLabel *lblScopeLite;
    TRollPanel *rpSearchNameLocation;
    TRollPanel *rpSearchDateTime;
    TRollPanel *rpSearchSizeAttr;
    QComboBox *cboFileMasks;
    QLineEdit *edFolderList;
    QToolButton *btnFolderList;
    QCheckBox *chkLookIntoSupportedArchives;
    QCheckBox *chkIgnoreReparsePoints;
    QComboBox *cboFileContent;
    QCheckBox *chkCaseSensitive;
    QCheckBox *chkWholeWord;
    QCheckBox *chkDenyContent;
    QCheckBox *chkHexadecimal;
    QComboBox *cboSearchDepthOptions;
    QSpinBox *seSearchDepthCustom;
    QRadioButton *rbDontRememberDate;
    QRadioButton *rbWithinLastWeek;
    QRadioButton *rbPastMonth;
    QRadioButton *rbWithinPastYear;
    QRadioButton *rbSpecifyDate;
    struct TDateRow
    {
        QCheckBox *Check;
        QWidget *Pickers;
        QDateEdit *DateFrom;
        QTimeEdit *TimeFrom;
        QDateEdit *DateTo;
        QTimeEdit *TimeTo;
    };
    std::array<TDateRow, 3> DateRows; // modification, last access, creation
    QRadioButton *rbSizeDontCare;
    QRadioButton *rbSizeBetween;
    QSpinBox *seSizeNum1;
    QComboBox *cbSizeUnit1;
    QSpinBox *seSizeNum2;
    QComboBox *cbSizeUnit2;
    std::array<QCheckBox *, 15> AttributeBoxes; // in the order of the panel
    QPushButton *sbResetDefaultAttrs;
    QPushButton *btnExit;
    QPushButton *btnLoadSearch;
    QPushButton *btnSaveSearch;
    QPushButton *btnSearch;

signals:
    // The user leaves search mode.
    void SearchQuit();
    // The criteria are given to the engine: the pane starts the search, or
    // stops the one running.
    void SearchStartAsked();
    void SearchAbortAsked();
    // The pane's status labels (0, 1, 2): a text and its colour (invalid: the normal one).
    void StatusText(int label, const QString &text, const QColor &color);
    // A failure that ended a search.
    void SearchError(const QString &text);
    // A search has ended and its results are shown.
    void SearchFinishedShown();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QFileDialog *NewSavedSearchDialog(const char *title, const char *name);
    void BuildLitePanel();
    QWidget *BuildNameLocationPage();
    QWidget *BuildDateTimePage();
    QWidget *BuildSizeAttrPage();
    TRollPanel *AddRollPanel(const char *name, const char *captionKey, QWidget *page);
    // The control shows the key's text (a label's, a button's, a roll
    // panel's caption) and shows it anew when the language changes.
    template <class TControl> TControl *Texted(TControl *control, const char *key);
    void ApplyMaskHints();
    void ShowScope();
    const char *SearchButtonKey() const;
    void ExpandOnly(TRollPanel *panel, bool focusIt = true);
    void UpdateEnabledStates();
    void ResetCriteria();
    void StartSearch();
    void AbortSearch();
    void SearchBegin();
    void SearchFinish();
    void UpdateSearchProgress();
    void SetButtonsEnabled(bool enabled);
    void FitHeight();

    // Where the search the panel started stands, for its status texts.
    enum class TSearchStage { None, Searching, Aborting, Complete, Aborted };
    TSearchStage FStage = TSearchStage::None;
    void ShowFoundAndFolder();
    QPointer<QObject> FModelGuard;
    TFrmSearchFS *FModel = nullptr;
    QTimer FProgressTimer;
    int FProgressStep = 0;
    mutable QMutex FFolderLock;
    QString FCurrentFolder; // the folder the engine entered last, guarded by FFolderLock
    QWidget *FAdvanced = nullptr;
    QWidget *FButtons = nullptr;
    QList<QPair<QPointer<QWidget>, const char *>> FTexts;
    QList<QPair<QPointer<QWidget>, const char *>> FHints;
};
