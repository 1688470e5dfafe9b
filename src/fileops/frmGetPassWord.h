#pragma once
// The small dialog that asks for the password of an encrypted archive (and,
// for a server login, the user name as well). It lives beside the progress
// window, which asks it for an archive job; the archive panes ask it when an
// archive with encrypted names opens. Shown with open(); the caller reads the
// edits once it has finished with Accepted.
#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;

class TformGetPassword : public QDialog
{
    Q_OBJECT
public:
    explicit TformGetPassword(QWidget *parent = nullptr);

    // Set before showing.
    QString ArcPathName;
    bool ShowUserField = false;

    QString Password() const;
    QString UserName() const;
    void SetUserName(const QString &name);
    QLineEdit *PasswordEdit() const { return FPassword; }
    QLabel *MessageLabel() const { return FMessage; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void ShowPasswordToggled(bool shown);

    QLabel *FMessage;
    QLabel *FUserLabel;
    QLineEdit *FUser;
    QLineEdit *FPassword;
    QCheckBox *FShowPassword;
};

// The login of a server connection: this dialog with its user field, the
// user preset and the connection named in the message. True when confirmed;
// user and password then hold the answers.
bool AskFTPLogin(const QString &connection, QString &user, QString &password);
