#pragma once
// The "Sync operations" dialog: the marked copies, moves and deletions of a
// folder comparison, one check box per group, run one group after the other
// through the file operations (copies left to right, right to left, moves
// left to right, right to left, deletions left, right). The dialog waits for
// each group's job without a nested event loop and closes after the last;
// every failure of a group is reported.
#include "Utils/uZMJob.h"

#include <QDialog>
#include <QStringList>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

enum TSyncOperation { soCopy, soMove, soDelete };
// What one group does.
enum TSyncGroupKind { sgCopy, sgMove, sgRecycle, sgDelete };

struct TSyncGroup
{
    TSyncGroupKind Kind = sgCopy;
    QString Destination;      // empty for deletions
    QStringList Pairs;        // source, destination, source, destination, ...
    bool ConfirmOverwrites = true; // false: existing destinations are overwritten without a question
};

// How one group ends: once, on the UI thread.
using TSyncGroupDone = std::function<void(const TZMJobResult &result)>;
// Starts one group; false when it could not start (done is then not called).
using TSyncGroupRunner = std::function<bool(const TSyncGroup &group, QWidget *owner, TSyncGroupDone done)>;
// The runner over the operation service.
bool RunSyncGroupWithFileOperations(const TSyncGroup &group, QWidget *owner, TSyncGroupDone done);

class TfrmDiffOps : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmDiffOps(QWidget *parent = nullptr);

    QStringList lstCopyLTR, lstCopyRTL, lstMoveLTR, lstMoveRTL, lstDelL, lstDelR;

    TSyncOperation Operation() const { return FOperation; }
    void SetOperation(TSyncOperation operation);
    void SetLeftDest(const QString &folder);
    void SetRightDest(const QString &folder);
    // Checks and enables each group that has items, with its caption.
    void Prepare();
    void SetRunner(TSyncGroupRunner runner) { FRunner = std::move(runner); }

    QCheckBox *chkCpLTR = nullptr, *chkCpRTL = nullptr, *chkMvLTR = nullptr, *chkMvRTL = nullptr;
    QCheckBox *chkDelL = nullptr, *chkDelR = nullptr, *chkConfirmOverwrites = nullptr, *chkDel2Recycle = nullptr;
    QLineEdit *edLeftDest = nullptr, *edRightDest = nullptr;
    QPushButton *BtnOK = nullptr, *BtnCancel = nullptr;
    // The failure texts of the groups run so far.
    const QStringList &Failures() const { return FFailures; }

signals:
    // After the last group (or at once when nothing was to run).
    void OpsAreDone();

protected:
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    void UpdatePanels();
    void BtnOKClick();
    void RunNextGroup();
    void GroupFinished(const TZMJobResult &result);

    TSyncOperation FOperation = soCopy;
    QWidget *pnlMoveCopy = nullptr, *pnlDelete = nullptr;
    QLabel *lblLeftFolder = nullptr, *lblRightFolder = nullptr;
    QList<TSyncGroup> FQueue;
    bool FRunning = false;
    QStringList FFailures;
    TSyncGroupRunner FRunner;
};
