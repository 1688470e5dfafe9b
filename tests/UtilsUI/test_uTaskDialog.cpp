/*
 * Drives task dialogs the way a user would and checks what they report. ShowTaskDialog blocks
 * until its dialog closes, so a test first queues an action with OnTaskDialog, and that action
 * clicks or types in the dialog once it is up. The answer comes back as the return value, while
 * the chosen radio button, the check mark and the entered text are written into the TTaskDialog
 * passed in. Tests that look only at layout build a TZMTaskDialogForm directly and do not run it
 * modally. The last test covers the texts of standard button boxes in a changing language.
 */
#include "UtilsUI/uTaskDialog.h"
#include "lang/uLang.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace {
// Runs the action on the modal dialog as soon as it is shown.
void OnTaskDialog(std::function<void(TZMTaskDialogForm *)> action)
{
    // The timer fires only once an event loop runs, which is the dialog's own, so this must be
    // called before ShowTaskDialog. The action is captured by copy because this function has long
    // returned by then.
    QTimer::singleShot(0, [action] {
        auto *form = qobject_cast<TZMTaskDialogForm *>(QApplication::activeModalWidget());
        if (!form) {
            OnTaskDialog(action); // not shown yet
            return;
        }
        action(form);
    });
}

// Finds a child by object name and type. A missing one is reported with its name through EXPECT,
// as the ASSERT macros cannot be used in a function that returns a value.
template <typename T> T *Child(QWidget *form, const char *name)
{
    T *child = form->findChild<T *>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}
} // namespace

TEST(TaskDialog, ClickThroughRadioVerificationAndCustomButton)
{
    TTaskDialog desc;
    desc.MainInstruction = QStringLiteral("Replace the file?");
    // The doubled backslash leaves a backslash and an n in the text, not a line break; the dialog
    // is expected to turn the pair into one.
    desc.BodyText = QStringLiteral("first line\\nsecond line");
    desc.RadioButtons = QStringLiteral("Keep both\nReplace\nSkip");
    // A carriage return before the line break must not end up as an entry of its own: Apply is
    // button 100 and Later 101.
    desc.CustomButtons = QStringLiteral("Apply\r\nLater");
    desc.VerificationText = QStringLiteral("Do this for all");
    desc.ExpandedText = QStringLiteral("Details");
    desc.FooterText = QStringLiteral("Footer");
    TTaskDialogOptions options;
    options.Buttons = CommonButton(cbCancel);
    options.DefaultRadio = 202;
    options.MainIcon = tiQuestion;
    options.FooterIcon = tfiInformation;

    // Shows afterwards that the action really ran, as the checks inside it would otherwise be
    // skipped unnoticed.
    bool seen = false;
    OnTaskDialog([&](TZMTaskDialogForm *form) {
        seen = true;
        EXPECT_EQ(Child<QLabel>(form, "lblBody")->text(), QStringLiteral("first line\nsecond line"));
        EXPECT_TRUE(Child<QLabel>(form, "lblExpanded")->isVisible()) << "without labels the expanded text is shown";
        EXPECT_TRUE(Child<QRadioButton>(form, "rad202")->isChecked()) << "default radio";
        auto *radio = Child<QRadioButton>(form, "rad201");
        // A radio button answers clicks on its mark and text only, not on the empty space to the
        // right of them, so the click goes near the left edge. The check box below is clicked in
        // the same way.
        QTest::mouseClick(radio, Qt::LeftButton, {}, QPoint(6, radio->height() / 2));
        auto *check = Child<QCheckBox>(form, "chkVerification");
        QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(6, check->height() / 2));
        // Closes the dialog, so it has to come last.
        QTest::mouseClick(Child<QAbstractButton>(form, "btn101"), Qt::LeftButton);
    });
    EXPECT_EQ(ShowTaskDialog(desc, options), 101);
    EXPECT_TRUE(seen);
    // The click on rad201 replaced the default 202.
    EXPECT_EQ(desc.RadioResult, 201);
    EXPECT_TRUE(desc.VerificationChecked);
}

TEST(TaskDialog, BodyOnlyDialogHasOneOkButtonForEnterAndEscape)
{
    // No buttons are asked for at all, so the dialog has to supply OK itself, and Escape must give
    // the same result as Enter.
    for (int key : {Qt::Key_Return, Qt::Key_Escape}) {
        TTaskDialog desc;
        desc.BodyText = QStringLiteral("Done.");
        OnTaskDialog([key](TZMTaskDialogForm *form) {
            QList<QPushButton *> buttons = form->findChildren<QPushButton *>();
            ASSERT_EQ(buttons.size(), 1);
            EXPECT_TRUE(buttons[0]->isDefault());
            // The key goes to the form and not to the button, so the dialog's own key handling is
            // what gets tested.
            QTest::keyClick(form, Qt::Key(key));
        });
        EXPECT_EQ(ShowTaskDialog(desc, {}), int(mrOk)) << key;
    }
}

