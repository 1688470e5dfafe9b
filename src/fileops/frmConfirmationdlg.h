#pragma once
// The question window of the workers: a text with the icon of its kind, the
// buttons of a TBtnTypes set, a box that turns Yes, No and Ignore into their
// "to all" answers, a hidden log, and Rename, which lets the user choose a new
// destination path. It never runs a nested event loop: open() it and read the
// answer from Answered (or finished()).
#include "Utils/uZMJob.h"
#include "fileops/uFileOpTypes.h"

#include <QDialog>
#include <QMap>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

class TfrmConfirmDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmConfirmDialog(QWidget *parent = nullptr);

    // defaultButton (a TBtnType) takes Enter; -1 gives it to the first button offered.
    void Design(TBtnTypes buttons, TDlgType type, const QString &text, const QString &title = {},
                int defaultButton = -1);
    void SetLog(const QString &log);
    // The path offered for renaming; after a Rename answer, the chosen one.
    void SetFileToRename(const QString &path) { FRenamePath = path; }
    QString RenamedPath() const { return FRenamePath; }
    TZMAnswer Answer() const { return {result(), result() == dmmrRename ? FRenamePath : QString()}; }
    // The button of an answer (tests and screenshots).
    QPushButton *Button(TBtnType type) const { return FButtons.value(type); }
    QCheckBox *ApplyToAll() const { return FApplyToAll; }
    QLabel *TextLabel() const { return FText; }

signals:
    void Answered(const TZMAnswer &answer);

private:
    void Choose(TBtnType type);
    void AskNewName();
    void NewNameAborted();

    QLabel *FIcon = nullptr;
    QLabel *FText = nullptr;
    QPlainTextEdit *FLog = nullptr;
    QCheckBox *FApplyToAll = nullptr;
    QWidget *FApplyPanel = nullptr;
    QMap<TBtnType, QPushButton *> FButtons;
    QString FRenamePath;
};

// The system icon of a question kind (none for dtCustom).
QIcon ZMQuestionIcon(TDlgType type);
