#include "fileops/FormLockingProcess.h"

#include "fileops/frmConfirmationdlg.h"
#include "lang/uLang.h"
#include "platform/uWindowControl.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

TfrmFileInUseDialog::TfrmFileInUseDialog(const QString &filePath, QWidget *parent)
    : QDialog(parent), FFilePath(filePath)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(ZMText("ZMLockCaption"));
    auto *layout = new QVBoxLayout(this);
    auto *locked = new QLabel(ZMText("ZMLockIsLocked"), this);
    QFont bold = locked->font();
    bold.setBold(true);
    locked->setFont(bold);
    layout->addWidget(locked);
    FFileLine = new QLabel(this);
    FNameLine = new QLabel(this);
    for (QLabel *l : {FFileLine, FNameLine}) {
        l->setTextFormat(Qt::PlainText);
        layout->addWidget(l);
    }
    auto *usedBy = new QLabel(ZMText("ZMLockUsedBy"), this);
    usedBy->setFont(bold);
    layout->addWidget(usedBy);

    auto *process = new QGridLayout;
    FProcessLines = new QLabel(this);
    FProcessLines->setTextFormat(Qt::PlainText);
    process->addWidget(FProcessLines, 0, 0, 3, 1);
    FBringToFront = new QPushButton(ZMText("ZMLockBringToFront"), this);
    FRequestClose = new QPushButton(ZMText("ZMLockRequestClose"), this);
    FTerminate = new QPushButton(ZMText("ZMLockTerminate"), this);
    process->addWidget(FBringToFront, 0, 1);
    process->addWidget(FRequestClose, 1, 1);
    process->addWidget(FTerminate, 2, 1);
    layout->addLayout(process);
    connect(FTerminate, &QPushButton::clicked, this, &TfrmFileInUseDialog::AskTerminate);
    connect(FBringToFront, &QPushButton::clicked, this, [this] { ZMWindowControl::Activate(FHolderWindow); });
    connect(FRequestClose, &QPushButton::clicked, this, [this] {
        if (ZMWindowControl::RequestClose(FHolderWindow))
            QTimer::singleShot(1000, this, &TfrmFileInUseDialog::ReCheck);
    });

    auto *buttons = new QDialogButtonBox(this);
    auto *ignore = buttons->addButton(ZMText("ZMConfirmIgnore"), QDialogButtonBox::ActionRole);
    auto *retry = buttons->addButton(ZMText("ZMConfirmRetry"), QDialogButtonBox::ActionRole);
    auto *cancel = buttons->addButton(ZMText("ZMConfirmCancel"), QDialogButtonBox::RejectRole);
    retry->setDefault(true);
    connect(ignore, &QPushButton::clicked, this, [this] { done(dmmrIgnore); });
    connect(retry, &QPushButton::clicked, this, [this] { done(dmmrRetry); });
    connect(cancel, &QPushButton::clicked, this, [this] { done(dmmrCancel); });
    layout->addWidget(buttons);
    FApplyToAll = new QCheckBox(ZMText("ZMConfirmApplyToAll"), this);
    layout->addWidget(FApplyToAll);
    Query();
}

bool TfrmFileInUseDialog::ApplyToAll() const { return FApplyToAll->isChecked(); }

int TfrmFileInUseDialog::AnswerCode() const
{
    return result() == dmmrIgnore && ApplyToAll() ? dmmrIgnoreAll : result();
}

bool TfrmFileInUseDialog::Query()
{
    FHolders = ProcessesHoldingFile(FFilePath);
    ShowHolders();
    return !FHolders.isEmpty();
}

void TfrmFileInUseDialog::ShowHolders()
{
    const QFontMetrics fm(FFileLine->font());
    FFileLine->setText(fm.elidedText(FFilePath, Qt::ElideMiddle, 420));
    FNameLine->setText(QFileInfo(FFilePath).fileName());
    FHolderWindow = FHolders.isEmpty() ? 0 : ZMWindowControl::MainWindowOfProcess(FHolders.first().ProcessId);
    // Say why they cannot act rather than leave two dead buttons.
    const QString why = FHolderWindow ? QString()
                        : ZMWindowControl::Available() ? ZMText("ZMLockNoWindow")
                                                        : ZMText("ZMLockNoWindowControl");
    for (QPushButton *button : {FBringToFront, FRequestClose}) {
        button->setEnabled(FHolderWindow != 0);
        button->setToolTip(why);
    }
    if (FHolders.isEmpty()) {
        FProcessLines->clear();
        FTerminate->setEnabled(false);
        return;
    }
    const TZMProcessHolding &p = FHolders.first();
    FProcessLines->setText(p.ProcessName + '\n'
                           + ZMText("ZMLockProcessId").replace(QLatin1String("%s"), QString::number(p.ProcessId)) + '\n'
                           + p.ProcessPath + '\n' + ZMText("ZMLockUser").replace(QLatin1String("%s"), p.ProcessUser));
    FTerminate->setEnabled(true);
}

void TfrmFileInUseDialog::AskTerminate()
{
    auto *confirm = new TfrmConfirmDialog(this);
    confirm->Design(Btn(btYes) | Btn(btNo), dtWarning, ZMText("ZMLockTerminateConfirm"));
    confirm->ApplyToAll()->parentWidget()->hide();
    connect(confirm, &TfrmConfirmDialog::Answered, this, [this](const TZMAnswer &answer) {
        if (answer.Code != dmmrYes && answer.Code != dmmrYesToAll)
            return;
        if (!FHolders.isEmpty())
            TerminateProcess(FHolders.first().ProcessId);
        QTimer::singleShot(1000, this, &TfrmFileInUseDialog::ReCheck);
    });
    confirm->open();
}

void TfrmFileInUseDialog::ReCheck()
{
    if (!Query())
        done(dmmrOK); // freed: the caller tries again
}
