/*
 * Builds the login dialog once in the constructor and leaves what depends on the caller until it
 * is shown. The caller sets ArcPathName and ShowUserField, and may preset the user name, before
 * showing; showEvent then turns them into the message, the visible rows and the focus. The answers
 * stay in the line edits, where Password and UserName read them after the dialog has closed.
 * AskFTPLogin runs this whole sequence modally for a server login.
 */
#include "fileops/frmGetPassWord.h"

#include "Utils/libFileUtils.h"
#include "Utils/uWebAddresses.h"
#include "UtilsUI/uDarkStyle.h"
#include "UtilsUI/uWindowServices.h"
#include "lang/uLang.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int MessageWidth = 340; // pixels at 96 DPI; a long path never widens the dialog
constexpr int EllipsisInPath = 0; // EllipsizeText: the middle of a path gives way
} // namespace

TformGetPassword::TformGetPassword(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("formGetPassword"));
    setWindowTitle(ZMText("ZMArcPwdCaption"));
    StayOnTopWithOwner(this);
    FMessage = new QLabel(this);
    FMessage->setObjectName(QStringLiteral("TntlblMsg"));
    FMessage->setFixedWidth(MessageWidth);
    FUser = new QLineEdit(this);
    FUser->setObjectName(QStringLiteral("TntEdTypeUserName"));
    FPassword = new QLineEdit(this);
    FPassword->setObjectName(QStringLiteral("TntEdTypePwd"));
    FPassword->setEchoMode(QLineEdit::Password);
    FShowPassword = new QCheckBox(ZMText("ZMArcPwdShow"), this);
    FShowPassword->setObjectName(QStringLiteral("TntChkShowPwd"));
    connect(FShowPassword, &QCheckBox::toggled, this, &TformGetPassword::ShowPasswordToggled);

    auto *fields = new QFormLayout;
    FUserLabel = new QLabel(ZMText("ZMArcPwdUser"), this);
    FUserLabel->setObjectName(QStringLiteral("lbUser"));
    FUserLabel->setBuddy(FUser);
    auto *passwordLabel = new QLabel(ZMText("ZMArcPwdPassword"), this);
    passwordLabel->setObjectName(QStringLiteral("lbPassword"));
    passwordLabel->setBuddy(FPassword);
    fields->addRow(FUserLabel, FUser);
    fields->addRow(passwordLabel, FPassword);
    fields->addRow(QString(), FShowPassword);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help, this);
    // Works only for the standard buttons passed to the box above: for any other, button() returns
    // null and the calls on it would crash.
    const auto name = [buttons](QDialogButtonBox::StandardButton which, const char *object, const char *key) {
        QPushButton *button = buttons->button(which);
        button->setObjectName(QLatin1String(object));
        button->setText(ZMText(key));
    };
    name(QDialogButtonBox::Ok, "btnOK", "ZMArcPwdOK");
    name(QDialogButtonBox::Cancel, "btnCancel", "ZMArcPwdCancel");
    name(QDialogButtonBox::Help, "btnHelp", "ZMArcPwdHelp");
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Help has a role of its own, so it opens the page and leaves the dialog waiting, neither
    // accepted nor rejected.
    connect(buttons, &QDialogButtonBox::helpRequested, this, [] { OpenWebAddress(WebAddress(waDoc)); });

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(FMessage);
    layout->addLayout(fields);
    layout->addWidget(buttons);
    // The dialog stays at its size hint and the user cannot resize it, so it shrinks by itself
    // when showEvent hides the user row.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

QString TformGetPassword::Password() const { return FPassword->text(); }
QString TformGetPassword::UserName() const { return FUser->text(); }
void TformGetPassword::SetUserName(const QString &name) { FUser->setText(name); }

// Focus goes to the first thing still to be typed: the user name when its field is shown and
// empty, otherwise the password.
void TformGetPassword::showEvent(QShowEvent *event)
{
    const QFontMetrics metrics(FMessage->font());
    FMessage->setText(ZMText("ZMArcPwdNeeded").arg(EllipsizeText(&metrics, ArcPathName, MessageWidth, EllipsisInPath)));
    FUserLabel->setVisible(ShowUserField);
    FUser->setVisible(ShowUserField);
    // Called directly because toggled fires only on a change of the box.
    ShowPasswordToggled(FShowPassword->isChecked());
    FPassword->clear(); // a user name set by the caller stays
    ApplySkinToControlTree(this);
    (ShowUserField && FUser->text().isEmpty() ? FUser : FPassword)->setFocus();
    QDialog::showEvent(event);
}

void TformGetPassword::ShowPasswordToggled(bool shown)
{
    FPassword->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
}

// Cancelling leaves user and password as they were, since both are written only after Accepted.
// exec() runs a nested event loop, so other events are handled before this returns.
bool AskFTPLogin(const QString &connection, QString &user, QString &password)
{
    TformGetPassword dialog(QApplication::activeWindow());
    dialog.ArcPathName = connection;
    dialog.ShowUserField = true;
    dialog.SetUserName(user);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    user = dialog.UserName();
    password = dialog.Password();
    return true;
}
