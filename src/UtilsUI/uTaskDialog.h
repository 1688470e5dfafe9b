#pragma once
// The task dialog: every question and message that needs more than a plain
// box (an instruction line, command links, radio choices, a check box to stop
// asking, an input field) goes through ShowTaskDialog.
//
// Text conventions: list fields (CustomButtons, RadioButtons, SelectionItems)
// hold one item per line; in any text the two characters "\" "n" stand for a
// line break; in a command link the part after that break is its note.
#include <QDialog>
#include <QDialogButtonBox>
#include <QList>
#include <QString>

#include <functional>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QToolButton;
class QVBoxLayout;

enum TCommonButton { cbOK = 0, cbYes, cbNo, cbCancel, cbRetry, cbClose };
using TCommonButtons = unsigned; // bit set of 1 << TCommonButton
constexpr TCommonButtons CommonButton(TCommonButton b) { return 1u << unsigned(b); }

// Main icon kinds 0..6 and footer icon kinds 0..5.
enum TTaskDialogIcon { tiNone = 0, tiWarning = 1, tiQuestion = 2, tiError = 3, tiInformation = 4, tiNotUsed = 5, tiShield = 6 };
enum TTaskDialogFooterIcon { tfiNone = 0, tfiWarning = 1, tfiQuestion = 2, tfiError = 3, tfiInformation = 4, tfiShield = 5 };

// Flags.
constexpr unsigned tdfAllowDialogCancellation = 8;
constexpr unsigned tdfUseCommandLinks = 16;
constexpr unsigned tdfVerificationFlagChecked = 256;
constexpr unsigned tdfQuery = 1u << 16;         // an input field is wanted
constexpr unsigned tdfQueryMasked = 1u << 17;   // the input is masked
constexpr unsigned tdfQueryFieldFocused = 1u << 18;

// Results of the common buttons; custom buttons answer 100 + n, radio buttons
// are numbered 200 + n.
enum TTaskDialogResult { mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6, mrNo = 7, mrClose = 8 };
constexpr int ZMFirstCustomButtonID = 100;
constexpr int ZMFirstRadioButtonID = 200;

// The description of one dialog, with its results.
struct TTaskDialog
{
    QString WindowCaption;
    QString MainInstruction;
    QString BodyText;
    QString CustomButtons;
    QString RadioButtons;
    QString ExpandedText;
    QString ExpandLabel;   // with CollapseLabel: the expanded text can be folded
    QString CollapseLabel;
    QString FooterText;
    QString VerificationText;
    QString SelectionItems;
    QString QueryText;     // in: initial text or choice; out: the edited text or chosen item
    int RadioResult = 0;   // out: ID of the chosen radio button, 0 for none
    int SelectionIndex = -1;
    bool VerificationChecked = false;
};

struct TTaskDialogOptions
{
    TCommonButtons Buttons = 0;
    int DefaultButton = 0;
    bool ClassicStyle = false;
    QWidget *Parent = nullptr;
    int Width = 0;         // client width at 96 DPI; 0 chooses 420 or 480
    int DefaultRadio = 0;
    int FooterIcon = tfiNone;
    int MainIcon = tiNone;
    unsigned Flags = 0;
};

// Shows the dialog modally; returns the ID of the pressed button and fills the
// result fields of the description.
int ShowTaskDialog(TTaskDialog &dialog, const TTaskDialogOptions &options);
// Opens the dialog window-modal and returns at once; done gets the ID of the
// pressed button when it closes (no event loop waits for it). The dialog
// frees itself.
class TZMTaskDialogForm;
TZMTaskDialogForm *OpenTaskDialog(const TTaskDialog &dialog, const TTaskDialogOptions &options,
                                  std::function<void(int result)> done = {});
// A message with an OK button, opened the same way (caption empty: the program's title).
void OpenTaskMessage(QWidget *parent, const QString &text, int iconKind, const QString &caption = QString());

// Helpers of the text conventions.
QString ExpandTaskDialogLineBreaks(const QString &text);
QStringList SplitTaskDialogItems(const QString &list);
QString CommonButtonCaption(TCommonButton button);
// Names the standard buttons of a button box (those of which) in the
// interface's language, again after each change of language: the toolkit's
// own texts are English whatever the language chosen.
void NameStandardButtons(QDialogButtonBox *buttons, QDialogButtonBox::StandardButtons which = QDialogButtonBox::StandardButtons(~0u));
int CommonButtonResult(TCommonButton button);

// The dialog itself; ShowTaskDialog builds and runs it. Its children are
// named for tests and callers: "btn<ID>", "rad<ID>", "chkVerification",
// "edtQuery", "cbxQuery", "lblInstruction", "lblBody", "lblExpanded", "lblFooter".
class TZMTaskDialogForm : public QDialog
{
    Q_OBJECT
public:
    TZMTaskDialogForm(const TTaskDialog &dialog, const TTaskDialogOptions &options);

    // Copies the result fields into the description.
    void ReadResults(TTaskDialog &dialog) const;
    QList<QAbstractButton *> ButtonRows(int row) const; // buttons of a row, left to right
    int ButtonRowCount() const { return FRows.size(); }
    int ClientWidth() const { return FClientWidth; }
    int MainIcon() const { return FOptions.MainIcon; } // a TTaskDialogIcon

public slots:
    void reject() override;

private:
    struct TButtonInfo
    {
        QAbstractButton *Button;
        int Result;
        int CommonIndex; // -1 for a custom button
    };
    void BuildTopPanel(const TTaskDialog &dialog, QVBoxLayout *layout);
    void BuildButtonRows(const TTaskDialog &dialog, QVBoxLayout *layout);
    void BuildFooter(const TTaskDialog &dialog, QVBoxLayout *layout);
    QAbstractButton *AddButton(const QString &caption, int result, int commonIndex);
    void ChooseDefaultButton();
    void RetranslateCommonButtons();
    void FitHeight();

    TTaskDialogOptions FOptions;
    int FClientWidth = 420;
    QList<TButtonInfo> FButtons;
    QList<QList<QAbstractButton *>> FRows;
    QButtonGroup *FRadioGroup = nullptr;
    QCheckBox *FVerification = nullptr;
    QLineEdit *FQueryEdit = nullptr;
    QComboBox *FQueryCombo = nullptr;
    QAbstractButton *FCancelButton = nullptr;
    QLabel *FExpandedLabel = nullptr;
    QToolButton *FExpander = nullptr;
    QString FExpandLabel, FCollapseLabel;
    bool FHasButtonRow = false;
};
