/*
 * Asks whether to move or delete a list of items, runs that as one file operation and reports what
 * could not be done. Prepare writes the number of items in lstDups into the choices, so the list
 * has to be filled before it is called. BtnOKClick checks the choice and hands it to
 * RunFileOperation, which locks the controls until OnJobFinished is reached. FRunning and
 * FEveryOpsAreDone tell the three phases apart: choosing, running, and showing a report that OK
 * then closes.
 */
#include "hashdup/frmDupManage.h"

#include "UtilsUI/libFolderPickers.h"
#include "lang/uLang.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TfrmDupOps::TfrmDupOps(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(ZMText("ZMDupManageTitle"));
    auto *layout = new QVBoxLayout(this);
    // Both radio buttons have the dialog as parent, and Qt makes sibling radio buttons exclusive,
    // so picking one clears the other without a button group. Their texts contain the item count
    // and are set in Prepare.
    chkMv = new QRadioButton(this);
    chkMv->setObjectName(QStringLiteral("chkMv"));
    layout->addWidget(chkMv);
    lblLastCopiesKept = new QLabel(this);
    lblLastCopiesKept->setObjectName(QStringLiteral("lblLastCopiesKept"));
    lblLastCopiesKept->setWordWrap(true);
    lblLastCopiesKept->setVisible(false);
    layout->addWidget(lblLastCopiesKept);
    auto *dest = new QHBoxLayout;
    lblDstFolder = new QLabel(ZMText("ZMDialogOpenSelectDir"), this);
    edDestFolder = new QLineEdit(this);
    edDestFolder->setObjectName(QStringLiteral("edDestFolder"));
    btnBrowse = new QPushButton(QStringLiteral("..."), this);
    dest->addSpacing(20);
    dest->addWidget(lblDstFolder);
    dest->addWidget(edDestFolder, 1);
    dest->addWidget(btnBrowse);
    layout->addLayout(dest);
    // A ticked box under its radio button, indented like the destination.
    const auto indentedBox = [&](const char *key, const char *name) {
        // The row joins the layout during the call, so the place of each call in the constructor
        // decides where its box appears.
        auto *row = new QHBoxLayout;
        auto *box = new QCheckBox(ZMText(key), this);
        box->setObjectName(QString::fromLatin1(name));
        box->setChecked(true);
        row->addSpacing(20);
        row->addWidget(box, 1);
        layout->addLayout(row);
        return box;
    };
    // Unticked, a name taken in the destination gives the moved file a free
    // name; ticked, the operation asks what to do with it.
    chkConfirmOverwrites = indentedBox("ZMDiffSyncConfirmOverwrite", "chkConfirmOverwrites");
    chkDel = new QRadioButton(this);
    chkDel->setObjectName(QStringLiteral("chkDel"));
    layout->addWidget(chkDel);
    chkDel2Recycle = indentedBox("ZMDiffSyncDeleteToRecycleBin", "chkDel2Recycle");
    lblReport = new QLabel(this);
    lblReport->setObjectName(QStringLiteral("lblReport"));
    lblReport->setWordWrap(true);
    lblReport->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblReport->setVisible(false);
    layout->addWidget(lblReport);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnOK = new QPushButton(ZMText("ZMDupOK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(ZMText("ZMDupCancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);
    setMinimumWidth(480);

    connect(btnOK, &QPushButton::clicked, this, &TfrmDupOps::BtnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmDupOps::reject);
    // A click in the destination browses as its button does.
    const auto browse = [this] {
        QString folder = edDestFolder->text();
        // The text is replaced only when the picker returns true; otherwise the destination stays
        // as it was.
        if (BrowseForFolder(ZMText("ZMListFindAddSrcFolder"), folder, false, this))
            edDestFolder->setText(folder);
    };
    connect(btnBrowse, &QPushButton::clicked, this, browse);
    BrowseOnClick(edDestFolder, browse);
}

TfrmDupOps::~TfrmDupOps() = default;

void TfrmDupOps::SetMoveDest(const QString &folder) { edDestFolder->setText(folder); }
// Blanks around the path are dropped, so " /tmp/a " gives "/tmp/a"; the check in BtnOKClick and
// the operation both use this trimmed form.
QString TfrmDupOps::MoveDest() const { return edDestFolder->text().trimmed(); }

