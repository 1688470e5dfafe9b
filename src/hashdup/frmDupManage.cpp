#include "hashdup/frmDupManage.h"

#include "UtilsUI/libFolderPickers.h"
#include "lang/uLang.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TfrmDupOps::TfrmDupOps(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(ZMText("ZMDupManageTitle"));
    auto *layout = new QVBoxLayout(this);
    chkMv = new QRadioButton(this);
    chkMv->setObjectName(QStringLiteral("chkMv"));
    layout->addWidget(chkMv);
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
    chkDel = new QRadioButton(this);
    chkDel->setObjectName(QStringLiteral("chkDel"));
    layout->addWidget(chkDel);
    auto *recycle = new QHBoxLayout;
    chkDel2Recycle = new QCheckBox(ZMText("ZMDiffSyncDeleteToRecycleBin"), this);
    chkDel2Recycle->setObjectName(QStringLiteral("chkDel2Recycle"));
    chkDel2Recycle->setChecked(true);
    recycle->addSpacing(20);
    recycle->addWidget(chkDel2Recycle, 1);
    layout->addLayout(recycle);
    pgbOps = new QProgressBar(this);
    pgbOps->setVisible(false);
    layout->addWidget(pgbOps);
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
    connect(btnCancel, &QPushButton::clicked, this, [this] {
        if (FJob && !FJob->IsFinished())
            FJob->Cancel(); // stops before the next item; the dialog closes when the job ends
        else
            reject();
    });
    connect(btnBrowse, &QPushButton::clicked, this, [this] {
        QString folder = edDestFolder->text();
        if (BrowseForFolder(ZMText("ZMListFindAddSrcFolder"), folder, false, this))
            edDestFolder->setText(folder);
    });
}

TfrmDupOps::~TfrmDupOps() = default;

void TfrmDupOps::SetMoveDest(const QString &folder) { edDestFolder->setText(folder); }
QString TfrmDupOps::MoveDest() const { return edDestFolder->text().trimmed(); }

void TfrmDupOps::Prepare()
{
    const QString count = QLocale().toString(qlonglong(lstDups.size()));
    chkMv->setText(ZMText("ZMDupCleanMoveNItems").arg(count));
    chkDel->setText(ZMText("ZMDupCleanDelNItems").arg(count));
    chkMv->setChecked(!lstDups.isEmpty());
}

void TfrmDupOps::BtnOKClick()
{
    if (FEveryOpsAreDone) { // the report was read: close
        accept();
        return;
    }
    if (FJob)
        return;
    if (chkMv->isChecked() && chkMv->isEnabled())
        RunFileOperation(TDupOperationKind::Move, MoveDest());
    else if (chkDel->isChecked() && chkDel->isEnabled())
        RunFileOperation(chkDel2Recycle->isChecked() ? TDupOperationKind::Recycle : TDupOperationKind::Kill, {});
}

void TfrmDupOps::RunFileOperation(TDupOperationKind kind, const QString &destination)
{
    FEveryOpsAreDone = false;
    for (QWidget *control : {static_cast<QWidget *>(chkMv), static_cast<QWidget *>(chkDel),
                             static_cast<QWidget *>(edDestFolder), static_cast<QWidget *>(btnBrowse),
                             static_cast<QWidget *>(chkDel2Recycle), static_cast<QWidget *>(btnOK)})
        control->setEnabled(false);
    pgbOps->setVisible(true);
    pgbOps->setRange(0, int(lstDups.size()));
    FJob = std::make_unique<TZMJob>();
    connect(FJob.get(), &TZMJob::ProgressChanged, this, [this] {
        if (FJob)
            pgbOps->setValue(int(FJob->Progress().DoneItems));
    });
    connect(FJob.get(), &TZMJob::Finished, this, &TfrmDupOps::OnJobFinished);
    const QVector<TDupOperationItem> items = lstDups;
    FJob->Start([this, kind, items, destination](TZMJob &job) {
        FReport = RunDupOperation(job, kind, items, destination);
        return FReport.Problems.isEmpty() ? TZMJobResult::Done() : TZMJobResult::Error(FReport.Problems.join('\n'));
    });
}

void TfrmDupOps::OnJobFinished()
{
    FEveryOpsAreDone = true;
    pgbOps->setValue(pgbOps->maximum());
    emit OperationFinished();
    if (FReport.Problems.isEmpty()) {
        accept();
        return;
    }
    // Every item left alone is shown; OK closes once read.
    lblReport->setText(ZMText("ZMDupOpsReport").arg(FReport.Done) + QLatin1Char('\n')
                       + FReport.Problems.join(QLatin1Char('\n')));
    lblReport->setVisible(true);
    btnOK->setEnabled(true);
    btnCancel->setEnabled(false);
}
