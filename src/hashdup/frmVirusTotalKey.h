#pragma once
// The dialog where the user enters a personal VirusTotal API key. "Done"
// accepts only 64 hexadecimal characters; Cancel, Escape or closing keep the
// previous key.
#include <QDialog>

class QLineEdit;
class QPushButton;

class TfrmVirusTotalKey : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmVirusTotalKey(const QString &currentKey, QWidget *parent = nullptr);
    QString Key() const;
    QLineEdit *edUserKey = nullptr;
    QPushButton *btnDone = nullptr;

private:
    void edUserKeyChange();
};
