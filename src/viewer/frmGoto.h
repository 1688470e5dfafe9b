#pragma once
// The go-to dialog: a mode (line, percent, offset, hexadecimal offset) and a
// value. OK asks the validator, which jumps or says why it cannot; the dialog
// stays open on an invalid value. Shown with open(), never a nested loop.
#include <QDialog>

#include <functional>

class QComboBox;
class QLineEdit;

class TZMFrmGoto : public QDialog
{
    Q_OBJECT
public:
    using TValidator = std::function<bool(int mode, const QString &text, QString *error)>;

    explicit TZMFrmGoto(QWidget *parent = nullptr);
    void SetMode(int mode);
    int Mode() const;
    void SetValue(const QString &value);
    void SetValidator(TValidator validator) { FValidator = std::move(validator); }
    void accept() override;

protected:
    // Each time it shows, the value is selected to be typed over.
    void showEvent(QShowEvent *event) override;

private:
    QComboBox *cbGotoMode;
    QLineEdit *edGotoValue;
    TValidator FValidator;
};