void TfrmDupOps::Prepare()
{
    const QString count = QLocale().toString(qlonglong(lstDups.size()));
    chkMv->setText(ZMText("ZMDupCleanMoveNItems").arg(count));
    chkDel->setText(ZMText("ZMDupCleanDelNItems").arg(count));
    // Moving is the preselected choice. In a new dialog an empty list leaves both radio buttons
    // clear, and OK then starts nothing until one is picked.
    chkMv->setChecked(!lstDups.isEmpty());
}

void TfrmDupOps::ShowLastCopiesKept(quint64 checked, int groups)
{
    lblLastCopiesKept->setVisible(groups > 0);
    // Both numbers go into one arg call, so digits or signs put in for the first cannot be
    // mistaken for the marker of the second.
    if (groups > 0)
        lblLastCopiesKept->setText(ZMText("ZMDupLastCopiesKept")
                                       .arg(QLocale().toString(qulonglong(checked)), QLocale().toString(groups)));
}

void TfrmDupOps::BtnOKClick()
{
    if (FEveryOpsAreDone) { // the report was read: close
        accept();
        return;
    }
    if (FRunning)
        return;
    // A radio button can be checked and disabled at once, for example when Prepare checked it and
    // a caller disabled it, so both states are tested.
    if (chkMv->isChecked() && chkMv->isEnabled()) {
        // Only an absolute path is accepted: "/data/dups" passes, while "dups", "~/dups" and an
        // empty field show the message and leave the dialog open with nothing started.
        if (!MoveDest().startsWith(QLatin1Char('/'))) {
            lblReport->setText(ZMText("ZMDupMoveNoDest"));
            lblReport->setVisible(true);
            edDestFolder->setFocus();
            return;
        }
        lblReport->setVisible(false);
        RunFileOperation(okMove, MoveDest());
    }
    else if (chkDel->isChecked() && chkDel->isEnabled())
        RunFileOperation(chkDel2Recycle->isChecked() ? okRecycle : okKill, {});
}

// QDialog sends Escape and the window's close button here as well as Cancel, so this one test
// keeps the dialog open during a run.
void TfrmDupOps::reject()
{
    // The operation's own window cancels it; the dialog closes once it ended.
    if (!FRunning)
        QDialog::reject();
}

void TfrmDupOps::RunFileOperation(TOperationKind kind, const QString &destination)
{
    FEveryOpsAreDone = false;
    FRunning = true;
    FReport = {};
    // OnJobFinished enables only OK again, so the choices stay locked and one dialog runs one
    // operation.
    const QList<QWidget *> controls{chkMv, chkDel, edDestFolder, btnBrowse, chkConfirmOverwrites,
                                    chkDel2Recycle, btnOK, btnCancel};
    for (QWidget *control : controls)
        control->setEnabled(false);
    // The report is shared with the callback, so it outlives this method and stays valid even if
    // the dialog is destroyed first. The QPointer below turns null in that case, and the callback
    // then does nothing.
    auto report = std::make_shared<TDupOperationReport>();
    TZMOperationRequest request =
        DupOperationRequest(kind, destination, chkConfirmOverwrites->isChecked(), lstDups, report);
    // The progress window belongs to this dialog, so a modal dialog does not block it.
    request.ProgressOwner = this;
    QPointer<TfrmDupOps> self(this);
    request.Callbacks.OnFinished = [self, report](const TZMJobResult &) {
        if (!self)
            return;
        self->FReport = *report;
        self->OnJobFinished();
    };
    if (StartOperation(request))
        return;
    // A failed start takes the same way out as a finished job, with one problem line; otherwise
    // FRunning would stay set and the dialog could not be closed.
    report->Problems << ZMText("ZMOpsTrdErrUnk");
    FReport = *report;
    OnJobFinished();
}

void TfrmDupOps::OnJobFinished()
{
    // Both flags change before the signal, so a slot connected to it already finds the run ended
    // and may close the dialog.
    FEveryOpsAreDone = true;
    FRunning = false;
    emit OperationFinished();
    // Without problems the dialog closes by itself. With two problems it stays and shows three
    // lines: the number done, then one line for each problem.
    if (FReport.Problems.isEmpty()) {
        accept();
        return;
    }
    // Every item left alone is shown; OK closes once read.
    lblReport->setText(ZMText("ZMDupOpsReport").arg(FReport.Done) + QLatin1Char('\n')
                       + FReport.Problems.join(QLatin1Char('\n')));
    lblReport->setVisible(true);
    // The next click on OK meets FEveryOpsAreDone in BtnOKClick and accepts the dialog instead of
    // starting another run.
    btnOK->setEnabled(true);
    btnCancel->setEnabled(false);
}