TEST(TaskDialog, EscapeWithoutCancelButtonNeedsAllowCancellation)
{
    TTaskDialog desc;
    desc.BodyText = QStringLiteral("Continue?");
    TTaskDialogOptions options;
    // CommonButton turns a button into its bit, so that several can be joined with |.
    options.Buttons = CommonButton(cbYes) | CommonButton(cbNo);
    OnTaskDialog([](TZMTaskDialogForm *form) {
        QTest::keyClick(form, Qt::Key_Escape);
        // keyClick delivers the key before it returns, so a dialog that had accepted Escape would
        // already be hidden here.
        EXPECT_TRUE(form->isVisible()) << "Escape is ignored";
        QTest::mouseClick(form->findChild<QAbstractButton *>(QStringLiteral("btn7")), Qt::LeftButton);
    });
    EXPECT_EQ(ShowTaskDialog(desc, options), int(mrNo));

    // With the flag, Escape reports mrCancel although the dialog has no Cancel button.
    options.Flags = tdfAllowDialogCancellation;
    OnTaskDialog([](TZMTaskDialogForm *form) { QTest::keyClick(form, Qt::Key_Escape); });
    EXPECT_EQ(ShowTaskDialog(desc, options), int(mrCancel));
}

TEST(TaskDialog, SixCommonButtonsWrapOntoTwoRowsInCommonOrder)
{
    TTaskDialog desc;
    desc.BodyText = QStringLiteral("All buttons");
    TTaskDialogOptions options;
    // The six lowest bits, one for each common button.
    options.Buttons = 0x3F;
    TZMTaskDialogForm form(desc, options);
    ASSERT_EQ(form.ButtonRowCount(), 2);
    QStringList names;
    // The row with the highest index holds the first buttons, so counting down gives the reading
    // order. The order is not numeric: btn2 comes after btn7.
    for (int row = form.ButtonRowCount() - 1; row >= 0; --row) {
        for (QAbstractButton *b : form.ButtonRows(row))
            names << b->objectName();
    }
    EXPECT_EQ(names.join(u','), QStringLiteral("btn1,btn6,btn7,btn2,btn4,btn8"));
    // The buttons' positions are read only after the form is shown, when its layout has been
    // applied.
    form.show();
    for (int row = 0; row < form.ButtonRowCount(); ++row) {
        for (QAbstractButton *b : form.ButtonRows(row))
            EXPECT_LE(b->geometry().right(), form.width()) << "button inside the dialog";
    }
}

TEST(TaskDialog, CustomButtonsSitRightOfTheCommonOnesAndOkAloneAnswersEscape)
{
    TTaskDialog desc;
    desc.BodyText = QStringLiteral("Where to?");
    desc.CustomButtons = QStringLiteral("Apply\nLater");
    TTaskDialogOptions options;
    options.Buttons = CommonButton(cbOK) | CommonButton(cbCancel);
    {
        TZMTaskDialogForm form(desc, options);
        QStringList names;
        for (int row = form.ButtonRowCount() - 1; row >= 0; --row)
            for (QAbstractButton *b : form.ButtonRows(row))
                names << b->objectName();
        EXPECT_EQ(names.join(u','), QStringLiteral("btn1,btn2,btn100,btn101"));
    }

    // Without Cancel, OK takes over Escape, even though Apply and Later are still there.
    options.Buttons = CommonButton(cbOK);
    OnTaskDialog([](TZMTaskDialogForm *form) { QTest::keyClick(form, Qt::Key_Escape); });
    EXPECT_EQ(ShowTaskDialog(desc, options), int(mrOk)) << "OK is the cancel button beside custom buttons too";
}

TEST(TaskDialog, FooterLineOnlyUnderAButtonRow)
{
    TTaskDialog desc;
    desc.BodyText = QStringLiteral("Pick one");
    // Real line breaks separate entries, so this makes three links; a note would need a backslash
    // and an n inside its entry.
    desc.CustomButtons = QStringLiteral("First\nnote\nSecond");
    desc.FooterText = QStringLiteral("Footer");
    TTaskDialogOptions options;
    options.Flags = tdfUseCommandLinks;
    TZMTaskDialogForm links(desc, options);
    // Links alone make no button row, and without that row the footer text gets no line above it.
    EXPECT_EQ(links.findChild<QWidget *>(QStringLiteral("pnlButtons")), nullptr);
    EXPECT_EQ(links.findChild<QWidget *>(QStringLiteral("lnFooter")), nullptr);

    options.Buttons = CommonButton(cbCancel);
    TZMTaskDialogForm withRow(desc, options);
    EXPECT_NE(withRow.findChild<QWidget *>(QStringLiteral("lnFooter")), nullptr);
}

