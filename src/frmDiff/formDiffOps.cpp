/*
 * Turns the ticked groups of copies, moves and deletions into a queue and runs them strictly one
 * at a time. The caller fills the public lists, sets operation and destinations and then calls
 * Prepare, so that the boxes match the lists before the user confirms. Confirming fills FQueue;
 * each group's callback comes back through the event loop to GroupFinished, which starts the next
 * group until the queue is empty and the dialog accepts itself. FRunning spans the whole run:
 * while it is set, a second confirmation, closing and rejecting have no effect.
 */
#include "frmDiff/formDiffOps.h"

#include "UtilsUI/uZMCommons.h"
#include "Utils/uOperationService.h"
#include "lang/uLang.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

TfrmDiffOps::TfrmDiffOps(QWidget *parent) : QDialog(parent), FRunner(RunSyncGroupWithFileOperations)
{
    setWindowTitle(ZMText("ZMDiffSyncTitle"));
    auto *layout = new QVBoxLayout(this);

    pnlMoveCopy = new QWidget(this);
    auto *grid = new QGridLayout(pnlMoveCopy);
    grid->setContentsMargins(0, 0, 0, 0);
    chkCpLTR = new QCheckBox(pnlMoveCopy);
    chkCpRTL = new QCheckBox(pnlMoveCopy);
    chkMvLTR = new QCheckBox(pnlMoveCopy);
    chkMvRTL = new QCheckBox(pnlMoveCopy);
    lblRightFolder = new QLabel(ZMText("ZMDiffSyncDestL2R"), pnlMoveCopy);
    lblLeftFolder = new QLabel(ZMText("ZMDiffSyncDestR2L"), pnlMoveCopy);
    edRightDest = new QLineEdit(pnlMoveCopy);
    edLeftDest = new QLineEdit(pnlMoveCopy);
    chkConfirmOverwrites = new QCheckBox(ZMText("ZMDiffSyncConfirmOverwrite"), pnlMoveCopy);
    chkConfirmOverwrites->setChecked(true);
    grid->addWidget(chkCpLTR, 0, 0);
    grid->addWidget(chkCpRTL, 0, 1);
    grid->addWidget(chkMvLTR, 1, 0);
    grid->addWidget(chkMvRTL, 1, 1);
    grid->addWidget(lblRightFolder, 2, 0, 1, 2);
    grid->addWidget(edRightDest, 3, 0, 1, 2);
    grid->addWidget(lblLeftFolder, 4, 0, 1, 2);
    grid->addWidget(edLeftDest, 5, 0, 1, 2);
    grid->addWidget(chkConfirmOverwrites, 6, 0, 1, 2);
    layout->addWidget(pnlMoveCopy);

    pnlDelete = new QWidget(this);
    auto *deleteLayout = new QVBoxLayout(pnlDelete);
    deleteLayout->setContentsMargins(0, 0, 0, 0);
    chkDelL = new QCheckBox(pnlDelete);
    chkDelR = new QCheckBox(pnlDelete);
    chkDel2Recycle = new QCheckBox(ZMText("ZMDiffSyncDeleteToRecycleBin"), pnlDelete);
    chkDel2Recycle->setChecked(true);
    deleteLayout->addWidget(chkDelL);
    deleteLayout->addWidget(chkDelR);
    deleteLayout->addWidget(chkDel2Recycle);
    layout->addWidget(pnlDelete);

    auto *buttons = new QDialogButtonBox(this);
    BtnOK = buttons->addButton(ZMText("ZMDiffOK"), QDialogButtonBox::AcceptRole);
    BtnCancel = buttons->addButton(ZMText("ZMDiffCancel"), QDialogButtonBox::RejectRole);
    BtnOK->setDefault(true);
    connect(BtnOK, &QPushButton::clicked, this, &TfrmDiffOps::BtnOKClick);
    connect(BtnCancel, &QPushButton::clicked, this, &TfrmDiffOps::reject);
    layout->addWidget(buttons);
    UpdatePanels();
}

void TfrmDiffOps::SetOperation(TSyncOperation operation)
{
    FOperation = operation;
    UpdatePanels();
}

void TfrmDiffOps::SetLeftDest(const QString &folder) { edLeftDest->setText(folder); }
void TfrmDiffOps::SetRightDest(const QString &folder) { edRightDest->setText(folder); }

// Only soDelete shows the deletion panel. soCopy and soMove share the other one, so a dialog set
// to either offers all four copy and move groups.
void TfrmDiffOps::UpdatePanels()
{
    pnlMoveCopy->setVisible(FOperation != soDelete);
    pnlDelete->setVisible(FOperation == soDelete);
    adjustSize();
}

