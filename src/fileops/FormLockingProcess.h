#pragma once
// The "Locked file" dialog: the file, the first process that holds it, and
// what can be done about it. Terminating asks the process to end and kills it
// when it does not (platform/uProcessLocks.h); bringing the
// process's window to the front and asking it to close go to the window
// manager, and stay disabled, saying why, when the process shows no window
// there or the desktop lets no program drive another's windows.
#include "platform/uProcessLocks.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;

class TfrmFileInUseDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmFileInUseDialog(const QString &filePath, QWidget *parent = nullptr);

    // Runs the query again; false when nothing holds the file any more.
    bool Query();
    bool ApplyToAll() const;
    QList<TZMProcessHolding> Holders() const { return FHolders; }
    QPushButton *TerminateButton() const { return FTerminate; }
    QPushButton *BringToFrontButton() const { return FBringToFront; }
    QPushButton *RequestCloseButton() const { return FRequestClose; }
    // What the dialog shows, as a user reads it.
    QPixmap FileIcon() const;
    QPixmap ProcessIcon() const;
    QString ApplicationTypeText() const;
    QString TerminateReport() const;
    // Answer code of the question protocol for a closing result.
    int AnswerCode() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void ShowHolders();
    void Terminated(int outcome, int error);
    void AskTerminate();
    void ReCheck();

    QString FFilePath;
    QList<TZMProcessHolding> FHolders;
    QLabel *FFileLine = nullptr;
    QLabel *FNameLine = nullptr;
    QLabel *FProcessLines = nullptr;
    QLabel *FFileIcon = nullptr;
    QLabel *FProcessIcon = nullptr;
    QLabel *FAppType = nullptr;
    QLabel *FReport = nullptr;
    QPushButton *FBringToFront = nullptr;
    QPushButton *FRequestClose = nullptr;
    QPushButton *FTerminate = nullptr;
    QCheckBox *FApplyToAll = nullptr;
    quint32 FHolderWindow = 0; // the first holder's window, 0 when it has none we can reach
};
