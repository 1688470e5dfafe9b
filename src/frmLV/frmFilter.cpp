/*
 * Shows a dialog in which a file filter is put together from a name mask, three date ranges and a
 * set of attributes, each group switched on by its own bold check box. SetFilterAttributes loads a
 * rule's values into the widgets, and FilterAttributesFromControls builds a new rule from the
 * widgets alone. The state of the group boxes decides through UpdatePanels which inputs can be
 * edited, and it goes into the rule as the bFilterOn flags. OK closes the dialog only when the
 * mask check passes. FilterUsage has to be set before the dialog is shown, because showEvent picks
 * the title from it.
 */
#include "frmLV/frmFilter.h"

#include "Utils/uPIDL.h"
#include "Utils/uWebAddresses.h"
#include "UtilsUI/uDarkStyle.h"
#include "UtilsUI/uTaskDialog.h"
#include "UtilsUI/uZMCommons.h"
#include "Utils/uZMMask.h"
#include "lang/uLang.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace {

// An empty time shows as day 0 (30 December 1899), a date no file carries.
void ShowBound(QDateEdit *date, QTimeEdit *time, quint64 fileTime)
{
    // A file time that converts to an invalid date-time takes the fallback in both setters, so the
    // date reads 30 December 1899 and the time 00:00:00 together.
    const QDateTime local = FileTimeToLocalDateTime(fileTime);
    date->setDate(local.isValid() ? local.date() : QDate(1899, 12, 30));
    time->setTime(local.isValid() ? local.time() : QTime(0, 0));
}

// Joins the two editors into one value in local time, which is what this QDateTime constructor
// assumes. A date of 5 March 2024 and a time of 23:59:59 become the local moment 2024-03-05
// 23:59:59.
QDateTime Combine(const QDateEdit *date, const QTimeEdit *time)
{
    return QDateTime(date->date(), time->time());
}

QCheckBox *BoldCheckBox(QWidget *parent)
{
    auto *box = new QCheckBox(parent);
    // The font is copied, changed and set back, because font() gives only a const reference. Size
    // and family stay as they were.
    QFont font = box->font();
    font.setBold(true);
    box->setFont(font);
    return box;
}

} // namespace

