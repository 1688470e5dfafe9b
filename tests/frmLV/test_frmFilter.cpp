// The filter dialog: mask check on OK, clearing, showing and reading a rule.
#include "frmLV/frmFilter.h"

#include "Utils/uWebAddresses.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QComboBox>
#include <QDateEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Overriding the report hook turns each refused mask into a count, so a test can tell one report
// from none or from two.
class TCountingFilterDialog : public TfrmFilterSettings
{
public:
    int InvalidReports = 0;

protected:
    void ReportInvalidMask() override { ++InvalidReports; }
};

// Records what the dialog asks the desktop to open.
class TFilterOpenedUrls : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> Urls;
public slots:
    // Looked up by the name "Open" given to setUrlHandler, so it has to remain a slot under that
    // name.
    void Open(const QUrl &url) { Urls << url; }
};

// Clicks OK while the dialog runs modally; answers whether it closed with OK.
bool RunAndClickOK(TCountingFilterDialog &dialog)
{
    // Queued before exec(), which blocks; the zero timer fires only once the modal event loop is
    // running.
    QTimer::singleShot(0, &dialog, [&] {
        dialog.btnOK->click();
        // A refused OK leaves the dialog visible. Without reject(), exec() would never return;
        // with it the function answers false.
        if (dialog.isVisible())
            dialog.reject();
    });
    return dialog.exec() == QDialog::Accepted;
}

TEST(FilterDialog, MaskCheckedOnlyWhenNameRuleIsOn)
{
    TCountingFilterDialog dialog;
    dialog.TntChkFileName->setChecked(true);
    // The bracket is never closed, so OK must refuse this mask and report it once.
    dialog.TntEdFilterName->setEditText(QStringLiteral("*.[tx"));
    EXPECT_FALSE(RunAndClickOK(dialog));
    EXPECT_EQ(dialog.InvalidReports, 1);

    // The bad mask stays in the edit. With the rule off OK closes anyway, and the count remains 1.
    dialog.TntChkFileName->setChecked(false);
    EXPECT_FALSE(dialog.TntEdFilterName->isEnabled());
    EXPECT_TRUE(RunAndClickOK(dialog));
    EXPECT_EQ(dialog.InvalidReports, 1);
}

TEST(FilterDialog, ClearFormLetsEverythingThroughByName)
{
    TCountingFilterDialog dialog;
    dialog.TntChkModDate->setChecked(true);
    dialog.TntChkAttrs->setChecked(true);
    dialog.TntChkHidden->setChecked(true);
    dialog.btnClear->click();
    EXPECT_TRUE(RunAndClickOK(dialog));
    const TFilterAttributes rule = dialog.FilterAttributesFromControls();
    EXPECT_TRUE(rule.bFilterOnFN);
    EXPECT_EQ(rule.CurFilterFN, QStringLiteral("*.*"));
    EXPECT_FALSE(rule.bFilterOnModDate || rule.bFilterOnCreatDate || rule.bFilterOnLastAccDate || rule.bFilterOnAttr);
    EXPECT_TRUE(dialog.TntChkHidden->isChecked()); // attribute boxes keep their values
    EXPECT_FALSE(dialog.pnlAttributes->isEnabled());
}

TEST(FilterDialog, ShowsAndReadsBackARule)
{
    TFilterAttributes rule;
    rule.CurFilterFN = QStringLiteral("*.cpp;*.h");
    // Fixed in UTC while the controls show local time. In a UTC+2 zone 08:30:15 appears as
    // 10:30:15, and the end, 23:59:59 on 31 July, as 01:59:59 on 1 August, so date and time must
    // be converted together.
    const QDateTime from(QDate(2024, 3, 1), QTime(8, 30, 15), Qt::UTC);
    const QDateTime to(QDate(2024, 7, 31), QTime(23, 59, 59), Qt::UTC);
    rule.CurFilterModDateFrom = DateTimeToFileTime(from);
    rule.CurFilterModDateTo = DateTimeToFileTime(to);
    rule.CurFilterAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_COMPRESSED;

    TCountingFilterDialog dialog;
    // The rule never sets bFilterOnModDate; the true value read back below comes from this box.
    dialog.TntChkModDate->setChecked(true);
    dialog.SetFilterAttributes(rule);
    EXPECT_TRUE(dialog.TntChkModDate->isChecked()); // rule boxes are not changed
    EXPECT_FALSE(dialog.TntChkFileName->isChecked());
    EXPECT_EQ(dialog.DTPModDateFrom->date(), from.toLocalTime().date());
    EXPECT_EQ(dialog.DTPModTimeFrom->time(), from.toLocalTime().time());
    EXPECT_TRUE(dialog.TntChkHidden->isChecked());
    EXPECT_TRUE(dialog.TntChkCompressed->isChecked());
    EXPECT_FALSE(dialog.TntChkSystem->isChecked());

    const TFilterAttributes back = dialog.FilterAttributesFromControls();
    // The mask is read back even though its check box is off.
    EXPECT_EQ(back.CurFilterFN, rule.CurFilterFN);
    EXPECT_EQ(back.CurFilterModDateFrom, rule.CurFilterModDateFrom);
    EXPECT_EQ(back.CurFilterModDateTo, rule.CurFilterModDateTo);
    EXPECT_EQ(back.CurFilterAttributes, rule.CurFilterAttributes);
    EXPECT_TRUE(back.bFilterOnModDate);
    EXPECT_FALSE(back.bFilterOnFNIncFolder);
}

TEST(FilterDialog, CaptionFollowsUsage)
{
    TCountingFilterDialog dialog;
    dialog.FilterUsage = fuDeselect;
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Deselection settings"));
    // show() does nothing on a visible widget, so hiding first lets the second usage reach the
    // caption.
    dialog.hide();
    dialog.FilterUsage = fuFilterList;
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Filter settings"));
}

TEST(FilterDialog, HelpOpensTheDocumentation)
{
    TFilterOpenedUrls opened;
    // Both schemes are caught, so the test doesn't depend on which one the address uses, and no
    // browser starts.
    for (const char *scheme : {"http", "https"})
        QDesktopServices::setUrlHandler(QLatin1String(scheme), &opened, "Open");
    TCountingFilterDialog dialog;
    dialog.FilterUsage = fuSelect;
    dialog.show();
    EXPECT_EQ(dialog.btnHelp->text(), QStringLiteral("&Help"));
    dialog.btnHelp->click();
    // Handlers apply to the whole process, so they are removed before ASSERT_EQ, which leaves the
    // test at once on failure.
    for (const char *scheme : {"http", "https"})
        QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
    // Must stop the test here, since first() needs a non-empty list.
    ASSERT_EQ(opened.Urls.size(), 1);
    EXPECT_EQ(opened.Urls.first(), QUrl(WebAddress(waDoc)));
    EXPECT_TRUE(dialog.isVisible()) << "help leaves the dialog open";
}

} // namespace

#include "test_frmFilter.moc"
