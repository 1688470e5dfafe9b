#pragma once
// The dialog where the user enters a personal VirusTotal API key. "Done"
// accepts only 64 hexadecimal characters. When the installation has a shared
// key, the dialog says what using it means and offers it ("Use ZM's internal
// key", which forgets the personal key); otherwise it offers Cancel. Escape and
// closing keep the previous key either way.
#include <QDialog>

class QLineEdit;
class QPushButton;

class TfrmVirusTotalKey : public QDialog
{
    Q_OBJECT
public:
    TfrmVirusTotalKey(const QString &currentKey, bool sharedKeyAvailable, QWidget *parent = nullptr);
    QString Key() const;
    // True once the user chose the shared key.
    bool SharedKeyChosen() const { return FSharedKeyChosen; }
    QLineEdit *edUserKey = nullptr;
    QPushButton *btnDone = nullptr;
    QPushButton *btnUseZMKey = nullptr; // only with a shared key
    QPushButton *btnCancel = nullptr;   // only without one

private:
    void edUserKeyChange();
    bool FSharedKeyChosen = false;
};