// Builds the widgets from top to bottom, then names them, connects them, and finally fills in
// texts and enabled states. Widgets and layouts end up owned by the dialog through Qt's parent
// chain, so no delete is needed.
TfrmFilterSettings::TfrmFilterSettings(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmFilterSettings"));
    auto *layout = new QVBoxLayout(this);

    TntChkFileName = BoldCheckBox(this);
    TntEdFilterName = new QComboBox(this);
    TntEdFilterName->setEditable(true);
    // With NoInsert, pressing Enter in the field does not add the typed mask to the drop-down
    // list.
    TntEdFilterName->setInsertPolicy(QComboBox::NoInsert);
    TntLabelHint = new QLabel(this);
    TntLabelHint->setWordWrap(true);
    layout->addWidget(TntChkFileName);
    layout->addWidget(TntEdFilterName);
    layout->addWidget(TntLabelHint);

    TntChkModDate = BoldCheckBox(this);
    // The four editor members are passed by reference and get their values inside MakeRangePanel,
    // so nothing may use them before this call.
    pnlModDateTime = MakeRangePanel(DTPModDateFrom, DTPModTimeFrom, DTPModDateTo, DTPModTimeTo);
    TntChkCreatDate = BoldCheckBox(this);
    pnlCreatDate = MakeRangePanel(DTPCreatDateFrom, DTPCreatTimeFrom, DTPCreatDateTo, DTPCreatTimeTo);
    TntChkLastAccDate = BoldCheckBox(this);
    pnlLastAccDate = MakeRangePanel(DTPLastAccDateFrom, DTPLastAccTimeFrom, DTPLastAccDateTo, DTPLastAccTimeTo);
    // Puts each check box directly above the panel it controls. Only the first element spells out
    // the pair type, and the list's type is deduced from it. The list copies the pointers, so all
    // three panels must exist by now.
    for (auto [check, panel] : {std::pair<QCheckBox *, QWidget *>{TntChkModDate, pnlModDateTime},
                                {TntChkCreatDate, pnlCreatDate},
                                {TntChkLastAccDate, pnlLastAccDate}}) {
        layout->addWidget(check);
        layout->addWidget(panel);
    }

    TntChkAttrs = BoldCheckBox(this);
    pnlAttributes = new QWidget(this);
    auto *attributes = new QHBoxLayout(pnlAttributes);
    TntChkReadOnly = new QCheckBox(pnlAttributes);
    TntChkHidden = new QCheckBox(pnlAttributes);
    TntChkSystem = new QCheckBox(pnlAttributes);
    TntChkArchive = new QCheckBox(pnlAttributes);
    TntChkCompressed = new QCheckBox(pnlAttributes);
    for (QCheckBox *box : {TntChkReadOnly, TntChkHidden, TntChkSystem, TntChkArchive, TntChkCompressed})
        attributes->addWidget(box);
    layout->addWidget(TntChkAttrs);
    layout->addWidget(pnlAttributes);

    auto *buttons = new QHBoxLayout;
    btnClear = new QPushButton(this);
    btnHelp = new QPushButton(this);
    btnOK = new QPushButton(this);
    btnCancel = new QPushButton(this);
    btnOK->setDefault(true);
    buttons->addWidget(btnClear);
    // The stretch takes up the spare width, which keeps Clear at one end and Help, OK and Cancel
    // together at the other.
    buttons->addStretch();
    buttons->addWidget(btnHelp);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);

    // The table holds copies of the pointers, so it has to come after every widget and panel in it
    // has been created. A new control needs an entry here to get an object name.
    const QList<std::pair<const char *, QObject *>> names = {
        {"TntChkFileName", TntChkFileName},     {"TntEdFilterName", TntEdFilterName},
        {"TntLabelHint", TntLabelHint},         {"TntChkModDate", TntChkModDate},
        {"pnlModDateTime", pnlModDateTime},     {"DTPModDateFrom", DTPModDateFrom},
        {"DTPModTimeFrom", DTPModTimeFrom},     {"DTPModDateTo", DTPModDateTo},
        {"DTPModTimeTo", DTPModTimeTo},         {"TntChkCreatDate", TntChkCreatDate},
        {"pnlCreatDate", pnlCreatDate},         {"DTPCreatDateFrom", DTPCreatDateFrom},
        {"DTPCreatTimeFrom", DTPCreatTimeFrom}, {"DTPCreatDateTo", DTPCreatDateTo},
        {"DTPCreatTimeTo", DTPCreatTimeTo},     {"TntChkLastAccDate", TntChkLastAccDate},
        {"pnlLastAccDate", pnlLastAccDate},     {"DTPLastAccDateFrom", DTPLastAccDateFrom},
        {"DTPLastAccTimeFrom", DTPLastAccTimeFrom}, {"DTPLastAccDateTo", DTPLastAccDateTo},
        {"DTPLastAccTimeTo", DTPLastAccTimeTo}, {"TntChkAttrs", TntChkAttrs},
        {"pnlAttributes", pnlAttributes},       {"TntChkReadOnly", TntChkReadOnly},
        {"TntChkHidden", TntChkHidden},         {"TntChkSystem", TntChkSystem},
        {"TntChkArchive", TntChkArchive},       {"TntChkCompressed", TntChkCompressed},
        {"btnOK", btnOK},                       {"btnCancel", btnCancel},
        {"btnHelp", btnHelp},                   {"btnClear", btnClear},
    };
    for (const auto &[name, object] : names)
        object->setObjectName(QLatin1String(name));

    // toggled also fires when code changes a box with setChecked, so btnClearClick gets its panels
    // updated through this connection without calling UpdatePanels itself.
    for (QCheckBox *box : {TntChkFileName, TntChkModDate, TntChkCreatDate, TntChkLastAccDate, TntChkAttrs})
        connect(box, &QCheckBox::toggled, this, &TfrmFilterSettings::UpdatePanels);
    connect(btnOK, &QPushButton::clicked, this, &TfrmFilterSettings::btnOKClick);
    // Uses the same handler as the OK button, so this route goes through the mask check too.
    AcceptOnEnter(TntEdFilterName, [this] { btnOKClick(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnClear, &QPushButton::clicked, this, &TfrmFilterSettings::btnClearClick);
    connect(btnHelp, &QPushButton::clicked, this, [] { OpenWebAddress(WebAddress(waDoc)); });
    // Having this as the receiver ends the connection when the dialog is destroyed, so the
    // language table cannot call a dialog that is gone.
    connect(&TZMLanguageTable::Instance(), &TZMLanguageTable::LanguageChanged, this, &TfrmFilterSettings::ApplyTexts);

    ApplyTexts();
    // The boxes start unticked and have sent no toggled signal yet, so this call is what disables
    // the panels at the start.
    UpdatePanels();
}

// Creates one panel with the lower bound in row 0 and the upper bound in row 1, and hands the four
// new editors back through the reference parameters. The caller adds the panel to a layout.
QWidget *TfrmFilterSettings::MakeRangePanel(QDateEdit *&dateFrom, QTimeEdit *&timeFrom, QDateEdit *&dateTo,
                                            QTimeEdit *&timeTo)
{
    auto *panel = new QWidget(this);
    auto *grid = new QGridLayout(panel);
    dateFrom = new QDateEdit(panel);
    timeFrom = new QTimeEdit(panel);
    dateTo = new QDateEdit(panel);
    timeTo = new QTimeEdit(panel);
    for (QDateEdit *date : {dateFrom, dateTo}) {
        date->setCalendarPopup(true);
        // File times count from 1 January 1601 and are held unsigned here, so an earlier date has
        // no value. The limit also leaves room for 30 December 1899, which ShowBound uses for an
        // empty bound.
        date->setMinimumDate(QDate(1601, 1, 1));
    }
    for (QTimeEdit *time : {timeFrom, timeTo})
        time->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    auto *between = new QLabel(ZMText("ZMFilterBetween"), panel);
    auto *andLabel = new QLabel(ZMText("ZMFilterAnd"), panel);
    // All three panels use the same two label names on purpose: ApplyTexts finds the labels by
    // name, as no member points to them.
    between->setObjectName(QStringLiteral("lblBetween"));
    andLabel->setObjectName(QStringLiteral("lblAnd"));
    grid->addWidget(between, 0, 0);
    grid->addWidget(dateFrom, 0, 1);
    grid->addWidget(timeFrom, 0, 2);
    grid->addWidget(andLabel, 1, 0);
    grid->addWidget(dateTo, 1, 1);
    grid->addWidget(timeTo, 1, 2);
    return panel;
}

// Runs once from the constructor and again on each language change, so it sets only captions and
// hints and leaves the user's entries and ticks alone. The window title is set in showEvent
// instead.
void TfrmFilterSettings::ApplyTexts()
{
    TntChkFileName->setText(ZMText("ZMFilterChkFileName"));
    TntChkFileName->setToolTip(ZMText("ZMFilterChkFileNameHint"));
    TntLabelHint->setText(ZMText("ZMFilterMaskHintLabel"));
    TntEdFilterName->setToolTip(ZMText("ZMCommMaskHint"));
    TntChkModDate->setText(ZMText("ZMFilterChkModDate"));
    TntChkModDate->setToolTip(ZMText("ZMFilterChkModDateHint"));
    TntChkCreatDate->setText(ZMText("ZMFilterChkCreatDate"));
    TntChkCreatDate->setToolTip(ZMText("ZMFilterChkCreatDateHint"));
    TntChkLastAccDate->setText(ZMText("ZMFilterChkLastAccDate"));
    TntChkLastAccDate->setToolTip(ZMText("ZMFilterChkLastAccDateHint"));
    TntChkAttrs->setText(ZMText("ZMFilterChkAttrs"));
    TntChkAttrs->setToolTip(ZMText("ZMFilterChkAttrsHint"));
    TntChkReadOnly->setText(ZMText("ZMFilterReadOnly"));
    TntChkHidden->setText(ZMText("ZMFilterHidden"));
    TntChkSystem->setText(ZMText("ZMFilterSystem"));
    TntChkArchive->setText(ZMText("ZMFilterArchive"));
    TntChkCompressed->setText(ZMText("ZMFilterCompressed"));
    btnOK->setText(ZMText("ZMFilterOK"));
    btnOK->setToolTip(ZMText("ZMFilterOKHint"));
    btnCancel->setText(ZMText("ZMFilterCancel"));
    btnCancel->setToolTip(ZMText("ZMFilterCancelHint"));
    btnHelp->setText(ZMText("ZMFilterHelp"));
    btnClear->setText(ZMText("ZMFilterClear"));
    // findChildren searches the whole widget tree, so one loop reaches the label in each of the
    // three range panels.
    for (auto *label : findChildren<QLabel *>(QStringLiteral("lblBetween")))
        label->setText(ZMText("ZMFilterBetween"));
    for (auto *label : findChildren<QLabel *>(QStringLiteral("lblAnd")))
        label->setText(ZMText("ZMFilterAnd"));
}

// Disabling a panel disables the editors inside it but keeps their values, so a range comes back
// unchanged when its box is ticked again.
void TfrmFilterSettings::UpdatePanels()
{
    TntEdFilterName->setEnabled(TntChkFileName->isChecked());
    TntLabelHint->setEnabled(TntChkFileName->isChecked());
    pnlModDateTime->setEnabled(TntChkModDate->isChecked());
    pnlCreatDate->setEnabled(TntChkCreatDate->isChecked());
    pnlLastAccDate->setEnabled(TntChkLastAccDate->isChecked());
    pnlAttributes->setEnabled(TntChkAttrs->isChecked());
}

void TfrmFilterSettings::showEvent(QShowEvent *event)
{
    switch (FilterUsage) {
    case fuFilterList: setWindowTitle(ZMText("ZMFilterFilter")); break;
    case fuSelect: setWindowTitle(ZMText("ZMFilterSelect")); break;
    case fuDeselect: setWindowTitle(ZMText("ZMFilterDeselect")); break;
    }
    // The skin may have changed since the dialog was last shown: it is kept between uses.
    ApplySkinToControlTree(this);
    QDialog::showEvent(event);
    // The name field is enabled only while its check box is ticked, and a disabled widget cannot
    // take the focus. Otherwise the focus stays where Qt put it.
    if (TntEdFilterName->isEnabled())
        TntEdFilterName->setFocus();
}

// Loads the mask, the six bounds and the attribute ticks. The five group boxes are not touched, so
// the enabled state of the panels does not change here.
void TfrmFilterSettings::SetFilterAttributes(const TFilterAttributes &value)
{
    FFilterAttributes = value;
    TntEdFilterName->setEditText(value.CurFilterFN);
    ShowBound(DTPModDateFrom, DTPModTimeFrom, value.CurFilterModDateFrom);
    ShowBound(DTPModDateTo, DTPModTimeTo, value.CurFilterModDateTo);
    ShowBound(DTPCreatDateFrom, DTPCreatTimeFrom, value.CurFilterCreatDateFrom);
    ShowBound(DTPCreatDateTo, DTPCreatTimeTo, value.CurFilterCreatDateTo);
    ShowBound(DTPLastAccDateFrom, DTPLastAccTimeFrom, value.CurFilterLastAccDateFrom);
    ShowBound(DTPLastAccDateTo, DTPLastAccTimeTo, value.CurFilterLastAccDateTo);
    const quint32 bits = value.CurFilterAttributes;
    // Any non-zero result of the mask test ticks the box. Bits other than these five have no box,
    // and so do not come back from FilterAttributesFromControls.
    TntChkReadOnly->setChecked(bits & TFilterAttrBits::ReadOnly);
    TntChkHidden->setChecked(bits & TFilterAttrBits::Hidden);
    TntChkSystem->setChecked(bits & TFilterAttrBits::System);
    TntChkArchive->setChecked(bits & TFilterAttrBits::Archive);
    TntChkCompressed->setChecked(bits & TFilterAttrBits::Compressed);
}

// Returns the "to" editors when upper is true and the "from" editors otherwise. A mode without a
// date range gives an invalid QDateTime.
QDateTime TfrmFilterSettings::LocalBound(TFilterMode mode, bool upper) const
{
    switch (mode) {
    case fmModDate: return upper ? Combine(DTPModDateTo, DTPModTimeTo) : Combine(DTPModDateFrom, DTPModTimeFrom);
    case fmCreatDate:
        return upper ? Combine(DTPCreatDateTo, DTPCreatTimeTo) : Combine(DTPCreatDateFrom, DTPCreatTimeFrom);
    case fmLastAccDate:
        return upper ? Combine(DTPLastAccDateTo, DTPLastAccTimeTo) : Combine(DTPLastAccDateFrom, DTPLastAccTimeFrom);
    default: return QDateTime();
    }
}

// Reads every group, even one that is switched off. The values are then present in the rule while
// the matching bFilterOn flag is false, so users of the rule must look at the flag first.
TFilterAttributes TfrmFilterSettings::FilterAttributesFromControls() const
{
    TFilterAttributes rule;
    rule.CurFilterFN = TntEdFilterName->currentText().trimmed();
    rule.CurFilterModDateFrom = LocalDateTimeToFileTime(LocalBound(fmModDate, false));
    rule.CurFilterModDateTo = LocalDateTimeToFileTime(LocalBound(fmModDate, true));
    rule.CurFilterCreatDateFrom = LocalDateTimeToFileTime(LocalBound(fmCreatDate, false));
    rule.CurFilterCreatDateTo = LocalDateTimeToFileTime(LocalBound(fmCreatDate, true));
    rule.CurFilterLastAccDateFrom = LocalDateTimeToFileTime(LocalBound(fmLastAccDate, false));
    rule.CurFilterLastAccDateTo = LocalDateTimeToFileTime(LocalBound(fmLastAccDate, true));
    // Starts from zero, so the result holds exactly the ticked attributes and nothing from a rule
    // loaded earlier.
    quint32 bits = 0;
    if (TntChkReadOnly->isChecked())
        bits |= TFilterAttrBits::ReadOnly;
    if (TntChkHidden->isChecked())
        bits |= TFilterAttrBits::Hidden;
    if (TntChkSystem->isChecked())
        bits |= TFilterAttrBits::System;
    if (TntChkArchive->isChecked())
        bits |= TFilterAttrBits::Archive;
    if (TntChkCompressed->isChecked())
        bits |= TFilterAttrBits::Compressed;
    rule.CurFilterAttributes = bits;
    rule.bFilterOnFN = TntChkFileName->isChecked();
    rule.bFilterOnModDate = TntChkModDate->isChecked();
    rule.bFilterOnCreatDate = TntChkCreatDate->isChecked();
    rule.bFilterOnLastAccDate = TntChkLastAccDate->isChecked();
    rule.bFilterOnAttr = TntChkAttrs->isChecked();
    // No control in the dialog sets this flag, so a rule built here has it false whatever the
    // loaded rule said.
    rule.bFilterOnFNIncFolder = false;
    return rule;
}

void TfrmFilterSettings::btnOKClick()
{
    // The mask is checked only while the name group is on, so a malformed mask in the disabled
    // field cannot hold up a filter by date or attributes. On failure the dialog stays open with
    // the entries intact.
    if (TntChkFileName->isChecked() && !TZMMask::IsValidMask(TntEdFilterName->currentText())) {
        ReportInvalidMask();
        return;
    }
    accept();
}

void TfrmFilterSettings::ReportInvalidMask()
{
    TaskMessageDlg(ZMText("ZMMaskInvalidCaption"), ZMText("ZMMaskInvalidTitle"), CommonButton(cbOK), tiError);
}

// Goes back to a name filter with the mask "*.*" and switches the other groups off. Their dates
// and attribute ticks stay in the disabled panels and reappear when a group is turned on again.
void TfrmFilterSettings::btnClearClick()
{
    TntChkFileName->setChecked(true);
    TntEdFilterName->setEditText(QStringLiteral("*.*"));
    TntChkModDate->setChecked(false);
    TntChkCreatDate->setChecked(false);
    TntChkLastAccDate->setChecked(false);
    TntChkAttrs->setChecked(false);
}