void TfrmDiffOps::Prepare()
{
    // The lists hold source and destination alternately, so a list of eight strings is captioned
    // as four items. An empty list leaves its box disabled and unticked, which keeps that group
    // out of the queue.
    const auto setUp = [](QCheckBox *box, const QStringList &list, const char *key) {
        box->setEnabled(!list.isEmpty());
        box->setChecked(!list.isEmpty());
        box->setText(ZMText(key).arg(list.size() / 2));
    };
    setUp(chkCpLTR, lstCopyLTR, "ZMDiffSyncCopyNItemsL2R");
    setUp(chkCpRTL, lstCopyRTL, "ZMDiffSyncCopyNItemsR2L");
    setUp(chkMvLTR, lstMoveLTR, "ZMDiffSyncMoveNItemsL2R");
    setUp(chkMvRTL, lstMoveRTL, "ZMDiffSyncMoveNItemsR2L");
    setUp(chkDelL, lstDelL, "ZMDiffSyncDeleteNItemsL");
    setUp(chkDelR, lstDelR, "ZMDiffSyncDeleteNItemsR");
}

void TfrmDiffOps::BtnOKClick()
{
    if (FRunning)
        return;
    // Paths, destination and the overwrite choice are stored in the queue entry by value, so a
    // group that starts later does not read the widgets again.
    const auto take = [this](QCheckBox *box, TSyncGroupKind kind, const QString &dest, const QStringList &list) {
        if (box->isEnabled() && box->isChecked())
            FQueue.append({kind, dest, list, chkConfirmOverwrites->isChecked()});
    };
    take(chkCpLTR, sgCopy, edRightDest->text(), lstCopyLTR);
    take(chkCpRTL, sgCopy, edLeftDest->text(), lstCopyRTL);
    take(chkMvLTR, sgMove, edRightDest->text(), lstMoveLTR);
    take(chkMvRTL, sgMove, edLeftDest->text(), lstMoveRTL);
    const TSyncGroupKind deletion = chkDel2Recycle->isChecked() ? sgRecycle : sgDelete;
    take(chkDelL, deletion, QString(), lstDelL);
    take(chkDelR, deletion, QString(), lstDelR);
    FRunning = true;
    setEnabled(false);
    // With nothing ticked the queue is empty here, and the dialog signals and closes without
    // starting a job.
    RunNextGroup();
}

void TfrmDiffOps::RunNextGroup()
{
    if (FQueue.isEmpty()) {
        FRunning = false;
        setEnabled(true);
        if (!FFailures.isEmpty())
            TaskMessageBox(ZMText("ZMDiffSyncFailed") + QLatin1Char('\n') + FFailures.join(QLatin1Char('\n')),
                           MB_OK | MB_ICONERROR);
        emit OpsAreDone();
        accept();
        return;
    }
    const TSyncGroup group = FQueue.takeFirst();
    // The job may report after the dialog is gone. The guarded pointer is null by then, so the
    // posted call does not reach a destroyed object.
    QPointer<TfrmDiffOps> self(this);
    const auto done = [self](const TZMJobResult &result) {
        // After the job's own listeners: the next group starts from the event loop.
        QMetaObject::invokeMethod(self, [self, result] {
            if (self)
                self->GroupFinished(result);
        }, Qt::QueuedConnection);
    };
    // A group that could not start never calls back, so its failure is noted here and the next
    // group starts directly. The recursion ends with the queue, which holds at most six groups.
    if (!FRunner || !FRunner(group, this, done)) {
        FFailures << ZMText("ZMDiffSyncFailed");
        RunNextGroup();
    }
}

// An error is noted and the remaining groups still run, whereas a cancellation drops them. Both
// ways lead through RunNextGroup, so the dialog closes and earlier failures are still shown.
void TfrmDiffOps::GroupFinished(const TZMJobResult &result)
{
    if (result.Code == TZMJobCode::Error)
        FFailures << result.Text;
    if (result.Code == TZMJobCode::Cancelled)
        FQueue.clear(); // the user stopped the synchronisation
    RunNextGroup();
}

void TfrmDiffOps::closeEvent(QCloseEvent *event)
{
    if (FRunning)
        event->ignore();
    else
        QDialog::closeEvent(event);
}

// The Cancel button ends here. The dialog has to outlive the run, because GroupFinished is what
// starts each following group.
void TfrmDiffOps::reject()
{
    if (!FRunning)
        QDialog::reject();
}

bool RunSyncGroupWithFileOperations(const TSyncGroup &group, QWidget *, TSyncGroupDone done)
{
    // Indexed by TSyncGroupKind, so the entries must keep that enumeration's order: sgRecycle is 2
    // and picks okRecycle.
    static const TOperationKind kinds[] = {okCopy, okMove, okRecycle, okKill};
    TZMOperationRequest request;
    request.Kind = kinds[group.Kind];
    request.Start = TZMOperationStart::Confirmed; // the dialog asked
    // Each entry is a source and its own destination: a folder entry only
    // creates its folder, what it holds comes as entries of its own.
    for (qsizetype i = 0; i + 1 < group.Pairs.size(); i += 2) {
        // Two entries are read per step and the loop stops when the second is missing, so an
        // unpaired last entry is ignored.
        request.Sources << group.Pairs[i];
        request.Destinations << group.Pairs[i + 1];
    }
    request.Target = group.Destination;
    request.CurrentDirectory = group.Destination;
    if (!group.ConfirmOverwrites)
        request.OnExistingDestination = TZMExistingDestination::Overwrite;
    request.ProgressOnTop = true;
    request.Callbacks.OnFinished = std::move(done);
    return StartOperation(request);
}
