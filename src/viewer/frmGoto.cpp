/*
 * Builds the mode list and the value field and keeps the dialog open until the value passes. The
 * row number in the list is the mode that Mode returns and the validator receives, so the order of
 * the texts matters: 0 line, 1 percent, 2 offset, 3 hexadecimal offset.
 */
#include "viewer/frmGoto.h"

#include "Utils/uUserQuestions.h"
#include "lang/uLang.h"
#include "UtilsUI/uTaskDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>

TZMFrmGoto::TZMFrmGoto(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(ZMText("ZMViewGotoCaption"));
    auto *form = new QFormLayout(this);
    cbGotoMode = new QComboBox(this);
    for (const char *key : {"ZMViewGotoLine", "ZMViewGotoPercent", "ZMViewGotoOffset", "ZMViewGotoHexOffset"})
        cbGotoMode->addItem(ZMText(key));
    edGotoValue = new QLineEdit(QStringLiteral("1"), this);
    form->addRow(cbGotoMode, edGotoValue);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    NameStandardButtons(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &TZMFrmGoto::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TZMFrmGoto::reject);
    form->addRow(buttons);
}

void TZMFrmGoto::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    edGotoValue->selectAll();
    edGotoValue->setFocus();
}

// Modes out of range are clamped to the four rows: 7 selects 3 and -1 selects 0.
void TZMFrmGoto::SetMode(int mode) { cbGotoMode->setCurrentIndex(qBound(0, mode, 3)); }

int TZMFrmGoto::Mode() const { return cbGotoMode->currentIndex(); }

void TZMFrmGoto::SetValue(const QString &value) { edGotoValue->setText(value); }

void TZMFrmGoto::accept()
{
    QString error;
    // Without a validator any text is accepted; otherwise error carries the reason that is shown
    // for a refused value.
    if (FValidator && !FValidator(Mode(), edGotoValue->text(), &error)) {
        AskUser(error,
                ZMText(Mode() == 3 ? "ZMListFindErrHexaTitle" : "ZMErrNumericValueTitle"), MB_OK | MB_ICONERROR, IDOK);
        edGotoValue->setFocus();
        return;
    }
    QDialog::accept();
}
