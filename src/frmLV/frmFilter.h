#pragma once
// The "Filter settings" dialog: edits a name mask, three date ranges and
// required attributes, for the display filter or for selecting and
// deselecting matching items. It only edits: the caller fills it, reads the
// rule back and applies it.
#include "frmLV/uFilterAttributes.h"

#include <QDateTime>
#include <QDialog>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QTimeEdit;
class QWidget;

class TfrmFilterSettings : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmFilterSettings(QWidget *parent = nullptr);

    // Shows the rule: mask, bounds (in local time) and attribute boxes; the
    // rule check boxes keep their state.
    void SetFilterAttributes(const TFilterAttributes &value);
    const TFilterAttributes &FilterAttributes() const { return FFilterAttributes; }
    // The rule as the controls show it: bounds back in UTC, the trimmed mask,
    // the ticked attribute bits; it never includes folders.
    TFilterAttributes FilterAttributesFromControls() const;
    // One bound as shown: the picker's date with its time picker's time (local).
    QDateTime LocalBound(TFilterMode mode, bool upper) const;

    TFilterUsage FilterUsage = fuFilterList;
    TFilterMode FilterMode = fmNone;

    // Controls; each carries its field's name as its object name.
    QCheckBox *TntChkFileName;
    QComboBox *TntEdFilterName;
    QLabel *TntLabelHint;
    QCheckBox *TntChkModDate;
    QWidget *pnlModDateTime;
    QDateEdit *DTPModDateFrom;
    QTimeEdit *DTPModTimeFrom;
    QDateEdit *DTPModDateTo;
    QTimeEdit *DTPModTimeTo;
    QCheckBox *TntChkCreatDate;
    QWidget *pnlCreatDate;
    QDateEdit *DTPCreatDateFrom;
    QTimeEdit *DTPCreatTimeFrom;
    QDateEdit *DTPCreatDateTo;
    QTimeEdit *DTPCreatTimeTo;
    QCheckBox *TntChkLastAccDate;
    QWidget *pnlLastAccDate;
    QDateEdit *DTPLastAccDateFrom;
    QTimeEdit *DTPLastAccTimeFrom;
    QDateEdit *DTPLastAccDateTo;
    QTimeEdit *DTPLastAccTimeTo;
    QCheckBox *TntChkAttrs;
    QWidget *pnlAttributes;
    QCheckBox *TntChkReadOnly;
    QCheckBox *TntChkHidden;
    QCheckBox *TntChkSystem;
    QCheckBox *TntChkArchive;
    QCheckBox *TntChkCompressed;
    QPushButton *btnOK;
    QPushButton *btnCancel;
    QPushButton *btnHelp;
    QPushButton *btnClear;

protected:
    void showEvent(QShowEvent *event) override;
    // Tells the user that the mask is malformed (the dialog stays open).
    virtual void ReportInvalidMask();

private:
    void btnOKClick();
    void btnClearClick();
    void UpdatePanels();
    void ApplyTexts();
    QWidget *MakeRangePanel(QDateEdit *&dateFrom, QTimeEdit *&timeFrom, QDateEdit *&dateTo, QTimeEdit *&timeTo);

    TFilterAttributes FFilterAttributes;
};
