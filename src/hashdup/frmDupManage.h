#pragma once
// The manage dialog: moves the selected duplicates to a folder, or deletes
// them to the Trash or permanently, as one job, and reports every item it
// left alone. It closes with Accepted once the job ended.
#include "hashdup/clsDupFileOperations.h"

#include <QDialog>

#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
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
    // The last job's report (empty before).
    const TDupOperationReport &Report() const { return FReport; }
    bool EveryOpsAreDone() const { return FEveryOpsAreDone; }

    void BtnOKClick();

signals:
    void OperationFinished();

private:
    void RunFileOperation(TDupOperationKind kind, const QString &destination);
    void OnJobFinished();

    QRadioButton *chkMv, *chkDel;
    QLabel *lblDstFolder;
    QLineEdit *edDestFolder;
    QPushButton *btnBrowse, *btnOK, *btnCancel;
    QCheckBox *chkDel2Recycle;
    QProgressBar *pgbOps;
    QLabel *lblReport;
    std::unique_ptr<TZMJob> FJob;
    TDupOperationReport FReport;
    bool FEveryOpsAreDone = false;
};
