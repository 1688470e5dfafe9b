/*
 * Builds a small modal form in code, runs it and hands the typed texts back through the two
 * reference parameters. The form lives on the stack and owns its fields, so the texts have to be
 * copied out before the function returns.
 */
#include "nonwinfs/frmGetPassWord.h"

#include "lang/uLang.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

bool AskFTPLogin(const QString &connection, QString &user, QString &password)
{
    QDialog form(QApplication::activeWindow());
    form.setObjectName(QStringLiteral("formGetPassword"));
    form.setWindowTitle(ZMText("ZMFTPLoginTitle"));
    auto *layout = new QFormLayout(&form);
    auto *message = new QLabel(ZMText("ZMArcPwdNeeded").arg(connection), &form);
    message->setObjectName(QStringLiteral("TntlblMsg"));
    message->setWordWrap(true);
    layout->addRow(message);
    auto *userEdit = new QLineEdit(user, &form);
    userEdit->setObjectName(QStringLiteral("TntEdTypeUserName"));
    layout->addRow(ZMText("ZMFTPLoginUser"), userEdit);
    auto *passwordEdit = new QLineEdit(&form);
    passwordEdit->setObjectName(QStringLiteral("TntEdTypePwd"));
    passwordEdit->setEchoMode(QLineEdit::Password);
    layout->addRow(ZMText("ZMFTPLoginPassword"), passwordEdit);
    auto *show = new QCheckBox(ZMText("ZMFTPLoginShow"), &form);
    show->setObjectName(QStringLiteral("TntChkShowPwd"));
    // The edit is also the context object of this connection, so the lambda cannot run once the
    // edit is gone.
    QObject::connect(show, &QCheckBox::toggled, passwordEdit, [passwordEdit](bool shown) {
        passwordEdit->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
    });
    layout->addRow(show);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &form);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &form, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &form, &QDialog::reject);
    layout->addRow(buttons);
    (user.isEmpty() ? userEdit : passwordEdit)->setFocus();
    // Cancel and closing the window both end here, before the parameters are touched, so the
    // caller keeps the user name and password it passed in. After OK either text may still be
    // empty, as nothing here checks them.
    if (form.exec() != QDialog::Accepted)
        return false;
    user = userEdit->text();
    password = passwordEdit->text();
    return true;
}