TEST(TaskDialog, InputQueryAndSelectionReturnTheirTexts)
{
    TTaskDialog desc;
    desc.QueryText = QStringLiteral("old");
    TTaskDialogOptions options;
    options.Buttons = CommonButton(cbOK) | CommonButton(cbCancel);
    options.Flags = tdfQuery | tdfQueryMasked;
    OnTaskDialog([](TZMTaskDialogForm *form) {
        auto *edit = Child<QLineEdit>(form, "edtQuery");
        EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
        edit->setText(QStringLiteral("secret"));
        // Enter in the edit field must press the default button, OK, which closes the dialog and
        // hands the text back.
        QTest::keyClick(edit, Qt::Key_Return);
    });
    EXPECT_EQ(ShowTaskDialog(desc, options), int(mrOk));
    EXPECT_EQ(desc.QueryText, QStringLiteral("secret"));

    TTaskDialog pick;
    pick.SelectionItems = QStringLiteral("red\ngreen\nblue");
    pick.QueryText = QStringLiteral("green");
    // Drops the query flags, while OK and Cancel stay for the second dialog.
    options.Flags = 0;
    OnTaskDialog([](TZMTaskDialogForm *form) {
        auto *combo = Child<QComboBox>(form, "cbxQuery");
        EXPECT_FALSE(combo->isEditable());
        // The incoming QueryText "green" picks the entry at index 1; on return the same field
        // holds the text of the new choice.
        EXPECT_EQ(combo->currentIndex(), 1);
        combo->setCurrentIndex(2);
        form->findChild<QAbstractButton *>(QStringLiteral("btn1"))->click();
    });
    EXPECT_EQ(ShowTaskDialog(pick, options), int(mrOk));
    EXPECT_EQ(pick.SelectionIndex, 2);
    EXPECT_EQ(pick.QueryText, QStringLiteral("blue"));
}

TEST(TaskDialog, CommandLinksCarryTheirNotes)
{
    TTaskDialog desc;
    // Inside an entry the backslash and n part the caption from the note: the second link is
    // captioned "Move" and noted "Removes the source".
    desc.CustomButtons = QStringLiteral("Copy\\nKeeps the source\nMove\\nRemoves the source");
    TTaskDialogOptions options;
    options.Flags = tdfUseCommandLinks;
    TZMTaskDialogForm form(desc, options);
    auto *move = form.findChild<QAbstractButton *>(QStringLiteral("btn101"));
    ASSERT_NE(move, nullptr);
    EXPECT_EQ(move->text(), QStringLiteral("Move"));
    EXPECT_EQ(form.ButtonRowCount(), 0) << "no common buttons were asked for beside the links";
}

// A button box's standard buttons speak the interface's language, also after
// a change of language; a button left out keeps the text its dialog gave it.
TEST(StandardButtons, FollowTheLanguageExceptThoseLeftOut)
{
    // The language table is shared by the whole program, so its built-in texts must return however
    // the test ends.
    const auto builtin = qScopeGuard([] { TZMLanguageTable::Instance().ResetToBuiltin(); });
    QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Close
                         | QDialogButtonBox::Help | QDialogButtonBox::Apply);
    box.button(QDialogButtonBox::Help)->setText(QStringLiteral("Own help"));
    // The second argument is the set of buttons to name; the complement leaves out Help alone.
    NameStandardButtons(&box, ~QDialogButtonBox::StandardButtons(QDialogButtonBox::Help));
    const std::pair<QDialogButtonBox::StandardButton, const char *> named[] = {{QDialogButtonBox::Ok, "ZMTaskBtnOK"},
                                                                              {QDialogButtonBox::Cancel, "ZMTaskBtnCancel"},
                                                                              {QDialogButtonBox::Close, "ZMTaskBtnClose"},
                                                                              {QDialogButtonBox::Apply, "ZMTaskBtnApply"}};
    for (const auto &[button, key] : named)
        EXPECT_EQ(box.button(button)->text(), ZMText(key)) << key;
    QHash<QString, QString> pseudo;
    for (const auto &[button, key] : named)
        pseudo.insert(QString::fromLatin1(key), QStringLiteral("T-") + QString::fromLatin1(key));
    // NameStandardButtons is not called again and no events are handled before the next checks, so
    // the buttons must take their new texts during this call.
    TZMLanguageTable::Instance().SetLanguageTexts(pseudo);
    for (const auto &[button, key] : named)
        EXPECT_EQ(box.button(button)->text(), QStringLiteral("T-") + QString::fromLatin1(key));
    EXPECT_EQ(box.button(QDialogButtonBox::Help)->text(), QStringLiteral("Own help"));
}
