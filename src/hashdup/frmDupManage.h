#pragma once
// The manage dialog: moves the selected duplicates to a folder, or deletes
// them to the Trash or permanently, as one run of the file-operation engine
// (its progress window asks the questions, collisions of a move only when
// "Confirm overwrite on collision" is ticked), and reports every item left
// alone. It closes with Accepted once the operation ended.
#include "hashdup/clsDupFileOperations.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class TfrmDupOps : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmDupOps(QWidget *parent = nullptr);
    ~TfrmDupOps() override;

    // The items to process, filled by the caller before showing.
    QVector<TDupOperationItem> lstDups;
    void SetMoveDest(const QString &folder);
    QString MoveDest() const;
    // Captions and the initial choice; call after filling lstDups.
    void Prepare();
    // Says why fewer items are listed than the user checked: of groups
    // whose every copy was checked, the first copy stays.
    void ShowLastCopiesKept(quint64 checked, int groups);
    // The last job's report (empty before).
    const TDupOperationReport &Report() const { return FReport; }
    bool EveryOpsAreDone() const { return FEveryOpsAreDone; }

    void BtnOKClick();
    // Ignored while the operation runs: its own window cancels it.
    void reject() override;

signals:
    void OperationFinished();

private:
    void RunFileOperation(TOperationKind kind, const QString &destination);
    void OnJobFinished();

    QRadioButton *chkMv, *chkDel;
    QLabel *lblDstFolder;
    QLineEdit *edDestFolder;
    QPushButton *btnBrowse, *btnOK, *btnCancel;
    QCheckBox *chkConfirmOverwrites, *chkDel2Recycle;
    QLabel *lblReport, *lblLastCopiesKept;
    bool FRunning = false;
    TDupOperationReport FReport;
    bool FEveryOpsAreDone = false;
};
