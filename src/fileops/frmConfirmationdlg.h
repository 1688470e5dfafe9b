#pragma once
// The question window of the workers: a text with the icon of its kind, the
// buttons of a TBtnTypes set, a box that turns Yes, No and Ignore into their
// "to all" answers, a hidden log, and Rename. Rename opens a save dialog in
// the item's folder proposing a free name there (any folder may be chosen);
// cancelling it asks whether to ignore the item, cancel the operation or go
// back to the save dialog. An item that is not on the disk (inside an
// archive, on a server) gets a name field with the free name instead. An
// overwrite question also shows the size and date of both files. It never
// runs a nested event loop: open() it and read the answer from Answered (or
// finished()).
#include "Utils/uZMJob.h"
#include "fileops/uFileOpTypes.h"

#include <QDialog>
#include <QMap>
#include <QPointer>

class QCheckBox;
class QFileDialog;
class QLabel;
class QLineEdit;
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
    // Set before Design.
    void SetFileToRename(const QString &path) { FRenamePath = path; }
    // An overwrite question: the file that would replace the one to rename.
    void SetReplacingFile(const QString &path) { FReplacing = path; }
    QString RenamedPath() const { return FRenamePath; }
    TZMAnswer Answer() const { return {result(), result() == dmmrRename ? FRenamePath : QString()}; }
    // The button of an answer (tests and screenshots).
    QPushButton *Button(TBtnType type) const { return FButtons.value(type); }
    QCheckBox *ApplyToAll() const { return FApplyToAll; }
    QLabel *TextLabel() const { return FText; }
    QLabel *FilesLabel() const { return FFiles; }
    QLineEdit *NewNameEdit() const { return FNewName; }
    // The save dialog Rename opened, and the question after it was cancelled.
    QFileDialog *SaveAsDialog() const;
    TfrmConfirmDialog *SaveAsAbortedQuestion() const { return FSaveAsAborted; }

signals:
    void Answered(const TZMAnswer &answer);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void Choose(TBtnType type);
    void AnswerRename();
    void OpenSaveAs();
    void AskAfterSaveAsAborted();
    void Finish(int code);
    void ShowFiles();

    QLabel *FIcon = nullptr;
    QLabel *FText = nullptr;
    QLabel *FFiles = nullptr;
    QWidget *FRenamePanel = nullptr;
    QLineEdit *FNewName = nullptr;
    QPlainTextEdit *FLog = nullptr;
    QCheckBox *FApplyToAll = nullptr;
    QWidget *FApplyPanel = nullptr;
    TDlgType FDialogType = dtCustom; // its sound plays at show time
    QMap<TBtnType, QPushButton *> FButtons;
    QString FRenamePath;
    QString FReplacing;
    QPointer<QFileDialog> FSaveAs;
    QPointer<TfrmConfirmDialog> FSaveAsAborted;
    bool FAnswered = false;
};

// A name beside the path's that names nothing yet: "name (2).ext", "name (3).ext"...
QString FreeNameBeside(const QString &path);

// The system icon of a question kind (none for dtCustom).
QIcon ZMQuestionIcon(TDlgType type);
